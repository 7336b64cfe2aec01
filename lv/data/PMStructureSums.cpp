// The forced sums of a whole LV (every position total, every title, trade and Los, the project) from one read of
// its nodes and one of its positions, with only the totals that change written. The walk of CalcStructureSums
// gives the same numbers; it stays for single nodes and for LVs whose surcharges read sums while they are made.
#include "lv/data/PMCalculator.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

struct SumNode
{
    long id = 0;
    CString type;
    std::vector<long> children; // in the order of ST_Order, as the walk takes them
};

// A position as the sums read it. Values read as the engine's SUM reads them: a missing one is left out (here:
// adds nothing); numbers are doubles.
struct SumPosition
{
    long id = 0;
    long node = 0;
    bool noNode = true;
    long over = 0;
    bool noOver = true;
    char16_t kind = 0;
    bool counts = false; // not of a kind the sums leave out
    double quantity = 0;
    bool noQuantity = true;
    double ep = 0;
    bool noEp = true;
    double listEp = 0;
    double total = 0;
    bool noTotal = true;
    double time = 0;
    double fee = 0;
    double material = 0;
    bool noTime = true;
    bool noFee = true;
    bool noMaterial = true;
};

bool Differs(double stored, bool missing, double value)
{
    return missing || stored != value;
}

} // namespace

int CPMCalculator::CalcForcedStructureSums(CDaoDatabase* db, int quiet)
{
    const bool tormak = IsVersion(u"TormakViaLV") != 0;
    bool progress = false;
    const int result = LvReported(LV_SRC_CALCULATOR, __LINE__, [&]() -> int {
        // The tree as the walk takes it: the children of a node in the order of ST_Order (a node that names
        // itself as its parent is not its own child).
        std::map<long, SumNode> nodes;
        nodes[0].id = 0;
        std::vector<std::pair<long, long>> links;
        db->ReadRows(u"SELECT ST_ID, ST_Parent, ST_Type FROM Structure ORDER BY ST_Order", [&](const CDaoRowReader& r) {
            SumNode& node = nodes[r.GetLong(0)];
            node.id = r.GetLong(0);
            node.type = r.GetText(2);
            if (!r.IsNull(1) && r.GetLong(1) != node.id)
                links.emplace_back(r.GetLong(1), node.id);
        });
        for (const auto& [parent, child] : links) {
            const auto it = nodes.find(parent);
            if (it != nodes.end())
                it->second.children.push_back(child);
        }
        // The nodes the walk reaches from the project, titles apart. A node of the project's own type below the
        // project would write the project's sum: such a tree is left to the walk.
        std::vector<long> order; // every node reached, children before their parent
        std::set<long> titles;
        std::set<long> reached;
        bool plain = true;
        std::function<void(long)> visit = [&](long id) {
            for (long child : nodes[id].children) {
                if (!plain || !reached.insert(child).second) {
                    plain = false;
                    return;
                }
                const CString& type = nodes[child].type;
                if (type == u"T")
                    titles.insert(child);
                else if (type == u"P")
                    plain = false;
                else
                    visit(child);
                order.push_back(child);
            }
        };
        visit(0);
        if (!plain)
            return -1;

        std::vector<SumPosition> positions; // in the order of their row ids, as the engine's sums read them
        db->ReadRows(u"SELECT POS_ID, POS_ST_ID, POS_OverPosition_ID, POS_Action, POS_Quantity, POS_EP, POS_ListEP, "
                     u"POS_GP, POS_Time, POS_Fee, POS_Material, IIf(" +
                         CPMStructure::CountingCondition() + u", 1, 0) AS counts FROM Position ORDER BY POS_ID",
                     [&](const CDaoRowReader& r) {
                         SumPosition p;
                         p.id = r.GetLong(0);
                         p.noNode = !r.GetLong(1, p.node);
                         p.noOver = !r.GetLong(2, p.over);
                         const CString action = r.GetText(3);
                         p.kind = action.IsEmpty() ? 0 : action[0];
                         if (p.kind == u'D' && tormak)
                             p.kind = 0;
                         p.noQuantity = !r.GetDouble(4, p.quantity);
                         p.noEp = !r.GetDouble(5, p.ep);
                         p.listEp = r.GetDouble(6);
                         p.noTotal = !r.GetDouble(7, p.total);
                         p.noTime = !r.GetDouble(8, p.time);
                         p.noFee = !r.GetDouble(9, p.fee);
                         p.noMaterial = !r.GetDouble(10, p.material);
                         p.counts = r.GetLong(11) != 0;
                         positions.push_back(p);
                     });

        // The positions a forced title recomputes: those with a parent link of 0 or more first, then the parents
        // (a negative link). A surcharge reads sums of others while the walk goes on, and a parent whose
        // sub-positions lie in another title reads them before or after that title is done: both are left to the
        // walk, so that the order of the work stays the order of the walk.
        auto inTitle = [&](const SumPosition& p) { return !p.noNode && !p.noOver && titles.count(p.node) != 0; };
        std::unordered_map<long, std::size_t> byId;
        std::unordered_map<long, std::vector<std::size_t>> subsOf; // the counted sub-positions of each parent
        for (std::size_t i = 0; i < positions.size(); ++i) {
            byId[positions[i].id] = i;
            if (!positions[i].noOver && positions[i].over > 0 && positions[i].counts)
                subsOf[positions[i].over].push_back(i);
        }
        for (const SumPosition& p : positions) {
            if (inTitle(p) && p.kind == u'%')
                return -1;
            if (!p.noOver && p.over > 0 && p.counts) {
                const auto parent = byId.find(p.over);
                if (parent != byId.end() && inTitle(positions[parent->second]) &&
                    positions[parent->second].over == -1 && (p.noNode || p.node != positions[parent->second].node))
                    return -1;
            }
        }

        // The totals, as CalcPositionSums makes them; only those that change are written.
        const bool withRebates = m_nWithRebates != 0;
        auto plainTotal = [&](const SumPosition& p) {
            if (p.kind == u'B' || p.kind == u'D' || p.kind == u'E' || p.kind == u'X')
                return 0.0;
            return RoundMoney((withRebates ? p.ep : p.listEp) * p.quantity);
        };
        auto writeTotal = [&](SumPosition& p, double total) {
            if (!Differs(p.total, p.noTotal, total))
                return;
            LvExecuteBound(db,
                           u"PARAMETERS pTotal Double, pId Long; UPDATE Position SET POS_GP = pTotal WHERE POS_ID = pId",
                           {COleVariant(total), COleVariant(p.id)});
            p.total = total;
            p.noTotal = false;
        };
        std::vector<std::size_t> parents;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            SumPosition& p = positions[i];
            if (!inTitle(p))
                continue;
            if (p.over < 0) {
                parents.push_back(i);
                continue;
            }
            writeTotal(p, plainTotal(p));
        }
        for (std::size_t i : parents) {
            SumPosition& p = positions[i];
            if (p.kind == u'B' || p.kind == u'D' || p.kind == u'E' || p.kind == u'X' || p.over != -1) {
                writeTotal(p, plainTotal(p));
                continue;
            }
            // A parent: its unit price is the sum of its sub-positions' totals, its time, wage and material their
            // quantities times theirs (a missing factor adds nothing).
            double ep = 0.0;
            double time = 0.0;
            double fee = 0.0;
            double material = 0.0;
            const auto subs = subsOf.find(p.id);
            const std::size_t count = subs == subsOf.end() ? 0 : subs->second.size();
            for (std::size_t k = 0; k < count; ++k) {
                const SumPosition& s = positions[subs->second[k]];
                if (!s.noTotal)
                    ep += s.total;
                time += s.noQuantity || s.noTime ? 0.0 : s.quantity * s.time;
                fee += s.noQuantity || s.noFee ? 0.0 : s.quantity * s.fee;
                material += s.noQuantity || s.noMaterial ? 0.0 : s.quantity * s.material;
            }
            const double total = RoundMoney(ep * p.quantity);
            if (Differs(p.total, p.noTotal, total) || Differs(p.ep, p.noEp, ep) || Differs(p.time, p.noTime, time) ||
                Differs(p.fee, p.noFee, fee) || Differs(p.material, p.noMaterial, material)) {
                LvExecuteBound(db,
                               u"PARAMETERS pEp Double, pTime Double, pFee Double, pMaterial Double, pTotal Double, "
                               u"pId Long; UPDATE Position SET POS_EP = pEp, POS_Time = pTime, POS_Fee = pFee, "
                               u"POS_Material = pMaterial, POS_GP = pTotal WHERE POS_ID = pId",
                               {COleVariant(ep), COleVariant(time), COleVariant(fee), COleVariant(material),
                                COleVariant(total), COleVariant(p.id)});
                p.total = total;
                p.noTotal = false;
            }
        }

        // Each title's net: its counted positions without a parent, in the order the engine's sum reads them.
        std::map<long, double> nets;
        for (const SumPosition& p : positions)
            if (inTitle(p) && p.over <= 0 && p.counts && !p.noTotal)
                nets[p.node] += p.total;

        // The titles, then each node after its children, the project last: written as the walk writes them.
        const std::vector<long>& rootChildren = nodes[0].children;
        progress = !quiet;
        if (progress)
            LvShell().ProgressStart(LvTranslate(u"Berechnung Summen LV"), 0, static_cast<int>(rootChildren.size()), 1);
        const std::set<long> rootSet(rootChildren.begin(), rootChildren.end());
        for (long id : order) {
            double net = 0.0;
            if (titles.count(id) != 0) {
                const auto it = nets.find(id);
                net = RoundMoney(it == nets.end() ? 0.0 : it->second);
            } else {
                net = RoundMoney(LvVarDouble(DaoSum(db, u"ST_Net", u"Structure",
                                                    CString::Formatted(u"ST_Parent = %ld ", id))));
            }
            db->Execute(u"UPDATE Structure SET ST_Net = " + LvSqlNumber(net) +
                            CString::Formatted(u", ST_MustCalcSum = False WHERE ST_ID = %ld", id),
                        kExec);
            if (progress && rootSet.count(id) != 0)
                LvShell().ProgressStep();
        }
        const double sum = RoundMoney(LvVarDouble(DaoSum(db, u"ST_Net", u"Structure", u"ST_Parent = 0 ")));
        db->Execute(u"UPDATE Project SET PRJ_Net = " + LvSqlNumber(sum), kExec);
        return 1;
    });
    if (progress)
        LvShell().ProgressEnd();
    return result;
}
