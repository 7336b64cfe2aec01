// A manufacturer catalogue of a test's own behind the LV layer's services: its articles by producer and item
// number, as the program's catalogue gives them.
#pragma once

#include <map>

#include "afx/CString.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvServices.h"

class CLvTestCatalogue : public CLvOutsideServices
{
public:
    int IsCatalogueAvailable() override { return 1; }
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override
    {
        const auto it = articles.find(producer + u"/" + itemNo);
        if (it == articles.end())
            return 0;
        item = it->second;
        return 1;
    }
    // By "producer/item number".
    std::map<CString, CItemWork> articles;
};

// An article: its short and long text, list and unit price, calculation type "K1" and packing unit; offered when it
// has a price, as the program's catalogue hands it over.
inline CItemWork LvTestArticle(const CString& shortText, const CString& longText, double listEP, double ep,
                               double packing)
{
    CItemWork a;
    a.Description = shortText;
    a.LongText = longText;
    a.ListEP = listEP;
    a.EP = ep;
    a.CalcType = u"K1";
    a.Factor2 = packing;
    a.Offered = ep > 0 ? 1 : 0;
    return a;
}
