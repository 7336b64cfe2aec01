// Document templates: creating documents and frames, the single-document open/new cycle.
#include "afxui/CDocTemplate.h"

#include "afxui/CCreateContext.h"
#include "afxui/CDocument.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"
#include "afxui/CWaitCursor.h"
#include "afxui/CWinApp.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

CDocument* CDocTemplate::CreateNewDocument()
{
    if (m_pDocClass == nullptr)
        return nullptr;
    // AddDocument is virtual, so a single-document template also records the new document as its
    // only one.
    auto* pDocument = AfxCreateObjectAs<CDocument>(m_pDocClass);
    if (pDocument == nullptr)
        return nullptr;
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // The context carries the document, the view class and this template, so LoadFrame can build
    // the view and attach it to the document.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (m_pFrameClass == nullptr)
        return nullptr;
    auto* pFrame = AfxCreateObjectAs<CFrameWnd>(m_pFrameClass);
    if (pFrame == nullptr)
        return nullptr;
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // Only the template that owns the document clears the link.
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr) {
        CDocument* pDoc = GetNextDoc(pos);
        // Stops at the first document whose SaveModified refuses, such as on a cancel, so later
        // documents are not asked.
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL bEndSession)
{
    (void)bEndSession;
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr) {
        CDocument* pDoc = GetNextDoc(pos);
        pDoc->OnCloseDocument();
        // The first position is fetched anew after each close. The loop relies on OnCloseDocument
        // detaching the document; otherwise the same document would come back again.
        pos = GetFirstDocPosition();
    }
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    int i = 0;
    int start = 0;
    CString all = m_strDocStrings;
    // index counts '\n'-separated fields from zero. For "a\nb\nc", index 2 gives "c" and index 3
    // returns FALSE.
    while (i < static_cast<int>(index)) {
        int nl = all.Find(u'\n', start);
        if (nl < 0)
            return FALSE;
        start = nl + 1;
        ++i;
    }
    int end = all.Find(u'\n', start);
    rString = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
    // An empty field, such as the middle one of "a\n\nc", also counts as missing.
    return !rString.IsEmpty();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // Detaching keeps the document from pointing at a destroyed template.
    if (m_pOnlyDoc != nullptr)
        RemoveDocument(m_pOnlyDoc);
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    // A new document replaces any earlier one as the only document.
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    // 1 is only a non-null marker. GetNextDoc hands out m_pOnlyDoc and nulls the position, so a
    // loop sees the single document once.
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* pDoc = rPos ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return pDoc;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    // A missing or empty name field falls back to the fixed default title.
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = u"Unbenannt";
    pDocument->SetTitle(title);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = nullptr;
    CFrameWnd* pFrame = nullptr;
    BOOL bCreated = FALSE;
    // An existing document is reused once SaveModified agrees; a refusal ends the call with null.
    // Its frame is found through its first view.
    if (m_pOnlyDoc != nullptr) {
        pDocument = m_pOnlyDoc;
        if (!pDocument->SaveModified())
            return nullptr;
        POSITION pos = pDocument->GetFirstViewPosition();
        if (pos != nullptr) {
            if (CView* pView = pDocument->GetNextView(pos))
                pFrame = pView->GetParentFrame();
        }
    } else {
        pDocument = CreateNewDocument();
        if (pDocument == nullptr)
            return nullptr;
        bCreated = TRUE;
    }
    if (pFrame == nullptr) {
        // Auto-delete is off while the frame and its view are built, so a failure there cannot
        // delete the document. The setting is restored afterwards.
        BOOL bAutoDelete = pDocument->m_bAutoDelete;
        pDocument->m_bAutoDelete = FALSE;
        pFrame = CreateNewFrame(pDocument, nullptr);
        pDocument->m_bAutoDelete = bAutoDelete;
        if (pFrame == nullptr) {
            // Only a document created here is deleted; a reused document stays.
            if (bCreated)
                delete pDocument;
            return nullptr;
        }
        // From here bCreated means the frame is new, so the failures below destroy it.
        bCreated = TRUE;
    }
    // A null or empty path starts a new document instead of loading one.
    if (lpszPathName == nullptr || lpszPathName[0] == 0) {
        SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) {
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        BOOL bWasModified = pDocument->IsModified();
        // Cleared so the document is unmodified after a successful load, unless OnOpenDocument
        // itself marks it.
        pDocument->SetModifiedFlag(FALSE);
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            // A new frame is destroyed. A reused frame keeps its document, which is reset to a new
            // one and shown again.
            if (bCreated) {
                pFrame->DestroyWindow();
            } else {
                // The document may be half-changed by the failed open: it becomes a new, empty one.
                (void)bWasModified;
                SetDefaultTitle(pDocument);
                pDocument->OnNewDocument();
                InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
            }
            return nullptr;
        }
        // The path is recorded only after the load succeeded.
        pDocument->SetPathName(lpszPathName);
    }
    CWinApp* pApp = AfxGetApp();
    // A frame created here becomes the main window when the application has none yet.
    if (bCreated && pApp != nullptr && pApp->m_pMainWnd == nullptr)
        pApp->m_pMainWnd = pFrame;
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}
