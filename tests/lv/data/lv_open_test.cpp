// Opening never writes: refused files stay byte for byte as they were and get one message naming them;
// an LV in a folder this user cannot write opens (on a private copy) and leaves the folder as it was.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LVPersistanceManager.h"

namespace fs = std::filesystem;

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const CString& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.ToUtf8())) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

// Runs body in a child process for which folder cannot be written: the folder is made read-only, and as root
// (who writes anyway) the child runs as "nobody". Returns the child's exit code; body answers 0 when all held.
// Every mode changed for it is given back afterwards.
int InReadOnlyFolder(const CString& folder, const std::function<int()>& body)
{
    const std::string dir = folder.ToUtf8();
    // The next test finds the home's modes as they were.
    const testsupport::KeptModes kept;
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            // The test's home and files must stay readable for the other user.
            for (const auto& entry : fs::recursive_directory_iterator(testsupport::TestHome()))
                chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
            chmod(testsupport::TestHome().c_str(), 0777);
            chmod(dir.c_str(), 0555);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(90);
        } else {
            chmod(dir.c_str(), 0555);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(dir.c_str(), 0755);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class LvOpenTest : public LvTest
{
};

TEST_F(LvOpenTest, RefusedFilesStayByteForByteAndGetOneMessageNamingThem)
{
    // Files in the rollback-journal mode other programs write: the open must not switch their journal.
    const CString scratch = PathOf("scratch");
    fs::create_directories(scratch.ToUtf8());
    const CString foreignSrc = scratch + u"/foreign.zlv";
    {
        CDaoDatabase db;
        db.Create(foreignSrc);
        db.Execute(u"CREATE TABLE Notes (N_ID LONG, N_Text TEXT(50))");
        db.Execute(u"INSERT INTO Notes (N_ID, N_Text) VALUES (1, 'keine LV')");
        db.Close();
    }
    LvLegacySpec newer;
    newer.version = u"9.00.00";
    newer.withStepColumns = true;
    const CString newerSrc = scratch + u"/newer.zlv";
    ASSERT_TRUE(LvFixtureCreateLegacy(newerSrc, newer, LvFixtureSpec{}));

    const CString noProjectSrc = scratch + u"/noproject.zlv";
    ASSERT_TRUE(LvFixtureCreate(noProjectSrc, LvFixtureSpec{}));
    ExecuteOn(noProjectSrc, {u"DELETE FROM Project"});

    const CString dir = PathOf("refused");
    fs::create_directories(dir.ToUtf8());
    DaoCopyDatabase(foreignSrc, dir + u"/foreign.zlv");
    DaoCopyDatabase(newerSrc, dir + u"/newer.zlv");
    DaoCopyDatabase(noProjectSrc, dir + u"/noproject.zlv");
    {
        // An LV cut off after its first pages, as a broken copy leaves it.
        DaoCopyDatabase(noProjectSrc, scratch + u"/whole.zlv");
        std::ifstream in((scratch + u"/whole.zlv").ToUtf8(), std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream((dir + u"/cut.zlv").ToUtf8(), std::ios::binary) << whole.substr(0, 3 * 4096);
    }
    std::ofstream((dir + u"/text.zlv").ToUtf8()) << "Nur Text, keine Datenbank\n";
    std::ofstream((dir + u"/empty.zlv").ToUtf8());
    const struct
    {
        const char* name;
        const char* cause;
    } cases[] = {
        {"foreign.zlv", "keine LV-Datei"},
        {"newer.zlv", "neueren Programmversion"},
        {"text.zlv", "keine Datenbank"},
        {"empty.zlv", "keine Datenbank"},
        {"noproject.zlv", "keine Projektdaten"},
        {"cut.zlv", "beschädigt|nicht gelesen"},
    };
    const auto before = FolderBytes(dir);
    for (const auto& c : cases) {
        m_prompts->Clear();
        const CString path = dir + u"/" + CString::FromUtf8(c.name);
        {
            CLVPersistanceManager pm;
            EXPECT_EQ(0, pm.OpenWorkspace(path)) << c.name;
        }
        EXPECT_EQ(1u, m_prompts->Texts().size()) << c.name << ": " << Messages();
        const std::string cause = c.cause;
        const std::string other = cause.find('|') == std::string::npos ? cause : cause.substr(cause.find('|') + 1);
        EXPECT_TRUE(Messages().find(cause.substr(0, cause.find('|'))) != std::string::npos ||
                    Messages().find(other) != std::string::npos)
            << Messages();
        EXPECT_NE(std::string::npos, Messages().find(path.ToUtf8())) << Messages();
        EXPECT_EQ(std::string::npos, Messages().find("Manager, ")) << "no source prefix: " << Messages();
        EXPECT_EQ(std::string::npos, Messages().find("DaoPM, ")) << "no source prefix: " << Messages();
        EXPECT_TRUE(before == FolderBytes(dir)) << "after " << c.name << " the folder changed";
    }
}

TEST_F(LvOpenTest, AnLvInAReadOnlyFolderOpensAndTheFolderStaysAsItWas)
{
    const CString dir = PathOf("cd");
    fs::create_directories(dir.ToUtf8());
    const CString path = dir + u"/projekt.zlv";
    LvFixtureSpec spec;
    ASSERT_TRUE(LvFixtureCreate(path, spec));
    const auto before = FolderBytes(dir);
    const CString dump = DumpAll(path);

    const int rc = InReadOnlyFolder(dir, [&] {
        CLVPersistanceManager pm;
        if (pm.OpenWorkspace(path) != 1)
            return 1;
        if (!pm.IsTemporary() || DumpAll(pm.GetFullPath()) != dump)
            return 2;  // worked on in a private copy that holds the file's data
        // Saving over the file cannot work: the document keeps its copy and says why.
        if (pm.SaveWorkspace(path) != 0 || Messages().find("Berechtigung") == std::string::npos)
            return 3;
        return 0;
    });
    EXPECT_EQ(0, rc) << "1: not opened, 2: not a private copy of the data, 3: save over it not refused with the cause";
    EXPECT_TRUE(before == FolderBytes(dir)) << "the read-only folder changed";
}

}  // namespace
