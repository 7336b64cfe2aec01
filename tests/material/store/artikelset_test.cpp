// Article lists and sets: expansion of nested sets, list operations, level ranges, the choice of a set by level
// and the variant form.
#include <climits>
#include <map>
#include <string>

#include "MatTestSupport.h"
#include "material/store/ArtikelSet.h"
#include "material/store/MmdSetLevels.h"
#include "material/store/MmdOrdinals.h"

namespace {

class ArtikelSet : public MatStoreTest
{
protected:
    struct Line
    {
        float qty;
        const char16_t* f1; // component article, or for a set table the group code as text ("1")
        DWORD flags;
        int level;
        int order;
        DWORD lineFlags;
    };

    void SetUp() override
    {
        MatStoreTest::SetUp();
        NewSet();
        for (const char16_t* t : {u"KurzText"})
            MmdCreateTable(nullptr, t, MK_STRING, 1);
    }

    MMDHANDLE H(const char16_t* name)
    {
        MMDHANDLE h = MmdFindHandle(name);
        return h ? h : MmdCreateHandle(name);
    }
    std::string N(MMDHANDLE h) { return CString(MmdGetHandleName(h)).ToUtf8(); }

    static MMDTABLE StructTable(const char16_t* name, bool floatLevel = false)
    {
        MMDTABLE t = MmdCreateTable(nullptr, name, MK_STRUCT, 1);
        const DWORD def[] = {6, MK_FLOAT, MK_HANDLE, MK_INTEGER, floatLevel ? DWORD(MK_FLOAT) : DWORD(MK_INTEGER),
                             MK_INTEGER, MK_INTEGER};
        MmdSetTableStruct(t, def);
        return t;
    }
    // "ArtikelSetGruppen": key = set, records = component lines.
    void SetLines(MMDTABLE t, const char16_t* set, std::initializer_list<Line> lines)
    {
        int r = 0;
        for (const Line& l : lines) {
            MMDHANDLE key = H(set);
            ASSERT_EQ(MmdSetFloat(l.qty, t, key, r, 0), MMD_OK);
            MmdSetValue(l.f1 ? H(l.f1) : 0, t, key, r, 1);
            MmdSetValue(l.flags, t, key, r, 2);
            MmdSetValue(static_cast<DWORD>(l.level), t, key, r, 3);
            MmdSetValue(static_cast<DWORD>(l.order), t, key, r, 4);
            MmdSetValue(l.lineFlags, t, key, r, 5);
            ++r;
        }
    }
    // A set table of a set group: key = article, one record with the group code in field 1.
    void Article(MMDTABLE t, const char16_t* article, float qty, DWORD group, DWORD flags, int level, int order,
                 DWORD lineFlags = 0)
    {
        MMDHANDLE key = H(article);
        int r = MmdGetStructRecordCount(t, key);
        ASSERT_EQ(MmdSetFloat(qty, t, key, r, 0), MMD_OK);
        MmdSetValue(group, t, key, r, 1);
        MmdSetValue(flags, t, key, r, 2);
        MmdSetValue(static_cast<DWORD>(level), t, key, r, 3);
        MmdSetValue(static_cast<DWORD>(order), t, key, r, 4);
        MmdSetValue(lineFlags, t, key, r, 5);
    }
    // "A x3, B x1" in list order.
    std::string Dump(const CArtikelSetList& list)
    {
        std::string out;
        for (const CArtikelSetItem* item : list.Items()) {
            if (!out.empty())
                out += ", ";
            char qty[32];
            std::snprintf(qty, sizeof qty, "%g", item->m_fAnzahl);
            out += N(item->m_hArtikel) + " x" + qty;
        }
        return out;
    }
};

TEST_F(ArtikelSet, ExpansionMergesComponentsAndExpandsNestedSets)
{
    MMDTABLE sets = StructTable(u"ArtikelSetGruppen");
    SetLines(sets, u"S", {{3, u"A", 0, 0, 0, 0}, {1, u"B", 0, 0, 0, 0}});
    SetLines(sets, u"T", {{1, u"S", 0, 0, 0, 0}, {2, u"C", 0x4, 0, 0, 0}, {5, nullptr, 0, 0, 0, 0}});

    CArtikelSetList list;
    list.AddArticle(1, H(u"A"), 0);
    list.AddArticle(2, H(u"S"), 0);
    MmdExpandArticleSets(&list);
    EXPECT_EQ(Dump(list), "A x7, B x2");

    // Nested: T holds S; a line without component adds nothing; the line's flags go to the item.
    CArtikelSetList nested;
    nested.AddArticle(2, H(u"T"), 0);
    MmdExpandArticleSetsOf(&nested, sets);
    EXPECT_EQ(Dump(nested), "C x4, A x6, B x2");
    EXPECT_EQ(nested.FindArticle(H(u"C"))->m_dwFlags, 0x4u);

    // A fixed item naming a set stays as it is.
    CArtikelSetList fixed;
    fixed.AddArticle(1, H(u"S"), ASF_FIXED);
    MmdExpandArticleSetsOf(&fixed, nullptr);
    EXPECT_EQ(Dump(fixed), "S x1");

    EXPECT_TRUE(MmdIsArticleSet(H(u"S")));
    EXPECT_FALSE(MmdIsArticleSet(H(u"A")));
    EXPECT_TRUE(MmdIsArticleSetIn(H(u"T"), sets));
}

TEST_F(ArtikelSet, SetsInACircleAreLeftUnexpandedInsteadOfLoopingForever)
{
    MMDTABLE sets = StructTable(u"ArtikelSetGruppen");
    SetLines(sets, u"P", {{1, u"Q", 0, 0, 0, 0}, {1, u"A", 0, 0, 0, 0}});
    SetLines(sets, u"Q", {{2, u"P", 0, 0, 0, 0}});
    SetLines(sets, u"SELF", {{1, u"SELF", 0, 0, 0, 0}});
    SetLines(sets, u"OK", {{1, u"B", 0, 0, 0, 0}});
    CArtikelSetList list;
    list.AddArticle(1, H(u"P"), 0);
    list.AddArticle(1, H(u"SELF"), 0);
    list.AddArticle(3, H(u"OK"), 0);
    MmdExpandArticleSets(&list);
    EXPECT_EQ(Dump(list), "P x1, SELF x1, B x3");
}

TEST_F(ArtikelSet, ListOperations)
{
    MMDHANDLE a = H(u"A"), b = H(u"B"), c = H(u"C");
    CArtikelSetList list;
    list.Add(a, 1, 1);
    list.AddArticle(2, a, 0);                     // merged: same article, not fixed
    list.AddArticle(1, b, ASF_FIXED);             // a fixed item is never merged into
    list.AddArticle(1, b, 0);
    EXPECT_EQ(Dump(list), "A x3, B x1, B x1");
    EXPECT_EQ(list.FindArticle(a)->m_dwFlags, ASF_DEFAULT);
    EXPECT_FLOAT_EQ(list.GetTotalQuantity(), 5);

    CArtikelSetList other;
    other.AddArticle(4, a, ASF_DEFAULT); // same article and flags: added
    other.AddArticle(1, c, 0);
    list.Merge(other);
    EXPECT_EQ(Dump(list), "A x7, B x1, B x1, C x1");
    list.Merge(list); // merging with itself doubles
    EXPECT_EQ(Dump(list), "A x14, B x2, B x2, C x2");

    CArtikelSetList copy;
    copy = list;
    copy.m_bValid = 0;
    list.RemoveList(other); // first item of each article
    EXPECT_EQ(Dump(list), "B x2, B x2");
    EXPECT_EQ(Dump(copy), "A x14, B x2, B x2, C x2");

    MMDTABLE t = MmdCreateTable(nullptr, u"Keys", MK_VOID, 1);
    MmdAddKey(t, c);
    copy.FilterByTable(t);
    EXPECT_EQ(Dump(copy), "C x2");
    copy.m_pTable = t;
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.m_pTable, nullptr);
}

TEST_F(ArtikelSet, LevelRangeSkipsOwnLevelLinesAndTruncatesFloatLevels)
{
    MMDTABLE sets = StructTable(u"ArtikelSetGruppen");
    SetLines(sets, u"ZERO", {{1, u"A", 0, 0, 0, 0}, {1, u"B", 0, 0, 0, 0}});
    SetLines(sets, u"S", {{1, u"A", 0, 3, 0, 0}, {1, u"B", 0, 7, 0, 0}, {1, u"C", 0, 12, 0, ASL_OWNLEVEL}});
    CArtikelSetList list;
    EXPECT_EQ(list.GetMaxLevel(), 0) << "no table";
    list.m_pTable = sets;
    list.m_hSetArticle = H(u"ZERO");
    EXPECT_EQ(list.GetMinLevel(), INT_MAX);
    EXPECT_EQ(list.GetMaxLevel(), 0);
    list.m_hSetArticle = H(u"S");
    EXPECT_EQ(list.GetMinLevel(), 3);
    EXPECT_EQ(list.GetMaxLevel(), 7);
    list.m_hSetArticle = 0; // every key of the table
    EXPECT_EQ(list.GetMaxLevel(), 7);

    MMDTABLE floats = StructTable(u"FloatSets", true);
    MMDHANDLE f = H(u"F");
    MmdSetFloat(1, floats, f, 0, 0);
    MmdSetValue(H(u"A"), floats, f, 0, 1);
    MmdSetFloat(2.9, floats, f, 0, 3);
    MmdSetValue(ASL_OWNLEVEL, floats, f, 0, 5); // not read beside a Float level
    CArtikelSetList fl;
    fl.m_pTable = floats;
    EXPECT_EQ(fl.GetMaxLevel(), 2);
    EXPECT_EQ(fl.GetMinLevel(), 2);
}

// A set table of a set group: a radiator valve set whose valve (group 1) comes in three sizes by level, a
// holder (group 2) valid at every level, a sealing line of its own, and an article added by the user earlier.
class ArtikelSetChoice : public ArtikelSet
{
protected:
    MMDTABLE Fixture()
    {
        MMDTABLE t = StructTable(u"Ventilset");
        Article(t, u"V15", 1, 1, 0, 1, 10);
        Article(t, u"V20", 1, 1, 0, 2, 11, ASL_DEFAULT);
        Article(t, u"V25", 1, 1, 0, 3, 12);
        Article(t, u"HALTER", 2, 2, 0, 0, 5);
        Article(t, u"DICHT", 4, 0, 0, 0, 20);
        Article(t, u"EXTRA", 1, 0, ASF_OUTSIDEGROUPS, 0, 30);
        return t;
    }
    std::string Groups(const CMatArtikelSet& s)
    {
        std::string out;
        for (const auto& g : s.m_groups) {
            out += "[";
            for (size_t i = 0; i < g.lines.size(); ++i)
                out += (i ? " " : "") + std::string(int(i) == g.current ? "*" : "") + N(g.lines[i].m_hArtikel);
            out += "]";
        }
        for (const auto& l : s.m_outside)
            out += " +" + N(l.m_hArtikel);
        return out;
    }
};

TEST_F(ArtikelSetChoice, AlternativesAreChosenByLevel)
{
    MMDTABLE t = Fixture();
    const struct
    {
        int level, level2;
        const char* groups;
        int chosen;
    } cases[] = {
        {1, 0, "[*HALTER][*V15][*DICHT] +EXTRA", 1},
        {2, 0, "[*HALTER][*V20][*DICHT] +EXTRA", 2}, // V20 is the default line at level 2
        {9, 0, "[*HALTER][*V25][*DICHT] +EXTRA", 3}, // clamped to the highest level
        {0, 0, "[*HALTER][*V15][*DICHT] +EXTRA", 1}, // and to the lowest
        {1, 3, "[*HALTER][*V15 V20 V25][*DICHT] +EXTRA", 1}, // a range offers all sizes as alternatives
        {2, 150, "[*HALTER][*V20][*DICHT] +EXTRA", 2},       // 100 and above: the level itself
    };
    for (const auto& c : cases) {
        CMatArtikelSet s;
        s.Build(t, 0, c.level, c.level2);
        EXPECT_EQ(Groups(s), c.groups) << c.level << "/" << c.level2;
        EXPECT_EQ(s.m_nLevel, c.chosen);
    }

    CMatArtikelSet s;
    s.Build(t, 0, 2, 0);
    EXPECT_EQ(s.m_groups[1].lines[0].m_dwFlags & ASF_DEFAULT, ASF_DEFAULT);
    // The list that goes back to the caller: each group's current line, then the lines outside.
    CArtikelSetList out;
    s.AppendTo(out);
    EXPECT_EQ(Dump(out), "HALTER x2, V20 x1, DICHT x4, EXTRA x1");

    // Function 191: the alternatives of the group that holds the article.
    CArtikelSetList list;
    list.m_pTable = t;
    CDWordArray alt;
    MmdGetSetAlternatives(alt, &list, H(u"V15"));
    ASSERT_EQ(alt.GetSize(), 1) << "the level range 0..0 is the lowest level";
    EXPECT_EQ(alt[0], H(u"V15"));
    alt.RemoveAll();
    MmdGetSetAlternatives(alt, &list, H(u"NONE"));
    EXPECT_EQ(alt.GetSize(), 0);
}

TEST_F(ArtikelSetChoice, CallerItemsMergeAndCheckChoiceComparesWithTheFirstLines)
{
    MMDTABLE t = Fixture();
    CMatArtikelSet s;
    s.Build(t, 0, 1, 3);
    CArtikelSetList caller;
    caller.AddArticle(1, H(u"V25"), ASF_DEFAULT); // another alternative becomes current
    caller.AddArticle(2, H(u"HALTER"), 0);        // same quantity: valid stays
    EXPECT_EQ(s.m_bValid, 1);
    s.MergeCaller(caller);
    EXPECT_EQ(Groups(s), "[*HALTER][V15 V20 *V25][*DICHT] +EXTRA");
    EXPECT_EQ(s.m_bValid, 1);
    caller.AddArticle(5, H(u"DICHT"), 0);
    caller.AddArticle(1, H(u"NEU"), 0);
    s.MergeCaller(caller);
    EXPECT_EQ(s.m_bValid, 0);
    EXPECT_EQ(Groups(s), "[*HALTER][V15 V20 *V25][*DICHT] +EXTRA +NEU");
    EXPECT_EQ(s.RowLine(2)->m_dwFlags & ASF_CHANGED, ASF_CHANGED);
    EXPECT_FLOAT_EQ(s.RowLine(2)->m_fAnzahl, 5);
    EXPECT_FALSE(s.RemoveRow(1)) << "a group row is part of the set";
    EXPECT_TRUE(s.RemoveRow(4));
    EXPECT_EQ(Groups(s), "[*HALTER][V15 V20 *V25][*DICHT] +EXTRA");

    // Without a set article CheckChoice compares item i with the first line of group i.
    CArtikelSetList list;
    list.m_pTable = t;
    list.m_nMinLevel = list.m_nMaxLevel = 1;
    list.AddArticle(2, H(u"HALTER"), 0);
    list.AddArticle(1, H(u"V15"), 0);
    list.AddArticle(4, H(u"DICHT"), 0);
    list.m_bValid = 1;
    list.CheckChoice();
    EXPECT_EQ(list.m_bValid, 1);
    list.FindArticle(H(u"DICHT"))->m_fAnzahl = 3;
    list.CheckChoice();
    EXPECT_EQ(list.m_bValid, 0);
    list.FindArticle(H(u"DICHT"))->m_fAnzahl = 4;
    list.m_bValid = 1;
    list.AddArticle(1, H(u"NEU"), 0);
    list.CheckChoice();
    EXPECT_EQ(list.m_bValid, 0) << "more items than groups";
}

TEST_F(ArtikelSetChoice, LevelRangeKeepsTheUsersChoiceAndAdditions)
{
    CArtikelSetList list;
    EXPECT_EQ(MmdSetLevelRange(&list, 1, 1), 0) << "no set table";
    list.m_pTable = Fixture();
    EXPECT_EQ(MmdSetLevelRange(&list, 1, 3), 1) << "an empty list takes the set's choice";
    EXPECT_EQ(Dump(list), "HALTER x2, V15 x1, DICHT x4, EXTRA x1");
    EXPECT_EQ(list.m_bValid, 1);
    // The user picks the second valve size and adds an article.
    list.FindArticle(H(u"V15"))->m_hArtikel = H(u"V20");
    list.AddArticle(3, H(u"NEU"), 0);
    CArtikelSetList before = list;
    EXPECT_EQ(MmdSetLevelRange(&list, 1, 3), 0);
    EXPECT_EQ(Dump(list), Dump(before)) << "the list's own range changes nothing";
    EXPECT_EQ(MmdSetLevelRange(&list, 2, 3), 0);
    EXPECT_EQ(Dump(list), "HALTER x2, V25 x1, DICHT x4, EXTRA x1, NEU x3")
        << "the second line of the group is now V25; the addition stays";
    EXPECT_EQ(list.m_bValid, 0);
    EXPECT_EQ(list.m_nMinLevel, 2);
    EXPECT_EQ(MmdSetLevelRange(&list, 3, 3), 0);
    EXPECT_EQ(Dump(list), "HALTER x2, V25 x1, DICHT x4, EXTRA x1, NEU x3") << "a choice beyond the group: its first";
}

TEST_F(ArtikelSet, SetArticleChoiceMergesAndTellsWhatChanged)
{
    MMDTABLE sets = StructTable(u"ArtikelSetGruppen");
    SetLines(sets, u"S", {{3, u"A", 0, 0, 0, 0}, {1, u"B", ASF_DEFAULT, 0, 0, 0}});
    CArtikelSetList list;
    list.m_pTable = sets;
    list.AddArticle(1, H(u"A"), 0);
    list.AddArticle(2, H(u"X"), 0);
    list.MergeSet(H(u"S"));
    EXPECT_EQ(Dump(list), "A x4, B x1, X x2");
    EXPECT_EQ(list.FindArticle(H(u"A"))->m_dwFlags, ASF_CHANGED);
    EXPECT_EQ(list.FindArticle(H(u"X"))->m_dwFlags, ASF_NOTCHOSEN);
    EXPECT_EQ(list.m_bValid, 0);

    // RefreshChoice leaves what the user has beyond the set's lines; DropEmpty removes what is left at 0.
    list.DropEmpty();
    EXPECT_EQ(Dump(list), "A x1, X x2");
    EXPECT_EQ(list.FindArticle(H(u"A"))->m_dwFlags, ASF_CHANGED);
    EXPECT_EQ(list.FindArticle(H(u"X"))->m_dwFlags, ASF_NOTCHOSEN);

    CArtikelSetList exact;
    exact.m_pTable = sets;
    exact.MergeSet(H(u"S"));
    EXPECT_EQ(exact.m_bValid, 1);
    exact.CheckChoice();
    EXPECT_EQ(exact.m_bValid, 1);
    exact.FindArticle(H(u"B"))->m_dwFlags &= ~ASF_DEFAULT;
    exact.CheckChoice();
    EXPECT_EQ(exact.m_bValid, 0) << "the default mark differs from the line's";
    exact.FindArticle(H(u"B"))->m_dwFlags |= ASF_DEFAULT;
    exact.FindArticle(H(u"A"))->m_fAnzahl = 9;
    exact.CheckChoice();
    EXPECT_EQ(exact.m_bValid, 0);
    EXPECT_EQ(exact.FindArticle(H(u"A"))->m_dwFlags & ASF_CHANGED, ASF_CHANGED);

    CString text;
    MMDTABLE kurz = nullptr;
    MmdOpenTable(kurz, nullptr, u"KurzText");
    MmdSetString(u"Set text", kurz, H(u"S"), 0, 0);
    EXPECT_EQ(MmdGetSetItemText(&exact, text), MMD_OK);
    EXPECT_EQ(text.ToUtf8(), "Set text");
}

TEST_F(ArtikelSet, VariantFormGroupsRowsAndChooseLevel)
{
    MMDTABLE kurz = nullptr;
    MmdOpenTable(kurz, nullptr, u"KurzText");
    for (const char16_t* a : {u"R10", u"R20", u"R30", u"K1", u"K2", u"L0", u"L2", u"L3"})
        MmdSetString((std::u16string(u"Text ") + a).c_str(), kurz, H(a), 0, 0);
    MMDTABLE t = StructTable(u"Varianten");
    // Group list (low bits 1..15): sizes of one valve by level; second list (high bits only); lines.
    Article(t, u"R20", 1, 2, 0, 2, 1);
    Article(t, u"R10", 1, 1, 0, 1, 1);
    Article(t, u"R30", 1, 3, 0, 3, 1);
    Article(t, u"K1", 2, 0x10, 0, 0, 2);
    Article(t, u"K2", 2, 0x20, 0, 0, 3);
    Article(t, u"L0", 5, 0, 0, 0, 4);
    Article(t, u"L2", 1, 0, 0, 2, 5);
    Article(t, u"L3", 1, 0, 0, 3, 6);

    CMatArtikelSet2 form;
    form.m_pTable = t;
    form.Build(t, 0, nullptr);
    ASSERT_EQ(form.m_groupList.size(), 3u);
    EXPECT_EQ(N(form.m_groupList[0].m_hArtikel), "R10") << "sorted by the low bits of the group";
    EXPECT_EQ(N(form.m_groupList[2].m_hArtikel), "R30");
    // Without a caller's list every grouped entry starts fixed; the first of the group list is chosen.
    EXPECT_FALSE(form.m_groupList[0].m_dwFlags & ASF_FIXED);
    EXPECT_TRUE(form.m_groupList[1].m_dwFlags & ASF_FIXED);
    EXPECT_TRUE(form.m_secondList[0].m_dwFlags & ASF_FIXED);
    EXPECT_EQ(form.RowCount(), 2 + 3);
    CString text;
    form.RowText(text, 0);
    EXPECT_EQ(text.ToUtf8(), "Text R10");
    form.m_fLevel = 2;
    form.RowText(text, 0);
    EXPECT_EQ(text.ToUtf8(), "Text R10|Text R10|Text R20") << "unmarked entries and those of level 0 or 2";
    EXPECT_EQ(N(form.RowEntry(2, 0)->m_hArtikel), "L0");
    EXPECT_EQ(form.RowEntry(2, 1), nullptr);
    EXPECT_EQ(form.RowEntry(9, 0), nullptr);

    form.ApplyLevel(nullptr);
    EXPECT_TRUE(form.m_groupList[0].m_dwFlags & ASF_FIXED);
    EXPECT_FALSE(form.m_groupList[1].m_dwFlags & ASF_FIXED) << "the entry of the same order at level 2";
    EXPECT_FALSE(form.m_lines[1].m_dwFlags & ASF_FIXED);
    EXPECT_TRUE(form.m_lines[2].m_dwFlags & ASF_FIXED);

    // The callback sees the lines without group as an article list and may change them.
    form.ApplyLevel([](CArtikelSetList* lines) {
        lines->GetHead()->m_fAnzahl = 0;
        lines->GetHead()->m_dwFlags |= ASF_NOEDIT;
    });
    EXPECT_TRUE(form.m_lines[0].m_dwFlags & ASF_FIXED) << "a no-edit line with quantity 0 drops out";
    EXPECT_TRUE(form.IsEmpty());

    // ChooseLevel on a list: group 1 of the group list, the second list and the lines, at the level chosen.
    CArtikelSetList list;
    list.m_pTable = t;
    list.ChooseLevel(1);
    EXPECT_EQ(Dump(list), "R10 x1, L0 x5");
    list.ChooseLevel(7);
    EXPECT_FLOAT_EQ(list.m_fLevel, 3) << "clamped to the highest level";
    EXPECT_EQ(Dump(list), "L0 x5, L3 x1");
}

TEST_F(ArtikelSet, SetLevelTakesTheKeyOfTheSameGroupAndOrderAtTheLevel)
{
    MMDTABLE t = StructTable(u"Groessen");
    Article(t, u"G1", 1, 7, 0, 1, 3);
    Article(t, u"G2", 2, 7, 0, 1, 3);
    Article(t, u"G2", 2.5, 7, 0, 2, 3);
    Article(t, u"OTHER", 9, 8, 0, 2, 3);
    CArtikelSetList list;
    list.m_pTable = t;
    list.AddArticle(1, H(u"G1"), 0);
    EXPECT_EQ(list.SetLevel(2), MMD_OK);
    EXPECT_EQ(Dump(list), "G2 x2.5");
    EXPECT_FLOAT_EQ(list.m_fLevel, 2);
    EXPECT_EQ(list.m_dwLevelWords[1], 0x41400000u);
}

TEST_F(ArtikelSet, EveryOrdinalOfTheFamilyServes)
{
    for (int ord : {18, 26, 33, 64, 70, 71, 72, 75, 76, 77, 78, 79, 85, 88, 96, 97, 99, 103, 104, 105, 111, 112, 117,
                    118, 119, 153, 157, 158, 179, 191, 205, 206})
        EXPECT_TRUE(MmdIsAvailable(ord)) << ord;
    // The list's methods bound by number work on a list object.
    alignas(CArtikelSetList) unsigned char memory[sizeof(CArtikelSetList)];
    reinterpret_cast<void (*)(void*)>(MmdGetProcByOrdinal(70))(memory);
    auto* list = reinterpret_cast<CArtikelSetList*>(memory);
    reinterpret_cast<CArtikelSetItem* (*)(CArtikelSetList*, float, MMDHANDLE, DWORD)>(MmdGetProcByOrdinal(99))(
        list, 2.5f, H(u"A"), 0);
    EXPECT_FLOAT_EQ(reinterpret_cast<float (*)(CArtikelSetList*)>(MmdGetProcByOrdinal(118))(list), 2.5f);
    reinterpret_cast<void (*)(CArtikelSetList*)>(MmdGetProcByOrdinal(71))(list);
}

} // namespace
