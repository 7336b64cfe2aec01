// CGuiManager: the process-wide context and the routing of bound-control edits.
#include "framework/GuiManager.h"

#include "afx/AfxException.h"
#include "afx/AfxGeom.h"
#include "afxui/CCreateContext.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CSplitterWnd.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "exchange/model/ZanExchangeParams.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "framework/GpTarget.h"
#include "framework/PardellAfx.h"
#include "framework/PersistanceManager.h"
#include "win32/QtString.h"

namespace {
// Loading the window library gives the managers the application's message box.
struct MessageBoxRegistration
{
    // A namespace-scope object whose constructor runs during this file's static initialisation,
    // replacing any handler set before it.
    MessageBoxRegistration()
    {
        PardellSetMessageBox([](const CString& text, UINT type) { return AfxMessageBox(text, type); });
    }
} g_messageBoxRegistration;

// Null when the main window is not a frame or has no active view.
CView* MainActiveView()
{
    CWnd* pMain = AfxGetMainWnd();
    auto* pFrame = dynamic_cast<CFrameWnd*>(pMain);
    return pFrame ? pFrame->GetActiveView() : nullptr;
}
}  // namespace

IMPLEMENT_DYNCREATE(CGuiManager, CCmdTarget)

BEGIN_MESSAGE_MAP(CGuiManager, CCmdTarget)
END_MESSAGE_MAP()

CGuiManager::CGuiManager()
{
    // Only one manager lives at a time: a new one deletes the previous instance, clearing
    // s_pInstance first so the old destructor leaves it alone.
    if (s_pInstance != nullptr) {
        CGuiManager* pOld = s_pInstance;
        s_pInstance = nullptr;
        delete pOld;
    }
    m_Ctx.Reset();
    m_WorkCtx.Reset();
    m_SavedCtx.Reset();
    s_pInstance = this;
}

CGuiManager::~CGuiManager()
{
    // Nothing uses the GUI manager once it is gone: the instance is cleared so that controls fall silent.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // The targets are not deleted, only the slots are dropped.
    m_Targets.clear();
}

int CGuiManager::Init() { return 1; }
void CGuiManager::Reset() { m_nSavedInUse = 0; }
void CGuiManager::AfterChange(const CGpContext& ctx) { (void)ctx; }
void CGuiManager::ShowModifiedStatus() {}
void CGuiManager::ShowErrorStatus(int, long) {}
void CGuiManager::BeforeCtxChange() {}
void CGuiManager::ViewsForContext() {}

int CGuiManager::OnCreateClient(CFrameWnd* frame, CCreateContext* ctx)
{
    (void)frame;
    (void)ctx;
    return 1;
}

// Without an override, exchange is unsupported: each of these returns 0, which ExchangeFunc passes
// back.
int CGuiManager::Export(CzanExchangeParams*, CzanExchangeData**) { return 0; }
int CGuiManager::Import(CzanExchangeParams*, CzanExchangeData*) { return 0; }
int CGuiManager::ExportInfo(CzanExchangeParams*, CArray<CzanExchangeInfoData>&) { return 0; }
int CGuiManager::ImportInfo(CzanExchangeParams*, CArray<CzanExchangeInfoData>&) { return 0; }

CGpTarget& CGuiManager::CheckedTarget(int handle) const
{
    // Unlike GetGpTarget, an out-of-range or forgotten handle throws an invalid-argument
    // exception, which reaches the callers of every edit path below.
    if (handle < 0 || handle >= static_cast<int>(m_Targets.size()) || m_Targets[static_cast<size_t>(handle)] == nullptr)
        AfxThrowInvalidArgException();
    return *m_Targets[static_cast<size_t>(handle)];
}

CGpTarget* CGuiManager::GetGpTarget(int handle) const
{
    // A forgotten handle gives null, as does one out of range.
    if (handle < 0 || handle >= static_cast<int>(m_Targets.size()))
        return nullptr;
    return m_Targets[static_cast<size_t>(handle)];
}

int CGuiManager::RegisterGpTarget(CGpTarget* target)
{
    // Handles are indices that are never reused; a forgotten target leaves a null slot behind.
    m_Targets.push_back(target);
    return static_cast<int>(m_Targets.size()) - 1;
}

void CGuiManager::ForgetGpTarget(int handle, CGpTarget* target)
{
    // Only the target registered in the slot can clear it.
    if (handle >= 0 && handle < static_cast<int>(m_Targets.size()) && m_Targets[static_cast<size_t>(handle)] == target)
        m_Targets[static_cast<size_t>(handle)] = nullptr;
}

CGpDocument* CGuiManager::TryAsView(CObject* obj)
{
    if (obj == nullptr || !obj->IsKindOf(RUNTIME_CLASS(CView)))
        return nullptr;
    CDocument* pDoc = static_cast<CView*>(obj)->GetDocument();
    if (pDoc == nullptr || !pDoc->IsKindOf(RUNTIME_CLASS(CGpDocument)))
        return nullptr;
    return static_cast<CGpDocument*>(pDoc);
}

// ---- edits ----

void CGuiManager::TinyChange(CGpGuiObject* gui)
{
    if (gui == nullptr)
        return;
    // The document hears of the edit first, then the field's other controls are updated through
    // the target.
    TinyChange(gui->GetGpTargetHandle(), gui->GetCachedValue());
    if (CGpTarget* pTarget = GetGpTarget(gui->GetGpTargetHandle()))
        pTarget->OnDataChangeInternal(gui);
}

void CGuiManager::TinyChange(int target, const COleVariant& value)
{
    // The value goes into the shared context as a ctValue change; the field name stays as the
    // context has it, for example from CtxEnterFld.
    m_Ctx.m_varValue = value;
    m_Ctx.m_nChangeType = CGpContext::ctValue;
    CGpTarget& t = CheckedTarget(target);
    m_Ctx.m_pSender = t.GetTargetObject();
    if (CGpDocument* pDoc = TryAsView(m_Ctx.m_pSender))
        pDoc->TinyChange(static_cast<CView*>(m_Ctx.m_pSender), &m_Ctx);
}

int CGuiManager::TinyCommit(CGpGuiObject* gui)
{
    if (gui == nullptr)
        return 1;
    // The field and value come from the control; the handle overload then sets the change type and
    // the sender.
    m_Ctx.m_strFieldName = gui->GetFieldName();
    m_Ctx.m_varValue = gui->GetCachedValue();
    return TinyCommit(gui->GetGpTargetHandle());
}

int CGuiManager::TinyCommit(int target)
{
    m_Ctx.m_nChangeType = CGpContext::ctCommit;
    CGpTarget& t = CheckedTarget(target);
    m_Ctx.m_pSender = t.GetTargetObject();
    CGpDocument* pDoc = TryAsView(m_Ctx.m_pSender);
    // A target that is not a view of a CGpDocument accepts every commit.
    if (pDoc == nullptr)
        return 1;
    return pDoc->TinyCommit(static_cast<CView*>(m_Ctx.m_pSender), &m_Ctx);
}

void CGuiManager::TinyRollback(CGpGuiObject* gui)
{
    if (gui == nullptr)
        return;
    // The rollback carries m_varEditStart, the value recorded by CtxEnterFld or CommitLastEdit.
    m_Ctx.m_varValue = m_varEditStart;
    m_Ctx.m_nChangeType = CGpContext::ctRollback;
    CGpTarget& t = CheckedTarget(gui->GetGpTargetHandle());
    CObject* pObject = t.GetTargetObject();
    if (CGpDocument* pDoc = TryAsView(pObject))
        pDoc->TinyRollback(static_cast<CView*>(pObject), &m_Ctx);
}

int CGuiManager::CommitLastEdit()
{
    CWnd* pFocus = CWnd::GetFocus();
    // A focused bound control with a pending change commits it, forced, and a refusal returns 0 so
    // that closing or saving stops; without such a control, the active view's persistence manager
    // commits the current context.
    if (pFocus != nullptr && pFocus->IsKindOf(RUNTIME_CLASS(CGpGuiObject))) {
        auto* gui = static_cast<CGpGuiObject*>(pFocus);
        if (gui->IsDataChanged()) {
            m_varEditStart = gui->GetCachedValue();
            if (!gui->TinyCommit(1))
                return 0;
        }
        return 1;
    }
    if (CGpDocument* pDoc = TryAsView(MainActiveView()))
        pDoc->GetPM()->TinyCommit(&m_Ctx);
    return 1;
}

int CGuiManager::BeforeWorkSpaceClose() { return CommitLastEdit(); }
int CGuiManager::BeforeWorkSpaceSave() { return CommitLastEdit(); }

void CGuiManager::AfterWorkSpaceSave()
{
    CView* pView = MainActiveView();
    CDocument* pDoc = pView ? pView->GetDocument() : nullptr;
    if (pDoc == nullptr)
        return;
    // Both the document's modified flag and its persistence manager's flag are cleared.
    pDoc->SetModifiedFlag(FALSE);
    if (pDoc->IsKindOf(RUNTIME_CLASS(CGpDocument)))
        static_cast<CGpDocument*>(pDoc)->GetPM()->SetModified(0);
}

void CGuiManager::StartPreview(CString text)
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain == nullptr)
        return;
    // The current title is kept so that EndPreview can put it back.
    pMain->GetWindowText(m_strPreviewTitle);
    pMain->SetWindowText(text);
}

void CGuiManager::EndPreview()
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain != nullptr)
        pMain->SetWindowText(m_strPreviewTitle);
    m_strPreviewTitle.Empty();
}

// ---- contexts ----

void CGuiManager::ContextChanged(int now)
{
    // A nonzero now handles the change at once; otherwise it is posted to the main window as
    // WM_GP_CTXCHANGE, falling back to at once when there is no window or the post fails.
    if (now) {
        OnCtxChange();
        return;
    }
    CWnd* pMain = AfxGetMainWnd();
    if (pMain != nullptr && pMain->m_hWnd != nullptr && pMain->PostMessage(WM_GP_CTXCHANGE, 0, 0))
        return;
    OnCtxChange();
}

void CGuiManager::CtxEnter(const CStringArray& names, const CStringArray& ids, CObject* sender, int now)
{
    // Without IDs, only the first name is entered as a new root, posted and with no sender; with
    // no names at all, an exception is thrown.
    if (ids.GetSize() == 0) {
        if (names.GetSize() == 0)
            AfxThrowInvalidArgException();
        CtxEnter(names[0], nullptr, 0);
        return;
    }
    CGpContext copy(m_Ctx);
    // Nothing is announced when ChangeCtx finds no change.
    if (!copy.ChangeCtx(names, ids))
        return;
    BeforeCtxChange();
    m_Ctx = copy;
    m_Ctx.m_strFieldName.Empty();
    m_Ctx.m_varValue.Clear();
    m_Ctx.m_nAux = 0;
    m_Ctx.m_nActiveDepth = -1;
    m_Ctx.m_pSender = sender;
    m_Ctx.m_nChangeType = CGpContext::ctLevels;
    ContextChanged(now);
}

void CGuiManager::CtxEnterFld(const CString& field, const COleVariant& value, CGpTarget& target, int level)
{
    m_WorkCtx = m_Ctx;
    bool bSwitched = false;
    // Entering a field of a target with its own IDs switches to that target's context, saving the
    // current one only once; a field of another target afterwards switches back to the saved one.
    // Either switch counts as a context change.
    if (target.IsAutoContext()) {
        if (!m_nSavedInUse) {
            m_SavedCtx = m_Ctx;
            m_nSavedInUse = 1;
        }
        m_WorkCtx.ChangeCtx(target.m_ContextNames, target.m_ContextIDs);
        m_WorkCtx.m_pSender = target.GetTargetObject();
        bSwitched = true;
    } else if (m_nSavedInUse) {
        m_nSavedInUse = 0;
        m_WorkCtx.ChangeCtx(m_SavedCtx.m_Names, m_SavedCtx.m_IDs);
        m_WorkCtx.m_pSender = m_SavedCtx.m_pSender;
        bSwitched = true;
    }
    m_WorkCtx.m_nChangeType = CGpContext::ctFieldEnter;
    m_WorkCtx.m_strFieldName = field;
    m_WorkCtx.m_varValue = value;
    m_WorkCtx.m_nActiveDepth = level;
    // Recorded as the value TinyRollback restores.
    m_varEditStart = value;
    if (bSwitched) {
        BeforeCtxChange();
    } else {
        m_WorkCtx.ResetChanges();
        // Without a switch, only the field part changes, marked by a changed-name level one past
        // the last level; with 3 levels, that is 3.
        m_WorkCtx.m_nChangedNameLevel = static_cast<int>(m_WorkCtx.m_Names.GetSize());
    }
    m_Ctx = m_WorkCtx;
    // Entering a field is always handled at once, never posted.
    OnCtxChange();
}

void CGuiManager::CtxEnterFld(CGpGuiObject* gui)
{
    if (gui == nullptr)
        return;
    CGpTarget& t = CheckedTarget(gui->GetGpTargetHandle());
    // The value is read from the control at entry, not taken from its cache.
    CtxEnterFld(gui->GetFieldName(), gui->GetData(), t, gui->GetContextLevel());
}

void CGuiManager::CtxRestoreSaved() { m_Ctx = m_SavedCtx; }

void CGuiManager::OnCtxChange()
{
    int type = m_Ctx.m_nChangeType;
    // Root, levels and refresh changes become the saved context, which CtxRestoreSaved and
    // CtxEnter by name and ID go back to.
    if (type == CGpContext::ctRoot || type == CGpContext::ctLevels || type == CGpContext::ctRefresh)
        m_SavedCtx = m_Ctx;
    // The document comes from the sender: a view's document, a document itself, or a persistence
    // manager's document; with none, nobody is told.
    CObject* pSender = m_Ctx.m_pSender;
    CGpDocument* pDoc = TryAsView(pSender);
    if (pDoc == nullptr && pSender != nullptr && pSender->IsKindOf(RUNTIME_CLASS(CGpDocument)))
        pDoc = static_cast<CGpDocument*>(pSender);
    if (pDoc == nullptr && pSender != nullptr && pSender->IsKindOf(RUNTIME_CLASS(CPersistanceManager)))
        pDoc = static_cast<CPersistanceManager*>(pSender)->GetDocument();
    if (pDoc == nullptr)
        return;
    pDoc->CtxEnter(m_Ctx);
}

void CGuiManager::Refresh(CObject* sender, int dropLevels)
{
    if (sender != nullptr)
        m_Ctx.m_pSender = sender;
    for (int i = 0; i < dropLevels; ++i)
        m_Ctx.Rem();
    // After each Rem, the changed-name level becomes the index of the last remaining level; 3
    // levels give 2.
    m_Ctx.m_nChangedNameLevel = static_cast<int>(m_Ctx.m_Names.GetSize()) - 1;
    m_Ctx.m_nChangeType = CGpContext::ctRefresh;
    OnCtxChange();
}

// ---- views ----

CView* CGuiManager::CreateView(CDocument* doc, CRuntimeClass* cls, DWORD style, CWnd* parent, UINT id)
{
    // Returns null for a missing class, a failed creation or a failed Create; the view becomes a
    // child of the given parent, or of the main window, with an empty rectangle.
    if (cls == nullptr)
        return nullptr;
    auto* pView = AfxCreateObjectAs<CView>(cls);
    if (pView == nullptr)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = doc ? doc->GetDocTemplate() : nullptr;
    context.m_pNewViewClass = cls;
    CWnd* pParent = parent ? parent : AfxGetMainWnd();
    if (!pView->Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 0, 0), pParent, id, &context))
        return nullptr;
    return pView;
}

CView* CGuiManager::CreateView(CView** slot, CDocument* doc, CRuntimeClass* cls, DWORD style, CWnd* parent, UINT id)
{
    // A filled slot is returned as it is, so each slot gets one view; only this overload calls
    // OnInitialUpdate on a new view.
    if (slot != nullptr && *slot != nullptr)
        return *slot;
    CView* pView = CreateView(doc, cls, style, parent, id);
    if (slot != nullptr)
        *slot = pView;
    if (pView != nullptr)
        pView->OnInitialUpdate();
    return pView;
}

void CGuiManager::ChangeSplitterPane(CSplitterWnd* splitter, int row, int col, CWnd* wnd, int destroyOld)
{
    if (splitter == nullptr || wnd == nullptr)
        return;
    CWnd* pOld = splitter->GetPane(row, col);
    // If the same window is already in the pane, nothing changes.
    if (pOld != nullptr && pOld->m_hWnd == wnd->m_hWnd)
        return;
    if (pOld != nullptr) {
        if (destroyOld) {
            splitter->DeleteView(row, col);
        } else {
            // The view waits hidden in the frame (before the frame is the main window, in the splitter's frame).
            pOld->ShowWindow(SW_HIDE);
            // Before a main window with a handle exists, the old view is parked under the
            // splitter's top-level parent.
            CWnd* park = AfxGetMainWnd();
            if (park == nullptr || park->m_hWnd == nullptr)
                park = splitter->GetTopLevelParent();
            pOld->SetParent(park);
            // The parked view gives up its pane id.
            pOld->SetDlgCtrlID(static_cast<int>(AFX_IDW_PANE_LAST));
        }
    }
    // The new window takes the pane's id before it joins the splitter, and the layout is
    // recalculated before it is shown.
    wnd->SetDlgCtrlID(splitter->IdFromRowCol(row, col));
    wnd->SetParent(splitter);
    splitter->RecalcLayout();
    wnd->ShowWindow(SW_SHOW);
}
