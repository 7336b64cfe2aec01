// The level functions of article lists: a new level range for an expanded set, a level applied to a list.
#include "MatTestSupport.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdSetLevels.h"

namespace {

class SetLevels : public MatStoreTest
{
protected:
    void SetUp() override
    {
        MatStoreTest::SetUp();
        NewSet();
        MmdCreateTable(nullptr, u"KurzText", MK_STRING, 1);
        table = StructTable(u"Set");
        // Group 1: a pipe for level 1, its thicker variant (same order number) for level 2; group 2: a valve
        // with an alternative at every level; a fitting at level 2 only.
        Line(u"PIPE1", 2, 1, ASF_DEFAULT, 1, 1);
        Line(u"PIPE2", 3, 1, 0, 2, 1);
        Line(u"VALVE", 1, 2, ASF_DEFAULT, 0, 2);
        Line(u"VALVE-B", 1, 2, 0, 0, 3);
        Line(u"ELBOW", 4, 3, ASF_DEFAULT, 2, 4);
    }
    static MMDTABLE StructTable(const char16_t* name)
    {
        MMDTABLE t = MmdCreateTable(nullptr, name, MK_STRUCT, 1);
        const DWORD def[] = {6, MK_FLOAT, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER, MK_INTEGER};
        MmdSetTableStruct(t, def);
        return t;
    }
    MMDHANDLE H(const char16_t* name)
    {
        MMDHANDLE h = MmdFindHandle(name);
        return h ? h : MmdCreateHandle(name);
    }
    void Line(const char16_t* article, float qty, DWORD group, DWORD flags, int level, int order,
              MMDTABLE in = nullptr)
    {
        MMDTABLE table = in ? in : this->table;
        const MMDHANDLE key = H(article);
        MmdSetFloat(qty, table, key, 0, 0);
        MmdSetValue(group, table, key, 0, 1);
        MmdSetValue(flags, table, key, 0, 2);
        MmdSetValue(static_cast<DWORD>(level), table, key, 0, 3);
        MmdSetValue(static_cast<DWORD>(order), table, key, 0, 4);
        MmdSetValue(0, table, key, 0, 5);
    }
    static std::string Dump(const CArtikelSetList& list)
    {
        std::string out;
        for (CArtikelSetItem* item : list.Items())
            out += CString(MmdGetHandleName(item->m_hArtikel)).ToUtf8() + " x" +
                   std::to_string(static_cast<int>(item->m_fAnzahl)) + "; ";
        return out;
    }
    MMDTABLE table = nullptr;
};

TEST_F(SetLevels, ANewLevelRangeKeepsTheChosenAlternativesAndTheAddedArticles)
{
    ASSERT_TRUE(MmdIsAvailable(111) && MmdIsAvailable(78));
    CArtikelSetList list;
    list.m_pTable = table;
    // Empty: filled for the range, valid.
    EXPECT_EQ(MmdSetLevelRange(&list, 1, 1), 1);
    EXPECT_EQ(Dump(list), "PIPE1 x2; VALVE x1; ");
    EXPECT_EQ(list.m_bValid, 1);
    // Its own range: nothing to do.
    EXPECT_EQ(MmdSetLevelRange(&list, 1, 1), 0);
    EXPECT_EQ(Dump(list), "PIPE1 x2; VALVE x1; ");
    // The user took the other valve and added an article; level 2: the pipe of level 2, the elbow, and both
    // choices of the user.
    CMatArtikelSet choice;
    choice.Build(table, 0, 1, 1);
    choice.m_groups[1].current = 1;
    choice.AddArticle(H(u"EXTRA"), 5)->m_dwFlags |= ASF_NOTCHOSEN;
    list.RemoveAll();
    choice.AppendTo(list);
    EXPECT_EQ(MmdSetLevelRange(&list, 2, 2), 0);
    EXPECT_EQ(Dump(list), "PIPE2 x3; VALVE-B x1; ELBOW x4; EXTRA x5; ");
    EXPECT_EQ(list.m_bValid, 0);
    // Without a set table nothing happens.
    CArtikelSetList none;
    EXPECT_EQ(MmdSetLevelRange(&none, 1, 2), 0);
}

TEST_F(SetLevels, AnAppliedLevelTakesTheVariantsAndAppendsWhatTheLevelAdds)
{
    // Lines without a group: the pipe has a variant for level 2 (same order number), the elbow is of level 2.
    MMDTABLE lines = StructTable(u"Lines");
    Line(u"PIPE1", 2, 0, 0, 1, 1, lines);
    Line(u"PIPE2", 3, 0, 0, 2, 1, lines);
    Line(u"VALVE", 1, 0, 0, 0, 2, lines);
    Line(u"VALVE-B", 1, 0, 0, 0, 3, lines);
    Line(u"ELBOW", 4, 0, 0, 2, 4, lines);
    CArtikelSetList list;
    list.m_pTable = lines;
    list.AddArticle(2, H(u"PIPE1"), ASF_FIXED);
    list.AddArticle(1, H(u"VALVE"), ASF_FIXED);
    EXPECT_EQ(MmdApplySetLevel(&list, 2), 0);
    EXPECT_EQ(Dump(list), "PIPE2 x3; VALVE x1; VALVE-B x1; ELBOW x4; ");
    EXPECT_FLOAT_EQ(list.m_fLevel, 2);
    for (CArtikelSetItem* item : list.Items())
        EXPECT_EQ(item->m_dwFlags & ASF_FIXED, 0u);
    // Only a structure table has levels.
    CArtikelSetList other;
    other.m_pTable = MmdCreateTable(nullptr, u"Plain", MK_HANDLE, 1);
    other.AddArticle(1, H(u"PIPE1"), 0);
    EXPECT_EQ(MmdApplySetLevel(&other, 2), 0);
    EXPECT_EQ(Dump(other), "PIPE1 x1; ");
}

} // namespace
