// Fee and other-cost types, the catalogue's per-article purchase data and bulk updates of rebates and surcharges.
#include "exchange/calc/Kalk.h"

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/KalkState.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/ItemExchange.h"

namespace {

// Every Execute here gets both options; with dbFailOnError a failing statement throws a
// CDaoException, which the Reported wrapper catches, reports and turns into false.
const int kExecuteOptions = dbFailOnError | dbSeeChanges;

// Reads every row of a rate table into data, building field names from the prefix, so "FT_" reads
// FT_ID, FT_ShortName, FT_LongName, FT_EK and FT_VK. data is emptied first: a closed database
// gives false with an empty array, and an error partway through gives false with the rows read so
// far.
bool ReadRates(const char16_t* sql, const CString& prefix, CzanFeeDataArray& data)
{
    kalk::State& st = kalk::GetState();
    data.RemoveAll();
    if (!st.bOpen)
        return false;
    return kalk::Reported(__LINE__, [&] {
        CDaoRecordset rs(st.pDatabase);
        // A forward-only snapshot is enough because the rows are read once, in the order of the
        // query.
        rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
        while (!rs.IsEOF()) {
            CzanFeeData rate;
            rate.m_lID = kalk::VarToLong(rs.GetFieldValue(prefix + u"ID"));
            rate.m_strShortName = kalk::VarToText(rs.GetFieldValue(prefix + u"ShortName"));
            rate.m_strLongName = kalk::VarToText(rs.GetFieldValue(prefix + u"LongName"));
            rate.m_dEK = kalk::VarToDouble(rs.GetFieldValue(prefix + u"EK"));
            rate.m_dVK = kalk::VarToDouble(rs.GetFieldValue(prefix + u"VK"));
            data.Add(rate);
            rs.MoveNext();
        }
        rs.Close();
        return true;
    });
}

// Moves the items recordset to the item's row; false when it has none.
bool FindItem(const CItemExchange& item)
{
    CString criteria;
    // Apostrophes are escaped because both values sit inside quoted literals of the criteria; the
    // Unique_Item index on producer and item number lets at most one row match.
    criteria.Format(u"IT_Producer = '%s' and IT_ItemNo = '%s'", SqlEscapeApostrophes(item.Producer),
                    SqlEscapeApostrophes(item.ItemNo));
    // FindFirst also makes the found row current, and the Edit and GetFieldValue calls in the
    // callers depend on that.
    return kalk::GetState().pItems->FindFirst(criteria) != FALSE;
}

// Starts editing the item's row, or adding it when it has none.
void EditOrAddItem(const CItemExchange& item)
{
    CDaoRecordset* pItems = kalk::GetState().pItems;
    if (FindItem(item)) {
        pItems->Edit();
    } else {
        // A new row gets the two required key fields and rebate group 0, the value the
        // rebate-group updates treat as no group.
        pItems->AddNew();
        pItems->SetFieldValue(u"IT_Producer", COleVariant(item.Producer));
        pItems->SetFieldValue(u"IT_ItemNo", COleVariant(item.ItemNo));
        pItems->SetFieldValue(u"IT_RebateGrpId", COleVariant(0L));
    }
}

// Writes one field of the item's row (found or added).
bool StoreItemField(const CItemExchange& item, const CString& field, const COleVariant& value)
{
    kalk::State& st = kalk::GetState();
    // pItems is passed so that a failure in SetFieldValue or Update cancels the Edit or AddNew
    // that EditOrAddItem began, and the recordset stays usable for the next call.
    return kalk::Reported(__LINE__, st.pItems, [&] {
        EditOrAddItem(item);
        st.pItems->SetFieldValue(field, value);
        st.pItems->Update();
        return true;
    });
}

bool ExecuteOn(CDaoDatabase* pDatabase, const CString& sql)
{
    return kalk::Reported(__LINE__, [&] {
        pDatabase->Execute(sql, kExecuteOptions);
        return true;
    });
}

} // namespace

bool CzanKalk::getFeeData(CzanFeeDataArray& data)
{
    return ReadRates(u"select * from FeeTypes order by FT_ShortName", u"FT_", data);
}

bool CzanKalk::getOtherData(CzanFeeDataArray& data)
{
    return ReadRates(u"select * from OtherTypes order by OT_ShortName", u"OT_", data);
}

bool CzanKalk::getItemData(CItemExchange& item)
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen || item.Producer.IsEmpty() || item.ItemNo.IsEmpty())
        return false;
    return kalk::Reported(__LINE__, [&] {
        if (FindItem(item)) {
            // A null or empty IT_Rebate means factor 1.0, the full list price; with ListEP 200 and
            // a stored factor 0.8, Material becomes 160.
            const COleVariant rebate = st.pItems->GetFieldValue(u"IT_Rebate");
            item.EkRebate = rebate.IsEmptyOrNull() ? 1.0 : kalk::VarToDouble(rebate);
            item.FeeTypeName = kalk::VarToText(st.pItems->GetFieldValue(u"IT_FeeType"));
            item.FeeType = kalk::VarToLong(st.pItems->GetFieldValue(u"IT_FT_FeeType"));
            item.OtherTypeName = kalk::VarToText(st.pItems->GetFieldValue(u"IT_OtherType"));
            item.OtherType = kalk::VarToLong(st.pItems->GetFieldValue(u"IT_OT_OtherType"));
            item.OtherAmount = kalk::VarToDouble(st.pItems->GetFieldValue(u"IT_OtherAmount"));
            item.CalcType = kalk::VarToText(st.pItems->GetFieldValue(u"IT_CalcType"));
            // An empty stored calculation type falls back to the same translated default that an
            // item without a row gets.
            if (item.CalcType.IsEmpty())
                item.CalcType = TravexTranslate(u"@K=Kalkulation@K");
            item.Material = item.ListEP * item.EkRebate;
        } else {
            // An item without a row keeps the list price as its material price.
            item.EkRebate = 1.0;
            item.Material = item.ListEP;
            item.FeeTypeName.Empty();
            item.OtherTypeName.Empty();
            item.OtherAmount = 0.0;
            item.CalcType = TravexTranslate(u"@K=Kalkulation@K");
        }
        return true;
    });
}

bool CzanKalk::setItemData(CItemExchange& item, const CString& field, const COleVariant& value)
{
    if (!IsInitialized())
        return false;
    return StoreItemField(item, field, value);
}

bool CzanKalk::setItemRebate(CItemExchange& item, double factor)
{
    if (!IsInitialized())
        return false;
    // The item takes the factor before the write, so it carries the factor even when storing
    // fails.
    item.EkRebate = factor;
    item.Material = factor * item.ListEP;
    return StoreItemField(item, u"IT_Rebate", COleVariant(factor));
}

bool CzanKalk::setItemEK(CItemExchange& item, double price)
{
    if (!IsInitialized())
        return false;
    item.Material = price;
    // The stored value is the factor, not the price: price 150 on ListEP 200 stores 0.75, and a
    // ListEP of 0 stores 1.0 instead of dividing by zero.
    item.EkRebate = item.ListEP != 0.0 ? price / item.ListEP : 1.0;
    return StoreItemField(item, u"IT_Rebate", COleVariant(item.EkRebate));
}

bool CzanKalk::setItemListEP(CItemExchange& item, double price)
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen)
        return false;
    // Nothing is written here: the new list price is combined with the factor already stored for
    // the item, or taken as the material price when the item has no row.
    item.ListEP = price;
    return kalk::Reported(__LINE__, [&] {
        if (FindItem(item)) {
            const COleVariant rebate = st.pItems->GetFieldValue(u"IT_Rebate");
            item.EkRebate = rebate.IsEmptyOrNull() ? 1.0 : kalk::VarToDouble(rebate);
            item.Material = price * item.EkRebate;
        } else {
            item.Material = price;
        }
        return true;
    });
}

bool CzanKalk::removeRebateGroup(const CString& producer, long groupId)
{
    if (!IsInitialized())
        return false;
    // Rows that are in no group already carry group 0, so there is nothing to clear and the call
    // counts as done.
    if (groupId == 0)
        return true;
    CString sql;
    sql.Format(u"update Items set IT_RebateGrpId = 0 where IT_Producer = '%s' and IT_RebateGrpId = %ld",
               SqlEscapeApostrophes(producer), groupId);
    return ExecuteOn(kalk::GetState().pDatabase, sql);
}

bool CzanKalk::updateRebateGroup(const CString& producer, long groupId, double factor)
{
    if (!IsInitialized())
        return false;
    if (groupId == 0)
        return true;
    CString sql;
    // Every row of the producer in that group gets the same factor; the filter uses the two fields
    // of the Perf_Rgrp index.
    sql.Format(u"update Items set IT_Rebate = %f where IT_Producer = '%s' and IT_RebateGrpId = %ld", factor,
               SqlEscapeApostrophes(producer), groupId);
    return ExecuteOn(kalk::GetState().pDatabase, sql);
}

bool CzanKalk::resetAdditionals(CDaoDatabase* pLvDatabase, double materialFactor, double feeFactor)
{
    // Works on the given LV database, not on the calculation database in the state; only positions
    // whose POS_CalcType equals the translated default calculation type are reset.
    if (!IsInitialized() || !pLvDatabase)
        return false;
    // The factors are bound: a text of six decimals would change a factor such as 1/3 on every reset.
    return kalk::Reported(__LINE__, [&] {
        CDaoQueryDef qd(pLvDatabase);
        qd.Create(nullptr, u"PARAMETERS pMat IEEEDouble, pFee IEEEDouble, pType Text; UPDATE Position SET "
                           u"POS_MaterialAdditional = pMat, POS_FeeAdditional = pFee WHERE POS_CalcType = pType");
        qd.SetParamValue(u"pMat", COleVariant(materialFactor));
        qd.SetParamValue(u"pFee", COleVariant(feeFactor));
        qd.SetParamValue(u"pType", COleVariant(TravexTranslate(u"@K=Kalkulation@K")));
        qd.Execute(kExecuteOptions);
        return true;
    });
}
