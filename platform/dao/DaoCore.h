// Inside of the DAO layer: one SQLite connection per open database, the table definitions kept in
// the file ("__tv_fields", "__tv_indexes"), and the mapping of SQLite errors to DAO error numbers.
// Used by the DAO classes and by tools and benchmarks that look beneath them; not by system code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "afx/CString.h"
#include "dao/JetSql.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dao_detail {

// DAO error numbers raised by this layer.
enum ErrorCode : long {
    kErrInvalidArgument = 3001,
    kErrTableExists = 3010,
    kErrObjectNotFound = 3011,
    kErrUpdateWithoutEdit = 3020,
    kErrNoCurrentRecord = 3021,
    kErrDuplicate = 3022,
    kErrFileNotFound = 3024,
    kErrReadOnly = 3027,
    kErrNoTransaction = 3034,
    kErrInvalidPath = 3044,
    kErrFileInUse = 3045,
    kErrNoAccess = 3051,
    kErrTooFewParameters = 3061,
    kErrSelectInExecute = 3065,
    kErrBadFieldName = 3070,
    kErrSyntax = 3075,
    kErrUndefinedFunction = 3085,
    kErrInputTableNotFound = 3078,
    kErrFieldTooSmall = 3163,
    kErrFieldNotUpdatable = 3164,
    kErrRecordDeleted = 3167,
    kErrFieldExists = 3191,
    kErrDatabaseExists = 3204,
    kErrLocked = 3218,
    kErrInvalidOperation = 3219,
    kErrNotSupported = 3251,
    kErrItemNotFound = 3265,
    kErrIndexedField = 3280,
    kErrPrimaryKeyExists = 3283,
    kErrIndexExists = 3284,
    kErrRequired = 3314,
    kErrZeroLength = 3315,
    kErrUnrecognizedFormat = 3343,
    kErrNumericOverflow = 3349,
    kErrObjectInvalid = 3420,
    kErrConversion = 3421,
    kErrBadBookmark = 3159,
};

// The Jet text of an error number, "%s" standing for the object named.
CString ErrorText(long code, std::string_view object = {});
// An engine failure that maps to no DAO error (3000), in German: the engine's number, never its English text.
CString EngineFailureText(int engineCode);
[[noreturn]] void Throw(long code, std::string_view object = {});
[[noreturn]] void ThrowText(long code, const CString& text);
// A failed file operation on path: the DAO error that stands for the system error err, which rides along.
[[noreturn]] void ThrowFileError(int err, const std::string& path);
// A link someone put at a side file of the database file: named with its owner and what to do (3043, ELOOP riding
// along).
[[noreturn]] void ThrowSideLink(const std::string& file, const std::string& link);
// The read-only error (3027) for a change of the database file at path; where a link at one of its side files is
// what keeps it read-only (it was opened past the link), the link named with its owner and what to do (ELOOP riding
// along). An empty path: the plain error.
[[noreturn]] void ThrowReadOnly(const std::string& path);
// "Die Datei '…' ist in Bearbeitung (…)": the database file another process holds, and who that is where seen; or
// this program itself, where another of its connections than self writes the file.
CString LockedFileText(const std::string& path, sqlite3* self = nullptr);
// "anna, Tenvaro Prozess 4711": the user, the program and the process that pid is.
std::string HolderProcessText(long pid);
// A lock another owner than the asking descriptor holds on bytes of a file, as the system tells it of that file.
struct FileLockSeen
{
    bool held = false;
    short type = 0;          // F_RDLCK or F_WRLCK
    std::int64_t start = 0;  // its first byte
    std::int64_t length = 0; // 0: to the end of the file and beyond
    long pid = 0;            // the process of a lock of a process; -1 for a lock of an open file description
};
// Asks the file of that device and inode at path whether a lock conflicts with one of type (F_RDLCK: is there a
// writer; F_WRLCK: is there anyone) on length bytes from start, as fcntl(F_OFD_GETLK) tells it: through a
// descriptor the engine has open on the file where there is one (no descriptor of it is then opened here, whose
// close would drop the engine's locks on it), else through one opened for the question. Costs what this one file's
// locks cost, whatever the machine holds. False where the file cannot be asked (gone, no plain file, not readable);
// the engine's own locks of this process are seen as another owner's, with this process's number.
bool AskFileLock(const std::string& path, std::uint64_t device, std::uint64_t inode, std::int64_t start,
                 std::int64_t length, short type, FileLockSeen& seen);
// The holder of a lock on the file of that device and inode at path, whose process number pid (> 0) the lock
// tells, named as far as it can be known: "anna, Tenvaro Prozess 4711" for a process of this computer. On a file of
// a network share the lock may be one of another computer (its file server keeps it, and the number is that
// computer's): a process here is named only where it has the file open, and one that is not seen here is
// "Prozess 4711 auf einem anderen Rechner". Empty where nothing can be said of the holder (a number that stands
// for no process here on a file of this computer).
std::string LockHolderText(const std::string& path, std::uint64_t device, std::uint64_t inode, long pid);
// Whether a connection of this process has the file of that device and inode open (a descriptor of the file
// closed here meanwhile would drop the engine's locks on it).
bool FileOpenHere(std::uint64_t device, std::uint64_t inode);
// A change refused because another program replaced (or moved or removed) the database file at path while it was
// open here: named with whoever holds the file now there (error 3218, as a file in use). saving: a save refused so,
// whose changes the connection keeps.
[[noreturn]] void ThrowReplaced(const std::string& path, bool saving = false);
// Keeps a file's own schema from running anything on connection db: its triggers never fire, and its views and
// indexes call no function that could reach outside the row. Files come from outside; the suite makes neither
// triggers nor views. Called on every connection, before any statement of ours.
void ShutOutSchemaCode(sqlite3* db);
// Turns an SQLite result into the matching DAO error; sql names the statement for syntax errors.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc, std::string_view sql = {});

struct FieldDef
{
    std::string name;
    int type = jetsql::kText;
    long size = 0;
    long attributes = 0;
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue;
    int ordinal = 0;
};

struct IndexDef
{
    std::string name;
    std::vector<std::pair<std::string, bool>> fields;  // name, descending
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
    bool clustered = false;
    bool foreign = false;
};

struct TableDef
{
    std::string name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef* Field(std::string_view fieldName) const;
    const IndexDef* Index(std::string_view indexName) const;
};

// Size and attributes DAO reports for a type.
long DefaultSize(int type);
bool NamesEqual(std::string_view a, std::string_view b);

struct PendingCopy;

class Connection : public jetsql::SchemaLookup
{
public:
    // Opens (or with create, creates) the file. Throws CDaoException*.
    // alone (with readOnly): a brief read that holds the file for this connection until it closes, so that
    // connections elsewhere wait meanwhile; a file in write-ahead mode then needs no shared-memory file beside it
    // (only the log the engine removes again on close). Where the file cannot be had alone at once, it is opened as
    // without alone.
    Connection(const std::string& path, bool create, bool readOnly, const std::string& locale, bool alone = false);
    // A private database in memory that stands for the file at path (a foreign format loaded into
    // it). It is writable until SealReadOnly; copies of it are written from memory.
    struct InMemory
    {
    };
    Connection(InMemory, const std::string& path);
    // A new file at path (error 3204 when it exists) holding image, the bytes of a database of ours
    // (Image of another connection), opened for writing. Throws CDaoException*.
    struct FromImage
    {
    };
    Connection(FromImage, const std::string& path, std::string_view image);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Db() const { return m_db; }
    const std::string& Path() const { return m_path; }
    bool ReadOnly() const { return m_readOnly; }
    bool IsInMemory() const { return m_inMemory; }
    // From now on every write fails with the read-only error, also raw SQL that bypasses the checks.
    void SealReadOnly();
    // Called by the engine when a write transaction commits.
    void NoteWrite() { m_wrote = true; }
    // Whether the path no longer names the file this connection opened: another program renamed a file of its own
    // over it (a copy saved over it), or moved or removed it. A write through this connection would go into a
    // file nobody opens any more, or into the side files the other file now shares; it is refused.
    bool FileReplaced() const;
    // Whether another program put a whole new content into the file this connection opened (a copy saved onto it
    // through the engine, see CopyDatabase): the mark such a copy carries is not the one read at the open.
    bool ContentReplaced();
    // Whether another program holds the file for editing (see CDaoFileHold), so that a commit is refused; the
    // refusal, naming the holder, is what the failed commit then throws.
    bool RefusedAsHeld() const;
    // The journal mode the file has now ("wal", "delete", ...).
    std::string JournalMode();

    // Statements
    void Exec(const std::string& sql);
    sqlite3_stmt* Prepare(std::string_view sql);  // caller finalizes; throws
    // Prepared statements kept by their SQL text, at most kCachedStatements of them (the least
    // recently used goes first). Acquire hands out a statement of its own to the caller (a second
    // user of the same text while the first holds it gets a new one); Return resets it, clears its
    // bindings and keeps it for the next caller. Use StmtLease rather than the pair.
    static constexpr std::size_t kCachedStatements = 96;
    // fresh: prepared anew, not taken from the cache (for callers that read its columns before a step).
    sqlite3_stmt* Acquire(const std::string& sql, bool fresh = false);
    // sql: the text it was acquired with, taken over by the cache.
    void Return(std::string&& sql, sqlite3_stmt* stmt) noexcept;
    std::size_t CachedStatements() const { return m_stmtCache.size(); }
    // Expires when the connection is destroyed (for leases that may outlive it).
    std::weak_ptr<const int> Life() const { return m_life; }
    // Runs a prepared statement to its end; returns the rows changed. Throws on error.
    std::int64_t Run(sqlite3_stmt* stmt, std::string_view sqlForErrors = {});

    // Where the result columns of a query come from, as the engine tells them before a first step: its name, and
    // for a column of a table that table, the column and its declared type (with has* false otherwise).
    struct ColumnSource
    {
        std::string name;
        std::string table;
        std::string origin;
        std::string declared;
        bool hasTable = false;
        bool hasDeclared = false;
    };
    using ColumnSources = std::vector<ColumnSource>;
    static ColumnSources ColumnSourcesOf(sqlite3_stmt* stmt);
    // The columns of a query that the caller does not step (a set that reads only its rows' keys, or one that only
    // adds rows), kept by text while the schema stays as it was: no own schema change, rollback or reset, and the
    // file's schema version unchanged, so that another connection's change is seen too. Throws as Prepare does.
    std::shared_ptr<const ColumnSources> QueryColumns(const std::string& sql);
    // The file's schema version as it is now; the engine's own view of the schema is then brought up to the file's,
    // so that a statement prepared next is prepared on a schema at least as new as the version told.
    std::int64_t SchemaVersion();

    // Changes whenever data of the file may have changed since it was last asked (own writes,
    // rollbacks, schema changes).
    std::uint64_t Generation() const;
    void BumpGeneration()
    {
        ++m_epoch;
        NoteAllChanged();
    }

    // Change stamps per table, for callers that keep what they read from a few tables: a table's stamp
    // moves whenever its rows may have changed through this connection by any path (a statement of
    // ours or one run straight on Db(), a rollback of a transaction or to a savepoint, a schema change;
    // a change that cannot be told to a table moves every stamp). Rows are counted as the engine
    // changes them, and the count is checked against the engine's own count of changes whenever a
    // stamp is asked for. Other connections are not seen (a document holds its write transaction).
    // ChangeSlot gives a table's slot once (it stays valid while the connection lives); ChangeStamp
    // reads one or more slots as they are now.
    const std::uint64_t* ChangeSlot(std::string_view table);
    const std::uint64_t* ChangeSlot(std::u16string_view table);
    std::uint64_t ChangeStamp(const std::uint64_t* slot)
    {
        Reconcile();
        return *slot > m_allStamp ? *slot : m_allStamp;
    }
    std::uint64_t ChangeStamp(std::string_view table) { return ChangeStamp(ChangeSlot(table)); }
    // Rows the engine has changed through this connection so far, as its row hook saw them (rows written by
    // triggers included).
    std::uint64_t RowsChanged() const { return m_rowsHooked; }
    // A serial number that no other connection of the process has had: a stamp means something only
    // with the connection that gave it.
    std::uint64_t Serial() const { return m_serial; }

    // Transactions: depth 1 is BEGIN/COMMIT, deeper levels are savepoints.
    int TransactionDepth() const { return m_txDepth; }
    // The last COMMIT failed and the engine rolled the transaction back: its changes are gone.
    bool LastCommitRolledBack() const { return m_commitRolledBack; }
    // The open transaction has changed the file and holds its write lock until it ends.
    bool HoldsWriteLock() const;
    void Begin();
    void Commit();
    void Rollback();
    void RollbackAll();

    // Schema
    const TableDef* FindTable(std::string_view name);
    std::vector<std::string> TableNames();
    void CreateTable(const TableDef& def);
    void AddField(const std::string& table, const FieldDef& field);
    void DropField(const std::string& table, const std::string& field);
    void CreateIndex(const std::string& table, const IndexDef& index);
    void DropIndex(const std::string& table, const std::string& index);
    void DropTable(const std::string& table);
    void InvalidateSchema();

    // jetsql::SchemaLookup
    int ColumnType(std::string_view table, std::string_view column) const override;
    bool TableColumns(std::string_view table, std::vector<std::string>& columns) const override;

    // Translation with this connection's schema, cached by text.
    const jetsql::Translation& Translate(const std::string& jetSql);
    // Moves whenever a translation made before may no longer be what Translate gives (the schema changed); never
    // the same on two connections.
    std::uint64_t TranslationEpoch() const { return m_translationEpoch; }

    // Copies the committed state of the file to target (see CopyDatabase). The copy takes the mode and group of
    // modeOf when one is named (a backup takes those of the file it keeps), else those of target.
    void CopyCommittedTo(const std::string& target, const std::string& modeOf = std::string(),
                         bool asNewFile = false, PendingCopy* pending = nullptr);
    // The bytes of the database as this connection sees it (its own open transaction included).
    std::string Image();
    // Copies the database as this connection sees it (its own open transaction included) to target, as
    // CopyDatabase copies: for a connection whose file was replaced or moved under it, whose changes can go into
    // no file at its path.
    void CopyCurrentTo(const std::string& target);
    // Commits from now on return without waiting for the disk (a crash of the system may leave the file
    // damaged). For a working file that no one keeps: its content is kept only by a copy, which is synced.
    void SetWorkingCopy();
    bool Checkpoint();
    // Who holds the file for writing now (another connection's write transaction): the text that names the file
    // and the holder; empty when this connection could begin writing at once (or never writes). Outside a
    // transaction only; nothing is written.
    CString WriteHolder();

    // Called by the engine (see ChangeSlot).
    void NoteRowChange(const char* table);
    void NoteAllChanged() { m_allStamp = ++m_changeClock; }
    void NoteStatement(sqlite3_stmt* stmt, const char* sql);

private:
    // A write the engine refused because this connection's transaction still reads the file as it was before
    // another connection (of another program, or of this one) saved into it, or because another connection is
    // writing it (the engine lets a reading transaction not wait for the write lock): a transaction that has written
    // nothing yet is begun again at the same depth on the file as it is now, with the write lock, waited for as
    // every write waits for it, so that the write can go on and nothing of the user's is lost. A file a window holds
    // (see CDaoFileHold), or one another connection of this thread writes, is not waited for: the refusal names the
    // holder at once, as does one after the wait. False when the transaction cannot be begun again (the write is
    // then refused as the engine refused it).
    bool BeginAgainOnTheFileAsItIs(sqlite3_stmt* stmt, int refusal);
    // What every writable connection of ours sets up once the engine has opened its file.
    void Configure();
    // The engine's hooks that keep the change stamps.
    void WatchChanges();
    // Rows the engine changed that no row hook saw (a table emptied whole, a table without row ids,
    // rows written by triggers) move every stamp.
    void Reconcile();
    // Whether the file holds our description tables.
    bool HasMetaTables();
    std::string ContentMark();
    void SwitchToWal();
    void SwitchToWalAfterWrite();
    // The table a schema change is made to; throws when the file is read-only or has no such table.
    const TableDef* TableToChange(const std::string& table);
    void EnsureMetaTables();
    std::unique_ptr<TableDef> LoadTable(std::string_view name);
    std::string ColumnSql(const std::string& table, const FieldDef& f, bool rowidKey, bool notNull) const;
    std::string IndexSqlName(const std::string& table, const std::string& index) const;
    void WriteFieldMeta(const std::string& table, const FieldDef& f);
    void WriteFieldMeta(sqlite3_stmt* st, const std::string& table, const FieldDef& f);
    void WriteIndexMeta(const std::string& table, const IndexDef& ix);
    // Creates an index on the table def describes (checked against def, which the caller keeps current).
    void AddIndex(const TableDef& def, const IndexDef& index);

    sqlite3* m_db = nullptr;
    std::string m_path;
    bool m_readOnly = false;
    bool m_inMemory = false;
    bool m_wal = false;    // the file is in write-ahead mode
    bool m_wrote = false;  // a write committed since the last switch attempt
    // The file opened for writing, by device and inode (0: none, a file only read or in memory).
    std::uint64_t m_fileDevice = 0;
    std::uint64_t m_fileInode = 0;
    // The mark of the content read at the open (see ContentReplaced); empty where the file carries none.
    std::string m_contentMark;
    bool m_hasMeta = false;
    int m_txDepth = 0;
    bool m_commitRolledBack = false;
    std::uint64_t m_epoch = 0;
    // change stamps
    std::unordered_map<std::string, std::uint64_t> m_tableStamps;  // key: lower-case name; never erased
    std::string m_slotName;                                          // a name being looked up there
    std::uint64_t m_changeClock = 0;
    std::uint64_t m_allStamp = 0;
    std::uint64_t m_rowsHooked = 0;      // rows the row hook saw
    std::uint64_t m_rowsReconciled = 0;  // ... when the engine's count was last compared
    std::int64_t m_totalReconciled = 0;  // the engine's count then
    std::string m_lastHookTable;         // the table of the last row seen, and its slot
    std::uint64_t* m_lastHookSlot = nullptr;
    std::uint64_t m_serial = 0;
    std::map<std::string, std::unique_ptr<TableDef>> m_tables;  // key: lower-case name
    struct CachedStmt
    {
        sqlite3_stmt* stmt = nullptr;
        std::uint64_t lastUse = 0;
    };
    void FinalizeCached() noexcept;
    // The statements LoadTable reads a definition with, prepared once (see kMetaSql); reset when a use ends.
    enum class Meta { Table, Fields, Columns, Indexes, IndexList, IndexColumns, Count };
    struct MetaStmt
    {
        MetaStmt(Connection& c, Meta which);
        ~MetaStmt();
        MetaStmt(const MetaStmt&) = delete;
        MetaStmt& operator=(const MetaStmt&) = delete;
        operator sqlite3_stmt*() const { return st; }
        sqlite3_stmt* st = nullptr;
    };
    sqlite3_stmt* m_metaStmts[static_cast<int>(Meta::Count)] = {};
    void FinalizeMeta() noexcept;
    std::unordered_map<std::string, CachedStmt> m_stmtCache;
    std::uint64_t m_stmtClock = 0;
    std::uint64_t m_schemaEpoch = 0;  // statements prepared before a schema reset are not kept
    std::unordered_map<sqlite3_stmt*, std::uint64_t> m_leased;  // statement -> schema epoch of its prepare
    struct KeptColumns
    {
        std::uint64_t epoch = 0;
        std::int64_t version = 0;
        std::shared_ptr<const ColumnSources> columns;
    };
    std::unordered_map<std::string, KeptColumns> m_queryColumns;
    std::shared_ptr<const int> m_life = std::make_shared<const int>(0); // expires with the connection
    std::map<std::string, jetsql::Translation> m_translations;
    // No two connections of the process, nor two states of one connection's schema, share an epoch.
    static std::uint64_t NextTranslationEpoch();
    std::uint64_t m_translationEpoch = NextTranslationEpoch();
};

// A statement of the connection's cache held for one use; returned (reset, bindings cleared) when
// the lease ends.
class StmtLease
{
public:
    StmtLease(Connection& c, std::string sql, bool fresh = false)
        : m_c(&c), m_life(c.Life()), m_sql(std::move(sql)), m_st(c.Acquire(m_sql, fresh))
    {
    }
    StmtLease() = default;
    ~StmtLease() { Reset(); }
    StmtLease(StmtLease&& o) noexcept
        : m_c(o.m_c), m_life(std::move(o.m_life)), m_sql(std::move(o.m_sql)), m_st(o.m_st)
    {
        o.m_st = nullptr;
    }
    StmtLease& operator=(StmtLease&& o) noexcept
    {
        if (this != &o) {
            Reset();
            m_c = o.m_c;
            m_life = std::move(o.m_life);
            m_sql = std::move(o.m_sql);
            m_st = o.m_st;
            o.m_st = nullptr;
        }
        return *this;
    }
    StmtLease(const StmtLease&) = delete;
    StmtLease& operator=(const StmtLease&) = delete;

    sqlite3_stmt* get() const { return m_st; }
    operator sqlite3_stmt*() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }
    const std::string& Sql() const { return m_sql; }
    // A connection closed before the lease ends has finalized the statement itself: the lease then only
    // forgets it, and never touches the connection that is gone.
    void Reset() noexcept
    {
        if (m_st && !m_life.expired())
            m_c->Return(std::move(m_sql), m_st);
        m_st = nullptr;
        m_sql.clear();
    }

private:
    Connection* m_c = nullptr;
    std::weak_ptr<const int> m_life;
    std::string m_sql;
    sqlite3_stmt* m_st = nullptr;
};

// A copy made whole beside its target and not yet in the target's place: a backup that waits for the save it
// belongs to. The temporary stays marked as in use by its open descriptor until it is put in place or dropped.
struct PendingCopy
{
    std::string target;
    std::string temp;
    int fd = -1;
};

// Copies a closed (or open) database file's committed state to target through the backup API (modeOf: as for
// Connection::CopyCommittedTo; asNewFile and pending: as for CopyDatabase).
void CopyDatabaseFile(const std::string& source, const std::string& target,
                      const std::string& modeOf = std::string(), bool asNewFile = false,
                      PendingCopy* pending = nullptr);
// Copies the committed state of an open handle's main database to target the same way. The copy is made whole
// beside the target first. A target that is a database already (another program may have it open) then gets the
// copy's content through the engine, in one transaction of its own journal under its write lock, and keeps its
// mode; a connection that goes on changing it makes the copy refused with its holder named. A new target, or one
// asNewFile names (a backup, which nobody works on), is replaced by the copy by a rename. With pending (only for
// asNewFile) the whole copy is left beside the target in *pending instead (one it held before is dropped), to be
// put in place by PutInPlace.
void CopyDatabase(sqlite3* source, const std::string& target, const std::string& modeOf = std::string(),
                  bool asNewFile = false, PendingCopy* pending = nullptr);
// Renames a pending copy over its target, as CopyDatabase renames a new file into place; throws as it does. The
// copy is no longer pending afterwards, put in place or not (then it is removed).
void PutInPlace(PendingCopy& copy);
// Removes a pending copy that is not wanted; nothing happens without one.
void DropPendingCopy(PendingCopy& copy);

// The first size bytes of the file at path; false when it is shorter or cannot be read. Safe while connections of
// this process have the file open.
bool ReadFileHead(const std::string& path, unsigned char* head, int size);

std::string LowerAscii(std::string_view s);

}  // namespace dao_detail
