// Data sets in folders that several people write: planted side files, two writers of one new set, a stale lock
// of another user, and the mode and group a save leaves.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MatTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the sharing cases; its one addition builds a set file on disk and leaves it unlocked
// and unloaded, the state each case starts from.
class MmdSharing : public MatStoreTest
{
protected:
    // A saved set on disk whose lock nobody holds, not loaded.
    static std::string SavedSet(const std::string& dir, const char16_t* text);
};

// Reads the whole file as raw bytes, so comparing two reads catches any change to the file's
// content.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the current set with one string table holding one record, A1, so each writer's content can
// be told apart after reloading.
void BuildSet(const char16_t* text)
{
    MMDTABLE t = MmdCreateTable(nullptr, u"KurzText", MK_STRING, 1);
    MmdSetString(text, t, MmdCreateHandle(u"A1"), 0, 0);
}

// Returns A1's text, or an empty text when the table cannot be opened; a missing record also
// leaves it empty, since a failed string read leaves its output untouched.
CString ShortText()
{
    MMDTABLE t = nullptr;
    CString text;
    if (MmdOpenTable(t, nullptr, u"KurzText") == MMD_OK)
        MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0);
    return text;
}

// The order matters: the save takes the lock, ReleaseLock gives it back, and unloading drops the
// set, so the caller then opens the file afresh as another process would.
std::string MmdSharing::SavedSet(const std::string& dir, const char16_t* text)
{
    const std::string path = dir + "/set.mmd";
    CMatDatenSatz* set = NewSet();
    BuildSet(text);
    EXPECT_TRUE(set->SaveFile(CString(path))) << set->m_strError.ToUtf8();
    set->ReleaseLock(true);
    MmdUnloadAllDataSets();
    return path;
}

// Each case puts something other than a regular file where the lock file belongs; opening then
// grants no write access, and saving fails with a message about the lock file.
TEST_F(MmdSharing, ALockFileThatIsALinkOrNoFileIsNeverUsed)
{
    const struct
    {
        const char* name;
        void (*plant)(const std::string& lock, const std::string& victim);
    } cases[] = {
        {"link to a file", [](const std::string& lock, const std::string& victim) { fs::create_symlink(victim, lock); }},
        {"dangling link",
         [](const std::string& lock, const std::string& victim) { fs::create_symlink(victim + ".none", lock); }},
        {"fifo", [](const std::string& lock, const std::string&) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }},
        {"folder", [](const std::string& lock, const std::string&) { fs::create_directory(lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Dir();
        const std::string victim = dir + "/victim.txt";
        std::ofstream(victim) << "keep me\n";
        const std::string path = SavedSet(dir, u"Röhre");
        const std::string before = ReadBytes(path);
        // The lock file sits beside the set file and is named after the same base name.
        c.plant(dir + "/set.$$mmd", victim);

        ASSERT_TRUE(OpenFile(path));
        CMatDatenSatz* set = MmdCurrentSet();
        MMDTABLE t = nullptr;
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"KurzText"), MMD_OK);
        EXPECT_NE(MmdSetString(u"Bogen", t, MmdFindHandle(u"A1"), 0, 0), MMD_OK) << "no lock, no change";
        // Marking the set modified forces a save attempt, even though the refused change left
        // nothing to write.
        set->SetModified();
        EXPECT_FALSE(set->SaveFile());
        EXPECT_NE(set->m_strError.Find(u"Sperrdatei"), -1) << set->m_strError.ToUtf8();
        EXPECT_EQ(ReadBytes(victim), "keep me\n");
        // A dangling link must not be followed to create its target.
        EXPECT_FALSE(fs::exists(victim + ".none"));
        EXPECT_EQ(ReadBytes(path), before);
        MmdUnloadAllDataSets();
    }
}

// Two processes race for one set that does not yet exist on disk.
TEST_F(MmdSharing, TheSecondWriterOfANewSetIsRefusedAndTheFirstOnesDataIsSaved)
{
    const std::string dir = Dir();
    const std::string path = dir + "/neu.mmd";
    // The first writer takes the lock before the file exists, as an import does before its first record.
    CMatDatenSatz* first = NewSet();
    BuildSet(u"erster");
    first->m_strPath = CString(path);
    // Taking the lock by path alone, before any save, must already reserve the name.
    ASSERT_TRUE(first->CheckWriteProtect(true));
    ASSERT_FALSE(fs::exists(path));

    // The child has its own process id, so the parent's lock counts as another process's lock.
    const pid_t child = fork();
    if (child == 0) {
        // A set of its own beside the inherited one (unloading that would remove the parent's lock file).
        CMatDatenSatz* second = NewSet();
        BuildSet(u"zweiter");
        const bool saved = second->SaveFile(CString(path));
        // The refusal message must name the holder by the parent's process id.
        const bool named = second->m_strError.Find(CString::Formatted(u"Prozess %d", static_cast<int>(getppid()))) != -1;
        // _exit leaves without running the cleanup the child inherited from the parent, such as
        // test teardown and destructors.
        _exit(saved ? 1 : named ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the second writer saved too, 2: its message did not name the holder";
    EXPECT_FALSE(fs::exists(path)) << "nothing of the refused writer reached the file";

    // The first writer still holds the lock, so it can save now, and its text is what a fresh open
    // finds.
    ASSERT_TRUE(first->SaveFile()) << first->m_strError.ToUtf8();
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(path));
    EXPECT_EQ(ShortText(), u"erster");
}

// Another user finds a lock left behind by root's ended process; it must be taken over as stale,
// and the save must keep the file's mode and group.
TEST_F(MmdSharing, AStaleLockOfAnotherUserIsTakenOverAndTheSaveKeepsModeAndGroup)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const std::string dir = Dir();
    const std::string path = SavedSet(dir, u"Röhre");
    // The set is shared through its group; a lock of an ended process of its owner is left behind, writable by
    // nobody else.
    ASSERT_EQ(chown(path.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const std::string lock = dir + "/set.$$mmd";
    // The lock content is a process id, the host name from gethostname and a user, separated by
    // blanks.
    std::ofstream(lock) << "999999 " << [] {
        char host[256] = {0};
        gethostname(host, sizeof host - 1);
        return std::string(host);
    }() << " root\n";
    // The lock stays 0644, so only root may rewrite it, while the 0777 folder lets the other user
    // create and remove files in it.
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);

    const int rc = testsupport::RunAsOtherUser(
        [&] {
            // Unloading first makes the lambda open the file under the other identity.
            MmdUnloadAllDataSets();
            if (!OpenFile(path))
                return 1;
            MMDTABLE t = nullptr;
            if (MmdOpenTable(t, nullptr, u"KurzText") != MMD_OK ||
                MmdSetString(u"Bogen", t, MmdFindHandle(u"A1"), 0, 0) != MMD_OK)
                return 2; // the stale lock still counted
            if (!MmdCurrentSet()->SaveFile())
                return 3;
            // The lock holder must now be the other user, so the stale lock was replaced, not just
            // ignored.
            return MmdCurrentSet()->LockHolder().Find(u"nobody") == -1 ? 4 : 0;
        },
        dir);
    EXPECT_EQ(rc, 0) << "1: not opened, 2: the stale lock blocked the change, 3: not saved, 4: lock not ours";

    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << "colleagues keep their write access";
    EXPECT_EQ(st.st_gid, 65534u);
    // The save replaces the file, so the saver becomes its owner, while mode and group carry over.
    EXPECT_EQ(st.st_uid, 65534u) << "the saver's file";
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(path));
    EXPECT_EQ(ShortText(), u"Bogen");
}

// Each round sets a mode, edits and saves; the replaced file must keep exactly that mode, from
// owner-only 0600 to world-writable 0666.
TEST_F(MmdSharing, ASaveKeepsTheModeOfTheFileItReplaces)
{
    const std::string dir = Dir();
    const std::string path = SavedSet(dir, u"Röhre");
    for (mode_t mode : {0660u, 0600u, 0666u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(OpenFile(path));
        MMDTABLE t = nullptr;
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"KurzText"), MMD_OK);
        // Putting the mode into the text gives each round's save a real change.
        ASSERT_EQ(MmdSetString(CString::Formatted(u"Bogen %o", mode), t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
        ASSERT_TRUE(MmdCurrentSet()->SaveFile()) << MmdCurrentSet()->m_strError.ToUtf8();
        struct stat st
        {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        MmdUnloadAllDataSets();
    }
}

} // namespace
