// CAdrPM: reads and writes the address database for the address book's document and views.
#include "address/AdrPM.h"

#include <cstdlib>
#include <map>

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"

#include "afxui/CWinApp.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "win32/PathUtil.h"

#include "address/AdrAfx.h"
#include "address/zanAdress.h"

namespace {

// The source name handed to AdrReportException with each caught error from this file.
const char16_t* const kSource = u"AdrPM";

CString IdText(long id)
{
    CString s;
    s.Format(u"%ld", id);
    return s;
}

// strtol reads the leading digits: "12x" gives 12, and text without digits gives 0.
long ParseLong(const CString& text)
{
    return static_cast<long>(std::strtol(text.ToUtf8().c_str(), nullptr, 10));
}

// Empty text gives -1, so "no id" is kept apart from a parsed 0.
long IdOf(const CString& text)
{
    return text.IsEmpty() ? -1 : ParseLong(text);
}

// The value goes through a double and is cut to a long (3.9 gives 3). Anything that cannot be
// converted gives 0.
long LongOf(const COleVariant& v)
{
    double d = 0;
    return AfxVariantToDouble(v, d) ? static_cast<long>(d) : 0;
}

CString TextOf(const COleVariant& v)
{
    return v.IsEmptyOrNull() ? CString() : AfxVariantToText(v);
}

COleVariant TextValue(const CString& s)
{
    return COleVariant(s);
}

// The twenty texts of an address record and their fields, in record order.
struct FieldMap
{
    CString CAdressExchange::*member;
    const char16_t* field;
};
// The text fields of an address and their column names. Reading, inserting and importing all walk
// this table, so they touch the same columns. CustNo, the branch id and the branch name are
// handled apart from it.
const FieldMap kAddressFields[] = {
    {&CAdressExchange::Addition, u"ADR_Addition"},
    {&CAdressExchange::Address, u"ADR_Address"},
    {&CAdressExchange::Category, u"ADR_Category"},
    {&CAdressExchange::City, u"ADR_City"},
    {&CAdressExchange::Phone, u"ADR_Phone"},
    {&CAdressExchange::Fax, u"ADR_Fax"},
    {&CAdressExchange::Mobile, u"ADR_Mobile"},
    {&CAdressExchange::Mail, u"ADR_Mail"},
    {&CAdressExchange::Http, u"ADR_Http"},
    {&CAdressExchange::Name, u"ADR_Name"},
    {&CAdressExchange::Name2, u"ADR_Name2"},
    {&CAdressExchange::Remark, u"ADR_Remark"},
    {&CAdressExchange::Salutation, u"ADR_Salutation"},
    {&CAdressExchange::SearchTerm, u"ADR_SearchTerm"},
    {&CAdressExchange::State, u"ADR_State"},
    {&CAdressExchange::Street, u"ADR_Street"},
    {&CAdressExchange::Pob, u"ADR_POB"},
    {&CAdressExchange::Zip, u"ADR_ZIP"},
};

struct EmployeeMap
{
    CString CEmployeeExchange::*member;
    const char16_t* field;
};
// The employee text fields. EE_ADR_ID and EE_Order are written apart from this table.
const EmployeeMap kEmployeeFields[] = {
    {&CEmployeeExchange::Name, u"EE_Name"},   {&CEmployeeExchange::Function, u"EE_Function"},
    {&CEmployeeExchange::Phone, u"EE_Phone"}, {&CEmployeeExchange::Mobile, u"EE_Mobile"},
    {&CEmployeeExchange::Mail, u"EE_Mail"},
};

// Fills the record's texts from the current row of a recordset over Address (joined with Branch or not).
void ReadAddressRow(CDaoRecordset& set, CAdressExchange& rec, bool withBranch)
{
    // A customer number of 0, or one that cannot be read, becomes empty text rather than "0".
    long custNo = LongOf(set.GetFieldValue(u"ADR_CustNo"));
    rec.CustNo = custNo > 0 ? IdText(custNo) : CString();
    for (const FieldMap& f : kAddressFields)
        rec.*f.member = TextOf(set.GetFieldValue(f.field));
    if (withBranch)
        rec.Branch = TextOf(set.GetFieldValue(u"BR_Name"));
}

// The match ignores case, as the field names in contexts are compared elsewhere in the module.
bool IsField(const CString& field, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* n : names) {
        if (field.CompareNoCase(n) == 0)
            return true;
    }
    return false;
}

} // namespace

IMPLEMENT_DYNAMIC(CAdrTreeEvent, CPardellEvent)
IMPLEMENT_DYNCREATE(CAdrPM, CDaoPM)

CAdrPM::CAdrPM() : CDaoPM(0, u"zanadr20") {}

// The class-qualified call closes this class's recordsets and then the base's workspace.
CAdrPM::~CAdrPM()
{
    // Every change went to the file when it was made: closing is all that is left.
    CAdrPM::CloseWorkspace();
}

BOOL CAdrPM::IsOpen() const
{
    return m_pDatabase != nullptr && m_pDatabase->IsOpen();
}

int CAdrPM::Init(CGpDocument* doc)
{
    // The criteria are emptied before the base initialises, so a fresh document starts without a
    // filter.
    m_Criteria.Empty();
    return CDaoPM::Init(doc);
}

// After the base has made its database objects, this adds the grid's display set and the employee
// set on the same database. If either throw, creation fails with 0.
int CAdrPM::CreateDbObjects()
{
    if (!CDaoPM::CreateDbObjects())
        return 0;
    try {
        m_pDisplaySet = new CDaoRecordset(m_pDatabase);
        m_pEmployeeSet = new CDaoRecordset(m_pDatabase);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// A new file gets the address schema right after the base creates it. A failure there fails the
// whole call.
int CAdrPM::NewWorkspace(LPCTSTR path)
{
    if (!CDaoPM::NewWorkspace(path))
        return 0;
    try {
        AdrCreateSchema(m_pDatabase);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// A null path or a file that does not exist leads to a new workspace. An opened file that
// IsTemporary reports as temporary is read-only, keeps its schema as it is and refuses every
// change through RefuseChange.
int CAdrPM::OpenWorkspace(LPCTSTR path)
{
    if (path == nullptr || !PathExists(CString(path)))
        return NewWorkspace(path);
    if (!CDaoPM::OpenWorkspace(path))
        return 0;
    m_bReadOnly = IsTemporary() != 0;
    if (m_bReadOnly)
        return 1; // as it is: a file that cannot be written cannot be upgraded either
    try {
        AdrUpgradeSchema(m_pDatabase);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// Every writing operation asks this first. In read-only mode the user is told once per attempt and
// the caller returns 0.
bool CAdrPM::RefuseChange()
{
    if (!m_bReadOnly)
        return false;
    AfxMessageBox(DovrakTranslate(u"Die Adressdatei ist für Sie schreibgeschützt und wird nur gelesen. Adressen "
                                  u"können nicht angelegt, geändert oder gelöscht werden."),
                  MB_OK | MB_ICONINFORMATION);
    return true;
}

// m_bReadOnly is reset so the next file starts writable. The manager's own recordsets go before
// the base closes the database.
int CAdrPM::CloseWorkspace()
{
    m_bReadOnly = false;
    DeleteRecordset(m_pDisplaySet);
    DeleteRecordset(m_pEmployeeSet);
    m_lRowCount = 0;
    return CDaoPM::CloseWorkspace();
}

// ---- the list ----

CString CAdrPM::BuildFilter()
{
    // The filter is cached in m_strFilter, which RequeryList and ReadListedAddresses read right
    // after calling this.
    m_strFilter = AdrBuildFilter(m_Criteria, m_lBranchFilter);
    return m_strFilter;
}

CString CAdrPM::GetSortField()
{
    m_strSortField = AdrSortField(m_nSortColumn);
    return m_strSortField;
}

void CAdrPM::ResetCriteria()
{
    m_Criteria.Empty();
    BuildFilter();
}

int CAdrPM::RequeryList()
{
    // The row count is zeroed first, so a closed file or a failed query leaves an empty list.
    m_lRowCount = 0;
    if (!IsOpen())
        return 0;
    CString sql = u"select * from Address";
    if (!BuildFilter().IsEmpty())
        sql += u" where " + m_strFilter;
    if (!GetSortField().IsEmpty())
        sql += u" order by " + m_strSortField;
    try {
        // The display set is closed before the list set because it is opened as a clone of it.
        for (CDaoRecordset* set : {m_pDisplaySet, m_pListSet}) {
            if (set->IsOpen())
                set->Close();
        }
        m_pListSet->Open(dbOpenSnapshot, sql, 0);
        // A snapshot counts the rows it has seen: visit them all once so the grid knows how many there are.
        if (!m_pListSet->IsEOF()) {
            m_pListSet->MoveLast();
            m_pListSet->MoveFirst();
        }
        // The grid draws from the same rows through a cursor of its own; they are not read a second time.
        m_pDisplaySet->OpenClone(m_pListSet);
        // The count is taken only after MoveLast, when the snapshot has seen every row. For 25
        // matches it is 25; for none it stays 0.
        m_lRowCount = m_pListSet->GetRecordCount();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// A closed list set gives 0, even if m_lRowCount still holds an old count.
long CAdrPM::ListDataGetRowCount()
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return 0;
    return m_lRowCount;
}

int CAdrPM::LoadListForContext(const CGpContext& ctx)
{
    ResetCriteria();
    // The branch filter is the context's branch id, or -1 when the context has no B level (the
    // whole book).
    m_lBranchFilter = ctx.GetLvlFromCtx(u"B", 1) >= 0 ? IdOf(ctx.GetIDFromCtx(u"B", 1)) : -1;
    return RequeryList();
}

// FindFirst moves the list's cursor to the address and reports whether it was found. An empty or
// closed list gives FALSE without searching.
BOOL CAdrPM::FindAddressInList(long id)
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen() || m_lRowCount == 0)
        return FALSE;
    try {
        CString crit;
        crit.Format(u" ADR_ID = %ld", id);
        return m_pListSet->FindFirst(crit);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    return FALSE;
}

// Every context change ends the saved context that TinyCommit keeps for branch moves. Changes
// caused by EnterCurrentRow are skipped so the list is not reloaded under its own cursor. A
// changed book or branch level reloads the list; a record on top only moves the cursor to it.
void CAdrPM::OnCtxChange()
{
    m_nSavedCtx = 0;
    if (m_nEntering)
        return;
    const CString top = m_Ctx.GetTopCtxName(1);
    if (m_Ctx.m_nChangedIDLevel > 0 && top != u"R" && top != u"") {
        LoadListForContext(m_Ctx);
    } else if (top == u"R") {
        FindAddressInList(IdOf(m_Ctx.GetTopCtxID(1)));
    }
}

int CAdrPM::IsCtxValid()
{
    return ListDataGetRowCount() > 0 ? 1 : 0;
}

// The "bookmark" here is the ADR_ID of the current row, and -1 when the cursor is before the first
// or after the last row.
long CAdrPM::ListDataGetBookmark()
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return -1;
    try {
        if (m_pListSet->IsBOF() || m_pListSet->IsEOF())
            return -1;
        return LongOf(m_pListSet->GetFieldValue(u"ADR_ID"));
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    return -1;
}

void CAdrPM::ListDataMoveFirst()
{
    MoveListSet([](CDaoRecordset& rs) { rs.MoveFirst(); });
}

// The EOF and BOF checks keep a step past either end from throwing; the cursor stays where it is.
void CAdrPM::ListDataMoveNext()
{
    MoveListSet([](CDaoRecordset& rs) {
        if (!rs.IsEOF())
            rs.MoveNext();
    });
}

void CAdrPM::ListDataMovePrev()
{
    MoveListSet([](CDaoRecordset& rs) {
        if (!rs.IsBOF())
            rs.MovePrev();
    });
}

void CAdrPM::ListDataMoveLast()
{
    MoveListSet([](CDaoRecordset& rs) { rs.MoveLast(); });
}

// One step of the list's cursor, when the list has rows; the row it lands on becomes the current address.
void CAdrPM::MoveListSet(const std::function<void(CDaoRecordset&)>& step)
{
    // EnterCurrentRow runs even when the list is empty or the step threw. On an empty list the id
    // is -1, so record -1 is entered.
    try {
        if (m_pListSet && m_pListSet->IsOpen() && m_lRowCount > 0)
            step(*m_pListSet);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    EnterCurrentRow();
}

// ListDataMove positions the cursor. Only with enter set does the row become the current context.
void CAdrPM::MoveToRow(long row, int enter)
{
    ListDataMove(row);
    if (enter)
        EnterCurrentRow();
}

// The id is taken before the GUI check. m_nEntering keeps OnCtxChange from reacting to the
// CtxEnter calls below, and m_Ctx is copied from the manager once the entry is done.
void CAdrPM::EnterCurrentRow()
{
    CGuiManager* gui = CGuiManager::GetInstance();
    const CString id = IdText(ListDataGetBookmark());
    if (gui == nullptr)
        return;
    // The manager is the sender, so the document does not hand the context back to it: it takes it itself.
    ++m_nEntering;
    const CGpContext& current = gui->GetCtx();
    // When the current path starts at the book, only the record is entered on top. Otherwise the
    // full path is built: book, then the branch only when the list is filtered to one branch, then
    // the record.
    if (current.m_Names.GetSize() > 0 && current.m_Names[0] == u"A") {
        gui->CtxEnter(u"R", id, this, 1);
    } else {
        // The program shows another part (an LV): the address is entered with the book's path in front.
        CStringArray names, ids;
        names.Add(u"A");
        ids.Add(u"0");
        if (m_lBranchFilter > 0) {
            names.Add(u"B");
            ids.Add(IdText(m_lBranchFilter));
        }
        names.Add(u"R");
        ids.Add(id);
        gui->CtxEnter(names, ids, this, 1);
    }
    CGpContext ctx(gui->GetCtx());
    m_Ctx = ctx;
    --m_nEntering;
}

// The grid reads through the display clone, so painting never moves the list's cursor, which is
// the current address. The position is set only when it differs, so the six columns of one row
// cost one move. Rows outside 0 to count-1 give an empty value.
COleVariant CAdrPM::GetDisplayValue(long row, LPCTSTR field, LPCTSTR reportSource)
{
    if (m_pDisplaySet == nullptr || !m_pDisplaySet->IsOpen() || row < 0 || row >= m_lRowCount)
        return COleVariant();
    try {
        if (m_pDisplaySet->GetAbsolutePosition() != row)
            m_pDisplaySet->SetAbsolutePosition(row);
        return m_pDisplaySet->GetFieldValue(field);
    } catch (CException* e) {
        AdrReportException(reportSource, __LINE__, e);
    }
    return COleVariant();
}

// Reads a field of the list's current row, and an empty value when the cursor is on no row.
COleVariant CAdrPM::GetListValue(LPCTSTR field)
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen() || m_lRowCount == 0)
        return COleVariant();
    try {
        if (m_pListSet->IsBOF() || m_pListSet->IsEOF())
            return COleVariant();
        return m_pListSet->GetFieldValue(field);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    return COleVariant();
}

// ---- framework interface ----

int CAdrPM::ComboMustLoadList(CGpGuiObject*)
{
    // A one-shot flag: TinyChange sets it when a branch context changes, and the first combo that
    // asks clears it, so the branch list is reloaded once per such change.
    int r = m_nComboReload;
    m_nComboReload = 0;
    return r;
}

int CAdrPM::ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString&)
{
    // Ids and names come in matching order, sorted by name.
    ids.RemoveAll();
    texts.RemoveAll();
    if (!IsOpen())
        return 0;
    try {
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenSnapshot, u"select * from Branch order by BR_Name", 0);
        for (; !set.IsEOF(); set.MoveNext()) {
            ids.Add(static_cast<DWORD>(LongOf(set.GetFieldValue(u"BR_ID"))));
            texts.Add(TextOf(set.GetFieldValue(u"BR_Name")));
        }
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// For a record context the base reads the details from that address; for any other context the
// source is left empty. The employee set is then reopened for the same id. MoveLast followed by
// MoveFirst lets GetEmployeeCount see every employee.
int CAdrPM::DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields)
{
    const long id = IdOf(m_Ctx.GetTopCtxID(1));
    if (m_Ctx.GetTopCtxName(1) == u"R")
        m_strDetailSource.Format(u" Address where ADR_ID = %ld", id);
    else
        m_strDetailSource.Empty();
    int r = CDaoPM::DetailDataGet(values, fields);
    if (!r)
        return r;
    try {
        if (m_pEmployeeSet->IsOpen())
            m_pEmployeeSet->Close();
        CString sql;
        sql.Format(u"select * from Employee where EE_ADR_ID = %ld order by EE_Order", id);
        m_pEmployeeSet->Open(dbOpenDynaset, sql, 0);
        if (!m_pEmployeeSet->IsEOF()) {
            m_pEmployeeSet->MoveLast();
            m_pEmployeeSet->MoveFirst();
        }
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

long CAdrPM::GetEmployeeCount()
{
    if (m_pEmployeeSet == nullptr || !m_pEmployeeSet->IsOpen())
        return 0;
    try {
        return m_pEmployeeSet->GetRecordCount();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    return 0;
}

int CAdrPM::TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx)
{
    rows.RemoveAll();
    // The level comes from the context's changed-id level, or else from its depth. Below 0 a
    // single book row is returned, carrying the branch count in m_nData[0]. Level 0 lists the
    // branches, level 1 returns success with no rows, and deeper levels return 0.
    const int level = ctx.m_nChangedIDLevel >= 0 ? ctx.m_nChangedIDLevel : ctx.GetDepth(1) - 1;
    if (level < 0) {
        CzanTreeVar row;
        row.m_strKind = u"A";
        row.m_varID = COleVariant(0L);
        row.m_strText = DovrakTranslate(u"Adressen");
        row.m_nData[0] = static_cast<int>(DaoCount(m_pDatabase, u"*", u"Branch", u""));
        row.m_nData[1] = row.m_nData[2] = 15;
        row.m_nData[3] = 73;
        rows.Add(row);
        return 1;
    }
    if (level == 1)
        return 1;
    if (level > 1)
        return 0;
    try {
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenSnapshot, u"select * from Branch order by BR_Name", 0);
        for (; !set.IsEOF(); set.MoveNext()) {
            CzanTreeVar row;
            const long id = LongOf(set.GetFieldValue(u"BR_ID"));
            row.m_strKind = u"B";
            row.m_varID = COleVariant(id);
            row.m_strText = TextOf(set.GetFieldValue(u"BR_Name"));
            CString cond;
            cond.Format(u"ADR_BR_ID = %ld", id);
            // m_nData[0] holds the branch's address count; the navigator shows it in the branch's
            // tooltip.
            row.m_nData[0] = static_cast<int>(DaoCount(m_pDatabase, u"*", u"Address", cond));
            row.m_nData[1] = row.m_nData[2] = 17;
            row.m_nData[3] = 235;
            row.m_nData[4] = -1;
            rows.Add(row);
        }
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

// The views hear of the change through the document with no sender set in the context.
void CAdrPM::TellViews(CGpContext& ctx, int changeType)
{
    ctx.m_nChangeType = changeType;
    ctx.m_pSender = nullptr;
    if (auto* doc = dynamic_cast<CGpDocument*>(GetDocument()))
        doc->TinyChange(nullptr, &ctx);
}

// Anything but a context fails. A context that is not a commit, names no field, or does not start
// at the book is accepted without writing. A read-only file and an empty customer name are refused
// with 0.
int CAdrPM::TinyCommit(CObject* obj)
{
    if (obj == nullptr || !obj->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return 0;
    auto* ctx = static_cast<CGpContext*>(obj);
    if (ctx->m_nChangeType != CGpContext::ctCommit || ctx->m_strFieldName.IsEmpty())
        return 1;
    if (ctx->m_Names.GetSize() == 0 || ctx->m_Names[0] != u"A")
        return 1;
    if (RefuseChange())
        return 0;
    const CString field = ctx->m_strFieldName;
    if (field == u"ADR_Name" && VariantIsEmpty(ctx->m_varValue)) {
        AfxMessageBox(DovrakTranslate(u"Der Name des Kunden darf nicht leer sein."), MB_OK);
        return 0;
    }
    const long top = IdOf(m_Ctx.GetTopCtxID(1));
    // The address is the context's own record when its top is R, and otherwise the id on top of
    // the manager's current context.
    const long addressId = ctx->GetTopCtxName(1) == u"R" ? IdOf(ctx->GetTopCtxID(1)) : top;
    // A change of an address's branch tells the views twice: quiet at the old place, then modified
    // at the new. Example: address 7 moving from branch 2 to 5 gives A0/B2/R7 quiet and then
    // A0/B5/R7 modified. Without a B level the old branch is looked up before the commit stores
    // the new one.
    if (field == u"ADR_BR_ID") {
        const long newBranch = LongOf(ctx->m_varValue);
        if (ctx->GetLvlFromCtx(u"B", 1) < 0) {
            CString cond;
            cond.Format(u"ADR_ID = %ld", addressId);
            const long oldBranch = LongOf(DaoLookup(m_pDatabase, u"ADR_BR_ID", u"Address", cond));
            CGpContext told;
            told.Add(u"A", u"0");
            told.Add(u"B", IdText(oldBranch));
            told.Add(u"R", IdText(addressId));
            TellViews(told, CGpContext::ctQuiet);
            told.m_IDs[1] = IdText(newBranch);
            TellViews(told, CGpContext::ctModified);
        } else {
            // With a B level, the context of the first branch change since the last context change
            // is kept. Its branch id is set to the new one, so a second change is announced from
            // that branch.
            if (!m_nSavedCtx) {
                m_SavedCtx = *ctx;
                m_nSavedCtx = 1;
            }
            CGpContext told(m_SavedCtx);
            TellViews(told, CGpContext::ctQuiet);
            const int b = m_SavedCtx.GetLvlFromCtx(u"B", 1);
            m_SavedCtx.m_IDs[b] = IdText(newBranch);
            told = m_SavedCtx;
            m_nSavedCtx = 1;
            TellViews(told, CGpContext::ctModified);
        }
    }
    // "br" is a branch rename from the navigator and goes straight into the Branch table. Every
    // other field is committed by the base against the address in m_strDetailSource.
    if (field == u"br") {
        CString sql;
        sql.Format(u"UPDATE Branch SET BR_Name = '%s' WHERE BR_ID = %ld", SqlEscapeApostrophes(TextOf(ctx->m_varValue)),
                   IdOf(ctx->GetIDFromCtx(u"B", 1)));
        if (!Exec(sql, __LINE__))
            return 0;
    } else {
        m_strDetailSource.Format(u" Address where ADR_ID = %ld", addressId);
        if (!CDaoPM::TinyCommit(ctx))
            return 0;
    }
    // After a commit to one of these fields the list is requeried, and the cursor is put back on
    // the edited address.
    if (IsField(field, {u"ADR_CustNo", u"ADR_Name", u"ADR_SearchTerm", u"ADR_City", u"ADR_Phone"})) {
        RequeryList();
        FindAddressInList(addressId);
    }
    return 1;
}

// A branch context flags the combos for reloading. When an address leaves the list (quiet), the
// cursor ends next to where it was. Example: of 10 rows, removing the last (row 9) lands on row 8
// of the 9 left. Removing row 0 stays on the first row. The base handling always follows.
void CAdrPM::TinyChange(CObject* obj)
{
    if (obj != nullptr && obj->IsKindOf(RUNTIME_CLASS(CGpContext))) {
        auto* ctx = static_cast<CGpContext*>(obj);
        const CString top = ctx->GetTopCtxName(1);
        if (top == u"B")
            m_nComboReload = 1;
        if (top == u"R" && ctx->m_nChangeType == CGpContext::ctQuiet) {
            long pos = -1;
            if (FindAddressInList(IdOf(ctx->GetTopCtxID(1)))) {
                pos = ListDataGetCurrentRow();
                if (pos == m_lRowCount - 1)
                    --pos;
            }
            RequeryList();
            if (pos > 0)
                ListDataMove(pos);
            EnterCurrentRow();
        } else if (top == u"R" && ctx->m_nChangeType == CGpContext::ctModified) {
            RequeryList();
        }
    }
    CPersistanceManager::TinyChange(obj);
}

int CAdrPM::HandleEvent(CObserverSource* source, CObserverEvent* event)
{
    // Only events from the navigator's source are handled; anything else is accepted and ignored.
    if (m_pNavigatorSource == nullptr || source != m_pNavigatorSource || event == nullptr)
        return 1;
    auto* ev = dynamic_cast<CPardellEvent*>(event);
    if (ev == nullptr)
        return 1;
    switch (event->m_nType) {
    case ADR_EVT_SELCHANGED: {
        CGpContext ctx(ev->m_Ctx);
        // An id of -1 on top comes from the new-branch entry. Removing that level enters the book
        // itself.
        if (ctx.GetTopCtxID(1) == u"-1")
            ctx.Rem();
        // The document is the sender, so it and every view learn of the new place.
        ctx.m_pSender = GetDocument();
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->CtxEnter(ctx, 0);
        return 1;
    }
    case ADR_EVT_NEWITEM:
        CzanAdress::Insert(ev->m_Ctx, 0);
        return 0;
    case ADR_EVT_DELETEKEY: {
        // The delete key deletes only for item kind 1 or for an event that is not a tree event.
        auto* tree = dynamic_cast<CAdrTreeEvent*>(event);
        if (tree == nullptr || tree->m_nItemKind == 1)
            CzanAdress::Delete(ev->m_Ctx, 0);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- own operations ----

BOOL CAdrPM::Exec(const CString& sql, long line)
{
    if (!IsOpen())
        return FALSE;
    try {
        // dbFailOnError makes a failed statement throw, so the error is reported and FALSE is
        // returned.
        m_pDatabase->Execute(sql, dbFailOnError);
    } catch (CException* e) {
        AdrReportException(kSource, line, e);
        return FALSE;
    }
    return TRUE;
}

// All statements run in one transaction: any failure rolls back the whole batch. An error during
// the rollback itself is dropped so that the first error is the one reported.
BOOL CAdrPM::ExecAll(std::initializer_list<CString> statements, long line)
{
    if (!IsOpen())
        return FALSE;
    try {
        m_pWorkspace->BeginTrans();
    } catch (CException* e) {
        AdrReportException(kSource, line, e);
        return FALSE;
    }
    try {
        for (const CString& sql : statements)
            m_pDatabase->Execute(sql, dbFailOnError);
        m_pWorkspace->CommitTrans();
    } catch (CException* e) {
        try {
            m_pWorkspace->Rollback();
        } catch (CException* e2) {
            e2->Delete();
        }
        AdrReportException(kSource, line, e);
        return FALSE;
    }
    return TRUE;
}

int CAdrPM::DeleteAddress(long id)
{
    if (RefuseChange())
        return 0;
    CString a, b;
    a.Format(u"delete from Address where ADR_ID = %ld", id);
    b.Format(u"delete from Employee where EE_ADR_ID = %ld", id);
    // The address and its employees are deleted together or not at all.
    return ExecAll({a, b}, __LINE__) ? 1 : 0;
}

int CAdrPM::DeleteBranch(long id, int withAddresses)
{
    if (RefuseChange())
        return 0;
    CString a, b, c;
    a.Format(u"delete from Branch where BR_ID = %ld", id);
    // With addresses, the third statement removes every employee whose address no longer exists,
    // not only those of this branch. Without addresses, the branch's addresses stay and lose their
    // branch.
    if (withAddresses) {
        b.Format(u"delete from Address where ADR_BR_ID = %ld", id);
        c = u"delete from Employee where EE_ADR_ID not in (select ADR_ID from Address)";
        return ExecAll({a, b, c}, __LINE__) ? 1 : 0;
    }
    b.Format(u"update Address set ADR_BR_ID = null where ADR_BR_ID = %ld", id);
    return ExecAll({a, b}, __LINE__) ? 1 : 0;
}

int CAdrPM::InsertBranch(CzanTreeVar& row)
{
    if (RefuseChange())
        return 0;
    if (!IsOpen())
        return 0;
    try {
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenDynaset, u"select * from Branch", 0);
        set.AddNew();
        set.SetFieldValue(u"BR_Name", COleVariant(row.m_strText));
        set.Update();
        // The new record is found again through the last-modified bookmark, and its generated
        // BR_ID goes back into row.
        set.SetBookmark(set.GetLastModifiedBookmark());
        row.m_varID = COleVariant(LongOf(set.GetFieldValue(u"BR_ID")));
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

long CAdrPM::LookupBranch(const CString& name)
{
    // Callers treat a result of 0 or less as "no such branch". Apostrophes in the name are escaped
    // for the literal.
    return LongOf(DaoLookup(m_pDatabase, u"BR_ID", u"Branch", u"BR_Name = '" + SqlEscapeApostrophes(name) + u"'"));
}

int CAdrPM::InsertEmployees(long addressId, const CArrayEx<CEmployeeExchange>& employees)
{
    if (RefuseChange())
        return 0;
    if (!IsOpen())
        return 0;
    // An empty list succeeds without opening a recordset.
    if (employees.GetSize() == 0)
        return 1;
    try {
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenDynaset, u"select * from Employee", 0);
        for (INT_PTR i = 0; i < employees.GetSize(); ++i) {
            const CEmployeeExchange& ee = employees[i];
            set.AddNew();
            // EE_Order follows the array position, starting at 1, which is the order ReadEmployees
            // reads them back in.
            set.SetFieldValue(u"EE_Order", COleVariant(static_cast<long>(i + 1)));
            set.SetFieldValue(u"EE_ADR_ID", COleVariant(addressId));
            for (const EmployeeMap& f : kEmployeeFields)
                set.SetFieldValue(f.field, TextValue(ee.*f.member));
            set.Update();
        }
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

int CAdrPM::ReadEmployees(long addressId, CArrayEx<CEmployeeExchange>& employees)
{
    employees.RemoveAll();
    // The array is emptied first, so an id of 0 or less, or a closed file, returns 0 with no
    // employees.
    if (addressId <= 0 || !IsOpen())
        return 0;
    try {
        CString sql;
        sql.Format(u"select * from Employee where EE_ADR_ID = %ld order by EE_Order", addressId);
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenSnapshot, sql, 0);
        for (; !set.IsEOF(); set.MoveNext()) {
            CEmployeeExchange ee;
            for (const EmployeeMap& f : kEmployeeFields)
                ee.*f.member = TextOf(set.GetFieldValue(f.field));
            employees.Add(ee);
        }
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

int CAdrPM::InsertAddress(CAdressWork& work)
{
    if (RefuseChange())
        return 0;
    if (!IsOpen())
        return 0;
    if (work.Name.IsEmpty()) {
        AfxMessageBox(DovrakTranslate(u"Der Name des Kunden darf nicht leer sein."), MB_OK);
        return 0;
    }
    // The address and its employees go in together: a failure leaves neither.
    try {
        m_pWorkspace->BeginTrans();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    int result = 0;
    try {
        // The branch comes from BranchId when it is positive. Otherwise it is looked up by name
        // and created if missing; with neither set, ADR_BR_ID is stored as null.
        long branch = work.BranchId > 0 ? work.BranchId : 0;
        if (branch <= 0 && !work.Branch.IsEmpty()) {
            branch = LookupBranch(work.Branch);
            if (branch <= 0) {
                m_pDatabase->Execute(u"insert into Branch (BR_Name) values ('" + SqlEscapeApostrophes(work.Branch) +
                                         u"')",
                                     dbFailOnError);
                branch = LookupBranch(work.Branch);
            }
        }
        long custNo = 0;
        // An empty customer number becomes the highest one plus 1 (41 gives 42), and 1 for the
        // first address. A given number is parsed as it stands.
        if (work.CustNo.IsEmpty()) {
            COleVariant max = DaoMax(m_pDatabase, u"ADR_CustNo", u"Address", u"");
            custNo = max.IsEmptyOrNull() ? 1 : LongOf(max) + 1;
        } else {
            custNo = ParseLong(work.CustNo);
        }
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenDynaset, u"select * from Address", 0);
        set.AddNew();
        if (branch > 0)
            set.SetFieldValue(u"ADR_BR_ID", COleVariant(branch));
        else
            set.SetFieldValueNull(u"ADR_BR_ID");
        set.SetFieldValue(u"ADR_CustNo", COleVariant(custNo));
        for (const FieldMap& f : kAddressFields)
            set.SetFieldValue(f.field, TextValue(work.*f.member));
        set.Update();
        set.SetBookmark(set.GetLastModifiedBookmark());
        work.AddressId = LongOf(set.GetFieldValue(u"ADR_ID"));
        work.BranchId = branch;
        set.Close();
        // The employees go in inside the same transaction, so their failure also rolls back the
        // address and any branch created above.
        result = InsertEmployees(work.AddressId, work.Employees);
        if (result)
            m_pWorkspace->CommitTrans();
        else
            m_pWorkspace->Rollback();
    } catch (CException* e) {
        try {
            m_pWorkspace->Rollback();
        } catch (CException* e2) {
            e2->Delete();
        }
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return result;
}

int CAdrPM::ReadAddress(CAdressWork& work)
{
    const long id = work.AddressId;
    if (id <= 0 || !IsOpen())
        return 0;
    try {
        CString sql;
        // The left join also reads addresses without a branch, with an empty branch name.
        sql.Format(u"SELECT Address.*, Branch.BR_Name FROM Address LEFT JOIN Branch ON Address.ADR_BR_ID = "
                   u"Branch.BR_ID where ADR_ID = %ld",
                   id);
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenSnapshot, sql, 0);
        // The record is reset but keeps its id. An address that does not exist reads as success
        // with empty fields and no employees.
        work.Reset(1);
        work.AddressId = id;
        if (set.IsEOF()) {
            set.Close();
            return 1;
        }
        ReadAddressRow(set, work, true);
        work.BranchId = LongOf(set.GetFieldValue(u"ADR_BR_ID"));
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return ReadEmployees(id, work.Employees);
}

int CAdrPM::ReadListedAddresses(CArrayEx<CAdressExchange>& result)
{
    result.RemoveAll();
    if (!IsOpen())
        return 0;
    // The same filter and sort as the grid's list, joined with the branch name, read completely
    // into the array.
    CString sql =
        u"select Address.*, Branch.BR_Name from Address left join Branch on Address.ADR_BR_ID = Branch.BR_ID ";
    if (!BuildFilter().IsEmpty())
        sql += u" where " + m_strFilter;
    if (!GetSortField().IsEmpty())
        sql += u" order by " + m_strSortField;
    try {
        CDaoRecordset set(m_pDatabase);
        set.Open(dbOpenSnapshot, sql, 0);
        for (; !set.IsEOF(); set.MoveNext()) {
            CAdressExchange rec;
            ReadAddressRow(set, rec, true);
            result.Add(rec);
        }
        set.Close();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}

CGpContext CAdrPM::BuildAddressContext(long id)
{
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    CString cond;
    cond.Format(u"ADR_ID = %ld", id);
    COleVariant branch = DaoLookup(m_pDatabase, u"ADR_BR_ID", u"Address", cond);
    // The branch level is added only when the address has a branch; otherwise the path is book
    // then record.
    if (!VariantIsEmpty(branch))
        ctx.Add(u"B", IdText(LongOf(branch)));
    ctx.Add(u"R", IdText(id));
    return ctx;
}

int CAdrPM::ImportJetFile(const CString& jetPath)
{
    if (!IsOpen())
        return 0;
    CDaoDatabase jet;
    try {
        jet.Open(jetPath, FALSE, TRUE, u"");
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    // A field the older file does not have (the post-office box) reads as empty.
    auto field = [](CDaoRecordset& set, const char16_t* name) {
        try {
            return set.GetFieldValue(name);
        } catch (CDaoException* e) {
            e->Delete();
        }
        return COleVariant();
    };
    // Both maps take the old file's ids to the ids the rows get here, because the new rows receive
    // their own ids.
    std::map<long, long> branches, addresses;
    try {
        m_pWorkspace->BeginTrans();
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    // Branches, addresses and employees are copied in one transaction, so a failure imports
    // nothing.
    try {
        {
            CDaoRecordset from(&jet), to(m_pDatabase);
            from.Open(dbOpenSnapshot, u"select * from Branch", 0);
            to.Open(dbOpenDynaset, u"select * from Branch", 0);
            for (; !from.IsEOF(); from.MoveNext()) {
                to.AddNew();
                to.SetFieldValue(u"BR_Name", field(from, u"BR_Name"));
                to.Update();
                to.SetBookmark(to.GetLastModifiedBookmark());
                branches[LongOf(from.GetFieldValue(u"BR_ID"))] = LongOf(to.GetFieldValue(u"BR_ID"));
            }
        }
        {
            CDaoRecordset from(&jet), to(m_pDatabase);
            from.Open(dbOpenSnapshot, u"select * from Address", 0);
            to.Open(dbOpenDynaset, u"select * from Address", 0);
            for (; !from.IsEOF(); from.MoveNext()) {
                to.AddNew();
                const COleVariant branch = field(from, u"ADR_BR_ID");
                auto it = branch.IsEmptyOrNull() ? branches.end() : branches.find(LongOf(branch));
                // An address whose old branch is not in the map gets no branch.
                if (it != branches.end())
                    to.SetFieldValue(u"ADR_BR_ID", COleVariant(it->second));
                to.SetFieldValue(u"ADR_CustNo", field(from, u"ADR_CustNo"));
                for (const FieldMap& f : kAddressFields)
                    to.SetFieldValue(f.field, field(from, f.field));
                to.Update();
                to.SetBookmark(to.GetLastModifiedBookmark());
                addresses[LongOf(from.GetFieldValue(u"ADR_ID"))] = LongOf(to.GetFieldValue(u"ADR_ID"));
            }
        }
        {
            CDaoRecordset from(&jet), to(m_pDatabase);
            from.Open(dbOpenSnapshot, u"select * from Employee order by EE_ADR_ID, EE_Order", 0);
            to.Open(dbOpenDynaset, u"select * from Employee", 0);
            for (; !from.IsEOF(); from.MoveNext()) {
                // Employees of addresses that are gone are not taken along.
                auto it = addresses.find(LongOf(field(from, u"EE_ADR_ID")));
                // Only employees whose old address was copied above are taken; their order values
                // are kept.
                if (it == addresses.end())
                    continue;
                to.AddNew();
                to.SetFieldValue(u"EE_ADR_ID", COleVariant(it->second));
                to.SetFieldValue(u"EE_Order", field(from, u"EE_Order"));
                for (const EmployeeMap& f : kEmployeeFields)
                    to.SetFieldValue(f.field, field(from, f.field));
                to.Update();
            }
        }
        m_pWorkspace->CommitTrans();
    } catch (CException* e) {
        try {
            m_pWorkspace->Rollback();
        } catch (CException* e2) {
            e2->Delete();
        }
        AdrReportException(kSource, __LINE__, e);
        return 0;
    }
    return 1;
}
