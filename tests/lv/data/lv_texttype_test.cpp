// A position's text type (K short text, L long text) fetches the text of the article that its producer and item
// number name from the manufacturer catalogue; where that cannot be, the type goes back to empty and the user is
// told why. And in the edition whose LVs keep SAP rebates, a quantity edit computes the position's SAP levels again.
#include <gtest/gtest.h>

#include "LvPositionTest.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"
#include "lv/data/SapRebates.h"

namespace {

// A catalogue of one article, ACME/R100, with a short and a long text (and one of ACME/R200 without a long text).
class CTwoArticles : public CLvOutsideServices
{
public:
    int available = 1;
    int asked = 0;
    int IsCatalogueAvailable() override { return available; }
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override
    {
        ++asked;
        if (producer != u"ACME" || (itemNo != u"R100" && itemNo != u"R200"))
            return 0;
        item.Description = itemNo == u"R100" ? u"Rohr DN 20" : u"Muffe";
        item.LongText = itemNo == u"R100" ? u"Rohr DN 20\r\nverzinkt, nahtlos, 6 m" : u"";
        return 1;
    }
};

class LvTextTypeTest : public LvPositionTest
{
protected:
    void SetUp() override
    {
        LvPositionTest::SetUp();
        m_previous = SetLvOutside(&m_catalogue);
    }
    void TearDown() override
    {
        SetLvOutside(m_previous);
        LvPositionTest::TearDown();
    }
    CTwoArticles m_catalogue;
    CLvOutsideServices* m_previous = nullptr;
};

TEST_F(LvTextTypeTest, TheTypedTypeFetchesTheArticlesTextOrSaysWhyNot)
{
    struct Case
    {
        const char16_t* producer;
        const char16_t* itemNo;
        int available;
        const char16_t* typed;
        const char16_t* description; // after the edit ("" for unchanged: "Eigener Text")
        const char16_t* textType;
        const char* message; // part of the one box shown, "" for none
    } cases[] = {
        {u"ACME", u"R100", 1, u"L", u"Rohr DN 20\r\nverzinkt, nahtlos, 6 m", u"L", ""},
        {u"ACME", u"R100", 1, u"langtext", u"Rohr DN 20\r\nverzinkt, nahtlos, 6 m", u"L", ""},
        {u"ACME", u"R100", 1, u" k", u"Rohr DN 20", u"K", ""},
        {u"ACME", u"R100", 1, u"", u"", u"", ""},
        {u"ACME", u"R100", 1, u"X", u"", u"", "Den Texttyp \"X\" gibt es nicht"},
        {u"ACME", u"R999", 1, u"L", u"", u"", "keinen Artikel R999 des Herstellers ACME"},
        {u"ACME", u"R200", 1, u"L", u"", u"", "hat keinen Langtext"},
        {u"", u"R100", 1, u"L", u"", u"", "braucht dafür einen Hersteller und eine Artikelnummer"},
        {u"ACME", u"", 1, u"K", u"", u"", "braucht dafür einen Hersteller und eine Artikelnummer"},
        {u"ACME", u"R100", 0, u"L", u"", u"", "kein Texthandbuch vorhanden"},
    };
    Open(Spec());
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.typed).ToUtf8() + " " + CString(c.itemNo).ToUtf8());
        Exec(CString::Formatted(u"UPDATE Position SET POS_Producer = '%s', POS_ItemNo = '%s', POS_Description = "
                                u"'Eigener Text', POS_TextType = 'K' WHERE POS_ID = 1",
                                c.producer, c.itemNo));
        m_catalogue.available = c.available;
        const size_t before = Messages().size();
        COleVariant value{CString(c.typed)};
        EXPECT_GE(pm->ListDataSetFieldValue(value, 0, u"POS_TextType"), 1);
        const CString description = *c.description ? CString(c.description) : CString(u"Eigener Text");
        EXPECT_EQ(description, Row(u"SELECT POS_Description FROM Position WHERE POS_ID = 1"));
        EXPECT_EQ(CString(c.textType), Row(u"SELECT POS_TextType FROM Position WHERE POS_ID = 1"));
        const std::string shown = Messages().substr(before);
        if (*c.message)
            EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        else
            EXPECT_EQ(shown, "");
    }
}

// The SAP levels 10 (list price 100,00) and 205 (a rebate of 5 % after the gross): the gross at the end of the
// token follows the quantity, and so does the rest of the token; a position without levels keeps its field.
TEST_F(LvTextTypeTest, AQuantityComputesTheSapLevelsAgainInTheSapEdition)
{
    for (const bool tormak : {false, true}) {
        SCOPED_TRACE(tormak);
        SetEdition(tormak ? u"TormakViaLV" : u"ZanvikLV");
        Open(Spec());
        CString field;
        CArray<double> results;
        ASSERT_TRUE(ApplySapRebates(u"10;100.00;205;5.00", 2.0, u"A1", results, field));
        Exec(CString::Formatted(u"UPDATE Position SET POS_Quantity = 2, POS_RebateGroup = 'A1', POS_CalcField = '%s' "
                                u"WHERE POS_ID = 1",
                                field.GetString()));
        Exec(u"UPDATE Position SET POS_CalcField = 'X:1' WHERE POS_ID = 2");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        COleVariant quantity(3.0);
        EXPECT_GE(pm->ListDataSetFieldValue(quantity, 0, u"POS_Quantity"), 1);
        quantity = COleVariant(4.0);
        EXPECT_GE(pm->ListDataSetFieldValue(quantity, 1, u"POS_Quantity"), 1);
        const CString stored = Row(u"SELECT POS_CalcField FROM Position WHERE POS_ID = 1");
        CString expected;
        ASSERT_TRUE(ApplySapRebates(u"10;100.00;205;5.00", 3.0, u"A1", results, expected));
        EXPECT_EQ(stored, tormak ? expected : field);
        EXPECT_EQ(GetSapCalcToken(stored, 5), tormak ? CString(u"300,00") : CString(u"200,00"));
        EXPECT_EQ(CString(u"X:1"), Row(u"SELECT POS_CalcField FROM Position WHERE POS_ID = 2"));
        pm.reset();
    }
}

} // namespace
