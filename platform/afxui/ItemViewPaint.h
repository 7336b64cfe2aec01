// Drawing of a plain item of an item view (background, selection and one line of text) with the text laid out
// once, where the style's own item drawing lays it out three times (for the item's layout, for eliding it and for
// drawing it). Grids repaint dozens of such cells whenever their content changes.
#pragma once

#include "afx/AfxTypes.h"

class QPainter;
class QStyleOptionViewItem;

// Draws the item as the style's CE_ItemViewItem draws it, to the pixel. FALSE, drawing nothing, for an item it
// leaves to the style: a style other than the one it follows, a check box, an icon, wrapped text or several lines,
// the focus frame or an open editor, right-to-left, an item that does not take its whole rect for its text.
BOOL AfxDrawPlainViewItem(QPainter* painter, const QStyleOptionViewItem& option);
