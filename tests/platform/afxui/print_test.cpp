// Printing and page preview of views: the order of the job's steps, the page range, printing into a PDF file when
// the machine has no printer, and the preview in the frame's client area with its keys.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "afxui/CPrintInfo.h"
#include "win32/PromptService.h"

namespace print_test {

// Each callback of CPagesView appends its step name here, so a test can compare the order of the
// job's steps against an expected list; SetUp clears it, so steps from an earlier test are not
// counted.
std::vector<std::string> g_steps;

// Prints m_nPages pages and writes "Testseite" with the page number on each one, logging every
// print and preview callback into g_steps.
class CPagesView : public CView
{
    DECLARE_DYNCREATE(CPagesView)
public:
    // The page count of the document; OnBeginPrinting caps the job's last page with it, and the
    // preview tests raise it to 4 or 5 before the preview opens.
    UINT m_nPages = 3;
    BOOL m_bLandscape = FALSE;
    // Logs whether a preview or a real job is being prepared. The result of DoPreparePrinting
    // decides whether the job goes on: when the file prompt is cancelled, the tests find only
    // "prepare" in g_steps.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        g_steps.push_back(pInfo->m_bPreview ? "prepare-preview" : "prepare");
        return DoPreparePrinting(pInfo);
    }
    // Logs "begin" only when the device context prints. The last page is min(m_nPages, to-page):
    // with 3 pages and a to-page of 2, only pages 1 and 2 print; with a larger to-page, all 3
    // print.
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override
    {
        g_steps.push_back(pDC->IsPrinting() ? "begin" : "begin-not-printing");
        pInfo->SetMinPage(1);
        pInfo->SetMaxPage(std::min(m_nPages, pInfo->GetToPage()));
        pInfo->m_bLandscape = m_bLandscape;
    }
    void OnDraw(CDC* pDC) override
    {
        // Reached only through OnPrint while a job runs: the page number comes from the job.
        if (!pDC->IsPrinting() || !pDC->GetPainter())
            return;
        // The guard above makes sure the painter is not null here.
        QPainter* p = pDC->GetPainter();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(20);
        p->setFont(font);
        // The logical DPI is pixels per inch, so the text starts one inch in from the top-left
        // corner; the PDF tests look for "Testseite 3" in the text extracted from the file.
        p->drawText(QPointF(p->device()->logicalDpiX(), p->device()->logicalDpiY()),
                    QStringLiteral("Testseite %1").arg(m_nCurPage));
        // Logged after drawing, once per page, which gives the "page 1", "page 2", "page 3"
        // entries in the expected step lists.
        g_steps.push_back("page " + std::to_string(m_nCurPage));
    }
    // OnDraw gets no CPrintInfo, so the current page is copied into m_nCurPage before the base
    // OnPrint draws.
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        m_nCurPage = pInfo->m_nCurPage;
        CView::OnPrint(pDC, pInfo);
    }
    // The preview tests expect "end" to be the last step after the preview closes, so it comes
    // after "end-preview" as well as after a real job.
    void OnEndPrinting(CDC*, CPrintInfo*) override { g_steps.push_back("end"); }
    // Logs before calling the base, which ends the preview; "end-preview" therefore comes before
    // the "end" that the tests expect after it.
    void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView) override
    {
        g_steps.push_back("end-preview");
        CView::OnEndPrintPreview(pDC, pInfo, point, pView);
    }
    // Written by OnPrint and read by OnDraw; it stays 0 until the first page is printed.
    UINT m_nCurPage = 0;

protected:
    // Maps ID_FILE_PRINT to OnFilePrint, so the preview's "Drucken..." button starts a real job
    // through this view.
    DECLARE_MESSAGE_MAP()
};
// Lets the document template create the view from RUNTIME_CLASS.
IMPLEMENT_DYNCREATE(CPagesView, CView)
// As an application's view: its print command prints (also the preview's "Drucken").
BEGIN_MESSAGE_MAP(CPagesView, CView)
ON_COMMAND(ID_FILE_PRINT, &CPagesView::OnFilePrint)
END_MESSAGE_MAP()

class CPrintFrame : public CFrameWnd
{
    // Only gives the template a frame class that it can create dynamically.
    DECLARE_DYNCREATE(CPrintFrame)
};
IMPLEMENT_DYNCREATE(CPrintFrame, CFrameWnd)

class CPrintDoc : public CDocument
{
    // Only gives the template a document class that it can create dynamically.
    DECLARE_DYNCREATE(CPrintDoc)
};
IMPLEMENT_DYNCREATE(CPrintDoc, CDocument)

class PrintTest : public ::testing::Test
{
protected:
    // Builds a single-document application. The template must be added before OnFileNew, which
    // then creates the document, the frame and the view; the view is read back from the document's
    // view list.
    void SetUp() override
    {
        g_steps.clear();
        m_app = std::make_unique<CWinApp>(u"Druckprobe");
        m_pTemplate = new CSingleDocTemplate(0, RUNTIME_CLASS(CPrintDoc), RUNTIME_CLASS(CPrintFrame),
                                             RUNTIME_CLASS(CPagesView));
        m_pTemplate->SetDocString(u"Test\nTestdok\nTest\nTestdateien (*.tst)\n.tst\n\n");
        m_app->AddDocTemplate(m_pTemplate);
        m_app->OnFileNew();
        POSITION pos = m_pTemplate->GetFirstDocPosition();
        CDocument* doc = m_pTemplate->GetNextDoc(pos);
        pos = doc->GetFirstViewPosition();
        m_pView = static_cast<CPagesView*>(doc->GetNextView(pos));
        // OnFileNew made the new frame the main window.
        m_pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
        // A fixed size gives the preview's geometry checks a known client area.
        m_pFrame->MoveWindow(0, 0, 900, 700);
        testgui::Activate(m_pFrame);
    }
    // Closes any preview a failed test left open before the documents close, then pumps so queued
    // events run before the application object is destroyed.
    void TearDown() override
    {
        if (CPreviewView::GetActive())
            CPreviewView::GetActive()->Close();
        m_app->CloseAllDocuments(FALSE);
        testgui::Pump();
        m_app.reset();
    }
    std::unique_ptr<CWinApp> m_app;
    CSingleDocTemplate* m_pTemplate = nullptr;
    CPagesView* m_pView = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// With a real printer the job would go to it instead of a PDF file, so the test runs only on a
// machine without one.
TEST_F(PrintTest, WithoutPrinterTheJobGoesIntoTheChosenPdfFile)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    const std::string dir = testsupport::MakeTempDir("pdf");
    {
        // The script answers the next file prompt with the given path; Unexpected() lists any
        // prompts the script was not ready for.
        CPromptScript script;
        script.AnswerPath(CString::FromUtf8(dir + "/probe")); // the extension is added
        m_pView->OnFilePrint();
        EXPECT_TRUE(script.Unexpected().empty());
    }
    const std::vector<std::string> expected = {"prepare", "begin", "page 1", "page 2", "page 3", "end"};
    EXPECT_EQ(g_steps, expected);
    std::string out;
    // pdfinfo prints a line "Pages: N". The 6 skips the length of "Pages:", and stoi skips the
    // spaces before the number, so "Pages:          3" yields 3.
    if (testsupport::RunCommand("pdfinfo '" + dir + "/probe.pdf' 2>/dev/null", out) != 0)
        GTEST_SKIP() << "pdfinfo is not there";
    const std::size_t pages = out.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << out;
    EXPECT_EQ(std::stoi(out.substr(pages + 6)), 3) << out;
    testsupport::RunCommand("pdftotext '" + dir + "/probe.pdf' - 2>/dev/null", out);
    // Finding the last page's text shows that the drawing reached page 3, not just that the file
    // has three pages.
    EXPECT_NE(out.find("Testseite 3"), std::string::npos) << out;

    // Cancelling the file dialog prints nothing.
    g_steps.clear();
    {
        CPromptScript script;
        // An empty path stands for a cancelled file dialog.
        script.AnswerPath(u"");
        m_pView->OnFilePrint();
    }
    EXPECT_EQ(g_steps, std::vector<std::string>{"prepare"});
}

// A new PDF gets the permissions of any new file (0666 less the umask), so that others read it where the user's
// umask lets them; a PDF printed over an existing one keeps that file's permissions.
TEST_F(PrintTest, APdfFileGetsTheModeOfNewFilesOrKeepsTheOneItReplaces)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    const std::string dir = testsupport::MakeTempDir("pdfmode");
    // Keeps the permission bits together with the setuid, setgid and sticky bits; it returns 0
    // when stat fails, so a missing file fails the mode checks.
    auto modeOf = [](const std::string& path) {
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    auto print = [&](const std::string& path) {
        CPromptScript script;
        script.AnswerPath(CString::FromUtf8(path));
        m_pView->OnFilePrint();
        EXPECT_TRUE(script.Unexpected().empty());
    };
    // 0666 with umask 022 removed gives 0644, and with umask 027 gives 0640. The old umask is
    // saved so it can be restored at the end.
    const mode_t old = ::umask(022);
    print(dir + "/neu.pdf");
    EXPECT_EQ(modeOf(dir + "/neu.pdf"), 0644u);
    ::umask(027);
    print(dir + "/eng.pdf");
    EXPECT_EQ(modeOf(dir + "/eng.pdf"), 0640u);
    ::chmod((dir + "/neu.pdf").c_str(), 0604);
    print(dir + "/neu.pdf");
    EXPECT_EQ(modeOf(dir + "/neu.pdf"), 0604u);
    ::umask(old);
    // The file printed over must still have content after the rewrite.
    EXPECT_GT(std::filesystem::file_size(dir + "/neu.pdf"), 0u);
}

TEST_F(PrintTest, PreviewStandsInTheClientAreaTurnsPagesAndClosesOnEscape)
{
    m_pView->m_nPages = 4;
    QWidget* client = m_pFrame->GetClientWidget();
    // The preview is shown through the event loop, so its visibility and geometry are awaited with
    // WaitFor rather than checked at once.
    ASSERT_TRUE(m_pView->DoPrintPreview(AFX_IDR_PREVIEW_TOOLBAR, m_pView, nullptr, new CPrintPreviewState));
    CPreviewView* preview = CPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(testgui::WaitFor(
        [&] { return preview->GetWidget()->isVisible() && preview->GetWidget()->geometry() == client->rect(); }));
    EXPECT_EQ(preview->GetWidget()->parentWidget(), client);
    EXPECT_EQ(preview->GetWidget()->geometry(), client->rect());
    EXPECT_TRUE(preview->GetWidget()->isVisible());
    // Four pages, from m_nPages = 4 set above.
    EXPECT_EQ(preview->GetPageCount(), 4);
    EXPECT_EQ(preview->GetCurrentPage(), 1);
    // Preparing for preview logs "prepare-preview", not "prepare".
    EXPECT_EQ(g_steps.front(), "prepare-preview");
    testgui::Shot(m_pFrame, "print_preview_page1");

    testgui::PressKey(VK_NEXT);
    testgui::Pump();
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    testgui::PressKey(VK_NEXT);
    testgui::PressKey(VK_NEXT);
    testgui::PressKey(VK_NEXT); // past the last page it stays there
    testgui::Pump();
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    testgui::PressKey(VK_PRIOR);
    testgui::Pump();
    EXPECT_EQ(preview->GetCurrentPage(), 3);
    testgui::Shot(m_pFrame, "print_preview_page3");

    // The frame grows: the preview grows with it.
    m_pFrame->MoveWindow(0, 0, 1000, 760);
    // The new frame size reaches the preview through events, hence the wait.
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetWidget()->geometry() == client->rect(); }));
    EXPECT_EQ(preview->GetWidget()->geometry(), client->rect());

    testgui::PressKey(VK_ESCAPE);
    EXPECT_TRUE(testgui::WaitFor([] { return CPreviewView::GetActive() == nullptr; }));
    EXPECT_EQ(CPreviewView::GetActive(), nullptr);
    // Closing the preview runs OnEndPrintPreview, which logs "end-preview" and then leads to
    // OnEndPrinting's "end".
    EXPECT_EQ(g_steps.back(), "end");
    EXPECT_EQ(g_steps[g_steps.size() - 2], "end-preview");
    // No preview widget may be left behind in the client area.
    EXPECT_EQ(client->findChild<QPrintPreviewWidget*>(), nullptr);
}

// "Drucken" in the preview asks for the PDF file first: cancelled, only the file dialog goes and the preview stays on
// its page; a file chosen ends the preview and prints into it, without asking again.
TEST_F(PrintTest, ThePreviewsPrintAsksForTheFileFirstAndStaysWhenItIsCancelled)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    const std::string dir = testsupport::MakeTempDir("previewpdf");
    ASSERT_TRUE(m_pView->DoPrintPreview(AFX_IDR_PREVIEW_TOOLBAR, m_pView, nullptr, new CPrintPreviewState));
    CPreviewView* preview = CPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetWidget()->isVisible(); }));
    testgui::PressKey(VK_NEXT);
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetCurrentPage() == 2; }));
    // Buttons are found by their text with the '&' mnemonic markers removed.
    QPushButton* print = nullptr;
    for (QPushButton* b : preview->GetWidget()->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Drucken..."))
            print = b;
    ASSERT_NE(print, nullptr);
    g_steps.clear();
    {
        CPromptScript script;
        script.AnswerPath(u"");
        print->click();
        testgui::Pump();
        // Exactly one prompt was shown: the file dialog, answered with an empty path.
        EXPECT_EQ(script.Shown().size(), 1u) << "the file dialog was asked";
    }
    EXPECT_EQ(CPreviewView::GetActive(), preview) << "the preview stays";
    EXPECT_TRUE(preview->GetWidget()->isVisible());
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    // Only the print command's own preparation ran; the preview is still on page 2, as the checks
    // above confirm.
    EXPECT_EQ(g_steps, std::vector<std::string>{"prepare"});

    g_steps.clear();
    {
        CPromptScript script;
        script.AnswerPath(CString::FromUtf8(dir + "/vorschau.pdf"));
        print->click();
        testgui::Pump();
        EXPECT_EQ(script.Shown().size(), 1u) << "asked once";
        EXPECT_TRUE(script.Unexpected().empty());
    }
    EXPECT_TRUE(testgui::WaitFor([] { return CPreviewView::GetActive() == nullptr; }));
    // The print command prepares first, then the preview ends ("end-preview" and its "end"), then
    // the real job prints every page from 1, not just page 2 that was showing, and logs its own
    // "end".
    const std::vector<std::string> expected = {"prepare", "end-preview", "end",    "begin",
                                               "page 1",  "page 2",      "page 3", "end"};
    EXPECT_EQ(g_steps, expected);
    std::string out;
    if (testsupport::RunCommand("pdftotext '" + dir + "/vorschau.pdf' - 2>/dev/null", out) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    EXPECT_NE(out.find("Testseite 3"), std::string::npos) << out;
}

// The preview's bar has the whole set of the framework's preview: each button does its work, and the keys and a
// click into the page do the same.
TEST_F(PrintTest, PreviewBarTurnsZoomsAndShowsTwoPagesByButtonsKeysAndClicks)
{
    m_pView->m_nPages = 5;
    ASSERT_TRUE(m_pView->DoPrintPreview(AFX_IDR_PREVIEW_TOOLBAR, m_pView, nullptr, new CPrintPreviewState));
    CPreviewView* preview = CPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetWidget()->isVisible(); }));
    // The expected list below fixes the order of the bar's buttons as findChildren returns them.
    QList<QPushButton*> buttons = preview->GetWidget()->findChildren<QPushButton*>();
    QStringList texts;
    for (QPushButton* b : buttons)
        texts << b->text().remove(QLatin1Char('&'));
    EXPECT_EQ(texts, QStringList({"Drucken...", "Nächste Seite", "Vorherige Seite", "Zwei Seiten", "Vergrößern",
                                  "Verkleinern", "Schließen"}));
    const auto button = [&](const char* text) -> QPushButton* {
        for (QPushButton* b : buttons)
            if (b->text().remove(QLatin1Char('&')) == QString::fromUtf8(text))
                return b;
        return nullptr;
    };
    ASSERT_NE(button("Vergrößern"), nullptr);
    // On page 1 at the smallest zoom step, there is no previous page and no step to zoom out to.
    EXPECT_FALSE(button("Vorherige Seite")->isEnabled());
    EXPECT_FALSE(button("Verkleinern")->isEnabled());

    // End and Home: the last and the first page.
    testgui::PressKey(VK_END);
    testgui::Pump();
    EXPECT_EQ(preview->GetCurrentPage(), 5);
    EXPECT_FALSE(button("Nächste Seite")->isEnabled());
    testgui::PressKey(VK_HOME);
    testgui::Pump();
    EXPECT_EQ(preview->GetCurrentPage(), 1);
    button("Nächste Seite")->click();
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    button("Vorherige Seite")->click();
    EXPECT_EQ(preview->GetCurrentPage(), 1);

    // + and - and the buttons zoom in steps; the page stays the one shown.
    testgui::PressKey(VK_NEXT);
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetCurrentPage() == 2; }));
    testgui::Pump();
    // Step 0 shows the whole page. Step 1 fits the page's width and so must be more than 1.2 times
    // larger; step 2 is 1.5 times step 1, within 1 percent.
    const double whole = preview->GetZoomFactor();
    testgui::Type(u"+");
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetZoomStep() == 1; }));
    EXPECT_EQ(preview->GetZoomStep(), 1);
    const double width = preview->GetZoomFactor();
    EXPECT_GT(width, whole * 1.2) << "the page's width is larger than the whole page";
    button("Vergrößern")->click();
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetZoomStep() == 2; }));
    EXPECT_EQ(preview->GetZoomStep(), 2);
    EXPECT_NEAR(preview->GetZoomFactor(), width * 1.5, width * 0.01);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    testgui::Shot(m_pFrame, "print_preview_zoomed");
    testgui::Type(u"-");
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetZoomStep() == 1; }));
    EXPECT_EQ(preview->GetZoomStep(), 1);
    button("Verkleinern")->click();
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetZoomStep() == 0; }));
    EXPECT_EQ(preview->GetZoomStep(), 0);
    EXPECT_NEAR(preview->GetZoomFactor(), whole, whole * 0.01);
    EXPECT_FALSE(button("Verkleinern")->isEnabled());

    // A click into the page zooms in one step, the click at the largest step shows the whole page again.
    auto* view = preview->GetWidget()->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    // Sends a press and a release straight to the viewport's centre, so no real cursor is needed,
    // then waits for the expected zoom step.
    const auto clickPage = [view, preview](int expectedStep) {
        const QPoint at = view->viewport()->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetZoomStep() == expectedStep; }));
        testgui::Pump();
    };
    // Each click raises the zoom by one step up to kMaxZoom; the next click, below, returns to
    // step 0.
    for (int step = 1; step <= CPreviewView::kMaxZoom; ++step) {
        clickPage(step);
        EXPECT_EQ(preview->GetZoomStep(), step);
    }
    EXPECT_FALSE(button("Vergrößern")->isEnabled());
    clickPage(0);
    EXPECT_EQ(preview->GetZoomStep(), 0);

    // Two pages side by side, turned two at a time; the button then offers one page again.
    button("Zwei Seiten")->click();
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->IsTwoPages(); }));
    testgui::Pump();
    EXPECT_TRUE(preview->IsTwoPages());
    // In two-page mode the button's text changes to "Eine Seite", so the old text is no longer
    // found.
    EXPECT_EQ(button("Zwei Seiten"), nullptr);
    ASSERT_NE(button("Eine Seite"), nullptr);
    testgui::Shot(m_pFrame, "print_preview_two_pages");
    const int before = preview->GetCurrentPage();
    testgui::PressKey(VK_NEXT);
    // In two-page mode, Next turns two pages at a time but does not go past page 5.
    EXPECT_TRUE(testgui::WaitFor([&] { return preview->GetCurrentPage() == std::min(before + 2, 5); }));
    EXPECT_EQ(preview->GetCurrentPage(), std::min(before + 2, 5));
    button("Eine Seite")->click();
    EXPECT_TRUE(testgui::WaitFor([&] { return !preview->IsTwoPages(); }));
    EXPECT_FALSE(preview->IsTwoPages());

    // Schließen ends the preview.
    button("Schließen")->click();
    EXPECT_TRUE(testgui::WaitFor([] { return CPreviewView::GetActive() == nullptr; }));
    EXPECT_EQ(CPreviewView::GetActive(), nullptr);
}

} // namespace print_test
