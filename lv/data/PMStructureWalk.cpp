// The one walk over the LV in LV order (depth first, nodes by ST_Order, the positions of a title by POS_Order)
// that the exports, the prints and the offer import take their rows from. Two recordsets, a stack of ids, one of
// absolute positions and one of ordinals: each depth remembers where its recordset stood, so that the walk can
// climb back and go on with the next sibling.
//
// States: idle (depth -1) -> started (a record current, or the found flag 0 at once for an empty LV) -> each step
// hands out one record and moves on -> the step that finds nothing more climbs; at the start depth the walk ends,
// closes its recordsets and is idle again.
#include "lv/data/PMStructure.h"

#include <memory>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/GaebKept.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "framework/GpContext.h"
#include "framework/GuiManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace {

// Opens a recordset of the given type on the SQL and hands it to the caller, who owns it from then
// on. If Open throws, the unique_ptr deletes the half-made recordset on the way out.
CDaoRecordset* OpenSet(CDaoDatabase* db, int type, const CString& sql)
{
    auto rs = std::make_unique<CDaoRecordset>(db);
    rs->Open(type, sql, 0);
    return rs.release();
}

} // namespace

// Hands all four recordsets to DeleteRecordset and puts the walk back to idle. With depth -1,
// NextLvRecord returns -1 and AdvancePsImport does nothing. Progress is ended only if this walk
// started it, so a second CloseWalk, or one before any walk has run, leaves the shell's progress
// alone.
void CPMStructure::CloseWalk()
{
    DeleteRecordset(m_pStructureSet);
    DeleteRecordset(m_pPositionSet);
    DeleteRecordset(m_pTendererSumSet);
    DeleteRecordset(m_pOfferSet);
    // m_pCurrent only ever points at one of the sets just deleted, so it must not outlive them.
    m_pCurrent = nullptr;
    m_nFound = 0;
    m_nDepth = -1;
    m_nStartDepth = -1;
    if (m_bProgress) {
        LvShell().ProgressEnd();
        m_bProgress = false;
    }
}

void CPMStructure::EndWalk()
{
    CloseWalk();
}

// Looks for the first or next row that matches m_strFilter in the current recordset and sets
// m_nFound to 1 or 0. A missing or empty set counts as not found. So does a next search that
// starts at EOF.
bool CPMStructure::FindInCurrent(bool first)
{
    if (!m_pCurrent || (m_pCurrent->IsEOF() && m_pCurrent->IsBOF())) {
        m_nFound = 0;
        return false;
    }
    if (!first && m_pCurrent->IsEOF()) {
        m_nFound = 0;
        return false;
    }
    m_nFound = (first ? m_pCurrent->FindFirst(m_strFilter) : m_pCurrent->FindNext(m_strFilter)) ? 1 : 0;
    if (m_nFound)
        m_aPosStack.SetAtGrow(m_nDepth, m_pCurrent->GetAbsolutePosition());
    return m_nFound != 0;
}

// Stores the node's id and ordinal at the current depth, then searches its children one depth
// lower. A level 3 node holds positions, so it filters the position set by POS_ST_ID. Any other
// level filters the structure set by ST_Parent. A node without children leaves m_nFound at 0, and
// the next step climbs.
void CPMStructure::Descend(int level, long id, long order)
{
    m_aIdStack.SetAtGrow(m_nDepth, id);
    m_aOrdinalStack.SetAtGrow(m_nDepth, CString::Formatted(u"%ld", order));
    if (level == 3) {
        m_pCurrent = m_pPositionSet;
        m_strFilter.Format(u"POS_ST_ID = %ld ", id);
    } else {
        m_pCurrent = m_pStructureSet;
        m_strFilter.Format(u"ST_Parent = %ld ", id);
    }
    // The depth goes up only after the id is stored. That keeps the rule that m_aIdStack[d - 1] is
    // the parent of the rows searched at depth d.
    ++m_nDepth;
    FindInCurrent(true);
}

// Climbs while nothing is found. At each depth it resumes the structure search of that depth's
// parent from the saved row. Example with start depth 0: the positions of a title at depth 3 run
// out at depth 4. The depth drops to 3, the filter becomes ST_Parent = m_aIdStack[2], and the
// search goes on after the title's row. If no sibling follows, the depth drops to 2, and so on.
// Reaching depth 0 returns false, which means the walk is over.
bool CPMStructure::ClimbToNextRow()
{
    while (!m_nFound) {
        --m_nDepth;
        if (m_nDepth <= m_nStartDepth)
            return false;
        // Only structure rows lie above the depth being left, so climbing always goes back to the
        // structure set.
        m_pCurrent = m_pStructureSet;
        m_strFilter.Format(u"ST_Parent = %ld ", m_aIdStack[m_nDepth - 1]);
        m_pCurrent->SetAbsolutePosition(m_aPosStack[m_nDepth]);
        FindInCurrent(false);
    }
    return true;
}

// Mode 0 walks the whole LV from node 0. Any other mode takes the node from the GUI context: the
// deepest entry, or the one above it when the deepest is a position (level 4), so a selected
// position exports its title. Without an active GUI, with fewer than two context entries, or with
// an id of 0 or less, no walk starts.
int CPMStructure::BeginLvExport(CDaoDatabase* db, int mode)
{
    long node = 0;
    if (mode != 0) {
        CGuiManager* gui = CGuiManager::IsActiv() ? CGuiManager::GetInstance() : nullptr;
        if (!gui)
            return 0;
        const CGpContext& ctx = gui->GetCtx();
        const int depth = ctx.GetDepth(0);
        if (depth < 2)
            return 0;
        int index = depth - 1;
        if (CPMStructure::LevelFromCtxName(ctx.m_Names[index]) == 4)
            index = depth - 2;
        node = LvTextToLong(ctx.m_IDs[index]);
        if (node <= 0)
            return 0;
    }
    return BeginLvExportAt(db, node);
}

// Any earlier walk is closed first. Both sets are sorted by parent or node and then by order, so
// the filtered searches meet the rows in LV order. If the reported block yields 0, the half-opened
// walk is closed again. A walk can also start with m_nFound 0 when no row matches.
int CPMStructure::BeginLvExportAt(CDaoDatabase* db, long nodeId, LPCTSTR progressText)
{
    if (!db || !db->IsOpen())
        return 0;
    CloseWalk();
    ResetPrintState();
    const int started = LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        m_aIdStack.RemoveAll();
        m_aPosStack.RemoveAll();
        m_aOrdinalStack.RemoveAll();
        m_pStructureSet = OpenSet(db, dbOpenSnapshot,
                                  u"SELECT Structure.*, ST_Type as Type FROM Structure ORDER BY ST_Parent, ST_Order");
        m_pPositionSet =
            OpenSet(db, dbOpenSnapshot, u"SELECT Position.*, 'I' as Type FROM Position ORDER BY POS_ST_ID, POS_Order");
        // The progress range is the number of positions plus the number of structure rows, one
        // step for each row a full walk can hand out.
        const long total = DaoCount(db, u"*", u"Position", u"") + DaoCount(db, u"*", u"Structure", u"");
        LvShell().ProgressStart(LvTranslate(progressText), 0, total, 1);
        m_bProgress = true;
        m_aIdStack.Add(0);
        m_aOrdinalStack.Add(u"0");
        m_pCurrent = m_pStructureSet;
        if (nodeId == 0) {
            m_nStartDepth = 0;
            m_nDepth = 1;
            m_strFilter.Format(u"ST_Parent = %ld ", 0L);
        } else {
            // For a single node, the ordinals of its path fill the ordinal stack so its number
            // comes out as in a whole-LV walk. The id stack gets zeros at those depths. Climbing
            // stops at the start depth before it could read them. The search looks for the node
            // itself, and the start depth equals the path length, so the walk ends after that
            // node's subtree.
            CStringArray path;
            GetOrderPath(db, nodeId, path);
            m_nStartDepth = m_nDepth = static_cast<int>(path.GetSize());
            for (INT_PTR i = 0; i < path.GetSize(); ++i) {
                m_aIdStack.Add(0);
                m_aOrdinalStack.Add(path[i]);
            }
            m_strFilter.Format(u"ST_ID = %ld ", nodeId);
        }
        FindInCurrent(true);
        return 1;
    });
    if (!started)
        CloseWalk();
    return started;
}

int CPMStructure::NextLvRecord(CzanExchangeData*& record)
{
    record = nullptr;
    if (m_nDepth < 0 || !m_pStructureSet)
        return -1;
    // The callback gets the current row and its level. The record it builds is released to the
    // caller, who then owns it. Nothing is handed out when no walk is running.
    return StepWalk([&](CDaoRecordset& rs, int level) -> int {
        if (level == 4) {
            auto item = std::make_unique<CItemWork>();
            m_aIdStack.SetAtGrow(m_nDepth, LvVarLong(rs.GetFieldValue(u"POS_ID")));
            item->Quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
            item->Description = LvVarText(rs.GetFieldValue(u"POS_Description"));
            item->Unit = LvVarText(rs.GetFieldValue(u"POS_Unit"));
            item->EP = LvVarDouble(rs.GetFieldValue(u"POS_EP"));
            // The writers put the total beside the unit price (record 23 of a bid): it is the position's own.
            item->GP = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
            item->Order = LvVarLong(rs.GetFieldValue(u"POS_Order"));
            item->Action = LvVarText(rs.GetFieldValue(u"POS_Action"));
            item->CostType = LvVarText(rs.GetFieldValue(u"POS_CostType"));
            item->ItemGroup = LvVarText(rs.GetFieldValue(u"POS_ItemGroup"));
            item->ItemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
            item->Position = LvVarText(rs.GetFieldValue(u"POS_Position"));
            item->Producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
            // The stored flag reads -1 for true. The item gets 1 for that value and 0 for anything
            // else.
            item->Offered = LvVarLong(rs.GetFieldValue(u"POS_Offered")) == -1 ? 1 : 0;
            item->CalcType = LvVarText(rs.GetFieldValue(u"POS_CalcType"));
            item->ListEP = LvVarDouble(rs.GetFieldValue(u"POS_ListEP"));
            item->EkRebate = LvVarDouble(rs.GetFieldValue(u"POS_EkRebate"));
            item->MaterialAdditional = LvVarDouble(rs.GetFieldValue(u"POS_MaterialAdditional"));
            item->Rebate = LvVarDouble(rs.GetFieldValue(u"POS_Rebate"));
            item->Time = LvVarDouble(rs.GetFieldValue(u"POS_Time"));
            item->FeeType = LvVarLong(rs.GetFieldValue(u"POS_FT_FeeType"));
            item->FeeAdditional = LvVarDouble(rs.GetFieldValue(u"POS_FeeAdditional"));
            item->OtherType = LvVarLong(rs.GetFieldValue(u"POS_OT_OtherType"));
            item->OtherAmount = LvVarDouble(rs.GetFieldValue(u"POS_OtherAmount"));
            item->OverPositionId = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            item->RebateGroup = LvVarText(rs.GetFieldValue(u"POS_RebateGroup"));
            item->CalcField = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
            item->TextType = LvVarText(rs.GetFieldValue(u"POS_TextType"));
            SetShortTextLength(*item, LvVarLong(rs.GetFieldValue(u"POS_ShortLength")));
            for (const char16_t* column : {kGaebMark43, kGaebTextMarks})
                SetGaebKeptText(*item, column, LvVarText(rs.GetFieldValue(column)));
            // The search moves on before the item is handed out. The following step then sees
            // either the next position of the title or found 0, which makes it climb.
            FindInCurrent(false);
            record = item.release();
            return 4;
        }
        auto node = std::make_unique<CLvStructure>();
        const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
        const long order = LvVarLong(rs.GetFieldValue(u"ST_Order"));
        m_aOrdinalStack.SetAtGrow(m_nDepth, CString::Formatted(u"%ld", order));
        node->Level = level;
        node->Name = LvVarText(rs.GetFieldValue(u"ST_Name"));
        node->Net = LvVarDouble(rs.GetFieldValue(u"ST_Net"));
        node->PreText = LvVarText(rs.GetFieldValue(u"ST_PreText"));
        node->Text3 = LvVarText(rs.GetFieldValue(u"ST_PostText"));
        SetGaebKeptText(*node, kGaebLevelWord, LvVarText(rs.GetFieldValue(kGaebLevelWord)));
        node->Order = order;
        // The number joins the ordinals of depths 1 to the current depth. Below depth 1 the
        // trailing dot is dropped: order 2 at depth 1 gives "2.", and ordinals 2, 1, 4 at depth 3
        // give "2.1.4".
        CString number;
        for (int d = 1; d <= m_nDepth; ++d)
            number.AppendFormat(u"%s.", m_aOrdinalStack[d]);
        if (m_nDepth > 1)
            number = number.Left(number.GetLength() - 1);
        node->Number = number;
        // The number is built before Descend raises the depth. After Descend, the walk goes on
        // with this node's children.
        Descend(level, id, order);
        record = node.release();
        return level;
    });
}

// Needs a current tenderer and a whole-LV walk. Beside the walk it opens each node's tenderer sums
// and each position's offers, only for tenderers marked for print. They are sorted by node or
// position and then by TD_Order. If these sets fail to open, the whole walk is closed.
int CPMStructure::BeginPsExport(CDaoDatabase* db, int withIdeal, int withMiddle)
{
    if (!db || !db->IsOpen() || !HasCurrentTenderer(db))
        return 0;
    if (!BeginLvExportAt(db, 0, u"Export PS Daten"))
        return 0;
    m_nWithIdeal = withIdeal;
    m_nWithMiddle = withMiddle;
    const int opened = LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        m_pTendererSumSet = OpenSet(
            db, dbOpenSnapshot,
            u"SELECT TendererStructure.TS_Net, Tenderer.TD_Name, Tenderer.TD_ID, "
            u"TendererStructure.TS_ST_ID, "
            u"TendererStructure.TS_NotOffered, TendererStructure.TS_Error FROM TendererStructure INNER JOIN Tenderer "
            u"ON TendererStructure.TS_TD_ID = Tenderer.TD_ID WHERE Tenderer.TD_Print = True ORDER BY "
            u"TendererStructure.TS_ST_ID, Tenderer.TD_Order");
        m_pOfferSet = OpenSet(db, dbOpenSnapshot,
                              u"SELECT Tenderer.TD_ID, Tenderer.TD_Name, Offer.OF_POS_ID, "
                              u"Offer.OF_EP, Offer.OF_GP, "
                              u"Offer.OF_Quantity, Offer.OF_Error, Offer.OF_Offered FROM Offer INNER JOIN Tenderer ON "
                              u"Offer.OF_TD_ID = Tenderer.TD_ID WHERE Tenderer.TD_Print = True ORDER BY "
                              u"Offer.OF_POS_ID, Tenderer.TD_Order");
        return 1;
    });
    if (!opened) {
        CloseWalk();
        return 0;
    }
    return 1;
}

// Without positionsOnly the sets open as dynasets so the rows can be edited. Positions are also
// joined with the offers of the project's tenderer, so only positions that tenderer has an offer
// for are walked. The returned recordset stands on the first top-level node. It is null when there
// is nothing to walk.
CDaoRecordset* CPMStructure::BeginPsImport(CDaoDatabase* db, long rowCount, int quiet, int positionsOnly)
{
    if (!db || !db->IsOpen() || (!positionsOnly && !HasCurrentTenderer(db)))
        return nullptr;
    CloseWalk();
    m_nQuiet = quiet;
    const int started = LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        const long tenderer = LvVarLong(DaoLookup(db, u"PRJ_TD_ID", u"Project", u""), -1);
        m_aIdStack.RemoveAll();
        m_aPosStack.RemoveAll();
        m_aOrdinalStack.RemoveAll();
        m_pStructureSet = OpenSet(db, positionsOnly ? dbOpenSnapshot : dbOpenDynaset,
                                  u"SELECT Structure.*, ST_Type as Type FROM Structure ORDER BY ST_Parent, ST_Order");
        m_pPositionSet =
            positionsOnly
                ? OpenSet(db, dbOpenSnapshot, u"SELECT Position.*, 'I' as Type FROM Position ORDER BY POS_ST_ID, POS_Order")
                : OpenSet(db, dbOpenDynaset,
                          CString::Formatted(u"SELECT Position.*, Offer.*, 'I' as Type FROM Position INNER JOIN Offer "
                                             u"ON Position.POS_ID = Offer.OF_POS_ID WHERE OF_TD_ID = %ld ORDER BY "
                                             u"POS_ST_ID, POS_Order",
                                             tenderer));
        LvShell().ProgressStart(LvTranslate(u"Import PS Daten"), 0, rowCount, 1);
        m_bProgress = true;
        m_aIdStack.Add(0);
        m_aOrdinalStack.Add(u"0");
        m_nStartDepth = 0;
        m_nDepth = 1;
        m_pCurrent = m_pStructureSet;
        m_strFilter.Format(u"ST_Parent = %ld ", 0L);
        FindInCurrent(true);
        return 1;
    });
    if (!started || !m_nFound) {
        CloseWalk();
        return nullptr;
    }
    LvShell().ProgressStep();
    return m_pCurrent;
}

// Moves from the row just handed out to the next row in LV order. Nodes of levels 1 to 3 are
// descended into. Every other row goes on with its next sibling. When climbing ends the walk, or
// the reported block fails, the walk is closed, which leaves m_pCurrent null.
void CPMStructure::AdvancePsImport()
{
    if (m_nDepth < 0 || !m_pCurrent || !m_nFound)
        return;
    const int ok = LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        const int level = CLvStructure::Type2Level(LvVarText(m_pCurrent->GetFieldValue(u"Type")));
        if (level >= 1 && level <= 3) {
            Descend(level, LvVarLong(m_pCurrent->GetFieldValue(u"ST_ID")),
                    LvVarLong(m_pCurrent->GetFieldValue(u"ST_Order")));
        } else {
            if (level == 4)
                m_aIdStack.SetAtGrow(m_nDepth, LvVarLong(m_pCurrent->GetFieldValue(u"POS_ID")));
            // The search resumes from the saved row, not from wherever the recordset now stands.
            m_pCurrent->SetAbsolutePosition(m_aPosStack[m_nDepth]);
            FindInCurrent(false);
        }
        // The walk's end returns with m_nFound at 0, so it is closed below without a progress
        // step. Every row that is found gets one step.
        if (!ClimbToNextRow())
            return 1;
        LvShell().ProgressStep();
        return 1;
    });
    if (!ok || !m_nFound)
        CloseWalk();
}
