// Conversion of first-generation LV files ("1.5"): a generator writes the old tables and the bidder files beside
// the LV; the conversion is checked for its content, its refusals and a failure halfway that leaves the old file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "dao/JetFile.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"

namespace {

namespace fs = std::filesystem;

void RunOn(const CString& path, std::initializer_list<CString> statements)
{
    CDaoWorkspace ws;
    ws.Create(u"old", u"", u"");
    CDaoDatabase db(&ws);
    if (fs::exists(path.ToUtf8()))
        db.Open(path);
    else
        db.Create(path);
    for (const CString& sql : statements)
        db.Execute(sql, dbFailOnError);
    db.Close();
}

const char16_t* const kTitleColumns =
    u"(Position LONG, Aktion TEXT(5), Hersteller TEXT(50), ArtikelNr TEXT(50), Warengruppe TEXT(20), KostenGruppe "
    u"TEXT(10), Rabatt LONG, Leistungsart LONG, Menge DOUBLE, Lohn DOUBLE, Material DOUBLE, EP DOUBLE, GP DOUBLE, "
    u"Zeit DOUBLE, Zeiteinheit LONG, LangText MEMO, Einheit TEXT(10))";

// An old LV: project (with refID for its bidders), four addresses, a Los with a trade and two titles; the title
// tables are named by the titles' node names ("Titel 2" has a blank in its name).
void MakeOldLv(const CString& path)
{
    RunOn(path,
          {u"CREATE TABLE Version (Creator TEXT(40))",
           u"INSERT INTO Version (Creator) VALUES ('Fremd LV 1.5')",
           u"CREATE TABLE Projekt (Projekt TEXT(100), BelegNr TEXT(25), Datum DATETIME, MwSt DOUBLE, Waehrung "
           u"TEXT(20), Strasse TEXT(50), Plz TEXT(10), Ort TEXT(50), Land TEXT(5), Telefon TEXT(30), Telefax "
           u"TEXT(30), Bauvorhaben TEXT(255), Vortext MEMO, Nachtext MEMO, Vertrag MEMO, AbgabeDatum TEXT(20), "
           u"AbgabeOrt TEXT(50), flags LONG, AnzahlBieter LONG, AbgabeZeit TEXT(20), refID LONG)",
           u"INSERT INTO Projekt VALUES ('Schule', 'B-7', #2001-03-04#, 0.16, 'Deutsche Mark', 'Weg 1', '89073', "
           u"'Ulm', 'D', '0731', '0732', 'Neubau', 'Vor', 'Nach', 'Vertrag', '12.04.2001', 'Rathaus', 1, 3, "
           u"'10:30 Uhr', 1)",
           u"CREATE TABLE Adressen (autoID LONG, Suchbegriff TEXT(20), Anschrift TEXT(20), Name TEXT(50), Strasse "
           u"TEXT(50), Plz TEXT(10), Ort TEXT(50), Land TEXT(5), Telefon TEXT(30), Telefax TEXT(30), eMail "
           u"TEXT(50), Memo MEMO, KundenNr LONG)",
           u"INSERT INTO Adressen VALUES (1, 'PLAN', 'Herrn', 'Planer', 'P-Weg', '1', 'Pstadt', 'D', '', '', '', "
           u"'', 11)",
           u"INSERT INTO Adressen VALUES (2, 'BAU', 'Frau', 'Bauherr', 'B-Weg', '2', 'Bstadt', 'D', '', '', '', "
           u"'', 12)",
           u"INSERT INTO Adressen VALUES (3, 'ARCH', '', 'Architekt', '', '', '', '', '', '', '', '', 0)",
           u"INSERT INTO Adressen VALUES (4, 'AN', '', 'Auftragnehmer', '', '', '', '', '', '', '', '', 0)",
           u"CREATE TABLE Tree (lfdnr LONG, Level1 TEXT(50), Level2 TEXT(50), Level3 TEXT(50), Level4 TEXT(50), "
           u"NodeName TEXT(50), Netto DOUBLE, Brutto DOUBLE, Vortext MEMO, Nachtext MEMO)",
           u"INSERT INTO Tree VALUES (1, 'Schule', '', '', '', 'Schule', 300, 348, '', '')",
           u"INSERT INTO Tree VALUES (2, 'Schule', 'Los A', '', '', 'Los A', 300, 348, '', '')",
           u"INSERT INTO Tree VALUES (3, 'Schule', 'Los A', 'Heizung', '', 'Heizung', 300, 348, '', '')",
           u"INSERT INTO Tree VALUES (4, 'Schule', 'Los A', 'Heizung', 'Titel1', 'Titel1', 100, 116, 'TV', '')",
           u"INSERT INTO Tree VALUES (5, 'Schule', 'Los A', 'Heizung', 'Titel 2', 'Titel 2', 200, 232, '', '')",
           CString(u"CREATE TABLE Titel1 ") + kTitleColumns,
           u"INSERT INTO Titel1 VALUES (256, '', 'H', 'A-1', 'WG', '410', 0, 1, 2, 1, 2, 25, 50, 0.5, 2, "
           u"'Ventil', 'St')",
           u"INSERT INTO Titel1 VALUES (258, 'E', '', '', '', '420', 8, NULL, 1, 0, 0, 50, 50, 0, NULL, 'Bogen', "
           u"'St')",
           CString(u"CREATE TABLE [Titel 2] ") + kTitleColumns,
           u"INSERT INTO [Titel 2] VALUES (768, '', '', '', '', '', 0, 0, 4, 0, 0, 50, 200, 0, 0, 'Rohr', 'm')"});
}

// A bidder file beside the LV with the given check value and flags (bit 2: withdrawn).
void MakeBidder(const CString& path, const char16_t* name, long checksum, long flags, bool broken = false)
{
    const CString offerColumns = broken ? CString(u"(Position LONG, Menge DOUBLE)")
                                        : CString(u"(Position LONG, Material DOUBLE, Lohn DOUBLE, EP DOUBLE, GP "
                                                  u"DOUBLE, Bemerkung TEXT(50), Menge DOUBLE, Flags LONG)");
    RunOn(path, {u"CREATE TABLE Bieter (BieterName TEXT(50), Flags LONG, PruefSumme LONG, Datum DATETIME, Rabatt "
                 u"DOUBLE, Skonto DOUBLE, ZuAb DOUBLE, Suchbegriff TEXT(20), BriefAnrede TEXT(50), refID LONG)",
                 CString::Formatted(u"INSERT INTO Bieter VALUES ('%s', %ld, %ld, #2001-05-06#, 2, 3, -10, 'S', "
                                    u"'Sehr geehrte', 7)",
                                    name, flags, checksum),
                 u"CREATE TABLE Adressen (autoID LONG, Strasse TEXT(50), Plz TEXT(10), Ort TEXT(50), Land TEXT(5), "
                 u"Telefon TEXT(30), Telefax TEXT(30), eMail TEXT(50), Memo MEMO, KundenNr LONG)",
                 u"INSERT INTO Adressen VALUES (7, 'Bieterweg', '80331', 'München', 'D', '', '', '', '', 99)",
                 u"CREATE TABLE Titel1 " + offerColumns, u"CREATE TABLE [Titel 2] " + offerColumns,
                 u"CREATE TABLE Rabatt (Position TEXT(20), Rabatt DOUBLE, EP DOUBLE, GP DOUBLE)",
                 u"INSERT INTO Rabatt VALUES ('1', 5, 0, 0)"});
    if (!broken)
        RunOn(path, {u"INSERT INTO Titel1 VALUES (256, 1, 1, 24, 48, 'ok', 2, 0)",
                     u"INSERT INTO Titel1 VALUES (258, 0, 0, 40, 40, '', 1, 8)",
                     u"INSERT INTO [Titel 2] VALUES (768, 0, 0, 45, 180, '', 4, 0)"});
    else
        RunOn(path, {u"INSERT INTO Titel1 VALUES (256, 2)"});
}

long OldChecksum(const CString& path)
{
    CDaoWorkspace ws;
    ws.Create(u"sum", u"", u"");
    CDaoDatabase db(&ws);
    db.Open(path);
    const long sum = CLVPersistanceManager::ComputeOldChecksum(db);
    db.Close();
    return sum;
}

class LvConvertTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        m_path = PathOf("alt.zlv");
        MakeOldLv(m_path);
        m_checksum = OldChecksum(m_path);
    }
    CString m_path;
    long m_checksum = 0;
};

TEST_F(LvConvertTest, OldLvWithItsBiddersBecomesANewLvUnderItsName)
{
    MakeBidder(PathOf("alt(001).lps"), u"Meier GmbH", m_checksum, 3);
    MakeBidder(PathOf("alt(002).lps"), u"Fremd", m_checksum + 1, 3); // another LV's bidder
    MakeBidder(PathOf("alt(003).lps"), u"Zurück", m_checksum, 4);    // withdrawn
    m_prompts->Answer(IDYES, u"alten Format");
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    ASSERT_EQ(1, pm.OpenWorkspace(m_path)) << Messages();
    EXPECT_TRUE(fs::exists((m_path + u".old").ToUtf8()));
    EXPECT_FALSE(pm.IsTemporary());
    CDaoDatabase& db = *pm.GetDatabase();
    EXPECT_EQ(CString(u"Fremd LV"), LvTestRow(db, u"SELECT VER_Creator FROM Version"));
    EXPECT_EQ(CString(u"Schule|B-7|Deuts|0.16|Neubau|Rathaus|1|3"),
              LvTestRow(db, u"SELECT PRJ_Name, PRJ_ProjectNo, PRJ_Currency, PRJ_VAT, PRJ_BuildingProject, "
                            u"PRJ_DeliveryPlace, PRJ_Flags, PRJ_PsInputFlags FROM Project"))
        << "the currency is cut to 5 characters";
    // The delivery date and time were texts ("12.04.2001", "10:30 Uhr").
    EXPECT_EQ(CString(u"12.04.2001|10:30:00|04.03.2001"),
              LvTestRow(db, u"SELECT PRJ_DeliveryDate, PRJ_DeliveryTime, PRJ_Date FROM Project"));
    EXPECT_EQ(CString(u"Planer|11"), LvTestRow(db, u"SELECT ADR_Name, ADR_CustNo FROM Address WHERE ADR_ID = 'PL'"));
    EXPECT_EQ(CString(u"Auftragnehmer"), LvTestRow(db, u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'AN'"));
    EXPECT_EQ(CString(u"L,G,T,T"), LvTestColumn(db, u"SELECT ST_Type FROM Structure ORDER BY ST_ID"));
    EXPECT_EQ(CString(u"Los A,Heizung,Titel1,Titel 2"),
              LvTestColumn(db, u"SELECT ST_Name FROM Structure ORDER BY ST_ID"));
    EXPECT_EQ(CString(u"1,1,1,2"), LvTestColumn(db, u"SELECT ST_Order FROM Structure ORDER BY ST_ID"));
    EXPECT_EQ(CString(u"1,1b,3"), LvTestColumn(db, u"SELECT POS_Position FROM Position ORDER BY POS_ID"));
    EXPECT_EQ(CString(u"True,False,True"), LvTestColumn(db, u"SELECT POS_Offered FROM Position ORDER BY POS_ID"));
    EXPECT_EQ(CString(u"Ventil|St|2|25|410"), LvTestRow(db, u"SELECT POS_Description, POS_Unit, POS_Quantity, POS_EP, "
                                                            u"POS_CostType FROM Position WHERE POS_Position = '1'"));
    // One bidder: the other LV's and the withdrawn one are left out.
    EXPECT_EQ(CString(u"Meier GmbH|True|True|München|99"),
              LvTestRow(db, u"SELECT TD_Name, TD_Print, TD_InCircle, TD_City, "
                            u"TD_CustNo FROM Tenderer"));
    EXPECT_EQ(CString(u"24,40,45"), LvTestColumn(db, u"SELECT OF_EP FROM Offer ORDER BY OF_POS_ID"));
    EXPECT_EQ(CString(u"True,False,True"), LvTestColumn(db, u"SELECT OF_Offered FROM Offer ORDER BY OF_POS_ID"));
    EXPECT_EQ(CString(u"4"), LvTestRow(db, u"SELECT COUNT(*) FROM TendererStructure"));
    EXPECT_EQ(CString(u"1|5"), LvTestRow(db, u"SELECT RB_Position, RB_Rebate FROM Rebate"));
    pm.CloseWorkspace();
    // The conversion was saved: the file opens again as it is, without a question.
    m_prompts->Clear();
    CLVPersistanceManager again;
    again.Init(nullptr);
    ASSERT_EQ(1, again.OpenWorkspace(m_path)) << Messages();
    EXPECT_EQ(0u, m_prompts->Count()) << Messages();
    EXPECT_EQ(CString(u"3"), LvTestRow(*again.GetDatabase(), u"SELECT COUNT(*) FROM Position"));
}

TEST_F(LvConvertTest, AConversionThatFailsHalfwayLeavesTheOldFileAsItWas)
{
    MakeBidder(PathOf("alt(001).lps"), u"Kaputt", m_checksum, 3, true); // its offer tables lack their columns
    const CString before = DumpAll(m_path);
    m_prompts->Answer(IDYES, u"alten Format");
    m_prompts->Answer(IDOK);
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    EXPECT_EQ(0, pm.OpenWorkspace(m_path));
    EXPECT_TRUE(pm.IsTemporary()) << "a new, empty LV is open instead";
    EXPECT_EQ(before, DumpAll(m_path));
    EXPECT_FALSE(fs::exists((m_path + u".old").ToUtf8()));
    EXPECT_FALSE(fs::exists((m_path + u".bak").ToUtf8()));

    // A backup of that name already there stops the conversion before anything is touched.
    std::filesystem::copy_file(m_path.ToUtf8(), (m_path + u".old").ToUtf8());
    m_prompts->Clear();
    m_prompts->Answer(IDYES, u"alten Format");
    m_prompts->Answer(IDOK, u"Sicherungskopie");
    CLVPersistanceManager second;
    second.Init(nullptr);
    EXPECT_EQ(0, second.OpenWorkspace(m_path));
    EXPECT_EQ(before, DumpAll(m_path));
    EXPECT_TRUE(m_prompts->Unexpected().empty()) << Messages();
}

std::string Bytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LvConvertTest, AnOldLvInTheOtherDatabaseFormatBecomesANewUnnamedLv)
{
    // The same old LV as a file of the other database format: it is only read, and its bidder is found beside it.
    const CString path = PathOf("alt.mdb");
    fs::rename(m_path.ToUtf8(), path.ToUtf8());
    MakeBidder(PathOf("alt(001).lps"), u"Meier GmbH", m_checksum, 3);
    const std::string bytes = Bytes(path);
    const std::string p = path.ToUtf8();
    dao_detail::SetJetStandInForTests([p](const std::string& asked) { return asked == p; });
    m_prompts->Answer(IDYES, u"alten Format");
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(path)) << Messages();
        EXPECT_TRUE(pm.IsTemporary());
        EXPECT_EQ(path, pm.GetForeignSource());
        EXPECT_EQ(CString(u"3|1|3"), LvTestRow(*pm.GetDatabase(), u"SELECT COUNT(*), (SELECT COUNT(*) FROM "
                                                                  u"Tenderer), (SELECT COUNT(*) FROM Offer) FROM "
                                                                  u"Position"));
    }
    dao_detail::SetJetStandInForTests(nullptr);
    EXPECT_EQ(bytes, Bytes(path));
    EXPECT_FALSE(fs::exists(p + ".old"));
}

TEST(LvOldFormat, PositionNumbersAndCheckValue)
{
    const std::pair<int, const char16_t*> numbers[] = {{0x0102, u"1b"}, {0x0300, u"3"},  {0x00FF, u""},
                                                       {0x0101, u"1a"}, {0x011A, u"1z"}, {0x0141, u"1A"}};
    for (const auto& [n, text] : numbers) {
        CString out;
        CLVPersistanceManager::FormatOldPositionNumber(n, out);
        EXPECT_EQ(CString(text), out) << n;
    }
}

TEST_F(LvConvertTest, CheckValueOfTheTree)
{
    const CString path = PathOf("sum.zlv");
    RunOn(path,
          {u"CREATE TABLE Tree (lfdnr LONG, Level1 TEXT(50), Level2 TEXT(50), Level3 TEXT(50), Level4 TEXT(50), "
           u"NodeName TEXT(50))",
           u"INSERT INTO Tree VALUES (1, 'P', '', '', '', 'P')", u"INSERT INTO Tree VALUES (2, 'P', 'L', '', '', 'L')",
           u"INSERT INTO Tree VALUES (3, 'P', 'L', 'G', 'T', 'T1')", u"CREATE TABLE T1 (Position LONG)",
           u"INSERT INTO T1 VALUES (1)", u"INSERT INTO T1 VALUES (2)", u"INSERT INTO T1 VALUES (3)",
           u"INSERT INTO T1 VALUES (4)", u"INSERT INTO T1 VALUES (5)"});
    EXPECT_EQ(42, OldChecksum(path));
}

} // namespace
