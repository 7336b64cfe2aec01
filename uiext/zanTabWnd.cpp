// The tab window of the main window's left column and of the form views with pages.
#include "uiext/zanTabWnd.h"

#include <QTabBar>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "win32/QtString.h"

// Keeps a set of pane windows behind a QTabBar and shows only the selected pane, in the rectangle
// the bar leaves free. A tab changes in one of two ways. SetCurSel asks the observers first
// (BeforeChange) and moves the bar only when they allow it. A click or key moves the bar before
// OnTabBarChanged runs, so a veto there moves it back. Both paths end in AfterChange, which hides
// the other panes, shows the chosen one, records it in m_nShown and sends the AfterChange event.
// m_nReverting counts the bar changes the class makes itself, so that the currentChanged signal
// they raise is ignored.
IMPLEMENT_DYNAMIC(CzanTabEvent, CObserverEvent)
IMPLEMENT_DYNCREATE(CzanTabWnd, CWnd)

BEGIN_MESSAGE_MAP(CzanTabWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CzanTabWnd::CzanTabWnd() = default;
CzanTabWnd::~CzanTabWnd() = default;

BOOL CzanTabWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, DWORD dwTabStyle)
{
    // OnCreate reads this style to shape the bar, so it must be stored before the window is
    // created.
    m_dwTabStyle = dwTabStyle;
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

int CzanTabWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    QWidget* self = AfxWidgetFromHwnd(m_hWnd);
    m_pTabBar = new QTabBar(self);
    m_pTabBar->setObjectName(QStringLiteral("zanTabBar"));
    m_pTabBar->setDrawBase(true);
    m_pTabBar->setExpanding(false);
    m_pTabBar->setUsesScrollButtons(true);
    // With TabsVertical the tabs stand on the left, or on the right with TabsBottom; without it
    // they stand at the top, or at the bottom with TabsBottom.
    const bool bottom = (m_dwTabStyle & TabsBottom) != 0;
    if (m_dwTabStyle & TabsVertical)
        m_pTabBar->setShape(bottom ? QTabBar::RoundedEast : QTabBar::RoundedWest);
    else
        m_pTabBar->setShape(bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    m_pTabBar->show();
    // The signal comes for every index change, including the class's own, and OnTabBarChanged
    // filters those out. The bar is the context object, so the connection ends with the bar.
    QObject::connect(m_pTabBar, &QTabBar::currentChanged, m_pTabBar, [this](int index) { OnTabBarChanged(index); });
    return 0;
}

void CzanTabWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayoutPanes();
}

void CzanTabWnd::LayoutPanes()
{
    // Before OnCreate, or once the window is gone, there is nothing to lay out.
    if (m_pTabBar == nullptr || m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const QSize hint = m_pTabBar->sizeHint();
    // A 3-pixel margin is kept on each side: a client area of 200x100 gives w 194 and h 94.
    const int w = std::max(0, static_cast<int>(client.Width()) - 6);
    const int h = std::max(0, static_cast<int>(client.Height()) - 6);
    const bool bottom = (m_dwTabStyle & TabsBottom) != 0;
    const bool vertical = (m_dwTabStyle & TabsVertical) != 0;
    CRect pane(3, 3, 3 + w, 3 + h);
    if (!vertical) {
        // With tabs at the top and a bar 24 high, the bar goes to (3,3) and is 194 wide, and the
        // pane becomes (5,31,194,95).
        const int th = hint.height();
        m_pTabBar->setGeometry(3, bottom ? 3 + h - th : 3, w, th);
        if (bottom)
            pane = CRect(3 + 2, 3 + 2, 3 + w - 3, 3 + h - th - 4);
        else
            pane = CRect(3 + 2, 3 + th + 4, 3 + w - 3, 3 + h - 2);
    } else {
        const int tw = hint.width();
        m_pTabBar->setGeometry(bottom ? 3 + w - tw : 3, 3, tw, h);
        if (bottom)
            pane = CRect(3 + 2, 3 + 2, 3 + w - tw - 5, 3 + h - 2);
        else
            pane = CRect(3 + tw + 4, 3 + 2, 3 + w - 3, 3 + h - 2);
    }
    // A window smaller than the bar gets an empty pane rectangle rather than an inverted one.
    if (pane.right < pane.left)
        pane.right = pane.left;
    if (pane.bottom < pane.top)
        pane.bottom = pane.top;
    m_rectPane = pane;
    // Every pane, hidden ones too, is given the same rectangle, so switching tabs needs no new
    // layout.
    for (CWnd* p : m_Panes)
        if (p != nullptr && p->m_hWnd != nullptr)
            p->MoveWindow(&m_rectPane, TRUE);
}

int CzanTabWnd::AddPane(CWnd* pPane, const CString& text, UINT nIconId, int nPos)
{
    // Returns -1 for a null pane, or before OnCreate has made the bar.
    if (pPane == nullptr || m_pTabBar == nullptr)
        return -1;
    pPane->SetParent(this);
    const int count = static_cast<int>(m_Panes.size());
    // Any position out of range, -1 included, appends the tab.
    if (nPos < 0 || nPos > count)
        nPos = count;
    m_Panes.insert(m_Panes.begin() + nPos, pPane);
    m_Icons.insert(m_Icons.begin() + nPos, nIconId);
    ++m_nReverting; // inserting the first tab selects it: that is no user's change
    m_pTabBar->insertTab(nPos, ToQString(text));
    --m_nReverting;
    LayoutPanes();
    // For the first pane the bar has just selected it. m_nShown -1 lets AfterChange show it and
    // treat it as a user's change: it takes the focus and may become the active view.
    if (count == 0) {
        m_nShown = -1;
        AfterChange(1);
    } else {
        pPane->ShowWindow(SW_HIDE);
        // This keeps m_nShown on the same pane: with pane 2 shown, an insert at 1 makes it 3.
        if (m_nShown >= nPos)
            ++m_nShown;
    }
    return nPos;
}

int CzanTabWnd::RemovePane(CWnd* pPane)
{
    // A pane that has no tab here returns 1 and nothing is done.
    const int tab = GetPane(pPane);
    if (tab < 0)
        return 1;
    int sel = GetCurSel();
    // Removing a tab before the selected one keeps the same pane; removing the selected tab picks
    // the one before it. With tabs 0 to 3 and 2 selected, removing 1 or 2 gives 1, and removing 3
    // keeps 2. Removing a selected tab 0 gives 0.
    if (sel >= tab)
        --sel;
    if (sel < 0)
        sel = 0;
    pPane->ShowWindow(SW_HIDE);
    ++m_nReverting;
    m_pTabBar->removeTab(tab);
    --m_nReverting;
    m_Panes.erase(m_Panes.begin() + tab);
    m_Icons.erase(m_Icons.begin() + tab);
    // The old index may now name another pane, so nothing counts as shown until AfterChange runs.
    m_nShown = -1;
    if (!m_Panes.empty()) {
        ++m_nReverting;
        m_pTabBar->setCurrentIndex(sel);
        --m_nReverting;
        m_bRedrawNow = 1;
        // A removal sends only the after-change event: it cannot be vetoed.
        AfterChange(0);
    }
    return 1;
}

int CzanTabWnd::FireBefore(int nNew, int nOld)
{
    m_Event.m_nType = CzanTabEvent::BeforeChange;
    m_Event.m_nNewTab = nNew;
    m_Event.m_nOldTab = nOld;
    // The answer of the observers is returned, and 0 vetoes the change. The one shared m_Event is
    // filled for each event.
    return FireEvent(this, &m_Event);
}

int CzanTabWnd::SetCurSel(int nIndex, int bRedraw)
{
    const int old = GetCurSel();
    if (nIndex == old)
        return nIndex;
    // An index out of range returns -1, the same as a veto.
    if (nIndex < 0 || nIndex >= GetTabCount())
        return -1;
    m_bRedrawNow = bRedraw;
    // m_nTarget holds the wanted tab only while the before-change event runs. m_bProgrammatic
    // stays set until AfterChange clears it, or is cleared below on a veto.
    m_nTarget = nIndex;
    m_bProgrammatic = 1;
    const int allowed = FireBefore(nIndex, old);
    m_nTarget = -1;
    if (!allowed) {
        m_bProgrammatic = 0;
        return -1;
    }
    ++m_nReverting;
    // The bar is moved under m_nReverting, so OnTabBarChanged does not ask the observers a second
    // time.
    m_pTabBar->setCurrentIndex(nIndex);
    --m_nReverting;
    AfterChange(0);
    return old;
}

int CzanTabWnd::SetCurSel(CWnd* pPane, int bRedraw)
{
    const int tab = GetPane(pPane);
    return tab < 0 ? -1 : SetCurSel(tab, bRedraw);
}

void CzanTabWnd::OnTabBarChanged(int nIndex)
{
    // Changes made by the class itself are ignored, and so is the -1 the bar reports when it has
    // no tab left.
    if (m_nReverting || nIndex < 0)
        return;
    // A click or a key on the tab bar: the observers are asked now; a veto turns the bar back.
    const int old = m_nShown;
    // The bar has already moved, so the tab before the click is read from m_nShown. With nothing
    // shown yet (-1) there is no one to veto.
    if (old >= 0 && !FireBefore(nIndex, old)) {
        ++m_nReverting;
        m_pTabBar->setCurrentIndex(old);
        --m_nReverting;
        return;
    }
    AfterChange(1);
}

void CzanTabWnd::AfterChange(int bFromUser)
{
    const int sel = GetCurSel();
    for (int i = 0; i < GetTabCount(); ++i)
        if (i != sel && m_Panes[static_cast<size_t>(i)] != nullptr)
            m_Panes[static_cast<size_t>(i)]->ShowWindow(SW_HIDE);
    CWnd* pane = GetPane(sel);
    if (pane != nullptr) {
        pane->ShowWindow(SW_SHOW);
        // m_bRedrawNow chooses between a redraw now and a paint later. It is set back to 1 below,
        // so a bRedraw of 0 given to SetCurSel holds for one change only.
        if (m_bRedrawNow)
            pane->RedrawWindow();
        else
            pane->Invalidate();
        if (bFromUser) {
            pane->SetFocus();
            // Only a pane that is a CView becomes the frame's active view, and only for a user's
            // change.
            auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
            if (auto* view = dynamic_cast<CView*>(pane); view != nullptr && frame != nullptr)
                frame->SetActiveView(view, FALSE);
        }
    }
    m_nShown = sel;
    m_bProgrammatic = 0;
    m_bRedrawNow = 1;
    m_Event.m_nType = CzanTabEvent::AfterChange;
    // The after-change event carries the new tab both as the new and as the old tab.
    m_Event.m_nNewTab = sel;
    m_Event.m_nOldTab = sel;
    FireEvent(this, &m_Event);
}

int CzanTabWnd::GetCurSel() const
{
    return m_pTabBar ? m_pTabBar->currentIndex() : -1;
}

CWnd* CzanTabWnd::GetCurPane() const
{
    return GetPane(GetCurSel());
}

CWnd* CzanTabWnd::GetPane(int nIndex) const
{
    // An index out of range gives nullptr; so does -1 when no tab is selected.
    if (nIndex < 0 || nIndex >= GetTabCount())
        return nullptr;
    return m_Panes[static_cast<size_t>(nIndex)];
}

int CzanTabWnd::GetPane(CWnd* pPane) const
{
    // A linear search by pointer that returns -1 when the pane has no tab.
    for (size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Panes[i] == pPane)
            return static_cast<int>(i);
    return -1;
}

CString CzanTabWnd::GetTabText(int nIndex) const
{
    return m_pTabBar && nIndex >= 0 && nIndex < GetTabCount() ? FromQString(m_pTabBar->tabText(nIndex)) : CString();
}

UINT CzanTabWnd::GetTabIconId(int nIndex) const
{
    // The icon id is only stored here; an index out of range gives 0.
    return nIndex >= 0 && nIndex < GetTabCount() ? m_Icons[static_cast<size_t>(nIndex)] : 0;
}
