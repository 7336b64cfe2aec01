// The address views on real widgets: the list with its filters and buttons, the editor with its bound fields
// and employee grid, and the search dialog, each driven by key strokes.
#include "AdrTestBase.h"
#include "GuiHarness.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

#include "comm/Utils/DaoUtils.h"

#include "afxui/CDialog.h"
#include "afxui/CFrameWnd.h"
#include "hollix/ui/DialogExt.h"

#include "address/AdrAfx.h"
#include "address/AdrEdit.h"
#include "address/AdrFrame.h"
#include "address/AdrList.h"
#include "address/AdrNavigator.h"
#include "address/AdrSearch.h"

namespace adrtest {

namespace {

CString Text(CWnd* w)
{
    CString s;
    w->GetWindowText(s);
    return s;
}

// Clicks the header of a grid column with the mouse.
void ClickHeader(CGridCtrl& grid, int col)
{
    auto* view = qobject_cast<QTableView*>(testgui::Widget(&grid));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    ASSERT_NE(header, nullptr);
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    const QPointF global = header->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QApplication::sendEvent(header->viewport(), &release);
    testgui::Pump();
}

} // namespace

class AddressViewTest : public AddressTest
{
protected:
    void SetUp() override
    {
        AddressTest::SetUp();
        Add(u"Müller Haustechnik", u"Bonn", u"Sanitär", 2);
        Add(u"Meier Elektro", u"Köln", u"Elektro", 0);
        Add(u"Schulz & Söhne", u"Aachen", u"", 1);
        Add(u"Maurer Bau", u"Bonn", u"Sanitär", 0);
        PM()->RequeryList();
        for (CFrameWnd** f : {&m_listFrame, &m_editFrame, &m_navFrame}) {
            *f = new CFrameWnd;
            ASSERT_TRUE((*f)->Create(nullptr, u"Adressen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 760, 430)));
        }
        m_nav = dynamic_cast<CAdrNavigator*>(CzanAdress::GetNavigator(m_navFrame));
        m_list = dynamic_cast<CAdrList*>(CzanAdress::GetList(m_listFrame));
        m_edit = dynamic_cast<CAdrEdit*>(CzanAdress::GetEditor(m_editFrame));
        ASSERT_NE(m_list, nullptr);
        ASSERT_NE(m_edit, nullptr);
        ASSERT_NE(m_nav, nullptr);
        EXPECT_EQ(CzanAdress::GetList(m_listFrame), m_list) << "made once";
        for (CFrameWnd* f : {m_listFrame, m_editFrame, m_navFrame})
            f->RecalcLayout();
        CzanAdress::FillNavigator();
        CzanAdress::MoveFirst();
        testgui::Activate(m_listFrame);
        testgui::Pump();
    }
    void TearDown() override
    {
        for (CFrameWnd* f : {m_listFrame, m_editFrame, m_navFrame})
            f->DestroyWindow();
        testgui::Pump();
        AddressTest::TearDown();
    }

    CFrameWnd* m_listFrame = nullptr;
    CFrameWnd* m_editFrame = nullptr;
    CFrameWnd* m_navFrame = nullptr;
    CAdrList* m_list = nullptr;
    CAdrEdit* m_edit = nullptr;
    CAdrNavigator* m_nav = nullptr;
};

TEST_F(AddressViewTest, TheListFiltersAsTheUserTypesAndItsButtonsFollowTheCursor)
{
    CGridCtrl& grid = m_list->GetGrid();
    EXPECT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(m_list->GetPositionText(), u"1 / 4");
    EXPECT_FALSE(m_list->GetDlgItem(ID_ADR_FIRST)->IsWindowEnabled());
    EXPECT_TRUE(m_list->GetDlgItem(ID_ADR_NEXT)->IsWindowEnabled());
    // The filter fields stand under their columns.
    CRect name, city;
    m_list->GetDlgItem(IDC_ADR_FLT_NAME)->GetWindowRect(&name);
    m_list->GetDlgItem(IDC_ADR_FLT_CITY)->GetWindowRect(&city);
    EXPECT_EQ(city.left - name.left, grid.GetColumnWidth(2) + grid.GetColumnWidth(3));
    EXPECT_EQ(name.Width(), grid.GetColumnWidth(2));

    ASSERT_TRUE(testgui::Focus(m_list->GetDlgItem(IDC_ADR_FLT_NAME)));
    testgui::Type(u"m");
    EXPECT_EQ(grid.GetRowCount(), 3) << "Maurer, Meier, Müller";
    EXPECT_EQ(m_list->GetPositionText(), u"1 / 3");
    EXPECT_EQ(AfxVariantToText(grid.GetCellValue(0, 2)), u"Maurer Bau") << "sorted by search term";
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxID(0), CString(AfxVariantToText(PM()->GetListValue(u"ADR_ID"))))
        << "the first row became current";
    testgui::Type(u"ü");
    EXPECT_EQ(grid.GetRowCount(), 1);
    // Moving with the buttons moves the grid's row and the position.
    testgui::PressKey(VK_BACK);
    testgui::PressKey(VK_BACK);
    m_list->SendMessage(WM_COMMAND, ID_ADR_LAST);
    EXPECT_EQ(m_list->GetPositionText(), u"4 / 4");
    EXPECT_EQ(grid.GetCurrentRow(), 3);
    EXPECT_FALSE(m_list->GetDlgItem(ID_ADR_NEXT)->IsWindowEnabled());
    EXPECT_TRUE(m_list->GetDlgItem(ID_ADR_PREV)->IsWindowEnabled());
    // Choosing a row in the grid makes its address current.
    ASSERT_TRUE(testgui::Focus(&grid));
    testgui::PressKey(VK_UP);
    EXPECT_EQ(m_list->GetPositionText(), u"3 / 4");
    EXPECT_EQ(DialogEx::GetHelpID(m_list->GetDlgItem(IDC_ADR_FLT_CITY)), ADR_HELP_LIST + IDC_ADR_FLT_CITY);
    EXPECT_EQ(DialogEx::GetHelpID(m_edit->GetDlgItem(10204)), ADR_HELP_EDIT + 10204);
    testgui::Shot(m_listFrame, "adr_list");

    // The navigator's branch empties the filters and lists that branch only.
    ASSERT_TRUE(testgui::Focus(m_list->GetDlgItem(IDC_ADR_FLT_CITY)));
    testgui::Type(u"B");
    EXPECT_EQ(grid.GetRowCount(), 2);
    const long sanitaer = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Sanitär'", u"BR_ID"));
    ASSERT_TRUE(m_nav->SelectBranch(sanitaer));
    testgui::Pump();
    EXPECT_EQ(Text(m_list->GetDlgItem(IDC_ADR_FLT_CITY)), u"");
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(m_list->GetPositionText(), u"1 / 2");
    testgui::Shot(m_navFrame, "adr_navigator");
}

TEST_F(AddressViewTest, TheEditorShowsTheCurrentAddressCommitsFieldsAndEditsEmployees)
{
    // Müller is first by search term among the four? Maurer, Meier, Müller, Schulz: go to Müller.
    m_list->SendMessage(WM_COMMAND, ID_ADR_NEXT);
    m_list->SendMessage(WM_COMMAND, ID_ADR_NEXT);
    testgui::Pump();
    EXPECT_EQ(Text(m_edit->GetDlgItem(10204)), u"Müller Haustechnik");
    EXPECT_EQ(Text(m_edit->GetDlgItem(10208)), u"Bonn");
    EXPECT_EQ(Text(m_edit->GetDlgItem(10215)), u"Sanitär");
    EXPECT_EQ(m_edit->GetTarget().GetGuiObjectCount(), 19);
    CGridCtrl& grid = m_edit->GetGrid();
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(AfxVariantToText(grid.GetCellValue(1, 0)), u"E2");

    // The customer number cannot be typed into.
    testgui::Activate(m_editFrame);
    ASSERT_TRUE(testgui::Focus(m_edit->GetDlgItem(10201)));
    const CString before = Text(m_edit->GetDlgItem(10201));
    testgui::Type(u"99");
    EXPECT_EQ(Text(m_edit->GetDlgItem(10201)), before);

    // A new name is committed when the field is left; the list shows it in its row.
    ASSERT_TRUE(testgui::Focus(m_edit->GetDlgItem(10204)));
    m_edit->GetDlgItem(10204)->SendMessage(EM_SETSEL, 0, -1);
    testgui::Type(u"Aaron Sanitär");
    testgui::PressTab();
    testgui::Pump();
    const CString cond = u"ADR_ID = " + m_gui->GetCtx().GetTopCtxID(0);
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_Name", u"Address", cond)), u"Aaron Sanitär");
    const long row = m_list->GetGrid().GetCurrentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(AfxVariantToText(m_list->GetGrid().GetCellValue(row, 2)), u"Aaron Sanitär");

    // A telephone number being typed shows in the list's row at once, and stays after it is stored.
    ASSERT_TRUE(testgui::Focus(m_edit->GetDlgItem(10209)));
    testgui::Type(u"0228 77");
    EXPECT_EQ(AfxVariantToText(m_list->GetGrid().GetCellValue(row, 5)), u"0228 77");
    EXPECT_EQ(AfxVariantToText(m_list->GetGrid().GetCellValue(row, 5)), u"0228 77") << "asked twice, shown twice";
    testgui::PressTab();
    testgui::Pump();
    const long phoneRow = m_list->GetGrid().GetCurrentRow();
    EXPECT_EQ(AfxVariantToText(m_list->GetGrid().GetCellValue(phoneRow, 5)), u"0228 77");
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_Phone", u"Address", cond)), u"0228 77");

    // Employees: Insert asks for a new row, the typed name is stored, Delete asks before it removes.
    ASSERT_TRUE(testgui::Focus(&grid));
    testgui::PressKey(VK_INSERT);
    EXPECT_EQ(grid.GetRowCount(), 3);
    testgui::PressKey(VK_INSERT);
    EXPECT_EQ(grid.GetRowCount(), 3) << "at most one employee without a name";
    grid.SetCurrentCell(2, 0);
    testgui::Type(u"Frau Kranz");
    testgui::PressKey(VK_RETURN);
    grid.SetCurrentCell(2, 1);
    testgui::Type(u"Einkauf");
    testgui::PressKey(VK_RETURN);
    const CString id = m_gui->GetCtx().GetTopCtxID(0);
    EXPECT_EQ(Value(u"select * from Employee where EE_ADR_ID = " + id + u" and EE_Order = 3", u"EE_Function"),
              u"Einkauf");
    testgui::Shot(m_editFrame, "adr_editor");

    grid.SetCurrentCell(1, 0);
    m_prompts->Answer(IDNO, u"E2");
    testgui::PressKey(VK_DELETE);
    EXPECT_EQ(grid.GetRowCount(), 3);
    m_prompts->Answer(IDYES, u"E2");
    testgui::PressKey(VK_F6);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(Value(u"select * from Employee where EE_ADR_ID = " + id + u" and EE_Name = 'Frau Kranz'", u"EE_Order"),
              u"3")
        << "the others keep their numbers";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(AddressViewTest, TheSearchDialogFiltersSortsShowsTheNoteAndHandsBackTheRow)
{
    DB()->Execute(u"update Address set ADR_Remark = 'Nur vormittags' where ADR_Name = 'Meier Elektro'");
    PM()->RequeryList();
    CArrayEx<CAdressExchange> out;
    m_dialogs.actions[u"CAdrSearch"] = [this](CDialog* d) {
        auto* dlg = static_cast<CAdrSearch*>(d);
        CGridCtrl& grid = dlg->GetGrid();
        dlg->ShowWindow(SW_SHOW);
        testgui::Activate(dlg);
        EXPECT_EQ(grid.GetRowCount(), 4);
        // A click on the name header sorts by name; clicking it again changes nothing.
        ClickHeader(grid, 2);
        EXPECT_EQ(PM()->m_nSortColumn, 3);
        EXPECT_EQ(AfxVariantToText(grid.GetCellValue(0, 2)), u"Maurer Bau");
        ClickHeader(grid, 2);
        EXPECT_EQ(PM()->m_nSortColumn, 3);
        ClickHeader(grid, 5);
        EXPECT_EQ(PM()->m_nSortColumn, 6);
        EXPECT_EQ(AfxVariantToText(grid.GetCellValue(0, 5)), u"Aachen");
        // Typing filters; the arrow keys in the field move the grid's row and the note follows.
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_ADR_FLT_NAME)));
        testgui::Type(u"me");
        EXPECT_EQ(grid.GetRowCount(), 1);
        testgui::PressKey(VK_DOWN);
        EXPECT_EQ(grid.GetCurrentRow(), 0);
        EXPECT_EQ(testgui::FocusWnd(), dlg->GetDlgItem(IDC_ADR_FLT_NAME)) << "the caret stays in the field";
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_ADR_SEARCH_NOTE)), u"Nur vormittags");
        EXPECT_EQ(DialogEx::GetHelpID(dlg->GetDlgItem(IDC_ADR_FLT_NAME)), ADR_HELP_SEARCH + IDC_ADR_FLT_NAME);
        testgui::Shot(dlg, "adr_search");
        return IDOK;
    };
    ASSERT_EQ(CzanAdress::Search(out), 1);
    EXPECT_EQ(out[0].Name, u"Meier Elektro");
    EXPECT_EQ(out[0].Branch, u"Elektro");
    EXPECT_EQ(PM()->m_Criteria.Name, u"me") << "the criteria stay for the list";
    EXPECT_EQ(Text(m_list->GetDlgItem(IDC_ADR_FLT_NAME)), u"me");
    EXPECT_EQ(m_list->GetGrid().GetRowCount(), 1);
}

} // namespace adrtest

namespace adrtest {

TEST_F(AddressViewTest, TheNavigatorAddsRenamesAndDeletesBranchesByKey)
{
    // Each branch offers an entry for a new address of its own; the book one for a new branch.
    CStringArray texts = m_nav->GetItemTexts();
    ASSERT_EQ(texts.GetSize(), 6);
    EXPECT_EQ(texts[0], u"Adressen");
    EXPECT_EQ(texts[1], u"  Elektro");
    EXPECT_EQ(texts[2], u"    <neue Adresse>");
    EXPECT_EQ(texts[3], u"  Sanitär");
    EXPECT_EQ(texts[4], u"    <neue Adresse>");
    EXPECT_EQ(texts[5], u"  <neue Branche>");

    // Return on the new-branch entry asks for a name and adds the branch, which becomes the current one.
    testgui::Activate(m_navFrame);
    ASSERT_TRUE(m_nav->SelectBranch(-2));
    m_nav->Tree()->setFocus();
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        CString title;
        d->GetWindowText(title);
        EXPECT_EQ(title, u"Neue Branche");
        EXPECT_FALSE(d->GetDlgItem(IDC_ADR_NEW_COPY)->IsWindowVisible());
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Dämmung");
        return IDOK;
    };
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
    texts = m_nav->GetItemTexts();
    ASSERT_EQ(texts.GetSize(), 8);
    EXPECT_EQ(texts[1], u"  Dämmung") << "in name order";
    EXPECT_EQ(texts[2], u"    <neue Adresse>");
    EXPECT_EQ(Count(u"Branch", u"BR_Name = 'Dämmung'"), 1);
    EXPECT_EQ(m_nav->Tree()->currentItem()->text(0).toStdString(), "Dämmung");

    // A label edit renames the branch; the editor's combo shows the new name.
    const long sanitaer = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Sanitär'", u"BR_ID"));
    m_list->SendMessage(WM_COMMAND, ID_ADR_FIRST); // Maurer Bau, of the Sanitär branch
    testgui::Pump();
    m_nav->RenameBranch(sanitaer, u"Sanitär & Heizung");
    testgui::Pump();
    EXPECT_EQ(Value(u"select * from Branch where BR_ID = " + CString(std::to_string(sanitaer).c_str()), u"BR_Name"),
              u"Sanitär & Heizung");
    EXPECT_EQ(Text(m_edit->GetDlgItem(10215)), u"Sanitär & Heizung");
    testgui::Shot(m_navFrame, "adr_navigator_branches");

    // The delete key on a branch asks whether its addresses go too: no keeps them without a branch.
    ASSERT_TRUE(m_nav->SelectBranch(sanitaer));
    m_nav->Tree()->setFocus();
    m_prompts->Answer(IDNO, u"Sanitär & Heizung");
    testgui::PressKey(VK_DELETE);
    testgui::Pump();
    EXPECT_EQ(Count(u"Branch"), 2);
    EXPECT_EQ(Count(u"Address", u"ADR_BR_ID is null"), 3);
    EXPECT_EQ(m_nav->GetItemTexts().GetSize(), 6);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(AddressViewTest, TheNewAddressEntryOfABranchAddsAnAddressOfThatBranch)
{
    const long elektro = ToLong(Value(u"select BR_ID from Branch where BR_Name = 'Elektro'", u"BR_ID"));
    QTreeWidgetItem* entry = nullptr;
    for (QTreeWidgetItemIterator it(m_nav->Tree()); *it; ++it)
        if ((*it)->parent() != nullptr && (*it)->parent()->text(0) == QStringLiteral("Elektro"))
            entry = *it;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(0).toStdString(), "<neue Adresse>");

    // Chosen, the entry stands for its branch: the list shows the branch's addresses.
    testgui::Activate(m_navFrame);
    m_nav->Tree()->setCurrentItem(entry);
    m_nav->Tree()->setFocus();
    testgui::Pump();
    ASSERT_GE(m_gui->GetCtx().GetLvlFromCtx(u"B", 1), 0);
    EXPECT_EQ(ToLong(m_gui->GetCtx().GetIDFromCtx(u"B", 1)), elektro);
    EXPECT_EQ(m_list->GetGrid().GetRowCount(), 1) << "Meier Elektro";

    // Return asks for the name and adds the address to the branch; it becomes the current one.
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        CString title;
        d->GetWindowText(title);
        EXPECT_EQ(title, u"Neue Adresse");
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Kältetechnik Brandt");
        return IDOK;
    };
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
    EXPECT_EQ(Count(u"Address",
                    u"ADR_Name = 'Kältetechnik Brandt' AND ADR_BR_ID = " + CString(std::to_string(elektro).c_str())),
              1);
    EXPECT_EQ(Text(m_edit->GetDlgItem(10204)), u"Kältetechnik Brandt");
    EXPECT_EQ(m_nav->GetItemTexts().GetSize(), 6) << "the tree shows no addresses";
    ASSERT_NE(m_nav->Tree()->currentItem(), nullptr);
    EXPECT_EQ(m_nav->Tree()->currentItem()->text(0).toStdString(), "Elektro") << "the branch stays the current one";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    testgui::Shot(m_navFrame, "adr_navigator_new_address");
}

} // namespace adrtest

namespace adrtest {

TEST_F(AddressTest, TheAddressBookWindowShowsNavigatorEditorAndListAndComesBackAfterClosing)
{
    Add(u"Müller Haustechnik", u"Bonn", u"Sanitär", 2);
    Add(u"Meier Elektro", u"Köln", u"Elektro");
    ASSERT_EQ(CzanAdress::ShowAddressBook(nullptr), 1);
    CAdrFrame* frame = CAdrFrame::GetOpen();
    ASSERT_NE(frame, nullptr);
    testgui::Activate(frame);
    testgui::Pump();
    ASSERT_NE(frame->m_pNavigator, nullptr);
    ASSERT_NE(frame->m_pEditor, nullptr);
    ASSERT_NE(frame->m_pList, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    auto* list = static_cast<CAdrList*>(frame->m_pList);
    EXPECT_EQ(list->GetGrid().GetRowCount(), 2);
    EXPECT_EQ(Text(frame->m_pEditor->GetDlgItem(10204)), u"Meier Elektro") << "the first address is current";
    testgui::Shot(frame, "adr_window");

    // Closing hides the window; the command shows the same one again, with its address current again after the
    // program went on to another part (an LV's project).
    frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(frame->IsWindowVisible());
    m_gui->CtxEnter(u"P", u"1", nullptr, 1);
    ASSERT_EQ(CzanAdress::ShowAddressBook(nullptr), 1);
    EXPECT_EQ(CAdrFrame::GetOpen(), frame);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(m_gui->GetCtx().GetTopCtxName(0), u"R");
    EXPECT_EQ(m_gui->GetCtx().m_Names[0], u"A");
    // Moving on in the list from there keeps the book's path.
    list->SendMessage(WM_COMMAND, ID_ADR_NEXT);
    EXPECT_EQ(Text(frame->m_pEditor->GetDlgItem(10204)), u"Müller Haustechnik");
    m_gui->CtxEnter(u"P", u"1", nullptr, 1);
    list->SendMessage(WM_COMMAND, ID_ADR_PREV);
    EXPECT_EQ(m_gui->GetCtx().m_Names[0], u"A");
    EXPECT_EQ(Text(frame->m_pEditor->GetDlgItem(10204)), u"Meier Elektro");

    // Views that go with their window are forgotten: the module makes new ones when asked.
    frame->DestroyWindow();
    testgui::Pump();
    EXPECT_EQ(CAdrFrame::GetOpen(), nullptr);
    ASSERT_EQ(CzanAdress::ShowAddressBook(nullptr), 1);
    EXPECT_NE(CAdrFrame::GetOpen()->m_pList, nullptr);
    CAdrFrame::GetOpen()->DestroyWindow();
    testgui::Pump();
}

} // namespace adrtest

namespace adrtest {

TEST_F(AddressTest, WithoutAnAddressTheEditorTakesNoInputUntilTheFirstIsMade)
{
    ASSERT_EQ(CzanAdress::ShowAddressBook(nullptr), 1);
    CAdrFrame* frame = CAdrFrame::GetOpen();
    testgui::Activate(frame);
    CWnd* name = frame->m_pEditor->GetDlgItem(10204);
    EXPECT_TRUE(name->GetStyle() & ES_READONLY);
    auto* list = static_cast<CAdrList*>(frame->m_pList);
    EXPECT_EQ(list->GetPositionText(), u"0 / 0");
    EXPECT_TRUE(list->GetDlgItem(ID_ADR_NEW)->IsWindowEnabled());
    EXPECT_FALSE(list->GetDlgItem(ID_ADR_DELETE)->IsWindowEnabled());

    // The list's new-address button: the dialog asks for the name, the new address becomes current.
    m_dialogs.actions[u"CNewAdress"] = [](CDialog* d) {
        EXPECT_FALSE(d->GetDlgItem(IDC_ADR_NEW_COPY)->IsWindowVisible()) << "nothing to copy yet";
        d->GetDlgItem(IDC_ADR_NEW_NAME)->SetWindowText(u"Erste Firma");
        return IDOK;
    };
    list->SendMessage(WM_COMMAND, ID_ADR_NEW);
    testgui::Pump();
    EXPECT_EQ(list->GetPositionText(), u"1 / 1");
    EXPECT_EQ(Text(name), u"Erste Firma");
    EXPECT_FALSE(name->GetStyle() & ES_READONLY);
    EXPECT_TRUE(frame->m_pEditor->GetDlgItem(10201)->GetStyle() & ES_READONLY) << "the number stays closed";
    EXPECT_EQ(Text(frame->m_pEditor->GetDlgItem(10201)), u"1");
    frame->DestroyWindow();
    testgui::Pump();
}

} // namespace adrtest
