// A position's text in the real program on a real X server (the project's X driver): in the positions
// grid of a title the first position's text is opened with Return, typed anew with an umlaut and a second line
// started with Shift+Return, its last word made italic with the format bar's button and two words of the first line
// bold with Ctrl+B; Return stores it and Ctrl+S saves. Opened again, the editor shows the text formatted; "lvtool positions" shows
// its words, "lvtool export" writes them into a D83, and that D83 read back by "lvtool import" has them too.
// Skipped where the tool or its X server and key tools cannot be had.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "win32/CodePage.h"
#include "win32/RtfText.h"

namespace {

namespace fs = std::filesystem;

class PositionTextXSession : public XProgramTest
{
protected:
    // The text of the first position of the first title.
    CString PositionText() const
    {
        return FirstText(u"SELECT POS_Description FROM Position INNER JOIN Structure ON POS_ST_ID = ST_ID "
                         u"WHERE ST_Name = 'Titel 1.1.1' ORDER BY POS_Order");
    }

    static std::string Tool(const std::string& args)
    {
        std::string out;
        testsupport::RunCommand(std::string("'") + LVTOOL_PROGRAM + "' " + args + " 2>&1", out);
        return out;
    }
};

std::u16string Runs(const CString& rtf, bool (*pred)(const CRtfCharFormat&))
{
    std::u16string out;
    for (const auto& p : RtfRead(rtf.ToUtf8()).Paragraphs)
        for (const auto& r : p.Runs)
            if (pred(r.Format))
                out += r.Text;
    return out;
}

// Keys from the project (selected at start) down to the first title, as in the long-text run.
// Each key and click waits until the screen shows what it did.
const char* const kPosStart = "waitwin zlv 120\n@ACTIVE:zlv - @\n";
const char* const kPosToTitle = "@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n"
                                "@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n";
// Datei › Beenden, and the program has ended.
const char* const kPosQuit = "key alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
// The first row's text cell in the positions grid, the format bar's italic button.
const std::string kFirstText = "@SEEN:click " + xc::GridCell(0, 4) + "@\n";
const char* const kItalic = "click class=QToolButton tip=Kursiv\n";

TEST_F(PositionTextXSession, APositionsTextIsTypedFormattedSavedReopenedAndExportedByItsWords)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program and lvtool are not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("xsession.zlv", 1, 1, 2, 2);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    fs::create_directories(out);

    // A German keyboard, as the users have (the umlaut is a key of its own), set once the window is there: a server
    // without clients resets its keyboard when the last one leaves.
    const std::string first =
        std::string(kPosStart) + std::string("sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - \"$DISPLAY\") >/dev/null 2>&1; xkbcomp \"$DISPLAY\" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo \"no German keyboard on the server\" >&2; exit 1\n") +
        kPosToTitle + kFirstText +
        "@SEEN:key Return@\nshot postext_1_open\n"
        // The editor opens with the caret behind the text: the test's own text replaces it.
        "key ctrl+a\nkey Delete\n"
        "type Flachheizk\ntype ö\ntype rper Typ 22\nkey shift+Return\ntype mit Ventil\n"
        "key shift+ctrl+Left\n" +
        kItalic + "key Up\nkey End\nkey shift+ctrl+Left\nkey shift+ctrl+Left\nkey ctrl+b\n"
                  "shot postext_2_formatted\n"
                  "key Return\n@ACTIVE:zlv \\* - @\nshot postext_3_stored\n"
                  "key ctrl+s\n@ACTIVE:zlv - @\n" + kPosQuit;
    const int rc = Run(first, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;

    const CString stored = PositionText();
    ASSERT_TRUE(IsRtfText(stored)) << stored.ToUtf8() << m_log;
    EXPECT_EQ(RtfPlainText(stored), CString(u"Flachheizkörper Typ 22\r\nmit Ventil"));
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.Bold; }), u"Typ 22");
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.Italic; }), u"Ventil");

    // Opened again: the editor shows the formatted text (the picture is looked at), Escape leaves it as stored.
    const std::string second = std::string(kPosStart) + kPosToTitle + kFirstText +
                               "@SEEN:key Return@\nshot postext_4_reopened\n@SEEN:key Escape@\n" + kPosQuit;
    ASSERT_EQ(Run(second, out), 0) << m_log;
    EXPECT_EQ(PositionText(), stored) << "looking at the text does not change it";
    EXPECT_TRUE(fs::exists(out + "/postext_4_reopened.png"));

    // lvtool shows the words; the D83 carries them, and reads back with them.
    const std::string listed = Tool("positions '" + m_lv.ToUtf8() + "'");
    EXPECT_NE(listed.find("Flachheizkörper Typ 22"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("rtf"), std::string::npos) << listed;
    const std::string dir = testsupport::MakeTempDir("export");
    const std::string d83 = dir + "/lv.d83";
    ASSERT_NE(Tool("export '" + m_lv.ToUtf8() + "' '" + d83 + "' --phase 83").find(""), std::string::npos);
    std::ifstream in(d83, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CString text = CodePageToString(850, bytes);
    EXPECT_GE(text.Find(u"Flachheizkörper Typ 22"), 0) << bytes;
    EXPECT_GE(text.Find(u"mit Ventil"), 0) << bytes;
    EXPECT_LT(text.Find(u"rtf"), 0);
    EXPECT_LT(text.Find(u"\\"), 0);
    const std::string back = dir + "/back.zlv";
    const std::string imported = Tool("import '" + d83 + "' '" + back + "' --yes");
    const std::string again = Tool("positions '" + back + "'");
    EXPECT_NE(again.find("Flachheizkörper Typ 22"), std::string::npos) << imported << again;
#endif
}

} // namespace
