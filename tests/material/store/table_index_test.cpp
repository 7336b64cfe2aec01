// Keys of a table found through its open hash: the first pair of a key read twice wins, removal and growth keep
// every key found, and a table read in list form is hashed once it grows (unless flagged as a list).
#include <random>
#include <vector>

#include "MatTestSupport.h"

namespace {

using TableIndex = MatStoreTest;

TEST_F(TableIndex, KeysAreFoundLikeAWalkOfThePairs)
{
    CMatDatenSatz* set = NewSet();
    auto* t = static_cast<CMatTable*>(set->CreateTable(nullptr, CString(u"T"), MK_INTEGER, 1));
    t->ChooseFormFor(1000);
    ASSERT_FALSE(t->IsListForm());
    std::mt19937 rng(7);
    for (int i = 0; i < 30000; ++i) {
        const DWORD key = MmdMakeHandle(0, 1 + rng() % 9000);
        if (rng() % 5 == 0) {
            t->RemoveKey(key);
        } else if (rng() % 3 == 0) {
            t->AppendPair(key, static_cast<DWORD>(i)); // as a file holding a key twice is read
        } else {
            t->SetValue(key, 0, 0, static_cast<uintptr_t>(i));
        }
    }
    for (DWORD serial = 1; serial <= 9000; ++serial) {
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
