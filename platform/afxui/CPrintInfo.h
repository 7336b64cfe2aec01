// Printing and page preview of a view: the print job's information (CPrintInfo), the printer choice it carries,
// and the preview that stands in the main window's client area (CPreviewView).
#pragma once

#include <memory>

#include "afx/AfxGeom.h"
#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/CString.h"

class QPrinter;
class CView;

// The page range of the printer dialog.
struct CPrintDialogRange
{
    UINT nFromPage = 1;
    UINT nToPage = 0xFFFF;
    UINT nMinPage = 1;
    UINT nMaxPage = 0xFFFF;
};

class CPrintInfo
{
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage) { m_pPD->nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_pPD->nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_pPD->nMinPage; }
    UINT GetMaxPage() const { return m_pPD->nMaxPage; }
    UINT GetFromPage() const { return m_pPD->nFromPage; }
    UINT GetToPage() const { return m_pPD->nToPage; }

    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    void* m_lpUserData = nullptr;
    CRect m_rectDraw;
    // The view's choice in OnBeginPrinting: the sheets of the job lie on their side.
    BOOL m_bLandscape = FALSE;
    std::unique_ptr<CPrintDialogRange> m_pPD;
    // The printer (or PDF file) of the job, made by DoPreparePrinting.
    std::unique_ptr<QPrinter> m_pPrinter;
    // The PDF file a job without a printer goes to (empty: a real printer).
    CString m_strPdfPath;
};

// Kept by the caller of DoPrintPreview for the preview's life; the framework frees it when the preview ends.
struct CPrintPreviewState
{
    CString strTitle;
};

class QObject;
class QWidget;
class QPrintPreviewWidget;
class QLabel;
class QPushButton;

// The page preview in the main window's client area: a bar with "Drucken", "Nächste Seite", "Vorherige Seite",
// "Zwei Seiten" (then "Eine Seite"), "Vergrößern", "Verkleinern" and "Schließen", and the pages. Page Up and Page
// Down turn the pages, Home and End go to the first and the last, + and - zoom, a click into the page zooms in (and
// at the largest step back to the whole page), Escape closes it.
class CPreviewView : public CObject
{
    DECLARE_DYNAMIC(CPreviewView)
public:
    CPreviewView();
    ~CPreviewView() override;

    // Shows the pages that the print view draws; false when there is no main window to show them in.
    BOOL Start(CView* pPrintView, CPrintPreviewState* pState);
    // Ends the preview (the print view's OnEndPrintPreview runs); the object deletes itself later.
    void Close(bool bThenPrint = false);
    // The bar's "Drucken": the printer or PDF file is chosen first; only then does the preview end and the print
    // view's print command (ID_FILE_PRINT, whose OnFilePrint takes that choice) run. Cancelled, the preview stays.
    void Print();

    int GetPageCount() const;
    int GetCurrentPage() const;
    void SetCurrentPage(int nPage);
    // Forward (1) or back (-1) by one page, or by two while two pages are shown.
    void TurnPages(int nDirection);
    bool IsTwoPages() const;
    void SetTwoPages(bool bTwo);
    void ZoomIn();
    void ZoomOut();
    void ZoomByClick();
    // 0 the whole page, 1 the page's width, up to kMaxZoom.
    int GetZoomStep() const { return m_nZoom; }
    double GetZoomFactor() const;
    static constexpr int kMaxZoom = 3;
    QWidget* GetWidget() const { return m_pHost; }
    CPrintInfo* GetPrintInfo() const { return m_pInfo.get(); }

    // The preview that is showing, or null.
    static CPreviewView* GetActive();

private:
    void PaintPages(QPrinter* pPrinter);
    void UpdatePageLabel();
    void ApplyZoom(int nStep);

    CView* m_pPrintView = nullptr;
    std::unique_ptr<CPrintPreviewState> m_pState;
    std::unique_ptr<CPrintInfo> m_pInfo;
    QWidget* m_pHost = nullptr;
    QPrintPreviewWidget* m_pPreview = nullptr;
    QLabel* m_pPageLabel = nullptr;
    QPushButton* m_pPrevButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pTwoButton = nullptr;
    QPushButton* m_pZoomInButton = nullptr;
    QPushButton* m_pZoomOutButton = nullptr;
    int m_nZoom = 0;
    QWidget* m_pClient = nullptr;
    QObject* m_pResizer = nullptr;
    bool m_bClosing = false;
};
