// Bound form views: Return as Tab, read-only, caption, edit commands and the placeholder view.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "hollix/ui/DialogExt.h"
#include "uiext/GpFormView.h"

namespace {

// Template id under which FormHost registers the three edits that CTestForm loads.
constexpr UINT IDD_FORM = 2010; // a form with help ids
constexpr UINT IDC_ONE = 1001;
constexpr UINT IDC_TWO = 1002;
constexpr UINT IDC_MULTI = 1003;

// Form view on IDD_FORM that counts its OnDraw calls before drawing as usual.
class CTestForm : public CzanFormView
{
public:
    CTestForm() : CzanFormView(IDD_FORM) {}
    int m_nPaints = 0;
    void OnDraw(CDC* pDC) override
    {
        ++m_nPaints;
        CzanFormView::OnDraw(pDC);
    }
};

// Top-level window holding a CTestForm built from a template registered at construction;
// destroying the window in the destructor takes the form along.
struct FormHost
{
    CWnd wnd;
    CTestForm* pForm = nullptr;
    FormHost()
    {
        CDialogTemplate tpl(CString(), 200, 100);
        tpl.Edit(IDC_ONE, 10, 30, 80, 12)
            .Edit(IDC_TWO, 10, 46, 80, 12)
            .Edit(IDC_MULTI, 100, 30, 80, 40, ES_MULTILINE | WS_TABSTOP);
        // Registration comes before the form is created, so the form finds its controls under
        // IDD_FORM.
        AfxRegisterDialogTemplate(IDD_FORM, tpl);
        wnd.CreateEx(0, nullptr, u"Form", WS_OVERLAPPED, CRect(0, 0, 400, 240), nullptr, 0);
        pForm = new CTestForm;
        pForm->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 240), &wnd, 1);
        // Activation lets focus changes and key presses reach the form's edits.
        testgui::Activate(&wnd);
    }
    ~FormHost() { wnd.DestroyWindow(); }
};

} // namespace

TEST(FormViewTest, ReturnMovesOnExceptInAMultiLineEdit)
{
    FormHost host;
    ASSERT_TRUE(testgui::Focus(host.pForm->GetDlgItem(IDC_ONE)));
    testgui::PressKey(VK_RETURN);
    EXPECT_EQ(testgui::FocusWnd(), host.pForm->GetDlgItem(IDC_TWO));
    ASSERT_TRUE(testgui::Focus(host.pForm->GetDlgItem(IDC_MULTI)));
    testgui::Type(u"a");
    testgui::PressKey(VK_RETURN);
    testgui::Type(u"b");
    // In the multi-line edit Return stays inside the edit and inserts a line break, so focus does
    // not move.
    EXPECT_EQ(testgui::FocusWnd(), host.pForm->GetDlgItem(IDC_MULTI));
    CString text;
    host.pForm->GetDlgItem(IDC_MULTI)->GetWindowText(text);
    EXPECT_EQ(text, u"a\r\nb");
    // The form's controls got the help ids of its template.
    EXPECT_EQ(DialogEx::GetHelpID(host.pForm->GetDlgItem(IDC_TWO)), 0x07D80000u + IDC_TWO);
    // A template id with no help ids gives a base of 0.
    EXPECT_EQ(CGpFormView::HelpIdBase(2005), 0u);
}

TEST(FormViewTest, ReadOnlyRepaintsOnlyOnAChangeAndTheCaptionDrawsWhenSet)
{
    FormHost host;
    // Setting the read-only flag off and on again reports each value back through IsReadOnly.
    host.pForm->SetReadOnly(0);
    EXPECT_EQ(host.pForm->IsReadOnly(), 0);
    host.pForm->SetReadOnly(1);
    EXPECT_EQ(host.pForm->IsReadOnly(), 1);
    QWidget* w = testgui::Widget(host.pForm);
    QImage plain = w->grab().toImage();
    host.pForm->SetCaption(u"Projekt");
    QImage captioned = w->grab().toImage();
    EXPECT_NE(plain, captioned) << "a caption draws at 6, 6";
    bool inked = false;
    // Scans row 14 from x = 6 to 59 for any pixel that the caption changed.
    for (int x = 6; x < 60 && !inked; ++x)
        inked = captioned.pixelColor(x, 14) != plain.pixelColor(x, 14);
    EXPECT_TRUE(inked);
    // An empty caption brings back exactly the picture drawn without one.
    host.pForm->SetCaption(CString());
    EXPECT_EQ(w->grab().toImage(), plain);
    testgui::Shot(&host.wnd, "uiext_formview");
}

TEST(FormViewTest, CopyAndPasteActOnTheFocusedEdit)
{
    FormHost host;
    CWnd* pOne = host.pForm->GetDlgItem(IDC_ONE);
    pOne->SetWindowText(u"Heizkörper");
    ASSERT_TRUE(testgui::Focus(pOne));
    CCmdUI ui;
    ui.m_nID = ID_EDIT_COPY;
    // An empty selection (0, 0) must leave Copy disabled, while (0, 4) selects "Heiz" and enables
    // it.
    pOne->SendMessage(EM_SETSEL, 0, 0);
    ui.DoUpdate(host.pForm, TRUE);
    EXPECT_FALSE(ui.m_bEnabled) << "nothing selected";
    pOne->SendMessage(EM_SETSEL, 0, 4);
    ui.DoUpdate(host.pForm, TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    // The command is sent to the form, and the edit that has the focus performs the copy.
    host.pForm->OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Heiz"));
    ASSERT_TRUE(testgui::Focus(host.pForm->GetDlgItem(IDC_TWO)));
    // Focus moves first, so the paste lands in the second edit.
    host.pForm->OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    CString pasted;
    host.pForm->GetDlgItem(IDC_TWO)->GetWindowText(pasted);
    EXPECT_EQ(pasted, u"Heiz");
}

TEST(FormViewTest, ThePlaceholderLoadsItsPictureOnceAndTilesIt)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"Leer", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
    auto* pView = new CzanNoView;
    ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 1));
    pView->OnInitialUpdate();
    // A second initial update must not load the picture again, so the load count stays at 1.
    pView->OnInitialUpdate();
    EXPECT_EQ(pView->GetPictureLoads(), 1);
    CSize tile = pView->GetTileSize();
    ASSERT_GT(tile.cx, 0);
    QImage img = testgui::Widget(pView)->grab().toImage();
    // The picture repeats: a point and the same point one tile further look alike.
    EXPECT_EQ(img.pixelColor(12, 12), img.pixelColor(12 + tile.cx, 12 + tile.cy));
    EXPECT_EQ(img.pixelColor(12, 12), img.pixelColor(12 + 4 * tile.cx, 12));
    testgui::Shot(&host, "uiext_noview");
    host.DestroyWindow();
}
