// The position list of the current title and the reading of one of its rows into an item record.
#include <cstdlib>

#include "afx/COleVariant.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

int CLVPersistanceManager::OpenPositionList(const CGpContext& ctx)
{
    m_PositionCtx = ctx;
    if (!m_pListSet)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        if (m_pListSet->IsOpen()) {
            if (!IsLvLocked())
                m_pStructure->DeleteTrailingEmptyPositions(m_pDatabase, m_pListSet);
            m_pListSet->Close();
        }
        const CString topId = ctx.GetTopCtxID(0);
        const long titleId = topId.IsEmpty() ? -1 : std::atol(topId.ToUtf8().c_str());
        if (titleId == -1 || ctx.m_Names.GetSize() == 0)
            return 0;
        // The title (and bidder) are bound: the query's text is the same for every title, so that what is made of
        // it (its translation, its columns, the statement that reads the keys) is made once.
        CDaoQueryDef query(m_pDatabase);
        CStringArray along;
        if (ctx.m_Names[0] == u"P") {
            query.Create(nullptr, u"PARAMETERS pTitle Long; SELECT * FROM Position WHERE POS_ST_ID = pTitle ORDER BY "
                                  u"POS_Order");
            // The output view shows the title's names, nets and marks beside the list: read along with the keys.
            along.Add(u"POS_Description");
            along.Add(u"POS_GP");
            along.Add(u"POS_Error");
        } else {
            query.Create(nullptr, u"PARAMETERS pTitle Long, pTenderer Long; SELECT Position.*, Offer.* FROM Offer INNER "
                                  u"JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID WHERE (((Position.POS_ST_ID)="
                                  u"pTitle) AND ((Offer.OF_TD_ID)=pTenderer)) ORDER BY Position.POS_Order");
            query.SetParamValue(1, COleVariant(std::atol(ctx.m_IDs[0].ToUtf8().c_str())));
        }
        query.SetParamValue(0, COleVariant(titleId));
        // The grid shows a screenful of a title's positions: the list reads a row's fields when it is visited.
        m_pListSet->SetRowsOnDemand(TRUE);
        m_pListSet->SetFieldsReadWithKeys(along);
        m_pListSet->Open(&query, dbOpenDynaset, 0);
        if (!(m_pListSet->IsBOF() && m_pListSet->IsEOF())) {
            m_pListSet->MoveLast(); // so that the row count is complete
            m_pListSet->MoveFirst();
        }
        return 1;
    });
}

int CLVPersistanceManager::GetPositionValues(long row, CItemWork& item)
{
    if (!m_pListSet || !m_pListSet->IsOpen() || row < 0)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        if (row >= m_pListSet->GetRecordCount())
            return 0;
        if (m_pListSet->GetAbsolutePosition() != row)
            m_pListSet->SetAbsolutePosition(row);
        CDaoRecordset& rs = *m_pListSet;
        auto text = [&rs](LPCTSTR name) { return VariantToString(rs.GetFieldValue(name)); };
        auto number = [&rs](LPCTSTR name) { return LvVarDouble(rs.GetFieldValue(name)); };
        auto integer = [&rs](LPCTSTR name) { return static_cast<LONG>(LvVarLong(rs.GetFieldValue(name))); };

        item.NamedValues.SetAt(u"POS_ID", rs.GetFieldValue(u"POS_ID"));
        item.Action = text(u"POS_Action");
        item.CalcType = text(u"POS_CalcType");
        item.Quantity = number(u"POS_Quantity");
        item.ItemNo = text(u"POS_ItemNo");
        item.Producer = text(u"POS_Producer");
        item.Unit = text(u"POS_Unit");
        item.ListEP = number(u"POS_ListEP");
        item.EP = number(u"POS_EP");
        item.EkRebate = number(u"POS_EkRebate");
        item.MaterialAdditional = number(u"POS_MaterialAdditional");
        item.Rebate = number(u"POS_Rebate");
        item.Time = number(u"POS_Time");
        item.FeeType = integer(u"POS_FT_FeeType");
        item.FeeAdditional = number(u"POS_FeeAdditional");
        item.OtherType = integer(u"POS_OT_OtherType");
        item.OtherAmount = number(u"POS_OtherAmount");
        item.ItemGroup = text(u"POS_ItemGroup");
        item.Description = text(u"POS_Description");
        item.Offered = integer(u"POS_Offered");
        item.CostType = text(u"POS_CostType");
        item.Fee = number(u"POS_Fee");
        item.Material = number(u"POS_Material");
        item.Other = number(u"POS_Other");
        item.OverPositionId = integer(u"POS_OverPosition_ID");
        item.RebateGroup = text(u"POS_RebateGroup");
        item.CalcField = text(u"POS_CalcField");
        item.TextType = text(u"POS_TextType");
        return 1;
    });
}
