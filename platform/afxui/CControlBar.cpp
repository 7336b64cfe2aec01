// Toolbars, status bars and dialog bars over QToolBar and QStatusBar in the frame's QMainWindow.
#include "afxui/CControlBar.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CFrameWnd.h"
#include "afxui/DialogTemplate.h"
#include "win32/QtString.h"

// Builds the toolbar, status bar and dialog bar on Qt widgets placed in the frame's QMainWindow.
// Each bar's Create or CreateEx first stores the CBRS bits in m_dwBarStyle, then creates the
// window through CWnd::CreateEx; the bar's CreateWidget reads that style to choose a dock area,
// registers the widget and returns its HWND. Toolbar buttons come from a registry keyed by
// resource id, filled by AfxRegisterToolBar; LoadToolBar turns them into QActions, and a click
// sends WM_COMMAND to the bar's parent frame. Every bar in existence sits in one shared list that
// AllBars returns, and each bar's OnUpdateCmdUI asks the frame's command routing for the state of
// its buttons or controls.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

// The list is a function-local static, so it exists before the first bar's constructor runs,
// whatever order static objects are built in; the constructor adds to it and the destructor
// removes from it.
std::vector<CControlBar*>& Bars()
{
    static std::vector<CControlBar*> bars;
    return bars;
}

// The state the update handlers ask for, shown on one control of a dialog bar.
class CControlCmdUI : public CCmdUI
{
public:
    explicit CControlCmdUI(HWND hCtrl) : m_hCtrl(hCtrl) {}
    // Passes the state to the base class, then calls EnableWindow only when the control's state
    // differs. The two sides are compared as booleans because any nonzero BOOL means enabled.
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        if ((::IsWindowEnabled(m_hCtrl) != FALSE) != (bOn != FALSE))
            ::EnableWindow(m_hCtrl, bOn);
    }

private:
    HWND m_hCtrl;
};

// Maps a toolbar resource id to its buttons; each id holds one list.
std::map<UINT, std::vector<AFX_TOOLBUTTON>>& ToolBars()
{
    static std::map<UINT, std::vector<AFX_TOOLBUTTON>> bars;
    return bars;
}

// A pane of the status bar. Its text never makes the bar, and with it the frame, wider: a text longer than the pane is
// shown shortened with "…" on one line, and the whole text is its tooltip. The label keeps the whole text.
class StatusPaneLabel : public QLabel
{
public:
    // Plain text, so markup characters in a pane's text are shown as they are.
    explicit StatusPaneLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void SetPaneText(const QString& text)
    {
        setText(text);
        FollowWidth();
    }
    // The width is only the frame, the margins and one "…", so the layout may shrink the pane that
    // far instead of widening the bar for long text; the height is QLabel's own.
    QSize minimumSizeHint() const override
    {
        const QMargins frame = contentsMargins();
        return {frame.left() + frame.right() + 2 * margin() + fontMetrics().horizontalAdvance(QStringLiteral("…")),
                QLabel::minimumSizeHint().height()};
    }

protected:
    // A new width can change whether the text fits, so the tooltip is checked again.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        FollowWidth();
    }
    // Text that fits is painted by QLabel. Otherwise the frame is drawn, then the text cut with
    // "…" to the same room and alignment.
    void paintEvent(QPaintEvent* event) override
    {
        if (!Shortened()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QRect room = TextRoom();
        style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }

private:
    // Both the fit test and the shortened drawing use this rectangle, so they always agree on the
    // width.
    QRect TextRoom() const { return contentsRect().adjusted(margin(), margin(), -margin(), -margin()); }
    bool Shortened() const { return fontMetrics().horizontalAdvance(text()) > TextRoom().width(); }
    // The tooltip tells the whole text exactly while it is shortened.
    void FollowWidth()
    {
        // The tooltip is empty while the text fits, and setToolTip runs only when the tip really
        // changes.
        const QString tip = Shortened() ? text() : QString();
        if (toolTip() != tip)
            setToolTip(tip);
    }
};

// Null when there is no parent, its window isn't created yet, or its widget isn't a QMainWindow;
// the bar is then created but not added to a window.
QMainWindow* MainWindowOf(CWnd* pParentWnd)
{
    if (pParentWnd == nullptr || pParentWnd->m_hWnd == nullptr)
        return nullptr;
    return qobject_cast<QMainWindow*>(AfxWidgetFromHwnd(pParentWnd->m_hWnd));
}

// Looks the name up in the desktop's icon theme; the table picks the Qt standard icon used when
// the theme has none, and SP_FileIcon for names not in the table. Example: "go-up" without a theme
// icon gives SP_ArrowUp.
QIcon IconFor(const CString& name)
{
    static const std::map<QString, QStyle::StandardPixmap> fallbacks = {
        {QStringLiteral("document-new"), QStyle::SP_FileIcon},
        {QStringLiteral("document-open"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("document-save"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("document-save-as"), QStyle::SP_DriveFDIcon},
        {QStringLiteral("document-print"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("document-print-preview"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("edit-cut"), QStyle::SP_TrashIcon},
        {QStringLiteral("edit-copy"), QStyle::SP_FileLinkIcon},
        {QStringLiteral("edit-paste"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("help-contents"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("go-up"), QStyle::SP_ArrowUp},
        {QStringLiteral("go-down"), QStyle::SP_ArrowDown},
        {QStringLiteral("go-next"), QStyle::SP_ArrowForward},
        {QStringLiteral("go-previous"), QStyle::SP_ArrowBack},
        {QStringLiteral("list-add"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("list-remove"), QStyle::SP_DialogDiscardButton},
        {QStringLiteral("view-refresh"), QStyle::SP_BrowserReload},
        {QStringLiteral("system-software-update"), QStyle::SP_ComputerIcon},
        {QStringLiteral("x-office-address-book"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("accessories-calculator"), QStyle::SP_DesktopIcon},
        {QStringLiteral("preferences-system"), QStyle::SP_FileDialogListView},
        {QStringLiteral("folder"), QStyle::SP_DirIcon},
        {QStringLiteral("network-server"), QStyle::SP_DriveNetIcon},
    };
    QString theme = ToQString(name);
    auto it = fallbacks.find(theme);
    QIcon fallback = QApplication::style()->standardIcon(it != fallbacks.end() ? it->second : QStyle::SP_FileIcon);
    return QIcon::fromTheme(theme, fallback);
}

} // namespace

void AfxRegisterToolBar(UINT nIDResource, const std::vector<AFX_TOOLBUTTON>& buttons)
{
    // A second registration under the same id replaces the first list. LoadToolBar only sees what
    // was registered before it runs.
    ToolBars()[nIDResource] = buttons;
}

const std::vector<AFX_TOOLBUTTON>* AfxFindToolBar(UINT nIDResource)
{
    auto it = ToolBars().find(nIDResource);
    // Null for an id never registered; otherwise points into the registry.
    return it == ToolBars().end() ? nullptr : &it->second;
}

// ---- CControlBar ----

CControlBar::CControlBar()
{
    Bars().push_back(this);
}

CControlBar::~CControlBar()
{
    std::vector<CControlBar*>& bars = Bars();
    // Erase-remove takes out every entry for this bar, so a destroyed bar is never returned by
    // AllBars.
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}

const std::vector<CControlBar*>& CControlBar::AllBars()
{
    return Bars();
}

// The plain bar has no commands to update; the derived bars override this.
void CControlBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    (void)pTarget;
    (void)bDisableIfNoHndler;
}

BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A button of the bar acts like a menu command of its frame: the frame routes it (view, document, app).
    CFrameWnd* pFrame = GetParentFrame();
    // Only BN_CLICKED notifications are passed to the frame, with the notification code set to 0
    // so the frame handles them like a menu command; lParam is not passed on. Every other
    // notification goes to CWnd::OnCommand.
    if (pFrame != nullptr && HIWORD(wParam) == BN_CLICKED) {
        pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CControlBar::DockOnFrame(CWnd* pParentWnd)
{
    (void)pParentWnd;
}

// ---- CToolBar ----

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

HWND CToolBar::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    // The toolbar can be moved only when the window style has CBRS_GRIPPER. It goes to the bottom
    // area when m_dwBarStyle, set by CreateEx before this runs, has CBRS_ALIGN_BOTTOM, and to the
    // top otherwise. The default CBRS_TOP gives the top area.
    QMainWindow* main = MainWindowOf(pParentWnd);
    auto* tb = new CAfxWidget<QToolBar>(main);
    tb->setMovable((cs.style & static_cast<LONG>(CBRS_GRIPPER)) != 0);
    tb->setIconSize(QSize(20, 20));
    if (main != nullptr)
        main->addToolBar((m_dwBarStyle & CBRS_ALIGN_BOTTOM) ? Qt::BottomToolBarArea : Qt::TopToolBarArea, tb);
    AfxWndState& s = AfxRegisterWidget(tb, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    return AfxHwndFromWidget(tb);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID)
{
    (void)dwCtrlStyle;
    (void)rcBorders;
    // The alignment, tooltip, flyby, size and gripper bits are kept in m_dwBarStyle. The alignment
    // bits are taken out of the window style, while CBRS_GRIPPER stays in it for CreateWidget.
    // dwCtrlStyle and rcBorders are not used, and the zero rectangle leaves the size to the main
    // window's layout.
    m_dwBarStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC | CBRS_GRIPPER);
    return CWnd::CreateEx(0, nullptr, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd,
                          nID);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    const std::vector<AFX_TOOLBUTTON>* buttons = AfxFindToolBar(nIDResource);
    // Fails when the id was never registered or the bar has no window yet; a call that succeeds
    // replaces every button already there.
    if (buttons == nullptr || m_hWnd == nullptr)
        return FALSE;
    auto* tb = static_cast<QToolBar*>(AfxWidgetFromHwnd(m_hWnd));
    tb->clear();
    m_nIDResource = nIDResource;
    // The click handler keeps the handle, not this, and looks the bar up at each click.
    HWND hBar = m_hWnd;
    for (const AFX_TOOLBUTTON& b : *buttons) {
        if (b.nID == 0) {
            tb->addSeparator();
            continue;
        }
        // A command's prompt string: the status text, a line break, the tooltip.
        const int lineBreak = b.strTip.Find(u'\n');
        // Example: "Open a file\nOpen" gives the tooltip "Open" and, with CBRS_FLYBY, the status
        // text "Open a file"; a prompt with no line break serves as both.
        const CString tip = lineBreak < 0 ? b.strTip : b.strTip.Mid(lineBreak + 1);
        QAction* a = tb->addAction(IconFor(b.strIcon), ToQString(tip));
        // The command id is stored on the action; GetButtonIDs and OnUpdateCmdUI read it back.
        a->setData(b.nID);
        a->setToolTip(ToQString(tip));
        if (m_dwBarStyle & CBRS_FLYBY)
            a->setStatusTip(ToQString(lineBreak < 0 ? tip : b.strTip.Left(lineBreak)));
        UINT nID = b.nID;
        // tb is the context object, so the connection ends when the toolbar is destroyed.
        QObject::connect(a, &QAction::triggered, tb, [hBar, nID, a]() {
            // A toggle button shows what its command's update handler says, not the click.
            if (a->isCheckable()) {
                // Triggering has already flipped a checkable action; flipping it back with signals
                // blocked undoes the click without new signals, leaving the check state to the
                // update handler.
                const QSignalBlocker quiet(a);
                a->setChecked(!a->isChecked());
            }
            CWnd* pBar = CWnd::FromHandlePermanent(hBar);
            CFrameWnd* pFrame = pBar ? pBar->GetParentFrame() : nullptr;
            if (pFrame != nullptr)
                pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0);
        });
    }
    return TRUE;
}

std::vector<UINT> CToolBar::GetButtonIDs() const
{
    std::vector<UINT> ids;
    // Empty when the bar has no window; separators appear as 0, in button order.
    if (m_hWnd == nullptr)
        return ids;
    for (QAction* a : static_cast<QToolBar*>(AfxWidgetFromHwnd(m_hWnd))->actions())
        ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
    return ids;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_hWnd == nullptr || pTarget == nullptr)
        return;
    // Guarded: an update handler may reload the bar.
    std::vector<QPointer<QAction>> actions;
    for (QAction* a : static_cast<QToolBar*>(AfxWidgetFromHwnd(m_hWnd))->actions())
        actions.emplace_back(a);
    for (const QPointer<QAction>& a : actions) {
        // Separators and actions without a command id get no update.
        if (a.isNull() || a->isSeparator() || a->data().toUInt() == 0)
            continue;
        CActionCmdUI state(a, false);
        state.m_nID = a->data().toUInt();
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// ---- CStatusBar ----

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

HWND CStatusBar::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    (void)cs;
    QMainWindow* main = MainWindowOf(pParentWnd);
    auto* sb = new CAfxWidget<QStatusBar>(main);
    // setStatusBar replaces any status bar the main window already had.
    sb->setSizeGripEnabled(false);
    if (main != nullptr)
        main->setStatusBar(sb);
    AfxWndState& s = AfxRegisterWidget(sb, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    return AfxHwndFromWidget(sb);
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // Only the alignment bits are kept; they are also taken out of the window style.
    m_dwBarStyle = dwStyle & CBRS_ALIGN_ANY;
    return CWnd::CreateEx(0, nullptr, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd,
                          nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (m_hWnd == nullptr)
        return FALSE;
    auto* sb = static_cast<QStatusBar*>(AfxWidgetFromHwnd(m_hWnd));
    // Every old label is deleted before the new panes are built, so calling this again replaces
    // all panes.
    for (Pane& p : m_panes)
        delete p.pLabel;
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Pane p;
        p.nID = lpIDArray ? lpIDArray[i] : 0;
        // An ID_SEPARATOR pane stretches to fill the left side, while the other panes stay at
        // their natural width on the right. A null array gives panes with id 0, and nIDCount of 0
        // or less leaves no panes.
        p.nStyle = p.nID == ID_SEPARATOR ? SBPS_STRETCH : SBPS_NORMAL;
        // Mouse events reach the label (its tooltip); it takes none, so clicks still go on to the bar.
        auto* label = new StatusPaneLabel(sb);
        p.pLabel = label;
        if (p.nStyle & SBPS_STRETCH)
            sb->addWidget(label, 1);
        else
            sb->addPermanentWidget(label);
        m_panes.push_back(p);
        // Runs after push_back, because ApplyPane finds the pane by its index in m_panes.
        ApplyPane(i);
    }
    return TRUE;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    // Returns the first pane with that id, or -1 when none has it.
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].nID == nIDFind)
            return static_cast<int>(i);
    }
    return -1;
}

void CStatusBar::ApplyPane(int nIndex)
{
    // The index is not checked here; the callers check it first.
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    auto* label = static_cast<StatusPaneLabel*>(p.pLabel);
    label->SetPaneText(ToQString(p.strText));
    // SBPS_NOBORDERS gives no frame; any other style gives a sunken panel.
    label->setFrameStyle((p.nStyle & SBPS_NOBORDERS) ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
    // A fixed width is set only on panes that don't stretch, and only when it is positive.
    if (!(p.nStyle & SBPS_STRETCH) && p.cxWidth > 0)
        label->setFixedWidth(p.cxWidth);
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.nID = nID;
    // The stretch bit always stays as SetIndicators chose it, because the side of the bar the
    // label sits on was fixed then. Example: a stretching pane given SBPS_NORMAL and 100 still
    // stretches, and the width is not applied.
    p.nStyle = nStyle | (p.nStyle & SBPS_STRETCH);
    p.cxWidth = cxWidth;
    ApplyPane(nIndex);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    // All three outputs are zeroed first, so an index out of range returns zeros.
    nID = 0;
    nStyle = 0;
    cxWidth = 0;
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    const Pane& p = m_panes[static_cast<size_t>(nIndex)];
    nID = p.nID;
    nStyle = p.nStyle;
    // Without a set width, the label's current width is reported.
    cxWidth = p.cxWidth > 0 ? p.cxWidth : p.pLabel->width();
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate)
{
    (void)bUpdate;
    // bUpdate is not used; a null text empties the pane, and the label shortens long text itself.
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.strText = lpszNewText ? CString(lpszNewText) : CString();
    static_cast<StatusPaneLabel*>(p.pLabel)->SetPaneText(ToQString(p.strText));
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    return m_panes[static_cast<size_t>(nIndex)].strText;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    *lpRect = CRect(0, 0, 0, 0);
    // Stays empty for an index out of range or for a hidden label; otherwise it is the label's
    // geometry relative to its parent.
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    QRect r = m_panes[static_cast<size_t>(nIndex)].pLabel->geometry();
    if (!m_panes[static_cast<size_t>(nIndex)].pLabel->isVisible())
        return;
    *lpRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// ---- CDialogBar ----

CDialogBar::CDialogBar() = default;
CDialogBar::~CDialogBar() = default;

HWND CDialogBar::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    (void)cs;
    // The bar widget sits in a fixed toolbar row. It goes to the top only with CBRS_ALIGN_TOP and
    // to the bottom otherwise, so a dialog bar's default area is the reverse of a toolbar's.
    QMainWindow* main = MainWindowOf(pParentWnd);
    auto* w = new CAfxWidget<QWidget>(main);
    if (main != nullptr) {
        // The dock row that holds the bar; it goes with the bar.
        auto* dock = new QToolBar(main);
        dock->setMovable(false);
        dock->setFloatable(false);
        dock->addWidget(w);
        main->addToolBar((m_dwBarStyle & CBRS_ALIGN_TOP) ? Qt::TopToolBarArea : Qt::BottomToolBarArea, dock);
        // When the bar widget is destroyed, its dock row is deleted after it.
        QObject::connect(w, &QObject::destroyed, dock, &QObject::deleteLater);
    }
    AfxWndState& s = AfxRegisterWidget(w, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    return AfxHwndFromWidget(w);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    // A missing template makes Create fail before any window exists.
    const CDialogTemplate* tpl = AfxFindDialogTemplate(nIDTemplate);
    if (tpl == nullptr)
        return FALSE;
    // Set before CreateEx, because CreateWidget reads it to choose the area.
    m_dwBarStyle = nStyle;
    if (!CWnd::CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    AfxCreateTemplateControls(this, *tpl, TRUE);
    QWidget* w = AfxWidgetFromHwnd(m_hWnd);
    // Once the template's controls exist, the bar's current size becomes its minimum, so its row
    // can't squeeze them.
    w->setMinimumSize(w->size());
    return TRUE;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_hWnd == nullptr || pTarget == nullptr)
        return;
    QWidget* w = AfxWidgetFromHwnd(m_hWnd);
    if (w == nullptr)
        return;
    // findChildren also returns controls nested at any depth, not only direct children.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        const HWND h = AfxHwndFromWidget(child);
        const int id = h != nullptr ? ::GetDlgCtrlID(h) : 0;
        // Widgets with no handle, an id of 0 or below, or the id 0xFFFF are skipped.
        if (id <= 0 || id == 0xFFFF)
            continue;
        // The state goes to this control's own handle, so Enable turns the control on or off.
        CControlCmdUI state(h);
        state.m_nID = static_cast<UINT>(id);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
