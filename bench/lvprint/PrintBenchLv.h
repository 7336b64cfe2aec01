// The generated LV both print benchmarks print: made in a home of its own and opened, with the print host that
// hands the print its data and the masks of the build.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "LvFixture.h"
#include "bench/lv/LvBenchHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintJob.h"

struct PrintBenchLv
{
    std::string dir;
    std::string lv;
    std::unique_ptr<CLVPersistanceManager> pm;
};

class CBenchHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    CLVPersistanceManager* GetPM() override { return pm; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

// The LV of the spec made as home/name and opened; the run ends when that fails.
inline PrintBenchLv MakePrintBenchLv(const char* home, const char* name, const LvFixtureSpec& spec)
{
    PrintBenchLv s;
    s.dir = LvBenchHome(home);
    s.lv = s.dir + "/" + name;
    if (!LvFixtureCreate(CString::FromUtf8(s.lv), spec))
        std::abort();
    s.pm = std::make_unique<CLVPersistanceManager>();
    s.pm->Init(nullptr);
    if (!s.pm->OpenWorkspace(CString::FromUtf8(s.lv)))
        std::abort();
    return s;
}
