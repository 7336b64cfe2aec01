// Money rounding of the LV data layer.
#include "lv/data/LvMoney.h"

#include <cmath>

double RoundMoney(double value)
{
    const double scaled = value * 100.0 + (value < 0 ? -0.5000000001 : 0.5000000001);
    return std::trunc(scaled) / 100.0;
}

CString LvSqlRoundMoney(const CString& expr)
{
    return u"(Fix((" + expr + u") * 100 + Sgn(" + expr + u") * 0.5000000001) / 100)";
}
