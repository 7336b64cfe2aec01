// CLVEditView: the view of a lot, trade or title: the names of the node and its parents, the node's number,
// and a tab window with the pre-text, the post-text and, for a title, the positions grid and the surcharges.
// One instance serves the LV, another the bidder part.
#pragma once

#include "framework/GpGuiObject.h"
#include "framework/Observer.h"
#include "lv/editor/LVEditorPanes.h"
#include "uiext/GpFormView.h"

class CLVEditor;
class CzanTabWnd;
class CView;

inline constexpr UINT IDD_LVEDITVIEW = 2008;
inline constexpr UINT IDC_LOS_NAME = 1112;
inline constexpr UINT IDC_GEWERK_NAME = 1111;
inline constexpr UINT IDC_TITEL_NAME = 1122;
inline constexpr UINT IDC_ST_NUMBER = 1115;
inline constexpr UINT IDC_LOS_LABEL = 1179;
inline constexpr UINT IDC_GEWERK_LABEL = 1178;
inline constexpr UINT IDC_TITEL_LABEL = 1181;
inline constexpr UINT IDC_NUMBER_LABEL = 1182;
inline constexpr UINT IDC_SEPARATOR = 1148;

class CLVEditView : public CzanFormView, public CObserverTarget, public ILVPaneView
{
    DECLARE_DYNCREATE(CLVEditView)
public:
    CLVEditView();
    ~CLVEditView() override;

    CLVEditor* GetPreTextEditor() const { return m_pPreText; }
    CLVEditor* GetPostTextEditor() const { return m_pPostText; }
    CView* GetGrid() const { return m_pGrid; }
    CView* GetSurcharges() const { return m_pKalkZuschlag; }
    void SetSurcharges(CView* pView) { m_pKalkZuschlag = pView; }
    CzanTabWnd* GetTabs() const { return m_pTabs; }
    // The grid's mode: 1 the LV (with the current LV view), 2 the bidder part.
    int GetGridMode() const { return m_nGridMode; }
    int GetLevels() const { return m_nLevels; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void SetReadOnly(int bReadOnly) override;
    int HandleEvent(CObserverSource* source, CObserverEvent* event) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;

    // ILVPaneView
    void SetPaneSlot(int slot) override;
    void OnProjectEntered(int structureDepth, int locked) override;
    void SetReadOnlyPane(int readOnly) override;
    void SetEditSignals(int first, int second) override;
    void SetTextFont(CFont* pFont) override;
    void EndPendingInput() override;
    void CommitPendingText() override;
    int GetViewMode() const override;
    void SetViewMode(int mode) override;
    void SetGridSettings(CLVGridSettings* pSettings) override;
    int GetLeastHeight() override;
    CString GetEditedStructureNumber() const override;

    static void RegisterTemplate();

protected:
    DECLARE_MESSAGE_MAP()
    void SetLabel(UINT nID, const CString& text, BOOL bEnable);
    void ShowTab(CView* pView, const CString& text, int position, BOOL bShow);
    void ApplyNumberStyle();
    CLVEditor* MakeEditor();

    CLVEditor* m_pPreText = nullptr;
    CLVEditor* m_pPostText = nullptr;
    CFont* m_pTextFont = nullptr; // the GUI manager's, once handed over
    CView* m_pGrid = nullptr;
    CView* m_pKalkZuschlag = nullptr;
    CzanTabWnd* m_pTabs = nullptr;
    CGpEdit* m_pLosName = nullptr;
    CGpEdit* m_pGewerkName = nullptr;
    CGpEdit* m_pTitelName = nullptr;
    CGpEdit* m_pNumber = nullptr;
    int m_nLevels = 0;
    int m_nSlot = LVPANE_EDIT;
    int m_nGridMode = 1;
};
