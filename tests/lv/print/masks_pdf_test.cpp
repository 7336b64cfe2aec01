// Every shipped mask that prints an LV, printed with lvtool into a PDF from a priced LV with three bidders and read
// back with pdftotext: on every line with a quantity, a unit price and a total the three agree, no two words of a
// line are drawn over each other, nothing is carried over after the last sum, a text position prints its whole
// text, and the lists of positions and of assembly times have the positions they should.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "PrintedText.h"
#include "TestHome.h"
#include "afx/AfxCp1252.h"
#include "afx/AfxGermanNumber.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "hollix/print/PrintMask.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

#ifdef LVTOOL_PROGRAM

namespace masks_pdf_test {

using printedtext::Lines;

// The LV printed: two titles of three rounds of the generator's position kinds, three bidders (one with a long
// name), list prices apart from the unit prices, quantities with decimals and text positions of four lines.
const char16_t* const kBidderName = u"Reinigung Nordstadt Gebäudedienste GmbH & Co. KG";
const char* const kTextLines[] = {"Hinweis zur Ausführung Zeile eins", "die Arbeiten erfolgen abschnittsweise",
                                  "nach Absprache mit der Bauleitung", "Ende des Hinweistextes"};

// The masks that print the LV (the address and article lists print the address book's and the catalogue's lists).
const char* const kLvMasks[] = {"Angebot",       "Angebot ohne Rabatte", "Bestellliste",
                                "DIN 276",       "Leistungsverzeichnis", "Materialliste",
                                "Montagezeiten", "Positionsliste",       "Preisspiegel"};

double German(const std::string& text)
{
    double v = 0;
    EXPECT_TRUE(AfxParseGermanNumber(CString::FromUtf8(text), v)) << text;
    return v;
}

struct Word
{
    double x0, y0, x1, y1;
    std::string text;
};

// The words of each page of `pdftotext -bbox`.
std::vector<std::vector<Word>> PageWords(const std::string& html)
{
    std::vector<std::vector<Word>> pages;
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::size_t at = 0;
    for (;;) {
        const std::size_t page = html.find("<page ", at);
        if (page == std::string::npos)
            break;
        std::size_t end = html.find("</page>", page);
        if (end == std::string::npos)
            end = html.size();
        pages.emplace_back();
        const std::string body = html.substr(page, end - page);
        for (std::sregex_iterator it(body.begin(), body.end(), word), last; it != last; ++it)
            pages.back().push_back(
                {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
        at = end;
    }
    return pages;
}

// The PDF of a mask, as `pdftotext -layout` text and as the words of each page with their boxes.
struct Printed
{
    std::string text;
    std::vector<std::vector<Word>> pages;
};

// An LV printed with a mask through lvtool (every section the options have switched on) into the PDF named.
Printed PrintMask(const std::string& tool, const CString& lv, const std::string& mask, const std::string& pdf)
{
    Printed printed;
    std::string out;
    const std::string options =
        " --option MitDeckblatt=1 --option MitJurVortext=1 --option MitVorNachtext=1 --option NurKurztext=0"
        " --option MitMittelBieter=1 --option MitIdealBieter=1 --option AccMTimes=1 --option ForceRecalcOnPrint=1";
    EXPECT_EQ(testsupport::RunCommand(tool + " print '" + lv.ToUtf8() + "' --mask '" + mask + "' --pdf '" + pdf + "'" +
                                          options + " 2>&1",
                                      out),
              0)
        << mask << ": " << out;
    EXPECT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", printed.text), 0) << mask;
    std::string html;
    EXPECT_EQ(testsupport::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null", html), 0) << mask;
    printed.pages = PageWords(html);
    return printed;
}

// lvtool as the tests run it: the one built beside them, or another build that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvToolUnderTest()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other ? other : LVTOOL_PROGRAM;
}

class MasksPdfTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
        m_tool = LvToolUnderTest();
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 2;
        spec.positionsPerTitle = 42;
        spec.tenderers = 3;
        m_lv = PathOf("priced.zlv");
        ASSERT_TRUE(LvFixtureCreate(m_lv, spec));
        const std::string text =
            std::string(kTextLines[0]) + "\r\n" + kTextLines[1] + "\r\n" + kTextLines[2] + "\r\n" + kTextLines[3];
        const CString setText =
            u"UPDATE Position SET POS_Description = '" + CString::FromUtf8(text) + u"' WHERE POS_Action = 'X'";
        const CString setName =
            CString(u"UPDATE Tenderer SET TD_Name = '") + kBidderName + u"' WHERE TD_Name = 'Bieter B GmbH'";
        // Bidders' offers as bidders send them: unit prices in cents, totals of those times the quantity.
        ExecuteOn(m_lv, {u"UPDATE Position SET POS_Quantity = POS_Quantity + 0.5 WHERE POS_Quantity > 1",
                         u"UPDATE Position SET POS_ListEP = Round(POS_EP * 1.25 + 0.37, 2)",
                         u"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET "
                         u"Offer.OF_Quantity = Position.POS_Quantity",
                         u"UPDATE Offer SET OF_EP = Round(OF_EP, 2)",
                         u"UPDATE Offer SET OF_GP = Round(OF_EP * OF_Quantity, 2)",
                         u"UPDATE Project SET PRJ_Name = 'Schule Nord', PRJ_PreText = 'Vorbemerkung', "
                         u"PRJ_PostText = 'Schlussbemerkung', PRJ_Contract = 'Vertragstext'",
                         setText.GetString(), setName.GetString()});
        // A bidder offers a position with sub-positions once, at the sum of his sub-positions; the LV's own
        // totals are those of its calculation, saved.
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(m_lv));
        CDaoDatabase& db = *pm.GetDatabase();
        pm.CalcPriceComparison(1, 1);
        std::vector<long> parents;
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot, u"SELECT POS_ID FROM Position WHERE POS_OverPosition_ID = -1", dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                parents.push_back(LvVarLong(rs.GetFieldValue(u"POS_ID")));
        }
        ASSERT_FALSE(parents.empty());
        for (long parent : parents) {
            for (int bidder = 1; bidder <= 3; ++bidder) {
                double sum = 0;
                {
                    CDaoRecordset rs(&db);
                    rs.Open(dbOpenSnapshot,
                            CString::Formatted(u"SELECT SUM(OF_GP) AS total FROM Offer INNER JOIN Position ON "
                                               u"Offer.OF_POS_ID = Position.POS_ID WHERE "
                                               u"Position.POS_OverPosition_ID = %ld AND Offer.OF_TD_ID = %d",
                                               parent, bidder),
                            dbForwardOnly);
                    ASSERT_FALSE(rs.IsEOF());
                    sum = RoundMoney(LvVarDouble(rs.GetFieldValue(u"total")));
                }
                db.Execute(CString::Formatted(u"UPDATE Offer SET OF_Quantity = 1, OF_EP = %.2f, OF_GP = %.2f WHERE "
                                              u"OF_POS_ID = %ld AND OF_TD_ID = %d",
                                              sum, sum, parent, bidder),
                           dbFailOnError);
            }
        }
        pm.CalcStructureSums(TRUE);
        ASSERT_EQ(1, pm.SaveWorkspace(m_lv));
    }

    Printed Print(const CString& lv, const std::string& mask, const std::string& name)
    {
        return PrintMask(m_tool, lv, mask, PathOf((name + ".pdf").c_str()).ToUtf8());
    }

    std::string m_tool;
    CString m_lv;
};

// Lines with a quantity, a unit, a unit price and a total: the total is the unit price times the quantity (of a
// surcharge, that share in per cent of its base). Returns how many lines were checked.
int CheckPricedLines(const std::string& mask, const std::string& text)
{
    static const std::regex priced(
        R"((^|\s)(\d{1,3}(?:\.\d{3})*,\d{2,3})\s+([^\s\d]\S{0,5})\s+(\d{1,3}(?:\.\d{3})*,\d{2})\s+)"
        R"((\d{1,3}(?:\.\d{3})*,\d{2})(\s|$))");
    int checked = 0;
    for (const std::string& line : Lines(text)) {
        for (std::sregex_iterator it(line.begin(), line.end(), priced), last; it != last; ++it) {
            const double quantity = German((*it)[2]);
            const double unitPrice = German((*it)[4]);
            const double total = German((*it)[5]);
            // The total is the product rounded to the cent (a tie may go either way in binary).
            const double plain = quantity * unitPrice;
            const double share = quantity * unitPrice / 100.0;
            EXPECT_TRUE(std::fabs(plain - total) <= 0.005 + 1e-9 || std::fabs(share - total) <= 0.005 + 1e-9)
                << mask << ": " << (*it)[2] << " x " << (*it)[4] << " is not " << (*it)[5] << " in\n"
                << line;
            ++checked;
        }
    }
    return checked;
}

// No two words of one line overlap (a text drawn across the next column overlaps that column's text).
void CheckNoOverlaps(const std::string& mask, const std::vector<std::vector<Word>>& pages)
{
    int reported = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::vector<Word>& words = pages[p];
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (std::size_t k = i + 1; k < words.size(); ++k) {
                const Word& a = words[i];
                const Word& b = words[k];
                const double high = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                if (high < 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0))
                    continue; // not on one line
                const double wide = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                if (wide > 0.3 && reported++ < 5)
                    ADD_FAILURE() << mask << ", page " << p + 1 << ": '" << a.text << "' and '" << b.text
                                  << "' are drawn over each other";
            }
        }
    }
}

TEST_F(MasksPdfTest, EveryMaskPrintsConsistentPricesCleanLinesWholeTextsAndNoCarryOverAfterTheLastSum)
{
    std::map<std::string, Printed> printed;
    for (const char* mask : kLvMasks) {
        printed[mask] = Print(m_lv, mask, mask);
        const Printed& p = printed[mask];
        ASSERT_FALSE(p.pages.empty()) << mask;
        CheckNoOverlaps(mask, p.pages);
        const int checked = CheckPricedLines(mask, p.text);
        const std::string name = mask;
        if (name == "Angebot" || name == "Angebot ohne Rabatte" || name == "Preisspiegel" || name == "Positionsliste") {
            EXPECT_GT(checked, 40) << mask << " has its priced lines:\n" << p.text.substr(0, 3000);
        }
    }

    // The offers and the LV: nothing is carried over after the last sum (the foot of the last sheet of positions),
    // while a title that runs over a sheet carries its sum over; a text position prints all of its lines.
    for (const char* mask : {"Angebot", "Angebot ohne Rabatte", "Leistungsverzeichnis"}) {
        const std::string& text = printed[mask].text;
        const std::size_t summary = text.find("Zusammenstellung Schule Nord");
        ASSERT_NE(summary, std::string::npos) << mask;
        const std::string positions = text.substr(0, summary);
        const std::size_t lastSum = positions.rfind("Summe ");
        ASSERT_NE(lastSum, std::string::npos) << mask;
        EXPECT_EQ(positions.find("Übertrag", lastSum), std::string::npos)
            << mask << ": a carry-over after the last sum:\n"
            << positions.substr(lastSum);
        EXPECT_NE(positions.find("Übertrag"), std::string::npos) << mask << " carries a title over a sheet";
        for (const char* line : kTextLines)
            EXPECT_NE(positions.find(line), std::string::npos) << mask << " lacks the text line '" << line << "'";
    }
    // The LV leaves blanks for the prices of positions, not of text positions.
    for (const std::string& line : Lines(printed["Leistungsverzeichnis"].text)) {
        bool textLine = false;
        for (const char* part : kTextLines)
            textLine = textLine || line.find(part) != std::string::npos;
        if (textLine) {
            EXPECT_EQ(line.find("___"), std::string::npos) << "price blanks beside a text position:\n" << line;
        }
    }
    EXPECT_NE(printed["Leistungsverzeichnis"].text.find("_________"), std::string::npos);

    // The comparison: the middle and the ideal bidder, and the long name as far as its column goes.
    const std::string& comparison = printed["Preisspiegel"].text;
    EXPECT_NE(comparison.find("Mittelbieter"), std::string::npos);
    EXPECT_NE(comparison.find("Idealbieter"), std::string::npos);
    const std::size_t summary = comparison.find("Zusammenstellung der Angebote");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(comparison.find("Reinigung Nordstadt", summary), std::string::npos) << comparison.substr(summary);
}

// The three lists of positions of one title of five: a valve that takes half an hour (4 pieces), a pipe in two
// positions of the same article (3 m and 2 m) and two positions without an article number, neither with a time.
// The assembly times and the material list have every position, the position list only the valve; the pipe is one
// row of 5 m, the two positions without an article number stay two rows (no sum of their hours and lump sums).
class AccListPdfTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
        LvFixtureSpec spec;
        spec.lose = spec.tradesPerLos = spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 1;
        spec.tenderers = 0;
        spec.additionals = 0;
        m_lv = PathOf("liste.zlv");
        ASSERT_TRUE(LvFixtureCreate(m_lv, spec));
        // Producer, article, text, unit, quantity, hours per unit, unit price, total of positions 1 to 5.
        const char16_t* const rows[] = {u"'TW', 'RV-100', 'Heizkörperventil', 'Stk', 4, 0.5, 20, 80",
                                        u"'TW', 'RO-22', 'Kupferrohr 22 mm', 'm', 3, 0, 10, 30",
                                        u"'TW', 'RO-22', 'Kupferrohr 22 mm', 'm', 2, 0, 10, 20",
                                        u"NULL, NULL, 'Stemmarbeiten', 'h', 1, 0, 50, 50",
                                        u"NULL, NULL, 'Entsorgung Altmaterial', 'psch', 1, 0, 120, 120"};
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"DELETE FROM Dependency", dbFailOnError);
        db.Execute(u"DELETE FROM Position", dbFailOnError);
        for (int id = 1; id <= 5; ++id)
            db.Execute(CString::Formatted(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Position, "
                                          u"POS_OverPosition_ID, POS_Offered, POS_Producer, POS_ItemNo, "
                                          u"POS_Description, POS_Unit, POS_Quantity, POS_Time, POS_EP, POS_GP) "
                                          u"SELECT %d, ST_ID, %d, '%d', 0, True, %s FROM Structure WHERE ST_Type = 'T'",
                                          id, id, id, rows[id - 1]),
                       dbFailOnError);
        db.Close();
    }
    // The lines of the list's pages that name a position, by the text they name.
    std::vector<std::string> Rows(const std::string& mask)
    {
        const Printed printed = PrintMask(LvToolUnderTest(), m_lv, mask, PathOf((mask + ".pdf").c_str()).ToUtf8());
        std::vector<std::string> rows;
        for (const std::string& line : Lines(printed.text))
            for (const char* text : {"Heizkörperventil", "Kupferrohr", "Stemmarbeiten", "Entsorgung"})
                if (line.find(text) != std::string::npos)
                    rows.push_back(line);
        m_text = printed.text;
        return rows;
    }
    static bool Has(const std::vector<std::string>& rows, const std::string& pattern)
    {
        for (const std::string& row : rows)
            if (std::regex_search(row, std::regex(pattern)))
                return true;
        return false;
    }
    CString m_lv;
    std::string m_text;
};

TEST_F(AccListPdfTest, TheAssemblyTimesAndTheMaterialListHaveEveryPositionThePositionListThoseThatTakeTime)
{
    for (const char* mask : {"Montagezeiten", "Materialliste"}) {
        const std::vector<std::string> rows = Rows(mask);
        EXPECT_EQ(rows.size(), 4u) << mask << ":\n" << m_text;
        EXPECT_TRUE(Has(rows, "RV-100 +Heizkörperventil +4,00 +Stk")) << mask << ":\n" << m_text;
        EXPECT_TRUE(Has(rows, "RO-22 +Kupferrohr 22 mm +5,00 +m")) << mask << ":\n" << m_text;
        EXPECT_TRUE(Has(rows, "Stemmarbeiten +1,00 +h")) << mask << ":\n" << m_text;
        EXPECT_TRUE(Has(rows, "Entsorgung Altmaterial +1,00 +psch")) << mask << ":\n" << m_text;
    }
    // The assembly times: the valve's half hour for each of its 4 pieces, in all 2 hours.
    Rows("Montagezeiten");
    EXPECT_TRUE(std::regex_search(m_text, std::regex("Heizkörperventil +4,00 +Stk +0,50 +2,00"))) << m_text;
    EXPECT_TRUE(std::regex_search(m_text, std::regex("Montagezeit gesamt +2,00 Std\\."))) << m_text;

    const std::vector<std::string> positions = Rows("Positionsliste");
    ASSERT_EQ(positions.size(), 1u) << m_text;
    EXPECT_TRUE(Has(positions, "RV-100 +Heizkörperventil +4,00 +Stk +20,00 +80,00")) << m_text;
}

// The pictures of a PDF as `pdfimages -list` lists them: the page and the size drawn in mm.
struct PdfPicture
{
    int page = 0;
    double widthMm = 0, heightMm = 0;
};

std::vector<PdfPicture> PdfPictures(const std::string& pdf)
{
    std::string out;
    EXPECT_EQ(testsupport::RunCommand("pdfimages -list '" + pdf + "' 2>&1", out), 0) << out;
    std::vector<PdfPicture> pictures;
    std::istringstream in(out);
    std::string line;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::vector<std::string> cells;
        for (std::string cell; row >> cell;)
            cells.push_back(cell);
        if (cells.size() < 14 || cells[2] != "image")
            continue;
        PdfPicture p;
        p.page = std::stoi(cells[0]);
        p.widthMm = std::stod(cells[3]) / std::stod(cells[12]) * 25.4;
        p.heightMm = std::stod(cells[4]) / std::stod(cells[13]) * 25.4;
        pictures.push_back(p);
    }
    return pictures;
}

// The company logo of Konfiguration › Druckbild (the setting "HeadLogoFile") stands above the page heads of every
// mask that prints an LV: within its box of 40 x 11 mm however many pixels it has, and with the same text on the
// same pages as without it. A logo that cannot be read prints no picture and is named once.
TEST_F(MasksPdfTest, TheHeadLogoStandsAboveThePageHeadsAndTheTextStaysAsItWas)
{
    std::string out;
    if (testsupport::RunCommand("pdfimages -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdfimages is not there";
    const std::string logo = PathOf("firmenlogo.png").ToUtf8();
    QImage image(6000, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(logo)));
    std::map<std::string, std::string> plain;
    for (const char* mask : kLvMasks) {
        plain[mask] = Print(m_lv, mask, std::string(mask) + "-ohne").text;
        EXPECT_TRUE(PdfPictures(PathOf((std::string(mask) + "-ohne.pdf").c_str()).ToUtf8()).empty()) << mask;
    }
    WriteSettingsString(u"HeadLogoFile", CString::FromUtf8(logo));
    for (const char* mask : kLvMasks) {
        const Printed printed = Print(m_lv, mask, std::string(mask) + "-logo");
        EXPECT_EQ(printed.text, plain[mask]) << mask;
        const std::vector<PdfPicture> pictures = PdfPictures(PathOf((std::string(mask) + "-logo.pdf").c_str()).ToUtf8());
        EXPECT_FALSE(pictures.empty()) << mask;
        std::set<int> pages;
        for (const PdfPicture& p : pictures) {
            EXPECT_TRUE(pages.insert(p.page).second) << mask << ": two pictures on page " << p.page;
            EXPECT_NEAR(p.widthMm, 40, 0.5) << mask;
            EXPECT_NEAR(p.heightMm, 8, 0.5) << mask;
        }
        // Every page with a numbered head has the logo, and so has the signature page that ends an LV or an offer.
        std::istringstream sheets(printed.text);
        int page = 0;
        bool signature = false;
        for (std::string sheet; std::getline(sheets, sheet, '\f');) {
            ++page;
            if (std::regex_search(sheet, std::regex(R"(Seite \d+)"))) {
                EXPECT_TRUE(pages.count(page)) << mask << ": page " << page;
            }
            signature = sheet.find("Unterschrift") != std::string::npos;
        }
        if (signature) {
            EXPECT_TRUE(pages.count(page)) << mask << ": the signature page " << page << " has no logo";
        }
        // Drawn at least 5 mm inside the sheet's edges (many printers print nothing nearer): the logo's dark blue
        // on each sheet rendered at 100 dpi.
        const std::string stem = PathOf((std::string(mask) + "-logo-sheet").c_str()).ToUtf8();
        const std::string pdfPath = PathOf((std::string(mask) + "-logo.pdf").c_str()).ToUtf8();
        for (int sheet : pages) {
            std::string rendered;
            ASSERT_EQ(testsupport::RunCommand("pdftoppm -r 100 -png -singlefile -f " + std::to_string(sheet) + " -l " +
                                                  std::to_string(sheet) + " '" + pdfPath + "' '" + stem + "' 2>&1",
                                              rendered),
                      0)
                << rendered;
            QImage img(QString::fromStdString(stem + ".png"));
            ASSERT_FALSE(img.isNull()) << mask << ": page " << sheet;
            int top = img.height(), left = img.width(), right = -1, bottom = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.blue() > 100 && c.red() < 40 && c.green() < 40) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            ASSERT_GE(right, 0) << mask << ": no logo drawn on page " << sheet;
            const double mm = 25.4 / 100.0;
            EXPECT_GE(top * mm, 5.0) << mask << ": page " << sheet << ", the logo begins " << top * mm
                                     << " mm below the top edge";
            EXPECT_GE(left * mm, 5.0) << mask << ": page " << sheet;
            EXPECT_GE((img.width() - 1 - right) * mm, 5.0) << mask << ": page " << sheet;
            EXPECT_GE((img.height() - 1 - bottom) * mm, 5.0) << mask << ": page " << sheet;
        }
    }
    // A logo that is no picture: the print goes on without it and names it once, for the covering letter and the
    // offer alike.
    const std::string broken = PathOf("kaputt.bmp").ToUtf8();
    std::ofstream(broken) << "kein Bild\n";
    WriteSettingsString(u"HeadLogoFile", CString::FromUtf8(broken));
    const std::string pdf = PathOf("kaputt.pdf").ToUtf8();
    ASSERT_EQ(testsupport::RunCommand(m_tool + " print '" + m_lv.ToUtf8() + "' --mask Angebot --pdf '" + pdf +
                                          "' --option Anschreiben=1 --option MitDeckblatt=1 2>&1",
                                      out),
              0)
        << out;
    const std::string note = "Das Bild " + broken + " wird nicht gedruckt";
    std::size_t named = 0;
    for (std::size_t at = out.find(note); at != std::string::npos; at = out.find(note, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << out;
    EXPECT_TRUE(PdfPictures(pdf).empty());
    WriteSettingsString(u"HeadLogoFile", CString());
}

// Without a setting, the logo is "HeadLogo.bmp" in the print-layouts folder the masks come from: the
// installation's (here one that TENVARO_INSTALL_DIR names, holding the built masks), not a folder of the tool's own.
// A logo there that cannot be read prints no picture and is named once, with a German cause.
TEST_F(MasksPdfTest, TheInstalledHeadLogoBesideTheMasksPrintsAndAnUnreadableOneIsNamedOnce)
{
    std::string out;
    if (testsupport::RunCommand("pdfimages -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdfimages is not there";
    namespace fs = std::filesystem;
    const fs::path masks = fs::path(m_tool).parent_path() / "PrintLayouts";
    if (!fs::exists(masks / "Leistungsverzeichnis.prx"))
        GTEST_SKIP() << "the masks are not built beside the tool";
    WriteSettingsString(u"HeadLogoFile", CString());
    const std::string install = testsupport::MakeTempDir("installed");
    fs::copy(masks, install + "/PrintLayouts", fs::copy_options::recursive);
    const std::string logo = install + "/PrintLayouts/HeadLogo.bmp";
    // As wide for its height as the masks' logo box (40 x 8 mm), so that it fills the box.
    QImage image(500, 100, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(QString::fromStdString(logo), "BMP"));
    const std::string pdf = PathOf("installiert.pdf").ToUtf8();
    const std::string run = "TENVARO_INSTALL_DIR='" + install + "' " + m_tool + " print '" + m_lv.ToUtf8() +
                            "' --mask Leistungsverzeichnis --pdf '" + pdf + "' 2>&1";
    ASSERT_EQ(testsupport::RunCommand(run, out), 0) << out;
    const std::vector<PdfPicture> pictures = PdfPictures(pdf);
    ASSERT_FALSE(pictures.empty()) << "the installed logo is printed: " << out;
    for (const PdfPicture& p : pictures) {
        EXPECT_NEAR(p.widthMm, 40, 0.5);
        EXPECT_NEAR(p.heightMm, 8, 0.5);
    }

    // Damaged: a bitmap's signature, then nothing a reader can use.
    std::ofstream(logo, std::ios::binary | std::ios::trunc) << "BM kein Bild";
    ASSERT_EQ(testsupport::RunCommand(run, out), 0) << out;
    const std::string note = "Das Bild " + logo + " wird nicht gedruckt: die Datei ist";
    std::size_t named = 0;
    for (std::size_t at = out.find(note); at != std::string::npos; at = out.find(note, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << out;
    for (const char* english : {"Unable", "unable", "Unsupported", "invalid", "error"})
        EXPECT_EQ(out.find(english), std::string::npos) << english << "\n" << out;
    EXPECT_TRUE(PdfPictures(pdf).empty());
}


// "Nummer der ersten Seite" counts the covering letter's pages as it counts the mask's: a letter of two pages
// printed before the offer with the first page number 3 is numbered 3 and 4, and the offer's pages begin at 3 again.
// The shipped letter prints no page number, so the letter here is a mask of the installation's own that does.
TEST_F(MasksPdfTest, TheCoveringLettersPagesAreNumberedFromTheFirstPageNumber)
{
    namespace fs = std::filesystem;
    const fs::path masks = fs::path(m_tool).parent_path() / "PrintLayouts";
    if (!fs::exists(masks / "Angebot.prx"))
        GTEST_SKIP() << "the masks are not built beside the tool";
    const std::string install = testsupport::MakeTempDir("letter");
    fs::copy(masks, install + "/PrintLayouts", fs::copy_options::recursive);
    const char* const letter[] = {"VER(1, COVER)",
                                  "FONT Text \"DejaVu Sans\" 10",
                                  "PAGE Anschreiben margins=25,20,20,20",
                                  "  HEADER",
                                  "    TEXT \"Anschreiben Blatt $(SEITE)\" x=0 w=165",
                                  "  END",
                                  "  SECTION Brief level=0",
                                  "    FIELD ANSCHREIBEN x=0 y=6 w=165 wrap",
                                  "  END",
                                  "END"};
    std::string scrambled;
    for (const char* line : letter)
        scrambled += AfxCp1252Encode(ScrambleText(CString::FromUtf8(line), true).View()) + "\r\n";
    std::ofstream(install + "/PrintLayouts/LayoutParts/ZanvikLV_CoveringLetter.prx",
                  std::ios::binary | std::ios::trunc)
        << scrambled;
    CString cover;
    for (int i = 1; i <= 80; ++i)
        cover += CString::Formatted(u"%sAbsatz %d des Anschreibens.", i > 1 ? u"\r\n" : u"", i);
    ExecuteOn(m_lv, {(u"UPDATE Project SET PRJ_Cover = '" + cover + u"'").GetString()});

    const std::string pdf = PathOf("anschreiben.pdf").ToUtf8();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand("TENVARO_INSTALL_DIR='" + install + "' " + m_tool + " print '" + m_lv.ToUtf8() +
                                          "' --mask Angebot --pdf '" + pdf +
                                          "' --option Anschreiben=1 --option StartSeite=3 2>&1",
                                      out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' -", out), 0);
    std::vector<std::string> pages;
    std::istringstream in(out);
    for (std::string page; std::getline(in, page, '\f');)
        pages.push_back(page);
    std::vector<int> letterNumbers;
    std::size_t firstOfOffer = pages.size();
    static const std::regex blatt(R"(Anschreiben Blatt (\d+))");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::smatch m;
        if (std::regex_search(pages[i], m, blatt))
            letterNumbers.push_back(std::stoi(m[1]));
        else if (firstOfOffer == pages.size())
            firstOfOffer = i;
    }
    EXPECT_EQ(letterNumbers, (std::vector<int>{3, 4})) << "the letter's pages";
    // The offer's first numbered page.
    static const std::regex seite(R"(Seite (\d+))");
    int offerFirst = 0;
    for (std::size_t i = firstOfOffer; i < pages.size() && offerFirst == 0; ++i) {
        std::smatch m;
        if (std::regex_search(pages[i], m, seite))
            offerFirst = std::stoi(m[1]) - static_cast<int>(i - firstOfOffer);
    }
    EXPECT_EQ(offerFirst, 3) << "the offer's pages count from the first page number too";
}

} // namespace masks_pdf_test

#endif
