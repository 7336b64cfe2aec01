// The "ListBox" and "ScrollBar" window classes (QListWidget, QScrollBar) and their window objects.
#include "afxui/CListBox.h"

#include <QListWidget>
#include <QScrollBar>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "win32/QtString.h"

// Creates the Qt widgets behind the "ListBox" and "ScrollBar" window classes and answers the LB_
// messages sent to a list box, with CListBox and CScrollBar as thin fronts over them. CListBox
// methods pack their arguments into messages that reach ListBoxProc. ListBoxProc changes the
// QListWidget under an AfxQuietScope, so the widget's own signals don't report the program's
// changes to the parent. User actions come back through signal handlers that send LBN_SELCHANGE,
// LBN_DBLCLK or WM_HSCROLL/WM_VSCROLL to the parent. CScrollBar works on the QScrollBar directly
// and keeps the Win32 maximum in the "afxMax" property, since the slider's own maximum is the
// highest position once the page is taken off.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

// A null lParam reads as an empty string, so LB_ADDSTRING and the like add an empty entry rather
// than reading through null.
CString TextArg(LPARAM l)
{
    return l ? CString(reinterpret_cast<LPCTSTR>(l)) : CString();
}

// True while the widget's quiet count is raised, and also when the widget has no state; the signal
// handlers then send nothing to the parent.
bool Quiet(QWidget* w)
{
    AfxWndState* s = AfxGetWndState(w);
    return s == nullptr || s->nQuiet != 0;
}

// The creation style is not read, so every list box has single selection and reports changes
// whatever its style bits.
QWidget* MakeListBox(const CREATESTRUCT& cs, QWidget* parent)
{
    (void)cs;
    auto* l = new CAfxWidget<QListWidget>(parent);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // A mouse press moves the current row before it selects the entry: the parent hears of it once the entry is
    // selected, so that it reads the entry clicked, not the one before it. The keys select first and move after.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [l](int row) {
        if (Quiet(l))
            return;
        // The row is current but not yet selected, as after a mouse press: it is kept in
        // "afxPendingSel" and itemSelectionChanged reports it.
        if (row >= 0 && row < l->count() && !l->item(row)->isSelected()) {
            l->setProperty("afxPendingSel", row);
            return;
        }
        // Otherwise the row is already selected, or is -1 when the list has no current row, and
        // the change is reported at once.
        l->setProperty("afxPendingSel", -1);
        AfxNotifyParent(l, LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] {
        // Reports only a row left pending by currentRowChanged that is still current and now
        // selected; each report clears the pending row, so one click gives one LBN_SELCHANGE.
        const QVariant pending = l->property("afxPendingSel");
        if (!pending.isValid() || pending.toInt() < 0)
            return;
        const int row = pending.toInt();
        if (row >= l->count() || l->currentRow() != row || !l->item(row)->isSelected())
            return;
        l->setProperty("afxPendingSel", -1);
        if (!Quiet(l))
            AfxNotifyParent(l, LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l](QListWidgetItem*) {
        if (!Quiet(l))
            AfxNotifyParent(l, LBN_DBLCLK);
    });
    return l;
}

// Gives an entry the list's fixed height, when it has one.
void SizeItem(QListWidget* l, QListWidgetItem* item)
{
    // A list with no "afxItemHeight" property reads 0 here, and its entries keep their own size.
    const int height = l->property("afxItemHeight").toInt();
    if (item != nullptr && height > 0)
        item->setSizeHint(QSize(1, height));
}

bool ListBoxProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* l = qobject_cast<QListWidget*>(s.pWidget);
    if (l == nullptr)
        return false;
    // Every change below happens quietly: a program's LB_SETCURSEL, for one, sends no
    // LBN_SELCHANGE.
    AfxQuietScope quiet(s);
    switch (message) {
    case LB_ADDSTRING:
        l->addItem(ToQString(TextArg(lParam)));
        // The new entry is last, so its index is count - 1; it then gets the list's fixed height.
        r = l->count() - 1;
        SizeItem(l, l->item(static_cast<int>(r)));
        return true;
    case LB_INSERTSTRING: {
        int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        // -1 or any index past the end appends: with 3 entries, index 7 inserts at 3 and returns
        // 3.
        if (i < 0 || i > l->count())
            i = l->count();
        l->insertItem(i, ToQString(TextArg(lParam)));
        r = i;
        SizeItem(l, l->item(i));
        return true;
    }
    case LB_DELETESTRING: {
        int i = static_cast<int>(wParam);
        // The result is the number of entries left, or LB_ERR for an index not in the list.
        if (i < 0 || i >= l->count()) {
            r = LB_ERR;
            return true;
        }
        delete l->takeItem(i);
        r = l->count();
        return true;
    }
    case LB_RESETCONTENT:
        l->clear();
        r = 0;
        return true;
    case LB_SETCURSEL: {
        int i = static_cast<int>(static_cast<INT_PTR>(wParam));
        // An index out of range clears both the current row and the selection; -1 counts as
        // success (0), and any other bad index returns LB_ERR.
        if (i < 0 || i >= l->count()) {
            l->setCurrentRow(-1);
            l->clearSelection();
            r = i == -1 ? 0 : LB_ERR;
        } else {
            l->setCurrentRow(i);
            r = i;
        }
        return true;
    }
    case LB_GETCURSEL: {
        // The selection decides the result, not the current row, so a current row that is not
        // selected gives LB_ERR.
        QList<QListWidgetItem*> sel = l->selectedItems();
        r = sel.isEmpty() ? LB_ERR : l->row(sel.front());
        return true;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= l->count()) {
            r = LB_ERR;
            return true;
        }
        // Both messages return the text's length; LB_GETTEXT also copies the characters and a
        // terminating zero into the caller's buffer, which must hold length + 1.
        CString t = FromQString(l->item(i)->text());
        if (message == LB_GETTEXT) {
            auto* buf = reinterpret_cast<LPTSTR>(lParam);
            for (int k = 0; k < t.GetLength(); ++k)
                buf[k] = t[k];
            buf[t.GetLength()] = 0;
        }
        r = t.GetLength();
        return true;
    }
    case LB_GETCOUNT:
        r = l->count();
        return true;
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
        // QListWidget::item gives null for an index outside the list, and that gives LB_ERR.
        QListWidgetItem* item = l->item(static_cast<int>(wParam));
        if (item == nullptr) {
            r = LB_ERR;
            return true;
        }
        if (message == LB_SETITEMDATA) {
            // The number is kept in Qt::UserRole as an unsigned 64-bit value; an entry never given
            // one reads back 0.
            item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
            r = 0;
        } else {
            r = static_cast<LRESULT>(item->data(Qt::UserRole).toULongLong());
        }
        return true;
    }
    case LB_FINDSTRINGEXACT: {
        const QString text = ToQString(TextArg(lParam));
        const int n = l->count();
        // The search starts after wParam and wraps: with 5 entries and a start of 3 it checks 4,
        // 0, 1, 2, 3, and a negative start checks 0 to 4. An empty list skips the loop and gives
        // LB_ERR.
        const int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        r = LB_ERR;
        for (int k = 1; k <= n; ++k) {
            const int i = ((start < 0 ? -1 : start) + k) % n;
            if (l->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
                r = i;
                break;
            }
        }
        return true;
    }
    case LB_SETITEMHEIGHT:
        // Only the low 16 bits of lParam are the height. wParam's index is not read, so the height
        // goes to every entry now and, through "afxItemHeight", to each one added later.
        l->setProperty("afxItemHeight", static_cast<int>(lParam & 0xFFFF));
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSizeHint(QSize(1, static_cast<int>(lParam & 0xFFFF)));
        r = 0;
        return true;
    case LB_GETITEMHEIGHT: {
        const int height = l->property("afxItemHeight").toInt();
        // Without a fixed height the font's line height is reported.
        r = height > 0 ? height : l->fontMetrics().height();
        return true;
    }
    default:
        return false;
    }
}

// Maps Qt's slider action to the Win32 scroll code the parent receives; an action with no match
// becomes SB_ENDSCROLL.
UINT ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return SB_ENDSCROLL;
    }
}

QWidget* MakeScrollBar(const CREATESTRUCT& cs, QWidget* parent)
{
    // SBS_VERT in the creation style picks the orientation; "afxMax" stays 0 until SetScrollInfo
    // gives a range.
    bool vert = (static_cast<DWORD>(cs.style) & SBS_VERT) != 0;
    auto* b = new CAfxWidget<QScrollBar>(vert ? Qt::Vertical : Qt::Horizontal, parent);
    b->setProperty("afxMax", 0);
    // The parent decides the new position: Qt's own move is undone unless the handler set a position.
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [b, vert](int action) {
        if (action == QAbstractSlider::SliderNoAction || Quiet(b))
            return;
        QWidget* parent = AfxFindRegistered(b->parentWidget());
        // actionTriggered comes after Qt has moved the slider position but before the value
        // follows it. So track is the position the action aims at, and putting the position back
        // to the value makes Qt keep the old value unless the parent's handler sets one.
        int before = b->value();
        int track = b->sliderPosition();
        {
            // Quiet returned false above, so the widget has a state here.
            AfxWndState* s = AfxGetWndState(b);
            AfxQuietScope quiet(*s);
            b->setSliderPosition(before);
        }
        // The high word carries the aimed position cut to 16 bits and lParam carries the bar's own
        // handle, as Win32 scroll messages do; with no registered parent the action is only
        // undone.
        if (parent != nullptr)
            ::SendMessage(AfxHwndFromWidget(parent), vert ? WM_VSCROLL : WM_HSCROLL,
                          MAKEWPARAM(ScrollCode(action), track & 0xFFFF),
                          reinterpret_cast<LPARAM>(AfxHwndFromWidget(b)));
    });
    return b;
}

} // namespace

// Registers each class with a widget maker and a factory for its window object. The scroll bar has
// no message procedure, since CScrollBar works on its widget directly. The tab and list-view
// classes are registered from here as well.
void AfxRegisterListAndScrollClasses()
{
    AfxRegisterWndClass({u"ListBox", MakeListBox, ListBoxProc, [] { return static_cast<CWnd*>(new CListBox); }});
    AfxRegisterWndClass({u"ScrollBar", MakeScrollBar, nullptr, [] { return static_cast<CWnd*>(new CScrollBar); }});
    AfxRegisterTabClass();
    AfxRegisterListViewClass();
}

// ---- CListBox ----

CListBox::CListBox() = default;
CListBox::~CListBox() = default;

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"ListBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListBox::AddString(LPCTSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}

int CListBox::InsertString(int nIndex, LPCTSTR lpszItem)
{
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
}

int CListBox::DeleteString(UINT nIndex)
{
    return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex, 0));
}
void CListBox::ResetContent()
{
    SendMessage(LB_RESETCONTENT, 0, 0);
}
int CListBox::GetCount() const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
}
int CListBox::GetCurSel() const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0));
}
int CListBox::SetCurSel(int nSelect)
{
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    rString.Empty();
    // The length comes first: LB_ERR (-1) for an index not in the list leaves rString empty;
    // otherwise the buffer holds the text and its terminating zero.
    auto n = ::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0);
    if (n < 0)
        return;
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    ::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buf.data()));
    rString = CString(buf.c_str());
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(
        SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

int CListBox::FindStringExact(int nStartAfter, LPCTSTR lpszFind) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(nStartAfter),
                                          reinterpret_cast<LPARAM>(lpszFind)));
}

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), cyItemHeight));
}

int CListBox::GetItemHeight(int nIndex) const
{
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}

// ---- CScrollBar ----

CScrollBar::CScrollBar() = default;
CScrollBar::~CScrollBar() = default;

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"ScrollBar", nullptr, dwStyle, rect, pParentWnd, nID);
}

namespace {
// Null for a null handle or for a window whose widget is not a QScrollBar; the CScrollBar calls
// then return FALSE or 0.
QScrollBar* Bar(HWND h)
{
    return h ? qobject_cast<QScrollBar*>(AfxWidgetFromHwnd(h)) : nullptr;
}
} // namespace

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    (void)bRedraw;
    QScrollBar* b = Bar(m_hWnd);
    if (b == nullptr || lpScrollInfo == nullptr)
        return FALSE;
    AfxQuietScope quiet(*AfxGetWndState(b));
    // Fields missing from fMask keep their present values: the Win32 maximum from "afxMax", and
    // the minimum and page from the slider.
    int nMax = b->property("afxMax").toInt();
    int nMin = b->minimum();
    int nPage = b->pageStep();
    if (lpScrollInfo->fMask & SIF_RANGE) {
        nMin = lpScrollInfo->nMin;
        nMax = lpScrollInfo->nMax;
    }
    if (lpScrollInfo->fMask & SIF_PAGE)
        nPage = static_cast<int>(lpScrollInfo->nPage);
    b->setProperty("afxMax", nMax);
    b->setPageStep(nPage > 0 ? nPage : 1);
    // Qt's maximum is the highest position, nMax - nPage + 1, never below nMin: a range of 0 to 99
    // with a page of 10 gives 0 to 90. A page of 0 keeps nMax and uses a page step of 1.
    int top = nPage > 0 ? nMax - nPage + 1 : nMax;
    b->setRange(nMin, top < nMin ? nMin : top);
    if (lpScrollInfo->fMask & SIF_POS)
        b->setValue(lpScrollInfo->nPos);
    // With SIF_DISABLENOSCROLL the bar is disabled when there is nothing to scroll, as when the
    // page covers the whole range.
    if (lpScrollInfo->fMask & SIF_DISABLENOSCROLL)
        b->setEnabled(top > nMin);
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) const
{
    QScrollBar* b = Bar(m_hWnd);
    if (b == nullptr || lpScrollInfo == nullptr)
        return FALSE;
    // Every field is filled whatever nMask asks for; a page set to 0 reads back as 1, the page
    // step it was stored as.
    lpScrollInfo->fMask = nMask;
    lpScrollInfo->nMin = b->minimum();
    lpScrollInfo->nMax = b->property("afxMax").toInt();
    lpScrollInfo->nPage = static_cast<UINT>(b->pageStep());
    lpScrollInfo->nPos = b->value();
    lpScrollInfo->nTrackPos = b->sliderPosition();
    return TRUE;
}

int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw)
{
    (void)bRedraw;
    QScrollBar* b = Bar(m_hWnd);
    if (b == nullptr)
        return 0;
    // Returns the previous position; QScrollBar keeps the new one inside its range.
    AfxQuietScope quiet(*AfxGetWndState(b));
    int old = b->value();
    b->setValue(nPos);
    return old;
}

int CScrollBar::GetScrollPos() const
{
    QScrollBar* b = Bar(m_hWnd);
    return b ? b->value() : 0;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO si;
    // Only SIF_RANGE is set: the page and position stay as they are, and the top is worked out
    // again from the present page.
    si.fMask = SIF_RANGE;
    si.nMin = nMinPos;
    si.nMax = nMaxPos;
    SetScrollInfo(&si, bRedraw);
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    QScrollBar* b = Bar(m_hWnd);
    if (lpMinPos)
        *lpMinPos = b ? b->minimum() : 0;
    if (lpMaxPos)
        *lpMaxPos = b ? b->property("afxMax").toInt() : 0;
}
