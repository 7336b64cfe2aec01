// CDC and CPaintDC: drawing on a window while it paints (over QPainter), with the system colours, text
// output, opaque and transparent backgrounds and clipping that views and bars draw with.
#pragma once

#include "afx/AfxGeom.h"
#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/CString.h"

class CFont;
class CWnd;
class QPainter;
class QWidget;

// System colours (GetSysColor).
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
COLORREF GetSysColor(int nIndex);

// Background modes and text-output options.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// System metrics used for layouts.
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int nIndex);

class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Null when the device context is not bound to a painter.
    QPainter* GetPainter() const { return m_pPainter; }

    CFont* SelectObject(CFont* pFont);
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_nBkMode; }
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBk; }

    BOOL TextOut(int x, int y, const CString& str);
    // With ETO_OPAQUE the rectangle is filled with the background colour first.
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    // Width and height of the text in the selected font.
    CSize GetTextExtent(const CString& str) const;
    int ExcludeClipRect(LPCRECT lpRect);
    int GetClipBox(LPRECT lpRect) const;
    void DPtoLP(LPSIZE lpSize) const { (void)lpSize; }
    // Whether this context draws pages of a print or of the page preview.
    BOOL IsPrinting() const { return m_bPrinting; }
    void LPtoDP(LPSIZE lpSize) const { (void)lpSize; }

    // A context for the pages of a print or preview, drawn through that painter (null while it is not drawing).
    void AttachPrinting(QPainter* pPainter)
    {
        m_pPainter = pPainter;
        m_bPrinting = TRUE;
    }

protected:
    void Bind(QPainter* pPainter, QWidget* pWidget);
    BOOL m_bPrinting = FALSE;

    QPainter* m_pPainter = nullptr;
    QWidget* m_pWidget = nullptr;
    CFont* m_pFont = nullptr;
    int m_nBkMode = OPAQUE;
    COLORREF m_crText = 0;
    COLORREF m_crBk = 0xFFFFFF;
};

// The device context of a window's paint message: valid only inside OnPaint (while Qt paints the widget).
class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    QPainter* m_pOwnPainter = nullptr;
};
