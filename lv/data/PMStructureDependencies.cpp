// Tenderer rows and the references of surcharge positions: the Dependency rows built from a position's text, and
// the climbs that recompute every surcharge position (and every bidder's offer of it) whose references reach a
// changed position or node.
#include <set>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/PMStructure.h"
#include "lv/data/PosReference.h"
#include "lv/data/RabattString.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

// The surcharge positions (DP_POS_ID) whose Dependency rows name an item.
std::vector<long> DependentsOf(CDaoDatabase* db, long sourceId, const CString& type)
{
    std::vector<long> ids;
    CDaoRecordset rs(db);
    rs.Open(dbOpenSnapshot,
            CString::Formatted(u"SELECT DP_POS_ID FROM Dependency WHERE DP_SRC_ID = %ld and DP_SRC_TYPE = '%s'",
                               sourceId, LvSqlText(type)),
            dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        ids.push_back(LvVarLong(rs.GetFieldValue(u"DP_POS_ID")));
    rs.Close();
    return ids;
}

// The node and its ancestors with their types, the node first; a missing node ends the chain.
std::vector<std::pair<long, CString>> NodeChain(CDaoDatabase* db, long nodeId)
{
    std::vector<std::pair<long, CString>> chain;
    for (long id = nodeId; id != 0 && chain.size() < 64;) {
        CDaoRecordset st(db);
        st.Open(dbOpenSnapshot, CString::Formatted(u"SELECT ST_Parent, ST_Type FROM Structure WHERE ST_ID = %ld", id),
                dbForwardOnly);
        if (st.IsEOF())
            break;
        chain.emplace_back(id, LvVarText(st.GetFieldValue(u"ST_Type")));
        const long parent = LvVarLong(st.GetFieldValue(u"ST_Parent"));
        st.Close();
        if (parent == id)
            break;
        id = parent;
    }
    return chain;
}

// Recomputes surcharge positions (their base, then their total, which starts their own climb). Within one change
// each surcharge position is recomputed once: surcharges that refer to one another's title would otherwise set
// each other off again and again. The list's entries before its mark were all recomputed already; the mark moves
// on past every entry recomputed here or in a climb set off from here. The number recomputed.
int RecalcSurcharges(CDaoDatabase* db, CPMCalculator& calculator, std::set<long>& done, std::vector<long>& ids,
                     std::size_t& next)
{
    int count = 0;
    while (true) {
        while (next < ids.size() && done.count(ids[next]))
            ++next;
        if (next == ids.size())
            break;
        const long id = ids[next];
        done.insert(id);
        // Bound: the text is the same for every surcharge of the climb. The columns are those its base, its total
        // and its own climb read and write (a position named as a surcharge that is none gets its total as well).
        CDaoQueryDef query(db);
        query.Create(nullptr, u"PARAMETERS pId Long; SELECT POS_ID, POS_ST_ID, POS_Action, POS_Quantity, POS_EP, "
                              u"POS_ListEP, POS_GP, POS_OverPosition_ID, POS_Time, POS_Fee, POS_Material FROM Position "
                              u"WHERE POS_ID = pId");
        query.SetParamValue(0, COleVariant(id));
        CDaoRecordset rs(db);
        rs.Open(&query, dbOpenDynaset, 0);
        if (rs.IsEOF())
            continue;
        int zero = 0;
        calculator.CalcSurchargeBase(&rs, 1);
        calculator.CalcPositionSums(&rs, zero, 1);
        ++count;
    }
    return count;
}

// Recomputes one bidder's offers of surcharge positions. The number of offers found.
int RecalcOffers(CDaoDatabase* db, CPMCalculator& calculator, long tendererId, const std::vector<long>& ids)
{
    int count = 0;
    for (long id : ids) {
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset,
                CString::Formatted(u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID "
                                   u"WHERE OF_TD_ID = %ld AND OF_POS_ID = %ld",
                                   tendererId, id),
                0);
        if (rs.IsEOF())
            continue;
        const int value = calculator.CalcOfferSurcharge(&rs);
        calculator.UpdateOfferFlags(&rs, 0, value, 1);
        ++count;
    }
    return count;
}

} // namespace

CString CPMStructure::GetPositionPathText(CDaoDatabase* db, long positionId)
{
    CStringArray texts;
    GetNodePath(db, positionId, 1, nullptr, &texts, nullptr);
    CString path;
    for (INT_PTR i = 0; i < texts.GetSize(); ++i)
        path += (i ? u"." : u"") + texts[i];
    return path;
}

long CPMStructure::AddTendererRows(CDaoDatabase* db, const CStringArray& names, const CArray<COleVariant>& values)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> long {
        const long current = LvVarLong(DaoLookup(db, u"PRJ_TD_ID", u"Project", CString()), -1);
        bool ideal = false;
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Tenderer", 0);
        rs.AddNew();
        for (INT_PTR i = 0; i < names.GetSize() && i < values.GetSize(); ++i) {
            rs.SetFieldValue(names[i], values[i]);
            if (names[i].CompareNoCase(u"TD_Name") == 0 && LvVarText(values[i]) == LV_IDEAL_TENDERER)
                ideal = true;
        }
        rs.Update();
        rs.SetBookmark(rs.GetLastModifiedBookmark());
        const long id = LvVarLong(rs.GetFieldValue(u"TD_ID"));
        rs.Close();
        db->Execute(CString::Formatted(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) SELECT %ld "
                                       u"as TD_ID, ST_ID, True as TS_NotOffered FROM Structure",
                                       id),
                    kExec);
        db->Execute(
            CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity) SELECT %ld as "
                               u"TD_ID, POS_ID, False as OF_Offered, POS_Quantity FROM Position WHERE "
                               u"TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c' OR POS_Action IS NULL",
                               id, u'%'),
            kExec);
        db->Execute(CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered) SELECT %ld as TD_ID, "
                                       u"POS_ID, False as OF_Offered FROM Position WHERE "
                                       u"TRIM(IIf(POS_Action IS NULL,'',POS_Action)) = '%c'",
                                       id, u'%'),
                    kExec);
        // The ideal bidder is a row of the price comparison, not a bidder: it neither locks the LV nor becomes
        // the current bidder, also when it is the first row.
        if (!ideal) {
            if (current <= 0) {
                const long flags = LvVarLong(DaoLookup(db, u"PRJ_Flags", u"Project", CString())) | LV_PF_LOCKED;
                db->Execute(CString::Formatted(u"UPDATE Project SET PRJ_TD_ID = %ld, PRJ_Flags = %ld", id, flags),
                            kExec);
            } else {
                db->Execute(CString::Formatted(u"UPDATE Project SET PRJ_TD_ID = %ld", id), kExec);
            }
        }
        return id;
    });
}

int CPMStructure::UpdateDependencies(CDaoDatabase* db, CDaoRecordset& position, int quiet)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        const long id = LvVarLong(position.GetFieldValue(u"POS_ID"));
        LvExecuteBound(db, u"PARAMETERS pId Long; DELETE FROM Dependency WHERE DP_POS_ID = pId", {COleVariant(id)});
        const CString action = LvVarText(position.GetFieldValue(u"POS_Action"));
        if (action.IsEmpty() || action[0] != u'%')
            return 1;
        // The references are read from the words of the text, also of a formatted one.
        const CString text = RtfPlainText(LvVarText(position.GetFieldValue(u"POS_Description")));
        if (text.IsEmpty())
            return 1;
        const CPosReference base(u"I", id, db);
        CRabattString parser(text, base, db);
        // A text with a keyword ("Zuschlag auf Pos. 1.2") is read from the keyword on, else as a whole.
        const int prefixed = parser.ExtractReferenceText(text, 1).IsEmpty() ? 0 : 1;
        if (!parser.Parse(prefixed)) {
            if (!quiet)
                PromptMessageBox(parser.GetError(), MB_OK | MB_ICONSTOP);
            return 0;
        }
        const CArray<CPosReference*>& refs = parser.GetReferences();
        if (refs.GetSize() == 0) {
            if (!quiet)
                PromptMessageBox(LvTranslate(u"Zu-/Abschlagspositionen müssen auf andere Positionen verweisen."),
                                 MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        CDaoRecordset dp(db);
        dp.Open(dbOpenDynaset, u"SELECT * FROM Dependency", dbAppendOnly);
        for (INT_PTR i = 0; i < refs.GetSize(); ++i) {
            dp.AddNew();
            dp.SetFieldValue(u"DP_POS_ID", COleVariant(id));
            dp.SetFieldValue(u"DP_SRC_ID", COleVariant(refs[i]->GetId()));
            dp.SetFieldValue(u"DP_SRC_TYPE", COleVariant(refs[i]->GetKind()));
            dp.Update();
        }
        dp.Close();
        return 2;
    });
}

int CPMStructure::RemoveDependencies(CDaoDatabase* db, long positionId)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        LvExecuteBound(db, u"PARAMETERS pId Long; DELETE FROM Dependency WHERE DP_POS_ID = pId",
                       {COleVariant(positionId)});
        return 1;
    });
}

CPMStructure::ClimbScope::ClimbScope(CPMStructure& s) : owner(s)
{
    if (owner.m_nClimbDepth++ == 0) {
        owner.m_recalcActive.clear();
        owner.m_dependents.clear();
        owner.m_chains.clear();
    }
    if (owner.m_pCalculator)
        owner.m_pCalculator->BeginChange();
}

CPMStructure::ClimbScope::~ClimbScope()
{
    if (owner.m_pCalculator)
        owner.m_pCalculator->EndChange();
    if (--owner.m_nClimbDepth == 0) {
        owner.m_dependents.clear();
        owner.m_chains.clear();
    }
}

std::shared_ptr<CPMStructure::DependentList> CPMStructure::ClimbDependents(CDaoDatabase* db, long sourceId,
                                                                           const CString& type)
{
    // A list in use by a climb further out stays its own when the rows are read again (as a list read by each
    // climb would).
    const CDaoChangeMark mark = db->GetChangeMark({u"Dependency"});
    if (mark != m_dependentsMark) {
        m_dependents.clear();
        m_dependentsMark = mark;
    }
    auto [byType, fresh] = m_dependents.try_emplace(type);
    if (fresh) {
        // The rows of one type in the order the rows of each of its items come in alone.
        CDaoRecordset rs(db);
        rs.Open(dbOpenSnapshot,
                CString::Formatted(u"SELECT DP_SRC_ID, DP_POS_ID FROM Dependency WHERE DP_SRC_TYPE = '%s'",
                                   LvSqlText(type)),
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::shared_ptr<DependentList>& list = byType->second[LvVarLong(rs.GetFieldValue(u"DP_SRC_ID"))];
            if (!list)
                list = std::make_shared<DependentList>();
            list->ids.push_back(LvVarLong(rs.GetFieldValue(u"DP_POS_ID")));
        }
    }
    const auto found = byType->second.find(sourceId);
    if (found != byType->second.end())
        return found->second;
    return byType->second.emplace(sourceId, std::make_shared<DependentList>()).first->second;
}

int CPMStructure::RecalcStructureDependents(CDaoDatabase* db, long nodeId)
{
    if (!m_pCalculator)
        return 0;
    const ClimbScope scope(*this);
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        int count = 0;
        auto chain = m_chains.find(nodeId);
        if (chain == m_chains.end())
            chain = m_chains.emplace(nodeId, NodeChain(db, nodeId)).first;
        for (const auto& [node, type] : chain->second) {
            const std::shared_ptr<DependentList> list = ClimbDependents(db, node, type);
            count += RecalcSurcharges(db, *m_pCalculator, m_recalcActive, list->ids, list->next);
        }
        return count;
    });
}

int CPMStructure::RecalcPositionDependents(CDaoDatabase* db, CDaoRecordset& position)
{
    if (!m_pCalculator)
        return 0;
    const long id = LvVarLong(position.GetFieldValue(u"POS_ID"));
    const long title = LvVarLong(position.GetFieldValue(u"POS_ST_ID"));
    const ClimbScope scope(*this);
    // The changed position itself is not recomputed by its own climb.
    m_recalcActive.insert(id);
    const int own = LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        const std::shared_ptr<DependentList> list = ClimbDependents(db, id, u"I");
        return RecalcSurcharges(db, *m_pCalculator, m_recalcActive, list->ids, list->next);
    });
    return own + RecalcStructureDependents(db, title);
}

int CPMStructure::RecalcTendererDependents(CDaoDatabase* db, long nodeId, long tendererId)
{
    if (!m_pCalculator)
        return 0;
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        int count = 0;
        for (const auto& [node, type] : NodeChain(db, nodeId)) {
            count += RecalcOffers(db, *m_pCalculator, tendererId, DependentsOf(db, node, type));
        }
        return count;
    });
}

int CPMStructure::RecalcAllTenderersDependents(CDaoDatabase* db, long nodeId)
{
    std::vector<long> tenderers;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CDaoRecordset rs(db);
        rs.Open(dbOpenSnapshot, u"SELECT TD_ID FROM Tenderer", dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            tenderers.push_back(LvVarLong(rs.GetFieldValue(u"TD_ID")));
    });
    int count = 0;
    for (long tenderer : tenderers)
        count += RecalcTendererDependents(db, nodeId, tenderer);
    return count;
}

int CPMStructure::RecalcOfferDependents(CDaoDatabase* db, CDaoRecordset& offer)
{
    if (!m_pCalculator)
        return 0;
    int count = 0;
    long tenderer = 0;
    long title = 0;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        tenderer = LvVarLong(offer.GetFieldValue(u"OF_TD_ID"));
        const long position = LvVarLong(offer.GetFieldValue(u"OF_POS_ID"));
        title = LvVarLong(DaoLookup(db, u"POS_ST_ID", u"Position", CString::Formatted(u"POS_ID = %ld", position)));
        count = RecalcOffers(db, *m_pCalculator, tenderer, DependentsOf(db, position, u"I"));
    });
    count += RecalcTendererDependents(db, title, tenderer);
    CDaoRecordset rebates(db);
    CalcRebateAmounts(db, &rebates, m_pCalculator, tenderer, 1, 1);
    return count;
}

void CPMStructure::ApplyRebateToPositions(CDaoDatabase* db, const CString& reference, double percent)
{
    if (percent == 0.0 || reference.IsEmpty())
        return;
    const double factor = (100.0 - percent) / 100.0;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CRabattString parser(reference, CPosReference(), db);
        if (!parser.Parse(0))
            return;
        const CArray<CPosReference*>& refs = parser.GetReferences();
        for (INT_PTR i = 0; i < refs.GetSize(); ++i) {
            const CPosReference& ref = *refs[i];
            if (ref.GetId() <= 0)
                break;
            CArray<long> ids;
            if (ref.GetKind() == u"I")
                ids.Add(ref.GetId());
            else
                CollectPositionIDs(db, ref.GetId(), ref.GetKind(), ids);
            if (ids.GetSize() == 0)
                continue;
            CString list;
            for (INT_PTR k = 0; k < ids.GetSize(); ++k)
                list.AppendFormat(k ? u",%ld" : u"%ld", ids[k]);
            LvExecuteBound(db,
                           u"PARAMETERS pFactor IEEEDouble; UPDATE Position SET POS_EP = POS_EP * pFactor WHERE POS_ID "
                           u"in (" +
                               list + u")",
                           {COleVariant(factor)});
        }
    });
}
