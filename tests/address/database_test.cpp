// The address file: its layout when new, its upgrade, and the list filter that criteria can never break out of.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AdrTestBase.h"
#include "TestHome.h"

#include "comm/Utils/DaoUtils.h"

#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"

#include "address/AdrDatabase.h"
#include "win32/PathUtil.h"

namespace adrtest {

namespace {

// Writes each table's fields, indexes and row count as one text line each, so any change of layout
// shows up as a line that differs from the stored text.
std::string SchemaText(CDaoDatabase* db)
{
    std::ostringstream out;
    // The tables are listed in a fixed order so the text is the same on every run.
    for (const char16_t* table : {u"Version", u"Address", u"Employee", u"Branch", u"Favorite"}) {
        CDaoTableDef td(db);
        td.Open(table);
        out << "table " << CString(table).ToUtf8() << "\n";
        for (short i = 0; i < td.GetFieldCount(); ++i) {
            CDaoFieldInfo f;
            td.GetFieldInfo(i, f, AFX_DAO_ALL_INFO);
            // "auto" is the dbAutoIncrField bit of the field's attributes.
            out << "  field " << f.m_strName.ToUtf8() << " type=" << f.m_nType << " size=" << f.m_lSize
                << " auto=" << ((f.m_lAttributes & dbAutoIncrField) ? 1 : 0) << " required=" << (f.m_bRequired ? 1 : 0)
                << " zerolength=" << (f.m_bAllowZeroLength ? 1 : 0) << "\n";
        }
        for (short i = 0; i < td.GetIndexCount(); ++i) {
            CDaoIndexInfo ix;
            td.GetIndexInfo(i, ix, AFX_DAO_ALL_INFO);
            out << "  index " << ix.m_strName.ToUtf8() << " on";
            // The index fields are written in index order, with " desc" after each descending one.
            for (short k = 0; k < ix.m_nFields; ++k)
                out << " " << ix.m_pFieldInfos[k].m_strName.ToUtf8()
                    << (ix.m_pFieldInfos[k].m_bDescending ? " desc" : "");
            out << " primary=" << (ix.m_bPrimary ? 1 : 0) << " unique=" << (ix.m_bUnique ? 1 : 0)
                << " ignorenulls=" << (ix.m_bIgnoreNulls ? 1 : 0) << "\n";
        }
        // The row count is part of the text, so the new file's single Version row is checked along
        // with the layout.
        out << "  rows " << td.GetRecordCount() << "\n";
        td.Close();
    }
    return out.str();
}

} // namespace

TEST_F(AddressTest, ANewAddressFileHasTheFullLayoutAndOneVersionRow)
{
    const std::string actual = SchemaText(DB());
    const std::string file = testsupport::SourceDir() + "/tests/address/golden/adr_schema.txt";
    // With TENVARO_REGENERATE_GOLDEN set, the stored text is first overwritten with the actual
    // one, so the comparison below then passes by construction.
    if (std::getenv("TENVARO_REGENERATE_GOLDEN")) {
        std::ofstream(file) << actual;
    }
    std::ifstream in(file);
    // Without the stored text there is nothing to compare, so the test stops here.
    ASSERT_TRUE(in) << "golden file missing: " << file << " (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str());
    EXPECT_EQ(Value(u"select * from Version", u"VER_Creator"), u"zanAdress");
    EXPECT_EQ(Value(u"select * from Version", u"VER_FileType"), u"adress");
    EXPECT_EQ(Value(u"select * from Version", u"VER_FileVersion"), u"2.00.00 B");
    EXPECT_TRUE(PathExists(AdrDatabasePath()));
}

TEST_F(AddressTest, AnOlderFileGainsThePostOfficeBoxOnceAndKeepsItsRows)
{
    // ADR_POB is dropped from a live file to give it the older layout. The row added first must
    // survive the upgrade that runs on the next Initialize.
    const long id = Add(u"Alt GmbH", u"Bonn");
    {
        CDaoTableDef td(DB());
        td.Open(u"Address");
        td.DeleteField(u"ADR_POB");
        td.Close();
    }
    const CString path = AdrDatabasePath();
    CzanAdress::Shutdown();
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    CDaoTableDef td(DB());
    td.Open(u"Address");
    EXPECT_TRUE(DaoFieldExists(&td, u"ADR_POB"));
    // The field count after the first upgrade is kept, to show that a second opening adds no
    // further field.
    const short fields = td.GetFieldCount();
    td.Close();
    CString cond;
    cond.Format(u"ADR_ID = %ld", id);
    EXPECT_EQ(AfxVariantToText(DaoLookup(DB(), u"ADR_City", u"Address", cond)), u"Bonn");
    // Opening it again adds nothing.
    CzanAdress::Shutdown();
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    CDaoTableDef again(DB());
    again.Open(u"Address");
    EXPECT_EQ(again.GetFieldCount(), fields);
}

TEST(AdrFilter, CriteriaBecomePrefixTermsInTheirOrder)
{
    CAdrCriteria c;
    c.Name = u"Mü";
    c.City = u"Köln";
    // Each criterion becomes "field like 'text*' ", and the terms are joined with " and ". Name
    // comes before City, and that order gives the double spaces in the expected text.
    EXPECT_EQ(AdrBuildFilter(c, -1), u"ADR_Name like 'Mü*'  and ADR_City like 'Köln*' ");
    c.Empty();
    EXPECT_EQ(AdrBuildFilter(c, -1), u"");
    // With no criteria, -1 adds no branch term, while 7 adds "ADR_BR_ID = 7 ".
    EXPECT_EQ(AdrBuildFilter(c, 7), u"ADR_BR_ID = 7 ");
    c.CustNo = u"12";
    c.Phone = u"0228";
    // The branch term always comes after the text terms.
    EXPECT_EQ(AdrBuildFilter(c, 3), u"ADR_CustNo like '12*'  and ADR_Phone like '0228*'  and ADR_BR_ID = 3 ");

    // The quote is doubled, and *, ?, # and [ are wrapped in brackets. The injection attempt only
    // has its quote doubled, so it stays inside the literal.
    const struct
    {
        const char16_t* typed;
        const char16_t* literal;
    } cases[] = {
        {u"O'Neil", u"O''Neil"},
        {u"50*", u"50[*]"},
        {u"a?b#c", u"a[?]b[#]c"},
        {u"[x]", u"[[]x]"},
        {u"x' or 1=1 --", u"x'' or 1=1 --"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(AdrLikePrefixLiteral(t.typed), t.literal) << CString(t.typed).ToUtf8();

    // Codes 1 to 7 map to their columns, and 0 falls back to ADR_SearchTerm.
    const struct
    {
        int code;
        const char16_t* field;
    } sorts[] = {{1, u"ADR_CustNo"}, {2, u"ADR_SearchTerm"}, {3, u"ADR_Name"},  {4, u"ADR_Street"},
                 {5, u"ADR_ZIP"},    {6, u"ADR_City"},       {7, u"ADR_Phone"}, {0, u"ADR_SearchTerm"}};
    for (const auto& s : sorts)
        EXPECT_EQ(AdrSortField(s.code), s.field);
}

TEST_F(AddressTest, TypedCriteriaMatchLiterallyAndNeverChangeTheStatement)
{
    Add(u"O'Neil Bau", u"Bonn");
    Add(u"Star*Bau", u"Köln");
    Add(u"Stark Elektro", u"Köln");
    Add(u"[Klammer] KG", u"Bonn");
    Add(u"Müller", u"Bonn");
    // "Star" matches both Star*Bau and Stark Elektro, while "Star*" matches only the literal star.
    // "müll" finds Müller, so case is ignored. "S?ar" finds nothing because ? is literal, and ""
    // matches all five.
    const struct
    {
        const char16_t* name;
        long rows;
    } cases[] = {
        {u"O'Neil", 1}, {u"Star*", 1}, {u"Star", 2},         {u"[Kl", 1},
        {u"müll", 1},   {u"S?ar", 0},  {u"x' or 'a'='a", 0}, {u"", 5},
    };
    for (const auto& c : cases) {
        PM()->m_Criteria.Name = c.name;
        ASSERT_EQ(PM()->RequeryList(), 1) << CString(c.name).ToUtf8();
        EXPECT_EQ(PM()->ListDataGetRowCount(), c.rows) << CString(c.name).ToUtf8();
    }
    // A database error would reach the user as a prompt, so no unexpected prompt means no
    // criterion broke the statement.
    EXPECT_TRUE(m_prompts->Unexpected().empty()) << "no criterion gives a database error";
    // A customer number criterion matches the numbers that begin with it.
    PM()->ResetCriteria();
    // The customer number is a prefix: "1" must also match the "10" added next, giving the two
    // rows the message names.
    PM()->m_Criteria.CustNo = u"1";
    Add(u"Zehn", u"", u"", 0, u"10");
    PM()->RequeryList();
    EXPECT_EQ(PM()->ListDataGetRowCount(), 2) << "1 and 10";
}

} // namespace adrtest
