// The print and preview commands of the GUI manager: the print controller with the program as its host (the open
// LV, the context, the short-text setting, the print-layouts folder, progress in the status bar and Escape).
#include <QApplication>

#include "afxui/AfxWin.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/WorkInputFilter.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintJob.h"

class CLVAppPrintHost : public CLVPrintHost
{
public:
    explicit CLVAppPrintHost(CLVGuiManager* pManager) : m_pManager(pManager) {}

    CLVPersistanceManager* GetPM() override
    {
        CLVDoc* doc = CLVDoc::GetLVDoc();
        return doc ? doc->GetLVPM() : nullptr;
    }
    CString GetShortTextLines(const CString& text) override { return m_pManager->GetShortTextLines(text); }
    int GetContextLevel() override
    {
        const CGpContext& ctx = m_pManager->GetCtx();
        const int depth = ctx.GetDepth(0);
        if (depth <= 0)
            return 0;
        // The text book or the address book shown, or a new entry chosen: the whole LV.
        if (ctx.m_IDs[depth - 1] == u"-1" || ctx.m_Names[0] == u"T" || ctx.m_Names[0] == u"A")
            return 0;
        CLVPersistanceManager* pm = GetPM();
        return pm ? pm->CtxDepthToLevel(depth) : 0;
    }
    CString GetDocumentPath() override
    {
        CLVDoc* doc = CLVDoc::GetLVDoc();
        return doc ? doc->GetPathName() : CString();
    }
    CString GetPrintLayoutsPath() override
    {
        CLVApp* app = GetLVApp();
        CString path = app ? app->GetPrintLayoutsPath(TRUE) : CLVPrintHost::GetPrintLayoutsPath();
        if (path.Right(1) != u"/")
            path += u"/";
        return path;
    }
    void ProgressStart(const CString& text) override
    {
        LvShell().ProgressStart(text, 0, 100, 1);
        m_watch.Begin();
        qApp->installEventFilter(&m_watch);
    }
    bool Progress(int done) override
    {
        (void)done;
        LvShell().ProgressStep();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_watch.m_bEscape;
    }
    void ProgressEnd() override
    {
        qApp->removeEventFilter(&m_watch);
        LvShell().ProgressEnd();
    }

private:
    CLVGuiManager* m_pManager;
    // While the rows are gathered the user's keys and clicks wait, except Escape, which stops the print.
    CWorkInputFilter m_watch;
};

CLVPrintJob* CLVGuiManager::GetPrintJob()
{
    if (!m_pPrintJob) {
        m_pPrintHost = new CLVAppPrintHost(this);
        m_pPrintJob = new CLVPrintJob(m_pPrintHost);
        m_pPrintJob->Initialize(TRUE);
    }
    return m_pPrintJob;
}

void CLVGuiManager::DeletePrintJob()
{
    delete m_pPrintJob;
    m_pPrintJob = nullptr;
    delete m_pPrintHost;
    m_pPrintHost = nullptr;
}

void CLVGuiManager::RunPrint(BOOL bPreview)
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    if (!doc || !doc->GetLVPM())
        return;
    BeforeWorkSpaceSave();
    if (!bPreview && !CLVPrintJob::ConfirmSapMatched(doc->GetLVPM()))
        return;
    GetPrintJob()->Print(bPreview);
}

void CLVGuiManager::OnFilePrint()
{
    RunPrint(FALSE);
}

void CLVGuiManager::OnFilePrintPreview()
{
    RunPrint(TRUE);
}
