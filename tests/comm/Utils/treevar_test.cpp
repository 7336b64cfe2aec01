// CzanTreeVar: an empty key by default, copies that take the source's key type, creation by class name.
#include <gtest/gtest.h>

#include "afx/AfxColl.h"
#include "comm/Utils/TreeVar.h"

TEST(TreeVar, DefaultRowIsEmptyNotNull)
{
    // A default row holds an empty variant, not a null one, plus empty strings and zeroed data.
    CzanTreeVar row;
    EXPECT_EQ(row.m_varID.vt, VT_EMPTY);
    EXPECT_TRUE(row.m_strKind.IsEmpty());
    EXPECT_TRUE(row.m_strText.IsEmpty());
    for (int n : row.m_nData)
        EXPECT_EQ(n, 0);
}

TEST(TreeVar, CopiesEverythingAndTakesTheSourceKeyType)
{
    CzanTreeVar textKey;
    textKey.m_strKind = u"B";
    textKey.m_varID = COleVariant(u"F-0815");
    textKey.m_strText = u"Filiale Nord";
    // The data values are 10 to 17, so index 7 must read 17 after the copy.
    for (int i = 0; i < 8; ++i)
        textKey.m_nData[i] = 10 + i;
    CzanTreeVar longKey;
    longKey.m_varID = COleVariant(42L);
    longKey.m_strText = u"Los 1";

    CzanTreeVar row(textKey);
    EXPECT_EQ(row.m_strKind, CString(u"B"));
    EXPECT_EQ(row.m_varID.GetString(), CString(u"F-0815"));
    EXPECT_EQ(row.m_nData[7], 17);
    textKey.m_varID = COleVariant(u"geändert");
    EXPECT_EQ(row.m_varID.GetString(), CString(u"F-0815")); // a deep copy

    // Assignment replaces every member. The key becomes VT_I4, and the kind and data copied from
    // textKey are cleared.
    row = longKey;
    EXPECT_EQ(row.m_varID.vt, VT_I4);
    EXPECT_EQ(row.m_varID.lVal, 42);
    EXPECT_EQ(row.m_strKind, CString());
    EXPECT_EQ(row.m_nData[6], 0);
    // Assigning a row to itself must leave its values intact.
    row = row;
    EXPECT_EQ(row.m_strText, CString(u"Los 1"));

    // Rows travel in arrays by value; growing the array keeps them intact.
    CArray<CzanTreeVar, const CzanTreeVar&> rows;
    // Forty additions make the array grow several times, so each row is copied into new storage
    // along the way.
    for (int i = 0; i < 40; ++i) {
        CzanTreeVar r;
        r.m_varID = COleVariant(static_cast<long>(i));
        r.m_nData[0] = i;
        rows.Add(r);
    }
    EXPECT_EQ(rows[39].m_varID.lVal, 39);
    EXPECT_EQ(rows[0].m_nData[0], 0);
}

TEST(TreeVar, CreatedByClassName)
{
    // CreateObject finds the class by its registered name and default-constructs it. The caller
    // owns the object and deletes it below.
    CObject* object = CRuntimeClass::CreateObject("CzanTreeVar");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CzanTreeVar)));
    EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, "CzanTreeVar");
    EXPECT_EQ(static_cast<CzanTreeVar*>(object)->m_varID.vt, VT_EMPTY);
    delete object;
}
