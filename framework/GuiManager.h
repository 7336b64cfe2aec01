// CGuiManager: the one object per process that holds the current context, knows every form whose controls
// are bound to fields (its registered targets) and routes each edit of a bound control to the document of
// the view that holds it: change, commit, rollback. The application's GUI manager derives from it and
// overrides the hooks (context changes, saving, pane choice, previews, import and export).
//
// The class lives in the window library PardellUi. What the persistence managers call of it (the instance, the
// context entered from data, the exchange callbacks) is defined in Pardell itself (GuiLink.cpp), and the rest
// they reach through virtual functions: a program without windows (the command-line tools) links the managers
// without the window libraries and simply has no instance.
#pragma once

#include <utility>
#include <vector>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "afxui/CCmdTarget.h"
#include "afxui/CFont.h"
#include "framework/GpContext.h"

class CCreateContext;
class CDocument;
class CFrameWnd;
class CGpDocument;
class CGpGuiObject;
class CGpTarget;
class CSplitterWnd;
class CView;
class CWnd;
class CzanExchangeData;
class CzanExchangeInfoData;
class CzanExchangeParams;

// The message posted to the main window for a context change entered with now = 0; its handler calls
// CGuiManager::GetInstance()->OnCtxChange().
inline constexpr UINT WM_GP_CTXCHANGE = WM_USER + 100;

class CGuiManager : public CCmdTarget
{
    DECLARE_DYNCREATE(CGuiManager)
public:
    // The new object becomes the process-wide instance; one that existed already is deleted.
    CGuiManager();
    ~CGuiManager() override;

    static CGuiManager* GetInstance();
    static int IsActiv();

    virtual int Init();
    virtual void Reset();
    virtual void TinyChange(int target, const COleVariant& value);
    virtual void TinyChange(CGpGuiObject* gui);
    virtual int TinyCommit(int target);
    virtual int TinyCommit(CGpGuiObject* gui);
    virtual void AfterChange(const CGpContext& ctx);
    virtual void TinyRollback(CGpGuiObject* gui);
    virtual int BeforeWorkSpaceClose();
    virtual int BeforeWorkSpaceSave();
    virtual void AfterWorkSpaceSave();
    virtual void ShowModifiedStatus();
    virtual void ShowErrorStatus(int, long);
    virtual void StartPreview(CString text);
    virtual void EndPreview();
    virtual void Refresh(CObject* sender, int dropLevels);
    virtual void OnCtxChange();
    virtual void BeforeCtxChange();
    virtual void ViewsForContext();
    virtual int OnCreateClient(CFrameWnd* frame, CCreateContext* ctx);
    virtual int Export(CzanExchangeParams* params, CzanExchangeData** data);
    virtual int Import(CzanExchangeParams* params, CzanExchangeData* data);
    virtual int ExportInfo(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info);
    virtual int ImportInfo(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info);

    // Context
    CGpContext& GetCtx() { return m_Ctx; }
    CString GetTopCtxName() const { return m_Ctx.GetTopCtxName(0); }
    CString GetTopCtxID() const { return m_Ctx.GetTopCtxID(0); }
    void CtxEnter(const CString& name, CObject* sender, int now);
    void CtxEnter(const CString& name, const CString& id, CObject* sender, int now);
    void CtxEnter(const CStringArray& names, const CStringArray& ids, CObject* sender, int now);
    void CtxEnter(const CGpContext& ctx, int now);
    void CtxEnterFld(const CString& field, const COleVariant& value, CGpTarget& target, int level);
    void CtxEnterFld(CGpGuiObject* gui);
    void CtxRestoreSaved();

    // Edits and workspace
    int CommitLastEdit();
    // The commit under way is refused for a cause outside the value (the file is held by another): the control keeps
    // what was typed, so that it can be committed once the cause is gone. Taken (and cleared) by the control.
    void KeepRefusedInput() { m_bKeepRefusedInput = true; }
    bool TakeKeepRefusedInput() { return std::exchange(m_bKeepRefusedInput, false); }
    static CGpDocument* TryAsView(CObject* obj);

    // Targets and views
    int RegisterGpTarget(CGpTarget* target);
    CGpTarget* GetGpTarget(int handle) const;
    // Called by a target that is destroyed: its handle then answers as unknown (handles are never reused).
    void ForgetGpTarget(int handle, CGpTarget* target);
    CView* CreateView(CDocument* doc, CRuntimeClass* cls, DWORD style, CWnd* parent, UINT id);
    CView* CreateView(CView** slot, CDocument* doc, CRuntimeClass* cls, DWORD style, CWnd* parent, UINT id);
    void ChangeSplitterPane(CSplitterWnd* splitter, int row, int col, CWnd* wnd, int destroyOld);

    // Exchange callbacks handed to the exchange library.
    static int ExchangeFunc(CzanExchangeParams* params, CzanExchangeData** data);
    static int ExchangeInfoFunc(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info);

    const COleVariant& GetEditStartValue() const { return m_varEditStart; }
    int IsSavedCtxInUse() const { return m_nSavedInUse; }
    const CGpContext& GetSavedCtx() const { return m_SavedCtx; }

protected:
    DECLARE_MESSAGE_MAP()

    // Posts the context change to the main window, or runs it now when there is none.
    virtual void ContextChanged(int now);
    CGpTarget& CheckedTarget(int handle) const;

    CFont m_Font;
    CString m_strAux;
    int m_nAux = 0;
    CString m_strPreviewTitle;
    CGpContext m_Ctx;
    COleVariant m_varEditStart;
    CGpContext m_WorkCtx;
    CGpContext m_SavedCtx;
    int m_nSavedInUse = 0;
    std::vector<CGpTarget*> m_Targets;
    bool m_bKeepRefusedInput = false;

private:
    static CGuiManager* s_pInstance;
};
