// The context tree view of the modules.
#include "uiext/zanTreeView.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "afxui/AfxWidget.h"
#include "afxui/CFrameWnd.h"
#include "afxui/ItemViewPaint.h"
#include "afxui/CWaitCursor.h"
#include "afxui/CWinApp.h"
#include "comm/Utils/ValueUtils.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "framework/PersistanceManager.h"
#include "win32/QtString.h"

// Shows a tree of records in a QTreeWidget, read level by level from the document's persistence
// manager through TreeDataGet into the shared m_Rows buffer. Each widget item points to its
// CzanTreeItem through kItemRole, and the CzanTreeItem points back through m_hItem. A node's
// children are read when it is first expanded (GpLoadItemChildren), and nodes flagged for it get a
// new-entry placeholder. OnUpdate applies the document's CGpContext hints to the node they name.
// Expanding, collapsing, selecting, double clicks, right clicks and keys become CzanTreeEvent
// notifications whose before-events can veto. m_nFilling counts the tree changes the view makes
// itself, so the Qt signals they raise run no handler. Drag and drop and the clipboard pass data
// through CArchive as mime data of the clip format, with virtual hooks for the actual reading and
// writing.
IMPLEMENT_DYNCREATE(CzanTreeItem, CObject)
IMPLEMENT_DYNAMIC(CzanTreeEvent, CPardellEvent)
IMPLEMENT_DYNCREATE(CzanTreeView, CView)

BEGIN_MESSAGE_MAP(CzanTreeView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_COPY, &CzanTreeView::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CzanTreeView::OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CzanTreeView::OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CzanTreeView::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CzanTreeView::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CzanTreeView::OnUpdateEditPaste)
ON_COMMAND(4096, &CzanTreeView::OnEditLabelCmd)
END_MESSAGE_MAP()

namespace {

// The role under which each widget item keeps its CzanTreeItem pointer; ItemOf reads it and
// ForgetItem clears it.
constexpr int kItemRole = Qt::UserRole + 1;

// The data format of a transfer aspect: the registered name itself carries the document-print aspect.
QString MimeFor(const CString& name, int aspect)
{
    QString base = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(ToQString(name));
    // AspectContent appends ";aspect=content", so one format name gives two distinct mime types.
    return aspect == CzanTreeView::AspectContent ? base + QStringLiteral(";aspect=content") : base;
}

long VarLong(const COleVariant& v)
{
    // Numeric variants are narrowed to long, and doubles are cut toward zero (2.9 gives 2).
    // Strings are parsed as decimal, and any other type gives 0.
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_I8: return static_cast<long>(v.llVal);
    case VT_UI4: return static_cast<long>(v.ulVal);
    case VT_R8: return static_cast<long>(v.dblVal);
    // strtol stops at the first character that is not a digit: "12ab" gives 12 and a non-numeric
    // text gives 0.
    case VT_BSTR: return static_cast<long>(std::strtol(VariantToString(v).ToUtf8().c_str(), nullptr, 10));
    default: return 0;
    }
}

long ToLong(const CString& text)
{
    return static_cast<long>(std::strtol(text.ToUtf8().c_str(), nullptr, 10));
}

// A small coloured square per image index: the structure levels differ in colour, a shifted image (an error
// state) carries a red corner.
QIcon LevelIcon(int image, int shifted)
{
    static const QColor colours[] = {QColor(0x80, 0x80, 0x80), QColor(0x2e, 0x5c, 0x9e), QColor(0x2e, 0x5c, 0x9e),
                                     QColor(0x4a, 0x86, 0x3c), QColor(0x4a, 0x86, 0x3c), QColor(0xb0, 0x78, 0x20),
                                     QColor(0xb0, 0x78, 0x20), QColor(0x7a, 0x4a, 0xa0), QColor(0x7a, 0x4a, 0xa0),
                                     QColor(0x3a, 0x8e, 0x8e), QColor(0x3a, 0x8e, 0x8e)};
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    // The index is clamped to the 11 entries, so an image below 0 draws entry 0 and one above 10
    // draws entry 10.
    const QColor c = colours[static_cast<size_t>(std::clamp(image, 0, 10))];
    p.setPen(c.darker(140));
    p.setBrush(c);
    p.drawRoundedRect(2, 2, 11, 11, 2, 2);
    // The red dot is drawn over the lower right corner of the square.
    if (shifted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd0, 0x20, 0x20));
        p.drawEllipse(9, 9, 6, 6);
    }
    return QIcon(pix);
}

} // namespace

// ---- CzanTreeItem ----

CzanTreeItem::CzanTreeItem() = default;
CzanTreeItem::~CzanTreeItem() = default;

void CzanTreeItem::SetCountOfChildren(int count)
{
    m_nCountOfChildren = count;
    // A negative count also marks the children as loaded; a count of 0 or more leaves the flag as
    // it was.
    m_bChildrenLoaded = count < 0 ? 1 : m_bChildrenLoaded;
}

CzanTreeItem& CzanTreeItem::operator=(const CzanTreeVar& row)
{
    // The hide-children test uses the flags held before this row, which m_nData[3] replaces just
    // below. The row's fields map as follows: m_nData[0] is the count, 1 the image, 2 the selected
    // image, 3 the flags, 4 the number and 5 the image shift.
    if (!(m_nFlags & TIF_HIDECHILDREN))
        m_nCountOfChildren = row.m_nData[0];
    m_nImageShift = row.m_nData[5];
    m_nImage = row.m_nData[1];
    m_nSelectedImage = row.m_nData[2];
    m_nFlags = row.m_nData[3];
    m_strText = row.m_strText;
    m_nNumber = row.m_nData[4];
    // String ids are copied as they are. Any other id is written in decimal through VarLong, so an
    // id of 42 of any numeric type becomes "42".
    if (row.m_varID.vt == VT_BSTR)
        m_strID = VariantToString(row.m_varID);
    else
        m_strID.Format(u"%ld", VarLong(row.m_varID));
    return *this;
}

CString CzanTreeItem::GetFormatItemText(CzanTreeView*)
{
    CString text = m_strText;
    // With number 3 and text "A" this gives "03 A"; with TIF_SHOWCOUNT and 5 children as well, it
    // gives "03 A (5)".
    if (m_nFlags & TIF_SHOWNUMBER)
        text.Format(u"%02d %s", m_nNumber, m_strText);
    if (m_nFlags & TIF_SHOWCOUNT)
        text += CString::Formatted(u" (%d)", m_nCountOfChildren);
    return text;
}

long CzanTreeItem::GetIDAsLong() const
{
    // An id that is not numeric gives 0.
    return ToLong(m_strID);
}

// ---- the tree control ----

// The nodes drawn by the plain item drawing where it takes them (their texts laid out once), else by the style.
class CzanTreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // The copied option is filled from the index's own data (text, icon, font, colours) before
        // either way of drawing uses it.
        initStyleOption(&opt, index);
        if (AfxDrawPlainViewItem(painter, opt))
            return;
        const QWidget* widget = opt.widget;
        // An option without a widget falls back to the application's style.
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
};

class CzanTreeWidget : public QTreeWidget
{
public:
    CzanTreeWidget(CzanTreeView* view, QWidget* parent) : QTreeWidget(parent), m_pView(view)
    {
        // The tree has one column and no header. Editing is started only by EditLabel (no edit
        // triggers), one node can be selected, and drags go both ways. A double click does not
        // expand: OnDoubleClick decides what it does.
        setItemDelegate(new CzanTreeDelegate(this));
        setHeaderHidden(true);
        setColumnCount(1);
        // A node's text is never cut off: the column is as wide as its longest text, a narrow pane scrolls.
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setRootIsDecorated(true);
        setUniformRowHeights(true);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setExpandsOnDoubleClick(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // While a label is being edited, keys go to the editor. Otherwise the view sees each key
        // first, and a true answer swallows it.
        if (state() != QAbstractItemView::EditingState && m_pView->OnKey(e->key(), static_cast<int>(e->modifiers())))
            return;
        QTreeWidget::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The item under the cursor is looked up before the base class handles the double click,
        // and is passed to the view after it.
        QTreeWidgetItem* q = itemAt(e->position().toPoint());
        QTreeWidget::mouseDoubleClickEvent(e);
        if (q != nullptr)
            m_pView->OnDoubleClick(q);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A right click on a node makes it current, which runs the selection events, and then
        // reports it. A right click on empty space does nothing, and the base class never sees a
        // right click.
        if (e->button() == Qt::RightButton) {
            if (QTreeWidgetItem* q = itemAt(e->position().toPoint())) {
                setCurrentItem(q);
                m_pView->OnRightButton(q);
            }
            return;
        }
        QTreeWidget::mousePressEvent(e);
    }
    void startDrag(Qt::DropActions) override
    {
        // The control's own drag is replaced by the view's, which starts from the current item.
        m_pView->DoDragStart(currentItem());
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // An entering drag is judged once, by a trial read of its content aspect, and
        // dragMoveEvent and dropEvent rely on that m_bDropAccepted. A locked tree, an empty clip
        // format or data without that aspect is refused.
        m_pView->m_bDropAccepted = 0;
        const QString mime = MimeFor(m_pView->GetClipFormat(), CzanTreeView::AspectContent);
        if (m_pView->IsEditLocked() || m_pView->GetClipFormat().IsEmpty() || !e->mimeData()->hasFormat(mime)) {
            e->ignore();
            return;
        }
        m_pView->m_bDropAccepted =
            m_pView->ReadData(e->mimeData()->data(mime), CzanTreeView::ModeDrop, -1) ? 1 : 0;
        if (m_pView->m_bDropAccepted)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        QTreeWidgetItem* q = itemAt(e->position().toPoint());
        if (!m_pView->m_bDropAccepted || q == nullptr) {
            e->ignore();
            return;
        }
        // The target is set before the CanDrop hooks run, so they can judge the node under the
        // cursor; a copy is preferred over a move.
        m_pView->m_pDropTarget = m_pView->ItemOf(q);
        if (m_pView->CanDropCopy(CzanTreeView::ModeDrop)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else if (m_pView->CanDropMove(CzanTreeView::ModeDrop)) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { m_pView->m_nDropEffect = CzanTreeView::DropNone; }
    void dropEvent(QDropEvent* e) override
    {
        QTreeWidgetItem* q = itemAt(e->position().toPoint());
        if (!m_pView->m_bDropAccepted || q == nullptr) {
            e->ignore();
            return;
        }
        // bCarryOut 1: DropData performs the drop here, and only the effect it returns decides
        // whether the drop is accepted.
        const int effect = m_pView->DropData(e->mimeData(), m_pView->ItemOf(q), 1);
        if (effect == CzanTreeView::DropNone) {
            e->ignore();
            return;
        }
        // The data was taken in here; the source removes nothing (a move within the program moved the record).
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    CzanTreeView* m_pView;
};

// ---- CzanTreeView ----

CzanTreeView::CzanTreeView() = default;

CzanTreeView::~CzanTreeView() = default;

int CzanTreeView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The tree is a child of the view's widget, and each connection uses the tree as context, so
    // it ends with the tree.
    auto* tree = new CzanTreeWidget(this, AfxWidgetFromHwnd(m_hWnd));
    m_pTree = tree;
    tree->show();
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [this](QTreeWidgetItem* q) { OnItemExpanded(q); });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [this](QTreeWidgetItem* q) { OnItemCollapsed(q); });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [this](QTreeWidgetItem* cur, QTreeWidgetItem* prev) { OnCurrentChanged(cur, prev); });
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [this](QTreeWidgetItem* q, int) { OnLabelEdited(q); });
    // m_pPM is set only for a CGpDocument. Without it, loading, Refresh, OnUpdate, label commits
    // and the new-entry and delete keys do nothing.
    if (auto* doc = dynamic_cast<CGpDocument*>(GetDocument()))
        m_pPM = doc->GetPM();
    return 0;
}

void CzanTreeView::OnDestroy()
{
    if (m_pTree != nullptr) {
        // Every node's CzanTreeItem is freed before clear(), under m_nFilling, so no signal raised
        // meanwhile reaches a handler while items are half gone.
        ++m_nFilling;
        for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
            FreeItems(m_pTree->topLevelItem(i));
        m_pTree->clear();
        --m_nFilling;
    }
    CView::OnDestroy();
}

void CzanTreeView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The tree fills the whole view.
    if (m_pTree != nullptr)
        m_pTree->setGeometry(0, 0, cx, cy);
}

void CzanTreeView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    // The focus is passed on to the tree, so keys reach it.
    if (m_pTree != nullptr)
        m_pTree->setFocus();
}

void CzanTreeView::OnInitialUpdate() {}

int CzanTreeView::CreateImageList(UINT nBitmapId, int cx, int nGrow, COLORREF crMask)
{
    (void)cx;
    (void)nGrow;
    (void)crMask;
    // Only the id is kept, and it works as a switch: a nonzero id turns on the level icons that
    // RepaintItem draws. Size, grow and mask are not used.
    m_nImageList = nBitmapId;
    if (m_pTree != nullptr)
        m_pTree->setIconSize(QSize(16, 16));
    return nBitmapId != 0;
}

int CzanTreeView::LockEdit(int bLock)
{
    // The previous lock is returned, so a caller can restore it.
    const int old = m_bEditLock;
    m_bEditLock = bLock;
    return old;
}

CzanTreeItem* CzanTreeView::ItemOf(QTreeWidgetItem* q) const
{
    // A null widget item gives nullptr, and so does an item whose link ForgetItem has cleared.
    return q ? static_cast<CzanTreeItem*>(q->data(0, kItemRole).value<void*>()) : nullptr;
}

void CzanTreeView::UpdateIndicator(CzanTreeItem* pItem)
{
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return;
    // The expand button shows when the node has records it does not hide, or can take a new entry
    // while editing is allowed. Example: count 0 with TIF_NEWENTRY gives a button when unlocked
    // and none when locked.
    const bool button = (pItem->m_nCountOfChildren > 0 && !(pItem->m_nFlags & TIF_HIDECHILDREN)) ||
                        ((pItem->m_nFlags & TIF_NEWENTRY) && !m_bEditLock);
    pItem->m_hItem->setChildIndicatorPolicy(button ? QTreeWidgetItem::ShowIndicator
                                                   : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CzanTreeView::RepaintItem(CzanTreeItem* pItem)
{
    // A null item means the root.
    if (pItem == nullptr)
        pItem = GetRootItem();
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return;
    // setText raises itemChanged, which OnLabelEdited would otherwise take as a user's edit.
    ++m_nFilling;
    const QString text = ToQString(pItem->GetFormatItemText(this));
    pItem->m_hItem->setText(0, text);
    pItem->m_hItem->setToolTip(0, text);
    // Icons are drawn only once CreateImageList has set a nonzero id, and only on record nodes,
    // not on the placeholder. A shifted image 3 draws entry 4 with the red dot.
    if (m_nImageList != 0 && pItem->m_nKind == TIK_RECORD)
        pItem->m_hItem->setIcon(0, LevelIcon(pItem->m_nImage + (pItem->m_nImageShift ? 1 : 0), pItem->m_nImageShift));
    UpdateIndicator(pItem);
    --m_nFilling;
}

CzanTreeItem* CzanTreeView::InsertItem(const CzanTreeVar& row, CzanTreeItem* pParent, int bSort)
{
    CRuntimeClass* cls = GetItemClass(row);
    // GetItemClass may name a derived item class; when it gives none, or creating it fails, a
    // plain CzanTreeItem is used.
    CzanTreeItem* pItem = cls ? AfxCreateObjectAs<CzanTreeItem>(cls) : nullptr;
    if (pItem == nullptr)
        pItem = new CzanTreeItem;
    *pItem = row;
    pItem->m_nKind = TIK_RECORD;
    ++m_nFilling;
    // A parent without a widget item makes the node top-level.
    auto* q = pParent && pParent->m_hItem ? new QTreeWidgetItem(pParent->m_hItem) : new QTreeWidgetItem(m_pTree);
    q->setData(0, kItemRole, QVariant::fromValue<void*>(pItem));
    pItem->m_hItem = q;
    // The count is set again through SetCountOfChildren, so a negative count also marks the
    // children as loaded.
    pItem->SetCountOfChildren(row.m_nData[0]);
    --m_nFilling;
    RepaintItem(pItem);
    // The parent is sorted only when the caller asks for it and the parent has TIF_SORTCHILDREN.
    if (bSort && pParent && (pParent->m_nFlags & TIF_SORTCHILDREN))
        SortChildren(pParent->m_hItem);
    return pItem;
}

void CzanTreeView::InsertNewEntry(CzanTreeItem* pItem)
{
    // The level is the placeholder's own depth and indexes m_astrNewEntryTexts: under the root
    // (level 0) the placeholder uses text 1. An empty text for that level means no placeholder.
    const int level = GetItemLevel(pItem) + 1;
    if (pItem == nullptr || !(pItem->m_nFlags & TIF_NEWENTRY) || m_bEditLock || level >= m_astrNewEntryTexts.GetSize() ||
        m_astrNewEntryTexts[level].IsEmpty())
        return;
    auto* entry = new CzanTreeItem;
    entry->m_strText = m_astrNewEntryTexts[level];
    // Number -1, kind TIK_NEWENTRY and id "-1" mark the placeholder. OnDoubleClick, ProcessKey,
    // SortChildren and Refresh recognise it by these.
    entry->m_nNumber = -1;
    entry->m_nFlags = TIF_NODRAG;
    entry->m_nKind = TIK_NEWENTRY;
    entry->m_strID = u"-1";
    entry->m_nCountOfChildren = 0;
    entry->m_bChildrenLoaded = 1;
    ++m_nFilling;
    auto* q = new QTreeWidgetItem(pItem->m_hItem);
    q->setData(0, kItemRole, QVariant::fromValue<void*>(entry));
    q->setForeground(0, QBrush(QColor(0x60, 0x60, 0x60)));
    QFont f = q->font(0);
    f.setItalic(true);
    q->setFont(0, f);
    entry->m_hItem = q;
    // The placeholder sorts before every record; the records are sorted with it where the parent sorts.
    if (!(pItem->m_nFlags & TIF_SORTCHILDREN)) {
        // The new child was appended last; an unsorted parent moves it to the front.
        pItem->m_hItem->removeChild(q);
        pItem->m_hItem->insertChild(0, q);
    }
    --m_nFilling;
    RepaintItem(entry);
    if (pItem->m_nFlags & TIF_SORTCHILDREN)
        SortChildren(pItem->m_hItem);
}

void CzanTreeView::SortChildren(QTreeWidgetItem* parent)
{
    if (parent == nullptr)
        return;
    ++m_nFilling;
    // The current item is saved and set again under m_nFilling, because taking the children out
    // can change it, and the move must raise no selection events.
    QTreeWidgetItem* current = m_pTree->currentItem();
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    // The placeholder comes first. Two numbered nodes (number 0 or more) go by number, so 2 comes
    // before 10 although "10" sorts first as text. Any other pair goes by text, ignoring case. The
    // sort is stable, so equal keys keep their order.
    std::stable_sort(children.begin(), children.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        CzanTreeItem* x = ItemOf(a);
        CzanTreeItem* y = ItemOf(b);
        if (x->m_nKind == TIK_NEWENTRY || y->m_nKind == TIK_NEWENTRY)
            return x->m_nKind == TIK_NEWENTRY && y->m_nKind != TIK_NEWENTRY;
        if (x->m_nNumber >= 0 && y->m_nNumber >= 0)
            return x->m_nNumber < y->m_nNumber;
        return x->m_strText.CompareNoCase(y->m_strText) < 0;
    });
    parent->addChildren(children);
    if (current != nullptr)
        m_pTree->setCurrentItem(current);
    --m_nFilling;
}

void CzanTreeView::Sort(CzanTreeItem* pItem)
{
    if (pItem == nullptr)
        pItem = GetRootItem();
    // Any nonzero flags lead to a sort, not only TIF_SORTCHILDREN.
    if (pItem != nullptr && pItem->m_nFlags != 0)
        SortChildren(pItem->m_hItem);
}

void CzanTreeView::FreeItems(QTreeWidgetItem* q)
{
    // Depth first, children before their parent. The widget items themselves are left for the
    // caller to delete.
    for (int i = 0; i < q->childCount(); ++i)
        FreeItems(q->child(i));
    ForgetItem(q);
}

void CzanTreeView::ForgetItem(QTreeWidgetItem* q)
{
    CzanTreeItem* pItem = ItemOf(q);
    if (pItem == nullptr)
        return;
    // Both links are cut, and the drag and drop pointers are cleared, so none of them keeps
    // pointing at an item deleted here. TIF_KEEPITEM leaves the CzanTreeItem alive.
    q->setData(0, kItemRole, QVariant::fromValue<void*>(nullptr));
    if (m_pDropTarget == pItem)
        m_pDropTarget = nullptr;
    if (m_pDragItem == pItem)
        m_pDragItem = nullptr;
    pItem->m_hItem = nullptr;
    if (!(pItem->m_nFlags & TIF_KEEPITEM))
        delete pItem;
}

void CzanTreeView::DeleteItemChildren(CzanTreeItem* pItem)
{
    ++m_nFilling;
    // A null item clears the whole tree; otherwise only the node's children go and the node stays.
    if (pItem == nullptr) {
        for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
            FreeItems(m_pTree->topLevelItem(i));
        m_pTree->clear();
    } else if (pItem->m_hItem != nullptr) {
        // takeChildren detaches them first, so the deletes below leave the parent's child list
        // alone.
        QList<QTreeWidgetItem*> children = pItem->m_hItem->takeChildren();
        for (QTreeWidgetItem* c : children) {
            FreeItems(c);
            delete c;
        }
    }
    --m_nFilling;
}

void CzanTreeView::DeleteItem(CzanTreeItem* pItem)
{
    if (pItem == nullptr)
        pItem = GetRootItem();
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return;
    // The parent and number are read first, because FreeItems may delete pItem.
    CzanTreeItem* parent = GetParentItem(pItem);
    const int number = pItem->m_nNumber;
    QTreeWidgetItem* q = pItem->m_hItem;
    ++m_nFilling;
    FreeItems(q);
    delete q;
    --m_nFilling;
    if (parent != nullptr) {
        for (CzanTreeItem* sibling : GetChildItems(parent)) {
            // Siblings numbered after the removed node move up by one, so numbers 1,2,3 with 2
            // removed become 1,2.
            if (number >= 0 && sibling->m_nNumber > number) {
                --sibling->m_nNumber;
                RepaintItem(sibling);
            }
        }
        --parent->m_nCountOfChildren;
        RepaintItem(parent);
    }
}

int CzanTreeView::GpLoadItemChildren(CzanTreeItem* pItem, CGpContext* pCtx)
{
    if (m_pPM == nullptr)
        return 0;
    CWaitCursor wait;
    // A selected node below the item is selected again once the level is read (the same record, no event).
    CString selectedId;
    // This walks up from the selection to the node's direct child on that path. Its id is kept
    // only when that child is itself the selected node, so a selection deeper down is not
    // restored.
    for (CzanTreeItem* sel = GetSelectedItem(); pItem != nullptr && sel != nullptr; sel = GetParentItem(sel))
        if (GetParentItem(sel) == pItem) {
            selectedId = GetSelectedItem() == sel ? sel->m_strID : CString();
            break;
        }
    // The old children are deleted before the read, and stay gone if the read then fails.
    DeleteItemChildren(pItem);
    if (pItem != nullptr) {
        // Only a node with a positive count asks the store; any other node gets only its
        // placeholder.
        if (pItem->m_nCountOfChildren > 0) {
            // A context passed in (an expansion or a hint) is used as it is; otherwise one is
            // built from the node's path.
            CGpContext ctx = pCtx ? *pCtx : GpBuildItemContext(pItem);
            if (!m_pPM->TreeDataGet(m_Rows, ctx))
                return 0;
            if (!(pItem->m_nFlags & TIF_HIDECHILDREN)) {
                pItem->m_nCountOfChildren = static_cast<int>(m_Rows.GetSize());
                m_pTree->setUpdatesEnabled(false);
                // The loop works on a copy of m_Rows, the shared buffer that every TreeDataGet
                // refills.
                const CArray<CzanTreeVar> rows = m_Rows;
                for (INT_PTR i = 0; i < rows.GetSize(); ++i)
                    InsertItem(rows[i], pItem, 0);
                m_pTree->setUpdatesEnabled(true);
            }
            // The children count as loaded even when the node hides them, so a later expansion
            // does not read again.
            pItem->m_bChildrenLoaded = 1;
        }
        InsertNewEntry(pItem);
        RepaintItem(pItem);
        if (!selectedId.IsEmpty())
            for (CzanTreeItem* c : GetChildItems(pItem))
                if (c->m_strID == selectedId && c->m_nKind == TIK_RECORD) {
                    // The child is selected again under m_nFilling, so it raises no selection
                    // events.
                    ++m_nFilling;
                    m_pTree->setCurrentItem(c->m_hItem);
                    --m_nFilling;
                    break;
                }
        return 1;
    }
    if (m_astrLevelNames.GetSize() == 0)
        return 0;
    CGpContext ctx;
    // Without a node the root is built: the first level's name with an empty id, and neither level
    // marked as changed.
    ctx.Add(m_astrLevelNames[0], CString());
    ctx.m_nChangedNameLevel = -1;
    ctx.m_nChangedIDLevel = -1;
    if (!m_pPM->TreeDataGet(m_Rows, ctx) || m_Rows.GetSize() == 0)
        return 0;
    // Only the first row is used.
    CzanTreeVar row = m_Rows[0];
    CzanTreeItem* root = InsertItem(row, nullptr, 0);
    root->m_nNumber = 1;
    if (root->m_strText.IsEmpty() && m_astrNewEntryTexts.GetSize() > 0)
        root->m_strText = m_astrNewEntryTexts[0];
    // The id is always written through VarLong, so a string id "7" stays "7" and a non-numeric one
    // becomes "0".
    root->m_strID.Format(u"%ld", VarLong(row.m_varID));
    RepaintItem(root);
    return 1;
}

void CzanTreeView::ReloadAll()
{
    GpLoadItemChildren(nullptr, nullptr);
}

CGpContext CzanTreeView::GpBuildItemContext(CzanTreeItem* pItem)
{
    CGpContext ctx;
    if (m_pPM == nullptr)
        return ctx;
    if (pItem == nullptr)
        pItem = GetSelectedItem();
    if (pItem == nullptr)
        return ctx;
    // The path is built from the root down, one entry per level: a node at depth 2 gives three
    // names and ids, and m_nChangedNameLevel 2. A level beyond m_astrLevelNames gets an empty
    // name.
    CArray<CzanTreeItem*> path;
    for (CzanTreeItem* p = pItem; p != nullptr; p = GetParentItem(p))
        path.InsertAt(0, p);
    for (INT_PTR i = 0; i < path.GetSize(); ++i) {
        const CString name = i < m_astrLevelNames.GetSize() ? m_astrLevelNames[i] : CString();
        ctx.Add(name, path[i]->m_strID);
    }
    ctx.m_pSender = this;
    ctx.m_nChangedNameLevel = static_cast<int>(path.GetSize()) - 1;
    return ctx;
}

CzanTreeItem* CzanTreeView::GpItemFromContext(const CGpContext* pCtx)
{
    if (m_pPM == nullptr || pCtx == nullptr || m_pTree->topLevelItemCount() == 0 || pCtx->m_Names.GetSize() == 0)
        return nullptr;
    CzanTreeItem* root = GetRootItem();
    if (root == nullptr)
        return nullptr;
    const bool hasAlt = m_astrAltLevelNames.GetSize() > 0;
    // Without alternative names the root must match both the id and the first level name. With
    // them, it is refused only when both the id and the first alternative name differ.
    if (!hasAlt) {
        if (root->m_strID != pCtx->m_IDs[0] || m_astrLevelNames.GetSize() == 0 || m_astrLevelNames[0] != pCtx->m_Names[0])
            return nullptr;
    } else if (root->m_strID != pCtx->m_IDs[0] && m_astrAltLevelNames[0] != pCtx->m_Names[0]) {
        return nullptr;
    }
    // The walk goes down to the depth GetDepth(0) reports. A context shorter than that, or both
    // name lists shorter, gives nullptr.
    const int depth = pCtx->GetDepth(0);
    if (pCtx->m_Names.GetSize() < depth ||
        (m_astrLevelNames.GetSize() < depth && m_astrAltLevelNames.GetSize() < depth))
        return nullptr;
    CzanTreeItem* item = root;
    for (int i = 1; i < depth; ++i) {
        const CString& name = pCtx->m_Names[i];
        const bool nameOk = (i < m_astrLevelNames.GetSize() && m_astrLevelNames[i] == name) ||
                            (i < m_astrAltLevelNames.GetSize() && m_astrAltLevelNames[i] == name);
        if (!nameOk)
            return nullptr;
        CzanTreeItem* next = nullptr;
        // Children are matched by id alone, the placeholder ("-1") included.
        for (CzanTreeItem* child : GetChildItems(item))
            if (child->m_strID == pCtx->m_IDs[i]) {
                next = child;
                break;
            }
        if (next == nullptr)
            return nullptr;
        item = next;
    }
    return item;
}

CzanTreeItem* CzanTreeView::GpShowContext(const CGpContext& ctx)
{
    CzanTreeItem* item = GetRootItem();
    if (item == nullptr || ctx.m_IDs.GetSize() == 0 || item->m_strID != ctx.m_IDs[0])
        return nullptr;
    for (INT_PTR i = 1; i < ctx.m_IDs.GetSize(); ++i) {
        // Expand runs OnItemExpanded through the tree's signal, so an unread level is loaded (or
        // vetoed) before its children are searched.
        Expand(item);
        CzanTreeItem* next = nullptr;
        for (CzanTreeItem* child : GetChildItems(item))
            if (child->m_nKind == TIK_RECORD && child->m_strID == ctx.m_IDs[i]) {
                next = child;
                break;
            }
        // The search stops at the first id that is not found, and the deepest node found is
        // selected.
        if (next == nullptr)
            break;
        item = next;
    }
    // The node is selected under m_nFilling, so no selection events are sent.
    ++m_nFilling;
    m_pTree->setCurrentItem(item->m_hItem);
    --m_nFilling;
    m_pTree->scrollToItem(item->m_hItem);
    return item;
}

void CzanTreeView::Refresh(CzanTreeItem* pItem)
{
    if (m_pPM == nullptr)
        return;
    // A null item means the root: its own row is read again first, and only once its children are
    // loaded.
    if (pItem == nullptr) {
        CzanTreeItem* root = GetRootItem();
        if (root == nullptr || !root->m_bChildrenLoaded)
            return;
        CGpContext ctx;
        ctx.Add(m_astrLevelNames[0], root->m_strID);
        ctx.m_nChangedNameLevel = -1;
        ctx.m_nChangedIDLevel = -1;
        if (m_pPM->TreeDataGet(m_Rows, ctx) && m_Rows.GetSize() > 0) {
            const int loaded = root->m_bChildrenLoaded;
            *root = m_Rows[0];
            root->m_bChildrenLoaded = loaded;
            root->m_nNumber = 1;
            RepaintItem(root);
        }
        pItem = root;
    }
    // Only a node that is loaded, or has a non-zero count, reads its children again; rows that
    // have no node yet are not added here.
    if (pItem->m_bChildrenLoaded || pItem->m_nCountOfChildren != 0) {
        CGpContext ctx = GpBuildItemContext(pItem);
        if (!m_pPM->TreeDataGet(m_Rows, ctx)) {
            // When the read fails only the node's text is redrawn.
            RepaintItem(pItem);
            return;
        }
        const CArray<CzanTreeVar> rows = m_Rows;
        if (pItem->m_bChildrenLoaded && !(pItem->m_nFlags & TIF_HIDECHILDREN))
            pItem->m_nCountOfChildren = static_cast<int>(rows.GetSize());
        for (CzanTreeItem* child : GetChildItems(pItem)) {
            if (child->m_nKind != TIK_RECORD)
                continue;
            const CzanTreeVar* match = nullptr;
            for (INT_PTR i = 0; i < rows.GetSize() && match == nullptr; ++i) {
                const CzanTreeVar& r = rows[i];
                // Ids are matched as operator= writes them: string ids by text, others as numbers,
                // so a row id of 42.0 matches the node "42".
                if (r.m_varID.vt == VT_BSTR ? VariantToString(r.m_varID) == child->m_strID
                                            : VarLong(r.m_varID) == child->GetIDAsLong())
                    match = &r;
            }
            if (match == nullptr) {
                ++m_nFilling;
                QTreeWidgetItem* q = child->m_hItem;
                // A record whose row is gone is removed with its whole subtree.
                FreeItems(q);
                delete q;
                --m_nFilling;
                continue;
            }
            const int loaded = child->m_bChildrenLoaded;
            *child = *match;
            child->m_bChildrenLoaded = loaded;
            // Each matched child is refreshed in turn, so the reread reaches every loaded
            // descendant.
            Refresh(child);
        }
        if (pItem->m_bChildrenLoaded) {
            CzanTreeItem* entry = nullptr;
            for (CzanTreeItem* child : GetChildItems(pItem))
                if (child->m_strID == u"-1")
                    entry = child;
            // The placeholder goes when the node no longer takes new entries or the tree is
            // locked, and comes back when it is missing.
            if (entry != nullptr && (!(pItem->m_nFlags & TIF_NEWENTRY) || m_bEditLock)) {
                ++m_nFilling;
                QTreeWidgetItem* q = entry->m_hItem;
                FreeItems(q);
                delete q;
                --m_nFilling;
            } else if (entry == nullptr) {
                InsertNewEntry(pItem);
            }
        }
        // Children are sorted here whatever the node's sort flag says.
        SortChildren(pItem->m_hItem);
    }
    RepaintItem(pItem);
}

int CzanTreeView::IsLoaded()
{
    CzanTreeItem* root = GetRootItem();
    if (root == nullptr)
        return 0;
    // A root whose id is -1 counts as not loaded.
    return root->GetIDAsLong() != -1;
}

int CzanTreeView::GetItemLevel(CzanTreeItem* pItem) const
{
    int level = 0;
    // Counts the ancestors: a top-level node is 0 and its child is 1; a null item gives 0.
    for (QTreeWidgetItem* q = pItem ? pItem->m_hItem : nullptr; q != nullptr && q->parent() != nullptr; q = q->parent())
        ++level;
    return level;
}

int CzanTreeView::GetItemCountOfChildren(CzanTreeItem* pItem, int bCountNodes)
{
    if (pItem == nullptr)
        return 0;
    // The stored count is used unless it is negative or nodes are asked for; those count only the
    // record nodes present, never the placeholder.
    if (pItem->m_nCountOfChildren >= 0 && !bCountNodes)
        return pItem->m_nCountOfChildren;
    int n = 0;
    for (CzanTreeItem* c : GetChildItems(pItem))
        n += c->m_nKind == TIK_RECORD ? 1 : 0;
    return n;
}

CzanTreeItem* CzanTreeView::GetParentItem(CzanTreeItem* pItem) const
{
    if (pItem == nullptr)
        return GetRootItem();
    // A null item gives the root; a top-level node has no parent item and gives nullptr.
    return pItem->m_hItem ? ItemOf(pItem->m_hItem->parent()) : nullptr;
}

CzanTreeItem* CzanTreeView::GetRootItem() const
{
    // Only the first top-level item counts as the root.
    return m_pTree && m_pTree->topLevelItemCount() > 0 ? ItemOf(m_pTree->topLevelItem(0)) : nullptr;
}

CzanTreeItem* CzanTreeView::GetSelectedItem() const
{
    return m_pTree ? ItemOf(m_pTree->currentItem()) : nullptr;
}

void CzanTreeView::SelectItem(CzanTreeItem* pItem)
{
    if (pItem == nullptr)
        pItem = GetRootItem();
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return;
    // Not under m_nFilling: the selection events run as for a click, and a veto puts the previous
    // node back.
    m_pTree->setCurrentItem(pItem->m_hItem);
    m_pTree->scrollToItem(pItem->m_hItem);
}

int CzanTreeView::Expand(CzanTreeItem* pItem)
{
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return 0;
    pItem->m_hItem->setExpanded(true);
    // The result is read after setExpanded, so an expansion that a handler vetoed returns 0.
    return pItem->m_hItem->isExpanded() ? 1 : 0;
}

int CzanTreeView::Collapse(CzanTreeItem* pItem)
{
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return 0;
    pItem->m_hItem->setExpanded(false);
    // Likewise, a vetoed collapse returns 0.
    return pItem->m_hItem->isExpanded() ? 0 : 1;
}

int CzanTreeView::IsExpanded(CzanTreeItem* pItem) const
{
    return pItem && pItem->m_hItem && pItem->m_hItem->isExpanded() ? 1 : 0;
}

CArray<CzanTreeItem*> CzanTreeView::GetChildItems(CzanTreeItem* pItem) const
{
    CArray<CzanTreeItem*> out;
    if (pItem == nullptr || pItem->m_hItem == nullptr)
        return out;
    for (int i = 0; i < pItem->m_hItem->childCount(); ++i)
        if (CzanTreeItem* c = ItemOf(pItem->m_hItem->child(i)))
            out.Add(c);
    return out;
}

CStringArray CzanTreeView::GetItemTexts() const
{
    CStringArray texts;
    if (m_pTree == nullptr)
        return texts;
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it; ++it) {
        int level = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent())
            ++level;
        // Two blanks per level, in tree order: a root "A" with child "B" gives "A" and "  B".
        texts.Add(FromQString(QString(level * 2, u' ') + (*it)->text(0)));
    }
    return texts;
}

int CzanTreeView::Fire(unsigned long type, CzanTreeItem* pItem, CzanTreeItem* pPrev)
{
    m_Event.m_nType = type;
    m_Event.m_pItem = pItem;
    m_Event.m_pPrevItem = pPrev;
    // A null item falls back to the selected node inside GpBuildItemContext; only with no
    // selection at all is the context empty. The return value is the observers' answer, and 0
    // vetoes.
    m_Event.m_Ctx = GpBuildItemContext(pItem);
    if (pItem == nullptr && GetSelectedItem() == nullptr)
        m_Event.m_Ctx = CGpContext();
    return FireEvent(this, &m_Event);
}

void CzanTreeView::OnItemExpanded(QTreeWidgetItem* q)
{
    if (m_nFilling)
        return;
    CzanTreeItem* pItem = ItemOf(q);
    if (pItem == nullptr)
        return;
    auto collapse = [&]() {
        ++m_nFilling;
        q->setExpanded(false);
        --m_nFilling;
    };
    // No previous context goes with expansion events.
    m_Event.m_PrevCtx = CGpContext();
    if (!Fire(TEV_BEFOREEXPAND, pItem, nullptr)) {
        collapse();
        return;
    }
    // The first expansion of a node with a non-negative count reads its children. The read gets
    // the label field of the next level.
    if (m_pPM != nullptr && pItem->m_nCountOfChildren >= 0 && !pItem->m_bChildrenLoaded) {
        CGpContext ctx = GpBuildItemContext(pItem);
        ctx.m_nChangeType = CGpContext::ctRoot;
        const int level = GetItemLevel(pItem) + 1;
        if (level < m_astrLabelFields.GetSize())
            ctx.m_strFieldName = m_astrLabelFields[level];
        ++m_nFilling;
        const int ok = GpLoadItemChildren(pItem, &ctx);
        q->setExpanded(true);
        --m_nFilling;
        // A failed read closes the node again and sends no TEV_EXPANDED.
        if (!ok) {
            collapse();
            return;
        }
    }
    Fire(TEV_EXPANDED, pItem, nullptr);
}

void CzanTreeView::OnItemCollapsed(QTreeWidgetItem* q)
{
    if (m_nFilling)
        return;
    CzanTreeItem* pItem = ItemOf(q);
    if (!Fire(TEV_BEFORECOLLAPSE, pItem, nullptr)) {
        ++m_nFilling;
        q->setExpanded(true);
        --m_nFilling;
        return;
    }
    Fire(TEV_COLLAPSED, pItem, nullptr);
}

void CzanTreeView::OnCurrentChanged(QTreeWidgetItem* cur, QTreeWidgetItem* prev)
{
    // A current item that becomes null, as when the tree is cleared, sends nothing.
    if (m_nFilling || cur == nullptr)
        return;
    CzanTreeItem* pItem = ItemOf(cur);
    CzanTreeItem* pPrev = ItemOf(prev);
    CGpContext prevCtx = pPrev ? GpBuildItemContext(pPrev) : CGpContext();
    prevCtx.m_nChangeType = CGpContext::ctLevels;
    // The new context starts from the previous one and is changed to the target's levels; both are
    // marked ctLevels.
    CGpContext ctx(prevCtx);
    const CGpContext target = GpBuildItemContext(pItem);
    ctx.ChangeCtx(target.m_Names, target.m_IDs);
    ctx.m_pSender = this;
    ctx.m_nChangeType = CGpContext::ctLevels;
    m_Event.m_nType = TEV_BEFORESELCHANGE;
    m_Event.m_pItem = pItem;
    m_Event.m_pPrevItem = pPrev;
    m_Event.m_Ctx = ctx;
    m_Event.m_PrevCtx = prevCtx;
    if (!FireEvent(this, &m_Event)) {
        ++m_nFilling;
        // The previous node is selected again under m_nFilling, so the veto raises no second
        // event.
        m_pTree->setCurrentItem(prev);
        --m_nFilling;
        return;
    }
    m_Event.m_nType = TEV_SELCHANGED;
    m_Event.m_pItem = pItem;
    m_Event.m_pPrevItem = pPrev;
    m_Event.m_Ctx = ctx;
    m_Event.m_PrevCtx = prevCtx;
    FireEvent(this, &m_Event);
}

void CzanTreeView::OnDoubleClick(QTreeWidgetItem* q)
{
    CzanTreeItem* pItem = ItemOf(q);
    if (pItem == nullptr)
        return;
    // TEV_DBLCLK always comes first. Then the placeholder sends TEV_NEWENTRY; any other node with
    // children, or able to take a new entry, opens or closes, which runs the expand events.
    Fire(TEV_DBLCLK, pItem, nullptr);
    if (pItem->m_nKind == TIK_NEWENTRY && pItem->m_strID == u"-1")
        Fire(TEV_NEWENTRY, pItem, nullptr);
    else if (pItem->m_nCountOfChildren > 0 || (pItem->m_nFlags & TIF_NEWENTRY))
        q->setExpanded(!q->isExpanded());
}

void CzanTreeView::OnRightButton(QTreeWidgetItem* q)
{
    Fire(TEV_RBUTTON, ItemOf(q), nullptr);
}

namespace {
UINT VirtualKeyOf(int qtKey)
{
    // Qt keys are mapped to Windows virtual-key codes: F1 to F24 give 112 to 135, and letters and
    // digits keep their codes. Any other key gives 0, which OnKey leaves to the control.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<UINT>(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    default: break;
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<UINT>(qtKey);
    return 0;
}
} // namespace

bool CzanTreeView::OnKey(int qtKey, int modifiers)
{
    (void)modifiers;
    const UINT vk = VirtualKeyOf(qtKey);
    if (vk == 0)
        return false;
    // Navigation keys are the control's own; the observers see every other key.
    if (vk >= 33 && vk <= 40)
        return false;
    m_Event.m_nKey = static_cast<WORD>(vk);
    CzanTreeItem* pItem = GetSelectedItem();
    // The label edit, expand and delete keys are handled here without TEV_KEY and are always
    // swallowed. Any other key sends TEV_KEY and is swallowed only on a veto.
    const bool own = vk == m_nLabelEditKey || vk == m_nExpandKey || vk == m_nDeleteKey;
    int allowed = 1;
    if (!own) {
        allowed = Fire(TEV_KEY, pItem, nullptr);
    }
    ProcessKey(vk);
    return own || !allowed;
}

void CzanTreeView::ProcessKeyDown(UINT nVK)
{
    // The same handling for a key passed in from outside, with no TEV_KEY of its own.
    m_Event.m_nKey = static_cast<WORD>(nVK);
    ProcessKey(nVK);
}

void CzanTreeView::ProcessKey(UINT nVK)
{
    CzanTreeItem* pItem = GetSelectedItem();
    if (nVK == m_nLabelEditKey) {
        EditLabel(pItem);
        return;
    }
    if (nVK == m_nExpandKey) {
        // The expand key with nothing selected sends a TEV_KEY with no item.
        if (pItem == nullptr) {
            Fire(TEV_KEY, nullptr, nullptr);
            return;
        }
        if (pItem->m_nKind == TIK_NEWENTRY && pItem->m_strID == u"-1" && m_pPM != nullptr) {
            Fire(TEV_NEWENTRY, pItem, nullptr);
            return;
        }
        pItem->m_hItem->setExpanded(!pItem->m_hItem->isExpanded());
        return;
    }
    // The delete key only reports the node; it needs a selection and a store.
    if (nVK == m_nDeleteKey && pItem != nullptr && m_pPM != nullptr)
        Fire(TEV_DELETEKEY, pItem, nullptr);
}

void CzanTreeView::EditLabel(CzanTreeItem* pItem)
{
    // Only a node with TIF_EDITLABEL can be edited, and only while the tree is not locked.
    if (pItem == nullptr || m_bEditLock || !(pItem->m_nFlags & TIF_EDITLABEL) || pItem->m_hItem == nullptr)
        return;
    ++m_nFilling;
    pItem->m_hItem->setFlags(pItem->m_hItem->flags() | Qt::ItemIsEditable);
    // The editor shows the plain text, without number or count, and the node is editable for this
    // edit only.
    pItem->m_hItem->setText(0, ToQString(pItem->m_strText));
    --m_nFilling;
    // Lets OnLabelEdited tell the user's edit apart from other itemChanged signals.
    m_nEditingLabel = 1;
    m_pTree->editItem(pItem->m_hItem, 0);
    // A cancelled edit leaves the plain text: the shown label comes back when the editor closes.
    QObject::connect(
        m_pTree->itemDelegate(), &QAbstractItemDelegate::closeEditor, m_pTree,
        [this, pItem](QWidget*, QAbstractItemDelegate::EndEditHint) {
            // The handler runs once, when the editor closes by commit or cancel, and then
            // disconnects itself. The check skips a node unlinked meanwhile.
            m_nEditingLabel = 0;
            if (pItem->m_hItem != nullptr) {
                ++m_nFilling;
                pItem->m_hItem->setFlags(pItem->m_hItem->flags() & ~Qt::ItemIsEditable);
                --m_nFilling;
                RepaintItem(pItem);
            }
        },
        Qt::SingleShotConnection);
}

void CzanTreeView::OnEditLabelCmd()
{
    EditLabel(GetSelectedItem());
}

void CzanTreeView::OnLabelEdited(QTreeWidgetItem* q)
{
    if (m_nFilling || !m_nEditingLabel)
        return;
    CzanTreeItem* pItem = ItemOf(q);
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    if (pItem == nullptr || doc == nullptr || m_pPM == nullptr)
        return;
    // The trimmed text is used; an unchanged or empty text is ignored.
    const CString text = FromQString(q->text(0).trimmed());
    if (text == pItem->m_strText || text.IsEmpty())
        return;
    const int level = GetItemLevel(pItem);
    CGpContext ctx = GpBuildItemContext(pItem);
    ctx.m_strFieldName = level < m_astrLabelFields.GetSize() ? m_astrLabelFields[level] : CString();
    ctx.m_varValue = COleVariant(text);
    ctx.m_pSender = this;
    ctx.m_nChangeType = CGpContext::ctValue;
    // The value change is sent first, then the commit; the node takes the new text only when the
    // commit succeeds.
    doc->TinyChange(this, &ctx);
    ctx.m_nChangeType = CGpContext::ctCommit;
    if (doc->TinyCommit(this, &ctx)) {
        pItem->m_strText = text;
        // Unnumbered siblings sort by text, so a new label can move the node.
        if (pItem->m_nNumber < 0)
            SortChildren(q->parent());
    }
}

void CzanTreeView::OnUpdate(CView*, LPARAM, CObject* pHint)
{
    // Only CGpContext hints are handled.
    if (m_pPM == nullptr || pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    auto* ctx = static_cast<CGpContext*>(pHint);
    switch (ctx->m_nChangeType) {
    // Kind 0 reads the named node's children again, or reloads the whole tree when the node is not
    // found.
    case 0: {
        CzanTreeItem* pItem = GpItemFromContext(ctx);
        if (pItem != nullptr)
            GpLoadItemChildren(pItem, ctx);
        else
            ReloadAll();
        break;
    }
    // Kinds 3 and 5 take a new value only for the label field of the node's level. Kind 5 also
    // resorts the node among its unnumbered siblings.
    case 3:
    case 5: {
        CzanTreeItem* pItem = GpItemFromContext(ctx);
        const int last = ctx->GetDepth(0) - 1;
        if (pItem != nullptr && last >= 0 && last < m_astrLabelFields.GetSize() &&
            ctx->m_strFieldName == m_astrLabelFields[last]) {
            pItem->m_strText = VariantToString(ctx->m_varValue);
            RepaintItem(pItem);
            if (ctx->m_nChangeType == 5 && pItem->m_nNumber < 0)
                SortChildren(pItem->m_hItem->parent());
        }
        break;
    }
    case 6: {
        // Kind 6 removes the node; when it is not in the tree, its parent counts one child fewer.
        if (CzanTreeItem* pItem = GpItemFromContext(ctx)) {
            DeleteItem(pItem);
        } else {
            CGpContext parentCtx(*ctx);
            parentCtx.Rem();
            if (CzanTreeItem* parent = GpItemFromContext(&parentCtx)) {
                --parent->m_nCountOfChildren;
                RepaintItem(parent);
            }
        }
        break;
    }
    case 7: {
        // Kind 7 adds a child under the parent the context names, minus its last level.
        CGpContext parentCtx(*ctx);
        parentCtx.Rem();
        CzanTreeItem* parent = GpItemFromContext(&parentCtx);
        if (parent == nullptr)
            break;
        // A parent that hides its children only counts one more.
        if (parent->m_nFlags & TIF_HIDECHILDREN) {
            ++parent->m_nCountOfChildren;
            RepaintItem(parent);
            break;
        }
        // The new row is carried by the hint when the module has it at hand; otherwise the parent's level is read
        // again, which brings the new node in.
        const auto* row = reinterpret_cast<const CzanTreeVar*>(ctx->m_nAux);
        const int last = ctx->GetDepth(0) - 1;
        if (row != nullptr && last < m_astrLevelNames.GetSize() && ctx->GetTopCtxName(0) == m_astrLevelNames[last]) {
            // In its place among its siblings where the parent sorts its children.
            CzanTreeItem* pItem = InsertItem(*row, parent, 1);
            ++parent->m_nCountOfChildren;
            Refresh(parent);
            if (row->m_nData[7] && !m_bEditLock)
                SelectItem(pItem);
        } else {
            ++m_nFilling;
            // The count is made at least 1, so GpLoadItemChildren reads: -1 becomes 1, and 3
            // becomes 4.
            parent->m_nCountOfChildren = std::max(parent->m_nCountOfChildren, 0) + 1;
            GpLoadItemChildren(parent, nullptr);
            parent->m_hItem->setExpanded(true);
            --m_nFilling;
        }
        break;
    }
    // Kind 8 rereads the named node.
    case 8:
        if (CzanTreeItem* pItem = GpItemFromContext(ctx))
            Refresh(pItem);
        break;
    case 9: {
        CzanTreeItem* pItem = GpItemFromContext(ctx);
        if (pItem == nullptr)
            break;
        CzanTreeItem* selected = GetSelectedItem();
        const CString selectedId = selected ? selected->m_strID : CString();
        // Kind 9 reads the node's children again and opens it. The direct child that was selected
        // is selected again by id, without events.
        const bool selectedHere = selected != nullptr && GetParentItem(selected) == pItem;
        ++m_nFilling;
        GpLoadItemChildren(pItem, nullptr);
        pItem->m_hItem->setExpanded(true);
        --m_nFilling;
        if (selectedHere)
            for (CzanTreeItem* c : GetChildItems(pItem))
                if (c->m_strID == selectedId) {
                    ++m_nFilling;
                    m_pTree->setCurrentItem(c->m_hItem);
                    --m_nFilling;
                }
        break;
    }
    default:
        break;
    }
}

CRuntimeClass* CzanTreeView::GetItemClass(const CzanTreeVar&)
{
    // No class means a plain CzanTreeItem.
    return nullptr;
}

// ---- transfer ----

void CzanTreeView::SetClipFormat(const CString& name)
{
    m_strClipFormat = name;
}

int CzanTreeView::WriteDragData(int nAspect, CArchive& ar)
{
    // By default only the aspect byte is written, and ReadDragData and both CanDrop hooks refuse.
    // So drops and pastes are refused until a derived view overrides them.
    ar << static_cast<BYTE>(nAspect);
    return 1;
}

int CzanTreeView::ReadDragData(CArchive&, int, int)
{
    return 0;
}

int CzanTreeView::CanDropCopy(int)
{
    return 0;
}

int CzanTreeView::CanDropMove(int)
{
    return 0;
}

bool CzanTreeView::RenderData(int nAspect, QByteArray& data)
{
    try {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            if (!WriteDragData(nAspect, ar))
                return false;
            // The archive is closed in its own scope before the buffer is read, so all it wrote is
            // in the memory file. Any exception gives false.
            ar.Close();
        }
        data = QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<int>(file.GetLength()));
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

int CzanTreeView::ReadData(const QByteArray& data, int nMode, int nArg)
{
    try {
        // The file reads from a writable copy of the bytes. ReadDragData decides the answer, and
        // any exception gives 0.
        QByteArray copy(data);
        CMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<UINT>(copy.size()));
        CArchive ar(&file, CArchive::load);
        const int ok = ReadDragData(ar, nMode, nArg);
        ar.Close();
        return ok;
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (...) {
        return 0;
    }
}

QMimeData* CzanTreeView::MakeDragData(CzanTreeItem* pItem)
{
    if (m_strClipFormat.IsEmpty() || pItem == nullptr)
        return nullptr;
    // m_pDragItem and m_DragCtx are set before rendering, so WriteDragData can read the node. Each
    // aspect is added only when it renders; the mime data is returned even when neither does.
    m_pDragItem = pItem;
    if (m_pPM != nullptr)
        m_DragCtx = GpBuildItemContext(pItem);
    auto* mime = new QMimeData;
    QByteArray content;
    QByteArray print;
    if (RenderData(AspectContent, content))
        mime->setData(MimeFor(m_strClipFormat, AspectContent), content);
    if (RenderData(AspectDocPrint, print))
        mime->setData(MimeFor(m_strClipFormat, AspectDocPrint), print);
    return mime;
}

void CzanTreeView::DoDragStart(QTreeWidgetItem* q)
{
    CzanTreeItem* pItem = ItemOf(q);
    // Nodes with TIF_NODRAG, such as the placeholder, are never dragged.
    if (pItem == nullptr || m_strClipFormat.IsEmpty() || (pItem->m_nFlags & TIF_NODRAG))
        return;
    m_pTree->setCurrentItem(q);
    // The drop on this tree decides between copy and move itself; the data is rendered when the drag starts, so
    // a move within the program knows its node.
    m_pDragItem = pItem;
    if (m_pPM != nullptr)
        m_DragCtx = GpBuildItemContext(pItem);
    // m_nDropEffect is DropMove only while the data is rendered.
    m_nDropEffect = DropMove;
    QMimeData* mime = MakeDragData(pItem);
    m_nDropEffect = DropNone;
    if (mime == nullptr)
        return;
    auto* drag = new QDrag(m_pTree);
    drag->setMimeData(mime);
    // exec runs until the drag ends, including a drop on this tree through dropEvent; the drag
    // pointers are cleared afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_pDragItem = nullptr;
    m_pDropTarget = nullptr;
}

int CzanTreeView::DropData(const QMimeData* pData, CzanTreeItem* pTarget, int bCarryOut)
{
    if (pData == nullptr || pTarget == nullptr || m_bEditLock || m_strClipFormat.IsEmpty())
        return DropNone;
    const QString content = MimeFor(m_strClipFormat, AspectContent);
    const QString print = MimeFor(m_strClipFormat, AspectDocPrint);
    if (!pData->hasFormat(content) && !pData->hasFormat(print))
        return DropNone;
    // The trial read prefers the content aspect. A copy is chosen over a move, and with bCarryOut
    // 0 only the effect is returned.
    m_bDropAccepted = ReadData(pData->data(pData->hasFormat(content) ? content : print), ModeDrop, -1);
    if (!m_bDropAccepted)
        return DropNone;
    m_pDropTarget = pTarget;
    int effect = DropNone;
    if (CanDropCopy(ModeDrop))
        effect = DropCopy;
    else if (CanDropMove(ModeDrop))
        effect = DropMove;
    if (effect == DropNone || !bCarryOut)
        return effect;
    // The move within the program carries the node's id; the data of a drag started here is rendered again
    // for the effect now known.
    m_nDropEffect = effect == DropMove ? DropMove : DropCopy;
    // The drop reads the document-print aspect. A drag started here renders it again with
    // m_nDropEffect set, so WriteDragData sees the chosen effect.
    QByteArray data = pData->data(print);
    if (m_pDragItem != nullptr) {
        QByteArray fresh;
        if (RenderData(AspectDocPrint, fresh))
            data = fresh;
    }
    const int done = ReadData(data, ModeDrop, -1);
    m_nDropEffect = DropNone;
    // Only the root's text is redrawn.
    RepaintItem(nullptr);
    return done ? effect : DropNone;
}

int CzanTreeView::CopyToClipboard(int bCut)
{
    CzanTreeItem* pItem = GetSelectedItem();
    if (m_strClipFormat.IsEmpty() || pItem == nullptr)
        return 0;
    m_pDragItem = pItem;
    if (m_pPM != nullptr)
        m_DragCtx = GpBuildItemContext(pItem);
    QByteArray print;
    if (!RenderData(AspectDocPrint, print)) {
        m_pDragItem = nullptr;
        return 0;
    }
    auto* mime = new QMimeData;
    // The clipboard gets the document-print aspect and the node's text as plain text.
    mime->setData(MimeFor(m_strClipFormat, AspectDocPrint), print);
    mime->setText(ToQString(pItem->m_strText));
    QApplication::clipboard()->setMimeData(mime);
    // A cut leaves m_pDragItem on the node; a copy clears it.
    if (!bCut)
        m_pDragItem = nullptr;
    return 1;
}

int CzanTreeView::CanPaste()
{
    if (m_strClipFormat.IsEmpty() || m_bEditLock)
        return 0;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    CzanTreeItem* selected = GetSelectedItem();
    if (mime == nullptr || selected == nullptr)
        return 0;
    const QString content = MimeFor(m_strClipFormat, AspectContent);
    const QString print = MimeFor(m_strClipFormat, AspectDocPrint);
    if (!mime->hasFormat(content) && !mime->hasFormat(print))
        return 0;
    // The selected node is the trial target. Only a copy counts, since a paste never moves.
    m_pDropTarget = selected;
    if (!ReadData(mime->data(mime->hasFormat(content) ? content : print), ModePaste, 1))
        return 0;
    return CanDropCopy(ModePaste) ? 1 : 0;
}

int CzanTreeView::PasteFromClipboard()
{
    if (!CanPaste())
        return 0;
    m_bDropAccepted = 1;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QString print = MimeFor(m_strClipFormat, AspectDocPrint);
    // A clipboard holding only the content aspect passes CanPaste but pastes nothing here.
    if (mime == nullptr || !mime->hasFormat(print))
        return 0;
    m_bDropAccepted = ReadData(mime->data(print), ModePaste, -1);
    RepaintItem(nullptr);
    return m_bDropAccepted;
}

void CzanTreeView::OnUpdateEditCmdCCFromTree(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetSelectedItem() != nullptr);
}

void CzanTreeView::OnEditCopy()
{
    CopyToClipboard(0);
}

void CzanTreeView::OnEditCut()
{
    if (!m_bEditLock)
        CopyToClipboard(1);
}

void CzanTreeView::OnEditPaste()
{
    PasteFromClipboard();
}

void CzanTreeView::OnUpdateEditCopyCut(CCmdUI* pCmdUI)
{
    // With no clip format, copy and cut are off. Otherwise they follow the selection, and cut is
    // also off while the tree is locked.
    if (m_strClipFormat.IsEmpty()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    OnUpdateEditCmdCCFromTree(pCmdUI);
    if (pCmdUI->m_nID == ID_EDIT_CUT && m_bEditLock)
        pCmdUI->Enable(FALSE);
}

void CzanTreeView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    // Each update of the command state runs a trial read of the clipboard through CanPaste.
    pCmdUI->Enable(CanPaste());
}
