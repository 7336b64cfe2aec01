// The manufacturers' catalogue of the program as the material data sets registered for the user: each data set
// is one manufacturer (its ID the producer of LV positions), its articles are looked up by number and chosen
// through the material library's article search.
#pragma once

#include "lv/data/LvServices.h"

class CMatDatenSatz;

class CLVMaterialCatalogue : public CLvOutsideServices
{
public:
    std::vector<CLvManufacturer> GetManufacturers() override;
    int IsCatalogueAvailable() override;
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override;
    int SearchArticles(std::vector<CItemWork>& out, const CString& producer, int longText,
                       const CString& itemNo) override;
    int UpdateItemPrice(const CString& producer, const CString& itemNo, double price) override;
    int SaveItemPrices() override;
    // After every save: the document's entry in the project search index.
    void UpdateProjectIndex(CGpDocument* document) override;

    // Fills the item from the article of the current data set (number, producer, texts, unit, groups, list
    // price per unit); 0 when the handle is no article of it.
    static int FillItem(CItemWork& item, DWORD article);

private:
    // The data set of the producer made current (its handle), 0 when no active data set has that ID.
    static DWORD SelectProducer(const CString& producer);
    static void LoadDataSets();
};

// Installs the material catalogue as the program's catalogue services.
void LvInstallMaterialCatalogue();
