// Structure subtrees as exchange records: exported from the walk, written back by the insertion, pasted with copy
// names; adding a structure level and the names of the current path.
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace {

// Fixture whose tests each build a generated LV file through Open and read the database back as
// text. Row gives one row with its values joined by '|'; Column gives one column with its values
// joined by ','.
class LvSubtreeTest : public LvTest
{
protected:
    // Creates sub.zlv from the spec and opens a manager on it, calling Init before OpenWorkspace.
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
    // returning void, so a failed create or open is recorded and the manager is still returned.
    std::unique_ptr<CLVPersistanceManager> Open(const LvFixtureSpec& spec)
    {
        EXPECT_TRUE(LvFixtureCreate(PathOf("sub.zlv"), spec));
        auto pm = std::make_unique<CLVPersistanceManager>();
        pm->Init(nullptr);
        EXPECT_EQ(1, pm->OpenWorkspace(PathOf("sub.zlv")));
        return pm;
    }
    static CString Row(CLVPersistanceManager& pm, const CString& sql) { return LvTestRow(*pm.GetDatabase(), sql); }
    static CString Column(CLVPersistanceManager& pm, const CString& sql)
    {
        return LvTestColumn(*pm.GetDatabase(), sql);
    }
    // Pairs names and ids by position and walks until the names run out, so ids must hold at least
    // as many entries as names. Example: Ctx({P, L, G, T}, {0, 1, 2, 4}) adds P=0, L=1, G=2 and
    // T=4, which is the path of title 4.
    static CGpContext Ctx(std::initializer_list<const char16_t*> names, std::initializer_list<const char16_t*> ids)
    {
        CGpContext ctx;
        for (auto n = names.begin(), i = ids.begin(); n != names.end(); ++n, ++i)
            ctx.Add(*n, *i);
        return ctx;
    }
};

// A tree of exchange records as text: every node with its items, the numbers and orders left out (they follow
// from where the tree stands).
CString TreeText(const CLvStructure& node, int indent = 0)
{
    // Each node line is indented two spaces per depth: the root at 0 and its children at 2. The
    // node's items follow two spaces further in, and then its children, recursively.
    CString text =
        CString(u' ', indent * 2) +
        CString::Formatted(u"%d %s net=%g pre=%s\n", static_cast<int>(node.Level), node.Name, node.Net, node.PreText);
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        const CItemExchange& it = node.Items[i];
        // OverPositionId is reduced to its sign. A parent (-1) prints -1, a sub-position prints 1
        // whatever id it links to, and a plain position prints 0. Ids renumbered by an insertion
        // therefore leave the text unchanged.
        text += CString(u' ', indent * 2 + 2) +
                CString::Formatted(u"%s|%s|%g|%g|%s|%s|%s|%s|%g|%g|%d|%s|%s|%d\n", it.Position, it.Action, it.Quantity,
                                   it.EP, it.Unit, it.Producer, it.ItemNo, it.CostType, it.ListEP, it.Time,
                                   static_cast<int>(it.Offered), it.RebateGroup, it.CalcType,
                                   static_cast<int>(it.OverPositionId != 0 ? (it.OverPositionId < 0 ? -1 : 1) : 0));
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        text += TreeText(node.Children[i], indent + 1);
    return text;
}

TEST_F(LvSubtreeTest, ATitleExportsAsTheRootsOnlyChildWithItsItems)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 3;
    auto pm = Open(spec);
    CLvStructure root;
    // The second argument is the node id to export. Node 3 is title 1.1.1, which becomes the only
    // child of a level-0 root, with parent pointers from the items to the title and from the title
    // to the root.
    ASSERT_NE(0, pm->ExportLvStructure(root, 3));
    EXPECT_EQ(0, root.Level);
    ASSERT_EQ(1, root.Children.GetSize());
    const CLvStructure& title = root.Children[0];
    EXPECT_EQ(3, title.Level);
    EXPECT_EQ(u"Titel 1.1.1", title.Name);
    EXPECT_EQ(u"1.1.1", title.Number);
    ASSERT_EQ(3, title.Items.GetSize());
    EXPECT_EQ(&title, title.Items[2].Parent);
    EXPECT_EQ(&root, title.Parent);

    // The whole LV: rows that climb from an item of a title to the next Los hang the Los under the root.
    ASSERT_NE(0, pm->ExportLvStructure(root, 0));
    // The export of node 0 just above rebuilt root from scratch with the whole LV. It holds two
    // Lose; in the second Los, the second trade's second title is 2.2.2 with its three items.
    ASSERT_EQ(2, root.Children.GetSize());
    EXPECT_EQ(2, root.Children[1].Children.GetSize());
    EXPECT_EQ(u"2.2.2", root.Children[1].Children[1].Children[1].Number);
    EXPECT_EQ(3, root.Children[1].Children[1].Children[1].Items.GetSize());
    // Copied onto the root itself.
    ASSERT_NE(0, pm->ExportLvStructure(root, 2, 1));
    // With 1 as third argument, node 2 (trade 1.1) is written into root itself instead of under
    // it. Root therefore takes level 2 and holds the trade's two titles as children.
    EXPECT_EQ(2, root.Level);
    EXPECT_EQ(2, root.Children.GetSize());
}

TEST_F(LvSubtreeTest, ThePriceSideCarriesEachTenderersSumsAndOffers)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 2;
    spec.tenderers = 3;
    auto pm = Open(spec);
    // Sums not marked for summing are carried as they are stored.
    pm->GetDatabase()->Execute(
        u"UPDATE TendererStructure SET TS_Net = TS_TD_ID * 100, TS_MustCalcSum = False WHERE TS_ST_ID = 4",
        dbFailOnError);
    // The statement above gives tenderer 2 a stored net of 2 × 100 = 200 on node 4, which
    // Offers[1] reads back. This one makes tenderer 2's offer on position 4, the second position
    // of title 4, unoffered at 7; tenderer 1's offer on it stays offered.
    pm->GetDatabase()->Execute(u"UPDATE Offer SET OF_EP = 7, OF_Offered = False WHERE OF_TD_ID = 2 AND OF_POS_ID = 4",
                               dbFailOnError);
    CLvStructure root;
    ASSERT_NE(0, pm->ExportPsStructure(root, 2, -1)); // trade 1.1 with titles 3 and 4
    ASSERT_EQ(1, root.Children.GetSize());
    const CLvStructure& title = root.Children[0].Children[1];
    ASSERT_EQ(3, title.Offers.GetSize());
    EXPECT_EQ(u"Bieter B GmbH", title.Offers[1].TendererName);
    EXPECT_EQ(200.0, title.Offers[1].EP);
    ASSERT_EQ(3, title.Items[1].Offers.GetSize());
    EXPECT_EQ(7.0, title.Items[1].Offers[1].EP);
    EXPECT_EQ(0, title.Items[1].Offers[1].Offered);
    EXPECT_EQ(1, title.Items[1].Offers[0].Offered);
    // One tenderer only.
    ASSERT_NE(0, pm->ExportPsStructure(root, 0, 3));
    // Node 0 with tenderer 3 exports the whole LV again but keeps only that tenderer's offer on
    // each item. The first item of the first title therefore carries a single offer, with
    // TendererId 3.
    ASSERT_EQ(1, root.Children[0].Children[0].Children[0].Items[0].Offers.GetSize());
    EXPECT_EQ(3, root.Children[0].Children[0].Children[0].Items[0].Offers[0].TendererId);
}

TEST_F(LvSubtreeTest, AnInsertedSubtreeReadsOutAsItWasWritten)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 14;
    spec.tenderers = 2;
    auto pm = Open(spec);
    CLvStructure trade;
    ASSERT_NE(0, pm->ExportLvStructure(trade, 2, 1)); // trade 1.1 with its two titles
    // Taken before the insertion; numbers and orders are left out of the text, so the copy read
    // back from its new parent can match it exactly.
    const CString original = TreeText(trade);

    // Written under Los 8 as its third trade, then read out again.
    CPMStructure& st = pm->GetStructure();
    // Order places the trade among its new siblings. BeginInsert must succeed before
    // InsertExchangeStructure, and EndInsert closes the run after it, the order every insertion
    // here follows.
    trade.Order = 3;
    ASSERT_EQ(1, st.BeginInsert(pm->GetDatabase(), trade.GetDataCount(), 1));
    const CzanTreeVar row = st.InsertExchangeStructure(trade, 8, 1);
    st.EndInsert();
    // The returned row reports success in m_nData[6], the node kind G in m_strKind and the trade's
    // level 2 in m_nData[0].
    ASSERT_EQ(1, row.m_nData[6]);
    EXPECT_EQ(u"G", row.m_strKind);
    EXPECT_EQ(2, row.m_nData[0]);
    // The checks below rely on the new trade's id being the lowest of the written nodes. ST_ID >=
    // id selects the trade and its two titles; POS_ST_ID > id selects the positions of those
    // titles.
    const long id = LvVarLong(row.m_varID);
    CLvStructure back;
    ASSERT_NE(0, pm->ExportLvStructure(back, id, 1));
    EXPECT_EQ(original, TreeText(back));
    // Los 8 is Los 2 and the trade is its third, so it is numbered 2.3.
    EXPECT_EQ(u"2.3", back.Number);

    // Every tenderer got a not-offered sum row per new node and an empty offer per new position with its quantity.
    EXPECT_EQ(u"6|6", Row(*pm, CString::Formatted(u"SELECT COUNT(*), SUM(IIf(TS_NotOffered, 1, 0)) FROM "
                                                  u"TendererStructure WHERE TS_ST_ID >= %ld",
                                                  id)));
    // Three new nodes times two tenderers give the 6 sum rows above. Here 2 titles × 14 positions
    // × 2 tenderers give 56 offers, none of them offered.
    EXPECT_EQ(u"56|0", Row(*pm, CString::Formatted(u"SELECT COUNT(*), SUM(IIf(OF_Offered, 1, 0)) FROM Offer INNER "
                                                   u"JOIN Position ON OF_POS_ID = POS_ID WHERE POS_ST_ID > %ld",
                                                   id)));
    EXPECT_EQ(u"0", Row(*pm, CString::Formatted(u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON OF_POS_ID = "
                                                u"POS_ID WHERE POS_ST_ID > %ld AND OF_Quantity <> POS_Quantity",
                                                id)));
    // Sub-positions point at their new parent.
    EXPECT_EQ(u"0", Row(*pm, CString::Formatted(u"SELECT COUNT(*) FROM Position AS s INNER JOIN Position AS p ON "
                                                u"s.POS_OverPosition_ID = p.POS_ID WHERE s.POS_ST_ID > %ld AND "
                                                u"p.POS_ST_ID <> s.POS_ST_ID",
                                                id)));
    // Four of the 28 new positions link to a parent, and the query above shows that none of them
    // links outside its own title.
    EXPECT_EQ(u"4", Row(*pm, CString::Formatted(u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID > %ld AND "
                                                u"POS_OverPosition_ID > 0",
                                                id)));
}

TEST_F(LvSubtreeTest, InsertionLinksSubPositionsCutsTextsAndPlacesNewNodes)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 1;
    auto pm = Open(spec);
    CLvStructure title;
    title.Level = 3;
    title.Name = u"Eingefügt";
    title.Order = 3;
    // Every item has a 300-character description, quantity 2 and unit price 1.5, so each
    // sub-position totals 2 × 1.5 = 3.
    auto item = [](long over, const char16_t* unit) {
        CItemExchange i;
        i.OverPositionId = over;
        i.Unit = unit;
        i.Description = CString(u'x', 300);
        i.Quantity = 2;
        i.EP = 1.5;
        return i;
    };
    title.Items.Add(item(5, u"vor"));     // a sub-position before any parent: plain
    title.Items.Add(item(-1, u"parent")); // a parent
    title.Items.Add(item(77, u"sub"));    // its sub-positions, whatever id they carried
    title.Items.Add(item(78, u"sub"));
    title.Items.Add(item(0, u"Kilowattstunden je Jahr")); // plain again; 23 characters
    CPMStructure& st = pm->GetStructure();
    // The callback handed to BeginInsert gets a position recordset and runs CalcPositionSums on
    // it. zero receives the zero-quantity report, which is not checked here.
    ASSERT_EQ(1, st.BeginInsert(pm->GetDatabase(), 6, 1, [&](CDaoRecordset& rs) {
        int zero = 0;
        pm->GetCalculator().CalcPositionSums(&rs, zero, 0);
    }));
    const CzanTreeVar row = st.InsertExchangeStructure(title, 2, 1);
    st.EndInsert();
    ASSERT_EQ(1, row.m_nData[6]);
    const long id = LvVarLong(row.m_varID);
    // The parent is the item at order 2, the one written with OverPositionId -1.
    const long parent = LvTextToLong(Row(*pm, CString::Formatted(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld "
                                                                 u"AND POS_Order = 2",
                                                                 id)));
    // Expected links by order: 5 becomes 0 because no parent precedes it, the parent keeps -1, 77
    // and 78 are replaced by the new parent's id, and the last item stays 0.
    EXPECT_EQ(CString::Formatted(u"0,-1,%ld,%ld,0", parent, parent),
              Column(*pm, CString::Formatted(u"SELECT POS_OverPosition_ID FROM Position WHERE POS_ST_ID = %ld ORDER "
                                             u"BY POS_Order",
                                             id)));
    // The 23-character unit is cut to its first 20 characters, while the description keeps all
    // 300.
    EXPECT_EQ(u"Kilowattstunden je J|300",
              Row(*pm, CString::Formatted(u"SELECT POS_Unit, LEN(POS_Description) FROM Position WHERE POS_ST_ID = %ld "
                                          u"AND POS_Order = 5",
                                          id)));
    // The parent is summed again once its sub-positions exist: 2 x (3 + 3).
    EXPECT_EQ(u"6|12", Row(*pm, CString::Formatted(u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = %ld", parent)));

    // A node appended by the tree insertion takes the next order: 3 under a parent with two children, 1 under none.
    EXPECT_EQ(4, st.InsertStructureNode(pm->GetDatabase(), 2, u"T", u"Vierter").m_nData[4]);
    // Trade 2 now has three titles (3, 4 and the inserted one), so the node appended above took
    // order 4. The inserted title has no child nodes, so a node placed under it takes order 1.
    const CzanTreeVar first = st.InsertStructureNode(pm->GetDatabase(), id, u"T", u"Erster");
    EXPECT_EQ(1, first.m_nData[4]);
}

// Every row of a table, each value exactly (reals in hexadecimal).
CString TableText(CDaoDatabase& db, const CString& table)
{
    CString text;
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT * FROM " + table, dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (short i = 0; i < rs.GetFieldCount(); ++i) {
            const COleVariant v = rs.GetFieldValue(i);
            if (v.vt == VT_R8) {
                char buf[64];
                // %a prints the double's exact value in hexadecimal, for example 4.5 as 0x1.2p+2.
                // Two dumps therefore compare equal only when every real is identical, not merely
                // close.
                std::snprintf(buf, sizeof buf, "%a", v.dblVal);
                text += CString::FromUtf8(buf);
            } else {
                // NULL fields print as <null>. Every value is followed by '|' and every row by a
                // newline.
                text += v.vt == VT_NULL ? CString(u"<null>") : AfxVariantToText(v);
            }
            text += u'|';
        }
        text += u'\n';
    }
    return text;
}

// The insertion without and with the way for positions whose total follows from their own values: the same rows.
class GeneralPathManager : public CLVPersistanceManager
{
public:
    // Writes node under parent in one BeginInsert/EndInsert run, with callbacks that forward to
    // the manager's handlers. ownWay decides whether the own-total handler is passed or nullptr.
    // Returns 0 if BeginInsert fails; otherwise returns the success flag m_nData[6] of the new
    // row.
    int Insert(const CLvStructure& node, long parent, bool ownWay)
    {
        auto general = [this](CDaoRecordset& position) { OnExchangePositionInserted(position); };
        auto own = [this](CDaoRecordset& position, long title, double total) {
            OnExchangeOwnPositionInserted(position, title, total);
        };
        CPMStructure& structure = GetStructure();
        if (!structure.BeginInsert(GetDatabase(), node.GetDataCount(), 1, general,
                                   ownWay ? std::function<void(CDaoRecordset&, long, double)>(own) : nullptr))
            return 0;
        const CzanTreeVar row = structure.InsertExchangeStructure(node, parent, 0);
        structure.EndInsert();
        return row.m_nData[6];
    }
};

TEST_F(LvSubtreeTest, PositionsWrittenWithTheirOwnTotalsHoldWhatTheGeneralWayGivesThem)
{
    CLvStructure title;
    title.Level = 3;
    title.Name = u"Eingefügt";
    title.Order = 3;
    struct Item
    {
        const char16_t* action;
        long over;
        double quantity, ep, listEp;
        const char16_t* text;
    };
    // Cases for the two ways: a negative zero and a NaN quantity, kinds with and without a total,
    // a text position, a surcharge, a parent with two sub-positions, another negative link and a
    // very large unit price.
    const Item items[] = {
        {u"", 0, 2.0, 2.25, 2.25, u"priced"},
        {u"", 0, 2.5, 1.13, 0.99, u"priced with a list price"},
        {u"", 0, -0.0, 4.0, 3.0, u"negative zero quantity"},
        {u"N", 0, 3.0, 1.0 / 3.0, 0.25, u"an alternative kind letter"},
        {u"B", 0, 2.0, 5.0, 5.0, u"kinds without a total"},
        {u"E", 0, 2.0, 5.0, 5.0, u"E"},
        {u"X", 0, 0.0, 0.0, 0.0, u"text position"},
        {u"D", 0, 1.0, 7.0, 7.0, u"D"},
        {u"%", 0, 10.0, 0.0, 0.0, u"Zuschlag auf Pos. 9.9.9"},
        {u"", -1, 2.0, 0.0, 0.0, u"parent"},
        {u"", 5, 1.5, 2.0, 1.0, u"sub"},
        {u"", 6, 1.0, 3.0, 1.0, u"sub"},
        {u"", -2, 1.0, 8.0, 8.0, u"another negative link"},
        {u"", 0, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, u"not a number"},
        {u"", 0, 4.0, 1e300, 1e300, u"overflowing total"},
    };
    for (const Item& it : items) {
        CItemExchange i;
        i.Action = it.action;
        i.OverPositionId = it.over;
        i.Quantity = it.quantity;
        i.EP = it.ep;
        i.ListEP = it.listEp;
        i.Unit = u"m";
        i.Description = it.text;
        title.Items.Add(i);
    }
    // Each rebate setting is tried with both ways, each on its own freshly made file. The five
    // tables written by the two runs are then compared row by row.
    for (const int withRebates : {1, 0}) {
        CString tables[2];
        for (const bool ownWay : {false, true}) {
            LvFixtureSpec spec;
            spec.tenderers = 1;
            spec.positionsPerTitle = 1;
            // Separate file names keep the general run's writes out of the own run's file.
            const CString path = PathOf(ownWay ? "own.zlv" : "general.zlv");
            ASSERT_TRUE(LvFixtureCreate(path, spec));
            GeneralPathManager pm;
            pm.Init(nullptr);
            ASSERT_EQ(1, pm.OpenWorkspace(path));
            pm.GetCalculator().m_nWithRebates = withRebates;
            ASSERT_EQ(1, pm.Insert(title, 2, ownWay));
            for (const char16_t* table : {u"Position", u"Structure", u"Dependency", u"Offer", u"TendererStructure"})
                tables[ownWay] += CString(table) + u"\n" + TableText(*pm.GetDatabase(), table);
        }
        EXPECT_EQ(tables[0], tables[1]) << "with rebates " << withRebates;
        // The first item totals 2 × 2.25 = 4.5, written as 0x1.2p+2. Its list price is also 2.25,
        // so this total appears with and without rebates.
        EXPECT_NE(-1, tables[1].Find(u"0x1.2p+2|")) << "a total of 4.5 is among the rows";
    }
}

TEST_F(LvSubtreeTest, PastedTitlesTakeCopyNamesBeforeTheirTargetOrAtTheEndOfTheParent)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 2;
    auto pm = Open(spec);
    // Copy title 3 ("Titel 1.1.1") through an archive, as the clipboard does.
    CMemFile file;
    {
        // The archive is closed when it leaves this block, before the file is rewound and read
        // back.
        CArchive ar(&file, CArchive::store);
        ASSERT_EQ(1, pm->SerializeSubtree(ar, 3));
    }
    file.SeekToBegin();
    CLvStructure copy;
    {
        CArchive ar(&file, CArchive::load);
        copy.Serialize(ar);
    }
    ASSERT_EQ(3, copy.Level);
    ASSERT_EQ(2, copy.Items.GetSize());

    // Before title 4 (order 2): the copy takes order 2 and title 4 moves on, twice.
    const CGpContext before = Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"4"});
    ASSERT_EQ(1, pm->InsertStructureData(copy, before));
    ASSERT_EQ(1, pm->InsertStructureData(copy, before));
    // Both pastes go right before title 4, so the second lands after the first. Its name gets (2)
    // because Kopie von Titel 1.1.1 is already taken.
    EXPECT_EQ(u"Titel 1.1.1,Kopie von Titel 1.1.1,Kopie (2) von Titel 1.1.1,Titel 1.1.2",
              Column(*pm, u"SELECT ST_Name FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    EXPECT_EQ(u"1,2,3,4", Column(*pm, u"SELECT ST_Order FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    // Trade 2's ST_Children counts the two copies as well: 2 + 2 = 4.
    EXPECT_EQ(u"4", Row(*pm, u"SELECT ST_Children FROM Structure WHERE ST_ID = 2"));
    // Into a trade (the level above): at its end, under its own name where no sibling has it.
    ASSERT_EQ(1, pm->InsertStructureData(copy, Ctx({u"P", u"L", u"G"}, {u"0", u"1", u"5"})));
    // Trade 5 already holds two titles with other names, so the copy is appended third and keeps
    // the name Titel 1.1.1.
    EXPECT_EQ(u"Titel 1.2.1,Titel 1.2.2,Titel 1.1.1",
              Column(*pm, u"SELECT ST_Name FROM Structure WHERE ST_Parent = 5 ORDER BY ST_Order"));
    // A title onto a Los (two levels apart) pastes nothing.
    EXPECT_EQ(0, pm->InsertStructureData(copy, Ctx({u"P", u"L"}, {u"0", u"1"})));
    // The paste into trade 5 left that trade marked for summing.
    EXPECT_EQ(u"True", Row(*pm, u"SELECT ST_MustCalcSum FROM Structure WHERE ST_ID = 5"));
}

TEST_F(LvSubtreeTest, AddingLevelsPutsUnnamedNodesAboveTheTopNodes)
{
    // A new LV of titles only.
    WriteSettingsInt(u"Structure", 0);
    // The setting Structure 0, written just before, makes NewWorkspace create an LV without levels
    // above the titles, so its depth is 0.
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    ASSERT_EQ(0, pm.GetStructureDepth());
    for (const char16_t* name : {u"Heizung", u"Sanitär", u"Lüftung"})
        ASSERT_EQ(1, pm.GetStructure().InsertStructureNode(pm.GetDatabase(), 0, u"T", name).m_nData[6]);
    pm.AddStructureLevel(0);
    EXPECT_EQ(u"3", Row(pm, u"SELECT COUNT(*) FROM Structure WHERE ST_Parent = 0")) << "nothing to add";

    // Two levels give one unnamed Los at the root with one child. That child is an unnamed trade
    // holding the three titles in their old order.
    pm.AddStructureLevel(2);
    EXPECT_EQ(2, pm.GetStructureDepth());
    EXPECT_EQ(u"L|<unbenannt>|1|1", Row(pm, u"SELECT ST_Type, ST_Name, ST_Order, ST_Children FROM Structure WHERE "
                                            u"ST_Parent = 0"));
    EXPECT_EQ(u"G|<unbenannt>|1|3", Row(pm, u"SELECT ST_Type, ST_Name, ST_Order, ST_Children FROM Structure WHERE "
                                            u"ST_Type = 'G'"));
    EXPECT_EQ(u"Heizung,Sanitär,Lüftung",
              Column(pm, u"SELECT t.ST_Name FROM Structure AS t INNER JOIN Structure AS g ON t.ST_Parent = g.ST_ID "
                         u"WHERE g.ST_Type = 'G' ORDER BY t.ST_Order"));
    EXPECT_EQ(CString::Formatted(u"%ld", pm.GetProjectFlags()), Row(pm, u"SELECT PRJ_Flags FROM Project"));
    EXPECT_EQ(4, pm.GetCtxNames().GetCount()) << "project, Los, trade and title names";
    EXPECT_TRUE(pm.IsModified());
}

TEST_F(LvSubtreeTest, PathNamesFollowTheContext)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 1;
    auto pm = Open(spec);
    CStringArray names;
    CStringArray ids;
    for (const char16_t* n : {u"P", u"L", u"G", u"T"})
        names.Add(n);
    for (const char16_t* i : {u"0", u"8", u"12", u"14"})
        ids.Add(i);
    // Ids 8, 12 and 14 select Los 2, trade Heizung and title 2.2.2. The path holds one name per
    // level, read by index with GetValue.
    pm->ChangeCtx(names, ids, 1);
    CLVCtxNames& path = pm->GetCtxNames();
    EXPECT_EQ(u"Neubau Verwaltungsgebäude 'Am Hang'|Los 2 – Haustechnik|Gewerk Heizung|Titel 2.2.2",
              path.GetValue(0) + u"|" + path.GetValue(1) + u"|" + path.GetValue(2) + u"|" + path.GetValue(3));
    // Back up to the Los: the deeper names are cleared.
    names.SetSize(2);
    // With the path cut to P and L and the Los id set to 1, the trade and title names of the
    // earlier path are cleared to empty strings.
    ids.SetSize(2);
    ids[1] = u"1";
    pm->ChangeCtx(names, ids, 1);
    EXPECT_EQ(u"Los 1 – Haustechnik||", path.GetValue(1) + u"|" + path.GetValue(2) + u"|" + path.GetValue(3));
}

TEST_F(LvSubtreeTest, TheEditionWithThreeTitlesStopsAPasteAtTheFourth)
{
    // An edition that limits an LV to three titles; the fixture below already has those three, all
    // in one trade.
    SetEdition(u"Morvel");
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 3;
    spec.positionsPerTitle = 1;
    auto pm = Open(spec);
    CLvStructure trade;
    ASSERT_NE(0, pm->ExportLvStructure(trade, 2, 1));
    // Prepares an OK answer for the prompt containing this text. The last check expects no prompt
    // beyond those prepared.
    m_prompts->Answer(IDOK, u"maximal mögliche Anzahl der Titel");
    // Pasting trade 2 into Los 1 returns 0, because its first title would be the fourth.
    EXPECT_EQ(0, pm->InsertStructureData(trade, Ctx({u"P", u"L", u"G"}, {u"0", u"1", u"2"})));
    // The trade was written, its first title refused and nothing after it.
    EXPECT_EQ(u"2", Row(*pm, u"SELECT COUNT(*) FROM Structure WHERE ST_Type = 'G'"));
    // The pasted trade has no children, and the title count stays at the limit of three.
    EXPECT_EQ(u"0", Row(*pm, u"SELECT ST_Children FROM Structure WHERE ST_Type = 'G' AND ST_ID <> 2"));
    EXPECT_EQ(u"3", Row(*pm, u"SELECT COUNT(*) FROM Structure WHERE ST_Type = 'T'"));
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

} // namespace
