// The project views in the running program: the project node shows the project's head fields and its tabs; fields
// typed there and in the parties' addresses are stored (umlauts too) and come back after saving and reopening; an
// address is taken from the address book; a refresh shows every party's row again; the "Abgabe bis" box drives its
// flag and the pickers; a locked LV refuses the address book. The bidder node shows the current bidder's address
// and rebates. A value typed while another connection saves or holds the LV is never lost.
#include <string>
#include <vector>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "afxui/AfxWidget.h"
#include "FormTyping.h"
#include "GuiHarness.h"
#include "SapTestServer.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVKalkZuschlag.h"
#include "lv/editor/DlgSAPLogin.h"
#include "lv/editor/LVTreeView.h"
#include "lv/sap/LVSapQuery.h"
#include "uiext/zanTabWnd.h"

namespace {

int g_searches = 0;
int FakeSearch(CArrayEx<CAdressExchange>& result)
{
    ++g_searches;
    CAdressExchange a;
    a.CustNo = u"4711";
    a.SearchTerm = u"MÜLLER";
    a.Name = u"Müller & Söhne Architekten";
    a.Name2 = u"Büro Süd";
    a.Street = u"Königsallee 12";
    a.Zip = u"40212";
    a.City = u"Düsseldorf";
    a.Phone = u"0211 123";
    a.Mail = u"info@mueller.example";
    a.Branch = u"Planung";
    result.Add(a);
    return 1;
}

// The customer numbers of the next searches, one per search.
std::vector<CString> g_custNos;
int BadNumberSearch(CArrayEx<CAdressExchange>& result)
{
    CAdressExchange a;
    a.CustNo = g_custNos.empty() ? CString() : g_custNos.front();
    if (!g_custNos.empty())
        g_custNos.erase(g_custNos.begin());
    a.Name = u"Großhandel Nord";
    a.City = u"Kiel";
    result.Add(a);
    return 1;
}

class ProjectViewTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        g_searches = 0;
        LVAddressModule module = CLVGuiManager::GetAddressModule();
        m_saved = module;
        module.Search = &FakeSearch;
        CLVGuiManager::SetAddressModule(module);
    }
    void TearDown() override
    {
        CLVGuiManager::SetAddressModule(m_saved);
        EditorTest::TearDown();
    }
    CLVProjectView* View() const { return dynamic_cast<CLVProjectView*>(CLVEditorPanes::GetView(LVPANE_PROJECT)); }
    std::vector<std::string> Tabs(CzanTabWnd* tabs) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < tabs->GetTabCount(); ++i)
            out.push_back(tabs->GetTabText(i).ToUtf8());
        return out;
    }
    std::string Stored(const char16_t* field, const char16_t* table, const char16_t* where = u"")
    {
        return LvVarText(PM()->Lookup(field, table, where)).ToUtf8();
    }
    LVAddressModule m_saved;
};

} // namespace

TEST_F(ProjectViewTest, ProjectFieldsAndAddressesAreTypedStoredAndComeBackAfterReopening)
{
    const CString lv = MakeLv("projekt.zlv", 1, 1, 1, 2);
    ASSERT_TRUE(StartWith(lv));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Gui()->GetCurrentUpperView(), view) << "the project node shows the project view";
    // The program's edition has the covering letter before the contract.
    EXPECT_EQ(Tabs(view->GetTabs()), (std::vector<std::string>{"Projektdaten", "Planer", "Bauherr", "Architekt",
                                                                "Auftragnehmer", "Anschreiben", "Vertrag", "Vortext",
                                                                "Schlusstext"}));
    EXPECT_TRUE(view->GetDlgItem(IDC_PRJ_TRADE)->IsWindowVisible()) << "the plain edition shows the trade";
    EXPECT_FALSE(view->GetDlgItem(IDC_PRJ_OFFERNR)->IsWindowVisible());

    TypeIntoField(view, IDC_PRJ_NAME, u"Schulzentrum Süd – Bauabschnitt Ä");
    TypeIntoField(view, IDC_PRJ_TRADE, u"Heizung/Lüftung");
    EXPECT_EQ(Stored(u"PRJ_Name", u"Project"), "Schulzentrum Süd – Bauabschnitt Ä");
    EXPECT_EQ(Stored(u"PRJ_Trade", u"Project"), "Heizung/Lüftung");

    // The project data page and the client's address.
    view->GetTabs()->SetCurSel(view->GetProjectData());
    TypeIntoField(view->GetProjectData(), 1228, u"Große Straße 5");
    TypeIntoField(view->GetProjectData(), 1227, u"Frau Öztürk");
    EXPECT_EQ(Stored(u"PRJ_Street", u"Project"), "Große Straße 5");
    EXPECT_EQ(Stored(u"PRJ_Referee", u"Project"), "Frau Öztürk");

    CLVProjectAddress* client = view->GetAddressViews()[1];
    view->GetTabs()->SetCurSel(client);
    const std::string planner = Stored(u"ADR_Name", u"Address", u"ADR_ID = 'PL'");
    TypeIntoField(client, 1205, u"Stadt Köln – Gebäudewirtschaft");
    TypeIntoField(client, 1214, u"Köln");
    EXPECT_EQ(Stored(u"ADR_Name", u"Address", u"ADR_ID = 'BH'"), "Stadt Köln – Gebäudewirtschaft");
    EXPECT_EQ(Stored(u"ADR_City", u"Address", u"ADR_ID = 'BH'"), "Köln");
    EXPECT_EQ(Stored(u"ADR_Name", u"Address", u"ADR_ID = 'PL'"), planner) << "only the client's row changed";
    Shot("projectview_client");

    // The architect from the address book: every field at once, the customer number as a number.
    CLVProjectAddress* architect = view->GetAddressViews()[2];
    view->GetTabs()->SetCurSel(architect);
    ASSERT_TRUE(architect->GetDlgItem(ID_PRJ_TAKE_ADDRESS)->IsWindowEnabled());
    architect->SendMessage(WM_COMMAND, ID_PRJ_TAKE_ADDRESS, 0);
    testgui::Pump();
    EXPECT_EQ(g_searches, 1);
    EXPECT_EQ(FormText(architect, 1205), "Müller & Söhne Architekten");
    EXPECT_EQ(Stored(u"ADR_Name", u"Address", u"ADR_ID = 'AT'"), "Müller & Söhne Architekten");
    EXPECT_EQ(Stored(u"ADR_Street", u"Address", u"ADR_ID = 'AT'"), "Königsallee 12");
    EXPECT_EQ(Stored(u"ADR_Branche", u"Address", u"ADR_ID = 'AT'"), "Planung");
    EXPECT_EQ(LvVarLong(PM()->Lookup(u"ADR_CustNo", u"Address", u"ADR_ID = 'AT'")), 4711);
    EXPECT_EQ(Stored(u"ADR_Name", u"Address", u"ADR_ID = 'BH'"), "Stadt Köln – Gebäudewirtschaft");
    Shot("projectview_architect");

    // The project data's address book takes the address part only.
    view->GetTabs()->SetCurSel(view->GetProjectData());
    view->GetProjectData()->SendMessage(WM_COMMAND, ID_PRJ_TAKE_ADDRESS, 0);
    testgui::Pump();
    EXPECT_EQ(Stored(u"PRJ_City", u"Project"), "Düsseldorf");
    EXPECT_EQ(Stored(u"PRJ_Referee", u"Project"), "Frau Öztürk");

    Menu(ID_FILE_SAVE);
    testgui::Pump();
    Stop();

    // Reopened: the view shows what was stored.
    ASSERT_TRUE(StartWith(lv));
    Select(NodeAt({}));
    view = View();
    EXPECT_EQ(FormText(view, IDC_PRJ_NAME), "Schulzentrum Süd – Bauabschnitt Ä");
    EXPECT_EQ(FormText(view->GetProjectData(), 1228), "Königsallee 12");
    EXPECT_EQ(FormText(view->GetAddressViews()[1], 1205), "Stadt Köln – Gebäudewirtschaft");
    EXPECT_EQ(FormText(view->GetAddressViews()[2], 1162), "4711");
    EXPECT_EQ(FormText(view->GetAddressViews()[2], 1206), "Büro Süd");
}

TEST_F(ProjectViewTest, EveryPartyTakesItsOwnAddressFromTheAddressBook)
{
    ASSERT_TRUE(StartWith(MakeLv("parteien.zlv", 1, 1, 1, 2)));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    const char16_t* const kinds[] = {u"PL", u"BH", u"AT", u"AN"};
    ASSERT_EQ(view->GetAddressViews().size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        CLVProjectAddress* party = view->GetAddressViews()[i];
        view->GetTabs()->SetCurSel(party);
        testgui::Pump();
        party->SendMessage(WM_COMMAND, ID_PRJ_TAKE_ADDRESS, 0);
        testgui::Pump();
        const CString where = CString(u"ADR_ID = '") + kinds[i] + u"'";
        EXPECT_EQ(Stored(u"ADR_Name", u"Address", where), "Müller & Söhne Architekten") << i;
        EXPECT_EQ(Stored(u"ADR_City", u"Address", where), "Düsseldorf") << i;
        // The parties not reached yet keep their own addresses.
        if (i + 1 < std::size(kinds)) {
            const CString next = CString(u"ADR_ID = '") + kinds[i + 1] + u"'";
            EXPECT_NE(Stored(u"ADR_Name", u"Address", next), "Müller & Söhne Architekten") << i;
        }
    }
    EXPECT_EQ(g_searches, 4);
}

TEST_F(ProjectViewTest, ACustomerNumberTheFieldCannotKeepIsSaidNotDroppedSilently)
{
    ASSERT_TRUE(StartWith(MakeLv("kundennummer.zlv", 1, 1, 1, 2)));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    LVAddressModule module = CLVGuiManager::GetAddressModule();
    module.Search = &BadNumberSearch;
    CLVGuiManager::SetAddressModule(module);
    CLVProjectAddress* party = view->GetAddressViews()[1];
    view->GetTabs()->SetCurSel(party);
    testgui::Pump();
    const struct
    {
        const char16_t* number;
        const char* stored; // "" when not kept
        bool said;
    } cases[] = {{u"4711", "4711", false},
                 {u"0123456789", "123456789", false}, // ten places, the field keeps its value
                 {u"2147483647", "2147483647", false},
                 {u"12345678901", "", true},
                 {u"4711-K", "", true},
                 {u"K 4711", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.number).ToUtf8());
        g_custNos = {c.number};
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Kundennummer");
        party->SendMessage(WM_COMMAND, ID_PRJ_TAKE_ADDRESS, 0);
        testgui::Pump();
        EXPECT_EQ(prompts.Texts().size(), c.said ? 1u : 0u);
        if (c.said && !prompts.Texts().empty()) {
            EXPECT_GE(prompts.Texts()[0].Find(c.number), 0) << prompts.Texts()[0].ToUtf8();
        }
        EXPECT_EQ(Stored(u"ADR_CustNo", u"Address", u"ADR_ID = 'BH'"), c.stored);
        // The rest of the address is taken either way.
        EXPECT_EQ(Stored(u"ADR_Name", u"Address", u"ADR_ID = 'BH'"), "Großhandel Nord");
    }
}

TEST_F(ProjectViewTest, DeliveryBoxDrivesItsFlagAndPickersAndALockedLvRefusesTheAddressBook)
{
    ASSERT_TRUE(StartWith(MakeLv("abgabe.zlv", 1, 1, 1, 2)));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    CWnd* check = view->GetDlgItem(IDC_PRJ_DELIVERYCHECK);
    auto checked = [&] { return check->SendMessage(BM_GETCHECK) == BST_CHECKED; };
    auto pickers = [&] {
        return view->GetDlgItem(IDC_PRJ_DELIVERYDATE)->IsWindowEnabled() &&
               view->GetDlgItem(IDC_PRJ_DELIVERYTIME)->IsWindowEnabled();
    };
    EXPECT_EQ(checked(), (PM()->GetProjectFlags() & LV_PF_NO_DELIVERY) == 0);

    // Unchecked: no delivery date, bit 19 set, the pickers off; checked again: all back.
    for (const bool want : {false, true}) {
        if (checked() != want) {
            ASSERT_TRUE(testgui::Focus(check));
            testgui::PressKey(VK_SPACE);
            testgui::Pump();
        }
        EXPECT_EQ(checked(), want);
        EXPECT_EQ((PM()->GetProjectFlags() & LV_PF_NO_DELIVERY) == 0, want);
        EXPECT_EQ(pickers(), want);
    }
    EXPECT_TRUE(Doc()->IsModified());

    // Locked by bidders: read-only, no address book, the box can no longer be changed.
    PM()->UpdateProjectFlags(1);
    Gui()->LockEditing(1);
    testgui::Pump();
    CLVProjectAddress* planner = view->GetAddressViews()[0];
    EXPECT_FALSE(planner->GetDlgItem(ID_PRJ_TAKE_ADDRESS)->IsWindowEnabled());
    planner->OnTakeAddress();
    EXPECT_EQ(g_searches, 0) << "a locked LV does not even search";
    EXPECT_FALSE(pickers());
    EXPECT_FALSE(check->IsWindowEnabled());
    EXPECT_TRUE(view->IsReadOnly());
    Shot("projectview_locked");
}

// Each address page reads its party's row when a new root or a refresh comes; a refresh that the page itself sent
// (its field was the last one entered) passes it over as a view, and the project view reloads it instead.
TEST_F(ProjectViewTest, ARefreshShowsEachPartysRowAgainAlsoOnThePageThatSentIt)
{
    ASSERT_TRUE(StartWith(MakeLv("auffrischen.zlv", 1, 1, 1, 2)));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    CLVProjectAddress* client = view->GetAddressViews()[1];
    CLVProjectAddress* architect = view->GetAddressViews()[2];
    view->GetTabs()->SetCurSel(client);
    TypeIntoField(client, 1205, u"Bauherr getippt");
    ASSERT_TRUE(testgui::Focus(client->GetDlgItem(1206)));
    testgui::Pump();
    ASSERT_EQ(Gui()->GetCtx().m_pSender, client) << "the client's page entered the last field";

    // Changed beside the forms (as an import of project data does), then refreshed by the page.
    PM()->GetDatabase()->Execute(u"UPDATE Address SET ADR_Name = 'Bauherr neu' WHERE ADR_ID = 'BH'", dbFailOnError);
    PM()->GetDatabase()->Execute(u"UPDATE Address SET ADR_Name = 'Architekt neu' WHERE ADR_ID = 'AT'", dbFailOnError);
    Gui()->Refresh(client, 0);
    testgui::Pump();
    EXPECT_EQ(FormText(client, 1205), "Bauherr neu");
    EXPECT_EQ(FormText(architect, 1205), "Architekt neu");
}

// Every label of the project page shows its words whole, also those of fields only another edition shows: no word is
// wider than its label (a label breaks between words, never inside one).
TEST_F(ProjectViewTest, EveryLabelShowsItsWordsWhole)
{
    ASSERT_TRUE(StartWith(MakeLv("labels.zlv", 1, 1, 1, 2)));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    const auto labels = AfxWidgetFromHwnd(view->GetSafeHwnd())->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        const QString text = label->text().remove(QLatin1Char('&'));
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->contentsRect().width())
                << "\"" << word.toStdString() << "\" in \"" << text.toStdString() << "\"";
    }
}

// The LV is saved from elsewhere while the program has it open (here by a second connection of this very process, as
// a tool or another window of it would): a value typed afterwards is stored, on the file as it is now, and what the
// other saved stays. While another connection of this process holds the LV with changes it has not saved, a typed
// value is refused with this program named as the holder (never "another program"), stays in its field, and goes in
// once the holder lets go.
TEST_F(ProjectViewTest, AValueTypedWhileAnotherConnectionOfTheProgramSavesOrHoldsTheLvIsNeverLost)
{
    const CString lv = MakeLv("geteilt.zlv", 1, 1, 1, 2);
    ASSERT_TRUE(StartWith(lv));
    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    // Saved once, the program holds the LV with nothing unsaved (opening it brought it up to date).
    Menu(ID_FILE_SAVE);
    const std::size_t shown = m_prompts->Texts().size();
    try {
        CDaoDatabase other;
        other.Open(lv);
        other.Execute(u"UPDATE Project SET PRJ_Name = 'Anderswo gespeichert'");
        other.Close();
    } catch (CDaoException* e) {
        ADD_FAILURE() << e->m_pErrorInfo->m_strDescription.ToUtf8();
        e->Delete();
        return;
    }
    TypeIntoField(view, IDC_PRJ_NUMBER, u"4711");
    EXPECT_EQ(FormText(view, IDC_PRJ_NUMBER), "4711");
    EXPECT_EQ(Stored(u"PRJ_ProjectNo", u"Project"), "4711");
    EXPECT_EQ(Stored(u"PRJ_Name", u"Project"), "Anderswo gespeichert");
    EXPECT_EQ(m_prompts->Texts().size(), shown) << "no box";
    Menu(ID_FILE_SAVE);
    EXPECT_FALSE(PM()->IsModified());

    CDaoWorkspace ws;
    ws.Create(u"andere", u"admin", u"");
    CDaoDatabase holder(&ws);
    holder.Open(lv);
    ws.BeginTrans();
    holder.Execute(u"UPDATE Project SET PRJ_Contract = 'Nicht gespeichert'");
    m_prompts->Answer(IDOK, u"ist in Bearbeitung");
    TypeIntoField(view, IDC_PRJ_NUMBER, u"0815");
    ASSERT_EQ(m_prompts->Texts().size(), shown + 1);
    const CString box = m_prompts->Texts().back();
    EXPECT_NE(box.Find(CString::FromUtf8("Prozess " + std::to_string(::getpid()) + ")")), -1) << box.ToUtf8();
    EXPECT_EQ(box.Find(u"anderen Programm"), -1) << box.ToUtf8();
    EXPECT_EQ(FormText(view, IDC_PRJ_NUMBER), "0815") << "the typed value stays in its field";
    EXPECT_EQ(CWnd::GetFocus(), view->GetDlgItem(IDC_PRJ_NUMBER));
    EXPECT_EQ(Stored(u"PRJ_ProjectNo", u"Project"), "4711");

    ws.Rollback();
    holder.Close();
    testgui::PressTab();
    testgui::Pump();
    EXPECT_EQ(Stored(u"PRJ_ProjectNo", u"Project"), "0815");
    EXPECT_EQ(FormText(view, IDC_PRJ_NUMBER), "0815");
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}

namespace {

// The windows with a progress bar that show while it is installed: their text and the bar's range.
class ProgressWindows : public QObject
{
public:
    ProgressWindows() { qApp->installEventFilter(this); }
    ~ProgressWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && w != nullptr && w->isWindow())
            if (auto* bar = w->findChild<QProgressBar*>()) {
                const QLabel* label = w->findChild<QLabel*>();
                shown.push_back((label ? label->text() : QString()).toStdString() + "|" +
                                std::to_string(bar->maximum()));
            }
        return false;
    }
    static bool AnyVisible()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QProgressBar*>() != nullptr)
                return true;
        return false;
    }
    std::vector<std::string> shown;
};

} // namespace

// The edition with the SAP connection: its toolbar has the login toggle, whose prompt gives the tooltip and the status
// text, pressed while the connection is open. "aus SAP aktualisieren" logs in and checks the customer number and the
// price date first; only the download shows the progress window "Daten werden heruntergeladen..." (range 100), gone
// when the prices are in. Without a customer number nothing is downloaded and no progress shows.
TEST_F(ProjectViewTest, TheSapLoginHasItsToolbarToggleAndTheUpdateShowsItsProgress)
{
    const CString lv = MakeLv("sap.zlv", 1, 1, 1, 3);
    testsupport::SapTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetUser("tester", "Ge-heim 7");
    server.SetPrice("4006501012345", "R1", "10;x;125.400;135;x;12.500-");
    server.WriteLogonEntry("TST");

    ASSERT_TRUE(Start({u"Edition=TormakViaLV", lv}));
    testgui::Activate(Frame());
    testgui::Pump();
    for (const char16_t* sql : {u"UPDATE Position SET POS_Producer = ''",
                                u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '12345', POS_Quantity = 2 "
                                u"WHERE POS_ID = 1",
                                u"UPDATE Address SET ADR_CustNo = 0",
                                u"UPDATE Project SET PRJ_DeliveryDate = #2026-03-01#"})
        PM()->GetDatabase()->Execute(sql, dbFailOnError);
    // The program installs its login dialog at start; the test's logon values take its place.
    int logins = 0;
    CLVSapQuery::SetLoginPrompt([&](CSapLogonValues& v) {
        ++logins;
        EXPECT_FALSE(ProgressWindows::AnyVisible()) << "the login comes before the download";
        v.strLogonId = u"TST";
        v.strUser = u"tester";
        v.strPassword = u"Ge-heim 7";
        v.strLanguage = u"DE";
        return IDOK;
    });
    struct LoginDialogBack
    {
        ~LoginDialogBack() { CDlgSAPLogin::Install(); }
    } back;
    CToolBar& bar = Frame()->GetToolBar();
    QAction* login = nullptr;
    for (QAction* a : testgui::Widget(&bar)->actions())
        if (a->data().toUInt() == ID_SAP_LOGIN)
            login = a;
    ASSERT_NE(login, nullptr) << "the SAP edition's toolbar has the login";
    EXPECT_EQ(login->toolTip(), QStringLiteral("Anmeldung"));
    auto* button = qobject_cast<QToolButton*>(static_cast<QToolBar*>(testgui::Widget(&bar))->widgetForAction(login));
    ASSERT_NE(button, nullptr);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(testgui::Widget(Frame())->findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("In das SAP-System einloggen."));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    Frame()->OnIdleUpdateCmdUI();
    EXPECT_FALSE(login->isChecked());
    for (QAction* a : testgui::Widget(&bar)->actions())
        EXPECT_TRUE(a->isSeparator() || a->isEnabled()) << a->text().toStdString() << " is greyed";

    Select(NodeAt({}));
    CLVProjectView* view = View();
    ASSERT_NE(view, nullptr);
    ProgressWindows progress;
    m_prompts->Answer(IDOK, u"Kundennummer oder Preisdatum sind ungültig!");
    view->SendMessage(WM_COMMAND, ID_PRJ_UPDATE_SAP, 0);
    testgui::Pump();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(m_prompts->Texts().size(), 1u) << "no customer number: refused";
    EXPECT_TRUE(progress.shown.empty()) << "nothing was downloaded";
    EXPECT_TRUE(server.Journal().size() <= 1u) << "at most the login's ping";
    Frame()->OnIdleUpdateCmdUI();
    EXPECT_TRUE(login->isChecked()) << "logged in: the button is pressed";

    PM()->GetDatabase()->Execute(u"UPDATE Address SET ADR_CustNo = 4711 WHERE ADR_ID = 'FH'", dbFailOnError);
    view->SendMessage(WM_COMMAND, ID_PRJ_UPDATE_SAP, 0);
    testgui::Pump();
    EXPECT_EQ(progress.shown, (std::vector<std::string>{"Daten werden heruntergeladen...|100"}));
    EXPECT_FALSE(ProgressWindows::AnyVisible()) << "the progress window is gone when the download is done";
    EXPECT_EQ(logins, 1) << "already logged in";
    EXPECT_NEAR(LvVarDouble(PM()->Lookup(u"POS_ListEP", u"Position", u"POS_ID = 1")), 125.4, 1e-9);
    EXPECT_TRUE(view->IsWindowEnabled());

    // The button logs out; it is no longer pressed.
    login->trigger();
    testgui::Pump();
    EXPECT_FALSE(PM()->IsSapConnected());
    Frame()->OnIdleUpdateCmdUI();
    EXPECT_FALSE(login->isChecked());
    EXPECT_GE(OutputText().Find(u"Ausgeloggt"), 0);
    Shot("projectview_sap_logged_out");
}
