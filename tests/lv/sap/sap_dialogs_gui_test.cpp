// The SAP windows offscreen: the login dialog (its fields, the focus, the password never in the settings, the
// box disabled without a secret store), the conditions dialog (levels on and off, typed values, the exclusive
// pair, Enter and F7, levels the table does not know kept, the refresh from the test SAP system) and the rebate
// defaults (stored at every edit, entered into the positions of a node).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <QLineEdit>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "LvFixture.h"
#include "LvTestEnv.h"
#include "SapTestServer.h"
#include "TestHome.h"
#include "afxui/CDialog.h"
#include "afxui/CWnd.h"
#include "afxui/WinMsg.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "framework/GpContext.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"
#include "lv/data/SapRebates.h"
#include "lv/editor/DlgSAPLogin.h"
#include "lv/editor/LVDlgSapKalk.h"
#include "lv/editor/LVSapRebateDefaults.h"
#include "lv/sap/LVSapQuery.h"
#include "secret/SecretStore.h"
#include "win32/Profile.h"

namespace fs = std::filesystem;

namespace {

const char* kPassword = "Ge-heim 7";

class MemorySecrets : public ISecretBackend
{
public:
    bool IsAvailable() override { return true; }
    bool Read(const CString& key, CString& secret) override
    {
        const auto it = values.find(key);
        if (it == values.end())
            return false;
        secret = it->second;
        return true;
    }
    bool Write(const CString& key, const CString& secret) override
    {
        values[key] = secret;
        return true;
    }
    bool Remove(const CString& key) override
    {
        values.erase(key);
        return true;
    }
    std::map<CString, CString> values;
};

std::string FilesHolding(const std::string& folder, const std::string& text)
{
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos)
            found += it->path().string() + " ";
    }
    return found;
}

COleVariant First(CLVPersistanceManager& pm, const CString& sql)
{
    CDaoRecordset rs(pm.GetDatabase());
    rs.Open(dbOpenSnapshot, sql);
    COleVariant v;
    if (!rs.IsEOF())
        v = rs.GetFieldValue(0);
    rs.Close();
    return v;
}

CString Text(CWnd* dlg, int id)
{
    CString s;
    if (CWnd* w = dlg->GetDlgItem(id))
        w->GetWindowText(s);
    return s;
}

class SapDialogTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        SetEdition(u"TormakViaLV");
        LvSapInstall();
        m_prompts.reset();
        driver.script = &script;
        previous = CPromptService::Instance().SetHandler(&driver);
    }
    void TearDown() override
    {
        CPromptService::Instance().SetHandler(previous);
        SecretStore::SetBackend(nullptr);
        CLVSapQuery::SetLoginPrompt(nullptr);
        LvTest::TearDown();
    }
    // A small LV: one title; the first position has SAP levels, one of them unknown to the table.
    CString MakeLv()
    {
        const CString path = PathOf("dlg.zlv");
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 5;
        spec.tenderers = 0;
        spec.additionals = 0;
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        ExecuteOn(path, {u"UPDATE Position SET POS_CalcField = 'L:5 SAP:10;100,00;150;5,00;235;4,00', "
                         u"POS_ItemNo = '12345', POS_Quantity = 2 WHERE POS_ID = 1",
                         u"UPDATE Position SET POS_CalcField = '', POS_ListEP = 40 WHERE POS_ID <> 1",
                         u"UPDATE Address SET ADR_CustNo = 4711 WHERE ADR_ID = 'FH'",
                         u"UPDATE Project SET PRJ_DeliveryDate = #2026-03-01#"});
        return path;
    }

    testgui::CDialogDriver driver;
    CPromptScript script;
    IPromptHandler* previous = nullptr;
};

} // namespace

TEST_F(SapDialogTest, LoginDialogKeepsThePasswordOnlyInTheSecretStore)
{
    // From settings without a login of an earlier case of this process (the dialog fills its fields from them).
    for (const char16_t* key : {u"SAPLogonId", u"SAPLastUser", u"SAPLastLanguage", u"SAPSavePasswort", u"SAPLastPasswort"})
        WriteProfileString(u"Settings", key, nullptr);
    // No secret store: the box is disabled, the fields are empty, the focus is in the first one.
    bool ran = false;
    driver.actions[u"CDlgSAPLogin"] = [&](CDialog* d) {
        ran = true;
        auto* dlg = static_cast<CDlgSAPLogin*>(d);
        testgui::Activate(dlg);
        testgui::Pump();
        EXPECT_FALSE(dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_SAVE)->IsWindowEnabled());
        EXPECT_EQ(testgui::FocusWnd(), dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_ID));
        testgui::Type(u"TST");
        testgui::PressTab();
        testgui::Type(u"tester");
        testgui::PressTab();
        testgui::Type(CString::FromUtf8(kPassword));
        testgui::PressTab();
        testgui::Type(u"DE");
        auto* edit = qobject_cast<QLineEdit*>(testgui::Widget(dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_PASSWORD)));
        EXPECT_TRUE(edit != nullptr && edit->echoMode() == QLineEdit::Password);
        if (edit) {
            EXPECT_EQ(edit->displayText().toStdString().find("Ge-heim"), std::string::npos);
        }
        testgui::Shot(dlg, "sap_login");
        // Ticked by force: without a store nothing is remembered.
        dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_SAVE)->SendMessage(BM_SETCHECK, BST_CHECKED);
        return IDOK;
    };
    {
        CDlgSAPLogin dlg;
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(ran);
        EXPECT_EQ(dlg.m_strLogonId, u"TST");
        EXPECT_EQ(dlg.m_strPassword, CString::FromUtf8(kPassword));
    }
    EXPECT_EQ(GetProfileString(u"Settings", u"SAPLogonId", u""), u"TST");
    EXPECT_EQ(GetProfileString(u"Settings", u"SAPLastUser", u""), u"tester");
    EXPECT_EQ(GetProfileString(u"Settings", u"SAPLastLanguage", u""), u"DE");
    EXPECT_EQ(GetProfileInt(u"Settings", u"SAPSavePasswort", 7), 0u);

    // With a store: ticked, the password goes there and nowhere under the settings folder.
    MemorySecrets secrets;
    SecretStore::SetBackend(&secrets);
    driver.actions[u"CDlgSAPLogin"] = [&](CDialog* d) {
        auto* dlg = static_cast<CDlgSAPLogin*>(d);
        testgui::Activate(dlg);
        testgui::Pump();
        EXPECT_TRUE(dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_SAVE)->IsWindowEnabled());
        EXPECT_EQ(testgui::FocusWnd(), dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_PASSWORD)); // the first empty one
        testgui::Type(CString::FromUtf8(kPassword));
        dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_SAVE)->SendMessage(BM_SETCHECK, BST_CHECKED);
        return IDOK;
    };
    {
        CDlgSAPLogin dlg;
        ASSERT_EQ(dlg.DoModal(), IDOK);
    }
    EXPECT_EQ(secrets.values[CDlgSAPLogin::SecretKey(u"TST", u"tester")], CString::FromUtf8(kPassword));
    EXPECT_EQ(GetProfileInt(u"Settings", u"SAPSavePasswort", 0), 1u);
    EXPECT_EQ(FilesHolding(testsupport::TestHome(), kPassword), "");

    // Opened again: the password comes from the store. Cancelled with the box cleared: it leaves the store.
    driver.actions[u"CDlgSAPLogin"] = [&](CDialog* d) {
        auto* dlg = static_cast<CDlgSAPLogin*>(d);
        testgui::Activate(dlg);
        testgui::Pump();
        EXPECT_EQ(Text(dlg, CDlgSAPLogin::IDC_LOGON_PASSWORD), CString::FromUtf8(kPassword));
        dlg->GetDlgItem(CDlgSAPLogin::IDC_LOGON_SAVE)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
        return IDCANCEL;
    };
    {
        CDlgSAPLogin dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(secrets.values.empty());
    EXPECT_EQ(GetProfileInt(u"Settings", u"SAPSavePasswort", 7), 0u);
    EXPECT_EQ(GetProfileString(u"Settings", u"SAPLogonId", u""), u"TST");
}

TEST_F(SapDialogTest, ConditionsDialogComputesKeepsUnknownLevelsAndRefreshesFromSap)
{
    const CString path = MakeLv();
    testsupport::SapTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetPrice("4006501012345", "R1", "10;x;125.400;135;x;12.500-");
    server.SetUser("tester", kPassword);
    server.WriteLogonEntry("TST");
    CLVSapQuery::SetLoginPrompt([](CSapLogonValues& v) {
        v.strLogonId = u"TST";
        v.strUser = u"tester";
        v.strPassword = CString::FromUtf8(kPassword);
        v.strLanguage = u"DE";
        return IDOK;
    });
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.Init(nullptr), 1);
    ASSERT_EQ(pm.OpenWorkspace(path), 1);

    auto open = [&](CLVDlgSapKalk& dlg) {
        dlg.m_data.nPositionId = 1;
        dlg.m_data.dQuantity = 2;
        dlg.m_data.strRebateGroup = u"RG";
        dlg.m_data.strCalcField = u"L:5 SAP:10;100,00;150;5,00;235;4,00";
        dlg.m_data.strLevels = GetSapCalcToken(dlg.m_data.strCalcField, 0);
    };
    auto row = [](CLVDlgSapKalk& dlg, int id) {
        for (INT_PTR i = 0; i < dlg.GetRows().GetSize(); ++i)
            if (dlg.GetRows()[i].id == id)
                return static_cast<long>(i);
        return -1L;
    };

    driver.actions[u"CLVDlgSapKalk"] = [&](CDialog* d) {
        auto& dlg = *static_cast<CLVDlgSapKalk*>(d);
        EXPECT_EQ(dlg.GetRows().GetSize(), 34);
        // 150 has no row; 235 is on with its value; the price is 100 less 4 %.
        EXPECT_EQ(row(dlg, 150), -1);
        EXPECT_EQ(dlg.GetRows()[row(dlg, 235)].active, 1);
        EXPECT_EQ(Text(&dlg, CLVDlgSapKalk::IDC_SAPKALK_BASE), u"100,00");
        EXPECT_EQ(Text(&dlg, CLVDlgSapKalk::IDC_SAPKALK_PRICE), u"91,20"); // 150 (5 %) and 235 (4 %)
        // The list price cannot be switched off; 135 on without a value changes nothing.
        dlg.SetCell(row(dlg, 10), CLVDlgSapKalk::ColActive, COleVariant(static_cast<short>(0), VT_BOOL));
        EXPECT_EQ(dlg.GetRows()[0].active, 1);
        dlg.SetCell(row(dlg, 135), CLVDlgSapKalk::ColActive, COleVariant(static_cast<short>(-1), VT_BOOL));
        EXPECT_EQ(Text(&dlg, CLVDlgSapKalk::IDC_SAPKALK_PRICE), u"91,20");
        // 203 and 204 together: 203 loses its value.
        dlg.SetCell(row(dlg, 203), CLVDlgSapKalk::ColValue, COleVariant(CString(u"3")));
        dlg.SetCell(row(dlg, 204), CLVDlgSapKalk::ColActive, COleVariant(static_cast<short>(-1), VT_BOOL));
        EXPECT_EQ(dlg.GetRows()[row(dlg, 203)].value, 0.0);
        dlg.SetCell(row(dlg, 204), CLVDlgSapKalk::ColActive, COleVariant(static_cast<short>(0), VT_BOOL));
        dlg.SetCell(row(dlg, 203), CLVDlgSapKalk::ColActive, COleVariant(static_cast<short>(0), VT_BOOL));
        testgui::Activate(&dlg);
        testgui::Pump();
        testgui::Shot(&dlg, "sap_conditions");
        // Enter moves on and does not close.
        testgui::Focus(dlg.GetDlgItem(CLVDlgSapKalk::IDC_SAPKALK_UPDATE));
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
        EXPECT_NE(dlg.m_hWnd, nullptr);
        // F7 is OK.
        testgui::PressKey(VK_F7);
        return IDOK;
    };
    {
        CLVDlgSapKalk dlg(nullptr, &pm);
        open(dlg);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        // The level the table does not know stays in the string and in the computation.
        EXPECT_EQ(dlg.m_data.strLevels, u"10;100,00;135;0,00;150;5,00;235;4,00");
        EXPECT_NEAR(dlg.m_data.dPrice, 91.2, 1e-9);
        EXPECT_EQ(GetSapCalcToken(dlg.m_data.strCalcField, 0), dlg.m_data.strLevels);
    }

    // A typed special net price decides the base; the rebate text says so.
    driver.actions[u"CLVDlgSapKalk"] = [&](CDialog* d) {
        auto& dlg = *static_cast<CLVDlgSapKalk*>(d);
        dlg.SetCell(row(dlg, 202), CLVDlgSapKalk::ColValue, COleVariant(CString(u"10")));
        EXPECT_EQ(Text(&dlg, CLVDlgSapKalk::IDC_SAPKALK_BASE), u"10,00");
        EXPECT_EQ(GetSapCalcToken(dlg.m_data.strCalcField, 4), u"SO-netto");
        return IDCANCEL;
    };
    {
        CLVDlgSapKalk dlg(nullptr, &pm);
        open(dlg);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }

    // From SAP: SAP's levels with the kept 235 (SAP's answer replaces the others).
    driver.actions[u"CLVDlgSapKalk"] = [&](CDialog* d) {
        auto& dlg = *static_cast<CLVDlgSapKalk*>(d);
        dlg.OnUpdateFromSap();
        EXPECT_EQ(dlg.GetRows()[row(dlg, 135)].active, 1);
        EXPECT_DOUBLE_EQ(dlg.GetRows()[row(dlg, 135)].value, 12.5);
        EXPECT_DOUBLE_EQ(dlg.GetRows()[0].value, 125.4);
        EXPECT_EQ(Text(&dlg, CLVDlgSapKalk::IDC_SAPKALK_BASE), u"125,40");
        return IDOK;
    };
    {
        CLVDlgSapKalk dlg(nullptr, &pm);
        open(dlg);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_data.strLevels, u"10;125,40;135;12,50;235;4,00");
    }
    const auto journal = server.Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().params.at("KUNNR"), "0000004711");
    EXPECT_EQ(journal.back().params.at("MENGE"), "2.000");
    pm.SapLogout();
    pm.CloseWorkspace();
}

TEST_F(SapDialogTest, RebateDefaultsAreStoredAtOnceAndEnteredIntoANode)
{
    const CString path = MakeLv();
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.Init(nullptr), 1);
    ASSERT_EQ(pm.OpenWorkspace(path), 1);
    const CString title = LvVarText(First(pm, u"SELECT ST_ID FROM Structure WHERE ST_Type = 'T'"));
    CGpContext ctx;
    ctx.CtxEnter(u"P", u"0");
    ctx.CtxEnter(u"T", title);

    driver.actions[u"CLVSapRebateDefaults"] = [&](CDialog* d) {
        auto& dlg = *static_cast<CLVSapRebateDefaults*>(d);
        EXPECT_EQ(dlg.GetLevels().GetSize(), 16);
        EXPECT_FALSE(dlg.GetDlgItem(CLVSapRebateDefaults::IDC_RD_POSITIONS)->IsWindowEnabled());
        EXPECT_EQ(Text(&dlg, CLVSapRebateDefaults::IDC_RD_NODE), u"Titel");
        // Opening stored every level with 0.
        CString stored = LvVarText(First(pm, u"SELECT PRJ_SapRebateDefaults FROM Project"));
        EXPECT_EQ(stored.Left(15), u"204;0.00;225;0.");
        // An edit is stored at once.
        dlg.SetValue(0, 3.5); // 204
        stored = LvVarText(First(pm, u"SELECT PRJ_SapRebateDefaults FROM Project"));
        EXPECT_EQ(stored.Left(8), u"204;3.50");
        EXPECT_TRUE(pm.IsModified());
        testgui::Activate(&dlg);
        testgui::Pump();
        testgui::Shot(&dlg, "sap_rebate_defaults");
        script.Answer(IDYES, u"Rabatte bei allen Positionen eintragen?");
        dlg.OnApplyToNode();
        return IDOK;
    };
    CLVSapRebateDefaults dlg(nullptr, &pm, ctx, nullptr);
    dlg.DoModal();
    EXPECT_EQ(script.Unexpected().size(), 0u);

    // Position 1 had levels: 204 joins them, 235 (a default of 0) leaves. The others had none: they start from
    // their own list price.
    const CString field1 = LvVarText(First(pm, u"SELECT POS_CalcField FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(GetSapCalcToken(field1, 0), u"10;100.00;150;5.00;204;3.50");
    const CString field3 = LvVarText(First(pm, u"SELECT POS_CalcField FROM Position WHERE POS_ID = 3"));
    EXPECT_EQ(GetSapCalcToken(field3, 0), u"10;40.00;204;3.50");
    EXPECT_NEAR(LvVarDouble(First(pm, u"SELECT POS_EP FROM Position WHERE POS_ID = 3")), 38.6, 1e-9);
    // Its total follows.
    EXPECT_NEAR(LvVarDouble(First(pm, u"SELECT POS_GP - POS_EP * POS_Quantity FROM Position "
                                              u"WHERE POS_ID = 3")),
                0.0, 0.006);
    pm.CloseWorkspace();
}
