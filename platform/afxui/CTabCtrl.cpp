// The "SysTabControl32" window class over QTabBar and its window object.
#include "afxui/CTabCtrl.h"

#include <QTabBar>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "win32/QtString.h"

// Registers the "SysTabControl32" window class, whose widget is a QTabBar and whose messages
// TabProc answers; CTabCtrl's methods only send those messages. While a message is handled,
// AfxQuietScope makes the state quiet, so the currentChanged signal the bar emits for the
// program's own changes sends no TCN_SELCHANGE; only changes made outside a message, as by the
// user, notify the parent. AfxRegisterTabClass has to run before Create can find the class.
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

bool Quiet(QWidget* w)
{
    AfxWndState* s = AfxGetWndState(w);
    // A widget without window state counts as quiet and never notifies.
    return s == nullptr || s->nQuiet != 0;
}

QWidget* MakeTabs(const CREATESTRUCT& cs, QWidget* parent)
{
    (void)cs;
    auto* bar = new CAfxWidget<QTabBar>(parent);
    // Tabs keep their text width instead of filling the bar; scroll buttons appear when they do
    // not fit.
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->setDrawBase(true);
    // The parent is asked before and told after; it cannot refuse here (as TCN_SELCHANGING's answer is kept
    // only by a few callers, the layer does not undo a change).
    QObject::connect(bar, &QTabBar::currentChanged, bar, [bar](int) {
        if (Quiet(bar))
            return;
        NMHDR hdr{};
        AfxNotifyParent(bar, &hdr, TCN_SELCHANGE);
    });
    return bar;
}

bool TabProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* bar = qobject_cast<QTabBar*>(s.pWidget);
    if (bar == nullptr)
        return false;
    AfxQuietScope quiet(s);
    // wParam is read as signed so that -1 stays -1.
    const int i = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
    case TCM_GETITEMCOUNT:
        r = bar->count();
        return true;
    case TCM_INSERTITEM: {
        const QString text = lParam ? ToQString(CString(reinterpret_cast<LPCTSTR>(lParam))) : QString();
        // An index outside 0 to count appends: -1 with three tabs inserts at 3; the result is the
        // index the bar used.
        r = bar->insertTab(i < 0 || i > bar->count() ? bar->count() : i, text);
        return true;
    }
    case TCM_DELETEITEM:
        // An index out of range changes nothing and answers FALSE.
        if (i < 0 || i >= bar->count()) {
            r = FALSE;
            return true;
        }
        bar->removeTab(i);
        r = TRUE;
        return true;
    case TCM_DELETEALLITEMS:
        while (bar->count() > 0)
            bar->removeTab(bar->count() - 1);
        // TRUE even when there were no tabs.
        r = TRUE;
        return true;
    case TCM_GETCURSEL:
        r = bar->currentIndex();
        return true;
    case TCM_SETCURSEL: {
        const int before = bar->currentIndex();
        // The range is checked after the current index is read; an index out of range answers -1
        // even while a tab is selected. Moving from tab 2 to tab 0 answers 2.
        if (i < 0 || i >= bar->count()) {
            r = -1;
            return true;
        }
        bar->setCurrentIndex(i);
        r = before;
        return true;
    }
    case TCM_GETITEMTEXT:
        // lParam points to a CString, not a character buffer; for an index out of range the string
        // is emptied and the answer is 0.
        if (lParam)
            *reinterpret_cast<CString*>(lParam) =
                i >= 0 && i < bar->count() ? FromQString(bar->tabText(i)) : CString();
        r = i >= 0 && i < bar->count();
        return true;
    default:
        return false;
    }
}

} // namespace

void AfxRegisterTabClass()
{
    AfxRegisterWndClass({u"SysTabControl32", MakeTabs, TabProc, [] { return static_cast<CWnd*>(new CTabCtrl); }});
}

CTabCtrl::CTabCtrl() = default;
CTabCtrl::~CTabCtrl() = default;

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"SysTabControl32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CTabCtrl::CreateOver(CWnd* pParentWnd, UINT nID)
{
    CRect rect(0, 0, 100, 24);
    // The placeholder's rectangle is taken in the parent's client coordinates; clearing its id
    // lets GetDlgItem(nID) then find the tabs. Without a placeholder the tabs get 100 by 24 at the
    // origin.
    if (CWnd* placeholder = pParentWnd->GetDlgItem(static_cast<int>(nID))) {
        placeholder->GetWindowRect(&rect);
        pParentWnd->ScreenToClient(&rect);
        placeholder->ShowWindow(SW_HIDE);
        placeholder->SetDlgCtrlID(0);
    }
    return Create(WS_VISIBLE | WS_TABSTOP, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    return static_cast<LONG>(
        SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpszItem)));
}

BOOL CTabCtrl::DeleteItem(int nItem)
{
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem), 0));
}

BOOL CTabCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS, 0, 0));
}

int CTabCtrl::GetItemCount() const
{
    return static_cast<int>(::SendMessage(m_hWnd, TCM_GETITEMCOUNT, 0, 0));
}

CString CTabCtrl::GetItemText(int nItem) const
{
    CString text;
    ::SendMessage(m_hWnd, TCM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&text));
    return text;
}

int CTabCtrl::GetCurSel() const
{
    return static_cast<int>(::SendMessage(m_hWnd, TCM_GETCURSEL, 0, 0));
}

int CTabCtrl::SetCurSel(int nItem)
{
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem), 0));
}
