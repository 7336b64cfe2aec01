// CWinApp: the application object with its main window, document templates, command
// handlers for new and open, the profile settings ("Software\<company>\<product>\<section>" in the registry
// store) and the message loop; AfxGetApp, AfxGetMainWnd and AfxMessageBox.
#pragma once

#include <vector>

#include "afx/AfxCollBase.h"
#include "afx/CString.h"
#include "afxui/CCmdTarget.h"
#include "afxui/CWinThread.h"
#include "afxui/CWnd.h"

class CDocTemplate;
class CDocument;

class CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Name of the application (the profile's product); defaults to the program's file name.
    CString m_pszAppName;
    CString m_pszExeName;
    // Set by SetRegistryKey: the company under "Software".
    CString m_pszRegistryKey;
    CString m_pszProfileName;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;

    // Settings
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);

    // Documents
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);

    // Commands
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

protected:
    DECLARE_MESSAGE_MAP()
    std::vector<CDocTemplate*> m_templates;
};

// The one application object (null before it is constructed).
CWinApp* AfxGetApp();
// Its main window, or null.
CWnd* AfxGetMainWnd();
// A message box through the prompt service; the caption is the application's title.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(const CString& strText, UINT nType = MB_OK, UINT nIDHelp = 0);
// Message boxes and file dialogs are shown on screen from now on (the default answers them headless).
void AfxInstallInteractivePrompts();
// Qt's own texts as the program's: its dialogs and standard buttons in German, as the program speaks, and the dates,
// numbers and file types they show (the file dialog's list, a date picker's names of days and months) by the user's
// locale (AfxGetUserLocaleName: TENVARO_LOCALE, de_DE unless set), not by the session's. Called once the
// application object exists.
void AfxUseProgramLocale();
bool AfxIsInteractive();
