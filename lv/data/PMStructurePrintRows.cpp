// The rows of the LV print and of the printed price comparison, and the price comparison as exchange records: each
// step of the LV walk gives one node or position as named columns (or as a record), with the printed bidders'
// blocks, the middle bidder computed per row and the ideal bidder read from its own row.
#include "lv/data/PMStructure.h"

#include <memory>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "exchange/model/Offer.h"
#include "exchange/model/Travex.h"
#include "lv/data/LvMoney.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/SapRebates.h"
#include "win32/RtfText.h"

// The remark of a comparison cell: the error mark takes precedence over the not-offered mark, and
// an offered cell without error gets an empty text.
CString LvComparisonMark(bool error, bool offered)
{
    if (error)
        return LvTranslate(u"@Fehler@F");
    return offered ? CString() : LvTranslate(u"@Nicht angeboten@NA");
}

namespace {

// One printed bidder's values for one node or position.
struct BidderRow
{
    // TD_ID of the bidder; the computed middle and ideal blocks use -1 instead.
    long id = 0;
    CString name;
    // Set when the bidder's name equals LV_IDEAL_TENDERER; such a row is kept apart from the real
    // bidders.
    bool ideal = false;
    bool offered = false;
    bool error = false;
    double amount = 0.0; // TS_Net or OF_GP
    // Only position rows fill ep and quantity; node rows leave them 0.
    double ep = 0.0;
    double quantity = 0.0;
};

// What the rows of one node or position give together: the lowest amount (ideal included), the middle bidder (the
// mean of the real bidders that offered the position, or the whole node), whether every bidder offered and whether
// a real bidder has an error.
struct RowSummary
{
    // Copies of the rows that are not ideal, in their order, which is the order of the printed
    // blocks.
    std::vector<BidderRow> real;
    // Points into the vector given to Summarise, so that vector must outlive the summary; null
    // when no ideal row was read.
    const BidderRow* ideal = nullptr;
    // -1 while no offered row has been seen, so Percent gives an empty text. Example: with lowest
    // 90, Percent(110) gives 122.22.
    double lowest = -1.0;
    double sum = 0.0;
    // The number of real bidders added to sum; the ideal bidder is never counted.
    int offeredCount = 0;
    // Cleared by any row not offered, the ideal row included.
    bool allOffered = true;
    bool errorSeen = false;

    // Rounded mean of the offered real amounts, 0 when none offered; 100 and 120 give 110.
    double Mean() const { return offeredCount ? RoundMoney(sum / offeredCount) : 0.0; }
    // Amount in per cent of the lowest, two decimals; "" when there is no lowest above 0.
    CString Percent(double amount) const { return lowest > 0 ? FormatNumber(amount * 100.0 / lowest, 2) : CString(); }
};

// The lowest amount takes the ideal bidder into account, while sum, count and error flag take only
// real bidders. Example: real 100 and 120 offered, ideal 90: lowest 90, Mean 110, Percent(100)
// 111.11.
RowSummary Summarise(std::vector<BidderRow>& rows)
{
    RowSummary s;
    // Rows are taken by reference because ideal keeps the address of its row.
    for (BidderRow& row : rows) {
        if (!row.offered)
            s.allOffered = false;
        if (row.offered && (s.lowest < 0 || row.amount < s.lowest))
            s.lowest = row.amount;
        if (row.ideal) {
            s.ideal = &row;
            continue;
        }
        // A bidder who left something open elsewhere still offered this row: his amount is in the mean here. A
        // node counts him only when he offered all of it (not-offered marks climb from the positions), and the
        // whole LV's middle bidder takes the complete bids alone.
        if (row.offered) {
            s.sum += row.amount;
            ++s.offeredCount;
        }
        if (row.error)
            s.errorSeen = true;
        s.real.push_back(row);
    }
    return s;
}

// Wraps text as a string (VT_BSTR) variant for a print column.
COleVariant Text(const CString& text)
{
    return COleVariant(static_cast<LPCTSTR>(text), VT_BSTR);
}

// Gives "-" for an empty text, used where Percent finds no lowest above 0.
COleVariant DashOr(const CString& text)
{
    return Text(text.IsEmpty() ? CString(u"-") : text);
}

// A long text's value as the print shows it: a formatted (RTF) text by its words, anything else as it is.
COleVariant PlainTextValue(const COleVariant& value)
{
    // Values that are not strings, such as null or numbers, pass through unchanged.
    if (value.vt != VT_BSTR)
        return value;
    const CString text(value.bstrVal);
    // Only RTF texts are converted; plain texts keep their variant.
    return IsRtfText(text) ? COleVariant(RtfPlainText(text)) : value;
}

// names and values are parallel arrays: a column's name and value share an index, and a name may
// repeat, as TD_Name does once per bidder block.
void Put(CStringArray& names, CArray<COleVariant>& values, CString name, COleVariant value)
{
    names.Add(std::move(name));
    values.Add(std::move(value));
}

} // namespace

// Clears the caches of a print walk: node numbers, the current title number, the assembly times
// and the start indexes of both bidder sets. They are filled lazily during a walk, so they must be
// cleared before the next one, or numbers, times and set positions of the previous walk would be
// reused.
void CPMStructure::ResetPrintState()
{
    m_mapNodeNumbers.clear();
    m_strTitleNumber.Empty();
    m_mapPositionTimes.clear();
    m_mapNodeTimes.clear();
    m_dTimeTotal = 0.0;
    m_mapSumStarts.clear();
    m_mapOfferStarts.clear();
}

// Builds a node's number from its parent's number, a dot and its own ST_Number, or its ST_Order
// when that is empty, and keeps it for its children. A parent not yet numbered in this walk gives
// no prefix. Example: parent "2" and a child without ST_Number and ST_Order 3 give "2.3".
CString CPMStructure::NodeNumber(CDaoRecordset& node, int level)
{
    const long id = LvVarLong(node.GetFieldValue(u"ST_ID"));
    CString number;
    const auto parent = m_mapNodeNumbers.find(LvVarLong(node.GetFieldValue(u"ST_Parent")));
    if (parent != m_mapNodeNumbers.end())
        number = parent->second + u".";
    CString own = LvVarText(node.GetFieldValue(u"ST_Number"));
    if (own.IsEmpty())
        own.Format(u"%ld", LvVarLong(node.GetFieldValue(u"ST_Order")));
    number += own;
    m_mapNodeNumbers[id] = number;
    // The number of the current title, used by PositionNumber for the positions below it.
    if (level == 3)
        m_strTitleNumber = number;
    return number;
}

// Numbers a position. Sub-positions (positive POS_OverPosition_ID) get an empty number but still
// leave their POS_Position on the stack.
CString CPMStructure::PositionNumber(CDaoRecordset& position)
{
    const CString text = LvVarText(position.GetFieldValue(u"POS_Position"));
    // Keeps this position's text at the current depth, so the numbers of deeper levels can be
    // joined from the stack.
    m_aOrdinalStack.SetAtGrow(m_nDepth, text);
    if (LvVarLong(position.GetFieldValue(u"POS_OverPosition_ID")) > 0)
        return CString();
    CString number;
    // Under a title the number is the title number followed by the position's text. Example: title
    // "2.3" and POS_Position "05" give "2.3.05." before the trim.
    if (!m_strTitleNumber.IsEmpty()) {
        number = m_strTitleNumber;
        if (number.Right(1) != u".")
            number += u".";
        number += text + u".";
    } else {
        // Without a title the texts on the stack from depth 1 to the current depth are joined with
        // dots.
        for (int d = 1; d <= m_nDepth; ++d)
            number += m_aOrdinalStack[d] + u".";
    }
    // The trailing dot is removed only at depth 2 and deeper; at depth 1 it stays, e.g. "05.".
    if (m_nDepth > 1)
        number.TrimRight(u'.');
    return number;
}

// ---------------------------------------------------------------------------------------------------------------
// Assembly times of the LV print

void CPMStructure::LoadTimes(CDaoDatabase* db)
{
    // Positions with action A, X or B are left out; a null action is kept.
    CDaoRecordset rs(db);
    rs.Open(dbOpenSnapshot,
            u"SELECT POS_ID, POS_ST_ID, POS_Quantity, POS_Time, POS_OverPosition_ID FROM Position WHERE (POS_Action IS "
            u"NULL OR (POS_Action <> 'A' and POS_Action <> 'X' and POS_Action <> 'B'))",
            dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // A position's time is its quantity times POS_Time, e.g. 4 pieces of 0.5 give 2.0.
        const double time = LvVarDouble(rs.GetFieldValue(u"POS_Quantity")) * LvVarDouble(rs.GetFieldValue(u"POS_Time"));
        m_mapPositionTimes[LvVarLong(rs.GetFieldValue(u"POS_ID"))] = time;
        // A sub-position's time is in its parent's already.
        if (LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) <= 0)
            m_mapNodeTimes[LvVarLong(rs.GetFieldValue(u"POS_ST_ID"))] += time;
    }
    rs.Close();
}

// Gives a node's assembly time and adds it to m_dTimeTotal, loading the times when none are
// cached. A node with positions of its own has its time from LoadTimes. A level-1 node is visited
// before its children, so it sums each child's children's known times and stores them under the
// child, which later finds its entry. A level-2 node sums its children; any other node without
// positions gives 0.
double CPMStructure::NodeTime(CDaoDatabase* db, long node, int level)
{
    if (m_mapPositionTimes.empty())
        LoadTimes(db);
    const auto known = m_mapNodeTimes.find(node);
    if (known != m_mapNodeTimes.end()) {
        // Nodes above the titles carry the time already; only an LV of titles alone adds it here.
        if (GetStructureDepth(db) == 0)
            m_dTimeTotal += known->second;
        return known->second;
    }
    // Only children with an entry in m_mapNodeTimes count; the others add nothing.
    auto sumOfChildren = [&](long parent) {
        double sum = 0.0;
        for (const auto& [child, type] : ChildNodes(db, parent)) {
            const auto entry = m_mapNodeTimes.find(child);
            if (entry != m_mapNodeTimes.end())
                sum += entry->second;
        }
        return sum;
    };
    double time = 0.0;
    if (level == 1) {
        for (const auto& [child, type] : ChildNodes(db, node)) {
            m_mapNodeTimes[child] = sumOfChildren(child);
            time += m_mapNodeTimes[child];
        }
    } else if (level == 2) {
        time = m_mapNodeTimes[node] = sumOfChildren(node);
    }
    // A computed sum is added to the total here, when it is first made.
    m_dTimeTotal += time;
    return time;
}

// Advances the walk to its next row of level 1 to 4 and hands it to row with its level. Returns -1
// and closes the walk when there is no next row or when row or the reported body gives 0 or less;
// otherwise row's result, the level for nodes and 4 for positions.
int CPMStructure::StepWalk(const std::function<int(CDaoRecordset&, int)>& row)
{
    const int result = LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        for (;;) {
            // No next row means the walk is over.
            if (!ClimbToNextRow())
                return -1;
            if (m_bProgress)
                LvShell().ProgressStep();
            const int level = CLvStructure::Type2Level(LvVarText(m_pCurrent->GetFieldValue(u"Type")));
            // A row of another type gives nothing; the walk goes on with the next sibling.
            if (level < 1 || level > 4) {
                FindInCurrent(false);
                continue;
            }
            return row(*m_pCurrent, level);
        }
    });
    if (result <= 0) {
        CloseWalk();
        return -1;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// LV print rows

int CPMStructure::NextLvPrintRow(CStringArray& names, CArray<COleVariant>& values)
{
    // A row has a few dozen fields: room for them at once.
    names.SetSize(0, 48);
    // Both arrays start empty for each row.
    values.SetSize(0, 48);
    // A negative depth or no structure set means no walk is open.
    if (m_nDepth < 0 || !m_pStructureSet)
        return -1;
    const int result = StepWalk([&](CDaoRecordset& rs, int level) -> int {
        CDaoDatabase* db = rs.m_pDatabase;
        // Levels 1 to 3 are nodes; level 4 is a position.
        if (level <= 3) {
            const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
            Put(names, values, u"ST_Name", rs.GetFieldValue(u"ST_Name"));
            Put(names, values, u"ST_NET", rs.GetFieldValue(u"ST_Net"));
            // Long texts are printed by their words (a formatted text is stored as RTF).
            Put(names, values, u"ST_PreText", PlainTextValue(rs.GetFieldValue(u"ST_PreText")));
            Put(names, values, u"ST_PostText", PlainTextValue(rs.GetFieldValue(u"ST_PostText")));
            Put(names, values, u"NR", Text(NodeNumber(rs, level)));
            Put(names, values, u"GESMZEIT", COleVariant(NodeTime(db, id, level)));
            // Descends into the node, so the next step visits its first child.
            Descend(level, id, LvVarLong(rs.GetFieldValue(u"ST_Order")));
            return level;
        }
        // Collected into INVISIBLE_DATA: the action in angle brackets, <U> for a sub-position,
        // <overpos> for an over id of -1 and, in that version, the bold marks.
        CString markers;
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action"));
        const long over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
        Put(names, values, u"POS_Action", Text(action));
        // Positions whose action starts with X get no NR column and leave the number stack as it
        // is.
        if (action.Left(1) != u"X")
            Put(names, values, u"NR", Text(PositionNumber(rs)));
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        // Records the position id at the current depth.
        m_aIdStack.SetAtGrow(m_nDepth, id);
        Put(names, values, u"POS_Quantity", rs.GetFieldValue(u"POS_Quantity"));
        Put(names, values, u"POS_Description", PlainTextValue(rs.GetFieldValue(u"POS_Description")));
        if (!action.IsEmpty())
            markers.AppendFormat(u"<%s>", action);
        // Only an action that is exactly X skips the price columns; an action that merely starts
        // with X still gets them.
        if (action != u"X") {
            // Without the rebates a position's total is made of its list price (a parent's of its sub-positions'
            // totals, a percentage of the unit price as it stands): the row shows the unit price of its total.
            const bool listPrice = m_pCalculator && m_pCalculator->m_nWithRebates == 0 && over >= 0 &&
                                   action.Left(1) != u"%";
            // Each listed column is copied under its own name, POS_EP taking POS_ListEP when
            // listPrice holds.
            for (const char16_t* column :
                 {u"POS_Unit", u"POS_EP", u"POS_GP", u"POS_ItemNo", u"POS_Producer", u"POS_CostType", u"POS_Fee",
                  u"POS_Material", u"POS_Other", u"POS_OverPosition_ID", u"POS_Time", u"POS_FT_FeeType"})
                Put(names, values, column,
                    listPrice && CString(column) == u"POS_EP" ? rs.GetFieldValue(u"POS_ListEP")
                                                              : rs.GetFieldValue(column));
            // The stored rebate goes through multiToRebate before printing.
            Put(names, values, u"POS_Rebate",
                COleVariant(CzanKalk::multiToRebate(LvVarDouble(rs.GetFieldValue(u"POS_Rebate")))));
            Put(names, values, u"POS_RebateGroup", rs.GetFieldValue(u"POS_RebateGroup"));
            // Loaded here too, so position rows have their times even when no node row asked for
            // them first.
            if (m_mapPositionTimes.empty())
                LoadTimes(db);
            const auto time = m_mapPositionTimes.find(id);
            Put(names, values, u"GESMZEIT", COleVariant(time == m_mapPositionTimes.end() ? 0.0 : time->second));
            // A positive over marks a sub-position, -1 a parent; other negative values get no
            // marker.
            if (over > 0)
                markers += u"<U>";
            else if (over == -1)
                markers += u"<overpos>";
            // That version prints the tokens of POS_CalcField read by GetSapCalcToken: token 5
            // goes to GESNORMALNETTO, tokens 1 to 3 to the three rebate lists, token 4 to
            // AUFABSCHLAG, and token 0 is looked up with GetSapRebateLevelValue.
            if (IsVersion(u"TormakViaLV")) {
                if (over >= 0) {
                    const CString field = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
                    const CString normal = GetSapCalcToken(field, 5);
                    // Without token 5 the position's own total fills that column and is marked
                    // bold.
                    if (normal.IsEmpty()) {
                        Put(names, values, u"GESNORMALNETTO", rs.GetFieldValue(u"POS_GP"));
                        markers += u"<GP_bold>";
                    } else {
                        Put(names, values, u"GESNORMALNETTO", Text(normal));
                        const CString levelNames = GetSapCalcToken(field, 1);
                        // special receives the value GetSapRebateLevelValue finds for token 0;
                        // only when it finds one are the SO columns printed.
                        double special = 0.0;
                        if (!levelNames.IsEmpty()) {
                            Put(names, values, u"RABATTNAMENLISTE", Text(SapRebateLevelsText(levelNames)));
                            Put(names, values, u"RABATTSATZLISTE", Text(GetSapCalcToken(field, 2)));
                            Put(names, values, u"RABATTPREISLISTE", Text(GetSapCalcToken(field, 3)));
                            // The total is marked bold only for actions containing none of A, E,
                            // X, D and B.
                            if (action.FindOneOf(u"AEXDB") < 0)
                                markers += u"<GESPREIS_bold>";
                        } else if (GetSapRebateLevelValue(GetSapCalcToken(field, 0), 694, special)) {
                            Put(names, values, u"SONETTOTEXT", Text(LvTranslate(u"möglicher SO-Nettopreis")));
                            Put(names, values, u"SONETTOPREIS", COleVariant(special));
                            markers += u"<GESPREIS_bold>";
                        } else {
                            markers += u"<GP_bold>";
                        }
                        CString surcharge = GetSapCalcToken(field, 4);
                        // A surcharge without a percent sign gets one before each line break.
                        // Example: "5\n3" gives "5%\n3"; a last line without a break gets none.
                        if (surcharge.Find(u'%') < 0)
                            surcharge.Replace(u"\n", u"%\n");
                        Put(names, values, u"AUFABSCHLAG", Text(surcharge));
                    }
                    Put(names, values, u"GRUNDPREIS", rs.GetFieldValue(u"POS_ListEP"));
                } else {
                    // Parents (negative over) print their unit price and total as they stand.
                    Put(names, values, u"GRUNDPREIS", rs.GetFieldValue(u"POS_EP"));
                    Put(names, values, u"GESNORMALNETTO", rs.GetFieldValue(u"POS_GP"));
                    markers += u"<GP_bold>";
                }
            }
        }
        // Always added, empty when no marker applies.
        Put(names, values, u"INVISIBLE_DATA", Text(markers));
        // Positions have no children in the walk: the next step goes to the next sibling.
        FindInCurrent(false);
        return 4;
    });
    if (result <= 0)
        return -1;
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Bidder rows of the price-comparison walk

namespace {

// The rows of one owner (node or position) in a snapshot ordered by the owner: where each owner's rows start is
// learnt once, so that a walk over a large LV does not search the whole set for every row.
std::vector<BidderRow> ReadBidderRows(CDaoRecordset& rs, std::map<long, long>& starts, LPCTSTR ownerField, long owner,
                                      bool structure)
{
    // The index is built on the first call for this set: one scan from the first row records the
    // absolute position where each run of an owner id begins. The set must be ordered by owner,
    // since emplace keeps only the first run of an id. An empty set builds no index and every
    // owner gets no rows.
    if (starts.empty() && !(rs.IsEOF() && rs.IsBOF())) {
        rs.MoveFirst();
        long last = 0;
        bool first = true;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const long id = LvVarLong(rs.GetFieldValue(ownerField));
            if (first || id != last)
                starts.emplace(id, rs.GetAbsolutePosition());
            last = id;
            first = false;
        }
        // The -1 entry keeps starts non-empty, so later calls skip the scan; its negative position
        // gives no rows if looked up.
        starts.emplace(-1, -1); // the index is built even for a set without rows
    }
    std::vector<BidderRow> rows;
    const auto start = starts.find(owner);
    if (start == starts.end() || start->second < 0)
        return rows;
    // Jumps to the owner's first row and reads until the owner id changes or the set ends.
    rs.SetAbsolutePosition(start->second);
    for (; !rs.IsEOF() && LvVarLong(rs.GetFieldValue(ownerField)) == owner; rs.MoveNext()) {
        BidderRow row;
        row.id = LvVarLong(rs.GetFieldValue(u"TD_ID"));
        row.name = LvVarText(rs.GetFieldValue(u"TD_Name"));
        row.ideal = row.name == LV_IDEAL_TENDERER;
        if (structure) {
            // Node rows store the opposite flag, TS_NotOffered.
            row.offered = !LvVarBool(rs.GetFieldValue(u"TS_NotOffered"));
            row.error = LvVarBool(rs.GetFieldValue(u"TS_Error"));
            row.amount = LvVarDouble(rs.GetFieldValue(u"TS_Net"));
        } else {
            row.offered = LvVarBool(rs.GetFieldValue(u"OF_Offered"));
            row.error = LvVarBool(rs.GetFieldValue(u"OF_Error"));
            row.amount = LvVarDouble(rs.GetFieldValue(u"OF_GP"));
            row.ep = LvVarDouble(rs.GetFieldValue(u"OF_EP"));
            row.quantity = LvVarDouble(rs.GetFieldValue(u"OF_Quantity"));
        }
        rows.push_back(row);
    }
    return rows;
}

// The blocks of one node's row of the printed comparison.
void PutNodeBlocks(const RowSummary& s, int withMiddle, int withIdeal, CStringArray& names, CArray<COleVariant>& values)
{
    // n numbers the _Tend_ columns from 1 across the real, middle and ideal blocks, so the middle
    // block follows the last real bidder.
    int n = 1;
    // Each block is five columns: id, name, net amount, per cent of the lowest and remark.
    auto block = [&](long id, const CString& name, const COleVariant& net, const COleVariant& percent,
                     const CString& remark) {
        Put(names, values, CString::Formatted(u"%s%d", u"_Tend_", n++), COleVariant(id));
        Put(names, values, u"TD_Name", Text(name));
        Put(names, values, u"TS_Net", net);
        Put(names, values, u"TS_PROZ", percent);
        Put(names, values, u"TS_B", Text(remark));
    };
    // A bidder who did not offer shows "-" for amount and per cent.
    for (const BidderRow& row : s.real)
        block(row.id, row.name, row.offered ? COleVariant(row.amount) : Text(u"-"),
              row.offered ? DashOr(s.Percent(row.amount)) : Text(u"-"), LvComparisonMark(row.error, row.offered));
    // The middle bidder's per cent is that of the mean; with no offering real bidder both show
    // "-".
    if (withMiddle)
        block(-1, LvTranslate(u"Mittelbieter"), s.offeredCount ? COleVariant(s.Mean()) : Text(u"-"),
              s.offeredCount ? DashOr(s.Percent(s.Mean())) : Text(u"-"), LvComparisonMark(s.errorSeen, s.offeredCount > 0));
    if (withIdeal && s.ideal) {
        const BidderRow& ideal = *s.ideal;
        // The ideal bidder's per cent is the fixed text 100,00 when it offered an amount above 0.
        block(-1, LvTranslate(u"Idealbieter"), ideal.offered ? COleVariant(ideal.amount) : Text(u"-"),
              ideal.offered && ideal.amount > 0 ? Text(u"100,00") : Text(u"-"), LvComparisonMark(ideal.error, ideal.offered));
    }
}

// As PutNodeBlocks for a position, with ten columns a block; unit is the position's POS_Unit,
// shown only for bidders who offered.
void PutPositionBlocks(const RowSummary& s, const COleVariant& unit, int withMiddle, int withIdeal, CStringArray& names,
                       CArray<COleVariant>& values)
{
    int n = 1;
    for (const BidderRow& row : s.real) {
        Put(names, values, CString::Formatted(u"%s%d", u"_Tend_", n++), COleVariant(row.id));
        Put(names, values, u"TD_Name", Text(row.name));
        Put(names, values, u"OF_Error", COleVariant(row.error ? 1L : 0L));
        Put(names, values, u"OF_Offered", COleVariant(row.offered ? 1L : 0L));
        Put(names, values, u"POS_Unit", row.offered ? unit : Text(CString()));
        Put(names, values, u"OF_EP", row.offered ? COleVariant(row.ep) : Text(u"-"));
        Put(names, values, u"OF_GP", row.offered ? COleVariant(row.amount) : Text(u"-"));
        Put(names, values, u"OF_Quantity", row.offered ? COleVariant(row.quantity) : Text(u"-"));
        Put(names, values, u"PROZ", row.offered ? DashOr(s.Percent(row.amount)) : Text(u"-"));
        Put(names, values, u"B", Text(LvComparisonMark(row.error, row.offered)));
    }
    // The middle and ideal blocks have id -1 and leave unit, unit price and quantity empty.
    auto computed = [&](const CString& name, bool error, bool offered, const COleVariant& total,
                        const COleVariant& percent, const CString& remark) {
        Put(names, values, CString::Formatted(u"%s%d", u"_Tend_", n++), COleVariant(-1L));
        Put(names, values, u"TD_Name", Text(name));
        Put(names, values, u"OF_Error", COleVariant(error ? 1L : 0L));
        Put(names, values, u"OF_Offered", COleVariant(offered ? 1L : 0L));
        Put(names, values, u"POS_Unit", Text(CString()));
        Put(names, values, u"OF_EP", Text(CString()));
        Put(names, values, u"OF_Quantity", Text(CString()));
        Put(names, values, u"OF_GP", total);
        Put(names, values, u"PROZ", percent);
        Put(names, values, u"B", Text(remark));
    };
    // The middle's OF_Offered is set only when every bidder, ideal included, offered, while its
    // remark needs just one offering real bidder.
    if (withMiddle)
        computed(LvTranslate(u"Mittelbieter"), s.errorSeen, s.allOffered,
                 s.offeredCount ? COleVariant(s.Mean()) : Text(u"-"),
                 s.offeredCount ? DashOr(s.Percent(s.Mean())) : Text(u"-"), LvComparisonMark(s.errorSeen, s.offeredCount > 0));
    if (withIdeal && s.ideal) {
        const BidderRow& ideal = *s.ideal;
        computed(LvTranslate(u"Idealbieter"), ideal.error, ideal.offered,
                 ideal.offered ? COleVariant(ideal.amount) : Text(u"-"),
                 ideal.offered && ideal.amount > 0 ? Text(u"100,00") : Text(u"-"), LvComparisonMark(ideal.error, ideal.offered));
    }
}

// A record reset with Reset(1) for one comparison cell; Marked carries the error flag.
COffer MakeOffer(long id, const CString& name, bool error, bool offered)
{
    COffer offer;
    offer.Reset(1);
    offer.TendererId = id;
    offer.TendererName = name;
    offer.Marked = error ? 1 : 0;
    offer.Offered = offered ? 1 : 0;
    return offer;
}

// An amount as text with two decimals.
CString Money(double value)
{
    return FormatNumber(value, 2);
}

// The node records of the comparison export: Text3 amount, Text5 per cent, Text6 remark, GP the
// amount. A real bidder's per cent is empty when there is no lowest, the middle's is "-".
void AddNodeOffers(const RowSummary& s, int withMiddle, int withIdeal, CArrayEx<COffer>& offers)
{
    for (const BidderRow& row : s.real) {
        COffer offer = MakeOffer(row.id, row.name, row.error, row.offered);
        if (row.offered) {
            offer.Text3 = Money(row.amount);
            offer.GP = row.amount;
            offer.Text5 = s.Percent(row.amount);
            offer.Text6 = LvComparisonMark(row.error, true);
        } else {
            offer.Text6 = LvComparisonMark(row.error, false);
        }
        offers.Add(offer);
    }
    if (withMiddle) {
        COffer offer = MakeOffer(-1, LvTranslate(u"Mittelbieter"), s.errorSeen, s.offeredCount > 0);
        if (s.offeredCount) {
            offer.Text3 = Money(s.Mean());
            offer.GP = s.Mean();
            offer.Text5 = s.lowest > 0 ? s.Percent(s.Mean()) : CString(u"-");
            offer.Text6 = LvComparisonMark(s.errorSeen, true);
        } else {
            offer.Text6 = LvComparisonMark(s.errorSeen, false);
        }
        offers.Add(offer);
    }
    if (withIdeal && s.ideal) {
        const BidderRow& ideal = *s.ideal;
        COffer offer = MakeOffer(-1, LvTranslate(u"Idealbieter"), ideal.error, ideal.offered);
        if (ideal.offered) {
            offer.Text3 = Money(ideal.amount);
            offer.GP = ideal.amount;
            offer.Text5 = ideal.amount > 0 ? CString(u"100,00") : CString();
            offer.Text6 = LvComparisonMark(ideal.error, true);
        } else {
            offer.Text6 = LvComparisonMark(ideal.error, false);
        }
        offers.Add(offer);
    }
}

// As AddNodeOffers for a position, adding Text1 unit, Text2 unit price, Text4 quantity and EP;
// cells not offered read "-".
void AddPositionOffers(const RowSummary& s, const CString& unit, int withMiddle, int withIdeal,
                       CArrayEx<COffer>& offers)
{
    for (const BidderRow& row : s.real) {
        COffer offer = MakeOffer(row.id, row.name, row.error, row.offered);
        if (row.offered) {
            offer.Text1 = unit;
            offer.Text2 = Money(row.ep);
            offer.Text3 = Money(row.amount);
            offer.GP = row.amount;
            offer.Text4 = FormatQuantity(row.quantity);
            offer.Text5 = s.lowest > 0 ? s.Percent(row.amount) : CString(u"-");
            offer.Text6 = LvComparisonMark(row.error, true);
            offer.EP = row.ep;
        } else {
            offer.Text2 = offer.Text3 = offer.Text4 = offer.Text5 = u"-";
            offer.Text6 = LvComparisonMark(row.error, false);
        }
        offers.Add(offer);
    }
    if (withMiddle) {
        // Offered here, unlike the node's middle record, needs every bidder to have offered.
        COffer offer = MakeOffer(-1, LvTranslate(u"Mittelbieter"), s.errorSeen, s.allOffered);
        if (s.offeredCount) {
            offer.Text3 = Money(s.Mean());
            offer.GP = s.Mean();
            offer.Text5 = s.lowest > 0 ? s.Percent(s.Mean()) : CString(u"-");
            offer.Text6 = LvComparisonMark(s.errorSeen, true);
        } else {
            offer.Text3 = offer.Text5 = u"-";
            offer.Text6 = LvComparisonMark(s.errorSeen, false);
        }
        offers.Add(offer);
    }
    if (withIdeal && s.ideal) {
        const BidderRow& ideal = *s.ideal;
        COffer offer = MakeOffer(-1, LvTranslate(u"Idealbieter"), ideal.error, ideal.offered);
        if (ideal.offered) {
            offer.Text3 = Money(ideal.amount);
            offer.GP = ideal.amount;
            offer.Text5 = ideal.amount > 0 ? CString(u"100,00") : CString(u"-");
            offer.Text6 = LvComparisonMark(ideal.error, true);
        } else {
            offer.Text3 = offer.Text5 = u"-";
            offer.Text6 = LvComparisonMark(ideal.error, false);
        }
        offers.Add(offer);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Printed price comparison and its exchange records

int CPMStructure::NextPriceMirrorRow(CStringArray& names, CArray<COleVariant>& values)
{
    // Both arrays are emptied at the start of each row.
    names.RemoveAll();
    values.RemoveAll();
    // Besides an open walk, the comparison needs the tenderer sums and the offers sets.
    if (m_nDepth < 0 || !m_pStructureSet || !m_pTendererSumSet || !m_pOfferSet)
        return -1;
    const int result = StepWalk([&](CDaoRecordset& rs, int level) -> int {
        if (level <= 3) {
            const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
            Put(names, values, u"ST_Name", rs.GetFieldValue(u"ST_Name"));
            // Node texts go out as stored, without the RTF conversion the LV print applies.
            Put(names, values, u"ST_PreText", rs.GetFieldValue(u"ST_PreText"));
            Put(names, values, u"ST_PostText", rs.GetFieldValue(u"ST_PostText"));
            Put(names, values, u"NR", Text(NodeNumber(rs, level)));
            // Node rows read their bidders from the tenderer sums by TS_ST_ID, position rows from
            // the offers by OF_POS_ID; each set has its own start index.
            std::vector<BidderRow> rows = ReadBidderRows(*m_pTendererSumSet, m_mapSumStarts, u"TS_ST_ID", id, true);
            PutNodeBlocks(Summarise(rows), m_nWithMiddle, m_nWithIdeal, names, values);
            Descend(level, id, LvVarLong(rs.GetFieldValue(u"ST_Order")));
            return level;
        }
        const CString action = LvVarText(rs.GetFieldValue(u"POS_Action"));
        Put(names, values, u"POS_Action", Text(action));
        if (action.Left(1) != u"X")
            Put(names, values, u"NR", Text(PositionNumber(rs)));
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        m_aIdStack.SetAtGrow(m_nDepth, id);
        Put(names, values, u"POS_Description", PlainTextValue(rs.GetFieldValue(u"POS_Description")));
        Put(names, values, u"POS_ItemNo", rs.GetFieldValue(u"POS_ItemNo"));
        Put(names, values, u"POS_Producer", rs.GetFieldValue(u"POS_Producer"));
        std::vector<BidderRow> rows = ReadBidderRows(*m_pOfferSet, m_mapOfferStarts, u"OF_POS_ID", id, false);
        PutPositionBlocks(Summarise(rows), rs.GetFieldValue(u"POS_Unit"), m_nWithMiddle, m_nWithIdeal, names, values);
        FindInCurrent(false);
        return 4;
    });
    if (result <= 0)
        return -1;
    return result;
}

// Gives the next node or position of the walk as a new exchange record with its offers. On success
// record holds a new CLvStructure or CItemWork that the caller owns; at the end of the walk it
// stays null and -1 is returned.
int CPMStructure::NextPsRecord(CzanExchangeData*& record)
{
    record = nullptr;
    if (m_nDepth < 0 || !m_pStructureSet || !m_pTendererSumSet || !m_pOfferSet)
        return -1;
    // Holds the record until the step succeeds; otherwise it is freed here.
    std::unique_ptr<CzanExchangeData> made;
    const int result = StepWalk([&](CDaoRecordset& rs, int level) -> int {
        if (level <= 3) {
            auto node = std::make_unique<CLvStructure>();
            const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
            node->Level = level;
            node->Order = LvVarLong(rs.GetFieldValue(u"ST_Order"));
            node->Number = NodeNumber(rs, level);
            node->Name = LvVarText(rs.GetFieldValue(u"ST_Name"));
            node->PreText = LvVarText(rs.GetFieldValue(u"ST_PreText"));
            node->Text3 = LvVarText(rs.GetFieldValue(u"ST_PostText"));
            std::vector<BidderRow> rows = ReadBidderRows(*m_pTendererSumSet, m_mapSumStarts, u"TS_ST_ID", id, true);
            AddNodeOffers(Summarise(rows), m_nWithMiddle, m_nWithIdeal, node->Offers);
            Descend(level, id, node->Order);
            made = std::move(node);
            return level;
        }
        auto item = std::make_unique<CItemWork>();
        const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
        m_aIdStack.SetAtGrow(m_nDepth, id);
        item->Order = LvVarLong(rs.GetFieldValue(u"POS_Order"));
        item->Action = LvVarText(rs.GetFieldValue(u"POS_Action"));
        item->CostType = LvVarText(rs.GetFieldValue(u"POS_CostType"));
        item->ItemGroup = LvVarText(rs.GetFieldValue(u"POS_ItemGroup"));
        item->ItemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
        item->Producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
        item->Quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
        item->Unit = LvVarText(rs.GetFieldValue(u"POS_Unit"));
        item->OverPositionId = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
        // The short text is cut to the lines the LV editor shows; without that setting it stays whole.
        item->Description = RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")));
        // lines stays 0 when the setting cannot be read, and the text stays whole.
        int lines = 0;
        if (ReadSettingsInt(u"ZeilenKurztext", lines) && lines > 0)
            item->Description = CTravex::BuildKurzText(item->Description, lines);
        // As in the print, positions whose action starts with X keep an empty position number.
        if (item->Action.Left(1) != u"X")
            item->Position = PositionNumber(rs);
        std::vector<BidderRow> rows = ReadBidderRows(*m_pOfferSet, m_mapOfferStarts, u"OF_POS_ID", id, false);
        AddPositionOffers(Summarise(rows), item->Unit, m_nWithMiddle, m_nWithIdeal, item->Offers);
        FindInCurrent(false);
        made = std::move(item);
        return 4;
    });
    if (result <= 0)
        return -1;
    // Ownership passes to the caller only here.
    record = made.release();
    return result;
}
