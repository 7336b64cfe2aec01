// Helpers of the material store tests: a clean library per test and small data sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "TestHome.h"

class MatStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
    }
    void TearDown() override { MmdUnloadAllDataSets(); }

    // A new empty data set, made current.
    static CMatDatenSatz* NewSet(const char* id = "TEST")
    {
        CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
        std::memset(set->m_szID, 0, sizeof set->m_szID);
        std::memcpy(set->m_szID, id, std::min<size_t>(4, std::strlen(id)));
        CMatLibrary::Instance().MakeCurrent(set);
        return set;
    }
    // Registers a data-set file and makes it current; false when it cannot be read.
    static bool OpenFile(const std::string& path)
    {
        if (!MmdAddDataSetFile(CString(path)))
            return false;
        CMatLibrary& lib = CMatLibrary::Instance();
        lib.MakeCurrent(lib.SetAt(lib.SlotCount() - 1));
        return true;
    }
    static std::string Dir() { return testsupport::MakeTempDir("mat"); }
};
