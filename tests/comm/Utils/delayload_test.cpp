// Library loading hooks: exactly one "DLL Error" per load attempt, calls through failed bindings return 0,
// libraries found beside the module, loaded ones reused, and the module path functions.
#include <gtest/gtest.h>

#include "comm/Utils/DelayLoad.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

const CString kTools = CString::FromUtf8(TV_TEST_TOOLS_DIR);

CString ProgramPath()
{
    return GetModuleFilePath(GetThisModuleInstance());
}

} // namespace

TEST(DelayLoad, MissingLibraryGivesOneReportAndZeroResults)
{
    CPromptScript script;
    script.Answer(IDOK, u"cannot be found");
    CLateBoundLibrary lib(ModuleImports(), "TvNoSuchLibrary.dll");
    CLateBoundFunction<int(int)> first(lib, "First");
    CLateBoundFunction<const char*()> second(lib, "Second");
    CLateBoundFunction<long()> third(lib, DWORD(7));
    EXPECT_EQ(first(5), 0);
    EXPECT_EQ(second(), nullptr);
    EXPECT_EQ(third(), 0);
    EXPECT_EQ(first(6), 0);

    ASSERT_EQ(script.Count(), 1u);
    CPromptRequest shown = script.Shown()[0];
    EXPECT_EQ(shown.strCaption, CString(u"DLL Error"));
    EXPECT_EQ(shown.nStyle, MB_OK);
    EXPECT_EQ(shown.strText,
              u"Error in " + ProgramPath() + u"!\nRequired program part TvNoSuchLibrary.dll cannot be found.");
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_TRUE(FailureReported);
}

TEST(DelayLoad, MissingFunctionOfAPresentLibrary)
{
    CPromptScript script;
    // The older library lies in "../Tools" beside the test program; the common runtime's loader finds it.
    CLateBoundLibrary lib(ModuleImports(), "TvLoadTestPartial.dll");
    CLateBoundFunction<int(int, int)> add(lib, "LtAdd");
    CLateBoundFunction<int(int)> twice(lib, "LtTwice");
    CLateBoundFunction<const char*()> name(lib, "LtName");
    EXPECT_EQ(add(1, 2), 1003);
    EXPECT_EQ(twice(21), 0);
    EXPECT_EQ(name(), nullptr); // same load attempt: no second box
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Texts()[0], u"Error in " + ProgramPath() +
                                     u"!\nRequired program part TvLoadTestPartial.dll is not compatible with the "
                                     u"current program version.\nMissing function: LtTwice");

    // A new load attempt (another importer of the same library) reports its own missing function, by number.
    CLateBoundLibrary again(ModuleImports(), "TvLoadTestPartial.dll");
    CLateBoundFunction<int()> seven(again, DWORD(12));
    EXPECT_EQ(seven(), 0);
    ASSERT_EQ(script.Count(), 2u);
    EXPECT_NE(script.Texts()[1].Find(u"\nMissing function: No. 12"), -1);
    EXPECT_EQ(again.Bind(), lib.Bind()); // the loaded library was used, not loaded a second time
}

TEST(DelayLoad, NotifyHook)
{
    HMODULE full = LoadLibrary(kTools + u"/TvLoadTestFull.dll");
    ASSERT_NE(full, nullptr);
    DelayLoadInfo info;
    info.szDll = "TvLoadTestFull.dll";

    FailureReported = TRUE;
    EXPECT_EQ(DelayLoadNotifyHook(dliNotePreGetProcAddress, &info), nullptr);
    EXPECT_TRUE(FailureReported); // only the pre-load notification acts
    HMODULE h = reinterpret_cast<HMODULE>(DelayLoadNotifyHook(dliNotePreLoadLibrary, &info));
    EXPECT_FALSE(FailureReported);
    EXPECT_EQ(h, full); // already loaded: that copy, with one more reference
    FreeLibrary(h);

    // The common runtime library is already loaded too (this program links it).
    info.szDll = "Hollix.dll";
    h = reinterpret_cast<HMODULE>(DelayLoadNotifyHook(dliNotePreLoadLibrary, &info));
    EXPECT_EQ(h, GetModuleHandle(u"Hollix.dll"));
    EXPECT_NE(h, nullptr);
    FreeLibrary(h);

    // Not loaded and not to be found: null leaves the loading (and its failure) to the loader.
    info.szDll = "TvNoSuchLibrary.dll";
    EXPECT_EQ(DelayLoadNotifyHook(dliNotePreLoadLibrary, &info), nullptr);
    FreeLibrary(full);

    EXPECT_EQ(DelayLoadFailureHook(dliNoteEndProcessing, &info), nullptr);
    EXPECT_EQ(DelayLoadSubstitute(), 0);
}

TEST(DelayLoad, LoadModuleReportsUnlessSilent)
{
    CPromptScript script;
    HMODULE self = GetThisModuleInstance();
    HMODULE h = LoadModule(u"TvLoadTestFull.dll", self, u"..\\Tools\\", FALSE);
    EXPECT_NE(h, nullptr);
    FreeLibrary(h);
    EXPECT_EQ(LoadModule(u"TvLoadTestFull.dll", self, u"Tools\\", TRUE), nullptr);
    EXPECT_EQ(script.Count(), 0u);
    EXPECT_EQ(LoadModule(u"TvLoadTestFull.dll", self, u"Tools\\", FALSE), nullptr);
    ASSERT_EQ(script.Count(), 1u);
    EXPECT_EQ(script.Shown()[0].strText, CString(u"\nError loading module: TvLoadTestFull.dll\n"));
    EXPECT_EQ(script.Shown()[0].nStyle & MB_ICONMASK, MB_ICONERROR);
}

TEST(DelayLoad, ModulePaths)
{
    HMODULE self = GetThisModuleInstance();
    EXPECT_EQ(GetModuleFilePath(self), GetProgramPath());
    EXPECT_EQ(GetModuleFolder(self), GetProgramFolder());
    EXPECT_EQ(FolderOfModulePath(u"Tenvaro"), CString(u"Tenvaro"));
    EXPECT_EQ(FolderOfModulePath(u"C:\\Programme\\Tenvaro\\Tenvaro.exe"), CString(u"C:\\Programme\\Tenvaro\\"));
    EXPECT_EQ(FolderOfModulePath(u"/opt/tenvaro/bin/Tenvaro"), CString(u"/opt/tenvaro/bin/"));
}
