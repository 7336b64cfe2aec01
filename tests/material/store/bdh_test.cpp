// BDH-2 radiator data: the import of a file with two model series, the series and radiators built from it, order
// numbers, heat output against hand-computed values, and temperatures that give no log-mean difference.
#include <fstream>
#include <string>

#include "MatTestSupport.h"
#include "material/store/BdhRadiator.h"
#include "material/store/MatDump.h"
#include "material/store/MmdOrdinals.h"
#include "win32/PromptService.h"

namespace {

class Bdh : public MatStoreTest
{
protected:
    static std::string Fixture() { return testsupport::SourceDir() + "/tests/material/store/fixtures/HK.DAT"; }
    void SetUp() override
    {
        MatStoreTest::SetUp();
        GetHeizkKatalog()->ClearRadiators();
        for (CHeizkBaureihe* s : GetHeizkKatalog()->m_series)
            delete s;
        GetHeizkKatalog()->m_series.clear();
    }
    static MMDTABLE Open(const char16_t* path)
    {
        MMDTABLE t = nullptr;
        MmdOpenTable(t, nullptr, path);
        return t;
    }
    static std::string Dump(const char16_t* path) { return MatDumpTable(MmdCurrentSet(), CString(path)).ToUtf8(); }
    // Imports the fixture into a new set and loads the named series; the radiators of that series.
    std::vector<CzanHeizkoerper*> Load(const char16_t* group, const char16_t* series)
    {
        NewSet();
        CString error;
        std::vector<CString> messages;
        EXPECT_TRUE(BdhImportFile(CString::FromUtf8(Fixture()), error, &messages)) << error.ToUtf8();
        MMDTABLE g = Open(u"BDH2")->FindSubTable(CString(group));
        EXPECT_NE(g, nullptr);
        MMDTABLE s = g ? g->FindSubTable(CString(series)) : nullptr;
        GetHeizkKatalog()->ClearRadiators();
        GetHeizkKatalog()->LoadSeries(s);
        return GetHeizkKatalog()->m_radiators;
    }
    static CzanHeizkoerper* Find(const std::vector<CzanHeizkoerper*>& all, const char16_t* type, int length)
    {
        for (CzanHeizkoerper* r : all)
            if (r->m_strType == type && r->m_nLength == length)
                return r;
        return nullptr;
    }
};

TEST_F(Bdh, ImportBuildsTheTableTree)
{
    NewSet();
    CString error;
    std::vector<CString> messages;
    ASSERT_TRUE(BdhImportFile(CString::FromUtf8(Fixture()), error, &messages)) << error.ToUtf8();
    EXPECT_EQ(Dump(u"BDH2"), "Erstellungsdatum\t24.03.09\nHerstellername\tMuster & Co.\nKommentar\tTestdaten, zwei "
                             "Baureihen\nVersionsnummer\t2.1\n");
    // The group table loses its trailing dot; elements are numbered per import, across series.
    EXPECT_NE(Open(u"BDH2.Planheizkörper.Planheizkörper 22.DA-HK-10.ELD1"), nullptr);
    EXPECT_NE(Open(u"BDH2.Planheizkörper.Planheizkörper 22.DA-HK-10.ELD2"), nullptr);
    EXPECT_NE(Open(u"BDH2.Gliederheizkörper.Gliederheizkörper 4.DA-HK-10.ELD3"), nullptr);
    EXPECT_EQ(Dump(u"BDH2.Planheizkörper.Planheizkörper 22.DA-HK-10"),
              "DA-HK-10\t65\t77\t1\t2\t3\t4\tt10\tt11\tt12\tt13\tt14\tt15\tt16\tt17\n");
    EXPECT_EQ(Dump(u"BDH2.Planheizkörper.Planheizkörper 22.DA-HK-10.ELD1"),
              "ELD1\t1\t22\t0\tTyp 22\t1250\t1.33\t0\t0\t0\t0\t0\t0\t0\tPK22-xxxx-\tfrei\n");
    EXPECT_EQ(Dump(u"BDH2.Planheizkörper.Planheizkörper 22.DA-HK-10.ELD1.Elementdaten"),
              "DA-HK-75\tElementdaten 1\nDA-HK-78\tElementdaten einzeilig\n");
    const std::string group = Dump(u"BDH2.Planheizkörper");
    EXPECT_NE(group.find("DA-HK-25\t600|1200|"), std::string::npos) << group;
    EXPECT_NE(group.find("Bestellg2\t1|6|4|1|@BL@"), std::string::npos) << group;
    EXPECT_EQ(group.find("DA-HK-20"), std::string::npos) << "a line number of 0 is not a row";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].ToUtf8().find("Satzart 20 mit der Zeilennummer 0"), std::string::npos);

    // The series list names both series with their kind letters.
    GetHeizkKatalog()->LoadSeriesList(MmdCurrentSet()->DataSetHandle());
    ASSERT_EQ(GetHeizkKatalog()->m_series.size(), 2u);
    EXPECT_EQ(GetHeizkKatalog()->m_series[0]->KindLetter(), u'M');
    EXPECT_EQ(GetHeizkKatalog()->m_series[1]->m_strName, u"Gliederheizkörper 4");
}

TEST_F(Bdh, RadiatorsPerElementAndLengthWithOrderNumbers)
{
    NewSet();
    MmdCreateHandle(u"PL22-0120-"); // an article of that number is in the data set
    std::vector<CzanHeizkoerper*> plan = Load(u"Planheizkörper", u"Planheizkörper 22");
    ASSERT_EQ(plan.size(), 4u);
    // Sorted by element field 1, then nominal output, then length.
    EXPECT_EQ(plan[0]->GetDisplayName(), u"Planheizkörper 22, Typ 22");
    EXPECT_EQ(plan[0]->GetLength(), 600);
    EXPECT_EQ(plan[3]->m_strType, u"Typ 33");
    CzanHeizkoerper* r = Find(plan, u"Typ 22", 1200);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_strOrder, u"PL22-0120-") << "length 1200 cut by one digit, four digits at position 6";
    EXPECT_EQ(r->m_hArticle, 0u) << "the article was made in another set";

    // Ranges 500..800 step 100 give four lengths; a series without templates keeps the element's number.
    std::vector<CzanHeizkoerper*> glied = Load(u"Gliederheizkörper", u"Gliederheizkörper 4");
    ASSERT_EQ(glied.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(glied[i]->GetLength(), 500 + 100 * i);
    EXPECT_EQ(glied[0]->m_strOrder, u"GH4-0000");

    // By number: the catalogue, its radiators (null past the end) and the element walk.
    auto katalog = reinterpret_cast<CHeizkKatalog* (*)()>(MmdGetProcByOrdinal(142))();
    EXPECT_EQ(katalog, GetHeizkKatalog());
    auto at = reinterpret_cast<CzanHeizkoerper* (*)(const CHeizkKatalog*, int)>(MmdGetProcByOrdinal(144));
    EXPECT_EQ(at(katalog, 3), glied[3]);
    EXPECT_EQ(at(katalog, 4), nullptr);
    EXPECT_EQ(at(katalog, -1), nullptr);
    size_t pos = 0;
    auto next = reinterpret_cast<CHeizkEldaten* (*)(const CHeizkKatalog*, size_t*)>(MmdGetProcByOrdinal(150));
    EXPECT_EQ(next(katalog, &pos)->m_strType, u"Glied 4");
    EXPECT_EQ(next(katalog, &pos), nullptr);
}

TEST_F(Bdh, HeatOutputMatchesHandComputedValues)
{
    // Computed by hand from the formulas: log-mean difference against 59.44 K to the power of the exponent, the
    // mass flow with the heat capacity of water at the mean temperature.
    const struct
    {
        const char16_t *group, *series, *type;
        int length;
        double supply, ret, room;
        int heat;
        double massFlow;
    } cases[] = {
        {u"Planheizkörper", u"Planheizkörper 22", u"Typ 22", 1200, 70, 55, 20, 947, 54.318},
        {u"Planheizkörper", u"Planheizkörper 22", u"Typ 22", 1200, 75, 65, 20, 1186, 101.948},
        {u"Gliederheizkörper", u"Gliederheizkörper 4", u"Glied 4", 600, 70, 55, 20, 444, 25.467},
        {u"Gliederheizkörper", u"Gliederheizkörper 4", u"Glied 4", 600, 55, 45, 22, 258, 22.220},
    };
    for (const auto& c : cases) {
        CzanHeizkoerper* r = Find(Load(c.group, c.series), c.type, c.length);
        ASSERT_NE(r, nullptr);
        if (c.supply == 70 && c.ret == 55) {
            // What the model computed itself, without a required output, is the standard case.
            EXPECT_EQ(r->m_dReturn, 55);
            EXPECT_EQ(r->m_nHeatOutput, c.heat);
        }
        ASSERT_TRUE(r->CalcOutputAt(c.supply, c.ret, c.room)) << r->m_strError.ToUtf8();
        EXPECT_EQ(r->m_nHeatOutput, c.heat) << CString(c.type).ToUtf8() << " " << c.supply << "/" << c.ret;
        EXPECT_NEAR(r->m_dMassFlow, c.massFlow, 0.001);
        MmdUnloadAllDataSets();
    }
}

TEST_F(Bdh, ReturnTemperatureFromTheRequiredOutput)
{
    CzanHeizkoerper* r = Find(Load(u"Planheizkörper", u"Planheizkörper 22"), u"Typ 22", 1200);
    ASSERT_NE(r, nullptr);
    // Asking for the output it gives at 55 °C finds 55 °C again.
    r->m_dRequired = 947;
    r->CalcOutput();
    EXPECT_NEAR(r->m_dReturn, 55, 0.03);
    EXPECT_NEAR(r->m_nHeatOutput, 947, 1);
    EXPECT_EQ(r->m_nState, 0);
    r->m_dRequired = 150; // far less: the return falls below 35 °C
    r->CalcOutput();
    EXPECT_EQ(r->m_nState, 5);
    EXPECT_NEAR(r->m_nHeatOutput, 150, 2);
    r->m_dRequired = 1450; // nearly all it can give: the return comes within 10 K of the supply
    r->CalcOutput();
    EXPECT_EQ(r->m_nState, 9);
    // Kind "E": the nominal output as it stands.
    r->m_cKind = u'E';
    r->CalcOutput();
    EXPECT_EQ(r->m_dReturn, 0);
    EXPECT_EQ(r->m_nHeatOutput, 1250);
}

TEST_F(Bdh, TemperaturesWithoutALogMeanAreRefusedNotDividedBy)
{
    CzanHeizkoerper* r = Find(Load(u"Planheizkörper", u"Planheizkörper 22"), u"Typ 22", 1200);
    ASSERT_NE(r, nullptr);
    const struct
    {
        double supply, ret, room;
        const char* why;
    } cases[] = {
        {60, 60, 20, "gleich"},          // no difference: 0/0
        {55, 60, 20, "keine"},           // return above supply
        {70, 20, 20, "keine"},           // return at room: log of infinity
        {70, 15, 20, "keine"},           // return below room: negative log argument
        {18, 16, 20, "keine"},           // both below room
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(r->CalcOutputAt(c.supply, c.ret, c.room)) << c.supply << "/" << c.ret << "/" << c.room;
        EXPECT_EQ(r->m_nHeatOutput, 0);
        EXPECT_EQ(r->m_dMassFlow, 0);
        EXPECT_NE(r->m_strError.ToUtf8().find(c.why), std::string::npos) << r->m_strError.ToUtf8();
    }
    double dt = 1;
    EXPECT_FALSE(BdhLogMeanDifference(70, 70, 20, dt));
    EXPECT_EQ(dt, 0);
    EXPECT_NEAR(BdhWaterHeatCapacity(62.5), 4184.25, 1e-9);
    EXPECT_EQ(BdhWaterHeatCapacity(-5), 4195);
    EXPECT_EQ(BdhWaterHeatCapacity(393.15), 4246) << "above 200 taken as kelvin";
}

TEST_F(Bdh, ImportDialogProposesShortNameAndDate)
{
    const std::string dir = Dir();
    const std::u16string text = u"\xFEFF" u"5|Muster & Co.|24.03.09|2.1|x\r\n";
    std::ofstream(dir + "/HK.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
    CString name, date;
    ASSERT_TRUE(BdhProposeShortName(CString::FromUtf8(dir + "/HK.DAT"), name, date));
    EXPECT_EQ(name, u"Muster _ Co_");
    EXPECT_EQ(date, u"03-2009");

    // Function 110 asks for the file and reads it into the current set; a cancelled dialog reads nothing.
    NewSet();
    CPromptScript prompts;
    prompts.AnswerPath(CString());
    reinterpret_cast<void (*)()>(MmdGetProcByOrdinal(110))();
    EXPECT_EQ(Open(u"BDH2"), nullptr);
    prompts.AnswerPath(CString::FromUtf8(Fixture()));
    reinterpret_cast<void (*)()>(MmdGetProcByOrdinal(110))();
    EXPECT_NE(Open(u"BDH2.Gliederheizkörper"), nullptr);
}

TEST_F(Bdh, AFileWithoutASeriesLeavesTheDataSetAsItWas)
{
    // A header and a list row, but no model series: nothing of it may reach the data set, and function 110 says
    // why it took nothing.
    const std::string dir = Dir();
    const std::u16string text = u"\xFEFF" u"5|Fremd GmbH|01.01.24|9.9|falsch\r\n20|1|600|1200\r\n";
    const std::string bad = dir + "/KAPUTT.DAT";
    std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));

    NewSet();
    CPromptScript prompts;
    prompts.AnswerPath(CString::FromUtf8(bad));
    prompts.Answer(IDOK, u"keine lesbare Baureihe");
    reinterpret_cast<void (*)()>(MmdGetProcByOrdinal(110))();
    EXPECT_EQ(Open(u"BDH2"), nullptr) << Dump(u"BDH2");
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_NE(prompts.Texts()[0].ToUtf8().find("KAPUTT.DAT"), std::string::npos) << prompts.Texts()[0].ToUtf8();

    // Over an earlier import: its header keys stay as they were.
    CString error;
    ASSERT_TRUE(BdhImportFile(CString::FromUtf8(Fixture()), error)) << error.ToUtf8();
    const std::string before = Dump(u"BDH2");
    EXPECT_FALSE(BdhImportFile(CString::FromUtf8(bad), error));
    EXPECT_NE(error.ToUtf8().find("keine lesbare Baureihe"), std::string::npos) << error.ToUtf8();
    EXPECT_EQ(Dump(u"BDH2"), before);
    EXPECT_TRUE(prompts.Unexpected().empty());
}

} // namespace
