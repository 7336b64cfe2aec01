// CDaoWorkspace: named sessions, the default session, and transactions across their databases.
#include "dao/CDaoWorkspace.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"

namespace dao_detail {

// Shared by every CDaoWorkspace on the same session. depth counts nested BeginTrans calls, and
// databases lists those that each transaction call reaches.
struct WorkspaceState
{
    CString name;
    CString user;
    int depth = 0;
    bool appended = false;
    std::vector<CDaoDatabase*> databases;
};

namespace {

std::mutex g_mutex;

// Holds weak pointers, so the collection never keeps a session alive; once its last owner releases
// it, looking up its name fails.
std::map<std::u16string, std::weak_ptr<WorkspaceState>>& Collection()
{
    static std::map<std::u16string, std::weak_ptr<WorkspaceState>> c;
    return c;
}

// Lowercased, so lookups ignore case: "Sales" and "SALES" share one entry.
std::u16string Key(const CString& name)
{
    CString k = name;
    k.MakeLower();
    return k.str();
}

std::shared_ptr<WorkspaceState> DefaultState()
{
    // Created once on first use and kept for the life of the process, with a fixed name and user.
    static std::shared_ptr<WorkspaceState> s = [] {
        auto st = std::make_shared<WorkspaceState>();
        st->name = u"#Default Workspace#";
        st->user = u"admin";
        return st;
    }();
    return s;
}

}  // namespace

void AttachDatabase(WorkspaceState& ws, CDaoDatabase* db)
{
    ws.databases.push_back(db);
    // A database attached inside open transactions begins once per level, so at depth 2 it gets
    // two Begin calls, and each later Commit or Rollback matches one of them.
    for (int i = 0; i < ws.depth; ++i)
        db->RequireConnection().Begin();
}

void DetachDatabase(WorkspaceState& ws, CDaoDatabase* db)
{
    ws.databases.erase(std::remove(ws.databases.begin(), ws.databases.end(), db), ws.databases.end());
}

}  // namespace dao_detail

using dao_detail::WorkspaceState;

IMPLEMENT_DYNAMIC(CDaoWorkspace, CObject)

CDaoWorkspace::CDaoWorkspace() = default;

CDaoWorkspace::~CDaoWorkspace()
{
    // Errors from Close are deleted here so that none leaves the destructor.
    if (m_bOpen) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

void CDaoWorkspace::Create(LPCTSTR lpszName, LPCTSTR lpszUserName, LPCTSTR lpszPassword)
{
    if (m_bOpen)
        Close();
    // A fresh, unshared session; Open cannot find it by name until Append.
    m_pState = std::make_shared<WorkspaceState>();
    m_pState->name = lpszName ? lpszName : u"";
    m_pState->user = lpszUserName ? lpszUserName : u"admin";
    m_bOpen = true;
}

void CDaoWorkspace::Append()
{
    if (!m_bOpen || !m_pState)
        dao_detail::Throw(dao_detail::kErrObjectInvalid);
    if (m_pState->name.IsEmpty())
        dao_detail::Throw(dao_detail::kErrInvalidArgument);
    std::lock_guard<std::mutex> lock(dao_detail::g_mutex);
    auto& coll = dao_detail::Collection();
    const auto key = dao_detail::Key(m_pState->name);
    // Several documents each append a workspace of the same name; the newest is the one found by
    // name, and none of them fails.
    coll[key] = m_pState;
    m_pState->appended = true;
}

void CDaoWorkspace::Open(LPCTSTR lpszName)
{
    if (m_bOpen)
        Close();
    if (!lpszName || !*lpszName) {
        // A null or empty name gives the default session, shared by every workspace opened this
        // way.
        m_pState = dao_detail::DefaultState();
    } else {
        std::lock_guard<std::mutex> lock(dao_detail::g_mutex);
        auto& coll = dao_detail::Collection();
        auto it = coll.find(dao_detail::Key(CString(lpszName)));
        // A name whose session has already been released behaves as one that was never appended.
        std::shared_ptr<WorkspaceState> s = it == coll.end() ? nullptr : it->second.lock();
        if (!s)
            dao_detail::Throw(dao_detail::kErrItemNotFound);
        m_pState = s;
    }
    m_bOpen = true;
}

void CDaoWorkspace::Close()
{
    if (!m_bOpen)
        return;
    // Databases close first: each rolls back its own work that is not committed.
    const std::vector<CDaoDatabase*> dbs = m_pState->databases;
    // Only databases opened through this object are closed; others that share the session stay
    // open.
    for (CDaoDatabase* db : dbs)
        if (db->m_pWorkspace == this)
            db->Close();
    // depth is reset only when no database is left, so transactions of other holders stay counted.
    if (m_pState->databases.empty())
        m_pState->depth = 0;
    // The entry is removed only by the last owner, and only if it still points to this session, so
    // a newer Append of the same name is left in place.
    if (m_pState->appended && m_pState.use_count() <= 1) {
        std::lock_guard<std::mutex> lock(dao_detail::g_mutex);
        auto& coll = dao_detail::Collection();
        auto it = coll.find(dao_detail::Key(m_pState->name));
        if (it != coll.end() && it->second.lock() == m_pState)
            coll.erase(it);
        m_pState->appended = false;
    }
    m_bOpen = false;
}

BOOL CDaoWorkspace::IsOpen() const
{
    return m_bOpen;
}

CString CDaoWorkspace::GetName()
{
    return m_pState ? m_pState->name : CString();
}

CString CDaoWorkspace::GetUserName()
{
    return m_pState ? m_pState->user : CString();
}

short CDaoWorkspace::GetDatabaseCount()
{
    return m_pState ? static_cast<short>(m_pState->databases.size()) : 0;
}

void CDaoWorkspace::BeginTrans()
{
    if (!m_bOpen)
        dao_detail::Throw(dao_detail::kErrObjectInvalid);
    std::vector<CDaoDatabase*> begun;
    // All or nothing: if a Begin throws, the databases already begun are rolled back (their errors
    // are discarded), the first error is rethrown, and depth does not change.
    try {
        for (CDaoDatabase* db : m_pState->databases) {
            db->RequireConnection().Begin();
            begun.push_back(db);
        }
    } catch (...) {
        for (CDaoDatabase* db : begun) {
            try {
                db->RequireConnection().Rollback();
            } catch (CException* e) {
                e->Delete();
            }
        }
        throw;
    }
    ++m_pState->depth;
}

void CDaoWorkspace::CommitTrans()
{
    if (!m_bOpen)
        dao_detail::Throw(dao_detail::kErrObjectInvalid);
    if (m_pState->depth == 0)
        dao_detail::Throw(dao_detail::kErrNoTransaction);
    // A Commit that throws stops the loop, and depth is not decremented.
    for (CDaoDatabase* db : m_pState->databases)
        db->RequireConnection().Commit();
    --m_pState->depth;
}

void CDaoWorkspace::Rollback()
{
    if (!m_bOpen)
        dao_detail::Throw(dao_detail::kErrObjectInvalid);
    if (m_pState->depth == 0)
        dao_detail::Throw(dao_detail::kErrNoTransaction);
    // Every database is rolled back even when some fail. The first CDaoException is thrown only
    // after depth has been decremented; later ones are deleted.
    CDaoException* first = nullptr;
    for (CDaoDatabase* db : m_pState->databases) {
        try {
            db->RequireConnection().Rollback();
        } catch (CDaoException* e) {
            if (first)
                e->Delete();
            else
                first = e;
        }
    }
    --m_pState->depth;
    if (first)
        throw first;
}

void CDaoWorkspace::CompactDatabase(LPCTSTR lpszSrcName, LPCTSTR lpszDestName, LPCTSTR, int)
{
    const std::string src = CString(lpszSrcName).ToUtf8();
    const std::string dst = CString(lpszDestName).ToUtf8();
    std::error_code ec;
    // Refuses an existing destination; the locale and options are ignored.
    if (std::filesystem::exists(dst, ec))
        dao_detail::Throw(dao_detail::kErrDatabaseExists);
    dao_detail::CopyDatabaseFile(src, dst);
    // Compacting: rebuild the copy without free pages.
    sqlite3* db = nullptr;
    // If the copy cannot be opened, it is left as copied; sqlite3_close_v2 on a null handle does
    // nothing.
    if (sqlite3_open_v2(dst.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        dao_detail::ShutOutSchemaCode(db);
        sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

void CDaoWorkspace::CompactDatabase(LPCTSTR lpszSrcName, LPCTSTR lpszDestName, LPCTSTR lpszLocale, int nOptions,
                                    LPCTSTR)
{
    CompactDatabase(lpszSrcName, lpszDestName, lpszLocale, nOptions);
}

void CDaoWorkspace::RepairDatabase(LPCTSTR lpszName)
{
    const std::string path = CString(lpszName).ToUtf8();
    dao_detail::Connection c(path, false, true, std::string());
    // Only checks the file and never changes it: unless the first result row reads "ok", the call
    // throws "unrecognized format" with the path.
    sqlite3_stmt* st = c.Prepare("PRAGMA quick_check");
    std::string result;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (result != "ok")
        dao_detail::Throw(dao_detail::kErrUnrecognizedFormat, path);
}

CString CDaoWorkspace::GetVersion()
{
    // A fixed version string, not taken from any file.
    return CString(u"4.0");
}
