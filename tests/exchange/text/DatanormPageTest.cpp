// The DATANORM import page: the header preview of version 4, version 5 and other files, the character set, its
// checks and settings, and an import through it into a chosen data set.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestHome.h"
#include "TextTestSupport.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/model/Travex.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/textbook/TextBookFiler.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

using namespace texttest;

namespace {

std::string V4(const std::string& date, const std::string& info)
{
    std::string line = "V " + date + info;
    line.resize(123, ' ');
    return line + "04EUR\r\n";
}

int g_infoResult = 1;
int Info(CzanExchangeParams*, CzanExchangeInfoArray& rows)
{
    CzanExchangeInfoData a;
    a.First = u"Sanitär GmbH";
    a.Second = u"SANI";
    rows.Add(a);
    a.First = u"Heizung AG";
    a.Second = u"HEIZ";
    rows.Add(a);
    return g_infoResult;
}

class DatanormPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("dn");
        CTravex::Initialize(CString::FromUtf8(m_dir), u"Zanvik LV", nullptr, &Info, u"Software\\Test\\DN");
    }
    void TearDown() override
    {
        CTravex::ExchangeInfoFunc = nullptr;
        MmdUnloadAllDataSets();
    }
    std::string m_dir;
};

} // namespace

TEST_F(DatanormPage, TheHeaderPreviewTellsVersionFourFiveAndOtherFiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char16_t* date;
        CString info;
    };
    const std::string longInfo(150, 'x');
    // The header's texts, one a line: version 4's two info fields of 40 characters and the third of 35, version
    // 5's two info lines and the short name; never the record's separators, version and currency, never the next
    // record.
    std::string threeFields = "V 020325" + std::string("Liste ") + std::string(34, ' ') + "Firma Nord";
    threeFields.resize(88, ' ');
    threeFields += "www.example.invalid";
    threeFields.resize(123, ' ');
    threeFields += "04EUR\r\n";
    const Case cases[] = {
        {"version 4", V4("010195", "Preisliste 1995"), u"01.01.95", CString(u"Preisliste 1995")},
        {"version 4 with its three texts", threeFields, u"02.03.25",
         CString(u"Liste\r\nFirma Nord\r\nwww.example.invalid")},
        {"version 5", "V;050;A;20150131;EUR;Info 1;Info 2;Kurz;\r\nA;N;X\r\n", u"31.01.2015",
         CString(u"Info 1\r\nInfo 2\r\nKurz")},
        {"version 5 of few fields", "V;050;A;20150131;EUR;Info 1\r\nA;N;X;Y;Z\r\n", u"31.01.2015", CString(u"Info 1")},
        {"first line longer than 123 bytes", "V 311299" + longInfo + "\r\n", u"31.12.99",
         CString(std::string(40, 'x') + "\r\n" + std::string(40, 'x') + "\r\n" + std::string(35, 'x'))},
        {"no DATANORM file", "Hallo Welt\r\n", u"??.??.??", CString(u"Keine DATANORM-Datei oder beschädigt.")},
        {"version 3 mark only", "V;040;x\r\n", u"??.??.??", CString(u"Keine DATANORM-Datei oder beschädigt.")},
        {"empty lines in front", "\r\n \r\n" + V4("010195", "Preisliste 1995"), u"01.01.95",
         CString(u"Preisliste 1995")},
        {"nothing but an empty line", "\n", u"??.??.??", CString(u"Keine DATANORM-Datei oder beschädigt.")},
    };
    for (const Case& c : cases) {
        CDatanormImportDlg page;
        page.CheckHeader(CString::FromUtf8(WriteText(m_dir, "x.001", c.bytes)));
        EXPECT_EQ(page.m_strHeaderDate, c.date) << c.name;
        EXPECT_EQ(page.m_strHeaderInfo, c.info) << c.name << ": " << page.m_strHeaderInfo.ToUtf8();
    }
    // A file that cannot be opened changes nothing.
    CDatanormImportDlg page;
    page.m_strHeaderDate = u"vorher";
    page.CheckHeader(CString::FromUtf8(m_dir + "/fehlt.001"));
    EXPECT_EQ(page.m_strHeaderDate, u"vorher");
    // A name typed into the page: its header as soon as it names a file, nothing while it names none.
    const std::string typed = WriteText(m_dir, "getippt.001", V4("010195", "Preisliste 1995"));
    page.TypedFileName(CString::FromUtf8(typed).Left(static_cast<int>(typed.size()) - 2));
    EXPECT_EQ(page.m_strHeaderDate, u"");
    EXPECT_EQ(page.m_strHeaderInfo, u"");
    page.TypedFileName(CString::FromUtf8(typed));
    EXPECT_EQ(page.m_strHeaderDate, u"01.01.95");
    EXPECT_EQ(page.m_strHeaderInfo, u"Preisliste 1995");
}

TEST_F(DatanormPage, SwitchingTheCharacterSetReadsTheHeaderAgain)
{
    // 0x81 is "ü" in the DOS code page and not a letter in the Windows one.
    const std::string path = WriteText(m_dir, "u.001", V4("010125", "Gr\x81\xE1" "e"));
    CDatanormImportDlg page;
    page.FilePath = CString::FromUtf8(path);
    page.SetCharset(0);
    EXPECT_EQ(page.Flag, 1);
    EXPECT_EQ(page.m_strHeaderInfo.Left(5), u"Grüße");
    page.SetCharset(1);
    EXPECT_EQ(page.Flag, 0);
    EXPECT_EQ(page.m_strHeaderInfo.Left(2), u"Gr");
    EXPECT_NE(page.m_strHeaderInfo.Left(5), u"Grüße");
}

TEST_F(DatanormPage, InitialisationReadsSettingFileNameAndManufacturers)
{
    const std::string path = WriteText(m_dir, "a.001", V4("020325", "Liste"));
    const CString key = u"Software\\Test\\DN\\ImportDlg\\Datanorm";
    CRegistry::WriteString(HKEY_CURRENT_USER, key, u"FileName", CString::FromUtf8(path));
    CTravex::WriteSettingsInt(u"DatanormIsOem", 0);
    {
        CDatanormImportDlg page;
        page.RegistryPath = key;
        page.OnInitPage();
        EXPECT_EQ(page.DefaultExt, u".001");
        EXPECT_EQ(page.Flag, 0);
        EXPECT_EQ(page.m_nCharset, 1);
        EXPECT_EQ(page.FilePath, CString::FromUtf8(path));
        EXPECT_EQ(page.m_strHeaderDate, u"02.03.25");
        EXPECT_EQ(page.m_strExisting, u"SANI\t\tSanitär GmbH\r\nHEIZ\t\tHeizung AG");
    }
    g_infoResult = 0;
    CDatanormImportDlg page;
    page.OnInitPage();
    EXPECT_EQ(page.m_strExisting, u"") << "without the host's answer the list stays empty";
    g_infoResult = 1;
}

TEST_F(DatanormPage, ConfirmingChecksFileAbbreviationAndNameInThisOrder)
{
    const std::string path = WriteText(m_dir, "b.001", V4("020325", "Liste"));
    const CString key = u"Software\\Test\\DN\\Page";
    CDatanormImportDlg page;
    page.RegistryPath = key;
    CPromptScript script;
    script.Answer(IDOK, u"Geben Sie bitte einen Dateinamen ein.");
    EXPECT_EQ(page.CheckParams(), 0);
    page.FilePath = CString::FromUtf8(m_dir + "/fehlt.001");
    script.Answer(IDOK, u"Die angegebene Datei existiert nicht.");
    EXPECT_EQ(page.CheckParams(), 0);
    page.FilePath = CString::FromUtf8(path);
    page.SetCharset(1);
    script.Answer(IDOK, u"Bitte geben Sie ein Herstellerkürzel ein.");
    EXPECT_EQ(page.CheckParams(), 0);
    // The file and the character set are kept already, even though the page is not done yet.
    CString kept;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, key, u"FileName", kept));
    EXPECT_EQ(kept, CString::FromUtf8(path));
    int oem = -1;
    CTravex::ReadSettingsInt(u"DatanormIsOem", oem);
    EXPECT_EQ(oem, 0);
    page.m_strManufacturerId = u"SANI";
    script.Answer(IDOK, u"Bitte geben Sie einen Herstellernamen ein.");
    EXPECT_EQ(page.CheckParams(), 0);
    page.m_strManufacturerName = u"Sanitär GmbH";
    EXPECT_EQ(page.CheckParams(), 1);
    // A file with an unknown header passes as long as it is there.
    page.FilePath = CString::FromUtf8(WriteText(m_dir, "c.txt", "irgendwas"));
    EXPECT_EQ(page.CheckParams(), 1);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
}

// Where the user chose no character set, the file's umlauts decide (Flag 2), and nothing is remembered for the
// next import; a set clicked is used and remembered.
TEST_F(DatanormPage, WithoutAChosenCharacterSetTheFileTellsIt)
{
    const std::string file = WriteText(m_dir, "W.001", V4("010125", "Liste") +
                                                           "A;N;K1;00;K\xF6rper;Gr\xF6\xDF" "e 2;1;0;PCE;100;RG1;04;;\r\n");
    // No import before chose one (the setting is empty).
    CTravex::WriteSettingsString(u"DatanormIsOem", CString());
    CDatanormImportDlg page;
    page.OnInitPage();
    EXPECT_FALSE(page.m_bCharsetChosen);
    EXPECT_EQ(page.Flag, 2);
    page.FilePath = CString::FromUtf8(file);
    page.m_strManufacturerId = u"HEIZ";
    page.m_strManufacturerName = u"Heizung AG";
    ASSERT_EQ(page.CheckParams(), 1);
    EXPECT_EQ(page.Flag, 2);
    int oem = -1;
    EXPECT_FALSE(CTravex::ReadSettingsInt(u"DatanormIsOem", oem));
    // The import as the program runs it for Flag 2: the Windows delivery keeps its umlauts.
    const std::string target = m_dir + "/W.mmd";
    CTextBookFiler::Result result;
    ASSERT_TRUE(CTextBookFiler::FileDatanorm(CString::FromUtf8(target), page.m_strManufacturerId,
                                             page.m_strManufacturerName, page.FilePath, MMD_DATANORM_DETECT, result))
        << result.error.ToUtf8();
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    set->m_strPath = CString::FromUtf8(target);
    set->m_bLoaded = false;
    ASSERT_TRUE(set->EnsureLoaded());
    CMatLibrary::Instance().MakeCurrent(set);
    CString text;
    ASSERT_EQ(MmdGetShortText(text, MmdFindHandle(u"K1")), MMD_OK);
    EXPECT_EQ(text, u"Körper\r\nGröße 2");
    MmdUnloadAllDataSets();
    // A set clicked is the user's choice, and the next import starts with it.
    page.SetCharset(0);
    EXPECT_EQ(page.Flag, 1);
    ASSERT_EQ(page.CheckParams(), 1);
    CDatanormImportDlg next;
    next.OnInitPage();
    EXPECT_TRUE(next.m_bCharsetChosen);
    EXPECT_EQ(next.Flag, 1);
}

TEST_F(DatanormPage, TheImportFilesTheDeliveryIntoTheChosenDataSet)
{
    const std::string file = WriteText(m_dir, "X.001", V4("010125", "Liste") +
                                                           "A;N;K1;00;Kessel;Gas;1;0;PCE;100000;RG1;04;;\r\n");
    CDatanormImportDlg page;
    page.FilePath = CString::FromUtf8(file);
    page.m_strManufacturerId = u"HEIZ";
    page.m_strManufacturerName = u"Heizung AG";
    page.SetCharset(0);
    const std::string target = m_dir + "/HEIZ.mmd";
    CTextBookFiler::Result result;
    ASSERT_TRUE(CTextBookFiler::FileDatanorm(CString::FromUtf8(target), page.m_strManufacturerId,
                                             page.m_strManufacturerName, page.FilePath, page.Flag == 1, result))
        << result.error.ToUtf8();
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    set->m_strPath = CString::FromUtf8(target);
    set->m_bLoaded = false;
    ASSERT_TRUE(set->EnsureLoaded());
    EXPECT_EQ(CString(set->m_szID), u"HEIZ");
    CString name, text;
    MmdGetManufacturerName(name, set->DataSetHandle());
    EXPECT_EQ(name, u"Heizung AG");
    CMatLibrary::Instance().MakeCurrent(set);
    ASSERT_EQ(MmdGetShortText(text, MmdFindHandle(u"K1")), MMD_OK);
    EXPECT_EQ(text, u"Kessel\r\nGas");
    MmdUnloadAllDataSets();

    // Empty lines in front of the header are passed over; a file of nothing but an empty line is refused and
    // writes no data set.
    ASSERT_TRUE(CTextBookFiler::FileDatanorm(
        CString::FromUtf8(m_dir + "/LEAD.mmd"), u"LEAD", u"Vorlauf",
        CString::FromUtf8(
            WriteText(m_dir, "L.001", "\r\n" + V4("010125", "Liste") + "A;N;K2;00;Kessel;Öl;1;0;PCE;100;RG1;04;;\r\n")),
        false, result))
        << result.error.ToUtf8();
    MmdUnloadAllDataSets();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir + "/LEAD.mmd"));
    {
        CPromptScript empty;
        empty.Answer(IDOK, u"Keine Datanorm Datei");
        EXPECT_FALSE(CTextBookFiler::FileDatanorm(CString::FromUtf8(m_dir + "/EMPTY.mmd"), u"EMPT", u"Leer",
                                                  CString::FromUtf8(WriteText(m_dir, "E.001", "\n")), false, result));
        MmdUnloadAllDataSets();
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/EMPTY.mmd"));
    }

    // A file that is no DATANORM file is refused, and the data set stays as it was.
    const std::string before = ReadText(target);
    CPromptScript script;
    script.Answer(IDOK, u"Keine Datanorm Datei");
    EXPECT_FALSE(CTextBookFiler::FileDatanorm(CString::FromUtf8(target), u"HEIZ", u"Heizung AG",
                                              CString::FromUtf8(WriteText(m_dir, "Y.001", "kein DATANORM\r\n")), false,
                                              result));
    MmdUnloadAllDataSets();
    EXPECT_EQ(ReadText(target), before);
}

TEST_F(DatanormPage, RealDeliveriesShowTheirHeader)
{
    const std::string outside = testsupport::OutsideFixtures();
    if (outside.empty() || !std::filesystem::is_directory(outside + "/datanorm"))
        GTEST_SKIP() << "no outside DATANORM files";
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(outside + "/datanorm")) {
        if (e.path().extension() != ".001")
            continue;
        ++seen;
        const std::string first = ReadText(e.path().string()).substr(0, 5);
        CDatanormImportDlg page;
        page.CheckHeader(CString::FromUtf8(e.path().string()));
        const bool known = first.rfind("V ", 0) == 0 || first.rfind("V;050", 0) == 0;
        EXPECT_EQ(page.m_strHeaderDate != u"??.??.??", known) << e.path();
        if (known) {
            EXPECT_EQ(page.m_strHeaderDate[2], u'.') << e.path();
        }
    }
    EXPECT_GT(seen, 0);
}
