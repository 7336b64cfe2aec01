// Message-map lookup and command dispatch of CCmdTarget; CCmdUI.
#include "afxui/CCmdTarget.h"

#include <QApplication>
#include <QCursor>

// Finds handlers in per-class message maps and calls them through the entries' thunks. OnCmdMsg
// turns a command code into a message and a notification code, looks the entry up along the
// base-map chain, and either reports the handler (when pHandlerInfo is given) or runs it. CCmdUI
// records what update handlers ask for; DoUpdate asks the target for an update handler first and,
// lacking one, enables the element only if a command handler exists.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The lone terminator makes the root map empty, and its null base-map pointer ends
    // FindMessageEntry's chain walk.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID)
{
    for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->nMessage != 0 || p->pfn != nullptr; ++p) {
            // Ranges are inclusive: an entry for 100..105 matches nID 103. A derived class's map
            // is searched first, so its entry wins over a base's.
            if (p->nMessage == nMsg && p->nCode == nCode && nID >= p->nID && nID <= p->nLastID)
                return p;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::DispatchCmdEntry(const AFX_MSGMAP_ENTRY* pEntry, UINT nID, UINT nMsg, UINT nCode, void* pExtra)
{
    AFX_MSGCALL call;
    call.message = nMsg;
    call.nID = nID;
    call.nCode = nCode;
    AFX_NOTIFY* pNotify = nullptr;
    // Here pExtra is an AFX_NOTIFY, and the thunk sees only its NMHDR; the handler's lResult is
    // copied back through pResult afterwards.
    if (nMsg == WM_NOTIFY || nMsg == WM_NOTIFY + WM_REFLECT_BASE) {
        pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        call.pExtra = pNotify ? pNotify->pNMHDR : nullptr;
    } else {
        call.pExtra = pExtra;
    }
    pEntry->pfn(this, call);
    if (pNotify && pNotify->pResult)
        *pNotify->pResult = call.lResult;
    return call.bHandled;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT nMsg = WM_COMMAND;
    UINT nWhat = static_cast<UINT>(nCode);
    // Example: MAKELONG(BN_CLICKED, WM_COMMAND) gives message WM_COMMAND and code BN_CLICKED; a
    // zero high word keeps WM_COMMAND. The update code is compared whole, as the entries store it.
    if (nCode != CN_UPDATE_COMMAND_UI) {
        UINT hi = HIWORD(static_cast<DWORD>(nCode));
        nWhat = LOWORD(static_cast<DWORD>(nCode));
        if (hi != 0)
            nMsg = hi;
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), nMsg, nWhat, nID);
    if (pEntry == nullptr)
        return FALSE;
    if (pHandlerInfo != nullptr) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pfn = pEntry->pfn;
        return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI) {
        auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
        // Cleared first so that a handler calling ContinueRouting makes this return FALSE and lets
        // the next target try.
        pCmdUI->m_bContinueRouting = FALSE;
        DispatchCmdEntry(pEntry, nID, nMsg, nWhat, pExtra);
        return !pCmdUI->m_bContinueRouting;
    }
    return DispatchCmdEntry(pEntry, nID, nMsg, nWhat, pExtra);
}

void CCmdTarget::BeginWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
void CCmdTarget::EndWaitCursor() { QApplication::restoreOverrideCursor(); }
void CCmdTarget::RestoreWaitCursor() {}

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn ? TRUE : FALSE;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) { m_nCheck = nCheck; }
void CCmdUI::SetRadio(BOOL bOn) { m_nCheck = bOn ? 1 : 0; }

void CCmdUI::SetText(LPCTSTR lpszText)
{
    m_strText = lpszText;
    m_bTextChanged = TRUE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0)
        return TRUE;
    // Cleared so an Enable call from the update handler can be told apart from no call at all.
    m_bEnableChanged = FALSE;
    BOOL bResult = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!bResult && bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // Passing info only asks whether a command handler exists; it is not run.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return bResult;
}
