// Menus, toolbars, status bars (whose long texts never widen the frame), dialog bars, list boxes, scroll bars and
// drawing views.
#include <memory>
#include <vector>

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "win32/QtString.h"

namespace bars_test {

constexpr UINT ID_CMD_A = 42001;
constexpr UINT ID_CMD_B = 42002;
constexpr UINT ID_CMD_C = 42003;
constexpr UINT IDD_BAR = 42100;
constexpr UINT IDR_TOOLS = 42200;

class CBarFrame : public CFrameWnd
{
public:
    std::vector<UINT> m_commands;
    BOOL m_bEnableB = FALSE;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        if (nID >= ID_CMD_A && nID <= ID_CMD_C) {
            if (nCode == CN_COMMAND && pInfo == nullptr) {
                m_commands.push_back(nID);
                return TRUE;
            }
            if (nCode == CN_UPDATE_COMMAND_UI && nID == ID_CMD_B) {
                static_cast<CCmdUI*>(pExtra)->Enable(m_bEnableB);
                return TRUE;
            }
            return nCode == CN_COMMAND; // a handler exists
        }
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

QAction* FindAction(QWidget* root, UINT nID)
{
    for (QAction* a : root->findChildren<QAction*>()) {
        if (!a->isSeparator() && a->data().toUInt() == nID)
            return a;
    }
    return nullptr;
}

TEST(BarsTest, MenuToolbarAndDialogBarSendTheirCommandsToTheFrame)
{
    auto* pFrame = new CBarFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Leisten"));
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_CMD_A, u"&Erster");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, ID_CMD_B, u"&Zweiter");
    CMenu menu;
    menu.CreateMenu();
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"&Datei");
    ASSERT_TRUE(pFrame->SetMenu(&menu));
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_EQ(menu.GetSubItems(0)->size(), 3u);

    AfxRegisterToolBar(IDR_TOOLS, {{ID_CMD_C, u"Dritter", u"document-open"}, {0, {}, {}}, {ID_CMD_A, u"Erster", u"x"}});
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(pFrame));
    ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
    EXPECT_EQ(bar.GetButtonIDs(), (std::vector<UINT>{ID_CMD_C, 0, ID_CMD_A}));
    EXPECT_FALSE(bar.LoadToolBar(IDR_TOOLS + 1)) << "an unknown resource loads nothing";

    CDialogTemplate tpl(u"", 100, 16);
    tpl.Button(u"F1", ID_CMD_B, 2, 1, 40, 14);
    AfxRegisterDialogTemplate(IDD_BAR, tpl);
    auto pDlgBar = std::make_unique<CDialogBar>();
    ASSERT_TRUE(pDlgBar->Create(pFrame, IDD_BAR, CBRS_BOTTOM, 6100));
    EXPECT_FALSE(CDialogBar().Create(pFrame, IDD_BAR + 7, CBRS_BOTTOM, 6101)) << "no template, no bar";

    CStatusBar status;
    ASSERT_TRUE(status.Create(pFrame));
    const UINT panes[] = {ID_SEPARATOR, 10000};
    ASSERT_TRUE(status.SetIndicators(panes, 2));
    status.SetPaneInfo(1, 10000, SBPS_NOBORDERS, 120);
    status.SetPaneText(0, u"Bereit");
    EXPECT_EQ(status.GetPaneText(0), u"Bereit");
    EXPECT_EQ(status.CommandToIndex(10000), 1);
    pFrame->ShowWindow(SW_SHOW);
    testgui::Pump();
    CRect rc;
    status.GetItemRect(1, &rc);
    EXPECT_EQ(rc.Width(), 120);

    QWidget* w = testgui::Widget(pFrame);
    // The menu asks the frame whether its items are enabled.
    pFrame->UpdateMenuState();
    ASSERT_NE(FindAction(w->findChild<QMenuBar*>(), ID_CMD_B), nullptr);
    EXPECT_FALSE(FindAction(w->findChild<QMenuBar*>(), ID_CMD_B)->isEnabled());
    pFrame->m_bEnableB = TRUE;
    pFrame->UpdateMenuState();
    EXPECT_TRUE(FindAction(w->findChild<QMenuBar*>(), ID_CMD_B)->isEnabled());
    // The bars follow at the next idle time; run it now, so the dialog bar's button is enabled before it is clicked.
    pFrame->OnIdleUpdateCmdUI();

    // A menu command is posted (it may end the program, which must not destroy the menu inside its handler).
    FindAction(w->findChild<QMenuBar*>(), ID_CMD_A)->trigger();
    EXPECT_TRUE(pFrame->m_commands.empty());
    testgui::Pump();
    FindAction(testgui::Widget(&bar), ID_CMD_C)->trigger();
    pDlgBar->GetDlgItem(ID_CMD_B)->SendMessage(BM_CLICK);
    testgui::Pump();
    EXPECT_EQ(pFrame->m_commands, (std::vector<UINT>{ID_CMD_A, ID_CMD_C, ID_CMD_B}));
    testgui::Shot(pFrame, "afxui_bars");
    pFrame->DestroyWindow();
}

// A frame whose menu item shows and hides its tool bar, as a program's frame has it.
constexpr UINT ID_BAR_TOOLS = 42300;

class CBarCheckFrame : public CFrameWnd
{
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarCheckFrame, CFrameWnd)
ON_COMMAND_EX(ID_BAR_TOOLS, &CBarCheckFrame::OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_BAR_TOOLS, &CBarCheckFrame::OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_CMD_A, &CBarCheckFrame::OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_CMD_A, &CBarCheckFrame::OnUpdateControlBarMenu)
END_MESSAGE_MAP()

// The "show the bar" menu item: its command hides the bar of its id when it shows and shows it again, the frame's
// client area taking the room; the item is checked exactly while the bar shows. An id without a bar is left to
// the other handlers.
TEST(BarsTest, ABarsMenuItemHidesAndShowsItAndIsCheckedWhileItShows)
{
    auto* pFrame = new CBarCheckFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Leiste ein und aus", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    AfxRegisterToolBar(IDR_TOOLS, {{ID_CMD_C, u"Dritter", u"document-open"}});
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(pFrame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), ID_BAR_TOOLS));
    ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
    pFrame->ShowWindow(SW_SHOW);
    testgui::Pump();
    EXPECT_EQ(pFrame->GetControlBar(ID_BAR_TOOLS), &bar);
    EXPECT_EQ(pFrame->GetControlBar(ID_CMD_A), nullptr);
    const int clientShown = pFrame->GetClientWidget()->height();
    auto checked = [&](UINT nID) {
        CCmdUI ui;
        ui.m_nID = nID;
        ui.DoUpdate(pFrame, TRUE);
        return ui.m_nCheck;
    };
    EXPECT_EQ(checked(ID_BAR_TOOLS), 1);

    pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_BAR_TOOLS, 0), 0);
    testgui::Pump();
    EXPECT_FALSE(bar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(checked(ID_BAR_TOOLS), 0);
    EXPECT_GT(pFrame->GetClientWidget()->height(), clientShown) << "the client area takes the bar's room";
    testgui::Shot(pFrame, "afxui_bar_hidden");

    pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_BAR_TOOLS, 0), 0);
    testgui::Pump();
    EXPECT_TRUE(bar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(checked(ID_BAR_TOOLS), 1);
    EXPECT_EQ(pFrame->GetClientWidget()->height(), clientShown);

    // No bar of that id: not handled here, the item not checked.
    EXPECT_FALSE(pFrame->OnBarCheck(ID_CMD_A));
    CCmdUI none;
    none.m_nID = ID_CMD_A;
    pFrame->OnUpdateControlBarMenu(&none);
    EXPECT_TRUE(none.m_bContinueRouting);
    EXPECT_EQ(none.m_nCheck, 0);
    pFrame->DestroyWindow();
}

// A frame whose second command is a toggle: its update handler checks it while the state is on.
class CToggleFrame : public CFrameWnd
{
public:
    std::vector<UINT> m_commands;
    BOOL m_bOn = FALSE;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        if (nID == ID_CMD_A || nID == ID_CMD_B) {
            if (nCode == CN_COMMAND && pInfo == nullptr)
                m_commands.push_back(nID);
            if (nCode == CN_UPDATE_COMMAND_UI && nID == ID_CMD_B)
                static_cast<CCmdUI*>(pExtra)->SetCheck(m_bOn ? 1 : 0);
            return nCode == CN_COMMAND || nID == ID_CMD_B;
        }
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

// A button's prompt "status text\ntooltip": the tooltip after the line break, the status text before it in the
// status bar while the mouse is over the button. The idle update greys a button nobody handles and shows a toggle
// pressed exactly while its update handler checks it; a click shows what the handler says, not the click.
TEST(BarsTest, AToolbarButtonShowsItsPromptAndTheStateItsUpdateHandlerAsksFor)
{
    auto* pFrame = new CToggleFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Umschalter", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    AfxRegisterToolBar(IDR_TOOLS, {{ID_CMD_A, u"Öffnet das Erste.\nErster", u"document-open"},
                                   {ID_CMD_B, u"Schaltet um.\nUmschalter", u"network-server"},
                                   {ID_CMD_C, u"Dritter", u"x"}});
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(pFrame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY));
    ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
    CStatusBar status;
    ASSERT_TRUE(status.Create(pFrame));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status.SetIndicators(panes, 1));
    pFrame->ShowWindow(SW_SHOW);
    testgui::Pump();

    QWidget* tools = testgui::Widget(&bar);
    QAction* first = FindAction(tools, ID_CMD_A);
    QAction* toggle = FindAction(tools, ID_CMD_B);
    QAction* third = FindAction(tools, ID_CMD_C);
    ASSERT_TRUE(first != nullptr && toggle != nullptr && third != nullptr);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Umschalter"));
    EXPECT_EQ(third->toolTip(), QStringLiteral("Dritter"));
    auto* button = qobject_cast<QToolButton*>(static_cast<QToolBar*>(tools)->widgetForAction(toggle));
    ASSERT_NE(button, nullptr);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    auto* shown = testgui::Widget(pFrame)->findChild<QStatusBar*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->currentMessage(), QStringLiteral("Schaltet um."));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(shown->currentMessage(), QString());

    pFrame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(third->isEnabled()) << "nobody handles the third command";
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    pFrame->m_bOn = TRUE;
    pFrame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(toggle->isChecked());
    // The handler of the command leaves the state on: the button stays pressed after the click.
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(pFrame->m_commands, (std::vector<UINT>{ID_CMD_B}));
    pFrame->m_bOn = FALSE;
    pFrame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(toggle->isChecked());
    testgui::Shot(pFrame, "afxui_toolbar_toggle");
    pFrame->DestroyWindow();
}

TEST(BarsTest, HomeAndEndInAnOpenMenuGoToItsFirstAndLastItem)
{
    auto* pFrame = new CBarFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Menü"));
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_CMD_A, u"&Adressbuch");
    popup.AppendMenu(MF_STRING, ID_CMD_B, u"&Gesperrt");
    popup.AppendMenu(MF_STRING, ID_CMD_C, u"&Beenden");
    popup.AppendMenu(MF_SEPARATOR);
    CMenu menu;
    menu.CreateMenu();
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"E&xtras");
    ASSERT_TRUE(pFrame->SetMenu(&menu));
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateMenuState();
    testgui::Pump();
    QMenu* open = nullptr;
    for (QMenu* m : testgui::Widget(pFrame)->findChild<QMenuBar*>()->findChildren<QMenu*>())
        open = m;
    ASSERT_NE(open, nullptr);
    open->popup(QPoint(10, 10));
    testgui::Pump();
    auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(open, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(open, &up);
        testgui::Pump();
    };
    // End skips the trailing separator; Home goes back; End and Return take the last item.
    press(Qt::Key_End);
    ASSERT_NE(open->activeAction(), nullptr);
    EXPECT_EQ(open->activeAction()->data().toUInt(), ID_CMD_C);
    press(Qt::Key_Home);
    ASSERT_NE(open->activeAction(), nullptr);
    EXPECT_EQ(open->activeAction()->data().toUInt(), ID_CMD_A);
    press(Qt::Key_End);
    press(Qt::Key_Return);
    EXPECT_EQ(pFrame->m_commands, (std::vector<UINT>{ID_CMD_C}));
    pFrame->DestroyWindow();
}

class CScrollHost : public CWnd
{
public:
    std::vector<std::pair<UINT, int>> m_scrolls;
    CScrollBar m_bar;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_VSCROLL) {
            m_scrolls.emplace_back(LOWORD(wParam), static_cast<int>(HIWORD(wParam)));
            if (LOWORD(wParam) == SB_LINEDOWN)
                m_bar.SetScrollPos(m_bar.GetScrollPos() + 1);
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
};

TEST(BarsTest, ListBoxAndScrollBarTalkToTheirParent)
{
    CScrollHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"Host", WS_OVERLAPPED, CRect(0, 0, 200, 200), nullptr, 0));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 100, 100), &host, 1188));
    EXPECT_EQ(list.AddString(u"Los Süd"), 0);
    EXPECT_EQ(list.AddString(u"Heizung"), 1);
    EXPECT_EQ(list.InsertString(0, u"Erster"), 0);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    list.SetCurSel(1);
    CString text;
    list.GetText(list.GetCurSel(), text);
    EXPECT_EQ(text, u"Los Süd");
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_EQ(list.DeleteString(5), LB_ERR);
    EXPECT_EQ(list.GetCount(), 2);

    ASSERT_TRUE(host.m_bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(180, 0, 196, 180), &host, 59920));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 20;
    si.nPage = 5;
    si.nPos = 0;
    host.m_bar.SetScrollInfo(&si);
    SCROLLINFO back;
    host.m_bar.GetScrollInfo(&back);
    EXPECT_EQ(back.nMax, 20);
    EXPECT_EQ(back.nPage, 5u);
    host.m_bar.SetScrollPos(99);
    EXPECT_EQ(host.m_bar.GetScrollPos(), 16) << "the last position shows the last page";
    host.m_bar.SetScrollPos(0);
    auto* qbar = static_cast<QAbstractSlider*>(testgui::Widget(&host.m_bar));
    qbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    qbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(host.m_scrolls.size(), 2u);
    EXPECT_EQ(host.m_scrolls[0].first, SB_LINEDOWN);
    EXPECT_EQ(host.m_scrolls[1].first, SB_PAGEDOWN);
    EXPECT_EQ(host.m_bar.GetScrollPos(), 1) << "only the parent moves the bar";
    host.DestroyWindow();
}

class CDrawView : public CView
{
public:
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(255, 255, 255));
        pDC->SetBkMode(OPAQUE);
        pDC->SetBkColor(RGB(0, 0, 255));
        pDC->SetTextColor(RGB(255, 255, 0));
        CRect line(0, 10, rc.right, 30);
        pDC->ExtTextOut(0, 10, ETO_OPAQUE, &line, u"Zeile");
        m_extent = pDC->GetTextExtent(u"K");
    }
    CSize m_extent;
};

TEST(BarsTest, AViewDrawsThroughItsDeviceContextWhenItPaints)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"Host", WS_OVERLAPPED, CRect(0, 0, 120, 60), nullptr, 0));
    auto* pView = new CDrawView;
    ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 60), &host, 1));
    QImage img = testgui::Widget(pView)->grab().toImage();
    EXPECT_GT(pView->m_extent.cy, 0);
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(img.width() - 2, 20), QColor(0, 0, 255)) << "the opaque line fills its rectangle";
    host.DestroyWindow();
}

// A pane text far longer than the screen is wide (a long file name and holder) leaves the frame as wide as it was,
// within its screen: the pane shows it shortened with "…" on one line and its tooltip says it whole; a text that fits
// is shown as it is, without a tooltip. The pane keeps the whole text.
TEST(BarsTest, ALongPaneTextNeverWidensTheFrameAndIsShortenedWithItsWholeTextAsTooltip)
{
    auto* pFrame = new CBarFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Status"));
    CStatusBar status;
    ASSERT_TRUE(status.Create(pFrame));
    const UINT panes[] = {ID_SEPARATOR, 10000, 10001};
    ASSERT_TRUE(status.SetIndicators(panes, 3));
    status.SetPaneInfo(1, 10000, SBPS_NOBORDERS, 120);
    QWidget* w = testgui::Widget(pFrame);
    w->resize(600, 300);
    pFrame->ShowWindow(SW_SHOW);
    testgui::Pump();
    const int width = w->width();
    const int screen = w->screen()->availableGeometry().width();
    ASSERT_LE(width, screen);
    CString held = u"Die Datei '/home/projekte/";
    for (int i = 0; i < 40; ++i)
        held += u"Ordner/";
    held += u"Heizung.zlv' ist in Bearbeitung (anna, Tenvaro Prozess 4711). Das LV wird nur zum Lesen gezeigt.";
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    // The stretching pane and a pane of its own width: neither widens the frame.
    for (const int pane : {0, 2}) {
        SCOPED_TRACE(pane);
        status.SetPaneText(pane, held);
        testgui::Pump();
        EXPECT_EQ(w->width(), width);
        EXPECT_LE(w->frameGeometry().width(), screen);
        EXPECT_EQ(status.GetPaneText(pane), held);
        CRect rc;
        status.GetItemRect(pane, &rc);
        EXPECT_LE(rc.right, width);
        bool tipped = false;
        for (QLabel* label : labels)
            tipped = tipped || (label->text() == ToQString(held) && label->toolTip() == ToQString(held));
        EXPECT_TRUE(tipped) << "the whole text is the tooltip";
        testgui::Shot(pFrame, pane == 0 ? "afxui_status_long" : "afxui_status_long_own_pane");
        status.SetPaneText(pane, u"Bereit");
        testgui::Pump();
        for (QLabel* label : labels)
            if (label->text() == QStringLiteral("Bereit")) {
                EXPECT_TRUE(label->toolTip().isEmpty());
            }
    }
    pFrame->DestroyWindow();
}

} // namespace bars_test
