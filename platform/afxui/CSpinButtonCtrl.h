// CSpinButtonCtrl: the up-down control (two arrow buttons). Each click tells the parent first (UDN_DELTAPOS with
// the position and the step: -1 for the up arrow, +1 for the down arrow, as an up-down control with the range
// 100 to 0 counts); unless the parent answers non-zero, the position moves by the step within the range.
#pragma once

#include "afxui/CWnd.h"

inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
inline constexpr UINT UDM_SETRANGE32 = 0x046F;
inline constexpr UINT UDM_GETRANGE32 = 0x0470;
inline constexpr UINT UDM_SETPOS32 = 0x0471;
inline constexpr UINT UDM_GETPOS32 = 0x0472;
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;

struct NMUPDOWN
{
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
using LPNMUPDOWN = NMUPDOWN*;

class CSpinButtonCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl();
    ~CSpinButtonCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;
    int SetPos32(int nPos);
    int GetPos32() const;
};

// Clicks an arrow of an up-down control as the user does (tests, keyboard): up TRUE for the up arrow.
void AfxClickSpin(HWND hSpin, BOOL bUp);
