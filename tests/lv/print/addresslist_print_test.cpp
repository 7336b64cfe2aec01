// The address list print: the address book's list as the program hands it over, printed in its order with empty
// fields empty, through the shipped mask Adressliste (drawn to pictures when TENVARO_GUI_SHOTS names a folder).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintJob.h"

namespace {

// The address book's list as ExportList hands it over; SetUp refills it, so each test starts from
// the same three addresses.
CArrayEx<CAdressExchange> g_list;
// When set, ExportList refuses with 0 and an empty result, like an address book that has already
// said why itself.
bool g_refuse = false;

// The result is emptied first, so neither a refusal nor an empty list leaves rows from an earlier
// call; otherwise every address is copied in the list's order and 1 returned.
int ExportList(CArrayEx<CAdressExchange>& result)
{
    result.RemoveAll();
    if (g_refuse)
        return 0;
    for (INT_PTR i = 0; i < g_list.GetSize(); ++i)
        result.Add(g_list[i]);
    return 1;
}

// Answers 1 only for id 33007 and a non-empty list, so emptying g_list makes
// IsAddressListAvailable false.
int ListActive(UINT id)
{
    return id == 33007 && g_list.GetSize() > 0 ? 1 : 0;
}

// An empty city also empties zip, street and customer number, which gives Albers GmbH a row of
// empty fields.
CAdressExchange Address(const char16_t* name, const char16_t* city, const char16_t* phone)
{
    CAdressExchange a;
    a.Name = name;
    a.City = city;
    a.Phone = phone;
    a.Zip = *city ? u"50667" : u"";
    a.Street = *city ? u"Ringstraße 4" : u"";
    a.CustNo = *city ? u"K-17" : u"";
    return a;
}

class CListHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    CLVPersistanceManager* GetPM() override { return pm; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

class AddressListTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        g_list.RemoveAll();
        g_refuse = false;
        // Not in alphabetical order: the list's order is the print's.
        g_list.Add(Address(u"Zimmermann Haustechnik", u"Köln", u"0221 123456"));
        g_list.Add(Address(u"Albers GmbH", u"", u""));
        g_list.Add(Address(u"Meyer & Söhne", u"Bonn", u"0228 987"));
        // Both callbacks are registered before any job asks for the list; TearDown clears them so
        // later tests find no source.
        CLVPrintJob::SetAddressListSource(&ExportList, &ListActive);
        ASSERT_TRUE(LvComparisonCreate(PathOf("a.zlv")));
        m_pm.Init(nullptr);
        ASSERT_EQ(1, m_pm.OpenWorkspace(PathOf("a.zlv")));
        m_host.pm = &m_pm;
    }
    void TearDown() override
    {
        CLVPrintJob::SetAddressListSource(nullptr, nullptr);
        m_pm.CloseWorkspace();
        LvTest::TearDown();
    }
    CLVPersistanceManager m_pm;
    CListHost m_host;
};

} // namespace

TEST_F(AddressListTest, RowsKeepTheListsOrderAndEmptyFieldsStayEmpty)
{
    EXPECT_TRUE(CLVPrintJob::IsAddressListAvailable());
    CLVPrintJob job(&m_host);
    CDataTree tree;
    // The built list hangs as the first child of the node passed in, one child per address.
    ASSERT_EQ(job.BuildAddressList(tree, tree.GetRoot()), 1);
    const CDataNode* list = tree.GetRoot()->GetChild(0);
    ASSERT_EQ(list->GetChildCount(), 3);
    EXPECT_EQ(*list->GetChild(0)->FindOwnValue(u"NAME1"), CString(u"Zimmermann Haustechnik"));
    EXPECT_EQ(*list->GetChild(1)->FindOwnValue(u"NAME1"), CString(u"Albers GmbH"));
    EXPECT_EQ(*list->GetChild(2)->FindOwnValue(u"NAME1"), CString(u"Meyer & Söhne"));
    const CDataNode* empty = list->GetChild(1);
    // The empty address still carries all 20 values, its empty fields among them.
    EXPECT_EQ(empty->GetValueCount(), 20);
    for (const char16_t* field : {u"ORT", u"PLZ", u"TELEFON", u"KDNR", u"STRASSE", u"LAND", u"BEM"})
        EXPECT_EQ(*empty->FindOwnValue(field), CString()) << CString(field).ToUtf8();

    // The whole print: the names in the list's order, no "0" for the empty address.
    CLVPrintOptions options;
    options.m_strDruckMaske = m_host.GetPrintLayoutsPath() + u"Adressliste.prx";
    ASSERT_EQ(job.PrepareLayout(options), 1) << Messages();
    const std::string text = job.GetEngine()->GetText(0);
    const std::size_t z = text.find("Zimmermann"), a = text.find("Albers"), m = text.find("Meyer");
    ASSERT_NE(z, std::string::npos);
    EXPECT_LT(z, a);
    EXPECT_LT(a, m);
    // Albers' printed line, from his name to the line's end, must not show a 0 in place of an
    // empty field.
    const std::string albers = text.substr(a, text.find('\n', a) - a);
    EXPECT_EQ(albers.find(" 0"), std::string::npos) << albers;
    EXPECT_EQ(text.find("Tel. \n"), std::string::npos);

    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("addresslist"));
    std::filesystem::create_directories(dir);
    // Every page is drawn at 1240 x 1754 pixels; 5906 dots per metre is about 150 dpi, and A4 at
    // 150 dpi is 8.27 x 11.69 inches, or 1240 x 1754.
    for (int n = 0; n < job.GetEngine()->GetPageCount(); ++n) {
        QImage image(1240, 1754, QImage::Format_RGB32);
        image.setDotsPerMeterX(5906);
        image.setDotsPerMeterY(5906);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so it has finished with the image before the
            // save.
            QPainter painter(&image);
            job.GetEngine()->RenderPage(&painter, n, 0);
        }
        image.save(QString::fromStdString(dir + "/mask_Adressliste_" + std::to_string(n + 1) + ".png"));
    }
    EXPECT_EQ(Messages(), "");
}

// No list prints nothing; an empty list or no address book says why (an address book that refuses its list has
// said so itself).
TEST_F(AddressListTest, NoListPrintsNothingAndSaysWhy)
{
    // Three cases follow: a refused list, an empty list and no source at all; each builds nothing.
    g_refuse = true;
    CLVPrintJob job(&m_host);
    CDataTree tree;
    EXPECT_EQ(job.BuildAddressList(tree, tree.GetRoot()), 0);
    EXPECT_EQ(tree.GetRoot()->GetChildCount(), 0);
    // The refusal adds no message of the job's own.
    EXPECT_EQ(Messages(), "");
    g_refuse = false;
    g_list.RemoveAll();
    EXPECT_FALSE(CLVPrintJob::IsAddressListAvailable());
    EXPECT_EQ(job.BuildAddressList(tree, tree.GetRoot()), 0);
    CLVPrintJob::SetAddressListSource(nullptr, nullptr);
    EXPECT_FALSE(CLVPrintJob::IsAddressListAvailable());
    EXPECT_EQ(job.BuildAddressList(tree, tree.GetRoot()), 0);
    EXPECT_EQ(tree.GetRoot()->GetChildCount(), 0);
    const std::string said = Messages();
    size_t count = 0;
    for (size_t at = said.find("Es ist keine Adressliste zusammengestellt"); at != std::string::npos;
         at = said.find("Es ist keine Adressliste zusammengestellt", at + 1))
        ++count;
    // Only the empty list and the missing source say why, so the sentence appears exactly twice;
    // the search resumes one past each hit to count overlapping-free repeats.
    EXPECT_EQ(count, 2u) << said;
}
