// Extras › Materialdaten in the running program: the goods basket keeps what is put into it from one opening to the
// next, until "Warenkorb in Titel übernehmen" makes its articles positions of the title in the positions grid; the
// DATANORM import says what it filed, and without any data set how to make one.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "catalogue/zanKatalog.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "material/store/ArtikelSet.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/BasketDlg.h"
#include "material/ui/DnImportDlg.h"
#include "material/ui/MatUiResources.h"

namespace {

class MaterialBasketTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        MmdWriteSwitchedOffList({});
    }
    void TearDown() override
    {
        Stop();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        EditorTest::TearDown();
    }
    // The pipe maker's data set, saved and registered for the user.
    void RegisterPipeMaker()
    {
        matfixture::BuildPipeMaker(testsupport::MakeTempDir("basketlv"));
        MmdSaveAndUnlockDataSets(1);
        MmdUnloadAllDataSets();
        ASSERT_EQ(MmdReadDataSetList().size(), 1u);
    }
    static void Click(CDialog* dlg, UINT id)
    {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(static_cast<int>(id))->m_hWnd));
        testgui::Pump();
    }
    long Positions(const CString& condition) const
    {
        return DaoCount(PM()->GetDatabase(), u"POS_ID", u"Position", condition);
    }
};

} // namespace

TEST_F(MaterialBasketTest, TheBasketKeepsItsArticlesUntilTheyAreTakenIntoTheTitle)
{
    RegisterPipeMaker();
    ASSERT_TRUE(StartWith(MakeLv("korb.zlv", 1, 1, 1, 2)));
    Select(NodeAt({0, 0, 0}));
    const long before = Positions(u"POS_ItemNo = 'V1'");
    EXPECT_EQ(before, 0);

    // Put in through the catalogue pane: found by a word, taken with "<<", kept with OK.
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenkorbDlgEx*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        Click(dlg, IDC_MAT_PANE_TOGGLE);
        dlg->SetDlgItemText(IDC_MAT_FINDTEXT, u"Kugelhahn");
        Click(dlg, IDC_MAT_SEARCH);
        Click(dlg, IDC_MAT_ADD);
        EXPECT_EQ(dlg->Grid().GetRowCount(), 1);
        return IDOK;
    };
    Menu(ID_MAT_BASKET_EX);
    EXPECT_EQ(player.runs, 1);
    EXPECT_NE(OutputText().Find(u"Warenkorb: 1 Artikel"), -1) << OutputText().ToUtf8();

    // Opened again (the plain one): the article is still in it; cancelled, it stays.
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenkorbDlg*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        EXPECT_EQ(dlg->Grid().GetRowCount(), 1) << "the basket was emptied";
        EXPECT_EQ(dlg->Grid().GetCellText(0, 1), u"V1");
        testgui::Shot(dlg, "lv_basket_again");
        return IDCANCEL;
    };
    Menu(ID_MAT_BASKET);
    EXPECT_EQ(player.runs, 2);
    EXPECT_EQ(Gui()->Basket().GetCount(), 1);

    // Taken into the title shown: a position of the article with its text and price; the basket is empty again.
    const long all = Positions(u"1 = 1");
    Menu(ID_MAT_BASKET_TAKE);
    EXPECT_EQ(Positions(u"1 = 1"), all + 1);
    EXPECT_EQ(Positions(u"POS_ItemNo = 'V1' AND POS_Producer = 'ROHR' AND POS_Description = 'Kugelhahn DN 15' AND "
                        u"POS_Quantity = 1"),
              1);
    EXPECT_EQ(Gui()->Basket().GetCount(), 0);
    EXPECT_NE(OutputText().Find(u"1 Artikel des Warenkorbs in den Titel übernommen."), -1) << OutputText().ToUtf8();
    Shot("lv_basket_taken");
}

// Extras › Materialdaten › DATANORM einlesen without any data set says how the first one is made.
TEST_F(MaterialBasketTest, WithoutADataSetTheDatanormImportSaysHowToMakeOne)
{
    ASSERT_TRUE(StartWith(MakeLv("dn.zlv", 1, 1, 1, 1)));
    m_prompts->Answer(IDOK, u"Den ersten Datensatz legt Datei › Import › Datanorm an");
    CDialogPlayer none;
    Menu(ID_MAT_DATANORM);
    EXPECT_EQ(none.runs, 0);
    EXPECT_EQ(m_prompts->Pending(), 0u);
}

// With a data set, the output view says how many articles the delivery filed and what it left.
TEST_F(MaterialBasketTest, TheDatanormImportSaysWhatItFiled)
{
    RegisterPipeMaker();
    ASSERT_TRUE(StartWith(MakeLv("dn2.zlv", 1, 1, 1, 1)));
    const std::string delivery = testsupport::MakeTempDir("basketdn") + "/neu.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;ROHR;\r\n"
                                                 "A;N;N1;Kappe;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;N2;Stopfen;;STK;1;1;150;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;A;R20;geändert;;STK;1;1;150;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    m_prompts->Answer(IDOK, u"nicht übernommen");
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CDnImport*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        dlg->SetDlgItemText(IDC_MAT_DN_FILE, CString::FromUtf8(delivery));
        Click(dlg, IDOK);
        return IDCANCEL; // OK has ended the dialog
    };
    Menu(ID_MAT_DATANORM);
    EXPECT_EQ(player.runs, 1);
    EXPECT_NE(OutputText().Find(u"2 Artikel"), -1) << OutputText().ToUtf8();
    EXPECT_NE(OutputText().Find(u"1 Änderungs- oder Löschsätze nicht übernommen"), -1) << OutputText().ToUtf8();
}
