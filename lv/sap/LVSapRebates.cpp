// The project's SAP rebate defaults.
#include "lv/sap/LVSapRebates.h"

#include <set>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "win32/WinUser.h"

namespace {

constexpr LPCTSTR kSource = u"LVSAPRebates";

// Reads PRJ_SapRebateDefaults from Project, with an empty string as the lookup's fallback. This is
// the text LvSapSaveRebateDefaults writes, as "id;value" pairs separated by ';'.
CString StoredDefaults(CDaoDatabase* db)
{
    return LvVarText(DaoLookup(db, u"PRJ_SapRebateDefaults", u"Project", CString()));
}

// Reports a DAO error with its description and code under kSource and the caller's line, then
// deletes the exception, so the caller must not touch e afterwards.
void ReportDao(long line, CDaoException* e)
{
    CString text;
    text.Format(u"Descr: %s\nCode: %u", LvDaoText(e), static_cast<unsigned>(LvDaoCode(e)));
    ReportError(kSource, line, text, MB_ICONERROR);
    e->Delete();
}

} // namespace

// False for a null database and also when opening the Project table fails; in that case the
// exception is deleted here rather than reported.
bool LvSapHasRebateDefaults(CDaoDatabase* db)
{
    if (db == nullptr)
        return false;
    try {
        CDaoTableDef table(db);
        table.Open(u"Project");
        const bool has = DaoFieldExists(&table, u"PRJ_SapRebateDefaults");
        table.Close();
        return has;
    } catch (CDaoException* e) {
        e->Delete();
        return false;
    }
}

// Builds the list from every kept level set to 0 and merges the stored defaults over it. Ids
// without a level name are dropped and the remaining names are translated. A null database yields
// only the kept levels.
void LvSapLoadRebateLevels(CDaoDatabase* db, CArrayEx<tSapRebate>& levels)
{
    levels.RemoveAll();
    CArray<int> ids;
    CArray<double> zeros;
    for (int id : SapKeptLevels()) {
        ids.Add(id);
        zeros.Add(0.0);
    }
    CString base;
    FormatSapLevels(ids, zeros, base);
    CString merged;
    MergeSapLevels(base, db ? StoredDefaults(db) : CString(), TRUE, merged);
    CArray<int> mergedIds;
    CArray<double> values;
    ParseSapLevels(merged, mergedIds, values);
    for (INT_PTR i = 0; i < mergedIds.GetSize(); ++i) {
        const CString name = SapLevelName(mergedIds[i]);
        if (name.IsEmpty())
            continue;
        tSapRebate level;
        level.id = mergedIds[i];
        level.name = LvTranslate(name);
        level.value = values[i];
        levels.Add(level);
    }
}

// Example: levels (10, 5) and (20, 2.5) become "10;5.00;20;2.50" after the trailing ';' is
// trimmed. The UPDATE has no WHERE, so it writes every Project row. The result is 1 on success and
// 0 on a null database or a reported DAO error.
int LvSapSaveRebateDefaults(CDaoDatabase* db, const CArrayEx<tSapRebate>& levels)
{
    if (db == nullptr)
        return 0;
    CString text;
    for (INT_PTR i = 0; i < levels.GetSize(); ++i)
        text.AppendFormat(u"%ld;%.2f;", static_cast<long>(levels[i].id), levels[i].value);
    text.TrimRight(u';');
    try {
        db->Execute(CString::Formatted(u"UPDATE Project SET PRJ_SapRebateDefaults = '%s'", LvSqlText(text)),
                    dbFailOnError);
        return 1;
    } catch (CDaoException* e) {
        ReportDao(__LINE__, e);
        return 0;
    }
}

// Returns how many positions got new prices. It returns 0 without touching anything for a null
// database or an empty id list.
int LvSapApplyRebateDefaults(CLVPersistanceManager& pm, const CArray<long>& positionIds, int mode)
{
    CDaoDatabase* db = pm.GetDatabase();
    if (db == nullptr || positionIds.GetSize() == 0)
        return 0;
    CArray<int> defaultIds;
    CArray<double> defaultValues;
    ParseSapLevels(StoredDefaults(db), defaultIds, defaultValues);
    // Mode 1 keeps the default ids but sets their values to 0.
    if (mode == 1)
        for (INT_PTR i = 0; i < defaultValues.GetSize(); ++i)
            defaultValues[i] = 0.0;
    CString defaults;
    for (INT_PTR i = 0; i < defaultIds.GetSize(); ++i)
        defaults.AppendFormat(u"%ld;%.2f;", static_cast<long>(defaultIds[i]), defaultValues[i]);
    CString list;
    for (INT_PTR i = 0; i < positionIds.GetSize(); ++i)
        list.AppendFormat(i ? u",%ld" : u"%ld", positionIds[i]);
    int written = 0;
    std::set<long> parents;
    CDaoRecordset rs(db);
    rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID in (%s)", list));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const CString group = LvVarText(rs.GetFieldValue(u"POS_RebateGroup"));
        CString field = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
        const double quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        CString levels;
        // The position's first calc token is merged with the defaults, and then the zero-valued
        // levels among the default ids are removed.
        MergeSapLevels(GetSapCalcToken(field, 0), defaults, TRUE, levels);
        RemoveZeroSapLevels(levels, defaultIds);
        // A position without SAP levels starts from its own list price, not from a price of 0.
        if (levels.Left(3) != u"10;" && levels != u"10") {
            CString head;
            // Example: a POS_ListEP of 120 prepends "10;120.00;"; with no other levels the trim
            // leaves "10;120.00".
            head.Format(u"10;%.2f;", LvVarDouble(rs.GetFieldValue(u"POS_ListEP")));
            levels = head + levels;
            levels.TrimRight(u';');
        }
        CArray<double> results;
        // A position that ApplySapRebates refuses is skipped: it is neither written nor counted,
        // and its parent is not collected.
        if (!ApplySapRebates(levels, quantity, group, results, field))
            continue;
        rs.Edit();
        rs.SetFieldValue(u"POS_ListEP", COleVariant(results[0]));
        rs.SetFieldValue(u"POS_EkRebate", COleVariant(results[1]));
        rs.SetFieldValue(u"POS_EP", COleVariant(results[2]));
        rs.SetFieldValue(u"POS_CalcField", COleVariant(field));
        rs.Update();
        // The position's total follows its new price (and its title is marked for the sums).
        int zero = 0;
        pm.GetCalculator().CalcPositionSums(&rs, zero, 1);
        // The set holds each parent once, however many of its children changed.
        const long parent = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
        if (parent > 0)
            parents.insert(parent);
        ++written;
    }
    rs.Close();
    // A parent sums its sub-positions: after all of them have their new prices (it may have come first).
    if (!parents.empty()) {
        CDaoRecordset all(db);
        all.Open(dbOpenDynaset, u"SELECT * FROM Position");
        for (long parent : parents) {
            int zero = 0;
            // A parent id with no matching row is passed over.
            if (all.FindFirst(CString::Formatted(u"POS_ID = %ld", parent)))
                pm.GetCalculator().CalcPositionSums(&all, zero, 1);
        }
        all.Close();
    }
    // This runs whenever the method got past its first check, even when no position was written.
    pm.CalcStructureSums(0);
    pm.SetModified(1);
    return written;
}
