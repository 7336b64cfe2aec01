// CDaoTableDef: table definitions read from and written to the file's schema tables.
#include "dao/CDaoTableDef.h"

#include <sqlite3.h>

#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"

using dao_detail::Throw;

namespace {

// When neither dbFixedField nor dbVariableField is set, one is added by type: text and memo get
// variable and every other type gets fixed. An attribute set that already names either one comes
// back unchanged.
long NormalAttributes(int type, long attributes)
{
    if (!(attributes & (dbFixedField | dbVariableField)))
        attributes |= (type == dbText || type == dbMemo) ? dbVariableField : dbFixedField;
    return attributes;
}

void FillFieldInfo(const dao_detail::TableDef& t, const dao_detail::FieldDef& f, int ordinal, CDaoFieldInfo& info)
{
    // Starts from a default-constructed info so that nothing from an earlier call on the same
    // object is left behind.
    info = CDaoFieldInfo{};
    info.m_strName = CString::FromUtf8(f.name);
    info.m_nType = static_cast<short>(f.type);
    // Text and memo report the size they were stored with; every other type reports DefaultSize of
    // its type.
    info.m_lSize = f.type == dbText ? f.size : (f.type == dbMemo ? f.size : dao_detail::DefaultSize(f.type));
    info.m_lAttributes = NormalAttributes(f.type, f.attributes);
    // CreateField strips dbUpdatableField before storing, so it is worked out here on each read:
    // every field except an auto-increment one is reported as updatable.
    if (!(f.attributes & dbAutoIncrField))
        info.m_lAttributes |= dbUpdatableField;
    info.m_nOrdinalPosition = static_cast<short>(ordinal);
    info.m_bRequired = f.required;
    info.m_bAllowZeroLength = f.allowZeroLength;
    info.m_strDefaultValue = CString::FromUtf8(f.defaultValue);
    info.m_strSourceField = info.m_strName;
    info.m_strSourceTable = CString::FromUtf8(t.name);
}

// Frees the previous field array only when info owns it, so the same info object can be filled
// again in a loop without leaking.
void FillIndexInfo(const dao_detail::IndexDef& ix, CDaoIndexInfo& info)
{
    if (info.m_bCleanupFieldInfo)
        delete[] info.m_pFieldInfos;
    info.m_strName = CString::FromUtf8(ix.name);
    info.m_nFields = static_cast<short>(ix.fields.size());
    // Allocates at least one element, so m_pFieldInfos is not null even for an index with no
    // fields.
    info.m_pFieldInfos = new CDaoIndexFieldInfo[ix.fields.size() ? ix.fields.size() : 1];
    for (std::size_t i = 0; i < ix.fields.size(); ++i) {
        info.m_pFieldInfos[i].m_strName = CString::FromUtf8(ix.fields[i].first);
        info.m_pFieldInfos[i].m_bDescending = ix.fields[i].second;
    }
    info.m_bCleanupFieldInfo = TRUE;
    info.m_bPrimary = ix.primary;
    // A primary index is also reported as unique and required, the same rule CreateIndex uses when
    // it stores one.
    info.m_bUnique = ix.unique || ix.primary;
    info.m_bClustered = ix.clustered;
    info.m_bIgnoreNulls = ix.ignoreNulls;
    info.m_bRequired = ix.required || ix.primary;
    info.m_bForeign = ix.foreign;
    info.m_lDistinctCount = 0;
}

// A null name becomes the empty string, which Create and CreateField reject and lookups treat as a
// name that is not found.
std::string Utf8(LPCTSTR s)
{
    return CString(s ? s : u"").ToUtf8();
}

// nIndex as a position in a list of fields or indexes; throws "item not found" when the list has none there.
template <class Defs> std::size_t CheckedIndex(const Defs& defs, int nIndex)
{
    // With three fields, indexes 0 to 2 pass, while 3 or -1 throw.
    if (nIndex < 0 || nIndex >= static_cast<int>(defs.size()))
        Throw(dao_detail::kErrItemNotFound);
    return static_cast<std::size_t>(nIndex);
}

// Removes the field or index of that name from a list; throws "item not found" when the list has none.
template <class Defs> void EraseNamed(Defs& defs, const std::string& name)
{
    // Only the first entry that matches by NamesEqual is removed.
    for (auto it = defs.begin(); it != defs.end(); ++it) {
        if (dao_detail::NamesEqual(it->name, name)) {
            defs.erase(it);
            return;
        }
    }
    Throw(dao_detail::kErrItemNotFound);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDaoTableDef, CObject)

CDaoTableDef::CDaoTableDef(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CDaoTableDef::~CDaoTableDef()
{
    Close();
}

// Only the name is used; the attributes, source table and connect arguments are ignored. Any
// earlier definition is closed first, so the object is registered with the database at most once.
void CDaoTableDef::Create(LPCTSTR lpszName, long, LPCTSTR, LPCTSTR)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    Close();
    const std::string name = Utf8(lpszName);
    if (name.empty())
        Throw(dao_detail::kErrInvalidArgument);
    // The new definition lives only in memory, where later fields and indexes collect, until
    // Append creates the table.
    m_pNew = std::make_unique<dao_detail::TableDef>();
    m_pNew->name = name;
    m_pDatabase->Register(this);
}

// If CreateTable throws, m_pNew is kept and the object stays pending, so the caller can change the
// definition and call Append again.
void CDaoTableDef::Append()
{
    if (!m_pNew)
        Throw(dao_detail::kErrInvalidOperation);
    m_pDatabase->RequireConnection().CreateTable(*m_pNew);
    m_strTable = m_pNew->name;
    m_pNew.reset();
    m_bOpen = true;
}

void CDaoTableDef::Open(LPCTSTR lpszName)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    Close();
    // Only the name is kept; Def looks the definition up again on each call, so it reflects
    // changes made to the table later.
    const dao_detail::TableDef* def = m_pDatabase->RequireConnection().FindTable(Utf8(lpszName));
    if (!def)
        Throw(dao_detail::kErrItemNotFound);
    m_strTable = def->name;
    m_bOpen = true;
    m_pDatabase->Register(this);
}

void CDaoTableDef::Close()
{
    // Read before the state is cleared, so an object that was never opened or created does not
    // call Unregister.
    const bool registered = m_bOpen || m_pNew;
    m_bOpen = false;
    m_pNew.reset();
    m_strTable.clear();
    if (registered && m_pDatabase)
        m_pDatabase->Unregister(this);
}

BOOL CDaoTableDef::IsOpen() const
{
    return m_bOpen || m_pNew != nullptr;
}

BOOL CDaoTableDef::CanUpdate()
{
    return IsOpen() && m_pDatabase->CanUpdate();
}

// A pending table answers from memory. An open one is found again by name on the connection each
// time and throws "object not found" with its name if the table has been dropped since.
const dao_detail::TableDef& CDaoTableDef::Def()
{
    if (m_pNew)
        return *m_pNew;
    if (!m_bOpen)
        Throw(dao_detail::kErrObjectInvalid);
    const dao_detail::TableDef* def = m_pDatabase->RequireConnection().FindTable(m_strTable);
    if (!def)
        Throw(dao_detail::kErrObjectNotFound, m_strTable);
    return *def;
}

CString CDaoTableDef::GetName()
{
    return CString::FromUtf8(m_pNew ? m_pNew->name : m_strTable);
}

long CDaoTableDef::GetRecordCount()
{
    // Pending and closed definitions have no rows to count, so they report 0.
    if (m_pNew || !m_bOpen)
        return 0;
    dao_detail::Connection& c = m_pDatabase->RequireConnection();
    sqlite3_stmt* st = c.Prepare("SELECT count(*) FROM " + jetsql::QuoteName(m_strTable));
    long n = 0;
    // When the step returns no row, the count stays 0.
    if (sqlite3_step(st) == SQLITE_ROW)
        n = static_cast<long>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return n;
}

void CDaoTableDef::CreateField(LPCTSTR lpszName, short nType, long lSize, long lAttributes)
{
    CDaoFieldInfo info;
    info.m_strName = lpszName ? lpszName : u"";
    info.m_nType = nType;
    info.m_lSize = lSize;
    info.m_lAttributes = lAttributes;
    info.m_bRequired = FALSE;
    info.m_bAllowZeroLength = FALSE;
    CreateField(info);
}

// Checks run in this order: the name must not be empty, the type must be in the accepted list,
// then the size and attribute rules are applied.
void CDaoTableDef::CreateField(CDaoFieldInfo& fieldinfo)
{
    if (!IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    dao_detail::FieldDef f;
    f.name = fieldinfo.m_strName.ToUtf8();
    if (f.name.empty())
        Throw(dao_detail::kErrInvalidArgument);
    f.type = fieldinfo.m_nType;
    switch (f.type) {
    case dbBoolean: case dbByte: case dbInteger: case dbLong: case dbCurrency: case dbSingle: case dbDouble:
    case dbDate: case dbBinary: case dbText: case dbLongBinary: case dbMemo: case dbGUID: break;
    default: Throw(dao_detail::kErrInvalidArgument);
    }
    f.size = fieldinfo.m_lSize;
    if (f.type == dbText) {
        // A text size of 0 or less becomes 50, and one above 255 throws; for example, 300 throws.
        // Memo keeps the size it was given.
        if (f.size <= 0)
            f.size = 50;
        if (f.size > 255)
            Throw(dao_detail::kErrInvalidArgument);
    } else if (f.type != dbMemo) {
        f.size = dao_detail::DefaultSize(f.type);
    }
    f.attributes = NormalAttributes(f.type, fieldinfo.m_lAttributes & ~dbUpdatableField);
    // An auto-increment field is accepted only on dbLong.
    if ((f.attributes & dbAutoIncrField) && f.type != dbLong)
        Throw(dao_detail::kErrInvalidArgument);
    f.required = fieldinfo.m_bRequired != FALSE;
    // A zero-length string can be allowed only on text and memo; on other types the flag is
    // dropped.
    f.allowZeroLength = fieldinfo.m_bAllowZeroLength != FALSE && (f.type == dbText || f.type == dbMemo);
    f.defaultValue = fieldinfo.m_strDefaultValue.ToUtf8();
    // While pending, a duplicate name is checked here and the ordinal is the current count (the
    // third field gets 2). An open table instead changes at once through the connection.
    if (m_pNew) {
        if (m_pNew->Field(f.name))
            Throw(dao_detail::kErrFieldExists);
        f.ordinal = static_cast<int>(m_pNew->fields.size());
        m_pNew->fields.push_back(f);
    } else {
        m_pDatabase->RequireConnection().AddField(m_strTable, f);
    }
}

void CDaoTableDef::DeleteField(LPCTSTR lpszName)
{
    if (!IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    const std::string name = Utf8(lpszName);
    if (m_pNew)
        EraseNamed(m_pNew->fields, name);
    else
        m_pDatabase->RequireConnection().DropField(m_strTable, name);
}

void CDaoTableDef::DeleteField(int nIndex)
{
    // Looks up the name at that position and deletes by name, so an open table drops the field on
    // the connection.
    const dao_detail::TableDef& def = Def();
    DeleteField(CString::FromUtf8(def.fields[CheckedIndex(def.fields, nIndex)].name));
}

void CDaoTableDef::CreateIndex(CDaoIndexInfo& indexinfo)
{
    if (!IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    dao_detail::IndexDef ix;
    ix.name = indexinfo.m_strName.ToUtf8();
    // Reads m_nFields entries, so m_pFieldInfos must hold at least that many.
    for (short i = 0; i < indexinfo.m_nFields; ++i)
        ix.fields.emplace_back(indexinfo.m_pFieldInfos[i].m_strName.ToUtf8(), indexinfo.m_pFieldInfos[i].m_bDescending != FALSE);
    ix.primary = indexinfo.m_bPrimary != FALSE;
    ix.unique = indexinfo.m_bUnique != FALSE || ix.primary;
    ix.clustered = indexinfo.m_bClustered != FALSE;
    ix.ignoreNulls = indexinfo.m_bIgnoreNulls != FALSE;
    ix.required = indexinfo.m_bRequired != FALSE || ix.primary;
    // An index needs a name and at least one field.
    if (ix.name.empty() || ix.fields.empty())
        Throw(3264);
    // While pending, a duplicate index name, a second primary index, or a field that is not among
    // the collected fields each throw.
    if (m_pNew) {
        if (m_pNew->Index(ix.name))
            Throw(dao_detail::kErrIndexExists);
        for (const auto& other : m_pNew->indexes)
            if (other.primary && ix.primary)
                Throw(dao_detail::kErrPrimaryKeyExists);
        for (const auto& f : ix.fields)
            if (!m_pNew->Field(f.first))
                Throw(dao_detail::kErrItemNotFound);
        m_pNew->indexes.push_back(ix);
    } else {
        m_pDatabase->RequireConnection().CreateIndex(m_strTable, ix);
    }
}

void CDaoTableDef::DeleteIndex(LPCTSTR lpszName)
{
    if (!IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    const std::string name = Utf8(lpszName);
    if (m_pNew)
        EraseNamed(m_pNew->indexes, name);
    else
        m_pDatabase->RequireConnection().DropIndex(m_strTable, name);
}

void CDaoTableDef::DeleteIndex(int nIndex)
{
    const dao_detail::TableDef& def = Def();
    DeleteIndex(CString::FromUtf8(def.indexes[CheckedIndex(def.indexes, nIndex)].name));
}

short CDaoTableDef::GetFieldCount()
{
    return static_cast<short>(Def().fields.size());
}

void CDaoTableDef::GetFieldInfo(int nIndex, CDaoFieldInfo& fieldinfo, DWORD)
{
    const dao_detail::TableDef& def = Def();
    // dwInfoOptions is ignored; every member is filled, and the ordinal is the field's position in
    // the list.
    FillFieldInfo(def, def.fields[CheckedIndex(def.fields, nIndex)], nIndex, fieldinfo);
}

void CDaoTableDef::GetFieldInfo(LPCTSTR lpszName, CDaoFieldInfo& fieldinfo, DWORD)
{
    const dao_detail::TableDef& def = Def();
    const std::string name = Utf8(lpszName);
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        if (dao_detail::NamesEqual(def.fields[i].name, name)) {
            FillFieldInfo(def, def.fields[i], static_cast<int>(i), fieldinfo);
            return;
        }
    }
    Throw(dao_detail::kErrItemNotFound);
}

short CDaoTableDef::GetIndexCount()
{
    return static_cast<short>(Def().indexes.size());
}

void CDaoTableDef::GetIndexInfo(int nIndex, CDaoIndexInfo& indexinfo, DWORD)
{
    const dao_detail::TableDef& def = Def();
    FillIndexInfo(def.indexes[CheckedIndex(def.indexes, nIndex)], indexinfo);
}

void CDaoTableDef::GetIndexInfo(LPCTSTR lpszName, CDaoIndexInfo& indexinfo, DWORD)
{
    const dao_detail::TableDef& def = Def();
    const dao_detail::IndexDef* ix = def.Index(Utf8(lpszName));
    if (!ix)
        Throw(dao_detail::kErrItemNotFound);
    FillIndexInfo(*ix, indexinfo);
}
