// The help view: help files shown in the program's help window.
#include "hollix/ui/CHMView.h"

#include <unistd.h>

#include <filesystem>

#include <QUrl>

#include "afx/AfxFileSafe.h"
#include "hollix/ChmFile.h"
#include "hollix/HelpChild.h"
#include "hollix/HelpCache.h"
#include "hollix/Translation.h"
#include "hollix/Unzipper.h"
#include "hollix/ui/HelpWindow.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CCHMView, CWnd)

CCHMView::CCHMView() = default;

CCHMView::~CCHMView() = default;

BOOL CCHMView::Create(CWnd* pParentWnd, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, UINT nID)
{
    // WS_CHILD is added to whatever style is passed, so the view always sits inside pParentWnd.
    return CWnd::Create(nullptr, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CCHMView::PostNcDestroy()
{
    // The view is made with new and goes with its window; whoever keeps it is told first.
    if (m_destroyed)
        m_destroyed();
    // The callback runs while the object still exists. Nothing of the view may be touched after
    // this delete.
    delete this;
}

void CCHMView::InsertModule(CHelpModule* pModule)
{
    // Null pointers are dropped. Modules keep their insertion order, which is the order FindTopic
    // asks them in, so the earliest module wins an id that several know.
    if (pModule != nullptr)
        m_modules.emplace_back(pModule);
}

namespace {

bool IsHtmlName(const CString& name)
{
    CString lower = name;
    lower.MakeLower();
    // A suffix test that ignores case: "Topic.HTML" passes and "a.htmx" does not.
    return lower.Right(4) == u".htm" || lower.Right(5) == u".html";
}

// The start page among a help file's names: the one the file names, else "index.htm(l)", else the first page.
CString StartPageAmong(const std::vector<CString>& names, const CString& named)
{
    CString first;
    // The named topic is matched without regard to case but returned in the file's own spelling.
    // Failing that, an index page beats any earlier HTML page, else the first HTML name wins.
    // Example: {"a.txt", "b.htm", "Index.html"} gives "Index.html"; without it, "b.htm"; with no
    // HTML name, empty.
    for (const CString& name : names) {
        if (!named.IsEmpty() && name.CompareNoCase(named) == 0)
            return name;
    }
    for (const CString& name : names) {
        if (name.CompareNoCase(u"index.htm") == 0 || name.CompareNoCase(u"index.html") == 0)
            return name;
        if (first.IsEmpty() && IsHtmlName(name))
            first = name;
    }
    return first;
}

// What the cache must hold for the file as it is now: its path, time and size.
std::string HelpSourceStamp(const CString& file)
{
    std::error_code ec;
    const std::filesystem::path path(file.ToUtf8());
    // Errors are swallowed through ec, so an unreadable file still yields a stamp. A rewrite that
    // changes the time or size changes the string, so the cache's old unpack no longer counts for
    // this file.
    const auto time = std::filesystem::last_write_time(path, ec);
    const auto size = std::filesystem::file_size(path, ec);
    return path.string() + "\n" + std::to_string(time.time_since_epoch().count()) + "\n" + std::to_string(size) + "\n";
}

// A page named relative to a folder of pages stays in that folder.
bool IsPlainRelativePage(const CString& page)
{
    // A leading '/', any backslash and any ':' (drive letters, URL schemes) are refused before the
    // parts are examined.
    if (page.IsEmpty() || page[0] == u'/' || page.Find(u'\\') >= 0 || page.Find(u':') >= 0)
        return false;
    const std::string text = page.ToUtf8();
    size_t start = 0;
    // Each '/'-separated part must be non-empty and not "..". "help/a.htm" passes, while
    // "a/../b.htm", "a//b.htm" and "a/" fail.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part.empty() || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

CString CCHMView::UnpackedPage(const CString& file, const CString& page)
{
    // Read in a child process: a file that makes the help libraries crash ends only the child, and is refused.
    const HelpChildAnswer answer = RunHelpChild([this, &file, &page](CString& text) {
        text = UnpackedPageHere(file, page);
        if (!text.IsEmpty())
            return true;
        text = m_strError;
        return false;
    });
    if (answer.answered && answer.ok)
        return answer.text;
    // An answered failure already carries the full message. An unanswered one (the child died) has
    // only the cause, which is wrapped to name the file.
    m_strError = answer.answered ? answer.text
                                 : CString::Formatted(TranslateText(u"Die Hilfedatei %s kann nicht gelesen werden: %s"),
                                                      file, answer.text);
    return CString();
}

CString CCHMView::UnpackedPageHere(const CString& file, const CString& page)
{
    const auto unreadable = [this, &file](const CString& why) {
        m_strError = CString::Formatted(TranslateText(u"Die Hilfedatei %s kann nicht gelesen werden: %s"), file, why);
        return CString();
    };
    const auto pageMissing = [this, &file](const CString& name) {
        m_strError = CString::Formatted(TranslateText(u"Die Seite %s fehlt in der Hilfedatei %s."), name, file);
        return CString();
    };
    std::string head;
    // The first bytes pick the format, not the extension. A failed read leaves head empty, which
    // ends in the last branch.
    if (const int fd = AfxOpenRegularFile(file.ToUtf8()); fd >= 0) {
        head.resize(4);
        const ssize_t got = ::read(fd, head.data(), head.size());
        head.resize(got > 0 ? static_cast<size_t>(got) : 0);
        ::close(fd);
    } else {
        return unreadable(AfxFileErrorText(errno, AfxFileAccess::Read));
    }
    CHelpCache cache;
    if (!cache.Open()) {
        m_strError = cache.GetLastError();
        return CString();
    }
    const std::string stamp = HelpSourceStamp(file);
    // Empty means the cache holds no unpack for this stamp. Extraction then happens below, only
    // after the requested page is known to be in the file.
    CString folder = cache.Fresh(file, stamp);
    CString name;
    if (CChmFile::HasSignature(head)) {
        CChmFile chm;
        if (!chm.Open(file))
            return unreadable(chm.GetLastError());
        if (page.IsEmpty()) {
            name = StartPageAmong(chm.GetFiles(), chm.GetDefaultTopic());
            if (name.IsEmpty())
                return unreadable(TranslateText(u"Sie enthält keine HTML-Seite."));
        } else {
            // The loop does not stop at a match, so among entries that differ only in case the
            // last one wins.
            for (const CString& held : chm.GetFiles())
                if (held.CompareNoCase(page) == 0)
                    name = held;
            if (name.IsEmpty())
                return pageMissing(page);
        }
        if (folder.IsEmpty()) {
            folder = cache.Fill(file, stamp, [&chm](const CString& into, CString& why) {
                if (chm.Extract(into))
                    return true;
                why = chm.GetLastError();
                return false;
            });
            if (folder.IsEmpty())
                return unreadable(cache.GetLastError());
        }
    } else if (head.size() >= 2 && head[0] == 'P' && head[1] == 'K') {
        // A zip help file is bounded as a compiled one: its size, its entries and what it unpacks to.
        std::error_code ec;
        // On an error, file_size returns the largest unsigned value, so a file whose size cannot
        // be read is refused as too large.
        if (std::filesystem::file_size(std::filesystem::path(file.ToUtf8()), ec) > CChmFile::kMaxFileBytes)
            return unreadable(TranslateText(u"Die Datei ist größer als 1 GB."));
        CUnzipper zip;
        zip.SetLimits(CChmFile::kMaxEntries, CChmFile::kMaxEntryBytes, CChmFile::kMaxTotalBytes);
        if (!zip.OpenZip(file))
            return unreadable(zip.GetLastError());
        if (page.IsEmpty()) {
            std::vector<CString> names;
            // Folders are left out. A zip names no default topic, so an index page, else the first
            // HTML entry in archive order, is the start page.
            for (const UZ_FileInfo& e : zip.GetFileList())
                if (!e.bFolder)
                    names.push_back(e.strName);
            name = StartPageAmong(names, CString());
            if (name.IsEmpty())
                return unreadable(TranslateText(u"Sie enthält keine HTML-Seite."));
        } else {
            CString key = page;
            // ShowHelp hands over '/'-separated names; the entry is looked up with '\\' and its
            // stored name is kept.
            key.Replace(u'/', u'\\');
            UZ_FileInfo info;
            if (!zip.GotoFile(key) || !zip.GetFileInfo(info) || info.bFolder)
                return pageMissing(page);
            name = info.strName;
        }
        if (folder.IsEmpty()) {
            folder = cache.Fill(file, stamp, [&zip](const CString& into, CString& why) {
                if (zip.Unzip(into))
                    return true;
                why = zip.GetLastError();
                return false;
            });
            if (folder.IsEmpty())
                return unreadable(cache.GetLastError());
        }
    } else {
        return unreadable(TranslateText(u"Sie ist weder eine kompilierte HTML-Hilfe (CHM) noch ein ZIP-Archiv."));
    }
    // The entry name becomes a path under the folder: "/c/h" and "sub\\a.htm" give
    // "/c/h/sub/a.htm".
    name.Replace(u'\\', u'/');
    return folder + u"/" + name;
}

BOOL CCHMView::ShowHelp(const CString& helpFile, const CString& page)
{
    m_strError.Empty();
    const CString file = MapWindowsPath(helpFile);
    CString target = page;
    CString anchor;
    // "guide.htm#setup" splits into "guide.htm" and "setup". "#setup" leaves the target empty, so
    // the start page is shown at that anchor.
    if (const int hash = target.Find(u'#'); hash >= 0) {
        anchor = target.Mid(hash + 1);
        target = target.Left(hash);
    }
    target.Replace(u'\\', u'/');
    target.TrimLeft(u'/');
    if (!PathExists(file)) {
        m_strError = CString::Formatted(TranslateText(u"Die Hilfedatei %s ist nicht vorhanden."), helpFile);
        return FALSE;
    }
    CString local;
    if (IsHtmlName(file) && !PathIsFolder(file)) {
        // Pages in a folder: the help file is the start page and a topic lies beside it.
        local = target.IsEmpty() ? file : PathJoin(PathFolderOf(file), target);
        // A named topic must be a plain relative path to an existing file, so it cannot reach
        // outside the start page's folder.
        if (!target.IsEmpty() && (!IsPlainRelativePage(target) || !PathExists(local) || PathIsFolder(local))) {
            m_strError = CString::Formatted(TranslateText(u"Die Seite %s fehlt in der Hilfedatei %s."), target, helpFile);
            return FALSE;
        }
    } else {
        local = UnpackedPage(file, target);
        if (local.IsEmpty())
            return FALSE;
    }
    CString shown = local;
    if (!anchor.IsEmpty()) {
        QUrl url = QUrl::fromLocalFile(ToQString(local));
        url.setFragment(ToQString(anchor));
        // Only with an anchor does the shown value become an encoded file URL; otherwise it stays
        // a plain path.
        shown = FromQString(url.toString(QUrl::FullyEncoded));
    }
    CString why;
    if (!CHelpWindow::Show(shown, &why)) {
        m_strError = CString::Formatted(TranslateText(u"Die Hilfe kann nicht angezeigt werden: %s"), why);
        return FALSE;
    }
    // This is set only on success, so a failed call leaves the previous page reported.
    m_strShown = shown;
    return TRUE;
}

bool CCHMView::FindTopic(DWORD helpId, const CString& defaultHelpFile, CString& helpFile, CString& page) const
{
    std::vector<DWORD> ids;
    if (helpId != 0)
        ids.push_back(helpId);
    // Example: 0x00120045 is tried, then 0x00120000. An id whose lower 16 bits are zero is tried
    // once, and id 0 is never looked up.
    if (const DWORD base = helpId & 0xFFFF0000u; base != 0 && base != helpId)
        ids.push_back(base);
    // The ids form the outer loop, so the exact id in any module beats the base id in the first
    // module.
    for (const DWORD id : ids) {
        for (const auto& module : m_modules) {
            CString file;
            if (!module->FindTopic(id, file, page))
                continue;
            // The module's file is taken relative to the module's own folder; an empty one means
            // the caller's default.
            helpFile = file.IsEmpty() ? defaultHelpFile : PathJoin(PathFolderOf(module->GetPath()), file);
            return true;
        }
    }
    return false;
}

BOOL CCHMView::ShowContext(DWORD helpId, const CString& defaultHelpFile)
{
    CString file;
    CString page;
    if (FindTopic(helpId, defaultHelpFile, file, page))
        return ShowHelp(file, page);
    m_strError = CString::Formatted(TranslateText(u"Zu diesem Thema (%lu) gibt es keine Hilfe."),
                                    static_cast<unsigned long>(helpId));
    return FALSE;
}
