// Bidder record of the price comparison.
#include "exchange/model/PsTenderer.h"

#include <type_traits>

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

// Records move when their arrays grow (see ItemExchange.cpp).
static_assert(std::is_nothrow_move_constructible_v<CPsTenderer>);
