// Context paths: entering levels, changing them, depth-limited look-ups and comparison.
#include <gtest/gtest.h>

#include "framework/GpContext.h"

namespace {

// Builds a string array holding the given items in their given order, so each one becomes one
// context level.
CStringArray Arr(std::initializer_list<const char16_t*> items)
{
    CStringArray a;
    for (const char16_t* s : items)
        a.Add(s);
    return a;
}

// Builds a context at the given path with no change pending. ChangeCtx marks the change type as 1
// when the path differs, so it is set back to -1, the value an empty context starts with.
CGpContext Path(std::initializer_list<const char16_t*> names, std::initializer_list<const char16_t*> ids)
{
    CGpContext c;
    c.ChangeCtx(Arr(names), Arr(ids));
    c.ResetChanges();
    c.m_nChangeType = -1;
    return c;
}

TEST(GpContext, EmptyContext)
{
    CGpContext c;
    EXPECT_EQ(c.m_nChangeType, -1);
    EXPECT_EQ(c.GetDepth(0), 0);
    EXPECT_EQ(c.GetTopCtxID(0), u"-1");
    EXPECT_EQ(c.GetTopCtxName(0), u"");
    EXPECT_EQ(c.GetIDFromCtx(u"P", 1), u"-1");
    EXPECT_EQ(c.GetLvlFromCtx(u"P", 1), -1);
    // Removing from an empty context must not fail or change the depth.
    c.Rem();
    EXPECT_EQ(c.GetDepth(1), 0);
}

TEST(GpContext, CtxEnterAppendsOrReplacesOnlyTheDeepestLevel)
{
    CGpContext c;
    c.CtxEnter(u"P", u"1");
    EXPECT_EQ(c.GetDepth(1), 1);
    EXPECT_EQ(c.m_nChangedNameLevel, 0);
    EXPECT_EQ(c.m_nChangedIDLevel, 0);

    c.CtxEnter(u"L", u"4");
    EXPECT_EQ(c.GetDepth(1), 2);
    EXPECT_EQ(c.m_nChangedNameLevel, 1);
    EXPECT_EQ(c.m_nChangedIDLevel, 1);

    c.ResetChanges();
    c.CtxEnter(u"L", u"4");  // same name and id: nothing changes
    EXPECT_EQ(c.m_nChangedNameLevel, -1);
    EXPECT_EQ(c.m_nChangedIDLevel, -1);

    // A stray value is planted so the test can see that a change of only the id leaves the name
    // level as it was.
    c.m_nChangedNameLevel = 7;
    c.CtxEnter(u"L", u"5");  // same name, new id: the id is replaced, the depth stays
    EXPECT_EQ(c.GetDepth(1), 2);
    EXPECT_EQ(c.GetTopCtxID(1), u"5");
    EXPECT_EQ(c.m_nChangedIDLevel, 1);
    EXPECT_EQ(c.m_nChangedNameLevel, 7) << "only the changed id level is reported";

    // CtxEnter compares only with the deepest level, which is L. The earlier P is not replaced and
    // a third level is appended. Look-ups by name find the shallowest match: level 0 with id 1.
    c.CtxEnter(u"P", u"9");  // a name higher up is appended again
    EXPECT_EQ(c.GetDepth(1), 3);
    EXPECT_EQ(c.GetLvlFromCtx(u"P", 1), 0);
    EXPECT_EQ(c.GetIDFromCtx(u"P", 1), u"1");
}

TEST(GpContext, ChangeCtxReportsTheFirstDifferenceOfNamesAndIds)
{
    struct Case
    {
        std::initializer_list<const char16_t*> names, ids;
        int nameLevel, idLevel, result;
    };
    // Worked differences against P/L/G with ids 1/2/3. For P/T the names first differ at level 1,
    // and the ids 1/2 end at level 2. For a longer path the first three levels match, so both
    // lists report level 3, the new one. For an empty path both report level 0.
    const Case cases[] = {
        {{u"P", u"L", u"G"}, {u"1", u"2", u"3"}, -1, -1, 0},    // equal
        {{u"P", u"L", u"G"}, {u"1", u"2", u"9"}, -1, 2, 1},     // an id
        {{u"P", u"T"}, {u"1", u"2"}, 1, 2, 1},                  // shorter and a name
        {{u"P", u"L", u"G", u"I"}, {u"1", u"2", u"3", u"4"}, 3, 3, 1},  // longer: prefix
        {{}, {}, 0, 0, 1},                                      // emptied
    };
    for (const Case& c : cases) {
        CGpContext ctx = Path({u"P", u"L", u"G"}, {u"1", u"2", u"3"});
        // Set beforehand to prove that ChangeCtx clears it in every case.
        ctx.m_nActiveDepth = 2;
        EXPECT_EQ(ctx.ChangeCtx(Arr(c.names), Arr(c.ids)), c.result);
        EXPECT_EQ(ctx.m_nChangedNameLevel, c.nameLevel);
        EXPECT_EQ(ctx.m_nChangedIDLevel, c.idLevel);
        EXPECT_EQ(ctx.m_nActiveDepth, -1) << "cleared even when nothing changed";
        EXPECT_EQ(ctx.m_nChangeType, c.result ? 1 : -1);
        EXPECT_EQ(ctx.GetDepth(1), c.result ? static_cast<int>(c.names.size()) : 3);
    }
}

TEST(GpContext, ActiveDepthLimitsTheLookUpsOfDepthZero)
{
    CGpContext c = Path({u"P", u"L", u"G"}, {u"1", u"2", u"3"});
    struct Case
    {
        int active;
        int depth0;
    };
    // Active depths 1 to 3 cut the depth-0 view to that many levels. -1, 0 and 5, which is above
    // the real depth, leave all three levels. Depth 1 always sees the whole path.
    for (const Case& k : {Case{-1, 3}, Case{0, 3}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
        c.m_nActiveDepth = k.active;
        EXPECT_EQ(c.GetDepth(0), k.depth0) << k.active;
        EXPECT_EQ(c.GetDepth(1), 3);
    }
    // With one active level, depth-0 look-ups see only P. G, at level 2, is out of reach there but
    // found with depth 1.
    c.m_nActiveDepth = 1;
    EXPECT_EQ(c.GetTopCtxName(0), u"P");
    EXPECT_EQ(c.GetTopCtxName(1), u"G");
    EXPECT_EQ(c.GetTopCtxID(0), u"1");
    EXPECT_EQ(c.GetLvlFromCtx(u"G", 0), -1);
    EXPECT_EQ(c.GetIDFromCtx(u"G", 0), u"-1");
    EXPECT_EQ(c.GetIDFromCtx(u"G", 1), u"3");
    EXPECT_EQ(c.GetLvlFromCtx(u"g", 1), -1) << "names compare with case";
}

TEST(GpContext, EqualityIgnoresOnlyTheSender)
{
    CGpContext a = Path({u"P", u"L"}, {u"1", u"2"});
    a.m_strFieldName = u"PR_Name";
    a.m_varValue = COleVariant(12L);
    CGpContext b(a);
    int x = 0;
    int y = 0;
    // Addresses of two local ints act as two different senders. They are only compared, never used
    // as objects.
    a.m_pSender = reinterpret_cast<CObject*>(&x);
    b.m_pSender = reinterpret_cast<CObject*>(&y);
    EXPECT_TRUE(a == b);
    b.m_varValue = COleVariant(u"12");
    EXPECT_TRUE(a == b) << "values compare by their text";
    CGpContext c(b);
    c.m_nAux = 1;
    EXPECT_FALSE(a == c);
    // The auxiliary value carries a record's address unchanged through copies.
    CString moved[2] = {u"12", u"15"};
    // The copy must keep the same address, so reading index 1 through the copy gives "15".
    c.m_nAux = reinterpret_cast<INT_PTR>(moved);
    CGpContext d(c);
    EXPECT_EQ(reinterpret_cast<CString*>(d.m_nAux)[1], u"15");
    EXPECT_TRUE(c == d);
    c = b;
    c.m_strFieldName = u"pr_name";
    EXPECT_FALSE(a == c);
    c = b;
    c.m_IDs[1] = u"3";
    EXPECT_FALSE(a == c);
    c = b;
    c.m_nChangeType = 5;
    EXPECT_FALSE(a == c);
    c = b;
    // Reset clears the sender, the active depth and every level.
    c.Reset();
    EXPECT_EQ(c.m_pSender, nullptr);
    EXPECT_EQ(c.m_nActiveDepth, -1);
    EXPECT_EQ(c.GetDepth(1), 0);
}

}  // namespace
