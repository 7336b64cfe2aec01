// A help file read in a child process: a reader that crashes ends its child alone, by its signal, and the parent
// names the cause; no handler this process installed (a crash reporter's, a checker's) runs in the child, and the
// child leaves no core file.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/ChmFile.h"
#include "hollix/HelpChild.h"

namespace {

namespace fs = std::filesystem;

// Where the handler of this process says that it ran.
char g_handledMarker[4096];

void NoteHandled(int)
{
    const int fd = ::open(g_handledMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::_exit(3);
}

TEST(HelpChild, AReaderThatCrashesEndsItsChildAloneWithItsCauseAndNoHandlerOrCoreFile)
{
    const std::string marker = testsupport::MakeTempDir("helpchild") + "/handled";
    std::strncpy(g_handledMarker, marker.c_str(), sizeof g_handledMarker - 1);
    struct sigaction mine{};
    mine.sa_handler = NoteHandled;
    struct sigaction before{};
    ASSERT_EQ(::sigaction(SIGFPE, &mine, &before), 0);

    const HelpChildAnswer crashed = RunHelpChild([](CString&) {
        ::raise(SIGFPE);
        return true;
    });
    // What chmlib does with a crafted help file (its control data zeroed): it divides by zero in the child.
    const fs::path divides = fs::path(testsupport::SourceDir()) / "tests/fuzz/corpus/runtime_files/help-divide-2.chm";
    const HelpChildAnswer chm = RunHelpChild([&divides](CString& why) {
        CChmFile file;
        if (!file.Open(CString::FromUtf8(divides.string()))) {
            why = file.GetLastError();
            return false;
        }
        return true;
    });
    ::sigaction(SIGFPE, &before, nullptr);

    for (const HelpChildAnswer& answer : {crashed, chm}) {
        EXPECT_FALSE(answer.answered) << answer.text.ToUtf8();
        EXPECT_EQ(answer.text, u"das Lesen brach ab (Division durch null oder Rechenfehler)");
    }
    EXPECT_FALSE(fs::exists(marker)) << "the handler of this process ran in the child";

    // The child would leave no core file, whatever the limit of this process.
    const HelpChildAnswer limits = RunHelpChild([](CString& text) {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        text = CString::Formatted(u"%d %d", ::prctl(PR_GET_DUMPABLE), static_cast<int>(core.rlim_cur));
        return true;
    });
    EXPECT_TRUE(limits.answered && limits.ok);
    EXPECT_EQ(limits.text, u"0 0");
}

} // namespace
