// Drawing of a plain item of an item view (background, selection, its text) with its text laid out once, or
// twice when it is shortened, where the style's own item drawing lays the whole text out for the item's layout,
// again for what fits and once more for drawing it. Grids repaint dozens of such cells, long texts among them,
// whenever their content changes.
#pragma once

#include "afx/AfxTypes.h"

class QPainter;
class QStyleOptionViewItem;

// Draws the item as the style's CE_ItemViewItem draws it, to the pixel (its icon and focus frame included). FALSE,
// drawing nothing, for an item it leaves to the style: a style other than the one it follows, a check box, an open
// editor, right-to-left, an icon above or below the text, an item whose selection does not take its whole rect.
BOOL AfxDrawPlainViewItem(QPainter* painter, const QStyleOptionViewItem& option);
