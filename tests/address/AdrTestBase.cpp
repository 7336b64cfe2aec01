// Shared set-up of the address book tests.
#include "AdrTestBase.h"

#include <cstdio>

#include "comm/Utils/DaoUtils.h"

#include "afxui/CDialog.h"
#include "dao/CDaoRecordset.h"

#include "address/AdrDatabase.h"

namespace adrtest {

// Custom prompts are the modal dialogs; every other kind, such as a message box, goes on to the
// script, so one test can script both.
CPromptAnswer CDialogDriver::Prompt(const CPromptRequest& request)
{
    if (request.kind != PromptKind::Custom)
        return script->Prompt(request);
    CPromptAnswer answer;
    // Dialogs are looked up by request.strId. One with no registered action is answered IDCANCEL,
    // so an unplanned dialog ends as cancelled instead of waiting for input.
    auto it = actions.find(request.strId);
    answer.nResult = it != actions.end() ? it->second(CDialog::GetModalDialog()) : IDCANCEL;
    return answer;
}

void AddressTest::SetUp()
{
    // The order matters: application, GUI manager, script, and only then the driver becomes the
    // handler. The previous handler is kept so TearDown can put it back.
    m_app = std::make_unique<CWinApp>(u"Adresstest");
    m_gui = new CGuiManager;
    m_prompts = std::make_unique<CPromptScript>();
    m_dialogs.script = m_prompts.get();
    m_pPrevHandler = CPromptService::Instance().SetHandler(&m_dialogs);
    // Every test starts from a new address file.
    const std::string path = AdrDatabasePath().ToUtf8();
    // The address file and its "-wal", "-shm" and "-journal" side files are all removed, so no
    // journal left by an earlier test is applied to the new file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    // Initialize returns 1 when the module started; ASSERT stops the test at once otherwise.
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    // Sort code 2 is ADR_SearchTerm (see the sort table in the filter test), and Add sets the
    // search term to the name, so lists come out in name order.
    PM()->m_nSortColumn = 2;
    CGpContext root;
    root.Add(u"A", u"0");
    PM()->LoadListForContext(root);
}

void AddressTest::TearDown()
{
    // TearDown undoes SetUp in reverse: the module is shut down while the handler and GUI manager
    // still exist.
    CzanAdress::Shutdown();
    CPromptService::Instance().SetHandler(m_pPrevHandler);
    m_prompts.reset();
    delete m_gui;
    m_app.reset();
}

long AddressTest::Add(const CString& name, const CString& city, const CString& branch, int employees,
                      const CString& custNo)
{
    CAdressWork w;
    w.Name = name;
    w.SearchTerm = name;
    w.City = city;
    w.Branch = branch;
    w.CustNo = custNo;
    for (int i = 0; i < employees; ++i) {
        CEmployeeExchange ee;
        ee.Name.Format(u"E%d", i + 1);
        ee.Function = u"Technik";
        w.Employees.Add(ee);
    }
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The id returned is the one InsertAddress leaves in w.AddressId.
    EXPECT_EQ(PM()->InsertAddress(w), 1);
    return w.AddressId;
}

CString AddressTest::Value(const CString& sql, const CString& field)
{
    CDaoRecordset set(DB());
    set.Open(dbOpenSnapshot, sql, 0);
    // Only the first row is read; with no row the result is an empty string.
    CString v = set.IsEOF() ? CString() : AfxVariantToText(set.GetFieldValue(field));
    set.Close();
    return v;
}

long AddressTest::Count(const CString& table, const CString& condition)
{
    return DaoCount(DB(), u"*", table, condition);
}

int AddressTest::CommitField(long id, const CString& field, const COleVariant& value)
{
    CString idText;
    idText.Format(u"%ld", id);
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    ctx.Add(u"R", idText);
    PM()->CtxEnter(ctx);
    ctx.m_nChangeType = CGpContext::ctCommit;
    ctx.m_strFieldName = field;
    ctx.m_varValue = value;
    // The same context that was entered is turned into a one-field commit. TinyCommit's result is
    // passed through; the read-only test expects 0 when a change is refused.
    return PM()->TinyCommit(&ctx);
}

} // namespace adrtest
