// Keys typed on a position's text cell in the real program on a real X server (the tool ../shared/tools/xsession):
// the first position of a title holds a long text of three lines; a key typed on its "Text" cell and Tab, a key and
// Return inside the editor, and a key typed on the cell after that each add to the text; Ctrl+S saves. Opened again,
// a key typed on the cell shows the whole text with the key at its end, and Escape leaves the text as stored.
// Skipped where the tool or its X server and key tools cannot be had.
#include <filesystem>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"

namespace {

namespace fs = std::filesystem;

class GridTextKeyXSession : public XProgramTest
{
protected:
    CString PositionText() const
    {
        return FirstText(u"SELECT POS_Description FROM Position INNER JOIN Structure ON POS_ST_ID = ST_ID "
                         u"WHERE ST_Name = 'Titel 1.1.1' ORDER BY POS_Order");
    }
};

// Keys from the project (selected at start) down to the first title, and the first row's text cell (1400 x 1000
// screen, the main window in its default size), as in the position-text run.
const char* const kKeyToTitle = "key Down\nkey Down\nkey Right\nkey Down\nkey Down\nkey Right\nkey Down\nkey Down\nwait 1.5\n";
const char* const kKeyFirstText = "click 590 258\nwait 0.5\n";
// Lines shorter than the editor's wrap column.
const char16_t* const kKeyLongText = u"Kupferrohr 15 x 1 mm, DIN EN 1057,\r\nin Stangen, mit Formstücken,\r\n"
                                  u"einschl. Befestigung und Prüfung.";

TEST_F(GridTextKeyXSession, KeysTypedOnAPositionsTextCellAddToItsLongText)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the xsession tool is not there";
    m_lv = MakeLv("xsession.zlv", 1, 1, 2, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(CString(u"UPDATE Position SET POS_Description = '") + kKeyLongText + u"'");
        db.Close();
    }
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    fs::create_directories(out);

    const std::string first = std::string("waitwin zlv 60\nwait 3\n") + kKeyToTitle + kKeyFirstText +
                              "shot gridkey_1_before\n"
                              "type X\nwait 1\nshot gridkey_2_key_added\nkey Tab\nwait 1\nkey Escape\nwait 0.5\n" +
                              kKeyFirstText +
                              "type Y\nwait 0.5\nkey Return\nwait 1\n"
                              "type Z\nwait 1\nshot gridkey_3_key_after_return\nkey Return\nwait 1\n"
                              "shot gridkey_4_stored\n"
                              "key ctrl+s\nwait 3\nkey alt+d\nwait 1\nkey b\nwait 3\n";
    const int rc = Run(first, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    const CString typed = CString(kKeyLongText) + u"XYZ";
    EXPECT_EQ(PositionText(), typed) << m_log;

    // Opened again: a key shows the whole text with the key at its end; Escape gives it back.
    const std::string second = std::string("waitwin zlv 60\nwait 3\n") + kKeyToTitle + kKeyFirstText +
                               "type Q\nwait 1\nshot gridkey_5_reopened_key\nkey Escape\nwait 0.5\n"
                               "shot gridkey_6_escaped\nkey alt+d\nwait 1\nkey b\nwait 3\n";
    ASSERT_EQ(Run(second, out), 0) << m_log;
    EXPECT_EQ(PositionText(), typed) << "Escape keeps the text as stored";
    for (const char* shot : {"gridkey_2_key_added", "gridkey_3_key_after_return", "gridkey_5_reopened_key"})
        EXPECT_TRUE(fs::exists(out + "/" + shot + ".png")) << shot;
#endif
}

} // namespace
