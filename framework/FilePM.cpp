// CFilePM: the file behind a persistence manager.
#include "framework/FilePM.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "win32/PromptService.h"

#include "framework/FwReport.h"
#include "framework/PardellAfx.h"

namespace fs = std::filesystem;

namespace {

fs::path Fs(const CString& s) { return fs::path(s.ToUtf8()); }
CString FromFs(const fs::path& p)
{
    return AfxFileNameToString(p.string());
}

const char* const kPrivatePrefix = "tenvaro-doc-";

fs::path TempBase()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// A process named by its id and start time (the id alone may have been given to a new process).
std::string ProcessStamp(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::string();
    // The start time is the 22nd field; the 2nd (the program's name) may hold blanks, so count after ")".
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::string();
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && (rest >> field); ++i) {
    }
    return std::to_string(pid) + " " + field;
}

// A folder only this user can enter, made exclusively under the system's temporary folder. Its name says which
// process made it (id and start time), so that a later run can remove it when that process was killed; the name
// is there from the moment the folder is.
CString MakePrivateFolder()
{
    static const bool cleaned = (CFilePM::RemoveStaleTemporaries(), true);
    (void)cleaned;
    // This process's stamp, read once (per process: a child made by fork has an id of its own).
    static long stampPid = 0;
    static std::string ownStamp;
    if (stampPid != static_cast<long>(getpid())) {
        stampPid = static_cast<long>(getpid());
        ownStamp = ProcessStamp(stampPid);
    }
    std::string stamp = ownStamp;
    std::replace(stamp.begin(), stamp.end(), ' ', '-');
    std::string tmpl = (TempBase() / (std::string(kPrivatePrefix) + stamp + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return CString();
    return CString::FromUtf8(tmpl);
}

bool SameFile(const CString& a, const CString& b)
{
    std::error_code ec;
    fs::path pa = fs::weakly_canonical(Fs(a), ec);
    if (ec)
        pa = Fs(a);
    fs::path pb = fs::weakly_canonical(Fs(b), ec);
    if (ec)
        pb = Fs(b);
    if (pa == pb)
        return true;
    return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec);
}

}  // namespace

IMPLEMENT_DYNCREATE(CFilePM, CPersistanceManager)

void CFilePM::RemoveStaleTemporaries()
{
    std::error_code ec;
    for (fs::directory_iterator it(TempBase(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (dir.filename().string().rfind(kPrivatePrefix, 0) != 0)
            continue;
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        // "<pid>-<start time>-XXXXXX" after the prefix; folders not named so are left alone.
        const std::string rest = dir.filename().string().substr(std::strlen(kPrivatePrefix));
        const std::size_t dash = rest.find('-');
        const std::size_t dash2 = dash == std::string::npos ? dash : rest.find('-', dash + 1);
        if (dash2 == std::string::npos || dash == 0)
            continue;
        const long pid = std::atol(rest.substr(0, dash).c_str());
        const std::string stamp = rest.substr(0, dash) + " " + rest.substr(dash + 1, dash2 - dash - 1);
        if (pid <= 0 || ProcessStamp(pid) == stamp)
            continue;  // its process still runs
        std::error_code e2;
        fs::remove_all(dir, e2);
    }
}

CString CFilePM::WriteFailureText(const CString& path, int err)
{
    const fs::path p = Fs(path);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    CString text;
    if (!fs::is_directory(folder, ec))
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkann nicht gespeichert werden: Der Ordner '%s' existiert nicht."),
                    path, FromFs(folder));
    else if (fs::is_directory(p, ec))
        text.Format(PardellTranslate(u"'%s'\nist ein Ordner, keine Datei, und kann nicht überschrieben werden."), path);
    else if (err != ENOSPC && err != EDQUOT && access(folder.c_str(), W_OK) != 0)
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkann nicht gespeichert werden: Der Ordner '%s' ist "
                                     u"schreibgeschützt (es fehlt die Berechtigung, dort zu schreiben)."),
                    path, FromFs(folder));
    else if (err != ENOSPC && err != EDQUOT && fs::exists(p, ec) && access(p.c_str(), W_OK) != 0)
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nist schreibgeschützt und wird nicht überschrieben.\nBitte "
                                     u"speichern Sie unter einem anderen Namen."),
                    path);
    else if (err == ELOOP && !AfxSideFileLink(path.ToUtf8()).empty())
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkann nicht gespeichert werden: %s"), path,
                    AfxPlantedLinkText(AfxSideFileLink(path.ToUtf8())));
    else if (err != 0)
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkann nicht gespeichert werden: %s"), path,
                    AfxFileErrorText(err));
    else
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkonnte nicht überschrieben werden."), path);
    return text;
}

bool CFilePM::UsePrivateCopy(const CString& why)
{
    const CString folder = MakePrivateFolder();
    if (folder.IsEmpty())
        return false;
    const CString copy = folder + u"/" + m_strFileName;
    if (!CopyFileTo(copy)) {
        std::error_code ec;
        fs::remove_all(Fs(folder), ec);
        return false;
    }
    m_strCopyOf = GetFullPath();
    m_strCopyOfWhy = why;
    m_strTempFolder = folder;
    m_strWorkDir = folder + u"/";
    m_nTemporary = 1;
    return true;
}

CFilePM::CFilePM() = default;

CFilePM::~CFilePM() { CFilePM::CloseWorkspace(); }

void CFilePM::SetWorkDir(const CString& dir) { m_strWorkDir = dir + u"/"; }

void CFilePM::SetPath(const CString& path)
{
    fs::path p = Fs(path);
    m_strFileName = FromFs(p.filename());
    fs::path folder = p.parent_path();
    m_strWorkDir = folder.empty() ? CString(u"./") : FromFs(folder) + u"/";
}

int CFilePM::NewWorkspace(LPCTSTR path)
{
    if (!CPersistanceManager::NewWorkspace(path))
        return 0;
    m_strCopyOf.Empty();
    m_strCopyOfWhy.Empty();
    if (path != nullptr && path[0] != 0) {
        SetPath(CString(path));
        m_nTemporary = 0;
        return 1;
    }
    // A new document: its file goes into a folder of its own that nobody else can write to, so the name
    // cannot be taken or planted by someone else; the database layer creates the file and refuses one that
    // exists.
    const CString folder = MakePrivateFolder();
    if (folder.IsEmpty()) {
        FwReportError(u"FilePM", 90, PardellTranslate(u"Es konnte keine temporäre Datei angelegt werden."));
        return 0;
    }
    m_strTempFolder = folder;
    m_strWorkDir = folder + u"/";
    static std::mt19937 rng(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
    std::error_code ec;
    do {
        m_strFileName.Format(u"~%d.tmp", static_cast<int>(rng() % 32768));
    } while (fs::exists(Fs(GetFullPath()), ec));
    m_nTemporary = 1;
    return 1;
}

int CFilePM::OpenWorkspace(LPCTSTR path)
{
    if (!CPersistanceManager::NewWorkspace(path))
        return 0;
    m_strCopyOf.Empty();
    m_strCopyOfWhy.Empty();
    if (path == nullptr || path[0] == 0)
        return 1;
    std::error_code ec;
    if (!fs::is_regular_file(Fs(CString(path)), ec)) {
        CString text;
        if (fs::is_directory(Fs(CString(path)), ec))
            text.Format(PardellTranslate(u"'%s'\nist ein Ordner, keine Datei."), CString(path));
        else
            text.Format(PardellTranslate(u"Die Datei\n'%s'\nwurde nicht gefunden."), CString(path));
        PromptMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
    m_nTemporary = 0;
    SetPath(CString(path));
    return 1;
}

bool CFilePM::DeleteTemporary()
{
    std::error_code ec;
    fs::path file = Fs(GetFullPath());
    if (fs::exists(file, ec)) {
        fs::remove(file, ec);
        if (ec)
            return false;
        // What the database engine keeps beside its file goes with it.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            fs::path side = file;
            side += suffix;
            fs::remove(side, ec);
        }
    }
    if (!m_strTempFolder.IsEmpty()) {
        fs::remove(Fs(m_strTempFolder), ec);
        m_strTempFolder.Empty();
    }
    return true;
}

int CFilePM::CloseWorkspace()
{
    if (!CPersistanceManager::CloseWorkspace())
        return 0;
    if (m_nTemporary && !m_strFileName.IsEmpty()) {
        if (!DeleteTemporary())
            return 0;
    }
    return 1;
}

bool CFilePM::CopyFileTo(const CString& target)
{
    m_nCopyError = 0;
    const int in = AfxOpenNoFollow(GetFullPath().ToUtf8(), O_RDONLY);
    std::string bytes;
    bool read = in >= 0;
    char buf[65536];
    while (read) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        read = n > 0;
        if (read)
            bytes.append(buf, static_cast<size_t>(n));
    }
    const int readErr = errno;
    if (in >= 0)
        ::close(in);
    if (!read) {
        m_nCopyError = readErr ? readErr : EIO;
        return false;
    }
    m_nCopyError = AfxReplaceFile(target.ToUtf8(), bytes);
    return m_nCopyError == 0;
}

bool CFilePM::SwitchToCopy(const CString& path, long reportLine)
{
    // The new file is put in place before anything of the old one at that name goes.
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(Fs(path), ec));
    m_strCopyRefusal.Empty();
    if (!CopyFileTo(path)) {
        // Refused for another program that holds or writes the file there: the name is taken, another one is needed.
        PromptMessageBox(m_strCopyRefusal.IsEmpty()
                             ? WriteFailureText(path, m_nCopyError)
                             : m_strCopyRefusal + u"\n" +
                                   PardellTranslate(u"Unter diesem Namen wurde nichts gespeichert; bitte wählen Sie "
                                                    u"einen anderen Namen."),
                         MB_OK | MB_ICONERROR);
        return false;
    }
    CString oldDir = m_strWorkDir;
    CString oldName = m_strFileName;
    SetPath(path);
    if (!ReopenWorkspace()) {
        // The manager goes on with the file it had; a file this save made is not left behind as if it were
        // saved, nor what the engine began beside it (a second try would find them in its way).
        m_strWorkDir = oldDir;
        m_strFileName = oldName;
        ReopenWorkspace();
        if (!existed) {
            fs::remove(Fs(path), ec);
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                fs::remove(Fs(path + CString::FromUtf8(suffix)), ec);
        }
        return false;
    }
    return true;
}

bool CFilePM::RefuseSaveOverCopied(const CString& path)
{
    if (!m_nTemporary || m_strCopyOf.IsEmpty() || !SameFile(path, m_strCopyOf))
        return false;
    CString text;
    text.Format(PardellTranslate(u"Die Datei '%s' wurde nur zum Lesen geöffnet und wird nicht überschrieben."),
                m_strCopyOf);
    if (!m_strCopyOfWhy.IsEmpty())
        text += u"\n" + m_strCopyOfWhy;
    if (m_strCopyOfWhy.Find(u"anderen Namen") < 0)
        text += u"\n" + PardellTranslate(u"Bitte speichern Sie unter einem anderen Namen.");
    PromptMessageBox(text, MB_OK | MB_ICONERROR);
    return true;
}

int CFilePM::SaveWorkspace(LPCTSTR path)
{
    CString strPath = path ? CString(path) : CString();
    if (m_nTemporary) {
        if (strPath.IsEmpty()) {
            FwReportError(u"FilePM", 132, PardellTranslate(u"Es wurde kein Dateiname angegeben."));
            return 0;
        }
        if (RefuseSaveOverCopied(strPath))
            return 0;
        // A failed switch leaves the document on its temporary file.
        CString oldDir = m_strWorkDir;
        CString oldName = m_strFileName;
        if (!SwitchToCopy(strPath, 151))
            return 0;
        CString newDir = m_strWorkDir;
        CString newName = m_strFileName;
        m_strWorkDir = oldDir;
        m_strFileName = oldName;
        DeleteTemporary();
        m_strWorkDir = newDir;
        m_strFileName = newName;
        m_nTemporary = 0;
        m_strCopyOf.Empty();
        m_strCopyOfWhy.Empty();
        return CPersistanceManager::SaveWorkspace(path);
    }
    if (strPath.IsEmpty() || SameFile(strPath, GetFullPath()))
        return CPersistanceManager::SaveWorkspace(path);
    if (!SwitchToCopy(strPath, 203))
        return 0;
    return CPersistanceManager::SaveWorkspace(path);
}
