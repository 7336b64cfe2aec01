// Dialog helpers of the common runtime: the dialog base that remembers its placement, translation of a dialog's
// texts with its help ids, the visibility test of a window's title bar, program icons, the about box and the
// revision text it shows.
#pragma once

#include "afx/AfxGeom.h"
#include "afx/CString.h"
#include "afxui/CDialog.h"

class CTranslationModule;

namespace DialogEx {
// Translates the dialog's caption and the texts of its controls and gives the controls their help ids.
BOOL OnInitDialog(CWnd* pDlg, DWORD dwHelpBase, CTranslationModule* pModule);
// Gives each child control the help id base + its control id (read back with GetHelpID).
void SetChildsHelpIDs(CWnd* pWnd, DWORD dwHelpBase);
// Gives the window itself a help id: the topic of every control inside it that has none of its own (a form's base,
// a view that is no form).
void SetHelpID(CWnd* pWnd, DWORD dwHelpId);
DWORD GetHelpID(CWnd* pControl);
// The help id of the control that has the keyboard focus, or of the nearest window around it that has one; 0 when
// none has.
DWORD GetFocusHelpID();
} // namespace DialogEx

namespace persistenWnd {
// Whether the strip of a window's title bar (its top 20 pixels) lies at least partly on a screen.
bool IsTitleBarVisible(const RECT& rect);
} // namespace persistenWnd

// Sets the window's icon from the icon file when it exists, else from the desktop's icon theme.
void LoadIcons(CWnd* pWnd, HINSTANCE hInstance, LPCTSTR lpszName, const CString& iconFile);

// Reads the revision file ("Version=...", "Revision=...", "Date=..." lines); without one the program's own
// version. Returns 1.
int GetRevisionText(const CString& programPath, const CString& revisionFile, CString& text, CString& extra1,
                    CString& extra2);

// A window's place ("x,y") kept under HKEY_CURRENT_USER in the key and value given; a stored place whose title
// bar would lie off every screen is not taken. false when nothing was restored or stored.
bool RestoreWndPosition(CWnd* pWnd, const CString& key, const CString& valueName);
bool StoreWndPosition(CWnd* pWnd, const CString& key, const CString& valueName);

class CDialogExt : public CDialog
{
    DECLARE_DYNAMIC(CDialogExt)
public:
    CDialogExt();
    explicit CDialogExt(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialogExt() override;

    // The dialog's placement is kept under HKEY_CURRENT_USER in the key and value given.
    void SetRegistryPath(const CString& key, const CString& valueName);
    BOOL OnInitDialog() override;
    void OnDestroy() override;

protected:
    DECLARE_MESSAGE_MAP()
    CString m_strRegKey;
    CString m_strRegValue;
};

class CDynAboutBox : public CDialogExt
{
    DECLARE_DYNAMIC(CDynAboutBox)
public:
    explicit CDynAboutBox(CWnd* pParentWnd = nullptr);
    ~CDynAboutBox() override;

    void SetText(const CString& text, int nFlags);
    void SetBitmapFile(const CString& path) { m_strBitmap = path; }
    CString GetText() const { return m_strText; }
    BOOL OnInitDialog() override;

private:
    CString m_strText;
    CString m_strBitmap;
};
