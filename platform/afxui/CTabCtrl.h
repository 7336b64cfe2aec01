// CTabCtrl: a row of tabs ("SysTabControl32") that tells its parent when the user picks another one
// (TCN_SELCHANGING before, TCN_SELCHANGE after, as WM_NOTIFY). The program's own calls change nothing silently:
// SetCurSel sends no notification, as on Windows.
#pragma once

#include "afxui/CWnd.h"

inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_DELETEITEM = 0x1308;
inline constexpr UINT TCM_DELETEALLITEMS = 0x1309;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_GETITEMTEXT = 0x133C; // ours: wParam index, lParam a CString* that takes the text
inline constexpr UINT TCM_INSERTITEM = 0x133E;  // wParam index, lParam the text
inline constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

class CTabCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl();
    ~CTabCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Creates the tabs in place of the parent's control nID (taking its place and size; the control is hidden).
    BOOL CreateOver(CWnd* pParentWnd, UINT nID);
    // Inserts a tab; its index, -1 on failure.
    LONG InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    CString GetItemText(int nItem) const;
    int GetCurSel() const;
    // Selects a tab without notifying; the former selection, -1 when none or the index is wrong.
    int SetCurSel(int nItem);
};
