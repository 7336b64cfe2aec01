// The address database: layout, creation, upgrade, list filter.
#include "address/AdrDatabase.h"

#include <filesystem>

#include "comm/Utils/DaoUtils.h"

#include "dao/CDaoDatabase.h"
#include "dao/CDaoTableDef.h"
#include "dao/JetFile.h"
#include "hollix/RegUtil.h"
#include "win32/PathUtil.h"

namespace {

// One column of a table to create; each table's columns are listed in the arrays below and passed
// to CreateTable.
struct FieldSpec
{
    const char16_t* name;
    short type;
    long size; // text fields only
    bool autoIncrement;
};

struct IndexSpec
{
    const char16_t* name;
    const char16_t* field;
    bool primary;
    bool unique;
};

void AddField(CDaoTableDef& td, const FieldSpec& f)
{
    CDaoFieldInfo info;
    info.m_strName = f.name;
    info.m_nType = f.type;
    // Only text columns carry a length; for memo and long columns the size in the spec is not used
    // and 0 is passed.
    info.m_lSize = f.type == dbText ? f.size : 0;
    // Auto-increment columns are fixed-width; otherwise text and memo are variable-width and every
    // other type is fixed-width.
    info.m_lAttributes = f.autoIncrement ? (dbFixedField | dbAutoIncrField)
                                         : (f.type == dbText || f.type == dbMemo ? dbVariableField : dbFixedField);
    info.m_bRequired = FALSE;
    // Text and memo columns accept an empty string, so a cleared field stores "" instead of being
    // refused.
    info.m_bAllowZeroLength = (f.type == dbText || f.type == dbMemo) ? TRUE : FALSE;
    td.CreateField(info);
}

void AddIndex(CDaoTableDef& td, const IndexSpec& ix)
{
    CDaoIndexFieldInfo field;
    field.m_strName = ix.field;
    field.m_bDescending = FALSE;
    CDaoIndexInfo info;
    info.m_strName = ix.name;
    info.m_pFieldInfos = &field;
    info.m_nFields = 1;
    info.m_bPrimary = ix.primary ? TRUE : FALSE;
    info.m_bUnique = ix.unique ? TRUE : FALSE;
    info.m_bIgnoreNulls = FALSE;
    td.CreateIndex(info);
    // The index info points at the local field only for the CreateIndex call; the pointer is
    // cleared before both go out of scope.
    info.m_pFieldInfos = nullptr;
}

template <size_t NF, size_t NI>
void CreateTable(CDaoDatabase* pDB, const char16_t* name, const FieldSpec (&fields)[NF], const IndexSpec (&indexes)[NI])
{
    CDaoTableDef td(pDB);
    td.Create(name);
    for (const FieldSpec& f : fields)
        AddField(td, f);
    for (const IndexSpec& ix : indexes)
        AddIndex(td, ix);
    // Appending adds the finished definition to the database; until then its fields and indexes
    // exist only in td.
    td.Append();
}

const FieldSpec kVersionFields[] = {
    {u"VER_ID", dbLong, 0, true},
    {u"VER_Creator", dbText, 20, false},
    {u"VER_FileType", dbText, 20, false},
    {u"VER_FileVersion", dbText, 10, false},
};
const IndexSpec kVersionIndexes[] = {{u"Version_PK", u"VER_ID", true, true}};

const FieldSpec kAddressFields[] = {
    {u"ADR_ID", dbLong, 0, true},
    {u"ADR_CustNo", dbLong, 0, false},
    {u"ADR_SearchTerm", dbText, 100, false},
    {u"ADR_BR_ID", dbLong, 0, false},
    {u"ADR_Category", dbText, 100, false},
    {u"ADR_Address", dbText, 100, false},
    {u"ADR_Salutation", dbText, 100, false},
    {u"ADR_Name", dbText, 100, false},
    {u"ADR_Name2", dbText, 100, false},
    {u"ADR_Addition", dbText, 100, false},
    {u"ADR_Street", dbText, 100, false},
    {u"ADR_POB", dbText, 100, false},
    {u"ADR_ZIP", dbText, 100, false},
    {u"ADR_City", dbText, 100, false},
    {u"ADR_State", dbText, 100, false},
    {u"ADR_Phone", dbText, 100, false},
    {u"ADR_Fax", dbText, 100, false},
    {u"ADR_Mobile", dbText, 100, false},
    {u"ADR_Mail", dbText, 100, false},
    {u"ADR_Http", dbText, 255, false},
    {u"ADR_Remark", dbMemo, 0, false},
};
const IndexSpec kAddressIndexes[] = {{u"Adress_PK", u"ADR_ID", true, true}};

const FieldSpec kEmployeeFields[] = {
    {u"EE_ID", dbLong, 0, true},        {u"EE_ADR_ID", dbLong, 0, false},     {u"EE_Order", dbLong, 0, false},
    {u"EE_Name", dbText, 100, false},   {u"EE_Function", dbText, 100, false}, {u"EE_Phone", dbText, 100, false},
    {u"EE_Mobile", dbText, 100, false}, {u"EE_Mail", dbText, 100, false},
};
const IndexSpec kEmployeeIndexes[] = {
    {u"Employee_PK", u"EE_ID", true, true},
    {u"Perf_ADR", u"EE_ADR_ID", false, false},
    {u"EE_Order", u"EE_Order", false, false},
};

const FieldSpec kBranchFields[] = {{u"BR_ID", dbLong, 0, true}, {u"BR_Name", dbText, 100, false}};
const IndexSpec kBranchIndexes[] = {{u"Branch_PK", u"BR_ID", true, true}, {u"Perf_BR", u"BR_Name", false, true}};

const FieldSpec kFavoriteFields[] = {
    {u"FV_ID", dbLong, 0, true},
    {u"FV_Parent", dbLong, 0, false},
    {u"FV_Type", dbLong, 0, false},
    {u"FV_ADR_ID", dbLong, 0, false},
};
const IndexSpec kFavoriteIndexes[] = {{u"Favorite_PK", u"FV_ID", true, true}, {u"Perf_FV", u"FV_Parent", false, false}};

} // namespace

CString AdrDatabasePath()
{
    CString folder = CRegUtil::getAdrPath20(false);
    // With no folder configured the result is empty rather than a bare file name.
    if (folder.IsEmpty())
        return CString();
    return PathJoin(folder, ADR_FILE_NAME);
}

bool AdrIsJetFile(const CString& path)
{
    // The existence test comes first, so a missing file yields false without JetFileKind being
    // asked about it.
    return PathExists(path) && dao_detail::JetFileKind(path.ToUtf8()) != dao_detail::JetKind::None;
}

CString AdrOwnPathFor(const CString& jetPath)
{
    const CString own = PathJoin(GetUserDataFolder(u"Adressen"), ADR_FILE_NAME);
    std::error_code ec;
    const std::filesystem::path a(own.ToUtf8()), b(jetPath.ToUtf8());
    // Example: the settings name <user data>/Adressen/Adress20.adr and it is a Jet file; both
    // paths resolve alike, so our own file goes to Adressen/Tenvaro/Adress20.adr. If both
    // resolutions fail, both are empty paths and compare equal, which also picks the Tenvaro
    // folder.
    if (std::filesystem::weakly_canonical(a, ec) != std::filesystem::weakly_canonical(b, ec))
        return own;
    return PathJoin(GetUserDataFolder(u"Adressen/Tenvaro"), ADR_FILE_NAME);
}

void AdrCreateSchema(CDaoDatabase* pDB)
{
    CreateTable(pDB, u"Version", kVersionFields, kVersionIndexes);
    CString sql;
    // The one Version row; VER_ID is filled by its auto-increment, and dbFailOnError makes a
    // failed insert throw before the other tables are made.
    sql.Format(u"insert into Version (VER_Creator, VER_FileType, VER_FileVersion) values ('%s','%s','%s')",
               u"zanAdress", u"adress", u"2.00.00 B");
    pDB->Execute(sql, dbFailOnError);
    CreateTable(pDB, u"Address", kAddressFields, kAddressIndexes);
    CreateTable(pDB, u"Employee", kEmployeeFields, kEmployeeIndexes);
    CreateTable(pDB, u"Branch", kBranchFields, kBranchIndexes);
    CreateTable(pDB, u"Favorite", kFavoriteFields, kFavoriteIndexes);
}

void AdrUpgradeSchema(CDaoDatabase* pDB)
{
    CDaoTableDef td(pDB);
    td.Open(u"Address");
    // Adds the column only when absent, so running the upgrade on a file already upgraded changes
    // nothing.
    if (!DaoFieldExists(&td, u"ADR_POB"))
        AddField(td, {u"ADR_POB", dbText, 100, false});
    td.Close();
}

void CAdrCriteria::Empty()
{
    // Clears all seven criteria through one pointer list; the branch is passed to AdrBuildFilter
    // separately and is not part of the criteria.
    for (CString* s : {&CustNo, &SearchTerm, &Name, &Street, &Zip, &City, &Phone})
        s->Empty();
}

CString AdrLikePrefixLiteral(const CString& criterion)
{
    CString out;
    // Example: O'Br*n becomes O''Br[*]n: the apostrophe is doubled so it cannot close the SQL
    // literal, and * is wrapped in brackets so LIKE matches it as a plain character.
    for (int i = 0; i < criterion.GetLength(); ++i) {
        const char16_t c = criterion[i];
        switch (c) {
        case u'*':
            out += u"[*]";
            break;
        case u'?':
            out += u"[?]";
            break;
        case u'#':
            out += u"[#]";
            break;
        case u'[':
            out += u"[[]";
            break;
        case u'\'':
            out += u"''";
            break;
        default:
            // Every other character is copied unchanged, one code unit at a time.
            out += CString(std::u16string(1, c));
            break;
        }
    }
    return out;
}

CString AdrBuildFilter(const CAdrCriteria& c, long branch)
{
    struct Term
    {
        const CString* value;
        const char16_t* opening;
    };
    // The order of this table fixes the order of the terms in the filter, matching the field order
    // of CAdrCriteria.
    const Term terms[] = {
        {&c.CustNo, u"ADR_CustNo like '"}, {&c.SearchTerm, u"ADR_SearchTerm like '"},
        {&c.Name, u"ADR_Name like '"},     {&c.Street, u"ADR_Street like '"},
        {&c.Zip, u"ADR_ZIP like '"},       {&c.City, u"ADR_City like '"},
        {&c.Phone, u"ADR_Phone like '"},
    };
    CString filter;
    auto add = [&filter](const CString& term) {
        // The separator goes only between terms, so the first term has no leading "and".
        if (!filter.IsEmpty())
            filter += u" and ";
        filter += term;
    };
    for (const Term& t : terms) {
        // Example: Name "Mü", City "Ber" and branch 3 give "ADR_Name like 'Mü*'  and ADR_City like
        // 'Ber*'  and ADR_BR_ID = 3 "; the trailing * makes each term a prefix match.
        if (!t.value->IsEmpty())
            add(CString(t.opening) + AdrLikePrefixLiteral(*t.value) + u"*' ");
    }
    // Zero or a negative branch adds no branch term; the id is a number, so it is formatted and
    // not escaped.
    if (branch > 0) {
        CString term;
        term.Format(u"ADR_BR_ID = %ld ", branch);
        add(term);
    }
    return filter;
}

CString AdrSortField(int code)
{
    // Code 2, 0 and every unlisted code fall to the default, so the list sorts by search term.
    switch (code) {
    case 1:
        return u"ADR_CustNo";
    case 3:
        return u"ADR_Name";
    case 4:
        return u"ADR_Street";
    case 5:
        return u"ADR_ZIP";
    case 6:
        return u"ADR_City";
    case 7:
        return u"ADR_Phone";
    default:
        return u"ADR_SearchTerm";
    }
}
