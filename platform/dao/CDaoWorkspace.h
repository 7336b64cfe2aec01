// CDaoWorkspace: a session that owns transactions. Its transaction spans every database opened in
// it; nested BeginTrans calls are savepoints, CommitTrans or Rollback without one is error 3034.
#pragma once

#include <memory>

#include "afx/CObject.h"
#include "dao/CDaoException.h"
#include "dao/DaoDefs.h"

class CDaoDatabase;

namespace dao_detail {
struct WorkspaceState;
}

class CDaoWorkspace : public CObject
{
    DECLARE_DYNAMIC(CDaoWorkspace)

public:
    CDaoWorkspace();
    ~CDaoWorkspace() override;
    CDaoWorkspace(const CDaoWorkspace&) = delete;
    CDaoWorkspace& operator=(const CDaoWorkspace&) = delete;

    // A new workspace (not yet in the collection until Append).
    virtual void Create(LPCTSTR lpszName, LPCTSTR lpszUserName, LPCTSTR lpszPassword);
    virtual void Append();
    // Opens the named workspace of the collection, or the default workspace when the name is null
    // or empty.
    virtual void Open(LPCTSTR lpszName = nullptr);
    // Rolls back what is pending and closes the databases opened in the workspace.
    virtual void Close();

    BOOL IsOpen() const;
    CString GetName();
    CString GetUserName();
    BOOL GetIsolateODBCTrans() { return FALSE; }
    void SetIsolateODBCTrans(BOOL) {}

    void BeginTrans();
    void CommitTrans();
    void Rollback();

    short GetDatabaseCount();

    // Copies a closed database to a new file (a consistent, compacted copy).
    static void CompactDatabase(LPCTSTR lpszSrcName, LPCTSTR lpszDestName, LPCTSTR lpszLocale = dbLangGeneral,
                                int nOptions = 0);
    static void CompactDatabase(LPCTSTR lpszSrcName, LPCTSTR lpszDestName, LPCTSTR lpszLocale, int nOptions,
                                LPCTSTR lpszPassword);
    // Checks a database file; a damaged file gives error 3343.
    static void RepairDatabase(LPCTSTR lpszName);
    static CString GetVersion();
    static void Idle(int nAction = 0) {}
    static void SetDefaultUser(LPCTSTR) {}
    static void SetDefaultPassword(LPCTSTR) {}

    // Our own: the shared state behind this object (the same for every object that opened the
    // same workspace).
    const std::shared_ptr<dao_detail::WorkspaceState>& State() const { return m_pState; }

private:
    std::shared_ptr<dao_detail::WorkspaceState> m_pState;
    bool m_bOpen = false;
};
