// CView: a child window that shows a document; told of changes through OnUpdate and deleted with its window.
#pragma once

#include "afxui/CWnd.h"

class CDC;
class CDocument;
class CPrintInfo;
class CPreviewView;
struct CPrintPreviewState;

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    virtual void OnInitialUpdate();
    virtual void OnDraw(CDC* pDC);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;

    // Called by the document.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Printing and page preview, in the order of a job: OnPreparePrinting (which calls DoPreparePrinting: the
    // printer dialog, or the PDF file when the machine has no printer), OnBeginPrinting, then per page
    // OnPrepareDC and OnPrint (OnDraw), and OnEndPrinting. A preview ends with OnEndPrintPreview.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView);
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // The print command: prepares, then prints every page of the chosen range. Also what the preview's "Drucken"
    // runs, which has prepared the job already (CPreviewView::Print).
    void OnFilePrint();
    // Opens the page preview of pPrintView in the main window's client area (the resource and class name the
    // preview's bar and view; ours are fixed). The state is taken over. FALSE when no preview could be shown.
    BOOL DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                        CPrintPreviewState* pState);

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnSetFocus(CWnd* pOldWnd) override;

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    CDocument* m_pDocument = nullptr;

    friend class CDocument;
};
