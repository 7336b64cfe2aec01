// The print run through lvtool with a named pipe given as the mask: the mask is refused at once and named, where a
// reader that opened the pipe would wait for a writer for ever.
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "TestHome.h"

namespace {

#ifdef LVTOOL_PROGRAM
TEST(LvToolPrintSpecialFiles, APipeAsTheMaskIsRefusedAtOnce)
{
    const std::string dir = testsupport::MakeTempDir("maskpipe");
    const std::string lv = dir + "/lv.zlv";
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), spec));
    const std::string pipe = dir + "/Maske.prn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The guard ends a run that hangs (exit status 124), so that the fault fails the test instead of hanging it.
    std::string out;
    const int status = testsupport::RunCommand("timeout -s KILL 120 " + std::string(LVTOOL_PROGRAM) + " print '" +
                                                   lv + "' --mask '" + pipe + "' --pdf '" + dir + "/x.pdf' 2>&1",
                                               out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Fehler beim Lesen der Datei: " + pipe), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.pdf"));
}
#endif

} // namespace
