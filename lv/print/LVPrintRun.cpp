// The print run with windows: the dialog, then printer, preview or text file.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "afxui/AfxWin.h"
#include "afxui/CWaitCursor.h"
#include "framework/GuiManager.h"
#include "hollix/ProcessUtil.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LvReport.h"
#include "lv/print/LVPrintDlg.h"
#include "lv/print/LVPrintJob.h"
#include "lv/print/LVPrintView.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// The file name without its last extension: "/p/Bau.zlv" gives "Bau"; a name whose only dot leads
// (".lv") or that has none is kept whole.
CString FileTitleOf(const CString& path)
{
    CString name = PathFileNameOf(path);
    const int dot = name.ReverseFind(u'.');
    return dot > 0 ? name.Left(dot) : name;
}

// A folder of this run that only the user can enter, in the temporary folder; empty when none can be made.
CString PrivateRunFolder()
{
    // TMPDIR when set and not empty, else /tmp; mkdtemp replaces the XXXXXX and makes the folder
    // accessible only to its owner.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tenvaro-print-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return CString();
    return CString::FromUtf8(pattern);
}

} // namespace

// The view is made once and reused; if there is no main frame or Create fails the object is
// deleted, m_pView stays null and the callers return without printing.
void CLVPrintJob::CreatePrintView()
{
    if (m_pView)
        return;
    CWnd* frame = AfxGetMainWnd();
    auto* view = static_cast<CLVPrintView*>(RUNTIME_CLASS(CLVPrintView)->CreateObject());
    CRect rect(0, 0, 0, 0);
    if (frame)
        frame->GetClientRect(&rect);
    if (!frame || !view->Create(nullptr, nullptr, WS_CHILD, rect, frame, 0, nullptr)) {
        delete view;
        return;
    }
    m_pView = view;
}

void CLVPrintJob::Print(BOOL bPreview)
{
    // 1. The dialog, kept for the life of the controller.
    if (!m_pDialog)
        m_pDialog = std::make_unique<CLVPrintDlg>(m_pHost);
    // The dialog object lives on between runs, so its settings from the last run stay; only
    // caption and layouts folder are set each time.
    m_pDialog->m_strCaption =
        bPreview ? LvTranslate(u"Seitenvoransicht Einstellungen") : LvTranslate(u"Drucken Einstellungen");
    m_pDialog->m_strLayoutsPath = m_pHost ? m_pHost->GetPrintLayoutsPath() : CString();
    // Any answer but OK ends the run before anything is built or laid out.
    if (m_pDialog->DoModal() != IDOK)
        return;
    // 2. to 9. The data and the layout, with the texts of the run in the language of printouts.
    CWaitCursor wait;
    // Held until Print returns, so the layout and every output step use the language of printouts.
    const CPrintLanguageScope language;
    if (!PrepareLayout(*m_pDialog))
        return;
    // 10. Into a text file.
    if (m_pDialog->m_nPrintToFile) {
        CString path;
        if (bPreview) {
            const CString folder = PrivateRunFolder();
            if (folder.IsEmpty()) {
                Report(LvTranslate(u"Im temporären Verzeichnis kann kein Ordner angelegt werden."), MB_ICONERROR);
                return;
            }
            // A preview to text always writes the same name inside a fresh private folder and then
            // hands it to LaunchAppAndWait.
            path = PathJoin(folder, u"_lvpreview.txt");
        } else {
            // The suggested name follows the open LV, e.g. "Bau.txt" for "Bau.zlv"; an empty
            // answer from the file dialog cancels.
            const CString name = FileTitleOf(m_pHost ? m_pHost->GetDocumentPath() : CString()) + u".txt";
            const CString filter = CString::Formatted(u"%s (*.txt)|*.txt|%s (*.*)|*.*|",
                                                      LvTranslate(u"Textdatei"), LvTranslate(u"Alle Dateien"));
            path = CPromptService::Instance().FileDialog(false, LvTranslate(u"In eine Textdatei ausdrucken"), name,
                                                         filter, u"txt");
            if (path.IsEmpty())
                return;
        }
        if (!WriteTextFile(path))
            return;
        if (bPreview)
            LaunchAppAndWait(nullptr, path, CString(), 0, 0, 1000);
        return;
    }
    // 11. Printer or preview through the hidden view.
    CreatePrintView();
    if (!m_pView)
        return;
    // The engines are handed over again each time because OnEndPrinting clears them; the covering
    // letter's engine is null unless the covering letter is printed.
    m_pView->SetEngines(m_pEngine.get(), GetCoveringLetterEngine());
    m_pView->SetDialog(m_pDialog.get());
    m_pView->SetJob(this);
    if (bPreview) {
        const CString title = CString::Formatted(u"%s - %s: %s", PathFileNameOf(m_pHost ? m_pHost->GetDocumentPath()
                                                                                        : CString()),
                                                 LvTranslate(u"Seitenvoransicht"), FileTitleOf(m_strMaskPath));
        // The GUI manager is told only when it is active; the view's OnEndPrintPreview tells it
        // the preview ended.
        if (CGuiManager::IsActiv())
            CGuiManager::GetInstance()->StartPreview(title);
        m_pView->StartPreview();
    } else {
        // The base class's OnFilePrint is called directly, which skips the view's own
        // ID_FILE_PRINT handler that would lead to PrintLastLayout.
        m_pView->CView::OnFilePrint();
    }
}

void CLVPrintJob::PrintLastLayout()
{
    // Prints the pages already laid out, without the dialog or new data; nothing happens when no
    // layout exists or it has no pages.
    if (!m_pEngine || m_pEngine->GetPageCount() == 0)
        return;
    CreatePrintView();
    if (!m_pView)
        return;
    m_pView->SetEngines(m_pEngine.get(), GetCoveringLetterEngine());
    m_pView->SetDialog(m_pDialog.get());
    m_pView->SetJob(this);
    m_pView->CView::OnFilePrint();
}
