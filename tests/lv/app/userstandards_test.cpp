// The user standards: saved into a backup folder and restored from it whole (settings, abbreviations, rebate list
// and the masks the user changed); a backup that is not whole restores nothing and leaves the user's own as it is.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "lv/app/UserStandards.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "hollix/print/PrintMask.h"
#include "lv/projects/OfferEvaluator.h"
#include "win32/Registry.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const CString& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path.ToUtf8(), ec))
        return std::string();
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const CString& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path.ToUtf8()).parent_path());
    std::ofstream(path.ToUtf8(), std::ios::binary | std::ios::trunc) << bytes;
}

const char* const kMask = "VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\n  SECTION A level=1\n    FIELD NR w=20\n"
                          "  END\nEND\n";

class UserStandardsTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        LvPlainShell().SetProgramFolder(m_strProgram);
        m_strBackup = m_strDir + u"/Sicherung";
        m_strMasks = m_strDir + u"/Masken/";
        // The shipped masks and the user's folder of masks: one changed, one as shipped, one of his own.
        WriteAll(m_strProgram + u"PrintLayouts/Angebot.prx", "shipped offer");
        WriteAll(m_strProgram + u"PrintLayouts/Liste.prx", "shipped list");
        WriteAll(m_strMasks + u"Angebot.prx", ScrambledMask());
        WriteAll(m_strMasks + u"Liste.prx", "shipped list");
        WriteAll(m_strMasks + u"LayoutParts/Brief.prx", ScrambledMask());
        WriteSettingsString(u"PrintLayoutsPath", m_strMasks);
        WriteSettingsString(u"VTNormal", u"Normalposition:");
        CRegistry::WriteDword(HKEY_CURRENT_USER, Key() + u"\\Settings", u"MyPID", 4711);
        CRegistry::WriteString(HKEY_CURRENT_USER, Key() + u"\\Settings\\Dialogs", u"UserStandardBackupPath",
                               m_strBackup);
        WriteAll(CLVPersistanceManager::AbbreviationsPath(), "mfg;Mit freundlichen Grüßen\n");
        WriteAll(COfferEvaluator::UserListPath(), "A1;1\n");
    }
    static CString Key() { return LvShell().GetRegistryKey(); }
    static std::string ScrambledMask()
    {
        std::string bytes;
        std::size_t start = 0;
        const std::string text = kMask;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            bytes += ScrambleText(CString::FromUtf8(text.substr(start, end - start)), true).ToUtf8() + "\r\n";
            start = end + 1;
        }
        return bytes;
    }
    // What the user has now.
    std::string State()
    {
        CString normal;
        ReadSettingsString(u"VTNormal", normal);
        DWORD pid = 0;
        CRegistry::ReadDword(HKEY_CURRENT_USER, Key() + u"\\Settings", u"MyPID", pid);
        return normal.ToUtf8() + "|" + std::to_string(pid) + "|" + ReadAll(CLVPersistanceManager::AbbreviationsPath()) +
               "|" + ReadAll(COfferEvaluator::UserListPath()) + "|" + ReadAll(m_strMasks + u"Angebot.prx") + "|" +
               ReadAll(m_strMasks + u"LayoutParts/Brief.prx");
    }
    // The user changes everything after the backup.
    void ChangeAll()
    {
        WriteSettingsString(u"VTNormal", u"Geändert:");
        CRegistry::WriteDword(HKEY_CURRENT_USER, Key() + u"\\Settings", u"MyPID", 815);
        WriteAll(CLVPersistanceManager::AbbreviationsPath(), "xx;anders\n");
        WriteAll(COfferEvaluator::UserListPath(), "B2;2\n");
        WriteAll(m_strMasks + u"Angebot.prx", "verdorben");
        fs::remove((m_strMasks + u"LayoutParts/Brief.prx").ToUtf8());
    }

    CString m_strBackup;
    CString m_strMasks;
};

TEST_F(UserStandardsTest, SavedStandardsComeBackWholeAndTheRunningInstanceKeepsItsMark)
{
    const std::string before = State();
    std::vector<CString> saved;
    CString why;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    // The changed masks only: the one as shipped stays out.
    const std::vector<CString> expected = {u"Druckmasken/Angebot.prx", u"Druckmasken/LayoutParts/Brief.prx",
                                           u"Einstellungen.reg", u"Rabattgruppen.csv", u"abbrev.csv"};
    EXPECT_EQ(saved, expected);
    EXPECT_FALSE(fs::exists((m_strBackup + u"/Druckmasken/Liste.prx").ToUtf8()));
    EXPECT_TRUE(fs::exists((m_strBackup + u"/" + UserStandards::kListName).ToUtf8()));

    ChangeAll();
    std::vector<CString> restored;
    ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
    EXPECT_EQ(restored.size(), expected.size());
    // Everything as saved, but the mark of the instance that runs now is its own.
    std::string now = State();
    EXPECT_EQ(now.substr(0, now.find('|')), before.substr(0, before.find('|')));
    EXPECT_NE(now.find("|815|"), std::string::npos) << now;
    EXPECT_EQ(now.substr(now.find('|', now.find('|') + 1)), before.substr(before.find('|', before.find('|') + 1)));
    CString folder;
    CRegistry::ReadString(HKEY_CURRENT_USER, Key() + u"\\Settings\\Dialogs", u"UserStandardBackupPath", folder);
    EXPECT_EQ(folder, m_strBackup);
}

TEST_F(UserStandardsTest, ABackupThatIsNotWholeRestoresNothing)
{
    std::vector<CString> saved;
    CString why;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    const CString list = m_strBackup + u"/" + UserStandards::kListName;
    const std::string goodList = ReadAll(list);
    const std::string goodAbbrev = ReadAll(m_strBackup + u"/abbrev.csv");
    const std::string goodSettings = ReadAll(m_strBackup + u"/Einstellungen.reg");
    const std::string goodMask = ReadAll(m_strBackup + u"/Druckmasken/Angebot.prx");
    const struct
    {
        const char* what;
        std::function<void()> damage;
        const char* says;
    } cases[] = {
        {"no list", [&] { fs::remove(list.ToUtf8()); }, "keine Sicherung der Benutzerstandards"},
        {"another file's list", [&] { WriteAll(list, "Liste\n"); }, "beschädigt (Benutzerstandards.txt)"},
        {"a file cut short", [&] { WriteAll(m_strBackup + u"/abbrev.csv", goodAbbrev.substr(0, 5)); },
         "beschädigt (abbrev.csv)"},
        {"a byte changed", [&] {
             std::string bytes = goodAbbrev;
             bytes[0] = bytes[0] == 'x' ? 'y' : 'x';
             WriteAll(m_strBackup + u"/abbrev.csv", bytes);
         },
         "beschädigt (abbrev.csv)"},
        {"a file missing", [&] { fs::remove((m_strBackup + u"/Einstellungen.reg").ToUtf8()); },
         "beschädigt (Einstellungen.reg)"},
        {"a path out of the folder", [&] { WriteAll(list, goodList + "00 1 ../abbrev.csv\n"); },
         "beschädigt (Benutzerstandards.txt)"},
    };
    for (const auto& c : cases) {
        const std::string before = State();
        c.damage();
        std::vector<CString> restored;
        EXPECT_FALSE(UserStandards::Restore(m_strBackup, restored, why)) << c.what;
        EXPECT_NE(why.ToUtf8().find(c.says), std::string::npos) << c.what << ": " << why.ToUtf8();
        EXPECT_TRUE(restored.empty()) << c.what;
        EXPECT_EQ(State(), before) << c.what;
        // The backup made whole again for the next case.
        WriteAll(list, goodList);
        WriteAll(m_strBackup + u"/abbrev.csv", goodAbbrev);
        WriteAll(m_strBackup + u"/Einstellungen.reg", goodSettings);
    }
    // Files that fit a list written anew for them, but do not read: a mask and the settings.
    const std::string before = State();
    WriteAll(m_strMasks + u"Angebot.prx", "VER(1, LV)\nkaputt\n");
    std::vector<CString> again;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, again, why));
    WriteAll(m_strMasks + u"Angebot.prx", goodMask);
    std::vector<CString> restored;
    EXPECT_FALSE(UserStandards::Restore(m_strBackup, restored, why));
    EXPECT_NE(why.ToUtf8().find("beschädigt (Druckmasken/Angebot.prx)"), std::string::npos) << why.ToUtf8();
    EXPECT_EQ(State(), before);
}

// What the user has, without the mark of the running instance (a restore keeps that one).
std::string Content(const std::string& state)
{
    const std::size_t first = state.find('|');
    return state.substr(0, first) + state.substr(state.find('|', first + 1));
}

std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// A save cut off by a kill at any write or rename leaves a backup that restores: the former one or the new one,
// whole, never a mix that is refused.
TEST_F(UserStandardsTest, ASaveKilledAtAnyStepLeavesTheFormerBackupOrTheNewOne)
{
    std::vector<CString> saved;
    CString why;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    const std::string former = Content(State());
    const std::string keep = (m_strDir + u"/Sicherung-vorher").ToUtf8();
    fs::copy(m_strBackup.ToUtf8(), keep, fs::copy_options::recursive);
    const auto changeUser = [&] {
        WriteSettingsString(u"VTNormal", u"Neu:");
        WriteAll(CLVPersistanceManager::AbbreviationsPath(), "neu;ganz neu\n");
        WriteAll(COfferEvaluator::UserListPath(), "C3;3\n");
    };
    changeUser();
    const std::string latest = Content(State());
    int kills = 0;
    for (const AfxFileStep step : {AfxFileStep::Write, AfxFileStep::Rename}) {
        for (int n = 1; n <= 60; ++n) {
            SCOPED_TRACE((step == AfxFileStep::Write ? "write " : "rename ") + std::to_string(n));
            // The former backup in its place, the user with the new state.
            fs::remove_all(m_strBackup.ToUtf8());
            fs::copy(keep, m_strBackup.ToUtf8(), fs::copy_options::recursive);
            changeUser();
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                AfxResetFileSteps();
                AfxFailFileStep(step, n, -9); // killed there, as by a power cut
                std::vector<CString> names;
                CString cause;
                _exit(UserStandards::Save(m_strBackup, names, cause) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status);
            if (!killed) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                break; // the save ended before its nth step of that kind
            }
            ++kills;
            std::vector<CString> restored;
            ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
            const std::string now = Content(State());
            EXPECT_TRUE(now == former || now == latest) << now;
        }
    }
    EXPECT_GE(kills, 6) << "every write and rename of the save was cut off once";
    // A save that runs through leaves the new backup and nothing beside it.
    changeUser();
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    for (const auto& entry : fs::directory_iterator(fs::path(m_strBackup.ToUtf8()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".Sicherung"), std::string::npos)
            << entry.path() << " left beside the backup";
    std::vector<CString> restored;
    ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
    EXPECT_EQ(Content(State()), latest);
}

// Where the file system cannot swap two folders (a network share), the former backup steps aside and the new one
// takes its place: the save ends whole, and a save cut off between the two steps leaves the former backup restorable
// beside the folder.
TEST_F(UserStandardsTest, WhereFoldersCannotBeSwappedTheFormerBackupStepsAside)
{
    std::vector<CString> saved;
    CString why;
    AfxResetFileSteps();
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    const std::string former = Content(State());
    // The second save's last rename puts the new backup in place.
    AfxResetFileSteps();
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    const int swap = AfxFileStepCount(AfxFileStep::Rename);
    WriteSettingsString(u"VTNormal", u"Neu:");
    const std::string latest = Content(State());
    AfxResetFileSteps();
    AfxFailFileStep(AfxFileStep::Rename, swap, EINVAL);
    const bool done = UserStandards::Save(m_strBackup, saved, why);
    AfxResetFileSteps();
    ASSERT_TRUE(done) << why.ToUtf8();
    EXPECT_FALSE(fs::exists((m_strBackup + u".vorher").ToUtf8())) << "the former backup is gone once the new is in";
    std::vector<CString> restored;
    ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
    EXPECT_EQ(Content(State()), latest);

    // Cut off between the two steps: the backup's folder is missing, the former one stands aside and restores.
    WriteSettingsString(u"VTNormal", u"Normalposition:");
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    fs::rename(m_strBackup.ToUtf8(), (m_strBackup + u".vorher").ToUtf8());
    WriteSettingsString(u"VTNormal", u"Geändert:");
    ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
    EXPECT_EQ(Content(State()), former);
    // The next save puts a backup in place again and takes the former one away.
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    EXPECT_TRUE(fs::exists((m_strBackup + u"/" + UserStandards::kListName).ToUtf8()));
    EXPECT_FALSE(fs::exists((m_strBackup + u".vorher").ToUtf8()));
}

// A restore looks at every place it writes before it changes anything: one it cannot write keeps the settings and
// every file as they are, and the box says which and that nothing was restored. A write that fails later all the
// same (a full disk) says what was restored by then and what was not.
TEST_F(UserStandardsTest, ARestoreThatCannotWriteATargetChangesNothingAndSaysWhatWasRestored)
{
    std::vector<CString> saved;
    CString why;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    WriteSettingsString(u"VTNormal", u"Geändert:");
    WriteAll(COfferEvaluator::UserListPath(), "B2;2\n");
    // The abbreviations' place holds a folder now.
    const std::string abbrev = CLVPersistanceManager::AbbreviationsPath().ToUtf8();
    fs::remove(abbrev);
    fs::create_directories(abbrev);
    const std::string before = Content(State());
    std::vector<CString> restored;
    EXPECT_FALSE(UserStandards::Restore(m_strBackup, restored, why));
    EXPECT_NE(why.ToUtf8().find("abbrev.csv kann nicht wiederhergestellt werden"), std::string::npos) << why.ToUtf8();
    EXPECT_NE(why.ToUtf8().find("Es wurde nichts wiederhergestellt."), std::string::npos) << why.ToUtf8();
    EXPECT_TRUE(restored.empty());
    EXPECT_EQ(Content(State()), before) << "the settings and the rebate list are as they were";
    fs::remove_all(abbrev);

    // Every rename from the second on fails: the settings are in (the store's rename), the files not.
    AfxResetFileSteps();
    AfxFailFileStep(AfxFileStep::Rename, 2, ENOSPC, true);
    const bool done = UserStandards::Restore(m_strBackup, restored, why);
    AfxResetFileSteps();
    EXPECT_FALSE(done);
    EXPECT_NE(why.ToUtf8().find("Wiederhergestellt wurden bereits: Einstellungen.reg. Nicht wiederhergestellt: "
                                "abbrev.csv, Rabattgruppen.csv"),
              std::string::npos)
        << why.ToUtf8();
    CString normal;
    ReadSettingsString(u"VTNormal", normal);
    EXPECT_EQ(normal, CString(u"Normalposition:")) << "the settings were restored, as the box says";
}

// The settings of a backup are checked for their size and number of entries before they are read: above 4 MB or
// 50,000 keys and values the restore is refused, naming the bound, and changes nothing. A file just below both
// bounds is restored whole.
TEST_F(UserStandardsTest, SettingsAboveTheirBoundsAreRefusedNamingTheBound)
{
    std::vector<CString> saved;
    CString why;
    ASSERT_TRUE(UserStandards::Save(m_strBackup, saved, why)) << why.ToUtf8();
    const CString settingsPath = m_strBackup + u"/Einstellungen.reg";
    const CString listPath = m_strBackup + u"/" + UserStandards::kListName;
    const std::string original = ReadAll(settingsPath);
    const std::string list = ReadAll(listPath);
    // The backup with other settings, its list fitting them.
    const auto useSettings = [&](const std::string& bytes) {
        WriteAll(settingsPath, bytes);
        const std::string oldRow = Sha256(original) + " " + std::to_string(original.size()) + " Einstellungen.reg";
        std::string newList = list;
        newList.replace(newList.find(oldRow), oldRow.size(),
                        Sha256(bytes) + " " + std::to_string(bytes.size()) + " Einstellungen.reg");
        WriteAll(listPath, newList);
    };
    // The text's one top key, the program's key.
    const std::size_t open = original.find('[') + 1;
    const std::string top = original.substr(open, original.find_first_of("\\]", open) - open);
    const auto withValues = [&](int count, std::size_t valueSize) {
        std::string bytes = original + "\n[" + top + "\\Gross]\n";
        const std::string filler(valueSize, 'x');
        for (int i = 0; i < count; ++i)
            bytes += "\"W" + std::to_string(i) + "\"=sz:\"" + filler + "\"\n";
        return bytes;
    };
    WriteSettingsString(u"VTNormal", u"Geändert:");
    const std::string before = Content(State());
    const struct
    {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"too large", withValues(1000, 5000), "höchstens 4194304 Bytes"},
        {"too many entries", withValues(60000, 1), "höchstens 50000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useSettings(c.bytes);
        std::vector<CString> restored;
        EXPECT_FALSE(UserStandards::Restore(m_strBackup, restored, why));
        EXPECT_NE(why.ToUtf8().find(c.says), std::string::npos) << why.ToUtf8();
        EXPECT_NE(why.ToUtf8().find("Es wurde nichts wiederhergestellt."), std::string::npos) << why.ToUtf8();
        EXPECT_EQ(Content(State()), before);
    }
    // Just below both bounds: restored whole.
    useSettings(withValues(49000, 40));
    std::vector<CString> restored;
    ASSERT_TRUE(UserStandards::Restore(m_strBackup, restored, why)) << why.ToUtf8();
    CString value;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, Key() + u"\\Gross", u"W48999", value));
    EXPECT_EQ(value.GetLength(), 40);
}

} // namespace
