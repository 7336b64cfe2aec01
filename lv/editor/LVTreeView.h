// CLVTreeView: the structure tree of the LV (the LV tree on the first tab and the bidder tree on the second):
// the context tree specialised for the project, its lots, trades and titles and the bidder, with the node
// numbers in front of the labels, and structure nodes moved and copied by drag and drop and the clipboard.
#pragma once

#include "afxui/CWnd.h"
#include "uiext/zanTreeView.h"

class CLVPersistanceManager;

// Transfer kinds of the tree's data.
enum : LONG { LVDRAG_HEADER = 1, LVDRAG_MOVE = 2, LVDRAG_COPY = 8 };

class CLVTreeItem : public CzanTreeItem
{
    DECLARE_DYNCREATE(CLVTreeItem)
public:
    // The structure number (the one being typed in the editor while its number field has the focus), a blank,
    // the name.
    CString GetFormatItemText(CzanTreeView* pTree) override;
};

class CLVProjectTreeItem : public CzanTreeItem
{
    DECLARE_DYNCREATE(CLVProjectTreeItem)
public:
    CString GetFormatItemText(CzanTreeView* pTree) override;
};

class CLVTendererTreeItem : public CzanTreeItem
{
    DECLARE_DYNCREATE(CLVTendererTreeItem)
public:
    CString GetFormatItemText(CzanTreeView* pTree) override;
};

class CLVTreeView : public CzanTreeView
{
    DECLARE_DYNCREATE(CLVTreeView)
public:
    CLVTreeView();
    ~CLVTreeView() override;

    CLVPersistanceManager* GetLVPM() const;
    // The main window that the transfer data names as its source (the program's own main window by default).
    static void SetTransferWindow(HWND hWnd);
    static HWND GetTransferWindow();
    // The source pair of the last read: window and structure level, per mode (1 paste, 2 drop).
    HWND GetSourceWindow(int nMode) const { return nMode == ModePaste ? m_hPasteSource : m_hDropSource; }
    int GetSourceLevel(int nMode) const { return nMode == ModePaste ? m_nPasteLevel : m_nDropLevel; }

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    int WriteDragData(int nAspect, CArchive& ar) override;
    int ReadDragData(CArchive& ar, int nMode, int nArg) override;
    int CanDropCopy(int nMode) override;
    int CanDropMove(int nMode) override;
    CRuntimeClass* GetItemClass(const CzanTreeVar& row) override;
    void OnUpdateEditCmdCCFromTree(CCmdUI* pCmdUI) override;

protected:
    DECLARE_MESSAGE_MAP()
    // The structure level of a node (0 project, 1 lot, 2 trade, 3 title).
    int StructureLevelOf(CzanTreeItem* pItem);

    HWND m_hPasteSource = nullptr;
    int m_nPasteLevel = -1;
    HWND m_hDropSource = nullptr;
    int m_nDropLevel = -1;
};
