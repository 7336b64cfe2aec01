// Libraries loaded at first use: found functions, the causes named when a library or a function is missing, and
// one load for many threads.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win32/LazyLibrary.h"

namespace {

const std::string kLazyTools = TV_TEST_TOOLS_DIR;

struct LoadTestApi
{
    int (*add)(int, int) = nullptr;
    int (*twice)(int) = nullptr;
};

std::atomic<int> g_lazyBinds{0};

void BindLoadTest(CLazyBinder& take, LoadTestApi& api)
{
    ++g_lazyBinds;
    take(api.add, "LtAdd");
    take(api.twice, "LtTwice");
}

} // namespace

TEST(LazyLibrary, LoadsOnceAtFirstUseForAllThreads)
{
    const std::string path = kLazyTools + "/libTvLoadTestFull.so";
    g_lazyBinds = 0;
    const CLazyLibrary<LoadTestApi> lib(path.c_str(), BindLoadTest);
    EXPECT_EQ(g_lazyBinds, 0);

    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (lib.Loaded() && lib->add(2, 3) == 5)
                ++loaded;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(loaded, 8);
    EXPECT_EQ(g_lazyBinds, 1);
    EXPECT_EQ(lib->twice(21), 42);
    EXPECT_EQ(lib.Error(), "");
}

TEST(LazyLibrary, NamesTheLibraryAndTheLoadersCause)
{
    // An older library without one of the functions counts as missing as a whole.
    const std::string partial = kLazyTools + "/libTvLoadTestPartial.so";
    const CLazyLibrary<LoadTestApi> older(partial.c_str(), BindLoadTest);
    EXPECT_FALSE(older.Loaded());
    EXPECT_EQ(older.Error().rfind(partial + ": ", 0), 0u) << older.Error();
    EXPECT_NE(older.Error().find("LtTwice"), std::string::npos) << older.Error();

    const CLazyLibrary<LoadTestApi> absent("libTvNoSuchLibrary.so.7", BindLoadTest);
    EXPECT_FALSE(absent.Loaded());
    EXPECT_EQ(absent.Error().rfind("libTvNoSuchLibrary.so.7: ", 0), 0u) << absent.Error();
    EXPECT_NE(absent.Error().find("cannot open shared object file"), std::string::npos) << absent.Error();
    // The answer stays: a second question does not load again.
    const int binds = g_lazyBinds;
    EXPECT_FALSE(absent.Loaded());
    EXPECT_FALSE(older.Loaded());
    EXPECT_EQ(g_lazyBinds, binds);
}
