// Offer record of the price comparison.
#include "exchange/model/Offer.h"

IMPLEMENT_DYNAMIC(COffer, CzanExchangeData)

COffer::COffer() : CzanExchangeData(ZAN_RT_OFFER), TendererId(0), Offered(0), Marked(0), EP(0), GP(0)
{
    COffer::Reset(1);
}

void COffer::Reset(int full)
{
    CzanExchangeData::Reset(full);
    // A partial reset clears only the base part; a full one sets every number to zero and every
    // text to empty.
    if (PartialFlag)
        return;
    TendererId = 0;
    Offered = 0;
    Marked = 0;
    TendererName.Empty();
    Text1.Empty();
    Text2.Empty();
    Text3.Empty();
    Text4.Empty();
    Text5.Empty();
    Text6.Empty();
    EP = 0;
    GP = 0;
}
