// The user standards: saved into a backup folder and restored from it whole (settings, abbreviations, rebate list
// and the masks the user changed); a backup that is not whole restores nothing and leaves the user's own as it is.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "TestHome.h"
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

} // namespace
