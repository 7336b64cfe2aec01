// An LV shared with other programs in the real program on a real X server (the project's X driver;
// TENVARO_XTEST_PROGRAM names another program to run instead of the built one): a save refused because another
// program replaced the open LV keeps every typed change, so that "Speichern unter" writes what the window shows and
// Beenden asks until then; a second instance that shows an LV the first one holds, unchanged, never says it was
// saved elsewhere. Skipped where the driver or its X server and key tools cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "lv/app/LVProjectView.h"

namespace {

namespace fs = std::filesystem;

class HeldLvXSession : public XProgramTest
{
protected:
    void SetUp() override
    {
        XProgramTest::SetUp();
        m_out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xheld"));
        fs::create_directories(m_out);
    }
    // sqlite3's answer to a query on a file ("" when it cannot read it).
    static std::string Sqlite(const std::string& file, const std::string& sql)
    {
        std::string out;
        if (testsupport::RunCommand("sqlite3 '" + file + "' \"" + sql + "\" 2>&1", out) != 0)
            return "error: " + out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    std::string m_out;
};

const std::string kNumber = " id=" + std::to_string(IDC_PRJ_NUMBER);

} // namespace

// Two instances on one LV: the first holds it, unchanged; a second one is started beside it ten times and shows it
// read-only, naming the holder. Meanwhile the first saves without a change (as users press Ctrl+S), which changes
// the times of the file and its log but not what it holds: the second goes on showing it as it was, without a word
// of a save elsewhere, while the user goes through its fields.
TEST_F(HeldLvXSession, ASecondInstanceOnAHeldUnchangedLvNeverSaysItWasSavedElsewhere)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("Zwei.zlv", 1, 1, 2, 3);
    const std::string lv = m_lv.ToUtf8();
    const std::string home = testsupport::TestHome() + "/xhome";
    const std::string first = "win~='^Zwei.zlv - '";
    const std::string held = "win~=schreibgesch";
    // The first saves once and the file holds what it shows (the sums the generator leaves to be summed): from
    // then on its saves change nothing.
    std::string steps = "waitwin Kestrane 120\n@ACTIVE:Zwei.zlv - @\nwaitfor " + first + kNumber + "\nkey ctrl+s\n"
                        "sh for i in $(seq 600); do [ \"$(sqlite3 '" + lv + "' 'SELECT count(*) FROM Structure WHERE "
                        "ST_Net = 0')\" = 0 ] && exit 0; sleep 0.2; done; exit 1\n";
    for (int round = 1; round <= 10; ++round) {
        const std::string n = std::to_string(round);
        steps +=
            "sh ( TENVARO_HOME='" + home + "' '" TENVARO_PROGRAM "' '" + lv + "' > '" + m_out + "/second" + n +
            ".txt' 2>&1 & )\n"
            "click class=QPushButton text=Ja\nwaitwin schreibgesch 120\n"
            "sh xdotool search --name schreibgesch windowmove 360 170 windowsize 1030 820\n"
            "waitfor " + held + " class=QLabel text~='Zwei.zlv. ist in Bearbeitung \\(.*Prozess'\n"
            "@FOCUS:schreibgesch@\n"
            "click " + held + kNumber + "\ntype 9\nwaitfor " + held + " class=QLabel text~='nur zum Lesen'\n"
            // The save is under way once it has put the backup anew.
            "sh stat -c %y '" + lv + ".bak' > '" + m_out + "/bak'\n"
            "@FOCUS:^Zwei.zlv - @\nkey ctrl+s\n"
            "sh for i in $(seq 600); do [ \"$(stat -c %y '" + lv + ".bak')\" != \"$(cat '" + m_out + "/bak')\" ] && "
            "exit 0; sleep 0.2; done; exit 1\n"
            "@FOCUS:schreibgesch@\n"
            "@SEEN:key Tab@\n@SEEN:key shift+Tab@\n@SEEN:key Tab@\n@SEEN:key shift+Tab@\n"
            "waitfor " + held + " class=QLabel text~='^Die Datei .[^ ]*Zwei[.]zlv. ist in Bearbeitung.*nur zum Lesen' "
            "timeout=20\n"
            "shot held_second_" + n + "\n"
            "click " + held + " kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n"
            "nowin schreibgesch\n";
    }
    steps += "@FOCUS:^Zwei.zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
#endif
}

// Another program replaces the open LV (a copy renamed over it) after a project number was typed: Ctrl+S is refused,
// saying the changes are not lost, and the window keeps them: the title keeps its "*", the number stays, and Beenden
// asks (answered Abbrechen). "Speichern unter" to a new name then writes the number there, and the title loses its
// "*" only now; the copy that replaced the LV stays as it was.
TEST_F(HeldLvXSession, ASaveRefusedForAReplacedLvKeepsTheWorkForSpeichernUnter)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("Ersetzt.zlv", 1, 1, 1, 2);
    const std::string lv = m_lv.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const std::string saved = dir + "/Gerettet.zlv";
    const std::string copy = dir + "/Kopie.zlv";
    const std::string field = "win~='^Ersetzt.zlv' class=QLineEdit" + kNumber;
    const std::string refusal =
        "class=QLabel text~='Ersetzt[.]zlv. wurde durch eine andere ersetzt[\\s\\S]*nicht verloren'";
    const std::string steps =
        "waitwin Ersetzt.zlv 120\n@ACTIVE:^Ersetzt.zlv - @\n"
        "click " + field + "\nkey ctrl+a\ntype 4711\nkey Tab\n@ACTIVE:^Ersetzt.zlv \\* - @\n"
        // The copy taken through the engine holds what the file held; it is renamed over the LV.
        "sh sqlite3 '" + lv + "' \".backup '" + copy + "'\" && cp '" + copy + "' '" + dir + "/neu.zlv' && mv '" +
        dir + "/neu.zlv' '" + lv + "'\n"
        "key ctrl+s\nwaitfor " + refusal + "\nshot held_replaced_1_refused\nkey Return\ngone " + refusal + "\n"
        "@ACTIVE:^Ersetzt.zlv \\* - @\nwaitfor " + field + " text=4711\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n"
        "click class=QPushButton text=Abbrechen\ngone class=QPushButton text=Abbrechen\n"
        "@ACTIVE:^Ersetzt.zlv \\* - @\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=\"Speichern unter...\"\n"
        "waitfor win='Speichern unter' class=QLineEdit focus=1\nkey ctrl+a\ntype " + saved + "\nkey Return\n"
        "@ACTIVE:^Gerettet.zlv - @\nshot held_replaced_2_saved_as\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(Sqlite(saved, "SELECT PRJ_ProjectNo FROM Project"), "4711");
    EXPECT_EQ(Sqlite(lv, "SELECT PRJ_ProjectNo FROM Project"), Sqlite(copy, "SELECT PRJ_ProjectNo FROM Project"));
    EXPECT_NE(Sqlite(lv, "SELECT PRJ_ProjectNo FROM Project"), "4711");
#endif
}
