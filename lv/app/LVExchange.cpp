// The LV side of imports and exports through the exchange library: the formats offered in the menus, the record
// tree made from the open LV for a writer, an imported tree taken into the LV, and the outcome in the output view.
#include <memory>

#include "afxui/CWinApp.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebWriter.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/PsTenderer.h"
#include "exchange/model/Travex.h"
#include "lv/app/StatusProgress.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVTextBookImport.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanStdOut.h"
#include "win32/PromptService.h"

namespace {

// Format ids of the exchange library.
constexpr long FMT_GAEB = 1;
constexpr long FMT_UGL = 3;
constexpr long FMT_EXCEL = 6;
constexpr long FMT_BIDDER = 7;
constexpr long FMT_DATANORM = 8;
constexpr long FMT_UNIPLUS = 9;
constexpr long FMT_THB15 = 10;
constexpr long FMT_EXCEL_PLAIN = 11;
constexpr long FMT_ITEMLIST = 12;
constexpr long FMT_TORMAK = 13;
constexpr long FMT_ORDERLIST = 14;
constexpr long FMT_ASD = 15;

// The spreadsheet page's price comparison evaluates the bidders' offers.
bool IsPriceComparisonExport(const CzanExchangeParams* params)
{
    return params->IsKindOf(RUNTIME_CLASS(CExcelExportDlg)) && params->Choice == 1;
}

// Open cell and text input is taken before the LV goes out or comes in.
void EndPaneInput()
{
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot)) {
            pane->EndPendingInput();
            pane->CommitPendingText();
        }
}

} // namespace

void CLVGuiManager::ExportTypeIds(bool hasBidder, CArray<long, const long&>& ids)
{
    ids.RemoveAll();
    for (long id : {FMT_GAEB, FMT_EXCEL, FMT_UGL, FMT_UNIPLUS, FMT_EXCEL_PLAIN, FMT_ITEMLIST, FMT_ORDERLIST})
        ids.Add(id);
    if (hasBidder)
        ids.Add(FMT_BIDDER);
}

void CLVGuiManager::ImportTypeIds(const CString& editionName, bool hasBidder, CArray<long, const long&>& ids)
{
    ids.RemoveAll();
    for (long id : {FMT_GAEB, FMT_DATANORM, FMT_THB15, FMT_ASD})
        ids.Add(id);
    if (editionName == u"TormakViaLV" || editionName == u"QuarnelVorev")
        ids.Add(FMT_TORMAK);
    if (hasBidder)
        ids.Add(FMT_BIDDER);
}

CString CLVGuiManager::ExportFileName(const CString& documentPath)
{
    const int n = documentPath.GetLength();
    if (n >= 4 && documentPath.Right(4).CompareNoCase(u".zlv") == 0)
        return documentPath.Left(n - 4);
    return documentPath;
}

void CLVGuiManager::ReportExchange(int result, bool exportDone)
{
    CStatusBarProgress::Instance().EndAll();
    if (result == 1)
        CzanStdOut::StdOut(AppText(exportDone ? u"Export erfolgreich." : u"Import erfolgreich."));
    else if (result == 0)
        CzanStdOut::StdOut(AppText(exportDone ? u"Export fehlgeschlagen." : u"Import fehlgeschlagen."));
    else if (result == -1 && StatusProgressCancelled())
        CzanStdOut::StdOut(AppText(exportDone ? u"Export abgebrochen." : u"Import abgebrochen."));
}

void CLVGuiManager::OnLvExport()
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = GetLVPM();
    if (doc == nullptr || pm == nullptr)
        return;
    EndPaneInput();
    CArray<long, const long&> ids;
    ExportTypeIds(pm->HasCurrentTenderer(), ids);
    CStatusBarProgress::Instance().ClearCancelled();
    const int result = CTravex::Export(ids, ExportFileName(doc->GetPathName()));
    ReportExchange(result, true);
    // What the writer left out of the file stands beside its outcome.
    if (result == 1 && !CTravex::ExportNote.IsEmpty())
        CzanStdOut::StdOut(AppText(u"Export erfolgreich.") + u"\n" + CTravex::ExportNote);
    CTravex::ExportNote.Empty();
}

void CLVGuiManager::OnLvImport()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    EndPaneInput();
    CArray<long, const long&> ids;
    ImportTypeIds(GetEditionInfo().m_strEditionName, pm->HasCurrentTenderer(), ids);
    // The GAEB page names the bidder a bid goes into.
    CTravex::BidderName.Empty();
    if (pm->HasCurrentTenderer()) {
        CPsTenderer current;
        pm->GetTendererAddress(pm->GetCurrentTendererID(), current);
        CTravex::BidderName = current.Name;
    }
    CStatusBarProgress::Instance().ClearCancelled();
    m_strImportFailure.Empty();
    m_bImportCancelled = false;
    int result = CTravex::Import(ids);
    CTravex::BidderName.Empty();
    // A text-book import whose target the user did not choose was cancelled, not failed; what it filed where
    // is shown with the outcome. So is one the user ended at the question to save the LV at hand.
    if (TakeTextBookImportCancelled() || m_bImportCancelled)
        result = -1;
    CString details = TakeTextBookImportReport();
    if (result == 0 && details.IsEmpty())
        details = m_strImportFailure;
    ReportExchange(result, false);
    if (!details.IsEmpty()) {
        CString text = result == 1 ? AppText(u"Import erfolgreich.") : result == 0 ? AppText(u"Import fehlgeschlagen.")
                                                                                   : CString();
        CzanStdOut::StdOut(text.IsEmpty() ? details : text + u"\n" + details);
    }
}

int CLVGuiManager::Export(CzanExchangeParams* params, CzanExchangeData** data)
{
    if (data == nullptr)
        return 0;
    *data = nullptr;
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = GetLVPM();
    if (params == nullptr || pm == nullptr || doc == nullptr)
        return 0;
    if (params->Values[VAL_RECALC_SUMS] && !pm->CalcStructureSums(1))
        return 0;

    // The spreadsheet, item-list, UGL and UniPlus pages: the LV layer builds what they need. Evaluating the
    // offers for the price comparison is no change of the LV.
    const BOOL modified = doc->IsModified();
    const int lvModified = pm->IsModified();
    const int built = pm->BuildExportData(params, data);
    if (IsPriceComparisonExport(params)) {
        doc->SetModifiedFlag(modified);
        pm->SetModified(lvModified);
        ShowModifiedStatus();
    }
    if (built != -1)
        return built == 1 ? 1 : 0;

    // A D84 from the bidder view is the chosen bidder's bid, written as lvtool's --bidder writes it.
    if (const auto* gaeb = DYNAMIC_DOWNCAST(CGaebExportDlg, params);
        gaeb != nullptr && gaeb->Phase == 84 && m_pTab != nullptr && m_pTab->GetCurSel() == TabTenderer &&
        pm->HasCurrentTenderer()) {
        auto offer = std::make_unique<CLvProject>();
        if (!pm->ExportTendererOffer(*offer, pm->GetCurrentTendererID()))
            return 0;
        *data = offer.release();
        return 1;
    }

    // GAEB and the order list: the LV's tree.
    auto project = std::make_unique<CLvProject>();
    if (!pm->GetProjectExchange(*project))
        return 0;
    const int done = params->IsKindOf(RUNTIME_CLASS(COrderListExportDlg)) ? pm->ExportOrderList(project->Root)
                                                                           : pm->ExportLvStructure(project->Root, 0);
    if (!done)
        return 0;
    if (params->IsKindOf(RUNTIME_CLASS(CGaebExportDlg)) && OfferToNumberPositions(*project)) {
        // Numbered: the tree again, with the new numbers.
        project = std::make_unique<CLvProject>();
        if (!pm->GetProjectExchange(*project) || !pm->ExportLvStructure(project->Root, 0))
            return 0;
    }
    *data = project.release();
    return 1;
}

bool CLVGuiManager::OfferToNumberPositions(const CLvProject& project)
{
    const std::vector<CString> unnumbered = GaebUnnumberedPositions(project);
    CLVPersistanceManager* pm = GetLVPM();
    CLVDoc* doc = CLVDoc::GetLVDoc();
    if (unnumbered.empty() || pm == nullptr || doc == nullptr)
        return false;
    // How many, the first of them named; without numbers the file is not written (the writer says so, naming
    // them again).
    CString text = unnumbered.size() == 1
                       ? AppText(u"Eine Position hat keine Positionsnummer:")
                       : CString::Formatted(AppText(u"%d Positionen haben keine Positionsnummer:"),
                                            static_cast<int>(unnumbered.size()));
    text += GaebNamedPositions(unnumbered);
    text += u"\n\n" + AppText(u"Eine GAEB-Datei braucht für jede Position eine Nummer. Sollen sie die nächsten "
                                u"freien Nummern ihrer Titel erhalten?");
    if (PromptMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (pm->NumberUnnumberedPositions() <= 0)
        return false;
    doc->SetModifiedFlag(TRUE);
    // The grid shows the new numbers.
    m_Ctx.m_nChangeType = CGpContext::ctRefresh;
    OnCtxChange();
    ShowModifiedStatus();
    return true;
}

int CLVGuiManager::Import(CzanExchangeParams* params, CzanExchangeData* data)
{
    // Text books and article data go into a material data set, not into the LV.
    if (IsTextBookImport(params))
        return ImportIntoTextBook(params, data);
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = GetLVPM();
    if (params == nullptr || pm == nullptr || doc == nullptr)
        return 0;
    auto* project = data != nullptr && data->IsKindOf(RUNTIME_CLASS(CLvProject)) ? static_cast<CLvProject*>(data)
                                                                                 : nullptr;
    if (project == nullptr)
        return 0;
    const bool gaeb = params->IsKindOf(RUNTIME_CLASS(CGaebImportDlg));
    const bool asd = params->IsKindOf(RUNTIME_CLASS(CAsdImportDlg));
    const int kind = gaeb ? params->Option : params->Choice;
    // Why the file is not taken in: said in the output view and, for a GAEB file, at the end of its log.
    const auto failed = [&](const CString& cause) {
        m_strImportFailure = cause;
        if (gaeb) {
            CString line = cause;
            line.Replace(u"\n", u" ");
            CGaebIO::AppendToLog(AppText(u"Fehler: Die Datei wurde nicht importiert: ") + line);
        }
        return 0;
    };
    // A file without positions is refused below, before the LV at hand is given up for it.
    project->Root.CheckStructure();
    if (((gaeb && kind == 0) || asd) && project->Root.Children.GetSize() > 0 &&
        (!pm->IsTemporary() || pm->IsModified() || doc->IsModified() || !pm->IsStructureEmpty())) {
        // A D81 or D83 becomes a new LV, as its page says, and so does an offer file (ASD): also while another LV
        // is open, a changed one saved first if the user wants.
        const int made = doc->NewInPlace();
        if (made < 0) {
            m_bImportCancelled = true;
            return 0;
        }
        // What the new LV's views posted for themselves is done before the file comes in, not after its outcome
        // is shown.
        AfxPumpMessages();
        doc = CLVDoc::GetLVDoc();
        pm = GetLVPM();
        if (made == 0 || doc == nullptr || pm == nullptr)
            return failed(AppText(u"Es konnte kein neues LV angelegt werden."));
    }
    if (asd) {
        // The offer's articles come with the catalogue's data where they bring none of their own.
        LvOutside().FillArticleData(*project);
        CLvProject current;
        if (pm->GetProjectExchange(current))
            project->Vat = current.Vat;
    }

    const bool hadBidder = pm->HasCurrentTenderer();
    const long before = hadBidder ? pm->GetCurrentTendererID() : 0;
    const int result = pm->ImportTendererOffer(params, *project);
    if (result == 0) {
        const CString refusal = pm->ImportRefusal();
        return failed(refusal.IsEmpty() ? AppText(u"Das LV konnte nicht geschrieben werden.") : refusal);
    }

    doc->SetModifiedFlag(TRUE);
    const CString root = m_Ctx.m_Names.GetSize() > 0 ? m_Ctx.m_Names[0] : CString();
    if (kind == 0 || (kind == 1 && !hadBidder)) {
        ReloadTrees();
    } else {
        if (m_pTendererTree != nullptr)
            m_pTendererTree->ReloadAll();
        if (root == u"O") {
            // The bidder's positions on screen show the new offer.
            m_Ctx.m_nChangeType = CGpContext::ctRefresh;
            OnCtxChange();
        }
    }
    // An offer imported into a new bidder makes him the current one.
    FollowCurrentTenderer(before);
    ShowModifiedStatus();
    return result != 0 ? 1 : 0;
}

int CLVGuiManager::ImportInfo(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info)
{
    // The manufacturers of the text books: those of the registered material data sets.
    if (IsTextBookImport(params))
        return ListTextBookManufacturers(info);
    return 0;
}
