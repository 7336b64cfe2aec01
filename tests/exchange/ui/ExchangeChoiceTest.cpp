// The import and export choice windows with the GAEB pages, driven with clicks as a user would: the types the
// host offers, the page of the chosen type, the GAEB options each file type allows, the preview of a file's
// header, the refusals on OK and the choices remembered; each window saved as a PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "afxui/CButton.h"
#include "afxui/CDialog.h"
#include "afxui/CWinApp.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/formats/UglExport.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExchangeChoiceWnd.h"
#include "exchange/ui/ExchangePageWnd.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "win32/FileDialogFolders.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

const CString kKey = u"Software\\Test\\Choice\\";

// The choice window runs the action given; message boxes go to the prompt script.
class CChoiceDriver : public IPromptHandler
{
public:
    std::function<int(CExchangeChoiceWnd*)> action;
    CPromptScript* script = nullptr;
    int shown = 0;
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        if (request.kind != PromptKind::Custom)
            return script->Prompt(request);
        ++shown;
        CPromptAnswer answer;
        auto* wnd = dynamic_cast<CExchangeChoiceWnd*>(CDialog::GetModalDialog());
        answer.nResult = wnd != nullptr && action ? action(wnd) : IDCANCEL;
        return answer;
    }
};

CString Text(CWnd* w)
{
    CString s;
    if (w)
        w->GetWindowText(s);
    return s;
}

bool Enabled(CWnd* page, UINT id)
{
    CWnd* w = page->GetDlgItem(static_cast<int>(id));
    return w != nullptr && w->IsWindowEnabled();
}

int Checked(CWnd* page, UINT id)
{
    auto* b = static_cast<CButton*>(page->GetDlgItem(static_cast<int>(id)));
    return b != nullptr ? b->GetCheck() : -1;
}

void Click(CWnd* page, UINT id)
{
    auto* b = static_cast<CButton*>(page->GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(b, nullptr) << id;
    b->Click();
    testgui::Pump();
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExchangeChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"Auswahltest");
        // Every case starts without the choices an earlier case stored (the next export opens on them).
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Test\\Choice");
        m_dir = testsupport::MakeTempDir("choice");
        CTravex::Initialize(CString::FromUtf8(m_dir), u"Zanvik LV", nullptr, nullptr, kKey);
        CExchangeTypeDlg::SetWindowRunner(&RunExchangeChoiceWindow);
        m_driver.script = &m_prompts;
        m_previous = CPromptService::Instance().SetHandler(&m_driver);
    }
    void TearDown() override
    {
        CPromptService::Instance().SetHandler(m_previous);
        CExchangeTypeDlg::SetWindowRunner(nullptr);
    }
    // Runs a choice dialog with the host's type ids; the action sees the window.
    template <class Dlg>
    INT_PTR Run(const std::vector<long>& ids, std::function<int(CExchangeChoiceWnd*)> action, Dlg& dlg)
    {
        dlg.SetRegistryPath(kKey + (dlg.GetPromptId() == u"CExportDlg" ? u"ExportDlg" : u"ImportDlg"), u"WndPos");
        dlg.m_strFileName = CString::FromUtf8(m_dir) + u"/Schule";
        for (long id : ids)
            dlg.m_arTypes.Add(id);
        m_driver.action = [action](CExchangeChoiceWnd* wnd) {
            testgui::Activate(wnd);
            testgui::Pump();
            return action(wnd);
        };
        return dlg.DoModal();
    }
    // A copy of the bid fixture, the contractor's record emptied when asked.
    std::string Bid(const char* name, bool withContractor)
    {
        std::string bytes = Read(std::string(GAEB_FIXTURES) + "/bid.d84");
        if (!withContractor) {
            const size_t at = bytes.find("\n04");
            if (at != std::string::npos)
                for (size_t i = at + 3; i < at + 3 + 70 && i < bytes.size(); ++i)
                    bytes[i] = ' ';
        }
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::unique_ptr<CWinApp> m_app;
    std::string m_dir;
    CPromptScript m_prompts;
    CChoiceDriver m_driver;
    IPromptHandler* m_previous = nullptr;
};

} // namespace

TEST_F(ExchangeChoice, TheExportOffersTheHostsTypesAndTheGaebOptionsFollowTheFileType)
{
    CExportDlg dlg;
    CzanExchangeParams* chosen = nullptr;
    const INT_PTR result = Run(
        {1, 6, 12},
        [&](CExchangeChoiceWnd* wnd) {
            // Only the offered types can be chosen; GAEB comes first.
            for (int radio = 0; radio < 8; ++radio)
                EXPECT_EQ(wnd->GetDlgItem(IDC_CH_RADIO_FIRST + radio)->IsWindowEnabled(),
                          radio == 0 || radio == 3 || radio == 6)
                    << radio;
            EXPECT_EQ(Checked(wnd, IDC_CH_RADIO_FIRST), BST_CHECKED);
            CExchangePageWnd* page = wnd->GetShownPageWnd();
            EXPECT_NE(page, nullptr);
            if (!page)
                return IDCANCEL;
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), CString::FromUtf8(m_dir) + u"/Schule.D81");
            EXPECT_EQ(Checked(page, IDC_GAEB_CONTRACT), BST_CHECKED);
            EXPECT_FALSE(Enabled(page, IDC_GAEB_RECALC)); // no prices, no sums to recalculate
            Click(page, IDC_GAEB_PRICES);
            EXPECT_TRUE(Enabled(page, IDC_GAEB_RECALC));
            Click(page, IDC_GAEB_RECALC);
            testgui::Shot(wnd, "exchange_export_choice_d81");

            // D84: a bid carries its prices and no contract terms.
            Click(page, IDC_GAEB_D84);
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), CString::FromUtf8(m_dir) + u"/Schule.D84");
            EXPECT_EQ(Checked(page, IDC_GAEB_PRICES), BST_CHECKED);
            EXPECT_FALSE(Enabled(page, IDC_GAEB_PRICES));
            EXPECT_EQ(Checked(page, IDC_GAEB_CONTRACT), BST_UNCHECKED);
            EXPECT_FALSE(Enabled(page, IDC_GAEB_CONTRACT));
            EXPECT_FALSE(Enabled(page, IDC_GAEB_SHORTTEXT));
            testgui::Shot(wnd, "exchange_export_choice_d84");
            // D83 without prices to recalculate.
            Click(page, IDC_GAEB_D83);
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), CString::FromUtf8(m_dir) + u"/Schule.D83");
            EXPECT_EQ(Checked(page, IDC_GAEB_RECALC), BST_UNCHECKED);
            Click(page, IDC_GAEB_WINDOWS);

            // Another type shows its page, and back again keeps what was set.
            Click(wnd, IDC_CH_RADIO_FIRST + 6);
            EXPECT_FALSE(page->IsWindowVisible());
            Click(wnd, IDC_CH_RADIO_FIRST);
            EXPECT_TRUE(page->IsWindowVisible());
            EXPECT_EQ(Checked(page, IDC_GAEB_D83), BST_CHECKED);
            return IDOK;
        },
        dlg);
    ASSERT_EQ(result, IDOK);
    chosen = dlg.DetachParams();
    ASSERT_NE(chosen, nullptr);
    std::unique_ptr<CzanExchangeParams> owned(chosen);
    auto* gaeb = dynamic_cast<CGaebExportDlg*>(chosen);
    ASSERT_NE(gaeb, nullptr);
    EXPECT_EQ(gaeb->Phase, 83);
    EXPECT_EQ(gaeb->Flag, 0);
    EXPECT_EQ(gaeb->FilePath, CString::FromUtf8(m_dir) + u"/Schule.D83");

    // The next export opens on what was chosen.
    DWORD type = 9;
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, kKey + u"ExportDlg\\GAEB", u"GAEBType", type));
    EXPECT_EQ(type, 1u);
    CExportDlg again;
    Run({1}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        EXPECT_EQ(Checked(page, IDC_GAEB_D83), BST_CHECKED);
        EXPECT_EQ(Checked(page, IDC_GAEB_WINDOWS), BST_CHECKED);
        return IDCANCEL;
    }, again);
}

// A bid fixes its prices for itself alone and greys the short texts: what the user ticks on D81 or D83 goes out so
// (choosing D83 clears "Summen neu berechnen", OK does not), and after a D84 the next export, opened on D84, gives
// his choices back when switched to his file type, ticked as he left them in his last export.
TEST_F(ExchangeChoice, TheUsersOwnChoicesGoOutAndComeBackAfterAD84)
{
    // The page chosen with the actions, as the facade takes it.
    using Action = std::function<void(CExchangeChoiceWnd*, CExchangePageWnd*)>;
    const auto exportWith = [&](const std::vector<long>& ids, Action action) {
        CExportDlg dlg;
        const INT_PTR result = Run(
            ids,
            [&](CExchangeChoiceWnd* wnd) {
                CExchangePageWnd* page = wnd->GetShownPageWnd();
                EXPECT_NE(page, nullptr);
                if (!page)
                    return IDCANCEL;
                action(wnd, page);
                return IDOK;
            },
            dlg);
        EXPECT_EQ(result, IDOK);
        return std::unique_ptr<CzanExchangeParams>(dlg.DetachParams());
    };
    const auto phaseOf = [](UINT type) { return type == IDC_GAEB_D81 ? 81 : type == IDC_GAEB_D83 ? 83 : 84; };
    const struct
    {
        UINT type;                                // the user's file type
        UINT back;                                // his file type after the bid
        std::vector<std::pair<UINT, int>> ticked; // his boxes, in the order he ticks them, and their options
        const char* shot;
    } cases[] = {
        {IDC_GAEB_D83, IDC_GAEB_D83, {{IDC_GAEB_PRICES, VAL_WITH_PRICES}}, "exchange_export_d83_after_d84"},
        {IDC_GAEB_D83, IDC_GAEB_D83, {{IDC_GAEB_SHORTTEXT, VAL_SHORTTEXT_ONLY}}, nullptr},
        // Back to D83 the box would be cleared by choosing it.
        {IDC_GAEB_D83, IDC_GAEB_D81, {{IDC_GAEB_PRICES, VAL_WITH_PRICES}, {IDC_GAEB_RECALC, VAL_RECALC_SUMS}}, nullptr},
        {IDC_GAEB_D81, IDC_GAEB_D81, {{IDC_GAEB_SHORTTEXT, VAL_SHORTTEXT_ONLY}, {IDC_GAEB_PRICES, VAL_WITH_PRICES}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Test\\Choice");
        const auto expectTicked = [&](const CzanExchangeParams& params, UINT type) {
            EXPECT_EQ(static_cast<const CGaebExportDlg&>(params).Phase, phaseOf(type));
            for (const auto& [box, index] : c.ticked)
                EXPECT_EQ(params.Values[index], 1) << box;
        };
        auto first = exportWith({1}, [&](CExchangeChoiceWnd*, CExchangePageWnd* page) {
            Click(page, c.type);
            for (const auto& [box, index] : c.ticked)
                if (Checked(page, box) != BST_CHECKED)
                    Click(page, box);
            for (const auto& [box, index] : c.ticked)
                EXPECT_EQ(Checked(page, box), BST_CHECKED) << box;
        });
        ASSERT_NE(first, nullptr);
        expectTicked(*first, c.type);
        // A bid, clicked in from his file type: its greyed short texts are not his choice for that type but
        // the bid's own, as the next export shows them when it opens on D84 (a D84 goes out with "L").
        int bidShortText = -1;
        auto bid = exportWith({1, 7}, [&](CExchangeChoiceWnd*, CExchangePageWnd* page) {
            Click(page, IDC_GAEB_D84);
            bidShortText = Checked(page, IDC_GAEB_SHORTTEXT);
        });
        ASSERT_NE(bid, nullptr);
        EXPECT_EQ(static_cast<CGaebExportDlg*>(bid.get())->Phase, 84);
        EXPECT_EQ(bid->Values[VAL_SHORTTEXT_ONLY], 0);
        // The next export opens on D84, its prices fixed and its short texts greyed; his file type has his choices.
        auto next = exportWith({1, 7}, [&](CExchangeChoiceWnd* wnd, CExchangePageWnd* page) {
            EXPECT_EQ(Checked(page, IDC_GAEB_D84), BST_CHECKED);
            EXPECT_EQ(Checked(page, IDC_GAEB_SHORTTEXT), bidShortText);
            EXPECT_EQ(Checked(page, IDC_GAEB_PRICES), BST_CHECKED);
            EXPECT_FALSE(Enabled(page, IDC_GAEB_PRICES));
            EXPECT_FALSE(Enabled(page, IDC_GAEB_SHORTTEXT));
            Click(page, c.back);
            EXPECT_TRUE(Enabled(page, IDC_GAEB_PRICES));
            EXPECT_TRUE(Enabled(page, IDC_GAEB_SHORTTEXT));
            for (const auto& [box, index] : c.ticked) {
                EXPECT_TRUE(Enabled(page, box)) << box;
                EXPECT_EQ(Checked(page, box), BST_CHECKED) << box;
            }
            if (c.shot)
                testgui::Shot(wnd, c.shot);
        });
        ASSERT_NE(next, nullptr);
        expectTicked(*next, c.back);
    }

    // Unticked by the user, a D81 after the next bid is without prices: his choice, not the bid's.
    exportWith({1, 7}, [](CExchangeChoiceWnd*, CExchangePageWnd* page) {
        Click(page, IDC_GAEB_D81);
        if (Checked(page, IDC_GAEB_PRICES) == BST_CHECKED)
            Click(page, IDC_GAEB_PRICES);
    });
    exportWith({1, 7}, [](CExchangeChoiceWnd*, CExchangePageWnd* page) { Click(page, IDC_GAEB_D84); });
    auto plain = exportWith({1, 7}, [](CExchangeChoiceWnd*, CExchangePageWnd* page) {
        Click(page, IDC_GAEB_D81);
        EXPECT_TRUE(Enabled(page, IDC_GAEB_PRICES));
        EXPECT_EQ(Checked(page, IDC_GAEB_PRICES), BST_UNCHECKED);
    });
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Values[VAL_WITH_PRICES], 0);
}

TEST_F(ExchangeChoice, AStoredTypeWithoutPageClosesWithoutExchange)
{
    // "UGS" has no page: OK ends the choice without an exchange.
    CRegistry::CreateKey(HKEY_CURRENT_USER, kKey + u"ExportDlg");
    CRegistry::WriteDword(HKEY_CURRENT_USER, kKey + u"ExportDlg", u"ExportDlg_Type", 2);
    CArray<long, const long&> ids;
    ids.Add(1);
    ids.Add(4);
    m_driver.action = [](CExchangeChoiceWnd* wnd) {
        EXPECT_EQ(wnd->GetShownPageWnd(), nullptr);
        return IDOK;
    };
    EXPECT_EQ(CTravex::Export(ids, u"LV"), 0);
    EXPECT_EQ(m_driver.shown, 1);
}

TEST_F(ExchangeChoice, TheGaebImportPreviewsTheFileAndRefusesANewBidderWithoutContractor)
{
    const CString bid = CString::FromUtf8(Bid("ohne.D84", false));
    const CString named = CString::FromUtf8(Bid("mit.D84", true));
    CImportDlg dlg;
    int step = 0;
    const INT_PTR result = Run(
        {1, 8, 7},
        [&](CExchangeChoiceWnd* wnd) {
            CExchangePageWnd* page = wnd->GetShownPageWnd();
            EXPECT_NE(page, nullptr);
            if (!page)
                return IDCANCEL;
            auto* gi = static_cast<CGaebImportDlg*>(page->GetPage());
            EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_INFO)),
                      CString(u"D81 und D83 Dateien werden in ein neues LV konvertiert.\nD84-Dateien werden in ein "
                              u"Gebot eingefügt."));
            EXPECT_TRUE(Enabled(page, IDC_GAEB_D84));
            EXPECT_FALSE(Enabled(page, IDC_GAEB_NEWBIDDER)); // D81: no bid
            Click(page, IDC_GAEB_D84);
            EXPECT_TRUE(Enabled(page, IDC_GAEB_INTOBIDDER));

            // A bid with a contractor makes a new bidder.
            gi->ShowPreview(named);
            page->UpdateData(FALSE);
            EXPECT_FALSE(Text(page->GetDlgItem(IDC_GAEB_CONTRACTOR)).IsEmpty());
            EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_PHASE)), CString(u"84"));
            EXPECT_EQ(Checked(page, IDC_GAEB_NEWBIDDER), BST_CHECKED);
            EXPECT_TRUE(Enabled(page, IDC_GAEB_NEWBIDDER));

            // Without one, only the selected bidder can take it.
            gi->ShowPreview(bid);
            page->UpdateData(FALSE);
            EXPECT_TRUE(Text(page->GetDlgItem(IDC_GAEB_CONTRACTOR)).IsEmpty());
            EXPECT_FALSE(Enabled(page, IDC_GAEB_NEWBIDDER));
            EXPECT_EQ(Checked(page, IDC_GAEB_INTOBIDDER), BST_CHECKED);
            testgui::Shot(wnd, "exchange_import_choice_d84");

            // Forced to "new bidder" all the same, OK refuses and the window stays.
            static_cast<CButton*>(page->GetDlgItem(IDC_GAEB_INTOBIDDER))->SetCheck(BST_UNCHECKED);
            static_cast<CButton*>(page->GetDlgItem(IDC_GAEB_NEWBIDDER))->SetCheck(BST_CHECKED);
            m_prompts.Answer(IDOK, u"'neuen Bieter anlegen'");
            wnd->OnOK();
            EXPECT_NE(wnd->GetShownPageWnd(), nullptr) << "the window is still open";
            EXPECT_EQ(m_prompts.Pending(), 0u);

            // D83 under the same name does not exist: the name follows the type and stays, the preview goes.
            Click(page, IDC_GAEB_D83);
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), bid.Left(bid.GetLength() - 1) + u"3");
            EXPECT_TRUE(Text(page->GetDlgItem(IDC_GAEB_PHASE)).IsEmpty());
            Click(page, IDC_GAEB_D84);
            gi->ShowPreview(bid);
            page->UpdateData(FALSE);

            // A name typed in lower case: the header is read, the text stays (a bid named .d83 is a D84); a type
            // clicked after it changes only the extension's last letter, in its case.
            const CString typed = CString::FromUtf8(Bid("klein.d83", true));
            page->SetDlgItemText(IDC_EX_FILENAME, typed);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EX_FILENAME, EN_KILLFOCUS),
                              reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_EX_FILENAME)->m_hWnd));
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), typed);
            EXPECT_EQ(Checked(page, IDC_GAEB_D84), BST_CHECKED);
            EXPECT_FALSE(Text(page->GetDlgItem(IDC_GAEB_CONTRACTOR)).IsEmpty());
            Click(page, IDC_GAEB_D83);
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), typed);
            Click(page, IDC_GAEB_D84);
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), typed.Left(typed.GetLength() - 1) + u"4");
            gi->ShowPreview(bid);
            page->UpdateData(FALSE);
            ++step;
            return IDOK;
        },
        dlg);
    ASSERT_EQ(step, 1);
    ASSERT_EQ(result, IDOK);
    std::unique_ptr<CzanExchangeParams> chosen(dlg.DetachParams());
    auto* gi = dynamic_cast<CGaebImportDlg*>(chosen.get());
    ASSERT_NE(gi, nullptr);
    EXPECT_EQ(gi->Option, 1);
    EXPECT_EQ(gi->Values[VAL_NEW_BIDDER], 0);
    EXPECT_EQ(gi->FilePath, bid);

    // Remembered: D84 and the file, but D84 only while the host has a bidder selected.
    CImportDlg withBidder;
    Run({1, 7}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        EXPECT_EQ(Checked(page, IDC_GAEB_D84), BST_CHECKED);
        EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), bid);
        return IDCANCEL;
    }, withBidder);
    CImportDlg without;
    Run({1}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        EXPECT_EQ(Checked(page, IDC_GAEB_D81), BST_CHECKED);
        EXPECT_FALSE(Enabled(page, IDC_GAEB_D84));
        // Without a bidder the page says what a D84 needs, beside its greyed choices.
        EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_INFO)),
                  CString(u"D81 und D83 Dateien werden in ein neues LV konvertiert.\nD84: Bitte wählen Sie zuerst "
                          u"einen Bieter (Projekt \u203a Bieterkreis)."));
        EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_TARGET)), CString(u"Ziel D84 \u2013 kein Bieter ausgewählt"));
        EXPECT_FALSE(wnd->GetDlgItem(IDC_CH_RADIO_FIRST + 4)->IsWindowVisible()); // "Tormak Texte" not offered
        testgui::Shot(wnd, "exchange_import_choice_d81");
        return IDCANCEL;
    }, without);
}

// The file type ticked follows the file typed: the phase its header gives, whatever its name ends in; a name of no
// file by its extension; a bid only while a bidder is selected (without one no type is ticked, and the reader
// refuses it at OK).
TEST_F(ExchangeChoice, TheGaebImportTicksTheTypeOfTheFileTyped)
{
    auto copy = [&](const char* fixture, const char* name) {
        const std::string path = m_dir + "/" + name;
        std::filesystem::copy_file(std::string(GAEB_FIXTURES) + "/" + fixture, path,
                                   std::filesystem::copy_options::overwrite_existing);
        return CString::FromUtf8(path);
    };
    const struct
    {
        CString path;
        bool bidder;
        UINT ticked;
        const char16_t* phase;
    } cases[] = {
        {CString::FromUtf8(Bid("Angebot Berger.D84", true)), true, IDC_GAEB_D84, u"84"},
        {CString::FromUtf8(Bid("Angebot Kraus.d83", true)), true, IDC_GAEB_D84, u"84"},
        {copy("bid.d84", "Angebot.txt"), true, IDC_GAEB_D84, u"84"},
        {copy("titles.d83", "Schule.D84"), true, IDC_GAEB_D83, u"83"},
        {copy("trades.d81", "Rathaus.D83"), true, IDC_GAEB_D81, u"81"},
        {CString::FromUtf8(m_dir) + u"/Fehlt.d81", true, IDC_GAEB_D81, u""},
        {CString::FromUtf8(Bid("Ohne Bieter.D84", true)), false, 0, u"84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        CImportDlg dlg;
        Run(c.bidder ? std::vector<long>{1, 7} : std::vector<long>{1}, [&](CExchangeChoiceWnd* wnd) {
            CExchangePageWnd* page = wnd->GetShownPageWnd();
            EXPECT_NE(page, nullptr);
            if (!page)
                return IDCANCEL;
            Click(page, IDC_GAEB_D83);
            page->SetDlgItemText(IDC_EX_FILENAME, c.path);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EX_FILENAME, EN_KILLFOCUS),
                              reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_EX_FILENAME)->m_hWnd));
            EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), c.path) << "the name stays as typed";
            EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_PHASE)), CString(c.phase));
            for (UINT id : {IDC_GAEB_D81, IDC_GAEB_D83, IDC_GAEB_D84})
                EXPECT_EQ(Checked(page, id), id == c.ticked ? BST_CHECKED : BST_UNCHECKED) << id;
            // "Ziel D84" follows the type ticked.
            EXPECT_EQ(Enabled(page, IDC_GAEB_INTOBIDDER), c.ticked == IDC_GAEB_D84);
            return IDCANCEL;
        }, dlg);
    }
}

// The chooser of the GAEB import offers every GAEB file and starts in the exchange pages' folder; the file type
// follows the file picked (a D83 picked with D81 chosen is read as a D83).
TEST_F(ExchangeChoice, TheBrowseButtonOffersEveryGaebFileAndTheTypeFollowsThePick)
{
    // The user's folders lie in the documents (the test's own folder is the program's, which no dialog shows).
    const CString folder = GetUserDocumentsFolder() + u"/ausschreibung";
    std::filesystem::create_directories(folder.ToUtf8());
    const CString d83 = folder + u"/Schule.D83";
    std::filesystem::copy_file(std::string(GAEB_FIXTURES) + "/titles.d83", d83.ToUtf8(),
                               std::filesystem::copy_options::overwrite_existing);
    const CString d84 = CString::FromUtf8(Bid("mit.D84", true));
    const CString last = GetUserDocumentsFolder() + u"/zuletzt";
    std::filesystem::create_directories(last.ToUtf8());
    RememberFileDialogFolder(CTravex::ExchangeDialogKind(), last); // where the last exchange went
    const CString allGaeb = u"GAEB-Dateien (*.d81 *.d83 *.d84)|*.D81;*.D83;*.D84|GAEB KE81 (*.d81)|*.D81|GAEB KE83 "
                            u"(*.d83)|*.D83|GAEB KE84 (*.d84)|*.D84|Alle Dateien (*.*)|*.*|";
    CImportDlg dlg;
    Run({1, 7}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        Click(page, IDC_GAEB_D81);
        page->SetDlgItemText(IDC_EX_FILENAME, CString()); // no name in the field
        m_prompts.AnswerPath(d83);
        Click(page, IDC_EX_BROWSE);
        testgui::Shot(wnd, "gaeb-import-picked-d83");
        EXPECT_EQ(Text(page->GetDlgItem(IDC_EX_FILENAME)), d83);
        EXPECT_EQ(Checked(page, IDC_GAEB_D83), 1);
        EXPECT_EQ(Checked(page, IDC_GAEB_D81), 0);
        EXPECT_EQ(Text(page->GetDlgItem(IDC_GAEB_PHASE)), CString(u"83"));
        // A bid picked next turns the type to D84.
        m_prompts.AnswerPath(d84);
        Click(page, IDC_EX_BROWSE);
        EXPECT_EQ(Checked(page, IDC_GAEB_D84), 1);
        EXPECT_FALSE(Text(page->GetDlgItem(IDC_GAEB_CONTRACTOR)).IsEmpty());
        return IDCANCEL;
    }, dlg);
    auto shown = m_prompts.Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].strCaption, CString(u"GAEB importieren"));
    EXPECT_EQ(shown[0].strInitialDir, last + u"/");
    EXPECT_EQ(shown[0].strFilter, allGaeb);
    // The folder of the file picked is the exchange pages' folder from now on.
    EXPECT_EQ(shown[1].strInitialDir, folder + u"/");

    // A name typed before: the chooser opens in its folder, on every GAEB file.
    const CString typedFolder = GetUserDocumentsFolder() + u"/getippt/";
    std::filesystem::create_directories(typedFolder.ToUtf8());
    CImportDlg typed;
    Run({1}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        Click(page, IDC_GAEB_D83);
        page->SetDlgItemText(IDC_EX_FILENAME, typedFolder + u"gibtsnicht.d83");
        m_prompts.AnswerPath(CString());
        Click(page, IDC_EX_BROWSE);
        return IDCANCEL;
    }, typed);
    shown = m_prompts.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().strInitialDir, typedFolder);
    EXPECT_EQ(shown.back().strFilter, allGaeb);

    // The folder is kept for the next run; a folder that is gone by then is not offered.
    EXPECT_EQ(LastFileDialogFolder(CTravex::ExchangeDialogKind()), folder + u"/");
    std::filesystem::remove_all(folder.ToUtf8());
    EXPECT_EQ(LastFileDialogFolder(CTravex::ExchangeDialogKind()), CString());
}

// A name typed with "~/" is the file in the home folder; a name of no file is refused with its name.
TEST_F(ExchangeChoice, TheGaebImportTakesATypedHomeFolderAndNamesAFileThatIsNotThere)
{
    const std::string home = testsupport::MakeTempDir("heim");
    const char* before = std::getenv("HOME");
    const std::string kept = before ? before : "";
    setenv("HOME", home.c_str(), 1);
    std::filesystem::copy_file(std::string(GAEB_FIXTURES) + "/titles.d83", home + "/Schule.D83");
    CImportDlg dlg;
    const INT_PTR result = Run({1}, [&](CExchangeChoiceWnd* wnd) {
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        page->SetDlgItemText(IDC_EX_FILENAME, u"~/Fehlt.D83");
        m_prompts.Answer(IDOK, u"existiert nicht");
        wnd->OnOK();
        testgui::Pump();
        page->SetDlgItemText(IDC_EX_FILENAME, u"~/Schule.D83");
        wnd->OnOK();
        testgui::Pump();
        return IDOK;
    }, dlg);
    setenv("HOME", kept.c_str(), 1);
    ASSERT_EQ(result, IDOK);
    const auto shown = m_prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].strText.Find(CString::FromUtf8(home) + u"/Fehlt.D83"), -1) << shown[0].strText.ToUtf8();
    CzanExchangeParams* page = dlg.DetachParams();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FilePath, CString::FromUtf8(home) + u"/Schule.D83");
    EXPECT_EQ(page->Choice, 1); // the type follows the name
    delete page;
}

// A DATANORM file's name typed into its page (not only one chosen with "...") shows the date and the texts of its
// header at once.
TEST_F(ExchangeChoice, TheDatanormPageShowsTheHeaderOfATypedFileName)
{
    const std::string file = m_dir + "/liste.001";
    std::ofstream(file, std::ios::binary) << "V;050;A;20260131;EUR;Preisliste;Januar;NORD;\r\nA;N;X1\r\n";
    CImportDlg dlg;
    CString date, info, typed;
    Run({1, 8}, [&](CExchangeChoiceWnd* wnd) {
        wnd->ApplyText(u"Typ=Datanorm\n");
        testgui::Pump();
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        EXPECT_NE(page, nullptr);
        if (page == nullptr)
            return IDCANCEL;
        // The name as the field takes it while it is typed (each change of its text tells the page).
        page->SetDlgItemText(IDC_EX_FILENAME, CString());
        page->SetDlgItemText(IDC_EX_FILENAME, CString::FromUtf8(file));
        testgui::Pump();
        page->GetDlgItemText(IDC_TB_DATE, date);
        page->GetDlgItemText(IDC_TB_INFO, info);
        page->GetDlgItemText(IDC_EX_FILENAME, typed);
        testgui::Shot(wnd, "exchange_datanorm_typed");
        return IDCANCEL;
    }, dlg);
    EXPECT_EQ(typed, CString::FromUtf8(file));
    EXPECT_EQ(date, u"31.01.2026");
    EXPECT_EQ(info, u"Preisliste\r\nJanuar\r\nNORD");
}

TEST_F(ExchangeChoice, TheItemListUniPlusAndUglPagesShowTheirFieldsAndKeepTheCharacterSet)
{
    // The item list was last written in the Windows character set; UniPlus keeps the DOS default.
    CTravex::WriteSettingsInt(u"ItemListIsOem", 0);
    const CString dir = CString::FromUtf8(m_dir);
    bool listingShown = false;
    SetUglListingViewer([&](const CString&) { listingShown = true; });
    CExportDlg dlg;
    const INT_PTR result = Run(
        {3, 9, 12},
        [&](CExchangeChoiceWnd* wnd) {
            // Stückliste: its file name with ".txt", the character set as last chosen.
            Click(wnd, IDC_CH_RADIO_FIRST + 6);
            CExchangePageWnd* items = wnd->GetShownPageWnd();
            EXPECT_NE(items, nullptr);
            if (!items)
                return IDCANCEL;
            EXPECT_EQ(Text(items->GetDlgItem(IDC_EX_FILENAME)), dir + u"/Schule.txt");
            EXPECT_EQ(Checked(items, IDC_TB_WINDOWS), BST_CHECKED);
            EXPECT_EQ(Checked(items, IDC_TB_DOS), BST_UNCHECKED);
            // "..." takes a name without extension and gives it ".txt"; one ending in ".TXT" stays as it is.
            m_prompts.AnswerPath(dir + u"/liste");
            Click(items, IDC_EX_BROWSE);
            EXPECT_EQ(Text(items->GetDlgItem(IDC_EX_FILENAME)), dir + u"/liste.txt");
            m_prompts.AnswerPath(dir + u"/LISTE.TXT");
            Click(items, IDC_EX_BROWSE);
            EXPECT_EQ(Text(items->GetDlgItem(IDC_EX_FILENAME)), dir + u"/LISTE.TXT");
            testgui::Shot(wnd, "exchange_export_choice_itemlist");

            // UniPlus V6: the same page with ".dat" and the DOS character set.
            Click(wnd, IDC_CH_RADIO_FIRST + 4);
            CExchangePageWnd* uni = wnd->GetShownPageWnd();
            EXPECT_NE(uni, nullptr);
            if (!uni)
                return IDCANCEL;
            EXPECT_FALSE(items->IsWindowVisible());
            EXPECT_EQ(Text(uni->GetDlgItem(IDC_EX_FILENAME)), dir + u"/Schule.dat");
            EXPECT_EQ(Checked(uni, IDC_TB_DOS), BST_CHECKED);
            testgui::Shot(wnd, "exchange_export_choice_uniplus");

            // UGL: the order header's fields, the request kind and the date.
            Click(wnd, IDC_CH_RADIO_FIRST + 1);
            CExchangePageWnd* ugl = wnd->GetShownPageWnd();
            EXPECT_NE(ugl, nullptr);
            if (!ugl)
                return IDCANCEL;
            EXPECT_EQ(Text(ugl->GetDlgItem(IDC_EX_FILENAME)), dir + u"/Schule.ugl");
            EXPECT_EQ(Checked(ugl, IDC_UGL_TB), BST_CHECKED);
            EXPECT_NE(ugl->GetDlgItem(IDC_UGL_DATE), nullptr);
            EXPECT_TRUE(testgui::Focus(ugl->GetDlgItem(IDC_UGL_REQUESTNO)));
            testgui::Type(u"A-17");
            testgui::PressTab();
            testgui::Type(u"Heizung Schule");
            testgui::PressTab();
            testgui::Type(u"4711");
            testgui::PressTab();
            testgui::Type(u"815");
            testgui::PressTab();
            testgui::Type(u"Frau Ober");
            Click(ugl, IDC_UGL_BE);
            testgui::Shot(wnd, "exchange_export_choice_ugl");
            // "Kontrolle" on a file that is not there lists nothing.
            Click(ugl, IDC_UGL_CHECK);
            EXPECT_FALSE(listingShown);
            // The item list goes out with DOS after all.
            Click(wnd, IDC_CH_RADIO_FIRST + 6);
            Click(items, IDC_TB_DOS);
            Click(wnd, IDC_CH_RADIO_FIRST + 1);
            return IDOK;
        },
        dlg);
    SetUglListingViewer(nullptr);
    ASSERT_EQ(result, IDOK);
    std::unique_ptr<CzanExchangeParams> chosen(dlg.DetachParams());
    auto* ugl = dynamic_cast<CUglExportDlg*>(chosen.get());
    ASSERT_NE(ugl, nullptr);
    EXPECT_EQ(ugl->RequestNo, u"A-17");
    EXPECT_EQ(ugl->OrderText, u"Heizung Schule");
    EXPECT_EQ(ugl->CustomerNo, u"4711");
    EXPECT_EQ(ugl->SupplierNo, u"815");
    EXPECT_EQ(ugl->Clerk, u"Frau Ober");
    EXPECT_EQ(ugl->RequestKindIndex, 2);
    EXPECT_EQ(ugl->RequestKind, u"BE");
    EXPECT_EQ(ugl->Date.GetYear(), COleDateTime::GetCurrentTime().GetYear());

    // The item list's character set is kept only when its page is the one confirmed.
    int oem = -1;
    CTravex::ReadSettingsInt(u"ItemListIsOem", oem);
    EXPECT_EQ(oem, 0);
    CExportDlg again;
    CzanExchangeParams* items = nullptr;
    ASSERT_EQ(Run({12}, [&](CExchangeChoiceWnd* wnd) {
        Click(wnd, IDC_CH_RADIO_FIRST + 6);
        CExchangePageWnd* page = wnd->GetShownPageWnd();
        if (!page)
            return IDCANCEL;
        Click(page, IDC_TB_DOS);
        return IDOK;
    }, again), IDOK);
    items = again.DetachParams();
    std::unique_ptr<CzanExchangeParams> ownedItems(items);
    ASSERT_NE(dynamic_cast<CItemListExportDlg*>(items), nullptr);
    EXPECT_EQ(items->Flag, 1);
    CTravex::ReadSettingsInt(u"ItemListIsOem", oem);
    EXPECT_EQ(oem, 1);
}

namespace {

// The controls of the choice window that take the keyboard, the shown page's among them, in a stable order.
std::vector<QWidget*> KeyboardControls(CExchangeChoiceWnd* wnd)
{
    std::vector<QWidget*> controls;
    for (QWidget* w : testgui::Widget(wnd)->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() != nullptr)
            continue;
        if (qobject_cast<QAbstractButton*>(w) == nullptr && qobject_cast<QLineEdit*>(w) == nullptr &&
            qobject_cast<QAbstractScrollArea*>(w) == nullptr && qobject_cast<QAbstractSpinBox*>(w) == nullptr &&
            qobject_cast<QComboBox*>(w) == nullptr)
            continue;
        controls.push_back(w);
    }
    return controls;
}

std::string Describe(QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text().remove(QLatin1Char('&'));
    return std::string(w->metaObject()->className()) + " '" + text.toStdString() + "'";
}

} // namespace

// Return on every exchange page, wherever the focus stands, is OK (the window closes, or says what it is missing,
// here the file name); on a button it presses that button: the "..." of the file name opens the file dialog, the
// UGL page's "Kontrolle" checks, "Abbrechen" cancels.
TEST_F(ExchangeChoice, ReturnIsOkWhereverTheFocusIsExceptOnAButtonWhichItPresses)
{
    struct Direction
    {
        const char* name;
        bool import;
        std::vector<long> ids;
    };
    const Direction directions[] = {{"import", true, {1, 8, 10, 15}}, {"export", false, {1, 3, 6, 9, 11, 12, 14}}};
    SetUglListingViewer([](const CString&) {});
    int walked = 0;
    for (const Direction& d : directions) {
        // The offered types, and per type how many controls its window holds.
        std::vector<std::pair<int, size_t>> types;
        auto run = [&](std::function<int(CExchangeChoiceWnd*)> action) {
            if (d.import) {
                CImportDlg dlg;
                return Run(d.ids, action, dlg);
            }
            CExportDlg dlg;
            return Run(d.ids, action, dlg);
        };
        run([&](CExchangeChoiceWnd* wnd) {
            for (int radio = 0; radio <= static_cast<int>(IDC_CH_RADIO_LAST - IDC_CH_RADIO_FIRST); ++radio) {
                CWnd* button = wnd->GetDlgItem(static_cast<int>(IDC_CH_RADIO_FIRST) + radio);
                if (button == nullptr || !button->IsWindowEnabled() || !button->IsWindowVisible())
                    continue;
                Click(wnd, IDC_CH_RADIO_FIRST + static_cast<UINT>(radio));
                if (wnd->GetShownPageWnd() != nullptr)
                    types.emplace_back(radio, KeyboardControls(wnd).size());
            }
            return IDCANCEL;
        });
        EXPECT_GE(types.size(), d.import ? 4u : 6u) << d.name;
        for (const auto& [radio, count] : types) {
            for (size_t i = 0; i < count; ++i) {
                std::string what;
                bool pressed = false, ended = false, box = false, fileDialog = false;
                m_prompts.Clear();
                run([&](CExchangeChoiceWnd* wnd) {
                    Click(wnd, IDC_CH_RADIO_FIRST + static_cast<UINT>(radio));
                    CExchangePageWnd* page = wnd->GetShownPageWnd();
                    if (page == nullptr)
                        return IDCANCEL;
                    page->SetDlgItemText(IDC_EX_FILENAME, CString());
                    const std::vector<QWidget*> controls = KeyboardControls(wnd);
                    if (i >= controls.size())
                        return IDCANCEL;
                    QWidget* w = controls[i];
                    what = Describe(w);
                    if (auto* b = qobject_cast<QPushButton*>(w))
                        QObject::connect(b, &QAbstractButton::clicked, b, [&pressed] { pressed = true; });
                    w->setFocus(Qt::TabFocusReason);
                    testgui::Pump();
                    if (QApplication::focusWidget() != w)
                        return IDCANCEL;
                    testgui::PressKey(VK_RETURN);
                    testgui::Pump();
                    ended = wnd->GetShownPageWnd() == nullptr;
                    for (const CPromptRequest& r : m_prompts.Shown()) {
                        if (r.kind == PromptKind::MessageBox)
                            box = true;
                        else if (r.kind == PromptKind::FileOpen || r.kind == PromptKind::FileSave)
                            fileDialog = true;
                    }
                    return IDCANCEL;
                });
                SCOPED_TRACE(std::string(d.name) + ", type " + std::to_string(radio) + ": " + what);
                if (what.empty())
                    continue;
                ++walked;
                if (what.rfind("QPushButton '...'", 0) == 0) {
                    EXPECT_TRUE(pressed) << "Return presses \"...\"";
                    EXPECT_TRUE(fileDialog) << "\"...\" opens the file dialog";
                    EXPECT_FALSE(ended);
                } else if (what.rfind("QPushButton 'Kontrolle'", 0) == 0) {
                    EXPECT_TRUE(pressed);
                    EXPECT_FALSE(ended);
                } else if (what.rfind("QPushButton 'Abbrechen'", 0) == 0) {
                    EXPECT_TRUE(ended && !box) << "Return presses Abbrechen";
                } else {
                    EXPECT_TRUE(ended || box) << "Return is OK";
                    EXPECT_FALSE(fileDialog);
                }
            }
        }
    }
    SetUglListingViewer(nullptr);
    EXPECT_GT(walked, 40);
}
