// The address list print over the real address book: the addresses of the book's list print in the list's order,
// empty fields empty.
#include "AdrTestBase.h"

#include <string>

#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "lv/print/LVPrintJob.h"

namespace adrtest {

namespace {

class CNoLvHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* GetPM() override { return nullptr; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

} // namespace

TEST_F(AddressTest, TheBooksListPrintsInItsOrderWithEmptyFieldsEmpty)
{
    CLVPrintJob::SetAddressListSource(&CzanAdress::Export, &CzanAdress::IsCommandActive);
    Add(u"Zander Haustechnik", u"Köln", u"Sanitär");
    Add(u"Albers GmbH");
    Add(u"Meyer & Söhne", u"Bonn", u"Elektro");
    // The search window's list: every address, in the list's sort.
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    ASSERT_EQ(PM()->LoadListForContext(ctx), 1);
    ASSERT_TRUE(CLVPrintJob::IsAddressListAvailable());
    CArrayEx<CAdressExchange> listed;
    ASSERT_EQ(CzanAdress::Export(listed), 1);
    ASSERT_EQ(listed.GetSize(), 3);

    CNoLvHost host;
    CLVPrintJob job(&host);
    CDataTree tree;
    ASSERT_EQ(job.BuildAddressList(tree, tree.GetRoot()), 1);
    const CDataNode* list = tree.GetRoot()->GetChild(0);
    ASSERT_EQ(list->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*list->GetChild(i)->FindOwnValue(u"NAME1"), listed[i].Name) << i;
    for (int i = 0; i < 3; ++i) {
        if (listed[i].Name == u"Albers GmbH") {
            for (const char16_t* field : {u"ORT", u"BRANCHE", u"PLZ", u"TELEFON", u"POSTFACH"})
                EXPECT_EQ(*list->GetChild(i)->FindOwnValue(field), CString()) << CString(field).ToUtf8();
        }
    }

    // Through the mask: the names in the list's order.
    CLVPrintOptions options;
    options.m_strDruckMaske = host.GetPrintLayoutsPath() + u"Adressliste.prx";
    ASSERT_EQ(job.PrepareLayout(options), 1);
    const std::string text = job.GetEngine()->GetText(0);
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string name = listed[i].Name.ToUtf8().substr(0, 6);
        const std::size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << "\n" << text;
        at = found;
    }
    CLVPrintJob::SetAddressListSource(nullptr, nullptr);
}

} // namespace adrtest
