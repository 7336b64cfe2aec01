// The "msctls_updown32" window class: two arrow buttons in a column.
#include "afxui/CSpinButtonCtrl.h"

#include <algorithm>

#include <QToolButton>
#include <QVBoxLayout>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

int Prop(QWidget* w, const char* name)
{
    // A missing property reads as 0.
    return w->property(name).toInt();
}

// The click of one arrow: the up arrow moves towards the range's upper number, the down arrow towards its lower
// one (with the default range 100 to 0 the up arrow counts down: a step of -1). The parent is asked first.
void Step(QWidget* w, bool up)
{
    AfxWndState* s = AfxGetWndState(w);
    // Clicks are ignored while the window is quiet or disabled, or when it has no window state.
    if (s == nullptr || s->nQuiet != 0 || !w->isEnabled())
        return;
    const int lower = Prop(w, "afxLower");
    const int upper = Prop(w, "afxUpper");
    NMUPDOWN nm;
    nm.iPos = Prop(w, "afxPos");
    // The sign follows the direction of the range: with 0 to 10 the up arrow gives +1.
    nm.iDelta = (upper >= lower) == up ? 1 : -1;
    // A nonzero answer from the parent cancels the step; otherwise any change the parent made to
    // iPos or iDelta is used below.
    if (AfxNotifyParent(w, &nm.hdr, UDN_DELTAPOS) != 0)
        return;
    const int low = std::min(lower, upper);
    const int high = std::max(lower, upper);
    int pos = nm.iPos + nm.iDelta;
    // Past an end the position wraps with UDS_WRAP or stays at that end: in 0..10, 10 + 1 becomes
    // 0 with wrap and stays 10 without.
    if (pos < low)
        pos = (s->dwStyle & UDS_WRAP) ? high : low;
    if (pos > high)
        pos = (s->dwStyle & UDS_WRAP) ? low : high;
    w->setProperty("afxPos", pos);
}

class CSpinWidget : public CAfxWidget<QWidget>
{
public:
    explicit CSpinWidget(QWidget* parent) : CAfxWidget<QWidget>(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < 2; ++i) {
            auto* b = new QToolButton(this);
            b->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
            // Holding a button repeats its clicks, each of them one step.
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // AfxClickSpin finds the buttons by these names.
            b->setObjectName(i == 0 ? QStringLiteral("up") : QStringLiteral("down"));
            layout->addWidget(b);
            QObject::connect(b, &QToolButton::clicked, this, [this, i] { Step(this, i == 0); });
        }
        // The initial range is 100 to 0, at position 0.
        setProperty("afxLower", 100);
        setProperty("afxUpper", 0);
        setProperty("afxPos", 0);
    }
};

QWidget* MakeSpin(const CREATESTRUCT& cs, QWidget* parent)
{
    (void)cs;
    return new CSpinWidget(parent);
}

bool SpinProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    QWidget* w = s.pWidget;
    switch (message) {
    case UDM_SETRANGE32:
        // The bounds are stored as given; the lower one need not be smaller.
        w->setProperty("afxLower", static_cast<int>(static_cast<INT_PTR>(wParam)));
        w->setProperty("afxUpper", static_cast<int>(static_cast<INT_PTR>(lParam)));
        r = 0;
        return true;
    case UDM_GETRANGE32:
        // Each out-pointer may be null and is then skipped.
        if (wParam)
            *reinterpret_cast<int*>(wParam) = Prop(w, "afxLower");
        if (lParam)
            *reinterpret_cast<int*>(lParam) = Prop(w, "afxUpper");
        r = 0;
        return true;
    case UDM_SETPOS32:
        // The previous position is the result; the new one is stored as given.
        r = Prop(w, "afxPos");
        w->setProperty("afxPos", static_cast<int>(static_cast<INT_PTR>(lParam)));
        return true;
    case UDM_GETPOS32:
        r = Prop(w, "afxPos");
        return true;
    default:
        return false;
    }
}

} // namespace

void AfxRegisterSpinClass()
{
    AfxRegisterWndClass(
        {u"msctls_updown32", MakeSpin, SpinProc, [] { return static_cast<CWnd*>(new CSpinButtonCtrl); }});
}

void AfxClickSpin(HWND hSpin, BOOL bUp)
{
    QWidget* w = AfxWidgetFromHwnd(hSpin);
    if (w == nullptr)
        return;
    // Clicking the named button runs the same Step as a mouse click, the parent's UDN_DELTAPOS
    // included.
    if (auto* b = w->findChild<QToolButton*>(bUp ? QStringLiteral("up") : QStringLiteral("down")))
        b->click();
}

CSpinButtonCtrl::CSpinButtonCtrl() = default;
CSpinButtonCtrl::~CSpinButtonCtrl() = default;

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const
{
    ::SendMessage(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
}

int CSpinButtonCtrl::SetPos32(int nPos)
{
    return static_cast<int>(SendMessage(UDM_SETPOS32, 0, static_cast<LPARAM>(nPos)));
}

int CSpinButtonCtrl::GetPos32() const
{
    return static_cast<int>(::SendMessage(m_hWnd, UDM_GETPOS32, 0, 0));
}
