// CImageList and CListCtrl: a list of small images of one size, and the list view ("SysListView32") in report
// form: columns with captions and widths, rows of texts with an image of an image list, item data, and the
// selected and focused states. The list view tells its parent when a row's state changes (LVN_ITEMCHANGED with
// NMLISTVIEW) and on clicks (NM_CLICK, NM_DBLCLK). The program's own calls notify as well, as on Windows.
#pragma once

#include <vector>

#include <QPixmap>

#include "afxui/CWnd.h"

class QImage;

class CImageList
{
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of images cx by cy.
    BOOL Create(int cx, int cy);
    // The images of a strip: it is cut into images cx wide (as high as the strip); the pixels of the mask colour
    // become transparent.
    BOOL Create(const QImage& strip, int cx, int nGrow, COLORREF crMask);
    // Adds an image (scaled to the list's size); its index, -1 when the list was not created.
    int Add(const QImage& image, COLORREF crMask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // The image, a null pixmap for an index out of range.
    QPixmap GetImage(int nImage) const;
    QSize GetImageSize() const { return QSize(m_cx, m_cy); }
    BOOL DeleteImageList();
    HANDLE GetSafeHandle() const { return m_cx > 0 ? const_cast<CImageList*>(this) : nullptr; }

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<QPixmap> m_images;
};

inline constexpr UINT LVS_REPORT = 0x0001;
inline constexpr UINT LVS_SINGLESEL = 0x0004;
inline constexpr UINT LVS_SHOWSELALWAYS = 0x0008;
inline constexpr UINT LVS_NOCOLUMNHEADER = 0x4000;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr int LVNI_ALL = 0x0000;
inline constexpr int LVNI_FOCUSED = 0x0001;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
inline constexpr UINT LVM_GETITEM = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEM = LVM_FIRST + 76;
inline constexpr UINT LVM_INSERTITEM = LVM_FIRST + 77;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 115;

inline constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;

// A row (iSubItem 0) or a cell of it. pszText is read on insert and set; LVM_GETITEMTEXT fills a CString
// passed in lParam instead (the layer's own form).
struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPCTSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct LVCOLUMN
{
    LPCTSTR pszText = nullptr;
    int cx = 0;
    int fmt = 0;
};

// LVN_ITEMCHANGED: which row changed and its states before and after.
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;

class CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl();
    ~CListCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The image list of the rows (LVSIL_SMALL; normal icons are not shown in report form). The list is not
    // owned; the former one is returned.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = 0, int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    // cx LVSCW_AUTOSIZE_USEHEADER: the last column fills the rest of the view (any other fits its contents).
    BOOL SetColumnWidth(int nCol, int cx);

    int GetItemCount() const;
    // Inserts a row with its text (and image); its index, -1 on failure.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(const LVITEM* pItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItem(const LVITEM* pItem);
    // Fills the members the mask names; FALSE for a row out of range.
    BOOL GetItem(LVITEM* pItem) const;
    int GetItemImage(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    // The next row after nItem (-1: from the start) with the flags (LVNI_SELECTED, LVNI_FOCUSED); -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    int GetSelectedCount() const;
    // The row where the selection was last set (by the user or SetSelectionMark), -1 when none.
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
};
