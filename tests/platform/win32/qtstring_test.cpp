// CString and QString carry the same UTF-16 units both ways, surrogate pairs and embedded NULs included.
#include <gtest/gtest.h>

#include "win32/QtString.h"

TEST(QtString, RoundTripsEveryUnit)
{
    std::u16string units = u"Grüße 😀 €";
    units += char16_t(0);
    units += u"x";
    CString s{std::u16string(units)};
    QString q = ToQString(s);
    EXPECT_EQ(q.size(), static_cast<qsizetype>(units.size()));
    EXPECT_EQ(q.left(5), QStringLiteral("Grüße"));
    EXPECT_EQ(FromQString(q).str(), units);
    EXPECT_TRUE(FromQString(QString()).IsEmpty());
}
