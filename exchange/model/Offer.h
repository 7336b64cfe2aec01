// Offer record: one bidder's offer for one item, or one bidder's sum for one structure node.
#pragma once

#include "exchange/model/ZanExchangeData.h"

// Archive form: the common part only.
class COffer : public CzanExchangeData
{
    DECLARE_DYNAMIC(COffer)

public:
    COffer();

    void Reset(int full) override;

    LONG TendererId; // -1: entry without an offer, skipped by the writers
    CString TendererName;
    LONG Offered;
    LONG Marked; // the writers highlight the values of a marked offer
    CString Text1;
    CString Text2; // unit price as display text
    CString Text3; // total price as display text
    CString Text4;
    CString Text5;
    CString Text6;
    double EP; // unit price as a number
    double GP; // total price (a node's sum) as a number, as the LV holds it
};
