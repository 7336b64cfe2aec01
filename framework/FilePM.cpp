// CFilePM: the file behind a persistence manager.
#include "framework/FilePM.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include <unistd.h>

#include "framework/FwReport.h"
#include "framework/PardellAfx.h"

namespace fs = std::filesystem;

namespace {

fs::path Fs(const CString& s) { return fs::path(s.ToUtf8()); }
CString FromFs(const fs::path& p) { return CString::FromUtf8(p.string()); }

// A folder only this user can enter, made exclusively under the system's temporary folder.
CString MakePrivateFolder()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string tmpl = (base / "tenvaro-doc-XXXXXX").string();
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
    if (path != nullptr && path[0] != 0) {
        SetPath(CString(path));
        m_nTemporary = 0;
        return 1;
    }
    // A new document: its file goes into a folder of its own that nobody else can write to, so the name
    // cannot be taken or planted by someone else; the database layer creates the file and refuses one that
    // exists.
    CString folder = MakePrivateFolder();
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
    if (path == nullptr || path[0] == 0)
        return 1;
    std::error_code ec;
    if (!fs::is_regular_file(Fs(CString(path)), ec)) {
        CString text;
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nwurde nicht gefunden."), CString(path));
        FwReportError(u"FilePM", 106, text);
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
    fs::path to = Fs(target);
    fs::path temp = to;
    temp += ".~copy";
    std::error_code ec;
    fs::copy_file(Fs(GetFullPath()), temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp, ignore);
        return false;
    }
    return true;
}

bool CFilePM::SwitchToCopy(const CString& path, long reportLine)
{
    // The new file is put in place before anything of the old one at that name goes.
    if (!CopyFileTo(path)) {
        CString text;
        text.Format(PardellTranslate(u"Die Datei\n'%s'\nkonnte nicht überschrieben werden."), path);
        FwReportError(u"FilePM", reportLine, text);
        return false;
    }
    CString oldDir = m_strWorkDir;
    CString oldName = m_strFileName;
    SetPath(path);
    if (!ReopenWorkspace()) {
        // The manager goes on with the file it had.
        m_strWorkDir = oldDir;
        m_strFileName = oldName;
        ReopenWorkspace();
        return false;
    }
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
        return CPersistanceManager::SaveWorkspace(path);
    }
    if (strPath.IsEmpty() || SameFile(strPath, GetFullPath()))
        return CPersistanceManager::SaveWorkspace(path);
    if (!SwitchToCopy(strPath, 203))
        return 0;
    return CPersistanceManager::SaveWorkspace(path);
}
