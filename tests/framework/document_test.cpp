// The document and the base persistence manager: lazy creation, change accounting and edit routing.
#include <vector>

#include <gtest/gtest.h>

#include "afxui/CView.h"
#include "framework/FilePM.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "framework/PersistanceManager.h"
#include "comm/Utils/ValueUtils.h"

namespace document_test {

// A manager that records what reaches it.
class CRecordingPM : public CPersistanceManager
{
public:
    // Counts every construction of a recording manager; tests compare it before and after a call
    // to see whether the document built its manager then, or reused one.
    static int s_nCreated;
    // Holds the m_nChangeType of each context that reaches TinyChange, in order;
    // ChangesGoToTheManagerAndToTheOtherViews expects {3} after a ctValue change.
    std::vector<int> changes;
    std::vector<int> commits;
    int rollbacks = 0;
    std::vector<CGpContext> entered;
    // The value TinyCommit returns, so a test can check that the document answers with whatever
    // the manager answers, 0 or 1.
    int commitAnswer = 1;
    CString lastComboField;

    CRecordingPM() { ++s_nCreated; }
    void TinyChange(CObject* ctx) override
    {
        changes.push_back(static_cast<CGpContext*>(ctx)->m_nChangeType);
        // Forwarding to the base keeps its change accounting, which the document's IsModified
        // reads through the manager.
        CPersistanceManager::TinyChange(ctx);
    }
    int TinyCommit(CObject* ctx) override
    {
        commits.push_back(static_cast<CGpContext*>(ctx)->m_nChangeType);
        CPersistanceManager::TinyCommit(ctx);
        return commitAnswer;
    }
    void TinyRollback() override { ++rollbacks; }
    // Records a copy of m_Ctx at each call, so a test can count how often the document actually
    // entered a new context.
    void OnCtxChange() override { entered.push_back(m_Ctx); }
    // This override hides the base's other ComboLoadList overloads; the using-declaration below
    // brings them back, so the test can call the CGpCombo overload and see it arrive here with the
    // combo's field name.
    int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field) override
    {
        lastComboField = field;
        ids.Add(1);
        texts.Add(u"eins");
        return 1;
    }
    using CPersistanceManager::ComboLoadList;
};
int CRecordingPM::s_nCreated = 0;

class CTestGpDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CTestGpDoc)
public:
    // The documents live in the fixture or on the stack, so the framework must not delete them
    // when their views are removed.
    CTestGpDoc() { m_bAutoDelete = FALSE; }
    // GetPM builds the manager through CreatePM on first use; the cast holds because CreatePM here
    // only ever makes a CRecordingPM.
    CRecordingPM* PM() { return static_cast<CRecordingPM*>(GetPM()); }

protected:
    void CreatePM() override { m_pPM = new CRecordingPM; }
};
IMPLEMENT_DYNCREATE(CTestGpDoc, CGpDocument)

class CHintView : public CView
{
public:
    std::vector<CGpContext> hints;
    void OnUpdate(CView*, LPARAM, CObject* pHint) override
    {
        // Every hint must be a CGpContext; if not, the assertion returns from OnUpdate before the
        // hint is recorded.
        ASSERT_TRUE(pHint != nullptr && pHint->IsKindOf(RUNTIME_CLASS(CGpContext)));
        hints.push_back(*static_cast<CGpContext*>(pHint));
    }
};

class DocumentTest : public ::testing::Test
{
protected:
    // m_sender is passed as the source of each change and m_other stands for every other view, so
    // a test can tell which views the document skipped.
    void SetUp() override
    {
        m_doc.AddView(&m_sender);
        m_doc.AddView(&m_other);
    }
    void TearDown() override
    {
        m_doc.RemoveView(&m_sender);
        m_doc.RemoveView(&m_other);
    }
    // Builds a one-level context (P = 1) for field PR_Name with the value "neu", sent by m_sender;
    // tests vary only the type.
    CGpContext Change(int type)
    {
        CGpContext c;
        c.Add(u"P", u"1");
        c.m_nChangeType = type;
        c.m_strFieldName = u"PR_Name";
        c.m_varValue = COleVariant(u"neu");
        c.m_pSender = &m_sender;
        return c;
    }
    CTestGpDoc m_doc;
    CHintView m_sender;
    CHintView m_other;
};

// A local document is used so that the counter sees its manager's creation, not the fixture's.
TEST_F(DocumentTest, TheManagerIsCreatedOnFirstUse)
{
    int before = CRecordingPM::s_nCreated;
    CTestGpDoc doc;
    EXPECT_EQ(CRecordingPM::s_nCreated, before);
    EXPECT_FALSE(doc.IsModified());
    // IsModified goes through the manager, so this first call is what creates it.
    EXPECT_EQ(CRecordingPM::s_nCreated, before + 1);
    EXPECT_EQ(doc.PM()->GetDocument(), &doc);
    doc.GetPM();
    EXPECT_EQ(CRecordingPM::s_nCreated, before + 1);
}

TEST_F(DocumentTest, ChangesGoToTheManagerAndToTheOtherViews)
{
    CGpContext c = Change(CGpContext::ctValue);
    m_doc.TinyChange(&m_sender, &c);
    EXPECT_EQ(m_doc.PM()->changes, (std::vector<int>{3}));
    // The sender already shows its own edit, so the document gives it no hint.
    EXPECT_TRUE(m_sender.hints.empty());
    ASSERT_EQ(m_other.hints.size(), 1u);
    EXPECT_EQ(m_other.hints[0].m_strFieldName, u"PR_Name");
    EXPECT_TRUE(m_doc.IsModified());
    // The manager's current context takes over the change's value.
    EXPECT_EQ(VariantToString(m_doc.PM()->GetCtx().m_varValue), u"neu");

    // A change the manager made itself is not handed back to it; the views still hear of it.
    c.m_pSender = m_doc.PM();
    m_doc.TinyChange(&m_sender, &c);
    EXPECT_EQ(m_doc.PM()->changes.size(), 1u);
    EXPECT_EQ(m_other.hints.size(), 2u);
}

TEST_F(DocumentTest, CommitsAnswerWithTheManagersResult)
{
    CGpContext c = Change(CGpContext::ctCommit);
    m_doc.PM()->commitAnswer = 0;
    EXPECT_EQ(m_doc.TinyCommit(&m_sender, &c), 0);
    m_doc.PM()->commitAnswer = 1;
    EXPECT_EQ(m_doc.TinyCommit(&m_sender, &c), 1);
    EXPECT_EQ(m_doc.PM()->commits.size(), 2u);
    EXPECT_TRUE(m_other.hints.empty()) << "a commit updates no view";
    c.m_pSender = m_doc.PM();
    m_doc.PM()->commitAnswer = 0;
    // A commit made by the manager itself is not passed back to it: commits stays 2 and the
    // document answers 1 although commitAnswer is 0.
    EXPECT_EQ(m_doc.TinyCommit(&m_sender, &c), 1);
    EXPECT_EQ(m_doc.PM()->commits.size(), 2u);
}

TEST_F(DocumentTest, ARollbackReachesTheOtherViewsAsAValueChange)
{
    CGpContext c = Change(CGpContext::ctRollback);
    m_doc.TinyRollback(&m_sender, &c);
    EXPECT_EQ(m_doc.PM()->rollbacks, 1);
    ASSERT_EQ(m_other.hints.size(), 1u);
    // The rollback reaches m_other as a ctValue hint, so the views reload the restored value like
    // any value change.
    EXPECT_EQ(m_other.hints[0].m_nChangeType, CGpContext::ctValue);
}

TEST_F(DocumentTest, EnteringAContextSkipsTheViewThatCausedIt)
{
    CGpContext c = Change(CGpContext::ctLevels);
    m_doc.CtxEnter(c);
    ASSERT_EQ(m_doc.PM()->entered.size(), 1u);
    // GetTopCtxID(1) gives the ID that Change set for P.
    EXPECT_EQ(m_doc.PM()->entered[0].GetTopCtxID(1), u"1");
    EXPECT_TRUE(m_sender.hints.empty());
    EXPECT_EQ(m_other.hints.size(), 1u);
    m_doc.CtxEnter(c);  // the same context again changes nothing in the manager
    EXPECT_EQ(m_doc.PM()->entered.size(), 1u);
}

TEST(PersistanceManager, ChangeAccounting)
{
    // In the base manager, commits mark it modified: two commits still read as 1, SetModified(0)
    // clears the state and SaveWorkspace clears it too.
    CPersistanceManager pm;
    EXPECT_EQ(pm.IsModified(), 0);
    pm.TinyCommit(nullptr);
    pm.TinyCommit(nullptr);
    EXPECT_EQ(pm.IsModified(), 1);
    pm.SetModified(0);
    EXPECT_EQ(pm.IsModified(), 0) << "commits were counted, the flag clears them";
    pm.SetModified(1);
    EXPECT_EQ(pm.IsModified(), 1) << "modified without any commit";
    pm.SaveWorkspace(nullptr);
    EXPECT_EQ(pm.IsModified(), 0);

    CGpContext c;
    // None of these change types marks the manager modified.
    for (int type : {CGpContext::ctFieldEnter, CGpContext::ctRollback, CGpContext::ctCommit, CGpContext::ctRefresh}) {
        c.m_nChangeType = type;
        pm.TinyChange(&c);
        EXPECT_EQ(pm.IsModified(), 0) << type;
    }
    // Each of these marks it modified, starting from a cleared state every time.
    for (int type : {CGpContext::ctValue, CGpContext::ctQuiet, CGpContext::ctModified}) {
        pm.SetModified(0);
        c.m_nChangeType = type;
        pm.TinyChange(&c);
        EXPECT_EQ(pm.IsModified(), 1) << type;
    }
    pm.SetModified(0);
    CPersistanceManager notAContext;
    // An object that is no CGpContext, and null, are taken without marking anything modified.
    pm.TinyChange(&notAContext);
    pm.TinyChange(nullptr);
    EXPECT_EQ(pm.IsModified(), 0);
}

TEST(PersistanceManager, BaseAnswersAndTheComboOverload)
{
    CPersistanceManager pm;
    CGpContext c;
    // The base manager answers with neutral values: an all-zero, textless tree row, no current row
    // (-1), no rows, and 1 from DetailDataGet.
    CzanTreeVar row = pm.TreeDataInsert(c);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row.m_nData[i], 0);
    EXPECT_TRUE(row.m_strText.IsEmpty());
    EXPECT_EQ(pm.ListDataGetCurrentRow(), -1);
    EXPECT_EQ(pm.ListDataGetRowCount(), 0);
    CArray<COleVariant> values;
    CStringArray fields;
    EXPECT_EQ(pm.DetailDataGet(values, fields), 1);

    CRecordingPM rec;
    CGpCombo combo(u"ST_Kind", 100, -1);
    CArray<DWORD> ids;
    CStringArray texts;
    // The combo overload is expected to reach the string overload with the combo's field name and
    // return its answer.
    EXPECT_EQ(rec.ComboLoadList(ids, texts, &combo), 1);
    EXPECT_EQ(rec.lastComboField, u"ST_Kind");
    EXPECT_EQ(texts.GetSize(), 1);
}

// A file manager whose open took a file's content over into a temporary file (as an LV manager does
// with a Jet file).
class CTakeOverPM : public CFilePM
{
public:
    // Sets m_nTemporary, which a file manager holds after taking over a file into a temporary one.
    void SetTemporary(int temporary) { m_nTemporary = temporary; }
};

class CTakeOverDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CTakeOverDoc)
public:
    CTakeOverDoc() { m_bAutoDelete = FALSE; }
    CTakeOverPM* PM() { return static_cast<CTakeOverPM*>(GetPM()); }

protected:
    void CreatePM() override { m_pPM = new CTakeOverPM; }
};
IMPLEMENT_DYNCREATE(CTakeOverDoc, CGpDocument)

TEST(GpDocument, ADocumentOnATemporaryFileKeepsNoNameSoItsFirstSaveAsksForOne)
{
    CTakeOverDoc doc;
    doc.PM()->SetTemporary(1);
    doc.SetPathName(u"/daten/Altes LV.mdb");
    // While the manager works on a temporary file, the document keeps no path but still takes its
    // title from the file's name.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.GetTitle().Find(u"Altes LV"), 0) << doc.GetTitle().ToUtf8();
    // Once saved under a name of its own, the document takes names as usual.
    doc.PM()->SetTemporary(0);
    doc.SetPathName(u"/daten/Neues LV.zlv");
    EXPECT_EQ(doc.GetPathName(), u"/daten/Neues LV.zlv");
}

}  // namespace document_test
