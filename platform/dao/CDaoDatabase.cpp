// CDaoDatabase: opening and creating files, action statements (Jet DDL included), table
// definitions and the copy of the committed state.
#include "dao/CDaoDatabase.h"

#include <algorithm>
#include <filesystem>

#include <sqlite3.h>

#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/DaoCore.h"
#include "dao/JetFile.h"

namespace dao_detail {
struct WorkspaceState;
void AttachDatabase(WorkspaceState& ws, CDaoDatabase* db);
void DetachDatabase(WorkspaceState& ws, CDaoDatabase* db);
}  // namespace dao_detail

using dao_detail::Throw;

IMPLEMENT_DYNAMIC(CDaoDatabase, CObject)

CDaoDatabase::CDaoDatabase(CDaoWorkspace* pWorkspace) : m_pWorkspace(pWorkspace) {}

// Close can throw a CException* (a failed rollback, say), and a destructor must not let it escape,
// so it is deleted here. The workspace is deleted only when Attach created it, and only after
// Close, because Close still detaches from its state.
CDaoDatabase::~CDaoDatabase()
{
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    }
    if (m_bOwnWorkspace)
        delete m_pWorkspace;
}

// Every operation on an open database goes through here, so a closed database raises
// kErrObjectInvalid instead of dereferencing a null connection.
dao_detail::Connection& CDaoDatabase::RequireConnection() const
{
    if (!m_pConnection)
        Throw(dao_detail::kErrObjectInvalid);
    return *m_pConnection;
}

// A closed database gives connection 0, which the mark's operator== treats as equal to nothing,
// not even itself. Otherwise the mark keeps the largest change stamp of the named tables (stamps 5
// and 9 give 9), tied to this connection by its serial. With no tables, the stamp stays 0.
CDaoChangeMark CDaoDatabase::GetChangeMark(std::initializer_list<LPCTSTR> tables) const
{
    CDaoChangeMark mark;
    if (!m_pConnection)
        return mark;
    mark.connection = m_pConnection->Serial();
    for (LPCTSTR table : tables)
        mark.stamp =
            std::max(mark.stamp, m_pConnection->ChangeStamp(m_pConnection->ChangeSlot(std::u16string_view(table))));
    return mark;
}

// A database opened without a workspace creates one and owns it (the destructor deletes it), and
// that workspace is opened on first use. The connection and name are set before AttachDatabase, so
// the registration sees an open database. If registration throws, it is undone and the connection
// dropped, leaving IsOpen false, and the exception goes on.
void CDaoDatabase::Attach(std::unique_ptr<dao_detail::Connection> connection, const CString& name)
{
    if (!m_pWorkspace) {
        m_pWorkspace = new CDaoWorkspace;
        m_bOwnWorkspace = true;
    }
    if (!m_pWorkspace->IsOpen())
        m_pWorkspace->Open();
    m_pConnection = std::move(connection);
    m_strName = name;
    try {
        dao_detail::AttachDatabase(*m_pWorkspace->State(), this);
    } catch (...) {
        dao_detail::DetachDatabase(*m_pWorkspace->State(), this);
        m_pConnection.reset();
        throw;
    }
}

// Any open database is closed first. A null or empty name is refused with kErrInvalidArgument. The
// locale falls back to dbLangGeneral, and the options argument is not used.
void CDaoDatabase::Create(LPCTSTR lpszName, LPCTSTR lpszLocale, int)
{
    if (IsOpen())
        Close();
    const CString name(lpszName ? lpszName : u"");
    if (name.IsEmpty())
        Throw(dao_detail::kErrInvalidArgument);
    const std::string locale = CString(lpszLocale ? lpszLocale : dbLangGeneral).ToUtf8();
    Attach(std::make_unique<dao_detail::Connection>(name.ToUtf8(), true, false, locale), name);
}

// The same checks as Create; the image bytes go to the connection through its FromImage
// constructor.
void CDaoDatabase::CreateFromImage(LPCTSTR lpszName, const std::string& image)
{
    if (IsOpen())
        Close();
    const CString name(lpszName ? lpszName : u"");
    if (name.IsEmpty())
        Throw(dao_detail::kErrInvalidArgument);
    Attach(std::make_unique<dao_detail::Connection>(dao_detail::Connection::FromImage{}, name.ToUtf8(), image), name);
}

// Like the three methods after it, this only forwards to the connection, so a closed database
// raises kErrObjectInvalid.
std::string CDaoDatabase::GetImage()
{
    return RequireConnection().Image();
}

void CDaoDatabase::SetWorkingCopy()
{
    RequireConnection().SetWorkingCopy();
}

bool CDaoDatabase::Checkpoint()
{
    return RequireConnection().Checkpoint();
}

CString CDaoDatabase::GetWriteHolder()
{
    return RequireConnection().WriteHolder();
}

// lpszConnect is not used. For a Jet file, bExclusive and bReadOnly are not used either, because
// OpenJetFile takes only the name.
void CDaoDatabase::Open(LPCTSTR lpszName, BOOL bExclusive, BOOL bReadOnly, LPCTSTR)
{
    if (IsOpen())
        Close();
    const CString name(lpszName ? lpszName : u"");
    if (name.IsEmpty())
        Throw(dao_detail::kErrFileNotFound, "");
    // Jet files are read into memory and stay read-only: nothing here can write them.
    if (dao_detail::JetFileKind(name.ToUtf8()) != dao_detail::JetKind::None) {
        Attach(dao_detail::OpenJetFile(name.ToUtf8()), name);
        return;
    }
    // The last argument is true only when both bReadOnly and bExclusive are set, the brief read
    // described in the header.
    Attach(std::make_unique<dao_detail::Connection>(name.ToUtf8(), false, bReadOnly != FALSE, std::string(),
                                                    bReadOnly != FALSE && bExclusive != FALSE),
           name);
}

void CDaoDatabase::Close()
{
    if (!m_pConnection)
        return;
    // Closing a recordset or table definition may unregister it, which erases it from the member
    // vector. Iterating a copy keeps the loop's iterators valid while that happens.
    const std::vector<CDaoRecordset*> sets = m_recordsets;
    for (CDaoRecordset* s : sets)
        s->Close();
    const std::vector<CDaoTableDef*> defs = m_tabledefs;
    for (CDaoTableDef* d : defs)
        d->Close();
    // The lists are cleared even so, so no pointer outlives this connection in them.
    m_recordsets.clear();
    m_tabledefs.clear();
    // Work that was not committed is discarded.
    if (m_pConnection->TransactionDepth() > 0)
        m_pConnection->RollbackAll();
    // Detaching is skipped when the workspace has no state, and it happens before the connection
    // is released.
    if (m_pWorkspace && m_pWorkspace->State())
        dao_detail::DetachDatabase(*m_pWorkspace->State(), this);
    m_pConnection.reset();
    m_strName.Empty();
}

BOOL CDaoDatabase::IsOpen() const
{
    return m_pConnection != nullptr;
}

BOOL CDaoDatabase::CanUpdate()
{
    return m_pConnection && !m_pConnection->ReadOnly();
}

BOOL CDaoDatabase::IsForeignFile() const
{
    return m_pConnection && m_pConnection->IsInMemory();
}

CString CDaoDatabase::GetName()
{
    return m_strName;
}

namespace {

// Only Text takes its size from the statement; every other type gets DefaultSize. Without explicit
// attributes, Text and Memo become variable fields and all others fixed fields. A zero-length
// allowance survives only on Text or Memo, so a Long field declared with it ends with false.
dao_detail::FieldDef ToFieldDef(const jetsql::DdlField& d)
{
    dao_detail::FieldDef f;
    f.name = d.name;
    f.type = d.type;
    f.size = d.type == dbText ? d.size : dao_detail::DefaultSize(d.type);
    f.attributes = d.attributes ? d.attributes : ((d.type == dbText || d.type == dbMemo) ? dbVariableField : dbFixedField);
    f.required = d.required;
    f.allowZeroLength = d.allowZeroLength && (d.type == dbText || d.type == dbMemo);
    return f;
}

// A primary index is always unique and required: PRIMARY KEY on one field yields primary, unique
// and required all true, even where the statement set neither of the latter.
dao_detail::IndexDef ToIndexDef(const jetsql::DdlIndex& d)
{
    dao_detail::IndexDef ix;
    ix.name = d.name;
    ix.fields = d.fields;
    ix.primary = d.primary;
    ix.unique = d.unique || d.primary;
    ix.ignoreNulls = d.ignoreNulls;
    ix.required = d.required || d.primary;
    return ix;
}

}  // namespace

// The count is reset before the switch, so schema statements leave 0 in GetRecordsAffected. An
// error raised after the reset also leaves 0.
void CDaoDatabase::Execute(LPCTSTR lpszSQL, int)
{
    dao_detail::Connection& c = RequireConnection();
    const std::string jet = CString(lpszSQL ? lpszSQL : u"").ToUtf8();
    const jetsql::Translation tr = c.Translate(jet);
    m_lRecordsAffected = 0;
    switch (tr.kind) {
    // Rows are read through ReadRows or a recordset, never through Execute.
    case jetsql::Kind::Select: Throw(dao_detail::kErrSelectInExecute);
    case jetsql::Kind::CreateTable: {
        dao_detail::TableDef def;
        def.name = tr.table;
        for (const auto& f : tr.fields)
            def.fields.push_back(ToFieldDef(f));
        for (const auto& ix : tr.indexes)
            def.indexes.push_back(ToIndexDef(ix));
        c.CreateTable(def);
        return;
    }
    case jetsql::Kind::CreateIndex:
        for (const auto& ix : tr.indexes)
            c.CreateIndex(tr.table, ToIndexDef(ix));
        return;
    case jetsql::Kind::DropTable: c.DropTable(tr.table); return;
    case jetsql::Kind::DropIndex: c.DropIndex(tr.table, tr.objectName); return;
    // Fields are added before indexes, so an index in the same statement can name a field it just
    // added.
    case jetsql::Kind::AlterAdd:
        for (const auto& f : tr.fields)
            c.AddField(tr.table, ToFieldDef(f));
        for (const auto& ix : tr.indexes)
            c.CreateIndex(tr.table, ToIndexDef(ix));
        return;
    case jetsql::Kind::AlterDrop: c.DropField(tr.table, tr.objectName); return;
    default: break;
    }
    // Every remaining kind runs the translated SQL, and Run's result becomes the count.
    dao_detail::StmtLease st(c, tr.sql);
    m_lRecordsAffected = static_cast<long>(c.Run(st, tr.sql));
}

// Only a translated SELECT is accepted; anything else raises kErrInvalidArgument. One reader over
// the statement serves every row, so what it returns refers to the current step only. A step
// result other than a row or done raises the engine error together with the SQL.
void CDaoDatabase::ReadRows(LPCTSTR lpszSQL, const std::function<void(const CDaoRowReader&)>& fn)
{
    dao_detail::Connection& c = RequireConnection();
    const std::string jet = CString(lpszSQL ? lpszSQL : u"").ToUtf8();
    const jetsql::Translation tr = c.Translate(jet);
    if (tr.kind != jetsql::Kind::Select)
        Throw(dao_detail::kErrInvalidArgument);
    dao_detail::StmtLease st(c, tr.sql);
    const CDaoRowReader row(st);
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            dao_detail::ThrowSqlite(c.Db(), rc, tr.sql);
        fn(row);
    }
}

// Column indexes start at 0, as in SQLite.
int CDaoRowReader::GetColumnCount() const
{
    return sqlite3_column_count(m_st);
}

BOOL CDaoRowReader::IsNull(int nIndex) const
{
    return sqlite3_column_type(m_st, nIndex) == SQLITE_NULL;
}

double CDaoRowReader::GetDouble(int nIndex) const
{
    return sqlite3_column_double(m_st, nIndex);
}

long CDaoRowReader::GetLong(int nIndex) const
{
    return static_cast<long>(sqlite3_column_int64(m_st, nIndex));
}

// Both the type and the value come from one sqlite3_column_value, a single look at the column. On
// NULL, value keeps whatever the caller put there.
bool CDaoRowReader::GetDouble(int nIndex, double& value) const
{
    sqlite3_value* v = sqlite3_column_value(m_st, nIndex);
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    value = sqlite3_value_double(v);
    return true;
}

bool CDaoRowReader::GetLong(int nIndex, long& value) const
{
    sqlite3_value* v = sqlite3_column_value(m_st, nIndex);
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    value = static_cast<long>(sqlite3_value_int64(v));
    return true;
}

// Any nonzero integer reading counts as true, so -1 and 1 both give TRUE.
BOOL CDaoRowReader::GetBool(int nIndex) const
{
    return sqlite3_column_int64(m_st, nIndex) != 0;
}

// The text is fetched before the byte count, so the count refers to the UTF-8 text just produced.
// A NULL column yields a null pointer and so an empty CString.
CString CDaoRowReader::GetText(int nIndex) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_st, nIndex));
    return text ? CString::FromUtf8(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(m_st, nIndex))))
                : CString();
}

// The view points into SQLite's own buffer and is not copied.
std::string_view CDaoRowReader::GetUtf8(int nIndex) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_st, nIndex));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(m_st, nIndex)))
                : std::string_view();
}

long CDaoDatabase::GetRecordsAffected()
{
    return m_lRecordsAffected;
}

// The name list is fetched anew on each call, and its size is narrowed to short.
short CDaoDatabase::GetTableDefCount()
{
    return static_cast<short>(RequireConnection().TableNames().size());
}

// The index selects into the current TableNames order. Out of range raises kErrItemNotFound;
// otherwise the lookup continues by name.
void CDaoDatabase::GetTableDefInfo(int nIndex, CDaoTableDefInfo& info, DWORD dwInfoOptions)
{
    const std::vector<std::string> names = RequireConnection().TableNames();
    if (nIndex < 0 || nIndex >= static_cast<int>(names.size()))
        Throw(dao_detail::kErrItemNotFound);
    const CString name = CString::FromUtf8(names[static_cast<std::size_t>(nIndex)]);
    GetTableDefInfo(name, info, dwInfoOptions);
}

// info is reset first, so nothing from an earlier call remains. A missing table raises
// kErrItemNotFound. A record count is taken only with AFX_DAO_SECONDARY_INFO; if the count query
// yields no row, m_lRecordCount keeps its reset value.
void CDaoDatabase::GetTableDefInfo(LPCTSTR lpszName, CDaoTableDefInfo& info, DWORD dwInfoOptions)
{
    dao_detail::Connection& c = RequireConnection();
    const dao_detail::TableDef* def = c.FindTable(CString(lpszName ? lpszName : u"").ToUtf8());
    if (!def)
        Throw(dao_detail::kErrItemNotFound);
    info = CDaoTableDefInfo{};
    info.m_strName = CString::FromUtf8(def->name);
    info.m_bUpdatable = !c.ReadOnly();
    if (dwInfoOptions & AFX_DAO_SECONDARY_INFO) {
        sqlite3_stmt* st = c.Prepare("SELECT count(*) FROM " + jetsql::QuoteName(def->name));
        if (sqlite3_step(st) == SQLITE_ROW)
            info.m_lRecordCount = static_cast<long>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
}

void CDaoDatabase::DeleteTableDef(LPCTSTR lpszName)
{
    RequireConnection().DropTable(CString(lpszName ? lpszName : u"").ToUtf8());
}

// equivalent follows links, so a link to the open file itself is refused as in use too. ec absorbs
// filesystem errors: a missing or unreadable target reads as not the same file, and the copy goes
// ahead. A null lpszModeOf becomes an empty string.
void CDaoDatabase::CopyCommittedState(LPCTSTR lpszTarget, LPCTSTR lpszModeOf, bool bAsNewFile,
                                      CDaoPendingCopy* pAside)
{
    dao_detail::Connection& c = RequireConnection();
    const std::string target = CString(lpszTarget ? lpszTarget : u"").ToUtf8();
    std::error_code ec;
    if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(target, c.Path(), ec))
        Throw(dao_detail::kErrFileInUse, target);
    c.CopyCommittedTo(target, lpszModeOf ? CString(lpszModeOf).ToUtf8() : std::string(), bAsNewFile,
                      pAside != nullptr ? &pAside->Inside() : nullptr);
}

// The same self-copy check as CopyCommittedState.
void CDaoDatabase::CopyCurrentState(LPCTSTR lpszTarget)
{
    dao_detail::Connection& c = RequireConnection();
    const std::string target = CString(lpszTarget ? lpszTarget : u"").ToUtf8();
    std::error_code ec;
    if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(target, c.Path(), ec))
        Throw(dao_detail::kErrFileInUse, target);
    c.CopyCurrentTo(target);
}

// Registering a pointer twice keeps one entry, and Unregister removes every entry of it. A pointer
// that is not there changes nothing.
void CDaoDatabase::Register(CDaoRecordset* pSet)
{
    if (std::find(m_recordsets.begin(), m_recordsets.end(), pSet) == m_recordsets.end())
        m_recordsets.push_back(pSet);
}

void CDaoDatabase::Unregister(CDaoRecordset* pSet)
{
    m_recordsets.erase(std::remove(m_recordsets.begin(), m_recordsets.end(), pSet), m_recordsets.end());
}

void CDaoDatabase::Register(CDaoTableDef* pDef)
{
    if (std::find(m_tabledefs.begin(), m_tabledefs.end(), pDef) == m_tabledefs.end())
        m_tabledefs.push_back(pDef);
}

void CDaoDatabase::Unregister(CDaoTableDef* pDef)
{
    m_tabledefs.erase(std::remove(m_tabledefs.begin(), m_tabledefs.end(), pDef), m_tabledefs.end());
}

// Null names become empty strings. No open CDaoDatabase is needed.
void DaoCopyDatabase(LPCTSTR lpszSource, LPCTSTR lpszTarget, LPCTSTR lpszModeOf, bool bAsNewFile,
                     CDaoPendingCopy* pAside)
{
    dao_detail::CopyDatabaseFile(CString(lpszSource ? lpszSource : u"").ToUtf8(),
                                 CString(lpszTarget ? lpszTarget : u"").ToUtf8(),
                                 lpszModeOf ? CString(lpszModeOf).ToUtf8() : std::string(), bAsNewFile,
                                 pAside != nullptr ? &pAside->Inside() : nullptr);
}

// The PendingCopy is allocated at construction, so IsMade can always read it; a descriptor of 0 or
// more marks a waiting copy.
CDaoPendingCopy::CDaoPendingCopy() : m_pCopy(std::make_unique<dao_detail::PendingCopy>()) {}

CDaoPendingCopy::~CDaoPendingCopy() { Drop(); }

bool CDaoPendingCopy::IsMade() const { return m_pCopy->fd >= 0; }

void CDaoPendingCopy::PutInPlace() { dao_detail::PutInPlace(*m_pCopy); }

void CDaoPendingCopy::Drop() { dao_detail::DropPendingCopy(*m_pCopy); }
