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

COnlineHelp* COnlineHelp::GetInstance()
{
    static COnlineHelp help;
    return &help;
}

void COnlineHelp::Init(const CString& programFolder, CWnd* pMainWnd)
{
    if (m_pView == nullptr && pMainWnd != nullptr && pMainWnd->GetSafeHwnd() != nullptr) {
        auto* view = new CCHMView;
        if (!view->Create(pMainWnd, u"KestraneHelp", WS_CHILD, CRect(0, 0, 0, 0))) {
            delete view;
            return;
        }
        view->SetDestroyedCallback([this]() { m_pView = nullptr; });
        m_pView = view;
    }
    CString folder = programFolder + u"Help/";
    if (IsVersion(u"ZanvikLV"))
        folder = CLocalizer::instance()->GetLocalizedFile(folder, 0);
    else
        folder = folder + CLocalizer::GetVersionName() + u"/";
    m_strHelpFolder = folder;
    // Each alias file gets its own path; the folder text is never extended by a found name.
    m_aliasFiles.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.ToUtf8()), ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".ali" || name.substr(name.size() - 4) == ".ALI"))
            m_aliasFiles.push_back(folder + CString::FromUtf8(name));
    }
    std::sort(m_aliasFiles.begin(), m_aliasFiles.end());
    if (m_pView != nullptr && m_pView->GetModuleCount() == 0)
        for (const CString& alias : m_aliasFiles) {
            auto module = std::make_unique<CHelpModule>();
            if (module->LoadModule(alias))
                m_pView->InsertModule(module.release());
        }
    m_strHelpFile = folder + CString::Formatted(u"%s.chm", CLocalizer::GetEditionName());
}

bool COnlineHelp::Open()
{
    if (!m_strHelpFile.IsEmpty() && PathExists(m_strHelpFile)) {
        if (m_pView == nullptr) {
            // No main window (yet): a view of its own, which lives as long as the process.
            static CCHMView* standalone = new CCHMView;
            if (standalone->ShowHelp(m_strHelpFile))
                return true;
        } else if (m_pView->ShowHelp(m_strHelpFile)) {
            return true;
        }
    }
    AfxMessageBox(AppText(u"Online-Hilfe konnte nicht gefunden werden!") + u"\n" +
                      CString::Formatted(AppText(u"Es ist keine Hilfedatei installiert (%s)."), m_strHelpFile),
                  MB_OK | MB_ICONERROR);
    return false;
}

bool COnlineHelp::ShowContext(DWORD helpId)
{
    if (m_pView != nullptr && m_pView->ShowContext(helpId, m_strHelpFile))
        return true;
    AfxMessageBox(AppText(u"Online-Hilfe konnte nicht gefunden werden!") +
                      (m_pView ? CString(u"\n") + m_pView->GetLastError() : CString()),
                  MB_OK | MB_ICONERROR);
    return false;
}
