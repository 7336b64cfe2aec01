// Money rounding of the LV data layer: two decimals, halves away from zero.
#pragma once

// The value as the decimal number it stands for, rounded to the cent, halves away from zero: 2.345 gives 2.35,
// -2.345 gives -2.35, 0.285 (stored as 0.28499999...) 0.29 and 161808136.015 161808136.02; exact at ties for
// amounts up to 10^12 (AfxRoundDecimal).
double RoundMoney(double value);
