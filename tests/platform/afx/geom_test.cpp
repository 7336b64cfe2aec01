// CRect, CPoint, CSize and MulDiv: edges, empty rectangles, set operations, rounding.
#include <gtest/gtest.h>

#include "afx/AfxGeom.h"

namespace {

TEST(CRectTest, EdgesAndEmptiness)
{
    // Width is right - left = 20, height is bottom - top = 40, and the centre is ((10+30)/2,
    // (20+60)/2).
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 40));
    // The right and bottom edges lie outside.
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_TRUE(r.PtInRect(CPoint(29, 59)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 40)));
    EXPECT_FALSE(r.PtInRect(CPoint(20, 60)));

    // TopLeft gives a reference into the rectangle, so += moves only left and top.
    r.TopLeft() += CSize(5, 5);
    EXPECT_EQ(r, CRect(15, 25, 30, 60));
    // Each side moves inward: 15+1, 25+2, 30-1, 60-2.
    r.DeflateRect(1, 2);
    EXPECT_EQ(r, CRect(16, 27, 29, 58));
    // The four values widen left, top, right and bottom separately: 16-1, 27-2, 29+3, 58+4.
    r.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(15, 25, 32, 62));
    r.OffsetRect(-15, -25);
    EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(r.Size(), CSize(17, 37));

    // Swapped edges count as empty and give a negative width. NormalizeRect swaps them back.
    CRect flipped(30, 60, 10, 20);
    EXPECT_TRUE(flipped.IsRectEmpty());
    EXPECT_EQ(flipped.Width(), -20);
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, CRect(10, 20, 30, 60));
    // A zero width makes a rectangle empty even when its height is 4. The all-zero default is
    // null.
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(CRect().IsRectNull());
}

TEST(CRectTest, IntersectionAndUnion)
{
    struct Case
    {
        CRect a, b, inter, uni;
        BOOL overlaps;
    };
    // Touching edges share no point because the right edge lies outside. A failed intersection is
    // all zeros, and an empty rectangle does not widen the union.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}, TRUE},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, FALSE},  // touching edges
        {{0, 0, 10, 10}, {2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 10, 10}, FALSE},     // empty one is ignored
    };
    for (const Case& c : cases) {
        CRect inter, uni;
        EXPECT_EQ(inter.IntersectRect(&c.a, &c.b), c.overlaps);
        EXPECT_EQ(inter, c.inter);
        EXPECT_TRUE(uni.UnionRect(&c.a, &c.b));
        EXPECT_EQ(uni, c.uni);
        EXPECT_EQ(c.a & c.b, c.inter);
        EXPECT_EQ(c.a | c.b, c.uni);
    }
}

TEST(CRectTest, MulDivRoundsHalfAwayFromZero)
{
    // 10*3/4 = 7.5 rounds to 8 and -7.5 to -8: halves go away from zero.
    EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);  // -7.5
    EXPECT_EQ(MulDiv(10, 1, 3), 3);
    EXPECT_EQ(MulDiv(80, 96, 72), 107);  // 106.67: points to pixels
    // 2^30 * 2^4 = 2^34 does not fit in 32 bits, yet the result 2^29 is exact.
    EXPECT_EQ(MulDiv(1 << 30, 1 << 4, 1 << 5), 1 << 29);  // 64-bit intermediate
    // A zero divisor returns -1.
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

}  // namespace
