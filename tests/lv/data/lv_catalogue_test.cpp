// Catalogue prices and packing units of positions (against a catalogue of the test's own), the project data taken
// over from the project interface, and the plain table and item list exports.
#include <map>
#include <string>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestCatalogue.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "exchange/model/ZanExchangeParams.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"

namespace {

// Each test gets its own cat.zlv with one Los, one trade, two titles, no positions and one
// tenderer. The titles are the Structure rows 3 and 4 that the tests address, and the test
// catalogue stands in as the outside services while the test runs.
class LvCatalogueTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 2;
        spec.positionsPerTitle = 0;
        spec.tenderers = 1;
        ASSERT_TRUE(LvFixtureCreate(PathOf("cat.zlv"), spec));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        // OpenWorkspace returns 1 when the workspace opened; every later call goes through m_pm's
        // database.
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("cat.zlv")));
        // From here the persistence manager's catalogue calls reach m_catalogue, whose articles
        // each test sets up itself.
        m_previous = SetLvOutside(&m_catalogue);
    }
    void TearDown() override
    {
        // The outside services are cleared before the manager is destroyed, and the base TearDown
        // runs last.
        SetLvOutside(nullptr);
        m_pm.reset();
        LvTest::TearDown();
    }
    void Exec(const CString& sql) { m_pm->GetDatabase()->Execute(sql, dbFailOnError); }
    // Row gives one record's fields joined by "|", and Column gives one field of every row joined
    // by ",", as the expected strings below show.
    CString Row(const CString& sql) { return LvTestRow(*m_pm->GetDatabase(), sql); }
    CString Column(const CString& sql) { return LvTestColumn(*m_pm->GetDatabase(), sql); }
    // Positions: id, title, kind, producer, item number, quantity, unit, unit price, total, text.
    void Positions(std::initializer_list<const char16_t*> rows)
    {
        // Each row is a VALUES tuple in the column order of the INSERT.
        for (const char16_t* row : rows)
            Exec(CString(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Action, POS_Producer, POS_ItemNo, "
                         u"POS_Quantity, POS_Unit, POS_EP, POS_GP, POS_Description, POS_OverPosition_ID) VALUES ") +
                 row);
        // Tenderer 1 gets an offer for every position in the table at twice its unit price and
        // total, so calling Positions twice in a test would add a second offer to the earlier
        // positions.
        Exec(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Quantity, OF_EP, OF_GP) SELECT 1, POS_ID, POS_Quantity, "
             u"POS_EP * 2, POS_GP * 2 FROM Position");
    }

    // Articles are keyed "producer/item number", the pair a position carries in POS_Producer and
    // POS_ItemNo.
    CLvTestCatalogue m_catalogue;
    CLvOutsideServices* m_previous = nullptr;
    std::unique_ptr<CLVPersistanceManager> m_pm;
};

// Positions 1 and 2 have articles. Position 3's article is missing, position 4 has kind 'M', and
// position 5 has no producer. Only 1 and 2 are priced, 3 is marked as an error, and 4 and 5 are
// left as they were.
TEST_F(LvCatalogueTest, CataloguePricesMarkAPositionWhoseArticleIsMissingAndNeverZeroIt)
{
    Positions({u"(1, 3, 1, '', 'H', 'A1', 1, 'St', 5, 5, '0123456789', 0)",
               u"(2, 3, 2, '', 'H', 'A2', 1, 'St', 5, 5, '" + CString(u'x', 250) + u"', 0)",
               u"(3, 3, 3, '', 'H', 'GONE', 1, 'St', 7, 7, 'Alt', 0)",
               u"(4, 3, 4, 'M', 'H', 'A1', 1, 'St', 9, 9, 'Montage', 0)",
               u"(5, 3, 5, '', '', 'A1', 1, 'St', 9, 9, 'Ohne Hersteller', 0)"});
    // By its use here, LvTestArticle takes a short text, a long text, a list price, a price and a
    // packing unit.
    m_catalogue.articles[u"H/A1"] = LvTestArticle(CString(u's', 12), CString(u'l', 300), 20, 15, 1);
    m_catalogue.articles[u"H/A2"] = LvTestArticle(CString(u's', 12), CString(u'l', 300), 30, 25, 1);
    // The one missing article (position 3) gives one prompt, answered OK; any other prompt would
    // show in Unexpected().
    m_prompts->Answer(IDOK, u"1 Artikel wurden im Katalog nicht gefunden");
    ASSERT_EQ(1, m_pm->UpdateCataloguePrices());
    EXPECT_EQ(CString(u"ssssssssssss|20|15|K1"),
              Row(u"SELECT POS_Description, POS_ListEP, POS_EP, POS_CalcType FROM Position WHERE POS_ID = 1"))
        << "the short text is closer to a text of 10";
    // Position 2's old text of 250 characters is closer to the long text (300) than to the short
    // one (12), so it takes the long text.
    EXPECT_EQ(CString(u'l', 300), Row(u"SELECT POS_Description FROM Position WHERE POS_ID = 2"));
    EXPECT_EQ(CString(u"Alt|7|7|True"),
              Row(u"SELECT POS_Description, POS_EP, POS_GP, POS_Error FROM Position WHERE POS_ID = 3"));
    EXPECT_EQ(CString(u"Montage|9"), Row(u"SELECT POS_Description, POS_EP FROM Position WHERE POS_ID = 4"));
    EXPECT_EQ(CString(u"Ohne Hersteller|9"), Row(u"SELECT POS_Description, POS_EP FROM Position WHERE POS_ID = 5"));
    EXPECT_TRUE(m_prompts->Unexpected().empty()) << Messages();
    // The positions priced from the catalogue are offered; the missing article is marked on its title and the nodes
    // above it (the tree's marks), and on its row and its title's in the output view's sums.
    EXPECT_EQ(CString(u"True,True,False,False,False"), Column(u"SELECT POS_Offered FROM Position ORDER BY POS_ID"));
    // Structure rows 1 to 4 are the Los, the trade and titles 3 and 4: the error on title 3 is
    // carried up to the trade and the Los, and title 4 stays clear.
    EXPECT_EQ(CString(u"True,True,True,False"), Column(u"SELECT ST_Error FROM Structure ORDER BY ST_ID"));
    // Returns one character for each sum row of a node: "x" where that row is marked, "-" where it
    // is not.
    const auto marks = [this](long node) {
        CLvSumRows rows;
        EXPECT_EQ(1, m_pm->GetLvSumRows(node, rows));
        std::string text;
        for (INT_PTR i = 0; i < rows.GetSize(); ++i)
            text += rows.IsMarked(i) ? "x" : "-";
        return text;
    };
    // The fourth character is position 3, the position whose article is missing.
    EXPECT_EQ(marks(3), "x--x--") << "the title, then its positions 1 to 5";
    EXPECT_EQ(marks(2), "xx-") << "the trade, then its titles";
    EXPECT_EQ(marks(0), "-x") << "the project, then its Los";

    // The article is there again, and the position is priced anew: no mark is left.
    m_catalogue.articles[u"H/GONE"] = LvTestArticle(u"Neu", u"Neu lang", 8, 6, 1);
    // A second run prices position 3 from the new article (price 6) and takes every error mark off
    // it and off the structure above it.
    ASSERT_EQ(1, m_pm->UpdateCataloguePrices());
    EXPECT_EQ(CString(u"Neu|6|False|True"),
              Row(u"SELECT POS_Description, POS_EP, POS_Error, POS_Offered FROM Position WHERE POS_ID = 3"));
    EXPECT_EQ(CString(u"False,False,False,False"), Column(u"SELECT ST_Error FROM Structure ORDER BY ST_ID"));
    EXPECT_EQ(marks(3), "------");
    EXPECT_TRUE(m_prompts->Unexpected().empty()) << Messages();

    // Without a catalogue nothing changes, and the user is told.
    SetLvOutside(nullptr);
    Exec(u"UPDATE Position SET POS_EP = 1");
    m_prompts->Answer(IDOK, u"nicht verfügbar");
    m_prompts->Answer(IDOK, u"nicht verfügbar");
    EXPECT_EQ(0, m_pm->UpdateCataloguePrices());
    EXPECT_EQ(0, m_pm->RoundToPackingUnits());
    EXPECT_EQ(0u, m_prompts->Pending()) << Messages();
    EXPECT_EQ(CString(u"1,1,1,1,1"), Column(u"SELECT POS_EP FROM Position ORDER BY POS_ID"));
}

// Quantities become package counts, rounded up. Position 1: 10 of P5 is 2 packages, and EP 10 × 5
// = 50 keeps GP at 100. Position 2: 11 becomes 3 packages (15 pieces), so GP is 10 × 15 = 150.
// Position 7 has no article and keeps its 7.
TEST_F(LvCatalogueTest, PackingUnitsRoundUpQuantitiesOffersAndMarkEveryTitle)
{
    // Title 3 and title 4; quantities against a packing unit of 5 unless the article says otherwise.
    Positions(
        {u"(1, 3, 1, '', 'H', 'P5', 10, 'St', 10, 100, '', 0)", u"(2, 3, 2, '', 'H', 'P5', 11, 'St', 10, 110, '', 0)",
         u"(3, 3, 3, '', 'H', 'P5', 10.04, NULL, 10, 100.4, '', 0)",
         u"(4, 4, 1, '', 'H', 'P5', 10.1, 'm', 10, 101, '', 0)", u"(5, 4, 2, '', 'H', 'P5', 0, 'St', 10, 0, '', 0)",
         u"(6, 4, 3, '', 'H', 'P1', 7, 'St', 10, 70, '', 0)", u"(7, 4, 4, '', 'H', 'NONE', 7, 'St', 10, 70, '', 0)"});
    m_catalogue.articles[u"H/P5"] = LvTestArticle(u"", u"", 0, 0, 5);
    m_catalogue.articles[u"H/P1"] = LvTestArticle(u"", u"", 0, 0, 1);
    // The must-calc flags are cleared first, so the test can see which ones the rounding sets
    // again.
    Exec(u"UPDATE Structure SET ST_MustCalcSum = False");
    Exec(u"UPDATE TendererStructure SET TS_MustCalcSum = False");
    ASSERT_EQ(1, m_pm->RoundToPackingUnits());
    const CString unit = Row(u"SELECT POS_Unit FROM Position WHERE POS_ID = 1");
    // The unit is replaced by a package unit; the test checks only that it is no longer "St".
    EXPECT_FALSE(unit == u"St");
    EXPECT_EQ(CString(u"2,3,2,3,0,7,7"), Column(u"SELECT POS_Quantity FROM Position ORDER BY POS_ID"))
        << "10 and 10.04 fit in 2 packages, 11 and 10.1 need 3; a position without a unit is rounded too";
    // 110 × 15 / 11 = 150: the old total scaled from 11 pieces to the 15 that three packages hold.
    const double g2 = 110.0 * 15 / 11;
    EXPECT_NEAR(g2, std::stod(Row(u"SELECT POS_GP FROM Position WHERE POS_ID = 2").ToUtf8()), 1e-9);
    EXPECT_EQ(CString(u"100|50"), Row(u"SELECT POS_GP, POS_EP FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(CString(u"2,3,2,3,0,7,7"), Column(u"SELECT OF_Quantity FROM Offer ORDER BY OF_POS_ID"))
        << "the bidders' offers follow";
    EXPECT_EQ(CString(u"True,True"), Column(u"SELECT ST_MustCalcSum FROM Structure WHERE ST_ID IN (3, 4) ORDER BY "
                                            u"ST_ID"))
        << "every title with a changed position is marked";
    EXPECT_EQ(CString(u"True,True"), Column(u"SELECT TS_MustCalcSum FROM TendererStructure WHERE TS_ST_ID IN (3, 4) "
                                            u"ORDER BY TS_ST_ID"));
    // A position in packages already is not read again.
    ASSERT_EQ(1, m_pm->RoundToPackingUnits());
    EXPECT_EQ(CString(u"2,3,2,3,0,7,7"), Column(u"SELECT POS_Quantity FROM Position ORDER BY POS_ID"));
}

// Only the sections given change their rows. In the project data "&n" becomes CR LF, and an
// apostrophe is stored as it is.
TEST_F(LvCatalogueTest, ProjectInterfaceSectionsOverwriteTheirRowsOnly)
{
    Exec(u"UPDATE Address SET ADR_Name = 'vorher'");
    std::map<CString, std::map<CString, CString>> tree;
    tree[u"PROJEKTDATEN"] = {{u"PRNR", u"P-1"}, {u"PR", u"Neubau&nSchule O'Neill"}, {u"ORT", u"Ulm"}};
    ASSERT_EQ(1, m_pm->ImportProjectInterfaceData(tree));
    EXPECT_EQ(CString(u"P-1|Neubau\r\nSchule O'Neill|Ulm"),
              Row(u"SELECT PRJ_ProjectNo, PRJ_BuildingProject, PRJ_City FROM Project"));
    // A project data section leaves all five Address rows alone.
    EXPECT_EQ(CString(u"vorher,vorher,vorher,vorher,vorher"), Column(u"SELECT ADR_Name FROM Address ORDER BY ADR_ID"));

    tree.clear();
    // The name is stored as plain text, quote and all, and the Position table is still there
    // afterwards. A section with an unknown name is skipped, and the call still returns 1.
    tree[u"FIRMENADRESSE"] = {{u"NAME", u"Firma'; DROP TABLE Position --"}, {u"SUCH", u"FIRMA"}};
    tree[u"UNBEKANNT"] = {{u"NAME", u"x"}};
    ASSERT_EQ(1, m_pm->ImportProjectInterfaceData(tree));
    EXPECT_EQ(CString(u"Firma'; DROP TABLE Position --|FIRMA"),
              Row(u"SELECT ADR_Name, ADR_SearchTerm FROM Address WHERE ADR_ID = 'AN'"));
    // Only the address 'AN' is written; the other four keep "vorher".
    EXPECT_EQ(CString(u"4"), Row(u"SELECT COUNT(*) FROM Address WHERE ADR_Name = 'vorher'"));
}

TEST_F(LvCatalogueTest, PlainTableAndItemList)
{
    CzanExchangeParams params(0, 0);
    CzanExchangePlainData table;
    ASSERT_EQ(1, m_pm->ExportPositionList(&params, table));
    // With no positions, the table has only its header row of 14 columns.
    ASSERT_EQ(1, table.Rows.GetSize()) << "an LV without positions gives the header row";
    EXPECT_EQ(14, table.Rows[0].GetSize());
    CLvStructure root;
    ASSERT_EQ(1, m_pm->ExportOrderList(root));
    ASSERT_EQ(1, root.Children.GetSize()) << "the order list has its title also when it is empty";
    EXPECT_EQ(CString(u"Bestellungsliste"), root.Children[0].Name);
    EXPECT_EQ(0, root.Children[0].Items.GetSize());

    // A title right under the project, and texts with CR LF.
    Exec(u"INSERT INTO Structure (ST_ID, ST_Parent, ST_Type, ST_Name, ST_Order) VALUES (9, 0, 'T', 'Oben', 5)");
    Positions({u"(1, 3, 1, '', 'H', 'A1', 2, 'St', 10.005, 20.01, '', 0)",
               u"(2, 9, 1, '', 'H', 'A1', 3, 'St', 10.005, 30, '', 0)",
               u"(3, 9, 2, '', 'H', 'A1', 1, 'm', 10.005, 10, '', 0)"});
    {
        // Every position's text becomes two lines joined by CR LF; the export below turns this
        // into a single LF.
        CDaoRecordset rs(m_pm->GetDatabase());
        rs.Open(dbOpenDynaset, u"SELECT POS_Description FROM Position", 0);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            rs.SetFieldValue(u"POS_Description", COleVariant(CString(u"Zeile 1\r\nZeile 2")));
            rs.Update();
        }
        rs.Close();
    }
    params.Values[VAL_WITH_PRICES] = 1;
    // With prices the table has two more columns (16), and header 14 reads "EP/EUR".
    ASSERT_EQ(1, m_pm->ExportPositionList(&params, table));
    ASSERT_EQ(4, table.Rows.GetSize());
    ASSERT_EQ(16, table.Rows[0].GetSize());
    EXPECT_EQ(CString(u"EP/EUR"), LvVarText(table.Rows[0][14]));
    const CzanRowData& top = table.Rows[1]; // no Los: comes first
    EXPECT_TRUE(LvVarIsNull(top[0]));
    EXPECT_EQ(CString(u""), LvVarText(top[1]));
    EXPECT_EQ(CString(u"Oben"), LvVarText(top[5]));
    EXPECT_EQ(CString(u"Zeile 1\nZeile 2"), LvVarText(top[12]));
    // The unit price of 10.005 comes out in cents, as 10.01.
    EXPECT_DOUBLE_EQ(10.01, LvVarDouble(top[14]));

    ASSERT_EQ(1, m_pm->ExportOrderList(root));
    ASSERT_EQ(1, root.Children.GetSize());
    EXPECT_EQ(3, root.Children[0].Level);
    EXPECT_EQ(1, root.Children[0].Order);
    double ordered = 0;
    for (INT_PTR i = 0; i < root.Children[0].Items.GetSize(); ++i)
        ordered += root.Children[0].Items[i].Quantity;
    // The order list sums the quantities 2 + 3 + 1 = 6 over all three positions.
    EXPECT_DOUBLE_EQ(6.0, ordered);

    CArray<CItemExchange> items;
    // With merging, the two positions in "St" (2 + 3) become one item and the position in "m" (1)
    // stays apart. The sum minus that 1 is 5.
    ASSERT_EQ(1, m_pm->ExportItemList(items, 1));
    ASSERT_EQ(2, items.GetSize()) << "same article, price and unit merge; another unit stays apart";
    EXPECT_DOUBLE_EQ(5.0, items[0].Quantity + items[1].Quantity - 1.0);
    ASSERT_EQ(1, m_pm->ExportItemList(items, 0));
    EXPECT_EQ(3, items.GetSize());
}

// The item list merges every position into the first earlier item that is the same item, wherever it stands in
// the list: prices equal to the cent merge, and any other compared field keeps items apart.
TEST_F(LvCatalogueTest, ItemListMergesEqualItemsWhereverTheyStand)
{
    // Rows: id, title, order, kind, producer, item number, quantity, unit, EP, GP, text, over-position.
    Positions({u"(1, 3, 1, '', 'H', 'A1', 1, 'St', 10.004, 0, 'Rohr', 0)",
               u"(2, 3, 2, '', 'H', 'A1', 2, 'm', 10.004, 0, 'Rohr', 0)",     // another unit
               u"(3, 3, 3, '', 'H', 'A1', 4, 'St', 10.001, 0, 'Rohr', 0)",    // same cent: merges into 1
               u"(4, 3, 4, 'A', 'H', 'A1', 8, 'St', 10.004, 0, 'Rohr', 0)",   // another kind
               u"(5, 3, 5, '', 'H', 'A1', 16, 'St', 10.004, 0, 'Rohr2', 0)",  // another text
               u"(6, 3, 6, '', 'H', 'A1', 32, 'm', 10.0, 0, 'Rohr', 0)",      // merges into 2 past 3, 4 and 5
               u"(7, 3, 7, '', 'H', 'A1', 64, 'St', 10.02, 0, 'Rohr', 0)",    // another cent
               u"(8, 3, 8, '', 'G', 'A1', 128, 'St', 10.004, 0, 'Rohr', 0)",  // another producer
               u"(9, 3, 9, 'X', 'H', 'A1', 256, 'St', 10.004, 0, 'Rohr', 0)", // a text position is no item
               u"(10, 3, 10, '', 'H', 'A1', 512, 'St', 10.0, 0, 'Rohr', 0)"}); // merges into 1
    // Merged as expected: 1 + 4 + 512 = 517 (10.004, 10.001 and 10.0 are all 10.00 to the cent)
    // and 2 + 32 = 34. Items 4, 5, 7 and 8 each stay alone, and text position 9 is no item.
    CArray<CItemExchange> items;
    ASSERT_EQ(1, m_pm->ExportItemList(items, 1));
    std::map<std::string, double> quantities;
    std::vector<double> order;
    for (const CItemExchange& item : items) {
        // An item's key is producer, kind, unit, text and unit price to the cent; after merging,
        // no two items may share a key.
        const std::string key = (item.Producer + u"|" + item.Action + u"|" + item.Unit + u"|" + item.Description +
                                 CString::Formatted(u"|%.2f", item.EP))
                                    .ToUtf8();
        EXPECT_EQ(0u, quantities.count(key)) << "two items of the same kind: " << key;
        quantities[key] = item.Quantity;
        order.push_back(item.Quantity);
    }
    EXPECT_EQ((std::map<std::string, double>{{"G||St|Rohr|10.00", 128},
                                             {"H||St|Rohr|10.00", 1 + 4 + 512},
                                             {"H||m|Rohr|10.00", 2 + 32},
                                             {"H|A|St|Rohr|10.00", 8},
                                             {"H||St|Rohr2|10.00", 16},
                                             {"H||St|Rohr|10.02", 64}}),
              quantities);
    ASSERT_EQ(6u, order.size());
    EXPECT_EQ(128, order[0]) << "ordered by producer";

    ASSERT_EQ(1, m_pm->ExportItemList(items, 0));
    // Ten positions minus text position 9 leave nine items.
    EXPECT_EQ(9, items.GetSize()) << "without merging every position but the text position is an item";
}

} // namespace
