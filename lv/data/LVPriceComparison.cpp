// The price comparison's bidder list with the ideal bidder (the lowest offer per position, kept as a pseudo bidder
// row) and the middle bidder (the mean of the printed bidders), the percentages against the best offer, and the
// list of offered items with the bidders' unit prices.
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/Offer.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/data/PosReference.h"

namespace {

constexpr const char16_t* kNetPlusLess = u"TD_NetPlusLess";
constexpr const char16_t* kGross = u"TD_Gross";
constexpr const char16_t* kVat = u"MWST_ABSOLUT";
constexpr const char16_t* kCharges = u"CHARGES_ABSOLUT";
constexpr const char16_t* kGrossPlusLess = u"TD_GrossPlusLess";
constexpr const char16_t* kDiscount = u"SKONTO_ABSOLUT";

// The value keys of one record from its net, net after rebates, gross and (with the discount) gross after it.
// Amounts derived from two others are rounded, so that a difference of money is money again.
void SetValues(CPsTenderer& t, double net, double netPlusLess, double gross, double grossPlusLess, int showDiscount)
{
    t.Net = net;
    t.NamedValues.SetAt(kNetPlusLess, COleVariant(netPlusLess));
    t.NamedValues.SetAt(kGross, COleVariant(gross));
    t.NamedValues.SetAt(kVat, COleVariant(RoundMoney(gross - netPlusLess)));
    t.NamedValues.SetAt(kCharges, COleVariant(RoundMoney(net - netPlusLess)));
    if (showDiscount) {
        t.NamedValues.SetAt(kGrossPlusLess, COleVariant(grossPlusLess));
        t.NamedValues.SetAt(kDiscount, COleVariant(RoundMoney(gross - grossPlusLess)));
    } else {
        t.NamedValues.SetAt(kGrossPlusLess, COleVariant(gross));
    }
}

double CompareValue(const CPsTenderer& t, int showDiscount)
{
    COleVariant v;
    if (!t.NamedValues.Lookup(showDiscount ? kGrossPlusLess : kNetPlusLess, v))
        return 0.0;
    return LvVarDouble(v);
}

// A flag column as a condition "= True" reads it: true is -1, nothing else.
bool IsTrue(const CDaoRowReader& r, int column)
{
    return !r.IsNull(column) && r.GetDouble(column) == -1.0;
}

// The ideal bidder's offers, just added open and without error: per position the lowest total of the printed
// bidders who priced it (one bidder that left a position open does not take the position, and with it the whole
// ideal bidder, away), open only what nobody priced, in error what a printed bidder has in error. The offers are
// read once in the order of their rows (the lowest of equal totals is the first, as the engine's MIN keeps it) and
// only the ideal bidder's rows that are priced or in error are written.
void PriceIdealOffers(CDaoDatabase* db, long ideal)
{
    std::unordered_set<long> printed;
    db->ReadRows(CString::Formatted(u"SELECT TD_ID, TD_Print FROM Tenderer WHERE TD_ID <> %ld", ideal),
                 [&](const CDaoRowReader& r) {
                     if (IsTrue(r, 1))
                         printed.insert(r.GetLong(0));
                 });
    struct Lowest
    {
        double gp = 0.0;
        bool gpNull = true;
        bool priced = false;
        bool error = false;
    };
    std::unordered_map<long, Lowest> lowest;
    std::vector<std::pair<long, long>> own; // the ideal bidder's offers: id, position
    db->ReadRows(u"SELECT OF_ID, OF_TD_ID, OF_POS_ID, OF_GP, OF_Offered, OF_Error FROM Offer",
                 [&](const CDaoRowReader& r) {
                     if (r.IsNull(1) || r.IsNull(2))
                         return;
                     const long bidder = r.GetLong(1);
                     const long position = r.GetLong(2);
                     if (bidder == ideal) {
                         own.emplace_back(r.GetLong(0), position);
                         return;
                     }
                     if (!printed.count(bidder))
                         return;
                     const bool offered = IsTrue(r, 4);
                     const bool error = IsTrue(r, 5);
                     if (!offered && !error)
                         return;
                     Lowest& l = lowest[position];
                     l.error = l.error || error;
                     if (!offered)
                         return;
                     l.priced = true;
                     if (!r.IsNull(3) && (l.gpNull || r.GetDouble(3) < l.gp)) {
                         l.gp = r.GetDouble(3);
                         l.gpNull = false;
                     }
                 });
    CDaoQueryDef update(db);
    bool made = false;
    for (const auto& [offer, position] : own) {
        const auto l = lowest.find(position);
        if (l == lowest.end())
            continue;
        if (!made) {
            update.Create(nullptr, u"PARAMETERS pGp IEEEDouble, pOffered Long, pError Long, pId Long; UPDATE Offer "
                                   u"SET OF_GP = pGp, OF_Offered = pOffered, OF_Error = pError WHERE OF_ID = pId");
            made = true;
        }
        COleVariant gp;
        if (!l->second.priced || l->second.gpNull)
            gp.vt = VT_NULL;
        else
            gp = COleVariant(l->second.gp);
        update.SetParamValue(0, gp);
        update.SetParamValue(1, COleVariant(static_cast<long>(l->second.priced ? -1 : 0)));
        update.SetParamValue(2, COleVariant(static_cast<long>(l->second.error ? -1 : 0)));
        update.SetParamValue(3, COleVariant(offer));
        update.Execute(dbFailOnError | dbSeeChanges);
    }
}

} // namespace

int CLVPersistanceManager::CalcIdealTenderer(CArray<CPsTenderer>& list, int onlyPrinted, int withAddress,
                                             int showDiscount, int order, int withIdeal, int withMiddle)
{
    list.RemoveAll();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    // Looking at the comparison is no change of the LV: the ideal bidder's rows are scratch, rebuilt on every call.
    const int committed = m_nCommitted;
    const int pending = m_nPending;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        const CString idealName = LvSqlText(LV_IDEAL_TENDERER);
        const long old = LvVarLong(Lookup(u"TD_ID", u"Tenderer", u"TD_Name = '" + idealName + u"'"), -1);
        if (old > 0)
            m_pStructure->DeleteTenderer(m_pDatabase, old);
        if (withIdeal) {
            const long ideal = AddTenderer(LV_IDEAL_TENDERER);
            if (ideal <= 0)
                return 0;
            PriceIdealOffers(m_pDatabase, ideal);
            if (!m_pCalculator->CalcTenderer(m_pDatabase, ideal, 0, 0))
                return 0;
        }

        CString sql = u"SELECT * FROM Tenderer ";
        if (onlyPrinted)
            sql += u"WHERE TD_Print = True ";
        sql += order == 1 ? u"ORDER BY TD_Name" : u"ORDER BY TD_Order";
        const long current = LvVarLong(Lookup(u"PRJ_TD_ID", u"Project", CString()), -1);
        double best = -1.0;
        int count = 0;
        double sumNet = 0, sumN = 0, sumG = 0, sumGP = 0;
        double rebateFactor = 1.0;
        double discountFactor = 1.0;
        long highestError = 0;
        bool idealRead = false;
        long idealNotOffered = 0, idealError = 0;
        double idealNet = 0.0;
        long idealId = -1;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, sql, dbReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const CString name = LvVarText(rs.GetFieldValue(u"TD_Name"));
            if (name == LV_IDEAL_TENDERER) {
                idealRead = true;
                idealNotOffered = LvVarBool(rs.GetFieldValue(u"TD_NotOffered"));
                idealError = LvVarBool(rs.GetFieldValue(u"TD_Error"));
                idealNet = LvVarDouble(rs.GetFieldValue(u"TD_Net"));
                idealId = LvVarLong(rs.GetFieldValue(u"TD_ID"));
                continue;
            }
            CPsTenderer t;
            t.Id = LvVarLong(rs.GetFieldValue(u"TD_ID"));
            t.Name = name;
            t.Current = t.Id == current;
            t.InCircle = LvVarBool(rs.GetFieldValue(u"TD_InCircle"));
            t.Print = LvVarBool(rs.GetFieldValue(u"TD_Print"));
            t.NotOffered = LvVarBool(rs.GetFieldValue(u"TD_NotOffered"));
            t.Error = LvVarBool(rs.GetFieldValue(u"TD_Error"));
            if (withAddress)
                GetTendererAddress(t.Id, t);
            if (t.Error > highestError)
                highestError = t.Error;
            if (t.Print) {
                // Every printed bidder's rebate ratio and discount are there for the ideal bidder, also those of
                // an incomplete bid; values, sums and the best offer come from the complete ones.
                const double net = LvVarDouble(rs.GetFieldValue(u"TD_Net"));
                const double n = LvVarDouble(rs.GetFieldValue(u"TD_NetPlusLess"));
                if (net != 0.0) {
                    const double r = 1.0 - (net - n) / net;
                    if (r <= rebateFactor)
                        rebateFactor = r;
                }
                const double d = CzanKalk::rebateToMulti(LvVarDouble(rs.GetFieldValue(u"TD_Discount")));
                if (d <= discountFactor)
                    discountFactor = d;
            }
            if (t.Print && !t.NotOffered) {
                const double net = LvVarDouble(rs.GetFieldValue(u"TD_Net"));
                const double n = LvVarDouble(rs.GetFieldValue(u"TD_NetPlusLess"));
                const double g = LvVarDouble(rs.GetFieldValue(u"TD_Gross"));
                const double gp = showDiscount ? LvVarDouble(rs.GetFieldValue(u"TD_GrossPlusLess")) : g;
                SetValues(t, net, n, g, gp, showDiscount);
                const double v = showDiscount ? gp : n;
                if (best < 0 || v < best)
                    best = v;
                ++count;
                sumNet += net;
                sumN += n;
                sumG += g;
                sumGP += gp;
            }
            list.Add(t);
        }
        rs.Close();

        auto computed = [&](const CString& label) {
            CPsTenderer t;
            t.Id = -1;
            t.Name = LvTranslate(label);
            t.Current = 0;
            t.InCircle = 1;
            t.Print = 1;
            return t;
        };
        if (withMiddle) {
            CPsTenderer t = computed(u"Mittelbieter");
            t.Error = highestError;
            t.NotOffered = count == 0;
            if (count > 0) {
                const double g = RoundMoney(sumG / count);
                const double gp = showDiscount ? RoundMoney(sumGP / count) : g;
                SetValues(t, RoundMoney(sumNet / count), RoundMoney(sumN / count), g, gp, showDiscount);
                const double v = CompareValue(t, showDiscount);
                if (best < 0 || v < best)
                    best = v;
            }
            list.Add(t);
        }
        if (withIdeal && idealRead) {
            CPsTenderer t = computed(u"Idealbieter");
            t.NotOffered = idealNotOffered;
            t.Error = idealError;
            // The ideal bidder has values as soon as any position was priced; positions nobody priced leave it
            // marked as not offered (GetUnpricedPositions names them), and then it is no best offer.
            const bool priced =
                DaoCount(m_pDatabase, u"OF_ID", u"Offer",
                         CString::Formatted(u"OF_TD_ID = %ld AND OF_Offered = True", idealId)) > 0;
            if (priced) {
                // The LV's own VAT rate, as every bidder's gross has it.
                const COleVariant vat = Lookup(u"PRJ_VAT", u"Project", CString());
                const double rate = LvVarIsNull(vat) ? m_dProjectVAT : LvVarDouble(vat);
                const double n = RoundMoney(rebateFactor * idealNet);
                const double g = RoundMoney(rate * n) + n;
                const double gp = showDiscount ? RoundMoney(g * discountFactor) : g;
                SetValues(t, idealNet, n, RoundMoney(g), gp, showDiscount);
                const double v = CompareValue(t, showDiscount);
                if (!idealNotOffered && (best < 0 || v < best))
                    best = v;
            }
            list.Add(t);
        }
        if (best > 0)
            for (INT_PTR i = 0; i < list.GetSize(); ++i)
                list[i].Percent = CompareValue(list[i], showDiscount) * 100.0 / best;
        return 1;
    });
    m_nCommitted = committed;
    m_nPending = pending;
    return done;
}

int CLVPersistanceManager::GetUnpricedPositions(CStringArray& positions)
{
    positions.RemoveAll();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_ID, POS_ST_ID, POS_Position FROM Position WHERE POS_OverPosition_ID <= 0 AND " +
                    CPMStructure::CountingCondition() +
                    u" AND POS_ID NOT IN (SELECT DISTINCT Offer.OF_POS_ID FROM Offer INNER JOIN Tenderer ON "
                    u"Offer.OF_TD_ID = Tenderer.TD_ID WHERE Offer.OF_Offered = True AND Tenderer.TD_Print = True AND "
                    u"Tenderer.TD_Name <> '" +
                    LvSqlText(LV_IDEAL_TENDERER) + u"') ORDER BY POS_ST_ID, POS_Order",
                dbReadOnly);
        std::vector<std::pair<long, CString>> rows;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.emplace_back(LvVarLong(rs.GetFieldValue(u"POS_ST_ID")), LvVarText(rs.GetFieldValue(u"POS_Position")));
        rs.Close();
        for (const auto& [title, number] : rows)
            positions.Add(CPosReference(u"T", title, m_pDatabase).GetText() + u"." + number);
        return 1;
    });
}

int CLVPersistanceManager::GetOfferItems(long tendererId, CArray<CItemExchange>& items)
{
    items.RemoveAll();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql = u"SELECT Position.*, Offer.* FROM (Position INNER JOIN Offer ON Position.POS_ID = "
                      u"Offer.OF_POS_ID) INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE ";
        if (tendererId == -1) {
            const long ideal =
                LvVarLong(Lookup(u"TD_ID", u"Tenderer", u"TD_Name = '" + LvSqlText(LV_IDEAL_TENDERER) + u"'"), -1);
            sql += CString::Formatted(u"TD_Print = true and TD_ID <> %ld", ideal);
        } else {
            sql += CString::Formatted(u"TD_ID = %ld", tendererId);
        }
        sql += u" ORDER BY OF_POS_ID, OF_TD_ID";
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, sql, dbReadOnly);
        long last = 0;
        bool first = true;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const long position = LvVarLong(rs.GetFieldValue(u"OF_POS_ID"));
            if (first || position != last) {
                CItemExchange item;
                item.Offered = LvVarBool(rs.GetFieldValue(u"POS_Offered")) ? 1 : 0;
                item.ItemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
                item.Producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
                items.Add(item);
            }
            first = false;
            last = position;
            COffer offer;
            offer.TendererId = LvVarLong(rs.GetFieldValue(u"OF_TD_ID"));
            offer.EP = LvVarDouble(rs.GetFieldValue(u"OF_EP"));
            items[items.GetSize() - 1].Offers.Add(offer);
        }
        rs.Close();
        return 1;
    });
}
