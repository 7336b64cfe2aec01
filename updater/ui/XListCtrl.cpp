/*
 * Implements the update list as a widget that paints every cell itself from two vectors, columns
 * and rows, where each row keeps its own cells. All geometry comes from the header height, the row
 * height and the scroll bar's value, which counts whole rows rather than pixels. A mouse press
 * only records the box under the pointer, and the release toggles it when the pointer is still
 * over the same box; a header box toggles the boxes of its whole column. The keyboard moves the
 * selection past disabled rows. A test probe reports every visible cell with its text, box state
 * and place.
 */
#include "updater/ui/XListCtrl.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "afxui/AfxTestProbe.h"
#include "win32/QtString.h"

namespace {

constexpr int kBox = 13;        // a check box is 13 x 13 pixels
constexpr int kPadding = 5;     // text and boxes keep 5 pixels from a cell's edge
constexpr int kBoxAdvance = 17; // the box and 4 pixels after it
// A COLORREF with all bits set stands for no colour of its own, so the palette's colour is used.
constexpr COLORREF kDefault = static_cast<COLORREF>(-1);

// A COLORREF keeps red in the low byte, then green, then blue.
QColor Colour(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A checked box becomes unchecked, and any other state becomes checked: 2 gives 1, while 1 and 0
// give 2 and 1.
int Toggled(int state)
{
    return state == 1 ? 2 : 1;
}

Qt::Alignment AlignmentOf(int format)
{
    if (format == LVCFMT_RIGHT)
        return Qt::AlignRight;
    if (format == LVCFMT_CENTER)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

// Mouse tracking lets mouseMoveEvent run without a pressed button, so boxes and headers can light
// up under the pointer. The opaque-paint attribute holds because paintEvent fills the whole widget
// first.
CXListCtrl::CXListCtrl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    m_pScroll->hide();
    // The scroll bar's value is the index of the first row shown, so a change of it only needs a
    // repaint.
    QObject::connect(m_pScroll, &QScrollBar::valueChanged, this, [this] { update(); });
    // Real-X tests find the rows and the cells' boxes by their texts.
    AfxSetTestProbeItems(this, [this] {
        std::vector<AfxProbeItem> items;
        // The body is the area below the header; a cell scrolled under the header or past the
        // bottom gets an empty place and is left out.
        const QRect body(0, HeaderHeight(), width(), height() - HeaderHeight());
        for (int row = 0; row < GetItemCount(); ++row)
            for (int col = 0; col < GetColumns(); ++col) {
                AfxProbeItem item;
                item.row = row;
                item.col = col;
                item.text = ToQString(GetItemText(row, col));
                item.place = CellRect(row, col) & body;
                // A check state is reported only for a box that is drawn: state 1 gives 0, and
                // state 2 gives 1.
                if (HasCheckbox(row, col) && GetCheckbox(row, col) != 0)
                    item.checked = GetCheckbox(row, col) == 2 ? 1 : 0;
                item.enabled = GetItemEnabled(row) != FALSE;
                item.selected = row == m_selected;
                if (!item.place.isEmpty())
                    items.push_back(item);
            }
        return items;
    });
}

CXListCtrl::~CXListCtrl()
{
    m_theme.CloseThemeData(m_buttonTheme);
    m_theme.CloseThemeData(m_headerTheme);
}

// subItem is not used. A column index out of range appends the column, so with 3 columns a col of
// 7 becomes 3. Rows that already exist get no cell for the new column, so ValidCell refuses that
// column for them.
int CXListCtrl::InsertColumn(int col, const CString& text, int format, int width, int subItem, int image)
{
    (void)subItem;
    if (col < 0 || col > GetColumns())
        col = GetColumns();
    Column c;
    c.text = text;
    c.format = format;
    c.width = width;
    if (image == 1 || image == 2)
        c.box = image;
    m_columns.insert(m_columns.begin() + col, c);
    update();
    return col;
}

int CXListCtrl::GetColumnWidth(int col) const
{
    return col >= 0 && col < GetColumns() ? m_columns[static_cast<size_t>(col)].width : 0;
}

int CXListCtrl::InsertItem(int item, const CString& text)
{
    if (item < 0)
        return -1;
    item = std::min(item, GetItemCount());
    Row row;
    // Every row gets at least one cell, so the text of column 0 can be stored even before any
    // column exists.
    row.cells.resize(std::max<size_t>(1, m_columns.size()));
    row.cells[0].text = text;
    m_rows.insert(m_rows.begin() + item, std::move(row));
    // Keeps the same row selected: with row 2 selected, an insert at 1 moves the selection to 3.
    // With nothing selected (-1), nothing changes.
    if (m_selected >= item)
        ++m_selected;
    UpdateScrollBar();
    update();
    return item;
}

// A cell is checked against the row's own number of cells, which is fixed when the row is
// inserted, not against the current column count.
bool CXListCtrl::ValidCell(int item, int col) const
{
    return item >= 0 && item < GetItemCount() && col >= 0 &&
           col < static_cast<int>(m_rows[static_cast<size_t>(item)].cells.size());
}

BOOL CXListCtrl::SetItemText(int item, int col, const CString& text)
{
    if (!ValidCell(item, col))
        return FALSE;
    m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].text = text;
    update();
    return TRUE;
}

BOOL CXListCtrl::SetItemText(int item, int col, const CString& text, COLORREF textColour, COLORREF backColour)
{
    if (!ValidCell(item, col))
        return FALSE;
    Cell& cell = m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)];
    cell.text = text;
    cell.textColour = textColour;
    cell.backColour = backColour;
    update();
    return TRUE;
}

CString CXListCtrl::GetItemText(int item, int col) const
{
    return ValidCell(item, col) ? m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].text : CString();
}

COLORREF CXListCtrl::GetItemTextColour(int item, int col) const
{
    return ValidCell(item, col) ? m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].textColour
                                : kDefault;
}

BOOL CXListCtrl::SetCheckbox(int item, int col, int state)
{
    if (!ValidCell(item, col))
        return FALSE;
    m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].box = state;
    // Adds or sets the box and brings the header box of the column back in line: state 2 when
    // every row counts as checked, else 1. The test on the column count is needed because a row
    // keeps one cell even when there are no columns.
    if (col < GetColumns() && m_columns[static_cast<size_t>(col)].box >= 0)
        SetHeaderCheckbox(col, CountCheckedItems(col) == GetItemCount() ? 2 : 1);
    update();
    return TRUE;
}

// Unlike SetCheckbox, this only changes a box that already exists and leaves the header box as it
// is.
BOOL CXListCtrl::SetCheckboxState(int item, int col, int state)
{
    if (!ValidCell(item, col) || m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].box < 0)
        return FALSE;
    m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].box = state;
    update();
    return TRUE;
}

int CXListCtrl::GetCheckbox(int item, int col) const
{
    if (!ValidCell(item, col))
        return 0;
    // A cell without a box (-1) answers 0, the same as a hidden box.
    return std::max(0, m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].box);
}

bool CXListCtrl::HasCheckbox(int item, int col) const
{
    return ValidCell(item, col) && m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].box >= 0;
}

BOOL CXListCtrl::SetItemEnabled(int item, BOOL enabled)
{
    if (!ValidCell(item, 0))
        return FALSE;
    m_rows[static_cast<size_t>(item)].enabled = enabled != FALSE;
    update();
    return TRUE;
}

BOOL CXListCtrl::GetItemEnabled(int item) const
{
    return ValidCell(item, 0) && m_rows[static_cast<size_t>(item)].enabled;
}

// A heading row is made bold in every cell and disabled, which keeps it from being clicked or
// reached by keys. Turning it off enables the row again and clears the bold of every cell,
// including bold set by SetBold.
BOOL CXListCtrl::SetHeadingRow(int item, BOOL on)
{
    if (!ValidCell(item, 0))
        return FALSE;
    Row& row = m_rows[static_cast<size_t>(item)];
    row.heading = on != FALSE;
    for (Cell& cell : row.cells)
        cell.bold = row.heading;
    row.enabled = !row.heading;
    update();
    return TRUE;
}

BOOL CXListCtrl::GetHeadingRow(int item) const
{
    return ValidCell(item, 0) && m_rows[static_cast<size_t>(item)].heading;
}

BOOL CXListCtrl::SetBold(int item, int col, BOOL bold)
{
    if (!ValidCell(item, col))
        return FALSE;
    m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)].bold = bold != FALSE;
    update();
    return TRUE;
}

BOOL CXListCtrl::SetItemUserData(int item, void* data)
{
    if (!ValidCell(item, 0))
        return FALSE;
    m_rows[static_cast<size_t>(item)].userData = data;
    return TRUE;
}

void* CXListCtrl::GetItemUserData(int item) const
{
    return ValidCell(item, 0) ? m_rows[static_cast<size_t>(item)].userData : nullptr;
}

void CXListCtrl::SetEmptyText(const CString& text)
{
    m_emptyText = text;
    // Repaints at once instead of waiting for the next update.
    repaint();
}

BOOL CXListCtrl::DeleteAllItems()
{
    m_rows.clear();
    m_selected = -1;
    // Clears the pressed and hot cells so that none of them points at a row that is gone.
    m_pressedRow = m_pressedCol = m_hotRow = m_hotCol = -1;
    UpdateScrollBar();
    update();
    return TRUE;
}

// Runs through SetSelection, so onSelectionChanged fires only when the row changes; a disabled row
// can still be chosen here.
BOOL CXListCtrl::SelectItem(int item, BOOL ensureVisible)
{
    if (item < 0 || item >= GetItemCount())
        return FALSE;
    SetSelection(item);
    if (ensureVisible)
        EnsureVisible(item);
    return TRUE;
}

int CXListCtrl::GetHeaderCheckbox(int col) const
{
    return col >= 0 && col < GetColumns() ? std::max(0, m_columns[static_cast<size_t>(col)].box) : 0;
}

BOOL CXListCtrl::SetHeaderCheckbox(int col, int state)
{
    if (col < 0 || col >= GetColumns())
        return FALSE;
    m_columns[static_cast<size_t>(col)].box = state;
    update();
    return TRUE;
}

// A hidden box (0) counts as checked, and a row without a box does not count. So with 4 rows, 3
// checked and 1 without a box, the answer is 3, and the callers comparing it with GetItemCount
// leave the header box at 1.
int CXListCtrl::CountCheckedItems(int col) const
{
    int n = 0;
    for (int i = 0; i < GetItemCount(); ++i)
        if (HasCheckbox(i, col) && (GetCheckbox(i, col) == 2 || GetCheckbox(i, col) == 0))
            ++n;
    return n;
}

// ---- geometry -----------------------------------------------------------------------------------------------

int CXListCtrl::HeaderHeight() const
{
    return QFontMetrics(font()).height() + 8;
}

// At least 17 pixels: a font 13 pixels high gives 17, and one 16 pixels high gives 19.
int CXListCtrl::RowHeight() const
{
    return std::max(17, QFontMetrics(font()).height() + 3);
}

// The y of row 0, which goes above the header once the list is scrolled: with a header of 21, rows
// of 17 and a scroll value of 3, it is 21 - 51 = -30.
int CXListCtrl::FirstRowY() const
{
    return HeaderHeight() - m_pScroll->value() * RowHeight();
}

// Counts only whole rows and never less than 1: a height of 200 with a header of 21 and rows of 17
// gives 179 / 17 = 10.
int CXListCtrl::VisibleRows() const
{
    return std::max(1, (height() - HeaderHeight()) / RowHeight());
}

int CXListCtrl::ColumnLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < GetColumns(); ++c)
        x += m_columns[static_cast<size_t>(c)].width;
    return x;
}

// Gives -1 to the right of the last column; callers pass that on, and ValidCell refuses it.
int CXListCtrl::ColumnAt(int x) const
{
    int left = 0;
    for (int c = 0; c < GetColumns(); ++c) {
        const int w = m_columns[static_cast<size_t>(c)].width;
        if (x >= left && x < left + w)
            return c;
        left += w;
    }
    return -1;
}

int CXListCtrl::RowAt(int y) const
{
    if (y < HeaderHeight())
        return -1;
    // y lies at or below the header and FirstRowY lies at or above it, so the division never sees
    // a negative value.
    const int row = (y - FirstRowY()) / RowHeight();
    return row >= 0 && row < GetItemCount() ? row : -1;
}

QRect CXListCtrl::CellRect(int item, int col) const
{
    return QRect(ColumnLeft(col), FirstRowY() + item * RowHeight(), GetColumnWidth(col), RowHeight());
}

// The box is centred in a cell without text; otherwise it sits at the left padding with the text
// after it.
QRect CXListCtrl::CheckboxRect(int item, int col) const
{
    if (!HasCheckbox(item, col))
        return QRect();
    const QRect cell = CellRect(item, col);
    const int top = cell.top() + (cell.height() - kBox) / 2;
    if (GetItemText(item, col).IsEmpty())
        return QRect(cell.left() + (cell.width() - kBox) / 2, top, kBox, kBox);
    return QRect(cell.left() + kPadding, top, kBox, kBox);
}

QRect CXListCtrl::HeaderCheckboxRect(int col) const
{
    if (col < 0 || col >= GetColumns() || m_columns[static_cast<size_t>(col)].box < 0)
        return QRect();
    return QRect(ColumnLeft(col) + kPadding, (HeaderHeight() - kBox) / 2, kBox, kBox);
}

// The range stops where the last row fills the bottom line: 25 rows with 10 visible give 0..15,
// and the bar is shown. The bar sits at the right edge below the header, over the body.
void CXListCtrl::UpdateScrollBar()
{
    const int hidden = GetItemCount() - VisibleRows();
    m_pScroll->setRange(0, std::max(0, hidden));
    m_pScroll->setPageStep(VisibleRows());
    m_pScroll->setVisible(hidden > 0);
    const int w = m_pScroll->sizeHint().width();
    m_pScroll->setGeometry(width() - w, HeaderHeight(), w, height() - HeaderHeight());
}

// Scrolls as little as needed: with the value at 0, 10 rows visible and item 12, the value becomes
// 12 - 10 + 1 = 3.
void CXListCtrl::EnsureVisible(int item)
{
    if (item < m_pScroll->value())
        m_pScroll->setValue(item);
    else if (item >= m_pScroll->value() + VisibleRows())
        m_pScroll->setValue(item - VisibleRows() + 1);
}

// An unchanged selection neither repaints nor calls the handler.
void CXListCtrl::SetSelection(int item)
{
    if (item == m_selected)
        return;
    m_selected = item;
    update();
    if (onSelectionChanged)
        onSelectionChanged(item);
}

// ---- drawing ------------------------------------------------------------------------------------------------

void CXListCtrl::DrawCheckbox(QPainter& p, const QRect& box, int state, bool enabled, bool hot, bool pressed)
{
    // A hidden box is not drawn at all.
    if (state == 0)
        return;
    const bool checked = state == 2;
    // The themed box is tried first, and its state depends on disabled, pressed and hot, in that
    // order of priority. When the theme draw fails, the classic box below is drawn.
    if (m_theme.IsAppThemed()) {
        if (m_buttonTheme == nullptr)
            m_buttonTheme = m_theme.OpenThemeData(this, u"Button");
        int s = checked ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL;
        if (!enabled)
            s = checked ? CBS_CHECKEDDISABLED : CBS_UNCHECKEDDISABLED;
        else if (pressed)
            s = checked ? CBS_CHECKEDPRESSED : CBS_UNCHECKEDPRESSED;
        else if (hot)
            s = checked ? CBS_CHECKEDHOT : CBS_UNCHECKEDHOT;
        if (m_theme.DrawThemeBackground(m_buttonTheme, &p, BP_CHECKBOX, s, box))
            return;
    }
    // The classic form: a white box framed in blue, the tick as seven green strokes of three pixels.
    p.fillRect(box, palette().color(QPalette::Base));
    p.setPen(Colour(RGB(51, 102, 153)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (checked) {
        p.setPen(QPen(Colour(RGB(51, 153, 51)), 1));
        static const int xs[] = {9, 8, 7, 6, 5, 4, 3};
        static const int ys[] = {3, 4, 5, 6, 7, 6, 5};
        for (int i = 0; i < 7; ++i)
            p.drawLine(box.left() + xs[i], box.top() + ys[i], box.left() + xs[i], box.top() + ys[i] + 2);
    }
}

// Only cells that have both a column and a cell in the row are drawn. The selection overrides the
// cell's own colours: highlight colours while the list has focus, button colours without it. A
// disabled row shows grey text, but a heading row keeps its colour.
void CXListCtrl::DrawRow(QPainter& p, int item, int y)
{
    const Row& row = m_rows[static_cast<size_t>(item)];
    const QPalette& pal = palette();
    const bool selected = item == m_selected;
    for (int col = 0; col < GetColumns() && col < static_cast<int>(row.cells.size()); ++col) {
        const Cell& cell = row.cells[static_cast<size_t>(col)];
        const QRect rc(ColumnLeft(col), y, GetColumnWidth(col), RowHeight());
        if (rc.width() <= 0)
            continue;
        QColor text = cell.textColour == kDefault ? pal.color(QPalette::Text) : Colour(cell.textColour);
        QColor back = cell.backColour == kDefault ? pal.color(QPalette::Base) : Colour(cell.backColour);
        if (!row.enabled && !row.heading)
            text = pal.color(QPalette::Disabled, QPalette::Text);
        if (selected) {
            if (hasFocus()) {
                back = pal.color(QPalette::Highlight);
                text = pal.color(QPalette::HighlightedText);
            } else {
                back = pal.color(QPalette::Button);
                text = pal.color(QPalette::Text);
            }
        }
        p.fillRect(rc, back);
        QFont f = font();
        if (cell.bold)
            f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(text);
        const QFontMetrics fm(f);
        if (cell.box >= 0) {
            const QRect box = CheckboxRect(item, col);
            DrawCheckbox(p, box, cell.box, row.enabled, item == m_hotRow && col == m_hotCol,
                         item == m_pressedRow && col == m_pressedCol);
            // The box drawing may change the painter's pen and font, so both are set again for the
            // text.
            p.setFont(f);
            p.setPen(text);
            // Text next to a box is always left aligned after the box and ignores the column's
            // format.
            const QRect area(rc.left() + kPadding + kBoxAdvance, rc.top(), rc.width() - kPadding - kBoxAdvance,
                             rc.height());
            if (!cell.text.IsEmpty() && area.width() > 0)
                p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           fm.elidedText(ToQString(cell.text), Qt::ElideRight, area.width()));
            continue;
        }
        const QRect area = rc.adjusted(kPadding, 0, -kPadding, 0);
        if (area.width() <= 0)
            continue;
        p.drawText(area, AlignmentOf(m_columns[static_cast<size_t>(col)].format) | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(ToQString(cell.text), Qt::ElideRight, area.width()));
        // A heading with text gets a 2-pixel gradient strip along the bottom of its text area.
        if (row.heading && !cell.text.IsEmpty())
            m_gradient.DrawGradient(&p, QRect(area.left(), area.bottom() - 1, area.width(), 2), RGB(255, 192, 101),
                                    static_cast<COLORREF>(-1));
    }
}

// The header is drawn after the rows, so rows scrolled above it are painted over. Its theme is
// opened on first use; when a themed draw fails, a flat cell with a separator line is drawn
// instead. The header box is always drawn enabled and never hot.
void CXListCtrl::DrawHeader(QPainter& p)
{
    const int h = HeaderHeight();
    const QPalette& pal = palette();
    p.fillRect(QRect(0, 0, width(), h), pal.color(QPalette::Button));
    if (m_theme.IsAppThemed() && m_headerTheme == nullptr)
        m_headerTheme = m_theme.OpenThemeData(this, u"Header");
    for (int col = 0; col < GetColumns(); ++col) {
        const Column& c = m_columns[static_cast<size_t>(col)];
        QRect rc(ColumnLeft(col), 0, c.width, h);
        if (!m_theme.DrawThemeBackground(m_headerTheme, &p, HP_HEADERITEM, col == m_headerHot ? HIS_HOT : HIS_NORMAL,
                                         rc)) {
            p.fillRect(rc, pal.color(QPalette::Button));
            p.setPen(pal.color(QPalette::Mid));
            p.drawLine(rc.right(), rc.top() + 2, rc.right(), rc.bottom() - 2);
            p.drawLine(rc.left(), rc.bottom(), rc.right(), rc.bottom());
        }
        int x = rc.left() + kPadding;
        if (c.box >= 0) {
            DrawCheckbox(p, HeaderCheckboxRect(col), c.box, true, false, m_headerPressed == col);
            x += kBoxAdvance;
        }
        // rc.right() is the last pixel inside the column, so the text keeps the padding from the
        // right edge.
        const QRect area(x, 0, rc.right() - x - kPadding, h);
        if (area.width() > 0 && !c.text.IsEmpty()) {
            p.setFont(font());
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(area, AlignmentOf(c.format) | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(font()).elidedText(ToQString(c.text), Qt::ElideRight, area.width()));
        }
    }
}

// Rows are drawn from the first scrolled one until one would start below the widget. The text of
// an empty list is drawn 10 pixels below the header. The dotted focus frame spans every column of
// the selected row, but only when that row does not start above the header.
void CXListCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const int first = m_pScroll->value();
    for (int item = first; item < GetItemCount(); ++item) {
        const int y = FirstRowY() + item * RowHeight();
        if (y >= height())
            break;
        DrawRow(p, item, y);
    }
    DrawHeader(p);
    if (m_rows.empty() && !m_emptyText.IsEmpty()) {
        const QRect area(0, HeaderHeight() + 10, width(), height() - HeaderHeight() - 10);
        p.fillRect(area, pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Text));
        p.setFont(QApplication::font());
        p.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ToQString(m_emptyText));
    }
    if (hasFocus() && m_selected >= 0) {
        const int y = FirstRowY() + m_selected * RowHeight();
        if (y >= HeaderHeight()) {
            p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.drawRect(QRect(0, y, ColumnLeft(GetColumns()) - 1, RowHeight() - 1));
        }
    }
}

void CXListCtrl::resizeEvent(QResizeEvent*)
{
    UpdateScrollBar();
}

// ---- mouse and keys -----------------------------------------------------------------------------------------

void CXListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (pt.y() < HeaderHeight()) {
        const int col = ColumnAt(pt.x());
        if (event->button() == Qt::LeftButton && HeaderCheckboxRect(col).contains(pt)) {
            m_headerPressed = col;
            update();
        }
        return;
    }
    const int item = RowAt(pt.y());
    // A disabled row takes no click, left or right: it is not even selected.
    if (item < 0 || !GetItemEnabled(item))
        return;
    SetSelection(item);
    const int col = ColumnAt(pt.x());
    if (event->button() == Qt::LeftButton && GetCheckbox(item, col) != 0 && CheckboxRect(item, col).contains(pt)) {
        m_pressedRow = item;
        m_pressedCol = col;
        update();
    }
}

// The second click of a double click counts as a press, so its release toggles the box again.
void CXListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

// A box changes only when the release falls on the same box that was pressed, so moving away from
// the box before letting go cancels the click.
void CXListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_headerPressed >= 0) {
        const int col = m_headerPressed;
        m_headerPressed = -1;
        if (HeaderCheckboxRect(col).contains(pt))
            OnHeaderCheckboxClicked(col);
        update();
        return;
    }
    if (m_pressedRow < 0)
        return;
    const int item = m_pressedRow;
    const int col = m_pressedCol;
    m_pressedRow = m_pressedCol = -1;
    if (GetItemEnabled(item) && GetCheckbox(item, col) != 0 && CheckboxRect(item, col).contains(pt))
        ToggleRowBox(item, col);
    update();
}

// The handler sees this box's new state; the header box is brought in line only after it returns.
void CXListCtrl::ToggleRowBox(int item, int col)
{
    Cell& cell = m_rows[static_cast<size_t>(item)].cells[static_cast<size_t>(col)];
    cell.box = Toggled(cell.box);
    m_modified = true;
    if (onCheckboxClicked)
        onCheckboxClicked(item, col);
    if (m_columns[static_cast<size_t>(col)].box >= 0)
        SetHeaderCheckbox(col, CountCheckedItems(col) == GetItemCount() ? 2 : 1);
    update();
}

// The handler runs first, while the header and the rows still have their old states, and it runs
// even for a hidden header box. Then only boxes with a state above 0 follow the header, including
// those of disabled rows: header 1 with rows 1, 2 and 0 gives header 2 with rows 2, 2 and 0.
void CXListCtrl::OnHeaderCheckboxClicked(int col)
{
    if (onCheckboxClicked)
        onCheckboxClicked(-1, col);
    const int state = GetHeaderCheckbox(col);
    if (state == 0)
        return;
    const int now = Toggled(state);
    SetHeaderCheckbox(col, now);
    for (Row& row : m_rows)
        if (col < static_cast<int>(row.cells.size()) && row.cells[static_cast<size_t>(col)].box > 0) {
            row.cells[static_cast<size_t>(col)].box = now;
            m_modified = true;
        }
    update();
}

// Only a drawn box of an enabled row, or a header column, becomes hot. A repaint happens only when
// the hot place changes.
void CXListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    int hotRow = -1, hotCol = -1, headerHot = -1;
    if (pt.y() < HeaderHeight()) {
        headerHot = ColumnAt(pt.x());
    } else {
        const int item = RowAt(pt.y());
        const int col = ColumnAt(pt.x());
        if (item >= 0 && GetItemEnabled(item) && GetCheckbox(item, col) != 0 && CheckboxRect(item, col).contains(pt)) {
            hotRow = item;
            hotCol = col;
        }
    }
    if (hotRow != m_hotRow || hotCol != m_hotCol || headerHot != m_headerHot) {
        // Leaving a box clears its pressed state as well.
        if (hotRow != m_pressedRow || hotCol != m_pressedCol)
            m_pressedRow = m_pressedCol = -1;
        m_hotRow = hotRow;
        m_hotCol = hotCol;
        m_headerHot = headerHot;
        update();
    }
}

// Leaving the widget drops the hot and pressed state, so a release outside the widget toggles
// nothing.
void CXListCtrl::leaveEvent(QEvent*)
{
    m_hotRow = m_hotCol = m_headerHot = -1;
    m_pressedRow = m_pressedCol = -1;
    update();
}

void CXListCtrl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int previous = m_selected;
    const int count = GetItemCount();
    if (count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Space toggles only the column 0 box of the selected row; it calls no handler and leaves the
    // header box as it is.
    if (key == Qt::Key_Space) {
        if (previous >= 0 && GetItemEnabled(previous) && GetCheckbox(previous, 0) != 0) {
            Cell& cell = m_rows[static_cast<size_t>(previous)].cells[0];
            cell.box = Toggled(cell.box);
            m_modified = true;
            update();
        }
        return;
    }
    int next = previous;
    const int page = VisibleRows();
    switch (key) {
    // With nothing selected, Up and Down both go to row 0.
    case Qt::Key_Up: next = previous < 0 ? 0 : previous - 1; break;
    case Qt::Key_Down: next = previous < 0 ? 0 : previous + 1; break;
    case Qt::Key_PageUp: next = previous - page; break;
    case Qt::Key_PageDown: next = previous + page; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    // The target is clamped, so PageDown from row 8 of 10 lands on row 9.
    next = std::clamp(next, 0, count - 1);
    // On a disabled target only the arrow and page keys search for another row. With rows 0 and 2
    // enabled and row 1 a heading, Down from 0 finds 2. Home or End landing on a disabled row
    // keeps the old selection.
    if (!GetItemEnabled(next)) {
        const bool upwards = key == Qt::Key_Up || key == Qt::Key_PageUp;
        const bool downwards = key == Qt::Key_Down || key == Qt::Key_PageDown;
        int found = -1;
        if (upwards || downwards) {
            // Search in the key's direction first, then the other way from the same row.
            const int step = upwards ? -1 : 1;
            for (int i = next; i >= 0 && i < count && found < 0; i += step)
                if (GetItemEnabled(i))
                    found = i;
            for (int i = next; i >= 0 && i < count && found < 0; i -= step)
                if (GetItemEnabled(i))
                    found = i;
        }
        next = found >= 0 ? found : previous;
    }
    if (next < 0)
        return;
    SetSelection(next);
    EnsureVisible(next);
}

void CXListCtrl::wheelEvent(QWheelEvent* event)
{
    // One wheel notch (120) scrolls 3 rows; the scroll bar clamps the value to its range.
    m_pScroll->setValue(m_pScroll->value() - event->angleDelta().y() / 40);
}

// The selected row's colours and the focus frame depend on focus, so the list is repainted.
void CXListCtrl::focusInEvent(QFocusEvent*)
{
    update();
}

void CXListCtrl::focusOutEvent(QFocusEvent*)
{
    update();
}
