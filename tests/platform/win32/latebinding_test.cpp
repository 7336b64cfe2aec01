// Late binding: the order of the hook calls, bound functions, substitutes for what is missing, stand-ins for
// libraries that failed to load, and failures nobody answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32/LateBinding.h"

namespace {

// The folder of the built test libraries, given by the build.
const std::string kTools = TV_TEST_TOOLS_DIR;

// Records every hook call; answers as configured.
struct HookLog
{
    std::vector<std::string> calls;
    bool answerLoadFailure = true;
    // Whether Failure answers a failed lookup with Substitute; false makes the call raise.
    bool answerProcFailure = true;
    // The handle Notify returns at the preload notification; null lets the library be loaded by
    // its name.
    HMODULE preload = nullptr;
};
// The hooks are plain function pointers without context, so they share this global, reset before
// each test.
HookLog g_log;

// Every function the failure hook binds here returns 0, which is why missing functions in these
// tests give 0 or a null pointer.
INT_PTR Substitute()
{
    return 0;
}
int g_standIn; // an address that is no loaded library

std::string Describe(unsigned notify, const DelayLoadInfo* info)
{
    // Indexed by the notification number, so the names must follow the delay-load order from
    // dliStartProcessing (0) to dliNoteEndProcessing (5).
    static const char* names[] = {"start", "preload", "pregetproc", "failload", "failproc", "end"};
    std::string s = names[notify];
    // Lookups are logged with their target: ":LtAdd" for a name, ":#12" for an ordinal.
    if (notify == dliNotePreGetProcAddress || notify == dliFailGetProc)
        s += info->dlp.fImportByName ? std::string(":") + info->dlp.szProcName
                                     : ":#" + std::to_string(info->dlp.dwOrdinal);
    return s;
}

FARPROC Notify(unsigned notify, DelayLoadInfo* info)
{
    g_log.calls.push_back(Describe(notify, info));
    // Returning null at the other notifications lets the default step run.
    return notify == dliNotePreLoadLibrary ? reinterpret_cast<FARPROC>(g_log.preload) : nullptr;
}

FARPROC Failure(unsigned notify, DelayLoadInfo* info)
{
    g_log.calls.push_back(Describe(notify, info));
    if (notify == dliFailLoadLib && g_log.answerLoadFailure)
        return reinterpret_cast<FARPROC>(&g_standIn);
    if (notify == dliFailGetProc && g_log.answerProcFailure)
        return &Substitute;
    return nullptr;
}

class LateBinding : public testing::Test
{
protected:
    void SetUp() override { g_log = HookLog{}; }
    // Every library of a test is bound through these two hooks.
    CLateBoundModule m_module{&Notify, &Failure};
};

} // namespace

TEST_F(LateBinding, BindsAtFirstCallOnly)
{
    CLateBoundLibrary lib(m_module, (kTools + "/TvLoadTestFull.dll").c_str());
    CLateBoundFunction<int(int, int)> add(lib, "LtAdd");
    CLateBoundFunction<int()> seven(lib, DWORD(12));
    // Constructing the library and its functions binds nothing; the first call does.
    EXPECT_FALSE(lib.IsBound());
    EXPECT_EQ(add(20, 22), 42);
    EXPECT_EQ(add(1, 1), 2);
    EXPECT_EQ(seven(), 7);
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_FALSE(add.IsSubstitute());
    // One start…end block for the load at the first call, then one per function. The second add
    // call logs nothing, so a function is looked up once.
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"start", "preload", "end", "start", "pregetproc:LtAdd", "end",
                                                     "start", "pregetproc:#12", "end"}));
}

TEST_F(LateBinding, MissingFunctionIsBoundToTheSubstitute)
{
    CLateBoundLibrary lib(m_module, (kTools + "/TvLoadTestPartial.dll").c_str());
    CLateBoundFunction<int(int, int)> add(lib, "LtAdd");
    CLateBoundFunction<int(int)> twice(lib, "LtTwice");
    CLateBoundFunction<const char*()> name(lib, "LtName");
    CLateBoundFunction<void(int)> seven(lib, DWORD(12));
    // The partial LtAdd adds 1000, so 1 + 2 gives 1003.
    EXPECT_EQ(add(1, 2), 1003);
    EXPECT_EQ(twice(21), 0);
    EXPECT_EQ(twice(21), 0);
    EXPECT_EQ(name(), nullptr);
    seven(1);
    EXPECT_TRUE(twice.IsSubstitute());
    // Each missing function reaches the failure hook once; the binding then stays.
    int failures = 0;
    for (const std::string& c : g_log.calls)
        failures += c.rfind("failproc", 0) == 0;
    // Three failures, for LtTwice, LtName and #12, although twice was called twice.
    EXPECT_EQ(failures, 3);
}

TEST_F(LateBinding, LibraryThatFailsToLoadIsNeverLookedInto)
{
    CLateBoundLibrary lib(m_module, "TvNoSuchLibrary.dll");
    CLateBoundFunction<int(int)> f(lib, "LtTwice");
    CLateBoundFunction<long(int)> g(lib, DWORD(3));
    EXPECT_EQ(f(5), 0);
    EXPECT_EQ(g(5), 0);
    EXPECT_TRUE(lib.IsBound());
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(g_log.calls,
              (std::vector<std::string>{"start", "preload", "failload", "end", "start", "pregetproc:LtTwice",
                                        "failproc:LtTwice", "end", "start", "pregetproc:#3", "failproc:#3", "end"}));
}

TEST_F(LateBinding, PreloadHookChoosesTheLibrary)
{
    HMODULE full = LoadLibrary(CString::FromUtf8(kTools + "/TvLoadTestFull.dll"));
    ASSERT_NE(full, nullptr);
    g_log.preload = full;
    // The name would load the partial library; the hook's handle wins.
    CLateBoundLibrary lib(m_module, (kTools + "/TvLoadTestPartial.dll").c_str());
    CLateBoundFunction<int(int)> twice(lib, "LtTwice");
    // The partial library has no LtTwice, so 8 proves the call went to the full library handed
    // over by the preload hook.
    EXPECT_EQ(twice(4), 8);
    FreeLibrary(full);
}

TEST_F(LateBinding, UnansweredFailuresRaise)
{
    g_log.answerLoadFailure = false;
    CLateBoundLibrary missing(m_module, "TvNoSuchLibrary.dll");
    CLateBoundFunction<int()> f(missing, "X");
    // The failed load is not answered, so the first call raises.
    EXPECT_THROW(f(), CLateBindingError);

    // answerLoadFailure stays false, but the partial library loads, so only the unanswered lookup
    // of LtName raises.
    g_log.answerProcFailure = false;
    CLateBoundLibrary partial(m_module, (kTools + "/TvLoadTestPartial.dll").c_str());
    CLateBoundFunction<int()> g(partial, "LtName");
    EXPECT_THROW(g(), CLateBindingError);
}
