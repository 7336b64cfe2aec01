// Online help.
#include "lv/app/OnlineHelp.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "afxui/CWinApp.h"
#include "hollix/HelpModule.h"
#include "hollix/ui/CHMView.h"
#include "hollix/Localizer.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "win32/PathUtil.h"

// There is one instance per process, made on the first call.
COnlineHelp* COnlineHelp::GetInstance()
{
    static COnlineHelp help;
    return &help;
}

void COnlineHelp::Init(const CString& programFolder, CWnd* pMainWnd)
{
    // The view is made only once, as a hidden child with no size. If its creation fails, Init
    // returns at once and leaves the folder, alias files and help file as they were.
    if (m_pView == nullptr && pMainWnd != nullptr && pMainWnd->GetSafeHwnd() != nullptr) {
        auto* view = new CCHMView;
        if (!view->Create(pMainWnd, u"KestraneHelp", WS_CHILD, CRect(0, 0, 0, 0))) {
            delete view;
            return;
        }
        // The view clears m_pView itself when its window is destroyed. After that, ShowingView
        // uses its own view, and OpenForHelpId falls back to Open.
        view->SetDestroyedCallback([this]() { m_pView = nullptr; });
        m_pView = view;
    }
    CString folder = programFolder + u"Help/";
    // One version takes the localized folder; every other version looks in a subfolder named after
    // its version.
    if (IsVersion(u"ZanvikLV"))
        folder = CLocalizer::instance()->GetLocalizedFile(folder, 0);
    else
        folder = folder + CLocalizer::GetVersionName() + u"/";
    m_strHelpFolder = folder;
    // Each alias file gets its own path; the folder text is never extended by a found name.
    m_aliasFiles.clear();
    std::error_code ec;
    // Because the error code is passed, a missing folder ends the loop quietly and the alias list
    // stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.ToUtf8()), ec)) {
        std::string name = entry.path().filename().string();
        // Only an all-lower-case or all-upper-case .ali ending counts, and the name must be longer
        // than the suffix itself.
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".ali" || name.substr(name.size() - 4) == ".ALI"))
            m_aliasFiles.push_back(folder + CString::FromUtf8(name));
    }
    // The list is sorted so the modules enter the view in name order.
    std::sort(m_aliasFiles.begin(), m_aliasFiles.end());
    // Modules are inserted only into a view that has none, so a second Init adds no duplicates. A
    // module that fails to load is freed by its unique_ptr; one that loads is released to the
    // view.
    if (m_pView != nullptr && m_pView->GetModuleCount() == 0)
        for (const CString& alias : m_aliasFiles) {
            auto module = std::make_unique<CHelpModule>();
            if (module->LoadModule(alias))
                m_pView->InsertModule(module.release());
        }
    m_strEditionName = CLocalizer::GetEditionName();
    m_strHelpFile = FindHelpFile();
}

CString COnlineHelp::FindHelpFile() const
{
    // Example: edition Foo with folder Help/ tries Help/Foo.chm, then Help/Foo/index.html. When
    // neither exists, the .chm path is returned so the not-found message names it.
    const CString compiled = m_strHelpFolder + CString::Formatted(u"%s.chm", m_strEditionName);
    if (PathExists(compiled))
        return compiled;
    // The program's own help is a folder of HTML pages, shown in the program's help window.
    const CString pages = m_strHelpFolder + m_strEditionName + u"/index.html";
    if (PathExists(pages))
        return pages;
    return compiled;
}

CCHMView* COnlineHelp::ShowingView()
{
    if (m_pView != nullptr)
        return m_pView;
    // No main window (yet): a view of its own, which lives as long as the process.
    static CCHMView* standalone = new CCHMView;
    return standalone;
}

bool COnlineHelp::Open()
{
    // Installed while the program ran, or taken away: looked for anew.
    if (!m_strHelpFolder.IsEmpty())
        m_strHelpFile = FindHelpFile();
    if (m_strHelpFile.IsEmpty() || !PathExists(m_strHelpFile)) {
        AfxMessageBox(AppText(u"Online-Hilfe konnte nicht gefunden werden!") + u"\n" +
                          CString::Formatted(AppText(u"Es ist keine Hilfedatei installiert (%s)."), m_strHelpFile),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    CCHMView* view = ShowingView();
    if (view->ShowHelp(m_strHelpFile))
        return true;
    AfxMessageBox(view->GetLastError(), MB_OK | MB_ICONERROR);
    return false;
}

bool COnlineHelp::OpenForHelpId(DWORD helpId)
{
    if (!m_strHelpFolder.IsEmpty())
        m_strHelpFile = FindHelpFile();
    CString file;
    CString page;
    // An id of 0, no view, or no topic for the id all fall back to showing the whole help.
    if (helpId == 0 || m_pView == nullptr || !m_pView->FindTopic(helpId, m_strHelpFile, file, page))
        return Open();
    if (m_pView->ShowHelp(file, page))
        return true;
    AfxMessageBox(m_pView->GetLastError(), MB_OK | MB_ICONERROR);
    return false;
}

bool COnlineHelp::ShowContext(DWORD helpId)
{
    // Without a view this always fails, and it shows the generic not-found message.
    if (m_pView != nullptr && m_pView->ShowContext(helpId, m_strHelpFile))
        return true;
    AfxMessageBox(m_pView != nullptr ? m_pView->GetLastError() : AppText(u"Online-Hilfe konnte nicht gefunden werden!"),
                  MB_OK | MB_ICONERROR);
    return false;
}
