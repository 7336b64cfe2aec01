// The rows of the open position list: reading rows and texts, the kind and parent state of a row, writing a
// whole item record into a row and copying one position onto another.
#include <cstdlib>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LvKalk.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/RtfText.h"

// row is a zero-based absolute position in the open list recordset and must be below its record
// count.
bool CLVPersistanceManager::ListRowValid(long row)
{
    return m_pListSet && m_pListSet->IsOpen() && row >= 0 && row < m_pListSet->GetRecordCount();
}

long CLVPersistanceManager::ListTitleId() const
{
    const CString id = m_PositionCtx.GetTopCtxID(0);
    // An empty top context gives -1; std::atol gives 0 for text that does not start with a number.
    return id.IsEmpty() ? -1 : std::atol(id.ToUtf8().c_str());
}

// Fills values with the named fields of the row, in the order of names, after clearing it. The
// cursor moves only when it is not already on the row.
int CLVPersistanceManager::ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& names)
{
    if (!ListRowValid(row))
        return 0;
    try {
        values.RemoveAll();
        if (m_pListSet->GetAbsolutePosition() != row)
            m_pListSet->SetAbsolutePosition(row);
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            values.Add(m_pListSet->GetFieldValue(names[i]));
        return 1;
    } catch (CDaoException* e) {
        if (LvDaoCode(e) == 3265) {
            // values then holds only the fields named before the unknown one, and the call still
            // counts as a success.
            e->Delete(); // a name that is no column of the list ends the row
            return 1;
        }
        // Any other DAO or MFC error is reported and the call returns 0, possibly leaving values
        // partly filled.
        LvReportDao(LV_SRC_PM, __LINE__, e);
    } catch (CException* e) {
        LvReportException(LV_SRC_PM, __LINE__, e);
    }
    return 0;
}

int CLVPersistanceManager::IsCalculationView() const
{
    // The calculation view applies only when the project is calculated, the first context name is
    // "P", and the shell shows that view.
    const bool ownPositions = m_PositionCtx.m_Names.GetSize() > 0 && m_PositionCtx.m_Names[0] == u"P";
    return m_bProjectCalculated && ownPositions && LvShell().ShowsCalculationView() ? 1 : 0;
}

// order -1 reads the record under the cursor; any other value first moves the cursor to the first
// row with that POS_Order. When no such row exists, or there is no current record, the text is
// empty.
CString CLVPersistanceManager::GetPositionText(long order)
{
    if (!m_pListSet || !m_pListSet->IsOpen())
        return CString();
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> CString {
        if (order != -1 && !m_pListSet->FindFirst(CString::Formatted(u"POS_Order = %ld", order)))
            return CString();
        if (m_pListSet->IsEOF() || m_pListSet->IsBOF())
            return CString();
        // In the calculation view the text comes from calcItem on the current record; otherwise it
        // is POS_Description with RTF formatting stripped.
        if (IsCalculationView()) {
            CString text;
            LvKalkEnsure();
            CzanKalk::calcItem(1, m_pListSet, m_bProjectCalculated, text, m_strCurrency);
            return text;
        }
        return RtfPlainText(LvVarText(m_pListSet->GetFieldValue(u"POS_Description")));
    });
}

// Returns the first character of POS_Action, or 0 when there is no current record or the kind is
// empty. A stored space is returned as ' '.
char16_t CLVPersistanceManager::GetPositionKind(CDaoRecordset* rs)
{
    if (!rs || !rs->IsOpen() || rs->IsEOF() || rs->IsBOF())
        return 0;
    const CString action = LvVarText(rs->GetFieldValue(u"POS_Action"));
    return action.IsEmpty() ? 0 : action[0];
}

// With withChildren 0, returns 1 only for a row marked -1. Otherwise only a normal row (over 0) is
// checked, by counting the rows that name its POS_ID as parent, so rows marked -1 and
// sub-positions give 0.
int CLVPersistanceManager::GetSubPositionCount(long row, int withChildren)
{
    if (!ListRowValid(row))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        m_pListSet->SetAbsolutePosition(row);
        const long over = LvVarLong(m_pListSet->GetFieldValue(u"POS_OverPosition_ID"));
        if (!withChildren)
            return over == -1;
        if (over != 0)
            return 0;
        const long id = LvVarLong(m_pListSet->GetFieldValue(u"POS_ID"));
        return DaoCount(m_pDatabase, u"POS_ID", u"Position", CString::Formatted(u"POS_OverPosition_ID = %ld", id)) > 0;
    });
}

void CLVPersistanceManager::RecalcParentOf(long parentId)
{
    // Zero means no parent and -1 means the row is itself a parent, so only a positive id names a
    // row to recalculate.
    if (parentId <= 0)
        return;
    CDaoRecordset parent(m_pDatabase);
    parent.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", parentId), 0);
    if (!parent.IsEOF()) {
        int zero = 0;
        // The parent's sums are recalculated from a separate recordset, so the list cursor is not
        // moved.
        m_pCalculator->CalcPositionSums(&parent, zero, 1);
    }
    parent.Close();
}

// Writes the quantity into every offer that belongs to the position, passing both values as bound
// parameters.
void CLVPersistanceManager::CarryQuantityToOffers(long positionId, double quantity)
{
    LvExecuteBound(m_pDatabase,
                   u"PARAMETERS pQty IEEEDouble, pId Long; UPDATE Offer SET OF_Quantity = pQty WHERE OF_POS_ID = pId",
                   {COleVariant(quantity), COleVariant(positionId)});
}

// Writes every item field into the current edit buffer of rs; the caller must have called Edit.
// POS_ID, POS_Position and POS_Order are not touched, and POS_ShortLength is derived from the
// item.
void CLVPersistanceManager::PutPositionValues(CDaoRecordset& rs, const CItemWork& item)
{
    rs.SetFieldValue(u"POS_Action", COleVariant(item.Action));
    rs.SetFieldValue(u"POS_CalcType", COleVariant(item.CalcType));
    rs.SetFieldValue(u"POS_Quantity", COleVariant(item.Quantity));
    rs.SetFieldValue(u"POS_ItemNo", COleVariant(item.ItemNo));
    rs.SetFieldValue(u"POS_Producer", COleVariant(item.Producer));
    rs.SetFieldValue(u"POS_Unit", COleVariant(item.Unit));
    rs.SetFieldValue(u"POS_ListEP", COleVariant(item.ListEP));
    rs.SetFieldValue(u"POS_EP", COleVariant(item.EP));
    rs.SetFieldValue(u"POS_EkRebate", COleVariant(item.EkRebate));
    rs.SetFieldValue(u"POS_MaterialAdditional", COleVariant(item.MaterialAdditional));
    rs.SetFieldValue(u"POS_Rebate", COleVariant(item.Rebate));
    rs.SetFieldValue(u"POS_Time", COleVariant(item.Time));
    rs.SetFieldValue(u"POS_FT_FeeType", COleVariant(static_cast<long>(item.FeeType)));
    rs.SetFieldValue(u"POS_FeeAdditional", COleVariant(item.FeeAdditional));
    rs.SetFieldValue(u"POS_OT_OtherType", COleVariant(static_cast<long>(item.OtherType)));
    rs.SetFieldValue(u"POS_OtherAmount", COleVariant(item.OtherAmount));
    rs.SetFieldValue(u"POS_ItemGroup", COleVariant(item.ItemGroup));
    rs.SetFieldValue(u"POS_Description", COleVariant(item.Description));
    rs.SetFieldValue(u"POS_Offered", COleVariant(static_cast<long>(item.Offered)));
    rs.SetFieldValue(u"POS_CostType", COleVariant(item.CostType));
    rs.SetFieldValue(u"POS_OverPosition_ID", COleVariant(static_cast<long>(item.OverPositionId)));
    rs.SetFieldValue(u"POS_RebateGroup", COleVariant(item.RebateGroup));
    rs.SetFieldValue(u"POS_CalcField", COleVariant(item.CalcField));
    rs.SetFieldValue(u"POS_TextType", COleVariant(item.TextType));
    rs.SetFieldValue(u"POS_ShortLength", COleVariant(static_cast<long>(GetShortTextLength(item))));
}

// Saves item into the row, then updates the things that depend on it. The surcharge check and the
// sums run only after Update, so they work on the stored values.
void CLVPersistanceManager::SetPositionValues(long row, const CItemWork& item)
{
    if (!ListRowValid(row))
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset& rs = *m_pListSet;
        rs.SetAbsolutePosition(row);
        rs.Edit();
        PutPositionValues(rs, item);
        rs.Update();
        CheckSurchargePosition(&rs, 1);
        int zero = 0;
        m_pCalculator->CalcPositionSums(&rs, zero, 1);
        // What follows writes offers and bidder marks only: the row is read once for all of it.
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        const double quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        const long parent = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
        // Rows of kind '%' do not push their quantity to offers or set the tenderer sum flag.
        if (GetPositionKind(&rs) != u'%') {
            CarryQuantityToOffers(id, quantity);
            CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
        }
        // The parent is recalculated after the row's own sums, so that it includes the new values.
        RecalcParentOf(parent);
        // Puts the list cursor back on the row for the caller.
        rs.SetAbsolutePosition(row);
    });
}

// Copies every column of the source position onto the target, except its identity, its place in
// the structure, its parent, its number and its order, so the target stays where it is. Nothing is
// written when either id is not found.
void CLVPersistanceManager::CopyPositionContents(long sourceId, long targetId)
{
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset source(m_pDatabase);
        source.Open(dbOpenSnapshot, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", sourceId),
                    dbForwardOnly);
        CDaoRecordset target(m_pDatabase);
        target.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", targetId), 0);
        if (source.IsEOF() || target.IsEOF())
            return;
        static const char16_t* const kKept[] = {u"POS_ID", u"POS_ST_ID", u"POS_OverPosition_ID", u"POS_Position",
                                                u"POS_Order"};
        target.Edit();
        const short count = source.GetFieldCount();
        for (short i = 0; i < count; ++i) {
            CDaoFieldInfo info;
            source.GetFieldInfo(i, info);
            bool kept = false;
            for (const char16_t* name : kKept)
                kept = kept || info.m_strName.CompareNoCase(name) == 0;
            if (!kept)
                target.SetFieldValue(info.m_strName, source.GetFieldValue(i));
        }
        target.Update();
    });
}
