// The program's manufacturers' catalogue: the catalogue library (CzanKatalog) behind the LV layer's services.
#pragma once

#include "lv/data/LvServices.h"

class CLVCatalogue : public CLvOutsideServices
{
public:
    std::vector<CLvManufacturer> GetManufacturers() override;
    int IsCatalogueAvailable() override;
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override;
    int SearchArticles(std::vector<CItemWork>& out, const CString& producer, int longText,
                       const CString& itemNo) override;
    int UpdateItemPrice(const CString& producer, const CString& itemNo, double price) override;
    int SaveItemPrices() override;
    int SelectArticleText(const CString& producer, CString& text, CString& chosenProducer) override;
    int FileArticle(const CItemWork& item) override;
    int ChooseOfferArticles(std::vector<CItemWork>& out, const CString& path, const CString& importFolder) override;
    void FillArticleData(CLvProject& project) override;
    // After every save: the document's entry in the project search index.
    void UpdateProjectIndex(CGpDocument* document) override;
};

// Installs the catalogue as the program's catalogue services.
void LvInstallCatalogue();
