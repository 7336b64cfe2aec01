// The bidders' side of the calculator: a whole bidder evaluated in a fixed row of statements (offers, sums per title,
// trade and Los, totals, rebates, gross, flags), one offer row after an edit, the per-bidder structure sums, the
// rebate totals, comparability and ranking. Money is rounded by one rule everywhere, in code and in SQL.
#include "lv/data/PMCalculator.h"

#include <cmath>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "win32/PromptService.h"

namespace {

// Every Execute in this file passes these options; dbFailOnError makes a failing statement raise
// an error instead of being skipped silently, so LvReported sees the failure.
constexpr int kExec = dbFailOnError | dbSeeChanges;

// Offer-input flag bits.
constexpr long kEpNotChecked = 8;
// Set when the unit price is to be derived by the calculator (from material and fee, or from the
// total) rather than only checked against what was typed.
constexpr long kEpComputed = 32;
// Only looked at when kEpComputed is set and kEpNotChecked is also set: the entered unit price
// then stays as it is instead of being derived from the total.
constexpr long kEpEntered = 64;

// Totals a field over the rows of a table or join that meet the condition, as a double, so callers
// can round it with RoundMoney.
double Sum(CDaoDatabase* db, LPCTSTR field, LPCTSTR table, const CString& condition)
{
    return LvVarDouble(DaoSum(db, field, table, condition));
}

// Yields the Jet SQL literals True or False for splicing into UPDATE text.
CString Bool(bool value)
{
    return value ? CString(u"True") : CString(u"False");
}

// The kind of a position as the offers see it: "" for none, else its first letter (blanks dropped).
CString NotSurcharge()
{
    // Returns a SQL condition, not a value: it keeps the rows whose trimmed action is not '%'. A
    // NULL action counts as empty, so positions without an action pass.
    return u"TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%'";
}

// The rate is a fraction applied to the net. For example, 0.19 on a net of 1000.00 gives 190.00 of
// tax.
double ProjectVat(CDaoDatabase* db)
{
    // The bidders' gross uses the LV's own rate, as the LV print does; an LV without one takes the usual rate.
    const COleVariant vat = DaoLookup(db, u"PRJ_VAT", u"Project", u"");
    return LvVarIsNull(vat) ? 0.19 : LvVarDouble(vat);
}

// The base of a bidder's rebate: its net less the amounts of its rebate rows. A rebate row's amount is its percentage
// of what it names, so a rebate lowers the base as it lowers the prices when the offer is taken over.
double RebateBase(CDaoDatabase* db, long tendererId, double& net)
{
    // Hands the bidder's stored net back through the reference, so callers have the net and the
    // base from one lookup.
    net = LvVarDouble(DaoLookup(db, u"TD_Net", u"Tenderer", CString::Formatted(u"TD_ID = %ld", tendererId)));
    // Example: TD_Net 1000.00 and rebate rows totalling 100.00 give a base of 900.00, which every
    // rebate percentage and amount below is measured against.
    return RoundMoney(net - Sum(db, u"RB_GP", u"Rebate", CString::Formatted(u"RB_TD_ID = %ld", tendererId)));
}

// Guards the division by the base in RebateFromAmount; anything within half a cent of zero counts
// as zero. The user is told, and nothing is written.
bool RefuseZeroBase(double base)
{
    // Returns false at once for a usable base, so the message only appears when the rebate really
    // cannot be derived.
    if (std::fabs(base) >= 0.005)
        return false;
    PromptMessageBox(
        LvTranslate(u"Der Nachlass kann nicht berechnet werden: die Summe, auf die er sich bezieht, ist 0."),
        MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// The percentage and the other total of a bidder's rebate from the amount (TD_PlusLess) or from the net after
// rebates (TD_NetPlusLess) that the user wrote.
int RebateFromAmount(CDaoDatabase* db, long tendererId, bool fromNetPlusLess)
{
    // A missing or closed database gives 0 without a message, like the other entry points.
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        double net = 0;
        const double base = RebateBase(db, tendererId, net);
        // Returning 0 here leaves TD_Rebate, TD_PlusLess and TD_NetPlusLess exactly as they were.
        if (RefuseZeroBase(base))
            return 0;
        const CString where = CString::Formatted(u"TD_ID = %ld", tendererId);
        // From the net after rebates the amount is the difference: base 900.00 and TD_NetPlusLess
        // 855.00 give 45.00. Otherwise the typed amount is only rounded.
        const double plusLess =
            fromNetPlusLess
                ? RoundMoney(base - RoundMoney(LvVarDouble(DaoLookup(db, u"TD_NetPlusLess", u"Tenderer", where))))
                : RoundMoney(LvVarDouble(DaoLookup(db, u"TD_PlusLess", u"Tenderer", where)));
        // A percentage is no amount: it keeps its precision, so that it gives the amount back to the cent.
        const double rebate = plusLess * 100.0 / base;
        // All three totals are written in one statement, so the stored percentage, amount and
        // remaining net agree. For the example, this is 5 percent, 45.00 and 855.00.
        db->Execute(u"UPDATE Tenderer SET TD_Rebate = " + LvSqlNumber(rebate) + u", TD_PlusLess = " +
                        LvSqlNumber(plusLess) + u", TD_NetPlusLess = " + LvSqlNumber(RoundMoney(base - plusLess)) +
                        u" WHERE " + where,
                    kExec);
        return 1;
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rebate totals

int CPMCalculator::CalcTendererPlusLess(CDaoDatabase* db, long tendererId)
{
    // Reads TD_Net as it stands, so FinishTenderer calls this only after writing the fresh net and
    // the rebate rows' amounts.
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        double net = 0;
        const double base = RebateBase(db, tendererId, net);
        const double rebate =
            LvVarDouble(DaoLookup(db, u"TD_Rebate", u"Tenderer", CString::Formatted(u"TD_ID = %ld", tendererId)));
        // The percentage turns into an amount on the rebate base. For example, 5 percent of 900.00
        // is 45.00, which leaves 855.00 as TD_NetPlusLess.
        const double plusLess = RoundMoney(rebate / 100.0 * base);
        db->Execute(u"UPDATE Tenderer SET TD_PlusLess = " + LvSqlNumber(plusLess) + u", TD_NetPlusLess = " +
                        LvSqlNumber(RoundMoney(base - plusLess)) +
                        CString::Formatted(u" WHERE TD_ID = %ld", tendererId),
                    kExec);
        return 1;
    });
}

// The user wrote the amount: TD_Rebate and TD_NetPlusLess are derived from TD_PlusLess.
int CPMCalculator::CalcTendererRebateFromPlusLess(CDaoDatabase* db, long tendererId)
{
    return RebateFromAmount(db, tendererId, false);
}

// The user wrote the net after rebates: TD_Rebate and TD_PlusLess are derived from TD_NetPlusLess.
int CPMCalculator::CalcTendererRebateFromNetPlusLess(CDaoDatabase* db, long tendererId)
{
    return RebateFromAmount(db, tendererId, true);
}

// ---------------------------------------------------------------------------------------------------------------
// A whole bidder

// What a surcharge offer contributes to the sums of the nodes it refers to: its own total once for each such node
// that holds it. Counted as its own base, it would grow on every evaluation.
static double OwnShareOfNodes(CDaoDatabase* db, long tendererId, long positionId)
{
    const CString where = CString::Formatted(u"POS_ID = %ld", positionId);
    // A surcharge that is itself a sub-position is left out of every title sum, since the title
    // sums skip positive POS_OverPosition_ID. So it has no share to take back.
    if (LvVarLong(DaoLookup(db, u"POS_OverPosition_ID", u"Position", where)) > 0)
        return 0.0;
    const double own = LvVarDouble(DaoLookup(
        db, u"OF_GP", u"Offer", CString::Formatted(u"OF_TD_ID = %ld AND OF_POS_ID = %ld", tendererId, positionId)));
    double share = 0.0;
    long node = LvVarLong(DaoLookup(db, u"POS_ST_ID", u"Position", where));
    // Walks from the surcharge's own title up through ST_Parent, at most 64 levels. Example: own
    // total 50.00 in title 7 under node 3, with a dependency on node 3, gives a share of 50.00,
    // because node 3's sum holds the 50.00.
    for (int depth = 0; own != 0.0 && node > 0 && depth < 64; ++depth) {
        if (DaoCount(db, u"DP_POS_ID", u"Dependency",
                     CString::Formatted(u"DP_POS_ID = %ld AND DP_SRC_TYPE <> 'I' AND DP_SRC_ID = %ld", positionId,
                                        node)) > 0)
            share += own;
        node = LvVarLong(DaoLookup(db, u"ST_Parent", u"Structure", CString::Formatted(u"ST_ID = %ld", node)));
    }
    return share;
}

// The base a '%' position's rate applies to. It is made of the bidder's totals of the positions
// the surcharge names directly (DP_SRC_TYPE 'I') plus the sums of the structure nodes it names,
// less its own total inside those nodes.
double CPMCalculator::OfferSurchargeBase(CDaoDatabase* db, long tendererId, long positionId)
{
    const double positions =
        Sum(db, u"OF_GP", u"Offer INNER JOIN Position ON Position.POS_ID = Offer.OF_POS_ID",
            CString::Formatted(u"(OF_TD_ID = %ld) AND (OF_POS_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE "
                               u"DP_SRC_TYPE = 'I' AND DP_POS_ID = %ld)) AND ",
                               tendererId, positionId) +
                CPMStructure::CountingCondition());
    // The named nodes are read into memory and the recordset is closed before the nested summing
    // runs its own queries.
    std::vector<std::pair<long, CString>> nodes;
    {
        CDaoRecordset rs(db);
        rs.Open(dbOpenSnapshot,
                CString::Formatted(u"SELECT ST_ID, ST_Type FROM Structure WHERE ST_ID IN (SELECT DP_SRC_ID FROM "
                                   u"Dependency WHERE DP_SRC_TYPE <> 'I' AND DP_POS_ID = %ld)",
                                   positionId),
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            nodes.emplace_back(LvVarLong(rs.GetFieldValue(u"ST_ID")), LvVarText(rs.GetFieldValue(u"ST_Type")));
        rs.Close();
    }
    for (const auto& [node, type] : nodes)
        CalcTendererStructureSums(db, node, tendererId, type, 0, 1);
    const double structures =
        Sum(db, u"TS_Net", u"TendererStructure",
            CString::Formatted(u"TS_TD_ID = %ld AND TS_ST_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE "
                               u"<> 'I' AND DP_POS_ID = %ld)",
                               tendererId, positionId));
    // Example: named positions 400.00, named node sums 1050.00 and an own share of 50.00 give a
    // base of 1400.00.
    return RoundMoney(positions + structures - OwnShareOfNodes(db, tendererId, positionId));
}

int CPMCalculator::CalcTenderer(CDaoDatabase* db, long tendererId, int recomputeOffers, int quiet)
{
    // Bidder ids of zero or below are refused before any work is done.
    if (!db || !db->IsOpen() || tendererId <= 0)
        return 0;
    // Readied together with other bidders: its offers and sums are done, the rest follows.
    if (m_readiedDb == db && m_nReadiedRecompute == recomputeOffers && m_readied.erase(tendererId) > 0)
        return FinishTenderer(db, tendererId, quiet);
    if (!LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
            // Offers and all structure sums come first, because FinishTenderer reads the root sums
            // they leave behind.
            EvaluateOffersAndSums(db, {tendererId}, recomputeOffers);
            return 1;
        }))
        return 0;
    return FinishTenderer(db, tendererId, quiet);
}

// Evaluates offers and sums for several bidders in one pass. After that, CalcTenderer for each of
// them only runs FinishTenderer; EndTenderers drops whatever is still readied.
int CPMCalculator::BeginTenderers(CDaoDatabase* db, const std::vector<long>& tendererIds, int recomputeOffers)
{
    // Anything readied by an earlier call is dropped first, so a stale set never meets a new
    // batch.
    EndTenderers();
    // An empty list, a closed database or any id of zero or below readies nothing but still
    // returns 1. Each later CalcTenderer then does the full evaluation itself.
    if (!db || !db->IsOpen() || tendererIds.empty())
        return 1;
    for (long id : tendererIds)
        if (id <= 0)
            return 1;
    if (!LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
            EvaluateOffersAndSums(db, tendererIds, recomputeOffers);
            return 1;
        }))
        return 0;
    // The database and recompute setting are recorded only after the evaluation succeeds, and
    // CalcTenderer compares them before taking the shortcut.
    m_readiedDb = db;
    m_nReadiedRecompute = recomputeOffers;
    m_readied.insert(tendererIds.begin(), tendererIds.end());
    return 1;
}

void CPMCalculator::EndTenderers()
{
    m_readied.clear();
    m_readiedDb = nullptr;
}

// Runs the steps after the sums in this order: net, rebate rows, rebate totals, gross, flags, then
// clearing the marks. Each step reads what the step before it wrote.
int CPMCalculator::FinishTenderer(CDaoDatabase* db, long tendererId, int quiet)
{
    bool progress = false;
    const int done = LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        const CString id = CString::Formatted(u"%ld", tendererId);
        if (!quiet) {
            CString name = LvVarText(DaoLookup(db, u"TD_Name", u"Tenderer", u"TD_ID = " + id));
            if (name == LV_IDEAL_TENDERER)
                name = LvTranslate(u"Idealbieter");
            CString text;
            text.Format(LvTranslate(u"Berechnung PS '%s'"), name);
            // Three steps in all; two are taken at once, which leaves the bar on its last step
            // while the totals are written.
            LvShell().ProgressStart(text, 0, 3, 1);
            progress = true;
            LvShell().ProgressStep();
            LvShell().ProgressStep();
        }
        // Only the top-level nodes (ST_Parent = 0) are added, since each of them already holds its
        // children's sums.
        const double net = RoundMoney(Sum(db, u"TS_Net", u"TendererStructure INNER JOIN Structure ON TS_ST_ID = ST_ID",
                                          u"TS_TD_ID = " + id + u" AND ST_Parent = 0"));
        db->Execute(u"UPDATE Tenderer SET TD_Net = " + LvSqlNumber(net) + u" WHERE TD_ID = " + id, kExec);
        // The rebate rows' amounts follow the offers they are taken from. The node sums they name were all made
        // just now by the summing pass: they are read as they stand, not summed once more node by node.
        if (m_pStructure && DaoCount(db, u"RB_ID", u"Rebate", u"RB_TD_ID = " + id) > 0) {
            CDaoRecordset rebates(db);
            m_pStructure->CalcRebateAmounts(db, &rebates, nullptr, tendererId, 1, 1);
        }
        // A failure here returns 0 before gross or flags are touched, so those keep their earlier
        // values.
        if (!CalcTendererPlusLess(db, tendererId))
            return 0;
        const double netPlusLess = LvVarDouble(DaoLookup(db, u"TD_NetPlusLess", u"Tenderer", u"TD_ID = " + id));
        const double discount = LvVarDouble(DaoLookup(db, u"TD_Discount", u"Tenderer", u"TD_ID = " + id));
        // The tax is rounded on its own and then added. For example, a NetPlusLess of 1000.00 at
        // 0.19 gives 190.00 plus 1000.00, so 1190.00.
        const double gross = RoundMoney(ProjectVat(db) * netPlusLess) + netPlusLess;
        // TD_Discount is a percentage taken off the gross. For example, 2 on 1190.00 gives 0.98 ×
        // 1190.00 = 1166.20.
        const double grossPlusLess = RoundMoney((100.0 - discount) / 100.0 * gross);
        db->Execute(u"UPDATE Tenderer SET TD_Gross = " + LvSqlNumber(RoundMoney(gross)) + u", TD_GrossPlusLess = " +
                        LvSqlNumber(grossPlusLess) + u" WHERE TD_ID = " + id,
                    kExec);
        // The bidder's flags mirror its structure rows: one row in error or not fully offered is
        // enough to set them.
        const bool error =
            DaoCount(db, u"TS_ID", u"TendererStructure", u"TS_TD_ID = " + id + u" AND TS_Error = True") > 0;
        const bool notOffered =
            DaoCount(db, u"TS_ID", u"TendererStructure", u"TS_TD_ID = " + id + u" AND TS_NotOffered = True") > 0;
        db->Execute(u"UPDATE Tenderer SET TD_Error = " + Bool(error) + u", TD_NotOffered = " + Bool(notOffered) +
                        u" WHERE TD_ID = " + id,
                    kExec);
        // All marks are cleared once the bidder is complete, so the next partial summing only
        // redoes titles changed after this point.
        db->Execute(u"UPDATE TendererStructure SET TS_MustCalcSum = False WHERE TS_TD_ID = " + id, kExec);
        return 1;
    });
    // The bar is closed here, outside LvReported, so it is closed even when the evaluation
    // returned 0.
    if (progress)
        LvShell().ProgressEnd();
    return done;
}

int CPMCalculator::EvaluateTenderer(CDaoDatabase* db, long tendererId)
{
    // Takes no recompute of the offers and shows no progress.
    return CalcTenderer(db, tendererId, 0, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Per-bidder structure sums

int CPMCalculator::CalcTendererStructureSums(CDaoDatabase* db, long node, long tendererId, LPCTSTR type, int flags,
                                             int quiet)
{
    // A node of -1 stands for nothing to sum and counts as success.
    if (node == -1)
        return 1;
    if (!db || !db->IsOpen())
        return 0;
    CString kind(type ? type : u"");
    // A node of type "O" is summed as the root, 0, which writes into the Tenderer row instead of a
    // structure row.
    if (kind == u"O")
        node = 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&]() -> int {
        const CString where = CString::Formatted(u"TS_ST_ID = %ld AND TS_TD_ID = %ld", node, tendererId);
        // The shortcut applies only to titles, and only when no flags are requested. A flag
        // request always sums again, so that the error and not-offered marks are also recomputed.
        if (kind == u"T" && !flags) {
            // A title whose offers changed is marked (TS_MustCalcSum); an unmarked title that holds a sum keeps
            // it. Only the marked titles are summed again: the sums above them still come from all children.
            CDaoQueryDef mark(db);
            mark.Create(nullptr, u"PARAMETERS pNode Long, pTenderer Long; SELECT TS_MustCalcSum, TS_Net FROM "
                                 u"TendererStructure WHERE TS_ST_ID = pNode AND TS_TD_ID = pTenderer");
            mark.SetParamValue(0, COleVariant(node));
            mark.SetParamValue(1, COleVariant(tendererId));
            CDaoRecordset rs(db);
            rs.Open(&mark, dbOpenSnapshot);
            // An unmarked title with a non-null sum keeps that sum. A missing row, a set mark or a
            // NULL TS_Net leads to summing it again.
            if (!rs.IsEOF() && !LvVarBool(rs.GetFieldValue(0)) && !LvVarIsNull(rs.GetFieldValue(1)))
                return 1;
        }
        if (kind == u"T") {
            // "+Offer.OF_TD_ID" keeps the bidder's key out of the index choice: the engine walks the title's
            // positions and finds their offers by position, instead of walking every offer of the bidder.
            const CString rows =
                CString::Formatted(u"Position.POS_ST_ID = %ld AND +Offer.OF_TD_ID = %ld AND ", node, tendererId) +
                CPMStructure::CountingCondition();
            const CString join = u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID";
            // A row not offered counts 0, as in the whole-bidder evaluation.
            const double net = RoundMoney(
                Sum(db, u"IIf(OF_Offered=False,0,OF_GP)", join, rows + u" AND Position.POS_OverPosition_ID <= 0"));
            db->Execute(u"UPDATE TendererStructure SET TS_Net = " + LvSqlNumber(net) +
                            u", TS_MustCalcSum = False WHERE " + where,
                        kExec);
            // The title's flags are only recomputed when asked for; otherwise they keep their
            // stored values.
            if (flags) {
                const bool error = DaoCount(db, u"OF_ID", join, rows + u" AND Offer.OF_Error = True") > 0;
                const bool notOffered = DaoCount(db, u"OF_ID", join, rows + u" AND Offer.OF_Offered = False") > 0;
                db->Execute(u"UPDATE TendererStructure SET TS_Error = " + Bool(error) + u", TS_NotOffered = " +
                                Bool(notOffered) + u" WHERE " + where,
                            kExec);
            }
            return 1;
        }
        // Children are summed first, depth first, so that each node's sum below reads finished
        // child sums.
        const std::vector<std::pair<long, CString>> children = CPMStructure::ChildNodes(db, node);
        const bool root = node == 0;
        const bool progress = root && !quiet;
        if (progress) {
            CString name =
                LvVarText(DaoLookup(db, u"TD_Name", u"Tenderer", CString::Formatted(u"TD_ID = %ld", tendererId)));
            if (name == LV_IDEAL_TENDERER)
                name = LvTranslate(u"Idealbieter");
            CString text;
            text.Format(LvTranslate(u"Berechnung PS '%s'"), name);
            // The progress bar counts the root's direct children, one step for each.
            LvShell().ProgressStart(text, 0, static_cast<int>(children.size()), 1);
        }
        for (const auto& [child, childType] : children) {
            if (progress)
                LvShell().ProgressStep();
            // The first failing child stops the walk. The nodes above it keep their old sums, and
            // the bar is closed before returning 0.
            if (!CalcTendererStructureSums(db, child, tendererId, childType, flags, quiet)) {
                if (progress)
                    LvShell().ProgressEnd();
                return 0;
            }
        }
        const CString childRows =
            CString::Formatted(u"Structure.ST_Parent = %ld AND TendererStructure.TS_TD_ID = %ld", node, tendererId);
        const CString join = u"TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID";
        // Adds the children's stored sums, so a title skipped by the shortcut still contributes
        // its kept TS_Net.
        const double net = RoundMoney(Sum(db, u"TS_Net", join, childRows));
        const bool error = flags && DaoCount(db, u"TS_ID", join, childRows + u" AND TS_Error = True") > 0;
        const bool notOffered = flags && DaoCount(db, u"TS_ID", join, childRows + u" AND TS_NotOffered = True") > 0;
        // The root has no structure row of its own: its sum and flags go to the Tenderer row.
        if (root) {
            const CString id = CString::Formatted(u" WHERE TD_ID = %ld", tendererId);
            db->Execute(u"UPDATE Tenderer SET TD_Net = " + LvSqlNumber(net) + id, kExec);
            if (flags)
                db->Execute(u"UPDATE Tenderer SET TD_Error = " + Bool(error) + u", TD_NotOffered = " +
                                Bool(notOffered) + id,
                            kExec);
            if (progress)
                LvShell().ProgressEnd();
        } else {
            db->Execute(u"UPDATE TendererStructure SET TS_Net = " + LvSqlNumber(net) +
                            u", TS_MustCalcSum = False WHERE " + where,
                        kExec);
            if (flags)
                db->Execute(u"UPDATE TendererStructure SET TS_Error = " + Bool(error) + u", TS_NotOffered = " +
                                Bool(notOffered) + u" WHERE " + where,
                            kExec);
        }
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// One offer row

// A parent's offer per unit: the bidder's totals of its sub-positions that count.
static double ParentOfferUnitPrice(CDaoDatabase* db, long position, long tenderer)
{
    // Only the counting sub-positions of this parent and this bidder are added. For example,
    // sub-offers of 30.00 and 12.50 give a unit price of 42.50.
    return RoundMoney(Sum(db, u"OF_GP", u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID",
                          CString::Formatted(u"Position.POS_OverPosition_ID = %ld AND Offer.OF_TD_ID = %ld AND ",
                                             position, tenderer) +
                              CPMStructure::CountingCondition()));
}

// Computes an offer row's total without writing it. The recordset must carry POS_Action and the
// offer fields; parentUnitPrice, when given, receives the unit price only for a parent.
double CPMCalculator::GetOfferTotal(CDaoRecordset* offer, double* parentUnitPrice)
{
    CDaoRecordset& rs = *offer;
    CDaoDatabase* db = rs.m_pDatabase;
    const CString action = LvVarText(rs.GetFieldValue(u"POS_Action")).Trim();
    const double quantity = LvVarDouble(rs.GetFieldValue(u"OF_Quantity"));
    const double ep = LvVarDouble(rs.GetFieldValue(u"OF_EP"));
    // A '%' row's EP holds its base and its quantity holds the rate. For example, 3 on 200.00
    // gives 6.00.
    if (action == u"%")
        return RoundMoney(quantity * ep / 100.0);
    // Rows with action "X" never contribute a total.
    if (action == u"X")
        return 0.0;
    const long position = LvVarLong(rs.GetFieldValue(u"OF_POS_ID"));
    const long tenderer = LvVarLong(rs.GetFieldValue(u"OF_TD_ID"));
    // A parent (POS_OverPosition_ID -1) ignores its own EP: quantity 2 at 42.50 from its
    // sub-positions gives 85.00.
    if (LvVarLong(DaoLookup(db, u"POS_OverPosition_ID", u"Position", CString::Formatted(u"POS_ID = %ld", position))) ==
        -1) {
        // Only this bidder's offers of the sub-positions: another bidder's prices are no part of this offer.
        const double unitPrice = ParentOfferUnitPrice(db, position, tenderer);
        if (parentUnitPrice)
            *parentUnitPrice = unitPrice;
        return RoundMoney(unitPrice * quantity);
    }
    return RoundMoney(quantity * ep);
}

int CPMCalculator::CalcParentOffers(CDaoDatabase* db, long tendererId)
{
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        CDaoRecordset rs(db);
        // A dynaset, so that each parent row can be edited in place. Only the bidder's parents are
        // visited, never its other offers.
        rs.Open(dbOpenDynaset,
                CString::Formatted(u"SELECT Offer.*, Position.POS_Action FROM Offer INNER JOIN Position ON "
                                   u"Offer.OF_POS_ID = Position.POS_ID WHERE Offer.OF_TD_ID = %ld AND "
                                   u"Position.POS_OverPosition_ID = -1",
                                   tendererId));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            double unitPrice = 0.0;
            // GetOfferTotal fills unitPrice for these rows, because all of them are parents.
            const double total = GetOfferTotal(&rs, &unitPrice);
            // Priced on its sub-positions, a parent is open only where one of them is: a file's blank price of
            // the parent itself leaves nothing open.
            const bool open =
                DaoCount(db, u"OF_ID", u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID",
                         CString::Formatted(u"Position.POS_OverPosition_ID = %ld AND Offer.OF_TD_ID = %ld AND "
                                            u"Offer.OF_Offered = False AND ",
                                            LvVarLong(rs.GetFieldValue(u"OF_POS_ID")), tendererId) +
                             CPMStructure::CountingCondition()) > 0;
            rs.Edit();
            rs.SetFieldValue(u"OF_EP", COleVariant(unitPrice));
            rs.SetFieldValue(u"OF_GP", COleVariant(total));
            // Jet stores True as -1 in a VT_BOOL; a parent with an open sub-position is marked not
            // offered.
            rs.SetFieldValue(u"OF_Offered", COleVariant(static_cast<short>(open ? 0 : -1), VT_BOOL));
            rs.Update();
        }
        rs.Close();
        return 1;
    });
}

// Settles an offer row's unit price according to the input flags; a failed check is reported
// through epError, not the return value. The row must be positioned on a record.
int CPMCalculator::CalcOfferUnitPrice(CDaoRecordset* offer, int& epError)
{
    epError = 0;
    if (!offer || !offer->IsOpen() || offer->IsEOF() || offer->IsBOF())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        CDaoRecordset& rs = *offer;
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action")).Trim();
        // The flag bits come from GetOfferInputFlags and are read fresh on each call.
        const long flags = GetOfferInputFlags();
        auto write = [&](double ep) {
            rs.Edit();
            rs.SetFieldValue(u"OF_EP", COleVariant(ep));
            rs.Update();
        };
        if (action == u"%") {
            // For a surcharge, EP holds the base from OfferSurchargeBase, so GetOfferTotal then
            // gives the rate applied to it.
            write(OfferSurchargeBase(rs.m_pDatabase, LvVarLong(rs.GetFieldValue(u"OF_TD_ID")),
                                     LvVarLong(rs.GetFieldValue(u"OF_POS_ID"))));
            return 1;
        }
        // A parent's unit price is made from its sub-positions' offers (EvaluateOffer), never entered.
        if (LvVarLong(DaoLookup(rs.m_pDatabase, u"POS_OverPosition_ID", u"Position",
                                CString::Formatted(u"POS_ID = %ld", LvVarLong(rs.GetFieldValue(u"OF_POS_ID"))))) == -1)
            return 1;
        const double material = LvVarDouble(rs.GetFieldValue(u"OF_Material"));
        const double fee = LvVarDouble(rs.GetFieldValue(u"OF_Fee"));
        // When the price is not computed, it is at most checked. A price made of no parts
        // (material plus fee is 0) never counts as an error; otherwise entered 12.00 against 11.50
        // from the parts sets epError.
        if (!(flags & kEpComputed)) {
            if (!(flags & kEpNotChecked)) {
                const double entered = RoundMoney(LvVarDouble(rs.GetFieldValue(u"OF_EP")));
                const double computed = RoundMoney(material + fee);
                epError = computed != 0.0 && entered != computed;
            }
            return 1;
        }
        if (!(flags & kEpNotChecked)) {
            // Computed and checked: the price is the sum of its parts, for example material 8.00
            // and fee 3.50 give 11.50.
            write(RoundMoney(material + fee));
        } else if (!(flags & kEpEntered)) {
            const double quantity = LvVarDouble(rs.GetFieldValue(u"OF_Quantity"));
            // Computed, not checked and not entered: the price comes from the total, for example
            // 120.00 over 8 gives 15.00. A zero quantity gives 0 instead of dividing.
            write(quantity == 0.0 ? 0.0 : RoundMoney(LvVarDouble(rs.GetFieldValue(u"OF_GP")) / quantity));
        }
        return 1;
    });
}

// Recomputes one offer row after an edit, or marks it not offered. With updateStructure set, it
// also marks the title for summing and recalculates the surcharges that depend on the row. The
// result is 1 plus the number of dependents.
int CPMCalculator::EvaluateOffer(CDaoRecordset* offer, int notOffered, int& out, int updateStructure)
{
    out = 0;
    if (!offer || !offer->IsOpen() || offer->IsEOF() || offer->IsBOF())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        CDaoRecordset& rs = *offer;
        CDaoDatabase* db = rs.m_pDatabase;
        const long tenderer = LvVarLong(rs.GetFieldValue(u"OF_TD_ID"));
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action")).Trim();
        bool titleOffered = false;
        // Positions with action A, E or B leave TD_NotOffered alone when they are marked not
        // offered.
        if (notOffered) {
            rs.Edit();
            rs.SetFieldValue(u"OF_Offered", COleVariant(false));
            rs.Update();
            if (action != u"A" && action != u"E" && action != u"B")
                db->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_NotOffered = True WHERE TD_ID = %ld", tenderer),
                            kExec);
        } else {
            // A parent's unit price is what its sub-positions' offers make, as its total is.
            double parentUnitPrice = std::nan("");
            const double total = GetOfferTotal(&rs, &parentUnitPrice);
            rs.Edit();
            if (!std::isnan(parentUnitPrice))
                rs.SetFieldValue(u"OF_EP", COleVariant(parentUnitPrice));
            // Only a positive total turns a row not offered into an offered one. A total of 0
            // keeps the row open and only stores the total.
            if (!LvVarBool(rs.GetFieldValue(u"OF_Offered")) && total > 0) {
                rs.SetFieldValue(u"OF_Offered", COleVariant(true));
                rs.SetFieldValue(u"OF_GP", COleVariant(total));
                rs.Update();
                // Checks whether the row's title still has a non-surcharge row open for this
                // bidder. When none is left, the title's not-offered mark is cleared below.
                titleOffered = DaoCount(db, u"OF_ID", u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID",
                                        CString::Formatted(u"Position.POS_ST_ID = %ld AND Offer.OF_Offered = False AND "
                                                           u"+Offer.OF_TD_ID = %ld AND ",
                                                           LvVarLong(rs.GetFieldValue(u"POS_ST_ID")), tenderer) +
                                            NotSurcharge()) == 0;
                // Checks the bidder's whole offer list once, so TD_NotOffered stays set while any
                // row is open anywhere.
                const bool open = DaoCount(db, u"OF_ID", u"Offer",
                                           CString::Formatted(u"OF_Offered = False AND OF_TD_ID = %ld", tenderer)) > 0;
                db->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_NotOffered = %s WHERE TD_ID = %ld",
                                               open ? u"True" : u"False", tenderer),
                            kExec);
            } else {
                rs.SetFieldValue(u"OF_GP", COleVariant(total));
                rs.Update();
            }
        }
        if (!updateStructure)
            return 1;
        const CGpContext path = CPMStructure::GetOfferCtxPath(db, LvVarLong(rs.GetFieldValue(u"OF_ID")));
        // The title is marked so that the next partial summing recomputes it and the sums above
        // it.
        CPMStructure::SetTendererStructureFlagOf(path, db, u"TS_MustCalcSum", 1);
        if (titleOffered)
            CPMStructure::SetTendererStructureFlagOf(path, db, u"TS_NotOffered", 0);
        // The bidder's surcharge offers on this position follow it.
        const int dependents = m_pStructure ? m_pStructure->RecalcOfferDependents(db, rs) : 0;
        // Gives 1 plus the dependent count, and never less than 1, so even a negative count still
        // reports the row itself.
        return dependents + 1 > 1 ? dependents + 1 : 1;
    });
}

// The unit price is settled first, since the total is computed from it.
int CPMCalculator::CalcOfferSurcharge(CDaoRecordset* offer)
{
    int epError = 0;
    if (!CalcOfferUnitPrice(offer, epError))
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        const double total = GetOfferTotal(offer);
        offer->Edit();
        offer->SetFieldValue(u"OF_GP", COleVariant(total));
        offer->Update();
        return 1;
    });
}

int CPMCalculator::UpdateOfferFlags(CDaoRecordset* offer, int what, double, int)
{
    // The climbs that call this carry the change on themselves: the row's flags and its title's marks only.
    int out = 0;
    // The climbs themselves handle the dependent surcharges, so updateStructure is 0 here and only
    // the mark below is set.
    if (!EvaluateOffer(offer, what, out, 0))
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        const CGpContext path =
            CPMStructure::GetOfferCtxPath(offer->m_pDatabase, LvVarLong(offer->GetFieldValue(u"OF_ID")));
        CPMStructure::SetTendererStructureFlagOf(path, offer->m_pDatabase, u"TS_MustCalcSum", 1);
        return 1;
    });
}

// Sets or clears one error column of an offer row and keeps OF_Error and TD_Error consistent with
// it. The result is 1 when setting a row already in error, or when clearing leaves the row and its
// title free of errors for this bidder.
int CPMCalculator::SetOfferErrorFlag(long tendererId, CDaoRecordset* offer, const CString& column, int set,
                                     int checkOthers)
{
    if (!offer || !offer->IsOpen() || offer->IsEOF() || offer->IsBOF())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        CDaoRecordset& rs = *offer;
        CDaoDatabase* db = rs.m_pDatabase;
        int result = 0;
        if (set) {
            rs.Edit();
            rs.SetFieldValue(column, COleVariant(true));
            // Read before OF_Error is set: this reports that the row was already in error before
            // this call.
            if (LvVarBool(rs.GetFieldValue(u"OF_Error")))
                result = 1;
            rs.SetFieldValue(u"OF_Error", COleVariant(true));
            rs.Update();
            db->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Error = True WHERE TD_ID = %ld", tendererId),
                        kExec);
            return result;
        }
        rs.Edit();
        rs.SetFieldValue(column, COleVariant(false));
        // OF_Error is rebuilt from the two error columns after the change, so clearing one column
        // keeps the row in error while the other is still set.
        const bool error = LvVarBool(rs.GetFieldValue(u"OF_EpError")) || LvVarBool(rs.GetFieldValue(u"OF_GpError"));
        rs.SetFieldValue(u"OF_Error", COleVariant(error));
        rs.Update();
        // Without checkOthers, the bidder's TD_Error is left untouched and 0 is returned.
        if (!checkOthers)
            return 0;
        // Whether any row of the bidder is in error, and (for a row no longer in error) whether a row of its title
        // is: a row of the bidder's own that stays in error answers the first; otherwise one pass over the
        // bidder's rows in error answers both (a row of a position that no longer exists counts for the bidder,
        // not for the title).
        bool any = error && LvVarLong(rs.GetFieldValue(u"OF_TD_ID")) == tendererId;
        if (!any) {
            const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            long inTitle = 0;
            // The LEFT JOIN keeps rows whose position is gone. They give a NULL title, which marks
            // the bidder as in error but never matches the row's title.
            db->ReadRows(CString::Formatted(u"SELECT Position.POS_ST_ID FROM Offer LEFT JOIN Position ON "
                                            u"Offer.OF_POS_ID = Position.POS_ID WHERE Offer.OF_Error = True AND "
                                            u"Offer.OF_TD_ID = %ld",
                                            tendererId),
                         [&](const CDaoRowReader& r) {
                             any = true;
                             if (!r.IsNull(0) && r.GetLong(0) == title)
                                 ++inTitle;
                         });
            if (!error && inTitle == 0)
                result = 1;
        }
        // Written in every case where checkOthers is set, so TD_Error is also cleared once no row
        // of the bidder is in error.
        db->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Error = %s WHERE TD_ID = %ld", any ? u"True" : u"False",
                                       tendererId),
                    kExec);
        return result;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Comparability and ranking

int CPMCalculator::CalcComparable(CDaoDatabase* db, long positionId)
{
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        // The ideal bidder is left out, as are bidders not printed: only their gaps make a
        // position not comparable.
        const CString ideal = LvSqlText(LV_IDEAL_TENDERER);
        // A position id of -1 recomputes every position: all are set comparable, then those with
        // any open offer are cleared.
        if (positionId == -1) {
            db->Execute(u"UPDATE Position SET POS_Comparable = True", kExec);
            db->Execute(u"UPDATE Position SET POS_Comparable = False WHERE POS_ID IN (SELECT distinct Offer.OF_POS_ID "
                        u"FROM Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE Offer.OF_Offered = "
                        u"False AND Tenderer.TD_Print = True AND Tenderer.TD_Name <> '" +
                            ideal + u"')",
                        kExec);
            return 1;
        }
        const long open = DaoCount(db, u"OF_ID", u"Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID",
                                   CString::Formatted(u"OF_POS_ID = %ld AND OF_Offered = False AND TD_Print = True AND "
                                                      u"TD_Name <> '",
                                                      positionId) +
                                       ideal + u"'");
        // A single position is comparable only if it has no open offer from a counted bidder.
        db->Execute(CString::Formatted(u"UPDATE Position SET POS_Comparable = %s WHERE POS_ID = %ld",
                                       open == 0 ? u"True" : u"False", positionId),
                    kExec);
        return 1;
    });
}

int CPMCalculator::RankTenderers(CDaoDatabase* db, int skip, int byGross)
{
    // Asked to skip, it reports success and leaves every TD_Order as it is.
    if (skip)
        return 1;
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&] {
        // Complete bids first, by their totals; a bid that leaves positions open comes after them whatever its
        // total (what it left out would otherwise rank it first). Equal totals keep the order in which the bidders
        // were created.
        CDaoRecordset rs(db);
        // The ideal bidder and bidders not printed are not renumbered and keep their current
        // TD_Order.
        rs.Open(dbOpenSnapshot,
                u"SELECT TD_ID FROM Tenderer WHERE TD_Print = True AND TD_Name <> '" + LvSqlText(LV_IDEAL_TENDERER) +
                    u"' ORDER BY IIf(TD_NotOffered = True, 1, 0), " +
                    (byGross ? u"TD_GrossPlusLess" : u"TD_NetPlusLess") + u", TD_ID",
                dbForwardOnly);
        // The order is read into memory and the recordset closed before the updates run on the
        // same table.
        std::vector<long> ids;
        for (; !rs.IsEOF(); rs.MoveNext())
            ids.push_back(LvVarLong(rs.GetFieldValue(u"TD_ID")));
        rs.Close();
        // Ranks start at 1. For example, complete bids of 900.00 and 950.00 and an incomplete one
        // of 500.00 get 1, 2 and 3.
        for (std::size_t i = 0; i < ids.size(); ++i)
            db->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Order = %ld WHERE TD_ID = %ld",
                                           static_cast<long>(i + 1), ids[i]),
                        kExec);
        return 1;
    });
}
