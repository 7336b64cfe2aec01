// Windows that work the second time as the first, in the INSTALLED program (this build installed with cmake
// --install into an empty prefix and run from there with nothing of the build on its paths) on a real X server:
//  - every tab shows its own views on every visit: the address book after the LV, after the text book and from
//    Extras › Adressbuch shows its own editor, and its F4 makes an address;
//  - End in an open menu goes to its last entry;
//  - each command opens its own dialog every time: the SAP login after the offer evaluation and the other way round.
// Every control is found by what it is (tests/support/xdrive.md); every wait waits for a control or a window.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

// Labels of the views: the LV's project view, the address editor, the text book's article editor.
constexpr const char* kProjectView = "text=Projektnr. class=QLabel";
constexpr const char* kAddressEditor = "text=Briefanrede class=QLabel";
constexpr const char* kCatalogueEditor = "text=Langtext class=QLabel";

class WindowsAgainXSession : public XProgramTest
{
protected:
    // This build installed into an empty prefix, once for the process; "" when it cannot be.
    static std::string Installed()
    {
#if defined(TENVARO_CMAKE) && defined(TENVARO_BUILD_DIR)
        static std::string prefix;
        if (prefix.empty()) {
            const std::string dir = testsupport::MakeTempDir("installed");
            std::string out;
            if (testsupport::RunCommand("'" + std::string(TENVARO_CMAKE) + "' --install '" + TENVARO_BUILD_DIR +
                                            "' --prefix '" + dir + "' >/dev/null 2>&1",
                                        out) == 0)
                prefix = dir;
        }
        return prefix;
#else
        return std::string();
#endif
    }
    // Runs the installed program on m_lv with the steps: only the installation's bin/ and the system's folders on
    // the path, a home of its own. The driver's exit status (2: it cannot run here).
    int RunInstalled(const std::string& steps, const std::string& out)
    {
        const std::string prefix = Installed();
        const std::string home = testsupport::MakeTempDir("installedhome");
        // TENVARO_XTEST_PROGRAM names another program to see the case fail on it.
        const std::string command = testsupport::XSessionCommand(testsupport::XTestProgram(prefix + "/bin/tenvaro"),
                                                                 {m_lv.ToUtf8()}, steps, out + "/steps.txt", out);
        std::string output;
        const int rc = testsupport::RunCommand("env -i PATH='" + prefix + "/bin:/usr/bin:/bin' HOME='" + home +
                                                   "' TENVARO_HOME='" + home + "' LC_ALL=C.UTF-8 " + command,
                                               output);
        m_log += output;
        return rc;
    }
    void SetUp() override
    {
        XProgramTest::SetUp();
        if (testsupport::XSessionTool().empty())
            GTEST_SKIP() << "no X driver here";
        ASSERT_FALSE(Installed().empty()) << "cmake --install into an empty prefix failed";
        ASSERT_TRUE(fs::exists(Installed() + "/bin/tenvaro"));
        m_out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xwindows"));
        fs::create_directories(m_out);
    }
    std::string m_out;
};

TEST_F(WindowsAgainXSession, TheAddressBookShowsItsOwnViewsOnEveryVisitAndEndGoesToTheMenusLastEntry)
{
    m_lv = MakeLv("besuche.zlv", 1, 1, 1, 1);
    const std::string ad = "click kind=tab item=AD\n";
    const std::string inAddressBook = std::string("waitfor ") + kAddressEditor + " timeout=30\ngone " + kProjectView +
                                      " timeout=30\ngone " + kCatalogueEditor + " timeout=30\n";
    const std::string steps =
        std::string("waitwin zlv 120\n@ACTIVE:zlv - @\nwaitfor ") + kProjectView + "\n" +
        // First visit, back to the LV, second visit.
        ad + inAddressBook + "shot xwin_1_ad_first\nclick kind=tab item=LV\nwaitfor " + kProjectView + " timeout=30\n" +
        ad + inAddressBook + "shot xwin_2_ad_after_lv\n" +
        // After the text book: the address book's own editor, and its F4 makes an address.
        "click kind=tab item=TB\nwaitfor " + kCatalogueEditor + " timeout=30\n" + ad + inAddressBook +
        "shot xwin_3_ad_after_tb\nkey F4\nwaitwin ^Neue.Adresse$ 30\nshot xwin_4_new_address\nkey Escape\n"
        "nowin ^Neue.Adresse$\n" +
        // Extras › Adressbuch from the LV after a text-book visit.
        "click kind=tab item=TB\nwaitfor " + kCatalogueEditor + " timeout=30\nclick kind=tab item=LV\nwaitfor " +
        kProjectView + " timeout=30\nclick kind=menu item=Extras\nclick kind=menu item=Adressbuch\n" + inAddressBook +
        "waitfor kind=tab item=AD current=1\nshot xwin_5_ad_from_menu\n" +
        // End in the open Extras menu: its last entry.
        "key alt+x\nwaitfor kind=menu item=Adressbuch\nkey End\nwaitfor kind=menu item=Online-Update current=1 "
        "timeout=30\nshot xwin_6_menu_end\nkey Escape\nkey Escape\n";
    const int rc = RunInstalled(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    for (const char* shot : {"xwin_2_ad_after_lv", "xwin_3_ad_after_tb", "xwin_5_ad_from_menu", "xwin_6_menu_end"})
        EXPECT_TRUE(fs::exists(m_out + "/" + shot + ".png")) << shot;
}

TEST_F(WindowsAgainXSession, TheSapLoginAndTheOfferEvaluationOpenAsThemselvesEveryTime)
{
    m_lv = MakeLv("dialoge.zlv", 1, 1, 1, 1);
    const std::string evaluation = "click kind=menu item=Projekt\nclick kind=menu item=Angebotsauswertung...\n"
                                   "waitwin ^Angebotsauswertung$ 30\nwaitfor text=Starten class=QPushButton "
                                   "timeout=30\ngone text=\"SAP Bezeichnung\" timeout=30\n";
    const std::string login = "click kind=menu item=Projekt\nclick kind=menu item=Anmeldung\nwaitwin ^Anmeldung$ 30\n"
                              "waitfor text=\"SAP Bezeichnung\" class=QLabel timeout=30\n"
                              "gone text=Starten class=QPushButton timeout=30\n";
    const std::string cancel = "click text=Abbrechen class=QPushButton active=1\n";
    const std::string steps = std::string("waitwin zlv 120\n@ACTIVE:zlv - @\n") + evaluation +
                              "shot xdlg_1_evaluation\n" + cancel + "nowin ^Angebotsauswertung$\n" + login +
                              "shot xdlg_2_login\n" + cancel + "nowin ^Anmeldung$\n" + evaluation +
                              "shot xdlg_3_evaluation_again\n" + cancel + "nowin ^Angebotsauswertung$\n" + login +
                              "shot xdlg_4_login_again\n" + cancel + "nowin ^Anmeldung$\n";
    const int rc = RunInstalled(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(m_out + "/xdlg_4_login_again.png"));
}

} // namespace
