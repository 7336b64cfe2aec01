// Money rounded to the cent as the decimal number it stands for: a tie is a tie at every size, by the LV's rounding
// and the exchange records' alike.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "exchange/model/ExchangeUtils.h"
#include "lv/data/LvMoney.h"

namespace {

double Typed(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Leaves digits where the next call's locals will lie.
[[gnu::noinline]] void LeaveDigitsOnTheStack()
{
    volatile char junk[8192];
    for (volatile char& c : junk)
        c = '7';
}

} // namespace

// From half a cent to 10^11, at every power of ten: "w.dd5" rounds up (away from zero), "w.dd4" and "w.dd6" as they
// lie; negative amounts alike. The double of "w.dd5" lies a hair above or below the tie, depending on the size.
TEST(LvMoney, TiesRoundAwayFromZeroAtEverySizeAndTheirNeighboursAsTheyLie)
{
    const char* const cents[] = {"00", "01", "12", "42", "49", "50", "98", "99"};
    for (long long whole = 0; whole <= 100000000000LL; whole = whole == 0 ? 1 : whole * 10) {
        for (const long long w : {whole, whole == 0 ? 0 : whole + 5157, whole == 0 ? 0 : whole * 3 + 8136}) {
            for (const char* c : cents) {
                const std::string base = std::to_string(w) + "." + c;
                const double down = Typed(base);
                const double up = Typed(base) + 0.01; // compared as the double of the next cent
                char next[64];
                std::snprintf(next, sizeof next, "%.2f", up);
                for (const int sign : {1, -1}) {
                    SCOPED_TRACE(base + (sign < 0 ? " negative" : ""));
                    EXPECT_EQ(RoundMoney(sign * Typed(base + "5")), sign * Typed(next));
                    EXPECT_EQ(RoundToCents(sign * Typed(base + "5")), sign * Typed(next));
                    EXPECT_EQ(RoundMoney(sign * Typed(base + "4")), sign * down);
                    EXPECT_EQ(RoundMoney(sign * Typed(base + "6")), sign * Typed(next));
                    EXPECT_EQ(RoundMoney(sign * down), sign * down);
                }
            }
        }
    }
    // The amounts that moved, and totals computed as the LV computes them.
    EXPECT_EQ(RoundMoney(105157.425), 105157.43);
    EXPECT_EQ(RoundMoney(161808136.015), 161808136.02);
    EXPECT_EQ(RoundMoney(0.5 * 162.45), 81.23);
    EXPECT_EQ(RoundMoney(1.5 * 54.15), 81.23);
    EXPECT_EQ(RoundMoney(0.285), 0.29);
    EXPECT_EQ(RoundMoney(0.005), 0.01);
    EXPECT_EQ(RoundMoney(-0.005), -0.01);
    EXPECT_EQ(RoundMoney(999999999999.995), 1000000000000.0);
    EXPECT_EQ(RoundMoney(0.1 + 0.2), 0.3);
    EXPECT_EQ(RoundMoney(0.0049), 0.0);
}

// A tie is rounded from the digits the rounding wrote itself: whatever an earlier call left in memory beside them is
// never read as more of the number (a middle bidder's 94,995 came out as 0,00 now and then).
TEST(LvMoney, ATieIsRoundedFromItsOwnDigitsWhateverLiesBesideThem)
{
    for (int i = 0; i < 50; ++i) {
        LeaveDigitsOnTheStack();
        ASSERT_EQ(RoundMoney(189.99 / 2), 95.0) << i;
        LeaveDigitsOnTheStack();
        ASSERT_EQ(RoundMoney(105157.425), 105157.43) << i;
    }
}
