// The hidden print view.
#include "lv/print/LVPrintView.h"

#include <algorithm>

#include "afxui/AfxWin.h"
#include "afxui/CPrintInfo.h"
#include "framework/GuiManager.h"
#include "hollix/print/PrintEngine.h"
#include "lv/print/LVPrintDlg.h"
#include "lv/print/LVPrintJob.h"

IMPLEMENT_DYNCREATE(CLVPrintView, CView)

BEGIN_MESSAGE_MAP(CLVPrintView, CView)
ON_COMMAND(ID_FILE_PRINT, &CLVPrintView::OnPrintCommand)
END_MESSAGE_MAP()

CLVPrintView::CLVPrintView() = default;

CLVPrintView::~CLVPrintView()
{
    if (m_pJob)
        m_pJob->ForgetView(this);
}

void CLVPrintView::StartPreview()
{
    auto* state = new CPrintPreviewState;
    if (!DoPrintPreview(AFX_IDR_PREVIEW_TOOLBAR, this, RUNTIME_CLASS(CPreviewView), state))
        AfxMessageBox(u"Der Befehl konnte nicht ausgeführt werden.", MB_ICONEXCLAMATION);
}

BOOL CLVPrintView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // The job's information is kept from OnBeginPrinting on: the preview's "Drucken" prepares a job while the
    // preview still draws with its own, and a cancelled one is gone.
    return DoPreparePrinting(pInfo);
}

void CLVPrintView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    // The print run has laid out the pages of both engines already; here they only get the device context.
    m_nLetterPages = 0;
    if (m_pLetterEngine) {
        m_pLetterEngine->SetEngineDC(pDC);
        m_nLetterPages = m_pLetterEngine->GetPageCount();
    }
    int pages = m_nLetterPages;
    if (m_pEngine) {
        m_pEngine->SetEngineDC(pDC);
        pages += m_pEngine->GetPageCount();
    }
    pInfo->SetMinPage(1);
    pInfo->SetMaxPage(std::min<UINT>(static_cast<UINT>(std::max(pages, 1)), pInfo->GetToPage()));
    // The sheets of the job lie as the first one does.
    CPrintEngine* first = m_nLetterPages > 0 ? m_pLetterEngine : m_pEngine;
    pInfo->m_bLandscape = first && first->IsFirstSheetLandscape();
    m_pInfo = pInfo;
}

void CLVPrintView::OnDraw(CDC* pDC)
{
    if (!m_pInfo || !m_pEngine)
        return;
    int index = static_cast<int>(m_pInfo->m_nCurPage) - 1;
    CPrintEngine* engine = m_pEngine;
    const bool letter = m_pDialog ? m_pDialog->m_nAnschreiben != 0 : m_pLetterEngine != nullptr;
    if (letter && m_pLetterEngine) {
        if (index < m_nLetterPages)
            engine = m_pLetterEngine;
        else
            index -= m_nLetterPages;
    }
    engine->SetEngineDC(pDC);
    if (pDC->IsPrinting())
        engine->SetCurPage(index);
    // The covering letter's pages and the mask's both begin at the first page number the print asked for.
    const int offset = m_pJob ? m_pJob->GetPageNumberOffset() : m_pDialog ? m_pDialog->m_nStartSeite - 1 : 0;
    engine->RenderPage(0, offset);
}

void CLVPrintView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    (void)pDC;
    (void)pInfo;
    if (m_pEngine)
        m_pEngine->SetEngineDC(nullptr);
    if (m_pLetterEngine)
        m_pLetterEngine->SetEngineDC(nullptr);
    m_pEngine = nullptr;
    m_pLetterEngine = nullptr;
    m_nLetterPages = 0;
    m_pInfo = nullptr;
}

void CLVPrintView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView)
{
    CView::OnEndPrintPreview(pDC, pInfo, point, pView);
    if (CGuiManager::IsActiv())
        CGuiManager::GetInstance()->EndPreview();
}

void CLVPrintView::OnPrintCommand()
{
    // "Drucken" in the preview prints the pages it showed.
    if (m_pJob)
        m_pJob->PrintLastLayout();
}
