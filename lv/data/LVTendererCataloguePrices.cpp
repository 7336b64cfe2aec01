// The bidders' unit prices into the manufacturers' catalogue: a bidder's own or the middle bidder's (the mean of
// the printed bidders that offered the position), times a factor, for every offered position that names an
// article.
#include <map>
#include <set>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

int CLVPersistanceManager::WriteTendererPricesToCatalogue(long tendererId, double factor)
{
    if (m_pDatabase == nullptr || !m_pDatabase->IsOpen() || (tendererId <= 0 && tendererId != -1))
        return 0;
    auto written = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        // The bidders whose prices count: the one named, or every printed real bidder.
        std::set<long> bidders;
        if (tendererId > 0) {
            bidders.insert(tendererId);
        } else {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, u"SELECT TD_ID, TD_Name, TD_Print FROM Tenderer", dbReadOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                if (LvVarBool(rs.GetFieldValue(u"TD_Print")) &&
                    LvVarText(rs.GetFieldValue(u"TD_Name")) != LV_IDEAL_TENDERER)
                    bidders.insert(LvVarLong(rs.GetFieldValue(u"TD_ID")));
            rs.Close();
        }
        struct Sum
        {
            double total = 0.0;
            int count = 0;
        };
        std::map<long, Sum> prices;
        {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, u"SELECT OF_TD_ID, OF_POS_ID, OF_Offered, OF_EP FROM Offer", dbReadOnly);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (!bidders.count(LvVarLong(rs.GetFieldValue(u"OF_TD_ID"))) ||
                    !LvVarBool(rs.GetFieldValue(u"OF_Offered")))
                    continue;
                Sum& sum = prices[LvVarLong(rs.GetFieldValue(u"OF_POS_ID"))];
                sum.total += LvVarDouble(rs.GetFieldValue(u"OF_EP"));
                ++sum.count;
            }
            rs.Close();
        }
        int count = 0;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT POS_ID, POS_Producer, POS_ItemNo, POS_Offered FROM Position", dbReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // What the LV does not offer has no price of the tender to give the article.
            if (!LvVarBool(rs.GetFieldValue(u"POS_Offered")))
                continue;
            const auto price = prices.find(LvVarLong(rs.GetFieldValue(u"POS_ID")));
            CString producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
            CString itemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
            producer.Trim();
            itemNo.Trim();
            if (price == prices.end() || price->second.count == 0 || producer.IsEmpty() || itemNo.IsEmpty())
                continue;
            const double unitPrice = RoundMoney(RoundMoney(price->second.total / price->second.count) * factor);
            if (LvOutside().UpdateItemPrice(producer, itemNo, unitPrice))
                ++count;
        }
        rs.Close();
        return count;
    });
    if (!LvOutside().SaveItemPrices())
        return -1;
    return written;
}
