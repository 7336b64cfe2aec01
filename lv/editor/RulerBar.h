// The ruler bar of the main frame above the active rich-text view: the selection's left, first-line and right
// indents and its tab stops on a centimetre scale, each of which the user drags; every change goes back to the
// view as a paragraph format. CUnit is the table of measuring units.
#pragma once

#include <vector>

#include "afxui/CControlBar.h"
#include "afxui/CRichEditView.h"

class CFrameWnd;
class CWordPadView;
class QWidget;

struct CUnit
{
    int m_nTPU = 0;          // twips per unit
    int m_nSmallDiv = 0;     // twips
    int m_nMediumDiv = 0;
    int m_nLargeDiv = 0;
    int m_nMinMove = 0;
    UINT m_nAbbrevID = 0;
    BOOL m_bSpaceAbbrev = FALSE;
    CString m_strAbbrev;
};

// inches ("), centimetres, points, picas, inches as "in", "inch" and "inches".
const CUnit* GetUnits(int& nCount);

class CRulerBar : public CControlBar
{
    DECLARE_DYNAMIC(CRulerBar)
public:
    enum EItem { ItemNone = -1, ItemFirst = 0, ItemLeft = 1, ItemBoth = 2, ItemRight = 3, ItemTab = 4 };

    explicit CRulerBar(BOOL bShowTabs = TRUE);
    ~CRulerBar() override;

    static CRulerBar* GetBar(CFrameWnd* pFrame = nullptr);
    static CRulerBar* GetExisting();
    static BOOL OwnsWindow(const CWnd* pWnd);

    BOOL Create(CFrameWnd* pFrame);
    // Takes the view's paragraph format and page; repaints only when something differs.
    void SyncToView(CWordPadView* pView);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) const;

    const PARAFORMAT& GetParaFormat() const { return m_pf; }
    const CUnit& GetUnit() const { return m_unit; }
    int GetRepaintCount() const { return m_nRepaints; }
    QWidget* GetScaleWidget() const { return m_pScale; }
    // Pixel position of a twip position on the scale widget.
    int TwipsToX(int twips) const;
    int XToTwips(int x) const;
    // The default tab marks (twips) that the scale shows after the last tab stop.
    std::vector<int> DefaultTabMarks() const;

    // Mouse on the scale (pixel positions of the scale widget).
    void OnScaleMouseDown(int x, int y);
    void OnScaleMouseMove(int x, int y);
    void OnScaleMouseUp(int x, int y);
    void Paint(QWidget* w);
    void PostNcDestroy() override;

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    EItem HitTest(int x, int y, int* pTab) const;
    void SendToView();

    CUnit m_unit;
    BOOL m_bShowTabs = TRUE;
    PARAFORMAT m_pf;       // the last paragraph format received (what the scale shows)
    BOOL m_bHasView = FALSE;
    int m_nPageWidth = 0;  // twips of the text width
    int m_nOrigin = 0;     // pixel of the text's left edge on the scale
    int m_nLogPixels = 96;
    EItem m_nTracking = ItemNone;
    int m_nTrackTab = -1;
    int m_nTrackStart = 0; // twips where the drag began
    BOOL m_bTrackRemoves = FALSE;
    int m_nRepaints = 0;
    QWidget* m_pScale = nullptr;
};
