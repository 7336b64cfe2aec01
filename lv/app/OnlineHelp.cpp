// Online help.
#include "lv/app/OnlineHelp.h"

#include <filesystem>

#include <QDesktopServices>
#include <QUrl>

#include "afxui/CWinApp.h"
#include "hollix/Localizer.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "win32/PathUtil.h"

COnlineHelp* COnlineHelp::GetInstance()
{
    static COnlineHelp help;
    return &help;
}

void COnlineHelp::Init(const CString& programFolder)
{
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
    m_strHelpFile = folder + CString::Formatted(u"%s.chm", CLocalizer::GetEditionName());
}

bool COnlineHelp::Open()
{
    if (!m_strHelpFile.IsEmpty() && PathExists(m_strHelpFile) &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_strHelpFile.ToUtf8()))))
        return true;
    AfxMessageBox(AppText(u"Online-Hilfe konnte nicht gefunden werden!") + u"\n" +
                      CString::Formatted(AppText(u"Es ist keine Hilfedatei installiert (%s)."), m_strHelpFile),
                  MB_OK | MB_ICONERROR);
    return false;
}
