// The long-text editor in the real program on a real X server (the project's X driver): a title is
// selected with the keyboard, a pre-text with umlauts typed, a word made bold with Ctrl+B, the LV saved and the
// program ended; opened again, the text and the bold word are there, and "lvtool export" writes the plain text
// into the D83. Skipped where the tool or its X server and key tools cannot be had.
#include <cstdlib>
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

class LongTextXSession : public XProgramTest
{
protected:
    CString PreText() const { return FirstText(u"SELECT ST_PreText FROM Structure WHERE ST_Name = 'Titel 1.1.1'"); }

    std::string m_tool;
};

// Keys from the project (selected at start) down to the first title: the lot, its first trade, its first title,
// each below a "new ..." line.
// Each key and click waits until the screen shows what it did.
const char* const kLongStart = "waitwin zlv 120\n@ACTIVE:zlv - @\n";
const char* const kLongToTitle = "@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n"
                                 "@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n";
// The pre-text tab of the edit view and the text below it.
const std::string kToPreText = xc::ToTab("Vortext") + "click " + xc::kTextEditor + "\n";
// Datei › Beenden, and the program has ended.
const char* const kLongQuit = "key alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";

TEST_F(LongTextXSession, PreTextWithABoldWordIsSavedReopenedAndExportedAsPlainText)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program and lvtool are not built";
#else
    m_tool = testsupport::XSessionTool();
    if (m_tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("xsession.zlv", 1, 1, 2, 2);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    fs::create_directories(out);

    // A German keyboard, as the users have: the umlauts are then keys of their own. Without it the key tool binds
    // each umlaut to a spare key for a moment, and on a loaded machine the program may read the key only after the
    // binding is gone (the letter is lost). It is set once the window is there: a server without clients resets its
    // keyboard when the last one leaves.
    const std::string first = std::string(kLongStart) + std::string("sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - \"$DISPLAY\") >/dev/null 2>&1; xkbcomp \"$DISPLAY\" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo \"no German keyboard on the server\" >&2; exit 1\n") + kLongToTitle +
                              kToPreText +
                              "key ctrl+a\ntype Vortext f\ntype ü\ntype r R\ntype ä\ntype ume\n"
                              "key shift+ctrl+Left\nkey ctrl+b\nkey End\n@ACTIVE:zlv \\* - @\nshot xsession_1_typed\n"
                              "key ctrl+s\n@ACTIVE:zlv - @\nshot xsession_2_saved\n" + kLongQuit;
    const int rc = Run(first, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;

    const CString stored = PreText();
    ASSERT_TRUE(IsRtfText(stored)) << stored.ToUtf8() << m_log;
    EXPECT_EQ(RtfPlainText(stored), CString(u"Vortext für Räume"));
    std::u16string bold;
    for (const auto& p : RtfRead(stored.ToUtf8()).Paragraphs)
        for (const auto& r : p.Runs)
            if (r.Format.Bold)
                bold += r.Text;
    EXPECT_EQ(bold, u"Räume");

    // Opened again: the text and the bold word are shown (the picture is looked at; the file holds them).
    const std::string second = std::string(kLongStart) + kLongToTitle + kToPreText +
                                "shot xsession_3_reopened\n" + kLongQuit;
    ASSERT_EQ(Run(second, out), 0) << m_log;
    EXPECT_EQ(PreText(), stored) << "looking at the text does not change it";
    EXPECT_TRUE(fs::exists(out + "/xsession_3_reopened.png"));

    // The D83 carries the plain text.
    const std::string d83 = testsupport::MakeTempDir("export") + "/lv.d83";
    std::string output;
    ASSERT_EQ(testsupport::RunCommand(std::string("'") + LVTOOL_PROGRAM + "' export '" + m_lv.ToUtf8() + "' '" + d83 +
                                          "' --phase 83 2>&1",
                                      output),
              0)
        << output;
    std::ifstream in(d83, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CString text = CodePageToString(850, bytes);
    EXPECT_GE(text.Find(u"Vortext für Räume"), 0) << bytes;
    EXPECT_LT(text.Find(u"rtf"), 0);
    EXPECT_LT(text.Find(u"\\"), 0);
#endif
}

} // namespace
