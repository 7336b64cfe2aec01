// The application object: main window, templates, settings, message loop and message boxes.
#include "afxui/CWinApp.h"

#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "afx/COleDateTime.h"
#include "afxui/CDocTemplate.h"
#include "afxui/CDocument.h"
#include "afxui/QtPromptHandler.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

namespace {
// Keeps the application object reachable through g_pApp, set by the constructor and cleared by its
// destructor, and owns the document templates, which the destructor deletes. Settings calls go to
// the profile functions under the key and name given to SetRegistryKey; message boxes and file
// dialogs go to CPromptService and whatever handler it has. The file commands use the first
// template only. AfxInstallInteractivePrompts installs the Qt handler, and AfxIsInteractive checks
// that it is still the one in use.
CWinApp* g_pApp = nullptr;
CQtPromptHandler* g_pInteractive = nullptr;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName != nullptr)
        m_pszAppName = lpszAppName;
    QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!exe.isEmpty())
        m_pszExeName = FromQString(QFileInfo(exe).completeBaseName());
    // Without a given name, the program file's name without its last suffix is used: "editor.exe"
    // gives "editor".
    if (m_pszAppName.IsEmpty())
        m_pszAppName = m_pszExeName;
    m_pszProfileName = m_pszAppName;
    // The most recently constructed object becomes the one AfxGetApp returns.
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    for (CDocTemplate* p : m_templates)
        delete p;
    m_templates.clear();
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
int CWinApp::Run() { return CWinThread::Run(); }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    // A null key clears the stored key.
    m_pszRegistryKey = lpszRegistryKey ? CString(lpszRegistryKey) : CString();
    if (m_pszProfileName.IsEmpty())
        m_pszProfileName = m_pszAppName;
    SetProfileRegistryKey(m_pszRegistryKey, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    return ::GetProfileString(lpszSection, lpszEntry, lpszDefault);
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    return ::GetProfileInt(lpszSection, lpszEntry, nDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    return ::WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    return ::WriteProfileInt(lpszSection, lpszEntry, nValue);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate != nullptr)
        m_templates.push_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    // A POSITION holds the template index plus one, so that nullptr marks the end; the first is 1.
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    // With three templates, position 1 gives template 0 and moves to 2; position 3 gives template
    // 2 and moves to nullptr.
    auto i = static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1;
    CDocTemplate* p = i < m_templates.size() ? m_templates[i] : nullptr;
    pos = i + 1 < m_templates.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 2)) : nullptr;
    return p;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(lpszFileName);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* p : m_templates) {
        // The first template that refuses stops the loop; later templates are not asked.
        if (!p->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* p : m_templates)
        p->CloseAllDocuments(bEndSession);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    (void)nIDPrompt;
    // The prompt id is ignored; the application name is the caption.
    return CPromptService::Instance().MessageBox(CString(lpszPrompt), m_pszAppName, nType);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    (void)nIDSTitle;
    (void)lFlags;
    CString filter;
    CString ext;
    if (pTemplate != nullptr) {
        CString name;
        pTemplate->GetDocString(name, CDocTemplate::filterName);
        pTemplate->GetDocString(ext, CDocTemplate::filterExt);
        // Template name "Text" and extension ".txt" give the filter "Text|*.txt|Alle Dateien
        // (*.*)|*.*||" and the default extension "txt"; the dot is stripped only when more follows
        // it.
        if (!name.IsEmpty() && !ext.IsEmpty())
            filter = name + u"|*" + ext + u"|";
    }
    filter += u"Alle Dateien (*.*)|*.*||";
    CString defExt = ext.GetLength() > 1 && ext[0] == u'.' ? ext.Mid(1) : ext;
    CString chosen = CPromptService::Instance().FileDialog(bOpenFileDialog != FALSE,
                                                            bOpenFileDialog ? CString(u"Öffnen")
                                                                            : CString(u"Speichern unter"),
                                                            fileName, filter, defExt);
    // An empty answer counts as cancelled, and fileName keeps its value.
    if (chosen.IsEmpty())
        return FALSE;
    fileName = chosen;
    return TRUE;
}

void CWinApp::OnFileNew()
{
    if (m_templates.empty())
        return;
    m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, 0, 0, TRUE, m_templates.empty() ? nullptr : m_templates.front()))
        return;
    OpenDocumentFile(name);
}

void CWinApp::OnAppExit()
{
    // Posted: the command comes from a menu (or a key of it) that is still handling its event, and closing the
    // main window destroys that menu; the close runs once the menu is done with it.
    if (m_pMainWnd != nullptr)
        m_pMainWnd->PostMessage(WM_CLOSE);
    else
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd()
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetMainWnd() : nullptr;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    return AfxMessageBox(CString(lpszText), nType, nIDHelp);
}

int AfxMessageBox(const CString& strText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* pApp = AfxGetApp())
        return pApp->DoMessageBox(strText, nType, nIDHelp);
    // Without an application object the box has no caption.
    return CPromptService::Instance().MessageBox(strText, CString(), nType);
}

void AfxInstallInteractivePrompts()
{
    // The handler is created once, kept for the rest of the run and installed again on each call.
    if (g_pInteractive == nullptr)
        g_pInteractive = new CQtPromptHandler;
    CPromptService::Instance().SetHandler(g_pInteractive);
}

void AfxUseProgramLocale()
{
    // One translator an application object: it goes with the object that owns it.
    static QPointer<QTranslator> german;
    // The QPointer becomes null when the application object deletes its child translator, so a new
    // application object gets a new one. A translator that fails to load stays, uninstalled, and
    // is not tried again.
    if (german.isNull() && QCoreApplication::instance() != nullptr) {
        german = new QTranslator(QCoreApplication::instance());
        if (german->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(german);
    }
    // The default locale follows the user's locale name, whether the German Qt translations loaded
    // or not.
    QLocale::setDefault(QLocale(ToQString(AfxGetUserLocaleName())));
}

bool AfxIsInteractive()
{
    // True only while the Qt handler is the installed one; any other handler set later makes it
    // false.
    return g_pInteractive != nullptr && CPromptService::Instance().GetHandler() == g_pInteractive;
}
