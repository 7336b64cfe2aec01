// The windows of the ASD, order-list, DATANORM, THB 1.5 and tender-text pages and the standard text
// book dialog, driven with keys and clicks as a user would, each saved as a PNG.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "GuiHarness.h"
#include "StLbFixture.h"
#include "TestHome.h"
#include "TextTestSupport.h"
#include "afxui/AfxWin.h"
#include "afxui/CButton.h"
#include "afxui/CDialog.h"
#include "afxui/CListBox.h"
#include "afxui/CWinApp.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExchangePageWnd.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "exchange/ui/StlbdlgDlg.h"
#include "win32/PromptService.h"

using namespace texttest;

namespace {


// Counts how often CTravex invokes the exchange-info callback below.
int g_infoCalls = 0;
// Exchange-info callback handed to CTravex::Initialize: it ignores the params, appends two
// manufacturers (full name in First, four-letter abbreviation in Second) and returns 1; the
// DATANORM test expects them listed as "abbreviation\t\tname" lines joined by CRLF.
int Info(CzanExchangeParams*, CzanExchangeInfoArray& rows)
{
    ++g_infoCalls;
    CzanExchangeInfoData a;
    a.First = u"Sanitär GmbH";
    a.Second = u"SANI";
    rows.Add(a);
    a.First = u"Heizung AG";
    a.Second = u"HEIZ";
    rows.Add(a);
    return 1;
}

// Returns the control's text, or an empty string when the control is null, so a missing dialog
// item fails the comparison instead of crashing.
CString Text(CWnd* w)
{
    CString s;
    if (w)
        w->GetWindowText(s);
    return s;
}

// Each test gets its own application object, temporary folder, CTravex setup and a prompt handler
// that answers message boxes and file dialogs from m_prompts.
class ExchangeWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"Austauschtest");
        m_dir = testsupport::MakeTempDir("ui");
        // Points CTravex at this test's temporary folder and installs Info as the exchange-info
        // callback; TearDown clears ExchangeInfoFunc again so no later test calls into this file's
        // static function.
        CTravex::Initialize(CString::FromUtf8(m_dir), u"Zanvik LV", nullptr, &Info, u"Software\\Test\\UI");
        // The driver must know its script before it is installed, because the first prompt may
        // come while a page is being created.
        m_dialogs.script = &m_prompts;
        // SetHandler hands back the handler it replaces; TearDown puts that one back.
        m_previous = CPromptService::Instance().SetHandler(&m_dialogs);
    }
    void TearDown() override
    {
        CPromptService::Instance().SetHandler(m_previous);
        CTravex::ExchangeInfoFunc = nullptr;
    }
    // Initializes the page before its window exists so the controls are filled from the page's
    // values; EXPECT rather than ASSERT because a fatal assertion cannot leave a function
    // returning a value, so callers ASSERT on the result.
    std::unique_ptr<CExchangePageWnd> Show(CzanExchangeParams& page)
    {
        page.OnInitPage();
        std::unique_ptr<CExchangePageWnd> wnd(CreateExchangePageWnd(&page, nullptr));
        EXPECT_TRUE(wnd);
        if (wnd) {
            wnd->ShowWindow(SW_SHOW);
            // Activating and pumping lets focus and queued messages settle before the test starts
            // typing or clicking.
            testgui::Activate(wnd.get());
            testgui::Pump();
        }
        return wnd;
    }
    // Declared first, so it is destroyed last and outlives the dialog driver and prompt script.
    std::unique_ptr<CWinApp> m_app;
    std::string m_dir;
    CPromptScript m_prompts;
    testgui::CDialogDriver m_dialogs;
    IPromptHandler* m_previous = nullptr;
};

// Builds one header line: "V", a space, the six-digit date and the info text, padded or cut to 123
// characters, then "04EUR" and CRLF; for example V4("010195", info) gives a 130-character line
// whose date reads back as 01.01.95.
std::string V4(const std::string& date, const std::string& info)
{
    std::string line = "V " + date + info;
    line.resize(123, ' ');
    return line + "04EUR\r\n";
}

} // namespace

TEST_F(ExchangeWindows, TheDatanormPageShowsTheHeaderAndTakesTheManufacturer)
{
    const std::string file = WriteText(m_dir, "ARTIKEL.001", V4("010195", "Preisliste Gro\xE1handel 1995"));
    CDatanormImportDlg page;
    page.FilePath = CString::FromUtf8(file);
    auto wnd = Show(page);
    ASSERT_TRUE(wnd);
    // Reads the header of the file set above; UpdateData(FALSE) then pushes the page's members
    // into the controls.
    page.CheckHeader(page.FilePath);
    wnd->UpdateData(FALSE);
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_DATE)), u"01.01.95");
    // Only the first 26 characters, the length of the expected text, are compared, so whatever the
    // field holds after the info text does not matter.
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_INFO)).Left(26), u"Preisliste Großhandel 1995");
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_EXISTING)), u"SANI\t\tSanitär GmbH\r\nHEIZ\t\tHeizung AG");

    // The abbreviation takes four characters and shows them in upper case.
    ASSERT_TRUE(testgui::Focus(wnd->GetDlgItem(IDC_TB_ID)));
    // Five letters typed: the field keeps four and raises them, "heizk" becomes "HEIZ".
    testgui::Type(u"heizk");
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_ID)), u"HEIZ");
    // Tab order runs from the abbreviation to the manufacturer's name.
    testgui::PressTab();
    EXPECT_EQ(testgui::FocusWnd(), wnd->GetDlgItem(IDC_TB_NAME));
    testgui::Type(u"Heizung AG");
    testgui::Shot(wnd.get(), "exchange_datanorm_page");

    // "Windows" reads the header again in that character set: the DOS umlaut is no longer one.
    static_cast<CButton*>(wnd->GetDlgItem(IDC_TB_WINDOWS))->Click();
    testgui::Pump();
    // The Windows choice sets Flag to 0 and the DOS choice to 1; each click makes the page read
    // the header again in that character set.
    EXPECT_EQ(page.Flag, 0);
    EXPECT_NE(Text(wnd->GetDlgItem(IDC_TB_INFO)).Left(26), u"Preisliste Großhandel 1995");
    static_cast<CButton*>(wnd->GetDlgItem(IDC_TB_DOS))->Click();
    testgui::Pump();
    EXPECT_EQ(page.Flag, 1);
    // CheckParams accepts the page and copies the typed abbreviation and name into the page's
    // members.
    EXPECT_EQ(wnd->CheckParams(), 1);
    EXPECT_EQ(page.m_strManufacturerId, u"HEIZ");
    EXPECT_EQ(page.m_strManufacturerName, u"Heizung AG");

    // A file without a DATANORM header, chosen with "...".
    const std::string other = WriteText(m_dir, "liste.txt", "Artikel;Preis\r\n");
    // Queues the path the next file dialog returns, so "..." picks the second file without user
    // input.
    m_prompts.AnswerPath(CString::FromUtf8(other));
    static_cast<CButton*>(wnd->GetDlgItem(IDC_EX_BROWSE))->Click();
    testgui::Pump();
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_EX_FILENAME)), CString::FromUtf8(other));
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_DATE)), u"??.??.??");
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_INFO)), u"Keine DATANORM-Datei oder beschädigt.");
    // Choosing a file also moves CTravex's default folder to that file's folder, with a trailing
    // slash.
    EXPECT_EQ(CTravex::DefaultFolder, CString::FromUtf8(m_dir + "/"));
    testgui::Shot(wnd.get(), "exchange_datanorm_page_no_datanorm");
    // Every prompt raised so far was one the test scripted.
    EXPECT_TRUE(m_prompts.Unexpected().empty());
    wnd->DestroyWindow();
}

TEST_F(ExchangeWindows, TheThbPageSuggestsTheManufacturerOfTheChosenBook)
{
    // One row with manufacturer "Sanitaer" and an empty book name; the page is expected to take
    // the manufacturer into both fields, the abbreviation as its first four letters raised to
    // "SANI".
    const std::string book = MakeDatabase(m_dir, "Sanitaer.thb", "TextHB",
                                          {"Hersteller TEXT(20)", "TextHbName TEXT(40)", "ArtikelNr TEXT(10)"},
                                          {{"'Sanitaer'", "''", "'X'"}});
    CThb15ImportDlg page;
    auto wnd = Show(page);
    ASSERT_TRUE(wnd);
    m_prompts.AnswerPath(CString::FromUtf8(book));
    static_cast<CButton*>(wnd->GetDlgItem(IDC_EX_BROWSE))->Click();
    testgui::Pump();
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_ID)), u"SANI");
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_NAME)), u"Sanitaer");
    // The DEM choice is what leaves m_nCurrency at 1 below.
    static_cast<CButton*>(wnd->GetDlgItem(IDC_TB_DEM))->Click();
    testgui::Shot(wnd.get(), "exchange_thb15_page");
    // An emptied name is refused with the page's message and the focus on the abbreviation.
    wnd->SetDlgItemText(IDC_TB_NAME, u"");
    // Scripts the refusal's message box, answered with OK, before CheckParams raises it.
    m_prompts.Answer(IDOK, u"Herstellername");
    EXPECT_EQ(wnd->CheckParams(), 0);
    EXPECT_EQ(testgui::FocusWnd(), wnd->GetDlgItem(IDC_TB_ID));
    EXPECT_EQ(page.m_nCurrency, 1);
    EXPECT_TRUE(m_prompts.Unexpected().empty());
    wnd->DestroyWindow();
}

TEST_F(ExchangeWindows, TheTenderTextAsdAndOrderListPagesShowTheirChoices)
{
    CTormakTxtImportDlg tender;
    tender.FilePath = u"/daten/texte.mdb";
    tender.m_strManufacturerId = u"TORM";
    tender.m_strManufacturerName = u"Tormak Tore";
    auto wnd = Show(tender);
    ASSERT_TRUE(wnd);
    EXPECT_EQ(Text(wnd->GetDlgItem(IDC_TB_NAME)), u"Tormak Tore");
    testgui::Shot(wnd.get(), "exchange_tender_text_page");
    wnd->DestroyWindow();

    CAsdImportDlg asd;
    asd.FilePath = u"/daten/angebot.asd";
    auto asdWnd = Show(asd);
    ASSERT_TRUE(asdWnd);
    static_cast<CButton*>(asdWnd->GetDlgItem(IDC_ASD_LOTS))->Click();
    static_cast<CButton*>(asdWnd->GetDlgItem(IDC_ASD_LONGTEXT))->Click();
    testgui::Pump();
    // The tender page's window was already destroyed; the ASD file does not exist, so CheckParams
    // fails and prompts, and Clear resets the script before the later checks.
    EXPECT_EQ(asdWnd->CheckParams(), 0) << "the file is not there";
    m_prompts.Clear();
    // The two clicks above leave structure level 1 and short text switched off.
    EXPECT_EQ(asd.GetStructureLevel(), 1);
    EXPECT_EQ(asd.m_nShortText, 0);
    testgui::Shot(asdWnd.get(), "exchange_asd_page");
    asdWnd->DestroyWindow();

    COrderListExportDlg order;
    order.Text1 = u"Neubau Kita";
    auto orderWnd = Show(order);
    ASSERT_TRUE(orderWnd);
    m_prompts.AnswerPath(CString::FromUtf8(m_dir + "/bestellung"));
    static_cast<CButton*>(orderWnd->GetDlgItem(IDC_EX_BROWSE))->Click();
    testgui::Pump();
    // A path chosen without an extension gets ".asd" appended: ".../bestellung" becomes
    // ".../bestellung.asd".
    EXPECT_EQ(Text(orderWnd->GetDlgItem(IDC_EX_FILENAME)), CString::FromUtf8(m_dir + "/bestellung.asd"));
    EXPECT_EQ(orderWnd->CheckParams(), 1);
    EXPECT_EQ(order.OrderFileName, CString::FromUtf8(m_dir + "/bestellung.asd"));
    testgui::Shot(orderWnd.get(), "exchange_orderlist_page");
    orderWnd->DestroyWindow();
}

TEST_F(ExchangeWindows, TheStLbDialogAssemblesAPositionTextLevelByLevel)
{
    // Two books whose names carry book number and version; the third file has an extension and is
    // not counted, so the list holds two books.
    MakeStLbBook(m_dir, "B0010412");
    MakeStLbBook(m_dir, "B0020412");
    WriteText(m_dir, "B0030412.txt", "kein Buch: mit Endung");
    CStlbdlgDlg* seen = nullptr;
    // The dialog driver calls this action when CStlbdlgDlg runs modally; what it returns becomes
    // the dialog's result.
    m_dialogs.actions[u"CStlbdlgDlg"] = [&](CDialog* d) {
        auto* dlg = static_cast<CStlbdlgDlg*>(d);
        seen = dlg;
        dlg->ShowWindow(SW_SHOW);
        testgui::Activate(dlg);
        auto* books = static_cast<CListBox*>(dlg->GetDlgItem(IDC_STLB_BOOKS));
        auto* numbers = static_cast<CListBox*>(dlg->GetDlgItem(IDC_STLB_NUMBERS));
        auto* position = static_cast<CListBox*>(dlg->GetDlgItem(IDC_STLB_POSITION));
        EXPECT_EQ(books->GetCount(), 2);
        // The title is built from the book's file name: "B0010412" shows as book 001, version
        // 04.12.
        EXPECT_EQ(Text(dlg), u"Standard Leistungsbuch (001 04.12)");
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_STLB_NUMBER)), u"001");
        // Up on the first book goes round to the last one, Down back to the first.
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_STLB_NUMBER)));
        // With two books, Up at index 0 wraps to index 1.
        testgui::PressKey(VK_UP);
        EXPECT_EQ(books->GetCurSel(), 1);
        EXPECT_EQ(Text(dlg), u"Standard Leistungsbuch (002 04.12)");
        testgui::PressKey(VK_DOWN);
        EXPECT_EQ(books->GetCurSel(), 0);
        // Right pops up the first level's numbers; Enter takes one and lists the next level.
        testgui::PressKey(VK_RIGHT);
        EXPECT_TRUE(dlg->IsPoppedUp());
        EXPECT_TRUE(numbers->IsWindowVisible());
        EXPECT_EQ(numbers->GetCount(), 2);
        testgui::Shot(dlg, "exchange_stlb_popup");
        // Enter takes the first number of the popped-up list and appends it to the book number,
        // "001" becoming "001001".
        testgui::PressKey(VK_RETURN);
        EXPECT_FALSE(numbers->IsWindowVisible());
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_STLB_NUMBER)), u"001001");
        EXPECT_FALSE(books->IsWindowEnabled()) << "the book stays while a number is typed";
        EXPECT_EQ(numbers->GetCount(), 2);
        // Typing goes on at the end of the number: the position text follows.
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_STLB_NUMBER)));
        testgui::Type(u"0110");
        // Worked trace: "001001" plus typed "0110" gives "0010010110", which the position text
        // shows as book 001, then 001.01.10.
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_STLB_NUMBER)), u"0010010110");
        EXPECT_EQ(position->GetCount(), 6);
        CString first;
        position->GetText(0, first);
        EXPECT_EQ(first, u"StLb-Nr.: 04.12 / 001 001.01.10");
        testgui::Shot(dlg, "exchange_stlb");
        // Typed to the end of the number, no level is left: both lists are disabled.
        testgui::Type(u"0105");
        EXPECT_FALSE(numbers->IsWindowEnabled());
        EXPECT_FALSE(dlg->GetDlgItem(IDC_STLB_TEXTS)->IsWindowEnabled());
        // Four backspaces remove "0105" again, so the chosen position is the six-line one checked
        // above.
        for (int i = 0; i < 4; ++i)
            testgui::PressKey(VK_BACK);
        return IDOK;
    };
    // ReadStLb runs the dialog through the driver and builds the item from the chosen position.
    CItemExchange item = CTravex::ReadStLb(CString::FromUtf8(m_dir));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(item.Unit, u"m");
    // 46 characters: the 31-character header line, CRLF and the 13 characters of "Rohrleitungen".
    EXPECT_EQ(item.Description.Left(46), u"StLb-Nr.: 04.12 / 001 001.01.10\r\nRohrleitungen");
    EXPECT_GE(item.Description.Find(u"(12) Nennweite DN 15 '"), 0);

    // An empty folder: the message, and the dialog ends as cancelled.
    const std::string empty = testsupport::MakeTempDir("leer");
    m_prompts.Answer(IDOK, u"Es wurden keine Standardleistungsbücher gefunden.");
    // Replaced so that, if the dialog were shown in the empty folder, it would end at once; the
    // result still has to be an empty item.
    m_dialogs.actions[u"CStlbdlgDlg"] = [](CDialog*) { return IDOK; };
    item = CTravex::ReadStLb(CString::FromUtf8(empty));
    EXPECT_EQ(item.Description, u"");
    EXPECT_TRUE(m_prompts.Unexpected().empty());
}
