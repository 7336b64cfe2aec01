// The first bid of a round in the real program on a real X server: Datei › Import of a bidder's D84 while no bidder
// is chosen. The GAEB page says what a D84 needs beside its greyed choices; OK shows the reader's refusal, and that
// box closes on Return, on Escape and on its OK button each time (the status bar's progress runs under it). The
// program goes on: the bidder chosen in the bidder list, the same D84 goes into him, the LV is saved and the program
// ends as asked. Controls are found by what they are; skipped where the X driver cannot run.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/ui/ExchangeUiIds.h"

namespace {

namespace fs = std::filesystem;

class BidRoundXSession : public XProgramTest
{
protected:
    // The number of positions whose offer of the bidder differs from the LV's unit price (a parent's price in a bid
    // is its sub-positions' sum).
    int OffersApart(int bidder)
    {
        CDaoDatabase db;
        db.Open(m_lv);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT Count(*) FROM Offer INNER JOIN Position ON "
                                                   u"OF_POS_ID = POS_ID WHERE OF_TD_ID = %d AND "
                                                   u"Abs(OF_EP - POS_EP) > 0.001 AND POS_ID NOT IN (SELECT "
                                                   u"POS_OverPosition_ID FROM Position WHERE "
                                                   u"POS_OverPosition_ID > 0)",
                                                   bidder));
        const int n = rs.IsEOF() ? -1 : static_cast<int>(rs.GetFieldValue(0).lVal);
        rs.Close();
        db.Close();
        return n;
    }
};

// The page's controls (tests/support/xdrive.md) and the reader's refusal.
std::string BidRoundPage(unsigned id)
{
    return xc::ExchangeControl("Import", id);
}
const char* const kBidRoundRefusal = "class=QLabel text~='GAEB 84 kann nur importiert werden'";
std::string BidRoundBidder(int row)
{
    return "win~=Bieter id=1042 kind=cell row=" + std::to_string(row) + " col=0";
}

// Datei › Import, GAEB, D83 clicked, the bid's name typed: the page shows why D84 is greyed and ticks no other type
// for it, OK brings the refusal.
std::string ImportWithoutBidder(const std::string& bid, const std::string& shot)
{
    return "click kind=menu item=Datei\nclick kind=menu item=Import...\nwaitwin ^Import 30\nclick " +
           xc::ExchangeType("Import", "GAEB") + "\nclick " + BidRoundPage(IDC_GAEB_D83) + "\nclick " +
           BidRoundPage(IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " + bid + "\nkey Tab\nwaitfor " +
           BidRoundPage(IDC_GAEB_PHASE) + " text=84\nwaitfor " + BidRoundPage(IDC_GAEB_D84) + " enabled=0\nwaitfor " +
           BidRoundPage(IDC_GAEB_D83) + " checked=0\nwaitfor " + BidRoundPage(IDC_GAEB_D81) + " checked=0\nwaitfor " +
           BidRoundPage(IDC_GAEB_INFO) +
           " text~='Bitte wählen Sie zuerst einen Bieter' whole=1\nwaitfor " + BidRoundPage(IDC_GAEB_TARGET) +
           " text~='kein Bieter ausgewählt' enabled=0\nshot " + shot + "_page\nclick " + xc::ExchangeOk("Import") +
           "\nwaitfor " + kBidRoundRefusal + " timeout=60\nshot " + shot + "_refusal\n";
}

TEST_F(BidRoundXSession, AD84BeforeAnyBidderIsChosenIsExplainedAndItsBoxClosesEveryWay)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    m_lv = MakeLv("runde.zlv", 1, 1, 1, 4, 2);
    {
        // Two bidders, none of them chosen yet.
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Project SET PRJ_TD_ID = Null");
        db.Close();
    }
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xbidround"));
    fs::create_directories(out);
    // The LV's own D84: its prices as a bid.
    const std::string bid = out + "/gebot.d84";
    std::string output;
    ASSERT_EQ(LvTool("export '" + m_lv.ToUtf8() + "' '" + bid + "' --phase 84", output), 0) << output;
    ASSERT_GT(OffersApart(2), 0) << "Bieter B's prices differ from the LV's before the bid";

    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\nshot bidround_01_started\n" +
        // Return, Escape and OK close the box; the window takes keys again.
        ImportWithoutBidder(bid, "bidround_02") + "key Return\ngone " + kBidRoundRefusal + "\n@ACTIVE:zlv - @\n" +
        ImportWithoutBidder(bid, "bidround_03") + "key Escape\ngone " + kBidRoundRefusal + "\n@ACTIVE:zlv - @\n" +
        ImportWithoutBidder(bid, "bidround_04") + "click class=QPushButton text=OK active=1\ngone " + kBidRoundRefusal +
        "\n@ACTIVE:zlv - @\nshot bidround_05_goes_on\n"
        // The program goes on: Bieter B chosen in the bidder list, the bid goes into him.
        "key alt+p\nkey Return\n@ACTIVE:Bieter@\nclick " +
        BidRoundBidder(1) + "\nwaitfor " + BidRoundBidder(1) +
        " current=1\nclick win~=Bieter id=1\n@ACTIVE:zlv@\n"
        "click kind=menu item=Datei\nclick kind=menu item=Import...\nwaitwin ^Import 30\nclick " +
        xc::ExchangeType("Import", "GAEB") + "\nclick " + BidRoundPage(IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " + bid +
        "\nkey Tab\nwaitfor " + BidRoundPage(IDC_GAEB_D84) + " enabled=1 checked=1\nwaitfor " +
        BidRoundPage(IDC_GAEB_TARGET) + " text~='Bieter B GmbH'\nclick " + BidRoundPage(IDC_GAEB_INTOBIDDER) +
        "\nwaitfor " + BidRoundPage(IDC_GAEB_INTOBIDDER) + " checked=1\nshot bidround_06_with_bidder\nclick " +
        xc::ExchangeOk("Import") +
        "\n@ACTIVE:zlv \\* - @\nshot bidround_07_imported\nkey ctrl+s\n@ACTIVE:zlv - @\n"
        "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_EQ(OffersApart(2), 0) << "the bid's prices are Bieter B's";
    for (const char* shot : {"bidround_02_page", "bidround_02_refusal", "bidround_05_goes_on", "bidround_07_imported"})
        EXPECT_TRUE(fs::exists(out + "/" + shot + ".png")) << shot;
}

} // namespace
