// The text book tab as a user meets it: a catalogue that another program made while this one runs stands in the
// navigator the next time the tab is shown.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QPalette>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "catalogue/zanKatalog.h"
#include "lv/app/LVGuiManager.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "uiext/zanTabWnd.h"
#include "uiext/zanTreeView.h"

namespace {

class CatalogueStumbles : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
    }
    void TearDown() override
    {
        Stop();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        std::error_code ec;
        std::filesystem::remove_all(testsupport::TestHome() + "/CommonLib", ec);
        EditorTest::TearDown();
    }
    void ShowTab(int tab)
    {
        Gui()->GetTabWnd()->GetTabBar()->setCurrentIndex(tab);
        testgui::Pump();
    }
    CzanTreeView* Navigator() const { return dynamic_cast<CzanTreeView*>(CzanKatalog::GetNavigator(nullptr)); }
};

} // namespace

#ifdef CATTOOL_PROGRAM
TEST_F(CatalogueStumbles, ACatalogueMadeWhileTheProgramRunsStandsInTheNavigatorWhenTheTabIsShownAgain)
{
    const CString path = MakeLv("newcatalogue.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    ShowTab(2);
    ASSERT_NE(Navigator(), nullptr);
    ASSERT_TRUE(Navigator()->IsLoaded());
    EXPECT_EQ(Navigator()->GetItemTexts().GetSize(), 2) << "the book and the entry for a new manufacturer";
    ShowTab(0);

    // cattool makes a catalogue in the same home while the program runs.
    const std::string dir = testsupport::MakeTempDir("newcat");
    std::ofstream(dir + "/lieferung.001", std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;R1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
           "A;N;R2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
           "A;N;R3;Muffe;;STK;1;1;100;RG1;HX;WX;;;;;;;;;1;;0;;;;;;;\r\n";
    // The goods groups file of the delivery gives the main group HG its text; HX has none.
    std::ofstream(dir + "/lieferung.WRG", std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                               "S;HG;;Heizung;\r\n";
    std::string out;
    ASSERT_EQ(LvRunProgram("TENVARO_HOME='" + testsupport::TestHome() + "' '" + std::string(CATTOOL_PROGRAM) +
                               "' import-datanorm TW Testwerk '" + dir + "/lieferung.001' 2>&1",
                           out),
              0)
        << out;
    EXPECT_NE(out.find("Der Katalog TW hat 3 Artikel."), std::string::npos) << out;

    ShowTab(2);
    const CStringArray texts = Navigator()->GetItemTexts();
    ASSERT_EQ(texts.GetSize(), 3) << (texts.GetSize() ? texts[0].ToUtf8() : std::string());
    EXPECT_NE(texts[0].Find(u"(1)"), -1) << texts[0].ToUtf8();
    EXPECT_EQ(texts[2], CString(u"  Testwerk"));
    EXPECT_EQ(CzanKatalog::GetHerstellerList().GetSize(), 1);
    Shot("catalogue_new_while_running");

    // The delivery's catalogue is the maker's: protected. Its manufacturer chosen, the editor shows the first
    // article with every field read-only, and looking so; numbers in the German form.
    CzanTreeItem* maker = nullptr;
    for (CzanTreeItem* c : Navigator()->GetChildItems(Navigator()->GetRootItem()))
        if (c->m_strText == u"Testwerk")
            maker = c;
    ASSERT_NE(maker, nullptr);
    Navigator()->SelectItem(maker);
    Navigator()->Expand(maker);
    testgui::Pump();
    CView* editor = CzanKatalog::GetEditor(nullptr);
    ASSERT_EQ(Gui()->GetCurrentUpperView(), editor);
    CString number, rate, time;
    editor->GetDlgItemText(9011, number);
    editor->GetDlgItemText(9022, rate);
    editor->GetDlgItemText(9020, time);
    EXPECT_EQ(number, CString(u"R1"));
    EXPECT_EQ(rate, CString(u"0,00"));
    EXPECT_EQ(time, CString(u"0,00"));
    for (UINT id : {9009u, 9010u, 9011u, 9016u, 9020u}) {
        CWnd* field = editor->GetDlgItem(id);
        ASSERT_NE(field, nullptr) << id;
        EXPECT_TRUE(field->GetStyle() & ES_READONLY) << id;
        QWidget* w = testgui::Widget(field);
        EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Base),
                  QApplication::palette(w).color(QPalette::Active, QPalette::Window))
            << id << ": a protected field looks like one that takes typing";
    }
    // The goods groups by their texts from the delivery's goods groups file; one without a text by its key, never
    // by its table's name.
    const CStringArray groups = Navigator()->GetItemTexts();
    bool shownByText = false, shownByKey = false;
    for (CString t : groups) {
        EXPECT_EQ(t.Find(u"HWG_"), -1) << t.ToUtf8();
        t.Trim();
        shownByText = shownByText || t.Left(7) == u"Heizung";
        shownByKey = shownByKey || t.Left(2) == u"HX";
    }
    EXPECT_TRUE(shownByText);
    EXPECT_TRUE(shownByKey);
    Shot("catalogue_protected_article");
}
#endif
