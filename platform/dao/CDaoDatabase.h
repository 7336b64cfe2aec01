// CDaoDatabase: one open database file, one SQLite connection (WAL journal). Statements in the
// query language of our code (Jet SQL) are translated before they run.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CObject.h"
#include "dao/CDaoException.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoDefs.h"

class CDaoRecordset;
class CDaoTableDef;
struct sqlite3_stmt;
namespace dao_detail {
struct PendingCopy;
}

// Our own: a copy of a database made whole beside its target and put in the target's place only later, once what
// it belongs to has gone through (a backup that a save replaces only when the save succeeds). The copy waits under
// a name of its own; one that is not put in place is removed when this goes (a killed process's is removed by the
// next copy to that target).
class CDaoPendingCopy
{
public:
    CDaoPendingCopy();
    ~CDaoPendingCopy();
    CDaoPendingCopy(const CDaoPendingCopy&) = delete;
    CDaoPendingCopy& operator=(const CDaoPendingCopy&) = delete;

    // Whether a copy waits.
    bool IsMade() const;
    // Renames the copy over its target (never through a link; the target is checked again as when the copy was
    // made). Throws CDaoException* as the copy does; no copy waits afterwards either way.
    void PutInPlace();
    // Removes the copy; nothing happens without one.
    void Drop();

    // Inside of the layer.
    dao_detail::PendingCopy& Inside() { return *m_pCopy; }

private:
    std::unique_ptr<dao_detail::PendingCopy> m_pCopy;
};

// One row of CDaoDatabase::ReadRows, read where it stands: numbers as the file holds them, a Yes/No column as
// anything but 0, no value copied into a variant.
class CDaoRowReader
{
public:
    explicit CDaoRowReader(sqlite3_stmt* statement) : m_st(statement) {}
    int GetColumnCount() const;
    BOOL IsNull(int nIndex) const;
    // A missing value reads as 0 (as empty text).
    double GetDouble(int nIndex) const;
    long GetLong(int nIndex) const;
    BOOL GetBool(int nIndex) const;
    CString GetText(int nIndex) const;
    // The text as the file holds it (UTF-8), valid until the next row; empty where the value is missing.
    std::string_view GetUtf8(int nIndex) const;
    // The value where the row has one, false (value untouched) where it is missing: one look at the column for
    // both, for reads of many rows.
    bool GetDouble(int nIndex, double& value) const;
    bool GetLong(int nIndex, long& value) const;

private:
    sqlite3_stmt* m_st;
};

namespace dao_detail {
class Connection;
}

// Our own: where the rows of some tables of an open database stand (see CDaoDatabase::GetChangeMark). Two
// marks are equal only when they come from the same open connection and nothing changed those tables between
// them; an empty mark (of a closed database) equals no mark.
struct CDaoChangeMark
{
    std::uint64_t connection = 0;
    std::uint64_t stamp = 0;
    bool operator==(const CDaoChangeMark& o) const { return connection != 0 && connection == o.connection && stamp == o.stamp; }
    bool operator!=(const CDaoChangeMark& o) const { return !(*this == o); }
};

class CDaoDatabase : public CObject
{
    DECLARE_DYNAMIC(CDaoDatabase)

public:
    explicit CDaoDatabase(CDaoWorkspace* pWorkspace = nullptr);
    ~CDaoDatabase() override;
    CDaoDatabase(const CDaoDatabase&) = delete;
    CDaoDatabase& operator=(const CDaoDatabase&) = delete;

    // Creates a new file (error 3204 when it exists) and opens it.
    virtual void Create(LPCTSTR lpszName, LPCTSTR lpszLocale = dbLangGeneral, int dwOptions = 0);
    // Our own: creates a new file (error 3204 when it exists) holding image, the bytes GetImage gave of another
    // database of ours, and opens it. For many files of one shape: the shape is made once.
    void CreateFromImage(LPCTSTR lpszName, const std::string& image);
    // Our own: the bytes of this database as it is seen here (an open transaction's changes included).
    std::string GetImage();
    // Our own: commits return without waiting for the disk (a crash of the system may leave the file damaged).
    // For a working file that no one keeps: its content is kept only by CopyCommittedState, which syncs the copy.
    void SetWorkingCopy();
    // Our own: writes what the write-ahead log holds into the file without waiting for anyone, so that the file
    // alone is whole (one that is moved or copied while the connection stays open takes everything committed with
    // it). True when nothing is left in the log only (always outside write-ahead mode).
    bool Checkpoint();
    // Our own: who holds the file for writing now (another program's unsaved changes), as a text naming the file
    // and the holder; empty when this database could write it at once. Outside a transaction only.
    CString GetWriteHolder();
    // Opens an existing file: 3024 when it is missing, 3343 when it is no database. bExclusive is
    // accepted and not enforced for writing (the copy service reads the file beside the open connection).
    // bExclusive with bReadOnly is a brief read: the file is held for this database until Close (others
    // wait meanwhile), and nothing is made beside it that stays; where another connection has the file
    // open, it is opened shared instead. For reading many files one after another (searches).
    virtual void Open(LPCTSTR lpszName, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, LPCTSTR lpszConnect = u"");
    // Closes open recordsets and table definitions; work not committed is rolled back.
    virtual void Close();

    BOOL IsOpen() const;
    BOOL CanUpdate();
    // Our own: the file is a Jet database, read into memory when it was opened. Nothing can be
    // written to it; its content reaches a file of ours only through CopyCommittedState.
    BOOL IsForeignFile() const;
    BOOL CanTransact() { return TRUE; }
    CString GetName();
    CString GetConnect() { return CString(); }
    CString GetVersion() { return CString(u"4.0"); }
    short GetQueryTimeout() { return 60; }
    void SetQueryTimeout(short) {}

    // Runs an action statement; the rows it changed are kept for GetRecordsAffected. Errors always
    // raise a CDaoException, with or without dbFailOnError.
    void Execute(LPCTSTR lpszSQL, int nOptions = dbFailOnError);
    long GetRecordsAffected();
    // Our own: runs a SELECT and hands each row to fn as it is read, keeping none (for reads of many rows
    // that a recordset would hold whole). Errors raise a CDaoException; fn must not run statements on
    // this database.
    void ReadRows(LPCTSTR lpszSQL, const std::function<void(const CDaoRowReader&)>& fn);

    short GetTableDefCount();
    void GetTableDefInfo(int nIndex, CDaoTableDefInfo& tabledefinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    void GetTableDefInfo(LPCTSTR lpszName, CDaoTableDefInfo& tabledefinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    void DeleteTableDef(LPCTSTR lpszName);

    // Our own: writes the committed state of this database (what another connection would read;
    // an open transaction's changes are left out) to a file beside lpszTarget and renames it into
    // place. For ".bak" copies, save-as and moving a new document's file. The copy takes the mode and group of
    // lpszModeOf when it is given (a backup those of the file it keeps), else those of the file it replaces. With
    // pAside (a backup: as a new file) the copy waits beside the target there until it is put in place.
    void CopyCommittedState(LPCTSTR lpszTarget, LPCTSTR lpszModeOf = nullptr, bool bAsNewFile = false,
                            CDaoPendingCopy* pAside = nullptr);
    // Copies the database as this connection sees it, its transaction not yet committed included, to lpszTarget
    // (as CopyCommittedState copies): what a document whose file was replaced or moved under it still holds.
    void CopyCurrentState(LPCTSTR lpszTarget);

    // Our own: a mark of the rows of the named tables as they are now. The next mark of the same tables is the
    // same exactly when no row of them has changed since through this database, by whatever path (a statement, a
    // recordset, a rollback, a schema change). Other connections to the file are not seen: a document holds its
    // write transaction. For callers that keep what they read from a few tables across calls.
    CDaoChangeMark GetChangeMark(std::initializer_list<LPCTSTR> tables) const;

    CDaoWorkspace* m_pWorkspace = nullptr;

    // Inside of the layer (recordsets, table definitions, tools).
    dao_detail::Connection* Connection() const { return m_pConnection.get(); }
    dao_detail::Connection& RequireConnection() const;
    void Register(CDaoRecordset* pSet);
    void Unregister(CDaoRecordset* pSet);
    void Register(CDaoTableDef* pDef);
    void Unregister(CDaoTableDef* pDef);

private:
    void Attach(std::unique_ptr<dao_detail::Connection> connection, const CString& name);

    std::unique_ptr<dao_detail::Connection> m_pConnection;
    CString m_strName;
    long m_lRecordsAffected = 0;
    bool m_bOwnWorkspace = false;
    std::vector<CDaoRecordset*> m_recordsets;
    std::vector<CDaoTableDef*> m_tabledefs;
};

// Copies a database file that no connection has open (or the committed state of one that is open)
// through the backup API to a file beside target, renamed into place (with the mode and group of lpszModeOf
// when it is given, as CopyCommittedState); a target that is a database already gets the content through the
// engine instead, unless bAsNewFile (a backup nobody works on). With pAside (a backup: as a new file) the copy waits
// beside the target there until it is put in place. Throws CDaoException*.
void DaoCopyDatabase(LPCTSTR lpszSource, LPCTSTR lpszTarget, LPCTSTR lpszModeOf = nullptr, bool bAsNewFile = false,
                     CDaoPendingCopy* pAside = nullptr);
