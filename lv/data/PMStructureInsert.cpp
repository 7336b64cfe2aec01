// Insertion of exchange subtrees: a structure record with its child nodes and items written under a parent, with
// the tenderers' sum and offer rows every new node and position needs.
#include "lv/data/PMStructure.h"

#include <memory>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/GaebKept.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// The options for each Execute of the tenderer inserts below; with dbFailOnError a failing
// statement raises an error rather than passing unnoticed.
constexpr int kExec = dbFailOnError | dbSeeChanges;

// Keeps at most length characters of text before it is written to its field, e.g. Cut("ABCDE", 3)
// gives "ABC"; shorter texts are returned as they are.
CString Cut(const CString& text, int length)
{
    return text.GetLength() > length ? text.Left(length) : text;
}

} // namespace

// Opens an insert session: append-only recordsets on Structure and Position that every
// InsertExchangeStructure call writes through until EndInsert. Returns 0 without opening anything
// when db is null or closed, otherwise what LvReported gives for the body, 1 when it runs through.
// rowCount is the range of the progress bar, which advances once per inserted node and position; a
// non-zero quiet shows no progress.
int CPMStructure::BeginInsert(CDaoDatabase* db, long rowCount, int quiet,
                              std::function<void(CDaoRecordset&)> onPosition,
                              std::function<void(CDaoRecordset&, long, double)> onOwnPosition)
{
    // Any session still open is ended first, so its recordsets, progress bar and calculator
    // marking are closed before new ones start.
    EndInsert();
    if (!db || !db->IsOpen())
        return 0;
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        m_pInsertDb = db;
        m_pInsertStructure = new CDaoRecordset(db);
        m_pInsertStructure->Open(dbOpenDynaset, u"SELECT * FROM Structure", dbAppendOnly);
        m_pInsertPosition = new CDaoRecordset(db);
        m_pInsertPosition->Open(dbOpenDynaset, u"SELECT * FROM Position", dbAppendOnly);
        m_nInsertQuiet = quiet;
        // Read once per session: only when there is a current tenderer do new nodes and positions
        // get TendererStructure and Offer rows.
        m_bInsertTenderers = HasCurrentTenderer(db);
        m_fnPositionInserted = std::move(onPosition);
        // The own-total callback is kept only with a calculator, because InsertExchangeStructure
        // asks that calculator for the total; when it is null every position goes to onPosition
        // instead.
        m_fnOwnPositionInserted = m_pCalculator ? std::move(onOwnPosition) : nullptr;
        // Paired with EndMarkOnce in EndInsert.
        if (m_pCalculator)
            m_pCalculator->BeginMarkOnce();
        if (!quiet)
            LvShell().ProgressStart(LvTranslate(u"Import Daten"), 0, rowCount, 1);
        return 1;
    });
}

// Ends the session opened by BeginInsert; called with no session open it only resets the fields.
void CPMStructure::EndInsert()
{
    // Taken before the recordsets are deleted, so progress and calculator marking are ended only
    // when a session was actually running.
    const bool open = m_pInsertStructure || m_pInsertPosition;
    DeleteRecordset(m_pInsertStructure);
    DeleteRecordset(m_pInsertPosition);
    if (open && !m_nInsertQuiet)
        LvShell().ProgressEnd();
    m_pInsertDb = nullptr;
    // Back to quiet until BeginInsert sets the mode again.
    m_nInsertQuiet = 1;
    m_fnPositionInserted = nullptr;
    m_fnOwnPositionInserted = nullptr;
    if (open && m_pCalculator)
        m_pCalculator->EndMarkOnce();
}

// Writes record as a Structure row under parentId, then its children recursively, then its items
// as Position rows, all through the session of BeginInsert. LV_TREE_DONE of the returned row is 1
// only when the whole subtree was written; no session, the title limit, a failed child or an error
// leave it unset, and each parent then stops in turn. A non-zero makeRow also sets the tree
// images; children are inserted with 0.
CzanTreeVar CPMStructure::InsertExchangeStructure(const CLvStructure& record, long parentId, int makeRow)
{
    CzanTreeVar row;
    // Without an open session nothing is written and the empty row comes back.
    if (!m_pInsertDb || !m_pInsertStructure || !m_pInsertPosition)
        return row;
    CDaoDatabase* db = m_pInsertDb;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        // In that version at most three title nodes (level 3, type T) may exist; a fourth is
        // refused with a message and nothing of its subtree is written.
        if (record.Level == 3 && IsVersion(u"Morvel") && DaoCount(db, u"*", u"Structure", u"ST_TYPE = 'T'") >= 3) {
            PromptMessageBox(LvTranslate(u"Die maximal mögliche Anzahl der Titel ist erreicht worden."), MB_OK);
            return;
        }
        const CString type = CLvStructure::Level2Type(record.Level);
        CDaoRecordset& st = *m_pInsertStructure;
        st.AddNew();
        st.SetFieldValue(u"ST_Parent", COleVariant(parentId));
        st.SetFieldValue(u"ST_Name", COleVariant(record.Name));
        // The child count is taken from the record, not counted after the children are written.
        st.SetFieldValue(u"ST_Children", COleVariant(static_cast<long>(record.Children.GetSize())));
        st.SetFieldValue(u"ST_Net", COleVariant(record.Net));
        st.SetFieldValue(u"ST_Gross", COleVariant(0.0));
        st.SetFieldValue(u"ST_Type", COleVariant(type));
        st.SetFieldValue(u"ST_Order", COleVariant(static_cast<long>(record.Order)));
        st.SetFieldValue(u"ST_PreText", COleVariant(record.PreText));
        st.SetFieldValue(u"ST_PostText", COleVariant(record.Text3));
        // The kept level word is written only when present, cut to 14 characters.
        if (const CString word = GaebKeptText(record, kGaebLevelWord); !word.IsEmpty())
            st.SetFieldValue(kGaebLevelWord, COleVariant(word.Left(14)));
        // New nodes are summed when the sums are next asked for.
        st.SetFieldValue(u"ST_MustCalcSum", COleVariant(true));
        st.Update();
        // Moves to the row just added so that its generated ST_ID can be read; that id is the
        // parent of the children and the POS_ST_ID of the items below.
        st.SetBookmark(st.GetLastModifiedBookmark());
        const long id = LvVarLong(st.GetFieldValue(u"ST_ID"));
        row.m_varID = COleVariant(id);
        row.m_strText = record.Name;
        row.m_strKind = type;
        row.m_nData[LV_TREE_CHILDREN] = static_cast<int>(record.Children.GetSize());
        row.m_nData[LV_TREE_ORDER] = static_cast<int>(record.Order);
        if (makeRow)
            SetTreeRowImages(row, type, 1);
        // One TendererStructure row per tenderer for the new node, each marked as not offered.
        if (m_bInsertTenderers)
            db->Execute(CString::Formatted(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) "
                                           u"SELECT TD_ID, %ld as ST_ID, True as TS_NotOffered FROM Tenderer",
                                           id),
                        kExec);
        if (!m_nInsertQuiet)
            LvShell().ProgressStep();

        // Children are written before this node's items; the first child whose subtree did not
        // finish stops the loop, and this node's row is returned without LV_TREE_DONE.
        for (INT_PTR i = 0; i < record.Children.GetSize(); ++i) {
            const CzanTreeVar child = InsertExchangeStructure(record.Children[i], id, 0);
            if (child.m_nData[LV_TREE_DONE] != 1)
                return;
        }

        CDaoRecordset& pos = *m_pInsertPosition;
        // currentParent is the id of the last parent position written, which the sub-positions
        // after it point to; parents collects every parent written here for the re-summing after
        // the loop.
        long currentParent = 0;
        std::vector<long> parents;
        for (INT_PTR i = 0; i < record.Items.GetSize(); ++i) {
            const CItemExchange& item = record.Items[i];
            // A positive OverPositionId marks a sub-position and links it to the last parent
            // written, not to the exchange value. A negative one marks a parent and is stored as
            // it is. Zero is a plain position and ends the current parent's group. Example: items
            // with -1, 7, 7, 0, 9, the first inserted as POS_ID 100, store -1, 100, 100, 0, 0.
            long over = 0;
            if (item.OverPositionId > 0)
                over = currentParent;
            else if (item.OverPositionId < 0)
                over = item.OverPositionId;
            else
                currentParent = 0;
            // Cut once, so the calculator and the stored POS_Action see the same value.
            const CString action = Cut(item.Action, 3);
            double total = 0.0;
            // When own is true the calculator has put the position's total in total, and the
            // own-total callback replaces onPosition for this item.
            const bool own = m_fnOwnPositionInserted &&
                             m_pCalculator->OwnPositionTotal(action, item.Quantity, item.EP, item.ListEP, over, total);
            pos.AddNew();
            pos.SetFieldValue(u"POS_ST_ID", COleVariant(id));
            // POS_Order is the 1-based index of the item within this node.
            pos.SetFieldValue(u"POS_Order", COleVariant(static_cast<long>(i + 1)));
            pos.SetFieldValue(u"POS_Quantity", COleVariant(item.Quantity));
            pos.SetFieldValue(u"POS_EP", COleVariant(item.EP));
            pos.SetFieldValue(u"POS_Unit", COleVariant(Cut(item.Unit, 20)));
            pos.SetFieldValue(u"POS_ItemGroup", COleVariant(Cut(item.ItemGroup, 100)));
            pos.SetFieldValue(u"POS_Description", COleVariant(item.Description));
            pos.SetFieldValue(u"POS_Producer", COleVariant(Cut(item.Producer, 100)));
            pos.SetFieldValue(u"POS_ItemNo", COleVariant(Cut(item.ItemNo, 30)));
            pos.SetFieldValue(u"POS_Action", COleVariant(action));
            pos.SetFieldValue(u"POS_Position", COleVariant(Cut(item.Position, 20)));
            pos.SetFieldValue(u"POS_Offered", COleVariant(item.Offered != 0));
            pos.SetFieldValue(u"POS_CostType", COleVariant(Cut(item.CostType, 20)));
            pos.SetFieldValue(u"POS_Comparable", COleVariant(false));
            pos.SetFieldValue(u"POS_CalcType", COleVariant(Cut(item.CalcType, 10)));
            pos.SetFieldValue(u"POS_ListEP", COleVariant(item.ListEP));
            pos.SetFieldValue(u"POS_EkRebate", COleVariant(item.EkRebate));
            pos.SetFieldValue(u"POS_MaterialAdditional", COleVariant(item.MaterialAdditional));
            pos.SetFieldValue(u"POS_Rebate", COleVariant(item.Rebate));
            pos.SetFieldValue(u"POS_Time", COleVariant(item.Time));
            pos.SetFieldValue(u"POS_FT_FeeType", COleVariant(static_cast<long>(item.FeeType)));
            pos.SetFieldValue(u"POS_FeeAdditional", COleVariant(item.FeeAdditional));
            pos.SetFieldValue(u"POS_OT_OtherType", COleVariant(static_cast<long>(item.OtherType)));
            pos.SetFieldValue(u"POS_OtherAmount", COleVariant(item.OtherAmount));
            pos.SetFieldValue(u"POS_RebateGroup", COleVariant(Cut(item.RebateGroup, 100)));
            pos.SetFieldValue(u"POS_CalcField", COleVariant(item.CalcField));
            pos.SetFieldValue(u"POS_TextType", COleVariant(Cut(item.TextType, 5)));
            pos.SetFieldValue(u"POS_OverPosition_ID", COleVariant(over));
            // A short text length of 0 leaves the field unset.
            if (const long shortLength = GetShortTextLength(item))
                pos.SetFieldValue(u"POS_ShortLength", COleVariant(shortLength));
            // The kept GAEB fields are read only when the item has named values; the mark is cut
            // to one character.
            if (!item.NamedValues.IsEmpty()) {
                if (const CString mark = GaebKeptText(item, kGaebMark43); !mark.IsEmpty())
                    pos.SetFieldValue(kGaebMark43, COleVariant(mark.Left(1)));
                if (const CString marks = GaebKeptText(item, kGaebTextMarks); !marks.IsEmpty())
                    pos.SetFieldValue(kGaebTextMarks, COleVariant(marks));
            }
            if (own) {
                // The values its check and its sums would write next: no references, its own total.
                pos.SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(0), VT_BOOL));
                pos.SetFieldValue(u"POS_GP", COleVariant(total));
            }
            pos.Update();
            // As for the node, the new POS_ID is read from the row just added.
            pos.SetBookmark(pos.GetLastModifiedBookmark());
            const long posId = LvVarLong(pos.GetFieldValue(u"POS_ID"));
            // A parent's new id becomes the target of the sub-positions that follow it.
            if (item.OverPositionId < 0) {
                currentParent = posId;
                parents.push_back(posId);
            }
            // One Offer row per tenderer for the new position, not offered, carrying the item's
            // quantity; the quantity is appended as an SQL number after the formatted part.
            if (m_bInsertTenderers)
                db->Execute(CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity) "
                                               u"SELECT TD_ID, %ld as POS_ID, False as OF_Offered, ",
                                               posId) +
                                LvSqlNumber(item.Quantity) + u" as OF_Quantity FROM Tenderer",
                            kExec);
            if (!m_nInsertQuiet)
                LvShell().ProgressStep();
            // Each position goes to exactly one callback: the own-total one when the calculator
            // gave a total, else onPosition if set.
            if (own)
                m_fnOwnPositionInserted(pos, id, total);
            else if (m_fnPositionInserted)
                m_fnPositionInserted(pos);
        }
        // Parents are summed again now that their sub-positions exist.
        if (m_fnPositionInserted) {
            // Each parent is read back in a recordset of its own, since the insert recordset is
            // append-only; an id that gives no row is skipped.
            for (long parentPos : parents) {
                CDaoRecordset rs(db);
                rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", parentPos), 0);
                if (!rs.IsEOF())
                    m_fnPositionInserted(rs);
                rs.Close();
            }
        }
        // Reached only when every child and item was written without an early return.
        row.m_nData[LV_TREE_DONE] = 1;
    });
    return row;
}
