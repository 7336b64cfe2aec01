/*
 * Puts the catalogue library's static calls behind the LV layer's catalogue services. Most entries
 * first start the catalogue through Start, either directly or through IsCatalogueAvailable, which
 * counts any positive start result as a catalogue at hand. Articles found or imported are copied
 * from exchange items into work items, and a lookup or search marks each one offered when its EP
 * is above zero. LvInstallCatalogue registers one function-static instance as the services.
 */
#include "lv/app/LVCatalogue.h"

#include "catalogue/zanKatalog.h"
#include "exchange/model/ItemExchange.h"
#include "lv/app/LVGuiManager.h"
#include "lv/projects/ProjectSearchIndex.h"
#include "material/store/MmdInterface.h"

namespace {

// Returns the start result; callers read any value above zero as a catalogue at hand.
int Start()
{
    // As the main window starts it, wherever the first call comes from.
    if (const auto* gui = dynamic_cast<const CLVGuiManager*>(CGuiManager::GetInstance()))
        return gui->InitializeCatalogue();
    return CzanKatalog::Initialize(nullptr, 0, nullptr);
}

} // namespace

std::vector<CLvManufacturer> CLVCatalogue::GetManufacturers()
{
    Start();
    std::vector<CLvManufacturer> out;
    const CArray<CHersteller>& list = CzanKatalog::GetHerstellerList();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        out.push_back({list[i].m_strName, list[i].m_strID});
    return out;
}

int CLVCatalogue::IsCatalogueAvailable()
{
    // Start runs on each call; any positive result maps to 1, zero or a negative one to 0.
    return Start() > 0 ? 1 : 0;
}

int CLVCatalogue::GetArticle(CItemWork& item, const CString& producer, const CString& itemNo)
{
    Start();
    if (!CzanKatalog::GetArtikel(item, producer, itemNo))
        return 0;
    // A position priced from the catalogue is offered at that price.
    item.Offered = item.EP > 0 ? 1 : 0;
    return 1;
}

int CLVCatalogue::SearchArticles(std::vector<CItemWork>& out, const CString& producer, int longText,
                                 const CString& itemNo)
{
    // -1 marks a missing catalogue, while zero or negative search results pass through unchanged.
    if (!IsCatalogueAvailable())
        return -1;
    CArray<CItemExchange> chosen;
    const int n = CzanKatalog::Search(producer, longText, chosen, itemNo);
    if (n <= 0)
        return n;
    for (INT_PTR i = 0; i < chosen.GetSize(); ++i) {
        CItemWork item(chosen[i]);
        item.Offered = item.EP > 0 ? 1 : 0;
        out.push_back(item);
    }
    // The count includes items the caller had already put in out: 2 there before plus 3 found
    // gives 5.
    return static_cast<int>(out.size());
}

int CLVCatalogue::UpdateItemPrice(const CString& producer, const CString& itemNo, double price)
{
    Start();
    return CzanKatalog::UpdateItemPrice(producer, itemNo, price);
}

int CLVCatalogue::SaveItemPrices()
{
    // The catalogues that took a price are written without a question.
    MmdSaveAndUnlockDataSets(1);
    // Any data set still marked modified after the save gives 0.
    return MmdAnyDataSetModified() ? 0 : 1;
}

int CLVCatalogue::SelectArticleText(const CString& producer, CString& text, CString& chosenProducer)
{
    if (!IsCatalogueAvailable())
        return -1;
    CItemExchange chosen;
    const int result = CzanKatalog::Select(producer, chosen);
    if (result <= 0)
        return result;
    // The selection hands the article over with its full text as its text.
    text = chosen.LongText.IsEmpty() ? chosen.Description : chosen.LongText;
    chosenProducer = chosen.Producer;
    return 1;
}

int CLVCatalogue::FileArticle(const CItemWork& item)
{
    if (!IsCatalogueAvailable())
        return -1;
    const int done = CzanKatalog::InsertItem(item, 1);
    // Data sets are saved and unlocked whatever InsertItem returned, and its result is passed on.
    MmdSaveAndUnlockDataSets(1);
    return done;
}

int CLVCatalogue::ChooseOfferArticles(std::vector<CItemWork>& out, const CString& path, const CString& importFolder)
{
    // Unlike the other searches, a missing catalogue is reported as LV_NO_CATALOGUE rather than
    // -1.
    if (!IsCatalogueAvailable())
        return LV_NO_CATALOGUE;
    CArray<CItemExchange> chosen;
    const int n = CzanKatalog::Import_Pos_ASD(chosen, path, importFolder);
    if (n <= 0)
        return n;
    for (INT_PTR i = 0; i < chosen.GetSize(); ++i)
        out.push_back(CItemWork(chosen[i]));
    return static_cast<int>(out.size());
}

void CLVCatalogue::FillArticleData(CLvProject& project)
{
    if (IsCatalogueAvailable())
        CzanKatalog::FillArticleData(&project);
}

void CLVCatalogue::UpdateProjectIndex(CGpDocument* document)
{
    CProjectSearchIndex::GetInstance().UpdateFromDocument(document);
}

void LvInstallCatalogue()
{
    // One object for the process, so repeated calls register the same instance.
    static CLVCatalogue catalogue;
    SetLvOutside(&catalogue);
}
