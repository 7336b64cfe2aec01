// CLVPrintView: the hidden view through which a print run uses the framework's printing and page preview. It
// draws the pages the print engines laid out: the covering letter's first, then the main mask's.
#pragma once

#include "afxui/CView.h"

class CLVPrintDlg;
class CLVPrintJob;
class CPrintEngine;
class CPrintInfo;

class CLVPrintView : public CView
{
    DECLARE_DYNCREATE(CLVPrintView)
public:
    CLVPrintView();
    ~CLVPrintView() override;

    void SetEngines(CPrintEngine* pMain, CPrintEngine* pLetter) { m_pEngine = pMain, m_pLetterEngine = pLetter; }
    void SetDialog(CLVPrintDlg* pDialog) { m_pDialog = pDialog; }
    void SetJob(CLVPrintJob* pJob) { m_pJob = pJob; }
    void StartPreview();

    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView) override;

    int GetLetterPageCount() const { return m_nLetterPages; }

protected:
    void OnPrintCommand();
    DECLARE_MESSAGE_MAP()

private:
    int m_nLetterPages = 0;
    CPrintInfo* m_pInfo = nullptr;
    CPrintEngine* m_pEngine = nullptr;
    CPrintEngine* m_pLetterEngine = nullptr;
    CLVPrintDlg* m_pDialog = nullptr;
    CLVPrintJob* m_pJob = nullptr;
};
