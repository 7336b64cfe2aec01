// The status bar with the logo pane.
#include "lv/app/ZanStatusBar.h"

#include "afxui/CDC.h"
#include "afxui/CFont.h"
#include "lv/app/Resource.h"

namespace {
// Each constructor sets this, so GetInstance returns the bar made last. The destructor clears it
// only when it still points at that bar, so destroying an older bar keeps the newer one.
CzanStatusBar* g_pStatusBar = nullptr;

struct LogoFonts
{
    CFont large;
    CFont small;
    CFont mark;
    LogoFonts()
    {
        large.CreateFont(-14, 0, 0, 0, 900, 0, 0, 0, 1, 4, 2, 0, 0, u"Times New Roman");
        small.CreateFont(-10, 0, 0, 0, 400, 0, 0, 0, 1, 4, 2, 0, 0, u"MS Sans Serif");
        mark.CreateFont(-7, 0, 0, 0, 700, 0, 0, 0, 1, 4, 2, 0, 0, u"Times New Roman");
    }
};

// The fonts are made on the first paint and then kept for the rest of the process, not made again
// on each paint.
LogoFonts& Fonts()
{
    static LogoFonts fonts;
    return fonts;
}
} // namespace

IMPLEMENT_DYNAMIC(CzanStatusBar, CStatusBar)
BEGIN_MESSAGE_MAP(CzanStatusBar, CStatusBar)
ON_WM_PAINT()
END_MESSAGE_MAP()

CzanStatusBar::CzanStatusBar()
{
    g_pStatusBar = this;
}

CzanStatusBar::~CzanStatusBar()
{
    if (g_pStatusBar == this)
        g_pStatusBar = nullptr;
}

CzanStatusBar* CzanStatusBar::GetInstance()
{
    return g_pStatusBar;
}

void CzanStatusBar::ProgressStart(const CString& text, int lower, int upper, int step)
{
    m_strProgress = text;
    m_nLower = lower;
    // An upper bound not above lower becomes lower + 1, and a step below 1 becomes 1. This way
    // ProgressStep never divides by zero and always moves forward. For example, 0, 0, 0 becomes
    // the range 0..1 with step 1.
    m_nUpper = upper > lower ? upper : lower + 1;
    m_nPos = lower;
    m_nStep = step > 0 ? step : 1;
    // -1 matches no percentage, so the first step always draws.
    m_nShownPercent = -1;
    SetPaneText(0, text);
    // Long work runs without returning to the message loop: the bar is drawn at once.
    UpdateWindow();
}

void CzanStatusBar::ProgressStep()
{
    m_nPos += m_nStep;
    // 100LL makes the product 64-bit before the division. For example, with lower 0, upper 200 and
    // step 3, the first step gives 300 / 200 = 1%. Positions past upper go above 100 and are
    // capped.
    int percent = static_cast<int>(100LL * (m_nPos - m_nLower) / (m_nUpper - m_nLower));
    if (percent > 100)
        percent = 100;
    // Drawn only when the figure changes: a step per record must not cost a repaint per record.
    if (percent == m_nShownPercent)
        return;
    m_nShownPercent = percent;
    SetPaneText(0, CString::Formatted(u"%s %d%%", m_strProgress, percent));
    UpdateWindow();
}

void CzanStatusBar::ProgressEnd()
{
    m_strProgress.Empty();
    m_nShownPercent = -1;
    SetPaneText(0, CString());
    UpdateWindow();
}

void CzanStatusBar::OnPaint()
{
    Default();
    int index = CommandToIndex(ID_INDICATOR_LOGO);
    CRect rc;
    GetItemRect(index, &rc);
    if (rc.IsRectEmpty())
        return;
    CPaintDC dc(this);
    LogoFonts& f = Fonts();
    dc.SetBkMode(TRANSPARENT);
    const CString lead = u"Software by";
    CFont* pOld = dc.SelectObject(&f.small);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.TextOut(rc.left + 1, rc.top + 4, lead);
    // Each piece starts 1 pixel after the extent of the text drawn before it.
    int x = rc.left + dc.GetTextExtent(lead).cx + 1;
    const CString maker = u"Zanvik";
    dc.SelectObject(&f.large);
    // The name is drawn twice: in the highlight colour, then in black 1 pixel right and down,
    // giving a raised look. The mark below is drawn the same way.
    dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.TextOut(x, rc.top, maker);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(x + 1, rc.top + 1, maker);
    x += dc.GetTextExtent(maker).cx + 1;
    dc.SelectObject(&f.mark);
    dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.TextOut(x, rc.top, u"®");
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(x + 1, rc.top + 1, u"®");
    x += dc.GetTextExtent(u"®").cx + 1;
    dc.SelectObject(pOld);
    // If the pane is narrower than the logo plus 5 pixels, it is widened to that width, without
    // borders, so later layouts leave room for the whole logo.
    m_nLogoWidth = x - rc.left;
    if (rc.Width() < m_nLogoWidth + 5) {
        UINT nID = 0;
        UINT nStyle = 0;
        int cx = 0;
        GetPaneInfo(index, nID, nStyle, cx);
        SetPaneInfo(index, ID_INDICATOR_LOGO, SBPS_NOBORDERS, m_nLogoWidth + 5);
    }
}
