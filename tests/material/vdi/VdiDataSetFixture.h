// Data sets with the radiator test file imported through function 155, for the tests of the VDI functions and
// windows that work on the active data sets.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/vdi/VdiInterface.h"

namespace vditest {

inline std::string RadiatorFile()
{
    return testsupport::SourceDir() + "/tests/material/vdi/fixtures/radiator.vdi";
}

// A new current data set with the radiator file; with a name it has "HERSTELLERNAME", without it has none.
inline void NewRadiatorSet(const char* id, const char16_t* name)
{
    if (name) {
        ASSERT_NE(MmdCreateDataSet(CString(id), name, nullptr), 0u);
    } else {
        CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
        std::memset(set->m_szID, 0, sizeof set->m_szID);
        std::memcpy(set->m_szID, id, 4);
        CMatLibrary::Instance().MakeCurrent(set);
    }
    ASSERT_EQ(MmdImportVdi(CString(RadiatorFile().c_str()).GetString()), 1);
}

// A table of the current data set by its path ("VDI-Heizkoerper-2.100-1.110-1"), or null.
inline MMDTABLE OpenTable(const char16_t* path)
{
    MMDTABLE t = nullptr;
    return MmdOpenTable(t, nullptr, path) == MMD_OK ? t : nullptr;
}

} // namespace vditest
