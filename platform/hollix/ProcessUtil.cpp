// Processes, command lines and paths of the common runtime.
#include "hollix/ProcessUtil.h"

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "afx/AfxFileName.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"

namespace fs = std::filesystem;

BOOL IsProcessRunning(DWORD pid)
{
    // A pid of 0 would make kill address the caller's process group, so it is rejected first.
    if (pid == 0)
        return FALSE;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return TRUE;
    // Signal 0 only checks the process; EPERM means it exists but belongs to another user.
    return errno == EPERM ? TRUE : FALSE;
}

CString _GetModuleFileNameEx(DWORD pid)
{
    std::error_code ec;
    // An empty result when the process is gone or its exe link cannot be read.
    fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
    if (ec)
        return CString();
    return AfxFileNameToString(exe.string());
}

BOOL IsWin9x()
{
    return FALSE;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

bool GetArgumentFromCmdLine(const std::vector<CString>& args, const CString& name, CString& value)
{
    value.Empty();
    for (size_t i = 0; i < args.size(); ++i) {
        CString a = args[i];
        // Accepts "--", "/" or "-" prefixes, and a bare "name=value" too (skip 0). Names compare
        // case-insensitively and the first match wins.
        int skip = a.Left(2) == u"--" ? 2 : (a.Left(1) == u"/" || a.Left(1) == u"-") ? 1 : 0;
        CString body = a.Mid(skip);
        if (body.GetLength() > name.GetLength() && body[name.GetLength()] == u'=' &&
            body.Left(name.GetLength()).CompareNoCase(name) == 0) {
            value = body.Mid(name.GetLength() + 1);
            return true;
        }
        // A switch without '=' takes the next argument as its value; as the last argument it still
        // returns true, with an empty value.
        if (skip > 0 && body.CompareNoCase(name) == 0) {
            if (i + 1 < args.size())
                value = args[i + 1];
            return true;
        }
    }
    return false;
}

CString CPath::Normalized(const CString& path)
{
    std::error_code ec;
    // Made absolute against the working directory and lexically normalized, without resolving
    // symlinks.
    fs::path p = fs::absolute(fs::path(MapWindowsPath(path).ToUtf8()), ec).lexically_normal();
    std::string s = p.string();
    // Trailing slashes go, but a lone "/" stays.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return AfxFileNameToString(s);
}

CString CFilePath::GetFileName(const CString& path)
{
    return PathFileNameOf(path);
}

bool CFilePath::IsEqual(const CString& a, const CString& b)
{
    return CPath::Normalized(a).CompareNoCase(CPath::Normalized(b)) == 0;
}

bool CheckSwitchInCmdLine(const std::vector<CString>& args, const CString& name)
{
    for (const CString& a : args) {
        const int skip = a.Left(2) == u"--" ? 2 : (a.Left(1) == u"/" || a.Left(1) == u"-") ? 1 : 0;
        // Only the exact switch counts; "-name=value" does not.
        if (skip > 0 && a.Mid(skip).CompareNoCase(name) == 0)
            return true;
    }
    return false;
}

bool AsksForUsage(const std::vector<CString>& args)
{
    for (const CString& a : args)
        if (a == u"--help" || a == u"-h" || a == u"/?" || a == u"-?" || a.CompareNoCase(u"/help") == 0)
            return true;
    return false;
}

CString UnknownSwitch(const std::vector<CString>& args, const std::vector<CString>& known,
                      const std::vector<CString>& withValue)
{
    const auto listed = [](const std::vector<CString>& names, const CString& name) {
        for (const CString& n : names)
            if (n.CompareNoCase(name) == 0)
                return true;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const CString& a = args[i];
        const int skip = a.Left(2) == u"--" ? 2 : (a.Left(1) == u"/" || a.Left(1) == u"-") ? 1 : 0;
        // Plain arguments and a bare "-", "--" or "/" are not switches.
        if (skip == 0 || a.GetLength() == skip)
            continue;
        // A "/..." argument that contains another '/' or names an existing path counts as a path,
        // not a switch.
        if (a[0] == u'/' && (a.Find(u'/', 1) >= 0 || PathExists(a)))
            continue; // a path
        const CString body = a.Mid(skip);
        const int eq = body.Find(u'=');
        const CString name = eq < 0 ? body : body.Left(eq);
        if (!listed(known, name))
            return a;
        // A listed value switch without '=' uses up the next argument: with known and withValue
        // {"lang"}, "-lang EN -q" skips "EN" and returns "-q".
        if (eq < 0 && listed(withValue, name))
            ++i; // its value
    }
    return CString();
}

namespace {

// Splits parameters at blanks; double quotes group a part with blanks.
QStringList SplitParams(const CString& params)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < params.GetLength(); ++i) {
        const char16_t c = params[i];
        // Quotes toggle grouping and are dropped; any marks a quoted empty part, so `a "b c" ""`
        // gives a, b c and an empty part.
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            // Repeated blanks produce no empty parts.
            if (any || !cur.isEmpty())
                out << cur;
            cur.clear();
            any = false;
        } else {
            cur += QChar(c);
        }
    }
    if (any || !cur.isEmpty())
        out << cur;
    return out;
}

} // namespace

bool LaunchAppAndWait(void* /*owner*/, const CString& file, const CString& params, int /*showFlags*/,
                      int /*waitFlags*/, DWORD stepMs)
{
    const CString mapped = MapWindowsPath(file);
    const std::string native = mapped.ToUtf8();
    std::error_code ec;
    if (!fs::exists(fs::path(native), ec))
        return false;
    QString program;
    QStringList arguments;
    // An executable regular file runs directly with the split params; anything else is opened
    // through xdg-open, and params are dropped.
    if (::access(native.c_str(), X_OK) == 0 && fs::is_regular_file(fs::path(native), ec)) {
        program = ToQString(mapped);
        arguments = SplitParams(params);
    } else {
        program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (program.isEmpty())
            return false;
        arguments << ToQString(mapped);
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    // A stepMs of 0 gives 1000 ms steps; the loop ends when the process finishes or is no longer
    // running.
    const int step = stepMs > 0 ? static_cast<int>(stepMs) : 1000;
    while (!process.waitForFinished(step)) {
        if (process.state() == QProcess::NotRunning)
            break;
    }
    // true on a normal exit, whatever the exit code was.
    return process.exitStatus() == QProcess::NormalExit;
}

bool IsModuleRunning(const CString& programPath)
{
    const CString wanted = CPath::Normalized(programPath);
    std::error_code ec;
    // Only numeric /proc entries are processes. Each exe link is compared case-sensitively with
    // the normalized path, and unreadable links are skipped.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const CString exe = _GetModuleFileNameEx(static_cast<DWORD>(std::stoul(name)));
        if (!exe.IsEmpty() && exe.Compare(wanted) == 0)
            return true;
    }
    return false;
}

bool RebootWindows()
{
    return false;
}

CFindFiles::CFindFiles(const CString& folder, const CString& pattern)
{
    std::error_code ec;
    const fs::path dir(MapWindowsPath(folder).ToUtf8());
    // A directory error ends the scan, keeping the files found so far. The full paths are sorted
    // so Next returns them in a fixed order.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const CString name = AfxFileNameToString(it->path().filename().string());
        if (Match(name, pattern))
            m_files.push_back(AfxFileNameToString(it->path().string()));
    }
    std::sort(m_files.begin(), m_files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
}

bool CFindFiles::Next(CString& path)
{
    // Each file is returned once; there is no way to start over.
    if (m_nNext >= m_files.size())
        return false;
    path = m_files[m_nNext++];
    return true;
}

// Case-insensitive: "*.t?t" against "a.txt" first fails at '.', then backtracks so '*' takes "a",
// and the rest match one by one.
bool CFindFiles::Match(const CString& name, const CString& pattern)
{
    CString n = name;
    CString p = pattern;
    n.MakeLower();
    p.MakeLower();
    // Wildcard match with backtracking over the last "*".
    int i = 0, j = 0, star = -1, mark = 0;
    while (i < n.GetLength()) {
        if (j < p.GetLength() && (p[j] == u'?' || p[j] == n[i])) {
            ++i;
            ++j;
        } else if (j < p.GetLength() && p[j] == u'*') {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // Trailing '*' characters match an empty rest.
    while (j < p.GetLength() && p[j] == u'*')
        ++j;
    return j == p.GetLength();
}

CString CFilePath::operator-(const CDirPath& folder) const
{
    const fs::path file(CPath::Normalized(m_strPath).ToUtf8());
    const fs::path dir(CPath::Normalized(folder.GetPath()).ToUtf8());
    // Both paths are normalized first: "/a/b/c.txt" minus "/a" gives "b\c.txt", and a file outside
    // the folder gives ".." steps.
    CString rel = AfxFileNameToString(file.lexically_relative(dir).string());
    rel.Replace(u"/", u"\\");
    return rel;
}

zanLibraryFilesManager* zanLibraryFilesManager::instance()
{
    static zanLibraryFilesManager manager;
    return &manager;
}

void zanLibraryFilesManager::AddFolder(const CString& folder)
{
    m_folders.push_back(folder);
}

void zanLibraryFilesManager::ClearFolders()
{
    m_folders.clear();
}

CString zanLibraryFilesManager::getFile(const CString& name) const
{
    // A name with any separator is returned unchanged. Otherwise the folders are searched in
    // order; if none holds it, the name is joined to the first folder, or returned as is when
    // there are no folders.
    if (name.Find(u'\\') >= 0 || name.Find(u'/') >= 0)
        return name;
    for (const CString& folder : m_folders) {
        const CString found = FindFileNoCase(MapWindowsPath(folder), name);
        if (!found.IsEmpty())
            return found;
    }
    return m_folders.empty() ? name : PathJoin(MapWindowsPath(m_folders.front()), name);
}

bool zanLibraryFilesManager::accessFile(const CString& path) const
{
    const std::string native = MapWindowsPath(path).ToUtf8();
    std::error_code ec;
    // Requires a regular file that the process can read.
    return fs::is_regular_file(fs::path(native), ec) && ::access(native.c_str(), R_OK) == 0;
}
