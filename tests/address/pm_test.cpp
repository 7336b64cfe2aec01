// The address persistence manager: tree rows, list and display recordsets, detail reads and commits, inserts
// and deletes with employees.
#include "AdrTestBase.h"

#include <sqlite3.h>

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/TreeVar.h"

#include "dao/CDaoRecordset.h"
#include "dao/DaoCore.h"

#include "afxui/CView.h"

#include "address/AdrDoc.h"

namespace adrtest {

namespace {
CString Id(long id)
{
    CString s;
    s.Format(u"%ld", id);
    return s;
}
} // namespace

TEST_F(AddressTest, TreeRowsAreTheBookAndItsBranchesWithCounts)
{
    Add(u"Alpha", u"Bonn", u"Sanitär");
    Add(u"Beta", u"Bonn", u"Elektro");
    Add(u"Gamma", u"Bonn", u"Elektro");
    Add(u"Delta", u"Bonn");
    CArray<CzanTreeVar> rows;
    CGpContext none;
    ASSERT_EQ(PM()->TreeDataGet(rows, none), 1);
    ASSERT_EQ(rows.GetSize(), 1);
    EXPECT_EQ(rows[0].m_strKind, u"A");
    EXPECT_EQ(rows[0].m_strText, u"Adressen");
    EXPECT_EQ(rows[0].m_nData[0], 2) << "number of branches";
    EXPECT_EQ(rows[0].m_nData[3], 73);

    CGpContext book;
    book.Add(u"A", u"0");
    book.m_nChangedIDLevel = 0;
    ASSERT_EQ(PM()->TreeDataGet(rows, book), 1);
    ASSERT_EQ(rows.GetSize(), 2);
    EXPECT_EQ(rows[0].m_strText, u"Elektro") << "sorted by name";
    EXPECT_EQ(rows[0].m_nData[0], 2);
    EXPECT_EQ(rows[1].m_strText, u"Sanitär");
    EXPECT_EQ(rows[1].m_nData[0], 1);
    EXPECT_EQ(rows[1].m_nData[1], 17);
    EXPECT_EQ(rows[1].m_nData[3], 235);
    EXPECT_EQ(rows[1].m_nData[4], -1);

    CGpContext branch(book);
    branch.Add(u"B", Id(rows[0].m_varID.lVal));
    branch.m_nChangedIDLevel = 1;
    EXPECT_EQ(PM()->TreeDataGet(rows, branch), 1);
    EXPECT_EQ(rows.GetSize(), 0) << "addresses never appear in the tree";
    branch.Add(u"R", u"1");
    branch.m_nChangedIDLevel = 2;
    EXPECT_EQ(PM()->TreeDataGet(rows, branch), 0);
}

TEST_F(AddressTest, TheListFollowsBranchFilterAndSortAndItsCursorEntersEachRow)
{
    Add(u"Cäsar", u"Aachen", u"Elektro");
    const long b = Add(u"Anton", u"Zell", u"Elektro");
    Add(u"Berta", u"Mainz");
    const long elektro = ToLong(Value(u"select BR_ID from Branch", u"BR_ID"));
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    ctx.Add(u"B", Id(elektro));
    ASSERT_EQ(PM()->LoadListForContext(ctx), 1);
    EXPECT_EQ(PM()->ListDataGetRowCount(), 2);
    PM()->ListDataMoveFirst();
    EXPECT_EQ(PM()->ListDataGetBookmark(), b) << "sorted by search term: Anton first";
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(0), u"R");
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxID(0), Id(b)) << "moving enters the row's address";
    PM()->ListDataMoveNext();
    PM()->ListDataMoveNext();
    EXPECT_EQ(PM()->ListDataGetBookmark(), -1) << "after the last row";
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxID(0), u"-1");

    PM()->m_nSortColumn = 6;
    PM()->RequeryList();
    PM()->ListDataMoveFirst();
    EXPECT_EQ(AfxVariantToText(PM()->GetListValue(u"ADR_City")), u"Aachen");
    // Drawing reads the display recordset and leaves the list cursor alone.
    EXPECT_EQ(AfxVariantToText(PM()->GetDisplayValue(1, u"ADR_Name", u"AdrPM")), u"Anton");
    EXPECT_EQ(PM()->ListDataGetCurrentRow(), 0);

    CGpContext root;
    root.Add(u"A", u"0");
    PM()->LoadListForContext(root);
    EXPECT_EQ(PM()->ListDataGetRowCount(), 3);
}

TEST_F(AddressTest, DetailReadsAndCommitsWriteTheAddressAndKeepItCurrent)
{
    Add(u"Zeta", u"Bonn");
    const long id = Add(u"Alpha", u"Köln", u"", 2);
    PM()->RequeryList();
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    ctx.Add(u"R", Id(id));
    PM()->CtxEnter(ctx);
    CStringArray fields;
    fields.Add(u"ADR_Name");
    fields.Add(u"ADR_City");
    CArray<COleVariant> values;
    ASSERT_EQ(PM()->DetailDataGet(values, fields), 1);
    EXPECT_EQ(AfxVariantToText(values[1]), u"Köln");
    EXPECT_EQ(PM()->GetEmployeeCount(), 2);

    EXPECT_EQ(CommitField(id, u"ADR_Name", COleVariant(u"Zz Omega")), 1);
    CString cond = u"ADR_ID = " + Id(id);
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_Name", u"Address", cond)), u"Zz Omega");
    EXPECT_EQ(PM()->ListDataGetBookmark(), id) << "the edited address stays current after the requery";

    // An empty name is refused with a message and nothing is written.
    m_prompts->Answer(IDOK, u"Der Name des Kunden darf nicht leer sein.");
    EXPECT_EQ(CommitField(id, u"ADR_Name", COleVariant(u"")), 0);
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_Name", u"Address", cond)), u"Zz Omega");
    EXPECT_EQ(m_prompts->Pending(), 0u);
    // Other levels than the book, and other change kinds, write nothing and succeed.
    CGpContext other;
    other.Add(u"P", u"1");
    other.m_nChangeType = CGpContext::ctCommit;
    other.m_strFieldName = u"ADR_Name";
    other.m_varValue = COleVariant(u"X");
    EXPECT_EQ(PM()->TinyCommit(&other), 1);
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_Name", u"Address", cond)), u"Zz Omega");
}

// A view that only records the records left (6) and added (7) that it is told of.
class CRecordingView : public CView
{
public:
    std::vector<std::pair<int, CString>> told;
    void OnUpdate(CView*, LPARAM, CObject* hint) override
    {
        auto* ctx = dynamic_cast<CGpContext*>(hint);
        if (ctx == nullptr ||
            (ctx->m_nChangeType != CGpContext::ctQuiet && ctx->m_nChangeType != CGpContext::ctModified))
            return;
        CString path;
        for (INT_PTR i = 0; i < ctx->m_Names.GetSize(); ++i)
            path += ctx->m_Names[i] + u"/" + ctx->m_IDs[i] + u" ";
        told.emplace_back(ctx->m_nChangeType, path);
    }
};

TEST_F(AddressTest, MovingAnAddressToAnotherBranchTellsOldAndNewPath)
{
    const long id = Add(u"Mover", u"Bonn", u"Alt");
    Add(u"Other", u"Bonn", u"Neu");
    const long oldBranch = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Alt'", u"BR_ID"));
    const long newBranch = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Neu'", u"BR_ID"));
    CRecordingView view;
    CzanAdress::GetDocument()->AddView(&view);
    EXPECT_EQ(CommitField(id, u"ADR_BR_ID", COleVariant(newBranch)), 1);
    CzanAdress::GetDocument()->RemoveView(&view);
    // First the old place is left (6), then the new one is added (7): both branch counts change by one.
    ASSERT_EQ(view.told.size(), 2u);
    EXPECT_EQ(view.told[0].first, CGpContext::ctQuiet);
    EXPECT_EQ(view.told[0].second, u"A/0 B/" + Id(oldBranch) + u" R/" + Id(id) + u" ");
    EXPECT_EQ(view.told[1].first, CGpContext::ctModified);
    EXPECT_EQ(view.told[1].second, u"A/0 B/" + Id(newBranch) + u" R/" + Id(id) + u" ");
    CString cond = u"ADR_BR_ID = " + Id(newBranch);
    EXPECT_EQ(DaoCount(DB(), u"*", u"Address", cond), 2);
    cond = u"ADR_BR_ID = " + Id(oldBranch);
    EXPECT_EQ(DaoCount(DB(), u"*", u"Address", cond), 0);
    EXPECT_TRUE(PM()->IsModified()) << "the two told changes count as modifications";
}

TEST_F(AddressTest, InsertReadAndExportCarryEveryFieldAndTheEmployeesInOrder)
{
    CAdressWork w;
    w.Name = u"Vollständig";
    w.Name2 = u"Zweite Zeile";
    w.SearchTerm = u"VOLL";
    w.Street = u"Hauptstr. 1";
    w.Pob = u"12 34";
    w.Zip = u"53111";
    w.City = u"Bonn";
    w.State = u"D";
    w.Phone = u"0228 1";
    w.Fax = u"0228 2";
    w.Mobile = u"0170 3";
    w.Mail = u"info@example.com";
    w.Http = u"www.example.com";
    w.Remark = u"Notiz\nzweite";
    w.Salutation = u"Sehr geehrte Damen und Herren";
    w.Address = u"Firma";
    w.Category = u"Kunde";
    w.Addition = u"z. Hd.";
    w.Branch = u"O'Brien Bau";
    for (const char16_t* n : {u"Erste", u"Zweite", u"Dritte"}) {
        CEmployeeExchange ee;
        ee.Name = n;
        ee.Mail = u"m@x";
        w.Employees.Add(ee);
    }
    ASSERT_EQ(PM()->InsertAddress(w), 1);
    EXPECT_EQ(w.CustNo, u"") << "the record's own text is left as it was";
    EXPECT_EQ(Count(u"Branch", u"BR_Name = 'O''Brien Bau'"), 1) << "a branch name with an apostrophe is added";

    CAdressWork r;
    r.AddressId = w.AddressId;
    ASSERT_EQ(PM()->ReadAddress(r), 1);
    EXPECT_EQ(r.CustNo, u"1") << "the first address gets number 1";
    EXPECT_EQ(r.Branch, u"O'Brien Bau");
    EXPECT_EQ(r.Remark, u"Notiz\nzweite");
    EXPECT_EQ(r.Pob, u"12 34");
    EXPECT_EQ(r.Http, u"www.example.com");
    EXPECT_EQ(r.Addition, u"z. Hd.");
    ASSERT_EQ(r.Employees.GetSize(), 3);
    EXPECT_EQ(r.Employees[0].Name, u"Erste");
    EXPECT_EQ(r.Employees[2].Name, u"Dritte");
    EXPECT_EQ(Value(u"select EE_Order from Employee where EE_Name = 'Dritte'", u"EE_Order"), u"3");

    // The next number is the highest plus one, also when lower ones are free.
    Add(u"Hoch", u"", u"", 0, u"50");
    const long next = Add(u"Danach");
    r.AddressId = next;
    PM()->ReadAddress(r);
    EXPECT_EQ(r.CustNo, u"51");
    // The same branch name finds the branch it made.
    Add(u"Nochmal", u"", u"O'Brien Bau");
    EXPECT_EQ(Count(u"Branch"), 1);

    // A missing id reads as an empty record; an id not above 0 fails.
    r.AddressId = 9999;
    EXPECT_EQ(PM()->ReadAddress(r), 1);
    EXPECT_EQ(r.Name, u"");
    r.AddressId = 0;
    EXPECT_EQ(PM()->ReadAddress(r), 0);

    // Export: the listed addresses in the list's order with branch names and without employees.
    PM()->m_nSortColumn = 3;
    CArrayEx<CAdressExchange> listed;
    ASSERT_EQ(CzanAdress::Export(listed), 1);
    ASSERT_EQ(listed.GetSize(), 4);
    EXPECT_EQ(listed[0].Name, u"Danach");
    EXPECT_EQ(listed[3].Name, u"Vollständig");
    EXPECT_EQ(listed[3].Branch, u"O'Brien Bau");
    EXPECT_EQ(listed[3].Employees.GetSize(), 0);
}

TEST_F(AddressTest, DeletesTakeEmployeesAlongAndLeaveNoOrphans)
{
    const long a = Add(u"Weg", u"", u"Elektro", 2);
    const long b = Add(u"Bleibt", u"", u"Elektro", 1);
    const long c = Add(u"Ohne", u"", u"Sanitär", 1);
    // An employee orphaned before is cleared too when a branch goes with its addresses.
    DB()->Execute(u"insert into Employee (EE_ADR_ID, EE_Order, EE_Name) values (777, 1, 'Waise')");
    ASSERT_EQ(PM()->DeleteAddress(a), 1);
    EXPECT_EQ(Count(u"Address", u"ADR_ID = " + Id(a)), 0);
    EXPECT_EQ(Count(u"Employee", u"EE_ADR_ID = " + Id(a)), 0);

    const long sanitaer = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Sanitär'", u"BR_ID"));
    ASSERT_EQ(PM()->DeleteBranch(sanitaer, 0), 1);
    EXPECT_EQ(Value(u"select * from Address where ADR_ID = " + Id(c), u"ADR_BR_ID"), u"") << "kept without a branch";

    const long elektro = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Elektro'", u"BR_ID"));
    ASSERT_EQ(PM()->DeleteBranch(elektro, 1), 1);
    EXPECT_EQ(Count(u"Address", u"ADR_ID = " + Id(b)), 0);
    EXPECT_EQ(Count(u"Employee", u"EE_ADR_ID not in (select ADR_ID from Address)"), 0);
    EXPECT_EQ(Count(u"Employee"), 1) << "only the employee of the kept address";
    EXPECT_EQ(Count(u"Branch"), 0);
}

TEST_F(AddressTest, AFailedDeleteLeavesTheAddressAndItsEmployeesAsTheyWere)
{
    const long a = Add(u"Ganz", u"", u"", 2);
    // Triggers never fire on a connection of ours (a file's own SQL is not run); here they stand for a statement
    // the engine refuses, so this connection has them on.
    ASSERT_EQ(sqlite3_db_config(DB()->Connection()->Db(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr), SQLITE_OK);
    // The employees' statement fails: the address must not go without them.
    DB()->Connection()->Exec(
        "CREATE TRIGGER block_ee BEFORE DELETE ON Employee BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    m_prompts->Answer(IDOK, u"nicht gespeichert");
    EXPECT_EQ(PM()->DeleteAddress(a), 0);
    EXPECT_EQ(m_prompts->Pending(), 0u)
        << "the failure is reported: " << (m_prompts->Texts().empty() ? "" : m_prompts->Texts().back().ToUtf8());
    DB()->Connection()->Exec("DROP TRIGGER block_ee");
    EXPECT_EQ(Count(u"Address", u"ADR_ID = " + Id(a)), 1);
    EXPECT_EQ(Count(u"Employee", u"EE_ADR_ID = " + Id(a)), 2);
    // So is a new address whose employees cannot be stored.
    DB()->Connection()->Exec(
        "CREATE TRIGGER block_ins BEFORE INSERT ON Employee BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    m_prompts->Answer(IDOK, u"nicht gespeichert");
    CAdressWork w;
    w.Name = u"Halb";
    w.Employees.Add(CEmployeeExchange());
    EXPECT_EQ(PM()->InsertAddress(w), 0);
    DB()->Connection()->Exec("DROP TRIGGER block_ins");
    EXPECT_EQ(Count(u"Address", u"ADR_Name = 'Halb'"), 0);
}

} // namespace adrtest

namespace adrtest {

TEST_F(AddressTest, AfterADeleteTheCursorStaysInPlaceOrMovesToTheNewLastRow)
{
    const long a = Add(u"A");
    const long b = Add(u"B");
    const long c = Add(u"C");
    PM()->RequeryList();
    auto remove = [this](long id) {
        CGpContext ctx = PM()->BuildAddressContext(id);
        ASSERT_EQ(CzanAdress::Delete(ctx, 1), 1);
    };
    // The middle row: the cursor keeps its place, which now shows the following address.
    PM()->MoveToRow(1, 1);
    remove(b);
    EXPECT_EQ(PM()->ListDataGetRowCount(), 2);
    EXPECT_EQ(PM()->ListDataGetCurrentRow(), 1);
    EXPECT_EQ(PM()->ListDataGetBookmark(), c);
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxID(0), Id(c)) << "the row's address becomes current";
    // The last row: the cursor goes to the new last row.
    remove(c);
    EXPECT_EQ(PM()->ListDataGetCurrentRow(), 0);
    EXPECT_EQ(PM()->ListDataGetBookmark(), a);
    // The only row: the list is empty.
    remove(a);
    EXPECT_EQ(PM()->ListDataGetRowCount(), 0);
    EXPECT_EQ(PM()->ListDataGetBookmark(), -1);
    EXPECT_EQ(PM()->IsCtxValid(), 0);
}

TEST_F(AddressTest, ContextChangesMoveTheListAndBranchEditsReachCombosAndTree)
{
    const long a = Add(u"Anna", u"", u"Dach");
    const long b = Add(u"Bert", u"", u"Wand");
    Add(u"Carl");
    const long dach = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Dach'", u"BR_ID"));
    // Entering a branch lists its addresses; entering an address moves the cursor to it.
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    PM()->CtxEnter(ctx);
    ctx.CtxEnter(u"B", Id(dach));
    PM()->CtxEnter(ctx);
    EXPECT_EQ(PM()->ListDataGetRowCount(), 1);
    EXPECT_EQ(PM()->m_lBranchFilter, dach);
    ctx.Rem();
    ctx.m_nChangedIDLevel = 0;
    ctx.CtxEnter(u"R", Id(b));
    PM()->LoadListForContext(ctx);
    PM()->CtxEnter(ctx);
    EXPECT_EQ(PM()->ListDataGetBookmark(), b);

    // The combo lists every branch by name with its id.
    CArray<DWORD> ids;
    CStringArray texts;
    ASSERT_EQ(PM()->ComboLoadList(ids, texts, CString(u"ADR_BR_ID")), 1);
    ASSERT_EQ(texts.GetSize(), 2);
    EXPECT_EQ(texts[0], u"Dach");
    EXPECT_EQ(static_cast<long>(ids[0]), dach);
    EXPECT_EQ(PM()->ComboMustLoadList(nullptr), 1) << "loaded once after construction";
    EXPECT_EQ(PM()->ComboMustLoadList(nullptr), 0);

    // A branch label edited in the navigator: renamed in the file, apostrophes and all.
    CGpContext label;
    label.Add(u"A", u"0");
    label.Add(u"B", Id(dach));
    label.m_nChangeType = CGpContext::ctCommit;
    label.m_strFieldName = u"br";
    label.m_varValue = COleVariant(u"Dach'decker");
    EXPECT_EQ(PM()->TinyCommit(&label), 1);
    EXPECT_EQ(Value(u"select * from Branch where BR_ID = " + Id(dach), u"BR_Name"), u"Dach'decker");
    EXPECT_EQ(Count(u"Branch", u"BR_Name = 'Dach''decker'"), 1);
    // A change told at a branch makes the combos load again.
    label.m_nChangeType = CGpContext::ctModified;
    PM()->TinyChange(&label);
    EXPECT_EQ(PM()->ComboMustLoadList(nullptr), 1);

    // A committed postal code is written without a requery; the cursor stays.
    EXPECT_EQ(CommitField(a, u"ADR_ZIP", COleVariant(u"50667")), 1);
    EXPECT_EQ(Value(u"select * from Address where ADR_ID = " + Id(a), u"ADR_ZIP"), u"50667");
    // A name change puts the list in its new order and keeps the address under the cursor.
    EXPECT_EQ(CommitField(a, u"ADR_SearchTerm", COleVariant(u"ZZZ")), 1);
    EXPECT_EQ(PM()->ListDataGetBookmark(), a);
    EXPECT_EQ(PM()->ListDataGetCurrentRow(), PM()->ListDataGetRowCount() - 1) << "sorted last now";
}

} // namespace adrtest
