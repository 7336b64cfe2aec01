// The GUI manager, form targets and bound controls on real widgets under the offscreen platform.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>

#include "GuiHarness.h"
#include "afx/AfxException.h"
#include "afx/COleDateTime.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CEdit.h"
#include "comm/Utils/ValueUtils.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "framework/GpTarget.h"
#include "framework/GuiManager.h"
#include "framework/PersistanceManager.h"
#include "win32/PromptService.h"

namespace binding_test {

// Control ids of the test form; IDC_OTHER is an unbound edit the tests use to move the focus out
// of the bound controls.
constexpr int IDC_NAME = 2001;
constexpr int IDC_NAME2 = 2002;
constexpr int IDC_MENGE = 2003;
constexpr int IDC_KIND = 2004;
constexpr int IDC_DATE = 2005;
constexpr int IDC_OTHER = 2006;

// A manager with one record: the form's fields, a list for the combo, commits that can be refused.
class CFormPM : public CPersistanceManager
{
public:
    std::vector<CStringArray*> reads;
    // A copy of the context of every TinyCommit, refused ones included.
    std::vector<CGpContext> commits;
    // Counts TinyChange calls, one per reported edit.
    int changes = 0;
    // Nonzero makes TinyCommit refuse by returning 0 without calling the base class.
    int refuse = 0;
    int comboLoads = 0;
    // The value DetailDataGet returns for the Name field.
    CString name = u"Rohr";

    // Records the requested field list and counts the read; values are filled index by index, and
    // a field not handled here (Datum) gets an empty variant, which the date control shows as
    // undefined.
    int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields) override
    {
        m_lastFields.Copy(fields);
        ++m_nReads;
        for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
            COleVariant v;
            if (fields[i] == u"Name")
                v = COleVariant(name);
            else if (fields[i] == u"Menge")
                v = COleVariant(2.5);
            else if (fields[i] == u"ST_Kind")
                v = COleVariant(2L);
            values.SetAtGrow(i, v);
        }
        return 1;
    }
    // Returning 1 makes every combo ask for its list before the form is filled.
    int ComboMustLoadList(CGpGuiObject*) override { return 1; }
    // Both arrays are cleared first; only ST_Kind gets a list, ids 1 to 3 for "Eins", "Zwei",
    // "Drei", which is why the value 2 shows as "Zwei".
    int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field) override
    {
        ++comboLoads;
        ids.RemoveAll();
        texts.RemoveAll();
        if (field != u"ST_Kind")
            return 0;
        const char16_t* t[] = {u"Eins", u"Zwei", u"Drei"};
        for (DWORD i = 0; i < 3; ++i) {
            ids.Add(i + 1);
            texts.Add(t[i]);
        }
        return 1;
    }
    using CPersistanceManager::ComboLoadList;
    void TinyChange(CObject* ctx) override
    {
        ++changes;
        // Delegating lets the base class mark the document modified, as the tests check.
        CPersistanceManager::TinyChange(ctx);
    }
    int TinyCommit(CObject* ctx) override
    {
        // Recorded before the refuse check, so a refused commit still shows up in commits.
        commits.push_back(*static_cast<CGpContext*>(ctx));
        if (refuse)
            return 0;
        return CPersistanceManager::TinyCommit(ctx);
    }

    // The field list of the last DetailDataGet call.
    CStringArray m_lastFields;
    int m_nReads = 0;
};

class CFormDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CFormDoc)
public:
    // The fixture owns the document through a unique_ptr; auto-delete off keeps the framework from
    // deleting it when the frame goes.
    CFormDoc() { m_bAutoDelete = FALSE; }
    // The downcast holds because CreatePM always creates a CFormPM.
    CFormPM* PM() { return static_cast<CFormPM*>(GetPM()); }

protected:
    void CreatePM() override { m_pPM = new CFormPM; }
};
IMPLEMENT_DYNCREATE(CFormDoc, CGpDocument)

class CFormTestView : public CView
{
    DECLARE_DYNCREATE(CFormTestView)
public:
    // Owns the bound objects handed to it with new; the raw pointers below only refer into it.
    CGpTarget m_target;
    CGpEdit* m_pName = nullptr;
    CGpEdit* m_pName2 = nullptr;
    CGpEdit* m_pMenge = nullptr;
    CGpCombo* m_pKind = nullptr;
    CGpDateTimeUndef* m_pDate = nullptr;
    CEdit m_other;

    int OnCreate(LPCREATESTRUCT lpcs) override
    {
        if (CView::OnCreate(lpcs) == -1)
            return -1;
        CDialogTemplate tpl(u"", 200, 120);
        // Five controls from a template; IDC_OTHER is created separately and never given to the
        // target.
        tpl.Edit(IDC_NAME, 5, 5, 100, 12)
            .Edit(IDC_NAME2, 5, 20, 100, 12)
            .Edit(IDC_MENGE, 5, 35, 60, 12)
            .Combo(IDC_KIND, 5, 50, 80, 60)
            .DateTime(IDC_DATE, 5, 65, 80, 12);
        AfxCreateTemplateControls(this, tpl, FALSE);
        m_other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 150, 150, 170), this, IDC_OTHER);
        // Binds the target to this view before any object is added.
        m_target = this;
        m_target.AddGuiObject(m_pName = new CGpEdit(u"Name", IDC_NAME, -1));
        // A second edit on "Name" checks that every control of one field follows the others.
        m_target.AddGuiObject(m_pName2 = new CGpEdit(u"Name", IDC_NAME2, -1));
        m_target.AddGuiObject(m_pMenge = new CGpEdit(u"Menge", IDC_MENGE, -1));
        m_target.AddGuiObject(m_pKind = new CGpCombo(u"ST_Kind", IDC_KIND, -1));
        m_target.AddGuiObject(m_pDate = new CGpDateTimeUndef(u"Datum", IDC_DATE, -1));
        CStringArray names;
        names.Add(u"P");
        // The form's context is the single level "P", so it loads for one-level paths such as P/1.
        m_target.SetContextNames(names, 0);
        return 0;
    }
    // Readies the bound objects once the view is initialized, after OnCreate made their controls.
    void OnInitialUpdate() override { m_target.PrepareGuiObjects(); }
    // Every document update reaches the target as a hint; HintToForm decides whether to reload or
    // update fields.
    void OnUpdate(CView*, LPARAM, CObject* pHint) override { m_target.HintToForm(pHint, 0); }
};
IMPLEMENT_DYNCREATE(CFormTestView, CView)

class CCountingGui : public CGuiManager
{
public:
    int ctxChanges = 0;
    int beforeChanges = 0;
    int exports = 0;
    // Counts and then delegates, so the context change still takes effect.
    void OnCtxChange() override
    {
        ++ctxChanges;
        CGuiManager::OnCtxChange();
    }
    // Only counts; the base class's work is skipped here.
    void BeforeCtxChange() override { ++beforeChanges; }
};

class CMainFrame : public CFrameWnd
{
public:
    // Posted context changes reach the manager through this message of the main window, as the
    // posted-change test checks.
    LRESULT OnCtxChangeMsg(WPARAM, LPARAM)
    {
        CGuiManager::GetInstance()->OnCtxChange();
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_MESSAGE(WM_USER + 100, &CMainFrame::OnCtxChangeMsg)
END_MESSAGE_MAP()

CString Text(CWnd* p)
{
    CString s;
    p->GetWindowText(s);
    return s;
}

class BindingTest : public ::testing::Test
{
protected:
    // Order matters: the application and manager exist before the view is created through the
    // manager, which fills m_slot; the view must be active and laid out before focus and typing
    // work.
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"Bindungstest");
        m_gui = new CCountingGui;
        m_doc = std::make_unique<CFormDoc>();
        m_frame = new CMainFrame;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Test", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400)));
        m_app->m_pMainWnd = m_frame;
        m_view = static_cast<CFormTestView*>(m_gui->CreateView(
            reinterpret_cast<CView**>(&m_slot), m_doc.get(), RUNTIME_CLASS(CFormTestView), WS_VISIBLE, m_frame,
            AFX_IDW_PANE_FIRST));
        ASSERT_NE(m_view, nullptr);
        m_frame->SetActiveView(m_view, FALSE);
        m_frame->RecalcLayout();
        testgui::Activate(m_frame);
        // Entering the project loads the form.
        m_gui->CtxEnter(u"P", u"1", m_doc.get(), 1);
        // The focus starts outside the bound controls.
        testgui::Focus(&m_view->m_other);
    }
    void TearDown() override
    {
        // The frame and its view go first, with pending messages pumped, while the manager and
        // document they use still exist.
        m_frame->DestroyWindow();
        testgui::Pump();
        delete m_gui;
        m_doc.reset();
        m_app.reset();
    }

    std::unique_ptr<CWinApp> m_app;
    CCountingGui* m_gui = nullptr;
    std::unique_ptr<CFormDoc> m_doc;
    CMainFrame* m_frame = nullptr;
    CFormTestView* m_slot = nullptr;
    CFormTestView* m_view = nullptr;
};

TEST_F(BindingTest, TheFormLoadsCombosFirstThenAllFieldsInOneRead)
{
    CFormPM* pm = m_doc->PM();
    EXPECT_EQ(pm->m_nReads, 1);
    // Four names for five controls: the two Name edits share one entry in the read.
    ASSERT_EQ(pm->m_lastFields.GetSize(), 4) << "one entry per field, two controls share Name";
    EXPECT_EQ(pm->m_lastFields[0], u"Name");
    EXPECT_EQ(pm->m_lastFields[3], u"Datum");
    EXPECT_EQ(pm->GetCtx().GetTopCtxID(1), u"1");
    // The combo list was loaded once, before the fields were read.
    EXPECT_EQ(pm->comboLoads, 1);
    EXPECT_EQ(Text(m_view->m_pName), u"Rohr");
    EXPECT_EQ(Text(m_view->m_pName2), u"Rohr");
    // A double is shown with two decimals: 2.5 becomes "2.50".
    EXPECT_EQ(Text(m_view->m_pMenge), u"2.50");
    EXPECT_EQ(Text(m_view->m_pKind), u"Zwei") << "the combo selects its entry by the value";
    EXPECT_EQ(m_view->m_pKind->GetData().lVal, 2);
    // The undefined date shows as 1 January 1900 and reads back as empty.
    EXPECT_EQ(Text(m_view->m_pDate), u"01.01.1900");
    EXPECT_TRUE(VariantIsEmpty(m_view->m_pDate->GetData()));
    EXPECT_FALSE(m_doc->IsModified());
    testgui::Shot(m_frame, "bound_form");

    // The same level again does not reload the form.
    m_gui->CtxEnter(u"P", u"1", m_doc.get(), 1);
    EXPECT_EQ(pm->m_nReads, 1);
    m_gui->CtxEnter(u"P", u"2", m_doc.get(), 1);
    EXPECT_EQ(pm->m_nReads, 2);
}

TEST_F(BindingTest, ABoundEditCommitsWhenItLosesTheFocus)
{
    CFormPM* pm = m_doc->PM();
    ASSERT_TRUE(testgui::Focus(m_view->m_pName));
    EXPECT_EQ(m_gui->GetCtx().m_nChangeType, CGpContext::ctFieldEnter);
    EXPECT_EQ(m_gui->GetCtx().m_strFieldName, u"Name");
    // Puts the caret after "Rohr", so typing "e" gives "Rohre".
    m_view->m_pName->SendMessage(EM_SETSEL, 4, 4);
    testgui::Type(u"e");
    EXPECT_TRUE(m_view->m_pName->IsDataChanged());
    EXPECT_EQ(pm->changes, 1);
    EXPECT_EQ(Text(m_view->m_pName2), u"Rohre") << "the other control of the field follows";
    EXPECT_TRUE(m_doc->IsModified());
    // Editing only reports a change; the commit waits until the control loses the focus.
    EXPECT_TRUE(pm->commits.empty());

    testgui::Focus(&m_view->m_other);
    ASSERT_EQ(pm->commits.size(), 1u);
    EXPECT_EQ(pm->commits[0].m_nChangeType, CGpContext::ctCommit);
    EXPECT_EQ(pm->commits[0].m_strFieldName, u"Name");
    EXPECT_EQ(CString(pm->commits[0].m_varValue.bstrVal), u"Rohre");
    EXPECT_FALSE(m_view->m_pName->IsDataChanged());
    EXPECT_EQ(CWnd::GetFocus(), &m_view->m_other);
}

TEST_F(BindingTest, ARefusedCommitKeepsTheMarkTakesTheFocusBackAndUndoesTheEdit)
{
    CFormPM* pm = m_doc->PM();
    pm->refuse = 1;
    ASSERT_TRUE(testgui::Focus(m_view->m_pName));
    m_view->m_pName->SendMessage(EM_SETSEL, 4, 4);
    testgui::Type(u"xyz");
    EXPECT_EQ(Text(m_view->m_pName), u"Rohrxyz");
    testgui::PressTab();
    ASSERT_EQ(pm->commits.size(), 1u);
    EXPECT_EQ(CString(pm->commits[0].m_varValue.bstrVal), u"Rohrxyz");
    EXPECT_EQ(CWnd::GetFocus(), m_view->m_pName) << "the focus came back";
    EXPECT_TRUE(m_view->m_pName->IsDataChanged());
    EXPECT_TRUE(m_view->m_pName->IsCommitRefused());
    EXPECT_EQ(Text(m_view->m_pName), u"Rohr") << "the last edit was undone";
    testgui::Shot(m_frame, "refused_commit");

    // Once the manager accepts, leaving the field commits what the control shows.
    pm->refuse = 0;
    // The text is back at "Rohr" but still marked changed, so leaving commits it.
    testgui::Focus(&m_view->m_other);
    EXPECT_FALSE(m_view->m_pName->IsDataChanged());
    EXPECT_EQ(CString(pm->commits.back().m_varValue.bstrVal), u"Rohr");
}

TEST_F(BindingTest, CommitLastEditCommitsTheFocusedChangedControl)
{
    CFormPM* pm = m_doc->PM();
    ASSERT_TRUE(testgui::Focus(&m_view->m_other));
    // With no bound control focused there is nothing to commit, which counts as success.
    EXPECT_EQ(m_gui->CommitLastEdit(), 1) << "focus outside any bound control";
    ASSERT_TRUE(testgui::Focus(m_view->m_pMenge));
    m_view->m_pMenge->SendMessage(EM_SETSEL, 0, -1);
    // A comma is read as the decimal separator: "3,25" commits as 3.25.
    testgui::Type(u"3,25");
    size_t before = pm->commits.size();
    // Saving the workspace forces the commit of the focused, changed control.
    EXPECT_EQ(m_gui->BeforeWorkSpaceSave(), 1);
    ASSERT_EQ(pm->commits.size(), before + 1);
    EXPECT_DOUBLE_EQ(pm->commits.back().m_varValue.dblVal, 3.25);
    EXPECT_TRUE(m_view->m_pMenge->IsForcedCommit());
    pm->refuse = 1;
    // A new pending edit that the manager refuses makes closing fail with 0.
    testgui::Type(u"1");
    EXPECT_EQ(m_gui->BeforeWorkSpaceClose(), 0) << "a pending value that cannot be committed stops closing";
    pm->refuse = 0;
}

TEST_F(BindingTest, APostedContextChangeArrivesThroughTheMainWindow)
{
    int before = m_gui->ctxChanges;
    // Sender view and last argument 0: the manager's context changes at once, but OnCtxChange runs
    // only when the posted message is pumped.
    m_gui->CtxEnter(u"L", u"5", m_view, 0);
    EXPECT_EQ(m_gui->ctxChanges, before) << "posted, not run at once";
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(1), u"L");
    testgui::Pump();
    EXPECT_EQ(m_gui->ctxChanges, before + 1);
    EXPECT_EQ(m_doc->PM()->GetCtx().GetTopCtxName(1), u"L");

    // Without a main window the change runs at once.
    m_app->m_pMainWnd = nullptr;
    m_gui->CtxEnter(u"L", u"6", m_view, 0);
    EXPECT_EQ(m_gui->ctxChanges, before + 2);
    m_app->m_pMainWnd = m_frame;
}

TEST_F(BindingTest, ContextEntryRules)
{
    int before = m_gui->beforeChanges;
    CGpContext same(m_gui->GetCtx());
    // A copy of the current context triggers no BeforeCtxChange.
    m_gui->CtxEnter(same, 1);
    EXPECT_EQ(m_gui->beforeChanges, before) << "the same context does nothing";
    m_gui->CtxEnter(u"P", u"1", m_doc.get(), 1);
    EXPECT_EQ(m_gui->beforeChanges, before);

    m_gui->CtxEnter(u"L", u"2", m_doc.get(), 1);
    m_gui->CtxEnter(u"G", u"3", m_doc.get(), 1);
    m_gui->CtxEnter(u"T", u"4", m_doc.get(), 1);
    ASSERT_EQ(m_gui->GetCtx().GetDepth(1), 4);
    // Refresh cuts the path from four levels to two, P/L, marks it a refresh of name level 1 and
    // keeps the sender.
    m_gui->Refresh(nullptr, 2);
    EXPECT_EQ(m_gui->GetCtx().GetDepth(1), 2);
    EXPECT_EQ(m_gui->GetCtx().m_nChangeType, CGpContext::ctRefresh);
    EXPECT_EQ(m_gui->GetCtx().m_nChangedNameLevel, 1);
    EXPECT_EQ(m_gui->GetCtx().m_pSender, m_doc.get()) << "the sender stays";

    // A field of a form with its own fixed context, then one of an ordinary form: the path comes back.
    CGpTarget fixed;
    fixed = m_view;
    fixed.m_ContextNames.Add(u"adr");
    fixed.m_ContextIDs.Add(u"77");
    // A target with its own fixed context puts its "adr" path on top and saves the previous
    // context for later.
    m_gui->CtxEnterFld(u"ADR_Name", COleVariant(u"Meier"), fixed, -1);
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(1), u"adr");
    EXPECT_EQ(m_gui->GetCtx().m_pSender, m_view);
    EXPECT_TRUE(m_gui->IsSavedCtxInUse());
    // A field of an ordinary form restores the saved P/L path and its sender, and marks the saved
    // context as no longer in use.
    m_gui->CtxEnterFld(u"PR_Name", COleVariant(u"x"), m_view->m_target, 1);
    EXPECT_FALSE(m_gui->IsSavedCtxInUse());
    EXPECT_EQ(m_gui->GetCtx().GetDepth(1), 2);
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(1), u"L");
    EXPECT_EQ(m_gui->GetCtx().m_pSender, m_doc.get());
    EXPECT_EQ(m_gui->GetCtx().m_nActiveDepth, 1);
    EXPECT_EQ(m_gui->GetCtx().m_nChangeType, CGpContext::ctFieldEnter);
}

TEST_F(BindingTest, AnUnknownOrDestroyedTargetHandleIsAnInvalidArgument)
{
    // Exceptions of this kind are thrown as heap pointers and must be freed with Delete.
    auto expectInvalid = [](const std::function<void()>& call) {
        bool thrown = false;
        try {
            call();
        } catch (CInvalidArgException* e) {
            e->Delete();
            thrown = true;
        }
        EXPECT_TRUE(thrown);
    };
    // 999 was never handed out and -1 is never a handle.
    expectInvalid([&] { m_gui->TinyChange(999, COleVariant(1L)); });
    expectInvalid([&] { m_gui->TinyCommit(-1); });
    int handle = -1;
    {
        CGpTarget gone;
        gone = m_view;
        handle = gone.GetGpHandle();
        ASSERT_GE(handle, 0);
        // While the target lives, its handle is registered and a commit on it reaches its view's
        // document.
        EXPECT_EQ(m_gui->TinyCommit(handle), 1) << "a registered target of a view answers with its document";
    }
    // Destroyed at the end of the block, the target's handle is unregistered.
    expectInvalid([&] { m_gui->TinyCommit(handle); });
    CGpTarget next;
    next = m_view;
    EXPECT_GT(next.GetGpHandle(), handle) << "handles are never reused";
}

TEST_F(BindingTest, HintsOfValueChangesUpdateOnlyTheirField)
{
    CFormPM* pm = m_doc->PM();
    CGpContext hint(m_gui->GetCtx());
    hint.m_nChangeType = CGpContext::ctValue;
    hint.m_strFieldName = u"Name";
    hint.m_varValue = COleVariant(u"Bogen");
    hint.m_pSender = nullptr;
    // A value hint for Name updates both Name controls without reading the record again.
    EXPECT_EQ(m_view->m_target.HintToForm(&hint, 0), 1);
    EXPECT_EQ(Text(m_view->m_pName), u"Bogen");
    EXPECT_EQ(Text(m_view->m_pName2), u"Bogen");
    EXPECT_EQ(pm->m_nReads, 1) << "no reload";
    CPersistanceManager notAContext;
    // A hint that is not a context is ignored and answered with 0.
    EXPECT_EQ(m_view->m_target.HintToForm(&notAContext, 0), 0);

    // A hint the form sent itself is its own change; asked without a hint it shows the current context
    // even when it entered that context itself.
    hint.m_pSender = m_view;
    hint.m_varValue = COleVariant(u"Fremd");
    // The form's own hint is skipped but still answered with 1; the text stays "Bogen".
    EXPECT_EQ(m_view->m_target.HintToForm(&hint, 0), 1);
    EXPECT_EQ(Text(m_view->m_pName), u"Bogen");
    m_gui->GetCtx().m_pSender = m_view;
    m_gui->GetCtx().m_nChangeType = CGpContext::ctRoot;
    // Without a hint the form shows the manager's current context even though it sent it, so it
    // reads again and Name goes back to the manager's "Rohr".
    m_view->m_target.HintToForm(nullptr, 0);
    EXPECT_EQ(pm->m_nReads, 2);
    EXPECT_EQ(Text(m_view->m_pName), u"Rohr");

    // A root entered with no record loads an ordinary form only when forced.
    CGpContext root;
    root.Add(u"P", u"-1");
    root.m_nChangeType = CGpContext::ctRoot;
    // Record id -1 with force 0 costs no read; force 1 reads.
    m_view->m_target.HintToForm(&root, 0);
    EXPECT_EQ(pm->m_nReads, 2);
    m_view->m_target.HintToForm(&root, 1);
    EXPECT_EQ(pm->m_nReads, 3);
    // A two-level path does not match the one-level form unless it matches by prefix.
    CGpContext deep;
    deep.Add(u"P", u"1");
    deep.Add(u"L", u"2");
    deep.m_nChangeType = CGpContext::ctRoot;
    // P/L is two levels against the form's one; only with prefix matching on does the P prefix
    // match and the form read.
    m_view->m_target.HintToForm(&deep, 1);
    EXPECT_EQ(pm->m_nReads, 3);
    m_view->m_target.m_nPrefixMatch = 1;
    m_view->m_target.HintToForm(&deep, 1);
    EXPECT_EQ(pm->m_nReads, 4);
}

TEST_F(BindingTest, ComboAndDatePickerCommitTheUsersChoiceAtOnce)
{
    CFormPM* pm = m_doc->PM();
    ASSERT_TRUE(testgui::Focus(m_view->m_pKind));
    int changes = pm->changes;
    // From "Zwei", Down selects "Drei", reported and committed at once with the entry's id 3 as a
    // four-byte integer.
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(Text(m_view->m_pKind), u"Drei");
    EXPECT_EQ(pm->changes, changes + 1);
    ASSERT_FALSE(pm->commits.empty()) << "a choice in the list is committed without leaving the control";
    EXPECT_EQ(pm->commits.back().m_strFieldName, u"ST_Kind");
    EXPECT_EQ(pm->commits.back().m_varValue.vt, VT_I4);
    EXPECT_EQ(pm->commits.back().m_varValue.lVal, 3) << "the entry's id, not its text";
    EXPECT_FALSE(m_view->m_pKind->IsDataChanged());

    // The undefined date: a real day is committed as a date, the undefined day again as an empty value.
    ASSERT_TRUE(testgui::Focus(m_view->m_pDate));
    size_t before = pm->commits.size();
    // Up from the undefined day gives a real date in 1900 other than 1 January: day times 100 plus
    // month is 101 only for 1 January.
    testgui::PressKey(VK_UP);
    ASSERT_EQ(pm->commits.size(), before + 1);
    EXPECT_EQ(pm->commits.back().m_strFieldName, u"Datum");
    ASSERT_EQ(pm->commits.back().m_varValue.vt, VT_DATE);
    COleDateTime day(pm->commits.back().m_varValue.date);
    EXPECT_EQ(day.GetYear(), 1900);
    EXPECT_NE(day.GetDay() * 100 + day.GetMonth(), 101);
    // Down returns to the undefined day, committed as an empty value and shown as 01.01.1900
    // again.
    testgui::PressKey(VK_DOWN);
    ASSERT_EQ(pm->commits.size(), before + 2);
    EXPECT_TRUE(VariantIsEmpty(pm->commits.back().m_varValue));
    EXPECT_EQ(Text(m_view->m_pDate), u"01.01.1900");
}

TEST_F(BindingTest, ARollbackShowsTheValueTheFieldHadWhenItWasEntered)
{
    CFormPM* pm = m_doc->PM();
    // A second view of the document that only listens.
    struct CListener : public CView
    {
        // Copies of every context hint the document sends to this view.
        std::vector<CGpContext> hints;
        void OnUpdate(CView*, LPARAM, CObject* pHint) override
        {
            if (pHint != nullptr && pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
                hints.push_back(*static_cast<CGpContext*>(pHint));
        }
    } listener;
    m_doc->AddView(&listener);
    ASSERT_TRUE(testgui::Focus(m_view->m_pName));
    m_view->m_pName->SendMessage(EM_SETSEL, 4, 4);
    testgui::Type(u"e");
    EXPECT_TRUE(m_doc->IsModified());
    ASSERT_FALSE(listener.hints.empty());
    EXPECT_EQ(listener.hints.back().m_nChangeType, CGpContext::ctValue);
    EXPECT_EQ(VariantToString(listener.hints.back().m_varValue), u"Rohre");

    // Rolling back sets the manager's change type to ctRollback, while other views get a plain
    // value hint with the value from field entry, "Rohr".
    m_gui->TinyRollback(m_view->m_pName);
    EXPECT_EQ(m_gui->GetCtx().m_nChangeType, CGpContext::ctRollback);
    EXPECT_EQ(listener.hints.back().m_nChangeType, CGpContext::ctValue) << "the other views see a value change";
    EXPECT_EQ(VariantToString(listener.hints.back().m_varValue), u"Rohr");
    EXPECT_FALSE(m_doc->IsModified()) << "the pending change was taken back";
    m_doc->RemoveView(&listener);

    // Setting a field through the target shows it in every control of the field and commits it by force.
    size_t before = pm->commits.size();
    // SetData shows the value in every control of the field and forces one commit; an unknown
    // field is neither shown nor committed.
    m_view->m_target.SetData(u"Name", COleVariant(u"Muffe"));
    EXPECT_EQ(Text(m_view->m_pName), u"Muffe");
    EXPECT_EQ(Text(m_view->m_pName2), u"Muffe");
    ASSERT_EQ(pm->commits.size(), before + 1);
    EXPECT_EQ(VariantToString(pm->commits.back().m_varValue), u"Muffe");
    m_view->m_target.SetData(u"Gibtsnicht", COleVariant(u"x"));
    EXPECT_EQ(pm->commits.size(), before + 1);
}

TEST_F(BindingTest, AFormWithAFixedContextLoadsItsOwnRecordForEveryNewRoot)
{
    CFormPM* pm = m_doc->PM();
    // A context id of its own makes the target fixed-context.
    m_view->m_target.m_ContextIDs.Add(u"9");
    ASSERT_TRUE(m_view->m_target.IsAutoContext());
    int reads = pm->m_nReads;
    CGpContext root;
    root.Add(u"X", u"-1");
    root.m_nChangeType = CGpContext::ctRoot;
    // Root X/-1 shares no path with the form and names no record, so the form reads its own, P/9.
    EXPECT_EQ(m_view->m_target.HintToForm(&root, 0), 1);
    EXPECT_EQ(pm->m_nReads, reads + 1) << "no path in common and no record: the form loads its own";
    EXPECT_EQ(pm->GetCtx().GetTopCtxName(1), u"P");
    EXPECT_EQ(pm->GetCtx().GetTopCtxID(1), u"9");
    // A level change elsewhere does not concern it.
    root.m_nChangeType = CGpContext::ctLevels;
    m_view->m_target.HintToForm(&root, 0);
    EXPECT_EQ(pm->m_nReads, reads + 1);
}

// Bound controls on their own, without a target: the value conversions of the edit and the combo.
class ControlValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A hidden parent, a plain edit and a drop-down list, each taken over by a bound class in
        // the tests.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
        m_edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &m_parent, 1);
        m_box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 30, 100, 50), &m_parent, 2);
    }
    CWnd m_parent;
    CEdit m_edit;
    CComboBox m_box;
};

TEST_F(ControlValueTest, EditShowsAndReadsValuesByTheirType)
{
    // The handle is taken from the plain edit so the bound edit can subclass it.
    HWND h = m_edit.UnsubclassWindow();
    CGpEdit gui(u"F", 1, -1);
    gui.SubclassWindow(h);
    EXPECT_EQ(gui.GetData().vt, VT_EMPTY);
    gui.SetWindowText(u"Text");
    // Never given a value, the edit reads its text as a string.
    EXPECT_EQ(CString(gui.GetData().bstrVal), u"Text") << "never given a value: read as text";

    struct Case
    {
        COleVariant set;
        const char16_t* shown;
        const char16_t* typed;
        VARTYPE readType;
        double read;
    };
    // The type of the last value set decides display and reading: integers (short -3 included)
    // read back as a four-byte integer from the leading number, so "12,5" gives 12 and " 7 Stück"
    // gives 7; doubles show two decimals, read "3,25" as 3.25 and text without a number as 0.
    const Case cases[] = {
        {COleVariant(12L), u"12", u"12,5", VT_I4, 12},
        {COleVariant(static_cast<short>(-3)), u"-3", u" 7 Stück", VT_I4, 7},
        {COleVariant(1234.5), u"1234.50", u"3,25", VT_R8, 3.25},
        {COleVariant(1234.5), u"1234.50", u"abc", VT_R8, 0},
    };
    for (const Case& c : cases) {
        gui.SetData(c.set);
        EXPECT_EQ(Text(&gui), c.shown);
        gui.SetWindowText(c.typed);
        COleVariant v = gui.GetData();
        EXPECT_EQ(v.vt, c.readType) << CString(c.typed).ToUtf8();
        EXPECT_DOUBLE_EQ(c.readType == VT_I4 ? v.lVal : v.dblVal, c.read) << CString(c.typed).ToUtf8();
    }
    gui.SetData(COleVariant(1234567.891));
    // Format 1 groups thousands with dots and uses a comma for decimals, both shown and read:
    // "1.234,5" gives 1234.5.
    gui.m_nNumberFormat = 1;
    gui.SetData(COleVariant(1234567.891));
    EXPECT_EQ(Text(&gui), u"1.234.567,89");
    gui.SetWindowText(u"1.234,5");
    EXPECT_DOUBLE_EQ(gui.GetData().dblVal, 1234.5);
    // An empty value clears the text and reads back as empty.
    gui.SetData(COleVariant());
    EXPECT_EQ(Text(&gui), u"");
    EXPECT_EQ(gui.GetData().vt, VT_EMPTY);
}

// Showing the value an edit already shows skips the set-text (and its repaint) only when the edit is in the state
// setting it would leave: whatever was done to it since, showing the value again leaves the text as given, unmodified,
// nothing to undo or redo, no selection and the caret where the edit's remembered selection puts it.
TEST_F(ControlValueTest, AnEditShowingItsValueAgainIsLeftAsSettingItLeavesIt)
{
    HWND h = m_edit.UnsubclassWindow();
    CGpEdit gui(u"F", 1, -1);
    gui.SubclassWindow(h);
    // The Qt line edit behind the handle, used to act on the edit directly and check its state.
    auto* line = qobject_cast<QLineEdit*>(AfxWidgetFromHwnd(h));
    ASSERT_NE(line, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"typed and typed back", [&] { line->end(false); line->insert(u"x"_qs); line->backspace(); }},
        {"typed, undone", [&] { line->end(false); line->insert(u"x"_qs); line->undo(); }},
        {"marked modified", [&] { gui.SendMessage(EM_SETMODIFY, TRUE); }},
        {"selected", [&] { gui.SendMessage(EM_SETSEL, 1, 3); }},
        {"caret moved", [&] { line->setCursorPosition(2); }},
        {"caret at the end", [&] { line->end(false); }},
    };
    for (const Case& c : cases) {
        gui.SetData(COleVariant(u"Muffe"));
        c.act();
        gui.SetData(COleVariant(u"Muffe"));
        EXPECT_EQ(Text(&gui), u"Muffe") << c.name;
        EXPECT_FALSE(line->isModified()) << c.name;
        EXPECT_FALSE(line->isUndoAvailable()) << c.name;
        EXPECT_FALSE(line->isRedoAvailable()) << c.name;
        EXPECT_FALSE(line->hasSelectedText()) << c.name;
        // After setting, the remembered selection is 0..0, so the caret sits at the start.
        EXPECT_EQ(line->cursorPosition(), 0) << c.name << ": the remembered selection is 0..0";
        EXPECT_TRUE(AfxEditShowsAsSet(h, u"Muffe", 0, 0)) << c.name << ": shown again, the set-text is skipped";
    }
    // The caret the edit's selection puts it at: a start of -1 keeps the caret at the end, a range past the text
    // ends at its end; a range that selects something is set each time.
    line->setCursorPosition(5);
    EXPECT_TRUE(AfxEditShowsAsSet(h, u"Muffe", -1, 0));
    EXPECT_TRUE(AfxEditShowsAsSet(h, u"Muffe", 9, 9));
    EXPECT_FALSE(AfxEditShowsAsSet(h, u"Muffe", 0, 0));
    EXPECT_FALSE(AfxEditShowsAsSet(h, u"Muffe", 0, -1));
    EXPECT_FALSE(AfxEditShowsAsSet(h, u"Muff", -1, 0));
}

TEST_F(ControlValueTest, ComboSelectsByValueOrText)
{
    CArray<DWORD> ids;
    CStringArray texts;
    for (DWORD i : {10u, 20u, 30u})
        ids.Add(i);
    texts.Add(u"Heizung");
    texts.Add(u"Lüftung");  // one text short: the third id is left out
    CGpCombo::LoadList(&m_box, ids, texts);
    EXPECT_EQ(m_box.GetCount(), 2);
    CGpCombo::SetData(&m_box, COleVariant(20L));
    // The value 20 is the second entry's id, so index 1 is selected and reads back as 20.
    EXPECT_EQ(m_box.GetCurSel(), 1);
    EXPECT_EQ(CGpCombo::GetData(&m_box, VT_I4).lVal, 20);
    CGpCombo::SetData(&m_box, COleVariant(99L));
    EXPECT_EQ(m_box.GetCurSel(), CB_ERR) << "a value no entry carries shows no selection";
    EXPECT_EQ(CGpCombo::GetData(&m_box, VT_I4).vt, VT_EMPTY);
    CGpCombo::SetData(&m_box, COleVariant(u"Hei"));
    EXPECT_EQ(m_box.GetCurSel(), 0) << "a text selects the first entry that begins with it";
    EXPECT_EQ(CString(CGpCombo::GetData(&m_box, VT_BSTR).bstrVal), u"Heizung");
    // An empty value clears the selection.
    CGpCombo::SetData(&m_box, COleVariant());
    EXPECT_EQ(m_box.GetCurSel(), CB_ERR);
}

TEST_F(BindingTest, TrimModeReadOnlyAndAttachedObjects)
{
    CFormPM* pm = m_doc->PM();
    // Trim mode 1 strips leading and trailing spaces on commit and shows the trimmed text.
    m_view->m_pName->SetTrimMode(1);
    ASSERT_TRUE(testgui::Focus(m_view->m_pName));
    m_view->m_pName->SetWindowText(u"  Flansch  ");
    testgui::Focus(&m_view->m_other);
    ASSERT_FALSE(pm->commits.empty());
    EXPECT_EQ(CString(pm->commits.back().m_varValue.bstrVal), u"Flansch");
    EXPECT_EQ(Text(m_view->m_pName), u"Flansch");

    int changes = pm->changes;
    // Locking makes the bound objects read-only and stops their change reports; unlocked again for
    // the rest of the test.
    m_view->m_target.LockChanges(1);
    m_view->m_pMenge->SetWindowText(u"9");
    EXPECT_EQ(pm->changes, changes) << "a read-only object reports no change";
    EXPECT_TRUE(m_view->m_pMenge->GetStyle() & ES_READONLY);
    m_view->m_target.LockChanges(0);

    // An object bound at run time commits on every loss of focus.
    CGpEdit attached;
    // The plain edit's handle is taken over by a bound object attached at run time, under field
    // "Bemerkung" and the view target's handle.
    HWND h = m_view->m_other.UnsubclassWindow();
    attached.Attach(u"Bemerkung", m_view->m_target.GetGpHandle(), h, -1);
    ASSERT_TRUE(testgui::Focus(&attached));
    size_t before = pm->commits.size();
    // Leaving it commits even though nothing was typed.
    testgui::Focus(m_view->m_pMenge);
    EXPECT_EQ(pm->commits.size(), before + 1);
    EXPECT_EQ(pm->commits.back().m_strFieldName, u"Bemerkung");
    attached.UnsubclassWindow();
    // The handle goes back to m_other so the view can tear down its own control.
    m_view->m_other.SubclassWindow(h);
}

class CCountedObject : public CGpGuiObject
{
public:
    // Counts its destruction in a counter the test owns, so deletes by the target can be checked.
    explicit CCountedObject(int& ended) : CGpGuiObject(u"F", 1, -1), m_ended(ended) {}
    ~CCountedObject() override { ++m_ended; }
    COleVariant GetData() override { return COleVariant(); }
    int& m_ended;
};

// Callers hand their objects over with new; a target without a GUI manager (a form outside the program) dropped
// them, so nothing ever deleted them.
TEST(GpTargetTest, ATargetOwnsWhatItIsGivenAlsoWithoutAGuiManager)
{
    // No GUI manager exists in this plain test.
    ASSERT_FALSE(CGuiManager::IsActiv());
    int ended = 0;
    {
        CGpTarget target;
        target.AddGuiObject(new CCountedObject(ended));
        // A null object is skipped, leaving a count of one.
        target.AddGuiObject(nullptr);
        EXPECT_EQ(target.GetGuiObjectCount(), 1);
        // Reset deletes the objects the target holds.
        target.Reset();
        EXPECT_EQ(ended, 1);
        target.AddGuiObject(new CCountedObject(ended));
    }
    // The target's destructor deleted the second object.
    EXPECT_EQ(ended, 2);
}

}  // namespace binding_test
