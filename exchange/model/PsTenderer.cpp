// Bidder record of the price comparison.
#include "exchange/model/PsTenderer.h"

IMPLEMENT_DYNAMIC(CPsTenderer, CzanExchangeData)

CPsTenderer::CPsTenderer()
    : CzanExchangeData(ZAN_RT_TENDERER), Id(0), Current(0), InCircle(0), Print(0), Error(0), NotOffered(0), Net(0),
      Percent(0)
{
    CPsTenderer::Reset(1);
}

void CPsTenderer::Reset(int full)
{
    CzanExchangeData::Reset(full);
    Address.Reset(full);
    if (PartialFlag)
        return;
    Id = 0;
    Current = 0;
    InCircle = 0;
    Print = 0;
    Error = 0;
    NotOffered = 0;
    Net = 0;
    Percent = 0;
    Name.Empty();
    Calc();
}
