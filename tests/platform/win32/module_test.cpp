// Module loading: the Windows-name rule, loading regardless of case, functions by name and number, paths.
#include <filesystem>

#include <gtest/gtest.h>

#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/WinError.h"

namespace {
const CString kTools = CString::FromUtf8(TV_TEST_TOOLS_DIR);
}

// A .dll suffix in any case becomes lib<name>.so, a bare name gets both the prefix and .so,
// backslashes become slashes and .exe is dropped. Names already in library form and other suffixes
// such as .ocx stay as they are.
TEST(Module, LibraryFileNameRule)
{
    struct Case
    {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"Hollix.dll", u"libHollix.so"}, {u"SOVREL.DLL", u"libSOVREL.so"},
        {u"Korvane", u"libKorvane.so"},   {u"Tools\\Hollix.dll", u"Tools/libHollix.so"},
        {u"Pivrel.exe", u"Pivrel"},       {u"libTravex.so", u"libTravex.so"},
        {u"libfoo.so.1", u"libfoo.so.1"}, {u"Viewer.ocx", u"Viewer.ocx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryFileName(c.in), CString(c.out)) << CString(c.in).ToUtf8();
}

TEST(Module, LoadsByWindowsNameAndFindsFunctions)
{
    // The file is libTvLoadTestFull.so; a Windows spelling in another case finds it.
    HMODULE h = LoadLibrary(kTools + u"\\TVLOADTESTFULL.DLL");
    ASSERT_NE(h, nullptr) << GetLoadLibraryError().ToUtf8();
    auto add = ProcCast<int (*)(int, int)>(GetProcAddress(h, "LtAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // MAKEINTRESOURCEA asks by ordinal: the full library exports Seven as number 12, and 13 does
    // not exist.
    auto seven = ProcCast<int (*)()>(GetProcAddress(h, MAKEINTRESOURCEA(12)));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven(), 7);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(13)), nullptr);
    EXPECT_EQ(GetProcAddress(h, "Missing"), nullptr);
    // A failed lookup by name sets ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

    // Loaded now, it is found by its bare Windows name, and LoadLibrary of the bare name takes that copy.
    EXPECT_EQ(GetModuleHandle(u"tvloadtestfull.dll"), h);
    // The bare name yields the handle already loaded. It is freed right away, so the FreeLibrary
    // at the end matches the first load.
    HMODULE again = LoadLibrary(u"TvLoadTestFull.dll");
    EXPECT_EQ(again, h);
    FreeLibrary(again);

    CString path = GetModulePath(h);
    EXPECT_EQ(PathFileNameOf(path), CString(u"libTvLoadTestFull.so"));
    EXPECT_EQ(GetModuleHandleFromAddress(reinterpret_cast<const void*>(add)), h);

    char16_t buf[8];
    // Seven characters and a terminator fill the 8 slots. The buffer size is returned together
    // with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileName(h, buf, 8), 8u); // cut: size returned, terminated
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(CString(buf), path.Left(7));
    char16_t full[1024];
    // With room enough, the length returned excludes the terminator.
    EXPECT_EQ(GetModuleFileName(h, full, 1024), static_cast<DWORD>(path.GetLength()));
    // A null module means the program itself.
    EXPECT_EQ(GetModulePath(nullptr), GetProgramPath());
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Module, MissingLibraries)
{
    EXPECT_EQ(LoadLibrary(kTools + u"/NoSuchLib.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(GetLoadLibraryError().IsEmpty());
    EXPECT_EQ(LoadLibrary(u"NoSuchLib.dll"), nullptr);
    EXPECT_EQ(GetModuleHandle(u"NoSuchLib.dll"), nullptr);
    // An empty name loads nothing, and freeing a null handle fails.
    EXPECT_EQ(LoadLibrary(u""), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}
