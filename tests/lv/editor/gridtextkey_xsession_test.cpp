// Keys typed on a position's text cell in the real program on a real X server (the project's X driver):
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

// Keys from the project (selected at start) down to the first title, and the first row's text cell, as in the
// position-text run.
// Each key and click waits until the screen shows what it did.
const char* const kKeyStart = "waitwin zlv 120\n@ACTIVE:zlv - @\n";
const char* const kKeyToTitle = "@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n"
                                "@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n";
const std::string kKeyFirstText = "@SEEN:click " + xc::GridCell(0, 4) + "@\n";
// Datei › Beenden, and the program has ended.
const char* const kKeyQuit = "key alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
// Lines shorter than the editor's wrap column.
const char16_t* const kKeyLongText = u"Kupferrohr 15 x 1 mm, DIN EN 1057,\r\nin Stangen, mit Formstücken,\r\n"
                                  u"einschl. Befestigung und Prüfung.";

TEST_F(GridTextKeyXSession, KeysTypedOnAPositionsTextCellAddToItsLongText)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("xsession.zlv", 1, 1, 2, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(CString(u"UPDATE Position SET POS_Description = '") + kKeyLongText + u"'");
        db.Close();
    }
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    fs::create_directories(out);

    // The first Tab stores the text (the LV is changed then); Ctrl+S is done once the title says it is saved.
    const std::string first = std::string(kKeyStart) + kKeyToTitle + kKeyFirstText +
                              "shot gridkey_1_before\n"
                              "@SEEN:type X@\nshot gridkey_2_key_added\nkey Tab\n@ACTIVE:zlv \\* - @\n"
                              "@SEEN:key Escape@\n" +
                              kKeyFirstText +
                              "@SEEN:type Y@\nkey Return\n"
                              "@SEEN:type Z@\nshot gridkey_3_key_after_return\n@SEEN:key Return@\n"
                              "shot gridkey_4_stored\n"
                              "key ctrl+s\n@ACTIVE:zlv - @\n" + kKeyQuit;
    const int rc = Run(first, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    const CString typed = CString(kKeyLongText) + u"XYZ";
    EXPECT_EQ(PositionText(), typed) << m_log;

    // Opened again: a key shows the whole text with the key at its end; Escape gives it back.
    const std::string second = std::string(kKeyStart) + kKeyToTitle + kKeyFirstText +
                               "@SEEN:type Q@\nshot gridkey_5_reopened_key\n@SEEN:key Escape@\n"
                               "shot gridkey_6_escaped\n" + kKeyQuit;
    ASSERT_EQ(Run(second, out), 0) << m_log;
    EXPECT_EQ(PositionText(), typed) << "Escape keeps the text as stored";
    for (const char* shot : {"gridkey_2_key_added", "gridkey_3_key_after_return", "gridkey_5_reopened_key"})
        EXPECT_TRUE(fs::exists(out + "/" + shot + ".png")) << shot;
#endif
}

} // namespace
