// The context tree: levels loaded only when a node opens, nodes found again from their context, placeholders,
// labels, the document's hints and the observers' veto.
#include <map>
#include <vector>

#include <QTreeWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "framework/PersistanceManager.h"
#include "uiext/zanTreeView.h"

namespace {

std::vector<CString> V(const CStringArray& a)
{
    std::vector<CString> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

using Texts = std::vector<CString>;

CzanTreeVar Row(long id, const char16_t* text, int children, int flags, int number)
{
    CzanTreeVar r;
    r.m_varID = COleVariant(id);
    r.m_strText = text;
    r.m_nData[0] = children;
    r.m_nData[3] = flags;
    r.m_nData[4] = number;
    return r;
}

// Rows by the id of the parent (-1 for the root's level); records which levels were asked.
class FakePM : public CPersistanceManager
{
public:
    std::map<long, std::vector<CzanTreeVar>> levels;
    std::vector<long> asked;
    int TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx) override
    {
        rows.RemoveAll();
        const long parent = ctx.m_nChangedNameLevel == -1 ? -1 : std::strtol(ctx.GetTopCtxID(0).ToUtf8().c_str(), nullptr, 10);
        asked.push_back(parent);
        auto it = levels.find(parent);
        if (it == levels.end())
            return 0;
        for (const CzanTreeVar& r : it->second)
            rows.Add(r);
        return 1;
    }
};

struct Events : CObserverTarget
{
    std::vector<unsigned long> types;
    unsigned long veto = 0;
    CGpContext lastCtx;
    int HandleEvent(CObserverSource*, CObserverEvent* event) override
    {
        auto* ev = static_cast<CzanTreeEvent*>(event);
        types.push_back(ev->m_nType);
        lastCtx = ev->m_Ctx;
        return ev->m_nType == veto ? 0 : 1;
    }
};

struct Host
{
    CWnd wnd;
    CzanTreeView* tree = nullptr;
    FakePM pm;
    Events events;
    Host()
    {
        pm.levels[-1] = {Row(0, u"Projekt", 3, TIF_SORTCHILDREN | TIF_NEWENTRY, 1)};
        pm.levels[0] = {Row(11, u"Heizung", 2, TIF_SORTCHILDREN | TIF_SHOWNUMBER | TIF_NEWENTRY, 2),
                        Row(12, u"Sanitär", 0, TIF_SHOWNUMBER, 1),
                        Row(13, u"Lüftung", -1, TIF_SHOWNUMBER, 3)};
        pm.levels[11] = {Row(21, u"Kessel", 7, TIF_SHOWNUMBER | TIF_SHOWCOUNT, 3),
                         Row(22, u"Rohre", 0, TIF_SHOWNUMBER, 1)};
        wnd.CreateEx(0, nullptr, u"Baum", WS_OVERLAPPED, CRect(0, 0, 300, 300), nullptr, 0);
        tree = new CzanTreeView;
        tree->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &wnd, 1);
        tree->SetPM(&pm);
        for (const char16_t* n : {u"P", u"G", u"T"})
            tree->m_astrLevelNames.Add(n);
        for (const char16_t* f : {u"PRJ_Name", u"gewerk_name", u"titel_name"})
            tree->m_astrLabelFields.Add(f);
        for (const char16_t* t : {u"neu", u"<neues Gewerk>", u"<neuer Titel>"})
            tree->m_astrNewEntryTexts.Add(t);
        tree->RegisterTarget(&events, 0xFFFFFFFF);
        testgui::Activate(&wnd);
    }
    ~Host()
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
    }
    CzanTreeItem* Child(CzanTreeItem* parent, const char16_t* id)
    {
        for (CzanTreeItem* c : tree->GetChildItems(parent))
            if (c->m_strID == id)
                return c;
        return nullptr;
    }
    CGpContext Ctx(std::initializer_list<std::pair<const char16_t*, const char16_t*>> levels)
    {
        CGpContext c;
        for (auto& l : levels)
            c.Add(l.first, l.second);
        return c;
    }
};

} // namespace

TEST(ContextTree, LevelsLoadOnlyWhenANodeOpens)
{
    Host h;
    h.tree->ReloadAll();
    ASSERT_EQ(h.pm.asked, (std::vector<long>{-1}));
    CzanTreeItem* root = h.tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_strID, CString(u"0"));
    EXPECT_TRUE(h.tree->GetChildItems(root).IsEmpty());
    EXPECT_EQ(root->m_hItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    EXPECT_EQ(h.tree->Expand(root), 1);
    EXPECT_EQ(h.pm.asked, (std::vector<long>{-1, 0}));
    // The placeholder sorted in first, the records by their numbers (the root sorts its children), the
    // expand events fired.
    EXPECT_EQ(V(h.tree->GetItemTexts()),
              (Texts{u"Projekt", u"  <neues Gewerk>", u"  01 Sanitär", u"  02 Heizung", u"  03 Lüftung"}));
    CzanTreeItem* entry = h.tree->GetChildItems(root)[0];
    EXPECT_EQ(entry->m_nKind, TIK_NEWENTRY);
    EXPECT_EQ(entry->m_strID, CString(u"-1"));
    EXPECT_EQ(h.events.types, (std::vector<unsigned long>{TEV_BEFOREEXPAND, TEV_EXPANDED}));

    // A node with no children and no new-entry flag has no button and is never asked for.
    CzanTreeItem* none = h.Child(root, u"12");
    EXPECT_NE(none->m_hItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    h.tree->Expand(none);
    // A count of -1 stays -1: no button, nothing to load.
    CzanTreeItem* uncounted = h.Child(root, u"13");
    EXPECT_EQ(uncounted->m_nCountOfChildren, -1);
    EXPECT_NE(uncounted->m_hItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    h.tree->Expand(uncounted);
    EXPECT_EQ(h.pm.asked, (std::vector<long>{-1, 0}));

    // A label with number and count: "03 Kessel (7)".
    h.tree->Expand(h.Child(root, u"11"));
    EXPECT_EQ(h.Child(h.Child(root, u"11"), u"21")->m_hItem->text(0), QStringLiteral("03 Kessel (7)"));
}

TEST(ContextTree, ALongTitleIsShownWholeAndTheNarrowTreeScrolls)
{
    Host h;
    h.pm.levels[11][0] = Row(21, u"Kesselanlage mit Brennwerttechnik und hydraulischem Abgleich aller Heizkreise", 0,
                             TIF_SHOWNUMBER, 3);
    h.tree->ReloadAll();
    CzanTreeItem* root = h.tree->GetRootItem();
    h.tree->Expand(root);
    h.tree->Expand(h.Child(root, u"11"));
    testgui::Pump();
    QTreeWidget* q = h.tree->Tree();
    QTreeWidgetItem* item = h.Child(h.Child(root, u"11"), u"21")->m_hItem;
    // The column is as wide as the text (nothing elided); the pane scrolls sideways; the whole text as its tip.
    const int textWidth = q->fontMetrics().horizontalAdvance(item->text(0));
    EXPECT_GE(q->columnWidth(0), textWidth);
    EXPECT_GT(q->columnWidth(0), q->viewport()->width());
    EXPECT_EQ(item->toolTip(0), item->text(0));
}

TEST(ContextTree, AVetoedExpansionOrARefusedLoadLeavesTheNodeClosed)
{
    Host h;
    h.tree->ReloadAll();
    h.events.veto = TEV_BEFOREEXPAND;
    EXPECT_EQ(h.tree->Expand(h.tree->GetRootItem()), 0);
    EXPECT_EQ(h.pm.asked.size(), 1u);
    h.events.veto = 0;
    h.pm.levels.erase(0);
    EXPECT_EQ(h.tree->Expand(h.tree->GetRootItem()), 0);
    EXPECT_FALSE(h.tree->IsExpanded(h.tree->GetRootItem()));
}

TEST(ContextTree, ANodeIsFoundAgainFromItsContextAfterAReload)
{
    Host h;
    h.tree->ReloadAll();
    h.tree->Expand(h.tree->GetRootItem());
    h.tree->Expand(h.Child(h.tree->GetRootItem(), u"11"));
    CzanTreeItem* title = h.Child(h.Child(h.tree->GetRootItem(), u"11"), u"22");
    const CGpContext ctx = h.tree->GpBuildItemContext(title);
    EXPECT_EQ(V(ctx.m_Names), (Texts{u"P", u"G", u"T"}));
    EXPECT_EQ(V(ctx.m_IDs), (Texts{u"0", u"11", u"22"}));

    h.tree->ReloadAll();
    h.tree->Expand(h.tree->GetRootItem());
    h.tree->Expand(h.Child(h.tree->GetRootItem(), u"11"));
    CzanTreeItem* found = h.tree->GpItemFromContext(&ctx);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strText, CString(u"Rohre"));
    // Nothing is loaded on the way: a level not opened yet, a wrong name or id finds nothing.
    const size_t asked = h.pm.asked.size();
    EXPECT_EQ(h.tree->GpItemFromContext(&static_cast<const CGpContext&>(h.Ctx({{u"P", u"0"}, {u"G", u"13"}, {u"T", u"5"}}))), nullptr);
    EXPECT_EQ(h.tree->GpItemFromContext(&static_cast<const CGpContext&>(h.Ctx({{u"P", u"0"}, {u"X", u"11"}}))), nullptr);
    EXPECT_EQ(h.tree->GpItemFromContext(&static_cast<const CGpContext&>(h.Ctx({{u"P", u"1"}}))), nullptr);
    EXPECT_EQ(h.pm.asked.size(), asked);
}

TEST(ContextTree, HintsForNodesThatAreNotLoadedOnlyCorrectTheCount)
{
    Host h;
    h.tree->ReloadAll();
    h.tree->Expand(h.tree->GetRootItem());
    CzanTreeItem* trade = h.Child(h.tree->GetRootItem(), u"11");
    // Deleted: a title under a trade that was never opened.
    CGpContext deleted = h.Ctx({{u"P", u"0"}, {u"G", u"11"}, {u"T", u"22"}});
    deleted.m_nChangeType = 6;
    h.tree->OnUpdate(nullptr, 0, &deleted);
    EXPECT_EQ(trade->m_nCountOfChildren, 1);
    // Deleted while shown: the node goes, the numbers behind it move up.
    CGpContext gone = h.Ctx({{u"P", u"0"}, {u"G", u"12"}});
    gone.m_nChangeType = 6;
    h.tree->OnUpdate(nullptr, 0, &gone);
    EXPECT_EQ(h.Child(h.tree->GetRootItem(), u"12"), nullptr);
    EXPECT_EQ(h.Child(h.tree->GetRootItem(), u"11")->m_nNumber, 1);
    EXPECT_EQ(h.Child(h.tree->GetRootItem(), u"13")->m_nNumber, 2);
    // Inserted under a parent whose children are hidden: only the count rises.
    trade->m_nFlags |= TIF_HIDECHILDREN;
    CGpContext inserted = h.Ctx({{u"P", u"0"}, {u"G", u"11"}, {u"T", u"23"}});
    inserted.m_nChangeType = 7;
    h.tree->OnUpdate(nullptr, 0, &inserted);
    EXPECT_EQ(trade->m_nCountOfChildren, 2);
    // A label field's new value is shown at once.
    CGpContext renamed = h.Ctx({{u"P", u"0"}, {u"G", u"13"}});
    renamed.m_nChangeType = 3;
    renamed.m_strFieldName = u"gewerk_name";
    renamed.m_varValue = COleVariant(CString(u"Klima"));
    h.tree->OnUpdate(nullptr, 0, &renamed);
    EXPECT_EQ(h.Child(h.tree->GetRootItem(), u"13")->m_hItem->text(0), QStringLiteral("02 Klima"));
}

TEST(ContextTree, SelectionIsToldWithItsContextAndCanBeVetoed)
{
    Host h;
    h.tree->ReloadAll();
    h.tree->Expand(h.tree->GetRootItem());
    h.tree->SelectItem(h.Child(h.tree->GetRootItem(), u"11"));
    EXPECT_EQ(h.tree->GetSelectedItem()->m_strID, CString(u"11"));
    EXPECT_EQ(h.events.types.back(), TEV_SELCHANGED);
    EXPECT_EQ(V(h.events.lastCtx.m_IDs), (Texts{u"0", u"11"}));
    h.events.veto = TEV_BEFORESELCHANGE;
    h.tree->SelectItem(h.Child(h.tree->GetRootItem(), u"12"));
    EXPECT_EQ(h.tree->GetSelectedItem()->m_strID, CString(u"11"));
    // The placeholder asks for a new entry with the expand key; the delete key asks for a deletion.
    h.events.veto = 0;
    h.events.types.clear();
    h.tree->SelectItem(h.tree->GetChildItems(h.tree->GetRootItem())[0]);
    h.tree->ProcessKeyDown(13);
    EXPECT_EQ(h.events.types.back(), TEV_NEWENTRY);
    EXPECT_EQ(V(h.events.lastCtx.m_IDs), (Texts{u"0", u"-1"}));
    h.tree->SelectItem(h.Child(h.tree->GetRootItem(), u"12"));
    h.tree->ProcessKeyDown(46);
    EXPECT_EQ(h.events.types.back(), TEV_DELETEKEY);
}

TEST(ContextTree, WithoutAFormatNothingIsTransferred)
{
    Host h;
    h.tree->ReloadAll();
    h.tree->SelectItem(nullptr);
    EXPECT_EQ(h.tree->CopyToClipboard(0), 0);
    EXPECT_EQ(h.tree->MakeDragData(h.tree->GetRootItem()), nullptr);
    // With a format but the base class's readers, data is written and never accepted.
    h.tree->SetClipFormat(u"Test Baum");
    EXPECT_EQ(h.tree->CopyToClipboard(0), 1);
    EXPECT_EQ(h.tree->CanPaste(), 0);
    EXPECT_EQ(h.tree->PasteFromClipboard(), 0);
}
