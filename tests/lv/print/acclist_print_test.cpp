// The position list, the material list and the assembly times: which rows each mask gets from the LV layer, where
// they hang in the tree, the titles of the list and the sections the options leave out.
#include <memory>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "hollix/print/DataTree.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintJob.h"

namespace {

class CAccHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    CLVPersistanceManager* GetPM() override { return pm; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

class AccListTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("acc.zlv")));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("acc.zlv")));
        // Every position takes half an hour but the first, which takes none.
        m_pm->GetDatabase()->Execute(u"UPDATE Position SET POS_Time = 0.5", dbFailOnError);
        m_pm->GetDatabase()->Execute(u"UPDATE Position SET POS_Time = 0 WHERE POS_ID = 1", dbFailOnError);
        m_host.pm = m_pm.get();
    }
    void TearDown() override
    {
        m_pm.reset();
        LvTest::TearDown();
    }
    // The tree of a mask: kind from the mask file.
    void Build(const char16_t* mask, CLVPrintOptions options, CDataTree& tree)
    {
        CLVPrintJob job(&m_host);
        options.m_strDruckMaske = m_host.GetPrintLayoutsPath() + mask + u".prx";
        CString kind;
        ASSERT_EQ(CLVPrintJob::ReadPrintKind(options.m_strDruckMaske, kind), 1);
        job.SetPrintKind(kind);
        job.SetMaskPath(options.m_strDruckMaske);
        ASSERT_EQ(job.BuildPrintData(tree, options), 1) << Messages();
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
    CAccHost m_host;
};

} // namespace

// The material list is built as the assembly times are (every position, the untimed first one too), but keeps the
// holder and the titles of the position list, which has only the positions that take time.
TEST_F(AccListTest, MaterialListSumsUpAsTheTimesDoButKeepsTheHolderAndTitles)
{
    CLVPrintOptions options;
    CDataTree positions, material, times;
    Build(u"Positionsliste", options, positions);
    Build(u"Materialliste", options, material);
    Build(u"Montagezeiten", options, times);
    const auto container = [](const CDataTree& tree) { return tree.GetRoot()->GetChild(3)->GetChild(0); };
    // ACC_POS: one holder with the rows and the titles; the material list has the position without a time too.
    ASSERT_EQ(container(positions)->GetChildCount(), 1);
    ASSERT_EQ(container(material)->GetChildCount(), 1);
    const CDataNode* posHolder = container(positions)->GetChild(0);
    const CDataNode* matHolder = container(material)->GetChild(0);
    EXPECT_EQ(matHolder->GetChildCount(), posHolder->GetChildCount() + 1);
    for (int i = 0; i < posHolder->GetChildCount(); ++i)
        EXPECT_NE(*posHolder->GetChild(i)->FindOwnValue(u"TEXT"), CString(u"Rohr DN 20"));
    ASSERT_NE(posHolder->FindOwnValue(u"NR_NAMES"), nullptr);
    EXPECT_NE(posHolder->FindOwnValue(u"NR_NAMES")->Find(u"Titel 1.1.1"), -1);
    EXPECT_NE(matHolder->FindOwnValue(u"NR_NAMES"), nullptr);
    // ACC_MTIMES: the rows straight under the container, as many as the material list has, no titles.
    EXPECT_EQ(container(times)->GetChildCount(), matHolder->GetChildCount());
    EXPECT_EQ(container(times)->FindOwnValue(u"NR_NAMES"), nullptr);
    // The first row is the first position, under the print names.
    const CDataNode* first = matHolder->GetChild(0);
    EXPECT_EQ(*first->FindOwnValue(u"TEXT"), CString(u"Rohr DN 20"));
    EXPECT_EQ(*first->FindOwnValue(u"MENGE"), CString(u"10,00"));
    EXPECT_EQ(*container(times)->GetChild(0)->FindOwnValue(u"TEXT"), CString(u"Rohr DN 20"));
    // The total time goes onto the project.
    EXPECT_NE(times.GetRoot()->GetChild(0)->FindOwnValue(u"GESMZEIT"), nullptr);
}

TEST_F(AccListTest, OptionsSwitchTheSectionsOnAndOff)
{
    CLVPrintOptions options;
    options.m_nMitDeckblatt = 0;
    options.m_nMitJurVortext = 0;
    options.m_nMitVorNachtext = 0;
    CDataTree off;
    Build(u"Positionsliste", options, off);
    const CDataNode* root = off.GetRoot();
    ASSERT_EQ(root->GetChildCount(), 7);
    // project, contract, pre-text, list, the always disabled section, post-text, closing
    const bool expectedOff[] = {false, false, false, true, false, false, true};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(root->GetChild(i)->IsEnabled(), expectedOff[i]) << i;
    options.m_nMitDeckblatt = options.m_nMitJurVortext = options.m_nMitVorNachtext = 1;
    CDataTree on;
    Build(u"Positionsliste", options, on);
    for (int i : {0, 1, 2, 5})
        EXPECT_TRUE(on.GetRoot()->GetChild(i)->IsEnabled()) << i;
    EXPECT_EQ(on.GetRoot()->GetChild(2)->GetChildCount(), 1);
    EXPECT_EQ(on.GetRoot()->GetChild(5)->GetChildCount(), 1);
}
