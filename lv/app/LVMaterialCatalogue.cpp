#include "lv/projects/ProjectSearchIndex.h"
#include "lv/app/LVMaterialCatalogue.h"

#include <cstdlib>

#include "exchange/model/ItemExchange.h"
#include "material/store/MmdInterface.h"
#include "material/ui/MatDialogs.h"

namespace {

CString NameOf(MMDHANDLE h)
{
    LPCTSTR name = h ? MmdGetHandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

MMDTABLE Table(const char16_t* name)
{
    MMDTABLE table = nullptr;
    MmdOpenTable(table, nullptr, name);
    return table;
}

DWORD Word(MMDTABLE table, MMDHANDLE key, int field)
{
    DWORD value = 0;
    if (table != nullptr)
        MmdGetValue(value, table, key, 0, field);
    return value;
}

} // namespace

void CLVMaterialCatalogue::LoadDataSets()
{
    // The registered data sets are read the first time the catalogue is asked (nothing once one is loaded).
    MmdActivateDataSets(nullptr);
}

std::vector<CLvManufacturer> CLVMaterialCatalogue::GetManufacturers()
{
    LoadDataSets();
    std::vector<CLvManufacturer> out;
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            break;
        CLvManufacturer m;
        MmdGetDataSetId(m.Key, set);
        MmdGetManufacturerName(m.Name, set);
        if (m.Name.IsEmpty())
            m.Name = m.Key;
        out.push_back(m);
    }
    return out;
}

int CLVMaterialCatalogue::IsCatalogueAvailable()
{
    LoadDataSets();
    return MmdGetDataSet(0) != 0 ? 1 : 0;
}

DWORD CLVMaterialCatalogue::SelectProducer(const CString& producer)
{
    LoadDataSets();
    if (producer.IsEmpty())
        return 0;
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            return 0;
        CString id;
        MmdGetDataSetId(id, set);
        id.Trim();
        if (id.CompareNoCase(producer) == 0) {
            MMDHANDLE current = 0;
            MmdSelectDataSet(current, set);
            return set;
        }
    }
}

int CLVMaterialCatalogue::FillItem(CItemWork& item, DWORD article)
{
    MMDTABLE info1 = Table(u"ArtikelInfo1");
    CString shortText;
    const bool known = info1 != nullptr && MmdFindKey(info1, article) == MMD_OK;
    if (article == 0 || (!known && MmdGetShortText(shortText, article) != MMD_OK)) {
        item.Reset(1);
        return 0;
    }
    CString id;
    MmdGetDataSetId(id, MmdGetDataSetOfHandle(article));
    id.Trim();
    item.ItemNo = NameOf(article);
    item.Producer = id;
    MmdGetShortText(item.Description, article);
    MmdGetArticleText(item.LongText, article);
    item.Unit = NameOf(Word(info1, article, 2));
    // The rebate group's text is its "Rabattgruppen" name (the key's name without one), the goods group's its
    // "StringTable" text.
    if (const MMDHANDLE rebate = Word(info1, article, 3); rebate != 0) {
        MMDTABLE groups = Table(u"Rabattgruppen");
        if (groups == nullptr || MmdGetString(item.RebateGroup, groups, rebate, 0, 2) != MMD_OK ||
            item.RebateGroup.IsEmpty())
            item.RebateGroup = NameOf(rebate);
    }
    if (const MMDHANDLE group = Word(Table(u"ArtikelInfo2"), article, 1); group != 0) {
        if (MmdGetStringTableText(item.ItemGroup, group) != MMD_OK || item.ItemGroup.IsEmpty())
            item.ItemGroup = NameOf(group);
    }
    const double priceUnit = static_cast<double>(Word(info1, article, 1));
    item.Factor1 = priceUnit;
    double price = 0;
    if (MMDTABLE prices = Table(u"Preis")) {
        if (MmdGetValueSize(prices) == 4) {
            MmdGetFloat(price, prices, article, 2, 0);
            if (price == 0 && MmdGetFloat(price, prices, article, 0, 0) == MMD_OK)
                price /= 1.9985;
        } else {
            MmdGetFloat(price, prices, article, 1, 0);
            if (price == 0)
                MmdGetFloat(price, prices, article, 0, 0);
        }
    }
    // Data sets keep prices in single precision: the price is taken with the digits that holds, so that 12.80
    // does not arrive as 12.8000002.
    price = std::strtod(CString::Formatted(u"%.7g", price).ToUtf8().c_str(), nullptr);
    if (priceUnit > 1)
        price /= priceUnit;
    item.ListEP = price;
    item.EP = price;
    // A position priced from the catalogue is offered at that price.
    item.Offered = price > 0 ? 1 : 0;
    item.ArticleHandle = static_cast<LONG>(article);
    return 1;
}

int CLVMaterialCatalogue::GetArticle(CItemWork& item, const CString& producer, const CString& itemNo)
{
    if (itemNo.IsEmpty() || SelectProducer(producer) == 0) {
        item.Reset(1);
        return 0;
    }
    return FillItem(item, MmdFindHandle(itemNo));
}

int CLVMaterialCatalogue::UpdateItemPrice(const CString& producer, const CString& itemNo, double price)
{
    CString number = itemNo;
    number.Trim();
    if (number.IsEmpty() || SelectProducer(producer) == 0)
        return 0;
    const MMDHANDLE article = MmdFindHandle(number);
    MMDTABLE info1 = Table(u"ArtikelInfo1");
    MMDTABLE prices = Table(u"Preis");
    if (article == 0 || info1 == nullptr || prices == nullptr || MmdFindKey(info1, article) != MMD_OK)
        return 0;
    // Stored as FillItem reads it: per price unit, in the value it looks at first.
    const double priceUnit = static_cast<double>(Word(info1, article, 1));
    const double stored = priceUnit > 1 ? price * priceUnit : price;
    int index = 0;
    if (MmdGetValueSize(prices) == 4) {
        index = 2;
    } else {
        double second = 0;
        if (MmdGetFloat(second, prices, article, 1, 0) == MMD_OK && second != 0)
            index = 1;
    }
    return MmdSetFloat(stored, prices, article, index, 0) == MMD_OK ? 1 : 0;
}

int CLVMaterialCatalogue::SaveItemPrices()
{
    // Only the data sets that took a price are changed; they are written without a question.
    MmdSaveAndUnlockDataSets(1);
    return MmdAnyDataSetModified() ? 0 : 1;
}

int CLVMaterialCatalogue::SearchArticles(std::vector<CItemWork>& out, const CString& producer, int longText,
                                         const CString& itemNo)
{
    if (!IsCatalogueAvailable())
        return -1;
    // A known producer limits the search to its data set, starting at the article typed; otherwise the user
    // picks the catalogue in the dialog.
    MMDTABLE table = nullptr;
    MMDHANDLE article = 0;
    if (SelectProducer(producer) != 0) {
        table = Table(u"ArtikelInfo1");
        if (!itemNo.IsEmpty())
            article = MmdFindHandle(itemNo);
    }
    if (MmdSearchArticle(article, nullptr, table) != 1 || article == 0)
        return 0;
    MMDHANDLE current = 0;
    MmdSelectDataSet(current, article);
    CItemWork item;
    if (!FillItem(item, article))
        return 0;
    item.TextType = GetTextTypeAbbr(longText ? CItemWork::TT_LONG : CItemWork::TT_SHORT);
    if (longText && !item.LongText.IsEmpty())
        item.Description = item.LongText;
    out.push_back(item);
    return 1;
}

void CLVMaterialCatalogue::UpdateProjectIndex(CGpDocument* document)
{
    CProjectSearchIndex::GetInstance().UpdateFromDocument(document);
}

void LvInstallMaterialCatalogue()
{
    static CLVMaterialCatalogue catalogue;
    SetLvOutside(&catalogue);
}
