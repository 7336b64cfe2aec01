// CzanMultiIconListCtrl: a report list whose first column shows an icon and a text and whose further columns each
// show one icon chosen by the cell's text ("Bild" and a digit: that image of the small image list), so that a row
// carries several status symbols. A click into a further column selects nothing and tells the parent (NM_CLICK).
#pragma once

#include <vector>

#include "afx/CString.h"
#include "afxui/CWnd.h"

class QTreeWidget;

class CzanMultiIconListCtrl : public CWnd
{
    DECLARE_DYNCREATE(CzanMultiIconListCtrl)
public:
    CzanMultiIconListCtrl();
    ~CzanMultiIconListCtrl() override;

    int InsertColumn(int nCol, const CString& heading, int nWidth);
    int InsertItem(int nItem, const CString& text, int nImage = -1);
    BOOL SetItemText(int nItem, int nSubItem, const CString& text);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    int GetSelectedItem() const;
    void SetSelectedItem(int nItem);
    // The small image list: an image file or an icon name of the desktop's theme; the index of the image. Where
    // neither is found, the image is a numbered symbol.
    int AddSmallImage(const CString& fileOrIconName);
    int GetSmallImageCount() const { return static_cast<int>(m_Images.size()); }
    // The image a cell shows: the digit of "Bild<n>" in a further column, -1 for any other text.
    static int CellImage(const CString& text);
    // The column at x in client coordinates (-1 right of the last one).
    int ColumnAt(int x) const;
    // A left click at the point, as the mouse does it.
    void ClickAt(int x, int y);

    int m_bShowFocusRect = 1;

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    QTreeWidget* List() const { return m_pList; }

protected:
    DECLARE_MESSAGE_MAP()
    friend class CzanMultiIconWidget;
    // A click in a column other than the first: the parent is told, nothing is selected.
    void NotifyClick();

    QTreeWidget* m_pList = nullptr;
    std::vector<CString> m_Images;
};
