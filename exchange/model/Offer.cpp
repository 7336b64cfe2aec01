// Offer record of the price comparison.
#include "exchange/model/Offer.h"

IMPLEMENT_DYNAMIC(COffer, CzanExchangeData)

COffer::COffer() : CzanExchangeData(ZAN_RT_OFFER), TendererId(0), Offered(0), Marked(0), EP(0)
{
    COffer::Reset(1);
}

COffer::COffer(const COffer& other) : COffer()
{
    *this = other;
}

COffer::~COffer() = default;

COffer& COffer::operator=(const COffer& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(other);
    TendererId = other.TendererId;
    TendererName = other.TendererName;
    Offered = other.Offered;
    Marked = other.Marked;
    Text1 = other.Text1;
    Text2 = other.Text2;
    Text3 = other.Text3;
    Text4 = other.Text4;
    Text5 = other.Text5;
    Text6 = other.Text6;
    EP = other.EP;
    return *this;
}

void COffer::Reset(int full)
{
    CzanExchangeData::Reset(full);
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
}
