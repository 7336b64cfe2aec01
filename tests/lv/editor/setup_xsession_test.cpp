// The options sheet in the real program on a real X server (the project's X driver): an LV made from an
// outside D83 (one position given a short text of three lines) is opened, "Konfiguration" is opened from the
// Extras menu with the keyboard, the VAT rate is typed on the current LV page, Ctrl+PageDown goes to the
// miscellaneous page and the short-text lines are set there, OK, the LV saved and the program ended. Afterwards
// "lvtool compare" shows the gross of a bid with the new VAT and "lvtool export" writes short texts of the new
// number of lines; a second start shows the values again and Cancel keeps them. Skipped where the tool, its X
// server or the outside files cannot be had.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "win32/CodePage.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The outside D83 with two more short-text lines after the first position's own, its line numbers renewed.
std::string ThreeLineShortText(const std::string& d83)
{
    std::vector<std::string> records;
    bool added = false;
    for (const std::string& line : Lines(d83)) {
        if (line.empty())
            continue;
        records.push_back(line.substr(0, std::min<size_t>(74, line.size())));
        if (!added && line.rfind("25", 0) == 0) {
            records.push_back("25Zweite Zeile des Kurztexts");
            records.push_back("25Dritte Zeile des Kurztexts");
            added = true;
        }
    }
    std::string out;
    char number[24];
    for (size_t i = 0; i < records.size(); ++i) {
        std::snprintf(number, sizeof number, "%06zu", i + 1);
        out += records[i] + std::string(74 - records[i].size(), ' ') + number + "\r\n";
    }
    return out;
}

// The value of a setting of the program's edition in the registry file of the home folder; "" when absent.
std::string ProgramSetting(const std::string& home, const std::string& name)
{
    bool inSection = false;
    for (const std::string& line : Lines(ReadFile(home + "/registry/user.reg"))) {
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Software\\Zanvik GmbH\\Zanvik LV 3\\Settings]";
            continue;
        }
        const std::string key = "\"" + name + "\"=sz:\"";
        if (inSection && line.rfind(key, 0) == 0)
            return line.substr(key.size(), line.size() - key.size() - 1);
    }
    return std::string();
}

// A field of the "name=<bidder>" line of "lvtool compare" ("" when absent).
std::string CompareField(const std::string& compare, const std::string& bidder, const std::string& field)
{
    for (const std::string& line : Lines(compare)) {
        if (line.rfind("name=" + bidder + "\t", 0) != 0)
            continue;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            if (cell.rfind(field + "=", 0) == 0)
                return cell.substr(field.size() + 1);
    }
    return std::string();
}

class SetupXSession : public EditorTest
{
protected:
    // Runs the program on the LV with the steps; the tool's exit status (2: it could not run here).
    int Run(const std::string& steps)
    {
        std::string output;
        const int rc = testsupport::RunCommand(
            testsupport::XSessionCommand(TENVARO_PROGRAM, {m_lv}, steps, m_out + "/setup_steps.txt", m_out, m_home),
            output);
        m_log += output;
        return rc;
    }

    // lvtool with the settings of the program's edition in the X run's home; its exit status.
    int LvTool(const std::string& args, std::string& output)
    {
#ifdef LVTOOL_PROGRAM
        return testsupport::RunCommand("TENVARO_HOME='" + m_home + "' '" + LVTOOL_PROGRAM +
                                           "' --edition ZanvikLV " + args + " 2>&1",
                                       output);
#else
        (void)args;
        (void)output;
        return -1;
#endif
    }

    double Vat()
    {
        CDaoDatabase db;
        db.Open(CString::FromUtf8(m_lv));
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT PRJ_VAT FROM Project");
        const COleVariant v = rs.IsEOF() ? COleVariant() : rs.GetFieldValue(u"PRJ_VAT");
        rs.Close();
        db.Close();
        return v.vt == VT_R8 ? v.dblVal : (v.vt == VT_R4 ? v.fltVal : -1.0);
    }

    std::string m_tool;
    std::string m_home;
    std::string m_out;
    std::string m_lv;
    std::string m_log;
};

// Extras > Konfiguration with the keyboard (the menu opens on its first item).
// Each step that has to wait waits for what the screen shows (the active window, the effect of a key); at the end
// the program has ended.
const char* const kSetupStart = "waitwin zlv 120\n@ACTIVE:zlv - @\n";
const char* const kOpenSheet = "key alt+x\nkey Down\nkey Down\nkey Return\n@ACTIVE:^Konfiguration@\n";
const char* const kSetupQuit = "key alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
// The sheet's VAT field of the current LV page and the short-text lines of the miscellaneous page, as the steps name
// them (tests/support/xdrive.md).
const char* const kVatField = "win=Konfiguration id=3113";
const char* const kLinesField = "win=Konfiguration id=3141";

TEST_F(SetupXSession, VatAndShortTextLinesSetInTheSheetReachTheComparisonAndTheExport)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program and lvtool are not built";
#else
    m_tool = testsupport::XSessionTool();
    if (m_tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string source = testsupport::OutsideGaeb90("LV_Los01.D83");
    if (source.empty() || !fs::exists(source))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string work = testsupport::MakeTempDir("setupx");
    m_home = work + "/home";
    fs::create_directories(m_home);
    m_out = testsupport::GuiShotsDir(work + "/shots");
    fs::create_directories(m_out);
    std::ofstream(work + "/lv.d83", std::ios::binary) << ThreeLineShortText(ReadFile(source));
    m_lv = work + "/lv.zlv";
    std::string output;
    ASSERT_EQ(LvTool("import '" + work + "/lv.d83' '" + m_lv + "'", output), 0) << output;

    // The program: VAT 7 % on the current LV page, 3 short-text lines on the miscellaneous page (the page after
    // six Ctrl+PageDown), OK, save, quit.
    const std::string first = std::string(kSetupStart) + kOpenSheet + "shot setup_1_opened\n" +
                              "click " + kVatField + "\nkey ctrl+a\ntype 7,0\nshot setup_2_vat\n" +
                              "@SEEN:key ctrl+Next@\n@SEEN:key ctrl+Next@\n@SEEN:key ctrl+Next@\n@SEEN:key ctrl+Next@\n"
                              "@SEEN:key ctrl+Next@\n@SEEN:key ctrl+Next@\nclick " + kLinesField + "\nkey ctrl+a\ntype 3\n"
                              "shot setup_3_lines\nkey Return\n@ACTIVE:zlv \\* - @\nshot setup_4_applied\n"
                              "key ctrl+s\n@ACTIVE:zlv - @\n" + kSetupQuit;
    const int rc = Run(first);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_NEAR(Vat(), 0.07, 1e-9) << m_log;
    EXPECT_EQ(ProgramSetting(m_home, "ZeilenKurztext"), "3") << m_log;

    // A bid on the LV: every position priced, offered as a D84 and read back as the offer of "Bieter A".
    ASSERT_EQ(LvTool("positions '" + m_lv + "'", output), 0) << output;
    int price = 0;
    for (const std::string& line : Lines(output)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.compare(tab + 1, 2, "-\t") != 0)
            continue; // text positions carry no price
        price += 10;
        std::string set;
        ASSERT_EQ(LvTool("set '" + m_lv + "' " + line.substr(0, tab) + " POS_EP " + std::to_string(price), set), 0)
            << set;
    }
    ASSERT_GT(price, 0);
    ASSERT_EQ(LvTool("export '" + m_lv + "' '" + work + "/bid.d84' --phase 84", output), 0) << output;
    ASSERT_EQ(LvTool("import-offer '" + m_lv + "' '" + work + "/bid.d84' --new-bidder --bidder 'Bieter A'", output), 0)
        << output;

    // The comparison: the bid's gross is its net with 7 % VAT.
    ASSERT_EQ(LvTool("compare '" + m_lv + "'", output), 0) << output;
    const std::string net = CompareField(output, "Bieter A", "net_after_rebates");
    const std::string vat = CompareField(output, "Bieter A", "vat");
    const std::string gross = CompareField(output, "Bieter A", "gross");
    ASSERT_FALSE(net.empty() || net == "-") << output;
    const double n = std::atof(net.c_str());
    EXPECT_GT(n, 0.0) << output;
    EXPECT_NEAR(std::atof(vat.c_str()), std::round(n * 7.0) / 100.0, 0.005) << output;
    EXPECT_NEAR(std::atof(gross.c_str()), n + std::round(n * 7.0) / 100.0, 0.005) << output;

    // The export: the first position's short text in three lines (the program's setting), its long text after.
    ASSERT_EQ(LvTool("export '" + m_lv + "' '" + work + "/out.d83' --phase 83", output), 0) << output;
    const std::vector<std::string> records = Lines(CodePageToString(850, ReadFile(work + "/out.d83")).ToUtf8());
    std::vector<std::string> shortText;
    bool inFirst = false;
    for (const std::string& r : records) {
        if (r.rfind("21", 0) == 0) {
            if (inFirst)
                break;
            inFirst = true;
        } else if (inFirst && r.rfind("25", 0) == 0) {
            std::string text = r.substr(2, 72);
            text.erase(text.find_last_not_of(' ') + 1);
            shortText.push_back(text);
        }
    }
    EXPECT_EQ(shortText, (std::vector<std::string>{"Anlaufberatung, Baufeldübergabe", "Zweite Zeile des Kurztexts",
                                                   "Dritte Zeile des Kurztexts"}));

    // Started again: the sheet opens on the page it was left on and shows the stored values; Cancel keeps them.
    const std::string second = std::string(kSetupStart) + kOpenSheet + "shot setup_5_reopened_misc\n" +
                               "@SEEN:key ctrl+Prior@\n@SEEN:key ctrl+Prior@\n@SEEN:key ctrl+Prior@\n"
                               "@SEEN:key ctrl+Prior@\n@SEEN:key ctrl+Prior@\n@SEEN:key ctrl+Prior@\n"
                               "shot setup_6_reopened_lv\nkey Escape\n@ACTIVE:zlv - @\n" + kSetupQuit;
    ASSERT_EQ(Run(second), 0) << m_log;
    EXPECT_NEAR(Vat(), 0.07, 1e-9);
    EXPECT_EQ(ProgramSetting(m_home, "ZeilenKurztext"), "3");
    EXPECT_TRUE(fs::exists(m_out + "/setup_6_reopened_lv.png"));
#endif
}

} // namespace
