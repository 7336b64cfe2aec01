// What the persistence managers call of the window side: the GUI manager's instance, the contexts they enter, the
// exchange callbacks, the document's manager, and the message box. Defined in Pardell so that the managers link
// without the window library PardellUi; a program without windows has no GUI manager and no document, and its
// message boxes go to the prompt service.
#include "framework/GuiManager.h"

#include "afx/AfxException.h"
#include "exchange/model/ZanExchangeParams.h"
#include "framework/GpDocument.h"
#include "framework/PardellAfx.h"
#include "framework/PersistanceManager.h"
#include "win32/PromptService.h"

// Null until a CGuiManager is constructed; its constructor sets this and its destructor clears it.
CGuiManager* CGuiManager::s_pInstance = nullptr;

CGuiManager* CGuiManager::GetInstance() { return s_pInstance; }
int CGuiManager::IsActiv() { return s_pInstance != nullptr ? 1 : 0; }

// Always starts a new root context of one level with an empty ID, calling BeforeCtxChange without
// checking whether anything changed.
void CGuiManager::CtxEnter(const CString& name, CObject* sender, int now)
{
    BeforeCtxChange();
    m_Ctx.Reset();
    m_Ctx.Add(name, CString());
    m_Ctx.m_nChangeType = CGpContext::ctRoot;
    m_Ctx.m_nChangedNameLevel = 0;
    m_Ctx.m_nChangedIDLevel = 0;
    m_Ctx.m_nActiveDepth = -1;
    m_Ctx.m_pSender = sender;
    ContextChanged(now);
}

void CGuiManager::CtxEnter(const CString& name, const CString& id, CObject* sender, int now)
{
    // A context saved when a field of a target with its own IDs was entered is restored before the
    // new level is entered.
    if (m_nSavedInUse) {
        m_Ctx = m_SavedCtx;
        m_nSavedInUse = 0;
    }
    // The field, value and depth of the last edit are cleared, so they are not carried into the
    // new context.
    m_Ctx.ResetChanges();
    m_Ctx.m_strFieldName.Empty();
    m_Ctx.m_varValue.Clear();
    m_Ctx.m_nActiveDepth = -1;
    m_Ctx.m_nAux = 0;
    CGpContext copy(m_Ctx);
    copy.CtxEnter(name, id);
    // The level is entered on a copy; if neither a name nor an ID level changed, nothing is
    // announced and BeforeCtxChange is not called.
    if (copy.m_nChangedNameLevel == -1 && copy.m_nChangedIDLevel == -1)
        return;
    BeforeCtxChange();
    m_Ctx = copy;
    m_Ctx.m_nActiveDepth = -1;
    m_Ctx.m_pSender = sender;
    m_Ctx.m_nChangeType = CGpContext::ctLevels;
    ContextChanged(now);
}

void CGuiManager::CtxEnter(const CGpContext& ctx, int now)
{
    // An equal context is ignored, and BeforeCtxChange runs only for the kinds that move levels.
    if (m_Ctx == ctx)
        return;
    int type = ctx.m_nChangeType;
    if (type == CGpContext::ctRoot || type == CGpContext::ctLevels || type == CGpContext::ctRefresh)
        BeforeCtxChange();
    // The other members are taken over only when ChangeCtx reports a change, but the change is
    // announced either way.
    if (m_Ctx.ChangeCtx(ctx.m_Names, ctx.m_IDs)) {
        m_Ctx.m_strFieldName = ctx.m_strFieldName;
        m_Ctx.m_varValue = ctx.m_varValue;
        m_Ctx.m_nAux = ctx.m_nAux;
        m_Ctx.m_pSender = ctx.m_pSender;
        m_Ctx.m_nChangeType = ctx.m_nChangeType;
        m_Ctx.m_nActiveDepth = ctx.m_nActiveDepth;
    }
    ContextChanged(now);
}

int CGuiManager::ExchangeFunc(CzanExchangeParams* params, CzanExchangeData** data)
{
    CGuiManager* pGui = GetInstance();
    if (pGui == nullptr || params == nullptr)
        return 0;
    // Direction 0 exports and 1 imports; an import passes on the data the caller points to, or
    // null.
    switch (params->Direction) {
    case 0: return pGui->Export(params, data);
    case 1: return pGui->Import(params, data ? *data : nullptr);
    default: return 0;
    }
}

int CGuiManager::ExchangeInfoFunc(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info)
{
    CGuiManager* pGui = GetInstance();
    if (pGui == nullptr || params == nullptr)
        return 0;
    return params->Direction == 0 ? pGui->ExportInfo(params, info) : pGui->ImportInfo(params, info);
}

CPersistanceManager* CGpDocument::GetPM()
{
    // The persistence manager is created and initialised on first use; later calls return the same
    // one.
    if (m_pPM == nullptr) {
        CreatePM();
        ASSERT(m_pPM != nullptr);
        if (m_pPM != nullptr)
            m_pPM->Init(this);
    }
    return m_pPM;
}

namespace {
int (*g_pfnMessageBox)(const CString&, UINT) = nullptr;
}  // namespace

void PardellSetMessageBox(int (*messageBox)(const CString& text, UINT type)) { g_pfnMessageBox = messageBox; }

int PardellMessageBox(const CString& text, UINT type)
{
    // Without a registered handler, message boxes go to the prompt service.
    return g_pfnMessageBox ? g_pfnMessageBox(text, type) : PromptMessageBox(text, type);
}
