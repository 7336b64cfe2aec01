// CzanTreeView: the navigator tree of the modules. Each node stands for one record in a hierarchy of contexts;
// the rows of a level are asked from the document's persistence manager when the node is expanded, a node turns
// into its context path and back, the document's change hints are followed, and selection, expansion, keys and
// double clicks are told to the observers (CzanTreeEvent). Nodes are moved and copied by drag and drop and the
// clipboard in the tree's own data format; what is written and read is decided by the modules' trees.
#pragma once

#include "afx/CArray.h"
#include "afx/CString.h"
#include "afxui/CView.h"
#include "comm/Utils/TreeVar.h"
#include "framework/GpContext.h"
#include "framework/Observer.h"

class CArchive;
class CCmdUI;
class CPersistanceManager;
class CzanTreeView;
class QByteArray;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

// Item flags (from the rows).
enum : int {
    TIF_SORTCHILDREN = 0x01, // sort the children when a node is inserted under this one
    TIF_EDITLABEL = 0x02,    // the label may be edited
    TIF_SHOWNUMBER = 0x04,   // the number stands in front of the label ("%02d %s")
    TIF_NODRAG = 0x08,       // the node cannot be dragged
    TIF_KEEPITEM = 0x10,     // the item object is not deleted with its node
    TIF_SHOWCOUNT = 0x20,    // the count of children stands behind the label (" (%d)")
    TIF_NEWENTRY = 0x40,     // a placeholder child offers a new entry (while editing is not locked)
    TIF_HIDECHILDREN = 0x80  // the children are counted but not shown
};

// Item kinds.
enum : int { TIK_RECORD = 1, TIK_NEWENTRY = 2 };

// Event types of the tree.
enum : unsigned long {
    TEV_BEFOREEXPAND = 0x1,
    TEV_EXPANDED = 0x2,
    TEV_BEFORECOLLAPSE = 0x4,
    TEV_COLLAPSED = 0x8,
    TEV_DBLCLK = 0x10,
    TEV_KEY = 0x20,
    TEV_RBUTTON = 0x40,
    TEV_BEFORESELCHANGE = 0x10000,
    TEV_SELCHANGED = 0x20000,
    TEV_NEWENTRY = 0x40000,
    TEV_DELETEKEY = 0x80000
};

class CzanTreeItem : public CObject
{
    DECLARE_DYNCREATE(CzanTreeItem)
public:
    CzanTreeItem();
    ~CzanTreeItem() override;

    CString GetItemText() const { return m_strText; }
    void SetItemText(const CString& text) { m_strText = text; }
    // A negative count also marks the children as loaded (there is nothing to load).
    void SetCountOfChildren(int count);
    CzanTreeItem& operator=(const CzanTreeVar& row);
    // The label as shown: the number in front ("%02d %s") with TIF_SHOWNUMBER, the count behind with TIF_SHOWCOUNT.
    virtual CString GetFormatItemText(CzanTreeView* pTree);
    long GetIDAsLong() const;

    CString m_strText;
    int m_bChildrenLoaded = 0;
    int m_nCountOfChildren = -1;
    QTreeWidgetItem* m_hItem = nullptr;
    int m_nNumber = -1;
    int m_nKind = TIK_RECORD;
    int m_nFlags = 0;
    int m_nImageShift = 0;
    int m_nImage = 0;
    int m_nSelectedImage = 0;
    CString m_strID;
};

class CzanTreeEvent : public CPardellEvent
{
    DECLARE_DYNAMIC(CzanTreeEvent)
public:
    CzanTreeEvent() : CPardellEvent(0) {}
    CzanTreeItem* m_pItem = nullptr;
    CzanTreeItem* m_pPrevItem = nullptr;
    WORD m_nKey = 0;
};

class CzanTreeView : public CView, public CObserverSource
{
    DECLARE_DYNCREATE(CzanTreeView)
public:
    // Transfer data aspects.
    enum { AspectContent = 1, AspectDocPrint = 8 };
    // Transfer modes of ReadDragData.
    enum { ModePaste = 1, ModeDrop = 2 };
    // Drop effects.
    enum { DropNone = 0, DropCopy = 1, DropMove = 2 };

    CzanTreeView();
    ~CzanTreeView() override;

    // Level description, filled by the modules before the tree is loaded.
    CStringArray m_astrLevelNames;
    CStringArray m_astrAltLevelNames;
    CStringArray m_astrLabelFields;
    CStringArray m_astrNewEntryTexts;
    UINT m_nDeleteKey = 46;    // VK_DELETE
    UINT m_nLabelEditKey = 113; // VK_F2
    UINT m_nExpandKey = 13;    // VK_RETURN

    // Images 16 pixels wide, drawn by the tree from the image list's id; 0 when it cannot be made.
    int CreateImageList(UINT nBitmapId, int cx, int nGrow, COLORREF crMask);
    int LockEdit(int bLock);
    int IsEditLocked() const { return m_bEditLock; }
    CPersistanceManager* GetPM() const { return m_pPM; }
    void SetPM(CPersistanceManager* pPM) { m_pPM = pPM; }

    // Loading and finding
    int GpLoadItemChildren(CzanTreeItem* pItem, CGpContext* pCtx);
    void ReloadAll();
    CGpContext GpBuildItemContext(CzanTreeItem* pItem);
    CzanTreeItem* GpItemFromContext(const CGpContext* pCtx);
    // Opens the nodes along the context's path as far as its records are still there and makes the deepest one
    // found current without telling the observers (the caller enters the place itself); that node, or null when
    // not even the root is the context's.
    CzanTreeItem* GpShowContext(const CGpContext& ctx);
    void Refresh(CzanTreeItem* pItem);
    int IsLoaded();

    // Items
    int GetItemLevel(CzanTreeItem* pItem) const;
    int GetItemCountOfChildren(CzanTreeItem* pItem, int bCountNodes);
    CzanTreeItem* GetParentItem(CzanTreeItem* pItem) const;
    CzanTreeItem* GetRootItem() const;
    CzanTreeItem* GetSelectedItem() const;
    void SelectItem(CzanTreeItem* pItem);
    void RepaintItem(CzanTreeItem* pItem);
    void DeleteItem(CzanTreeItem* pItem);
    void DeleteItemChildren(CzanTreeItem* pItem);
    void Sort(CzanTreeItem* pItem);
    int Expand(CzanTreeItem* pItem);
    // Closes the node (its children stay loaded); 1 when it is closed afterwards.
    int Collapse(CzanTreeItem* pItem);
    int IsExpanded(CzanTreeItem* pItem) const;
    CArray<CzanTreeItem*> GetChildItems(CzanTreeItem* pItem) const;
    // Starts editing the label of the selected node (the label-edit key does this).
    void EditLabel(CzanTreeItem* pItem);
    // The texts of the nodes shown, depth-first, indented by two blanks per level.
    CStringArray GetItemTexts() const;
    QTreeWidget* Tree() const { return m_pTree; }
    // Runs the key handling as a press of the key on the tree does.
    void ProcessKeyDown(UINT nVK);

    // Transfer
    void SetClipFormat(const CString& name);
    const CString& GetClipFormat() const { return m_strClipFormat; }
    CzanTreeItem* GetDragItem() const { return m_pDragItem; }
    CzanTreeItem* GetDropTarget() const { return m_pDropTarget; }
    const CGpContext& GetDragContext() const { return m_DragCtx; }
    int GetDropEffect() const { return m_nDropEffect; }
    // The transfer data of the node for one aspect, as a drag or a copy gives it.
    bool RenderData(int nAspect, QByteArray& data);
    // Puts the selected node on the clipboard (copy and cut); 1 done.
    int CopyToClipboard(int bCut);
    // Reads the clipboard's data into the selected node; the acceptance.
    int PasteFromClipboard();
    // Whether a paste into the selected node would be accepted (the enabling of paste).
    int CanPaste();
    // A drop of the data onto the node as the mouse would do it: the effect that drag over chose (DropNone when
    // refused) and the drop carried out.
    int DropData(const QMimeData* pData, CzanTreeItem* pTarget, int bCarryOut = 1);
    // The data a drag of the node offers.
    QMimeData* MakeDragData(CzanTreeItem* pItem);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnDestroy() override;

    virtual int WriteDragData(int nAspect, CArchive& ar);
    virtual int ReadDragData(CArchive& ar, int nMode, int nArg);
    virtual int CanDropCopy(int nMode);
    virtual int CanDropMove(int nMode);
    virtual CRuntimeClass* GetItemClass(const CzanTreeVar& row);
    virtual void ProcessKey(UINT nVK);
    virtual void OnUpdateEditCmdCCFromTree(CCmdUI* pCmdUI);

protected:
    DECLARE_MESSAGE_MAP()
    friend class CzanTreeWidget;

    CzanTreeItem* ItemOf(QTreeWidgetItem* q) const;
    CzanTreeItem* InsertItem(const CzanTreeVar& row, CzanTreeItem* pParent, int bSort);
    void InsertNewEntry(CzanTreeItem* pItem);
    void UpdateIndicator(CzanTreeItem* pItem);
    void SortChildren(QTreeWidgetItem* parent);
    int Fire(unsigned long type, CzanTreeItem* pItem, CzanTreeItem* pPrev);
    void OnItemExpanded(QTreeWidgetItem* q);
    void OnItemCollapsed(QTreeWidgetItem* q);
    void OnCurrentChanged(QTreeWidgetItem* cur, QTreeWidgetItem* prev);
    void OnDoubleClick(QTreeWidgetItem* q);
    void OnLabelEdited(QTreeWidgetItem* q);
    bool OnKey(int qtKey, int modifiers);
    void OnRightButton(QTreeWidgetItem* q);
    void ForgetItem(QTreeWidgetItem* q);
    void FreeItems(QTreeWidgetItem* q);
    int ReadData(const QByteArray& data, int nMode, int nArg);
    void DoDragStart(QTreeWidgetItem* q);

    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnUpdateEditCopyCut(CCmdUI* pCmdUI);
    void OnUpdateEditPaste(CCmdUI* pCmdUI);
    void OnEditLabelCmd();

    QTreeWidget* m_pTree = nullptr;
    CPersistanceManager* m_pPM = nullptr;
    int m_bEditLock = 0;
    int m_nFilling = 0;
    int m_nEditingLabel = 0;
    UINT m_nImageList = 0;
    CArray<CzanTreeVar> m_Rows;
    CzanTreeEvent m_Event;
    CString m_strClipFormat;
    CzanTreeItem* m_pDropTarget = nullptr;
    CzanTreeItem* m_pDragItem = nullptr;
    int m_bDropAccepted = 0;
    int m_nDropEffect = DropNone;
    CGpContext m_DragCtx;
};
