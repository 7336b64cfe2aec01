// The bidders' offers and sums per node worked out in memory: one read of the positions, nodes, dependencies and
// of the offers and node sums of every bidder evaluated, the same steps as the statements of a single bidder's
// evaluation (unit prices after the offer-input flags, totals, parent and surcharge offers, sums per title, trade
// and Los with their marks), and only the rows whose values changed written back. The engine's rules are kept:
// a missing value stays missing, sums add in the order of the offer rows, money is rounded by the one rule.
#include "lv/data/PMCalculator.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace {

// Offer-input flag bits.
constexpr long kEpNotChecked = 8;
constexpr long kEpComputed = 32;
constexpr long kEpEntered = 64;

// A number that may be missing, as a column holds it. The engine keeps no NaN (it stores one as a missing
// value), so NaN stands for the missing value.
struct Num
{
    double v = std::numeric_limits<double>::quiet_NaN();
    static Num Of(double value) { return Num{value}; }
    bool IsNull() const { return std::isnan(v); }
    bool operator==(const Num& o) const { return IsNull() ? o.IsNull() : v == o.v; }
};

Num Round(const Num& n)
{
    return n.IsNull() ? n : Num::Of(RoundMoney(n.v));
}

// The engine's sum(): values added in row order; a group of integers alone stays an integer; a missing value is
// passed over and a group of missing values only is missing.
struct Sum
{
    double real = 0.0;
    long long whole = 0;
    bool approx = false;
    bool rows = false; // the group has rows (it exists even when its sum is missing)
    long count = 0;
    void AddReal(const Num& n)
    {
        rows = true;
        if (n.IsNull())
            return;
        real += n.v;
        approx = true;
        ++count;
    }
    void AddWhole(long long n)
    {
        rows = true;
        real += static_cast<double>(n);
        whole += n;
        ++count;
    }
    Num Value() const
    {
        if (count == 0)
            return Num{};
        return Num::Of(approx ? real : static_cast<double>(whole));
    }
};

bool SameLetter(const CString& text, char16_t letter)
{
    if (text.GetLength() != 1)
        return false;
    char16_t c = text[0];
    if (c >= u'a' && c <= u'z')
        c = static_cast<char16_t>(c - u'a' + u'A');
    return c == letter;
}

struct Position
{
    int index = 0; // in the order read
    long title = 0;
    bool titleNull = true;
    long over = 0;
    bool overNull = true;
    bool surcharge = false; // "%"
    bool text = false;      // "X"
    bool counts = false;
};

struct Node
{
    long parent = 0;
    bool parentNull = true;
    CString type;
};

struct Dependency
{
    long position = 0;
    long source = 0;
    bool item = false;  // of type "I"
    bool other = false; // of a type other than "I" (a missing type is neither)
};

struct Offer
{
    const Position* pos = nullptr; // null when the position does not exist
    std::int32_t id = 0;
    std::int32_t position = 0;
    Num ep, gp, quantity, material, fee;
    Num ep0, gp0;
    std::int8_t offered = -1, error = -1, epError = -1, gpError = -1;
    std::int8_t offered0 = -1;
    std::int8_t error0 = -1, epError0 = -1, gpError0 = -1;
    bool fileError = false; // the bid's file gave a total that was not its price times its quantity
};

struct NodeSum
{
    long id = 0;
    long node = 0;
    Num net;
    int error = -1, notOffered = -1;
    Num net0;
    int error0 = -1, notOffered0 = -1;
};

struct Bidder
{
    std::vector<Offer> offers;            // in the order of their ids
    std::vector<int> byPosition;          // position index -> offer, -1 for none
    std::unordered_map<long, int> orphans; // offers of positions that do not exist
    std::vector<NodeSum> sums;                       // in the order of their ids
    std::unordered_multimap<long, std::size_t> byNode; // node -> sum rows
};

class Evaluation
{
public:
    Evaluation(CDaoDatabase* db, const std::vector<long>& ids, long inputFlags)
        : m_db(db), m_ids(ids), m_flags(inputFlags)
    {
    }

    void Run(bool recomputeOffers)
    {
        Read(recomputeOffers);
        for (long id : m_ids) {
            Bidder& b = m_bidders[id];
            ParentsFollowSubPositions(b);
            bool summed = false;
            if (recomputeOffers) {
                RecomputeOffers(b);
                if (!m_deps.empty()) {
                    bool nodes = false;
                    for (const Dependency& d : m_deps)
                        nodes = nodes || d.other;
                    const int rounds = nodes ? 2 : 1;
                    for (int round = 0; round < rounds; ++round) {
                        SurchargePass(b);
                        SumPass(b, round == rounds - 1);
                    }
                    summed = true;
                }
            }
            if (!summed)
                SumPass(b, true);
        }
        Write();
    }

private:
    CString IdList() const
    {
        CString list;
        for (long id : m_ids)
            list.AppendFormat(u"%s%ld", list.IsEmpty() ? u"" : u", ", id);
        return list;
    }

    void Read(bool recomputeOffers)
    {
        const CString excluded = CPMStructure::ExcludedKinds();
        m_db->ReadRows(u"SELECT POS_ID, POS_ST_ID, POS_Action, POS_OverPosition_ID FROM Position",
                       [&](const CDaoRowReader& r) {
                           Position p;
                           p.titleNull = r.IsNull(1);
                           p.title = r.GetLong(1);
                           const bool noAction = r.IsNull(2);
                           // The counting condition compares the column as it stands, untrimmed; the kind is
                           // the trimmed column.
                           const CString raw = noAction ? CString() : r.GetText(2);
                           CString kind = raw;
                           kind.Trim(u" ");
                           p.surcharge = kind == u"%";
                           p.text = SameLetter(kind, u'X');
                           p.counts = true;
                           if (!noAction && !raw.IsEmpty())
                               for (int i = 0; i < excluded.GetLength(); ++i)
                                   p.counts = p.counts && !SameLetter(raw, excluded[i]);
                           p.overNull = r.IsNull(3);
                           p.over = r.GetLong(3);
                           p.index = static_cast<int>(m_positions.size());
                           m_positions[r.GetLong(0)] = p;
                       });
        m_db->ReadRows(u"SELECT ST_ID, ST_Parent, ST_Type FROM Structure", [&](const CDaoRowReader& r) {
            Node n;
            n.parentNull = r.IsNull(1);
            n.parent = r.GetLong(1);
            n.type = r.GetText(2);
            const long id = r.GetLong(0);
            m_nodes[id] = n;
            if (!n.parentNull)
                m_children.emplace(n.parent, id);
        });
        if (recomputeOffers) {
            m_db->ReadRows(u"SELECT DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE FROM Dependency", [&](const CDaoRowReader& r) {
                Dependency d;
                d.position = r.GetLong(0);
                d.source = r.GetLong(1);
                if (!r.IsNull(2)) {
                    d.item = SameLetter(r.GetText(2), u'I');
                    d.other = !d.item;
                }
                m_deps.push_back(d);
            });
        }
        auto num = [](const CDaoRowReader& r, int i) {
            double v = 0.0;
            return r.GetDouble(i, v) ? Num::Of(v) : Num{};
        };
        auto flag = [](const CDaoRowReader& r, int i) {
            long v = 0;
            return r.GetLong(i, v) ? (v != 0 ? 1 : 0) : -1;
        };
        const CString in = m_ids.size() == 1 ? u" = " + IdList() : u" IN (" + IdList() + u")";
        Bidder* b = nullptr;
        long bidder = 0;
        m_db->ReadRows(u"SELECT OF_TD_ID, OF_ID, OF_POS_ID, OF_EP, OF_GP, OF_Quantity, OF_Material, OF_Fee, "
                       u"OF_Offered, OF_Error, OF_EpError, OF_GpError, OF_FileError FROM Offer WHERE OF_TD_ID" +
                           in,
                       [&](const CDaoRowReader& r) {
                           if (!b || r.GetLong(0) != bidder) {
                               bidder = r.GetLong(0);
                               b = &m_bidders[bidder];
                               if (b->offers.empty()) {
                                   b->offers.reserve(m_positions.size());
                                   b->byPosition.assign(m_positions.size(), -1);
                               }
                           }
                           Offer o;
                           o.id = r.GetLong(1);
                           o.position = r.GetLong(2);
                           const auto p = m_positions.find(o.position);
                           o.pos = p == m_positions.end() ? nullptr : &p->second;
                           o.ep = o.ep0 = num(r, 3);
                           o.gp = o.gp0 = num(r, 4);
                           o.quantity = num(r, 5);
                           o.material = num(r, 6);
                           o.fee = num(r, 7);
                           o.offered = o.offered0 = flag(r, 8);
                           o.error = o.error0 = flag(r, 9);
                           o.epError = o.epError0 = flag(r, 10);
                           o.gpError = o.gpError0 = flag(r, 11);
                           o.fileError = flag(r, 12) == 1;
                           const int at = static_cast<int>(b->offers.size());
                           if (o.pos)
                               b->byPosition[static_cast<std::size_t>(o.pos->index)] = at;
                           else
                               b->orphans.emplace(o.position, at);
                           b->offers.push_back(o);
                       });
        m_db->ReadRows(u"SELECT TS_TD_ID, TS_ID, TS_ST_ID, TS_Net, TS_Error, TS_NotOffered FROM TendererStructure "
                       u"WHERE TS_TD_ID" +
                           in + u" ORDER BY TS_TD_ID, TS_ID",
                       [&](const CDaoRowReader& r) {
                           Bidder& owner = m_bidders[r.GetLong(0)];
                           NodeSum s;
                           s.id = r.GetLong(1);
                           s.node = r.GetLong(2);
                           s.net = s.net0 = num(r, 3);
                           s.error = s.error0 = flag(r, 4);
                           s.notOffered = s.notOffered0 = flag(r, 5);
                           owner.byNode.emplace(s.node, owner.sums.size());
                           owner.sums.push_back(s);
                       });
    }

    // Unit prices as the offer-input flags say, the error marks, then every total.
    void RecomputeOffers(Bidder& b)
    {
        const bool computed = (m_flags & kEpComputed) != 0;
        const bool notChecked = (m_flags & kEpNotChecked) != 0;
        for (Offer& o : b.offers) {
            if (!computed && !notChecked) {
                if (!o.pos)
                    continue;
                // An entered unit price that is not material plus wage to the cent is marked (a parent's is made
                // from its sub-positions, not entered).
                bool differs = false;
                const bool parent = !o.pos->overNull && o.pos->over == -1;
                if (!o.pos->surcharge && !parent && !o.material.IsNull() && !o.fee.IsNull() && !o.ep.IsNull()) {
                    const double sum = o.material.v + o.fee.v;
                    differs = sum != 0.0 && RoundMoney(sum) != RoundMoney(o.ep.v);
                }
                o.epError = differs ? 1 : 0;
                o.gpError = o.fileError ? 1 : 0;
                o.error = differs || o.fileError ? 1 : 0;
            } else if (o.epError == 1 || o.gpError == 1 || o.error == 1 || o.fileError) {
                o.epError = 0;
                o.gpError = o.error = o.fileError ? 1 : 0;
            }
        }
        for (Offer& o : b.offers) {
            if (!o.pos || o.pos->surcharge)
                continue;
            if (computed && !notChecked) {
                o.ep = o.material.IsNull() || o.fee.IsNull() ? Num{} : Num::Of(RoundMoney(o.material.v + o.fee.v));
            } else if (computed && notChecked && !(m_flags & kEpEntered)) {
                if (o.quantity.IsNull() || o.gp.IsNull())
                    o.ep = o.quantity.IsNull() || o.quantity.v != 0.0 ? Num{} : Num::Of(0.0);
                else
                    o.ep = o.quantity.v == 0.0 ? Num::Of(0.0) : Num::Of(RoundMoney(o.gp.v / o.quantity.v));
            }
        }
        // Unit price times quantity; a surcharge starts from nothing, a text has no total.
        for (Offer& o : b.offers) {
            if (!o.pos)
                continue;
            const Num ep = o.ep;
            if (o.pos->surcharge)
                o.ep = Num::Of(0.0);
            if (o.pos->surcharge || o.pos->text)
                o.gp = Num::Of(0.0);
            else
                o.gp = ep.IsNull() || o.quantity.IsNull() ? Num{} : Num::Of(RoundMoney(ep.v * o.quantity.v));
        }
        // A parent's offer, as the LV's own parent: per unit the sum of its sub-positions' offers of this bidder,
        // in total that times the parent's quantity (no sub-position that counts: nothing).
        std::map<long, Sum> parents;
        for (const Offer& o : b.offers)
            if (o.pos && !o.pos->overNull && o.pos->over > 0 && o.pos->counts)
                parents[o.pos->over].AddReal(o.gp);
        for (Offer& o : b.offers) {
            if (!o.pos || o.pos->overNull || o.pos->over != -1 || o.pos->surcharge || o.pos->text)
                continue;
            const auto sum = parents.find(o.position);
            const Num unitPrice = sum == parents.end() || sum->second.Value().IsNull() ? Num::Of(0.0)
                                                                                        : Round(sum->second.Value());
            o.ep = unitPrice;
            o.gp = o.quantity.IsNull() ? Num{} : Num::Of(RoundMoney(unitPrice.v * o.quantity.v));
        }
    }

    // A parent priced on its sub-positions is open only where one of those that count is, whatever its own row
    // said (a bid's file leaves the parent's own price blank).
    void ParentsFollowSubPositions(Bidder& b)
    {
        std::map<long, bool> open;
        for (const Offer& o : b.offers)
            if (o.pos && !o.pos->overNull && o.pos->over > 0 && o.pos->counts)
                open[o.pos->over] = open[o.pos->over] || o.offered == 0;
        for (Offer& o : b.offers) {
            if (!o.pos || o.pos->overNull || o.pos->over != -1 || o.pos->surcharge || o.pos->text)
                continue;
            const auto subs = open.find(o.position);
            o.offered = subs != open.end() && subs->second ? 0 : 1;
        }
    }

    Offer* OfferOf(Bidder& b, long position)
    {
        const auto p = m_positions.find(position);
        if (p != m_positions.end()) {
            const std::size_t index = static_cast<std::size_t>(p->second.index);
            const int at = index < b.byPosition.size() ? b.byPosition[index] : -1;
            return at < 0 ? nullptr : &b.offers[static_cast<std::size_t>(at)];
        }
        const auto o = b.orphans.find(position);
        return o == b.orphans.end() ? nullptr : &b.offers[static_cast<std::size_t>(o->second)];
    }

    // The bidder's surcharge offers from what it offered for what they depend on.
    void SurchargePass(Bidder& b)
    {
        // The parts of each base in the order they are collected: the positions, the nodes, then the surcharge's
        // own share of the nodes that hold it (taken out again).
        std::map<long, std::vector<Num>> parts;
        std::map<long, Sum> positions, nodes, own;
        for (const Dependency& d : m_deps) {
            if (!d.item)
                continue;
            const Offer* o = OfferOf(b, d.source);
            if (o && o->pos && o->pos->counts)
                positions[d.position].AddReal(o->gp);
        }
        for (const Dependency& d : m_deps) {
            if (!d.other)
                continue;
            const auto range = b.byNode.equal_range(d.source);
            for (auto it = range.first; it != range.second; ++it)
                nodes[d.position].AddReal(b.sums[it->second].net);
        }
        for (const Dependency& d : m_deps) {
            if (!d.other)
                continue;
            const Offer* o = OfferOf(b, d.position);
            const auto p = m_positions.find(d.position);
            if (!o || p == m_positions.end() || p->second.overNull || p->second.over > 0 || p->second.titleNull)
                continue;
            const auto t = m_nodes.find(p->second.title);
            if (t == m_nodes.end())
                continue;
            bool inside = d.source == p->second.title || (!t->second.parentNull && d.source == t->second.parent);
            if (!inside && !t->second.parentNull) {
                const auto g = m_nodes.find(t->second.parent);
                inside = g != m_nodes.end() && !g->second.parentNull && d.source == g->second.parent;
            }
            if (inside)
                own[d.position].AddReal(o->gp);
        }
        for (const auto& [pos, sum] : positions)
            if (pos > 0)
                parts[pos].push_back(sum.Value());
        for (const auto& [pos, sum] : nodes)
            if (pos > 0)
                parts[pos].push_back(sum.Value());
        for (const auto& [pos, sum] : own) {
            const Num taken = sum.Value();
            if (pos > 0)
                parts[pos].push_back(taken.IsNull() ? taken : Num::Of(0.0 - taken.v));
        }
        for (const auto& [pos, list] : parts) {
            Sum base;
            for (const Num& n : list)
                base.AddReal(n);
            if (Offer* o = OfferOf(b, pos))
                o->ep = Round(base.Value());
        }
        for (Offer& o : b.offers) {
            if (!o.pos || !o.pos->surcharge)
                continue;
            o.gp = o.ep.IsNull() || o.quantity.IsNull() ? Num{} : Num::Of(RoundMoney(o.ep.v * o.quantity.v * 1.0 / 100.0));
        }
    }

    // The bidder's sums per title from its offers, then per trade and Los from their children; with flags the
    // error and not-offered marks as well.
    void SumPass(Bidder& b, bool flags)
    {
        for (NodeSum& s : b.sums) {
            s.net = Num::Of(0.0);
            s.error = 0;
            s.notOffered = 0;
        }
        std::map<long, Sum> titles;
        std::map<long, std::pair<bool, bool>> marks;
        for (const Offer& o : b.offers) {
            if (!o.pos || o.pos->titleNull || !o.pos->counts)
                continue;
            if (!o.pos->overNull && o.pos->over <= 0) {
                if (o.offered == 0)
                    titles[o.pos->title].AddWhole(0);
                else
                    titles[o.pos->title].AddReal(o.gp);
            }
            if (flags) {
                auto& m = marks[o.pos->title];
                m.first = m.first || o.error == 1;
                m.second = m.second || o.offered == 0;
            }
        }
        for (const auto& [title, sum] : titles) {
            const auto range = b.byNode.equal_range(title);
            for (auto it = range.first; it != range.second; ++it)
                b.sums[it->second].net = Round(sum.Value());
        }
        for (const auto& [title, m] : marks) {
            const auto range = b.byNode.equal_range(title);
            for (auto it = range.first; it != range.second; ++it) {
                if (m.first)
                    b.sums[it->second].error = 1;
                if (m.second)
                    b.sums[it->second].notOffered = 1;
            }
        }
        for (char16_t type : {u'G', u'L'}) {
            struct Result
            {
                std::size_t row;
                Sum sum;
                bool error = false, notOffered = false;
            };
            std::vector<Result> results;
            for (std::size_t i = 0; i < b.sums.size(); ++i) {
                const auto node = m_nodes.find(b.sums[i].node);
                if (node == m_nodes.end() || !SameLetter(node->second.type, type))
                    continue;
                Result r{i, {}, false, false};
                const auto children = m_children.equal_range(b.sums[i].node);
                for (auto c = children.first; c != children.second; ++c) {
                    const auto rows = b.byNode.equal_range(c->second);
                    for (auto it = rows.first; it != rows.second; ++it) {
                        const NodeSum& child = b.sums[it->second];
                        r.sum.AddReal(child.net);
                        r.error = r.error || child.error == 1;
                        r.notOffered = r.notOffered || child.notOffered == 1;
                    }
                }
                results.push_back(r);
            }
            for (const Result& r : results) {
                if (r.sum.rows)
                    b.sums[r.row].net = Round(r.sum.Value());
                if (flags && r.error)
                    b.sums[r.row].error = 1;
                if (flags && r.notOffered)
                    b.sums[r.row].notOffered = 1;
            }
        }
    }

    static COleVariant Value(const Num& n)
    {
        COleVariant v;
        if (n.IsNull())
            v.vt = VT_NULL;
        else
            v = COleVariant(n.v);
        return v;
    }
    static COleVariant Flag(int f)
    {
        COleVariant v;
        if (f < 0)
            v.vt = VT_NULL;
        else
            v = COleVariant(static_cast<long>(f ? -1 : 0));
        return v;
    }

    // Each statement is made once and run for every row that changed.
    void Write()
    {
        CDaoQueryDef offers(m_db);
        CDaoQueryDef sums(m_db);
        bool offersMade = false, sumsMade = false;
        for (long id : m_ids) {
            Bidder& b = m_bidders[id];
            for (const Offer& o : b.offers) {
                if (o.ep == o.ep0 && o.gp == o.gp0 && o.error == o.error0 && o.epError == o.epError0 &&
                    o.gpError == o.gpError0 && o.offered == o.offered0)
                    continue;
                if (!offersMade) {
                    offers.Create(nullptr, u"PARAMETERS pEp IEEEDouble, pGp IEEEDouble, pError Long, pEpError Long, "
                                           u"pGpError Long, pOffered Long, pId Long; UPDATE Offer SET OF_EP = pEp, "
                                           u"OF_GP = pGp, OF_Error = pError, OF_EpError = pEpError, OF_GpError = "
                                           u"pGpError, OF_Offered = pOffered WHERE OF_ID = pId");
                    offersMade = true;
                }
                offers.SetParamValue(0, Value(o.ep));
                offers.SetParamValue(1, Value(o.gp));
                offers.SetParamValue(2, Flag(o.error));
                offers.SetParamValue(3, Flag(o.epError));
                offers.SetParamValue(4, Flag(o.gpError));
                offers.SetParamValue(5, Flag(o.offered));
                offers.SetParamValue(6, COleVariant(o.id));
                offers.Execute(dbFailOnError | dbSeeChanges);
            }
            for (const NodeSum& s : b.sums) {
                if (s.net == s.net0 && s.error == s.error0 && s.notOffered == s.notOffered0)
                    continue;
                if (!sumsMade) {
                    sums.Create(nullptr, u"PARAMETERS pNet IEEEDouble, pError Long, pNotOffered Long, pId Long; "
                                         u"UPDATE TendererStructure SET TS_Net = pNet, TS_Error = pError, "
                                         u"TS_NotOffered = pNotOffered WHERE TS_ID = pId");
                    sumsMade = true;
                }
                sums.SetParamValue(0, Value(s.net));
                sums.SetParamValue(1, Flag(s.error));
                sums.SetParamValue(2, Flag(s.notOffered));
                sums.SetParamValue(3, COleVariant(s.id));
                sums.Execute(dbFailOnError | dbSeeChanges);
            }
        }
    }

    CDaoDatabase* m_db;
    std::vector<long> m_ids;
    long m_flags;
    std::unordered_map<long, Position> m_positions;
    std::unordered_map<long, Node> m_nodes;
    std::unordered_multimap<long, long> m_children;
    std::vector<Dependency> m_deps;
    std::unordered_map<long, Bidder> m_bidders;
};

} // namespace

void CPMCalculator::EvaluateOffersAndSums(CDaoDatabase* db, const std::vector<long>& tendererIds, int recomputeOffers)
{
    if (tendererIds.empty())
        return;
    Evaluation(db, tendererIds, GetOfferInputFlags()).Run(recomputeOffers != 0);
}
