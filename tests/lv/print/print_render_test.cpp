// Every shipped mask laid out over a small LV with every section on and drawn to pictures (TENVARO_GUI_SHOTS names
// the folder to keep them); the print dialog over the print-layouts folder.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "dao/CDaoDatabase.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintDlg.h"
#include "lv/print/LVPrintJob.h"
#include "win32/Registry.h"

namespace {

class CRenderHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    CLVPersistanceManager* GetPM() override { return pm; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

// The share of dark pixels in a band of the picture.
double Ink(const QImage& image, int top, int bottom)
{
    long dark = 0, all = 0;
    for (int y = top; y < bottom; y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            dark += qGray(image.pixel(x, y)) < 160;
            ++all;
        }
    }
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0.0;
}

class PrintRenderTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("comparison.zlv")));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("comparison.zlv")));
        // Every position gets a unit price of 1234.5, a total of quantity × 1234.5 and a time of
        // 0.75, so the price and time columns of the masks print numbers.
        m_pm->GetDatabase()->Execute(
            u"UPDATE Position SET POS_EP = 1234.5, POS_GP = POS_Quantity * 1234.5, POS_Time = 0.75", dbFailOnError);
        m_pm->GetDatabase()->Execute(
            u"UPDATE Project SET PRJ_Name = 'Sanierung Grundschule Nord', PRJ_PreText = 'Die Arbeiten sind im "
            u"laufenden Schulbetrieb auszuführen.', PRJ_PostText = 'Es gelten die Bedingungen der VOB/B.', "
            u"PRJ_Contract = 'Zusätzliche Vertragsbedingungen: Abrechnung nach Aufmaß.', PRJ_Cover = 'Sehr geehrte "
            u"Damen und Herren,\r\nwir danken für Ihre Anfrage und bieten Ihnen die Leistungen wie folgt an.'",
            dbFailOnError);
        // The host reads the manager through this raw pointer; it stays valid until TearDown
        // resets m_pm.
        m_host.pm = m_pm.get();
    }
    void TearDown() override
    {
        // The manager goes before the base TearDown, while the test environment it was opened in
        // still stands.
        m_pm.reset();
        LvTest::TearDown();
    }
    std::unique_ptr<CLVPersistanceManager> m_pm;
    CRenderHost m_host;
};

} // namespace

TEST_F(PrintRenderTest, EveryShippedMaskDrawsItsPages)
{
    const char* shots = std::getenv("TENVARO_GUI_SHOTS");
    // An empty TENVARO_GUI_SHOTS counts as unset, and the pictures then go to a fresh temporary
    // folder.
    const std::string dir = shots && *shots ? std::string(shots) : testsupport::MakeTempDir("render");
    std::filesystem::create_directories(dir);
    for (const char16_t* mask :
         {u"Leistungsverzeichnis", u"Angebot", u"Angebot ohne Rabatte", u"Bestellliste", u"Preisspiegel", u"DIN 276", u"Positionsliste",
          u"Materialliste", u"Montagezeiten"}) {
        // A new job for each mask, so no layout from the previous mask carries over.
        CLVPrintJob job(&m_host);
        CLVPrintOptions options;
        options.m_strDruckMaske = m_host.GetPrintLayoutsPath() + mask + u".prx";
        options.m_nMitDeckblatt = options.m_nMitJurVortext = options.m_nMitVorNachtext = options.m_nAccMTimes = 1;
        // The covering letter goes with the offer.
        options.m_nAnschreiben = CString(mask) == u"Angebot" ? 1 : 0;
        // The comparison with its computed bidders, over the bidders' offers evaluated afresh.
        options.m_nMitMittelBieter = options.m_nMitIdealBieter = options.m_nAuchOhneGP = 1;
        options.m_nForceRecalcOnPrint = 1;
        ASSERT_EQ(job.PrepareLayout(options), 1) << CString(mask).ToUtf8() << " " << Messages();
        // Lists the covering-letter pages first, then the main pages. The letter engine may be
        // null, for masks without a letter, and the e check then skips it.
        std::vector<std::pair<CPrintEngine*, int>> sheets;
        for (CPrintEngine* e : {job.GetCoveringLetterEngine(), job.GetEngine()}) {
            for (int i = 0; e && i < e->GetPageCount(); ++i)
                sheets.emplace_back(e, i);
        }
        ASSERT_GE(sheets.size(), 3u) << CString(mask).ToUtf8();
        for (std::size_t n = 0; n < sheets.size(); ++n) {
            const CPrintSheet* sheet = sheets[n].first->GetSheet(sheets[n].second);
            // Without a sheet the page is drawn portrait.
            const bool landscape = sheet && sheet->bLandscape;
            // 210 × 297 mm at 150 dpi gives 1240 × 1754 pixels; landscape swaps the two sides.
            QImage image(landscape ? 1754 : 1240, landscape ? 1240 : 1754, QImage::Format_RGB32); // A4 at 150 dpi
            // 150 dpi is 150 / 0.0254 ≈ 5906 dots per metre, matching the pixel size chosen above.
            image.setDotsPerMeterX(5906);
            image.setDotsPerMeterY(5906);
            image.fill(Qt::white);
            {
                // The painter lives in its own block, so it has finished with the image before the
                // checks read it and before it is saved.
                QPainter painter(&image);
                sheets[n].first->RenderPage(&painter, sheets[n].second, 0);
            }
            // Something is on the sheet, and nothing reaches into the right margin (15 mm) or the bottom margin.
            EXPECT_GT(Ink(image, 0, image.height()), 0.0005) << CString(mask).ToUtf8() << " sheet " << n;
            // An 80-pixel strip at 150 dpi is about 13.5 mm wide, inside the 15 mm margin.
            QImage rightMargin = image.copy(image.width() - 80, 0, 80, image.height());
            EXPECT_EQ(Ink(rightMargin, 0, rightMargin.height()), 0.0) << CString(mask).ToUtf8() << " sheet " << n;
            EXPECT_EQ(Ink(image, image.height() - 80, image.height()), 0.0) << CString(mask).ToUtf8() << " sheet " << n;
            image.save(QString::fromStdString(dir + "/mask_" + CString(mask).ToUtf8() + "_" + std::to_string(n + 1) +
                                              ".png"));
        }
    }
    // No message box or warning may have appeared for any of the masks.
    EXPECT_EQ(Messages(), "");
}

TEST_F(PrintRenderTest, DialogListsTheMasksChoosesTheDefaultAndKeepsTheOptions)
{
    CLVPrintDlg dialog(&m_host);
    dialog.m_strLayoutsPath = m_host.GetPrintLayoutsPath();
    dialog.m_strCaption = u"Drucken Einstellungen";
    testgui::CDialogDriver driver;
    // Prompts raised while the dialog runs are answered from the fixture's script; the action
    // below handles the dialog itself.
    driver.script = m_prompts.get();
    // Runs once the CLVPrintDlg dialog is up. It checks the dialog, changes it, presses OK, and
    // returns the dialog result that the driver reports.
    driver.actions[u"CLVPrintDlg"] = [&](CDialog* d) {
        auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_PD_MASKS));
        // The list holds 11 masks from the layouts folder, more than the nine drawn in the test
        // above.
        EXPECT_EQ(list->GetCount(), 11);
        CString text;
        list->GetText(list->GetCurSel(), text);
        EXPECT_EQ(text, CString(u"Leistungsverzeichnis"));
        // "Titelweise" with the project chosen; no recalculation for the LV.
        CString part;
        d->GetDlgItemText(IDC_PD_PART, part);
        EXPECT_EQ(part, CString(u"nicht verfügbar"));
        EXPECT_FALSE(d->GetDlgItem(IDC_PD_RECALC)->IsWindowEnabled());
        // The offer: the recalculation is offered; the first page is typed out of range.
        int offer = -1;
        for (int i = 0; i < list->GetCount() && offer < 0; ++i) {
            CString name;
            list->GetText(i, name);
            if (name == u"Angebot")
                offer = i;
        }
        EXPECT_GE(offer, 0);
        list->SetCurSel(offer);
        // SetCurSel alone sends no LBN_SELCHANGE, so the notification is sent by hand to make the
        // dialog update its options.
        d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PD_MASKS, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list->m_hWnd));
        EXPECT_TRUE(d->GetDlgItem(IDC_PD_RECALC)->IsWindowEnabled());
        d->SetDlgItemText(IDC_PD_STARTPAGE, u"150");
        testgui::Shot(d, "print_dialog");
        // OK is sent as a WM_COMMAND, so the dialog reads back its controls the same way a click
        // would.
        d->SendMessage(WM_COMMAND, IDOK, 0);
        return IDOK;
    };
    // The driver stands in as the prompt handler only for the DoModal call; the previous handler
    // is put back even when expectations fail.
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&driver);
    const INT_PTR result = dialog.DoModal();
    CPromptService::Instance().SetHandler(previous);
    EXPECT_EQ(result, IDOK);
    // The 150 typed earlier comes back as 99.
    EXPECT_EQ(dialog.m_nStartSeite, 99);
    EXPECT_EQ(dialog.m_nNurKurztext, 1); // "Vorgabe", untouched by the check boxes around it
    EXPECT_EQ(dialog.m_nGanzesLV, 0);
    EXPECT_NE(dialog.m_strDruckMaske.Find(u"Angebot"), -1);
    DWORD stored = 0;
    // The start page is also written to the registry under the shell's key plus \PrintDlg.
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\PrintDlg", u"StartSeite", stored));
    EXPECT_EQ(stored, 99u);
    EXPECT_EQ(Messages(), "");
}
