// The bidder list "LV - Bieter": adding blank and address-book bidders, the lock question of the first one, the
// active, printed and current marks, deleting, prices back into the LV, and its one transaction: Cancel leaves
// the LV file byte for byte as it was, OK keeps the changes; the current or the middle bidder's prices into the
// LV and into the manufacturers' catalogue.
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <QFontMetrics>
#include <QWidget>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

#include "AppTestEnv.h"
#include "afxui/GridCtrl.h"
#include "GuiHarness.h"
#include "LvFixture.h"
#include "afxui/CDialog.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/PSBieterDlg.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVTreeView.h"

namespace {

std::string Bytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The dialog runs the test's steps, then closes with OK or Cancel; message boxes go to the script.
class CBidderSteps : public IPromptHandler
{
public:
    explicit CBidderSteps(std::function<int(CPSBieterDlg*)> steps) : m_steps(std::move(steps))
    {
        m_previous = CPromptService::Instance().SetHandler(this);
    }
    ~CBidderSteps() override { CPromptService::Instance().SetHandler(m_previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        if (r.kind != PromptKind::Custom || r.strId != u"CPSBieterDlg")
            return script.Prompt(r);
        ++shown;
        CPromptAnswer a;
        a.nResult = IDCANCEL;
        if (auto* dlg = dynamic_cast<CPSBieterDlg*>(CDialog::GetModalDialog())) {
            testgui::Activate(dlg);
            testgui::Pump();
            a.nResult = m_steps(dlg);
        }
        return a;
    }
    CPromptScript script;
    int shown = 0;

private:
    std::function<int(CPSBieterDlg*)> m_steps;
    IPromptHandler* m_previous = nullptr;
};

std::vector<CString> Names(const CPSBieterDlg* dlg)
{
    std::vector<CString> v;
    for (INT_PTR i = 0; i < dlg->GetTenderers().GetSize(); ++i)
        v.push_back(dlg->GetTenderers()[i].Name);
    return v;
}

int g_searchCalls = 0;
int FakeSearch(CArrayEx<CAdressExchange>& result)
{
    ++g_searchCalls;
    CAdressExchange a;
    a.Name = u"Müller Haustechnik GmbH";
    a.Street = u"Hauptstraße 1";
    a.Zip = u"50667";
    a.City = u"Köln";
    a.CustNo = u"4711";
    result.Add(a);
    return 1;
}

class BidderListTest : public AppTest
{
protected:
    CString MakeLv(const char* name, int tenderers = 0)
    {
        const CString path = Path(name);
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 3;
        spec.tenderers = tenderers;
        spec.additionals = 0;
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        SetLvShell(previous);
        return path;
    }
    CLVPersistanceManager* PM() const { return CLVDoc::GetLVDoc()->GetLVPM(); }
    long Count(const char16_t* condition = u"") const
    {
        return DaoCount(PM()->GetDatabase(), u"*", u"Tenderer", condition);
    }
};

} // namespace

TEST_F(BidderListTest, CancelUndoesEverythingAndLeavesTheFileAsItWas)
{
    // Searches counted from nought in this case (other cases of the process search too).
    g_searchCalls = 0;
    const CString lv = MakeLv("cancel.zlv");
    ASSERT_TRUE(Start({lv}));
    const std::string before = Bytes(lv);
    LVAddressModule module = CLVGuiManager::GetAddressModule();
    module.Search = &FakeSearch;
    CLVGuiManager::SetAddressModule(module);

    CBidderSteps steps([&](CPSBieterDlg* dlg) {
        EXPECT_FALSE(dlg->IsExpanded()) << "it opens collapsed";
        EXPECT_FALSE(dlg->GetDlgItem(1192)->IsWindowEnabled()) << "nothing to delete";
        // The first bidder asks before it locks the LV; No adds nothing.
        steps.script.Answer(IDNO, u"erste Bieter");
        dlg->OnNew();
        EXPECT_TRUE(Names(dlg).empty());
        steps.script.Answer(IDYES, u"erste Bieter");
        dlg->OnNew();
        EXPECT_EQ(Names(dlg), (std::vector<CString>{u"neuer Bieter"}));
        EXPECT_TRUE(PM()->IsLvLocked());
        // Later ones without a question; a second blank one gets a name of its own.
        dlg->OnNew();
        dlg->OnImport();
        EXPECT_EQ(g_searchCalls, 1);
        EXPECT_EQ(Names(dlg), (std::vector<CString>{u"Müller Haustechnik GmbH", u"neuer Bieter", u"neuer Bieter2"}));
        EXPECT_TRUE(dlg->GetDlgItem(1192)->IsWindowEnabled());
        dlg->ClickCell(0, CPSBieterDlg::ColCurrent);
        dlg->OnExpand();
        EXPECT_TRUE(dlg->IsExpanded());
        CString city;
        dlg->GetDlgItemText(1130, city);
        EXPECT_EQ(city, CString(u"Köln"));
        // The bidder's name stands whole beside the three switches, and every column in the list.
        CGridCtrl* grid = dynamic_cast<CGridCtrl*>(dlg->GetDlgItem(1042));
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr)
            return IDCANCEL;
        const QFontMetrics metrics(testgui::Widget(grid)->font());
        EXPECT_GT(grid->GetColumnWidth(0), metrics.horizontalAdvance(QStringLiteral("Müller Haustechnik GmbH")));
        int total = 0;
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            total += grid->GetColumnWidth(c);
        CRect area;
        grid->GetClientRect(&area);
        EXPECT_LE(total, area.Width());
        testgui::Shot(dlg, "lvapp_bidder_list");
        return IDCANCEL;
    });
    Menu(ID_TENDERER_LIST);
    EXPECT_EQ(steps.shown, 1);
    EXPECT_EQ(steps.script.Pending(), 0u);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(PM()->IsLvLocked()) << "the undone first bidder leaves the LV open for changes";
    EXPECT_FALSE(PM()->HasCurrentTenderer());
    EXPECT_EQ(Bytes(lv), before) << "the file is byte for byte as it was";
}

TEST_F(BidderListTest, OkKeepsBiddersMarksAndTheCurrentOneAndDeletingTheLastUnlocks)
{
    const CString lv = MakeLv("ok.zlv");
    ASSERT_TRUE(Start({lv}));
    {
        CBidderSteps steps([&](CPSBieterDlg* dlg) {
            steps.script.Answer(IDYES, u"erste Bieter");
            dlg->OnNew();
            dlg->OnNew();
            // "aktiv" on an active bidder: neither active nor printed; "drucken" then: printed and active again.
            dlg->ClickCell(0, CPSBieterDlg::ColActive);
            EXPECT_FALSE(dlg->GetTenderers()[0].InCircle);
            EXPECT_FALSE(dlg->GetTenderers()[0].Print);
            dlg->ClickCell(0, CPSBieterDlg::ColPrint);
            EXPECT_TRUE(dlg->GetTenderers()[0].InCircle);
            EXPECT_TRUE(dlg->GetTenderers()[0].Print);
            dlg->ClickCell(1, CPSBieterDlg::ColPrint);
            EXPECT_FALSE(dlg->GetTenderers()[1].Print);
            EXPECT_TRUE(dlg->GetTenderers()[1].InCircle);
            dlg->ClickCell(1, CPSBieterDlg::ColName);
            EXPECT_TRUE(dlg->GetTenderers()[1].Current);
            // A click of the mouse on the other name makes that bidder current, not only the row highlighted.
            auto* view = qobject_cast<QTableView*>(testgui::Widget(&dlg->GetGrid()));
            EXPECT_NE(view, nullptr);
            if (view != nullptr) {
                const QPoint at = view->visualRect(view->model()->index(0, CPSBieterDlg::ColName)).center();
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent click(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(view->viewport(), &click);
                }
                testgui::Pump();
                EXPECT_TRUE(dlg->GetTenderers()[0].Current);
                dlg->ClickCell(1, CPSBieterDlg::ColCurrent);
            }
            return IDOK;
        });
        Menu(ID_TENDERER_LIST);
    }
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count(u"TD_Print = False"), 1);
    EXPECT_TRUE(PM()->IsLvLocked());
    // The windows follow the lock at once: the LV tree offers no new nodes.
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->GetLVTree()->IsEditLocked());
    EXPECT_EQ(PM()->GetCurrentTendererID(),
              LvVarLong(PM()->Lookup(u"TD_ID", u"Tenderer", u"TD_Name = 'neuer Bieter2'")));

    // Deleting both: the next one becomes current, and without bidders the LV is open again.
    {
        CBidderSteps steps([&](CPSBieterDlg* dlg) {
            steps.script.Answer(IDYES, u"wirklich gelöscht");
            dlg->OnDelete();
            EXPECT_EQ(Names(dlg).size(), 1u);
            EXPECT_TRUE(dlg->GetTenderers()[0].Current);
            steps.script.Answer(IDNO, u"wirklich gelöscht");
            dlg->OnDelete();
            EXPECT_EQ(Names(dlg).size(), 1u);
            steps.script.Answer(IDYES, u"wirklich gelöscht");
            dlg->OnDelete();
            EXPECT_TRUE(Names(dlg).empty());
            EXPECT_FALSE(dlg->IsExpanded());
            EXPECT_FALSE(dlg->GetDlgItem(1288)->IsWindowEnabled());
            return IDOK;
        });
        Menu(ID_TENDERER_LIST);
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(PM()->IsLvLocked());
    EXPECT_FALSE(PM()->HasCurrentTenderer());
    EXPECT_FALSE(gui->GetLVTree()->IsEditLocked());
}

namespace {

// The catalogue as the LV hands prices to it: what was stored under "producer/number", and how often saved.
class CPriceCatalogue : public CLvOutsideServices
{
public:
    std::map<CString, double> prices;
    int saves = 0;
    int UpdateItemPrice(const CString& producer, const CString& itemNo, double price) override
    {
        prices[producer + u"/" + itemNo] = price;
        return 1;
    }
    int SaveItemPrices() override
    {
        ++saves;
        return 1;
    }
};

// Unit prices of the LV's positions by article number.
std::map<CString, double> LvPrices(CDaoDatabase* db)
{
    std::map<CString, double> out;
    CDaoRecordset rs(db);
    rs.Open(dbOpenSnapshot, u"SELECT POS_ItemNo, POS_EP FROM Position", dbReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        out[u"ROHR/" + LvVarText(rs.GetFieldValue(u"POS_ItemNo"))] = LvVarDouble(rs.GetFieldValue(u"POS_EP"));
    rs.Close();
    return out;
}

} // namespace

TEST_F(BidderListTest, PricesOfTheCurrentOrMiddleBidderGoIntoTheLvAndTheCatalogueTimesTheFactor)
{
    // Two bidders: A offers every position at the LV's price, B at 1.1 times it; every position names an article.
    // The LV does not offer the first position: its article keeps its price in the catalogue.
    const CString lv = MakeLv("preise.zlv", 2);
    CString notOffered;
    {
        CDaoDatabase db;
        db.Open(lv);
        std::vector<long> ids;
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT POS_ID FROM Position", dbReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            ids.push_back(LvVarLong(rs.GetFieldValue(u"POS_ID")));
        rs.Close();
        for (long id : ids) {
            const double price = 10.5 + id;
            db.Execute(CString::Formatted(u"UPDATE Position SET POS_Producer = 'ROHR', POS_ItemNo = 'A%ld', POS_EP = %.2f "
                                          u"WHERE POS_ID = %ld",
                                          id, price, id));
            db.Execute(CString::Formatted(u"UPDATE Offer SET OF_EP = %.2f WHERE OF_POS_ID = %ld AND OF_TD_ID = 1", price, id));
            db.Execute(CString::Formatted(u"UPDATE Offer SET OF_EP = %.2f WHERE OF_POS_ID = %ld AND OF_TD_ID = 2",
                                          RoundMoney(price * 1.1), id));
        }
        db.Execute(u"DELETE FROM Rebate"); // the prices as offered, without the bidders' rebates
        db.Execute(CString::Formatted(u"UPDATE Position SET POS_Offered = False WHERE POS_ID = %ld", ids.front()));
        notOffered = CString::Formatted(u"ROHR/A%ld", ids.front());
        db.Close();
    }
    ASSERT_TRUE(Start({lv}));
    // In place of the program's catalogue, installed at its start.
    CPriceCatalogue catalogue;
    CLvOutsideServices* programs = SetLvOutside(&catalogue);
    const std::string before = Bytes(lv);
    const std::map<CString, double> own = LvPrices(PM()->GetDatabase());
    ASSERT_EQ(own.size(), 3u);
    const long b = LvVarLong(PM()->Lookup(u"TD_ID", u"Tenderer", u"TD_Name = 'Bieter B GmbH'"));
    {
        CBidderSteps steps([&](CPSBieterDlg* dlg) {
            dlg->ClickCell(1, CPSBieterDlg::ColCurrent);
            EXPECT_EQ(PM()->GetCurrentTendererID(), b);
            // The current bidder's prices at half into the catalogue.
            dlg->SetDlgItemText(1286, u"0,5");
            steps.script.Answer(IDYES, u"aktuellen Bieter in das THB");
            dlg->OnPricesToTextBook();
            EXPECT_EQ(catalogue.prices.count(notOffered), 0u);
            for (const auto& [article, price] : own) {
                if (article != notOffered) {
                    EXPECT_NEAR(catalogue.prices[article], RoundMoney(price * 1.1) * 0.5, 0.006) << article.ToUtf8();
                }
            }
            // The middle bidder's, the mean of both, at whole; a factor above 1 is refused before anything is written.
            catalogue.prices.clear();
            dlg->SetDlgItemText(1286, u"1,5");
            steps.script.Answer(IDYES, u"Mittelbieter in das THB");
            steps.script.Answer(IDOK, u"zwischen 0 und 1");
            dlg->OnMiddlePricesToTextBook();
            EXPECT_TRUE(catalogue.prices.empty());
            dlg->SetDlgItemText(1286, u"1");
            steps.script.Answer(IDYES, u"Mittelbieter in das THB");
            dlg->OnMiddlePricesToTextBook();
            EXPECT_EQ(catalogue.prices.count(notOffered), 0u);
            for (const auto& [article, price] : own) {
                if (article != notOffered) {
                    EXPECT_NEAR(catalogue.prices[article], RoundMoney((price + RoundMoney(price * 1.1)) / 2), 0.006)
                        << article.ToUtf8();
                }
            }
            // B's prices into the LV.
            steps.script.Answer(IDYES, u"in das LV zur");
            dlg->OnPricesToLV();
            for (const auto& [article, price] : LvPrices(PM()->GetDatabase()))
                EXPECT_NEAR(price, RoundMoney(own.at(article) * 1.1), 0.006) << article.ToUtf8();
            return IDCANCEL;
        });
        Menu(ID_TENDERER_LIST);
        EXPECT_EQ(steps.script.Pending(), 0u);
    }
    EXPECT_EQ(catalogue.saves, 2) << "the catalogue is written once per write-back";
    // Cancel takes back what went into the LV (the catalogue is not the LV's).
    EXPECT_EQ(LvPrices(PM()->GetDatabase()), own);
    SetLvOutside(programs);
    Stop();
    EXPECT_EQ(Bytes(lv), before) << "the file is byte for byte as it was";
}

// Neu leaves the keyboard on the new bidder's name in the list: the name typed goes there, not to the buttons (the
// letters of a name went to "&Neu" and made one bidder per "n"). Alt+N on a real X server: the X run.
TEST_F(BidderListTest, TheNewBiddersNameIsTypedInTheListAndItsLettersFireNoButton)
{
    const CString lv = MakeLv("names.zlv");
    ASSERT_TRUE(Start({lv}));
    CBidderSteps steps([&](CPSBieterDlg* dlg) {
        steps.script.Answer(IDYES, u"erste Bieter");
        dlg->OnNew();
        EXPECT_EQ(Names(dlg), (std::vector<CString>{u"neuer Bieter"}));
        // Neu leaves the keyboard on the new bidder's name in the list; typed as the keyboard types (each key to
        // the widget that has the focus, through the toolkit's handling of shortcuts).
        EXPECT_TRUE(dlg->GetGrid().IsEditing());
        auto type = [](const QString& text) {
            for (const QChar c : text) {
                QWidget* focus = QApplication::focusWidget();
                EXPECT_NE(focus, nullptr);
                if (focus == nullptr)
                    return;
                QTest::keyClicks(focus, QString(c));
                testgui::Pump();
            }
            if (QApplication::focusWidget() != nullptr)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            testgui::Pump();
        };
        type(QStringLiteral("Neubau Installation Nord"));
        EXPECT_EQ(Count(), 1) << "no bidder per typed n";
        EXPECT_EQ(Names(dlg), (std::vector<CString>{u"Neubau Installation Nord"}));
        // A second one may not take the first one's name: he keeps his own, and the user is told why.
        dlg->OnNew();
        EXPECT_TRUE(dlg->GetGrid().IsEditing());
        steps.script.Answer(IDOK, u"schon einen Bieter");
        type(QStringLiteral("Neubau Installation Nord"));
        EXPECT_EQ(steps.script.Pending(), 0u);
        EXPECT_EQ(Names(dlg), (std::vector<CString>{u"Neubau Installation Nord", u"neuer Bieter"}));
        testgui::Shot(dlg, "lvapp_bidder_named");
        return IDOK;
    });
    Menu(ID_TENDERER_LIST);
    EXPECT_EQ(steps.shown, 1);
    EXPECT_EQ(Count(u"TD_Name = 'Neubau Installation Nord'"), 1);
    EXPECT_TRUE(steps.script.Unexpected().empty());
}
