// The Jet SQL translator on its own: the rewrites SQLite needs, and the statements it refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dao/JetSql.h"

namespace {

// Columns of a small schema: Boolean columns are what the translator asks about.
class FakeSchema : public jetsql::SchemaLookup
{
public:
    int ColumnType(std::string_view table, std::string_view column) const override
    {
        const std::string key = Lower(table) + "." + Lower(column);
        auto it = m_types.find(key);
        return it == m_types.end() ? 0 : it->second;
    }
    bool TableColumns(std::string_view table, std::vector<std::string>& columns) const override
    {
        if (Lower(table) != "flags")
            return false;
        columns = {"F_ID", "F_On", "F_Name"};
        return true;
    }

private:
    static std::string Lower(std::string_view s)
    {
        std::string r(s);
        for (auto& c : r)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    }
    std::map<std::string, int> m_types = {
        {"offer.of_error", jetsql::kBoolean}, {"offer.of_eperror", jetsql::kBoolean},
        {"offer.of_gp", jetsql::kDouble},     {"offer.of_td_id", jetsql::kLong},
        {"position.pos_ep", jetsql::kDouble}, {"flags.f_on", jetsql::kBoolean},
        {"flags.f_id", jetsql::kLong},        {"flags.f_name", jetsql::kText},
        {"tempgp.tmp_gp", jetsql::kDouble},
    };
};

struct Case
{
    const char* jet;
    const char* sqlite;
};

TEST(JetSqlTest, RewritesStatementsForSqlite)
{
    const Case cases[] = {
        // names in brackets, text in double quotes, True/False, date literals
        {"SELECT * FROM [Position] WHERE [POS_Unit] = \"m\"",
         "SELECT * FROM \"Position\" WHERE \"POS_Unit\" = 'm' COLLATE NOCASE"},
        {"SELECT * FROM Offer WHERE OF_Error = True AND OF_Offered = False",
         "SELECT * FROM Offer WHERE OF_Error = -1 AND OF_Offered = 0"},
        {"SELECT * FROM Project WHERE PRJ_Date > #2024-12-31#", "SELECT * FROM Project WHERE PRJ_Date > 45657.0"},
        {"SELECT * FROM Project WHERE PRJ_Date = #12/31/2024 12:00#", "SELECT * FROM Project WHERE PRJ_Date = 45657.5"},
        // Now with and without parentheses
        {"UPDATE Project SET PRJ_Date = Now", "UPDATE \"Project\" SET PRJ_Date = jet_now()"},
        {"UPDATE Project SET PRJ_Date = Now()", "UPDATE \"Project\" SET PRJ_Date = jet_now()"},
        // "/" always divides in floating point
        {"SELECT 7/2 AS x FROM t", "SELECT 7 * 1.0 / 2 AS x FROM t"},
        // "+" joins texts: decided by the values, unless a number on one side makes it an addition
        {"SELECT a + 'b' + c AS x FROM t", "SELECT jet_add(jet_add(a, 'b'), c) AS x FROM t"},
        {"SELECT a * b + (c - d) AS x FROM t", "SELECT a * b + (c - d) AS x FROM t"},
        {"SELECT a + 1, Len(a) + b - c, -a + b FROM t", "SELECT a + 1, jet_add(Len(a), b) - c, jet_add(- a, b) FROM t"},
        {"UPDATE t SET a = b + c WHERE d + e = 'x'",
         "UPDATE \"t\" SET a = jet_add(b, c) WHERE jet_add(d, e) = 'x' COLLATE NOCASE"},
        // text literals compare case-insensitively even against expressions
        {"SELECT * FROM Position WHERE TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> 'x'",
         "SELECT * FROM Position WHERE TRIM(IIf(POS_Action IS NULL, '', POS_Action)) <> 'x' COLLATE NOCASE"},
        // a Boolean expression in the select list gives -1
        {"SELECT (OF_EpError OR OF_GpError) AS e FROM Offer", "SELECT - ((OF_EpError OR OF_GpError)) AS e FROM Offer"},
        {"SELECT (SELECT MAX(x) FROM u WHERE u.a = t.a) AS m FROM t",
         "SELECT (SELECT MAX(x) FROM u WHERE u.a = t.a) AS m FROM t"},
        {"SELECT TOP 5 * FROM Position ORDER BY POS_Order", "SELECT * FROM Position ORDER BY POS_Order LIMIT 5"},
        {"SELECT DISTINCTROW POS_ID FROM Position", "SELECT POS_ID FROM Position"},
        // UPDATE over an inner join becomes UPDATE ... FROM with the join condition in WHERE
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EpError = True WHERE OF_TD_ID = "
         "5",
         "UPDATE \"Offer\" SET OF_EpError = -1 FROM \"Position\" WHERE (Offer.OF_POS_ID = Position.POS_ID) AND "
         "(OF_TD_ID = 5)"},
        {"UPDATE Position INNER JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID SET Position.POS_EP = Offer.OF_EP "
         "WHERE Offer.OF_TD_ID = 3",
         "UPDATE \"Position\" SET POS_EP = Offer.OF_EP FROM \"Offer\" WHERE (Offer.OF_POS_ID = Position.POS_ID) AND "
         "(Offer.OF_TD_ID = 3)"},
        // the target of a join update without qualifiers is the table that has the column
        {"UPDATE tempGP INNER JOIN Offer ON tempGP.TMP_ID = Offer.OF_ID SET OF_GP = 1",
         "UPDATE \"Offer\" SET OF_GP = 1 FROM \"tempGP\" WHERE tempGP.TMP_ID = Offer.OF_ID"},
        // several tables with aliases
        {"UPDATE Address AS s, Address AS d SET d.ADR_Name = s.ADR_Name WHERE s.ADR_ID = 'AN' AND d.ADR_ID = 'FH'",
         "UPDATE \"Address\" AS \"d\" SET ADR_Name = s.ADR_Name FROM \"Address\" AS \"s\" WHERE s.ADR_ID = 'AN' "
         "COLLATE NOCASE AND d.ADR_ID = 'FH' COLLATE NOCASE"},
        // a Boolean column gets -1/0 whatever is written into it
        {"UPDATE Offer SET OF_Error = (OF_EpError OR OF_GpError) WHERE OF_TD_ID = 1",
         "UPDATE \"Offer\" SET OF_Error = - (((OF_EpError OR OF_GpError)) <> 0) WHERE OF_TD_ID = 1"},
        {"UPDATE Offer SET OF_Error = 1, OF_GP = 1", "UPDATE \"Offer\" SET OF_Error = -1, OF_GP = 1"},
        // DELETE t.* FROM joins deletes the rows of t that the join selects
        {"DELETE Offer.* FROM (Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID) INNER JOIN Structure "
         "ON Position.POS_ST_ID = Structure.ST_ID WHERE Structure.ST_ID = 7",
         "DELETE FROM \"Offer\" WHERE rowid IN (SELECT \"Offer\".rowid FROM (Offer INNER JOIN \"Position\" ON "
         "Offer.OF_POS_ID = Position.POS_ID) INNER JOIN Structure ON Position.POS_ST_ID = Structure.ST_ID WHERE "
         "Structure.ST_ID = 7)"},
        {"delete FROM tempGP", "DELETE FROM \"tempGP\""},
        {"DELETE * FROM tempGP WHERE TMP_ID = 1", "DELETE FROM \"tempGP\" WHERE TMP_ID = 1"},
        // INSERT: Boolean columns by position, in VALUES and in SELECT
        {"INSERT INTO Flags (F_ID, F_On) VALUES (1, 1)", "INSERT INTO \"Flags\" (F_ID, F_On) VALUES (1, -1)"},
        {"INSERT INTO Flags VALUES (1, True, 'x')", "INSERT INTO \"Flags\" VALUES (1, -1, 'x')"},
        {"INSERT INTO Flags (F_On, F_ID) SELECT OF_Error, OF_ID FROM Offer",
         "INSERT INTO \"Flags\" (F_On, F_ID) SELECT - ((OF_Error) <> 0), OF_ID FROM Offer"},
        {"INSERT INTO Flags (F_ID, F_On) SELECT TD_ID, False as F_On FROM Tenderer",
         "INSERT INTO \"Flags\" (F_ID, F_On) SELECT TD_ID, 0 as F_On FROM Tenderer"},
        // subqueries are translated too
        {"SELECT * FROM Structure WHERE ST_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE <> \"I\")",
         "SELECT * FROM Structure WHERE ST_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE <> 'I' COLLATE "
         "NOCASE)"},
        {"SELECT * FROM t WHERE a = 'it''s';", "SELECT * FROM t WHERE a = 'it''s' COLLATE NOCASE"},
        // a text comparison, a division or Now() before a subquery: the rewrites ahead of it do not lose its group
        {"SELECT a FROM s WHERE t = 'I' AND y IN (SELECT p FROM u)",
         "SELECT a FROM s WHERE t = 'I' COLLATE NOCASE AND y IN (SELECT p FROM u)"},
        {"SELECT a FROM s WHERE t <> 'I' AND (x = 1 OR y IN (SELECT p FROM u WHERE u.k = s.k)) GROUP BY a",
         "SELECT a FROM s WHERE t <> 'I' COLLATE NOCASE AND (x = 1 OR y IN (SELECT p FROM u WHERE u.k = s.k)) GROUP BY "
         "a"},
        {"SELECT a / 2 AS h FROM s WHERE y IN (SELECT p FROM u WHERE u.d < Now())",
         "SELECT a * 1.0 / 2 AS h FROM s WHERE y IN (SELECT p FROM u WHERE u.d < jet_now())"},
        // names that SQLite keeps as keywords are quoted; functions keep their names
        {"SELECT Action, t.Plan FROM Nothing AS t WHERE Replace(Action, 'a', 'b') IS NOT NULL",
         "SELECT \"Action\", t.\"Plan\" FROM \"Nothing\" AS t WHERE Replace(\"Action\", 'a', 'b') IS NOT NULL"},
        // a CASE is a value, whatever its WHEN compares; compared itself, it is a condition
        {"SELECT CASE WHEN A>1 THEN 5 ELSE 6 END FROM t", "SELECT CASE WHEN A > 1 THEN 5 ELSE 6 END FROM t"},
        {"SELECT CASE WHEN A>1 THEN 5 END = 5 AS c FROM t", "SELECT - (CASE WHEN A > 1 THEN 5 END = 5) AS c FROM t"},
        // IsNull is SQLite's postfix operator: called by a quoted name it is the function
        {"SELECT IIf(IsNull(A), 1, 2) FROM t WHERE IsNull(B)",
         "SELECT IIf(\"IsNull\"(A), 1, 2) FROM t WHERE \"IsNull\"(B)"},
        // INDEX is a keyword of Jet's DDL only: in a query it is a name
        {"SELECT * FROM Index WHERE IND_FileName like 'a' AND Index.IND_Path like 'b'",
         "SELECT * FROM \"Index\" WHERE IND_FileName like 'a' COLLATE NOCASE AND \"Index\".IND_Path like 'b' COLLATE "
         "NOCASE"},
    };
    FakeSchema schema;
    for (const Case& c : cases) {
        const jetsql::Translation t = jetsql::Translate(c.jet, &schema);
        EXPECT_EQ(t.sql, c.sqlite) << c.jet;
    }
}

TEST(JetSqlTest, RefusesWhatItCannotExpress)
{
    const char* bad[] = {
        "SELECT a & b FROM t",                                     // Jet concatenation
        "SELECT a \\ b FROM t",                                    // integer division
        "UPDATE a LEFT JOIN b ON a.x = b.y SET a.z = 1",           // update through an outer join
        "UPDATE a INNER JOIN b ON a.x = b.y SET a.z = 1, b.w = 2", // two target tables
        "SELECT * FROM t WHERE a = 'open",                         // text without its quote
        "SELECT * FROM [t WHERE a = 1",                            // name without its bracket
        "SELECT * FROM t WHERE d = #31.12.2024#",                  // date not in a literal form
        "SELECT TOP 10 PERCENT * FROM t",
        "GRANT ALL ON t",
        "",
    };
    for (const char* sql : bad)
        EXPECT_THROW(jetsql::Translate(sql, nullptr), jetsql::SyntaxError) << sql;
}

// A call of a function the layer does not compute is refused with the function's name; the words before a group
// that are no function (keywords, the table of INSERT INTO) and the functions it computes pass.
TEST(JetSqlTest, RefusesAFunctionItDoesNotComputeByName)
{
    const struct
    {
        const char* sql;
        const char* name;
    } refused[] = {
        {"SELECT Format(d, 'yyyy') FROM t", "Format"},
        {"SELECT * FROM t WHERE a IN (SELECT b FROM u WHERE DateAdd('d', 1, c) > Now())", "DateAdd"},
        {"SELECT [printf]('%d', a) FROM t", "printf"},
        {"SELECT a FROM t WHERE Date(b) = '2024-01-01'", "Date"},
        {"INSERT INTO t (a) VALUES (Hex(1))", "Hex"},
    };
    for (const auto& c : refused) {
        try {
            jetsql::Translate(c.sql, nullptr);
            ADD_FAILURE() << c.sql << " was translated";
        } catch (const jetsql::UndefinedFunction& e) {
            EXPECT_EQ(e.Name(), c.name) << c.sql;
            EXPECT_NE(std::string(e.what()).find(std::string("'") + c.name + "'"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(jetsql::TranslateExpression("Format(a, '0.00') = '1,50'"), jetsql::UndefinedFunction);
    for (const char* sql : {"SELECT a Mod 2 FROM t", "SELECT * FROM t WHERE a Xor b", "SELECT Max(a, b) FROM t",
                            "SELECT Count() FROM t", "SELECT IIf(a, 1) FROM t"})
        EXPECT_THROW(jetsql::Translate(sql, nullptr), jetsql::SyntaxError) << sql;
    for (const char* sql :
         {"INSERT INTO Flags (F_ID, F_On) VALUES (1, IIf(Nz(Null, 0) = 0, True, False))",
          "UPDATE (tempGP INNER JOIN Position AS Child ON tempGP.TMP_ID = Child.POS_ID) INNER JOIN Position AS Parent "
          "ON Child.POS_OverPosition_ID = Parent.POS_ID SET tempGP.TMP_GP = Parent.POS_Quantity",
          "SELECT Mod, t.Mod FROM t WHERE NOT (a = 1) AND EXISTS (SELECT 1 FROM u) AND b IN (1, 2)",
          "SELECT Sum(IIf(TRIM(IIf(POS_Action IS NULL, '', POS_Action)) <> 'X', (Fix((a) * 100 + Sgn(a) * 0.5) / 100), 0)) "
          "FROM Position",
          "SELECT Count(*), Max(a), Min(a), Avg(a), Abs(a), Round(a, 2), Val(b), Left(b, 1), Right(b, 2), Mid(b, 2), "
          "UCase(b), LCase(b), Len(b), CLng(a), CInt(a), CDbl(a), CSng(a), CStr(a), Int(a), IsNull(a), LTrim(b), "
          "RTrim(b), Replace(b, 'a', 'b') FROM t",
          "SELECT a FROM t WHERE d < Now() AND e < Date() AND f < Time()"})
        EXPECT_NO_THROW(jetsql::Translate(sql, nullptr)) << sql;
}

TEST(JetSqlTest, ParsesJetDdl)
{
    const jetsql::Translation t = jetsql::Translate(
        "CREATE TABLE Items (IT_ID COUNTER CONSTRAINT Items_PK PRIMARY KEY, IT_Producer TEXT(10) NOT NULL, "
        "IT_Memo MEMO, IT_On YESNO, IT_When DATETIME, IT_Long LONG, IT_Int INTEGER, IT_Short SHORT, IT_Dbl DOUBLE, "
        "CONSTRAINT Unique_Item UNIQUE (IT_Producer, IT_Long DESC))",
        nullptr);
    ASSERT_EQ(t.kind, jetsql::Kind::CreateTable);
    EXPECT_EQ(t.table, "Items");
    ASSERT_EQ(t.fields.size(), 9u);
    EXPECT_EQ(t.fields[0].type, jetsql::kLong);
    EXPECT_EQ(t.fields[0].attributes & 16, 16);
    EXPECT_TRUE(t.fields[0].required);
    EXPECT_EQ(t.fields[1].type, jetsql::kText);
    EXPECT_EQ(t.fields[1].size, 10);
    EXPECT_TRUE(t.fields[1].required);
    EXPECT_EQ(t.fields[2].type, jetsql::kMemo);
    EXPECT_EQ(t.fields[3].type, jetsql::kBoolean);
    EXPECT_EQ(t.fields[4].type, jetsql::kDate);
    EXPECT_EQ(t.fields[5].type, jetsql::kLong);
    EXPECT_EQ(t.fields[6].type, jetsql::kLong); // INTEGER is a 32-bit Long in Jet SQL
    EXPECT_EQ(t.fields[7].type, jetsql::kInteger);
    EXPECT_EQ(t.fields[8].type, jetsql::kDouble);
    ASSERT_EQ(t.indexes.size(), 2u);
    EXPECT_EQ(t.indexes[0].name, "Items_PK");
    EXPECT_TRUE(t.indexes[0].primary);
    EXPECT_EQ(t.indexes[1].name, "Unique_Item");
    EXPECT_TRUE(t.indexes[1].unique);
    ASSERT_EQ(t.indexes[1].fields.size(), 2u);
    EXPECT_TRUE(t.indexes[1].fields[1].second);

    const jetsql::Translation ix =
        jetsql::Translate("CREATE UNIQUE INDEX Perf_Name ON Tenderer (TD_Name) WITH IGNORE NULL", nullptr);
    ASSERT_EQ(ix.kind, jetsql::Kind::CreateIndex);
    EXPECT_EQ(ix.table, "Tenderer");
    EXPECT_TRUE(ix.indexes.at(0).unique);
    EXPECT_TRUE(ix.indexes.at(0).ignoreNulls);

    EXPECT_EQ(jetsql::Translate("ALTER TABLE Structure ADD COLUMN ST_Number TEXT(50)", nullptr).kind,
              jetsql::Kind::AlterAdd);
    EXPECT_EQ(jetsql::Translate("DROP INDEX Perf_ST ON Position", nullptr).objectName, "Perf_ST");
    EXPECT_THROW(jetsql::Translate("CREATE TABLE t (a TEXT(300))", nullptr), jetsql::SyntaxError);
    EXPECT_THROW(jetsql::Translate("CREATE TABLE t (a VARIANT)", nullptr), jetsql::SyntaxError);
}

TEST(JetSqlTest, DescribesTheFromClauseOfASelect)
{
    const jetsql::Translation t =
        jetsql::Translate("SELECT Items.*, FeeTypes.FT_ShortName as IT_FeeType FROM (Items LEFT JOIN OtherTypes ON "
                          "Items.IT_OT_OtherType = "
                          "OtherTypes.OT_ID) LEFT JOIN FeeTypes ON Items.IT_FT_FeeType = FeeTypes.FT_ID",
                          nullptr);
    ASSERT_EQ(t.from.size(), 3u);
    EXPECT_EQ(t.from[0].table, "Items");
    EXPECT_EQ(t.from[2].alias, "FeeTypes");
    EXPECT_TRUE(t.keyable);
    EXPECT_FALSE(jetsql::Translate("SELECT COUNT(*) AS quantity FROM Position", nullptr).keyable);
    EXPECT_FALSE(jetsql::Translate("SELECT DISTINCT POS_Unit FROM Position", nullptr).keyable);
    EXPECT_FALSE(jetsql::Translate("SELECT POS_Unit FROM Position GROUP BY POS_Unit", nullptr).keyable);
    const jetsql::Translation self =
        jetsql::Translate("SELECT * FROM Structure AS S INNER JOIN Structure AS P ON S.ST_Parent = P.ST_ID", nullptr);
    EXPECT_EQ(jetsql::AddKeyColumns(self), "SELECT *, \"S\".rowid AS \"__k0\", \"P\".rowid AS \"__k1\" FROM Structure "
                                           "AS S INNER JOIN Structure AS P ON S.ST_Parent = P.ST_ID");
}

TEST(JetSqlTest, ReadsSimpleCriteriaWithoutSql)
{
    std::vector<jetsql::SimpleTerm> terms;
    ASSERT_TRUE(jetsql::ParseSimpleCriteria("IT_Producer = 'a''b' and IT_ItemNo = '1'", terms));
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[0].text, "a'b");
    ASSERT_TRUE(jetsql::ParseSimpleCriteria("(ST_Parent = -5) ", terms));
    EXPECT_EQ(terms[0].number, -5);
    EXPECT_FALSE(jetsql::ParseSimpleCriteria("a = 1 OR b = 2", terms));
    EXPECT_FALSE(jetsql::ParseSimpleCriteria("a > 1", terms));
    EXPECT_FALSE(jetsql::ParseSimpleCriteria("a = b", terms));
}

} // namespace
