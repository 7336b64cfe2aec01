// Loading the maker's libraries relative to a module: its folder, Tools/ and ../Tools/; silent when missing.
#include <gtest/gtest.h>

#include "hollix/ZanvikLib.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {
const CString kTools = CString::FromUtf8(TV_TEST_TOOLS_DIR);
}

TEST(ZanvikLib, SearchesBesideTheModule)
{
    CPromptScript script;
    // The test program lies in <build>/bin: the test libraries are in its "../Tools".
    HMODULE partial = LoadZanvikLib(u"TvLoadTestPartial.dll", GetModuleHandle(nullptr));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(PathFolderOf(GetModulePath(partial)), kTools + u"/");
    EXPECT_EQ(LoadZanvikLib(u"tvloadtestpartial.DLL", GetModuleHandle(nullptr)), partial); // already loaded
    FreeLibrary(partial);

    // Relative to a library in the Tools folder itself: its own folder.
    HMODULE full = LoadLibrary(kTools + u"/TvLoadTestFull.dll");
    ASSERT_NE(full, nullptr);
    HMODULE again = LoadZanvikLib(u"TvLoadTestFull.dll", full);
    EXPECT_EQ(again, full);
    FreeLibrary(again);
    FreeLibrary(full);

    EXPECT_EQ(LoadZanvikLib(u"TvNoSuchLibrary.dll", GetModuleHandle(nullptr)), nullptr);
    EXPECT_EQ(LoadZanvikLib(u"", GetModuleHandle(nullptr)), nullptr);
    EXPECT_EQ(script.Count(), 0u); // never a message: the caller decides
}
