// Sums per DIN 276 cost group, the change of currency (label only, converted there and back, refused, rolled back),
// and the forms' detail data and field commits with their clash checks.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "framework/GpContext.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace {

class LvProjectMoneyTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 2;
        spec.positionsPerTitle = 14;
        spec.tenderers = 2;
        ASSERT_TRUE(LvFixtureCreate(PathOf("money.zlv"), spec));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("money.zlv")));
    }
    void Exec(const CString& sql) { m_pm->GetDatabase()->Execute(sql, dbFailOnError); }
    CString Row(const CString& sql) { return LvTestRow(*m_pm->GetDatabase(), sql); }

    // Every amount the currency moves, in a fixed order, as numbers.
    std::vector<double> Amounts()
    {
        const char16_t* queries[] = {
            u"SELECT POS_Fee, POS_Material, POS_EP, POS_GP, POS_ListEP, POS_Other FROM Position ORDER BY POS_ID",
            u"SELECT OF_Fee, OF_Material, OF_EP, OF_GP FROM Offer ORDER BY OF_ID",
            u"SELECT ST_Net, ST_Gross FROM Structure ORDER BY ST_ID",
            u"SELECT TS_Net, TS_Gross FROM TendererStructure ORDER BY TS_ID",
            u"SELECT PRJ_Net, PRJ_Gross FROM Project",
            u"SELECT TD_Net, TD_Gross, TD_PlusLess, TD_NetPlusLess, TD_GrossPlusLess FROM Tenderer ORDER BY TD_ID",
            u"SELECT RB_EP, RB_GP FROM Rebate ORDER BY RB_ID"};
        std::vector<double> all;
        for (const char16_t* sql : queries) {
            CDaoRecordset rs(m_pm->GetDatabase());
            rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                for (short i = 0; i < rs.GetFieldCount(); ++i)
                    all.push_back(LvVarDouble(rs.GetFieldValue(i)));
            rs.Close();
        }
        return all;
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvProjectMoneyTest, Din276SumsByGroupPrefixForTheLvAndTheCurrentBidder)
{
    Exec(u"UPDATE Position SET POS_CostType = NULL, POS_GP = 0");
    Exec(u"UPDATE Position SET POS_CostType = '410', POS_GP = 100 WHERE POS_ID = 1");
    Exec(u"UPDATE Position SET POS_CostType = '420', POS_GP = 50 WHERE POS_ID = 2");
    Exec(u"UPDATE Position SET POS_CostType = '499', POS_GP = 7 WHERE POS_ID = 3");
    Exec(u"UPDATE Position SET POS_CostType = '310', POS_GP = 1000 WHERE POS_ID = 4");
    Exec(u"UPDATE Offer SET OF_GP = 0");
    Exec(u"UPDATE Offer SET OF_GP = 30 WHERE OF_POS_ID = 1 AND OF_TD_ID = 2");
    Exec(u"UPDATE Offer SET OF_GP = 99 WHERE OF_POS_ID = 1 AND OF_TD_ID = 1");

    CDin276::C276Data data;
    for (const char16_t* key : {u"400", u"410", u"300", u"500"})
        data.m_arNumbers.Add(key);
    ASSERT_EQ(1, m_pm->CalcDin276Costs(data, 0));
    EXPECT_DOUBLE_EQ(157.0, data.m_arSums[0]) << "400 takes 410, 420 and 499";
    EXPECT_DOUBLE_EQ(100.0, data.m_arSums[1]) << "410 takes only 41x";
    EXPECT_DOUBLE_EQ(1000.0, data.m_arSums[2]);
    EXPECT_DOUBLE_EQ(0.0, data.m_arSums[3]) << "a position without a group counts nowhere";

    ASSERT_EQ(1, m_pm->SetCurrentTenderer(2));
    ASSERT_EQ(1, m_pm->CalcDin276Costs(data, 1));
    EXPECT_DOUBLE_EQ(30.0, data.m_arSums[1]) << "the current bidder's offer only";

    // Including VAT: a net of 100 at 19 % is 119.
    WriteSettingsInt(u"DIN276incl", 1);
    Exec(u"UPDATE Project SET PRJ_VAT = 0.19");
    ASSERT_EQ(1, m_pm->SaveWorkspace(PathOf("money.zlv")));
    m_pm->CloseWorkspace();
    CLVPersistanceManager reopened;
    reopened.Init(nullptr);
    ASSERT_EQ(1, reopened.OpenWorkspace(PathOf("money.zlv")));
    ASSERT_EQ(1, reopened.CalcDin276Costs(data, 0));
    EXPECT_EQ(1, data.m_nFlag);
    EXPECT_NEAR(119.0, data.m_arSums[1], 1e-9);
}

TEST_F(LvProjectMoneyTest, CurrencyThereAndBackReturnsEveryAmountAndTheFrozenListPrice)
{
    Exec(u"UPDATE Position SET POS_ListEP = POS_EP * 1.25, POS_Other = 3.3");
    Exec(u"UPDATE Tenderer SET TD_PlusLess = -12.5, TD_NetPlusLess = 250.75, TD_GrossPlusLess = 298.39");
    Exec(u"UPDATE Rebate SET RB_EP = 4.5, RB_GP = 9");
    Exec(u"UPDATE Position SET POS_CalcField = 'MR:12,50/3,00 L:1,5/ML' WHERE POS_ID = 1");
    ASSERT_EQ(u"EUR", m_pm->GetCurrency());
    const std::vector<double> before = Amounts();

    ASSERT_EQ(1, m_pm->ChangeCurrency(u"DEM", 1));
    EXPECT_EQ(u"DEM", m_pm->GetCurrency());
    EXPECT_EQ(u"DEM", Row(u"SELECT PRJ_Currency FROM Project"));
    const std::vector<double> converted = Amounts();
    ASSERT_EQ(before.size(), converted.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i] * 1.95583, converted[i], 1e-9 * std::max(1.0, std::fabs(before[i]))) << i;
    EXPECT_NE(u"MR:12,50/3,00 L:1,5/ML", Row(u"SELECT POS_CalcField FROM Position WHERE POS_ID = 1"))
        << "the list price a frozen position takes back moves too";

    ASSERT_EQ(1, m_pm->ChangeCurrency(u"EUR", 1));
    const std::vector<double> back = Amounts();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], back[i], 1e-9 * std::max(1.0, std::fabs(before[i]))) << i;
    const CString field = Row(u"SELECT POS_CalcField FROM Position WHERE POS_ID = 1");
    EXPECT_EQ(0, field.Find(u"MR:12,5/3,00")) << field.ToUtf8();

    // The label alone leaves every amount.
    ASSERT_EQ(1, m_pm->ChangeCurrency(u"USD", 0));
    EXPECT_EQ(u"USD", Row(u"SELECT PRJ_Currency FROM Project"));
    EXPECT_EQ(back, Amounts());
}

TEST_F(LvProjectMoneyTest, CurrencyWithoutARateOrFailingHalfwayChangesNothing)
{
    const std::vector<double> before = Amounts();
    // A rate of 0 would wipe out every price; an unknown currency has no rate at all.
    m_prompts->Answer(IDOK, u"kein Kurs");
    EXPECT_EQ(0, m_pm->ChangeCurrency(u"XYZ", 1));
    EXPECT_EQ(u"EUR", Row(u"SELECT PRJ_Currency FROM Project"));
    EXPECT_EQ(before, Amounts());
    // GBP has no rate unless the user enters one: its rate is 0.
    m_prompts->Answer(IDOK, u"kein Kurs");
    EXPECT_EQ(0, m_pm->ChangeCurrency(u"GBP", 1));
    EXPECT_EQ(before, Amounts());

    // A statement that fails after others ran takes them back with it.
    Exec(u"ALTER TABLE Rebate DROP COLUMN RB_GP");
    m_prompts->Answer(IDOK);
    EXPECT_EQ(0, m_pm->ChangeCurrency(u"DEM", 1));
    EXPECT_EQ(u"EUR", Row(u"SELECT PRJ_Currency FROM Project"));
    EXPECT_EQ(u"EUR", m_pm->GetCurrency());
    EXPECT_EQ(Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 1"),
              LvTestText(COleVariant(before[2]))); // POS_EP of the first position
}

// --- Forms -------------------------------------------------------------------------------------------------------

CGpContext Ctx(std::initializer_list<std::pair<const char16_t*, CString>> levels)
{
    CGpContext ctx;
    for (const auto& [name, id] : levels)
        ctx.Add(name, id);
    return ctx;
}

CGpContext Commit(CGpContext ctx, const char16_t* field, const COleVariant& value)
{
    ctx.m_nChangeType = CGpContext::ctCommit;
    ctx.m_strFieldName = field;
    ctx.m_varValue = value;
    return ctx;
}

TEST_F(LvProjectMoneyTest, FormsReadAndCommitProjectAddressBidderAndNodeFields)
{
    CLVPersistanceManager& pm = *m_pm;
    // Project: surcharge factors shown and entered in percent.
    CGpContext project = Ctx({{u"P", u"0"}});
    pm.CtxEnter(project);
    CGpContext c = Commit(project, u"PRJ_FeeAdditional", COleVariant(15.0));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(u"1.15", Row(u"SELECT PRJ_FeeAdditional FROM Project"));
    c = Commit(project, u"PRJ_MaterialAdditional", COleVariant(0.0));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(u"1", Row(u"SELECT PRJ_MaterialAdditional FROM Project"));
    c = Commit(project, u"PRJ_Name", COleVariant(CString(u"O'Brien Halle")));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    c = Commit(project, u"PRJ_FO_FormType", COleVariant(1L));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(u"True", Row(u"SELECT PRJ_IsCalculated FROM Project"));
    EXPECT_TRUE(pm.IsProjectCalculated());
    // Back to "not calculated": the surcharges are applied again, so a calculated position takes its list price.
    Exec(u"UPDATE Position SET POS_CalcType = 'K', POS_ListEP = 7, POS_EP = 1 WHERE POS_ID = 1");
    c = Commit(project, u"PRJ_FO_FormType", COleVariant(0L));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_FALSE(pm.IsProjectCalculated());
    EXPECT_EQ(CString(u"7"), Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 1"));
    CStringArray names;
    names.Add(u"PRJ_Name");
    names.Add(u"PRJ_FeeAdditional");
    CArray<COleVariant> values;
    ASSERT_EQ(1, pm.DetailDataGet(values, names));
    EXPECT_EQ(u"O'Brien Halle", LvVarText(values[0]));
    EXPECT_NEAR(15.0, LvVarDouble(values[1]), 1e-9);

    // The project's client address and a bidder's own address columns.
    CGpContext client = Ctx({{u"P", u"0"}, {u"adr", u"BH"}});
    pm.CtxEnter(client);
    c = Commit(client, u"ADR_City", COleVariant(CString(u"Köln")));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(u"Köln", Row(u"SELECT ADR_City FROM Address WHERE ADR_ID = 'BH'"));
    CGpContext bidder = Ctx({{u"O", u"2"}, {u"adr", u"2"}});
    pm.CtxEnter(bidder);
    c = Commit(bidder, u"TD_City", COleVariant(CString()));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(u"<null>", Row(u"SELECT TD_City FROM Tenderer WHERE TD_ID = 2")) << "an empty value is stored as null";
    EXPECT_EQ(u"München", Row(u"SELECT TD_City FROM Tenderer WHERE TD_ID = 1"));
    names.RemoveAll();
    names.Add(u"TD_Name");
    ASSERT_EQ(1, pm.DetailDataGet(values, names));
    EXPECT_EQ(u"Bieter B GmbH", LvVarText(values[0]));

    // A bidder's rebate gives its deduction and the net after it.
    Exec(u"UPDATE Tenderer SET TD_Net = 1000, TD_PlusLess = 0, TD_NetPlusLess = 0 WHERE TD_ID = 2");
    Exec(u"DELETE FROM Rebate WHERE RB_TD_ID = 2");
    CGpContext bidderForm = Ctx({{u"O", u"2"}, {u"adr", u"2"}});
    c = Commit(bidderForm, u"TD_Rebate", COleVariant(10.0));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_NE(CString(u"0|0"), Row(u"SELECT TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 2"));

    // A project field on a form below a tenderer is written to the project.
    CGpContext bidderTitle = Ctx({{u"O", u"2"}, {u"L", u"1"}, {u"G", u"2"}, {u"T", u"3"}});
    c = Commit(bidderTitle, u"PRJ_Referee", COleVariant(CString(u"Frau Kurz")));
    EXPECT_EQ(1, pm.TinyCommit(&c));
    EXPECT_EQ(CString(u"Frau Kurz"), Row(u"SELECT PRJ_Referee FROM Project"));

    // A field name that is no plain column name never reaches a statement.
    names.RemoveAll();
    names.Add(u"TD_Name FROM Tenderer; DROP TABLE Position --");
    ASSERT_EQ(1, pm.DetailDataGet(values, names));
    EXPECT_TRUE(LvVarIsNull(values[0]));
    c = Commit(bidder, u"TD_Name=1,TD_City", COleVariant(CString(u"x")));
    EXPECT_EQ(0, pm.TinyCommit(&c));
}

TEST_F(LvProjectMoneyTest, NodeNamesAndNumbersClashingWithASiblingAreRefused)
{
    CLVPersistanceManager& pm = *m_pm;
    // Los 1 > trade 2 > titles 3 and 4 (the generator's ids).
    const CString names = Row(u"SELECT a.ST_Name, b.ST_Name FROM Structure a, Structure b WHERE a.ST_ID = 3 AND "
                              u"b.ST_ID = 4");
    const CString sibling = names.Mid(names.Find(u'|') + 1);
    Exec(u"UPDATE Structure SET ST_Number = '07', ST_Order = 7 WHERE ST_ID = 4");
    CGpContext title = Ctx({{u"P", u"0"}, {u"L", u"1"}, {u"G", u"2"}, {u"T", u"3"}});
    pm.CtxEnter(title);

    struct Case
    {
        const char16_t* field;
        CString value;
        int result;
        const char16_t* message;
    } cases[] = {
        {u"titel_name", sibling, 0, u"schon vergeben"},
        {u"titel_name", CString(), 0, nullptr},
        {u"ST_Number", u"07", 0, u"schon einem Strukturelement"},
        {u"ST_Number", u"007", 0, u"interne Nummer '7'"},
        {u"ST_Number", u"  ", 1, nullptr},
        {u"ST_Number", u"8", 1, nullptr},
        {u"titel_name", names.Left(names.Find(u'|')), 1, nullptr}, // its own name
        {u"titel_name", u"Neuer Titel", 1, nullptr},
    };
    for (const Case& k : cases) {
        m_prompts->Clear();
        if (k.message)
            m_prompts->Answer(IDOK, k.message);
        CGpContext c = Commit(title, k.field, COleVariant(k.value));
        EXPECT_EQ(k.result, pm.TinyCommit(&c)) << CString(k.field).ToUtf8() << "=" << k.value.ToUtf8();
        EXPECT_EQ(k.message ? 1u : 0u, m_prompts->Count()) << k.value.ToUtf8();
        EXPECT_TRUE(m_prompts->Unexpected().empty()) << k.value.ToUtf8();
    }
    EXPECT_EQ(u"Neuer Titel|8", Row(u"SELECT ST_Name, ST_Number FROM Structure WHERE ST_ID = 3"));
    // The path name follows the commit.
    CStringArray fields;
    fields.Add(u"titel_name");
    fields.Add(u"ST_Number");
    CArray<COleVariant> values;
    ASSERT_EQ(1, pm.DetailDataGet(values, fields));
    EXPECT_EQ(u"Neuer Titel", LvVarText(values[0]));
    EXPECT_EQ(u"8", LvVarText(values[1]));

    // The fixed combo list of the forms.
    CArray<DWORD> ids;
    CStringArray texts;
    EXPECT_EQ(1, pm.ComboLoadList(ids, texts, CString(u"PRJ_FO_FormType")));
    ASSERT_EQ(2, texts.GetSize());
    EXPECT_EQ(u"kalkuliert", texts[1]);
}

} // namespace
