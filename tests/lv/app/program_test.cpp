// The program as a user starts it: without a screen it shows its main window and says nothing on its error
// output; a second instance asks before it runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

QProcessEnvironment ProgramEnvironment(const std::string& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TENVARO_HOME"), QString::fromStdString(home + "/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home + "/xdg"));
    // A runtime folder of its own: Qt makes the shared default (/tmp/runtime-<user>) when it is missing, and
    // programs started at once by a parallel run race to make it, the loser saying so on its error output.
    const std::string runtime = home + "/runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("TENVARO_INSTALL_DIR"));
    env.remove(QStringLiteral("TENVARO_SHOT_AND_QUIT"));
    return env;
}

// True when a process holds a lock (flock) on the file, as the system's list of locks shows; the list is read, so
// the lock is never taken for a moment from its owner.
bool LockIsHeld(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino)) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

std::string ShotPath(const std::string& home, const char* name)
{
    const char* dir = std::getenv("TENVARO_GUI_SHOTS");
    fs::path folder = dir && *dir ? fs::path(dir) : fs::path(home);
    fs::create_directories(folder);
    return (folder / (std::string(name) + ".png")).string();
}

} // namespace

TEST(ProgramTest, StartsWithoutErrorOutputAndShowsTheMainWindow)
{
    const std::string home = testsupport::MakeTempDir("program");
    const std::string shot = ShotPath(home, "lvapp_program");
    fs::remove(shot);
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(home);
    env.insert(QStringLiteral("TENVARO_SHOT_AND_QUIT"), QString::fromStdString(shot));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TENVARO_PROGRAM), {});
    // A generous limit: a start on a machine busy with a parallel run and a compiler takes many seconds.
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError().toStdString(), "");
    EXPECT_TRUE(fs::exists(shot)) << "the main window was shown and saved";
}

TEST(ProgramTest, ASecondInstanceAsksAndWithoutAnAnswerDoesNotRun)
{
    const std::string home = testsupport::MakeTempDir("instances");
    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(home));
    first.start(QStringLiteral(TENVARO_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(60000));
    // The first instance takes its lock after it has registered itself: wait (without touching the lock) until
    // the system lists it as held.
    const std::string lock = home + "/home/Zanvik LV.lock";
    QElapsedTimer waited;
    waited.start();
    while (!LockIsHeld(lock) && waited.elapsed() < 120000)
        QThread::msleep(20);
    ASSERT_TRUE(LockIsHeld(lock)) << "the first instance did not take its lock";
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(home));
    second.start(QStringLiteral(TENVARO_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(240000));
    // Nobody answers without a screen: the default answer (no) ends the second one.
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_NE(second.readAllStandardError().indexOf("Wollen Sie trotzdem eine weitere Instanz starten?"), -1);
    first.kill();
    first.waitForFinished(10000);
}

// The program as the tests start it, with the environment the test process hands on: it registers its desktop entry
// and the LV file type, in the desktop of the test's own home.
TEST(ProgramTest, AProgramATestStartsRegistersWithTheTestsOwnDesktop)
{
    const std::string home = testsupport::TestHome();
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    ASSERT_TRUE(data && user);
    EXPECT_EQ(std::string(data).rfind(home + "/", 0), 0u) << data;
    EXPECT_EQ(std::string(user).rfind(home + "/", 0), 0u) << user;
    const std::string shot = testsupport::MakeTempDir("desktop") + "/shot.png";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand("TENVARO_SHOT_AND_QUIT='" + shot + "' QT_QPA_PLATFORM=offscreen timeout 240 '" +
                                          std::string(TENVARO_PROGRAM) + "' 2>&1",
                                      out),
              0)
        << out;
    EXPECT_TRUE(fs::exists(shot)) << out;
    EXPECT_TRUE(fs::exists(std::string(data) + "/applications/tenvaro.desktop"));
    EXPECT_TRUE(fs::exists(std::string(data) + "/mime/packages/tenvaro-lv.xml"));
}

// A desktop folder the program cannot write into (here a file stands where the MIME types go) is named with its
// cause, in German; the program starts all the same.
TEST(ProgramTest, AFileTypeItCannotRegisterIsSaidInGermanWithItsFolder)
{
    const std::string home = testsupport::MakeTempDir("noregister");
    const std::string data = home + "/xdg";
    fs::create_directories(data);
    std::ofstream(data + "/mime") << "kein Ordner";
    const std::string shot = home + "/shot.png";
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(home);
    env.insert(QStringLiteral("TENVARO_SHOT_AND_QUIT"), QString::fromStdString(shot));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TENVARO_PROGRAM), {});
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError().toStdString(),
              "Tenvaro: Der Dateityp LV wurde nicht beim Desktop angemeldet, weil seine Dateien im Ordner " + data +
                  " nicht geschrieben werden konnten.\n");
    EXPECT_TRUE(fs::exists(shot)) << "the program started all the same";
}

// A test run leaves the user's desktop as it was: the case above, run by a test program started with a home and a
// data folder of a user, writes nothing into either.
TEST(ProgramTest, ATestRunLeavesTheUsersDesktopAsItWas)
{
    const std::string user = testsupport::MakeTempDir("user");
    fs::create_directories(user + "/home");
    fs::create_directories(user + "/data");
    std::string out;
    const int rc = testsupport::RunCommand(
        "cd '" + user + "' && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME='" + user + "/home' XDG_DATA_HOME='" +
            user + "/data' '" + fs::read_symlink("/proc/self/exe").string() +
            "' --gtest_filter=ProgramTest.AProgramATestStartsRegistersWithTheTestsOwnDesktop 2>&1",
        out);
    EXPECT_EQ(rc, 0) << out;
    for (const char* folder : {"/home", "/data"}) {
        std::string left;
        for (const auto& e : fs::recursive_directory_iterator(user + folder))
            left += e.path().string() + "\n";
        EXPECT_EQ(left, "") << "the user's " << folder;
    }
}
