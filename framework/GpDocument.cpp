// CGpDocument: lazy persistence manager and the routing of edits and contexts.
#include "framework/GpDocument.h"

#include <memory>

#include "afxui/CView.h"
#include "framework/FilePM.h"
#include "framework/GuiManager.h"
#include "framework/PersistanceManager.h"

// Hands the document's file state (new, open, save, modified) to the persistence manager that
// GetPM returns, and uses the GUI manager as a gate before saving. The edit and context calls
// share one pattern: the incoming context is copied, the copy goes to the manager unless the
// manager itself is the sender, and then the copy goes to the views as the update hint. The copy
// lives only for the call, so views must not keep the hint pointer.
IMPLEMENT_DYNCREATE(CGpDocument, CDocument)

BEGIN_MESSAGE_MAP(CGpDocument, CDocument)
END_MESSAGE_MAP()

CGpDocument::CGpDocument() = default;

CGpDocument::~CGpDocument()
{
    // The manager (which closes its workspace) goes before the framework's document.
    delete m_pPM;
    m_pPM = nullptr;
}

void CGpDocument::Serialize(CArchive& ar) { (void)ar; }

// The base document gets a plain manager; a subclass overrides this to create another kind.
void CGpDocument::CreatePM() { m_pPM = new CPersistanceManager; }

void CGpDocument::NotifyViews(CObject* hint) { UpdateAllViews(nullptr, 0, hint); }

// The framework's own modified flag is not consulted; only the manager's state counts.
BOOL CGpDocument::IsModified() { return GetPM()->IsModified(); }

BOOL CGpDocument::OnNewDocument()
{
    SetTitle(m_strNewTitle);
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The result of the manager's NewWorkspace decides the call; 0 fails the new document.
    return GetPM()->NewWorkspace(nullptr);
}

BOOL CGpDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    // When the framework's open fails, the manager's open is not tried. Either failure puts the
    // new-document title back.
    if (CDocument::OnOpenDocument(lpszPathName) && GetPM()->OpenWorkspace(lpszPathName))
        return TRUE;
    SetTitle(m_strNewTitle);
    return FALSE;
}

void CGpDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    const auto* pFile = dynamic_cast<CFilePM*>(m_pPM);
    // The path is set only long enough for the framework to derive a title from it, then cleared.
    // The document stays unnamed and nothing reaches the most-recently-used list.
    if (pFile != nullptr && pFile->IsTemporary() && lpszPathName != nullptr && lpszPathName[0] != 0) {
        CDocument::SetPathName(lpszPathName, FALSE);
        const CString title = GetTitle();
        CDocument::SetPathName(nullptr, FALSE);
        SetTitle(title);
        return;
    }
    CDocument::SetPathName(lpszPathName, bAddToMRU);
}

BOOL CGpDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    // The GUI manager can veto the save. Without a GUI manager the save goes ahead, and
    // AfterWorkSpaceSave runs only after the manager's save succeeded.
    if (pGui != nullptr && !pGui->BeforeWorkSpaceSave())
        return FALSE;
    if (!GetPM()->SaveWorkspace(lpszPathName))
        return FALSE;
    if (pGui != nullptr)
        pGui->AfterWorkSpaceSave();
    return TRUE;
}

BOOL CGpDocument::SaveModified()
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    // The same veto applies before the framework's save-changes prompt.
    if (pGui != nullptr && !pGui->BeforeWorkSpaceSave())
        return FALSE;
    return CDocument::SaveModified();
}

void CGpDocument::TinyChange(CView* view, CObject* ctx)
{
    auto copy = std::make_unique<CGpContext>(*static_cast<CGpContext*>(ctx));
    CPersistanceManager* pPM = GetPM();
    // A change the manager sent itself is not fed back to it. The view that made the change is
    // passed as the sender, so UpdateAllViews skips it.
    if (copy->m_pSender != pPM)
        pPM->TinyChange(copy.get());
    UpdateAllViews(view, 0, copy.get());
}

int CGpDocument::TinyCommit(CView* view, CObject* ctx)
{
    (void)view;
    auto copy = std::make_unique<CGpContext>(*static_cast<CGpContext*>(ctx));
    CPersistanceManager* pPM = GetPM();
    // A commit the manager sent itself counts as done without asking it.
    if (copy->m_pSender == pPM)
        return 1;
    return pPM->TinyCommit(copy.get());
}

void CGpDocument::TinyRollback(CView* view, CObject* ctx)
{
    auto copy = std::make_unique<CGpContext>(*static_cast<CGpContext*>(ctx));
    CPersistanceManager* pPM = GetPM();
    if (copy->m_pSender != pPM)
        pPM->TinyRollback();
    // Whatever type the context came with, views receive it as a value change.
    copy->m_nChangeType = CGpContext::ctValue;
    UpdateAllViews(view, 0, copy.get());
}

void CGpDocument::CtxEnter(const CGpContext& ctx)
{
    auto copy = std::make_unique<CGpContext>(ctx);
    CPersistanceManager* pPM = GetPM();
    if (copy->m_pSender != pPM)
        pPM->CtxEnter(*copy);
    // When the sender is a view, that view is skipped; any other sender casts to null and all
    // views are updated.
    UpdateAllViews(dynamic_cast<CView*>(copy->m_pSender), 0, copy.get());
}
