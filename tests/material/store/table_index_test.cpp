// Keys of a table found through its open hash: the first pair of a key read twice wins, removal and growth keep
// every key found, and a table read in list form is hashed once it grows (unless flagged as a list).
#include <random>
#include <vector>

#include "MatTestSupport.h"

namespace {

using TableIndex = MatStoreTest;

// In both forms, and with the key of the step before taken again half of the time (as an import writes one key's
// cells one after the other), so that a key found last and then removed, or read twice, is never found stale.
TEST_F(TableIndex, KeysAreFoundLikeAWalkOfThePairs)
{
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list form" : "hashed");
        CMatDatenSatz* set = NewSet();
        auto* t = static_cast<CMatTable*>(set->CreateTable(nullptr, CString(u"T"), MK_INTEGER, 1));
        if (list)
            t->m_dwFlags |= MTF_LISTFORM;
        t->ChooseFormFor(list ? 10 : 1000);
        ASSERT_EQ(t->IsListForm(), list);
        const DWORD serials = list ? 300 : 9000;
        std::mt19937 rng(7);
        DWORD key = 0;
        for (int i = 0; i < (list ? 6000 : 30000); ++i) {
            if (!key || rng() % 2)
                key = MmdMakeHandle(0, 1 + rng() % serials);
            if (rng() % 5 == 0) {
                t->RemoveKey(key);
            } else if (rng() % 3 == 0) {
                t->AppendPair(key, static_cast<DWORD>(i)); // as a file holding a key twice is read
            } else if (rng() % 4 == 0) {
                t->AddKey(key);
            } else {
                t->SetValue(key, 0, 0, static_cast<uintptr_t>(i));
            }
        }
        EXPECT_EQ(t->IsListForm(), list);
        for (DWORD serial = 1; serial <= serials; ++serial) {
            const DWORD key = MmdMakeHandle(0, serial);
            const CMatTable::CValHolder* first = nullptr;
            for (size_t i = 0; i < t->PairCount() && !first; ++i)
                if (t->At(i)->key == key)
                    first = t->At(i);
            uintptr_t v = 0;
            ASSERT_EQ(t->GetValue(key, 0, 0, v) == MMD_OK, first != nullptr) << serial;
            if (first) {
                EXPECT_EQ(v, first->value) << serial;
            }
        }
    }
}

// A key read twice with another between: once the other is removed, the key still finds its first pair.
TEST_F(TableIndex, RemovingThePairBetweenAKeysTwoPairsKeepsItsFirst)
{
    for (const size_t keys : {size_t(10), size_t(1000)}) {
        CMatDatenSatz* set = NewSet();
        auto* t = static_cast<CMatTable*>(set->CreateTable(nullptr, CString(u"T"), MK_INTEGER, 1));
        t->ChooseFormFor(keys);
        const DWORD a = MmdMakeHandle(0, 1), c = MmdMakeHandle(0, 2);
        t->AppendPair(a, 1);
        t->AppendPair(c, 3);
        t->AppendPair(a, 2);
        uintptr_t v = 0;
        ASSERT_EQ(t->GetValue(a, 0, 0, v), MMD_OK);
        EXPECT_EQ(v, 1u);
        ASSERT_EQ(t->RemoveKey(c), MMD_OK);
        ASSERT_EQ(t->GetValue(a, 0, 0, v), MMD_OK);
        EXPECT_EQ(v, 1u) << keys;
    }
}

TEST_F(TableIndex, ListFormGivesWayToTheHashWhenATableGrows)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    MMDTABLE plain = MmdCreateTable(nullptr, u"Plain", MK_INTEGER, 1);
    MMDTABLE flagged = MmdCreateTable(nullptr, u"Flagged", MK_INTEGER, 1);
    MmdSetTableFlags(flagged, MTF_LISTFORM, 0);
    std::vector<MMDHANDLE> keys;
    for (int i = 0; i < 300; ++i)
        keys.push_back(MmdCreateHandle(CString::Formatted(u"k%d", i)));
    for (int i = 0; i < 10; ++i) {
        MmdSetInt(i, plain, keys[i], 0, 0);
        MmdSetInt(i, flagged, keys[i], 0, 0);
    }
    ASSERT_TRUE(set->SaveFile(CString(dir + "/s.mmd")));
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(dir + "/s.mmd"));
    ASSERT_EQ(MmdOpenTable(plain, nullptr, u"Plain"), MMD_OK);
    ASSERT_EQ(MmdOpenTable(flagged, nullptr, u"Flagged"), MMD_OK);
    MmdKeyed(plain)->EnsureRead();
    ASSERT_TRUE(MmdKeyed(plain)->IsListForm());
    for (int i = 10; i < 300; ++i) {
        MMDHANDLE k = MmdFindHandle(CString::Formatted(u"k%d", i));
        MmdSetInt(i, plain, k, 0, 0);
        MmdSetInt(i, flagged, k, 0, 0);
    }
    EXPECT_FALSE(MmdKeyed(plain)->IsListForm());
    EXPECT_TRUE(MmdKeyed(flagged)->IsListForm());
    for (int i = 0; i < 300; i += 37) {
        int a = -1, b = -1;
        MMDHANDLE k = MmdFindHandle(CString::Formatted(u"k%d", i));
        EXPECT_EQ(MmdGetInt(a, plain, k, 0, 0), MMD_OK);
        EXPECT_EQ(MmdGetInt(b, flagged, k, 0, 0), MMD_OK);
        EXPECT_EQ(a, i);
        EXPECT_EQ(b, i);
    }
}

} // namespace
