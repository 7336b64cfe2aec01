// The "SysListView32" window class over QTreeWidget (report form) and its window object; the image list.
#include "afxui/CListCtrl.h"

#include <algorithm>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTreeWidget>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "win32/QtString.h"

// Provides the "SysListView32" window class, a QTreeWidget with flat rows that plays the report
// form of a Win32 list view. It also holds CImageList, a set of equally sized pixmaps the view
// draws its icons from. Each row is a top-level item whose item data, image index and last
// reported state live in user roles of column 0; the column count, selection mark, image list
// pointer and a reentry flag live in widget properties. CListCtrl methods pack their arguments
// into LVITEM or LVCOLUMN and send LVM_ messages, which ListViewProc carries out quietly. State
// changes, from the user or from LVM_SETITEM and LVM_SETITEMSTATE, reach the parent as
// LVN_ITEMCHANGED through TellChanges.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

// ---- CImageList ----

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// Sets the cell size and empties the list; a size of zero or less fails and leaves the list as it
// was.
BOOL CImageList::Create(int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    return TRUE;
}

// Cuts the strip into cells cx wide and as tall as the strip: a 50-pixel strip with cx 16 gives 3
// images from x 0, 16 and 32, and the last 2 columns are dropped. nGrow is not used.
BOOL CImageList::Create(const QImage& strip, int cx, int nGrow, COLORREF crMask)
{
    (void)nGrow;
    if (strip.isNull() || cx <= 0 || !Create(cx, strip.height()))
        return FALSE;
    for (int x = 0; x + cx <= strip.width(); x += cx)
        Add(strip.copy(x, 0, cx, strip.height()), crMask);
    return TRUE;
}

int CImageList::Add(const QImage& image, COLORREF crMask)
{
    if (m_cx <= 0 || image.isNull())
        return -1;
    // Pixels whose colour equals crMask, at any alpha, become fully transparent. COLORREF keeps
    // red in the low byte and blue in the third, hence the shifts.
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = qRgb(crMask & 0xff, (crMask >> 8) & 0xff, (crMask >> 16) & 0xff);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffff) == (mask & 0xffffff))
                line[x] = 0;
    }
    // An image of another size is scaled to the cell, ignoring its aspect ratio.
    if (img.width() != m_cx || img.height() != m_cy)
        img = img.scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.push_back(QPixmap::fromImage(img));
    // The index of the new image; -1 before Create or for a null image.
    return static_cast<int>(m_images.size()) - 1;
}

QPixmap CImageList::GetImage(int nImage) const
{
    // An index outside the list gives a null pixmap, which ShowImage turns into an empty icon.
    return nImage >= 0 && nImage < GetImageCount() ? m_images[static_cast<size_t>(nImage)] : QPixmap();
}

BOOL CImageList::DeleteImageList()
{
    m_images.clear();
    // The size goes back to 0, so Add fails until Create is called again.
    m_cx = m_cy = 0;
    return TRUE;
}

// ---- the window class ----

namespace {

// Column-0 roles of each row: the caller's item data and the image index.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2; // the state last told to the parent

bool Quiet(QWidget* w)
{
    AfxWndState* s = AfxGetWndState(w);
    return s == nullptr || s->nQuiet != 0;
}

// The view holds only the raw pointer, stored as a number in "afxImages", and does not own the
// list; the caller keeps it alive while it is set. With no list set it reads 0, a null pointer.
CImageList* ImagesOf(const QTreeWidget* t)
{
    return reinterpret_cast<CImageList*>(t->property("afxImages").value<qulonglong>());
}

// Counts the columns inserted through LVM_INSERTCOLUMN. It is 0 before the first one, while the
// tree still has its one initial column, which is why the text checks use at least 1.
int ColumnsOf(const QTreeWidget* t)
{
    return t->property("afxColumns").toInt();
}

void ShowImage(QTreeWidget* t, QTreeWidgetItem* item)
{
    CImageList* images = ImagesOf(t);
    const int image = item->data(0, kImageRole).toInt();
    // The icon is cleared when there is no image list or the index is negative.
    item->setIcon(0, images != nullptr && image >= 0 ? QIcon(images->GetImage(image)) : QIcon());
}

UINT StateOf(const QTreeWidget* t, const QTreeWidgetItem* item)
{
    // Only two states exist here: selected from the tree's selection, and focused when the row is
    // the current item.
    UINT state = 0;
    if (item->isSelected())
        state |= LVIS_SELECTED;
    if (t->currentItem() == item)
        state |= LVIS_FOCUSED;
    return state;
}

// Tells the parent about every row whose state differs from what it was told last: rows losing a state first.
void TellChanges(QTreeWidget* t)
{
    // The flag stops a notification handler that changes the view from starting a second round
    // inside this one.
    if (t->property("afxTelling").toBool())
        return;
    t->setProperty("afxTelling", true);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = t->topLevelItem(i);
            if (item == nullptr)
                break;
            const UINT before = item->data(0, kStateRole).toUInt();
            const UINT now = StateOf(t, item);
            // Pass 0 sends the rows that lose any state bit, and pass 1 those that only gain.
            // Moving the selection from row 2 to row 5 reports row 2 going to 0 before row 5
            // becoming selected and focused, so the parent hears of the old row first.
            const bool losing = (before & ~now) != 0;
            if (now == before || (pass == 0) != losing)
                continue;
            // The new state is recorded before the parent is told, so a later round sees no
            // difference and doesn't send the same change again.
            item->setData(0, kStateRole, now);
            NMLISTVIEW nm{};
            nm.iItem = i;
            nm.uNewState = now;
            nm.uOldState = before;
            nm.uChanged = LVIF_STATE;
            // lParam carries the row's item data, as LVN_ITEMCHANGED does in Win32.
            nm.lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qulonglong>());
            AfxNotifyParent(t, &nm.hdr, LVN_ITEMCHANGED);
            // The parent may destroy the view while handling the notification; then nothing more
            // of it is touched, the flag included.
            if (!AfxIsLiveWidget(t))
                return;
        }
    }
    t->setProperty("afxTelling", false);
}

QWidget* MakeListView(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* t = new CAfxWidget<QTreeWidget>(parent);
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    t->setUniformRowHeights(true);
    t->setColumnCount(1);
    t->setHeaderLabels({QString()});
    t->header()->setStretchLastSection(false);
    t->header()->setSectionsMovable(false);
    // LVS_NOCOLUMNHEADER hides the header; LVS_SINGLESEL gives single selection, and without it
    // shift and control extend the selection.
    t->setHeaderHidden((cs.style & LVS_NOCOLUMNHEADER) != 0);
    t->setSelectionMode((cs.style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
    // No selection mark yet.
    t->setProperty("afxSelMark", -1);
    // While the layer changes the view itself, the changes are told once it is done (a row selected and focused
    // in one call is one notification).
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [t] {
        if (!Quiet(t))
            TellChanges(t);
    });
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (Quiet(t))
            return;
        // The user's choice sets the selection mark; the program's own calls set it through LVM_SETSELECTIONMARK.
        if (item != nullptr)
            t->setProperty("afxSelMark", t->indexOfTopLevelItem(item));
        TellChanges(t);
    });
    // Clicks and double clicks go to the parent as NM_CLICK and NM_DBLCLK with an otherwise empty
    // header.
    QObject::connect(t, &QTreeWidget::itemClicked, t, [t](QTreeWidgetItem*, int) {
        NMHDR hdr{};
        AfxNotifyParent(t, &hdr, NM_CLICK);
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [t](QTreeWidgetItem*, int) {
        NMHDR hdr{};
        AfxNotifyParent(t, &hdr, NM_DBLCLK);
    });
    return t;
}

QTreeWidgetItem* Row(QTreeWidget* t, WPARAM wParam)
{
    // wParam is read as a signed index, so -1 and anything past the last row give null.
    const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
    return i >= 0 && i < t->topLevelItemCount() ? t->topLevelItem(i) : nullptr;
}

void TakeItem(QTreeWidget* t, QTreeWidgetItem* item, const LVITEM& lv)
{
    // Text goes to the named column when that column exists, and a null pszText empties it. Item
    // data and image belong only to column 0, so a call for another column sets only its text.
    if ((lv.mask & LVIF_TEXT) != 0 && lv.iSubItem >= 0 && lv.iSubItem < std::max(1, ColumnsOf(t)))
        item->setText(lv.iSubItem, lv.pszText != nullptr ? ToQString(CString(lv.pszText)) : QString());
    if (lv.iSubItem != 0)
        return;
    if ((lv.mask & LVIF_PARAM) != 0)
        item->setData(0, kDataRole, QVariant::fromValue(static_cast<qulonglong>(lv.lParam)));
    if ((lv.mask & LVIF_IMAGE) != 0) {
        item->setData(0, kImageRole, lv.iImage);
        ShowImage(t, item);
    }
}

void SetState(QTreeWidget* t, int i, UINT state, UINT mask)
{
    auto apply = [&](QTreeWidgetItem* item) {
        if ((mask & LVIS_SELECTED) != 0)
            item->setSelected((state & LVIS_SELECTED) != 0);
        if ((mask & LVIS_FOCUSED) != 0) {
            // NoUpdate moves the focus without touching the selection; focus is removed only from
            // the row that has it.
            if ((state & LVIS_FOCUSED) != 0)
                t->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            else if (t->currentItem() == item)
                t->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
        }
    };
    // -1 applies the state to every row; an unknown row is left alone.
    if (i == -1) {
        for (int k = 0; k < t->topLevelItemCount(); ++k)
            apply(t->topLevelItem(k));
    } else if (QTreeWidgetItem* item = Row(t, static_cast<WPARAM>(i))) {
        apply(item);
    }
}

bool ListViewProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* t = qobject_cast<QTreeWidget*>(s.pWidget);
    if (t == nullptr)
        return false;
    // Set by the cases that change state; the parent is told after the quiet scope ends, so those
    // changes are reported once, in TellChanges' order.
    bool tell = false;
    {
        AfxQuietScope quiet(s);
        switch (message) {
        case LVM_SETIMAGELIST: {
            // Small and normal lists share one slot, so setting either replaces the other. Any
            // other type returns 0 and stores nothing.
            if (static_cast<int>(wParam) != LVSIL_SMALL && static_cast<int>(wParam) != LVSIL_NORMAL) {
                r = 0;
                return true;
            }
            // The result is the list set before, or null.
            r = static_cast<LRESULT>(reinterpret_cast<INT_PTR>(ImagesOf(t)));
            t->setProperty("afxImages", QVariant::fromValue(static_cast<qulonglong>(lParam)));
            if (auto* images = reinterpret_cast<CImageList*>(lParam))
                t->setIconSize(images->GetImageSize());
            for (int k = 0; k < t->topLevelItemCount(); ++k)
                ShowImage(t, t->topLevelItem(k));
            return true;
        }
        case LVM_INSERTCOLUMN: {
            const auto* col = reinterpret_cast<const LVCOLUMN*>(lParam);
            // The first inserted column takes over the tree's initial one: with no columns yet,
            // labels is empty, the new label goes at 0 and the count becomes 1.
            const int n = ColumnsOf(t);
            int at = static_cast<int>(static_cast<INT_PTR>(wParam));
            if (col == nullptr || at < 0) {
                r = -1;
                return true;
            }
            // An index past the end appends: with 2 columns, index 5 becomes 2, which is returned.
            // fmt is not read.
            at = std::min(at, n);
            QStringList labels;
            for (int k = 0; k < n; ++k)
                labels << t->headerItem()->text(k);
            labels.insert(at, col->pszText != nullptr ? ToQString(CString(col->pszText)) : QString());
            t->setColumnCount(n + 1);
            t->setHeaderLabels(labels);
            t->setProperty("afxColumns", n + 1);
            // A negative width keeps the width Qt gives the new column.
            if (col->cx >= 0)
                t->setColumnWidth(at, col->cx);
            r = at;
            return true;
        }
        case LVM_DELETECOLUMN: {
            const int n = ColumnsOf(t);
            const int at = static_cast<int>(wParam);
            // The last remaining column cannot be deleted, nor can one out of range.
            if (at < 0 || at >= n || n == 1) {
                r = FALSE;
                return true;
            }
            QStringList labels;
            for (int k = 0; k < n; ++k)
                if (k != at)
                    labels << t->headerItem()->text(k);
            for (int k = 0; k < t->topLevelItemCount(); ++k) {
                QTreeWidgetItem* item = t->topLevelItem(k);
                // Texts right of the removed column move one place left, and shrinking the column
                // count drops the now unused last one: deleting column 0 of 3 moves 1 to 0 and 2
                // to 1.
                for (int c = at; c + 1 < n; ++c)
                    item->setText(c, item->text(c + 1));
            }
            t->setColumnCount(n - 1);
            t->setHeaderLabels(labels);
            t->setProperty("afxColumns", n - 1);
            r = TRUE;
            return true;
        }
        case LVM_GETCOLUMNWIDTH:
            r = static_cast<int>(wParam) < std::max(1, ColumnsOf(t)) ? t->columnWidth(static_cast<int>(wParam)) : 0;
            return true;
        case LVM_SETCOLUMNWIDTH: {
            const int col = static_cast<int>(wParam);
            if (col < 0 || col >= std::max(1, ColumnsOf(t))) {
                r = FALSE;
                return true;
            }
            const int cx = static_cast<int>(static_cast<INT_PTR>(lParam));
            // Only the last column can fill the view this way; any other negative width, on any
            // column, fits the column to its contents.
            if (cx == LVSCW_AUTOSIZE_USEHEADER && col == std::max(1, ColumnsOf(t)) - 1) {
                // The last column fills the rest of the view's width (at least as wide as its contents).
                // (The view's own size: its viewport is laid out only when it is shown.)
                int rest = t->width() - 2 * t->frameWidth();
                if (t->verticalScrollBar()->isVisible())
                    rest -= t->verticalScrollBar()->width();
                // For example, a view 400 wide with a frame of 1 and a 16-pixel scroll bar leaves
                // 382; taking off earlier columns of 100 and 80 leaves 202, which is kept unless
                // the contents need more.
                for (int c = 0; c < col; ++c)
                    rest -= t->columnWidth(c);
                t->resizeColumnToContents(col);
                t->setColumnWidth(col, std::max(rest, t->columnWidth(col)));
            } else if (cx < 0)
                t->resizeColumnToContents(col);
            else
                t->setColumnWidth(col, cx);
            r = TRUE;
            return true;
        }
        case LVM_GETITEMCOUNT:
            r = t->topLevelItemCount();
            return true;
        case LVM_INSERTITEM: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lParam);
            if (lv == nullptr || lv->iSubItem != 0) {
                r = -1;
                return true;
            }
            // A negative iItem or one past the end appends, and the row's index is returned. A
            // nonzero iSubItem is refused, since rows are made through column 0.
            const int at = lv->iItem < 0 || lv->iItem > t->topLevelItemCount() ? t->topLevelItemCount() : lv->iItem;
            auto* item = new QTreeWidgetItem;
            // Rows can be selected but not edited.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            // A stored state of 0 matches a new unselected row, and inserting tells the parent
            // nothing.
            item->setData(0, kStateRole, 0u);
            TakeItem(t, item, *lv);
            t->insertTopLevelItem(at, item);
            r = at;
            return true;
        }
        case LVM_DELETEITEM: {
            QTreeWidgetItem* item = Row(t, wParam);
            // Deleting a QTreeWidgetItem takes it out of the tree. The selection mark is not
            // moved; LVM_GETSELECTIONMARK turns a mark past the end into -1.
            delete item;
            r = item != nullptr;
            return true;
        }
        case LVM_DELETEALLITEMS:
            t->clear();
            t->setProperty("afxSelMark", -1);
            r = TRUE;
            return true;
        case LVM_SETITEM: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lParam);
            // The row comes from lv->iItem, and the result says whether it exists.
            QTreeWidgetItem* item = lv != nullptr ? Row(t, static_cast<WPARAM>(lv->iItem)) : nullptr;
            if (item != nullptr) {
                TakeItem(t, item, *lv);
                if ((lv->mask & LVIF_STATE) != 0) {
                    SetState(t, lv->iItem, lv->state, lv->stateMask);
                    tell = true;
                }
            }
            r = item != nullptr;
            break;
        }
        case LVM_GETITEM: {
            auto* lv = reinterpret_cast<LVITEM*>(lParam);
            QTreeWidgetItem* item = lv != nullptr ? Row(t, static_cast<WPARAM>(lv->iItem)) : nullptr;
            if (item == nullptr) {
                r = FALSE;
                return true;
            }
            // Only the fields named in mask are written; text is read through LVM_GETITEMTEXT
            // instead.
            if ((lv->mask & LVIF_PARAM) != 0)
                lv->lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qulonglong>());
            if ((lv->mask & LVIF_IMAGE) != 0)
                lv->iImage = item->data(0, kImageRole).toInt();
            if ((lv->mask & LVIF_STATE) != 0)
                lv->state = StateOf(t, item) & lv->stateMask;
            r = TRUE;
            return true;
        }
        case LVM_GETITEMTEXT: {
            // Ours: wParam the row, lParam an LVITEM whose iSubItem names the column and whose pszText is a CString*.
            auto* lv = reinterpret_cast<LVITEM*>(lParam);
            QTreeWidgetItem* item = Row(t, wParam);
            CString text;
            if (item != nullptr && lv != nullptr && lv->iSubItem >= 0 && lv->iSubItem < std::max(1, ColumnsOf(t)))
                text = FromQString(item->text(lv->iSubItem));
            if (lv != nullptr && lv->pszText != nullptr)
                *reinterpret_cast<CString*>(const_cast<LPTSTR>(lv->pszText)) = text;
            // Returns the length of the text; an unknown row or column gives an empty string and
            // 0.
            r = text.GetLength();
            return true;
        }
        case LVM_SETITEMSTATE: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lParam);
            const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
            // -1 means every row; any other index must name an existing row.
            if (lv == nullptr || (i != -1 && Row(t, wParam) == nullptr)) {
                r = FALSE;
                return true;
            }
            SetState(t, i, lv->state, lv->stateMask);
            r = TRUE;
            tell = true;
            break;
        }
        case LVM_GETITEMSTATE: {
            QTreeWidgetItem* item = Row(t, wParam);
            // lParam is the mask of the states asked for.
            r = item != nullptr ? StateOf(t, item) & static_cast<UINT>(lParam) : 0;
            return true;
        }
        case LVM_GETNEXTITEM: {
            const int flags = static_cast<int>(lParam);
            r = -1;
            // The search starts after wParam, so -1 starts at row 0, and with no flags it returns
            // the next row. With rows 1 and 4 selected, a search from 1 with LVNI_SELECTED gives
            // 4, and a search from 4 gives -1.
            for (int k = static_cast<int>(static_cast<INT_PTR>(wParam)) + 1; k < t->topLevelItemCount(); ++k) {
                const UINT state = StateOf(t, t->topLevelItem(k));
                if (((flags & LVNI_SELECTED) == 0 || (state & LVIS_SELECTED) != 0) &&
                    ((flags & LVNI_FOCUSED) == 0 || (state & LVIS_FOCUSED) != 0)) {
                    r = k;
                    break;
                }
            }
            return true;
        }
        case LVM_GETSELECTIONMARK: {
            const int mark = t->property("afxSelMark").toInt();
            // A mark left past the end by deleted rows reads as -1.
            r = mark < t->topLevelItemCount() ? mark : -1;
            return true;
        }
        case LVM_SETSELECTIONMARK: {
            // Returns the previous mark; an index not in the list stores -1.
            r = t->property("afxSelMark").toInt();
            const int mark = static_cast<int>(static_cast<INT_PTR>(lParam));
            t->setProperty("afxSelMark", mark >= 0 && mark < t->topLevelItemCount() ? mark : -1);
            return true;
        }
        case LVM_ENSUREVISIBLE: {
            QTreeWidgetItem* item = Row(t, wParam);
            if (item != nullptr)
                t->scrollToItem(item, lParam ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtCenter);
            r = item != nullptr;
            return true;
        }
        default:
            return false;
        }
    }
    // The program's state changes are told here, once the quiet scope has ended.
    if (tell)
        TellChanges(t);
    return true;
}

} // namespace

// Registers the class with its widget maker, its message procedure and a factory for CListCtrl.
void AfxRegisterListViewClass()
{
    AfxRegisterWndClass(
        {u"SysListView32", MakeListView, ListViewProc, [] { return static_cast<CWnd*>(new CListCtrl); }});
}

// ---- CListCtrl ----

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // WS_CHILD is always added to the style.
    return CWnd::Create(u"SysListView32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    return reinterpret_cast<CImageList*>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(pImageList)));
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    (void)nSubItem;
    LVCOLUMN col;
    col.pszText = lpszColumnHeading;
    col.cx = nWidth;
    col.fmt = nFormat;
    // nSubItem is not used; fmt is passed along, but ListViewProc does not read it.
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&col)));
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol), 0));
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol), 0));
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), static_cast<LPARAM>(cx)));
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = lpszItem;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = nItem;
    item.pszText = lpszItem;
    item.iImage = nImage;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem), 0));
}

BOOL CListCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    return SetItem(&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    CString text;
    LVITEM item;
    item.iSubItem = nSubItem;
    // LVM_GETITEMTEXT expects pszText to point at a CString, which it fills.
    item.pszText = reinterpret_cast<LPCTSTR>(&text);
    ::SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
    return text;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // 0 when the row does not exist.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem)
{
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}

BOOL CListCtrl::GetItem(LVITEM* pItem) const
{
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}

int CListCtrl::GetItemImage(int nItem) const
{
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = nItem;
    // -1 when the row does not exist.
    return GetItem(&item) ? item.iImage : -1;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM item;
    item.state = nState;
    item.stateMask = nMask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return static_cast<UINT>(
        ::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    return static_cast<int>(
        ::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nFlags)));
}

int CListCtrl::GetSelectedCount() const
{
    int n = 0;
    // Counts the selected rows by walking LVNI_SELECTED from the top.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        ++n;
    return n;
}

int CListCtrl::GetSelectionMark() const
{
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
}

int CListCtrl::SetSelectionMark(int iIndex)
{
    return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(iIndex)));
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    return static_cast<BOOL>(
        SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(bPartialOK)));
}
