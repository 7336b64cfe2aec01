// The LV structure: tree rows, creating, deleting, moving and pasting nodes, marks carried up the structure, the
// walk in LV order, node paths, renumbering, progress totals, position totals and structure sums.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/LvStructure.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvTreeText.h"
#include "lv/data/LvValues.h"

namespace {

// Helpers that build a generated LV file, open it, run SQL on it, build GUI contexts and script
// the name prompt.
class LvStructureTest : public LvTest
{
protected:
    // A generated LV (2 Lose x 2 trades x 2 titles), opened through the manager.
    std::unique_ptr<CLVPersistanceManager> Open(const LvFixtureSpec& spec, const char* name = "lv.zlv")
    {
        // The file is written from the spec at the test path before the manager opens it. EXPECT
        // rather than ASSERT lets a failure still return a manager.
        const CString path = PathOf(name);
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        auto pm = std::make_unique<CLVPersistanceManager>();
        pm->Init(nullptr);
        EXPECT_EQ(1, pm->OpenWorkspace(path));
        return pm;
    }
    // Same as the default spec, but with no tenderers and the given number of positions per title.
    static LvFixtureSpec Plain(int positions = 14)
    {
        LvFixtureSpec spec;
        spec.tenderers = 0;
        spec.positionsPerTitle = positions;
        return spec;
    }
    static void Exec(CLVPersistanceManager& pm, const CString& sql) { pm.GetDatabase()->Execute(sql, dbFailOnError); }
    static CString Row(CLVPersistanceManager& pm, const CString& sql) { return LvTestRow(*pm.GetDatabase(), sql); }
    // The values of one column over a query, joined by ",".
    static CString Column(CLVPersistanceManager& pm, const CString& sql)
    {
        return LvTestColumn(*pm.GetDatabase(), sql);
    }
    // Names and ids pair up by position. There must not be more names than ids, because the loop
    // only checks names for its end.
    static CGpContext Ctx(std::initializer_list<const char16_t*> names, std::initializer_list<const char16_t*> ids,
                          int changed)
    {
        CGpContext ctx;
        for (auto n = names.begin(), i = ids.begin(); n != names.end(); ++n, ++i)
            ctx.Add(*n, *i);
        // -1 asks for the node itself, and a level n asks for the children of the node at level n,
        // as the tree test below shows.
        ctx.m_nChangedNameLevel = changed;
        return ctx;
    }
    // The next Custom prompt with id "CLVNewNode" answers with this result and this name.
    void AnswerName(const CString& name, int result = IDOK)
    {
        CPromptAnswer answer;
        answer.nResult = result;
        answer.strPath = name;
        m_prompts->AnswerWith(PromptKind::Custom, answer, u"CLVNewNode");
    }
};

// In each row, c is the child count (m_nData[0]), o the order (4), e the error mark (5), i slot 1
// and s slot 3. The tree tests bear out the first three.
CString RowsText(const CArray<CzanTreeVar>& rows)
{
    CString text;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        const CzanTreeVar& r = rows[i];
        text.AppendFormat(u"%s %ld '%s' c%d o%d e%d i%d s%d|", r.m_strKind, LvVarLong(r.m_varID), r.m_strText,
                          r.m_nData[0], r.m_nData[4], r.m_nData[5], r.m_nData[1], r.m_nData[3]);
    }
    return text;
}

TEST_F(LvStructureTest, TreeRowsPerLevelAndTheTendererRoot)
{
    auto pm = Open(Plain());
    CArray<CzanTreeVar> rows;
    CGpContext root = Ctx({u"P"}, {u"0"}, -1);
    ASSERT_EQ(1, pm->TreeDataGet(rows, root));
    // The project root has two Lose, so c2.
    EXPECT_EQ(u"P 0 'Neubau Verwaltungsgebäude 'Am Hang'' c2 o1 e0 i1 s75|", RowsText(rows));

    // Level 0 lists the two Lose with orders 1 and 2. With the default two trades and two titles,
    // Los 2 gets id 8.
    CGpContext top = Ctx({u"P"}, {u"0"}, 0);
    ASSERT_EQ(1, pm->TreeDataGet(rows, top));
    EXPECT_EQ(u"L 1 'Los 1 – Haustechnik' c2 o1 e0 i5 s103|L 8 'Los 2 – Haustechnik' c2 o2 e0 i5 s103|",
              RowsText(rows));

    // ST_Error on title 6 shows as e1 in its row.
    Exec(*pm, u"UPDATE Structure SET ST_Error = True WHERE ST_ID = 6");
    CGpContext trade = Ctx({u"P", u"L", u"G"}, {u"0", u"1", u"5"}, 2);
    ASSERT_EQ(1, pm->TreeDataGet(rows, trade));
    EXPECT_EQ(u"T 6 'Titel 1.2.1' c0 o1 e1 i9 s7|T 7 'Titel 1.2.2' c0 o2 e0 i9 s7|", RowsText(rows));

    // A locked LV shows its nodes as not editable; the tenderer tree without a current tenderer has one empty root.
    pm->UpdateProjectFlags(1);
    ASSERT_EQ(1, pm->TreeDataGet(rows, trade));
    EXPECT_EQ(13, rows[0].m_nData[3]);
    CGpContext tenderer = Ctx({u"O"}, {u"-1"}, -1);
    ASSERT_EQ(1, pm->TreeDataGet(rows, tenderer));
    EXPECT_EQ(u"O -1 '' c0 o0 e0 i0 s0|", RowsText(rows));
}

// Tenderer 1 is gone, but Project still points at it.
TEST_F(LvStructureTest, ATendererRootThatPointsNowhereIsClearedInsideTheTransactionNotSaved)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 3;
    const CString path = PathOf("gone.zlv");
    auto pm = Open(spec, "gone.zlv");
    Exec(*pm, u"DELETE FROM Tenderer WHERE TD_ID = 1");
    const int committed = pm->GetCommitCount();
    CArray<CzanTreeVar> rows;
    CGpContext root = Ctx({u"O"}, {u"1"}, -1);
    // Looking up the root clears PRJ_TD_ID in the open database. It commits once and marks the LV
    // modified. The file on disk, with its three tenderers, stays as it was.
    ASSERT_EQ(1, pm->TreeDataGet(rows, root));
    EXPECT_EQ(u"O -1 '' c0 o0 e0 i0 s0|", RowsText(rows));
    EXPECT_EQ(u"<null>", Row(*pm, u"SELECT PRJ_TD_ID FROM Project"));
    EXPECT_TRUE(pm->IsModified());
    EXPECT_EQ(committed + 1, pm->GetCommitCount());
    // The file itself still holds what was saved: only the user's save writes it.
    EXPECT_EQ(u"1", ReadText(path, u"PRJ_TD_ID", u"Project"));
    EXPECT_EQ(u"3", ReadText(path, u"COUNT(*)", u"Tenderer"));
}

TEST_F(LvStructureTest, InsertAppendsANamedNodeAndRefusesClashesCancelsAndLocks)
{
    auto pm = Open(Plain(2));
    // Id -1 at level 3 asks for a new title under trade 2.
    CGpContext ctx = Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"-1"}, 3);

    AnswerName(u"Neuer Titel");
    CzanTreeVar row = pm->TreeDataInsert(ctx);
    ASSERT_EQ(1, pm->IsNodeCreated());
    const long id = LvVarLong(row.m_varID);
    EXPECT_EQ(u"T", row.m_strKind);
    EXPECT_EQ(3, row.m_nData[4]);
    // Trade 2 already has two titles, so the new one is appended with order 3 and a net of 0.
    EXPECT_EQ(CString::Formatted(u"2|3|T|Neuer Titel|0"),
              Row(*pm, CString::Formatted(u"SELECT ST_Parent, ST_Order, ST_Type, ST_Name, ST_Net FROM Structure "
                                          u"WHERE ST_ID = %ld",
                                          id)));
    EXPECT_EQ(u"3", Row(*pm, u"SELECT ST_Children FROM Structure WHERE ST_ID = 2"));
    EXPECT_EQ(u"CLVNewNode", m_prompts->Shown().back().strId);
    EXPECT_EQ(u"Neuen Titel eingeben", m_prompts->Shown().back().strCaption);
    EXPECT_NE(-1, m_prompts->Shown().back().strText.Find(u"Gewerk Sanitär")) << "the parent's name is shown";

    // The same name in another case, an apostrophe name that clashes, a cancel: nothing is written.
    const CString before = Row(*pm, u"SELECT COUNT(*) FROM Structure");
    // A name that matches an existing title under another case is refused after a notice, which
    // IDOK dismisses. Nothing is written.
    for (const char16_t* name : {u"NEUER titel", u"titel 1.1.1"}) {
        AnswerName(name);
        m_prompts->Answer(IDOK, u"ist schon vergeben");
        pm->TreeDataInsert(ctx);
        EXPECT_EQ(0, pm->IsNodeCreated()) << CString(name).ToUtf8();
    }
    // The name is stored as typed, as order 4.
    AnswerName(u"x' OR '1'='1");
    pm->TreeDataInsert(ctx);
    EXPECT_EQ(1, pm->IsNodeCreated()) << "a name with apostrophes is a name like any other";
    EXPECT_EQ(u"x' OR '1'='1", Row(*pm, u"SELECT ST_Name FROM Structure WHERE ST_Parent = 2 AND ST_Order = 4"));
    AnswerName(u"Abgebrochen", IDCANCEL);
    pm->TreeDataInsert(ctx);
    EXPECT_EQ(0, pm->IsNodeCreated());
    // When the LV is locked, no prompt is shown and no node is made. The Unexpected check below
    // confirms that no prompt was left unanswered.
    pm->UpdateProjectFlags(1);
    pm->TreeDataInsert(ctx);
    EXPECT_EQ(0, pm->IsNodeCreated());
    // Only the apostrophe node was added since the count was taken.
    EXPECT_EQ(CString::Formatted(u"%ld", LvTextToLong(before) + 1), Row(*pm, u"SELECT COUNT(*) FROM Structure"));
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(LvStructureTest, ANewNodeGetsASumRowPerTenderer)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 2;
    auto pm = Open(spec);
    // The default spec has three tenderers. The new node gets one TendererStructure row each, all
    // marked not offered.
    const CzanTreeVar row = pm->GetStructure().InsertStructureNode(pm->GetDatabase(), 2, u"T", u"Nachtrag");
    ASSERT_EQ(1, row.m_nData[6]);
    EXPECT_EQ(u"3|3", Row(*pm, CString::Formatted(u"SELECT COUNT(*), SUM(IIf(TS_NotOffered, 1, 0)) FROM "
                                                  u"TendererStructure WHERE TS_ST_ID = %ld",
                                                  LvVarLong(row.m_varID))));
}

TEST_F(LvStructureTest, DeleteRemovesTheSubtreeAndClosesTheOrderGap)
{
    // Three titles per trade: Los 1 is id 1, trade 2 holds titles 3–5, and trade 6 holds titles
    // 7–9.
    LvFixtureSpec spec = Plain(3);
    spec.titlesPerTrade = 3;
    auto pm = Open(spec);
    // Titles 3, 4, 5 under trade 2; the second goes.
    m_prompts->Answer(IDYES, u"den Titel 'Titel 1.1.2'");
    CGpContext title = Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"4"}, 3);
    ASSERT_EQ(1, pm->TreeDataDelete(title));
    // The gap left by title 4 closes: 3 and 5 now have orders 1 and 2, and the child count drops
    // to 2.
    EXPECT_EQ(u"3,5", Column(*pm, u"SELECT ST_ID FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    EXPECT_EQ(u"1,2", Column(*pm, u"SELECT ST_Order FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    EXPECT_EQ(u"2", Row(*pm, u"SELECT ST_Children FROM Structure WHERE ST_ID = 2"));
    EXPECT_EQ(u"0", Row(*pm, u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 4"));
    // The deleted title's trade and Los are both marked for a new sum.
    EXPECT_EQ(u"True|True", Row(*pm, u"SELECT a.ST_MustCalcSum, b.ST_MustCalcSum FROM Structure a, Structure b "
                                     u"WHERE a.ST_ID = 2 AND b.ST_ID = 1"));

    // No deletes a Los with nothing changed; Yes deletes it with its trades, titles and positions.
    CGpContext los = Ctx({u"P", u"L"}, {u"0", u"1"}, 1);
    m_prompts->Answer(IDNO, u"das Los");
    EXPECT_EQ(0, pm->TreeDataDelete(los));
    m_prompts->Answer(IDYES, u"das Los 'Los 1");
    ASSERT_EQ(1, pm->TreeDataDelete(los));
    EXPECT_EQ(u"1", Column(*pm, u"SELECT ST_Order FROM Structure WHERE ST_Parent = 0"));
    // Los 1 covered ids 1–9. The 18 positions left are Los 2's: 2 trades × 3 titles × 3 positions.
    EXPECT_EQ(u"0", Row(*pm, u"SELECT COUNT(*) FROM Structure WHERE ST_ID BETWEEN 1 AND 9"));
    EXPECT_EQ(u"18", Row(*pm, u"SELECT COUNT(*) FROM Position"));
    pm->UpdateProjectFlags(1);
    EXPECT_EQ(0, pm->TreeDataDelete(title)) << "a locked LV asks nothing and deletes nothing";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(LvStructureTest, MoveShiftsSiblingsAndRefusesAnotherParent)
{
    LvFixtureSpec spec = Plain(1);
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 5;
    auto pm = Open(spec);
    // Titles 3..7 with orders 1..5 under trade 2: the fourth (id 6) moves to the place of the second (id 4).
    ASSERT_EQ(1, pm->MoveStructureNode(Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"6"}, 3), 4));
    EXPECT_EQ(u"3,6,4,5,7", Column(*pm, u"SELECT ST_ID FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    // Moving node 3 onto the last title, 7, shifts the others up, and the orders stay 1..5 with no
    // gap.
    ASSERT_EQ(1, pm->MoveStructureNode(Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"3"}, 3), 7));
    EXPECT_EQ(u"6,4,5,7,3", Column(*pm, u"SELECT ST_ID FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    EXPECT_EQ(u"1,2,3,4,5", Column(*pm, u"SELECT ST_Order FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));

    // A title onto a trade (another parent): refused, nothing moves.
    EXPECT_EQ(0, pm->MoveStructureNode(Ctx({u"P", u"L", u"G", u"T"}, {u"0", u"1", u"2", u"4"}, 3), 2));
    EXPECT_EQ(u"6,4,5,7,3", Column(*pm, u"SELECT ST_ID FROM Structure WHERE ST_Parent = 2 ORDER BY ST_Order"));
    EXPECT_EQ(u"1", Row(*pm, u"SELECT ST_Order FROM Structure WHERE ST_ID = 2"));
}

TEST_F(LvStructureTest, TrailingNumbersCount)
{
    struct Case
    {
        const char16_t* text;
        int step;
        const char16_t* next;
    };
    // The last run of digits is raised by the step, and text around it is kept. With no digits,
    // the step is appended. A leading zero is dropped ("07" → "8"), and a carry widens the number
    // ("1.9" → "1.10", "A-99-x" → "A-100-x").
    for (const Case& c :
         {Case{u"1.10a", 10, u"1.20a"}, Case{u"ab", 5, u"ab1"}, Case{u"", 10, u"10"}, Case{u"", 1, u"1"},
          Case{u"07", 1, u"8"}, Case{u"1.9", 1, u"1.10"}, Case{u"2.1.3", 5, u"2.1.8"}, Case{u"A-99-x", 1, u"A-100-x"}})
        EXPECT_EQ(CString(c.next), CPMStructure::IncrementTrailingNumber(c.text, c.step)) << CString(c.text).ToUtf8();
}

TEST_F(LvStructureTest, MarksGoUpAndComeDownOnlyWhenNoSiblingHoldsThem)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 1;
    auto pm = Open(spec);
    CDaoDatabase* db = pm->GetDatabase();
    Exec(*pm, u"UPDATE Structure SET ST_MustCalcSum = False");
    // Set on position 1's context, the mark lands on title 3, trade 2 and Los 1, but not on the
    // position or the root.
    CPMStructure::SetStructureFlag(Ctx({u"P", u"L", u"G", u"T", u"I"}, {u"0", u"1", u"2", u"3", u"1"}, 4), db,
                                   u"ST_MustCalcSum", 1);
    EXPECT_EQ(u"1,2,3", Column(*pm, u"SELECT ST_ID FROM Structure WHERE ST_MustCalcSum ORDER BY ST_ID"));

    // Tenderer 2's error mark on both titles of trade 2; clearing one keeps the trade, clearing both clears the Los
    // too (its other trade is clean). The tenderer's id at level 0 is no structure id.
    Exec(*pm, u"UPDATE TendererStructure SET TS_Error = False");
    auto tenderer = [](const char16_t* title) { return Ctx({u"O", u"L", u"G", u"T"}, {u"2", u"1", u"2", title}, 3); };
    // Marking title 3 also marks trade 2 and Los 1. Marking title 4 then adds only 4.
    CPMStructure::SetTendererStructureFlagOf(tenderer(u"3"), db, u"TS_Error", 1);
    CPMStructure::SetTendererStructureFlagOf(tenderer(u"4"), db, u"TS_Error", 1);
    const CString marked = u"SELECT TS_ST_ID FROM TendererStructure WHERE TS_Error AND TS_TD_ID = 2 ORDER BY TS_ST_ID";
    EXPECT_EQ(u"1,2,3,4", Column(*pm, marked));
    CPMStructure::SetTendererStructureFlagOf(tenderer(u"3"), db, u"TS_Error", 0);
    // Title 4 still holds the mark, so trade 2 and Los 1 keep it.
    EXPECT_EQ(u"1,2,4", Column(*pm, marked));
    CPMStructure::SetTendererStructureFlagOf(tenderer(u"4"), db, u"TS_Error", 0);
    EXPECT_EQ(u"", Column(*pm, marked));
    EXPECT_EQ(u"0", Row(*pm, u"SELECT COUNT(*) FROM TendererStructure WHERE TS_Error"));

    // All tenderers at once.
    CPMStructure::SetTendererStructureFlag(tenderer(u"3"), db, u"TS_Error", 1);
    EXPECT_EQ(u"9", Row(*pm, u"SELECT COUNT(*) FROM TendererStructure WHERE TS_Error"));
}

// The records of a started walk as text: level, number, name or position number, in the order handed out.
CString WalkText(CPMStructure& walk)
{
    CString text;
    CzanExchangeData* record = nullptr;
    int level = 0;
    while ((level = walk.NextLvRecord(record)) != -1) {
        std::unique_ptr<CzanExchangeData> owned(record);
        if (level == 4) {
            const auto* item = static_cast<CItemExchange*>(record);
            text.AppendFormat(u" %s%s", item->Position.IsEmpty() ? u"-" : item->Position.GetString(),
                              item->Action.GetString());
        } else {
            text.AppendFormat(u"\n%d %s", level, static_cast<CLvStructure*>(record)->Number);
        }
    }
    return text;
}

CString Walk(CPMStructure& walk, CDaoDatabase* db, long node)
{
    // A walk that fails to start prints "<not started>".
    return walk.BeginLvExportAt(db, node) ? WalkText(walk) : CString(u"<not started>");
}

TEST_F(LvStructureTest, WalkVisitsTheLvInOrderWithPathNumbers)
{
    LvFixtureSpec spec;
    spec.lose = 2;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 2;
    spec.positionsPerTitle = 14;
    auto pm = Open(spec);
    // Reverse the stored order of the Lose and of one title's positions: the walk follows ST_Order and POS_Order.
    Exec(*pm, u"UPDATE Structure SET ST_Order = 3 - ST_Order WHERE ST_Parent = 0");
    Exec(*pm, u"UPDATE Position SET POS_Order = 15 - POS_Order WHERE POS_ST_ID = 7");
    // A title without positions, and a row of a type the walk does not know.
    Exec(*pm, u"DELETE FROM Position WHERE POS_ST_ID = 3");
    Exec(*pm, u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (2, 3, 'Q', 'fremd')");
    CPMStructure& walk = pm->GetStructure();
    // Los 5 comes first now: its trade 6 holds titles 7 (positions reversed) and 8; Los 1 holds trade 2 with the
    // empty title 3, title 4 and the unknown row, which makes no record.
    const CString kinds = u" 1 2 -U -U 3A 4B 5C 6D 7E 8H 9M -X 10F 11%";
    const CString reversed = u" 11% 10F -X 9M 8H 7E 6D 5C 4B 3A -U -U 2 1";
    // Path numbers come from the walk order, not from ids: Los 5 now prints as "1." and Los 1 as
    // "2.".
    EXPECT_EQ(u"\n1 1.\n2 1.1\n3 1.1.1" + reversed + u"\n3 1.1.2" + kinds + u"\n1 2.\n2 2.1\n3 2.1.1\n3 2.1.2" + kinds,
              Walk(walk, pm->GetDatabase(), 0));
    // A subtree: the title and its positions, no siblings; a trade with its titles.
    EXPECT_EQ(u"\n3 1.1.1" + reversed, Walk(walk, pm->GetDatabase(), 7));
    EXPECT_EQ(u"\n2 1.1\n3 1.1.1" + reversed + u"\n3 1.1.2" + kinds, Walk(walk, pm->GetDatabase(), 6));

    // The subtree of the GUI context: a selected position starts the walk at its title.
    {
        CGuiManager gui;
        CGpContext& ctx = gui.GetCtx();
        ctx = Ctx({u"P", u"L", u"G", u"T", u"I"}, {u"0", u"5", u"6", u"7", u"20"}, 4);
        // With the context on position 20 of title 7, the walk starts at title 7, which is
        // numbered 1.1.1.
        ASSERT_EQ(1, walk.BeginLvExport(pm->GetDatabase(), 1));
        CzanExchangeData* record = nullptr;
        ASSERT_EQ(3, walk.NextLvRecord(record));
        EXPECT_EQ(u"1.1.1", static_cast<CLvStructure*>(record)->Number);
        delete record;
        // The started walk is ended before the next one begins.
        walk.EndWalk();
        ctx = Ctx({u"P", u"L", u"G"}, {u"0", u"5", u"6"}, 2);
        ASSERT_EQ(1, walk.BeginLvExport(pm->GetDatabase(), 1));
        EXPECT_EQ(u"\n2 1.1\n3 1.1.1" + reversed + u"\n3 1.1.2" + kinds, WalkText(walk));
    }

    // An empty LV starts and ends at once.
    CLVPersistanceManager empty;
    ASSERT_EQ(1, empty.NewWorkspace(nullptr));
    EXPECT_EQ(u"", Walk(empty.GetStructure(), empty.GetDatabase(), 0));
    // An empty LV starts and yields nothing, while a null database does not start at all.
    EXPECT_EQ(0, walk.BeginLvExportAt(nullptr, 0));
}

TEST_F(LvStructureTest, PsWalksNeedACurrentTendererAndTheImportWalkSkipsPositionsWithoutOffers)
{
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 2;
    spec.positionsPerTitle = 3;
    auto pm = Open(spec);
    CPMStructure& walk = pm->GetStructure();
    // With tenderer 1's offer on position 2 gone, the import walk yields structure rows and the
    // positions 1, 3, 4, 5 and 6.
    Exec(*pm, u"DELETE FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 2");
    CDaoRecordset* rs = walk.BeginPsImport(pm->GetDatabase(), 10, 1);
    ASSERT_NE(nullptr, rs);
    CString seen;
    while (walk.IsWalkFound()) {
        CDaoRecordset* current = walk.GetWalkRecordset();
        const CString type = LvVarText(current->GetFieldValue(u"Type"));
        seen += type == u"I" ? LvVarText(current->GetFieldValue(u"POS_ID")) : type;
        if (type == u"I") {
            // The walk's recordset rows can be edited in place. The five positions walked get
            // OF_EP 7.5.
            current->Edit();
            current->SetFieldValue(u"OF_EP", COleVariant(7.5));
            current->Update();
        }
        walk.AdvancePsImport();
    }
    EXPECT_EQ(u"LGT13T456", seen);
    EXPECT_EQ(u"5", Row(*pm, u"SELECT COUNT(*) FROM Offer WHERE OF_TD_ID = 1 AND OF_EP = 7.5"));
    {
        // Each walk says in the status bar what it does.
        LvRecordingShell shell;
        EXPECT_EQ(1, walk.BeginPsExport(pm->GetDatabase(), 1, 1));
        walk.EndWalk();
        EXPECT_EQ(1, walk.BeginLvExportAt(pm->GetDatabase(), 0));
        walk.EndWalk();
        EXPECT_EQ(shell.progress, (std::vector<CString>{u"Export PS Daten", u"Export LV Daten"}));
    }
    // Without a current tenderer, both PS walks refuse to start.
    Exec(*pm, u"UPDATE Project SET PRJ_TD_ID = NULL");
    EXPECT_EQ(0, walk.BeginPsExport(pm->GetDatabase(), 1, 1));
    EXPECT_EQ(nullptr, walk.BeginPsImport(pm->GetDatabase(), 10, 1));
}

TEST_F(LvStructureTest, APositionsContextPathClimbsAStructureOfAnyDepth)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 3;
    auto pm = Open(spec);
    CDaoDatabase* db = pm->GetDatabase();
    auto text = [&](long position) {
        const CGpContext ctx = CPMStructure::GetPositionCtxPath(db, position);
        CString s;
        for (INT_PTR i = 0; i < ctx.m_Names.GetSize(); ++i)
            s += (i ? u"|" : u"") + ctx.m_Names[i] + u"," + ctx.m_IDs[i];
        return s;
    };
    // Two levels above Los 1: five nodes from the title up, more than are read with the position.
    Exec(*pm, u"INSERT INTO Structure (ST_ID, ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (901, 0, 9, 'A', 'A')");
    Exec(*pm, u"INSERT INTO Structure (ST_ID, ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (902, 901, 1, 'B', 'B')");
    Exec(*pm, u"UPDATE Structure SET ST_Parent = 902 WHERE ST_ID = 1");
    // The path climbs from the title through B and A up to the root P,0. That is five structure
    // nodes above the position.
    EXPECT_EQ(u"P,0|A,901|B,902|L,1|G,5|T,7|I,11", text(11));
    Exec(*pm, u"UPDATE Structure SET ST_Type = NULL WHERE ST_ID = 902");
    EXPECT_EQ(u"P,0|A,901|,902|L,1|G,5|T,7|I,11", text(11)) << "a node without a type keeps its place";
    // A missing node above the levels read at once, a loop, a missing title, a missing position.
    Exec(*pm, u"UPDATE Structure SET ST_Parent = 903 WHERE ST_ID = 902");
    EXPECT_EQ(u"", text(11));
    Exec(*pm, u"UPDATE Structure SET ST_Parent = 1 WHERE ST_ID = 902");
    EXPECT_EQ(u"", text(11));
    Exec(*pm, u"UPDATE Position SET POS_ST_ID = 904 WHERE POS_ID = 11");
    EXPECT_EQ(u"", text(11));
    // A position id with no row gives only the root and the position.
    EXPECT_EQ(u"P,0|I,999999", text(999999));
}

TEST_F(LvStructureTest, NodePathsContextPathsAndLvOrder)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 3;
    auto pm = Open(spec);
    CDaoDatabase* db = pm->GetDatabase();
    CArray<long> ids;
    CStringArray texts;
    CStringArray types;
    // Position 11 is the second of title 7 (Los 1, trade 5, second title).
    CPMStructure::GetNodePath(db, 11, 1, &ids, &texts, &types);
    ASSERT_EQ(4, ids.GetSize());
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(11, ids[3]);
    EXPECT_EQ(u"Titel 1.2.2", texts[2]);
    EXPECT_EQ(u"2", texts[3]);
    EXPECT_EQ(u"LGTI", types[0] + types[1] + types[2] + types[3]);

    const CGpContext pos = CPMStructure::GetPositionCtxPath(db, 11);
    EXPECT_EQ(u"P,0|L,1|G,5|T,7|I,11", [&] {
        CString s;
        for (INT_PTR i = 0; i < pos.m_Names.GetSize(); ++i)
            s += (i ? u"|" : u"") + pos.m_Names[i] + u"," + pos.m_IDs[i];
        return s;
    }());
    const long offer = LvTextToLong(Row(*pm, u"SELECT OF_ID FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 11"));
    // An offer's path starts with the tenderer: O,2, then Los, trade, title and position.
    const CGpContext off = CPMStructure::GetOfferCtxPath(db, offer);
    ASSERT_EQ(5, off.m_Names.GetSize());
    EXPECT_EQ(u"O", off.m_Names[0]);
    EXPECT_EQ(u"2", off.m_IDs[0]);
    Exec(*pm, u"DELETE FROM Structure WHERE ST_ID = 5");
    EXPECT_EQ(0, CPMStructure::GetPositionCtxPath(db, 11).m_Names.GetSize()) << "a missing node gives no path";
    // Trade 5 is put back so the order checks below have a full structure.
    Exec(*pm, u"INSERT INTO Structure (ST_ID, ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (5, 1, 2, 'G', 'G')");

    auto path = [&](long id, int isPosition, CArray<long>& i, CStringArray& t) {
        CPMStructure::GetNodePath(db, id, isPosition, &i, nullptr, &t);
    };
    CArray<long> a, b;
    CStringArray ta, tb;
    path(10, 1, a, ta); // first position of title 7
    path(11, 1, b, tb);
    // Position 10 comes before 11 in the same title, so the order comparison gives −1, the reverse
    // gives 1 and equal paths give 0.
    EXPECT_EQ(-1, CPMStructure::CompareNodeOrder(db, a, ta, b, tb));
    EXPECT_EQ(1, CPMStructure::CompareNodeOrder(db, b, tb, a, ta));
    path(6, 1, a, ta); // the last position of title 4, in an earlier trade
    EXPECT_EQ(-1, CPMStructure::CompareNodeOrder(db, a, ta, b, tb));
    EXPECT_EQ(0, CPMStructure::CompareNodeOrder(db, b, tb, b, tb));

    CArray<long> positions;
    // Los 1 holds 2 trades × 2 titles × 3 positions = 12 positions.
    CPMStructure::CollectPositionIDs(db, 1, u"L", positions);
    EXPECT_EQ(12, positions.GetSize());
}

TEST_F(LvStructureTest, RenumberingSkipsSubPositionsAndTextPositions)
{
    auto pm = Open(Plain(14));
    // Title 3's rows: 1, parent 2 with two sub-positions, then A B C D E H M, a text position, F and %.
    struct Case
    {
        int step;
        const char16_t* numbers;
    };
    // The renumber returns 11 changed rows out of 14. Sub-positions and the text position get
    // empty numbers. Step 10 starts at 10, steps 5 and 1 start at 1.
    for (const Case& c : {Case{10, u"10,20,,,30,40,50,60,70,80,90,,100,110"},
                          Case{5, u"1,6,,,11,16,21,26,31,36,41,,46,51"}, Case{1, u"1,2,,,3,4,5,6,7,8,9,,10,11"}}) {
        CDaoRecordset rs(pm->GetDatabase());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", 0);
        EXPECT_EQ(11, pm->GetStructure().RenumberPositions(&rs, c.step)) << c.step;
        EXPECT_EQ(1, LvVarLong(rs.GetFieldValue(u"POS_Order"))) << "back on the starting row";
        rs.Close();
        EXPECT_EQ(CString(c.numbers),
                  Column(*pm, u"SELECT POS_Position FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order"))
            << c.step;
    }
    // From the fifth row on, after a number with a leading zero; step 0 renumbers nothing.
    Exec(*pm, u"UPDATE Position SET POS_Position = '07' WHERE POS_ST_ID = 3 AND POS_Order = 2");
    CDaoRecordset rs(pm->GetDatabase());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", 0);
    // The renumber starts at the fifth row and continues from "07" as 8, 9, … over the 9 rows from
    // there to the end. Step 0 changes nothing.
    rs.Move(4);
    EXPECT_EQ(0, pm->GetStructure().RenumberPositions(&rs, 0));
    EXPECT_EQ(9, pm->GetStructure().RenumberPositions(&rs, 1));
    rs.Close();
    EXPECT_EQ(u"1,07,,,8,9", Column(*pm, u"SELECT POS_Position FROM Position WHERE POS_ST_ID = 3 AND POS_Order <= 6 "
                                         u"ORDER BY POS_Order"));
}

TEST_F(LvStructureTest, ProgressTotalsKeepATitleOfTextPositions)
{
    LvFixtureSpec spec = Plain(2);
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 3;
    auto pm = Open(spec);
    // Titles 3, 4, 5 with 2 positions each; weights: 1 top node + the Los's 1 trade x1 + the trade's 3 titles x1
    // + titles 2x1 + 2x2 + 2x3.
    EXPECT_EQ(1 + 1 + 3 + 2 + 4 + 6, pm->CountStructureItems());
    // The second title holds only text positions now: it counts 0, its siblings keep their weights.
    Exec(*pm, u"UPDATE Position SET POS_Action = 'X' WHERE POS_ST_ID = 4");
    // 1 + 1 + 3 + 2 + 0 + 6 = 13, down from 17.
    EXPECT_EQ(1 + 1 + 3 + 2 + 0 + 6, pm->CountStructureItems());

    // The same weights over exchange records of the same shape.
    CLvProject project;
    CLvStructure los;
    los.Level = 1;
    CLvStructure trade;
    trade.Level = 2;
    for (int t = 0; t < 3; ++t) {
        CLvStructure title;
        title.Level = 3;
        for (int k = 0; k < 2; ++k) {
            CItemExchange item;
            item.Action = t == 1 ? u"X" : u"";
            title.Items.Add(item);
        }
        trade.Children.Add(title);
    }
    los.Children.Add(trade);
    project.Root.Children.Add(los);
    EXPECT_EQ(1 + 1 + 3 + 2 + 0 + 6, pm->CountProjectExchangeItems(project));
    CLVPersistanceManager empty;
    ASSERT_EQ(1, empty.NewWorkspace(nullptr));
    // An empty LV weighs 0.
    EXPECT_EQ(0, empty.CountStructureItems());
}

TEST_F(LvStructureTest, TrailingEmptyRowsGoButNotARowWithAnythingTyped)
{
    auto pm = Open(Plain(1));
    Exec(*pm, u"DELETE FROM Position WHERE POS_ST_ID = 3");
    // A priced row, one with only a producer, two blank rows.
    Exec(*pm, u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Quantity, POS_EP, POS_GP) VALUES (3, 1, 2, 5, 10)");
    Exec(*pm, u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Producer) VALUES (3, 2, 'Fixturwerk')");
    Exec(*pm, u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Description) VALUES (3, 3, '')");
    Exec(*pm, u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Quantity) VALUES (3, 4, 0)");
    CDaoRecordset rs(pm->GetDatabase());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", 0);
    // Rows 3 and 4, a blank description and a zero quantity, go. The row with only a producer
    // stops the trimming.
    pm->GetStructure().DeleteTrailingEmptyPositions(pm->GetDatabase(), &rs);
    rs.Close();
    EXPECT_EQ(u"1,2", Column(*pm, u"SELECT POS_Order FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order"));
    // A trailing row with only an item number, a list price or a calc field each counts as typed
    // and stays.
    for (const char16_t* column : {u"POS_ItemNo = 'A-1'", u"POS_ListEP = 3", u"POS_CalcField = 'MR:1'"}) {
        Exec(*pm, u"DELETE FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 2");
        Exec(*pm, u"INSERT INTO Position (POS_ST_ID, POS_Order) VALUES (3, 2)");
        Exec(*pm, u"UPDATE Position SET " + CString(column) + u" WHERE POS_ST_ID = 3 AND POS_Order = 2");
        CDaoRecordset list(pm->GetDatabase());
        list.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", 0);
        pm->GetStructure().DeleteTrailingEmptyPositions(pm->GetDatabase(), &list);
        list.Close();
        EXPECT_EQ(u"2", Row(*pm, u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 3")) << CString(column).ToUtf8();
    }
}

} // namespace
