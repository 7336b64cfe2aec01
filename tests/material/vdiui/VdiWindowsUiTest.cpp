// The VDI windows driven as a user would: the step debugger stepping a call with F10 and the button, its watch
// rows and its end; the main-group dialog over two data sets; the variants dialog's options and accessories.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <QListWidget>
#include <QTreeWidget>

#include "GuiHarness.h"
#include "TestHome.h"
#include "VdiDataSetFixture.h"
#include "afxui/AfxWin.h"
#include "afxui/CComboBox.h"
#include "afxui/CDialog.h"
#include "afxui/CWinApp.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterface.h"
#include "material/vdi/VdiWindows.h"
#include "material/vdiui/FortranDebDlg.h"
#include "material/vdiui/VdiDialogs.h"
#include "material/vdiui/VdiUiIds.h"
#include "material/vdiui/VdiWindowsUi.h"
#include "win32/PromptService.h"

namespace {

std::u16string U(const char* s)
{
    return AfxUtf8ToUtf16(s);
}

CString Text(CWnd* w)
{
    CString s;
    if (w)
        w->GetWindowText(s);
    return s;
}


class VdiWindowsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"VDI-Fenster");
        m_dialogs.script = &m_prompts;
        m_previous = CPromptService::Instance().SetHandler(&m_dialogs);
        MmdUnloadAllDataSets();
        VdiFunctionCache().Clear();
        RegisterVdiWindows();
    }
    void TearDown() override
    {
        VdiSetDebugMode(0);
        VdiRegisterWindows(VdiWindowRunners());
        MmdUnloadAllDataSets();
        VdiFunctionCache().Clear();
        CPromptService::Instance().SetHandler(m_previous);
    }
    static void Show(CDialog* dlg)
    {
        dlg->ShowWindow(SW_SHOW);
        testgui::Activate(dlg);
        testgui::Pump();
    }
    static void NewSet(const char* id, const char16_t* name) { vditest::NewRadiatorSet(id, name); }
    static MMDTABLE Open(const char16_t* path) { return vditest::OpenTable(path); }
    std::unique_ptr<CWinApp> m_app;
    CPromptScript m_prompts;
    testgui::CDialogDriver m_dialogs;
    IPromptHandler* m_previous = nullptr;
};

const char* kBump = "INTEGER FUNCTION Bump(K)\nINTEGER K\nK = K + 1\nBump = K * 10\nEND FUNCTION Bump\n";
const char* kMain = "INTEGER FUNCTION Main()\nINTEGER A, R, N\nA = 1\nR = Bump(A)\nN = N + 1\nMain = R + A\n"
                    "END FUNCTION Main\n";

} // namespace

TEST_F(VdiWindowsUi, TheDebuggerStepsStatementByStatementUntilTheEnd)
{
    auto list = VdiCompileTexts(u"", {U(kBump), U(kMain)});
    ASSERT_TRUE(list);
    CvdiFunction* main = list->Find(u"MAIN");
    CvdiFunction* bump = list->Find(u"BUMP");
    CVdiStepper stepper(list.get(), nullptr);
    stepper.Start(main, VdiSelection());
    bool ran = false;
    m_dialogs.actions[u"CFortranDebDlg"] = [&](CDialog* d) {
        ran = true;
        auto* dlg = static_cast<CFortranDebDlg*>(d);
        Show(dlg);
        EXPECT_EQ(Text(dlg), u"MAIN [|]");
        auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_VDI_FUNCTIONS));
        EXPECT_EQ(combo->GetCount(), 2);
        CString shown;
        combo->GetLBText(combo->GetCurSel(), shown);
        EXPECT_EQ(shown, u"MAIN");
        EXPECT_EQ(dlg->ShownFunction(), main);
        EXPECT_FALSE(dlg->SourceView().Lines().empty());

        // F10 in a name field steps and types nothing into it.
        CWnd* name2 = dlg->GetDlgItem(IDC_VDI_WATCH_NAME2);
        EXPECT_TRUE(testgui::Focus(name2));
        testgui::Type(u"A");
        testgui::PressKey(VK_F10);
        EXPECT_EQ(Text(name2), u"A");
        EXPECT_EQ(stepper.NextLine(), 4);
        // The first name field shows what was assigned last; leaving a name field shows its value.
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_VDI_WATCH_NAME1)), u"A");
        testgui::PressTab();
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_VDI_WATCH_VALUE2)), u"1");
        testgui::Shot(dlg, "vdi_debugger_main");

        // The call: the callee's source is shown and selected in the list.
        testgui::PressKey(VK_F10);
        EXPECT_EQ(dlg->ShownFunction(), bump);
        combo->GetLBText(combo->GetCurSel(), shown);
        EXPECT_EQ(shown, u"BUMP");
        EXPECT_EQ(stepper.NextLine(), 3);
        // A watch on the parameter shows the caller's variable it is bound to.
        CWnd* name3 = dlg->GetDlgItem(IDC_VDI_WATCH_NAME3);
        EXPECT_TRUE(testgui::Focus(name3));
        testgui::Type(u"k");
        testgui::PressKey(VK_RETURN); // moves on, does not close
        EXPECT_TRUE(dlg->IsWindowVisible());
        EXPECT_EQ(Text(name3), u"K");
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_VDI_WATCH_VALUE3)), u"1");
        testgui::PressKey(VK_F10);
        EXPECT_EQ(Text(dlg->GetDlgItem(IDC_VDI_WATCH_VALUE3)), u"2");
        testgui::Shot(dlg, "vdi_debugger_call");

        // The button steps as well; stepping over the last END closes the dialog with OK.
        for (int i = 0; i < 20 && dlg->GetSafeHwnd() && dlg->IsWindowVisible(); ++i) {
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VDI_STEP, BN_CLICKED),
                             reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_VDI_STEP)->GetSafeHwnd()));
            testgui::Pump();
        }
        return IDCANCEL;
    };
    EXPECT_EQ(RunFortranDebugger(stepper), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(stepper.Ended());
    EXPECT_EQ(main->m_pResult->Value().nInt, 22);
}

TEST_F(VdiWindowsUi, ClosingTheDebuggerMidRunFailsTheRun)
{
    NewSet("HEIZ", u"Heizung AG");
    MMDTABLE product = Open(u"VDI-Heizkoerper-2.100-1.110-1");
    ASSERT_TRUE(product);
    CvdiFunction* f = VdiFindFunction(product, u"normleistung");
    ASSERT_TRUE(f);
    f->m_params[0]->m_values[0].nInt = 1000;
    f->m_params[1]->m_values[0].nInt = 2;
    VdiSelection sel;
    VdiKeyParse(sel.n, CString(u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3"));
    VdiSetDebugMode(1);
    m_dialogs.actions[u"CFortranDebDlg"] = [&](CDialog* d) {
        auto* dlg = static_cast<CFortranDebDlg*>(d);
        Show(dlg);
        // The title names the function, the main group record and the product record.
        EXPECT_EQ(Text(dlg), u"NORMLEISTUNG [100-1|110-1]");
        testgui::PressKey(VK_F10);
        testgui::PressKey(VK_F10);
        testgui::Shot(dlg, "vdi_debugger_product");
        return IDCANCEL;
    };
    EXPECT_EQ(VdiRunFunction(f, sel), 0);
    EXPECT_TRUE(VdiErrorFlag());
    // OK in the middle of a run ends it as well: the run did not end.
    m_dialogs.actions[u"CFortranDebDlg"] = [](CDialog*) { return IDOK; };
    EXPECT_EQ(VdiRunFunction(f, sel), 0);
    VdiSetDebugMode(0);
    EXPECT_EQ(VdiRunFunction(f, sel), 1);
}

TEST_F(VdiWindowsUi, TheMainGroupDialogOffersTheProductsOfEveryDataSet)
{
    NewSet("HEIZ", u"Heizung AG");
    NewSet("ANON", nullptr);
    MMDTABLE chosen = nullptr;
    m_dialogs.actions[u"CGetVdiHauptgruppe"] = [&](CDialog* d) {
        auto* dlg = static_cast<CGetVdiHauptgruppe*>(d);
        Show(dlg);
        EXPECT_EQ(Text(dlg), u"Wählen Sie eine Produkt-Hauptgruppe");
        auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_VDI_MANUFACTURER));
        EXPECT_EQ(combo->GetCount(), 2);
        CString second;
        combo->GetLBText(1, second);
        EXPECT_EQ(second, u"Unbenannt");
        EXPECT_FALSE(dlg->GetDlgItem(IDC_VDI_TREE)->IsWindowEnabled());
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        // Choosing the manufacturer fills the tree: main groups with their products, expanded.
        EXPECT_TRUE(testgui::Focus(combo));
        testgui::PressKey(VK_DOWN);
        EXPECT_EQ(combo->GetCurSel(), 0);
        QTreeWidget* tree = dlg->Tree();
        EXPECT_TRUE(dlg->GetDlgItem(IDC_VDI_TREE)->IsWindowEnabled());
        EXPECT_EQ(tree->topLevelItemCount(), 1);
        if (tree->topLevelItemCount() != 1)
            return IDCANCEL;
        QTreeWidgetItem* group = tree->topLevelItem(0);
        EXPECT_EQ(group->text(0), QStringLiteral("Flachheizkoerper"));
        EXPECT_TRUE(group->isExpanded());
        EXPECT_EQ(group->childCount(), 1);
        // A product enables OK and Optionen; a main group disables them.
        tree->setCurrentItem(group->child(0));
        EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_TRUE(dlg->GetDlgItem(IDC_VDI_OPTIONS)->IsWindowEnabled());
        tree->setCurrentItem(group);
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_FALSE(dlg->GetDlgItem(IDC_VDI_OPTIONS)->IsWindowEnabled());
        tree->setCurrentItem(group->child(0));
        testgui::Shot(dlg, "vdi_main_group");
        // The other manufacturer: the product chosen before stays selected (same text).
        testgui::PressKey(VK_DOWN);
        EXPECT_TRUE(testgui::Focus(combo));
        testgui::PressKey(VK_DOWN);
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        chosen = dlg->GetChosen();
        return IDOK;
    };
    const MMDTABLE result = VdiChooseProductOfPart(6);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, chosen);
    EXPECT_EQ(VdiManufacturerOf(result), u"Unbenannt");

    // Opened for a record (function 167): its manufacturer is selected and the tree filled at once.
    const auto first = VdiManufacturers(u"VDI-Heizkoerper-2")[0];
    MMDTABLE product = VdiMainGroups(first.partTable)[0].items[0].rec;
    m_dialogs.actions[u"CGetVdiHauptgruppe"] = [&](CDialog* d) {
        auto* dlg = static_cast<CGetVdiHauptgruppe*>(d);
        auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_VDI_MANUFACTURER));
        EXPECT_EQ(combo->GetCurSel(), 0);
        EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        return IDOK;
    };
    EXPECT_EQ(VdiChooseProduct(product), product);
    // Cancel chooses nothing.
    m_dialogs.actions[u"CGetVdiHauptgruppe"] = [](CDialog*) { return IDCANCEL; };
    EXPECT_EQ(VdiChooseProduct(product), nullptr);
}

TEST_F(VdiWindowsUi, TheVariantsDialogShowsOptionsAndTakesTheAccessories)
{
    NewSet("HEIZ", u"Heizung AG");
    MMDTABLE product = Open(u"VDI-Heizkoerper-2.100-1.110-1");
    Cvdi3805Tag* tag = MmdGetVdiProduct(nullptr, product);
    ASSERT_TRUE(tag);
    CStringList list;
    list.AddTail(u"1");
    m_dialogs.actions[u"CVdiProdVarianten"] = [&](CDialog* d) {
        auto* dlg = static_cast<CVdiProdVarianten*>(d);
        Show(dlg);
        EXPECT_EQ(Text(dlg), u"Produkt Varianten und Zubehör");
        QListWidget* accessories = dlg->AccessoryList();
        EXPECT_EQ(accessories->count(), 1);
        if (accessories->count() != 1)
            return IDCANCEL;
        EXPECT_EQ(accessories->item(0)->text(), QStringLiteral("Ventil"));
        EXPECT_EQ(accessories->item(0)->checkState(), Qt::Checked);
        QTreeWidget* tree = dlg->Tree();
        EXPECT_EQ(tree->topLevelItemCount(), 4);
        QStringList titles;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            titles << tree->topLevelItem(i)->text(0);
        EXPECT_EQ(titles, (QStringList{"Druckstufen", "Oberflächen", "Anschlussarten", "Verfügbarkeiten"}));
        // Choosing the other height moves the mark, and its colours appear beneath it.
        QTreeWidgetItem* heights = tree->topLevelItem(0);
        EXPECT_EQ(heights->childCount(), 2);
        if (heights->childCount() != 2)
            return IDCANCEL;
        // Only a chosen option shows its sub-options: the first height has none, the second is not chosen.
        EXPECT_EQ(heights->child(0)->childCount(), 0);
        EXPECT_EQ(heights->child(1)->childCount(), 0);
        testgui::Shot(dlg, "vdi_variants");
        tree->setCurrentItem(heights->child(1));
        testgui::Pump();
        heights = tree->topLevelItem(0);
        EXPECT_EQ(heights->child(0)->childCount(), 0);
        EXPECT_EQ(heights->child(1)->childCount(), 2);
        EXPECT_TRUE(heights->child(1)->isExpanded());
        EXPECT_EQ(tree->currentItem(), heights->child(1));
        // Checked, unchecked again: not in the list afterwards.
        accessories->item(0)->setCheckState(Qt::Unchecked);
        accessories->item(0)->setCheckState(Qt::Checked);
        accessories->item(0)->setCheckState(Qt::Unchecked);
        testgui::Shot(dlg, "vdi_variants_changed");
        return IDOK;
    };
    VdiEditAccessories(tag, &list);
    EXPECT_EQ(list.GetCount(), 0);
    // The chosen height is the product's variant now.
    int chosen200 = 0;
    for (auto& c : tag->children)
        if (c->nType == 0x02000000 && c->bDefault)
            chosen200 = c->nNumber;
    EXPECT_EQ(chosen200, 2);
}
