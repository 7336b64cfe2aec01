// Rounding a double to a number of decimals as the decimal number it stands for, so that a tie typed or computed
// as one (81,225; 105.157,425) is a tie at every size, whatever binary neighbour the double holds.
#pragma once

enum class AfxTie
{
    AwayFromZero, // money: 2,345 gives 2,35 and -2,345 gives -2,35
    ToEven,       // the SQL engine's ROUND: 0,125 gives 0,12 and 0,135 gives 0,14
};

// The value's decimal digits are its fifteen significant ones (what a double keeps of any decimal number, so that
// the last bits of a product such as 1,5 × 54,15 do not decide a tie); where those do not reach the digit after
// the last kept one (amounts from 10^12 on for two decimals), the shortest digits that give the double back.
// Those digits are rounded at the given decimal (0 to 15; more leave the value as it is), ties by the rule.
// NaN and infinities stay as they are.
double AfxRoundDecimal(double value, int decimals, AfxTie tie);
