// CLVApp: the application object of the program. Its start-up loads the runtime libraries, chooses the
// edition, sets language, registry key and profile, creates the GUI manager, keeps to one running instance
// unless the user insists, registers the document template and the LV file type, opens the LV named on the
// command line (or a new one) and shows the main window under the edition's title. Its shutdown removes the
// remembered process id and frees the GUI manager.
#pragma once

#include <memory>
#include <vector>

#include "afxui/CWinApp.h"
#include "hollix/DllModule.h"
#include "lv/app/InstanceCheck.h"

class CLVGuiManager;
class CLvAppShell;

class CLVApp : public CWinApp
{
    DECLARE_DYNAMIC(CLVApp)
public:
    CLVApp();
    ~CLVApp() override;

    // The program's arguments (without the program name), read by start-up.
    void SetArguments(const std::vector<CString>& args) { m_args = args; }
    const std::vector<CString>& GetArguments() const { return m_args; }

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString GetModuleString(DllModule::EGetType kind) const;
    CString GetProgramFolder() const;
    CString GetRegistryKey() const;
    void SetAppName(const CString& name);
    CLVGuiManager* GetGuiManager() const { return m_pGuiManager; }

    CString GetPrintLayoutsPath(BOOL bLocalised);
    CString GetDefaultPrintLayoutsPath(BOOL bLocalised);
    BOOL IsDefaultPrintLayoutsPath(const CString& folder);
    CString GetDefaultHeadLogoFile();
    CString GetHeadLogoFile(BOOL bRelative, const CString& override = CString());

    // The file named on the command line, empty when none.
    static CString FileFromArguments(const std::vector<CString>& args);

protected:
    DECLARE_MESSAGE_MAP()
    void OnAppAbout();
    void OnFileOpenLV();
    // F1: the help, at the topic of the focused control where the alias files name one.
    void OnHelp();
    // Hilfe › Hilfethemen: the help from its start page.
    void OnHelpFinder();
    void MigratePrintLayoutsSetting();

    CLVGuiManager* m_pGuiManager = nullptr;
    CDllModule m_Module;
    std::vector<CString> m_args;
    CInstanceLock m_Lock;
    std::unique_ptr<CLvAppShell> m_pShell;
    bool m_bStarted = false;
};

CLVApp* GetLVApp();
