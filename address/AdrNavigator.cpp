// CAdrNavigator: the branch tree of the address book.
#include "address/AdrNavigator.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "framework/GpDocument.h"
#include "framework/PersistanceManager.h"
#include "win32/QtString.h"

#include "address/AdrAfx.h"
#include "address/zanAdress.h"
#include "address/AdrPM.h"

IMPLEMENT_DYNCREATE(CAdrNavigator, CView)

BEGIN_MESSAGE_MAP(CAdrNavigator, CView)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// Item data: the branch id (-1 the book, -2 the new-branch entry, -3 a branch's new-address entry, whose branch
// is its parent's).
constexpr int kIdRole = Qt::UserRole;
constexpr long kBookId = -1;
constexpr long kNewEntryId = -2;
constexpr long kNewAddressId = -3;

long ItemId(const QTreeWidgetItem* item)
{
    return static_cast<long>(item->data(0, kIdRole).toLongLong());
}

// The branch a new-address entry belongs to; the item's own id for any other item.
long BranchOf(const QTreeWidgetItem* item)
{
    const long id = ItemId(item);
    return id == kNewAddressId && item->parent() != nullptr ? ItemId(item->parent()) : id;
}

class NavigatorTree : public QTreeWidget
{
public:
    std::function<void()> onDelete;
    using QTreeWidget::QTreeWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete && onDelete) {
            onDelete();
            return;
        }
        QTreeWidget::keyPressEvent(e);
    }
};

} // namespace

CAdrNavigator::CAdrNavigator() = default;
CAdrNavigator::~CAdrNavigator() = default;

int CAdrNavigator::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    auto* tree = new NavigatorTree(AfxWidgetFromHwnd(m_hWnd));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    m_pTree = tree;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (m_nFilling || item == nullptr)
            return;
        Announce(ADR_EVT_SELCHANGED, BranchOf(item), 1, ItemId(item) == kNewAddressId);
    });
    QObject::connect(tree, &QTreeWidget::itemActivated, tree, [this](QTreeWidgetItem* item, int) {
        if (item == nullptr)
            return;
        if (ItemId(item) == kNewEntryId)
            Announce(ADR_EVT_NEWITEM, kNewEntryId, 2);
        else if (ItemId(item) == kNewAddressId)
            Announce(ADR_EVT_NEWITEM, BranchOf(item), 2, true);
    });
    // A branch's label edited in place renames the branch.
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [this](QTreeWidgetItem* item, int) {
        if (m_nFilling || item == nullptr)
            return;
        const long id = item->data(0, kIdRole).toLongLong();
        if (id > 0)
            RenameBranch(id, FromQString(item->text(0)));
    });
    tree->onDelete = [this]() {
        QTreeWidgetItem* item = m_pTree->currentItem();
        if (item == nullptr)
            return;
        const long id = item->data(0, kIdRole).toLongLong();
        if (id > 0)
            Announce(ADR_EVT_DELETEKEY, id, 1);
    };
    return 0;
}

void CAdrNavigator::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_pTree)
        m_pTree->setGeometry(0, 0, cx, cy);
}

void CAdrNavigator::Announce(unsigned long type, long branch, int itemKind, bool newAddress)
{
    CAdrTreeEvent ev(type);
    ev.m_nItemKind = itemKind;
    ev.m_Ctx.Add(u"A", u"0");
    // A new-item entry is the level below its parent with the id of no record.
    if (branch != kBookId) {
        CString id;
        id.Format(u"%ld", branch == kNewEntryId ? -1L : branch);
        ev.m_Ctx.Add(u"B", id);
    }
    if (newAddress && branch > 0)
        ev.m_Ctx.Add(u"R", u"-1");
    ev.m_Ctx.m_nChangeType = CGpContext::ctLevels;
    m_Events.FireEvent(&m_Events, &ev);
}

void CAdrNavigator::ReloadAll()
{
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    if (doc == nullptr || m_pTree == nullptr)
        return;
    CPersistanceManager* pm = doc->GetPM();
    ++m_nFilling;
    // A branch's new-address entry leaves its branch current.
    const long selected = m_pTree->currentItem() ? BranchOf(m_pTree->currentItem()) : kBookId;
    m_pTree->clear();
    CArray<CzanTreeVar> rows;
    CGpContext ctx;
    pm->TreeDataGet(rows, ctx);
    QTreeWidgetItem* current = nullptr;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        auto* book = new QTreeWidgetItem(m_pTree, QStringList(ToQString(rows[i].m_strText)));
        book->setData(0, kIdRole, static_cast<qlonglong>(kBookId));
        current = book;
        CGpContext bookCtx;
        bookCtx.Add(u"A", u"0");
        bookCtx.m_nChangedIDLevel = 0;
        CArray<CzanTreeVar> branches;
        pm->TreeDataGet(branches, bookCtx);
        for (INT_PTR b = 0; b < branches.GetSize(); ++b) {
            const CzanTreeVar& row = branches[b];
            auto* item = new QTreeWidgetItem(book, QStringList(ToQString(row.m_strText)));
            item->setData(0, kIdRole, static_cast<qlonglong>(row.m_varID.lVal));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            CString tip;
            tip.Format(DovrakTranslate(u"%d Adressen"), row.m_nData[0]);
            item->setToolTip(0, ToQString(tip));
            if (row.m_varID.lVal == selected)
                current = item;
            // The addresses are the list's; the branch offers the entry for a new one of its own.
            auto* address = new QTreeWidgetItem(item, QStringList(ToQString(DovrakTranslate(u"<neue Adresse>"))));
            address->setData(0, kIdRole, static_cast<qlonglong>(kNewAddressId));
        }
        auto* entry = new QTreeWidgetItem(book, QStringList(ToQString(DovrakTranslate(u"<neue Branche>"))));
        entry->setData(0, kIdRole, static_cast<qlonglong>(kNewEntryId));
        book->setExpanded(true);
    }
    if (current)
        m_pTree->setCurrentItem(current);
    m_nLoaded = 1;
    --m_nFilling;
}

void CAdrNavigator::AnnounceCurrent()
{
    QTreeWidgetItem* item = m_pTree != nullptr ? m_pTree->currentItem() : nullptr;
    long id = item != nullptr ? BranchOf(item) : kBookId;
    // The new-branch entry is no place of its own: the book stands for it (its branch for a new-address entry).
    if (id == kNewEntryId)
        id = kBookId;
    Announce(ADR_EVT_SELCHANGED, id, 1);
}

BOOL CAdrNavigator::SelectBranch(long id)
{
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it; ++it) {
        if ((*it)->data(0, kIdRole).toLongLong() == id) {
            m_pTree->setCurrentItem(*it);
            return TRUE;
        }
    }
    return FALSE;
}

void CAdrNavigator::RenameBranch(long id, const CString& name)
{
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    if (doc == nullptr)
        return;
    CString idText;
    idText.Format(u"%ld", id);
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    ctx.Add(u"B", idText);
    ctx.m_strFieldName = u"br";
    ctx.m_varValue = COleVariant(name);
    ctx.m_pSender = this;
    // The other views see the new name at once (the editor's branch combo), then it is stored.
    ctx.m_nChangeType = CGpContext::ctValue;
    doc->TinyChange(this, &ctx);
    ctx.m_nChangeType = CGpContext::ctCommit;
    doc->TinyCommit(this, &ctx);
    // The tree shows what is stored, in its order; not while Qt is still inside the edit.
    QMetaObject::invokeMethod(
        m_pTree, [this]() { ReloadAll(); }, Qt::QueuedConnection);
}

CStringArray CAdrNavigator::GetItemTexts() const
{
    CStringArray texts;
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent())
            ++depth;
        QString indent(2 * depth, u' ');
        texts.Add(FromQString(indent + (*it)->text(0)));
    }
    return texts;
}

void CAdrNavigator::OnUpdate(CView*, LPARAM, CObject* pHint)
{
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)) || !m_nLoaded)
        return;
    auto* ctx = static_cast<CGpContext*>(pHint);
    // Branches added, removed or renamed, and addresses added, removed or moved, change what the tree shows.
    const int kind = ctx->m_nChangeType;
    if (kind == CGpContext::ctQuiet || kind == CGpContext::ctModified ||
        (kind == CGpContext::ctCommit && ctx->m_strFieldName == u"br")) {
        ReloadAll();
        if (kind == CGpContext::ctModified && ctx->GetTopCtxName(1) == u"B") {
            const CString id = ctx->GetIDFromCtx(u"B", 1);
            SelectBranch(static_cast<long>(std::strtol(id.ToUtf8().c_str(), nullptr, 10)));
        }
    }
}

void CAdrNavigator::OnDestroy()
{
    CzanAdress::ForgetView(this);
    CView::OnDestroy();
}
