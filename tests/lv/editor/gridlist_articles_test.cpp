// Articles of the manufacturers' catalogue into the positions grid: the master-data search inserts the chosen
// articles as new positions, the kind letter "K" fills the current row, "S" files a position; the program's
// catalogue is the catalogue library over the catalogue folders and the user's registered data sets, searched in
// its article search.
#include <functional>

#include <gtest/gtest.h>

#include "GridListTest.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/CDialog.h"
#include "exchange/model/ItemExchange.h"
#include "catalogue/KatSearch.h"
#include "catalogue/zanKatalog.h"
#include "lv/app/LVCatalogue.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVGridIds.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"

namespace {

// A catalogue that hands out the articles it was given and remembers how it was asked.
class CListCatalogue : public CLvOutsideServices
{
public:
    std::vector<CItemWork> articles;
    CString producer, itemNo;
    int longText = -1;
    int SearchArticles(std::vector<CItemWork>& out, const CString& p, int l, const CString& n) override
    {
        producer = p;
        longText = l;
        itemNo = n;
        out = articles;
        return static_cast<int>(articles.size());
    }
};

CItemWork Article(const char16_t* producer, const char16_t* number, const char16_t* text, double price)
{
    CItemWork item;
    item.Producer = producer;
    item.ItemNo = number;
    item.Description = text;
    item.Unit = u"Stck";
    item.EP = price;
    item.ListEP = price;
    item.Offered = 1;
    return item;
}

class GridArticleTest : public GridListTest
{
protected:
    void TearDown() override
    {
        SetLvOutside(nullptr);
        CzanKatalog::SetInsertRunner(nullptr);
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        GridListTest::TearDown();
    }
    void Command(UINT id)
    {
        grid->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        testgui::Pump();
    }
    // The case's grid and LV closed and the plain catalogue back, for the next case of a table.
    void CloseCase()
    {
        m_frame->DestroyWindow();
        m_frame = nullptr;
        testgui::Pump();
        pm->CloseWorkspace();
        pm.reset();
        SetLvOutside(nullptr);
    }
    CString Titled(const char16_t* fields)
    {
        return Col(CString::Formatted(u"SELECT %s FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", fields));
    }
};

TEST_F(GridArticleTest, TheMasterSearchInsertsTheChosenArticlesAsNewPositionsAtTheCurrentRow)
{
    CListCatalogue catalogue;
    catalogue.articles = {Article(u"ROHR", u"R20", u"ROHR 20 verzinkt", 7.5),
                          Article(u"ROHR", u"F10", u"Winkel 90 Grad", 2.1),
                          Article(u"VENT", u"V1", u"Kugelhahn DN 15", 12.8)};
    SetLvOutside(&catalogue);
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 2);
    const long rows = Grid().GetRowCount();
    Grid().SetCurrentCell(1, Column(u"POS_Description"));
    Command(ID_GRID_SEARCH_MASTER);
    // Searched with the manager's producer (none yet), no item number, in the settings' text kind.
    EXPECT_EQ(catalogue.producer, CString());
    EXPECT_EQ(catalogue.itemNo, CString());
    EXPECT_EQ(catalogue.longText, 1);
    EXPECT_EQ(Grid().GetRowCount(), rows + 3);
    EXPECT_EQ(Cell(1, u"POS_ItemNo"), u"R20");
    EXPECT_EQ(Cell(2, u"POS_Description"), u"Winkel 90 Grad");
    EXPECT_EQ(Cell(3, u"POS_Producer"), u"VENT");
    EXPECT_EQ(Row(u"SELECT POS_Producer, POS_ItemNo, POS_EP FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 2"),
              u"ROHR|R20|7.5");
    // The row that was current moves below the new ones and stays current, in its column.
    EXPECT_EQ(Grid().GetCurrentRow(), 4);
    EXPECT_EQ(Grid().GetCurrentColumn(), Column(u"POS_Description"));
    // The last article's producer is the one the next search starts with.
    EXPECT_EQ(pm->GetThbShort(), u"VENT");
    testgui::Shot(m_frame, "grid_articles_inserted");
}

// Articles taken into a title get numbers as every new position does. Without automatic renumbering each gets a
// free number that fits its place: on from the number before it by the project's step (halfway to the number
// after it where the step reaches that), as wide as the number before; with it, renumbering numbers the title
// anew.
TEST_F(GridArticleTest, TakenArticlesGetTheNextFreeNumberOfTheirTitle)
{
    struct Case
    {
        const char* name;
        const char16_t* flags;  // renumbering bit 8, the step in bits 4 to 11
        const char16_t* first;  // the numbers of the title's two positions
        const char16_t* second;
        long row;               // the current row the articles go in at
        int articles;
        const char16_t* numbers; // the title's numbers afterwards, in order
    };
    const Case cases[] = {
        {"above the first", u"23", u"10", u"20", 0, 1, u"1|10|20"},
        {"between two", u"23", u"10", u"20", 1, 1, u"10|11|20"},
        {"a step of ten that reaches the number after: halfway", u"167", u"10", u"20", 1, 1, u"10|15|20"},
        {"padded with zeros", u"23", u"0010", u"0020", 1, 1, u"0010|0011|0020"},
        {"two articles between two numbers", u"23", u"1", u"5", 1, 2, u"1|2|3|5"},
        {"renumbered", u"31", u"1", u"2", 0, 1, u"1|2|3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListCatalogue catalogue;
        catalogue.articles = {Article(u"ROHR", u"R20", u"ROHR 20 verzinkt", 7.5),
                              Article(u"VENT", u"V1", u"Kugelhahn DN 15", 12.8)};
        catalogue.articles.resize(static_cast<size_t>(c.articles));
        SetLvOutside(&catalogue);
        const CString flags = CString(u"UPDATE Project SET PRJ_Flags = ") + c.flags;
        const CString one =
            CString::Formatted(u"UPDATE Position SET POS_Position = '%s' WHERE POS_ST_ID = 3 AND POS_Order = 1", c.first);
        const CString two =
            CString::Formatted(u"UPDATE Position SET POS_Position = '%s' WHERE POS_ST_ID = 3 AND POS_Order = 2", c.second);
        OpenGridAfter(Spec(0, 2), {flags.GetString(), one.GetString(), two.GetString()});
        Show(CLVGridList::GRID_LV, 2);
        Grid().SetCurrentCell(c.row, Column(u"POS_Description"));
        Command(ID_GRID_SEARCH_MASTER);
        CString numbers;
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenSnapshot, u"SELECT POS_Position FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", 0);
        for (bool first = true; !rs.IsEOF(); rs.MoveNext(), first = false)
            numbers += (first ? u"" : u"|") + LvTestText(rs.GetFieldValue(0));
        rs.Close();
        EXPECT_EQ(numbers, c.numbers);
        // The grid shows the number in the article's row.
        EXPECT_EQ(Cell(c.row, u"POS_ItemNo"), u"R20");
        EXPECT_FALSE(Cell(c.row, u"POS_Position").IsEmpty());
        if (c.row == 0 && CString(c.flags) == u"23")
            testgui::Shot(m_frame, "grid_articles_numbered");
        CloseCase();
    }
}

TEST_F(GridArticleTest, KindLetterKFillsTheCurrentRowAndInsertsTheFurtherArticlesBelowIt)
{
    CListCatalogue catalogue;
    catalogue.articles = {Article(u"ROHR", u"R20", u"ROHR 20 verzinkt", 7.5),
                          Article(u"ROHR", u"R21", u"ROHRE VERZINKT Bund", 9.9)};
    SetLvOutside(&catalogue);
    OpenGrid(Spec(0), true, 1150, 620, u"UPDATE Position SET POS_Producer = ''");
    pm->SetThbShort(u"ROHR");
    Show(CLVGridList::GRID_LV, 2);
    const long rows = Grid().GetRowCount();
    TypeInto(0, u"POS_ItemNo", u"R2");
    TypeInto(0, u"POS_Action", u"k");
    // The row has no producer: the manager's producer is searched, from the row's item number, short texts.
    EXPECT_EQ(catalogue.producer, u"ROHR");
    EXPECT_EQ(catalogue.itemNo, u"R2");
    EXPECT_EQ(catalogue.longText, 0);
    EXPECT_EQ(Grid().GetRowCount(), rows + 1);
    EXPECT_EQ(Pos(1, u"POS_ItemNo, POS_Description, POS_Action"), u"R20|ROHR 20 verzinkt|");
    EXPECT_EQ(Row(u"SELECT POS_ItemNo FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 2"), u"R21");
    // Cancelled: nothing changes.
    catalogue.articles.clear();
    const CString before = Titled(u"POS_ItemNo");
    TypeInto(0, u"POS_Action", u"l");
    EXPECT_EQ(catalogue.longText, 1);
    EXPECT_EQ(Titled(u"POS_ItemNo"), before);
}

// The brand editions take an article of the brand's own catalogue with its whole text: the rest of its article
// text follows its short text after a line break, found by its number as well as chosen in the search. Another
// maker's article, and every article in another edition, brings its short text alone. The article found by its
// number makes its producer the one the next look-up starts with.
TEST_F(GridArticleTest, TheBrandsArticlesBringTheirWholeTextInTheBrandEditions)
{
    // A catalogue of the brand ("TOR") and of another maker, whose articles it hands out by number and in the search.
    class CBrandCatalogue : public CListCatalogue
    {
    public:
        int IsCatalogueAvailable() override { return 1; }
        std::vector<CLvManufacturer> GetManufacturers() override
        {
            return {{u"Rohrwerk", u"ROHR"}, {u"Tormak", u"TOR"}};
        }
        int GetArticle(CItemWork& item, const CString& p, const CString& n) override
        {
            for (const CItemWork& a : articles)
                if (a.Producer == p && a.ItemNo == n) {
                    item = a;
                    return 1;
                }
            return 0;
        }
    };
    struct Case
    {
        const char16_t* edition;
        const char16_t* producer;
        CString longText;
        CString text; // the position's text afterwards
    };
    const CString shortText = u"Heizkörper T1\r\nweiß";
    const CString whole = shortText + u"\r\nMit Ventileinsatz und Blindstopfen.";
    const Case cases[] = {
        {u"TormakViaLV", u"TOR", whole, whole},
        {u"TormakViaLV", u"TOR", u"Mit Ventileinsatz und Blindstopfen.", whole},
        {u"QuarnelVorev", u"TOR", whole, whole},
        {u"TormakViaLV", u"TOR", u"", shortText},
        {u"TormakViaLV", u"ROHR", whole, shortText},
        {u"ZanvikKestrane14", u"TOR", whole, shortText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.edition).ToUtf8() + " " + CString(c.producer).ToUtf8() + " " + c.longText.ToUtf8());
        SetEdition(c.edition);
        CBrandCatalogue catalogue;
        CItemWork article = Article(c.producer, u"T1", shortText.GetString(), 48.9);
        article.LongText = c.longText;
        catalogue.articles = {article};
        SetLvOutside(&catalogue);
        const CString producer = CString::Formatted(
            u"UPDATE Position SET POS_Producer = '%s', POS_Offered = True WHERE POS_ST_ID = 3 AND POS_Order = 1",
            c.producer);
        OpenGridAfter(Spec(0), {producer.GetString()});
        pm->SetThbShort(u"VENT");
        Show(CLVGridList::GRID_LV, 2);
        // By its number in the first row.
        TypeInto(0, u"POS_ItemNo", u"T1");
        EXPECT_EQ(Row(u"SELECT POS_Description FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 1"), c.text);
        EXPECT_EQ(pm->GetThbShort(), CString(c.producer));
        // Chosen in the search, as a new row below it.
        Grid().SetCurrentCell(1, Column(u"POS_Description"));
        Command(ID_GRID_SEARCH_MASTER);
        EXPECT_EQ(Row(u"SELECT POS_Description FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 2"), c.text);
        CloseCase();
    }
}

TEST_F(GridArticleTest, TheProgramsCatalogueIsSearchedInItsArticleSearch)
{
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    CzanKatalog::Close();
    CLVCatalogue catalogue;
    SetLvOutside(&catalogue);
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 2);
    // Without catalogues there is none to search, and the search says so.
    EXPECT_EQ(catalogue.IsCatalogueAvailable(), 0);
    m_prompts->Answer(IDOK, u"Herstellerkatalog ist nicht verfügbar");
    Command(ID_GRID_SEARCH_MASTER);

    // A registered data set, read from its file as the program reads it.
    CzanKatalog::Close();
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("gridmat"));
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    EXPECT_EQ(catalogue.IsCatalogueAvailable(), 1);
    ASSERT_EQ(catalogue.GetManufacturers().size(), 1u);
    EXPECT_EQ(catalogue.GetManufacturers()[0].Key, u"ROHR");
    // A price per 100 is a price per piece in the LV; an unknown number fills nothing.
    CItemWork item;
    ASSERT_EQ(catalogue.GetArticle(item, u"ROHR", u"R21"), 1);
    EXPECT_EQ(item.Description, u"ROHRE VERZINKT Bund");
    EXPECT_DOUBLE_EQ(item.EP, 9.9);
    EXPECT_EQ(item.Unit, u"Stck");
    EXPECT_EQ(item.ItemGroup, u"Rohre");
    EXPECT_EQ(catalogue.GetArticle(item, u"ROHR", u"NOPE"), 0);
    EXPECT_EQ(catalogue.GetArticle(item, u"XXXX", u"R21"), 0);

    // The search: a short text's start typed, the article given a quantity, taken with OK.
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CKatSearch*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        // Up and Down in a filter field move the grid's row and leave the focus in the field.
        CWnd* field = dlg->GetDlgItem(9005);
        EXPECT_GT(dlg->RowCount(), 2);
        testgui::Activate(dlg);
        EXPECT_TRUE(testgui::Focus(field));
        const long start = dlg->Grid().GetCurrentRow();
        testgui::PressKey(VK_DOWN);
        testgui::PressKey(VK_DOWN);
        EXPECT_EQ(dlg->Grid().GetCurrentRow(), start + 2);
        testgui::PressKey(VK_UP);
        EXPECT_EQ(dlg->Grid().GetCurrentRow(), start + 1);
        EXPECT_EQ(testgui::FocusWnd(), field);
        testgui::Type(u"kugel");
        EXPECT_EQ(dlg->RowCount(), 1) << "the keys went on to the field";
        dlg->SetQuantity(0, 2);
        testgui::Shot(dlg, "grid_article_search");
        return IDOK;
    };
    Grid().SetCurrentCell(0, Column(u"POS_Description"));
    Command(ID_GRID_SEARCH_MASTER);
    EXPECT_EQ(Row(u"SELECT POS_Producer, POS_ItemNo, POS_Description, POS_Unit, POS_EP FROM Position "
                  u"WHERE POS_ST_ID = 3 AND POS_Order = 1"),
              u"ROHR|V1|Kugelhahn DN 15|Stck|12.8");
    EXPECT_EQ(Cell(0, u"POS_EP"), u"12,80");
    EXPECT_EQ(pm->GetThbShort(), u"ROHR");
    // Typed number and "K": the producer's articles from that number on; cancelled, nothing changes.
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CKatSearch*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg != nullptr) {
            CString prefix;
            dlg->GetDlgItemText(9004, prefix);
            EXPECT_EQ(prefix, u"F11");
        }
        return IDCANCEL;
    };
    const CString first = u"SELECT * FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 1";
    const CString before = Row(first);
    // The number typed into a row of the producer's catalogue fetches the article.
    TypeInto(0, u"POS_ItemNo", u"F11");
    EXPECT_EQ(Cell(0, u"POS_Description"), u"T-Stück 15");
    const CString typed = Row(first);
    TypeInto(0, u"POS_Action", u"k");
    EXPECT_EQ(Row(first), typed);
    EXPECT_NE(typed, before);

    // "S" files the position: a protected catalogue is not offered, so the insert dialog has none to choose.
    CItemWork filed;
    CzanKatalog::SetInsertRunner([&](CItemWork& i) {
        filed = i;
        return IDCANCEL;
    });
    TypeInto(0, u"POS_Action", u"s");
    EXPECT_EQ(filed.ItemNo, u"F11");
    EXPECT_EQ(filed.Description, u"T-Stück 15");
}

// Whatever found it, the article picked with OK is taken: a word typed into "Volltextsuche" and Return search
// (the dialog stays), the hit is clicked, OK takes it into the title with quantity 1; an article given a quantity
// is taken as it is, the picked row then no more than any other.
TEST_F(GridArticleTest, AnArticlePickedAfterAFullTextSearchIsTakenWithOk)
{
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    CzanKatalog::Close();
    CLVCatalogue catalogue;
    SetLvOutside(&catalogue);
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("fulltext"));
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 2);
    const CString taken = u"SELECT POS_Producer, POS_ItemNo FROM Position WHERE POS_ItemNo = 'V1' AND POS_Quantity = 1";
    EXPECT_EQ(Row(taken), u"<no row>");
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CKatSearch*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        testgui::Activate(dlg);
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(9006)));
        testgui::Type(u"kugelhahn");
        testgui::PressKey(VK_RETURN);
        EXPECT_TRUE(dlg->IsWindowVisible()) << "Return in the full-text field ended the search";
        EXPECT_EQ(dlg->RowCount(), 1);
        // The hit clicked: its row current, the grid with the keyboard.
        dlg->Grid().SetCurrentRow(0, TRUE);
        EXPECT_TRUE(testgui::Focus(&dlg->Grid()));
        testgui::Shot(dlg, "grid_article_fulltext");
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDOK)->m_hWnd));
        return IDCANCEL; // OK has ended the dialog
    };
    Grid().SetCurrentCell(0, Column(u"POS_Description"));
    Command(ID_GRID_SEARCH_MASTER);
    EXPECT_EQ(player.runs, 1);
    EXPECT_EQ(Row(taken), u"ROHR|V1");
}

// A price written back into the catalogue (as the bidder list writes a bidder's prices) is the article's price
// per piece, stored per its price unit, kept in the data set's file; an article the catalogue lacks takes none.
TEST_F(GridArticleTest, APriceWrittenBackIsTheArticlesPriceAlsoAfterReadingTheFileAgain)
{
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    CzanKatalog::Close();
    CLVCatalogue catalogue;
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("pricemat"));
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    EXPECT_EQ(catalogue.UpdateItemPrice(u"rohr", u"R21", 12.34), 1) << "priced per 100";
    EXPECT_EQ(catalogue.UpdateItemPrice(u"ROHR", u"F10", 2.5), 1);
    EXPECT_EQ(catalogue.UpdateItemPrice(u"ROHR", u"NOPE", 1.0), 0);
    EXPECT_EQ(catalogue.UpdateItemPrice(u"XXXX", u"R20", 1.0), 0);
    EXPECT_EQ(catalogue.SaveItemPrices(), 1);
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    CItemWork item;
    ASSERT_EQ(catalogue.GetArticle(item, u"ROHR", u"R21"), 1);
    EXPECT_NEAR(item.EP, 12.34, 1e-6);
    ASSERT_EQ(catalogue.GetArticle(item, u"ROHR", u"F10"), 1);
    EXPECT_DOUBLE_EQ(item.EP, 2.5);
    ASSERT_EQ(catalogue.GetArticle(item, u"ROHR", u"R20"), 1);
    EXPECT_DOUBLE_EQ(item.EP, 7.5) << "the others keep theirs";
}

} // namespace
