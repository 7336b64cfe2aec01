// The LV structure tree and its items.
#include "lv/editor/LVTreeView.h"

#include "afx/CArchive.h"
#include "afxui/CWinApp.h"
#include "framework/GpDocument.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"

IMPLEMENT_DYNCREATE(CLVTreeItem, CzanTreeItem)
IMPLEMENT_DYNCREATE(CLVProjectTreeItem, CzanTreeItem)
IMPLEMENT_DYNCREATE(CLVTendererTreeItem, CzanTreeItem)
IMPLEMENT_DYNCREATE(CLVTreeView, CzanTreeView)

BEGIN_MESSAGE_MAP(CLVTreeView, CzanTreeView)
END_MESSAGE_MAP()

namespace {

// A process-wide setting; while it is null, the main window stands in.
HWND g_hTransferWnd = nullptr;

CLVPersistanceManager* TreePM(CzanTreeView* pTree)
{
    // Returns null for a null tree or a persistence manager that is not an LV one.
    return pTree ? dynamic_cast<CLVPersistanceManager*>(pTree->GetPM()) : nullptr;
}

// The handle as the transfer data carries it: the low 32 bits of the window's address. Two programs never
// share a window, so only "this program's window or another" is read from it.
LONG HandleToTransfer(HWND h)
{
    // Example: 0x100002345 is truncated to 0x00002345.
    return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(h) & 0xFFFFFFFFu);
}

CString ModifiedMark(CzanTreeView* pTree)
{
    CLVPersistanceManager* pm = TreePM(pTree);
    // " *" is appended while the project has unsaved changes.
    return pm != nullptr && pm->IsModified() ? CString(u" *") : CString();
}

} // namespace

CString CLVTreeItem::GetFormatItemText(CzanTreeView* pTree)
{
    // Only items with an ID get a number. A non-empty number from the edit pane is used before the
    // stored ST_Number; if the trimmed number is empty, the base label is used.
    CString number;
    if (!m_strID.IsEmpty()) {
        ILVPaneView* edit = CLVEditorPanes::GetPaneView(LVPANE_EDIT);
        const CString typed = edit ? edit->GetEditedStructureNumber() : CString();
        if (!typed.IsEmpty()) {
            number = typed;
        } else if (CLVPersistanceManager* pm = TreePM(pTree)) {
            number = LvVarText(pm->Lookup(u"ST_Number", u"Structure", CString::Formatted(u"ST_ID=%s", m_strID)));
        }
    }
    number.Trim();
    if (number.IsEmpty())
        return CzanTreeItem::GetFormatItemText(pTree);
    return number + u" " + m_strText;
}

CString CLVProjectTreeItem::GetFormatItemText(CzanTreeView* pTree)
{
    CString text;
    // The base label, quoted, plus the modified mark.
    text.Format(LvTranslate(u"Projekt: '%s'"), CzanTreeItem::GetFormatItemText(pTree));
    return text + ModifiedMark(pTree);
}

CString CLVTendererTreeItem::GetFormatItemText(CzanTreeView* pTree)
{
    CString text;
    text.Format(LvTranslate(u"Bieter: '%s'"), CzanTreeItem::GetFormatItemText(pTree));
    return text + ModifiedMark(pTree);
}

CLVTreeView::CLVTreeView() = default;
CLVTreeView::~CLVTreeView() = default;

void CLVTreeView::SetTransferWindow(HWND hWnd)
{
    g_hTransferWnd = hWnd;
}

HWND CLVTreeView::GetTransferWindow()
{
    if (g_hTransferWnd != nullptr)
        return g_hTransferWnd;
    // The fallback can still be null if there is no main window.
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

CLVPersistanceManager* CLVTreeView::GetLVPM() const
{
    return dynamic_cast<CLVPersistanceManager*>(m_pPM);
}

CRuntimeClass* CLVTreeView::GetItemClass(const CzanTreeVar& row)
{
    // L, G and T map to the structure item, P to the project item and O to the bidder item; any
    // other kind gets null.
    if (row.m_strKind == u"L" || row.m_strKind == u"G" || row.m_strKind == u"T")
        return RUNTIME_CLASS(CLVTreeItem);
    if (row.m_strKind == u"P")
        return RUNTIME_CLASS(CLVProjectTreeItem);
    if (row.m_strKind == u"O")
        return RUNTIME_CLASS(CLVTendererTreeItem);
    return nullptr;
}

void CLVTreeView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // The base update runs first. A root change expands the root, and a change to ST_Number
    // repaints just that item so that its label shows the new number.
    CzanTreeView::OnUpdate(pSender, lHint, pHint);
    if (m_pPM == nullptr || pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    auto* ctx = static_cast<CGpContext*>(pHint);
    if (ctx->m_nChangeType == CGpContext::ctRoot) {
        if (CzanTreeItem* root = GetRootItem())
            Expand(root);
    } else if (ctx->m_nChangeType == CGpContext::ctValue && ctx->m_strFieldName == u"ST_Number") {
        if (CzanTreeItem* item = GpItemFromContext(ctx))
            RepaintItem(item);
    }
}

void CLVTreeView::OnUpdateEditCmdCCFromTree(CCmdUI* pCmdUI)
{
    CzanTreeItem* item = GetSelectedItem();
    // Enabled only for a selected record below the root level.
    pCmdUI->Enable(item != nullptr && GetItemLevel(item) > 0 && item->m_nKind == TIK_RECORD);
}

int CLVTreeView::StructureLevelOf(CzanTreeItem* pItem)
{
    CLVPersistanceManager* pm = GetLVPM();
    // The tree depth plus one is converted by the persistence manager; without an LV persistence
    // manager the result is -1.
    return pm ? pm->CtxDepthToLevel(GetItemLevel(pItem) + 1) : -1;
}

// The record always begins with the kind, the window and the level. The content aspect writes only
// these and returns 1. The print aspect adds either the node id for a move or the serialized
// subtree for a copy, and other aspects write nothing; ReadDragData reads in the same order.
int CLVTreeView::WriteDragData(int nAspect, CArchive& ar)
{
    CLVPersistanceManager* pm = GetLVPM();
    CzanTreeItem* dragged = m_pDragItem ? m_pDragItem : GetSelectedItem();
    if (pm == nullptr || dragged == nullptr)
        return 0;
    const LONG window = HandleToTransfer(GetTransferWindow());
    const LONG level = StructureLevelOf(dragged);
    if (nAspect == AspectContent) {
        ar << static_cast<LONG>(LVDRAG_HEADER) << window << level;
        return 1;
    }
    if (nAspect != AspectDocPrint)
        return 0;
    // The record is a move only when the last drop was a move read from this program's own
    // transfer window.
    if (m_nDropEffect == DropMove && m_hDropSource == GetTransferWindow() && m_hDropSource != nullptr) {
        ar << static_cast<LONG>(LVDRAG_MOVE) << window << level << static_cast<LONG>(dragged->GetIDAsLong());
        return 1;
    }
    ar << static_cast<LONG>(LVDRAG_COPY) << window << level;
    return pm->SerializeSubtree(ar, dragged->GetIDAsLong());
}

int CLVTreeView::ReadDragData(CArchive& ar, int nMode, int nArg)
{
    CLVPersistanceManager* pm = GetLVPM();
    LONG kind = 0;
    LONG window = 0;
    LONG level = -1;
    ar >> kind;
    // The stored kind is still read to keep the archive in step. An nArg of 1 forces a header, and
    // any other value except -1 replaces the kind.
    if (nArg != -1)
        kind = nArg == 1 ? LVDRAG_HEADER : nArg;
    ar >> window >> level;
    // Another program's window becomes the dummy handle 1, which is non-null and never equal to
    // the own window; the drop checks rely on this to tell the sources apart.
    const HWND source = window == HandleToTransfer(GetTransferWindow()) ? GetTransferWindow()
                                                                        : reinterpret_cast<HWND>(std::uintptr_t{1});
    // Paste and drop keep separate source pairs, which GetSourceWindow and GetSourceLevel return
    // by mode.
    if (nMode == ModePaste) {
        m_hPasteSource = source;
        m_nPasteLevel = level;
    } else {
        m_hDropSource = source;
        m_nDropLevel = level;
    }
    // A header only records the source, and succeeds even without a drop target.
    if (kind == LVDRAG_HEADER)
        return 1;
    if (pm == nullptr || m_pDropTarget == nullptr)
        return 0;
    if (kind == LVDRAG_MOVE) {
        LONG id = 0;
        ar >> id;
        // The id is read to keep the archive in step; the node moved is the one in m_DragCtx, and
        // its new parent is the target's ID at context depth 1.
        CGpContext source = m_DragCtx;
        const CGpContext target = GpBuildItemContext(m_pDropTarget);
        return pm->MoveStructureNode(source, LvTextToLong(target.GetTopCtxID(1))) ? 1 : 0;
    }
    if (kind == LVDRAG_COPY) {
        CLvStructure node;
        node.Serialize(ar);
        const CGpContext target = GpBuildItemContext(m_pDropTarget);
        if (!pm->InsertStructureData(node, target))
            return 0;
        // The pasted node stands before the target (same level) or in it: that level is read again, so that the
        // new node shows (a refresh only updates the nodes the tree has).
        CzanTreeItem* level = StructureLevelOf(m_pDropTarget) == static_cast<int>(node.Level)
                                  ? GetParentItem(m_pDropTarget)
                                  : m_pDropTarget;
        // The drop target is cleared once the insert has succeeded.
        m_pDropTarget = nullptr;
        if (level != nullptr) {
            // The child count grows by one for the inserted node before the children are read
            // again.
            ++level->m_nCountOfChildren;
            GpLoadItemChildren(level, nullptr);
            Expand(level);
        }
        return 1;
    }
    return 0;
}

int CLVTreeView::CanDropCopy(int nMode)
{
    CLVPersistanceManager* pm = GetLVPM();
    // Only record items can take a drop.
    if (pm == nullptr || m_pDropTarget == nullptr || m_pDropTarget->m_nKind != TIK_RECORD)
        return 0;
    const int targetLevel = StructureLevelOf(m_pDropTarget);
    const HWND source = GetSourceWindow(nMode);
    const int sourceLevel = GetSourceLevel(nMode);
    if (source == GetTransferWindow() && source != nullptr && m_pDragItem != nullptr) {
        // Within this program, while the dragged item is held, a node goes under a parent level or
        // beside a node of its own level under a different parent.
        if (pm->IsParentLevel(targetLevel, sourceLevel))
            return 1;
        return targetLevel == sourceLevel && GetParentItem(m_pDropTarget) != GetParentItem(m_pDragItem) ? 1 : 0;
    }
    // From another program, a parent level or the same level is accepted.
    if (source != GetTransferWindow() && source != nullptr)
        return pm->IsParentLevel(targetLevel, sourceLevel) || targetLevel == sourceLevel ? 1 : 0;
    // Pasting from this program after the copy ended (the copied node is no longer held): as from elsewhere.
    return pm->IsParentLevel(targetLevel, sourceLevel) || targetLevel == sourceLevel ? 1 : 0;
}

int CLVTreeView::CanDropMove(int nMode)
{
    // A move needs a record target, a dragged item that is not the target, and a source in this
    // program's window.
    if (m_pDropTarget == nullptr || m_pDropTarget->m_nKind != TIK_RECORD || m_pDragItem == nullptr)
        return 0;
    if (GetSourceWindow(nMode) != GetTransferWindow() || m_pDragItem == m_pDropTarget)
        return 0;
    // Nodes are moved only among siblings: same depth and same parent.
    return GetItemLevel(m_pDragItem) == GetItemLevel(m_pDropTarget) &&
                   GetParentItem(m_pDragItem) == GetParentItem(m_pDropTarget)
               ? 1
               : 0;
}
