// The help view and its help window.
#include "hollix/ui/CHMView.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>

#include "hollix/Translation.h"
#include "hollix/Unzipper.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CCHMView, CWnd)

CCHMView::CCHMView() = default;

CCHMView::~CCHMView()
{
    delete m_pBrowser;
}

BOOL CCHMView::Create(CWnd* pParentWnd, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, UINT nID)
{
    return CWnd::Create(nullptr, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CCHMView::PostNcDestroy()
{
    // The view is made with new and goes with its window; whoever keeps it is told first.
    if (m_destroyed)
        m_destroyed();
    delete this;
}

void CCHMView::InsertModule(CHelpModule* pModule)
{
    if (pModule != nullptr)
        m_modules.emplace_back(pModule);
}

namespace {

// The folder a help file is unpacked into: below the user's help cache, one per file name.
CString CacheFolderOf(const CString& helpFile)
{
    CString name = PathFileNameOf(MapWindowsPath(helpFile));
    name.Replace(u'.', u'_');
    return GetUserDataFolder(u"HelpCache") + u"/" + name;
}

// The start page of an unpacked help file: "index.htm(l)" or else the first HTML page of the archive.
CString StartPage(const CUnzipper& zip)
{
    CString first;
    for (const UZ_FileInfo& e : zip.GetFileList()) {
        CString lower = e.strName;
        lower.MakeLower();
        if (lower == u"index.htm" || lower == u"index.html")
            return e.strName;
        if (first.IsEmpty() && !e.bFolder && (lower.Right(4) == u".htm" || lower.Right(5) == u".html"))
            first = e.strName;
    }
    return first;
}

} // namespace

BOOL CCHMView::ShowHelp(const CString& helpFile, const CString& page)
{
    m_strError.Empty();
    const CString file = MapWindowsPath(helpFile);
    CUnzipper zip;
    if (!PathExists(file) || !zip.OpenZip(file)) {
        m_strError = CString(TranslateText(u"Die Hilfedatei kann nicht gelesen werden:")) + u" " + helpFile;
        return FALSE;
    }
    CString target = page;
    target.Replace(u'/', u'\\');
    CString anchor;
    if (const int hash = target.Find(u'#'); hash >= 0) {
        anchor = target.Mid(hash + 1);
        target = target.Left(hash);
    }
    if (target.IsEmpty())
        target = StartPage(zip);
    if (target.IsEmpty() || !zip.GotoFile(target)) {
        m_strError = CString(TranslateText(u"Die Seite fehlt in der Hilfedatei:")) + u" " + page;
        return FALSE;
    }
    const CString folder = CacheFolderOf(file);
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(std::filesystem::path(file.ToUtf8()), ec);
    const CString unpacked = file + CString::Formatted(u"|%lld", static_cast<long long>(stamp.time_since_epoch().count()));
    if (unpacked != m_strUnpacked) {
        // Unpacked afresh when another file or a changed one is shown.
        std::filesystem::remove_all(std::filesystem::path(folder.ToUtf8()), ec);
        if (!zip.Unzip(folder)) {
            m_strError = zip.GetLastError();
            m_strUnpacked.Empty();
            return FALSE;
        }
        m_strUnpacked = unpacked;
    }
    UZ_FileInfo info;
    zip.GetFileInfo(info);
    CString local = folder + u"/" + info.strName;
    local.Replace(u'\\', u'/');

    if (m_pBrowser == nullptr) {
        m_pBrowser = new QTextBrowser();
        m_pBrowser->setWindowFlag(Qt::Window, true);
        m_pBrowser->setOpenExternalLinks(true);
        m_pBrowser->resize(800, 600);
    }
    QUrl url = QUrl::fromLocalFile(ToQString(local));
    if (!anchor.IsEmpty())
        url.setFragment(ToQString(anchor));
    m_pBrowser->setSearchPaths({QFileInfo(ToQString(local)).absolutePath()});
    m_pBrowser->setSource(url);
    m_pBrowser->setWindowTitle(ToQString(PathFileNameOf(file)));
    m_pBrowser->show();
    m_pBrowser->raise();
    m_pBrowser->activateWindow();
    m_strShown = info.strName;
    return TRUE;
}

BOOL CCHMView::ShowContext(DWORD helpId, const CString& defaultHelpFile)
{
    for (const auto& module : m_modules) {
        CString file;
        CString page;
        if (!module->FindTopic(helpId, file, page))
            continue;
        const CString helpFile = file.IsEmpty() ? defaultHelpFile : PathJoin(PathFolderOf(module->GetPath()), file);
        return ShowHelp(helpFile, page);
    }
    m_strError = CString::Formatted(TranslateText(u"Zu diesem Thema (%lu) gibt es keine Hilfe."),
                                    static_cast<unsigned long>(helpId));
    return FALSE;
}
