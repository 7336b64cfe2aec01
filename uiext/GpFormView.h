// Form views whose controls are bound to named fields: CGpFormView (the binding through a CGpTarget),
// CzanFormView (a caption and the edit commands on the focused control) and CzanNoView (the placeholder shown
// where no form applies).
#pragma once

#include <memory>

#include "afxui/CFont.h"
#include "afxui/CFormView.h"
#include "framework/GpTarget.h"

class CGpContext;
class QPixmap;

class CGpFormView : public CFormView
{
    DECLARE_DYNCREATE(CGpFormView)
public:
    CGpFormView();
    explicit CGpFormView(UINT nIDTemplate);
    ~CGpFormView() override;

    void Reload(const CGpContext& ctx);
    void Reload();
    void ReInit();
    virtual void SetReadOnly(int bReadOnly);
    virtual int IsReadOnly() const;
    CGpTarget& GetTarget() { return m_Target; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The help id base of a form template, 0 when its controls get none.
    static DWORD HelpIdBase(UINT nIDTemplate);

protected:
    DECLARE_MESSAGE_MAP()
    CGpTarget m_Target;
};

class CzanFormView : public CGpFormView
{
    DECLARE_DYNCREATE(CzanFormView)
public:
    CzanFormView();
    explicit CzanFormView(UINT nIDTemplate);
    ~CzanFormView() override;

    void SetCaption(const CString& caption) { m_strCaption = caption; }
    const CString& GetCaption() const { return m_strCaption; }
    void OnDraw(CDC* pDC) override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();
    void OnUpdateEditCopyCut(CCmdUI* pCmdUI);
    void OnUpdateEditPaste(CCmdUI* pCmdUI);
    void OnUpdateEditUndo(CCmdUI* pCmdUI);

    CFont m_CaptionFont;
    CString m_strCaption;
};

class CzanNoView : public CzanFormView
{
    DECLARE_DYNCREATE(CzanNoView)
public:
    CzanNoView();
    ~CzanNoView() override;

    void DoDataExchange(CDataExchange* pDX) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    // How often the picture was made (once per view).
    int GetPictureLoads() const { return m_nPictureLoads; }
    CSize GetTileSize() const { return m_sizeTile; }

protected:
    DECLARE_MESSAGE_MAP()
    std::unique_ptr<QPixmap> m_pPicture;
    CSize m_sizeTile;
    int m_nPictureLoads = 0;
};
