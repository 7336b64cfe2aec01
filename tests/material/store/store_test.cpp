// Data-set store: handles and slots, cells of every kind, the arena and the table path lookup.
#include <cstring>

#include "MatTestSupport.h"
#include "material/store/MmdOrdinals.h"

namespace {

using Store = MatStoreTest;

// A handle carries its set's slot number plus one in the top byte and a serial in the low 24 bits;
// the first set's serials start at 2, so A is 0x1000002.
TEST_F(Store, HandlesCarryTheSlotAndCountFromTwo)
{
    NewSet();
    EXPECT_EQ(MmdCreateHandle(u"A"), 0x1000002u);
    // Leading blanks are dropped from a name, so B is found under its bare name, and a name of
    // blanks only gets handle 0.
    EXPECT_EQ(MmdCreateHandle(u"  B"), 0x1000003u);
    EXPECT_EQ(MmdCreateHandle(u"   "), 0u);
    EXPECT_EQ(MmdFindHandle(u"B"), 0x1000003u);
    EXPECT_EQ(MmdFindHandle(u"b"), 0u) << "names are exact";
    EXPECT_STREQ(reinterpret_cast<const char*>(CString(MmdGetHandleName(0x1000002u)).ToUtf8().c_str()), "A");

    // A second set lives in slot 1; a handle of it makes it current even when the call then fails.
    CMatDatenSatz* second = NewSet("TWO");
    MMDHANDLE h = MmdCreateHandle(u"X");
    EXPECT_EQ(h >> 24, 2u);
    // Making slot 0 current again lets the next calls show a switch driven by the handle's slot.
    CMatLibrary::Instance().MakeCurrent(CMatLibrary::Instance().SetAt(0));
    DWORD v = 0;
    EXPECT_EQ(MmdGetValue(v, nullptr, h, 0, 0), MMD_E_NOTABLE);
    MMDHANDLE ds = 0;
    EXPECT_EQ(MmdSelectDataSet(ds, h), MMD_OK);
    EXPECT_EQ(MmdCurrentSet(), second);
    // The data-set handle keeps only the top byte: slot 1 gives 0x2000000.
    EXPECT_EQ(ds, 0x2000000u);
    // Values naming no slot leave the current set alone.
    EXPECT_EQ(MmdSelectDataSet(ds, 0x00FFFFFF), MMD_E_NODATASET);
    EXPECT_EQ(MmdSelectDataSet(ds, 0x09000001), MMD_E_NODATASET);
    EXPECT_EQ(MmdCurrentSet(), second);
}

// The serial may reach MMD_MAX_SERIAL itself but not go past it; once it is used up, new handles
// and new tables are refused, and nothing is registered under the rejected name.
TEST_F(Store, SerialsAndSlotsAtTheirLimitsAreRefused)
{
    CMatDatenSatz* set = NewSet();
    set->m_dwHandleCounter = MmdMakeHandle(0, MMD_MAX_SERIAL - 1);
    EXPECT_EQ(MmdCreateHandle(u"last"), MmdMakeHandle(0, MMD_MAX_SERIAL));
    EXPECT_EQ(MmdCreateHandle(u"one too many"), 0u);
    EXPECT_EQ(MmdFindHandle(u"one too many"), 0u);
    EXPECT_EQ(MmdCreateTable(nullptr, u"T", MK_STRING, 1), nullptr);

    // Slots are added up to MMD_MAX_SLOTS, which the count below pins at 255; index 254 gets top
    // byte 0xFF, the largest a handle can carry.
    while (CMatLibrary::Instance().SlotCount() < MMD_MAX_SLOTS)
        ASSERT_NE(CMatLibrary::Instance().AddSlot(), nullptr);
    EXPECT_EQ(CMatLibrary::Instance().AddSlot(), nullptr);
    EXPECT_EQ(CMatLibrary::Instance().SlotCount(), 255);
    EXPECT_EQ(CMatLibrary::Instance().SetAt(254)->DataSetHandle(), 0xFF000000u);
}

TEST_F(Store, CellsOfEveryKind)
{
    NewSet();
    MMDHANDLE k = MmdCreateHandle(u"K"), absent = MmdCreateHandle(u"absent");

    MMDTABLE str = MmdCreateTable(nullptr, u"Str", MK_STRING, 1);
    ASSERT_EQ(MmdSetString(u"long text", str, k, 0, 0), MMD_OK);
    // PoolSize counts string pool entries, which shows whether a write reused its entry.
    size_t pool = MmdCurrentSet()->PoolSize();
    ASSERT_EQ(MmdSetString(u"short", str, k, 0, 0), MMD_OK);
    EXPECT_EQ(MmdCurrentSet()->PoolSize(), pool) << "a shorter text is written in place";
    ASSERT_EQ(MmdSetString(u"a longer text than before", str, k, 0, 0), MMD_OK);
    EXPECT_EQ(MmdCurrentSet()->PoolSize(), pool + 1) << "a longer text gets a new pool entry";
    CString text(u"unchanged");
    EXPECT_EQ(MmdGetString(text, str, k, 0, 0), MMD_OK);
    EXPECT_EQ(text, u"a longer text than before");
    text = u"unchanged";
    EXPECT_EQ(MmdGetString(text, str, absent, 0, 0), MMD_E_NOKEY) << "a missing record is reported";
    EXPECT_EQ(text, u"unchanged");
    EXPECT_EQ(MmdGetString(text, str, k, 1, 0), MMD_E_INDEX);

    MMDTABLE price = MmdCreateTable(nullptr, u"Preis", MK_FLOAT, 2);
    // The table holds 2 entries per key, so indices 0 and 1 are valid and 2 is refused; the unset
    // index 0 reads back as 0.0.
    ASSERT_EQ(MmdSetFloat(0.1, price, k, 1, 0), MMD_OK);
    double d = 0;
    EXPECT_EQ(MmdGetFloat(d, price, k, 1, 0), MMD_OK);
    EXPECT_EQ(d, 0.1) << "the single-precision error is rounded away";
    EXPECT_EQ(MmdGetFloat(d, price, k, 0, 0), MMD_OK);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(MmdSetFloat(1, price, k, 2, 0), MMD_E_INDEX);

    MMDTABLE ints = MmdCreateTable(nullptr, u"Int", MK_INTEGER, 1);
    MmdSetInt(-5, ints, k, 0, 0);
    DWORD a = 0, b = 0;
    // Two exported entries are fetched by ordinal as raw function pointers; on an integer table
    // both must give the same status and the same bits, -5 read into a DWORD.
    auto getInt = reinterpret_cast<int (*)(DWORD&, MMDTABLE, MMDHANDLE, int, int)>(MmdGetProcByOrdinal(11));
    auto getVal = reinterpret_cast<int (*)(DWORD&, MMDTABLE, MMDHANDLE, int, int)>(MmdGetProcByOrdinal(30));
    EXPECT_EQ(getInt(a, ints, k, 0, 0), getVal(b, ints, k, 0, 0));
    EXPECT_EQ(static_cast<int>(a), -5);
    EXPECT_EQ(a, b);

    MMDTABLE st = MmdCreateTable(nullptr, u"S", MK_STRUCT, 1);
    // The definition is a field count followed by one kind per field.
    const DWORD def[] = {3, MSF_STRING, MSF_HANDLE, 2};
    MmdSetTableStruct(st, def);
    // Writing record 2 grows the cell to three records; unwritten fields read as 0, except the
    // handle field, which reports MMD_E_EMPTYHANDLE.
    ASSERT_EQ(MmdSetValue(42, st, k, 2, 2), MMD_OK);
    EXPECT_EQ(MmdGetStructRecordCount(st, k), 3) << "record 2 makes three records";
    EXPECT_EQ(MmdGetValue(a, st, k, 0, 2), MMD_OK);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(MmdGetValue(a, st, k, 0, 1), MMD_E_EMPTYHANDLE);
    EXPECT_EQ(MmdGetValue(a, st, k, 3, 2), MMD_E_INDEX);
    // Field 3 lies past the three defined fields, for reading and for writing alike.
    EXPECT_EQ(MmdGetValue(a, st, k, 0, 3), MMD_E_FIELD);
    EXPECT_EQ(MmdSetValue(1, st, k, 0, 3), MMD_E_FIELD);
    EXPECT_EQ(MmdGetValue(a, st, absent, 0, 0), MMD_E_NOKEY);
    MmdSetString(u"Rohr", st, k, 1, 0);
    EXPECT_EQ(MmdGetString(text, st, k, 1, 0), MMD_OK);
    EXPECT_EQ(text, u"Rohr");
    // Field 2 is not a string field, so a string read from it is a kind error.
    EXPECT_EQ(MmdGetString(text, st, k, 1, 2), MMD_E_KIND);

    MMDTABLE arr = MmdCreateTable(nullptr, u"A", MK_DWORDARRAY, 1);
    // An array table uses key 0; writing index 5 extends it to six entries, and index 6 is out of
    // range.
    MmdSetValue(7, arr, 0, 5, 0);
    EXPECT_EQ(MmdGetCount(arr, 0), 6);
    EXPECT_EQ(MmdGetValue(a, arr, 0, 5, 0), MMD_OK);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(MmdGetValue(a, arr, 0, 6, 0), MMD_E_INDEX);

    // A text-line table keeps its text under key 0, field 0; field 1 does not exist, and any other
    // key is reported as missing.
    MMDTABLE line = MmdCreateTable(nullptr, u"L", MK_STRLINE, 1);
    MmdSetString(u"a text table", line, 0, 0, 0);
    EXPECT_EQ(MmdGetString(text, line, 0, 0, 0), MMD_OK);
    EXPECT_EQ(text, u"a text table");
    EXPECT_EQ(MmdGetString(text, line, 0, 1, 0), MMD_E_FIELD);
    EXPECT_EQ(MmdGetValue(a, line, k, 0, 0), MMD_E_NOKEY) << "a text table is no keyed table";

    // A void table records only whether a key is present; a second removal reports the key absent,
    // and a null table is refused.
    MMDTABLE v = MmdCreateTable(nullptr, u"V", MK_VOID, 1);
    EXPECT_EQ(MmdAddKey(v, k), MMD_OK);
    EXPECT_EQ(MmdFindKey(v, k), MMD_OK);
    EXPECT_EQ(MmdRemoveKey(v, k), MMD_OK);
    EXPECT_EQ(MmdRemoveKey(v, k), MMD_E_NOKEY);
    EXPECT_EQ(MmdRemoveKey(nullptr, k), MMD_E_NOTABLE);
}

// Requests above a size limit get memory of their own, outside the blocks; a freed record is
// handed out again only for a request of exactly its size.
TEST_F(Store, ArenaGivesLargeBlocksTheirOwnMemoryAndReusesRecordsByExactSize)
{
    CMatArena arena;
    void* small = arena.Alloc(100, true);
    EXPECT_EQ(arena.BlockCount(), 1u);
    // 32769 bytes is just over 32 KB, so the request gets its own allocation and the block count
    // stays at 1; the memset shows the whole range is writable.
    void* large = arena.Alloc(32769, true);
    ASSERT_NE(large, nullptr) << "a large request is never refused";
    std::memset(large, 1, 32769);
    EXPECT_EQ(arena.LargeCount(), 1u);
    EXPECT_EQ(arena.BlockCount(), 1u);
    arena.Free(small, 100);
    EXPECT_NE(arena.Alloc(96, true), small) << "only a record of exactly that size is reused";
    EXPECT_EQ(arena.Alloc(100, true), small);
    // A block is full once its use would reach the limit.
    arena.Alloc(CMatArena::BlockLimit - 100, true);
    EXPECT_EQ(arena.BlockCount(), 2u);
    // Clear drops blocks, large allocations and free records alike.
    arena.Clear();
    EXPECT_EQ(arena.BlockCount() + arena.LargeCount() + arena.FreeCount(), 0u);

    // A structure cell of more than 32 KB (8,200 records of one field) is stored whole.
    NewSet();
    MMDTABLE st = MmdCreateTable(nullptr, u"S", MK_STRUCT, 1);
    const DWORD def[] = {1, 2};
    MmdSetTableStruct(st, def);
    MMDHANDLE k = MmdCreateHandle(u"K");
    // Record 8199 is the 8,200th, which takes the cell past 32 KB.
    ASSERT_EQ(MmdSetValue(99, st, k, 8199, 0), MMD_OK);
    DWORD v = 0;
    EXPECT_EQ(MmdGetValue(v, st, k, 8199, 0), MMD_OK);
    EXPECT_EQ(v, 99u);
}

// A path is dot-separated table names, optionally led by a set name and a backslash; case is
// ignored, an unknown middle part is passed over while an unknown last part fails, and hidden
// tables are not found.
TEST_F(Store, PathLookup)
{
    NewSet("HSID");
    MMDTABLE a = MmdCreateTable(nullptr, u"A", MK_VOID, 1);
    MMDTABLE b = MmdCreateTable(a, u"B", MK_VOID, 1);
    MMDTABLE hidden = MmdCreateTable(nullptr, u"H", MK_VOID, 1);
    MmdHideTable(hidden);
    struct Case
    {
        const char16_t* path;
        int status;
        MMDTABLE table;
    } cases[] = {
        {u"A.B", MMD_OK, b},           {u"a.b", MMD_OK, b},
        {u"A.X.B", MMD_OK, b},         {u"A.X", MMD_E_NOTABLE, nullptr},
        {u"", MMD_E_NOTABLE, nullptr}, {u"H", MMD_E_NOTABLE, nullptr},
        {u"HSID\\A.B", MMD_OK, b},     {u"NONE\\A", MMD_E_NOTLOADED, nullptr},
    };
    for (const Case& c : cases) {
        // The output starts non-null, so each failing case shows that the lookup writes nullptr.
        MMDTABLE t = reinterpret_cast<MMDTABLE>(1);
        EXPECT_EQ(MmdOpenTable(t, nullptr, c.path), c.status) << CString(c.path).ToUtf8();
        EXPECT_EQ(t, c.table) << CString(c.path).ToUtf8();
    }
    MMDTABLE t = nullptr;
    // Given a starting table, the path is looked up from that table.
    EXPECT_EQ(MmdOpenTable(t, a, u"B"), MMD_OK);
    EXPECT_EQ(t, b);
    // An alias stands for a path below the current result.
    MmdAddTableAlias(u"Alias", u"A.B");
    EXPECT_EQ(MmdOpenTable(t, nullptr, u"Alias"), MMD_OK);
    EXPECT_EQ(t, b);
    CString path;
    // The full path leads with the set name and a backslash.
    EXPECT_EQ(MmdGetTablePath(path, b), MMD_OK);
    EXPECT_EQ(path, u"HSID\\A.B");

    MmdUnloadAllDataSets();
    // With no set loaded, even a plain name reports MMD_E_NOTLOADED rather than MMD_E_NOTABLE.
    EXPECT_EQ(MmdOpenTable(t, nullptr, u"A"), MMD_E_NOTLOADED);
}

// The expected result for each asked name is the first sub-table that CompareNoCase finds equal,
// and FindSubTable must agree; the last three checks pin outcomes outright, so the test also fails
// if both sides are wrong together.
TEST_F(Store, SubTablesAreFoundByNameRegardlessOfCaseAsTextsCompareSo)
{
    // Names of ASCII letters, digits and signs, and names beyond ASCII that compare equal only through case
    // folding (the Kelvin sign is a "k", the long s an "s"): a sub-table is found exactly when the names compare
    // equal regardless of case.
    NewSet("HSID");
    MMDTABLE groups = MmdCreateTable(nullptr, u"Gruppen", MK_VOID, 1);
    // '[' and '{' differ by the same bit as 'A' and 'a' but are no case pair, so HWG_{ must not
    // match HWG_[.
    const char16_t* names[] = {u"HWG_AB1", u"HWG_ab2", u"HWG_\u00c4X", u"HWG_K", u"HWG_S", u"HWG_[", u"HWG_"};
    for (const char16_t* n : names)
        MmdCreateTable(groups, n, MK_VOID, 1);
    const char16_t* asked[] = {u"hwg_ab1", u"HWG_AB2", u"HWG_\u00e4x", u"hwg_\u212a", u"HWG_\u017f", u"HWG_{",
                               u"HWG_AB", u"HWG_AB1 ", u"HWG_\u00c4", u"hwg_", u"HWG_Ab3", u"HWG_\u00e5x"};
    for (const char16_t* a : asked) {
        const CString name(a);
        CMatTableBody* expected = nullptr;
        for (CMatTableBody* t : groups->m_subTables)
            if (!expected && t->GetName().CompareNoCase(name) == 0)
                expected = t;
        EXPECT_EQ(groups->FindSubTable(name, false), expected) << name.ToUtf8();
    }
    EXPECT_NE(groups->FindSubTable(CString(u"hwg_ab1"), false), nullptr);
    EXPECT_NE(groups->FindSubTable(CString(u"HWG_\u212a"), false), nullptr);
    EXPECT_EQ(groups->FindSubTable(CString(u"HWG_{"), false), nullptr);
}

// A deleted table drops out of path lookup until it is restored; deleting a key removes it from
// every table, nested ones included, and forgets its name.
TEST_F(Store, DeletedTablesComeBackAndKeysLeaveEveryTable)
{
    NewSet();
    MMDTABLE a = MmdCreateTable(nullptr, u"A", MK_INTEGER, 1);
    MMDTABLE b = MmdCreateTable(a, u"B", MK_STRING, 1);
    MMDHANDLE k = MmdCreateHandle(u"K");
    MmdSetInt(1, a, k, 0, 0);
    MmdSetString(u"x", b, k, 0, 0);
    EXPECT_EQ(MmdDeleteTable(b), MMD_OK);
    MMDTABLE t = nullptr;
    EXPECT_EQ(MmdOpenTable(t, nullptr, u"A.B"), MMD_E_NOTABLE);
    EXPECT_EQ(MmdRestoreTable(b), MMD_OK);
    EXPECT_EQ(MmdOpenTable(t, nullptr, u"A.B"), MMD_OK);
    MmdDeleteKey(k);
    EXPECT_EQ(MmdFindKey(a, k), MMD_E_NOKEY);
    EXPECT_EQ(MmdFindKey(b, k), MMD_E_NOKEY);
    EXPECT_EQ(MmdGetHandleName(k), nullptr);
}

// Parts are counted from 1 after splitting on the separator; for table Werte-Liste, part 0 gives
// Liste, and a missing part or a missing record gives empty text with MMD_OK.
TEST_F(Store, ValueTextParts)
{
    NewSet();
    MMDTABLE t = MmdCreateTable(nullptr, u"Werte-Liste", MK_STRING, 1);
    MMDHANDLE k = MmdCreateHandle(u"K"), n = MmdCreateHandle(u"N");
    MmdSetString(u"a;b;c", t, k, 0, 0);
    MmdSetString(u"12;x", t, n, 0, 0);
    CString text(u"?");
    struct Case
    {
        MMDHANDLE key;
        int part;
        const char16_t* text;
    } cases[] = {{k, 2, u"b"}, {k, 4, u""}, {k, 0, u"Liste"}, {MmdCreateHandle(u"missing"), 1, u""}};
    for (const Case& c : cases) {
        EXPECT_EQ(MmdGetValuesText(text, t, c.key, 0, c.part, ';'), MMD_OK);
        EXPECT_EQ(text, c.text);
    }
    int i = -1;
    EXPECT_EQ(MmdGetValuesInt(i, t, n, 0, 1, ';'), MMD_OK);
    EXPECT_EQ(i, 12);
    // In 12;x, part 2 is x, which has no number and gives 0.
    EXPECT_EQ(MmdGetValuesInt(i, t, n, 0, 2, ';'), MMD_OK);
    EXPECT_EQ(i, 0);
    double r = 1;
    MmdSetString(u" -3.25kg", t, n, 0, 0);
    // The leading blank and the trailing unit are skipped: " -3.25kg" reads as -3.25.
    EXPECT_EQ(MmdGetValuesReal(r, t, n, 0, 1, ';'), MMD_OK);
    EXPECT_EQ(r, -3.25);
    EXPECT_EQ(MmdGetValuesInt(i, nullptr, n, 0, 1, ';'), MMD_E_NOTABLE);
    EXPECT_EQ(i, 0);
}

// The table lists 198 entries; ordinals 32 and 225 bind nothing, and the pairs 35 and 58 and 93
// and 165 each bind one function.
TEST_F(Store, OrdinalTable)
{
    std::vector<MmdOrdinalEntry> table = MmdOrdinalTable();
    EXPECT_EQ(table.size(), 198u);
    EXPECT_EQ(MmdGetProcByOrdinal(32), nullptr);
    EXPECT_EQ(MmdGetProcByOrdinal(225), nullptr);
    EXPECT_EQ(MmdGetProcByOrdinal(35), MmdGetProcByOrdinal(58));
    EXPECT_EQ(MmdGetProcByOrdinal(93), MmdGetProcByOrdinal(165));
    // Every exported ordinal binds to something; one this build does not carry answers with the stub's status.
    for (const MmdOrdinalEntry& e : table) {
        ASSERT_NE(MmdGetProcByOrdinal(e.ordinal), nullptr) << e.ordinal;
        EXPECT_STRNE(e.name, "") << e.ordinal;
        if (!MmdIsAvailable(e.ordinal)) {
            EXPECT_EQ(reinterpret_cast<int (*)()>(MmdGetProcByOrdinal(e.ordinal))(), MMD_E_NOTAVAILABLE);
        }
    }
}

// Only active sets are counted: index 1 skips the switched-off S1 and gives S2 in slot 2,
// 0x3000000, and index 2 is past the last active set, so it gives 0.
TEST_F(Store, SwitchedOffSetsAreSkippedWhenCounting)
{
    NewSet("S0");
    NewSet("S1")->m_nActive = 0;
    NewSet("S2");
    EXPECT_EQ(MmdGetDataSet(0), 0x1000000u);
    EXPECT_EQ(MmdGetDataSet(1), 0x3000000u);
    EXPECT_EQ(MmdGetDataSet(2), 0u);
}

} // namespace
