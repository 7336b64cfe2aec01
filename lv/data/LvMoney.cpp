// Money rounding of the LV data layer.
#include "lv/data/LvMoney.h"

#include "afx/AfxDecimalRound.h"

double RoundMoney(double value)
{
    return AfxRoundDecimal(value, 2, AfxTie::AwayFromZero);
}
