// Writing beside files that others share: temporaries of killed saves are cleared by the next save while those of
// running saves stay, and a backup never follows a link nor replaces a file that is not the user's former backup.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxFileSafe.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

std::set<std::string> Temporaries(const std::string& dir, const std::string& base)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base + ".~", 0) == 0)
            names.insert(name);
    }
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(FileSafe, TheNextSaveRemovesTheTemporariesOfKilledSavesAndKeepsThoseOfRunningOnes)
{
    const std::string dir = testsupport::MakeTempDir("temps");
    const std::string target = dir + "/a.zlv";
    Put(target, "old");

    // Three saves killed in the middle of writing.
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::string temp;
            const int fd = AfxMakeTempBeside(target, temp);
            if (fd >= 0)
                (void)!::write(fd, "half", 4);
            ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // Each of them cleared the one killed before it: only the last one's temporary is there.
    ASSERT_EQ(Temporaries(dir, "a.zlv").size(), 1u);
    const std::string killed = *Temporaries(dir, "a.zlv").begin();

    // One save still running in another process.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        std::string temp;
        const int fd = AfxMakeTempBeside(target, temp);
        (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(fd >= 0 && fs::exists(temp) ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ASSERT_EQ(Temporaries(dir, "a.zlv").size(), 1u) << "the killed one is gone once another temporary is made";
    ASSERT_EQ(Temporaries(dir, "a.zlv").count(killed), 0u);

    // A file of that shape that is somebody's link stays too.
    const std::string victim = dir + "/victim.txt";
    Put(victim, "keep me");
    fs::create_symlink(victim, target + ".~Linked");

    EXPECT_EQ(AfxReplaceFile(target, "new"), 0);
    EXPECT_EQ(Bytes(target), "new");
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(running, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the running save's temporary was removed";
    EXPECT_EQ(Temporaries(dir, "a.zlv").size(), 2u) << "the running save's own and the planted link";
    EXPECT_EQ(Bytes(victim), "keep me");
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// A whole made in a hidden folder beside its place: the folder of a killed run goes (with what it holds) when the next
// one is made, a folder still held stays, and a link of that name is removed neither nor followed. The folder is put
// into place only where nothing is: neither a folder (not even an empty one) nor a file is replaced.
TEST(FileSafe, TempFoldersOfKilledRunsGoAndAFolderIsPutIntoPlaceOnlyWhereNothingIs)
{
    const std::string dir = testsupport::MakeTempDir("tempfolders");
    const std::string target = dir + "/Katalog";
    const pid_t child = ::fork();
    if (child == 0) {
        std::string temp;
        if (AfxMakeTempFolderBeside(target, temp) >= 0) {
            fs::create_directories(temp + "/Mmd");
            Put(temp + "/Mmd/half.thb", "half");
        }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Temporaries(dir, ".Katalog").size(), 1u);
    const std::string killed = *Temporaries(dir, ".Katalog").begin();
    EXPECT_TRUE(AfxIsTempFolderName(killed)) << killed;
    const std::string victim = dir + "/victim";
    fs::create_directories(victim);
    Put(victim + "/keep.txt", "keep me");
    fs::create_directory_symlink(victim, dir + "/.Katalog.~Linked");

    std::string held;
    const int heldFd = AfxMakeTempFolderBeside(target, held);
    ASSERT_GE(heldFd, 0);
    EXPECT_EQ(Temporaries(dir, ".Katalog").count(killed), 0u) << "the killed run's folder is still there";
    std::string second;
    const int secondFd = AfxMakeTempFolderBeside(target, second);
    ASSERT_GE(secondFd, 0);
    EXPECT_TRUE(fs::is_directory(held)) << "a folder in use was taken for the rest of a killed run";
    EXPECT_EQ(Temporaries(dir, ".Katalog").size(), 3u) << "the two in use and the link";
    EXPECT_EQ(Bytes(victim + "/keep.txt"), "keep me");
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(held), 0777 & ~mask) << "not the mode of any other new folder";
    for (const char* name : {"Katalog", ".Katalog", ".Katalog.~abc", "Katalog.~abcdef", ".Katalog.~abcde!"})
        EXPECT_FALSE(AfxIsTempFolderName(name)) << name;

    // Into place where nothing is; not over what is there now.
    Put(held + "/desktop.info", "whole");
    ASSERT_TRUE(AfxRenameNoReplace(held, target));
    EXPECT_EQ(Bytes(target + "/desktop.info"), "whole");
    errno = 0;
    EXPECT_FALSE(AfxRenameNoReplace(second, target));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Bytes(target + "/desktop.info"), "whole");
    fs::create_directories(dir + "/Leer");
    EXPECT_FALSE(AfxRenameNoReplace(second, dir + "/Leer")) << "an empty folder was replaced";
    EXPECT_TRUE(fs::is_directory(second));
    ::close(heldFd);
    ::close(secondFd);
}

// The database engine's side files of a temporary ("-journal", "-wal", "-shm") that a killed copy left go with it,
// also when the temporary itself is gone already; those of a copy that still runs, and links, stay.
TEST(FileSafe, TheSideFilesOfKilledTemporariesGoWithThem)
{
    const std::string dir = testsupport::MakeTempDir("sides");
    const std::string target = dir + "/a.zlv.bak";
    Put(target, "old");
    const pid_t killed = ::fork();
    if (killed == 0) {
        std::string temp;
        if (AfxMakeTempBeside(target, temp) >= 0)
            for (const char* side : {"-journal", "-wal", "-shm"})
                Put(temp + side, "half");
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Temporaries(dir, "a.zlv.bak").size(), 4u);
    Put(target + ".~Gone12-wal", "the rest of a copy whose temporary was removed before it was killed");
    const std::string victim = dir + "/victim.txt";
    Put(victim, "keep me");
    fs::create_symlink(victim, target + ".~Gone34-journal");

    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        std::string temp;
        const int fd = AfxMakeTempBeside(target, temp);
        if (fd >= 0)
            Put(temp + "-journal", "in use");
        (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(fd >= 0 && fs::exists(temp) && fs::exists(temp + "-journal") ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(AfxReplaceFile(target, "new"), 0);
    (void)!::write(release[1], "x", 1);
    ::waitpid(running, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the running copy's files were removed";
    const std::set<std::string> left = Temporaries(dir, "a.zlv.bak");
    EXPECT_EQ(left.size(), 3u) << "the running copy's temporary and side file, and the link";
    for (const std::string& name : left)
        EXPECT_TRUE(name == "a.zlv.bak.~Gone34-journal" || name.size() == std::string("a.zlv.bak.~XXXXXX").size() ||
                    name.find("-journal") != std::string::npos)
            << name;
    EXPECT_TRUE(fs::is_symlink(target + ".~Gone34-journal"));
    EXPECT_EQ(Bytes(victim), "keep me");
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(FileSafe, ABackupNeverFollowsALinkNorReplacesAFileOfAnotherUser)
{
    const std::string dir = testsupport::MakeTempDir("backup");
    const std::string source = dir + "/a.zlv";
    const std::string backup = source + ".bak";
    Put(source, "current", 0640);

    // The user's own former backup is replaced, and takes the mode of the file it keeps.
    Put(backup, "former", 0600);
    EXPECT_EQ(AfxBackupFile(source, backup), 0);
    EXPECT_EQ(Bytes(backup), "current");
    EXPECT_EQ(ModeOf(backup), 0640u);
    EXPECT_TRUE(Temporaries(dir, "a.zlv.bak").empty());

    // A link planted at the backup's name: refused, its target untouched in content and mode.
    const std::string victim = dir + "/victim.txt";
    Put(victim, "keep me", 0600);
    fs::remove(backup);
    fs::create_symlink(victim, backup);
    EXPECT_EQ(AfxBackupFile(source, backup), ELOOP);
    EXPECT_EQ(Bytes(victim), "keep me");
    EXPECT_EQ(ModeOf(victim), 0600u);
    EXPECT_TRUE(fs::is_symlink(backup));
    EXPECT_FALSE(AfxFileErrorText(ELOOP).IsEmpty());

    // A folder under that name.
    fs::remove(backup);
    fs::create_directory(backup);
    EXPECT_EQ(AfxBackupFile(source, backup), EISDIR);
    fs::remove(backup);

    // A file of another user under that name (as root: the file is given to "nobody").
    if (::geteuid() == 0) {
        Put(backup, "theirs", 0666);
        ASSERT_EQ(::chown(backup.c_str(), 65534, 65534), 0);
        EXPECT_EQ(AfxBackupFile(source, backup), EEXIST);
        EXPECT_EQ(Bytes(backup), "theirs");
        EXPECT_NE(AfxFileErrorText(EEXIST).ToUtf8().find("anderen Benutzers"), std::string::npos);
    }

    // A failed write leaves no temporary and the former backup whole.
    fs::remove(backup);
    Put(backup, "former", 0600);
    AfxFailFileStep(AfxFileStep::Write, 1, ENOSPC);
    EXPECT_EQ(AfxBackupFile(source, backup), ENOSPC);
    AfxResetFileSteps();
    EXPECT_EQ(Bytes(backup), "former");
    EXPECT_TRUE(Temporaries(dir, "a.zlv.bak").empty());
}
