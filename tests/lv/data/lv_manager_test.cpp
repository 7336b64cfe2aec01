// The LV persistence manager's options, side files and save cycle.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "afx/AfxCp1252.h"
#include "dao/CDaoDatabase.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/TextAbbreviations.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, since the
// stream iterator then starts at its end.
std::string ReadAll(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const CString& path)
{
    return fs::exists(fs::path(path.ToUtf8()));
}

// Returns the text ReadSettingsString leaves in a fresh CString, so a caller compares exactly what
// a setting holds after the manager has run.
CString Setting(const char16_t* name)
{
    CString text;
    ReadSettingsString(name, text);
    return text;
}

// Uses LvTest's working folder, settings access, prompt recorder and file helpers unchanged.
class LvManagerTest : public LvTest
{
};

// Pins the values a manager holds before Init reads any setting. GetWrap fills four
// out-parameters, primed with 0 so that each expected value must really have been written.
TEST_F(LvManagerTest, ConstructorDefaultsHoldUntilInit)
{
    CLVPersistanceManager pm;
    EXPECT_EQ(-1, pm.GetStructureOption());
    EXPECT_EQ(0.0, pm.GetVATOption());
    EXPECT_EQ(0.0, pm.GetProjectVAT());
    EXPECT_EQ(1, pm.GetRenumberOption());
    EXPECT_EQ(1, pm.GetPositionStepOption());
    EXPECT_EQ(1, pm.GetCreateBackup());
    EXPECT_EQ(0, pm.GetOfferNumber());
    int wrap = 0, column = 0, wrap2 = 0, column2 = 0;
    pm.GetWrap(wrap, column, wrap2, column2);
    EXPECT_EQ(1, wrap);
    EXPECT_EQ(76, column);
    EXPECT_EQ(1, wrap2);
    EXPECT_EQ(40, column2);
    EXPECT_EQ(0, pm.GetProjectFlags());
}

// 0 is a valid rate (work without VAT); a rate above 0 but below a tenth of a per cent is no rate anyone means.
TEST_F(LvManagerTest, VatOptionAcceptsZeroAndTheRatesFromATenthOfAPerCentOthersTakeTheDefault)
{
    // One stored VAT text, the rate the manager must end up with, and the text the VAT setting
    // must hold after Init, which shows whether the stored value was kept or replaced.
    struct Case
    {
        const char16_t* stored; // null: no value
        double vat;
        const char16_t* afterwards;
    };
    // Rejected inputs (missing, "19", "0.0009", "-0.1", "abc") give 0.19 and leave "0.190" behind.
    // Accepted ones keep their own text: "1.0" stays 1.0 at the top of the range, "0" stays 0,
    // "0.001" is the smallest accepted rate, and "0,07" is read with a decimal comma as 0.07.
    const Case cases[] = {
        {nullptr, 0.19, u"0.190"}, {u"19", 0.19, u"0.190"},     {u"1.0", 1.0, u"1.0"},
        {u"0", 0.0, u"0"},         {u"0.0009", 0.19, u"0.190"}, {u"0.001", 0.001, u"0.001"},
        {u"-0.1", 0.19, u"0.190"}, {u"abc", 0.19, u"0.190"},    {u"0,07", 0.07, u"0,07"},
    };
    for (const Case& c : cases) {
        // The value is deleted first so the rate a previous case left behind cannot stand in for
        // the missing value of the next one.
        CRegistry::DeleteValue(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\Settings", u"VAT");
        if (c.stored)
            WriteSettingsString(u"VAT", c.stored);
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        // Labels each failure with its stored text, or "missing" for the null case.
        const std::string label = c.stored ? CString(c.stored).ToUtf8() : "missing";
        EXPECT_DOUBLE_EQ(c.vat, pm.GetVATOption()) << label;
        EXPECT_DOUBLE_EQ(c.vat, pm.GetProjectVAT()) << label;
        EXPECT_EQ(CString(c.afterwards), Setting(u"VAT")) << label;
    }
}

// Only the USD rate is stored. The expected table shows the rest are defaults per code: DEM's
// fixed 1.95583, EUR 1.0, and 0.0 for GBP, RUB and CHF. The six codes must come in this order,
// with EUR as both default and current currency.
TEST_F(LvManagerTest, CurrencyRatesDefaultPerCode)
{
    WriteSettingsString(u"curUSD", u"1.08");
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    const char16_t* const codes[] = {u"DEM", u"EUR", u"GBP", u"RUB", u"USD", u"CHF"};
    const double rates[] = {1.95583, 1.0, 0.0, 0.0, 1.08, 0.0};
    ASSERT_EQ(6, pm.GetCurrencyCodes().GetSize());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CString(codes[i]), pm.GetCurrencyCodes()[i]);
        EXPECT_DOUBLE_EQ(rates[i], pm.GetCurrencyRates()[i]) << CString(codes[i]).ToUtf8();
    }
    EXPECT_EQ(u"EUR", pm.GetDefaultCurrency());
    EXPECT_EQ(u"EUR", pm.GetCurrency());
}

// Every file of a tree with its bytes (folders as empty entries): what a start may not change below the program.
std::map<std::string, std::string> TreeOf(const CString& folder)
{
    // Keys are full paths and folders map to an empty string, so comparing two maps finds any file
    // or folder added, removed or changed in content.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder.ToUtf8()))
        tree[entry.path().string()] = entry.is_directory() ? std::string() : ReadAll(CString::FromUtf8(entry.path().string()));
    return tree;
}

// The side files are the user's, kept with his settings: the program folder's copies are what he starts with and
// are never written; without them he starts with the default texts. What he changed stays his.
TEST_F(LvManagerTest, InitPreparesTheUsersSideFilesAndNeverWritesTheProgramFolder)
{
    // The program folder lies under the test's own folder, while the user's side files lie in
    // GetTenvaroHome.
    const CString program = m_strDir + u"/program/";
    const CString own = GetTenvaroHome() + u"/";
    // Removes the user's copies so Init has to prepare them anew from the program folder.
    for (const char16_t* mine : {u"struktur.zru", u"Asd", u"Stlb", u"Exchange"})
        fs::remove_all((own + mine).ToUtf8());
    const std::string shippedNames = "[ZANVIK_RU]\nVERSION|1.0\n[LOS]\nLos Nord\n[ENDE_LOS]\n[ENDE_ZANVIK_RU]\n";
    fs::create_directories((program + u"Asd").ToUtf8());
    fs::create_directories((program + u"Stlb").ToUtf8());
    std::ofstream((program + u"struktur.zru").ToUtf8()) << shippedNames;
    std::ofstream((program + u"Asd/asdmapping.ini").ToUtf8()) << "[ASD]\nORV=Orvantis\n";
    std::ofstream((program + u"Stlb/Buch 1.stl").ToUtf8()) << "book";
    // Snapshot of everything shipped, taken before Init so that any write below the program folder
    // shows up at the later comparison.
    const auto shipped = TreeOf(program);
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        EXPECT_EQ(own + u"struktur.zru", pm.GetRecentNamesFile());
        EXPECT_EQ(own + u"Asd/", pm.GetAsdFolder());
        EXPECT_EQ(own + u"Asd/asdmapping.ini", pm.GetAsdMappingFile());
        EXPECT_EQ(own + u"Exchange/", pm.GetExchangeFolder());
        // While the user has no Stlb folder of his own, the manager points at the shipped books
        // rather than copying them.
        EXPECT_EQ(program + u"Stlb/", pm.GetStLbFolder()) << "the books the program ships, while the user has none";
    }
    // Init may read the program folder but must leave every file and folder in it as it was.
    EXPECT_EQ(shipped, TreeOf(program));
    EXPECT_EQ(shippedNames, ReadAll(own + u"struktur.zru"));
    EXPECT_EQ("[ASD]\nORV=Orvantis\n", ReadAll(own + u"Asd/asdmapping.ini"));
    EXPECT_TRUE(fs::is_directory((own + u"Exchange").ToUtf8()));
    // A missing project folder is replaced by the default one, which is created and stored.
    const CString folder = Setting(u"ProjektPath");
    // The stored project folder is the default one and exists on disk after Init.
    EXPECT_NE(-1, folder.Find(u"Zanvik Projects"));
    EXPECT_TRUE(fs::is_directory(folder.ToUtf8()));

    // Nothing shipped: the default texts; books of the user's own are his.
    fs::remove_all(program.ToUtf8());
    fs::create_directories(program.ToUtf8());
    fs::remove((own + u"struktur.zru").ToUtf8());
    fs::remove((own + u"Asd/asdmapping.ini").ToUtf8());
    fs::create_directories((own + u"Stlb").ToUtf8());
    std::ofstream((own + u"Stlb/Eigenes.stl").ToUtf8()) << "mine";
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        EXPECT_EQ(own + u"Stlb/", pm.GetStLbFolder());
    }
    EXPECT_TRUE(fs::is_empty(program.ToUtf8()));
    // Without a shipped copy the names file gets default text with empty LOS, GEWERK and TITEL
    // sections.
    EXPECT_EQ("[ZANVIK_RU]\nVERSION|1.0\n[LOS]\n[ENDE_LOS]\n[GEWERK]\n[ENDE_GEWERK]\n[TITEL]\n[ENDE_TITEL]\n"
              "[ENDE_ZANVIK_RU]\n",
              ReadAll(own + u"struktur.zru"));
    // The default ASD mapping holds a single "from=to" entry.
    EXPECT_EQ("[ASD]\nfrom=to\n", ReadAll(own + u"Asd/asdmapping.ini"));

    // Files the user changed are kept; an existing project folder stays.
    std::ofstream((own + u"struktur.zru").ToUtf8()) << "mine";
    // An existing project folder stored in the settings is kept as it is, unlike the missing one
    // of the first phase.
    const CString projects = m_strDir + u"/projekte";
    fs::create_directories(projects.ToUtf8());
    WriteSettingsString(u"ProjektPath", projects);
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        EXPECT_EQ(projects, pm.GetProjectFolder());
    }
    EXPECT_EQ("mine", ReadAll(own + u"struktur.zru"));
}

// Services of the program around the data layer that record what they are asked.
class RecordingShell : public CLvPlainShell
{
public:
    // Sets the program folder, which is where the manager looks for the shipped abbrev.csv.
    explicit RecordingShell(const CString& folder) { SetProgramFolder(folder); }
    void SetAutosaveTimer(int enabled, int minutes) override { autosave.push_back({enabled, minutes}); }
    void LockEditing(int locked) override { locks.push_back(locked); }
    std::vector<std::pair<int, int>> autosave;
    std::vector<int> locks;
};

// The SAP connection reads the owner's `connected` flag on every call and counts logouts on the
// owner. A test can therefore flip the flag after the manager holds the connection and still see
// the logout once that connection is gone.
class RecordingOutside : public CLvOutsideServices
{
public:
    class Sap : public ILvSapConnection
    {
    public:
        explicit Sap(RecordingOutside& owner) : m_owner(owner) {}
        bool IsConnected() const override { return m_owner.connected; }
        void Logout() override { ++m_owner.logouts; }

    private:
        RecordingOutside& m_owner;
    };
    std::unique_ptr<ILvSapConnection> CreateSapConnection() override { return std::make_unique<Sap>(*this); }
    // Counts index updates so a test can see which steps of the save cycle reach the project
    // index.
    void UpdateProjectIndex(CGpDocument*) override { ++indexUpdates; }
    std::vector<CLvManufacturer> GetManufacturers() override { return manufacturers; }

    bool connected = false;
    int logouts = 0;
    int indexUpdates = 0;
    std::vector<CLvManufacturer> manufacturers;
};

TEST_F(LvManagerTest, AutosaveAndAbbreviationsReachTheProgram)
{
    RecordingShell shell(m_strDir + u"/program");
    CLvShellServices* previous = SetLvShell(&shell);
    WriteSettingsString(u"EnableAutosaving", u"1");
    WriteSettingsString(u"AutosavingInterval", u"5");
    // This DWORD lies at the registry key itself, not below "\\Settings" like the autosave values.
    CRegistry::WriteDword(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"EnableTextAbbreviations", 1);
    fs::create_directories((m_strDir + u"/program").ToUtf8());
    // A user without a list of his own: the program's folder has the one he starts with.
    fs::remove(CLVPersistanceManager::AbbreviationsPath().ToUtf8());
    {
        std::ofstream out((m_strDir + u"/program/abbrev.csv").ToUtf8(), std::ios::binary);
        // The third line has no comma and is not counted, which leaves two entries. The file is
        // encoded as cp1252 so the umlauts test how the list is decoded.
        out << AfxCp1252Encode(u"mfg,Mit freundlichen Grüßen\r\nz.Hd.,zu Händen\r\nohne Komma\r\n");
    }
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        EXPECT_EQ(1, pm.AreAbbreviationsEnabled());
        ASSERT_NE(nullptr, pm.GetAbbreviations());
        EXPECT_EQ(2, pm.GetAbbreviations()->GetCount());
        CString text;
        EXPECT_TRUE(pm.GetAbbreviations()->Lookup(u"mfg", text));
        EXPECT_FALSE(pm.GetAbbreviations()->Lookup(u"MFG", text)) << "abbreviations compare exactly";
        EXPECT_EQ(u"Mit freundlichen Grüßen", text);
        // The lengths follow the two keys: "mfg" has 3 characters and "z.Hd." has 5.
        EXPECT_EQ(3, pm.GetAbbreviations()->GetMinLength());
        EXPECT_EQ(5, pm.GetAbbreviations()->GetMaxLength());
    }
    SetLvShell(previous);
    // The autosave timer was set exactly once, with enabled 1 and interval 5 taken from the two
    // settings. It is checked after the manager is gone and the previous shell is back.
    ASSERT_EQ(1u, shell.autosave.size());
    EXPECT_EQ(std::make_pair(1, 5), shell.autosave[0]);
}

// The abbreviations are the user's: saved with his settings (never into the program's folder, which may be
// everybody's or his to read only), read from there; a user without a list of his own starts with the one the
// program's folder holds.
TEST_F(LvManagerTest, TheAbbreviationListIsKeptWithTheUsersSettings)
{
    RecordingShell shell(m_strDir + u"/program");
    CLvShellServices* previous = SetLvShell(&shell);
    fs::create_directories((m_strDir + u"/program").ToUtf8());
    const std::string programList = (m_strDir + u"/program/abbrev.csv").ToUtf8();
    std::ofstream(programList, std::ios::binary) << "mfg,Mit freundlichen Gruessen\r\n";
    // AbbreviationsPath must name abbrev.csv in the user's home, not in the program folder.
    const std::string userList = (CLVPersistanceManager::AbbreviationsPath()).ToUtf8();
    EXPECT_EQ(userList, (GetTenvaroHome() + u"/abbrev.csv").ToUtf8());
    fs::remove(userList);
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        CTextAbbreviations* list = pm.GetAbbreviations();
        ASSERT_NE(nullptr, list);
        CString text;
        EXPECT_TRUE(list->Lookup(u"mfg", text)) << "the program's list is the start of a user without one";
        CStringArray abbreviations, texts;
        abbreviations.Add(u"zHd");
        texts.Add(u"zu Händen");
        list->SetEntries(abbreviations, texts);
        ASSERT_TRUE(list->Save());
    }
    // The program's copy is compared byte for byte, so any write into it fails the test.
    std::ifstream program(programList, std::ios::binary);
    std::stringstream programText;
    programText << program.rdbuf();
    EXPECT_EQ(programText.str(), "mfg,Mit freundlichen Gruessen\r\n") << "the program's folder was written";
    ASSERT_TRUE(fs::exists(userList));
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        CString text;
        EXPECT_TRUE(pm.GetAbbreviations()->Lookup(u"zHd", text));
        EXPECT_FALSE(pm.GetAbbreviations()->Lookup(u"mfg", text)) << "the user's own list is his list";
    }
    fs::remove(userList);
    SetLvShell(previous);
}

// The settings are deleted while the manager still lives, so every value found afterwards was
// written back when it was destroyed. OfferNrStartWert's 17 was read before the delete and comes
// back unchanged.
TEST_F(LvManagerTest, OptionsAreWrittenBackWhenTheManagerGoes)
{
    SetEdition(u"TormakViaLV");
    WriteSettingsString(u"OfferNrStartWert", u"17");
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        CRegistry::DeleteTree(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\Settings");
    }
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"Structure", u"2"},
                                                                            {u"Renumber", u"1"},
                                                                            {u"PositionStep", u"1"},
                                                                            {u"CreateBackup", u"1"},
                                                                            {u"OfferNrStartWert", u"17"},
                                                                            {u"OfferNrStep", u"1"},
                                                                            {u"DefaultCurrency", u"EUR"}})
        EXPECT_EQ(CString(value), Setting(name)) << CString(name).ToUtf8();
    // THBshort is written back too; only its presence is checked.
    EXPECT_TRUE(HasSetting(u"THBshort"));
}

// Traces three named saves. The first finds no earlier file, so no .bak exists. The second copies
// the first save, whose name is still null and reads as "<null>". The third keeps "Zwei" from the
// second save in the .bak.
TEST_F(LvManagerTest, BackupOnlyOnANamedSaveAndItHoldsThePreviousSave)
{
    const CString path = PathOf("projekt.zlv");
    const CString backup = path + u".bak";
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    ASSERT_EQ(1, pm.SaveWorkspace(path));
    EXPECT_FALSE(Exists(backup)) << "a never-saved document has no previous state";

    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Zwei'", dbFailOnError);
    ASSERT_EQ(1, pm.SaveWorkspace(path));
    ASSERT_TRUE(Exists(backup));
    EXPECT_EQ(u"<null>", ReadText(backup, u"PRJ_Name", u"Project"));
    EXPECT_EQ(u"Zwei", ReadText(path, u"PRJ_Name", u"Project"));

    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Drei'", dbFailOnError);
    ASSERT_EQ(1, pm.SaveWorkspace(path));
    EXPECT_EQ(u"Zwei", ReadText(backup, u"PRJ_Name", u"Project"));
    EXPECT_EQ(u"Drei", ReadText(path, u"PRJ_Name", u"Project"));

    // Saving in place without a name keeps the backup as it is.
    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Vier'", dbFailOnError);
    // A save without a name writes the file in place and leaves the .bak holding "Zwei"; no
    // message may appear.
    ASSERT_EQ(1, pm.SaveWorkspace(nullptr));
    EXPECT_EQ(u"Zwei", ReadText(backup, u"PRJ_Name", u"Project"));
    EXPECT_EQ(u"Vier", ReadText(path, u"PRJ_Name", u"Project"));
    EXPECT_EQ("", Messages());
}

TEST_F(LvManagerTest, NoBackupWhenTheOptionIsOff)
{
    // With the option at "0", repeated named saves never create a .bak.
    WriteSettingsString(u"CreateBackup", u"0");
    const CString path = PathOf("ohne.zlv");
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    ASSERT_EQ(1, pm.SaveWorkspace(path));
    ASSERT_EQ(1, pm.SaveWorkspace(path));
    EXPECT_FALSE(Exists(path + u".bak"));
}

TEST_F(LvManagerTest, SavingDatesTheProjectButInventsNoDeliveryDate)
{
    const CString path = PathOf("datum.zlv");
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        ASSERT_EQ(1, pm.SaveWorkspace(path));
    }
    // A new project gets a date on its first save, while its delivery date stays null.
    EXPECT_NE(u"<null>", ReadText(path, u"PRJ_Date", u"Project"));
    EXPECT_EQ(u"<null>", ReadText(path, u"PRJ_DeliveryDate", u"Project"));

    // A date that is there stays.
    ExecuteOn(path, {u"UPDATE Project SET PRJ_Date = #2020-05-04#"});
    const CString date = ReadText(path, u"PRJ_Date", u"Project");
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(path));
    }
    EXPECT_EQ(date, ReadText(path, u"PRJ_Date", u"Project"));
    EXPECT_EQ(u"<null>", ReadText(path, u"PRJ_DeliveryDate", u"Project"));
}

TEST_F(LvManagerTest, ProjectValuesRoundTripAndAZeroVatStaysZero)
{
    const CString path = PathOf("werte.zlv");
    ASSERT_TRUE(LvFixtureCreate(path, LvFixtureSpec{}));
    // A stored rate of 0 is a real rate: it must come back as 0 and not be replaced by the VAT
    // option.
    ExecuteOn(path, {u"UPDATE Project SET PRJ_VAT = 0, PRJ_Currency = 'CHF', PRJ_MustRecalc = False, "
                     u"PRJ_PsInputFlags = 24"});
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        EXPECT_EQ(0.0, pm.GetProjectVAT());
        EXPECT_EQ(u"CHF", pm.GetCurrency());
        EXPECT_EQ(24, pm.GetOfferInputFlags());
        EXPECT_EQ(0, pm.GetMustRecalc());
        EXPECT_EQ(2, pm.GetStructureDepth());
        EXPECT_EQ(4, pm.GetCtxNames().GetCount());
        // Marking the document modified also marks it for recalculation, and that mark is saved as
        // True.
        pm.SetModified(1);
        EXPECT_EQ(1, pm.GetMustRecalc());
        ASSERT_EQ(1, pm.SaveWorkspace(path));
    }
    EXPECT_EQ(u"0", ReadText(path, u"PRJ_VAT", u"Project"));
    EXPECT_EQ(u"CHF", ReadText(path, u"PRJ_Currency", u"Project"));
    EXPECT_EQ(u"True", ReadText(path, u"PRJ_MustRecalc", u"Project"));
    EXPECT_EQ(u"24", ReadText(path, u"PRJ_PsInputFlags", u"Project"));

    // A project without a stored rate takes the option.
    ExecuteOn(path, {u"UPDATE Project SET PRJ_VAT = NULL"});
    // With the project's rate null, the option read by Init (0.07) becomes the project rate. Init
    // therefore comes before OpenWorkspace.
    WriteSettingsString(u"VAT", u"0.07");
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    ASSERT_EQ(1, pm.OpenWorkspace(path));
    EXPECT_DOUBLE_EQ(0.07, pm.GetProjectVAT());
}

TEST_F(LvManagerTest, SaveUpdatesTheProjectIndexAndTheManagerLogsOutOfSap)
{
    RecordingOutside outside;
    CLvOutsideServices* previous = SetLvOutside(&outside);
    const CString path = PathOf("index.zlv");
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        // Creating a workspace does not touch the project index; only the named save does (one
        // update).
        EXPECT_EQ(0, outside.indexUpdates);
        ASSERT_EQ(1, pm.SaveWorkspace(path));
        EXPECT_EQ(1, outside.indexUpdates);
        outside.connected = true;
        EXPECT_TRUE(pm.IsSapConnected());
    }
    // The manager logs out on destruction only when the connection reports itself connected. The
    // second manager, with `connected` false, leaves the count at 1.
    EXPECT_EQ(1, outside.logouts);
    {
        outside.connected = false;
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
    }
    EXPECT_EQ(1, outside.logouts);
    SetLvOutside(previous);
}

// The price comparison's steps as the manager calls them.
class RecordingCalculator : public CPMCalculator
{
public:
    // Each call is recorded as text. A call for failId returns 0 to fake a failure; the default
    // -100 matches none of the ids 3, 5 and 8 used below.
    int CalcTenderer(CDaoDatabase*, long id, int recompute, int quiet) override
    {
        calls.push_back(CString::Formatted(u"calc %ld %d %d", id, recompute, quiet));
        return id != failId;
    }
    int EvaluateTenderer(CDaoDatabase*, long id) override
    {
        calls.push_back(CString::Formatted(u"eval %ld", id));
        return id != failId;
    }
    int RankTenderers(CDaoDatabase*, int skip, int byGross) override
    {
        calls.push_back(CString::Formatted(u"rank %d %d", skip, byGross));
        return 1;
    }
    std::vector<CString> calls;
    long failId = -100;
};

class ComparisonManager : public CLVPersistanceManager
{
public:
    // Replaces the bidder list with ids 3, 5 and 8, where 5 is outside the circle. It also checks
    // that the manager asks for none of the extra columns or ideal and middle bidders.
    int CalcIdealTenderer(CArray<CPsTenderer>& list, int onlyPrinted, int withAddress, int showDiscount, int order,
                          int withIdeal, int withMiddle) override
    {
        lastOnlyPrinted = onlyPrinted;
        EXPECT_EQ(0, withAddress + showDiscount + order + withIdeal + withMiddle);
        list.RemoveAll();
        for (long id : {3L, 5L, 8L}) {
            CPsTenderer t;
            t.Id = id;
            t.InCircle = id != 5;
            list.Add(t);
        }
        return 1;
    }
    int lastOnlyPrinted = -1;
};

TEST_F(LvManagerTest, PriceComparisonEvaluatesTheBiddersInTheCircleAndRanksThem)
{
    {
        // An LV without bidders: nothing to evaluate.
        CLVPersistanceManager plain;
        ASSERT_EQ(1, plain.NewWorkspace(nullptr));
        // Without any bidders the comparison has nothing to run and still reports success.
        EXPECT_EQ(1, plain.CalcPriceComparison(0, 1));
    }
    ComparisonManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    auto calculator = std::make_unique<RecordingCalculator>();
    RecordingCalculator& calc = *calculator;
    pm.SetCalculator(std::move(calculator));

    // With the project not marked for recalculation, a comparison with 0 as second argument makes
    // no calculator call at all.
    EXPECT_EQ(1, pm.CalcPriceComparison(1, 0));
    EXPECT_TRUE(calc.calls.empty()) << "nothing to do while the project is not marked";

    // SetModified(0) clears only the modified flag; the recalculation mark set by SetModified(1)
    // stays at 1.
    pm.SetModified(1);
    pm.SetModified(0);
    ASSERT_EQ(1, pm.GetMustRecalc());
    EXPECT_EQ(0, pm.IsModified());
    EXPECT_EQ(1, pm.CalcPriceComparison(1, 0));
    EXPECT_EQ(1, pm.lastOnlyPrinted);
    // Only bidders in the circle are evaluated (3 and 8, not 5), then ranked. Afterwards the
    // recalculation mark is cleared and the document counts as modified.
    EXPECT_EQ((std::vector<CString>{u"eval 3", u"eval 8", u"rank 0 0"}), calc.calls);
    EXPECT_EQ(0, pm.GetMustRecalc());
    EXPECT_EQ(1, pm.IsModified());

    calc.calls.clear();
    // With 1 as second argument the bidders are fully recomputed (recompute 1, quiet 0), even
    // though the previous run cleared the mark.
    EXPECT_EQ(1, pm.CalcPriceComparison(0, 1));
    EXPECT_EQ((std::vector<CString>{u"calc 3 1 0", u"calc 8 1 0", u"rank 0 0"}), calc.calls);

    calc.calls.clear();
    calc.failId = 3;
    // The first failing calculation ends the run at once: bidder 8 is not computed, there is no
    // ranking, and the result is 0.
    EXPECT_EQ(0, pm.CalcPriceComparison(0, 1));
    EXPECT_EQ((std::vector<CString>{u"calc 3 1 0"}), calc.calls);
}

} // namespace
