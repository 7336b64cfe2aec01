// The data builder of the address list: the addresses the user put together in the address book's search window,
// one row each, in the list's order.
#include "hollix/print/DataTree.h"
#include "lv/data/LvReport.h"
#include "lv/print/LVPrintJob.h"
#include "win32/PromptService.h"

namespace {

CLVPrintJob::AddressListExport g_exportList = nullptr;
CLVPrintJob::AddressCommandActive g_isActive = nullptr;

// The address book's command that prints its list: active while the list has a row.
constexpr UINT kPrintListCommand = 33007;

} // namespace

void CLVPrintJob::SetAddressListSource(AddressListExport exportList, AddressCommandActive isActive)
{
    g_exportList = exportList;
    g_isActive = isActive;
}

bool CLVPrintJob::IsAddressListAvailable()
{
    return g_exportList && g_isActive && g_isActive(kPrintListCommand) != 0;
}

int CLVPrintJob::BuildAddressList(CDataTree& tree, CDataNode* root)
{
    CArrayEx<CAdressExchange> addresses;
    // An address book that refuses its list has said why.
    if (g_exportList && !g_exportList(addresses))
        return 0;
    if (!g_exportList || addresses.GetSize() == 0) {
        Report(LvTranslate(u"Es ist keine Adressliste zusammengestellt: die Adressliste druckt die Adressen, die im "
                           u"Adressbuch gesucht wurden."),
               MB_ICONINFORMATION);
        return 0;
    }
    CDataNode* list = tree.AddChild(root);
    AddHeadLogo(tree, list);
    for (INT_PTR i = 0; i < addresses.GetSize(); ++i) {
        const CAdressExchange& a = addresses[i];
        CDataNode* row = tree.AddChild(list);
        // Texts only: an empty field prints empty.
        const struct
        {
            const char16_t* name;
            const CString& value;
        } fields[] = {{u"NAME1", a.Name},         {u"NAME2", a.Name2},       {u"BRANCHE", a.Branch},
                      {u"KATEGORIE", a.Category}, {u"KDNR", a.CustNo},       {u"ZUSATZ", a.Addition},
                      {u"ANREDE", a.Address},     {u"ORT", a.City},          {u"TELEFON", a.Phone},
                      {u"FAX", a.Fax},            {u"HANDY", a.Mobile},      {u"MAIL", a.Mail},
                      {u"POSTFACH", a.Pob},       {u"HTTP", a.Http},         {u"BEM", a.Remark},
                      {u"BRIEFANREDE", a.Salutation}, {u"SUCHB", a.SearchTerm}, {u"LAND", a.State},
                      {u"STRASSE", a.Street},     {u"PLZ", a.Zip}};
        for (const auto& f : fields)
            AddVariantValue(tree, row, f.name, COleVariant(f.value));
    }
    return 1;
}
