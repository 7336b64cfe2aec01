// Bidders of an LV: created from a name or an address record, their address handed out, the rebate list of the
// current bidder for the rebate grid, and a bidder's offer taken over into the LV with its address as the
// contractor's.
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// Execute flags for the rename's update: with dbFailOnError a failing statement raises an error
// instead of silently leaving rows unchanged.
constexpr int kExec = dbFailOnError | dbSeeChanges;

// Folds the null test and the open test into one check, so every entry point can refuse a missing
// or closed database the same way.
bool DbOpen(CDaoDatabase* db)
{
    return db && db->IsOpen();
}

// Every text column and every bound name parameter goes through this, so each is passed as a BSTR
// text variant.
COleVariant TextValue(const CString& text)
{
    return COleVariant(static_cast<LPCTSTR>(text), VT_BSTR);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creating bidders

long CLVPersistanceManager::AddTenderer(const CString& name)
{
    // 0 means that no bidder was created, whether the name is empty or there is no open database.
    if (name.IsEmpty() || !DbOpen(m_pDatabase))
        return 0;
    // The name column's width: a longer name is refused in words, before the database refuses it in its own.
    constexpr int kNameSize = 100;
    // The check runs before any database work, so a refused name costs no query.
    if (name.GetLength() > kNameSize) {
        PromptMessageBox(CString::Formatted(LvTranslate(u"Der Name des Bieters ist zu lang (%d Zeichen).\nEr darf "
                                                        u"höchstens %d Zeichen lang sein."),
                                            name.GetLength(), kNameSize),
                         MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> long {
        // The candidate is bound, so that it is compared as a text (as the unique index compares names), never
        // read as a pattern or as SQL.
        CDaoQueryDef query(m_pDatabase);
        // The query is created once, without a name, and reused by exists for every candidate;
        // only its parameter changes between calls.
        query.Create(nullptr, u"PARAMETERS pName Text(255); SELECT TD_ID FROM Tenderer WHERE TD_Name = pName");
        auto exists = [&](const CString& candidate) {
            query.SetParamValue(u"pName", TextValue(candidate));
            CDaoRecordset rs(m_pDatabase);
            rs.Open(&query, dbOpenSnapshot, dbForwardOnly);
            const bool found = !rs.IsEOF();
            rs.Close();
            return found;
        };
        CString candidate = name;
        // Each suffix replaces the previous one rather than piling up. For example, if "Meier" and
        // "Meier2" are taken, "Meier3" is tried next. For a 100-character name, "2" keeps its
        // first 99 characters, so no candidate exceeds kNameSize.
        for (unsigned n = 2; exists(candidate); ++n) {
            const CString suffix = CString::Formatted(u"%u", n);
            candidate = name.Left(kNameSize - suffix.GetLength()) + suffix;
        }
        // names and values are parallel arrays: the column at each index takes the value at the
        // same index. A new bidder starts printed and in the circle.
        CStringArray names;
        CArray<COleVariant> values;
        names.Add(u"TD_Name");
        values.Add(TextValue(candidate));
        names.Add(u"TD_Print");
        values.Add(COleVariant(true));
        names.Add(u"TD_InCircle");
        values.Add(COleVariant(true));
        return AddTendererRows(names, values);
    });
}

// Returns 1 after the name is written. It returns 0 for an empty name, a bad id, a closed database
// or any refusal.
int CLVPersistanceManager::RenameTenderer(long tendererId, const CString& name)
{
    // The trimmed copy is checked for length and uniqueness and is also what gets stored.
    CString wanted = name;
    wanted.Trim();
    if (wanted.IsEmpty() || tendererId <= 0 || !DbOpen(m_pDatabase))
        return 0;
    constexpr int kNameSize = 100;
    CString refusal;
    if (wanted.GetLength() > kNameSize)
        refusal = CString::Formatted(LvTranslate(u"Der Name des Bieters ist zu lang (%d Zeichen).\nEr darf höchstens "
                                                 u"%d Zeichen lang sein."),
                                     wanted.GetLength(), kNameSize);
    // The lambda runs only if the length passed, but it can still set refusal for a taken name.
    // Either way the single message box below shows it, outside LvReported.
    const int result = refusal.IsEmpty() ? LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        // Names are compared as texts (bound, never read as SQL), as the unique index of the names compares them.
        CDaoQueryDef query(m_pDatabase);
        // TD_ID <> pId leaves the bidder itself out, so keeping its current name is not refused as
        // taken.
        query.Create(nullptr, u"PARAMETERS pName Text(255), pId Long; SELECT TD_ID FROM Tenderer WHERE TD_Name = pName "
                              u"AND TD_ID <> pId");
        query.SetParamValue(u"pName", TextValue(wanted));
        query.SetParamValue(u"pId", COleVariant(tendererId));
        CDaoRecordset rs(m_pDatabase);
        rs.Open(&query, dbOpenSnapshot, dbForwardOnly);
        const bool taken = !rs.IsEOF();
        rs.Close();
        // The reserved name LV_IDEAL_TENDERER gets the same refusal as a name already in use.
        if (taken || wanted == LV_IDEAL_TENDERER) {
            refusal = CString::Formatted(LvTranslate(u"Es gibt schon einen Bieter mit dem Namen '%s'."), wanted.GetString());
            return 0;
        }
        CDaoQueryDef update(m_pDatabase);
        update.Create(nullptr, u"PARAMETERS pName Text(255), pId Long; UPDATE Tenderer SET TD_Name = pName WHERE TD_ID = pId");
        update.SetParamValue(u"pName", TextValue(wanted));
        update.SetParamValue(u"pId", COleVariant(tendererId));
        update.Execute(kExec);
        ++m_nCommitted;
        return 1;
    }) : 0;
    if (!refusal.IsEmpty())
        PromptMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
    return result;
}

long CLVPersistanceManager::AddTendererFromAddress(const CAdressExchange& address)
{
    if (address.Name.IsEmpty() || !DbOpen(m_pDatabase))
        return 0;
    CStringArray names;
    CArray<COleVariant> values;
    auto text = [&](LPCTSTR column, const CString& value) {
        names.Add(column);
        values.Add(TextValue(value));
    };
    text(u"TD_Name", address.Name);
    text(u"TD_Name2", address.Name2);
    names.Add(u"TD_Print");
    values.Add(COleVariant(true));
    names.Add(u"TD_InCircle");
    values.Add(COleVariant(true));
    names.Add(u"TD_CustNo");
    // The trim works on a temporary copy, so address is not modified. A blank or all-space
    // customer number is stored as null, and any other is converted to a long.
    values.Add(CString(address.CustNo).Trim().IsEmpty() ? COleVariant() : COleVariant(LvTextToLong(address.CustNo)));
    text(u"TD_SearchTerm", address.SearchTerm);
    text(u"TD_Address", address.Address);
    text(u"TD_Salutation", address.Salutation);
    text(u"TD_Street", address.Street);
    text(u"TD_POB", address.Pob);
    text(u"TD_ZIP", address.Zip);
    text(u"TD_City", address.City);
    text(u"TD_State", address.State);
    text(u"TD_Phone", address.Phone);
    text(u"TD_Fax", address.Fax);
    text(u"TD_Mail", address.Mail);
    text(u"TD_Http", address.Http);
    text(u"TD_Remark", address.Remark);
    text(u"TD_Category", address.Category);
    text(u"TD_Addition", address.Addition);
    text(u"TD_Branche", address.Branch);
    return AddTendererRows(names, values);
}

// ---------------------------------------------------------------------------------------------------------------
// Addresses

void CLVPersistanceManager::GetTendererAddressFields(long tendererId, CStringArray& names, CArray<COleVariant>& values)
{
    // Both outputs are cleared first, so a closed database or an unknown id leaves them empty
    // rather than holding a previous bidder's fields.
    names.RemoveAll();
    values.RemoveAll();
    if (!DbOpen(m_pDatabase))
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT * FROM Tenderer WHERE TD_ID = %ld", tendererId),
                dbReadOnly);
        // Twelve columns in a fixed order are read; nothing is added when no row has the id.
        if (!rs.IsEOF())
            for (const char16_t* column :
                 {u"TD_CustNo", u"TD_SearchTerm", u"TD_Salutation", u"TD_Name", u"TD_Street", u"TD_ZIP", u"TD_State",
                  u"TD_City", u"TD_Phone", u"TD_Fax", u"TD_Mail", u"TD_Http"}) {
                names.Add(column);
                values.Add(rs.GetFieldValue(column));
            }
        rs.Close();
    });
}

void CLVPersistanceManager::GetTendererAddress(long tendererId, CPsTenderer& tenderer)
{
    if (!DbOpen(m_pDatabase))
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT * FROM Tenderer WHERE TD_ID = %ld", tendererId),
                dbReadOnly);
        if (!rs.IsEOF()) {
            CAdressExchange& a = tenderer.Address;
            auto text = [&](LPCTSTR column) { return VariantToString(rs.GetFieldValue(column)); };
            // The name goes both to the bidder and to its address record.
            tenderer.Name = a.Name = LvVarText(rs.GetFieldValue(u"TD_Name"));
            const long custNo = LvVarLong(rs.GetFieldValue(u"TD_CustNo"));
            // Customer numbers below 1 become an empty text: 4711 gives "4711", 0 gives "".
            a.CustNo = custNo >= 1 ? CString::Formatted(u"%ld", custNo) : CString();
            a.SearchTerm = text(u"TD_SearchTerm");
            a.Name2 = text(u"TD_Name2");
            a.Address = text(u"TD_Address");
            a.Salutation = text(u"TD_Salutation");
            a.Street = text(u"TD_Street");
            a.Pob = text(u"TD_POB");
            a.Zip = text(u"TD_ZIP");
            a.State = text(u"TD_State");
            a.City = text(u"TD_City");
            a.Phone = text(u"TD_Phone");
            a.Fax = text(u"TD_Fax");
            a.Mail = text(u"TD_Mail");
            a.Http = text(u"TD_Http");
            a.Category = text(u"TD_Category");
            a.Addition = text(u"TD_Addition");
            a.Branch = text(u"TD_Branche");
        }
        rs.Close();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Rebate list of the current bidder

void CLVPersistanceManager::OpenRebateList()
{
    if (!m_pRebateSet)
        return;
    // The set is closed before the current bidder is checked. With no current bidder (-1) it stays
    // closed, so MoveRebateRow refuses every row and no stale bidder's rebates are shown.
    if (m_pRebateSet->IsOpen())
        m_pRebateSet->Close();
    const long current = GetCurrentTendererID();
    if (current == -1)
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        m_pRebateSet->Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Rebate WHERE RB_TD_ID = %ld", current), 0);
        if (!m_pRebateSet->IsEOF()) {
            // Visiting the last row makes the dynaset's GetRecordCount count every row, which
            // MoveRebateRow's bounds depend on.
            m_pRebateSet->MoveLast();
            m_pRebateSet->MoveFirst();
        }
    });
}

bool CLVPersistanceManager::MoveRebateRow(long row)
{
    // Rows are zero-based and must lie below the record count. The set is moved only when it is
    // not already on the row.
    if (!m_pRebateSet || !m_pRebateSet->IsOpen() || row < 0 || row >= m_pRebateSet->GetRecordCount())
        return false;
    if (m_pRebateSet->GetAbsolutePosition() != row)
        m_pRebateSet->SetAbsolutePosition(row);
    return true;
}

void CLVPersistanceManager::RebatesChanged()
{
    // Every rebate change ends here: the commit counter rises and the views are notified with
    // m_Ctx.
    ++m_nCommitted;
    NotifyViews(m_Ctx, 0);
}

void CLVPersistanceManager::GetRebateFieldValue(COleVariant& value, long row, const CString& field)
{
    // Cleared first, so a row out of range or a closed set yields an empty variant.
    value.Clear();
    LvReported(LV_SRC_PM, __LINE__, [&] {
        if (MoveRebateRow(row))
            value = m_pRebateSet->GetFieldValue(field);
    });
}

void CLVPersistanceManager::InsertRebate(long row)
{
    // Rows are appended only from the last row on. In a list of 5, row 4 adds and row 3 does
    // nothing. An empty list has a bound of -1, so any row from -1 up adds.
    if (!m_pRebateSet || !m_pRebateSet->IsOpen() || row < m_pRebateSet->GetRecordCount() - 1)
        return;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        m_pRebateSet->AddNew();
        // The new row belongs to the current bidder. The bookmark then makes the added row the
        // current record.
        m_pRebateSet->SetFieldValue(u"RB_TD_ID", COleVariant(GetCurrentTendererID()));
        m_pRebateSet->Update();
        m_pRebateSet->SetBookmark(m_pRebateSet->GetLastModifiedBookmark());
        return 1;
    });
    if (done)
        RebatesChanged();
}

void CLVPersistanceManager::DeleteRebate(long row, long count)
{
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        if (!MoveRebateRow(row))
            return 0;
        // Deletes up to count rows, starting at row, and stops at the end. For example, row 2 with
        // count 3 in a 4-row list deletes rows 2 and 3.
        for (long i = 0; i < count && !m_pRebateSet->IsEOF(); ++i) {
            m_pRebateSet->Delete();
            m_pRebateSet->MoveNext();
        }
        return 1;
    });
    if (!done)
        return;
    // Removed rebates change the bidder's plus/less amounts, so they are recalculated before the
    // views are told.
    m_pCalculator->CalcTendererPlusLess(m_pDatabase, GetCurrentTendererID());
    RebatesChanged();
}

void CLVPersistanceManager::SetRebateFieldValue(const COleVariant& value, long row, const CString& field)
{
    // Read back from the edited row itself; it stays -1 if the edit did not happen.
    long tenderer = -1;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        if (!MoveRebateRow(row))
            return 0;
        m_pRebateSet->Edit();
        m_pRebateSet->SetFieldValue(field, value);
        m_pRebateSet->Update();
        tenderer = LvVarLong(m_pRebateSet->GetFieldValue(u"RB_TD_ID"));
        return 1;
    });
    if (!done)
        return;
    // Only the percentage or the position reference, in any letter case, can change the rebate
    // amounts. Other fields only notify.
    if (field.CompareNoCase(u"RB_Rebate") == 0 || field.CompareNoCase(u"RB_Position") == 0) {
        // Not quiet: the user who typed the reference learns why its row is marked.
        const int resolved =
            m_pStructure->CalcRebateAmounts(m_pDatabase, m_pRebateSet, m_pCalculator.get(), tenderer, 0, 0);
        LvReported(LV_SRC_PM, __LINE__, [&] {
            // The row is sought again because m_pRebateSet was handed to CalcRebateAmounts, which
            // may have moved it. RB_Error is set when that call returned 0.
            MoveRebateRow(row);
            m_pRebateSet->Edit();
            m_pRebateSet->SetFieldValue(u"RB_Error", COleVariant(resolved == 0));
            m_pRebateSet->Update();
            return 1;
        });
        m_pCalculator->CalcTendererPlusLess(m_pDatabase, tenderer);
    }
    RebatesChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Taking an offer over

int CLVPersistanceManager::AcceptTendererOffer(long tendererId)
{
    if (!DbOpen(m_pDatabase))
        return 0;
    // -1 stands for the project's own bidder, read from PRJ_TD_ID. A missing value falls back to
    // -1 and is refused by the next check.
    if (tendererId == -1)
        tendererId = LvVarLong(Lookup(u"PRJ_TD_ID", u"Project", CString()), -1);
    if (tendererId <= 0)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        const CString id = CString::Formatted(u"%ld", tendererId);
        // Copies unit price, total, offered flag and quantity from this bidder's offer onto each
        // position that has an offer row. Positions without one keep their values.
        ExecuteSql(u"UPDATE Position INNER JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID SET Position.POS_EP = "
                   u"Offer.OF_EP, Position.POS_GP = Offer.OF_GP, Position.POS_Offered = Offer.OF_Offered, "
                   u"Position.POS_Quantity = Offer.OF_Quantity WHERE Offer.OF_TD_ID = " +
                   id);
        // Every structure sum is marked for recalculation, since position prices changed.
        ExecuteSql(u"UPDATE Structure SET ST_MustCalcSum = true");
        // The rebates are read in full and the recordset is closed before ApplyRebateToPositions
        // writes to the positions.
        std::vector<std::pair<CString, double>> rebates;
        {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Rebate WHERE RB_TD_ID = " + id, dbReadOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                rebates.emplace_back(LvVarText(rs.GetFieldValue(u"RB_Position")),
                                     LvVarDouble(rs.GetFieldValue(u"RB_Rebate")));
            rs.Close();
        }
        for (const auto& [reference, percent] : rebates)
            m_pStructure->ApplyRebateToPositions(m_pDatabase, reference, percent);
        // Structure sums are recalculated here only when at least one rebate was applied.
        if (!rebates.empty())
            m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 1, 0);
        // The contractor's address takes every address column of the bidder.
        ExecuteSql(u"DELETE FROM Address WHERE ADR_ID = 'AN'");
        ExecuteSql(u"INSERT INTO Address (ADR_ID,ADR_CustNo,ADR_SearchTerm,ADR_Address,ADR_Salutation,ADR_Name,"
                   u"ADR_Name2,ADR_Street,ADR_POB,ADR_ZIP,ADR_City,ADR_State,ADR_Phone,ADR_Fax,ADR_Mail,ADR_Http,"
                   u"ADR_Remark,ADR_Category,ADR_Addition,ADR_Branche) SELECT 'AN' as ADR_ID,TD_CustNo,TD_SearchTerm,"
                   u"TD_Address,TD_Salutation,TD_Name,TD_Name2,TD_Street,TD_POB,TD_ZIP,TD_City,TD_State,TD_Phone,"
                   u"TD_Fax,TD_Mail,TD_Http,TD_Remark,TD_Category,TD_Addition,TD_Branche FROM Tenderer WHERE "
                   u"Tenderer.TD_ID = " +
                   id);
        ++m_nCommitted;
        return 1;
    });
}
