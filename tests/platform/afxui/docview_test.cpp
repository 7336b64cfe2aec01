// Documents, views, frames, the single-document template, command routing and static splitters.
#include <string>
#include <vector>

#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "win32/PromptService.h"

namespace docview_test {

// The command id is handled by the document, the view and the application; g_route records in
// order which handler ran and is cleared in SetUp.
constexpr UINT ID_TEST_ROUTE = 41000;
std::vector<std::string> g_route;

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
public:
    int m_nNew = 0;
    BOOL m_bSaveOk = TRUE;
    std::vector<CString> m_saved;
    // Live-object counts; TearDown requires both to be back to zero, i.e. every document and view
    // the framework made was deleted.
    static int s_nAlive;
    CTestDoc() { ++s_nAlive; }
    ~CTestDoc() override { --s_nAlive; }
    BOOL OnNewDocument() override
    {
        ++m_nNew;
        return CDocument::OnNewDocument();
    }
    // Records the path without writing any file; the modified flag is cleared only when m_bSaveOk
    // is set, so tests can simulate a failed save.
    BOOL OnSaveDocument(LPCTSTR path) override
    {
        m_saved.push_back(CString(path));
        if (m_bSaveOk)
            SetModifiedFlag(FALSE);
        return m_bSaveOk;
    }
    void OnRoute() { g_route.push_back("doc"); }

protected:
    DECLARE_MESSAGE_MAP()
};
int CTestDoc::s_nAlive = 0;
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_TEST_ROUTE, &CTestDoc::OnRoute)
END_MESSAGE_MAP()

struct Update
{
    CView* sender;
    LPARAM hint;
    CObject* object;
};

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
public:
    static int s_nAlive;
    int m_nInitial = 0;
    std::vector<Update> m_updates;
    bool m_bRoute = false;
    CTestView() { ++s_nAlive; }
    ~CTestView() override { --s_nAlive; }
    void OnInitialUpdate() override
    {
        ++m_nInitial;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        m_updates.push_back({pSender, lHint, pHint});
    }
    void OnRoute() { g_route.push_back("view"); }
    // When m_bRoute is false, this command's lookup in the view's map is asked for id 0 instead,
    // and the command is then offered to the document, so the document's handler runs; otherwise
    // normal routing lets the view handle it first.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        if (!m_bRoute && nID == ID_TEST_ROUTE)
            return CWnd::OnCmdMsg(0, nCode, pExtra, pInfo) || (GetDocument() && GetDocument()->OnCmdMsg(nID, nCode, pExtra, pInfo));
        return CView::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }

protected:
    DECLARE_MESSAGE_MAP()
};
int CTestView::s_nAlive = 0;
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_TEST_ROUTE, &CTestView::OnRoute)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CTestFrame)
};
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

class CTestApp : public CWinApp
{
public:
    CTestApp() : CWinApp(u"Testprogramm") {}
    void OnRoute() { g_route.push_back("app"); }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_TEST_ROUTE, &CTestApp::OnRoute)
END_MESSAGE_MAP()

class DocViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // g_route is global, so it must be emptied before each test.
        g_route.clear();
        m_app = std::make_unique<CTestApp>();
        m_pTemplate = new CSingleDocTemplate(0, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                             RUNTIME_CLASS(CTestView));
        // The doc string fields are separated by newlines; the second, "Testdok", is the title a
        // new document gets.
        m_pTemplate->SetDocString(u"Test\nTestdok\nTest\nTestdateien (*.tst)\n.tst\n\n");
        m_app->AddDocTemplate(m_pTemplate);
    }
    void TearDown() override
    {
        // Closes without prompting, pumps so deferred destruction runs, then destroys the
        // application before the live counts are checked.
        m_app->CloseAllDocuments(FALSE);
        testgui::Pump();
        m_app.reset();
        EXPECT_EQ(CTestDoc::s_nAlive, 0);
        EXPECT_EQ(CTestView::s_nAlive, 0);
    }
    // A single-document template has one document, so the first position gives it.
    CTestDoc* NewDoc()
    {
        m_app->OnFileNew();
        POSITION pos = m_pTemplate->GetFirstDocPosition();
        return static_cast<CTestDoc*>(m_pTemplate->GetNextDoc(pos));
    }
    CTestView* FirstView(CDocument* pDoc)
    {
        POSITION pos = pDoc->GetFirstViewPosition();
        return static_cast<CTestView*>(pDoc->GetNextView(pos));
    }

    std::unique_ptr<CTestApp> m_app;
    CSingleDocTemplate* m_pTemplate = nullptr;
};

TEST_F(DocViewTest, FileNewMakesDocumentFrameAndInitialisedView)
{
    CTestDoc* pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_nNew, 1);
    EXPECT_EQ(pDoc->GetTitle(), u"Testdok");
    CTestView* pView = FirstView(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetDocument(), pDoc);
    EXPECT_EQ(pView->m_nInitial, 1);
    auto* pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
    EXPECT_EQ(pView->GetParentFrame(), pFrame);
    // The one view of a frame gets the first pane id.
    EXPECT_EQ(pView->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));

    // The single template reuses its document for the next new one.
    m_app->OnFileNew();
    // OnFileNew on the same template calls OnNewDocument on the same document and gives its view
    // another initial update.
    EXPECT_EQ(pDoc->m_nNew, 2);
    EXPECT_EQ(FirstView(pDoc)->m_nInitial, 2);
    testgui::Shot(pFrame, "docview_frame");
}

TEST_F(DocViewTest, UpdateAllViewsSkipsTheSenderAndPassesTheHint)
{
    CTestDoc* pDoc = NewDoc();
    CTestView* pFirst = FirstView(pDoc);
    auto* pSecond = static_cast<CTestView*>(RUNTIME_CLASS(CTestView)->CreateObject());
    CCreateContext ctx;
    // Setting m_pCurrentDoc makes the view join the document when it is created, raising the view
    // count to 2.
    ctx.m_pCurrentDoc = pDoc;
    ASSERT_TRUE(pSecond->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), AfxGetMainWnd(), 5, &ctx));
    EXPECT_EQ(pDoc->GetViewCount(), 2);
    pFirst->m_updates.clear();
    CCmdTarget hint;
    pDoc->UpdateAllViews(pFirst, 7, &hint);
    EXPECT_TRUE(pFirst->m_updates.empty());
    ASSERT_EQ(pSecond->m_updates.size(), 1u);
    EXPECT_EQ(pSecond->m_updates[0].sender, pFirst);
    EXPECT_EQ(pSecond->m_updates[0].hint, 7);
    EXPECT_EQ(pSecond->m_updates[0].object, &hint);
    // A view that is destroyed leaves its document and deletes itself.
    pSecond->DestroyWindow();
    EXPECT_EQ(pDoc->GetViewCount(), 1);
    EXPECT_EQ(CTestView::s_nAlive, 1);
}

TEST_F(DocViewTest, CommandsGoViewDocumentFrameApplication)
{
    CTestDoc* pDoc = NewDoc();
    CTestView* pView = FirstView(pDoc);
    CWnd* pFrame = AfxGetMainWnd();
    pView->m_bRoute = true;
    // With m_bRoute set the view's own map handles the first send; the second, with it cleared,
    // lands in the document, giving {view, doc}.
    pFrame->SendMessage(WM_COMMAND, ID_TEST_ROUTE, 0);
    pView->m_bRoute = false;
    pFrame->SendMessage(WM_COMMAND, ID_TEST_ROUTE, 0);
    EXPECT_EQ(g_route, (std::vector<std::string>{"view", "doc"}));
    // Without an active view the frame passes the command on to the application.
    static_cast<CFrameWnd*>(pFrame)->SetActiveView(nullptr, FALSE);
    g_route.clear();
    pFrame->SendMessage(WM_COMMAND, ID_TEST_ROUTE, 0);
    EXPECT_EQ(g_route, (std::vector<std::string>{"app"}));
}

TEST_F(DocViewTest, SaveModifiedAsksAndSavesThroughThePromptService)
{
    CTestDoc* pDoc = NewDoc();
    CPromptScript script;
    pDoc->SetModifiedFlag(TRUE);
    // Cancel to the save question, keyed by the title "Testdok", makes SaveModified return FALSE.
    script.Answer(IDCANCEL, u"Testdok");
    EXPECT_FALSE(pDoc->SaveModified());
    // No discards the changes: SaveModified succeeds and nothing is saved.
    script.Answer(IDNO);
    EXPECT_TRUE(pDoc->SaveModified());
    EXPECT_TRUE(pDoc->m_saved.empty());
    // Yes with no path yet makes the document ask for one; AnswerPath supplies "/tmp/neu.tst",
    // which becomes its path name.
    script.Answer(IDYES).AnswerPath(u"/tmp/neu.tst");
    EXPECT_TRUE(pDoc->SaveModified());
    ASSERT_EQ(pDoc->m_saved.size(), 1u);
    EXPECT_EQ(pDoc->m_saved[0], u"/tmp/neu.tst");
    EXPECT_EQ(pDoc->GetPathName(), u"/tmp/neu.tst");
    // A failed save keeps the document open and its name unchanged.
    pDoc->SetModifiedFlag(TRUE);
    // From here OnSaveDocument fails and leaves the modified flag set.
    pDoc->m_bSaveOk = FALSE;
    script.Answer(IDYES);
    EXPECT_FALSE(pDoc->SaveModified());
    EXPECT_EQ(pDoc->GetPathName(), u"/tmp/neu.tst");
    EXPECT_TRUE(script.Unexpected().empty());
    // Every scripted answer was used.
    EXPECT_EQ(script.Pending(), 0u);
    pDoc->SetModifiedFlag(FALSE);
}

// A file that cannot be replaced where it is (read-only, or its folder cannot be written or is gone) is saved
// under a name the user chooses, as a new document is.
TEST_F(DocViewTest, SavingAFileThatCannotBeReplacedAsksForAnotherName)
{
    CTestDoc* pDoc = NewDoc();
    CPromptScript script;
    // The folder does not exist, so DoFileSave asks for a new name instead of saving in place.
    pDoc->SetPathName(u"/gibt-es-nicht/projekt.tst", FALSE);
    script.AnswerPath(u"/tmp/anders.tst");
    EXPECT_TRUE(pDoc->DoFileSave());
    ASSERT_EQ(pDoc->m_saved.size(), 1u);
    EXPECT_EQ(pDoc->m_saved[0], u"/tmp/anders.tst");
    EXPECT_EQ(script.Pending(), 0u);
    pDoc->SetModifiedFlag(FALSE);
}

class CSplitFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CSplitFrame)
public:
    CSplitterWnd m_split;

protected:
    // Builds a static splitter of one row and two columns; each pane's view joins the document
    // through pContext, and the left pane starts 120 wide.
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override
    {
        if (!m_split.CreateStatic(this, 1, 2))
            return FALSE;
        return m_split.CreateView(0, 0, RUNTIME_CLASS(CTestView), CSize(120, 100), pContext) &&
               m_split.CreateView(0, 1, RUNTIME_CLASS(CTestView), CSize(100, 100), pContext);
    }
};
IMPLEMENT_DYNCREATE(CSplitFrame, CFrameWnd)

TEST_F(DocViewTest, StaticSplitterPanesAreFoundByIdAndCanBeReplaced)
{
    // Replaces the application and template made in SetUp, so the new document uses the splitter
    // frame.
    m_app = std::make_unique<CTestApp>();
    m_pTemplate = new CSingleDocTemplate(0, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CSplitFrame),
                                         RUNTIME_CLASS(CTestView));
    m_app->AddDocTemplate(m_pTemplate);
    CTestDoc* pDoc = NewDoc();
    auto* pFrame = static_cast<CSplitFrame*>(AfxGetMainWnd());
    CSplitterWnd& split = pFrame->m_split;
    // A fixed frame size makes the pane widths below predictable.
    pFrame->MoveWindow(0, 0, 400, 300);
    testgui::Activate(pFrame);
    // Pane ids count from the first pane id as row*16 + column: (0,1) gives +1, (1,0) gives +16.
    EXPECT_EQ(split.IdFromRowCol(0, 1), static_cast<int>(AFX_IDW_PANE_FIRST) + 1);
    EXPECT_EQ(split.IdFromRowCol(1, 0), static_cast<int>(AFX_IDW_PANE_FIRST) + 16);
    CWnd* pLeft = split.GetPane(0, 0);
    CWnd* pRight = split.GetPane(0, 1);
    ASSERT_NE(pLeft, nullptr);
    ASSERT_NE(pRight, nullptr);
    EXPECT_EQ(pDoc->GetViewCount(), 2);
    CRect rl;
    CRect rr;
    pLeft->GetClientRect(&rl);
    pRight->GetClientRect(&rr);
    EXPECT_EQ(rl.Width(), 120);
    // The two panes and the gap between them fill the frame's client width exactly.
    EXPECT_EQ(rl.Width() + split.m_cxSplitterGap + rr.Width(), static_cast<int>(pFrame->GetClientWidget()->width()));

    // Replacing a pane: the new window takes the pane id; the old view is deleted through the splitter.
    auto* pNew = static_cast<CTestView*>(RUNTIME_CLASS(CTestView)->CreateObject());
    CCreateContext ctx;
    ctx.m_pCurrentDoc = pDoc;
    // The new view is first made a child of the frame with a throwaway id 77; it moves into the
    // splitter below.
    ASSERT_TRUE(pNew->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), pFrame, 77, &ctx));
    EXPECT_EQ(CTestView::s_nAlive, 3);
    // DeleteView destroys and deletes the old right view, taking the count from 3 to 2 and
    // emptying the pane.
    split.DeleteView(0, 1);
    EXPECT_EQ(CTestView::s_nAlive, 2);
    EXPECT_EQ(split.GetPane(0, 1), nullptr);
    // The pane id and the splitter parent are set before RecalcLayout, so the splitter finds the
    // new view as pane (0,1) and gives it the old view's width.
    pNew->SetDlgCtrlID(split.IdFromRowCol(0, 1));
    pNew->SetParent(&split);
    split.RecalcLayout();
    pNew->ShowWindow(SW_SHOW);
    EXPECT_EQ(split.GetPane(0, 1), pNew);
    CRect rn;
    pNew->GetClientRect(&rn);
    EXPECT_EQ(rn.Width(), rr.Width());
    int row = -1;
    int col = -1;
    // IsChildPane reports the row and column of the new view, here column 1.
    EXPECT_TRUE(split.IsChildPane(pNew, &row, &col));
    EXPECT_EQ(col, 1);
    testgui::Shot(pFrame, "splitter");
}

}  // namespace docview_test
