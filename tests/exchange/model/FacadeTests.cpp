// The exchange facade: layout titles, short texts, settings, and the import and export flows answered by script.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/model/Travex.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

// A project whose destruction is counted, to see that the library frees the trees it owns.
class CountedProject : public CLvProject
{
public:
    // Counts live instances so the fixture can check at teardown that every tree handed to the
    // library was deleted.
    CountedProject() { ++s_alive; }
    ~CountedProject() override { --s_alive; }
    static int s_alive;
};
int CountedProject::s_alive = 0;

// What the host callbacks saw.
struct HostLog
{
    // Filled by HostExchange on each call and reset in SetUp and by tests that run several flows.
    int calls = 0;
    CzanExchangeParams* params = nullptr;
    CRuntimeClass* paramsClass = nullptr;
    int direction = -1;
    CString filePath;
    CString registryPath;
    bool hadData = false;
    CString projectName;
    // The value HostExchange returns: 1 accepts and 0 refuses in the tests below.
    int answer = 1;
    bool deliver = true; // export: hand over a tree
};
HostLog g_host;

// Records what the library passed. On an import (Direction 1) it reads the name of the tree it
// received; on an export (Direction 0) it creates a tree when deliver is set, and the library must
// free that tree.
int HostExchange(CzanExchangeParams* params, CzanExchangeData** data)
{
    ++g_host.calls;
    g_host.params = params;
    g_host.paramsClass = params->GetRuntimeClass();
    g_host.direction = params->Direction;
    g_host.filePath = params->FilePath;
    g_host.registryPath = params->RegistryPath;
    g_host.hadData = *data != nullptr;
    if (params->Direction == 1 && *data)
        g_host.projectName = static_cast<CLvProject*>(*data)->Name;
    if (params->Direction == 0 && g_host.deliver)
        *data = new CountedProject;
    return g_host.answer;
}

// Answers every info request with 1 and adds nothing to the array.
int HostInfo(CzanExchangeParams*, CzanExchangeInfoArray&)
{
    return 1;
}

// Fake readers and writers.
struct FormatLog
{
    int calls = 0;
    int result = 1;
    bool makeTree = true;
    bool raise = false;
    bool fileExisted = false;
    int shortTextOnly = -1; // "nur Kurztext" of the page written with
    int withPrices = -1;    // "mit Preisen"
    int recalcSums = -1;    // "Summen neu berechnen"
    CString filePath;       // the file of the page written with
    CzanExchangeData* data = nullptr;
};
FormatLog g_format;

// Creates the tree before it may throw, so even on an exception the library holds a tree it must
// free.
int FakeReader(CzanExchangeParams*, CLvProject** tree)
{
    ++g_format.calls;
    if (g_format.makeTree) {
        auto* project = new CountedProject;
        project->Name = u"gelesen";
        *tree = project;
    }
    if (g_format.raise)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    return g_format.result;
}

// Captures the three page options, the target path and whether the file already exists when
// writing starts, then returns the configured result.
int FakeWriter(CzanExchangeParams* params, CzanExchangeData* data)
{
    ++g_format.calls;
    g_format.data = data;
    g_format.shortTextOnly = params->Values[VAL_SHORTTEXT_ONLY];
    g_format.withPrices = params->Values[VAL_WITH_PRICES];
    g_format.recalcSums = params->Values[VAL_RECALC_SUMS];
    g_format.filePath = params->FilePath;
    g_format.fileExisted = std::ifstream(params->FilePath.ToUtf8()).good();
    return g_format.result;
}

// Builds the list of type ids the host offers to Import and Export.
CArray<long, const long&> Types(std::initializer_list<long> ids)
{
    CArray<long, const long&> types;
    for (long id : ids)
        types.Add(id);
    return types;
}

// A scripted OK answer whose text carries the dialog's settings as key=value lines.
CPromptAnswer Ok(const CString& text)
{
    CPromptAnswer a;
    a.nResult = IDOK;
    a.strPath = text;
    return a;
}

// A scripted cancel that carries no text.
CPromptAnswer Cancel()
{
    CPromptAnswer a;
    a.nResult = IDCANCEL;
    return a;
}

// Creates a small file so that pages requiring an existing file accept the path.
std::string WriteFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "data";
    return path;
}

// True when any shown text contains part; used to find a message by a word in it.
bool Contains(const std::vector<CString>& texts, const CString& part)
{
    for (const CString& t : texts)
        if (t.Find(part) >= 0)
            return true;
    return false;
}

class Facade : public ::testing::Test
{
protected:
    // Every test starts from reset logs, a new temporary folder, no stored registry choices and an
    // empty exchange folder. It then initializes the library with this file's callbacks and
    // settings path.
    void SetUp() override
    {
        g_host = HostLog();
        g_format = FormatLog();
        CountedProject::s_alive = 0;
        m_folder = testsupport::MakeTempDir("exchange");
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Test"); // no choice remembered from another test
        // Nor a folder of the exchange pages another test chose: given back at the end.
        m_exchangeFolder = GetProfileString(u"Dateidialoge", CTravex::ExchangeDialogKind(), u"");
        // Blanked so that ExchangeFolder falls back to its default; the old value is written back
        // in TearDown.
        WriteProfileString(u"Dateidialoge", CTravex::ExchangeDialogKind(), u"");
        CTravex::Initialize(CString(m_folder.c_str()), u"Zanvik LV", &HostExchange, &HostInfo, u"Software\\Test\\LV");
    }
    void TearDown() override
    {
        // Registrations are global, so each reader and writer a test may have set is removed
        // before it can reach later tests.
        for (CRuntimeClass* c :
             {RUNTIME_CLASS(CGaebImportDlg), RUNTIME_CLASS(CAsdImportDlg), RUNTIME_CLASS(CThb15ImportDlg)})
            CTravex::RegisterReader(c, nullptr);
        for (CRuntimeClass* c :
             {RUNTIME_CLASS(CGaebExportDlg), RUNTIME_CLASS(CUglExportDlg), RUNTIME_CLASS(CItemListExportDlg)})
            CTravex::RegisterWriter(c, nullptr);
        // Any tree still alive here was not freed by the library.
        EXPECT_EQ(CountedProject::s_alive, 0);
        WriteProfileString(u"Dateidialoge", CTravex::ExchangeDialogKind(), m_exchangeFolder);
    }
    std::string m_folder;
    CString m_exchangeFolder;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Titles, short texts and settings

TEST_F(Facade, PositionTitlesWithTheDefaultLayout)
{
    struct Case
    {
        char16_t kind;
        const char16_t* wage;
        const char16_t* material;
        const char16_t* unitPrice;
        const char16_t* total;
        const char16_t* kindText;
    };
    // 'X' gives no titles, and '%' leaves out wage and material. The other kinds give all four
    // titles, some with one title marked by slashes instead of dots. The kind text is the kind's
    // name, a CRLF and a dash line as long as the name.
    const Case cases[] = {
        {u'X', u"", u"", u"", u"", u""},
        {u'E', u"Lohn..........", u"Mat..........", u"EP..........", u"GP//////////",
         u"Eventual-Position\r\n-----------------"},
        {u'Q', u"Lohn..........", u"Mat..........", u"EP..........", u"GP..........", u""},
        {u'\0', u"Lohn..........", u"Mat..........", u"EP..........", u"GP..........", u""},
        {u'%', u"", u"", u"EP..........", u"GP..........", u""},
        {u'H', u"Lohn..........", u"Mat//////////", u"EP..........", u"GP..........", u""},
        {u'M', u"Lohn//////////", u"Mat..........", u"EP..........", u"GP..........", u""},
        {u'C', u"Lohn..........", u"Mat..........", u"EP..........", u"GP..........",
         u"Bedarfs-Position mit GP\r\n-----------------------"},
        {u'D', u"Lohn..........", u"Mat..........", u"EP..........", u"GP//////////",
         u"Bedarfs-Position ohne GP\r\n------------------------"},
        {u'B', u"Lohn..........", u"Mat..........", u"EP..........", u"GP//////////",
         u"Bauseits-Position\r\n-----------------"},
        {u'A', u"Lohn..........", u"Mat..........", u"EP..........", u"GP//////////",
         u"Alternativ-Position\r\n-------------------"},
    };
    for (const Case& c : cases) {
        // kindText starts as "old" so the empty expectations show it is overwritten, not left
        // alone.
        CString wage, material, unitPrice, total, kindText = u"old";
        CTravex::SetPosTitlesLV(c.kind, wage, material, unitPrice, total, kindText);
        EXPECT_EQ(wage, CString(c.wage)) << static_cast<int>(c.kind);
        EXPECT_EQ(material, CString(c.material)) << static_cast<int>(c.kind);
        EXPECT_EQ(unitPrice, CString(c.unitPrice)) << static_cast<int>(c.kind);
        EXPECT_EQ(total, CString(c.total)) << static_cast<int>(c.kind);
        EXPECT_EQ(kindText, CString(c.kindText)) << static_cast<int>(c.kind);
    }
}

TEST_F(Facade, LayoutParametersComeFromTheSettingsAndAreWrittenThere)
{
    // The defaults are readable before anything is written: the title suffix under "aktiv" and the
    // kind name under "VTEventual".
    EXPECT_EQ(GetProfileString(u"Settings", u"aktiv"), CString(u".........."));
    EXPECT_EQ(GetProfileString(u"Settings", u"VTEventual"), CString(u"Eventual-Position"));
    WriteProfileString(u"Settings", u"aktiv", u"++");
    WriteProfileString(u"Settings", u"VTStundenLohn", u"Stundenlohn");
    // New settings take effect only once InitLayoutParams reads them again.
    CTravex::InitLayoutParams();
    CString wage, material, unitPrice, total, kindText;
    CTravex::SetPosTitlesLV(u'H', wage, material, unitPrice, total, kindText);
    EXPECT_EQ(wage, CString(u"Lohn++"));
    // The dash line follows the length of the new name, eleven characters here.
    EXPECT_EQ(kindText, CString(u"Stundenlohn\r\n-----------"));
    // Writing null removes the entries, and reinitializing restores the defaults for later tests.
    WriteProfileString(u"Settings", u"aktiv", nullptr);
    WriteProfileString(u"Settings", u"VTStundenLohn", nullptr);
    CTravex::InitLayoutParams();
}

TEST_F(Facade, BuildKurzTextCapsTheLinesBySetting)
{
    struct Case
    {
        const char16_t* text;
        int lines;
        const char16_t* setting; // null: missing
        const char16_t* result;
    };
    // The result keeps the smaller of the requested count and the ZeilenKurztext setting, and a
    // missing setting yields an empty text. With a setting of 5, a count of -1 still returns both
    // lines, and CRLF, LF and CR all separate lines.
    const Case cases[] = {
        {u"a\r\nb\r\nc", 2, u"5", u"a\r\nb"}, {u"a\r\nb\r\nc", 2, u"1", u"a"},
        {u"a\r\nb\r\nc", 2, nullptr, u""},    {u"a\nb\nc", 2, u"5", u"a\nb"},
        {u"a\rb\rc", 2, u"5", u"a\rb"},       {u"a\r\nb", 5, u"5", u"a\r\nb"},
        {u"a\r\nb", -1, u"5", u"a\r\nb"},     {u"", 0, u"5", u""},
    };
    for (const Case& c : cases) {
        WriteProfileString(u"Settings", u"ZeilenKurztext", c.setting);
        EXPECT_EQ(CTravex::BuildKurzText(c.text, c.lines), CString(c.result)) << CString(c.text).ToUtf8();
    }
    WriteProfileString(u"Settings", u"ZeilenKurztext", nullptr);
}

TEST_F(Facade, GetFirstLines)
{
    struct Case
    {
        const char16_t* text;
        int lines;
        const char16_t* result;
    };
    // Takes up to the given number of lines with their original breaks and drops the break after
    // the last one taken. It returns empty for a count of 0 or when the first line is empty.
    const Case cases[] = {
        {u"a\r\nb\r\nc", 1, u"a"},
        {u"a\r\nb\r\nc", 2, u"a\r\nb"},
        {u"a\r\nb\r\nc", 5, u"a\r\nb\r\nc"},
        {u"\nabc", 1, u""},
        {u"a\r\nb\r\n", 2, u"a\r\nb"},
        {u"a\r\nb", 0, u""},
        // Lines ending in a bare line feed keep their last character.
        {u"ab\ncd\nef", 2, u"ab\ncd"},
        {u"ab\n", 1, u"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTravex::GetFirstLines(c.text, c.lines), CString(c.result)) << CString(c.text).ToUtf8();
}

TEST_F(Facade, SettingsAccess)
{
    int value = 42;
    // A missing int returns false and sets the value to 0 instead of leaving 42.
    EXPECT_FALSE(CTravex::ReadSettingsInt(u"NichtDa", value));
    EXPECT_EQ(value, 0);
    // With a default given, a missing entry returns true, takes the default and writes it to the
    // settings.
    EXPECT_TRUE(CTravex::ReadSettingsInt(u"MitDefault", value, 7));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(GetProfileString(u"Settings", u"MitDefault"), CString(u"7")); // written back
    CTravex::WriteSettingsInt(u"Zahl", -12);
    EXPECT_TRUE(CTravex::ReadSettingsInt(u"Zahl", value));
    EXPECT_EQ(value, -12);
    CString text = u"x";
    // A missing string returns false and empties the text.
    EXPECT_FALSE(CTravex::ReadSettingsString(u"NichtDa", text));
    EXPECT_TRUE(text.IsEmpty());
    CTravex::WriteSettingsString(u"Text", u"Wert");
    EXPECT_TRUE(CTravex::ReadSettingsString(u"Text", text));
    EXPECT_EQ(text, CString(u"Wert"));
    // The default applies only when the entry is missing, and it is then written back.
    CTravex::ReadSettingsStringDefault(u"Text", text, u"anders");
    EXPECT_EQ(text, CString(u"Wert"));
    CTravex::ReadSettingsStringDefault(u"Neu", text, u"vorgabe");
    EXPECT_EQ(text, CString(u"vorgabe"));
    EXPECT_EQ(GetProfileString(u"Settings", u"Neu"), CString(u"vorgabe"));
}

TEST_F(Facade, SettingsPathEndsInABackslash)
{
    // Initialize appends a backslash to the settings path even when one is already there, so the
    // second call gives a doubled backslash.
    EXPECT_EQ(CTravex::SettingsPath, CString(u"Software\\Test\\LV\\"));
    CTravex::Initialize(CString(m_folder.c_str()), u"Zanvik LV", &HostExchange, &HostInfo, u"Software\\Test\\LV\\");
    EXPECT_EQ(CTravex::SettingsPath, CString(u"Software\\Test\\LV\\\\"));
    EXPECT_EQ(CTravex::ProgramName, CString(u"Zanvik LV"));
}

// ---------------------------------------------------------------------------------------------------------------
// Parameter pages and choice dialogs

TEST(ExchangeParams, BaseAndPageDefaults)
{
    // The base page for direction 1 starts with Choice -1 and Flag 0, and its CheckParams accepts.
    CzanExchangeParams import(1, 11010);
    EXPECT_EQ(import.Direction, 1);
    EXPECT_EQ(import.Choice, -1);
    EXPECT_EQ(import.Flag, 0);
    EXPECT_EQ(import.CheckParams(), 1);
    CzanExchangeParams exportPage(0, 235);
    EXPECT_EQ(exportPage.Direction, 0);

    CAsdImportDlg asd;
    EXPECT_EQ(asd.Choice, 0) << "an ASD file always becomes a new LV";
    // Each pair is a Structure page value and the level it gives: 0→3, 1→2, 2→1.
    const int levels[][2] = {{0, 3}, {1, 2}, {2, 1}};
    for (const auto& m : levels) {
        asd.SetPageValue(u"Structure", CString::Formatted(u"%d", m[0]));
        EXPECT_EQ(asd.GetStructureLevel(), m[1]) << m[0];
    }
    EXPECT_TRUE(asd.IsKindOf(RUNTIME_CLASS(CzanExchangeParams)));
    EXPECT_FALSE(asd.IsKindOf(RUNTIME_CLASS(CGaebImportDlg)));
}

TEST(ExchangeParams, GaebExportFollowsItsFileType)
{
    // Choice 2 sets phase 84 and changes the file extension to D84. It also turns prices on and
    // contract terms off, and keeps the recalculation tick.
    CGaebExportDlg page;
    page.FilePath = u"/tmp/lv.D81";
    page.Choice = 2;
    page.Values[VAL_WITH_CONTRACT] = 1;
    page.Values[VAL_RECALC_SUMS] = 1;
    EXPECT_EQ(page.CheckParams(), 1);
    EXPECT_EQ(page.Phase, 84);
    EXPECT_EQ(page.FilePath, CString(u"/tmp/lv.D84"));
    EXPECT_EQ(page.Values[VAL_WITH_PRICES], 1);
    EXPECT_EQ(page.Values[VAL_WITH_CONTRACT], 0);
    EXPECT_EQ(page.Values[VAL_RECALC_SUMS], 1);
    // Choice 1 gives phase 83 and the D83 extension, and clears the recalculation tick.
    page.Choice = 1;
    page.CheckParams();
    EXPECT_EQ(page.Phase, 83);
    EXPECT_EQ(page.FilePath, CString(u"/tmp/lv.D83"));
    EXPECT_EQ(page.Values[VAL_RECALC_SUMS], 0);
    // A choice outside the known ones falls back to phase 81.
    page.Choice = 7;
    page.CheckParams();
    EXPECT_EQ(page.Phase, 81);
}

TEST(ExchangeParams, ChoiceDialogOffersOnlyTheHostsTypes)
{
    CPromptScript script;
    // The dialog is shown once through the script and cancelled; its radio state stays readable
    // afterwards.
    script.AnswerWith(PromptKind::Custom, Cancel(), u"CImportDlg");
    CImportDlg dlg;
    dlg.m_arTypes.Add(1);
    dlg.m_arTypes.Add(7);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Of the offered types 1 and 7 only the first has an enabled radio, radios 1 to 4 stay
    // disabled, and with type 7 offered BidderFlag is 1.
    EXPECT_TRUE(dlg.IsRadioEnabled(0));
    for (int r = 1; r <= 4; ++r)
        EXPECT_FALSE(dlg.IsRadioEnabled(r)) << r;
    EXPECT_EQ(dlg.GetSelectedRadio(), 0);
    EXPECT_EQ(CTravex::BidderFlag, 1);
    ASSERT_EQ(script.Shown().size(), 1u);
    // The shown text is the dialog's state: each radio line ends in 1 when the radio is enabled
    // and 0 when not, and an entry that is not offered is left out.
    const CString state = script.Shown()[0].strText;
    EXPECT_GE(state.Find(u"Radio0=GAEB|GAEB|1"), 0);
    EXPECT_GE(state.Find(u"Radio1=Datanorm|Datanorm|0"), 0);
    EXPECT_LT(state.Find(u"Tormak"), 0); // hidden unless offered
    EXPECT_EQ(script.Shown()[0].strCaption, CString(u"Import"));
}

// ---------------------------------------------------------------------------------------------------------------
// Import

TEST_F(Facade, ImportCancelledReturnsMinusOne)
{
    {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom, Cancel(), u"CImportDlg");
        // An explicit cancel and a script with no answer both return -1 and never reach the host.
        EXPECT_EQ(CTravex::Import(Types({1, 8})), -1);
    }
    {
        CPromptScript script; // nobody answers: the dialog is cancelled
        EXPECT_EQ(CTravex::Import(Types({1, 8})), -1);
    }
    EXPECT_EQ(g_host.calls, 0);
}

TEST_F(Facade, DatanormImportCallsTheHostWithoutATree)
{
    const std::string file = WriteFile(m_folder, "artikel.001");
    CPromptScript script;
    // The answer picks Datanorm and fills in the manufacturer and an existing file, which the page
    // needs before it closes.
    script.AnswerWith(PromptKind::Custom,
                      Ok(CString(u"Typ=Datanorm\nManufacturerId=SANI\nManufacturerName=Sanitär\nFilePath=") +
                         CString(file.c_str())),
                      u"CImportDlg");
    EXPECT_EQ(CTravex::Import(Types({1, 8})), 1);
    EXPECT_EQ(g_host.calls, 1);
    // For Datanorm the host gets the page itself and no tree. The registry path is the settings
    // path plus ImportDlg and the page name.
    EXPECT_EQ(g_host.paramsClass, RUNTIME_CLASS(CDatanormImportDlg));
    EXPECT_EQ(g_host.direction, 1);
    EXPECT_FALSE(g_host.hadData);
    EXPECT_EQ(g_host.filePath, CString(file.c_str()));
    EXPECT_EQ(g_host.registryPath, CString(u"Software\\Test\\LV\\ImportDlg\\Datanorm"));

    // When the host answers 0, Import returns that 0.
    g_host.answer = 0;
    CPromptScript refused;
    refused.AnswerWith(PromptKind::Custom,
                       Ok(CString(u"Typ=1\nManufacturerId=SANI\nManufacturerName=S\nFilePath=") + CString(file.c_str())),
                       u"CImportDlg");
    EXPECT_EQ(CTravex::Import(Types({8})), 0);
}

TEST_F(Facade, ImportThroughARegisteredReader)
{
    // Only ASD has a reader here; Choice=1 reaches the page together with the file path.
    CTravex::RegisterReader(RUNTIME_CLASS(CAsdImportDlg), &FakeReader);
    const std::string file = WriteFile(m_folder, "lv.asd");
    const CString answer = CString(u"Typ=ASD\nFilePath=") + CString(file.c_str()) + u"\nChoice=1";

    struct Case
    {
        const char* name;
        int readerResult;
        bool makeTree;
        bool raise;
        int hostAnswer;
        int expected;
        int hostCalls;
    };
    // Import returns the reader's result only when the host accepts. The host is called only when
    // the reader succeeds with a tree, and in every case, even a throw, the library deletes the
    // tree.
    const Case cases[] = {
        {"read and taken over", 5, true, false, 1, 5, 1}, {"host refuses", 1, true, false, 0, 0, 1},
        {"reader fails", 0, true, false, 1, 0, 0},        {"reader gives no tree", 1, false, false, 1, 0, 0},
        {"reader throws", 1, true, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        g_host = HostLog();
        g_host.answer = c.hostAnswer;
        g_format = FormatLog();
        g_format.result = c.readerResult;
        g_format.makeTree = c.makeTree;
        g_format.raise = c.raise;
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom, Ok(answer), u"CImportDlg");
        EXPECT_EQ(CTravex::Import(Types({1, 15})), c.expected) << c.name;
        EXPECT_EQ(g_format.calls, 1) << c.name;
        EXPECT_EQ(g_host.calls, c.hostCalls) << c.name;
        EXPECT_EQ(CountedProject::s_alive, 0) << c.name; // the library deleted the tree
        if (c.hostCalls) {
            EXPECT_TRUE(g_host.hadData) << c.name;
            EXPECT_EQ(g_host.projectName, CString(u"gelesen")) << c.name;
            EXPECT_EQ(g_host.paramsClass, RUNTIME_CLASS(CAsdImportDlg)) << c.name;
        }
    }
}

TEST_F(Facade, ImportOfAFormatNotYetAvailable)
{
    // A null reader marks the format as not available: a message naming THB 1.5 appears, the host
    // is not called and Import returns 0.
    CTravex::RegisterReader(RUNTIME_CLASS(CThb15ImportDlg), nullptr);
    const std::string file = WriteFile(m_folder, "buch.mdb");
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom,
                      Ok(CString(u"Typ=THB15\nManufacturerId=A\nManufacturerName=B\nFilePath=") + CString(file.c_str())),
                      u"CImportDlg");
    // This answer is used up by the message; Unexpected stays empty only if no other prompt
    // appeared.
    script.Answer(IDOK, u"nicht verfügbar");
    EXPECT_EQ(CTravex::Import(Types({10})), 0);
    EXPECT_EQ(g_host.calls, 0);
    EXPECT_TRUE(Contains(script.Texts(), u"THB 1.5"));
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(Facade, ImportPageRefusesUntilItsFileIsThere)
{
    const std::string file = WriteFile(m_folder, "daten.001");
    CPromptScript script;
    // Each incomplete OK brings a message and then the page again: first for no file name, then
    // for a file that does not exist, then for a missing manufacturer id. The fourth page answer
    // completes it.
    script.AnswerWith(PromptKind::Custom, Ok(u"Typ=Datanorm"), u"CImportDlg");
    script.Answer(IDOK, u"Dateinamen");
    script.AnswerWith(PromptKind::Custom, Ok(u"FilePath=/nicht/da.001"), u"CImportDlg");
    script.Answer(IDOK, u"existiert nicht");
    script.AnswerWith(PromptKind::Custom, Ok(CString(u"FilePath=") + CString(file.c_str())), u"CImportDlg");
    script.Answer(IDOK, u"Herstellerkürzel");
    script.AnswerWith(PromptKind::Custom, Ok(u"ManufacturerId=sani\nManufacturerName=Sanitär"), u"CImportDlg");
    EXPECT_EQ(CTravex::Import(Types({8})), 1);
    EXPECT_TRUE(script.Unexpected().empty());
    // Every scripted answer was used, so no refusal was skipped or added.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(g_host.calls, 1);
}

TEST_F(Facade, ATypeTheHostDidNotOfferCannotBeChosen)
{
    const std::string file = WriteFile(m_folder, "daten.001");
    CPromptScript script;
    // ASD is not offered: the choice stays on Datanorm, the only offered type, once it is clicked.
    script.AnswerWith(PromptKind::Custom,
                      Ok(CString(u"Typ=Datanorm\nTyp=ASD\nManufacturerId=A\nManufacturerName=B\nFilePath=") +
                         CString(file.c_str())),
                      u"CImportDlg");
    // The Typ=ASD line is ignored because ASD is not offered, so the page stays on Datanorm.
    EXPECT_EQ(CTravex::Import(Types({8})), 1);
    EXPECT_EQ(g_host.paramsClass, RUNTIME_CLASS(CDatanormImportDlg));
}

TEST_F(Facade, OkWithoutAChosenFormatReturnsZero)
{
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(u""), u"CImportDlg"); // nothing selected: only GAEB selects itself
    // OK with no format chosen ends the import with 0 and never calls the host.
    EXPECT_EQ(CTravex::Import(Types({8})), 0);
    EXPECT_EQ(g_host.calls, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Export

TEST_F(Facade, ExportCancelledReturnsMinusOne)
{
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Cancel(), u"CExportDlg");
    // Export returns -1 on cancel, before the host is asked for anything.
    EXPECT_EQ(CTravex::Export(Types({1, 6}), u"Schule"), -1);
    EXPECT_EQ(g_host.calls, 0);
}

TEST_F(Facade, ExportCallsTheHostAndTheWriterWithThePage)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &FakeWriter);
    // The writer's result of 3 becomes Export's return value.
    g_format.result = 3;
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(u"Choice=1"), u"CExportDlg");
    EXPECT_EQ(CTravex::Export(Types({1, 6}), u"Schule"), 3);
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_host.paramsClass, RUNTIME_CLASS(CGaebExportDlg));
    EXPECT_EQ(g_host.direction, 0);
    // On export the host starts with no data and delivers the tree, which then reaches the writer.
    EXPECT_FALSE(g_host.hadData);
    EXPECT_EQ(g_format.calls, 1);
    EXPECT_NE(g_format.data, nullptr);
    // The page suggested the host's name in the exchange folder (none used yet: the documents),
    // with the extension of that type.
    EXPECT_EQ(g_host.filePath, CTravex::ExchangeFolder() + u"Schule.D83");
    // ExchangeFolder was blanked in SetUp, so the proposed file lies in the documents folder.
    EXPECT_EQ(PathFolderOf(g_host.filePath), GetUserDocumentsFolder() + u"/");
    EXPECT_EQ(g_host.registryPath, CString(u"Software\\Test\\LV\\ExportDlg\\GAEB"));
    const CString state = script.Shown()[0].strText;
    EXPECT_GE(state.Find(u"Typ=0"), 0); // GAEB offered: selected at the start
}

TEST_F(Facade, ExportWithoutDataFromTheHostWritesNothing)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &FakeWriter);
    // Without a tree from the host, Export returns 0 and never calls the writer.
    g_host.deliver = false;
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(u""), u"CExportDlg");
    EXPECT_EQ(CTravex::Export(Types({1}), u"lv"), 0);
    EXPECT_EQ(g_host.calls, 1);
    EXPECT_EQ(g_format.calls, 0);

    g_host = HostLog();
    g_host.answer = 0; // refuses, after making a tree: the library still frees it
    CPromptScript refused;
    refused.AnswerWith(PromptKind::Custom, Ok(u""), u"CExportDlg");
    // A refusal also returns 0 without writing; the teardown count confirms the host's tree was
    // freed.
    EXPECT_EQ(CTravex::Export(Types({1}), u"lv"), 0);
    EXPECT_EQ(g_format.calls, 0);
}

TEST_F(Facade, ExportOfAFormatNotYetAvailableAsksTheHostForNothing)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CUglExportDlg), nullptr); // a format without its writer
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(u"Typ=UGL"), u"CExportDlg");
    script.Answer(IDOK, u"nicht verfügbar");
    // The host is never asked, Export returns 0, and the message names UGL.
    EXPECT_EQ(CTravex::Export(Types({1, 3}), u"lv"), 0);
    EXPECT_EQ(g_host.calls, 0);
    EXPECT_TRUE(Contains(script.Texts(), u"UGL"));
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(Facade, ExportTypeWithoutAPageEndsWithoutExchange)
{
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(u"Typ=UGS"), u"CExportDlg");
    // Type 4 has no parameter page, so Export ends with 0 and the host is never called.
    EXPECT_EQ(CTravex::Export(Types({4}), u"lv"), 0);
    EXPECT_EQ(g_host.calls, 0);
}

TEST_F(Facade, ExportOverAnExistingFileAsksFirstAndKeepsTheFileForTheWriter)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CItemListExportDlg), &FakeWriter);
    const std::string file = WriteFile(m_folder, "liste.txt");
    const CString answer = CString(u"Typ=ItemList\nFilePath=") + CString(file.c_str());
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Ok(answer), u"CExportDlg");
    // IDNO to the overwrite question reopens the page, and IDYES lets the export go on.
    script.Answer(IDNO, u"existiert bereits");
    script.AnswerWith(PromptKind::Custom, Ok(answer), u"CExportDlg");
    script.Answer(IDYES, u"existiert bereits");
    EXPECT_EQ(CTravex::Export(Types({12}), u"lv"), 1);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(g_format.calls, 1);
    // The writer replaces the file itself once the new one is complete.
    EXPECT_TRUE(g_format.fileExisted);
}

TEST_F(Facade, TheChoiceAndEachExportsOwnOptionsAreRemembered)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelPlainExportDlg), &FakeWriter);
    {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom,
                          Ok(CString(u"Typ=ExcelPlan\nNurKurztext=1\nMitPreisen=1\nFilePath=") +
                             CString((m_folder + "/a.xlsx").c_str())),
                          u"CExportDlg");
        EXPECT_EQ(CTravex::Export(Types({1, 11}), u"lv"), 1);
    }
    const CString key = u"Software\\Test\\LV\\ExportDlg";
    DWORD value = 99;
    // The chosen type is stored as its index, 5 for ExcelPlan, under the ExportDlg key.
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"ExportDlg_Type", value));
    EXPECT_EQ(value, 5u);
    // Under the page's own key, not shared with the other exports.
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\ExcelPlan", u"NurKurztext", value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\ExcelPlan", u"MitPreisen", value));
    EXPECT_EQ(value, 1u);
    // The options are not at the base key, where other pages would read them; an OrderList subkey
    // is also expected after this export.
    EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"NurKurztext", value));
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_CURRENT_USER, key + u"\\OrderList"));

    // Next time the list is chosen again (GAEB is offered, yet the stored choice wins), with its options.
    CPromptScript script;
    script.AnswerWith(PromptKind::Custom, Cancel(), u"CExportDlg");
    // A cancelled dialog still shows its state: the stored type and the two stored options in the
    // slots Values0 and Values2.
    EXPECT_EQ(CTravex::Export(Types({1, 11}), u"lv"), -1);
    const CString state = script.Shown()[0].strText;
    EXPECT_GE(state.Find(u"Typ=5"), 0);
    EXPECT_GE(state.Find(u"Values0=1"), 0);
    EXPECT_GE(state.Find(u"Values2=1"), 0);

    // A stored choice the host does not offer this time is not used; the GAEB page has its own options.
    CPromptScript other;
    other.AnswerWith(PromptKind::Custom, Cancel(), u"CExportDlg");
    // With only GAEB offered, the stored ExcelPlan choice is dropped and the GAEB page reads its
    // own options, which were never set.
    EXPECT_EQ(CTravex::Export(Types({1}), u"lv"), -1);
    EXPECT_GE(other.Shown()[0].strText.Find(u"Typ=0"), 0);
    EXPECT_GE(other.Shown()[0].strText.Find(u"Values0=0"), 0);
}

// What one kind of export fixes is no choice of the user's: the price comparison's short texts and a bid's prices
// and contract terms are kept neither for the other exports nor for the other kind of the same page, and the
// page's own choices come back when the user turns to that kind again.
TEST_F(Facade, AValueAKindOfExportFixesIsNeverKeptForAnother)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelExportDlg), &FakeWriter);
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &FakeWriter);
    const CString key = u"Software\\Test\\LV\\ExportDlg";
    // Runs one export with the given offer and answer, where an empty answer cancels. It returns
    // the dialog state shown, or empty when no dialog appeared.
    const auto shown = [&](std::initializer_list<long> types, const CString& answer) {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom, answer.IsEmpty() ? Cancel() : Ok(answer), u"CExportDlg");
        CTravex::Export(Types(types), u"lv");
        return script.Shown().empty() ? CString() : script.Shown()[0].strText;
    };
    const CString folder = CString((m_folder + "/").c_str());
    // The comparison (a bidder chosen: type 7) writes short texts only, by its rule.
    shown({1, 6, 7}, u"Typ=Excel\nChoice=1\nFilePath=" + folder + u"v.xlsx");
    EXPECT_EQ(g_format.calls, 1);
    DWORD value = 99;
    EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\Excel", u"NurKurztext", value));
    EXPECT_FALSE(CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\GAEB", u"NurKurztext", value));
    // The comparison forces short texts on for the writer but stores the option under neither
    // page.
    EXPECT_EQ(g_format.shortTextOnly, 1);
    // The GAEB page and the LV workbook write long texts.
    EXPECT_GE(shown({1}, u"Typ=GAEB\nChoice=0\nFilePath=" + folder + u"a.D81").Find(u"Values0=0"), 0);
    EXPECT_EQ(g_format.shortTextOnly, 0);
    // The spreadsheet page starts on the comparison again (its stored type); turned to the LV it has the LV's own
    // choice back.
    shown({1, 6, 7}, u"Typ=Excel\nChoice=0\nFilePath=" + folder + u"lv.xlsx");
    // A running count: the comparison, the GAEB export and this LV export.
    EXPECT_EQ(g_format.calls, 3);
    EXPECT_EQ(g_format.shortTextOnly, 0);

    // A bid fixes prices on and contract terms off; the next D81 has the user's own again.
    shown({1}, u"Typ=GAEB\nChoice=0\nMitVertraglichenRegelungen=1\nMitPreisen=0\nFilePath=" + folder + u"b.D81");
    // The bid (Choice 2) forces prices and contract terms only for its own writing; the stored
    // MitPreisen stays the user's 0 from the D81.
    shown({1}, u"Typ=GAEB\nChoice=2\nFilePath=" + folder + u"b.D84");
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\GAEB", u"MitPreisen", value));
    EXPECT_EQ(value, 0u);
    // ApplyFileType swaps the forced values in when choice 2 is taken and puts the user's values
    // back when the page returns to choice 0.
    CGaebExportDlg page;
    page.Choice = 0;
    page.Values[VAL_WITH_CONTRACT] = 1;
    page.ApplyFileType();
    page.Choice = 2;
    page.ApplyFileType();
    EXPECT_EQ(page.Values[VAL_WITH_PRICES], 1);
    EXPECT_EQ(page.Values[VAL_WITH_CONTRACT], 0);
    page.Choice = 0;
    page.ApplyFileType();
    EXPECT_EQ(page.Values[VAL_WITH_PRICES], 0);
    EXPECT_EQ(page.Values[VAL_WITH_CONTRACT], 1);
}

// What the user ticks goes out as he ticked it, and what a kind of export fixes or greys takes none of his choices
// away: the file type's rule runs when the type is chosen, not again on OK (choosing D83 clears "Summen neu
// berechnen", a tick after that stands), and the next export, opened on the kind that fixes an option, gives his
// own value back when turned to his kind again. The answers are those lvtool gives the page.
TEST_F(Facade, TheUsersOwnChoicesReachTheExportAndComeBackAfterAKindThatFixesThem)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelExportDlg), &FakeWriter);
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &FakeWriter);
    const struct
    {
        const char16_t* own;    // the page, the user's kind and his options
        const char16_t* fixing; // the page and the kind that fixes or greys them
        const char16_t* back;   // his kind again (the page opens on the fixing one)
        // The expected short text, prices and recalculation values the writer must receive for the
        // user's own kind.
        int shortText, prices, recalc;
    } cases[] = {
        {u"Typ=GAEB\nChoice=1\nMitPreisen=1\nNeuberechnung=1", u"Typ=GAEB\nChoice=2", u"Typ=GAEB\nChoice=0", 0, 1, 1},
        {u"Typ=GAEB\nChoice=1\nNurKurztext=1", u"Typ=GAEB\nChoice=2", u"Typ=GAEB\nChoice=1", 1, 0, 0},
        {u"Typ=GAEB\nChoice=0\nNurKurztext=1\nMitPreisen=1", u"Typ=GAEB\nChoice=2", u"Typ=GAEB\nChoice=0", 1, 1, 0},
        {u"Typ=Excel\nChoice=0\nNurKurztext=1\nNeuberechnung=1", u"Typ=Excel\nChoice=1", u"Typ=Excel\nChoice=0",
         1, 0, 1},
    };
    const CString folder = CString((m_folder + "/").c_str());
    for (const auto& c : cases) {
        CString trace(c.own);
        trace.Replace(u"\n", u" ");
        SCOPED_TRACE(trace.ToUtf8());
        // Cleared for each case so that no option stored by an earlier case carries over.
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Test");
        int written = 0;
        const auto exportWith = [&](const CString& answer) {
            CPromptScript script;
            // ++written gives each export its own file name (x1, x2, x3), so no overwrite question
            // appears.
            script.AnswerWith(PromptKind::Custom,
                              Ok(answer + CString::Formatted(u"\nFilePath=%sx%d", folder, ++written)), u"CExportDlg");
            g_format.calls = 0;
            EXPECT_EQ(CTravex::Export(Types({1, 6, 7}), u"lv"), 1);
            EXPECT_EQ(g_format.calls, 1);
            EXPECT_TRUE(script.Unexpected().empty());
        };
        const auto expectOwn = [&] {
            EXPECT_EQ(g_format.shortTextOnly, c.shortText);
            EXPECT_EQ(g_format.withPrices, c.prices);
            EXPECT_EQ(g_format.recalcSums, c.recalc);
        };
        // The user's options must reach the writer on the first export and again after an export
        // of the fixing kind in between.
        exportWith(c.own);
        expectOwn();
        exportWith(c.fixing);
        exportWith(c.back);
        expectOwn();
    }
}

// The exchange pages share one folder: a D83 exported into a folder makes the next UGL and item-list pages
// propose that folder; a folder of the program's own is never proposed.
TEST_F(Facade, TheExchangePagesShareTheFolderOfTheLastExchange)
{
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &FakeWriter);
    CTravex::RegisterWriter(RUNTIME_CLASS(CUglExportDlg), &FakeWriter);
    CTravex::RegisterWriter(RUNTIME_CLASS(CItemListExportDlg), &FakeWriter);
    // The file a page proposes, taken as it stands.
    const auto proposed = [](long type) {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom, Ok(type == 3 ? u"Typ=UGL" : u"Typ=ItemList"), u"CExportDlg");
        g_format.filePath.Empty();
        CTravex::Export(Types({type}), u"Schule");
        return g_format.filePath;
    };
    // A first start: the documents folder.
    EXPECT_EQ(proposed(3), GetUserDocumentsFolder() + u"/Schule.ugl");
    const CString project = GetUserDocumentsFolder() + u"/Projekt Nord";
    std::filesystem::create_directories(project.ToUtf8());
    {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom, Ok(u"Typ=GAEB\nChoice=1\nFilePath=" + project + u"/Schule.D83"),
                          u"CExportDlg");
        // An export into a folder under the documents makes that folder the shared exchange folder
        // for the other pages.
        EXPECT_EQ(CTravex::Export(Types({1}), u"Schule"), 1);
    }
    EXPECT_EQ(proposed(3), project + u"/Schule.ugl");
    EXPECT_EQ(proposed(12), project + u"/Schule.txt");
    // An export into the program's own folder (the test's folder lies in it) leaves the exchange folder as it was.
    {
        CPromptScript script;
        script.AnswerWith(PromptKind::Custom,
                          Ok(u"Typ=GAEB\nChoice=1\nFilePath=" + CString((m_folder + "/intern.D83").c_str())),
                          u"CExportDlg");
        EXPECT_EQ(CTravex::Export(Types({1}), u"Schule"), 1);
    }
    // The export into m_folder left the exchange folder where it was.
    EXPECT_EQ(proposed(12), project + u"/Schule.txt");
}

// ---------------------------------------------------------------------------------------------------------------
// StLb

TEST_F(Facade, ReadStLbCancelledGivesAnEmptyItem)
{
    CPromptScript script;
    // With no books in the folder a message appears, and ReadStLb returns an empty item with
    // PartialFlag 0 while still recording the folder in StLbFolder.
    script.Answer(IDOK, u"keine Standardleistungsbücher");
    CItemExchange item = CTravex::ReadStLb(CString(m_folder.c_str()));
    EXPECT_TRUE(item.Unit.IsEmpty());
    EXPECT_TRUE(item.Description.IsEmpty());
    EXPECT_EQ(item.PartialFlag, 0);
    EXPECT_EQ(CTravex::StLbFolder, CString(m_folder.c_str()));
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(Facade, ReadStLbTakesTheChosenPosition)
{
    // The registered selection receives the folder and fills in unit and text; its IDOK makes
    // ReadStLb build the item with PartialFlag 1.
    CTravex::RegisterStLbSelection([](const CString& folder, CString& unit, CString& text) {
        EXPECT_FALSE(folder.IsEmpty());
        unit = u"m2";
        text = u"Estrich herstellen";
        return IDOK;
    });
    CItemExchange item = CTravex::ReadStLb(CString(m_folder.c_str()));
    // Unregistered right away so the callback does not reach later tests.
    CTravex::RegisterStLbSelection(nullptr);
    EXPECT_EQ(item.Unit, CString(u"m2"));
    EXPECT_EQ(item.Description, CString(u"Estrich herstellen"));
    EXPECT_EQ(item.PartialFlag, 1);
}
