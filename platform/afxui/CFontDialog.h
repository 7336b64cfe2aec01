// CFontDialog: the font choice. It goes through the prompt service (dialog id "CFontDialog"; the request's text
// is "face<TAB>size in tenths of a point", and so is the answer's text), so tests script it like any other dialog.
#pragma once

#include "afxui/CFont.h"

class CWnd;
class CDC;

inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_EFFECTS = 0x00000100;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;

class CFontDialog
{
public:
    // The initial font's height is negative points scaled to the display (as LOGFONT heights are).
    explicit CFontDialog(const LOGFONT* lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();
    CString GetFaceName() const;
    // The chosen size in tenths of a point.
    int GetSize() const { return m_nSize; }
    void GetCurrentFont(LOGFONT* lplf) const;

    LOGFONT m_lf;
    DWORD m_dwFlags;

private:
    int m_nSize = 0;
};

// Logical pixels per inch of the display (96 when there is none).
int AfxDisplayLogPixelsY();
