// The module interface: start-up, command states, picking and inserting and deleting through it.
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "AdrTestBase.h"
#include "GuiHarness.h"
#include "TestHome.h"

#include "comm/Utils/DaoUtils.h"

#include "afxui/CDialog.h"

#include "address/AdrAfx.h"
#include "address/AdrDatabase.h"
#include "address/AdrNewDlg.h"
#include "address/AdrSearch.h"

namespace adrtest {

TEST_F(AddressTest, CommandStatesFollowTheListAndItsCursor)
{
    const struct
    {
        UINT id;
        int empty;
    } onEmpty[] = {{ID_ADR_FIRST, 0}, {ID_ADR_PREV, 0},   {ID_ADR_NEXT, 0},      {ID_ADR_LAST, 0}, {ID_ADR_NEW, 1},
                   {ID_ADR_COPY, 0},  {ID_ADR_DELETE, 0}, {ID_ADR_PRINTLIST, 0}, {33008, 0}};
    // On an empty list only ID_ADR_NEW is active.
    for (const auto& c : onEmpty)
        EXPECT_EQ(CzanAdress::IsCommandActive(c.id), c.empty) << c.id;
    Add(u"Eins");
    PM()->RequeryList();
    CzanAdress::MoveFirst();
    // With the cursor on the only row there is nothing to move to next, yet the list can still be
    // printed.
    EXPECT_EQ(CzanAdress::IsCommandActive(ID_ADR_NEXT), 0) << "one row: nothing after it";
    EXPECT_EQ(CzanAdress::IsCommandActive(ID_ADR_PRINTLIST), 1);
    Add(u"Zwei");
    Add(u"Drei");
    PM()->RequeryList();
    CzanAdress::MoveFirst();
    // The cursor is on the middle of three rows, so every move, copy and delete is possible.
    CzanAdress::MoveNext();
    for (UINT id : {ID_ADR_FIRST, ID_ADR_PREV, ID_ADR_NEXT, ID_ADR_LAST, ID_ADR_COPY, ID_ADR_DELETE})
        EXPECT_EQ(CzanAdress::IsCommandActive(id), 1) << id;
    CzanAdress::MoveLast();
    EXPECT_EQ(CzanAdress::IsCommandActive(ID_ADR_NEXT), 0);
    EXPECT_EQ(CzanAdress::IsCommandActive(ID_ADR_LAST), 0);
}

TEST_F(AddressTest, WithoutAGuiManagerOrADatabaseTheModuleSaysSoOnEveryCall)
{
    CzanAdress::Shutdown();
    delete m_gui;
    m_gui = nullptr;
    // One scripted answer is queued for each message expected: one from Initialize and one from
    // Search. Pending() of 0 then shows that both were shown.
    m_prompts->Answer(IDOK, u"nur\nin Kombination");
    EXPECT_EQ(CzanAdress::Initialize(), 0);
    CArrayEx<CAdressExchange> out;
    m_prompts->Answer(IDOK, u"nur\nin Kombination");
    EXPECT_EQ(CzanAdress::Search(out), 0);
    EXPECT_EQ(CzanAdress::GetList(nullptr), nullptr);
    EXPECT_EQ(m_prompts->Pending(), 0u);

    // A file that is no database: the open fails, and the module does not count as started.
    m_gui = new CGuiManager;
    const CString path = AdrDatabasePath();
    // The "-wal" file is removed first, so only the text file is present at the path.
    std::remove((path.ToUtf8() + "-wal").c_str());
    std::ofstream(path.ToUtf8(), std::ios::trunc) << "kein Datenbankinhalt, nur Text";
    // Clear resets the script's record, so Count() covers only the prompts from here on.
    m_prompts->Clear();
    EXPECT_EQ(CzanAdress::Initialize(), 0);
    const size_t shown = m_prompts->Count();
    EXPECT_GE(shown, 1u) << "the failed open is reported";
    EXPECT_EQ(CzanAdress::Export(out), 0);
    EXPECT_EQ(CzanAdress::Search(out), 0);
    // Export and Search must each raise the count again, not return silently.
    EXPECT_GT(m_prompts->Count(), shown) << "each later call reports it again instead of working on nothing";
    EXPECT_EQ(CzanAdress::IsCommandActive(ID_ADR_DELETE), 0);
    std::ifstream in(path.ToUtf8());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "kein Datenbankinhalt, nur Text") << "an existing file is never deleted";
}

TEST_F(AddressTest, SearchReturnsTheChosenAddressInFullOrNothing)
{
    const long a = Add(u"Alpha", u"Bonn", u"Elektro", 2);
    Add(u"Beta", u"Köln");
    CArrayEx<CAdressExchange> out;
    // The array is pre-filled so the test can show that a cancelled search empties it.
    out.Add(CAdressExchange());
    // Cancelled: 0 and an empty array.
    m_dialogs.actions[u"CAdrSearch"] = [](CDialog*) { return IDCANCEL; };
    EXPECT_EQ(CzanAdress::Search(out), 0);
    EXPECT_EQ(out.GetSize(), 0);
    // OK without a row: 0.
    m_dialogs.actions[u"CAdrSearch"] = [](CDialog*) { return IDOK; };
    // OK with no current row still returns 0.
    EXPECT_EQ(CzanAdress::Search(out), 0);
    // OK on a row: that address with branch and employees.
    m_dialogs.actions[u"CAdrSearch"] = [](CDialog* d) {
        // Rows follow the search term, so row 0 is Alpha, ahead of Beta.
        static_cast<CAdrSearch*>(d)->GetGrid().SetCurrentRow(0);
        return IDOK;
    };
    ASSERT_EQ(CzanAdress::Search(out), 1);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].Name, u"Alpha");
    EXPECT_EQ(out[0].Branch, u"Elektro");
    EXPECT_EQ(out[0].Employees.GetSize(), 2);
    // After the search, the manager keeps no pointer to the caller's array.
    EXPECT_EQ(PM()->m_pResultArray, nullptr);

    // The row's address is gone meanwhile: the read finds nothing, which is reported, and OK does not close.
    m_dialogs.actions[u"CAdrSearch"] = [a, this](CDialog* d) {
        auto* dlg = static_cast<CAdrSearch*>(d);
        dlg->GetGrid().SetCurrentRow(0);
        PM()->DeleteAddress(a);
        m_prompts->Answer(IDOK, u"konnte nicht gelesen werden");
        dlg->OnOK();
        EXPECT_NE(dlg->m_hWnd, nullptr) << "still open";
        return IDCANCEL;
    };
    EXPECT_EQ(CzanAdress::Search(out), 0);
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(m_prompts->Pending(), 0u);

    // While the navigator shows one branch, the dialog lists that branch's addresses only.
    Add(u"Gamma", u"Bonn", u"Elektro");
    Add(u"Delta", u"Bonn");
    CGpContext branch;
    branch.Add(u"A", u"0");
    branch.Add(u"B", Value(u"select BR_ID from Branch where BR_Name = 'Elektro'", u"BR_ID"));
    // The navigator context is A/0/B/<id of Elektro>. Alpha was deleted above, so Gamma is the
    // only row the dialog should list.
    PM()->LoadListForContext(branch);
    long rows = -1;
    m_dialogs.actions[u"CAdrSearch"] = [&rows](CDialog* d) {
        rows = static_cast<CAdrSearch*>(d)->GetGrid().GetRowCount();
        return IDCANCEL;
    };
    EXPECT_EQ(CzanAdress::Search(out), 0);
    EXPECT_EQ(rows, 1);
}

TEST_F(AddressTest, InsertAndDeleteThroughTheModuleAskTheUser)
{
    // A new branch from the navigator's entry.
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Heizung");
        return IDOK;
    };
    CGpContext branchCtx;
    branchCtx.Add(u"A", u"0");
    // B = -1 asks for a new branch rather than an address.
    branchCtx.Add(u"B", u"-1");
    ASSERT_EQ(CzanAdress::Insert(branchCtx, 0), 1);
    // Value reads the first row, and Heizung is the only branch.
    const long heizung = ToLong(Value(u"select BR_ID from Branch", u"BR_ID"));
    ASSERT_GT(heizung, 0);

    // A new address under that branch belongs to it; one from the book's root has none.
    CGpContext addrCtx;
    addrCtx.Add(u"A", u"0");
    addrCtx.Add(u"B", Value(u"select BR_ID from Branch", u"BR_ID"));
    // R = -1 under a branch asks for a new address that belongs to that branch.
    addrCtx.Add(u"R", u"-1");
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Kessel KG");
        return IDOK;
    };
    ASSERT_EQ(CzanAdress::Insert(addrCtx, 0), 1);
    EXPECT_EQ(Value(u"select * from Address where ADR_Name = 'Kessel KG'", u"ADR_BR_ID"),
              Value(u"select BR_ID from Branch", u"BR_ID"));
    EXPECT_EQ(Value(u"select * from Address where ADR_Name = 'Kessel KG'", u"ADR_SearchTerm"), u"Kessel KG");
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(0), u"R") << "the new address is current";

    // A copy keeps number, search term, branch and employees, and takes the typed name.
    const long src = ToLong(Value(u"select ADR_ID from Address where ADR_Name = 'Kessel KG'", u"ADR_ID"));
    // Kessel KG is the only address at this point, so the first ADR_ID is its id.
    DB()->Execute(u"insert into Employee (EE_ADR_ID, EE_Order, EE_Name) values (" +
                  Value(u"select ADR_ID from Address", u"ADR_ID") + u", 1, 'Meister')");
    PM()->RequeryList();
    CGpContext copyCtx(addrCtx);
    // m_IDs[2] is the R entry, set to the source address; the second argument 1 asks for a copy.
    copyCtx.m_IDs[2].Format(u"%ld", src);
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        auto* dlg = static_cast<CNewAdress*>(d);
        EXPECT_EQ(dlg->GetDlgItem(IDC_ADR_NEW_COPY)->SendMessage(BM_GETCHECK), BST_CHECKED)
            << "preset by the copy button";
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Kessel Zwei");
        return IDOK;
    };
    ASSERT_EQ(CzanAdress::Insert(copyCtx, 1), 1);
    CAdressWork copy;
    copy.AddressId = ToLong(Value(u"select ADR_ID from Address where ADR_Name = 'Kessel Zwei'", u"ADR_ID"));
    PM()->ReadAddress(copy);
    EXPECT_EQ(copy.SearchTerm, u"Kessel KG");
    EXPECT_EQ(copy.CustNo, u"1");
    EXPECT_EQ(copy.Branch, u"Heizung");
    EXPECT_EQ(copy.Employees.GetSize(), 1);

    // Ticked in the dialog of the list's "Neu" (an address not yet made, id -1), the copy is of the current
    // address, the one just made.
    ASSERT_EQ(m_gui->GetCtx().GetTopCtxID(0), CString::Formatted(u"%ld", copy.AddressId));
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        d->GetDlgItem(IDC_ADR_NEW_COPY)->SendMessage(BM_SETCHECK, BST_CHECKED);
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Kessel Drei");
        return IDOK;
    };
    ASSERT_EQ(CzanAdress::Insert(addrCtx, 0), 1);
    CAdressWork third;
    third.AddressId = ToLong(Value(u"select ADR_ID from Address where ADR_Name = 'Kessel Drei'", u"ADR_ID"));
    PM()->ReadAddress(third);
    EXPECT_EQ(third.SearchTerm, u"Kessel KG");
    EXPECT_EQ(third.Branch, u"Heizung");
    EXPECT_EQ(third.Employees.GetSize(), 1);
    // The answer is tied to the text "Kessel Drei", so the question must name that address.
    m_prompts->Answer(IDYES, u"Kessel Drei");
    ASSERT_EQ(CzanAdress::Delete(PM()->BuildAddressContext(third.AddressId), 0), 1);

    // An empty name keeps the dialog open; cancelling inserts nothing.
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        // OK with an empty name must leave the window open; the action then cancels, and Insert
        // returns 0.
        d->SendMessage(WM_COMMAND, IDOK);
        EXPECT_NE(d->m_hWnd, nullptr);
        return IDCANCEL;
    };
    EXPECT_EQ(CzanAdress::Insert(addrCtx, 0), 0);

    // Deleting asks; "no" keeps the address, "yes" removes it.
    CGpContext del = PM()->BuildAddressContext(copy.AddressId);
    m_prompts->Answer(IDNO, u"Kessel Zwei");
    EXPECT_EQ(CzanAdress::Delete(del, 0), 0);
    m_prompts->Answer(IDYES, u"Kessel Zwei");
    EXPECT_EQ(CzanAdress::Delete(del, 0), 1);
    // Kessel Drei and Kessel Zwei are gone, so only Kessel KG remains.
    EXPECT_EQ(Count(u"Address"), 1);

    // The branch: "no" keeps its addresses without a branch.
    CGpContext br;
    br.Add(u"A", u"0");
    br.Add(u"B", Value(u"select BR_ID from Branch", u"BR_ID"));
    m_prompts->Answer(IDNO, u"Heizung");
    // "No" still deletes the branch (result 1) but keeps its addresses, whose branch link becomes
    // null.
    EXPECT_EQ(CzanAdress::Delete(br, 0), 1);
    EXPECT_EQ(Count(u"Branch"), 0);
    EXPECT_EQ(Count(u"Address", u"ADR_BR_ID is null"), 1);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(AddressTest, AnAddressFileTheUserMayNotWriteIsOnlyReadAndSaysSoAtOnce)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const long kept = Add(u"Bestand");
    CzanAdress::Shutdown();
    const std::string path = AdrDatabasePath().ToUtf8();
    const std::string folder = path.substr(0, path.rfind('/'));
    // File 0644 and folder 0755 let the other user read but not write.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::ifstream before(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(before)), {});

    // Runs in the other user's context; each failed step returns its own code, which the message
    // below decodes.
    const int rc = testsupport::RunAsOtherUser(
        [&] {
            m_prompts->Clear();
            m_prompts->Answer(IDOK, u"nur zum Lesen");
            // Opening must succeed read-only and show the "nur zum Lesen" notice at once.
            if (CzanAdress::Initialize() != 1 || m_prompts->Pending() != 0)
                return 1;
            if (CzanAdress::IsCommandActive(ID_ADR_NEW) != 0 || CzanAdress::IsCommandActive(ID_ADR_DELETE) != 0)
                return 2;
            // Every way of changing an address is refused with the reason, none reported as done.
            CGpContext ctx;
            ctx.Add(u"A", u"0");
            ctx.Add(u"R", u"-1");
            // Each attempt to change an address gets one answer for its "schreibgeschützt" message
            // and must return 0.
            m_prompts->Answer(IDOK, u"schreibgeschützt");
            if (CzanAdress::Insert(ctx, 0) != 0)
                return 3;
            m_prompts->Answer(IDOK, u"schreibgeschützt");
            if (CommitField(kept, u"ADR_Name", COleVariant(u"Neu")) != 0)
                return 4;
            CAdressWork work;
            work.Name = u"Neu";
            m_prompts->Answer(IDOK, u"schreibgeschützt");
            if (PM()->InsertAddress(work) != 0)
                return 5;
            if (!m_prompts->Unexpected().empty() || m_prompts->Pending() != 0)
                return 6;
            CzanAdress::Shutdown();
            return 0;
        },
        folder);
    EXPECT_EQ(rc, 0) << "1: not opened or not said, 2: edit commands offered, 3-5: a change not refused, 6: other "
                        "messages";
    std::ifstream after(path, std::ios::binary);
    // The file must be byte for byte unchanged after the other user's session.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    // Reopened by the owner, the file still holds its one address.
    EXPECT_EQ(Count(u"Address"), 1);
}

} // namespace adrtest
