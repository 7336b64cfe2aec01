// The calculator member of the LV persistence manager: position totals and the structure sums, recomputed lazily
// along the dirty flags. The bidders' evaluation is in PMTendererCalc.cpp.
#include "lv/data/PMCalculator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/DaoCore.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace {

// Flags for the direct Execute calls below, so that an error in an UPDATE is raised.
constexpr int kExec = dbFailOnError | dbSeeChanges;

double SumOf(CDaoDatabase* db, LPCTSTR field, LPCTSTR table, const CString& condition)
{
    return LvVarDouble(DaoSum(db, field, table, condition));
}

// The sub-positions of a parent that count: a sub-position without a kind letter counts as an ordinary one.
CString SubPositionCondition(long parentId)
{
    // Example: with the letters A and B, parent 7 gives "POS_OverPosition_ID = 7 AND (POS_Action
    // IS NULL OR POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> 'B'))".
    const CString kinds = CPMStructure::ExcludedKinds();
    CString list;
    for (int i = 0; i < kinds.GetLength(); ++i)
        list.AppendFormat(u"%sPOS_Action <> '%c'", i ? u" AND " : u"", kinds[i]);
    return CString::Formatted(u"POS_OverPosition_ID = %ld AND (POS_Action IS NULL OR POS_Action = '' OR (%s))",
                              parentId, list);
}

} // namespace

CPMCalculator::CPMCalculator() = default;
CPMCalculator::~CPMCalculator() = default;

void CPMCalculator::BeginMarkOnce()
{
    // Emptying the set lets the first position of each title mark its path once again.
    m_bMarkOnce = true;
    m_markedTitles.clear();
}

void CPMCalculator::EndMarkOnce()
{
    m_bMarkOnce = false;
    m_markedTitles.clear();
}

int CPMCalculator::CalcPositionSums(CDaoRecordset* position, int& zeroQuantity, int markDirty)
{
    // Reset first, so that the early return and the B, D, E and X kinds report no zero quantity.
    zeroQuantity = 0;
    if (!position || !position->IsOpen() || position->IsEOF() || position->IsBOF())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&]() -> int {
        CDaoRecordset& rs = *position;
        CDaoDatabase* db = rs.m_pDatabase;
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action"));
        const char16_t kind = TotalKind(action);
        const double quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        double total = 0.0;
        bool parentValues = false;
        double parentEp = 0.0;
        double time = 0.0;
        double fee = 0.0;
        double material = 0.0;
        // A surcharge takes its base times its quantity as a percentage, e.g. a base of 2000 with
        // quantity 5 gives 100.
        if (kind == u'%') {
            zeroQuantity = quantity == 0.0;
            total = RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_EP")) * quantity / 100.0);
        } else if (kind == u'B' || kind == u'D' || kind == u'E' || kind == u'X') {
            total = 0.0;
        } else {
            zeroQuantity = quantity == 0.0;
            // A parent (-1) takes the sum of its counting sub-positions' totals as its unit price,
            // e.g. subs of 10 and 15 with quantity 2 give 25 and 50. Time, fee and material become
            // the sums of quantity times value over the same subs.
            if (LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) == -1) {
                const CString condition = SubPositionCondition(LvVarLong(rs.GetFieldValue(u"POS_ID")));
                parentEp = SumOf(db, u"POS_GP", u"Position", condition);
                total = RoundMoney(parentEp * quantity);
                CDaoRecordset subs(db);
                subs.Open(dbOpenSnapshot,
                          u"SELECT (POS_Quantity * POS_Time) AS time_sum, (POS_Quantity * POS_Fee) AS fee_sum, "
                          u"(POS_Quantity * POS_Material) AS mat_sum FROM Position WHERE " +
                              condition,
                          dbForwardOnly);
                for (; !subs.IsEOF(); subs.MoveNext()) {
                    time += LvVarDouble(subs.GetFieldValue(u"time_sum"));
                    fee += LvVarDouble(subs.GetFieldValue(u"fee_sum"));
                    material += LvVarDouble(subs.GetFieldValue(u"mat_sum"));
                }
                subs.Close();
                parentValues = true;
            } else if (m_nWithRebates == 0) {
                total = RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_ListEP")) * quantity);
            } else {
                total = RoundMoney(LvVarDouble(rs.GetFieldValue(u"POS_EP")) * quantity);
            }
        }
        // The old total, the ids and keptBefore are read before Edit and Update, because the write
        // moves the Position change mark that ChangeSumsCurrent compares with.
        const double oldTotal = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
        const bool keptBefore = ChangeSumsCurrent(db);
        rs.Edit();
        if (parentValues) {
            rs.SetFieldValue(u"POS_EP", COleVariant(parentEp));
            rs.SetFieldValue(u"POS_Time", COleVariant(time));
            rs.SetFieldValue(u"POS_Fee", COleVariant(fee));
            rs.SetFieldValue(u"POS_Material", COleVariant(material));
        }
        rs.SetFieldValue(u"POS_GP", COleVariant(total));
        rs.Update();
        PositionWritten(rs, keptBefore, oldTotal, total);
        // Without markDirty the title is not marked and the dependent surcharges are not
        // recomputed; the forced title walk in CalcStructureSumsOf relies on this.
        if (!markDirty)
            return 1;
        return AfterPositionTotal(rs, id, title, total, oldTotal);
    });
}

char16_t CPMCalculator::TotalKind(const CString& action) const
{
    const char16_t kind = action.IsEmpty() ? 0 : action[0];
    // When IsVersion answers true for that name, a D position is totalled as an ordinary one.
    return kind == u'D' && IsVersion(u"TormakViaLV") ? 0 : kind;
}

int CPMCalculator::AfterPositionTotal(CDaoRecordset& rs, long id, long title, double total, double oldTotal)
{
    MarkPositionTitle(rs.m_pDatabase, id, title);
    // Surcharges see a position through its total only: an unchanged total changes none of them.
    const int dependents =
        m_pStructure && total != oldTotal ? m_pStructure->RecalcPositionDependents(rs.m_pDatabase, rs) : 0;
    // One for the position plus its recomputed dependents, e.g. 3 dependents give 4; a result
    // below 1 is raised to 1.
    return dependents + 1 > 1 ? dependents + 1 : 1;
}

bool CPMCalculator::OwnPositionTotal(const CString& action, double quantity, double ep, double listEp, long over,
                                     double& total) const
{
    // A value that is not finite is not stored as it is given (NaN becomes NULL): such a position is summed from
    // its stored row.
    if (!std::isfinite(quantity) || !std::isfinite(ep) || !std::isfinite(listEp))
        return false;
    const char16_t kind = TotalKind(action);
    // Surcharges and parents need other rows for their totals, so only CalcPositionSums can work
    // them out.
    if (kind == u'%' || (kind != u'B' && kind != u'D' && kind != u'E' && kind != u'X' && over == -1))
        return false;
    if (kind == u'B' || kind == u'D' || kind == u'E' || kind == u'X')
        total = 0.0;
    else
        total = RoundMoney((m_nWithRebates == 0 ? listEp : ep) * quantity);
    return true;
}

int CPMCalculator::OwnPositionWritten(CDaoRecordset& position, long id, long title, double total)
{
    // A new position had no total before the one it was written with.
    return LvReported(LV_SRC_CALCULATOR, __LINE__,
                      [&]() -> int { return AfterPositionTotal(position, id, title, total, 0.0); });
}

void CPMCalculator::MarkPositionTitle(CDaoDatabase* db, long positionId, long title)
{
    // Outside mark-once every call marks; inside it, only the call whose insert of the title
    // succeeds does.
    if (!m_bMarkOnce || m_markedTitles.insert(title).second)
        MarkTitlePath(db, positionId, title);
}

void CPMCalculator::MarkTitlePath(CDaoDatabase* db, long positionId, long title)
{
    // The marks a title's path got stay set until something writes the structure again (only a sum clears
    // them): the title's next position need neither climb nor mark. Marking another title adds marks and takes
    // none away, so the titles marked before stay marked through it.
    if (db->GetChangeMark({u"Structure"}) != m_structureMarked)
        m_titlesMarked.clear();
    if (m_titlesMarked.count(title))
        return;
    // The mark goes on the title and up from there: within a change the path of the title's first position serves
    // the others.
    CGpContext path;
    const auto kept = m_nChangeDepth > 0 ? m_changePaths.find(title) : m_changePaths.end();
    if (kept != m_changePaths.end()) {
        path = kept->second;
    } else {
        path = CPMStructure::GetPositionCtxPath(db, positionId);
        // An empty path is not kept, so the next position of the title reads it again.
        if (m_nChangeDepth > 0 && path.m_IDs.GetSize() > 0)
            m_changePaths[title] = path;
    }
    // A failed or empty mark leaves the title unrecorded, so its next position tries again.
    if (!CPMStructure::SetStructureFlag(path, db, u"ST_MustCalcSum", 1) || path.m_IDs.GetSize() == 0)
        return;
    m_titlesMarked.insert(title);
    // The mark is taken after this call's own flag write, so that write does not count as a later
    // change.
    m_structureMarked = db->GetChangeMark({u"Structure"});
}

int CPMCalculator::CalcSurchargeBase(CDaoRecordset* position, int recomputeSources)
{
    if (!position || !position->IsOpen() || position->IsEOF() || position->IsBOF())
        return 0;
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&]() -> int {
        CDaoRecordset& rs = *position;
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action"));
        // Only a position whose kind letter is % is a surcharge; any other row is done without a
        // write.
        if (action.IsEmpty() || action[0] != u'%')
            return 1;
        CDaoDatabase* db = rs.m_pDatabase;
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        // The statements are bound: a climb recomputes every surcharge on a title with the same texts.
        const double positions = LvVarDouble(LvBoundValue(
            db,
            u"PARAMETERS pId Long; SELECT SUM(POS_GP) AS summary FROM Position WHERE (POS_ID IN (SELECT DP_SRC_ID "
            u"FROM Dependency WHERE DP_SRC_TYPE = 'I' AND DP_POS_ID = pId)) AND " +
                CPMStructure::CountingCondition(),
            {COleVariant(id)}));
        const CString nodes =
            u"ST_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE <> 'I' AND DP_POS_ID = pId)";
        // The named nodes' nets are brought up to date first by unforced, quiet sums, which
        // recompute only nodes still flagged. Their ids are collected, and the recordset is
        // closed, before any sum runs.
        if (recomputeSources) {
            std::vector<std::pair<long, CString>> sources;
            CDaoQueryDef query(db);
            query.Create(nullptr, u"PARAMETERS pId Long; SELECT ST_ID, ST_Type FROM Structure WHERE " + nodes);
            query.SetParamValue(0, COleVariant(id));
            CDaoRecordset st(db);
            st.Open(&query, dbOpenSnapshot, dbForwardOnly);
            for (; !st.IsEOF(); st.MoveNext())
                sources.emplace_back(LvVarLong(st.GetFieldValue(u"ST_ID")), LvVarText(st.GetFieldValue(u"ST_Type")));
            st.Close();
            for (const auto& [node, type] : sources)
                CalcStructureSums(db, node, type, 0, 1);
        }
        double structures = LvVarDouble(LvBoundValue(
            db, u"PARAMETERS pId Long; SELECT SUM(ST_Net) AS summary FROM Structure WHERE " + nodes, {COleVariant(id)}));
        // A surcharge placed inside a node it refers to sits in that node's net with its own total; counted as
        // its own base it would grow on every recalculation, so its present total is taken out again.
        if (LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) <= 0) {
            const double own = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
            long node = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            std::vector<long> named; // the nodes its Dependency rows name
            if (own != 0.0) {
                CDaoQueryDef query(db);
                query.Create(nullptr, u"PARAMETERS pId Long; SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = pId "
                                      u"AND DP_SRC_TYPE <> 'I'");
                query.SetParamValue(0, COleVariant(id));
                CDaoRecordset dp(db);
                dp.Open(&query, dbOpenSnapshot, dbForwardOnly);
                for (; !dp.IsEOF(); dp.MoveNext())
                    named.push_back(LvVarLong(dp.GetFieldValue(0)));
            }
            for (int depth = 0; own != 0.0 && node > 0 && depth < 64; ++depth) {
                if (std::find(named.begin(), named.end(), node) != named.end())
                    structures -= own;
                node = ParentNode(db, node);
            }
        }
        const bool keptBefore = ChangeSumsCurrent(db);
        rs.Edit();
        // Only POS_EP is written and the total is left as it is, so PositionWritten is told that
        // no total moved and merely renews the change mark.
        rs.SetFieldValue(u"POS_EP", COleVariant(RoundMoney(positions + structures)));
        rs.Update();
        PositionWritten(rs, keptBefore, 0.0, 0.0);
        return 1;
    });
}

void CPMCalculator::BeginChange()
{
    // Only the outermost call clears the per-change caches; nested calls only count up.
    if (m_nChangeDepth++ == 0) {
        m_changeSums.clear();
        m_changeParents.clear();
        m_changePaths.clear();
    }
}

void CPMCalculator::EndChange()
{
    // An EndChange without a matching BeginChange is ignored, because the depth never drops below
    // 0.
    if (m_nChangeDepth > 0 && --m_nChangeDepth == 0) {
        m_changeSums.clear();
        m_changeSumsDb = nullptr;
        m_changeParents.clear();
        m_changePaths.clear();
    }
}

long CPMCalculator::ParentNode(CDaoDatabase* db, long node)
{
    // Parents are cached only within a change; outside one every call reads ST_Parent.
    if (m_nChangeDepth > 0) {
        const auto kept = m_changeParents.find(node);
        if (kept != m_changeParents.end())
            return kept->second;
    }
    const long parent = LvVarLong(
        LvBoundValue(db, u"PARAMETERS pId Long; SELECT ST_Parent FROM Structure WHERE ST_ID = pId", {COleVariant(node)}));
    if (m_nChangeDepth > 0)
        m_changeParents[node] = parent;
    return parent;
}

bool CPMCalculator::ChangeSumsCurrent(CDaoDatabase* db) const
{
    // The kept sums stand only inside a change, when they are not empty, belong to this database,
    // and no Position write has moved the mark since they were last read or adjusted.
    return m_nChangeDepth > 0 && !m_changeSums.empty() && db == m_changeSumsDb &&
           db->GetChangeMark({u"Position"}) == m_changeSumsMark;
}

double CPMCalculator::TitleSum(CDaoDatabase* db, long title, int force)
{
    // force always reads the sum from the rows, and that read then replaces the kept value.
    if (!force && ChangeSumsCurrent(db)) {
        const auto kept = m_changeSums.find(title);
        if (kept != m_changeSums.end())
            return static_cast<double>(kept->second);
    }
    // Sub-positions are left out because their totals are already in their parent's total; only
    // rows that pass CountingCondition are added.
    const double sum = SumOf(db, u"POS_GP", u"Position",
                             CString::Formatted(u"POS_ST_ID = %ld AND POS_OverPosition_ID <= 0 AND ", title) +
                                 CPMStructure::CountingCondition());
    if (m_nChangeDepth > 0) {
        // Stale sums are all dropped and a new mark is taken before this title is stored, so every
        // kept value stands at one mark.
        if (!ChangeSumsCurrent(db)) {
            m_changeSums.clear();
            m_changeSumsDb = db;
            m_changeSumsMark = db->GetChangeMark({u"Position"});
        }
        m_changeSums[title] = sum;
    }
    return sum;
}

void CPMCalculator::PositionWritten(CDaoRecordset& rs, bool keptBefore, double oldTotal, double total)
{
    // When the sums were already stale the mark is not renewed, so the next TitleSum reads the
    // rows again.
    if (!keptBefore)
        return;
    if (total != oldTotal) {
        const auto kept = m_changeSums.find(LvVarLong(rs.GetFieldValue(u"POS_ST_ID")));
        if (kept != m_changeSums.end()) {
            // Counted as the title's sum counts it: no sub-position (nor a position without the link), and a kind
            // the sums do not leave out.
            const COleVariant over = rs.GetFieldValue(u"POS_OverPosition_ID");
            const COleVariant action = rs.GetFieldValue(u"POS_Action");
            const bool overNull = over.vt == VT_NULL || over.vt == VT_EMPTY;
            const bool actionNull = action.vt == VT_NULL || action.vt == VT_EMPTY;
            // Example: a counted top-level position going from 100 to 120 adds 20 to its title's
            // kept sum. A NULL link is left out, as the SQL condition <= 0 leaves out NULL.
            if (!overNull && LvVarLong(over) <= 0 &&
                (actionNull ||
                 CPMStructure::KindCounts(LvVarText(action).ToUtf8(), CPMStructure::ExcludedKinds())))
                kept->second += static_cast<long double>(total) - static_cast<long double>(oldTotal);
        }
    }
    // Renewed after the calculator's own write, so the adjusted sums stay current; a write from
    // elsewhere moves the mark without this renewal.
    m_changeSumsMark = rs.m_pDatabase->GetChangeMark({u"Position"});
}

void CPMCalculator::KeepTitleNets(CDaoDatabase* db, std::unordered_map<long, double> nets)
{
    dao_detail::Connection* connection = db != nullptr ? db->Connection() : nullptr;
    // Without a connection the nets cannot be tied to a generation, so they are dropped.
    if (connection == nullptr) {
        ForgetTitleNets();
        return;
    }
    m_keptNets = std::move(nets);
    m_keptNetsDb = db;
    m_keptNetsGeneration = connection->Generation();
}

void CPMCalculator::ForgetTitleNets()
{
    m_keptNets.clear();
    m_keptNetsDb = nullptr;
    m_useKeptNets = false;
}

int CPMCalculator::CalcStructureSums(CDaoDatabase* db, long node, LPCTSTR type, int force, int quiet)
{
    // Node -1 stands for no node and counts as done.
    if (node == -1)
        return 1;
    // This happens even between BeginMarkOnce and EndMarkOnce, so after any sum a title's next
    // position marks its path again.
    m_markedTitles.clear(); // sums clear marks: a title's next position marks its path again
    if (!db || !db->IsOpen())
        return 0;
    const CString kind(type ? type : u"");
    // The sum of the whole LV takes the kept title nets when nothing was written since they were kept (its own
    // writes go to the nodes and the project only), and forgets them afterwards either way.
    const bool wholeLv = node == 0 && kind == u"P";
    // Decided once, before the walk; the recursive calls for child nodes are not the whole LV and
    // leave the flag as it is, so every title of the walk sees the same choice.
    if (wholeLv)
        m_useKeptNets = !force && m_keptNetsDb == db && db->Connection() != nullptr &&
                        db->Connection()->Generation() == m_keptNetsGeneration;
    const int done = CalcStructureSumsOf(db, node, kind, force, quiet);
    if (wholeLv)
        ForgetTitleNets();
    return done;
}

int CPMCalculator::CalcStructureSumsOf(CDaoDatabase* db, long node, const CString& kind, int force, int quiet)
{
    // The forced whole-LV sum first tries the single pass; only -1 falls back to the walk below.
    if (force && node == 0 && kind == u"P") {
        const int done = CalcForcedStructureSums(db, quiet);
        if (done >= 0)
            return done;
    }
    return LvReported(LV_SRC_CALCULATOR, __LINE__, [&]() -> int {
        if (kind != u"P" && kind != u"I" && !force &&
            !LvVarBool(LvBoundValue(db, u"PARAMETERS pId Long; SELECT ST_MustCalcSum FROM Structure WHERE ST_ID = pId",
                                    {COleVariant(node)})))
            return 1;
        if (kind == u"T") {
            if (force) {
                // Rows with a link of 0 or more (plain and sub-positions) go first and parents
                // (-1) second, so each parent sums sub-position totals that were just recomputed.
                // In each row the surcharge base is made before the total.
                for (const char16_t* which : {u"POS_ST_ID = %ld AND POS_OverPosition_ID >= 0",
                                              u"POS_ST_ID = %ld AND POS_OverPosition_ID < 0"}) {
                    CDaoRecordset rs(db);
                    rs.Open(dbOpenDynaset,
                            u"SELECT * FROM Position WHERE " + CString::Formatted(which, node) + u" ORDER BY POS_Order",
                            0);
                    for (; !rs.IsEOF(); rs.MoveNext()) {
                        int zero = 0;
                        CalcSurchargeBase(&rs, 0);
                        CalcPositionSums(&rs, zero, 0);
                    }
                    rs.Close();
                }
            }
            double net = 0.0;
            if (m_useKeptNets && !force) {
                const auto kept = m_keptNets.find(node);
                // A title missing from the kept nets has no counting position, so its net is 0.
                net = RoundMoney(kept == m_keptNets.end() ? 0.0 : kept->second);
            } else {
                net = RoundMoney(TitleSum(db, node, force));
            }
            LvExecuteBound(db,
                           u"PARAMETERS pNet IEEEDouble, pId Long; UPDATE Structure SET ST_Net = pNet, ST_MustCalcSum "
                           u"= False WHERE ST_ID = pId",
                           {COleVariant(net), COleVariant(node)});
            return 1;
        }
        const std::vector<std::pair<long, CString>> children = CPMStructure::ChildNodes(db, node);
        const bool root = kind == u"P";
        const bool progress = root && !quiet;
        if (progress)
            LvShell().ProgressStart(LvTranslate(u"Berechnung Summen LV"), 0, static_cast<int>(children.size()), 1);
        for (const auto& [child, childType] : children) {
            if (progress)
                LvShell().ProgressStep();
            // The first child that fails ends the walk with 0, closing the progress display first.
            if (!CalcStructureSums(db, child, childType, force, quiet)) {
                if (progress)
                    LvShell().ProgressEnd();
                return 0;
            }
        }
        const double sum =
            RoundMoney(SumOf(db, u"ST_Net", u"Structure", CString::Formatted(u"ST_Parent = %ld ", node)));
        if (root) {
            // No WHERE clause: every Project row gets the net. LvSqlNumber writes it with a
            // decimal point whatever the locale.
            db->Execute(u"UPDATE Project SET PRJ_Net = " + LvSqlNumber(sum), kExec);
            if (progress)
                LvShell().ProgressEnd();
        } else {
            db->Execute(u"UPDATE Structure SET ST_Net = " + LvSqlNumber(sum) +
                            CString::Formatted(u", ST_MustCalcSum = False WHERE ST_ID = %ld", node),
                        kExec);
        }
        return 1;
    });
}
