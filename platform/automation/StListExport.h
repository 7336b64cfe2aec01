// The common runtime's parts-list export: a list of articles as a workbook from a format template.
#pragma once

#include <vector>

#include "afx/CString.h"

struct CArticle
{
    long Number = 0; // running number from 0
    double Quantity = 0;
    CString Unit;
    CString ItemNo;
    CString Text;
    double Price = 0;
};

class CStListExport
{
public:
    // Writes the articles into a copy of the format template (the empty template when the format template is
    // missing) and saves it as target. With prices each row gets its price and a total formula (quantity times
    // price, rounded to the cent), and the list a sum formula. False with the reason when the workbook could not be made or written.
    static bool CreateStList(const std::vector<CArticle>& articles, const CString& target,
                             const CString& formatTemplate, const CString& emptyTemplate, bool withPrices,
                             CString& error);
};
