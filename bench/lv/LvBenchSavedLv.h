// The test generator's LV as the benchmarks over a small LV use it: made and saved with its sums, as the program
// saves an LV, so that everything read of it is stored.
#pragma once

#include <cstdlib>
#include <string>

#include "LvFixture.h"
#include "lv/data/LVPersistanceManager.h"

// The generator's LV of 112 positions (2 lots x 2 trades x 2 titles x 14 positions) at file; aborts where it cannot
// be made.
inline void LvBenchSavedLv(const std::string& file)
{
    LvFixtureSpec spec;
    if (!LvFixtureCreate(CString::FromUtf8(file), spec))
        std::abort();
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(CString::FromUtf8(file)) || !pm.CalcStructureSums(1) ||
        !pm.SaveWorkspace(CString::FromUtf8(file)))
        std::abort();
    pm.CloseWorkspace();
}
