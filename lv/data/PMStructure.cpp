// The structure member of the LV persistence manager: level and kind rules, tree rows, creating and deleting
// nodes, marks carried up the structure, node paths and LV order, renumbering, tenderer deletion and trailing
// empty positions.
#include "lv/data/PMStructure.h"

#include <algorithm>
#include <vector>

#include "afx/COleVariant.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace {

// Every Execute in this file passes these flags, so a failing statement raises an error instead of
// passing silently, and the statement may touch rows that are also open in a dynaset.
constexpr int kExec = dbFailOnError | dbSeeChanges;

// Null and empty count as zero. A value that AfxVariantToDouble cannot convert counts as not zero,
// so a row holding such a value is kept by DeleteTrailingEmptyPositions.
bool IsZeroOrNull(const COleVariant& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return true;
    double d = 0;
    return AfxVariantToDouble(v, d) && d == 0.0;
}

// Only null, empty, or a string of nothing but white space counts as empty. A variant of any other
// type, a number for example, counts as filled in.
bool IsEmptyText(const COleVariant& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return true;
    return v.vt == VT_BSTR && v.GetString().Trim().IsEmpty();
}

// Formats an id as decimal text for criteria and context ids. For example, 42 becomes "42" and -1
// becomes "-1".
CString Id(long id)
{
    return CString::Formatted(u"%ld", id);
}

// The index of the deepest structure level of a context path: below a position its title.
int NodeIndex(const CGpContext& ctx)
{
    const int depth = static_cast<int>(ctx.m_Names.GetSize());
    if (depth == 0)
        return -1;
    // For example, names {P,L,G,T,I} give 3 (the title T, not the position I), and names {P,L}
    // give 1. An empty path gives -1, which CarryMark treats as nothing to carry.
    return ctx.m_Names[depth - 1] == u"I" ? depth - 2 : depth - 1;
}

long CtxId(const CGpContext& ctx, int index)
{
    // An index outside the ids gives 0, the same id the root P carries.
    if (index < 0 || index >= ctx.m_IDs.GetSize())
        return 0;
    return LvTextToLong(ctx.m_IDs[index]);
}

} // namespace

CPMStructure::CPMStructure() = default;

CPMStructure::~CPMStructure()
{
    CloseWalk();
    EndInsert();
}

// ---------------------------------------------------------------------------------------------------------------
// Levels and kinds

int CPMStructure::LevelFromCtxName(const CString& name)
{
    // P and O both stand at level 0; the context builders below put P with id 0, or O with a
    // tenderer id, in front of each path. Any name not listed gives -1.
    if (name == u"P" || name == u"O")
        return 0;
    if (name == u"L" || name == u"adr")
        return 1;
    if (name == u"G")
        return 2;
    if (name == u"T")
        return 3;
    if (name == u"I")
        return 4;
    return -1;
}

// The LOS_GEWERK flag is tested first, so when both flags are set the depth is 2.
int CPMStructure::DepthFromFlags(long flags)
{
    if (flags & LV_PF_LOS_GEWERK)
        return 2;
    if (flags & LV_PF_GEWERK)
        return 1;
    return 0;
}

int CPMStructure::GetStructureDepth(CDaoDatabase* db)
{
    // Looks up PRJ_Flags in Project with an empty criterion and maps the value through
    // DepthFromFlags.
    return DepthFromFlags(LvVarLong(DaoLookup(db, u"PRJ_Flags", u"Project", u"")));
}

int CPMStructure::IsValidPositionAction(char16_t action)
{
    // Exactly these eleven upper-case characters are accepted. Lower-case letters and every other
    // character give 0.
    switch (action) {
    case u'%':
    case u'A':
    case u'B':
    case u'C':
    case u'D':
    case u'E':
    case u'F':
    case u'H':
    case u'M':
    case u'U':
    case u'X':
        return 1;
    default:
        return 0;
    }
}

int CPMStructure::TakesCataloguePrice(char16_t action)
{
    // X, %, H, M and F give 0. Every other character gives 1, including characters that
    // IsValidPositionAction rejects.
    switch (action) {
    case u'X':
    case u'%':
    case u'H':
    case u'M':
    case u'F':
        return 0;
    default:
        return 1;
    }
}

CString CPMStructure::ExcludedKinds()
{
    // When IsVersion reports this name, D is left out of the excluded kinds, so positions of kind
    // D are counted.
    return IsVersion(u"TormakViaLV") ? CString(u"AEXB") : CString(u"AEXDB");
}

CString CPMStructure::CountingCondition()
{
    // For "AEXB" the result is "(POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> 'A' AND
    // POS_Action <> 'E' AND POS_Action <> 'X' AND POS_Action <> 'B'))". A null or blank action
    // always counts.
    const CString kinds = ExcludedKinds();
    CString list;
    for (int i = 0; i < kinds.GetLength(); ++i)
        list.AppendFormat(u"%sPOS_Action <> '%c'", i ? u" AND " : u"", kinds[i]);
    return u"(POS_Action IS NULL OR POS_Action = '' OR (" + list + u"))";
}

bool CPMStructure::KindCounts(std::string_view kind, const CString& excluded)
{
    // Two one-character ASCII texts are the same there exactly when they are the same letter in either case; other
    // texts are compared as the database compares them.
    if (kind.empty())
        return true;
    // Only a to z are folded. For example, a kind of "x" against "AEXDB" folds to X, matches, and
    // the kind does not count. An empty kind counts, matching the IS NULL and '' branches of
    // CountingCondition.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    const bool ascii = kind.size() == 1 && static_cast<unsigned char>(kind[0]) < 0x80;
    for (int i = 0; i < excluded.GetLength(); ++i) {
        const bool same = ascii && excluded[i] < 0x80
                              ? fold(static_cast<char16_t>(kind[0])) == fold(excluded[i])
                              : LvSameText(CString::FromUtf8(kind), excluded.Mid(i, 1));
        if (same)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Tree rows and nodes

void CPMStructure::SetTreeRowImages(CzanTreeVar& row, const CString& type, int editable)
{
    // Level 4 (I) and unknown types keep these defaults. Only an editable value above 0 selects
    // the editable state; 0 and negative values select the other state.
    int image = 1;
    int state = 9;
    switch (LevelFromCtxName(type)) {
    case 0:
        image = 1;
        state = editable > 0 ? 75 : 9;
        break;
    case 1:
        image = 5;
        state = editable > 0 ? 103 : 13;
        break;
    case 2:
        image = 7;
        state = editable > 0 ? 103 : 13;
        break;
    case 3:
        image = 9;
        state = editable > 0 ? 7 : 13;
        break;
    default:
        break;
    }
    // Slots 1 and 2 both receive the same image.
    row.m_nData[1] = image;
    row.m_nData[2] = image;
    row.m_nData[3] = state;
}

void CPMStructure::SetTreeRowImages(CzanTreeVar& row, CDaoRecordset& rs, LPCTSTR typeField, int editable)
{
    // Same as the text overload, with the type read from the given field of the current row.
    SetTreeRowImages(row, LvVarText(rs.GetFieldValue(typeField)), editable);
}

bool CPMStructure::HasCurrentTenderer(CDaoDatabase* db)
{
    // A current tenderer exists when the project's PRJ_TD_ID is not null.
    return !LvVarIsNull(DaoLookup(db, u"PRJ_TD_ID", u"Project", u""));
}

CzanTreeVar CPMStructure::InsertStructureNode(CDaoDatabase* db, long parentId, const CString& type, const CString& name)
{
    CzanTreeVar row;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        // The new node is appended after its siblings. For example, a parent with 3 children gives
        // the new node order 4. The parent's ST_Children is not updated here; RecountChildren does
        // that.
        const long order = DaoCount(db, u"*", u"Structure", u"ST_Parent = " + Id(parentId)) + 1;
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Structure", dbAppendOnly);
        rs.AddNew();
        rs.SetFieldValue(u"ST_Parent", COleVariant(parentId));
        rs.SetFieldValue(u"ST_Name", COleVariant(name));
        rs.SetFieldValue(u"ST_Children", COleVariant(0L));
        rs.SetFieldValue(u"ST_Net", COleVariant(0.0));
        rs.SetFieldValue(u"ST_Gross", COleVariant(0.0));
        rs.SetFieldValue(u"ST_Type", COleVariant(type));
        rs.SetFieldValue(u"ST_Order", COleVariant(order));
        rs.Update();
        // After Update, the recordset is moved to the new row so the ST_ID that the database
        // assigned can be read back.
        rs.SetBookmark(rs.GetLastModifiedBookmark());
        const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
        rs.Close();
        row.m_varID = COleVariant(id);
        row.m_strKind = type;
        row.m_strText = name;
        row.m_nData[LV_TREE_CHILDREN] = 0;
        row.m_nData[LV_TREE_ORDER] = static_cast<int>(order);
        SetTreeRowImages(row, type, 1);
        // This inserts one row for every tenderer, not only the current one, each marked not
        // offered, so every tenderer has a sum row for the new node.
        if (HasCurrentTenderer(db))
            db->Execute(CString::Formatted(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) "
                                           u"SELECT TD_ID, %ld as ST_ID, True as TS_NotOffered FROM Tenderer",
                                           id),
                        kExec);
        // Set only after all the database steps above have run.
        row.m_nData[LV_TREE_DONE] = 1;
    });
    return row;
}

int CPMStructure::DeleteStructureNode(CDaoDatabase* db, long nodeId, const CString& type)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        // A title holds the positions. Dependencies and offers are removed first because their
        // subqueries find the title's positions through Position, and those rows would no longer
        // match once the positions are gone.
        if (type == u"T") {
            for (const char16_t* stmt :
                 {u"DELETE FROM Dependency WHERE DP_POS_ID IN (SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld)",
                  u"DELETE FROM Offer WHERE OF_POS_ID IN (SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld)",
                  u"DELETE FROM Position WHERE POS_ST_ID = %ld", u"DELETE FROM Structure WHERE ST_ID = %ld",
                  u"DELETE FROM TendererStructure WHERE TS_ST_ID = %ld"})
                db->Execute(CString::Formatted(stmt, nodeId), kExec);
            return 1;
        }
        int result = 1;
        // Children are deleted first, in ST_Order. The first child that returns 0 stops the walk,
        // and this node and its remaining children are kept.
        for (const auto& [child, childType] : ChildNodes(db, nodeId)) {
            result = DeleteStructureNode(db, child, childType);
            if (!result)
                return 0;
        }
        db->Execute(CString::Formatted(u"DELETE FROM Structure WHERE ST_ID = %ld", nodeId), kExec);
        // The tenderers' sum rows go with the node whether or not a tenderer is current: none may stay behind.
        db->Execute(CString::Formatted(u"DELETE FROM TendererStructure WHERE TS_ST_ID = %ld", nodeId), kExec);
        return result;
    });
}

std::vector<std::pair<long, CString>> CPMStructure::ChildNodes(CDaoDatabase* db, long nodeId)
{
    std::vector<std::pair<long, CString>> children;
    CDaoRecordset rs(db);
    // The snapshot is read to the end before the caller deletes or recurses, so the deletions do
    // not disturb the walk.
    rs.Open(dbOpenSnapshot,
            CString::Formatted(u"SELECT ST_ID, ST_Type FROM Structure WHERE ST_Parent = %ld ORDER BY ST_Order", nodeId),
            dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
        // A node listed as its own parent is skipped; otherwise the recursion in
        // DeleteStructureNode and CollectPositionIDs would never end.
        if (id != nodeId)
            children.emplace_back(id, LvVarText(rs.GetFieldValue(u"ST_Type")));
    }
    rs.Close();
    return children;
}

void CPMStructure::DeleteRecordset(CDaoRecordset*& rs)
{
    // A null pointer is left as it is. An exception raised while closing is dropped, so the object
    // is always deleted and the caller's pointer is set to null.
    if (!rs)
        return;
    try {
        if (rs->IsOpen())
            rs->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete rs;
    rs = nullptr;
}

int CPMStructure::RecountChildren(CDaoDatabase* db, long nodeId)
{
    // Id 0 (the root) has no row, so nothing is done and the call still succeeds.
    if (nodeId == 0)
        return 1;
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        if (nodeId == -1) {
            // Id -1 recounts every row in one statement with a correlated count of its children.
            db->Execute(u"UPDATE Structure SET ST_Children = (SELECT COUNT(*) FROM Structure AS S2 WHERE "
                        u"S2.ST_Parent = Structure.ST_ID)",
                        kExec);
            return 1;
        }
        const long count = DaoCount(db, u"*", u"Structure", u"ST_Parent = " + Id(nodeId));
        // std::max keeps a negative count from DaoCount out of ST_Children.
        db->Execute(CString::Formatted(u"UPDATE Structure SET ST_Children = %ld WHERE ST_ID = %ld", std::max(0L, count),
                                       nodeId),
                    kExec);
        return 1;
    });
}

CString CPMStructure::IncrementTrailingNumber(const CString& text, int step)
{
    // Finds the last run of digits. For example, "01.02.0010" with step 10 gives "01.02.20"
    // (leading zeros are dropped), "7a" with step 1 gives "8a", and "A" with step 10 gives "A10".
    int last = -1;
    for (int i = text.GetLength() - 1; i >= 0; --i) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            last = i;
            break;
        }
    }
    if (last < 0)
        return text + (step == 10 ? u"10" : u"1");
    int first = last;
    while (first > 0 && text[first - 1] >= u'0' && text[first - 1] <= u'9')
        --first;
    // A run too long for a number keeps its last digits' worth; position numbers are at most 20 characters.
    long long value = 0;
    for (int i = first; i <= last; ++i)
        value = std::min(value * 10 + (text[i] - u'0'), 999999999999999LL);
    return text.Left(first) + CString::Formatted(u"%lld", value + step) + text.Mid(last + 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Marks carried up the structure

namespace {

// Structure writes the node rows themselves, AllTenderers writes every tenderer's sum row of the
// node, and OneTenderer writes only the sum row of the tenderer whose id stands at context level
// 0.
enum class MarkTable { Structure, AllTenderers, OneTenderer };

// A mark carried up a path leaves the tables as they are when it is carried up the same path again and nothing
// changed the tables it reads and writes since: the carries made last are remembered with the mark of those
// tables after them, and such a repeat (the next position of a title, inserted one by one) writes nothing.
struct CarriedMark
{
    MarkTable table = MarkTable::Structure;
    CString column;
    int value = 0;
    // Level 0 is included, so the same node under two different tenderer contexts makes two
    // entries.
    std::vector<long> path; // the node ids from level 0 to the deepest node
    // Taken after the carry, so the carry's own writes do not count as a change.
    CDaoChangeMark mark;
};

CDaoChangeMark MarkTablesMark(CDaoDatabase* db, MarkTable table, int value)
{
    // A structure carry both writes and reads (through holders) only the Structure table.
    if (table == MarkTable::Structure)
        return db->GetChangeMark({u"Structure"});
    // A mark set on the tenderer rows reads nothing; a cleared one asks the structure for the siblings.
    return value ? db->GetChangeMark({u"TendererStructure"}) : db->GetChangeMark({u"TendererStructure", u"Structure"});
}

std::vector<CarriedMark>& CarriedMarks()
{
    // Kept per thread, so carries made on one thread never skip carries made on another.
    thread_local std::vector<CarriedMark> carried;
    return carried;
}

void CarryMarkUp(const CGpContext& ctx, int i, CDaoDatabase* db, const CString& column, int value, MarkTable table);

void CarryMark(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value, MarkTable table)
{
    const int i = NodeIndex(ctx);
    // With only the root (i of 0), or no path at all, there is no node to mark.
    if (i < 1)
        return;
    std::vector<long> path;
    for (int level = 0; level <= i; ++level)
        path.push_back(CtxId(ctx, level));
    std::vector<CarriedMark>& carried = CarriedMarks();
    // A carry counts as a repeat only when table, value, path and column all match. For example,
    // setting, then clearing, then setting again finds the set entry stale, because the clear
    // wrote the table.
    auto same = [&](const CarriedMark& c) {
        return c.table == table && c.value == value && c.path == path && c.column == column;
    };
    auto known = std::find_if(carried.begin(), carried.end(), same);
    if (known != carried.end()) {
        if (known->mark == MarkTablesMark(db, table, value))
            return;
        // A stale entry is removed and added again at the end after the fresh carry.
        carried.erase(known);
    }
    CarryMarkUp(ctx, i, db, column, value, table);
    constexpr std::size_t kKept = 8;
    // At most 8 carries are remembered; the oldest is dropped first.
    if (carried.size() >= kKept)
        carried.erase(carried.begin());
    carried.push_back({table, column, value, std::move(path), MarkTablesMark(db, table, value)});
}

void CarryMarkUp(const CGpContext& ctx, int i, CDaoDatabase* db, const CString& column, int value, MarkTable table)
{
    // For an offer context this is the tenderer id; for a P context it is 0.
    const long tenderer = CtxId(ctx, 0);
    const CString boolValue = value ? CString(u"True") : CString(u"False");
    // The node ids are bound: one statement per column and table, made once, serves the whole climb.
    CString sql;
    switch (table) {
    case MarkTable::Structure:
        sql.Format(u"PARAMETERS pNode Long; UPDATE Structure SET %s = %s WHERE ST_ID = pNode", column, boolValue);
        break;
    case MarkTable::AllTenderers:
        sql.Format(u"PARAMETERS pNode Long; UPDATE TendererStructure SET %s = %s WHERE TS_ST_ID = pNode", column,
                   boolValue);
        break;
    case MarkTable::OneTenderer:
        sql.Format(u"PARAMETERS pNode Long, pTenderer Long; UPDATE TendererStructure SET %s = %s WHERE TS_ST_ID = "
                   u"pNode and TS_TD_ID = pTenderer",
                   column, boolValue);
        break;
    }
    CDaoQueryDef statement(db);
    // The statement is created without a name, then re-bound and re-executed for each node of the
    // climb.
    statement.Create(nullptr, sql);
    if (table == MarkTable::OneTenderer)
        statement.SetParamValue(1, COleVariant(tenderer));
    auto write = [&](long node) {
        statement.SetParamValue(0, COleVariant(node));
        statement.Execute(dbFailOnError | dbSeeChanges);
    };
    // Counts the children of a parent that still hold the mark. For AllTenderers one tenderer's
    // row holding it is enough to keep the parent marked for all tenderers.
    auto holders = [&](long parent) -> long {
        switch (table) {
        case MarkTable::Structure:
            return DaoCount(db, u"*", u"Structure",
                            CString::Formatted(u"ST_Parent = %ld and %s = True", parent, column));
        case MarkTable::AllTenderers:
            return DaoCount(
                db, u"*", u"TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID",
                CString::Formatted(u"Structure.ST_Parent = %ld and TendererStructure.%s = True", parent, column));
        case MarkTable::OneTenderer:
            return DaoCount(db, u"*",
                            u"TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID",
                            CString::Formatted(u"Structure.ST_Parent = %ld and TendererStructure.%s = True and "
                                               u"TendererStructure.TS_TD_ID = %ld",
                                               parent, column, tenderer));
        }
        // Only reached if table holds a value outside the three cases.
        return 0;
    };
    // The deepest node is always written. The climb then writes the parents down to level 1; level
    // 0 (P or O) is never written.
    write(CtxId(ctx, i));
    while (i > 1) {
        --i;
        const long parent = CtxId(ctx, i);
        // Clearing stops at the first parent that still has a marked child. For example, clearing
        // title T9 under G7 leaves G7 and everything above it marked if another title of G7 is
        // still marked. The cleared child itself no longer counts because it was written first.
        if (!value && holders(parent) > 0)
            return;
        write(parent);
    }
}

} // namespace

int CPMStructure::SetStructureFlag(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value)
{
    // Returns 1 from the reported call; the two tenderer variants return nothing.
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CarryMark(ctx, db, column, value, MarkTable::Structure);
        return 1;
    });
}

void CPMStructure::SetTendererStructureFlag(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value)
{
    // Writes the sum rows of all tenderers for each node of the path.
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] { CarryMark(ctx, db, column, value, MarkTable::AllTenderers); });
}

void CPMStructure::SetTendererStructureFlagOf(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value)
{
    // Writes only the rows of the tenderer given by the context's level-0 id, so the context has
    // to come from GetOfferCtxPath or carry a tenderer id there.
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] { CarryMark(ctx, db, column, value, MarkTable::OneTenderer); });
}

// ---------------------------------------------------------------------------------------------------------------
// Node paths and LV order

namespace {

// Climbs from a node to the top, putting (type, id) in front of the lists; false when a node is missing.
// Each node is read by its id through one bound query (kept prepared by the connection), not by a walk
// over the whole structure table: a caller that climbs for every position of a large LV stays linear.
bool ClimbStructure(CDaoDatabase* db, long node, CStringArray& names, CStringArray& ids)
{
    CDaoQueryDef qd(db);
    qd.Create(nullptr, u"PARAMETERS pId Long; SELECT ST_Parent, ST_Type FROM Structure WHERE ST_ID = pId");
    int guard = 0;
    while (node != 0) {
        // More than 64 levels means ST_Parent forms a cycle or the structure is too deep; the
        // climb fails rather than looping.
        if (++guard > 64)
            return false;
        qd.SetParamValue(0, COleVariant(node));
        CDaoRecordset rs(db);
        rs.Open(&qd, dbOpenSnapshot);
        if (rs.IsEOF())
            return false;
        // Inserting at the front keeps the lists root-first. For example, title 9 under G7 under
        // L5 (parent 0) puts L, G, T in front of what the caller already added. Node 0 itself is
        // never added.
        names.InsertAt(0, LvVarText(rs.GetFieldValue(u"ST_Type")));
        ids.InsertAt(0, Id(node));
        node = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
    }
    return true;
}

// A position's title and the three levels above it: per level the node's id (null when it is missing), type and
// parent.
constexpr short kPathLevelsRead = 4;
// Column layout: field 0 is POS_ST_ID, and level k (from 0) uses field 1+3k for the node id, 2+3k
// for the type and 3+3k for the parent. The LEFT JOINs leave a missing node as a null id instead
// of dropping the row.
constexpr const char16_t* kPositionPathSql =
    u"PARAMETERS pId Long; SELECT Pos.POS_ST_ID, S1.ST_ID, S1.ST_Type, S1.ST_Parent, S2.ST_ID, S2.ST_Type, "
    u"S2.ST_Parent, S3.ST_ID, S3.ST_Type, S3.ST_Parent, S4.ST_ID, S4.ST_Type, S4.ST_Parent FROM ((([Position] AS Pos "
    u"LEFT JOIN Structure AS S1 ON S1.ST_ID = Pos.POS_ST_ID) LEFT JOIN Structure AS S2 ON S2.ST_ID = S1.ST_Parent) "
    u"LEFT JOIN Structure AS S3 ON S3.ST_ID = S2.ST_Parent) LEFT JOIN Structure AS S4 ON S4.ST_ID = S3.ST_Parent "
    u"WHERE Pos.POS_ID = pId";

} // namespace

CGpContext CPMStructure::GetPositionCtxPath(CDaoDatabase* db, long positionId)
{
    CGpContext ctx;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CStringArray names;
        CStringArray ids;
        names.Add(u"I");
        ids.Add(Id(positionId));
        // The position's title and the usual levels above it come with the position in one read; a deeper
        // structure is climbed on from there node by node.
        long node = 0;
        {
            CDaoQueryDef qd(db);
            qd.Create(nullptr, kPositionPathSql);
            qd.SetParamValue(0, COleVariant(positionId));
            CDaoRecordset rs(db);
            rs.Open(&qd, dbOpenSnapshot);
            if (!rs.IsEOF()) {
                // If no position row exists, node stays 0, the climb adds nothing, and the context
                // becomes just P 0 and I.
                node = LvVarLong(rs.GetFieldValue(0));
                // The loop stops early when a parent of 0 is reached. If a node is still left
                // after four levels, ClimbStructure continues from it.
                for (short level = 0; level < kPathLevelsRead && node != 0; ++level) {
                    if (LvVarIsNull(rs.GetFieldValue(static_cast<short>(1 + 3 * level))))
                        return; // a node of the path is missing
                    names.InsertAt(0, LvVarText(rs.GetFieldValue(static_cast<short>(2 + 3 * level))));
                    ids.InsertAt(0, Id(node));
                    node = LvVarLong(rs.GetFieldValue(static_cast<short>(3 + 3 * level)));
                }
            }
        }
        if (!ClimbStructure(db, node, names, ids))
            return;
        // The root is always P with id 0, so CarryMark's OneTenderer mode finds no tenderer in a
        // position context.
        names.InsertAt(0, CString(u"P"));
        ids.InsertAt(0, CString(u"0"));
        ctx.ChangeCtx(names, ids);
    });
    return ctx;
}

CGpContext CPMStructure::GetOfferCtxPath(CDaoDatabase* db, long offerId)
{
    CGpContext ctx;
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CDaoRecordset rs(db);
        rs.Open(dbOpenSnapshot,
                CString::Formatted(u"SELECT Offer.*, Position.* FROM Offer INNER JOIN Position ON Position.POS_ID = "
                                   u"Offer.OF_POS_ID WHERE OF_ID= %ld",
                                   offerId),
                0);
        // An unknown offer leaves the context empty.
        if (rs.IsEOF())
            return;
        const long position = LvVarLong(rs.GetFieldValue(u"OF_POS_ID"));
        const long tenderer = LvVarLong(rs.GetFieldValue(u"OF_TD_ID"));
        const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
        rs.Close();
        CStringArray names;
        CStringArray ids;
        names.Add(u"I");
        ids.Add(Id(position));
        if (!ClimbStructure(db, title, names, ids))
            return;
        // An offer path is rooted at O with the offer's tenderer id, which CarryMarkUp reads back
        // as the tenderer for OneTenderer marks.
        names.InsertAt(0, CString(u"O"));
        ids.InsertAt(0, Id(tenderer));
        ctx.ChangeCtx(names, ids);
    });
    return ctx;
}

void CPMStructure::GetNodePath(CDaoDatabase* db, long id, int isPosition, CArray<long>* ids, CStringArray* texts,
                               CStringArray* types)
{
    // Each output array is optional. Those given are emptied first and filled root-first, without
    // a root entry. A missing node ends the walk and leaves the lower part of the path already
    // put.
    if (ids)
        ids->RemoveAll();
    if (texts)
        texts->RemoveAll();
    if (types)
        types->RemoveAll();
    auto put = [&](long nodeId, const CString& text, const CString& type) {
        if (ids)
            ids->InsertAt(0, nodeId);
        if (texts)
            texts->InsertAt(0, text);
        if (types)
            types->InsertAt(0, type);
    };
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        long node = id;
        if (isPosition) {
            CDaoRecordset rs(db);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT POS_ST_ID, POS_Position FROM Position WHERE POS_ID = %ld", id),
                    dbForwardOnly);
            if (rs.IsEOF())
                return;
            node = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            // The position's own entry uses its POS_Position text and type I, and its id is the
            // position id.
            put(id, LvVarText(rs.GetFieldValue(u"POS_Position")), u"I");
            rs.Close();
        }
        int guard = 0;
        // The 64-level guard ends the walk silently and leaves the path cut off at the top.
        while (node != 0 && ++guard <= 64) {
            CDaoRecordset rs(db);
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT ST_Parent, ST_Name, ST_Type FROM Structure WHERE ST_ID = %ld", node),
                    dbForwardOnly);
            if (rs.IsEOF())
                return;
            put(node, LvVarText(rs.GetFieldValue(u"ST_Name")), LvVarText(rs.GetFieldValue(u"ST_Type")));
            node = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
            rs.Close();
        }
    });
}

namespace {

long OrderOf(CDaoDatabase* db, long id, const CString& type)
{
    // Positions are ordered by POS_Order within their title, and structure nodes by ST_Order
    // within their parent.
    return type == u"I" ? LvVarLong(DaoLookup(db, u"POS_Order", u"Position", u"POS_ID = " + Id(id)))
                        : LvVarLong(DaoLookup(db, u"ST_Order", u"Structure", u"ST_ID = " + Id(id)));
}

} // namespace

int CPMStructure::CompareNodeOrder(CDaoDatabase* db, const CArray<long>& idsA, const CStringArray& typesA,
                                   const CArray<long>& idsB, const CStringArray& typesB)
{
    const INT_PTR n = std::min({typesA.GetSize(), typesB.GetSize(), idsA.GetSize(), idsB.GetSize()});
    INT_PTR common = 0;
    // Only the leading levels whose types agree are compared. At the first of those levels where
    // the ids differ and the orders differ, the order decides. For example, [L5,G7,T9] against
    // [L5,G8,T12] compares the orders of G7 and G8. Equal orders go on to the next level, and a
    // result of 0 means no level decided.
    while (common < n && typesA[common] == typesB[common])
        ++common;
    for (INT_PTR i = 0; i < common; ++i) {
        if (idsA[i] == idsB[i])
            continue;
        const long a = OrderOf(db, idsA[i], typesA[i]);
        const long b = OrderOf(db, idsB[i], typesB[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

void CPMStructure::CollectPositionIDs(CDaoDatabase* db, long nodeId, const CString& type, CArray<long>& ids)
{
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        // Positions are read without ORDER BY, so within a title they arrive in the database's
        // order. Ids are appended to what the caller already put in the array.
        if (type == u"T") {
            CDaoRecordset rs(db);
            rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld", nodeId),
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                ids.Add(LvVarLong(rs.GetFieldValue(u"POS_ID")));
            rs.Close();
            return;
        }
        // Other nodes recurse through their children in ST_Order.
        for (const auto& [child, childType] : ChildNodes(db, nodeId))
            CollectPositionIDs(db, child, childType, ids);
    });
}

void CPMStructure::CollectRange(CDaoDatabase* db, long idA, int aIsPosition, long idB, int bIsPosition,
                                CArray<long>& ids, CStringArray& types)
{
    // Collects what lies strictly between the two ends, ends excluded, as ids with a one-letter
    // kind. Positions that have an over-position are left out. tempGP is shared scratch that is
    // emptied on every call.
    ids.RemoveAll();
    types.RemoveAll();
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        CArray<long> pathA;
        CArray<long> pathB;
        CStringArray typesA;
        CStringArray typesB;
        GetNodePath(db, idA, aIsPosition, &pathA, nullptr, &typesA);
        GetNodePath(db, idB, bIsPosition, &pathB, nullptr, &typesB);
        if (pathA.GetSize() == 0 || pathB.GetSize() == 0)
            return;
        // Order the ends: at the first level where the paths part, the smaller order comes first.
        const INT_PTR n = std::min(pathA.GetSize(), pathB.GetSize());
        for (INT_PTR i = 0; i < n; ++i) {
            if (pathA[i] == pathB[i] && typesA[i] == typesB[i])
                continue;
            // After a swap, A is the end that comes first. Equal orders at the first differing
            // level leave the ends as they are.
            if (OrderOf(db, pathA[i], typesA[i]) > OrderOf(db, pathB[i], typesB[i])) {
                std::swap(idA, idB);
                std::swap(aIsPosition, bIsPosition);
                CArray<long> t;
                t.Copy(pathA);
                pathA.Copy(pathB);
                pathB.Copy(t);
                CStringArray tt;
                tt.Copy(typesA);
                typesA.Copy(typesB);
                typesB.Copy(tt);
            }
            break;
        }
        db->Execute(u"DELETE FROM tempGP", kExec);
        // The kind letter's character code is stored in TMP_GP and turned back into a one-letter
        // text when the rows are read.
        const long codeI = u'I';
        auto positionsOf = [&](long title) {
            return CString::Formatted(u"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Position.POS_ID as TMP_ID, %ld as "
                                      u"TMP_GP FROM Position WHERE POS_ST_ID = %ld and POS_OverPosition_ID <= 0",
                                      codeI, title);
        };
        const INT_PTR lastA = pathA.GetSize() - 1;
        const INT_PTR lastB = pathB.GetSize() - 1;
        // Two positions in the same title only need the positions ordered strictly between them.
        if (aIsPosition && bIsPosition && lastA == lastB && lastA > 0 && pathA[lastA - 1] == pathB[lastB - 1]) {
            const long a = OrderOf(db, idA, u"I");
            const long b = OrderOf(db, idB, u"I");
            db->Execute(positionsOf(pathA[lastA - 1]) +
                            CString::Formatted(u" and (POS_Order > %ld and POS_Order < %ld)", a, b),
                        kExec);
        } else {
            // Otherwise, the positions after A in A's title and the positions before B in B's
            // title are collected, and the structure levels are handled below.
            if (aIsPosition && lastA > 0)
                db->Execute(positionsOf(pathA[lastA - 1]) +
                                CString::Formatted(u" and POS_Order > %ld", OrderOf(db, idA, u"I")),
                            kExec);
            if (bIsPosition && lastB > 0)
                db->Execute(positionsOf(pathB[lastB - 1]) +
                                CString::Formatted(u" and POS_Order < %ld", OrderOf(db, idB, u"I")),
                            kExec);
            // The structure levels, from the deepest up: the root (0) stands in front of both paths.
            std::vector<long> a{0};
            std::vector<long> b{0};
            std::vector<CString> ta{u"P"};
            std::vector<CString> tb{u"P"};
            // A position's own entry is dropped, so a and b end at its title. A path of a
            // structure node keeps every entry.
            for (INT_PTR i = 0; i <= lastA - (aIsPosition ? 1 : 0); ++i) {
                a.push_back(pathA[i]);
                ta.push_back(typesA[i]);
            }
            for (INT_PTR i = 0; i <= lastB - (bIsPosition ? 1 : 0); ++i) {
                b.push_back(pathB[i]);
                tb.push_back(typesB[i]);
            }
            std::size_t ia = a.size() - 1;
            std::size_t ib = b.size() - 1;
            const char16_t* siblings = u"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Structure.ST_ID as TMP_ID, %ld as "
                                       u"TMP_GP FROM Structure WHERE ST_Parent = %ld and ";
            // Ends of different depths climb separately until both stand at the same depth.
            while (ia > 0 && ib > 0) {
                const long nodeA = a[ia];
                const long nodeB = b[ib];
                const long parentA = a[ia - 1];
                const long parentB = b[ib - 1];
                // Siblings are inserted as whole nodes, tagged with the kind of the end node at
                // that level, not expanded into their positions. For example, A [0,L5,G7,T9] and B
                // [0,L5,G8,T12] give the titles after T9 under G7, then the titles before T12
                // under G8, then the groups between G7 and G8 under L5.
                if (ia == ib && parentA == parentB) {
                    if (nodeA != nodeB)
                        db->Execute(CString::Formatted(siblings, static_cast<long>(ta[ia][0]), parentA) +
                                        CString::Formatted(u"(ST_Order > %ld and ST_Order < %ld)",
                                                           OrderOf(db, nodeA, ta[ia]), OrderOf(db, nodeB, tb[ib])),
                                    kExec);
                    break;
                }
                // At equal depth both ends climb in the same step: after A's decrement, ib equals
                // ia + 1. A deeper A climbs alone until the depths match, and a deeper B does the
                // same through the first test below.
                if (ia >= ib) {
                    db->Execute(CString::Formatted(siblings, static_cast<long>(ta[ia][0]), parentA) +
                                    CString::Formatted(u"ST_Order > %ld", OrderOf(db, nodeA, ta[ia])),
                                kExec);
                    --ia;
                }
                if (ib > ia || (ib == ia + 1)) {
                    db->Execute(CString::Formatted(siblings, static_cast<long>(tb[ib][0]), parentB) +
                                    CString::Formatted(u"ST_Order < %ld", OrderOf(db, nodeB, tb[ib])),
                                kExec);
                    --ib;
                }
            }
        }
        // The rows are read without ORDER BY.
        CDaoRecordset rs(db);
        rs.Open(dbOpenSnapshot, u"SELECT * FROM tempGP", dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ids.Add(LvVarLong(rs.GetFieldValue(u"TMP_ID")));
            types.Add(CString(static_cast<char16_t>(LvVarLong(rs.GetFieldValue(u"TMP_GP")))));
        }
        rs.Close();
    });
}

void CPMStructure::GetOrderPath(CDaoDatabase* db, long nodeId, CStringArray& path)
{
    // Builds the ST_Order values from the root down as text. For example, T9 with order 3 under G7
    // with order 2 under L5 with order 1 gives {"1","2","3"}. A missing node, an id of 0 or below,
    // or the 64-level guard ends the walk.
    path.RemoveAll();
    int guard = 0;
    while (nodeId > 0 && ++guard <= 64) {
        const COleVariant order = DaoLookup(db, u"ST_Order", u"Structure", u"ST_ID = " + Id(nodeId));
        if (LvVarIsNull(order))
            break;
        path.InsertAt(0, Id(LvVarLong(order)));
        nodeId = LvVarLong(DaoLookup(db, u"ST_Parent", u"Structure", u"ST_ID = " + Id(nodeId)));
    }
}

namespace {

bool IsMainPosition(CDaoRecordset* positions)
{
    const CString action = LvVarText(positions->GetFieldValue(u"POS_Action"));
    // An empty action counts as a main position. An X action, or an over-position id of 1 or more,
    // does not.
    return (action.IsEmpty() || action[0] != u'X') && LvVarLong(positions->GetFieldValue(u"POS_OverPosition_ID")) < 1;
}

} // namespace

CString CPMStructure::MainNumberAtOrBefore(CDaoRecordset* positions)
{
    // The current row is checked first, then the walk goes backwards. When no main position is
    // found, the result is empty and the recordset is left at BOF.
    for (; !positions->IsBOF(); positions->MovePrev())
        if (IsMainPosition(positions))
            return LvVarText(positions->GetFieldValue(u"POS_Position"));
    return CString();
}

int CPMStructure::RenumberPositions(CDaoRecordset* positions, int step)
{
    // Needs an open recordset on a current row and a step of at least 1; otherwise nothing is
    // written and 0 is returned.
    if (step < 1 || !positions || !positions->IsOpen() || positions->IsEOF() || positions->IsBOF())
        return 0;
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        const COleVariant mark = positions->GetBookmark();
        // The number to continue from is taken from the rows before the current one, never from
        // the current row itself.
        positions->MovePrev();
        CString previous = MainNumberAtOrBefore(positions);
        positions->SetBookmark(mark);
        int count = 0;
        for (; !positions->IsEOF(); positions->MoveNext()) {
            if (!IsMainPosition(positions))
                continue;
            // For example, a previous number of "1.10" with step 10 makes the next main positions
            // "1.20" and "1.30". With no previous number the first becomes "10" for step 10 or "1"
            // for step 1. Rows that are not main positions keep their numbers.
            previous = IncrementTrailingNumber(previous, step);
            positions->Edit();
            // Stored numbers are cut to 20 characters, but the next increment still builds on the
            // full text.
            positions->SetFieldValue(u"POS_Position", COleVariant(previous.Left(20)));
            positions->Update();
            ++count;
        }
        // The recordset is returned to the row where renumbering began; the result is the number
        // of rows written.
        positions->SetBookmark(mark);
        return count;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Tenderers and positions

long CPMStructure::DeleteTenderer(CDaoDatabase* db, long tendererId)
{
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> long {
        // Returns the tenderer to show next: the one after the deleted tenderer by TD_Name,
        // otherwise the one before it, or -1 when no other tenderer remains.
        long next = -1;
        {
            CDaoRecordset rs(db);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Tenderer ORDER BY TD_Name", 0);
            CString find;
            find.Format(u"TD_ID = %ld", tendererId);
            // An unknown tenderer returns -1 and nothing is deleted.
            if (rs.IsEOF() || !rs.FindFirst(find)) {
                rs.Close();
                return -1;
            }
            rs.MoveNext();
            if (!rs.IsEOF()) {
                next = LvVarLong(rs.GetFieldValue(u"TD_ID"), -1);
            } else {
                rs.MovePrev(); // back on the deleted one
                rs.MovePrev();
                if (!rs.IsBOF())
                    next = LvVarLong(rs.GetFieldValue(u"TD_ID"), -1);
            }
            rs.Close();
        }
        CString sql;
        // The tenderer's own row goes first, then its rebates, its sum rows and its offers.
        for (const char16_t* stmt :
             {u"DELETE FROM Tenderer WHERE TD_ID = %ld", u"DELETE FROM Rebate WHERE RB_TD_ID = %ld",
              u"DELETE FROM TendererStructure WHERE TS_TD_ID = %ld", u"DELETE FROM Offer WHERE OF_TD_ID = %ld"}) {
            sql.Format(stmt, tendererId);
            db->Execute(sql, kExec);
        }
        return next;
    });
}

void CPMStructure::DeleteTrailingEmptyPositions(CDaoDatabase* db, CDaoRecordset* list)
{
    LvReported(LV_SRC_STRUCTURE, __LINE__, [&] {
        // A closed or empty list, or a null pointer, is left as it is.
        if (!list || !list->IsOpen() || (list->IsBOF() && list->IsEOF()))
            return;
        // Works back from the last row, deleting each empty row together with its offers. The
        // first row with any content ends the call, so only a run of empty rows at the end of the
        // list's order is removed.
        list->MoveLast();
        while (!list->IsBOF()) {
            // Every column a user can fill in: a row that holds anything typed is kept.
            for (const char16_t* name : {u"POS_Quantity", u"POS_EP", u"POS_GP", u"POS_ListEP"})
                if (!IsZeroOrNull(list->GetFieldValue(name)))
                    return;
            for (const char16_t* name : {u"POS_Action", u"POS_Unit", u"POS_Description", u"POS_CostType",
                                         u"POS_Producer", u"POS_ItemNo", u"POS_CalcField"})
                if (!IsEmptyText(list->GetFieldValue(name)))
                    return;
            const long id = LvVarLong(list->GetFieldValue(u"POS_ID"));
            list->Delete();
            CString sql;
            sql.Format(u"DELETE FROM Offer WHERE OF_POS_ID = %ld", id);
            db->Execute(sql, kExec);
            // After Delete, MovePrev reaches the row before the deleted one. Once it passes the
            // first row, IsBOF ends the loop.
            list->MovePrev();
        }
    });
}
