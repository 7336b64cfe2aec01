// The SAP connection of an LV against the test SAP system on loopback: login (the dialog again after a refusal,
// the remembered values, logout), the price query of one position, and lvtool sap-update: prices, rebate levels
// and tokens as sqlite3 reads them, what the server received, an unknown customer, a connection dropped in the
// middle, a refused password; no password in the settings folder or the output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "SapTestServer.h"
#include "TestHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/SapRebates.h"
#include "lv/sap/LVSapQuery.h"
#include "win32/Profile.h"

namespace fs = std::filesystem;

namespace {

const char* kPassword = "Ge-heim 7";

std::string Sql(const CString& path, const std::string& query)
{
    std::string out;
    testsupport::RunCommand("sqlite3 -separator '|' '" + path.ToUtf8() + "' \"" + query + "\"", out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below the folder that holds the text.
std::string FilesHolding(const std::string& folder, const std::string& text)
{
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && ReadFile(it->path()).find(text) != std::string::npos)
            found += it->path().string() + " ";
    return found;
}

class SapTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string where;
        if (testsupport::RunCommand("command -v sqlite3", where) != 0)
            GTEST_SKIP() << "sqlite3 is not installed";
        SetEdition(u"TormakViaLV");
        LvSapInstall();
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.LoadFixture(testsupport::SourceDir() + "/tests/lv/sap/fixtures/sap-answers.txt"));
        server.SetUser("tester", kPassword);
        server.WriteLogonEntry("TST");
        m_lv = PathOf("sap.zlv");
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.tenderers = 0;
        spec.additionals = 0;
        ASSERT_TRUE(LvFixtureCreate(m_lv, spec));
        // Three positions go to SAP: the first (an ordinary one), a sub-position (its parent shows the sums) and a
        // later one; the others lose their producer and are not asked for.
        m_first = std::stol(Sql(m_lv, "SELECT MIN(POS_ID) FROM Position"));
        m_sub = std::stol(Sql(m_lv, "SELECT MIN(POS_ID) FROM Position WHERE POS_OverPosition_ID > 0"));
        m_parent = std::stol(Sql(m_lv, "SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = " +
                                           std::to_string(m_sub)));
        m_second = std::stol(Sql(m_lv, "SELECT MIN(POS_ID) FROM Position WHERE POS_Action = 'E'"));
        ASSERT_LT(m_first, m_sub);
        ASSERT_LT(m_sub, m_second);
        const CString sub = CString::Formatted(u"%ld", m_sub), first = CString::Formatted(u"%ld", m_first),
                      second = CString::Formatted(u"%ld", m_second);
        const CString s1 = u"UPDATE Position SET POS_Producer = ''";
        const CString s2 = u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '7777', POS_Quantity = 3 "
                           u"WHERE POS_ID = " + sub;
        const CString s3 = u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '12345', POS_Quantity = 2.2, "
                           u"POS_CalcField = 'L:5 SAP:10;99,00;235;4,00' WHERE POS_ID = " + first;
        const CString s4 = u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '55555555', POS_Quantity = 1, "
                           u"POS_CalcField = 'L:7' WHERE POS_ID = " + second;
        ExecuteOn(m_lv, {s1.GetString(), s2.GetString(), s3.GetString(), s4.GetString(),
                         u"UPDATE Address SET ADR_CustNo = 4711 WHERE ADR_ID = 'FH'",
                         u"UPDATE Address SET ADR_CustNo = 4712, ADR_Name = 'alt' WHERE ADR_ID = 'BH'",
                         u"UPDATE Address SET ADR_CustNo = 0, ADR_Name = 'Planer bleibt' WHERE ADR_ID = 'PL'",
                         u"UPDATE Address SET ADR_CustNo = 0 WHERE ADR_ID IN ('AT', 'AN')",
                         u"UPDATE Project SET PRJ_DeliveryDate = #2026-03-01#, PRJ_SAPFlags = 0"});
    }
    void TearDown() override
    {
        CLVSapQuery::SetLoginPrompt(nullptr);
        server.Stop();
        LvTest::TearDown();
    }
    int SapUpdate(const std::string& password, std::string& out, const std::string& edition = "TormakViaLV")
    {
        return testsupport::RunCommand("printf '%s\\n' '" + password + "' | " + std::string(LVTOOL_PROGRAM) +
                                           " sap-update '" + m_lv.ToUtf8() +
                                           "' --logon TST --user tester --password-stdin" +
                                           (edition.empty() ? std::string() : " --edition " + edition) + " 2>&1",
                                       out);
    }
    // The parent's unit price less the totals of its sub-positions.
    std::string ParentGap()
    {
        return Sql(m_lv, "SELECT ROUND(p.POS_EP - (SELECT SUM(s.POS_GP) FROM Position s WHERE "
                         "s.POS_OverPosition_ID = p.POS_ID), 2) FROM Position p WHERE p.POS_ID = " +
                             std::to_string(m_parent));
    }
    std::string Pos(long id, const std::string& fields)
    {
        return Sql(m_lv, "SELECT " + fields + " FROM Position WHERE POS_ID = " + std::to_string(id));
    }

    testsupport::SapTestServer server;
    CString m_lv;
    long m_sub = 0, m_parent = 0, m_first = 0, m_second = 0;
};

} // namespace

#ifdef LVTOOL_PROGRAM

TEST_F(SapTest, SapUpdateWritesPricesLevelsTokensAndAddresses)
{
    const std::string others = "SELECT POS_ID, POS_EP, POS_CalcField FROM Position WHERE POS_Producer = '' AND "
                               "POS_ID <> " + std::to_string(m_parent) + " ORDER BY POS_ID";
    const std::string untouched = Sql(m_lv, others);
    EXPECT_NE(ParentGap(), "0.0");
    std::string out;
    ASSERT_EQ(SapUpdate(kPassword, out), 0) << out;
    EXPECT_NE(out.find("Abgleichen der Preisdaten"), std::string::npos) << out;
    EXPECT_NE(out.find("EAN11 4006501555555: keine Information erhalten."), std::string::npos) << out;
    EXPECT_EQ(out.find(kPassword), std::string::npos);

    // SAP's levels with the user's 235 kept; 12.5 % of 125.40, then 2 % and 4 % on the total of 2.2 rounded.
    EXPECT_EQ(Pos(m_first, "POS_ListEP, POS_RebateGroup, POS_CalcType"),
              "125.4|R1|" + LvTranslate(u"@K=Kalkulation@K").ToUtf8());
    const double ep = std::stod(Pos(m_first, "POS_EP"));
    EXPECT_NEAR(ep, 227.11 / 2.2, 1e-9);
    EXPECT_NEAR(std::stod(Pos(m_first, "POS_EkRebate")), ep / 125.4, 1e-9);
    const CString field = CString::FromUtf8(Pos(m_first, "POS_CalcField"));
    EXPECT_EQ(GetSapCalcToken(field, 0), u"10;125.40;135;12.50;204;2.00;235;4.00");
    EXPECT_EQ(GetSapCalcToken(field, 1), u"204;235");
    EXPECT_EQ(GetSapCalcToken(field, 5), u"241,40");
    EXPECT_EQ(field.Left(8), u"L:5 SAP:");
    EXPECT_NE(field.Find(u"MR:125,40/"), -1);

    // The sub-position: an amount off each piece; its parent carries the new total.
    EXPECT_EQ(Pos(m_sub, "POS_ListEP, POS_EP, POS_GP"), "50.0|48.5|145.5");
    EXPECT_EQ(ParentGap(), "0.0");
    // No information: prices 0, factor 1, the calculation field empty.
    EXPECT_EQ(Pos(m_second, "POS_ListEP, POS_EkRebate, POS_EP, POS_CalcField"), "0.0|1.0|0.0|");
    // Positions without a producer are not touched.
    EXPECT_EQ(Sql(m_lv, others), untouched);

    // Addresses: NAME3 joins NAME2 on a new line; an address without customer number keeps its data.
    EXPECT_EQ(Sql(m_lv, "SELECT ADR_Name, ADR_Name2, ADR_ZIP, ADR_City, ADR_Street, ADR_POB, ADR_Phone, ADR_Fax "
                        "FROM Address WHERE ADR_ID = 'FH'"),
              "Großhandel Nord GmbH|Abt. Einkauf \nHaus B|20095|Hamburg|Hafenstraße 1|1234|040 123|040 124");
    EXPECT_EQ(Sql(m_lv, "SELECT ADR_Name, ADR_Name2, ADR_City FROM Address WHERE ADR_ID = 'BH'"),
              "Bauherr AG||München");
    EXPECT_EQ(Sql(m_lv, "SELECT ADR_Name FROM Address WHERE ADR_ID = 'PL'"), "Planer bleibt");
    EXPECT_EQ(Sql(m_lv, "SELECT PRJ_SAPFlags FROM Project"), "1");

    // What the SAP system received: the customer padded to ten digits, the article key to thirteen, the
    // quantity rounded up, the price date; one address call per address with a customer number.
    std::map<std::string, std::map<std::string, std::string>> prices;
    std::vector<std::string> customers;
    for (const auto& call : server.Journal()) {
        EXPECT_EQ(call.client, "100");
        EXPECT_EQ(call.user, "tester");
        if (call.function == "Z_SD_ZANVIK_PREISINFO")
            prices[call.params.at("EAN11")] = call.params;
        else if (call.function == "Z_SD_ZANVIK_ADRESSINFO")
            customers.push_back(call.params.at("KUNNR"));
    }
    ASSERT_EQ(prices.size(), 3u);
    EXPECT_EQ(customers, (std::vector<std::string>{"0000004712", "0000004711"}));
    for (const char* key : {"4006501012345", "4006501007777", "4006501555555"}) {
        ASSERT_TRUE(prices.count(key)) << key;
        EXPECT_EQ(prices[key].at("KUNNR"), "0000004711");
        EXPECT_EQ(prices[key].at("DATUM"), "20260301");
    }
    EXPECT_EQ(prices["4006501012345"].at("MENGE"), "3.000");
    EXPECT_EQ(prices["4006501007777"].at("MENGE"), "3.000");
    EXPECT_EQ(prices["4006501555555"].at("MENGE"), "1.000");

    EXPECT_EQ(FilesHolding(testsupport::TestHome(), kPassword), "");
}

TEST_F(SapTest, AnUnknownCustomerChangesNothing)
{
    ExecuteOn(m_lv, {u"UPDATE Address SET ADR_CustNo = 815 WHERE ADR_ID = 'FH'",
                     u"UPDATE Address SET ADR_CustNo = 0 WHERE ADR_ID = 'BH'"});
    const std::string before = ReadFile(m_lv.ToUtf8());
    std::string out;
    EXPECT_EQ(SapUpdate(kPassword, out), 1) << out;
    EXPECT_NE(out.find("Die Kundennummer '0000000815' ist nicht vorhanden"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(m_lv.ToUtf8()), before);
}

TEST_F(SapTest, ADroppedConnectionKeepsWhatWasWrittenAndSumsItsParents)
{
    server.DropAfterPriceCalls(2);
    std::string out;
    EXPECT_EQ(SapUpdate(kPassword, out), 1) << out;
    EXPECT_NE(out.find("die Verbindung wurde geschlossen"), std::string::npos) << out;
    EXPECT_NE(out.find("abgebrochen bei EAN11 4006501555555"), std::string::npos) << out;
    // The first two positions were written and the parent summed; the last stays as it was.
    EXPECT_EQ(Pos(m_sub, "POS_EP, POS_GP"), "48.5|145.5");
    EXPECT_EQ(ParentGap(), "0.0");
    EXPECT_EQ(Pos(m_first, "POS_ListEP"), "125.4");
    EXPECT_EQ(Pos(m_second, "POS_CalcField"), "L:7");
}

// A run whose answers cannot be read has not done its work: it fails and names why, for every answer that is no
// SOAP envelope and for one that would not end (it is read only up to a limit); the positions keep their prices.
TEST_F(SapTest, UnreadableOrEndlessAnswersFailTheRunAndSayWhy)
{
    const std::string price = Pos(m_second, "POS_ListEP, POS_CalcField");
    const struct
    {
        const char* name;
        bool broken;
        size_t pad;
        const char* says;
        const char* why; // in lvtool's last line
    } cases[] = {
        {"no SOAP", true, 0, "kein SOAP-Umschlag", "seine Antwort ist nicht lesbar"},
        {"endless", false, (size_t{17} << 20), "größer als 16 MB",
         "Die Antwort des SAP-Systems „TST“ ist größer als 16 MB und wurde nicht gelesen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.BreakEveryPriceCall(c.broken);
        server.PadPriceAnswers(c.pad);
        std::string out;
        EXPECT_EQ(SapUpdate(kPassword, out), 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(Pos(m_second, "POS_ListEP, POS_CalcField"), price);
        // lvtool's last line says why; the log names the article where the run stopped, or those whose answers
        // could not be read.
        const size_t at = out.find(m_lv.ToUtf8() + ": Das LV wurde nur zum Teil aus SAP aktualisiert (siehe Protokoll): ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.substr(at, out.find('\n', at) - at).find(c.why), std::string::npos) << out;
        EXPECT_EQ(out.find("EAN11 ;"), std::string::npos) << out;
        EXPECT_NE(out.find(c.broken ? "Für die Artikel 12345, 7777, 55555555 kam keine lesbare Antwort"
                                    : "Abgleich abgebrochen bei EAN11 4006501012345 (Artikel 12345)"),
                  std::string::npos)
            << out;
    }
}

// An LV of an edition without the SAP connection (updated by the tool of that edition) is refused before anything
// is asked of SAP, and stays as it was.
TEST_F(SapTest, AnLvWithoutSapDataIsRefusedBeforeAnythingIsAsked)
{
    SetEdition(u"ZanvikKestrane14");
    m_lv = PathOf("plain.zlv");
    LvFixtureSpec spec;
    spec.tenderers = 0;
    ASSERT_TRUE(LvFixtureCreate(m_lv, spec));
    ASSERT_EQ(Sql(m_lv, "SELECT COUNT(*) FROM pragma_table_info('Project') WHERE name = 'PRJ_SAPFlags'"), "0");
    const std::string before = ReadFile(m_lv.ToUtf8());
    server.ClearJournal();
    std::string out;
    EXPECT_EQ(SapUpdate(kPassword, out, ""), 1) << out;
    EXPECT_NE(out.find("Dieses LV hat keine SAP-Daten"), std::string::npos) << out;
    EXPECT_EQ(out.find("Too few parameters"), std::string::npos) << out;
    EXPECT_TRUE(server.Journal().empty());
    EXPECT_EQ(ReadFile(m_lv.ToUtf8()), before);
}

TEST_F(SapTest, ARefusedPasswordLeavesTheFileAndShowsNoPassword)
{
    const std::string before = ReadFile(m_lv.ToUtf8());
    std::string out;
    EXPECT_EQ(SapUpdate("falsch-123", out), 1) << out;
    EXPECT_NE(out.find("Kennwort ist falsch"), std::string::npos) << out;
    EXPECT_EQ(out.find("falsch-123"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(m_lv.ToUtf8()), before);
    EXPECT_EQ(FilesHolding(testsupport::TestHome(), "falsch-123"), "");
}

#endif

TEST_F(SapTest, LoginAsksAgainAfterARefusalRemembersTheValuesAndLogsOut)
{
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.Init(nullptr), 1);
    ASSERT_EQ(pm.OpenWorkspace(m_lv), 1);
    CLVSapQuery* sap = LvSapQueryOf(&pm);
    ASSERT_NE(sap, nullptr);
    EXPECT_EQ(pm.SapLogin(), 0); // no dialog: nobody logs in

    std::vector<std::string> shown;
    CLVSapQuery::SetLoginPrompt([&](CSapLogonValues& v) {
        shown.push_back(v.strPassword.ToUtf8());
        if (shown.size() > 2)
            return IDCANCEL;
        v.strLogonId = u"TST";
        v.strUser = u"tester";
        v.strLanguage = u"DE";
        v.strPassword = shown.size() == 1 ? CString(u"falsch") : CString::FromUtf8(kPassword);
        return IDOK;
    });
    std::vector<CString> output;
    SetLvSapOutput([&](const CString& text) { output.push_back(text); });
    EXPECT_EQ(pm.SapLogin(), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "falsch"); // the dialog came back with the values just typed
    EXPECT_EQ(Messages().find("Kennwort ist falsch") != std::string::npos, true) << Messages();
    EXPECT_TRUE(pm.IsSapConnected());
    EXPECT_EQ(GetProfileString(u"Settings", u"SAPLogonId", u""), u"TST");
    EXPECT_EQ(GetProfileString(u"Settings", u"LastUser", u""), u"tester");
    EXPECT_EQ(GetProfileString(u"Settings", u"LastLoginLanguage", u""), u"DE");
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), u"Erfolgreich eingeloggt");
    EXPECT_EQ(sap->GetLog(), u"SAP-Login ok.\n");

    // Logged in: the link is asked, no dialog.
    EXPECT_EQ(pm.SapLogin(), 1);
    EXPECT_EQ(shown.size(), 2u);

    // The price query of one position: SAP's levels merged with the position's kept ones.
    sap->SetCustomer(u"0000004711", u"20260301");
    CString levels;
    EXPECT_EQ(sap->QueryPrice(m_first, levels), 1);
    EXPECT_EQ(levels, u"10;125.40;135;12.50;204;2.00;235;4.00");
    levels = u"10;1;250;2";
    EXPECT_EQ(sap->QueryPrice(m_first, levels), 1); // the given levels are the previous ones
    EXPECT_EQ(levels, u"10;125.40;135;12.50;204;2.00;250;2.00");
    EXPECT_EQ(sap->QueryPrice(m_second, levels), 0); // SAP has nothing for it
    EXPECT_NE(sap->GetLog().Find(u"EAN11 4006501555555: keine Information erhalten."), -1);
    EXPECT_EQ(sap->QueryPrice(999999, levels), 0);
    // An answer that cannot be read: the log names the code and the cause the connection holds; the levels stay.
    server.BreakEveryPriceCall(true);
    sap->GetLog().Empty();
    levels = u"10;1;250;2";
    EXPECT_EQ(sap->QueryPrice(m_first, levels), 1);
    EXPECT_EQ(levels, u"10;1;250;2");
    EXPECT_NE(sap->GetLog().Find(u" Beim Abfragen der Daten ist ein Fehler (1) aufgetreten.\n"), -1)
        << sap->GetLog().ToUtf8();
    EXPECT_NE(sap->GetLog().Find(u"kein SOAP-Umschlag"), -1) << sap->GetLog().ToUtf8();
    server.BreakEveryPriceCall(false);

    sap->GetLog().Empty();
    pm.SapLogout();
    EXPECT_FALSE(pm.IsSapConnected());
    EXPECT_EQ(sap->GetLog(), u"SAP-Logout.\n");
    EXPECT_EQ(output.back(), u"Ausgeloggt");
    sap->Logout(); // not logged in: nothing more
    EXPECT_EQ(sap->GetLog(), u"SAP-Logout.\n");
    SetLvSapOutput(nullptr);
    pm.CloseWorkspace();
}
