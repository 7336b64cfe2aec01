// The LV persistence manager's structure tree: the rows of the context tree, creating, deleting and moving nodes,
// adding a structure level, the names of the current path, pasting and exporting subtrees, progress totals and
// the sum rows of the output view.
#include <map>
#include <memory>
#include <vector>

#include "afx/CArchive.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/LvStructure.h"
#include "exchange/model/PsTenderer.h"
#include "framework/GpDocument.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

bool DbOpen(CDaoDatabase* db)
{
    // A null database counts as closed.
    return db && db->IsOpen();
}

// The context path of a structure node: ("P", "0"), then the nodes from the top.
CGpContext NodeCtx(CDaoDatabase* db, long nodeId)
{
    CArray<long> ids;
    CStringArray types;
    // GetNodePath fills the ids and types. The project pair is put before them, so a node 17 of
    // type T under node 5 of type G gives names P, G, T and ids 0, 5, 17.
    CPMStructure::GetNodePath(db, nodeId, 0, &ids, nullptr, &types);
    CStringArray names;
    CStringArray idTexts;
    names.Add(u"P");
    idTexts.Add(u"0");
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        names.Add(types[i]);
        idTexts.Add(CString::Formatted(u"%ld", ids[i]));
    }
    CGpContext ctx;
    ctx.ChangeCtx(names, idTexts);
    return ctx;
}

// Whether a sibling under parent already carries the name, compared as the database compares texts. The name
// never enters SQL.
bool SiblingHasName(CDaoDatabase* db, long parentId, const CString& name)
{
    CDaoRecordset rs(db);
    rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT ST_Name FROM Structure WHERE ST_Parent = %ld", parentId),
            dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The name is compared in code with LvSameText, one sibling row at a time. The first match
        // closes the recordset and answers true.
        if (LvSameText(LvVarText(rs.GetFieldValue(u"ST_Name")), name)) {
            rs.Close();
            return true;
        }
    }
    rs.Close();
    return false;
}

} // namespace

void CLVPersistanceManager::WireMembers()
{
    // The calculator and the structure member each get a raw pointer to the other, taken from the
    // pointers this manager holds.
    m_pCalculator->SetStructure(m_pStructure.get());
    m_pStructure->SetCalculator(m_pCalculator.get());
    // The offer input flags are read through a callback on each call, so the calculator always
    // sees the current m_lPsInputFlags.
    m_pCalculator->SetOfferInputFlagSource([this] { return m_lPsInputFlags; });
}

void CLVPersistanceManager::NotifyViews(const CGpContext& ctx, int changeType)
{
    // Without a document nothing is sent. The hint is a copy of ctx, so the caller's context keeps
    // its own change type.
    if (!m_pDocument)
        return;
    CGpContext hint(ctx);
    hint.m_nChangeType = changeType;
    m_pDocument->NotifyViews(&hint);
}

// ---------------------------------------------------------------------------------------------------------------
// Tree rows

int CLVPersistanceManager::TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx)
{
    if (!DbOpen(m_pDatabase))
        return 0;
    rows.RemoveAll();
    // A context whose first name is not "P" is a tenderer's tree.
    const bool tendererMode = ctx.m_Names.GetSize() > 0 && ctx.m_Names[0] != u"P";
    // m_nChangedNameLevel -1 asks for the single root row. 0 asks for the top nodes. Any other
    // level asks for the children of the context's top id.
    const int changed = ctx.m_nChangedNameLevel;
    bool rootAsked = false;
    bool tendererGone = false;
    const int ok = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        CString sql;
        if (changed == -1) {
            rootAsked = true;
            // The root row's child count is the number of top-level structure nodes, in both
            // trees.
            const long top = DaoCount(m_pDatabase, u"*", u"Structure", u"ST_Parent = 0");
            if (!tendererMode) {
                sql.Format(u"SELECT %ld as ID, %ld as Children, %s as Name, '%s' as Type, 0 as Error, 1 as treeOrder "
                           u"FROM Project",
                           0L, top, u"PRJ_Name", u"P");
            } else {
                const long tenderer = GetCurrentTendererID();
                // With no current tenderer, one placeholder row of kind "O" with id -1 is given
                // and no query runs.
                if (tenderer == -1) {
                    CzanTreeVar row;
                    row.m_strKind = u"O";
                    row.m_varID = COleVariant(-1L);
                    rows.Add(row);
                    return 1;
                }
                sql.Format(u"SELECT %ld as ID, %ld as Children, %s as Name, '%s' as Type, 0 as Error, 1 as treeOrder "
                           u"FROM Tenderer WHERE TD_ID = %ld",
                           tenderer, top, u"TD_Name", u"O", tenderer);
            }
        } else {
            const long parent = changed == 0 ? 0 : LvTextToLong(ctx.GetTopCtxID(1));
            if (!tendererMode)
                sql.Format(u"SELECT ST_ID as ID, ST_Name as Name, ST_Type as Type, ST_Children as Children, ST_Error "
                           u"as Error, ST_Order as treeOrder FROM Structure WHERE ST_Parent = %ld ORDER BY ST_Order",
                           parent);
            else
                sql.Format(u"SELECT ST_ID as ID, ST_Name as Name, ST_Type as Type, ST_Children as Children, TS_Error "
                           u"as Error, ST_Order as treeOrder FROM TendererStructure INNER JOIN Structure ON "
                           u"TendererStructure.TS_ST_ID = Structure.ST_ID WHERE ST_Parent = %ld AND TS_TD_ID = %ld "
                           u"ORDER BY ST_Order",
                           parent, LvTextToLong(ctx.m_IDs[0]));
        }
        // Rows are editable only in the LV's own tree and only while it is not locked. The row
        // images follow from that.
        const int editable = !tendererMode && !IsLvLocked() ? 1 : 0;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CzanTreeVar row;
            row.m_varID = COleVariant(LvVarLong(rs.GetFieldValue(u"ID")));
            row.m_strText = LvVarText(rs.GetFieldValue(u"Name"));
            row.m_strKind = LvVarText(rs.GetFieldValue(u"Type"));
            row.m_nData[LV_TREE_CHILDREN] = static_cast<int>(LvVarLong(rs.GetFieldValue(u"Children")));
            row.m_nData[LV_TREE_ORDER] = static_cast<int>(LvVarLong(rs.GetFieldValue(u"treeOrder")));
            row.m_nData[LV_TREE_ERROR] = LvVarBool(rs.GetFieldValue(u"Error")) ? 1 : 0;
            CPMStructure::SetTreeRowImages(row, rs, u"Type", editable);
            rows.Add(row);
        }
        rs.Close();
        // Only an empty root query in a tenderer tree means the project names a tenderer that is
        // gone. An empty child list is normal.
        tendererGone = rootAsked && tendererMode && rows.GetSize() == 0;
        return 1;
    });
    if (tendererGone) {
        // The project names a tenderer that is gone: the reference is cleared like any other edit, inside the
        // document's transaction, and the user decides when to save.
        CzanTreeVar row;
        row.m_strKind = u"O";
        row.m_varID = COleVariant(-1L);
        rows.Add(row);
        LvReported(LV_SRC_PM, __LINE__, [&] { ExecuteSql(u"UPDATE Project SET PRJ_TD_ID = NULL"); });
        ++m_nCommitted;
        SetModified(1);
    }
    // ok is the result of the read. The clearing of a gone tenderer does not change it.
    return ok;
}

CzanTreeVar CLVPersistanceManager::TreeDataInsert(CGpContext& ctx)
{
    // m_nNodeCreated tells whether this call made a node. Every early return gives the previous
    // m_InsertRow unchanged, so callers check the flag, not the row.
    m_nNodeCreated = 0;
    if (IsLvLocked() || !DbOpen(m_pDatabase))
        return m_InsertRow;
    const int depth = ctx.GetDepth(1);
    const int level = depth > 0 ? CPMStructure::LevelFromCtxName(ctx.GetTopCtxName(1)) : -1;
    // Only levels 1 to 3 (types L, G and T) can be created, and only with a parent in the context.
    // A depth below 2 has no parent id.
    if (level < 1 || level > 3 || depth < 2)
        return m_InsertRow;
    const char16_t* const types[] = {u"", u"L", u"G", u"T"};
    const char16_t* const prompts[] = {u"", u"Neues Los eingeben", u"Neues Gewerk eingeben", u"Neuen Titel eingeben"};
    const CString type(types[level]);
    // The parent is the id one place above the top of the context.
    const long parent = LvTextToLong(ctx.m_IDs[depth - 2]);

    CPromptRequest request;
    request.kind = PromptKind::Custom;
    request.strId = u"CLVNewNode";
    request.strCaption = LvTranslate(prompts[level]);
    CString parentName;
    // Only a title in a structure that has levels above titles gets the parent's name for the
    // dialog.
    if (level == 3 && GetStructureDepth() > 0 && parent > 0)
        parentName = LvVarText(Lookup(u"ST_Name", u"Structure", CString::Formatted(u"ST_ID = %ld", parent)));
    // The dialog's payload: the prompt, the recently used names file and the parent's name, one per line.
    request.strText = request.strCaption + u"\n" + m_strRecentNamesFile + u"\n" + parentName;
    const CPromptAnswer answer = CPromptService::Instance().Ask(request);
    const CString name = answer.strPath;
    // Cancel or an empty name creates nothing.
    if (answer.nResult != IDOK || name.IsEmpty())
        return m_InsertRow;
    // A clash counts only among siblings under the same parent, compared as SiblingHasName
    // compares.
    const bool clash = LvReported(LV_SRC_PM, __LINE__, [&] { return SiblingHasName(m_pDatabase, parent, name); });
    if (clash) {
        CString text;
        text.Format(LvTranslate(u"Die Bezeichnung '%s' ist schon vergeben.\nBitte wählen Sie eine andere "
                                u"Bezeichnung."),
                    name);
        PromptMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return m_InsertRow;
    }
    CzanTreeVar row = m_pStructure->InsertStructureNode(m_pDatabase, parent, type, name);
    if (row.m_nData[LV_TREE_DONE] != 1)
        return m_InsertRow;
    m_InsertRow = row;
    m_nNodeCreated = 1;
    // The parent's child count is recounted after the insert. Then views are told about a context
    // that has entered the new node, with its type and id.
    CPMStructure::RecountChildren(m_pDatabase, parent);
    ++m_nCommitted;
    SetModified(1);
    CGpContext entered(ctx);
    entered.CtxEnter(type, CString::Formatted(u"%ld", LvVarLong(row.m_varID)));
    NotifyViews(entered, CGpContext::ctModified);
    return m_InsertRow;
}

int CLVPersistanceManager::TreeDataDelete(CGpContext& ctx)
{
    if (IsLvLocked() || !DbOpen(m_pDatabase))
        return 0;
    const long node = LvTextToLong(ctx.GetTopCtxID(1));
    // Id 0 (the project) and -1 (the placeholder row) cannot be deleted.
    if (node == 0 || node == -1)
        return 0;
    CString type;
    CString name;
    long parent = 0;
    long order = 0;
    const bool found = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(
            dbOpenSnapshot,
            CString::Formatted(u"SELECT ST_Type, ST_Name, ST_Parent, ST_Order FROM Structure WHERE ST_ID = %ld", node),
            dbForwardOnly);
        if (rs.IsEOF())
            return false;
        type = LvVarText(rs.GetFieldValue(u"ST_Type"));
        name = LvVarText(rs.GetFieldValue(u"ST_Name"));
        parent = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
        order = LvVarLong(rs.GetFieldValue(u"ST_Order"));
        rs.Close();
        return true;
    });
    if (!found)
        return 0;
    // The question names what goes with the node: a Los takes its Gewerke and Titel, a Gewerk its
    // Titel, and any other type is asked as a Titel.
    const char16_t* question = u"Wollen Sie wirklich den Titel '%s' löschen?";
    if (type == u"L")
        question = u"Wollen Sie wirklich das Los '%s' mit allen Gewerken und Titeln löschen?";
    else if (type == u"G")
        question = u"Wollen Sie wirklich das Gewerk '%s' mit allen Titeln löschen?";
    CString text;
    text.Format(LvTranslate(question), name);
    // Only Yes deletes. No and Cancel both give 0.
    if (PromptMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return 0;

    // The delete, the renumbering and all recalculations run in one transaction. A failure in any
    // of them rolls all of it back.
    BeginTrans();
    if (!m_pStructure->DeleteStructureNode(m_pDatabase, node, type)) {
        RollbackTrans();
        return 0;
    }
    const bool done = LvReported(LV_SRC_PM, __LINE__, [&] {
        // Siblings behind the deleted node move up one, so the orders stay 1..n: deleting order 2
        // of 1, 2, 3 turns 3 into 2.
        ExecuteSql(CString::Formatted(
            u"UPDATE Structure SET ST_Order = ST_Order-1 WHERE ST_Parent = %ld AND ST_Order > %ld", parent, order));
        CPMStructure::RecountChildren(m_pDatabase, parent);
        // Under a real parent, the path to the parent is marked to be summed again, in the LV and
        // for the tenderers, and the parent's dependents are recalculated. Under the project only
        // the orders and child count change.
        if (parent != 0) {
            const CGpContext path = NodeCtx(m_pDatabase, parent);
            CPMStructure::SetStructureFlag(path, m_pDatabase, u"ST_MustCalcSum", 1);
            CPMStructure::SetTendererStructureFlag(path, m_pDatabase, u"TS_MustCalcSum", 1);
            m_pStructure->RecalcStructureDependents(m_pDatabase, parent);
        }
        // All tenderer ids are read first, then each tenderer is recalculated in turn.
        std::vector<long> tenderers;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT TD_ID FROM Tenderer", dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            tenderers.push_back(LvVarLong(rs.GetFieldValue(u"TD_ID")));
        rs.Close();
        for (long tenderer : tenderers)
            m_pCalculator->CalcTenderer(m_pDatabase, tenderer, 0, 1);
        return true;
    });
    if (!done) {
        RollbackTrans();
        return 0;
    }
    // Only after the commit are the position list recordset dropped, the views told quietly and
    // the change counted.
    CommitTrans();
    DeleteRecordset(m_pListSet);
    NotifyViews(ctx, CGpContext::ctQuiet);
    ++m_nCommitted;
    SetModified(1);
    return 1;
}

void CLVPersistanceManager::OnCtxChange()
{
    const CGpContext& ctx = m_Ctx;
    // Only change types 0, 1 and 8 refresh the names. An address context ("adr" at level 1) never
    // does.
    if (ctx.m_nChangeType != 0 && ctx.m_nChangeType != 1 && ctx.m_nChangeType != 8)
        return;
    if (ctx.m_Names.GetSize() > 1 && ctx.m_Names[1] == u"adr")
        return;
    // A level whose id changed under the same name (another Los) needs its name as much as a new level does.
    int changed = ctx.m_nChangedNameLevel;
    // The lower of the changed name level and the changed id level wins. With names changed from 3
    // and ids from 2, names are read again from level 2 on.
    if (ctx.m_nChangedIDLevel >= 0 && (changed < 0 || ctx.m_nChangedIDLevel < changed))
        changed = ctx.m_nChangedIDLevel;
    if (changed < 0 || !DbOpen(m_pDatabase))
        return;
    const int depth = static_cast<int>(ctx.m_Names.GetSize());
    LvReported(LV_SRC_PM, __LINE__, [&] {
        // Levels past the context's depth, or at an item ("I"), are cleared. Level 0 takes the
        // project name, other levels the node's ST_Name through the Structure cache. An id of -1
        // leaves that level's name as it was.
        for (int i = changed; i < m_CtxNames.GetCount(); ++i) {
            if (i >= depth || ctx.m_Names[i] == u"I") {
                m_CtxNames.ClearValue(i);
                continue;
            }
            if (i == 0) {
                m_CtxNames.SetValue(0, LvVarText(Lookup(u"PRJ_Name", u"Project", CString())));
                continue;
            }
            const long id = LvTextToLong(ctx.m_IDs[i]);
            if (id == -1)
                continue;
            m_CtxNames.SetValue(i, LvVarText(LookupStructure(id, u"ST_Name")));
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Structure operations

void CLVPersistanceManager::AddStructureLevel(int depth)
{
    if (!DbOpen(m_pDatabase))
        return;
    // addLevel puts a new unnamed node of the given type above all top nodes. The node is first
    // inserted under the project, and the first UPDATE then moves every top node, the new one
    // included, under it. The second UPDATE puts the new node back at parent 0, so it is the only
    // top node, with order 1 and its children counted.
    auto addLevel = [&](const char16_t* type, long clear, long set) -> bool {
        const CzanTreeVar row =
            m_pStructure->InsertStructureNode(m_pDatabase, 0, CString(type), LvTranslate(u"<unbenannt>"));
        if (row.m_nData[LV_TREE_DONE] != 1)
            return false;
        const long id = LvVarLong(row.m_varID);
        // The flag word changes in memory before the statements and is then written whole,
        // followed by a sum of the marked structure.
        m_lProjectFlags = (m_lProjectFlags & ~clear) | set;
        return LvReported(LV_SRC_PM, __LINE__, [&] {
            ExecuteSql(CString::Formatted(u"UPDATE Structure SET ST_Parent = %ld WHERE ST_Parent = %ld", id, 0L));
            ExecuteSql(CString::Formatted(u"UPDATE Structure SET ST_Parent = %ld WHERE ST_ID = %ld", 0L, id));
            const long children = DaoCount(m_pDatabase, u"*", u"Structure", CString::Formatted(u"ST_Parent = %ld", id));
            ExecuteSql(CString::Formatted(
                u"UPDATE Structure SET ST_Children = %ld, ST_Order = 1, ST_MustCalcSum = True WHERE ST_ID = %ld",
                children, id));
            ExecuteSql(CString::Formatted(u"UPDATE Project SET PRJ_Flags = %ld", m_lProjectFlags));
            m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 0, 1);
            return true;
        });
    };
    // Each step runs only while depth is above the current structure depth. A structure with no
    // levels first gets a G level, then an L level on top if depth still asks for more.
    if (depth > GetStructureDepth() && GetStructureDepth() == 0) {
        if (!addLevel(u"G", LV_PF_LOS_GEWERK | LV_PF_DEFAULT, LV_PF_GEWERK))
            return;
    }
    if (depth > GetStructureDepth()) {
        if (!addLevel(u"L", LV_PF_GEWERK | LV_PF_DEFAULT, LV_PF_LOS_GEWERK))
            return;
    }
    // The context names are rebuilt for the new depth and the trees reloaded, since
    // CtxDepthToLevel and IsParentLevel both read the depth.
    m_CtxNames.Build(GetStructureDepth());
    SetModified(1);
    LvShell().ReloadTrees();
}

int CLVPersistanceManager::MoveStructureNode(const CGpContext& ctx, long targetId)
{
    if (!DbOpen(m_pDatabase) || IsLvLocked())
        return 0;
    const long source = LvTextToLong(ctx.GetTopCtxID(1));
    // Ids at or below 0, and a move onto the node itself, do nothing.
    if (source <= 0 || source == targetId)
        return 0;
    const int moved = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        const COleVariant sourceParent = Lookup(u"ST_Parent", u"Structure", CString::Formatted(u"ST_ID = %ld", source));
        const COleVariant targetParent =
            Lookup(u"ST_Parent", u"Structure", CString::Formatted(u"ST_ID = %ld", targetId));
        // Both nodes must exist.
        if (LvVarIsNull(sourceParent) || LvVarIsNull(targetParent))
            return 0;
        // Only siblings trade places: a move under another parent would leave both orders with holes.
        if (LvVarLong(sourceParent) != LvVarLong(targetParent))
            return 0;
        const long p = LvVarLong(targetParent);
        const long s = LvVarLong(Lookup(u"ST_Order", u"Structure", CString::Formatted(u"ST_ID = %ld", source)));
        const long t = LvVarLong(Lookup(u"ST_Order", u"Structure", CString::Formatted(u"ST_ID = %ld", targetId)));
        // The nodes between the two places shift one toward the gap the source leaves, then the
        // source takes the target's order. Moving order 2 onto 5 makes 3, 4, 5 into 2, 3, 4 and
        // the source 5. Moving 5 onto 2 makes 2, 3, 4 into 3, 4, 5 and the source 2.
        if (s <= t)
            ExecuteSql(CString::Formatted(u"UPDATE Structure SET ST_Order = ST_Order-1 WHERE ST_Parent = %ld AND "
                                          u"ST_Order > %ld AND ST_Order <= %ld",
                                          p, s, t));
        else
            ExecuteSql(CString::Formatted(u"UPDATE Structure SET ST_Order = ST_Order+1 WHERE ST_Parent = %ld AND "
                                          u"ST_Order >= %ld AND ST_Order < %ld",
                                          p, t, s));
        ExecuteSql(CString::Formatted(u"UPDATE Structure SET ST_Order = %ld WHERE ST_ID = %ld", t, source));
        // The new order and the id are kept as text, for the shell's StructureNodeMoved after the
        // views were told.
        m_strMovedOrder.Format(u"%ld", t);
        m_strMovedId.Format(u"%ld", source);
        return 1;
    });
    if (!moved)
        return 0;
    ++m_nCommitted;
    SetModified(1);
    CGpContext parentCtx(ctx);
    parentCtx.Rem();
    // Views are told about the parent's context, since the order of its children changed.
    NotifyViews(parentCtx, 9);
    LvShell().StructureNodeMoved(m_strMovedOrder, m_strMovedId);
    return 1;
}

void CLVPersistanceManager::MakeCopyName(CString& name, long parentId)
{
    LvReported(LV_SRC_PM, __LINE__, [&] {
        std::vector<CString> siblings;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT ST_Name FROM Structure WHERE ST_Parent = %ld", parentId),
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            siblings.push_back(LvVarText(rs.GetFieldValue(u"ST_Name")));
        rs.Close();
        auto taken = [&](const CString& candidate) {
            for (const CString& s : siblings)
                if (LvSameText(s, candidate))
                    return true;
            return false;
        };
        // A name that no sibling has is kept. Otherwise "Kopie von" and then numbered forms are
        // tried until one is free: with "A" and "Kopie von A" taken, the result is "Kopie (2) von
        // A".
        const CString original = name;
        CString candidate = original;
        for (int n = 1; taken(candidate); ++n) {
            if (n == 1)
                candidate.Format(LvTranslate(u"Kopie von %s"), original);
            else
                candidate.Format(LvTranslate(u"Kopie (%d) von %s"), n, original);
        }
        name = candidate;
    });
}

void CLVPersistanceManager::OnExchangePositionInserted(CDaoRecordset& position)
{
    // The position's dependencies are updated before its sums are calculated.
    UpdatePositionDependencies(position, 1);
    int zero = 0;
    m_pCalculator->CalcPositionSums(&position, zero, 1);
}

void CLVPersistanceManager::OnExchangeOwnPositionInserted(CDaoRecordset& position, long title, double total)
{
    // A recordset that is closed, or not on a row, is left alone.
    if (!position.IsOpen() || position.IsEOF() || position.IsBOF())
        return;
    // Its Dependency rows go as UpdatePositionDependencies removes them from a position without references; the
    // reference error mark written with it is the one that check leaves then, and is set only when it failed.
    const long id = LvVarLong(position.GetFieldValue(u"POS_ID"));
    LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        if (m_pStructure->RemoveDependencies(m_pDatabase, id))
            return 1;
        position.Edit();
        // When removing the dependencies fails, the position's POS_DepError is set to true (-1 as
        // VT_BOOL) through the same recordset.
        position.SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(-1), VT_BOOL));
        position.Update();
        return 0;
    });
    // The calculator gets the position's title and total whether or not the removal succeeded.
    m_pCalculator->OwnPositionWritten(position, id, title, total);
}

int CLVPersistanceManager::InsertStructureData(const CLvStructure& node, const CGpContext& target)
{
    if (!DbOpen(m_pDatabase) || IsLvLocked())
        return 0;
    const int pastedLevel = node.Level;
    const int targetLevel = CLvStructure::Type2Level(target.GetTopCtxName(1));
    const long targetId = LvTextToLong(target.GetTopCtxID(1));
    long parent = 0;
    long order = 1;
    const int placed = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        // Pasting onto a node of the same level puts the copy in its place. The target and all
        // later siblings move down one, and the copy takes the target's order.
        if (pastedLevel == targetLevel && targetLevel >= 1) {
            const COleVariant p = Lookup(u"ST_Parent", u"Structure", CString::Formatted(u"ST_ID = %ld", targetId));
            if (LvVarIsNull(p))
                return 0;
            parent = LvVarLong(p);
            order = LvVarLong(Lookup(u"ST_Order", u"Structure", CString::Formatted(u"ST_ID = %ld", targetId)));
            ExecuteSql(CString::Formatted(
                u"UPDATE Structure SET ST_Order = ST_Order+1 WHERE ST_Parent = %ld AND ST_Order >= %ld", parent,
                order));
            return 1;
        }
        // Pasting onto the project or a node of the level just above appends the copy as the last
        // child, one after the highest order: with a highest order of 4 the copy gets 5.
        if (targetLevel >= 0 && IsParentLevel(targetLevel, pastedLevel)) {
            parent = targetLevel == 0 ? 0 : targetId;
            order = LvVarLong(DaoMax(m_pDatabase, u"ST_Order", u"Structure",
                                     CString::Formatted(u"ST_Parent = %ld", parent))) +
                    1;
            return 1;
        }
        // Any other pair of levels is refused, and nothing has been written.
        return 0;
    });
    if (!placed)
        return 0;
    // The copy, not the given node, gets the new order and a name that is free among its new
    // siblings.
    CLvStructure copy(node);
    copy.Order = order;
    MakeCopyName(copy.Name, parent);
    // BeginInsert gets the copy's data count and two callbacks, one for each inserted position and
    // one for each own position. EndInsert runs after the insert whatever it returned.
    m_pStructure->BeginInsert(
        m_pDatabase, copy.GetDataCount(), 0, [this](CDaoRecordset& position) { OnExchangePositionInserted(position); },
        [this](CDaoRecordset& position, long title, double total) {
                        OnExchangeOwnPositionInserted(position, title, total);
                    });
    const CzanTreeVar row = m_pStructure->InsertExchangeStructure(copy, parent, 1);
    m_pStructure->EndInsert();
    const long id = LvVarLong(row.m_varID);
    // The returned row's id tells whether anything was written before a refusal.
    if (row.m_nData[LV_TREE_DONE] != 1) {
        // What was written before the refusal stays; its child counts follow what is really there.
        if (id > 0) {
            CPMStructure::RecountChildren(m_pDatabase, -1);
            ++m_nCommitted;
            SetModified(1);
        }
        return 0;
    }
    // On success only the parent's child count is recounted. The new node's path is marked to be
    // summed in the LV and for every tenderer, and its dependents are recalculated.
    CPMStructure::RecountChildren(m_pDatabase, parent);
    const CGpContext path = NodeCtx(m_pDatabase, id);
    CPMStructure::SetStructureFlag(path, m_pDatabase, u"ST_MustCalcSum", 1);
    CPMStructure::SetTendererStructureFlag(path, m_pDatabase, u"TS_MustCalcSum", 1);
    m_pStructure->RecalcStructureDependents(m_pDatabase, id);
    ++m_nCommitted;
    SetModified(1);
    NotifyViews(target, CGpContext::ctRefresh);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Progress totals

int CLVPersistanceManager::CountStructureItems()
{
    if (!DbOpen(m_pDatabase) || IsStructureEmpty())
        return 0;
    // One grouped query gives each node's parent, type and counts of child nodes and of positions
    // that are not marked "X".
    struct Node
    {
        long parent = 0;
        CString type;
        long strCount = 0;
        long posCount = 0;
    };
    std::map<long, Node> nodes;
    std::map<long, std::vector<long>> children; // in the query's order
    const int read = LvReported(LV_SRC_PM, __LINE__, [&] {
        // Text positions are left out in the join itself: a filter after the join would drop a title that holds
        // only text positions, and with it the weights of its siblings.
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot,
                u"SELECT Structure.ST_ID, Structure.ST_Parent, Structure.ST_Type, Structure.ST_Order, "
                u"COUNT(Structure_1.ST_ID) AS StrCount, COUNT(Position.POS_ID) AS PosCount FROM (Structure LEFT JOIN "
                u"Structure AS Structure_1 ON Structure.ST_ID = Structure_1.ST_Parent) LEFT JOIN [Position] ON "
                u"(Structure.ST_ID = Position.POS_ST_ID AND (Position.POS_Action <> 'X' OR Position.POS_Action Is "
                u"Null)) GROUP BY Structure.ST_ID, Structure.ST_Parent, Structure.ST_Type, Structure.ST_Order ORDER "
                u"BY Structure.ST_Order",
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const long id = LvVarLong(rs.GetFieldValue(u"ST_ID"));
            Node& n = nodes[id];
            n.parent = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
            n.type = LvVarText(rs.GetFieldValue(u"ST_Type"));
            n.strCount = LvVarLong(rs.GetFieldValue(u"StrCount"));
            n.posCount = LvVarLong(rs.GetFieldValue(u"PosCount"));
            // A node listed as its own parent is left out of children, so the walk cannot loop on
            // it.
            if (n.parent != id)
                children[n.parent].push_back(id);
        }
        rs.Close();
        return 1;
    });
    if (!read)
        return 0;
    // A subtree weighs by place. A title counts its positions times k, its place among its
    // siblings. Other nodes count their children times k and add each child's weight at that
    // child's place. A Los that is top node 1 and holds one title with 3 positions gives 1 (top
    // count) + 1×1 + 3×1 = 5.
    std::function<long(long, long, int)> subtree = [&](long id, long k, int guard) -> long {
        const Node& n = nodes[id];
        if (n.type == u"T")
            return n.posCount * k;
        long total = n.strCount * k;
        // Below 64 levels a node counts only its own children, so a cycle in the parents still
        // ends.
        if (guard > 64)
            return total;
        long j = 0;
        for (long child : children[id])
            total += subtree(child, ++j, guard + 1);
        return total;
    };
    // The number of top nodes starts the total, then each top node adds its weight at its place.
    long total = static_cast<long>(children[0].size());
    long k = 0;
    for (long top : children[0])
        total += subtree(top, ++k, 0);
    return static_cast<int>(total);
}

int CLVPersistanceManager::CountExchangeItems(const CLvStructure& node, int index)
{
    // A title (level 3) counts its items whose action does not start with "X", times its index.
    // Other nodes count their children times index and add each child's weight at its own place.
    if (node.Level == 3) {
        int items = 0;
        for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
            if (node.Items[i].Action.IsEmpty() || node.Items[i].Action[0] != u'X')
                ++items;
        return items * index;
    }
    int total = static_cast<int>(node.Children.GetSize()) * index;
    for (INT_PTR j = 0; j < node.Children.GetSize(); ++j)
        total += CountExchangeItems(node.Children[j], static_cast<int>(j + 1));
    return total;
}

int CLVPersistanceManager::CountProjectExchangeItems(const CLvProject& project)
{
    const CLvStructure& root = project.Root;
    // The root is counted as CountStructureItems counts the project: the number of top nodes, plus
    // each one's weight at its place.
    int total = static_cast<int>(root.Children.GetSize());
    for (INT_PTR k = 0; k < root.Children.GetSize(); ++k)
        total += CountExchangeItems(root.Children[k], static_cast<int>(k + 1));
    return total;
}

// ---------------------------------------------------------------------------------------------------------------
// Subtrees as exchange records

int CLVPersistanceManager::ExportLvStructure(CLvStructure& root, long structureId, int intoRoot)
{
    // BeginLvExportAt starts the structure member at structureId. NextLvRecord then gives records
    // in tree order with their level, until -1.
    if (!m_pStructure->BeginLvExportAt(m_pDatabase, structureId))
        return 0;
    root.Reset(1);
    root.Level = 0;
    root.Parent = nullptr;
    std::vector<CLvStructure*> path{&root};
    bool first = true;
    CzanExchangeData* record = nullptr;
    int level = 0;
    while ((level = m_pStructure->NextLvRecord(record)) != -1) {
        std::unique_ptr<CzanExchangeData> owned(record);
        if (level == 4) {
            path.back()->Items.Add(std::move(*static_cast<CItemExchange*>(record))); // the record is ours
        } else {
            // Climb to the node the new one belongs under: the nearest one of a lower level.
            while (path.size() > 1 && path.back()->Level >= level)
                path.pop_back();
            CLvStructure& node = *static_cast<CLvStructure*>(record);
            // With intoRoot the first record becomes root itself rather than its child.
            // SerializeSubtree relies on this, while ExportPsStructure passes 0 and gets the node
            // under a wrapper root.
            if (first && intoRoot) {
                root = node;
                root.Parent = nullptr;
            } else {
                path.back()->Children.Add(std::move(node)); // the record is ours
                path.push_back(&path.back()->Children[path.back()->Children.GetSize() - 1]);
            }
        }
        first = false;
    }
    root.CheckStructure();
    return 1;
}

namespace {

// A bidder's offer as the items' prices: the writers take the prices of the items.
void TakeTendererPrices(CLvStructure& node, long tenderer)
{
    // For each item, the offer of the given tenderer replaces EP, GP and Offered.
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        CItemExchange& item = node.Items[i];
        for (INT_PTR k = 0; k < item.Offers.GetSize(); ++k) {
            const COffer& offer = item.Offers[k];
            if (offer.TendererId != tenderer)
                continue;
            item.EP = offer.EP;
            // GP is the total the offer carries in Text3 when there is one, else EP × quantity,
            // rounded: EP 12.5 with quantity 3 and no Text3 gives 37.5.
            item.GP = offer.Text3.IsEmpty() ? RoundMoney(offer.EP * item.Quantity) : ParseNumber(offer.Text3);
            item.Offered = offer.Offered;
        }
        // All offers are removed afterwards, the tenderer's included, so writers see only the
        // item's own prices.
        item.Offers.RemoveAll();
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        TakeTendererPrices(node.Children[i], tenderer);
}

} // namespace

int CLVPersistanceManager::ExportTendererOffer(CLvProject& project, long tendererId)
{
    // The tree is exported with only this tenderer's offers, since the id narrows both offer
    // queries. The offers are then folded into the items.
    if (tendererId <= 0 || !GetProjectExchange(project) || !ExportPsStructure(project.Root, 0, tendererId))
        return 0;
    TakeTendererPrices(project.Root, tendererId);
    CPsTenderer tenderer;
    GetTendererAddress(tendererId, tenderer);
    // Address slot 3 takes the tenderer's name. The address list is grown to four entries first
    // when it is shorter.
    if (project.Addresses.GetSize() < 4)
        project.Addresses.SetSize(4);
    project.Addresses[3].Name = tenderer.Name;
    return 1;
}

int CLVPersistanceManager::ExportPsStructure(CLvStructure& root, long structureId, long tendererId)
{
    if (!ExportLvStructure(root, structureId, 0))
        return 0;
    // Marked tenderer sums are brought up to date before the offers are read: all tenderers when
    // tendererId is 0 or less, else just that one.
    CalcMarkedTendererSums(tendererId);
    // Each node and item takes the tenderers' sums and offers, found by its number path in the LV.
    std::map<long, std::vector<COffer>> nodeOffers;
    std::map<long, std::vector<COffer>> itemOffers;
    // Only tenderers with TD_Print set are read. An id above 0 narrows both queries to that
    // tenderer.
    const CString which = tendererId > 0 ? CString::Formatted(u" AND Tenderer.TD_ID = %ld", tendererId) : CString();
    // Both queries give the row's node or position as Owner, and Amount and Offered.
    auto readOffers = [&](const CString& sql, std::map<long, std::vector<COffer>>& into) {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            COffer offer;
            offer.TendererId = LvVarLong(rs.GetFieldValue(u"TD_ID"));
            offer.TendererName = LvVarText(rs.GetFieldValue(u"TD_Name"));
            offer.Offered = LvVarBool(rs.GetFieldValue(u"Offered")) ? 1 : 0;
            // Amount is the node's net in the first query and the unit price in the second, and
            // both go into EP. Only the second query has a sixth column, Total, so node offers get
            // no Text3.
            offer.EP = LvVarDouble(rs.GetFieldValue(u"Amount"));
            // A position's total as the LV holds it, as the comparison shows it.
            if (rs.GetFieldCount() > 5)
                offer.Text3 = FormatNumber(LvVarDouble(rs.GetFieldValue(u"Total")), 2);
            into[LvVarLong(rs.GetFieldValue(u"Owner"))].push_back(offer);
        }
        rs.Close();
    };
    const int read = LvReported(LV_SRC_PM, __LINE__, [&] {
        readOffers(u"SELECT TendererStructure.TS_ST_ID AS Owner, TendererStructure.TS_Net AS Amount, "
                   u"IIf(TendererStructure.TS_NotOffered, 0, 1) AS Offered, Tenderer.TD_ID, Tenderer.TD_Name FROM "
                   u"TendererStructure INNER JOIN Tenderer ON TendererStructure.TS_TD_ID = Tenderer.TD_ID WHERE "
                   u"Tenderer.TD_Print = True" +
                       which + u" ORDER BY TendererStructure.TS_ST_ID, Tenderer.TD_Order",
                   nodeOffers);
        readOffers(u"SELECT Offer.OF_POS_ID AS Owner, Offer.OF_EP AS Amount, IIf(Offer.OF_Offered, 1, 0) AS Offered, "
                   u"Tenderer.TD_ID, Tenderer.TD_Name, Offer.OF_GP AS Total FROM Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = "
                   u"Tenderer.TD_ID WHERE Tenderer.TD_Print = True" +
                       which + u" ORDER BY Offer.OF_POS_ID, Tenderer.TD_Order",
                   itemOffers);
        return 1;
    });
    if (!read)
        return 0;
    // The records carry no ids: walk the tree beside the LV's own order to find them.
    std::function<void(CLvStructure&, long)> attach = [&](CLvStructure& node, long parentId) {
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i) {
            CLvStructure& child = node.Children[i];
            // Each child node is found by its parent id and order, and each of its items by the
            // node id and position order. Offers are added in the queries' order, which is the
            // tenderers' TD_Order.
            const long id = LvVarLong(Lookup(
                u"ST_ID", u"Structure",
                CString::Formatted(u"ST_Parent = %ld AND ST_Order = %ld", parentId, static_cast<long>(child.Order))));
            for (const COffer& o : nodeOffers[id])
                child.Offers.Add(o);
            for (INT_PTR k = 0; k < child.Items.GetSize(); ++k) {
                const long pos = LvVarLong(Lookup(u"POS_ID", u"Position",
                                                  CString::Formatted(u"POS_ST_ID = %ld AND POS_Order = %ld", id,
                                                                     static_cast<long>(child.Items[k].Order))));
                for (const COffer& o : itemOffers[pos])
                    child.Items[k].Offers.Add(o);
            }
            attach(child, id);
        }
    };
    // The walk starts at the parent of the exported node, because the wrapper root holds that node
    // as its child. For the whole LV it starts at 0.
    const long start =
        structureId == 0
            ? 0
            : LvVarLong(Lookup(u"ST_Parent", u"Structure", CString::Formatted(u"ST_ID = %ld", structureId)));
    attach(root, start);
    return 1;
}

int CLVPersistanceManager::SerializeSubtree(CArchive& ar, long structureId)
{
    CLvStructure node;
    // The node becomes the root itself (intoRoot 1), so the archive holds the subtree without a
    // wrapper.
    if (!ExportLvStructure(node, structureId, 1))
        return 0;
    node.Serialize(ar);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Sum rows of the output view

namespace {

// With withOpen the statement's third column says that the row's sum is open (a bidder left positions of it
// unpriced): its net is the text "-" then, as the price comparison shows it, never a sum that looks whole. With
// marked its fourth column says that the row is in error.
int ReadSumRows(CDaoDatabase* db, const CString& sql, CStringArray& names, CArray<COleVariant>& nets,
                bool withOpen = false, std::vector<bool>* marked = nullptr)
{
    // A title has thousands of rows: they are read straight from the statement, not kept in a recordset first.
    int rows = 0;
    db->ReadRows(sql, [&](const CDaoRowReader& row) {
        names.Add(RtfPlainText(row.GetText(0))); // a position's formatted text by its words
        COleVariant net;
        long open = 0;
        // A column 2 that cannot be read as a number counts as not open. A null net stays VT_NULL
        // and is not shown as 0.
        if (withOpen && row.GetLong(2, open) && open != 0)
            net = COleVariant(CString(u"-"));
        else if (row.IsNull(1))
            net.vt = VT_NULL;
        else
            net = COleVariant(row.GetDouble(1));
        nets.Add(std::move(net));
        long error = 0;
        // marked gets one entry per row. It is false when column 3 cannot be read as a number.
        if (marked != nullptr)
            marked->push_back(row.GetLong(3, error) && error != 0);
        ++rows;
    });
    return rows;
}

} // namespace

CString CLvSumRows::GetName(INT_PTR row) const
{
    // Read rows come first, then the rows of the open list. With 2 read rows, row 5 is list row 3.
    if (row < names.GetSize())
        return names[row];
    COleVariant value;
    listNames.GetValue(row - names.GetSize(), value);
    return RtfPlainText(VariantToString(value));
}

void CLvSumRows::GetNet(INT_PTR row, COleVariant& net) const
{
    if (row < nets.GetSize())
        net = nets[row];
    else
        listNets.GetValue(row - nets.GetSize(), net);
}

void CLvSumRows::GetAll(CStringArray& allNames, CArray<COleVariant>& allNets) const
{
    // Both arrays are sized to GetSize() and filled row by row through GetName and GetNet, so list
    // rows are included.
    allNames.SetSize(GetSize());
    allNets.SetSize(GetSize());
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        allNames[i] = GetName(i);
        GetNet(i, allNets[i]);
    }
}

bool CLVPersistanceManager::TitleSumRowsOfList(long title, CLvSumRows& rows)
{
    // The rows are taken from the open list recordset only when it shows this very title in the
    // LV's own tree ("P"). Otherwise false sends the caller to the database.
    if (m_pListSet == nullptr || !m_pListSet->IsOpen() || m_PositionCtx.m_Names.GetSize() == 0 ||
        m_PositionCtx.m_Names[0] != u"P" || ListTitleId() != title)
        return false;
    CDaoFieldValues descriptions;
    CDaoFieldValues totals;
    CArray<COleVariant> missing;
    // Descriptions, totals and error marks must all be read and have equal lengths, or nothing is
    // taken.
    if (!m_pListSet->GetOpeningValues(u"POS_Description", descriptions) ||
        !m_pListSet->GetOpeningValues(u"POS_GP", totals) || descriptions.GetSize() != totals.GetSize() ||
        !m_pListSet->GetOpeningValues(u"POS_Error", missing) || missing.GetSize() != totals.GetSize())
        return false;
    rows.listNames = std::move(descriptions);
    rows.listNets = std::move(totals);
    // marked holds false for the rows read before the list, then each position's POS_Error in list
    // order.
    rows.marked.resize(static_cast<size_t>(rows.names.GetSize()), false);
    for (INT_PTR i = 0; i < missing.GetSize(); ++i)
        rows.marked.push_back(LvVarBool(missing[i]));
    return true;
}

int CLVPersistanceManager::GetLvSumRows(long node, CStringArray& names, CArray<COleVariant>& nets)
{
    CLvSumRows rows;
    const int ok = GetLvSumRows(node, rows);
    // The rows read so far are copied out even when the read failed.
    rows.GetAll(names, nets);
    return ok;
}

int CLVPersistanceManager::GetLvSumRows(long node, CLvSumRows& rows)
{
    // rows is emptied first, so a closed database gives empty rows and 0.
    rows = CLvSumRows();
    CStringArray& names = rows.names;
    CArray<COleVariant>& nets = rows.nets;
    if (!DbOpen(m_pDatabase))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        // Each row says whether it holds a position whose article the catalogue no longer has (the last update
        // from the catalogue marked it).
        std::vector<bool>& marked = rows.marked;
        // For the project the first row is the project itself, then one row per top node in order.
        // Only the top nodes carry an error mark; the project row's is false.
        if (node == 0) {
            ReadSumRows(m_pDatabase, u"SELECT PRJ_Name as Name, PRJ_Net as Net FROM Project", names, nets);
            // An empty project name shows as the document's new title.
            if (names.GetSize() > 0 && names[0].IsEmpty() && m_pDocument)
                names[0] = m_pDocument->GetNewTitle();
            marked.assign(static_cast<size_t>(names.GetSize()), false);
            ReadSumRows(m_pDatabase,
                        u"SELECT ST_Name as Name, ST_Net as Net, 0 as Open, ST_Error as Error FROM Structure WHERE "
                        u"ST_Parent = 0 ORDER BY ST_Order",
                        names, nets, false, &marked);
            return 1;
        }
        COleVariant name;
        COleVariant net;
        COleVariant error;
        // The node's own row comes from the Structure cache when it can answer all three columns.
        // Otherwise the statement below reads it.
        if (StructureRowValue(node, u"ST_Name", name) && StructureRowValue(node, u"ST_Net", net) &&
            StructureRowValue(node, u"ST_Error", error)) {
            // As the statement below reads them: a missing name is empty text, a net a number or missing.
            names.Add(LvVarText(name));
            COleVariant shown;
            if (LvVarIsNull(net))
                shown.vt = VT_NULL;
            else
                shown = COleVariant(LvVarDouble(net));
            nets.Add(std::move(shown));
            marked.push_back(LvVarBool(error));
        } else {
            ReadSumRows(m_pDatabase,
                        CString::Formatted(u"SELECT ST_Name as Name, ST_Net as Net, 0 as Open, ST_Error as Error FROM "
                                           u"Structure WHERE ST_ID = %ld",
                                           node),
                        names, nets, false, &marked);
        }
        const CString type = LvVarText(LookupStructure(node, u"ST_Type"));
        // A title lists its positions, from the open list when it shows this title. Other nodes
        // list their child nodes in order.
        if (type == u"T") {
            if (!TitleSumRowsOfList(node, rows))
                ReadSumRows(
                    m_pDatabase,
                    CString::Formatted(u"SELECT POS_Description as Name, POS_GP as Net, 0 as Open, POS_Error as "
                                       u"Error FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order",
                                       node),
                    names, nets, false, &marked);
        } else
            ReadSumRows(m_pDatabase,
                        CString::Formatted(u"SELECT ST_Name as Name, ST_Net as Net, 0 as Open, ST_Error as Error FROM "
                                           u"Structure WHERE ST_Parent = %ld ORDER BY ST_Order",
                                           node),
                        names, nets, false, &marked);
        return 1;
    });
}

int CLVPersistanceManager::GetTendererSumRows(long node, long tendererId, CStringArray& names,
                                              CArray<COleVariant>& nets)
{
    CLvSumRows rows;
    const int ok = GetTendererSumRows(node, tendererId, rows);
    rows.GetAll(names, nets);
    return ok;
}

int CLVPersistanceManager::GetTendererSumRows(long node, long tendererId, CLvSumRows& rows)
{
    rows = CLvSumRows();
    CStringArray& names = rows.names;
    CArray<COleVariant>& nets = rows.nets;
    if (!DbOpen(m_pDatabase))
        return 0;
    // Prices typed for the bidder mark the sums they change; those are summed before they are shown.
    CalcMarkedTendererSums(tendererId);
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        // Each row says whether the bidder left it open (the bidder or a node with a position not offered, a
        // position not offered) and whether it is in error.
        const CString own =
            node == 0 ? CString::Formatted(u"SELECT TD_Name as Name, TD_Net as Net, TD_NotOffered as Open, TD_Error "
                                           u"as Error FROM Tenderer WHERE TD_ID = %ld",
                                           tendererId)
                      : CString::Formatted(u"SELECT ST_Name as Name, TS_Net as Net, TS_NotOffered as Open, TS_Error as "
                                           u"Error FROM TendererStructure INNER JOIN Structure ON "
                                           u"TendererStructure.TS_ST_ID = Structure.ST_ID WHERE ST_ID = %ld AND "
                                           u"TS_TD_ID = %ld",
                                           node, tendererId);
        // With no row for the tenderer, or for the tenderer at this node, nothing else is read and
        // the result is 0.
        if (ReadSumRows(m_pDatabase, own, names, nets, true, &rows.marked) == 0)
            return 0;
        // Node 0 has no type, so the project's child rows come from TendererStructure under parent
        // 0.
        const CString type =
            node == 0 ? CString()
                      : LvVarText(LookupStructure(node, u"ST_Type"));
        // A title lists the tenderer's offers by position order, each with its offer total. A
        // position not offered is open and shows "-".
        if (type == u"T")
            ReadSumRows(
                m_pDatabase,
                CString::Formatted(u"SELECT POS_Description as Name, OF_GP as Net, IIf(OF_Offered, 0, 1) as Open, "
                                   u"OF_Error as Error FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = "
                                   u"Position.POS_ID WHERE POS_ST_ID = %ld AND OF_TD_ID = %ld ORDER BY POS_Order",
                                   node, tendererId),
                names, nets, true, &rows.marked);
        else
            ReadSumRows(
                m_pDatabase,
                CString::Formatted(u"SELECT ST_Name as Name, TS_Net as Net, TS_NotOffered as Open, TS_Error as Error "
                                   u"FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = "
                                   u"Structure.ST_ID WHERE ST_Parent = %ld AND TS_TD_ID = %ld ORDER BY ST_Order",
                                   node, tendererId),
                names, nets, true, &rows.marked);
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Handed on to the structure member

int CLVPersistanceManager::CalcRebateAmounts(long tendererId, int allRows, int quiet)
{
    return m_pStructure->CalcRebateAmounts(m_pDatabase, m_pRebateSet, m_pCalculator.get(), tendererId, allRows, quiet);
}

void CLVPersistanceManager::DeleteTrailingEmptyPositions()
{
    // Nothing happens unless the list recordset is open.
    if (m_pListSet && m_pListSet->IsOpen())
        m_pStructure->DeleteTrailingEmptyPositions(m_pDatabase, m_pListSet);
}
