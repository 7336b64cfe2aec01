// Offer files (".asd") taken into the positions grid: their articles become new positions at the end of the
// title, sub-articles under the new position of their parent, with the numbering of the LV.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "GridListTest.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVGridIds.h"
#include "dao/CDaoRecordset.h"

namespace {

// Title "Kessel": a boiler with two pumps as sub-articles and a line the reader cannot take; title "Rohre": a
// sub-article without a parent in its own title, then an ordinary article.
const char* const kOfferFile = "ASD\t1\r\n"
                               "H\t2\tAngebot Heizung\r\n"
                               "N\tLOS\r\nL\tName\tHaus A\r\nN\tGEWERK\r\nL\tName\tHeizung\r\n"
                               "N\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                               "L\t\t1\t1\tORV\tK-100\t0\tKessel\tSt\t\r\n"
                               "L\t\t2\t2\tORV\tK-101\t0\tPumpe\tSt\tU\r\n"
                               "L\tkaputt\tnur drei\tWerte\r\n"
                               "L\t\t3\t1\tXYZ\tK-102\t1\tPumpe alternativ\tSt\tU\r\n"
                               "E\r\nE\r\n"
                               "N\tTITEL\r\nL\tName\tRohre\r\nN\tPOSITIONEN\r\n"
                               "L\t\t1\t12.5\tORV\tR-15\t0\tKupferrohr\tm\tU\r\n"
                               "L\t\t2\t3\tGTL\tV-1\t0\tVentil\tSt\t\r\n"
                               "E\r\nE\r\nE\r\nE\r\n";

class GridOfferFileTest : public GridListTest
{
protected:
    CString WriteOfferFile()
    {
        const CString path = PathOf("angebot.asd");
        std::ofstream(path.ToUtf8(), std::ios::binary) << kOfferFile;
        return path;
    }
    void Command(UINT id)
    {
        grid->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        testgui::Pump();
    }
    // Number, kind, parent (as "p" for the new parent, the id otherwise), producer, item number, quantity, unit,
    // text and offered flag of the positions after the first 14.
    CString NewPositions(const CString& parentNo = u"K-100")
    {
        const CString parent =
            Row(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = 3 AND POS_ItemNo = '" + parentNo + u"'");
        CString rows;
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_Position, POS_Action, POS_OverPosition_ID, POS_Producer, POS_ItemNo, POS_Quantity, "
                u"POS_Unit, POS_Description, POS_Offered FROM Position WHERE POS_ST_ID = 3 AND POS_Order > 14 "
                u"ORDER BY POS_Order",
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (short i = 0; i < rs.GetFieldCount(); ++i) {
                CString value = LvTestText(rs.GetFieldValue(i));
                if (i == 2 && value == parent)
                    value = u"p";
                rows += (i ? u"|" : u"") + value;
            }
            rows += u"\n";
        }
        return rows;
    }
};

TEST_F(GridOfferFileTest, ArticlesOfTheFileBecomePositionsAtTheEndWithTheirGrouping)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    ASSERT_EQ(Grid().GetRowCount(), 14);
    Grid().SetCurrentCell(2, 1);
    m_prompts->AnswerPath(WriteOfferFile());
    Command(ID_GRID_IMPORT_ASD);

    EXPECT_EQ(Grid().GetRowCount(), 19);
    // Renumbering is on in this LV: the main positions go on from the last number, sub-positions have none; the
    // sub-article of the second title has no parent there and becomes an ordinary position.
    EXPECT_EQ(NewPositions(), u"12||-1|ORV|K-100|1|St|Kessel|True\n"
                              u"|U|p|ORV|K-101|2|St|Pumpe|True\n"
                              u"|U|p|XYZ|K-102|1|St|Pumpe alternativ|True\n"
                              u"13||0|ORV|R-15|12.5|m|Kupferrohr|True\n"
                              u"14||0|GTL|V-1|3|St|Ventil|True\n");
    EXPECT_EQ(pm->GetThbShort(), u"GTL") << "the producer of the last article is the current one";
    EXPECT_EQ(Cell(15, u"POS_Description").Left(5), u"Pumpe") << "the grid shows the new rows";
    EXPECT_EQ(Col(u"SELECT POS_Position FROM Position WHERE POS_ST_ID = 3 AND POS_Order <= 14 ORDER BY POS_Order"), u"1,2,,,3,4,5,6,7,8,9,,10,11") << "the positions before keep their numbers";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(GridOfferFileTest, NothingIsTakenFromACancelledDialogABadFileOrIntoALockedLv)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    const CString before = Col(u"SELECT POS_ID FROM Position ORDER BY POS_ID");

    m_prompts->AnswerPath(CString());
    Command(ID_GRID_IMPORT_ASD);

    const CString notAsd = PathOf("kein.asd");
    std::ofstream(notAsd.ToUtf8()) << "Das ist keine Angebotsdatei\r\n";
    m_prompts->AnswerPath(notAsd);
    m_prompts->Answer(IDOK, u"konnte nicht geöffnet werden");
    Command(ID_GRID_IMPORT_ASD);

    pm->UpdateProjectFlags(1);
    Command(ID_GRID_IMPORT_ASD); // no dialog while the LV is locked
    EXPECT_EQ(Col(u"SELECT POS_ID FROM Position ORDER BY POS_ID"), before);
    EXPECT_EQ(Grid().GetRowCount(), 14);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// In the wholesaler's edition, articles of manufacturers the catalogue does not list are the wholesaler's own.
class TwoManufacturers : public CLvOutsideServices
{
public:
    std::vector<CLvManufacturer> GetManufacturers() override { return {{u"Orvantis", u"ORV"}, {u"Xelbrand", u"XYZ"}}; }
};

TEST_F(GridOfferFileTest, UnknownManufacturersBecomeTheWholesalersOwnInItsEdition)
{
    SetEdition(u"KesmarLV");
    TwoManufacturers catalogue;
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    m_prompts->AnswerPath(WriteOfferFile());
    Command(ID_GRID_IMPORT_ASD);
    SetLvOutside(previous);
    EXPECT_EQ(Col(u"SELECT POS_Producer FROM Position WHERE POS_ST_ID = 3 AND POS_Order > 14 ORDER BY POS_Order"),
              u"ORV,ORV,XYZ,ORV,SDRL");
    EXPECT_EQ(pm->GetThbShort(), u"SDRL");
}

// With a catalogue the user chooses the file's articles in its dialog: only those are taken, and a sub-article
// whose parent was left out becomes an ordinary position; a cancelled choice takes nothing.
class ChoosingCatalogue : public CLvOutsideServices
{
public:
    int ChooseOfferArticles(std::vector<CItemWork>& out, const CString& path, const CString&) override
    {
        seen = path;
        if (cancel)
            return 0;
        auto article = [](const char16_t* number, LONG over, const char16_t* action) {
            CItemWork a;
            a.Producer = u"ORV";
            a.ItemNo = number;
            a.Description = CString(u"Artikel ") + number;
            a.Quantity = 1;
            a.Unit = u"St";
            a.OverPositionId = over;
            a.Action = action;
            return a;
        };
        // The file's boiler left out: its pump has no parent; a second boiler keeps its pump.
        out = {article(u"K-101", 1, u"U"), article(u"K-200", -1, u""), article(u"K-201", 1, u"U")};
        return 3;
    }
    CString seen;
    bool cancel = false;
};

TEST_F(GridOfferFileTest, WithACatalogueOnlyTheChosenArticlesAreTaken)
{
    ChoosingCatalogue catalogue;
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    const CString path = WriteOfferFile();
    catalogue.cancel = true;
    m_prompts->AnswerPath(path);
    Command(ID_GRID_IMPORT_ASD);
    EXPECT_EQ(Grid().GetRowCount(), 14) << "a cancelled choice takes nothing";
    catalogue.cancel = false;
    m_prompts->AnswerPath(path);
    Command(ID_GRID_IMPORT_ASD);
    SetLvOutside(previous);
    EXPECT_EQ(catalogue.seen, path);
    EXPECT_EQ(Grid().GetRowCount(), 17);
    EXPECT_EQ(NewPositions(u"K-200"), CString(u"12||0|ORV|K-101|1|St|Artikel K-101|True\n") +
                                  u"13||-1|ORV|K-200|1|St|Artikel K-200|True\n" +
                                  u"|U|p|ORV|K-201|1|St|Artikel K-201|True\n");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

} // namespace
