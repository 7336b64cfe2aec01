// A catalogue text taken back, in the INSTALLED program (this build installed with cmake --install into an empty
// prefix and run from there with nothing of the build on its paths) on a real X server with the project's X driver:
// in "Tabellarisches LV" the text book and the item number of a catalogue article typed over a position with a long
// text, a price and a unit of its own, then "L" and Tab, which leaves the keyboard in the text's editor; one Ctrl+Z
// there takes back the text, the price and the unit whole. A position that is not offered is asked whether it is to
// be offered with the article's price ("Nein" keeps it as it was), and Bearbeiten › Rückgängig takes the article's
// text back. Saved with Ctrl+S, the file (read by sqlite3) holds what the positions had. Controls are found by what
// they are; skipped where the driver or its X server cannot be had.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"

namespace {

namespace fs = std::filesystem;

// A DATANORM 4 delivery of our own: the article R100 with a short text of two lines, a long text of two lines, the
// unit "St." and a price of 12,50.
std::string UndoDelivery()
{
    auto pad = [](std::string text, size_t width) { return text.append(width - text.size(), ' '); };
    return "V 240301" + pad("Artikelstammdaten Testwerk", 40) + pad("TESTWERK", 40) + pad("", 35) +
           "04EUR\r\n"
           "A;N;R100;40;Rohr DN 20;verzinkt;1;0;St.;1250;06;004;TX1;\r\n"
           "T;N;TX1;;1;;Nahtloses Stahlrohr DN 20,;2;;verzinkt, in Stangen zu 6 m.;\r\n";
}

// The position's own long text: 246 characters in three lines.
const char16_t* const kOwnText =
    u"Grundleitung aus PVC-KG-Rohr DN 150 in vorhandenem Graben verlegen, einschließlich aller Formstücke,\r\n"
    u"Dichtringe und Gleitmittel, Gefälle nach Plan, Anschluss an vorhandene Schächte und Prüfung auf\r\n"
    u"Dichtheit nach DIN EN 1610 mit Protokoll.";
const char16_t* const kSecondText = u"Revisionsschacht DN 400 setzen,\r\nmit Abdeckung Klasse B.";

class CatalogueUndoXSession : public XProgramTest
{
protected:
    // This build installed into an empty prefix, once for the process; "" when it cannot be.
    static std::string Installed()
    {
#if defined(TENVARO_CMAKE) && defined(TENVARO_BUILD_DIR)
        static std::string prefix;
        if (prefix.empty()) {
            const std::string dir = testsupport::MakeTempDir("undoinstalled");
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
    // A command of the installation with nothing of the build around it: the installation's bin/ and the system's
    // folders on the path, the home the program runs with.
    std::string Env() const
    {
        return "env -i PATH='" + Installed() + "/bin:/usr/bin:/bin' HOME='" + m_home + "' TENVARO_HOME='" + m_home +
               "' LC_ALL=C.UTF-8 ";
    }
    void SetUp() override
    {
        XProgramTest::SetUp();
        if (testsupport::XSessionTool().empty())
            GTEST_SKIP() << "no X driver here";
        ASSERT_FALSE(Installed().empty()) << "cmake --install into an empty prefix failed";
        ASSERT_TRUE(fs::exists(Installed() + "/bin/tenvaro"));
        m_home = testsupport::MakeTempDir("undohome");
        m_out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xundo"));
        fs::create_directories(m_out);
    }
    // The installed program on m_lv with the steps; the driver's exit status (2: it cannot run here).
    int RunInstalled(const std::string& steps)
    {
        const std::string command = testsupport::XSessionCommand(
            testsupport::XTestProgram(Installed() + "/bin/tenvaro"), {m_lv.ToUtf8()}, steps, m_out + "/steps.txt", m_out);
        std::string output;
        const int rc = testsupport::RunCommand(Env() + command, output);
        m_log += output;
        return rc;
    }
    // sqlite3's answer ("" when it cannot read the file).
    static std::string Sqlite(const std::string& file, const std::string& sql)
    {
        std::string out;
        if (testsupport::RunCommand("sqlite3 '" + file + "' \"" + sql + "\" 2>&1", out) != 0)
            return "error: " + out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    std::string m_home;
    std::string m_out;
};

// Down the tree to the first title (the project is selected at start), then Ansicht › Tabellarisches LV, which is
// there once its unit-price column (11, which no other view has) is. Columns of the table view: 3 the unit, 4 the
// text book ("THB"), 5 the item number, 6 the text type ("K/L"), 7 the text, 11 the unit price, 12 the total.
const char* const kUndoToTitle = "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Down@\n"
                                 "@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n"
                                 "@SEEN:key Down@\n@SEEN:key Down@\n";
const char* const kUndoTableView = "click kind=menu item=Ansicht\nclick kind=menu item=\"Tabellarisches LV\"\n";
const char* const kOfferQuestionNo = "class=QPushButton text=Nein";

std::string TypeIntoCell(int row, int col, const std::string& text)
{
    return "click " + xc::GridCell(row, col) + "\ntype " + text + "\nkey Return\n";
}

TEST_F(CatalogueUndoXSession, CtrlZInTheEditorAndBearbeitenRueckgaengigTakeTheCataloguesTextPriceAndUnitBack)
{
    std::string probe;
    if (testsupport::RunCommand("sqlite3 -version", probe) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    // The catalogue of the text book TW, made by the installed cattool in the home the program runs with.
    std::ofstream(m_out + "/texte.001", std::ios::binary) << UndoDelivery();
    std::string said;
    ASSERT_EQ(testsupport::RunCommand(Env() + "cattool import-datanorm TW Testwerk '" + m_out + "/texte.001' 2>&1", said),
              0)
        << said;
    // The title's first position: a text of its own, priced 4,20 per m2 and offered; the second one not offered.
    m_lv = MakeLv("eigene-texte.zlv", 1, 1, 1, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT POS_ID FROM Position ORDER BY POS_ST_ID, POS_Order");
        std::vector<long> ids;
        for (; !rs.IsEOF(); rs.MoveNext())
            ids.push_back(rs.GetFieldValue(0).lVal);
        rs.Close();
        ASSERT_GE(ids.size(), 2u);
        db.Execute(CString::Formatted(u"UPDATE Position SET POS_Description = '%s', POS_Unit = 'm2', POS_Quantity = 10, "
                                      u"POS_EP = 4.2, POS_ListEP = 4.2, POS_Offered = -1, POS_Producer = '', "
                                      u"POS_ItemNo = '', POS_TextType = '', POS_Action = NULL WHERE POS_ID = %ld",
                                      kOwnText, ids[0]));
        db.Execute(CString::Formatted(u"UPDATE Position SET POS_Description = '%s', POS_Unit = 'Stck', "
                                      u"POS_Quantity = 2, POS_EP = 0, POS_ListEP = 0, POS_Offered = 0, "
                                      u"POS_Producer = '', POS_ItemNo = '', POS_TextType = '', POS_Action = NULL "
                                      u"WHERE POS_ID = %ld",
                                      kSecondText, ids[1]));
        db.Close();
    }
    const std::string editor = std::string(xc::kTextEditor);
    const std::string steps =
        std::string(kUndoToTitle) + kUndoTableView + "waitfor " + xc::GridCell(0, 11) + " item=4,20\n" +
        "shot undo_1_own_text\n" +
        // The text book and the article's number: the article comes with its text, price and unit.
        TypeIntoCell(0, 4, "TW") + "waitfor " + xc::GridCell(0, 4) + " item=TW\n" + TypeIntoCell(0, 5, "R100") +
        "waitfor " + xc::GridCell(0, 11) + " item=12,50\nwaitfor " + xc::GridCell(0, 3) + " item=St.\n" +
        // "L" and Tab: the article's long text, the keyboard in the text's editor.
        "click " + xc::GridCell(0, 6) + "\ntype L\nkey Tab\nwaitfor " + editor + " focus=1\nwaitfor " +
        xc::GridCell(0, 7) + " item~=Nahtloses\nshot undo_2_long_text_fetched\n" +
        // One Ctrl+Z in that editor: text, price and unit as they were.
        "key ctrl+z\nwaitfor " + xc::GridCell(0, 7) + " item~=^Grundleitung\nwaitfor " + xc::GridCell(0, 11) +
        " item=4,20\nwaitfor " + xc::GridCell(0, 3) + " item=m2\nwaitfor " + xc::Grid() + " focus=1\n" +
        "shot undo_3_taken_back\n" +
        // The second position is not offered: asked, "Nein" keeps its price and leaves it not offered.
        TypeIntoCell(1, 4, "TW") + "waitfor " + xc::GridCell(1, 4) + " item=TW\n" + TypeIntoCell(1, 5, "R100") +
        "waitfor " + kOfferQuestionNo + "\nshot undo_4_offer_question\nclick " + kOfferQuestionNo + "\ngone " +
        kOfferQuestionNo + "\nwaitfor " + xc::GridCell(1, 7) + " item~=^Rohr\nwaitfor " + xc::GridCell(1, 12) +
        " item='Nicht angeboten'\n" +
        // Bearbeiten › Rückgängig, which is there to be chosen: the position's own text again.
        "click kind=menu item=Bearbeiten\nclick kind=menu item~=^Rückgängig enabled=1\nwaitfor " +
        xc::GridCell(1, 7) + " item~=^Revisionsschacht\nwaitfor " + xc::GridCell(1, 3) + " item=Stck\n" +
        "shot undo_5_menu_taken_back\n" +
        // Saved, and the program ended.
        "key ctrl+s\n@ACTIVE:zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = RunInstalled(steps);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;

    const std::string file = m_lv.ToUtf8();
    const std::string own = CString(kOwnText).ToUtf8();
    std::string ownPlain;
    for (char c : own)
        if (c != '\r')
            ownPlain += c;
    EXPECT_EQ(Sqlite(file, "SELECT replace(POS_Description, char(13), '') FROM Position ORDER BY POS_ST_ID, POS_Order "
                           "LIMIT 1"),
              ownPlain);
    EXPECT_EQ(Sqlite(file, "SELECT POS_EP || '|' || POS_Unit || '|' || POS_Offered || '|' || POS_ItemNo || '|' || "
                           "POS_TextType FROM Position ORDER BY POS_ST_ID, POS_Order LIMIT 1"),
              "4.2|m2|-1||");
    EXPECT_EQ(Sqlite(file, "SELECT replace(POS_Description, char(13), '') || '|' || POS_EP || '|' || POS_Unit || '|' "
                           "|| POS_Offered FROM Position ORDER BY POS_ST_ID, POS_Order LIMIT 1 OFFSET 1"),
              "Revisionsschacht DN 400 setzen,\nmit Abdeckung Klasse B.|0.0|Stck|0");
    for (const char* shot : {"undo_2_long_text_fetched", "undo_3_taken_back", "undo_4_offer_question"})
        EXPECT_TRUE(fs::exists(m_out + "/" + shot + ".png")) << shot;
}

} // namespace
