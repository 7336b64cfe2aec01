// Bidder record of the price comparison.
#pragma once

#include "exchange/model/AdressExchange.h"

// Archive form: the common part only.
class CPsTenderer : public CzanExchangeData
{
    DECLARE_DYNAMIC(CPsTenderer)

public:
    CPsTenderer();

    void Reset(int full) override;

    LONG Id; // TD_ID; -1 for the computed ideal and middle bidders
    CString Name;
    LONG Current; // the project's current bidder
    LONG InCircle;
    LONG Print;
    LONG Error;
    LONG NotOffered;
    double Net;
    double Percent; // total in percent of the best offer
    CAdressExchange Address;
};
