// Processes, command lines and paths of the common runtime.
#include "hollix/ProcessUtil.h"

#include <cerrno>
#include <filesystem>
#include <signal.h>
#include <unistd.h>

#include "win32/PathUtil.h"

namespace fs = std::filesystem;

BOOL IsProcessRunning(DWORD pid)
{
    if (pid == 0)
        return FALSE;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return TRUE;
    return errno == EPERM ? TRUE : FALSE;
}

CString _GetModuleFileNameEx(DWORD pid)
{
    std::error_code ec;
    fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
    if (ec)
        return CString();
    return CString::FromUtf8(exe.string());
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
        int skip = a.Left(2) == u"--" ? 2 : (a.Left(1) == u"/" || a.Left(1) == u"-") ? 1 : 0;
        CString body = a.Mid(skip);
        if (body.GetLength() > name.GetLength() && body[name.GetLength()] == u'=' &&
            body.Left(name.GetLength()).CompareNoCase(name) == 0) {
            value = body.Mid(name.GetLength() + 1);
            return true;
        }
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
    fs::path p = fs::absolute(fs::path(MapWindowsPath(path).ToUtf8()), ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return CString::FromUtf8(s);
}

CString CFilePath::GetFileName(const CString& path)
{
    return PathFileNameOf(path);
}

bool CFilePath::IsEqual(const CString& a, const CString& b)
{
    return CPath::Normalized(a).CompareNoCase(CPath::Normalized(b)) == 0;
}
