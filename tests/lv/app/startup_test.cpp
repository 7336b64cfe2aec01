// Start-up of the program: editions, the "Edition" argument, edition data files, the main window's title,
// toolbar and settings key, its remembered placement and the single instance.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "TestHome.h"
#include "win32/DesktopExec.h"
#include "afx/AfxFileName.h"
#include "GuiHarness.h"
#include "hollix/Edition.h"
#include "hollix/ProcessUtil.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/InstanceCheck.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "lv/app/ShellRegistration.h"
#include "win32/Registry.h"
#include "win32/QtString.h"

namespace {

bool AnyTextContains(const std::vector<CString>& texts, const CString& part)
{
    for (const CString& t : texts) {
        if (t.Find(part) >= 0)
            return true;
    }
    return false;
}

} // namespace

class StartupTest : public AppTest
{
};

TEST_F(StartupTest, EachEditionGivesItsTitleToolbarAndSettingsKey)
{
    struct Case
    {
        const char16_t* argument;
        const char16_t* title;
        UINT toolbar;
        const char16_t* key;
        const char* shot;
    } cases[] = {
        {u"ZanvikLV:ZanvikKestrane14", u"Zanvik Kestrane 14", IDR_TOOLBAR_KESTRANE,
         u"Software\\Zanvik GmbH\\Zanvik LV 3\\Settings", "lvapp_edition_kestrane"},
        {u"ZanvikLV:ZanvikVantorel14", u"Zanvik Vantorel Kestrane 14", IDR_TOOLBAR_DEFAULT,
         u"Software\\Zanvik GmbH\\Zanvik LV 3\\Settings", "lvapp_edition_vantorel"},
        {u"ZanvikLV:ZanvikRovendal14", u"Zanvik Rovendal Kestrane 14", IDR_TOOLBAR_DEFAULT,
         u"Software\\Zanvik GmbH\\Zanvik LV 3\\Settings", "lvapp_edition_rovendal"},
        {u"QuarnelVorev", u"Quarnel Vorev", IDR_TOOLBAR_QUARNEL, u"Software\\Tormak\\Quarnel Vorev\\Settings",
         "lvapp_edition_quarnel"},
        {u"TormakViaLV", u"Tormak LV", IDR_TOOLBAR_TORMAK, u"Software\\Tormak\\Tormak LV\\Settings",
         "lvapp_edition_tormak"},
        {u"KesmarLV", u"Sandrell Leistungsverzeichnis", IDR_TOOLBAR_KESMAR,
         u"Software\\Sandrell\\Sandrell Leistungsverzeichnis\\Settings", "lvapp_edition_kesmar"},
        {u"Morvel", u"Brenvik LV-Angebotsprogramm", IDR_TOOLBAR_DEFAULT,
         u"Software\\Brenvik\\Brenvik LV-Angebotsprogramm\\Settings", "lvapp_edition_morvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.argument).ToUtf8());
        ASSERT_TRUE(Start({CString(u"Edition=") + c.argument}));
        EXPECT_EQ(m_pApp->m_pszAppName, c.title);
        EXPECT_EQ(m_pApp->GetRegistryKey(), c.key);
        QString title = testgui::Widget(Frame())->windowTitle();
        EXPECT_TRUE(title.endsWith(ToQString(CString(c.title)))) << title.toStdString();
        EXPECT_EQ(Frame()->GetToolBar().GetResourceID(), c.toolbar);
        DWORD pid = 0;
        EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, c.key, u"MyPID", pid));
        EXPECT_EQ(pid, GetCurrentProcessId());
        // The short-text line count that exports and prints read is there from the first start on.
        CString lines;
        EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, c.key, u"ZeilenKurztext", lines));
        EXPECT_EQ(lines, u"2");
        testgui::Shot(Frame(), c.shot);
        Stop();
        EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, c.key, u"MyPID", pid)) << "shutdown removes MyPID";
        CString placement;
        EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, c.key, u"MainFrame_WndPos", placement));
    }
}

TEST_F(StartupTest, TheEditionArgumentWinsAndAMalformedOneEndsStartUp)
{
    for (const char16_t* bad : {u"Edition=", u"Edition=Zanvik LV", u"Edition=9Zanvik", u"Edition=ZanvikLV:"}) {
        m_prompts->Clear();
        EXPECT_FALSE(Start({CString(bad)})) << CString(bad).ToUtf8();
        EXPECT_EQ(m_prompts->Texts(), (std::vector<CString>{u"Fehler im Parameter Edition."}));
    }
    // Separate value and a switch written with a slash.
    m_prompts->Clear();
    ASSERT_TRUE(Start({u"/Edition", u"TormakViaLV"}));
    EXPECT_EQ(m_pApp->m_pszAppName, u"Tormak LV") << "the argument wins over data.ppx";
}

TEST_F(StartupTest, EditionDataFilesChooseTheEditionOrSayWhatIsWrong)
{
    WriteProgramFile(u"data_intern.ppx", "[Edition TormakViaLV]\nVersion=TormakViaLV\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_pApp->m_pszAppName, u"Tormak LV") << "data_intern.ppx wins over data.ppx";
    Stop();
    std::filesystem::remove((m_strProgram + u"data_intern.ppx").ToUtf8());

    // A broken file without a filter file: the message names the file and the fault.
    WriteProgramFile(u"data.ppx", "[Edition ZanvikKestrane14]\nVersion=Zanvik LV\n");
    m_prompts->Clear();
    EXPECT_FALSE(Start());
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_TRUE(AnyTextContains(m_prompts->Texts(), u"Error loading edition data file!"));
    EXPECT_TRUE(AnyTextContains(m_prompts->Texts(), u"Zeile 2"));

    // With a filter file start-up goes on, and with no edition known it ends with a message, never silently.
    WriteProgramFile(u"filter.ppx", "ZanvikKestrane14=DE\n");
    m_prompts->Clear();
    EXPECT_FALSE(Start());
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_TRUE(AnyTextContains(m_prompts->Texts(), u"keine Edition"));

    // A well-formed edition the program does not know is named in the message.
    m_prompts->Clear();
    EXPECT_FALSE(Start({u"Edition=ZanvikLV:ZanvikUnbekannt9"}));
    EXPECT_TRUE(AnyTextContains(m_prompts->Texts(), u"ZanvikUnbekannt9"));
}

TEST_F(StartupTest, ThePlacementIsStoredAndRestoredAsText)
{
    ASSERT_TRUE(Start());
    const CString key = m_pApp->GetRegistryKey();
    Frame()->MoveWindow(40, 30, 900, 600);
    testgui::Pump();
    Stop();
    CString text;
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, key, u"MainFrame_WndPos", text));
    CRect stored;
    int state = -1;
    ASSERT_TRUE(CPCFrameWnd::ParsePlacement(text, stored, state)) << text.ToUtf8();
    EXPECT_EQ(state, 0);
    EXPECT_EQ(text.Left(4), u"top=");

    ASSERT_TRUE(Start());
    CRect now;
    Frame()->GetWindowRect(&now);
    EXPECT_EQ(now.Width(), stored.Width());
    EXPECT_EQ(now.Height(), stored.Height());
    Stop();

    // Four numbers are refused and so is a title bar off every screen: the frame takes 1150 x 900.
    for (const char16_t* bad :
         {u"top=10, bottom=500, left=10, right=700", u"top=-5000, bottom=-4000, left=-5000, right=-4000, state=0"}) {
        CRegistry::WriteString(HKEY_CURRENT_USER, key, u"MainFrame_WndPos", bad);
        ASSERT_TRUE(Start());
        Frame()->GetWindowRect(&now);
        EXPECT_EQ(now.Width(), 1150) << CString(bad).ToUtf8();
        EXPECT_EQ(now.Height(), 900);
        Stop();
    }
}

TEST(PlacementTextTest, ExactlyFiveNumbersInTheirOrder)
{
    CRect rc;
    int state = 0;
    EXPECT_TRUE(CPCFrameWnd::ParsePlacement(u"top=1, bottom=2, left=3, right=4, state=2", rc, state));
    EXPECT_EQ(rc, CRect(3, 1, 4, 2));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(CPCFrameWnd::FormatPlacement(CRect(3, 1, 4, 2), 2), u"top=1, bottom=2, left=3, right=4, state=2");
    EXPECT_FALSE(CPCFrameWnd::ParsePlacement(u"top=1, bottom=2, left=3, right=4", rc, state));
    EXPECT_FALSE(CPCFrameWnd::ParsePlacement(u"top=1, bottom=2, left=3, right=4, state=2, x=5", rc, state));
    EXPECT_FALSE(CPCFrameWnd::ParsePlacement(u"", rc, state));
}

TEST_F(StartupTest, MyPidOfAnotherProgramOrAGoneProcessIsDroppedOneOfThisProgramCounts)
{
    const CString key = u"Software\\Zanvik GmbH\\Zanvik LV 3\\Settings";
    const CString own = CFilePath::GetFileName(_GetModuleFileNameEx(GetCurrentProcessId()));
    // A process of this very program: a child made by fork runs the same file.
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"MyPID", static_cast<DWORD>(child));
    EXPECT_TRUE(IsOtherInstanceRunning(key, own));
    DWORD pid = 0;
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"MyPID", pid));
    // The same process id seen as another program's: the value goes.
    EXPECT_FALSE(IsOtherInstanceRunning(key, u"AnderesProgramm"));
    EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"MyPID", pid));
    // A process that is gone.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"MyPID", static_cast<DWORD>(child));
    EXPECT_FALSE(IsOtherInstanceRunning(key, own));
    EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"MyPID", pid));

    // Start-up beside a running instance asks; no ends it, yes goes on and leaves MyPID to the first.
    child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"MyPID", static_cast<DWORD>(child));
    m_prompts->Answer(IDNO, u"mehrere Programminstanzen");
    EXPECT_FALSE(Start());
    m_prompts->Answer(IDYES, u"Wollen Sie trotzdem eine weitere Instanz starten?");
    EXPECT_TRUE(Start());
    Stop();
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"MyPID", pid));
    EXPECT_EQ(pid, static_cast<DWORD>(child)) << "the second instance leaves the first one's id alone";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(StartupTest, TheDesktopLearnsTheFileTypeOnce)
{
    ASSERT_TRUE(Start());
    std::filesystem::path xdg((m_strDir + u"/xdg").ToUtf8());
    EXPECT_TRUE(std::filesystem::exists(xdg / "mime/packages/tenvaro-lv.xml"));
    EXPECT_TRUE(std::filesystem::exists(xdg / "applications/tenvaro.desktop"));
    auto stamp = std::filesystem::last_write_time(xdg / "applications/tenvaro.desktop");
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(std::filesystem::last_write_time(xdg / "applications/tenvaro.desktop"), stamp)
        << "an entry that is up to date is not written again";
}

namespace {

// XDG_DATA_HOME set for a test and put back afterwards.
class DataHome
{
public:
    explicit DataHome(const std::string& folder)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome()
    {
        if (m_had)
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

// A desktop entry is UTF-8 text: the program of a folder named in Latin-1 writes none (menus would drop it, and
// an entry of an installation elsewhere stays as it is); the file type is learnt all the same.
TEST(ShellRegistrationTest, AProgramInAFolderNamedInLatin1WritesNoDesktopEntry)
{
    const std::string data = testsupport::MakeTempDir("xdg");
    DataHome home(data);
    const std::filesystem::path entry = std::filesystem::path(data) / "applications/tenvaro.desktop";
    ASSERT_EQ(RegisterShellFileTypes(u"/opt/Programme/tenvaro/lib/tenvaro/Tenvaro", u"Tenvaro"), 2);
    const std::string written = testsupport::ReadFile(entry);
    EXPECT_NE(written.find("Exec=\"/opt/Programme/tenvaro/lib/tenvaro/Tenvaro\" %f"), std::string::npos) << written;
    std::string out;
    if (testsupport::RunCommand("command -v desktop-file-validate >/dev/null", out) == 0) {
        EXPECT_EQ(testsupport::RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1", out), 0) << out;
    }

    std::filesystem::remove(std::filesystem::path(data) / "mime/packages/tenvaro-lv.xml");
    EXPECT_EQ(RegisterShellFileTypes(AfxFileNameToString("/opt/Programme f\xfcr B\xfcro/lib/tenvaro/Tenvaro"),
                                     u"Tenvaro"),
              1);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data) / "mime/packages/tenvaro-lv.xml"));
    EXPECT_EQ(testsupport::ReadFile(entry), written);

    std::filesystem::remove(entry);
    EXPECT_EQ(RegisterShellFileTypes(AfxFileNameToString("/opt/Programme f\xfcr B\xfcro/lib/tenvaro/Tenvaro"),
                                     u"Tenvaro"),
              0);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// A program path holding the characters the entry's format escapes: inside the quoted argument '"', '`', '$' and '\'
// take a backslash, and the value's own escapes double every backslash again; '%' is "%%". The entry passes the
// desktop's validator, and the setup's reading of it gives the path back.
TEST(ShellRegistrationTest, TheProgramPathIsEscapedAsTheDesktopEntryFormatWants)
{
    const std::string data = testsupport::MakeTempDir("xdgexec");
    DataHome home(data);
    const std::filesystem::path entry = std::filesystem::path(data) / "applications/tenvaro.desktop";
    const struct
    {
        const char* path;
        const char* exec; // the line as it must stand
    } cases[] = {
        {"/opt/a\\b/Tenvaro", R"(Exec="/opt/a\\\\b/Tenvaro" %f)"},
        {"/opt/100%/Tenvaro", R"(Exec="/opt/100%%/Tenvaro" %f)"},
        {"/opt/\"x\" $HOME `id`/Tenvaro", R"(Exec="/opt/\\"x\\" \\$HOME \\`id\\`/Tenvaro" %f)"},
        {"/opt/Programme mit Leerzeichen/Tenvaro", R"(Exec="/opt/Programme mit Leerzeichen/Tenvaro" %f)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GE(RegisterShellFileTypes(CString::FromUtf8(c.path), u"Tenvaro"), 1);
        const std::string written = testsupport::ReadFile(entry);
        EXPECT_NE(written.find(std::string("\n") + c.exec + "\n"), std::string::npos) << written;
        std::string rest;
        EXPECT_EQ(DesktopExecProgramOf(std::string(c.exec).substr(5), &rest), c.path);
        EXPECT_EQ(rest, " %f");
        std::string out;
        if (testsupport::RunCommand("command -v desktop-file-validate >/dev/null", out) == 0) {
            EXPECT_EQ(testsupport::RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1", out), 0) << out;
        }
    }
}

// Links planted at the entry's name or at a temporary's name beside it are never written through: the file that a
// link points at stays as it is, and the entry is a file of its own afterwards.
TEST(ShellRegistrationTest, LinksAtTheEntryOrBesideItAreNeverWrittenThrough)
{
    namespace fs = std::filesystem;
    const std::string data = testsupport::MakeTempDir("xdglink");
    DataHome home(data);
    const fs::path apps = fs::path(data) / "applications";
    fs::create_directories(apps);
    const fs::path victim = fs::path(data) / "victim.txt";
    std::ofstream(victim) << "unberührt\n";
    for (const char* planted : {"tenvaro.desktop", "tenvaro.desktop.~new"}) {
        std::error_code ec;
        fs::remove(apps / "tenvaro.desktop", ec);
        fs::remove(apps / "tenvaro.desktop.~new", ec);
        fs::create_symlink(victim, apps / planted);
        EXPECT_GE(RegisterShellFileTypes(u"/opt/tenvaro/lib/tenvaro/Tenvaro", u"Tenvaro"), 1) << planted;
        EXPECT_EQ(testsupport::ReadFile(victim), "unberührt\n") << planted;
        EXPECT_FALSE(fs::is_symlink(apps / "tenvaro.desktop")) << planted;
        EXPECT_NE(testsupport::ReadFile(apps / "tenvaro.desktop").find("Exec=\"/opt/tenvaro/lib/tenvaro/Tenvaro\" %f"),
                  std::string::npos)
            << planted;
    }
}

namespace {

// XDG_DATA_DIRS set for a test and put back afterwards.
class DataDirs
{
public:
    explicit DataDirs(const std::string& folders)
    {
        if (const char* old = std::getenv("XDG_DATA_DIRS")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("XDG_DATA_DIRS", folders.c_str(), 1);
    }
    ~DataDirs()
    {
        if (m_had)
            ::setenv("XDG_DATA_DIRS", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_DIRS");
    }

private:
    bool m_had = false;
    std::string m_old;
};

// An installation's desktop entry, as the install tree has it, for the program at program.
std::string InstalledEntry(const std::string& program)
{
    return "[Desktop Entry]\nType=Application\nName=Tenvaro\nGenericName=Ausschreibung\nComment=LV-Dateien bearbeiten\n"
           "Exec=" + DesktopExecProgram(program) + " %f\nIcon=tenvaro\nMimeType=application/x-tenvaro-lv;\n"
           "Categories=Office;ProjectManagement;\nTerminal=false\n";
}

} // namespace

// Where the desktop's folders hold an entry that starts this program (an installed package's), the program writes
// none for the user, nor the file type: a file of the user's with the same name would hide them. What an earlier
// start wrote there (a poorer entry, the file type without its icon) goes; an entry the user made stays. Where
// they hold none (an installation elsewhere), the user's entry carries the installation's name and icon, and the
// user's file type the icon.
TEST(ShellRegistrationTest, AnInstalledEntryStaysInForceAndAnEntryWrittenCarriesItsNameAndIcon)
{
    namespace fs = std::filesystem;
    const std::string data = testsupport::MakeTempDir("xdghome");
    const std::string system = testsupport::MakeTempDir("xdgsystem");
    DataHome home(data);
    const fs::path entry = fs::path(data) / "applications/tenvaro.desktop";
    const fs::path mime = fs::path(data) / "mime/packages/tenvaro-lv.xml";
    const std::string shippedMime = testsupport::ReadFile(testsupport::SourceDir() + "/data/desktop/tenvaro-lv.xml");
    const std::string packaged = "/usr/lib/tenvaro/Tenvaro";
    testsupport::WriteFile(system + "/applications/tenvaro.desktop", InstalledEntry(packaged));
    testsupport::WriteFile(system + "/mime/packages/tenvaro-lv.xml", shippedMime);
    {
        DataDirs dirs("/nowhere/share:" + system + "/");
        // What earlier versions wrote at the first start.
        testsupport::WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Zanvik Kestrane 14\nComment=LV-Dateien "
                                      "bearbeiten\nExec=\"" + packaged + "\" %f\nMimeType=application/x-tenvaro-lv;\n"
                                      "Categories=Office;\nTerminal=false\n");
        std::string oldMime = shippedMime;
        oldMime.erase(oldMime.find("    <icon name=\"tenvaro\"/>\n"), 27);
        testsupport::WriteFile(mime, oldMime);
        EXPECT_EQ(RegisterShellFileTypes(CString::FromUtf8(packaged), u"Zanvik Kestrane 14"), 2);
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_FALSE(fs::exists(mime));
        EXPECT_EQ(RegisterShellFileTypes(CString::FromUtf8(packaged), u"Zanvik Kestrane 14"), 0);
        EXPECT_FALSE(fs::exists(entry));
        // An entry of the user's own making stays.
        const std::string own = "[Desktop Entry]\nType=Application\nName=Mein LV\nExec=\"" + packaged +
                                "\" --edition Morvel %f\nTerminal=false\n";
        testsupport::WriteFile(entry, own);
        EXPECT_EQ(RegisterShellFileTypes(CString::FromUtf8(packaged), u"Zanvik Kestrane 14"), 0);
        EXPECT_EQ(testsupport::ReadFile(entry), own);
        fs::remove(entry);
    }
    // An installation the desktop's folders do not hold: its own share folder has the entry and the icon.
    const std::string prefix = testsupport::MakeTempDir("opt");
    const std::string program = prefix + "/lib/tenvaro/Tenvaro";
    const std::string icon = prefix + "/share/icons/hicolor/scalable/apps/tenvaro.svg";
    testsupport::WriteFile(program, "program");
    testsupport::WriteFile(prefix + "/share/applications/tenvaro.desktop", InstalledEntry(program));
    testsupport::WriteFile(icon, "<svg/>");
    {
        DataDirs dirs(system);
        EXPECT_EQ(RegisterShellFileTypes(CString::FromUtf8(program), u"Zanvik Kestrane 14"), 1);
        const std::string written = testsupport::ReadFile(entry);
        EXPECT_NE(written.find("\nName=Tenvaro\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nIcon=" + icon + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nExec=\"" + program + "\" %f\n"), std::string::npos) << written;
        EXPECT_FALSE(fs::exists(mime)) << "the file type of the desktop's folders is in force";
        std::string out;
        if (testsupport::RunCommand("command -v desktop-file-validate >/dev/null", out) == 0) {
            EXPECT_EQ(testsupport::RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1", out), 0) << out;
        }
    }
    {
        DataDirs dirs("/nowhere/share");
        EXPECT_EQ(RegisterShellFileTypes(CString::FromUtf8(program), u"Zanvik Kestrane 14"), 1);
        EXPECT_EQ(testsupport::ReadFile(mime), shippedMime) << "the file type with its icon";
    }
}
