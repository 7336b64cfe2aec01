// Control bars of a frame: the toolbar (buttons that send commands), the status bar (panes of text) and the
// dialog bar (a row of controls made from a dialog template). A bar is placed on its frame when it is created:
// CBRS_TOP above the client area, CBRS_BOTTOM below it, the status bar at the bottom edge.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "afxui/CWnd.h"

class CFrameWnd;
class QWidget;

inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0040;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | 0x0200 | 0x0100;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | 0x0200 | 0x0100;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_STRETCH = 0x0800;

// One button of a toolbar resource: its command, its prompt and icon (an icon-theme name such as "document-open";
// the desktop's theme gives the picture, Qt's standard icons stand in where it has none). nID 0 is a separator.
// The prompt is the tooltip, or, as a command's prompt string, "status text\ntooltip": the status bar shows the
// text before the line break while the mouse is over the button (CBRS_FLYBY), the tooltip the rest.
struct AFX_TOOLBUTTON
{
    UINT nID = 0;
    CString strTip;
    CString strIcon;
};

// Registers the buttons of a toolbar resource id (what LoadToolBar loads).
void AfxRegisterToolBar(UINT nIDResource, const std::vector<AFX_TOOLBUTTON>& buttons);
const std::vector<AFX_TOOLBUTTON>* AfxFindToolBar(UINT nIDResource);

class CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }
    // Commands of the bar's controls go to the frame that owns it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The idle update: asks the command routing of pTarget for the state of the bar's commands and shows it
    // (a command nobody handles is shown disabled when bDisableIfNoHndler is set). The frame calls it for its
    // bars while the program waits for input.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
    // Every bar that exists now (the frame picks its own).
    static const std::vector<CControlBar*>& AllBars();

protected:
    // Places the bar's widget on the parent frame by the bar style.
    void DockOnFrame(CWnd* pParentWnd);
    DWORD m_dwDockStyle = 0;
    DWORD m_dwBarStyle = 0;
};

class CToolBar : public CControlBar
{
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  CRect rcBorders = CRect(0, 0, 0, 0), UINT nID = AFX_IDW_TOOLBAR);
    BOOL LoadToolBar(UINT nIDResource);
    // The commands of the buttons, separators as 0.
    std::vector<UINT> GetButtonIDs() const;
    // Enables each button and shows it pressed as the update handlers of its command ask (a button whose command
    // is checked becomes a toggle button).
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    UINT GetResourceID() const { return m_nIDResource; }

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    UINT m_nIDResource = 0;
};

class CStatusBar : public CControlBar
{
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT nIDFind) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    // The pane's rectangle in the bar's client coordinates (empty before the bar is laid out).
    void GetItemRect(int nIndex, LPRECT lpRect) const;

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    void ApplyPane(int nIndex);

    struct Pane
    {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxWidth = 0;
        CString strText;
        QWidget* pLabel = nullptr;
    };
    std::vector<Pane> m_panes;
};

class CDialogBar : public CControlBar
{
    DECLARE_DYNAMIC(CDialogBar)
public:
    CDialogBar();
    ~CDialogBar() override;

    virtual BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    // Enables or disables each control of the bar by the state of the command its id names.
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
};
