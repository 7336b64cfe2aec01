// Every SQL statement the LV data layer and the item calculation run, against their schemas built
// through CDaoTableDef, and the places where Jet and plain SQLite would answer differently.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "DaoTestSchema.h"

namespace {

using Arg = std::variant<long, double, std::string, char>;

// printf-like filling of the statement texts: %ld %d %i %u take a number, %f six decimals with a
// point, %s text as it stands, %c one character.
std::string Fill(const std::string& fmt, const std::vector<Arg>& args)
{
    // The result is built character by character. Ordinary characters are copied unchanged, and
    // each '%' starts a placeholder that takes the next argument in order, so arguments must
    // follow the placeholders left to right. A doubled '%%' is not read as a literal percent sign.
    // Statements that need '%' as a value therefore pass it as a %c argument instead of writing it
    // into the format.
    std::string out;
    // Index of the next unused argument. It is checked before each use and again after the loop,
    // so too few and too many arguments both throw.
    std::size_t a = 0;
    // Characters that are not '%' are appended as they are.
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        // Length modifiers are skipped: any run of 'l' after the '%' is ignored. So %ld, %d, %i
        // and %u all expect the argument to hold a long.
        std::size_t j = i + 1;
        while (j < fmt.size() && fmt[j] == 'l')
            ++j;
        // The letter after the modifiers chooses the conversion. i is later moved onto it, so the
        // scan resumes after the whole placeholder.
        const char conv = fmt[j];
        if (a >= args.size())
            throw std::runtime_error("too few arguments for " + fmt);
        // std::get below throws std::bad_variant_access when the argument holds a different
        // alternative than the conversion asks for. For that reason integer arguments carry an L
        // suffix so they hold a long, text is a std::string, and only %c takes a char.
        const Arg& arg = args[a++];
        switch (conv) {
        case 'd':
        case 'i':
        // Integers are printed by std::to_string of the long: %ld with 7L appends "7" and %d with
        // -10L appends "-10". %u prints the same way, so it does not reinterpret a negative value.
        case 'u': out += std::to_string(std::get<long>(arg)); break;
        case 'f': {
            char buf[64];
            // The result is always fixed notation with six decimals and a point: 0.19 becomes
            // "0.190000", 1.95583 becomes "1.955830", and -10.0 becomes "-10.000000".
            // std::to_chars writes no terminator and uses no locale, so only the range up to r.ptr
            // is appended and the separator is never a comma.
            const auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(arg), std::chars_format::fixed, 6);
            out.append(buf, r.ptr);
            break;
        }
        // Text is inserted with no quoting or escaping. The formats supply the surrounding quotes
        // themselves, and a value that contains a quote is passed already doubled, as in the
        // project insert. Whole clauses, column names and id lists also travel through %s.
        case 's': out += std::get<std::string>(arg); break;
        // A single character. It carries the action letters compared in the statements and the '%'
        // action value itself.
        case 'c': out += std::get<char>(arg); break;
        default: throw std::runtime_error("bad conversion in " + fmt);
        }
        // Moving i onto the conversion letter lets the loop's increment step past the whole
        // placeholder.
        i = j;
    }
    // Leftover arguments mean the format and the list disagree. This throws rather than running a
    // statement built from fewer values than were given.
    if (a != args.size())
        throw std::runtime_error("too many arguments for " + fmt);
    return out;
}

// The ideal tenderer's name. Comparison statements exclude it with TD_Name <> and look-ups find it
// with LIKE. The template also holds a name that differs only by a leading 'X' in place of the
// first '_'. That name must not match, which works only because '_' is taken literally by LIKE.
const std::string kIdeal = "_ideal_&$_593_";
// Condition for positions that count toward sums: the action is null, empty, or any value other
// than A, E, X, D and B. Null is tested explicitly because a comparison with null is neither true
// nor false and would drop the row. In the template this keeps positions 1, 3, 4 and 5 and the
// seventh (null action), and drops position 2 (X) and position 6 (A).
const std::string kCounting =
    "(POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' AND "
    "POS_Action <> 'D' AND POS_Action <> 'B'))";

// Runs an action statement through DAO. dbFailOnError makes a failing statement raise a DAO
// exception and roll back its changes instead of reporting partial success, so every test either
// catches an error or sees the whole statement applied. The text is converted from UTF-8, so
// umlauts in literals reach the database intact.
void Exec(CDaoDatabase& db, const std::string& sql)
{
    db.Execute(CString::FromUtf8(sql), dbFailOnError | dbSeeChanges);
}

// The file every statement starts from: the schema and a small LV.
const std::string& TemplateLv()
{
    // Built once per process by the static local's initializer. Every test copies the file before
    // opening it, so the template keeps exactly the rows below and no test sees another test's
    // changes.
    static const std::string path = [] {
        // A new path for the template, kept for the whole run.
        const std::string p = daotest::NewDbPath("template.zlv");
        CDaoDatabase db;
        daotest::Checked([&] {
        // Jet 4.0 with the general sort order, the same creation settings used for the other
        // templates.
        db.Create(CString::FromUtf8(p), dbLangGeneral, dbVersion40);
        daotest::CreateLvSchema(db);
        // The statements and expected values below rely on keys numbered in insertion order.
        // Structures 1 to 4 form a lot, a trade and two titles (3 and 4) under structure 2.
        // Positions 1 to 5 lie in title 3 and positions 6 and 7 in title 4. Position 4 is marked
        // -1 as an over-position, with position 5 pointing to it. Three tenderers exist, the third
        // being the ideal one. Tenderer-structure and offer rows come from cross joins, giving 12
        // and 21 rows. Position 3 depends on position 1 ('I') and on structure 4 ('T').
        const char* rows[] = {
            "INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) VALUES ('Zanvik LV','LV','3.00.00')",
            "INSERT INTO Address (ADR_ID) VALUES ('PL')",
            "INSERT INTO Address (ADR_ID) VALUES ('BH')",
            "INSERT INTO Address (ADR_ID) VALUES ('AT')",
            "INSERT INTO Address (ADR_ID, ADR_Name, ADR_City, ADR_CustNo) VALUES ('AN', 'Anbieter GmbH', 'Köln', 42)",
            "INSERT INTO Address (ADR_ID) VALUES ('FH')",
            "INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT) VALUES (174,90,'EUR',0.190000)",
            "INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name, ST_Children) VALUES (0, 1, 'L', 'Los 1', 1)",
            "INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name, ST_Children) VALUES (1, 1, 'G', 'Gewerk', 2)",
            "INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name, ST_Children) VALUES (2, 1, 'T', 'Titel A', 5)",
            "INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name, ST_Children) VALUES (2, 2, 'T', 'Titel B', 2)",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID, POS_ListEP, POS_CalcType, POS_Producer, POS_ItemNo, POS_Description)"
            " VALUES (3, 1, '1', '', '300', 'm', 3, 10, 30, 0, 10, 'Kalk', 'ACME', 'R-1', 'Rohr')",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID) VALUES (3, 2, '2', 'X', '310', 'Stk', 1, 5, 0, 0)",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID) VALUES (3, 3, '3', '%', '430', 'psch', 10, 0, 0, 0)",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID, POS_Producer, POS_ItemNo) VALUES (3, 4, '4', '', '3', 'VE', 2, 7.5, 15, -1, 'ACME', '')",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID) VALUES (3, 5, '4.1', 'U', '', 'm', 1, 4, 4, 4)",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_CostType, POS_Unit, POS_Quantity,"
            " POS_EP, POS_GP, POS_OverPosition_ID) VALUES (4, 1, '1', 'A', '300', 'm', 1, 1, 1, 0)",
            "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_CostType, POS_Unit, POS_Quantity, POS_EP,"
            " POS_GP, POS_OverPosition_ID) VALUES (4, 2, '2', '3000', 'kg', 4, 2.5, 10, 0)",
            "INSERT INTO Tenderer (TD_Name, TD_Print, TD_Order) VALUES ('Müller', True, 1)",
            "INSERT INTO Tenderer (TD_Name, TD_Print, TD_Order) VALUES ('Xideal_&$_593_', True, 2)",
            "INSERT INTO Tenderer (TD_Name, TD_Print, TD_Order) VALUES ('_ideal_&$_593_', False, 3)",
            "INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) SELECT TD_ID, ST_ID, False FROM Tenderer, Structure",
            "INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity, OF_EP, OF_GP, OF_Material, OF_Fee)"
            " SELECT TD_ID, POS_ID, True, POS_Quantity, POS_EP, POS_GP, POS_EP, 0 FROM Tenderer, Position",
            "INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (3, 1, 'I')",
            "INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (3, 4, 'T')",
            "INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_EP, RB_GP) VALUES (1, '1-2', 3, 1, 1)",
            "INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional) VALUES ('1', 1, 1)",
        };
        // Each row goes through Exec, so an insert the schema refuses raises. Without that, a
        // template with fewer rows than the counts in the tests assume could be left behind.
        for (const char* r : rows)
            Exec(db, r);
        // The file is closed before its path is handed out, so every copy is taken from a finished
        // file.
        db.Close();
        });
        return p;
    }();
    return path;
}

const std::string& TemplateKalk()
{
    // Item-calculation template, built once like the LV template. It holds one fee type, one other
    // type, one item with rebate group 7 and rebate 0.8, and one base-data entry. The item's
    // producer and item number are the same ones the first LV position carries.
    static const std::string path = [] {
        // A separate file kind from the LV template, copied afresh for every statement run on it.
        const std::string p = daotest::NewDbPath("kalkulation.klk");
        CDaoDatabase db;
        db.Create(CString::FromUtf8(p), dbLangGeneral, dbVersion40);
        daotest::CreateKalkSchema(db);
        // The item refers to fee type 1, the one inserted here, and to other type 0. So its left
        // join to OtherTypes finds a row only if some other type has key 0, and otherwise yields a
        // null other-type name.
        const char* rows[] = {
            "INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) VALUES ('zanKalk','kalkulation','1.00.00')",
            "INSERT INTO FeeTypes (FT_ShortName, FT_LongName, FT_EK, FT_VK) VALUES ('M1', 'Monteur', 40, 55)",
            "INSERT INTO OtherTypes (OT_ShortName, OT_LongName, OT_EK, OT_VK) VALUES ('KR', 'Kran', 100, 120)",
            "INSERT INTO Items (IT_Producer, IT_ItemNo, IT_RebateGrpId, IT_Rebate, IT_FT_FeeType, IT_OT_OtherType)"
            " VALUES ('ACME', 'R-1', 7, 0.8, 1, 0)",
            "INSERT INTO BaseData (BD_ID, BD_Value) VALUES ('FEE_DIM', 'Min.')",
        };
        // Each row goes through Exec, so an insert the schema refuses raises.
        for (const char* r : rows)
            Exec(db, r);
        db.Close();
        return p;
    }();
    return path;
}

// An LV file of the first generation, with the tables the conversion reads.
const std::string& TemplateOld()
{
    // First-generation LV layout. It has an address table with a counter key, a tree table, and
    // one title table whose name contains a space, so it can only be named in brackets. The
    // statements only read from these tables.
    static const std::string path = [] {
        const std::string p = daotest::NewDbPath("old.zlv");
        CDaoDatabase db;
        db.Create(CString::FromUtf8(p), dbLangGeneral, dbVersion40);
        // The schema is created with plain CREATE TABLE statements here rather than through the
        // schema helpers, and the two inserts give each of the queried tables a row to read.
        for (const char* s : {"CREATE TABLE Adressen (autoID COUNTER CONSTRAINT PK PRIMARY KEY, Name TEXT(100), Ort TEXT(100))",
                              "CREATE TABLE Tree (lfdnr LONG, Level1 TEXT(100), Level2 TEXT(100), Level3 TEXT(100),"
                              " Level4 TEXT(100), NodeName TEXT(100), Netto DOUBLE, Brutto DOUBLE)",
                              "CREATE TABLE [Titel 1] (Position LONG, Menge DOUBLE, EP DOUBLE, LangText MEMO)",
                              "INSERT INTO Adressen (Name, Ort) VALUES ('Meier', 'Bonn')",
                              "INSERT INTO Tree (lfdnr, Level1, Level4, NodeName) VALUES (1, 'Projekt', 'x', 'Titel 1')"})
            Exec(db, s);
        db.Close();
        return p;
    }();
    return path;
}

// One statement as the data layer writes it: a printf-like format and the arguments for it. It is
// filled by Fill immediately before it runs.
struct Stmt
{
    // Format text using the placeholders Fill understands.
    std::string fmt;
    // Arguments in placeholder order. Each must hold the alternative its conversion expects.
    std::vector<Arg> args;
};

// Opens a SELECT as a snapshot and as a dynaset and reads every field of every row.
void RunQuery(CDaoDatabase& db, const std::string& sql)
{
    // Each SELECT is opened as both recordset types, so a statement has to work as a snapshot and
    // as a dynaset alike. Every field of every row is read, so errors that occur only while
    // fetching or converting a value are caught as well.
    for (int type : {dbOpenSnapshot, dbOpenDynaset}) {
        CDaoRecordset rs(&db);
        rs.Open(type, CString::FromUtf8(sql));
        // The values themselves are discarded. Only an exception raised while moving or reading
        // matters here.
        for (; !rs.IsEOF(); rs.MoveNext())
            for (short i = 0; i < rs.GetFieldCount(); ++i)
                rs.GetFieldValue(i);
        // Closed before the next recordset type opens on the same database.
        rs.Close();
    }
}

// Each statement runs on its own fresh copy of the template, so statements that delete or rewrite
// rows never change what later statements see. A failure does not stop the rest: it is recorded
// with the filled SQL and the error text.
void RunAll(const std::string& templatePath, const std::vector<Stmt>& statements)
{
    // The statements are independent, so their order in the list does not matter.
    for (const Stmt& s : statements) {
        // Filling happens before the copy, so a format and argument mismatch throws out of the
        // test before any database work.
        const std::string sql = Fill(s.fmt, s.args);
        // A new path for every statement, so no copy is reused.
        const std::string copy = daotest::NewDbPath("run.db");
        // The template is copied, never opened directly, so it keeps its rows for the statements
        // and fixtures that follow.
        DaoCopyDatabase(CString::FromUtf8(templatePath), CString::FromUtf8(copy));
        CDaoDatabase db;
        // The expectation below treats an empty result from DaoErrorText as success.
        db.Open(CString::FromUtf8(copy));
        const CString error = daotest::DaoErrorText([&] {
            // A statement is opened as a recordset only when it starts with SELECT in all capitals
            // or all lower case; rfind with position 0 is a starts-with test. Everything else goes
            // to Exec, including the lower-case 'delete' statements.
            const bool query = sql.rfind("SELECT", 0) == 0 || sql.rfind("select", 0) == 0;
            if (query)
                RunQuery(db, sql);
            else
                Exec(db, sql);
        });
        // EXPECT rather than ASSERT, so the loop continues and every failing statement of a list
        // is reported in one run.
        EXPECT_TRUE(error.IsEmpty()) << sql << "\n  -> " << error.ToUtf8();
    }
}

// Item-calculation statements on the item-calculation template. They include the item list that
// names the fee and other type through two left joins, and the two updates that match the template
// item by producer and rebate group 7. The 0.9 is filled as 0.900000.
TEST(DaoStatementsTest, ItemCalculationStatementsRun)
{
    // Both updates find the template item, so they change a row, not merely parse.
    const std::vector<Stmt> statements = {
        {"select * from FeeTypes", {}},
        {"select * from OtherTypes", {}},
        {"select * from BaseData", {}},
        {"SELECT Items.*, FeeTypes.FT_ShortName as IT_FeeType, OtherTypes.OT_ShortName as IT_OtherType FROM (Items LEFT JOIN "
         "OtherTypes ON Items.IT_OT_OtherType = OtherTypes.OT_ID) LEFT JOIN FeeTypes ON Items.IT_FT_FeeType = FeeTypes.FT_ID",
         {}},
        {"select * from FeeTypes order by FT_ShortName", {}},
        {"select * from OtherTypes order by OT_ShortName", {}},
        {"update Items set IT_RebateGrpId = 0 where IT_Producer = '%s' and IT_RebateGrpId = %ld", {"ACME", 7L}},
        {"update Items set IT_Rebate = %f where IT_Producer = '%s' and IT_RebateGrpId = %ld", {0.9, "ACME", 7L}},
    };
    RunAll(TemplateKalk(), statements);
}

TEST(DaoStatementsTest, OldFormatStatementsRun)
{
    // A table name that holds a space is handed in through %s already bracketed, because Fill adds
    // nothing around text.
    RunAll(TemplateOld(), {{"SELECT * FROM Adressen WHERE autoID = %ld", {1L}},
                           {"SELECT * FROM Tree ORDER BY lfdnr", {}},
                           {"SELECT * FROM %s", {"[Titel 1]"}}});
}

// Every data-layer statement, run against the LV template, one fresh copy per statement, so each
// sees the template rows unchanged. Title 3 holds positions 1 to 5, title 4 holds positions 6 and
// 7, and structure 2 is the parent of both titles. Some statements name ids that have no row, such
// as tenderer 9 or position 99. Those must still run, since only errors are checked here, not
// counts.
TEST(DaoStatementsTest, LvStatementsRun)
{
    const std::string X = "'X'";
    // Values that Jet reads specially come in as arguments. Cost-type patterns such as '3**' use
    // Jet's '*' wildcard, and the '%' action is passed through %c because Fill cannot take it in a
    // format. Text inserted with %s, such as the id lists '1,2,3' and whole WHERE clauses, is
    // placed unquoted.
    const std::vector<Stmt> statements = {
        // schema, creation, upgrade
        {"UPDATE Position SET POS_MaterialAdditional = %f, POS_FeeAdditional = %f WHERE POS_CalcType = '%s'", {1.1, 1.2, "Kalk"}},
        {"DELETE FROM tempGP", {}},
        {"INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) VALUES ('%s','%s','%s')", {"Zanvik LV", "LV", "3.00.00"}},
        {"INSERT INTO Address (ADR_ID) VALUES ('%s')", {"XY"}},
        {"INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT,PRJ_Referee,PRJ_OfferNrPrefix,PRJ_BearbeiterAbteilung,"
         "PRJ_BearbeiterName,PRJ_BearbeiterPhone,PRJ_BearbeiterFax, PRJ_BearbeiterMail) VALUES (%ld,%ld,'%s',%f,'%s','%s','%s','%s','%s','%s','%s')",
         {174L, 90L, "EUR", 0.19, "O''Neill", "AN-", "Technik", "Meier", "0221", "0222", "m@x.de"}},
        {"INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT) VALUES (%ld,%ld,'%s',%f)", {174L, 90L, "EUR", 0.19}},
        {"UPDATE Project SET PRJ_FeeAdditional = %f, PRJ_MaterialAdditional = %f", {1.0, 1.0}},
        {"UPDATE Project SET PRJ_OfferNr = %ld", {17L}},
        {"SELECT * FROM Version", {}},
        {"UPDATE Project SET PRJ_Date = Now", {}},
        {"UPDATE Project SET PRJ_DeliveryDate = Now", {}},
        {"UPDATE Project SET PRJ_Flags = %ld, PRJ_PsInputFlags = %ld, PRJ_MustRecalc = %d, PRJ_Currency = '%s', PRJ_VAT = %f",
         {174L, 90L, 1L, "EUR", 0.19}},
        {"UPDATE Position SET POS_OverPosition_ID = 0", {}},
        {"UPDATE Project SET PRJ_FeeAdditional = 1, PRJ_MaterialAdditional = 1, PRJ_MontageMulti = 1", {}},
        {"UPDATE Position SET POS_Rebate = 1, POS_EkRebate = 1, POS_FeeAdditional = 1, POS_MaterialAdditional = 1, POS_ListEP = "
         "POS_EP, POS_FT_FeeType = 0, POS_OT_OtherType = 0, POS_OtherAmount = 0, POS_Fee = 0, POS_Material = POS_EP, POS_Time = "
         "0, POS_CalcType = '%s'",
         {"Kalk"}},
        {"UPDATE Version SET VER_FileVersion = '%s'", {"3.00.00"}},
        {"UPDATE Project SET PRJ_IsCalculated = false, PRJ_FO_FormType = 0", {}},
        {"UPDATE Project SET PRJ_IsCalculated = true, PRJ_FO_FormType = 1", {}},
        {"UPDATE Address AS s, Address AS d SET d.ADR_CustNo = s.ADR_CustNo,d.ADR_SearchTerm = s.ADR_SearchTerm,d.ADR_Address = "
         "s.ADR_Address,d.ADR_Salutation = s.ADR_Salutation,d.ADR_Name = s.ADR_Name,d.ADR_Name2 = s.ADR_Name2,d.ADR_Street = "
         "s.ADR_Street,d.ADR_POB = s.ADR_POB,d.ADR_ZIP = s.ADR_ZIP,d.ADR_City = s.ADR_City,d.ADR_State = s.ADR_State,d.ADR_Phone "
         "= s.ADR_Phone,d.ADR_Fax = s.ADR_Fax,d.ADR_Mail = s.ADR_Mail,d.ADR_Http = s.ADR_Http,d.ADR_Remark = "
         "s.ADR_Remark,d.ADR_Category = s.ADR_Category,d.ADR_Addition = s.ADR_Addition,d.ADR_Branche = s.ADR_Branche WHERE "
         "s.ADR_ID = '%s' AND d.ADR_ID = '%s'",
         {"AN", "FH"}},
        {"SELECT * FROM Additional", {}},
        // conversion of old files (the new side)
        {"SELECT * FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order", {3L}},
        {"UPDATE Project SET PRJ_TD_ID = %ld", {1L}},
        {"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID) SELECT %ld as TD_ID, ST_ID FROM Structure", {9L}},
        // project flags and record
        {"UPDATE Project SET PRJ_Flags = %ld", {6L}},
        {"UPDATE Tenderer SET %s = %d WHERE TD_ID = %ld", {"TD_Print", 1L, 1L}},
        {"UPDATE Project SET PRJ_TD_ID = null, PRJ_Flags = %ld", {6L}},
        {"UPDATE Project SET PRJ_SAPFlags = %d", {3L}},
        {"UPDATE Project SET PRJ_SapRebateDefaults = '%s'", {"10;20"}},
        // structure tree
        {"SELECT * FROM Structure", {}},
        {"SELECT * FROM Position", {}},
        {"SELECT %ld as ID, %ld as Children, %s as Name, '%s' as Type, 0 as Error, 1 as treeOrder FROM Project", {0L, 1L, "PRJ_Name", "P"}},
        {"SELECT %ld as ID, %ld as Children, %s as Name, '%s' as Type, 0 as Error, 1 as treeOrder FROM Tenderer WHERE TD_ID = %ld",
         {1L, 1L, "TD_Name", "O", 1L}},
        {"SELECT ST_ID as ID, ST_Name as Name, ST_Type as Type, ST_Children as Children, ST_Error as Error, ST_Order as treeOrder "
         "FROM Structure WHERE ST_Parent = %ld ORDER BY ST_Order",
         {2L}},
        {"SELECT ST_ID as ID, ST_Name as Name, ST_Type as Type, ST_Children as Children, TS_Error as Error, ST_Order as treeOrder "
         "FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID WHERE ST_Parent = %ld AND "
         "TS_TD_ID = %ld ORDER BY ST_Order",
         {2L, 1L}},
        {"UPDATE Project SET PRJ_TD_ID = NULL", {}},
        {"UPDATE Structure SET ST_Order = ST_Order-1 WHERE ST_Parent = %ld AND ST_Order > %ld", {2L, 1L}},
        {"DELETE FROM Dependency WHERE DP_POS_ID IN (SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld)", {3L}},
        {"DELETE Offer.* FROM (Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID) INNER JOIN Structure ON "
         "Position.POS_ST_ID = Structure.ST_ID WHERE Structure.ST_ID = %ld",
         {3L}},
        {"DELETE FROM Position WHERE POS_ST_ID = %ld", {3L}},
        {"DELETE FROM Structure WHERE ST_ID = %ld", {3L}},
        {"DELETE FROM TendererStructure WHERE TS_ST_ID = %ld", {3L}},
        {"SELECT ST_ID, ST_Type FROM Structure WHERE ST_Parent = %ld", {2L}},
        {"UPDATE Structure SET ST_Parent = %ld WHERE ST_Parent = %ld", {1L, 2L}},
        {"UPDATE Structure SET ST_Parent = %ld WHERE ST_ID = %ld", {0L, 2L}},
        {"UPDATE Structure SET ST_Children = %ld, ST_Order = 1, ST_MustCalcSum = 1 WHERE ST_ID = %ld", {2L, 2L}},
        {"UPDATE Project SET PRJ_Flags = %ld", {7L}},
        {"UPDATE Structure SET ST_Order = ST_Order-1 WHERE ST_Parent = %ld AND ST_Order > %ld AND ST_Order <= %ld", {2L, 1L, 2L}},
        {"UPDATE Structure SET ST_Order = ST_Order+1 WHERE ST_Parent = %ld AND ST_Order >= %ld AND ST_Order < %ld", {2L, 1L, 2L}},
        {"UPDATE Structure SET ST_Order = ST_Order+1 WHERE ST_Parent = %ld AND ST_Order >= %ld", {2L, 1L}},
        {"SELECT ST_Name FROM Structure WHERE ST_Parent = %ld", {2L}},
        {"SELECT Structure.ST_ID, Structure.ST_Parent, Structure.ST_Type, Structure.ST_Order, COUNT(Structure_1.ST_ID) AS "
         "StrCount, COUNT(Position.POS_ID) AS PosCount FROM (Structure LEFT JOIN Structure AS Structure_1 ON Structure.ST_ID = "
         "Structure_1.ST_Parent) LEFT JOIN [Position] ON Structure.ST_ID = Position.POS_ST_ID WHERE (Position.POS_Action <>'%c') OR "
         "(Position.POS_Action Is Null) GROUP BY Structure.ST_ID, Structure.ST_Parent, Structure.ST_Type, Structure.ST_Order ORDER "
         "BY Structure.ST_Order ",
         {'X'}},
        // detail data and field commits
        {"SELECT %s FROM Structure WHERE ST_ID = %ld", {"ST_Name,ST_Number", 3L}},
        {"SELECT %s FROM Address WHERE ADR_ID = '%s'", {"ADR_Name,ADR_City", "AN"}},
        {"SELECT %s FROM Tenderer WHERE TD_ID = %ld", {"TD_Name", 1L}},
        {"SELECT %s FROM Project", {"PRJ_Name,PRJ_FeeAdditional"}},
        {"SELECT ST_ID FROM Structure WHERE ST_Parent = %ld AND ST_Name ='%s' AND ST_ID <> %ld", {2L, "Titel A", 4L}},
        {"UPDATE Project SET PRJ_IsCalculated = true", {}},
        {"UPDATE Project SET PRJ_IsCalculated = false", {}},
        // currency
        {"UPDATE Project SET PRJ_Currency = '%s'", {"DEM"}},
        {"UPDATE Position SET POS_Fee = POS_Fee * %f, POS_Material = POS_Material * %f, POS_EP = POS_EP * %f, POS_GP = POS_GP * %f",
         {1.95583, 1.95583, 1.95583, 1.95583}},
        {"UPDATE Offer SET OF_Fee = OF_Fee * %f, OF_Material = OF_Material * %f, OF_EP = OF_EP * %f, OF_GP = OF_GP * %f",
         {1.95583, 1.95583, 1.95583, 1.95583}},
        {"UPDATE Structure SET ST_Net = ST_Net * %f, ST_Gross = ST_Gross * %f", {1.95583, 1.95583}},
        {"UPDATE TendererStructure SET TS_Net = TS_Net * %f, TS_Gross = TS_Gross * %f", {1.95583, 1.95583}},
        {"UPDATE Project SET PRJ_Net = PRJ_Net * %f, PRJ_Gross = PRJ_Gross * %f", {1.95583, 1.95583}},
        {"UPDATE Tenderer SET TD_Net = TD_Net * %f, TD_Gross = TD_Gross * %f, TD_PlusLess = TD_PlusLess * %f", {1.95583, 1.95583, 1.95583}},
        {"UPDATE Rebate SET RB_EP = RB_EP * %f, RB_GP = RB_GP * %f", {1.95583, 1.95583}},
        {"SELECT SUM(OF_GP) AS summary FROM Position INNER JOIN Offer ON Position.POS_ID = Offer.OF_POS_ID WHERE POS_CostType "
         "like '%s' AND OF_TD_ID = %ld",
         {"3**", 1L}},
        {"SELECT SUM(POS_GP) AS summary FROM Position WHERE POS_CostType like '%s'", {"3**"}},
        // structure flags, tenderer deletion
        {"UPDATE Structure SET %s = %d WHERE ST_ID = %ld", {"ST_MustCalcSum", 1L, 3L}},
        {"UPDATE TendererStructure SET %s = %d WHERE TS_ST_ID = %ld", {"TS_MustCalcSum", 1L, 3L}},
        {"UPDATE TendererStructure SET %s = %d WHERE TS_ST_ID = %ld and TS_TD_ID = %ld", {"TS_MustCalcSum", 0L, 3L, 1L}},
        {"SELECT * FROM Tenderer ORDER BY TD_Name", {}},
        {"DELETE FROM Tenderer WHERE TD_ID = %ld", {2L}},
        {"DELETE FROM Rebate WHERE RB_TD_ID = %ld", {1L}},
        {"DELETE FROM TendererStructure WHERE TS_TD_ID = %ld", {2L}},
        {"DELETE FROM Offer WHERE OF_TD_ID = %ld", {2L}},
        {"DELETE FROM Offer WHERE OF_POS_ID = %ld", {7L}},
        // references
        {"SELECT * FROM Position WHERE POS_ST_ID = %ld AND POS_Position = '%s'", {3L, "4.1"}},
        {"SELECT * FROM Position WHERE POS_ID = %ld", {1L}},
        {"SELECT * FROM Rebate WHERE RB_TD_ID = %ld", {1L}},
        // position list and editing
        {"SELECT Position.*, Offer.* FROM Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID WHERE "
         "(((Position.POS_ST_ID)=%ld) AND ((Offer.OF_TD_ID)=%ld)) ORDER BY Position.POS_Order",
         {3L, 1L}},
        {"UPDATE Offer SET OF_Quantity = %f WHERE OF_POS_ID = %ld", {3.5, 1L}},
        {"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_POS_ID = %ld", {1L}},
        {"UPDATE Tenderer SET TD_NotOffered = True WHERE TD_ID = %ld", {1L}},
        {"UPDATE Tenderer SET TD_NotOffered = %s WHERE TD_ID = %ld", {"False", 1L}},
        // inserting and deleting positions
        {"UPDATE Position SET POS_Order = POS_Order+1 WHERE POS_ST_ID = %ld AND POS_Order >= %ld", {3L, 2L}},
        {"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered) SELECT TD_ID, %ld as POS_ID, False as OF_Offered FROM Tenderer", {99L}},
        {"delete FROM tempGP", {}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Dependency.DP_SRC_ID as TMP_ID, Dependency.DP_POS_ID as TMP_GP FROM Dependency "
         "INNER JOIN Position ON Dependency.DP_SRC_ID = Position.POS_ID WHERE Position.POS_ST_ID = %ld",
         {3L}},
        {"SELECT DISTINCT(TMP_GP) FROM tempGP", {}},
        {"SELECT min(POS_Order) as order1, max(POS_Order) as order2 FROM Position INNER JOIN tempGP ON tempGP.TMP_ID = "
         "Position.POS_ID WHERE TMP_GP = %ld",
         {3L}},
        {"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (%ld, %ld, '%s')", {3L, 2L, "I"}},
        {"SELECT * FROM Position WHERE POS_ID IN  (%s)", {"1,2,3"}},
        {"UPDATE Position SET POS_Action = '' WHERE POS_OverPosition_ID = %ld AND POS_Action = '%c'", {4L, 'U'}},
        {"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_OverPosition_ID = %ld", {4L}},
        {"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_ID = %ld", {4L}},
        {"delete FROM Offer WHERE OF_POS_ID = %ld", {5L}},
        {"SELECT DP_POS_ID FROM Dependency WHERE DP_SRC_ID = %ld", {1L}},
        {"delete FROM Dependency WHERE DP_POS_ID = %ld", {3L}},
        {"UPDATE Position SET POS_Order = POS_Order-%d WHERE POS_ST_ID = %ld AND POS_Order > %d", {2L, 3L, 3L}},
        {"SELECT DP_SRC_ID, DP_POS_ID FROM Dependency INNER JOIN Position ON Dependency.DP_SRC_ID = Position.POS_ID WHERE "
         "Position.POS_ST_ID = %ld AND Position.POS_Order >= %ld ",
         {3L, 1L}},
        {"UPDATE Position SET POS_Order = POS_Order-1 WHERE POS_ST_ID = %ld AND POS_Order >= %d", {3L, 2L}},
        // sub-positions and position-wide operations
        {"SELECT * FROM Position WHERE POS_OverPosition_ID = -1", {}},
        {"SELECT * FROM Position WHERE POS_OverPosition_ID > 0", {}},
        {"UPDATE Position SET POS_OverPosition_ID = 0,POS_Action = '' WHERE POS_OverPosition_ID = %d", {4L}},
        {"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_OverPosition_ID IS NULL", {}},
        {"UPDATE Position SET POS_Action = '' WHERE POS_Action IS NULL", {}},
        {"UPDATE Project SET PRJ_FeeAdditional = 1", {}},
        {"UPDATE Project SET PRJ_MaterialAdditional = 1", {}},
        {"UPDATE Project SET PRJ_MontageMulti = 1", {}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT POS_ID as TMP_ID, 1 as TMP_GP FROM Position WHERE (POS_OverPosition_ID > 0) "
         "AND (POS_Action <> '%c')",
         {'X'}},
        {"SELECT POS_ID, POS_Action, POS_Quantity FROM [Position] WHERE (POS_OverPosition_ID < 0)", {}},
        {"DELETE FROM tempGP WHERE TMP_ID IN  (SELECT POS_ID FROM Position WHERE POS_OverPosition_ID = %ld)", {4L}},
        {"UPDATE tempGP INNER JOIN Position ON tempGP.TMP_ID = Position.POS_ID SET TMP_GP = %f WHERE Position.POS_OverPosition_ID = %ld",
         {2.0, 4L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT POS_ID as TMP_ID, 1 as TMP_GP FROM Position WHERE (POS_OverPosition_ID = 0) "
         "AND (POS_Action is Null OR POS_Action = '' OR POS_Action = '%c')",
         {'M'}},
        {"SELECT POS_Producer, POS_ItemNo, POS_Description, POS_Unit, SUM(POS_Quantity * TMP_GP) as Quantity FROM Position INNER "
         "JOIN tempGP ON Position.POS_ID = tempGP.TMP_ID GROUP BY POS_Producer, POS_ItemNo, POS_Description, POS_Unit",
         {}},
        {"SELECT * FROM Structure WHERE ST_Type = 'T'", {}},
        {"UPDATE Position SET POS_Quantity = %f WHERE POS_ID = %ld", {2.0, 1L}},
        // surcharges
        {"UPDATE Position SET POS_EP = POS_ListEP", {}},
        {"SELECT * FROM Project", {}},
        {"UPDATE Position SET POS_MaterialAdditional = %f, POS_FeeAdditional = %f WHERE POS_CalcType = '%s' AND POS_ID IN  (%s)",
         {1.1, 1.2, "Kalk", "1,2"}},
        {"SELECT * FROM Position WHERE POS_CalcType = '%s'", {"kalk"}},
        {"UPDATE Structure SET ST_MustCalcSum = true", {}},
        {"SELECT Offer.*, Position.* FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_POS_ID = %ld", {1L}},
        {"SELECT POS_ID, POS_DepError FROM [Position] INNER JOIN Dependency ON Position.POS_ID = Dependency.DP_POS_ID WHERE "
         "Dependency.DP_SRC_TYPE <> '%s'",
         {"I"}},
        {"SELECT POS_ID, POS_Description, POS_DepError FROM [Position] WHERE (POS_Action = '%c')", {'%'}},
        // bidders and rebates
        {"SELECT * FROM Tenderer WHERE TD_ID = %ld", {1L}},
        {"UPDATE Tenderer SET TD_PlusLess = %f, TD_NetPlusLess = %f WHERE TD_ID = %ld", {-10.0, 90.0, 1L}},
        {"UPDATE Tenderer SET TD_Rebate = %f, TD_NetPlusLess = %f WHERE TD_ID = %ld", {3.0, 97.0, 1L}},
        {"UPDATE Tenderer SET TD_Rebate = %f, TD_PlusLess = %f WHERE TD_ID = %ld", {3.0, -3.0, 1L}},
        {"UPDATE Position INNER JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID SET Position.POS_EP = Offer.OF_EP, Position.POS_GP = "
         "Offer.OF_GP, Position.POS_Offered = Offer.OF_Offered, Position.POS_Quantity = Offer.OF_Quantity WHERE Offer.OF_TD_ID = %ld ",
         {1L}},
        {"delete FROM Address WHERE ADR_ID = '%s'", {"AN"}},
        {"INSERT INTO Address (ADR_ID,ADR_CustNo,ADR_City,ADR_Fax,ADR_Http,ADR_Mail,ADR_Name,ADR_Phone,ADR_Remark,ADR_Salutation,"
         "ADR_SearchTerm,ADR_State,ADR_Street,ADR_ZIP,ADR_POB) SELECT '%s' as ADR_ID,TD_CustNo,TD_City,TD_Fax,TD_Http,TD_Mail,TD_Name,"
         "TD_Phone,TD_Remark,TD_Salutation,TD_SearchTerm,TD_State,TD_Street,TD_ZIP,TD_POB FROM Tenderer WHERE Tenderer.TD_ID = %ld",
         {"ZZ", 1L}},
        {"SELECT [TD_Name] FROM Tenderer WHERE TD_Name like '%s'", {"Müller"}},
        // position totals and structure sums
        {"SELECT SUM(POS_GP) AS summary FROM Position WHERE POS_OverPosition_ID = %ld AND (POS_Action <> '%c' AND POS_Action <> '%c' "
         "AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c')",
         {4L, 'A', 'E', 'X', 'D', 'B'}},
        {"SELECT (POS_Quantity * POS_Time) AS time_sum, (POS_Quantity * POS_Fee) AS fee_sum, (POS_Quantity * POS_Material) AS mat_sum "
         "FROM Position WHERE %s",
         {"POS_OverPosition_ID = 4 AND (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' AND POS_Action <> 'D' AND "
          "POS_Action <> 'B')"}},
        {"SELECT SUM(POS_GP) AS summary FROM Position WHERE (POS_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE = '%s' "
         "AND DP_POS_ID = %ld)) AND %s",
         {"I", 3L, kCounting}},
        {"SELECT * FROM Structure WHERE ST_ID IN  (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE <> '%s' AND DP_POS_ID = %ld)",
         {"I", 3L}},
        {"SELECT SUM(ST_Net) AS summary FROM Structure WHERE ST_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE <> '%s' AND "
         "DP_POS_ID = %ld)",
         {"I", 3L}},
        {"SELECT [ST_MustCalcSum] FROM Structure WHERE ST_ID = %ld", {3L}},
        {"SELECT * FROM Position WHERE %s ORDER BY POS_Order", {"POS_ST_ID = 3 AND POS_OverPosition_ID >= 0"}},
        {"SELECT SUM(POS_GP) AS summary FROM Position WHERE POS_ST_ID = %ld AND POS_OverPosition_ID <= 0 AND %s", {3L, kCounting}},
        {"UPDATE Structure SET ST_Net = %f, ST_MustCalcSum = False WHERE %s", {49.0, "ST_ID = 3"}},
        {"SELECT * FROM Structure WHERE %s ORDER BY ST_Order", {"ST_Parent = 2"}},
        {"SELECT SUM(ST_Net) AS summary FROM Structure WHERE ST_Parent = %ld ", {2L}},
        {"UPDATE Project SET PRJ_Net = %f", {123.45}},
        {"UPDATE Structure SET ST_Net = %f WHERE ST_ID = %ld", {12.5, 2L}},
        {"UPDATE Structure SET ST_MustCalcSum = False WHERE ST_ID = %ld", {2L}},
        {"SELECT PRJ_Name as Name, PRJ_Net as Net FROM Project", {}},
        {"SELECT ST_Name as Name, ST_Net as Net FROM Structure WHERE ST_ID = %ld", {3L}},
        {"SELECT POS_Description as Name, POS_GP as Net FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order", {3L}},
        {"SELECT ST_Name as Name, ST_Net as Net FROM Structure WHERE ST_Parent = %ld ORDER BY ST_Order", {2L}},
        {"SELECT TD_Name as Name, TD_Net as Net FROM Tenderer WHERE TD_ID = %ld", {1L}},
        {"SELECT ST_Name as Name, TS_Net as Net FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = "
         "Structure.ST_ID WHERE ST_ID = %ld AND TS_TD_ID = %ld",
         {3L, 1L}},
        {"SELECT POS_Description as Name, OF_GP as Net FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE "
         "POS_ST_ID = %ld AND OF_TD_ID = %ld ORDER BY POS_Order",
         {3L, 1L}},
        {"SELECT ST_Name as Name, TS_Net as Net FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = "
         "Structure.ST_ID WHERE ST_Parent = %ld AND TS_TD_ID = %ld ORDER BY ST_Order",
         {2L, 1L}},
        // offer evaluation
        {"SELECT POS_ID FROM Position WHERE POS_OverPosition_ID = %d", {4L}},
        {"UPDATE Offer SET OF_EpError = False, OF_GpError = False, OF_Error = False WHERE OF_TD_ID = %ld", {1L}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EpError = True WHERE OF_TD_ID = %ld AND "
         "OF_Material+OF_Fee <> 0 AND OF_Material+OF_Fee <> OF_EP AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c'",
         {1L, '%'}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EP = OF_Material+OF_Fee WHERE OF_TD_ID = %ld "
         "AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c'",
         {1L, '%'}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EP = ROUND(OF_GP/OF_Quantity + 0.001, 2) WHERE "
         "OF_TD_ID = %ld AND OF_Quantity <> 0 AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c'",
         {1L, '%'}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EP = 0 WHERE OF_TD_ID = %ld AND OF_Quantity = 0 "
         "AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c'",
         {1L, '%'}},
        {"UPDATE Offer SET OF_GP = 0 WHERE OF_TD_ID = %ld", {1L}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_GP = ROUND(OF_EP * OF_Quantity + 0.001, 2) "
         "WHERE OF_TD_ID = %ld AND IIf(POS_Action IS NULL,'',POS_Action) <> '%c'",
         {1L, '%'}},
        {"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_GP = ROUND(OF_EP * OF_Quantity/100 + 0.001, 2) "
         "WHERE OF_TD_ID = %ld AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) = '%c'",
         {1L, '%'}},
        {"UPDATE Offer SET OF_Error = (OF_EpError OR OF_GpError) WHERE OF_TD_ID = %ld", {1L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT TendererStructure.TS_ID as TMP_ID, Sum(IIf(OF_Offered=False,0,OF_GP)) as TMP_GP "
         "FROM (Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID) INNER JOIN (TendererStructure INNER JOIN Structure ON "
         "TendererStructure.TS_ST_ID = Structure.ST_ID) ON Position.POS_ST_ID = Structure.ST_ID WHERE (POS_Action IS NULL OR "
         "POS_Action = '' OR (POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action "
         "<> '%c')) GROUP BY TendererStructure.TS_ID, Structure.ST_Type, TendererStructure.TS_TD_ID, Offer.OF_TD_ID HAVING "
         "TendererStructure.TS_TD_ID=%ld AND Offer.OF_TD_ID=%ld",
         {'A', 'E', 'X', 'D', 'B', 1L, 1L}},
        {"SELECT COUNT(TMP_ID) AS quantity FROM tempGP", {}},
        {"UPDATE TendererStructure INNER JOIN tempGP ON TendererStructure.TS_ID = tempGP.TMP_ID SET TendererStructure.TS_Net = "
         "tempGP.TMP_GP",
         {}},
        {"UPDATE TendererStructure SET TS_Error = False WHERE TS_ID IN (SELECT TMP_ID FROM tempGP)", {}},
        {"UPDATE TendererStructure SET TS_Error = True WHERE TS_ID IN (SELECT TendererStructure.TS_ID FROM Offer INNER JOIN (Position "
         "INNER JOIN (TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID) ON Position.POS_ST_ID = "
         "Structure.ST_ID) ON Offer.OF_POS_ID = Position.POS_ID WHERE TendererStructure.TS_TD_ID=%ld AND Offer.OF_Error = True AND "
         "Offer.OF_TD_ID=%ld AND (POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> '%c' AND POS_Action <> '%c' AND "
         "POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c')))",
         {1L, 1L, 'A', 'E', 'X', 'D', 'B'}},
        {"UPDATE TendererStructure SET TS_NotOffered = False WHERE TS_ID IN (SELECT TMP_ID FROM tempGP)", {}},
        {"UPDATE TendererStructure SET TS_NotOffered = True WHERE TS_ID IN (SELECT TendererStructure.TS_ID FROM Offer INNER JOIN "
         "(Position INNER JOIN (TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID) ON "
         "Position.POS_ST_ID = Structure.ST_ID) ON Offer.OF_POS_ID = Position.POS_ID WHERE TendererStructure.TS_TD_ID=%ld AND "
         "Offer.OF_Offered = False AND Offer.OF_TD_ID=%ld AND (POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> '%c' AND "
         "POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c')))",
         {1L, 1L, 'A', 'E', 'X', 'D', 'B'}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT TendererStructure.TS_ID as TMP_ID, Sum(TS_Child.TS_Net) as TMP_GP FROM "
         "TendererStructure INNER JOIN ((TendererStructure as TS_Child INNER JOIN Structure as S_Child ON TS_Child.TS_ST_ID = "
         "S_Child.ST_ID) INNER JOIN Structure ON S_Child.ST_Parent = Structure.ST_ID) ON TendererStructure.TS_ST_ID = "
         "Structure.ST_ID GROUP BY TendererStructure.TS_ID, Structure.ST_Type, TendererStructure.TS_TD_ID, TS_Child.TS_TD_ID HAVING "
         "Structure.ST_Type='%s' AND TendererStructure.TS_TD_ID=%ld AND TS_Child.TS_TD_ID=%ld",
         {"G", 1L, 1L}},
        {"UPDATE TendererStructure SET TS_Error = True WHERE TS_ID IN (SELECT TendererStructure.TS_ID FROM TendererStructure as "
         "TS_Child INNER JOIN (Structure as S_Child INNER JOIN (TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID "
         "= Structure.ST_ID) ON S_Child.ST_Parent = Structure.ST_ID) ON TS_Child.TS_ST_ID = S_Child.ST_ID WHERE "
         "Structure.ST_Type='%s' AND TendererStructure.TS_TD_ID=%ld AND TS_Child.TS_TD_ID=%ld AND TS_Child.TS_Error=True)",
         {"G", 1L, 1L}},
        {"SELECT SUM(TS_Net) AS summary FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID "
         "GROUP BY TendererStructure.TS_TD_ID, Structure.ST_Parent HAVING TendererStructure.TS_TD_ID=%ld AND Structure.ST_Parent=%ld",
         {1L, 0L}},
        {"UPDATE Tenderer SET TD_Net = %f WHERE TD_ID = %ld", {100.0, 1L}},
        {"UPDATE Tenderer SET TD_Net = %f, TD_Gross = %f, TD_GrossPlusLess = %f WHERE TD_ID = %ld", {100.0, 119.0, 115.43, 1L}},
        {"SELECT COUNT(TS_ID) AS quantity FROM TendererStructure WHERE TS_TD_ID = %ld AND TS_Error = True", {1L}},
        {"UPDATE Tenderer SET TD_NotOffered = %s WHERE TD_ID = %ld", {"True", 1L}},
        {"UPDATE TendererStructure SET TS_MustCalcSum = False WHERE TS_TD_ID = %ld", {1L}},
        {"SELECT SUM(OF_GP) AS summary FROM Offer INNER JOIN Position ON Position.POS_ID = Offer.OF_POS_ID WHERE (OF_TD_ID = %ld) AND "
         "(OF_POS_ID IN (SELECT DP_SRC_ID FROM Dependency WHERE DP_SRC_TYPE = '%s' AND DP_POS_ID = %ld)) AND (POS_Action IS NULL OR "
         "POS_Action = '' OR  (POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action "
         "<> '%c'))",
         {1L, "I", 3L, 'A', 'E', 'X', 'D', 'B'}},
        {"SELECT SUM(TS_Net) AS summary FROM TendererStructure WHERE TS_TD_ID = %ld AND TS_ST_ID IN (SELECT DP_SRC_ID FROM Dependency "
         "WHERE DP_SRC_TYPE <> '%s' AND DP_POS_ID = %ld)",
         {1L, "I", 3L}},
        {"SELECT COUNT(OF_ID) AS quantity FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE Position.POS_ST_ID = "
         "%ld AND Offer.OF_Offered = False AND Offer.OF_TD_ID = %ld AND TRIM(IIf(Position.POS_Action IS NULL, '', Position.POS_Action)) "
         "<> '%c'",
         {3L, 1L, '%'}},
        {"UPDATE Tenderer SET TD_Error = True WHERE TD_ID = %ld", {1L}},
        {"UPDATE Tenderer SET TD_Error = False WHERE TD_ID = %ld", {1L}},
        {"UPDATE TendererStructure SET TS_Net = %f, TS_MustCalcSum = False WHERE TS_ST_ID = %ld AND TS_TD_ID = %ld", {12.0, 3L, 1L}},
        {"UPDATE TendererStructure SET TS_Error = %s WHERE TS_ST_ID = %ld AND TS_TD_ID = %ld", {"True", 3L, 1L}},
        {"SELECT TendererStructure.*, Structure.* FROM TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = "
         "Structure.ST_ID WHERE Structure.ST_Parent = %ld AND TendererStructure.TS_TD_ID = %ld ORDER BY ST_Order",
         {2L, 1L}},
        {"UPDATE Tenderer SET TD_Error = %s WHERE TD_ID = %ld", {"False", 1L}},
        {"UPDATE Position SET POS_Comparable = True", {}},
        {"UPDATE Position SET POS_Comparable = False WHERE POS_ID IN (SELECT distinct Offer.OF_POS_ID FROM Offer INNER JOIN Tenderer ON "
         "Offer.OF_TD_ID = Tenderer.TD_ID WHERE Offer.OF_Offered = False AND Tenderer.TD_Print = True AND Tenderer.TD_Name <> '%s')",
         {kIdeal}},
        {"SELECT COUNT(OF_ID) AS quantity FROM Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE OF_POS_ID = %ld AND "
         "OF_Offered = False AND TD_Print = True AND TD_Name <> '%s'",
         {1L, kIdeal}},
        {"UPDATE Position SET POS_Comparable = True WHERE POS_ID = %ld", {1L}},
        {"UPDATE Position SET POS_Comparable = False WHERE POS_ID = %ld", {1L}},
        // price comparison
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Offer.OF_POS_ID as TMP_ID, Min(IIf(OF_Offered=False,0,OF_GP)) as TMP_GP FROM "
         "(Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID)  INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID "
         "WHERE Tenderer.TD_Print = True AND Offer.OF_TD_ID<>%ld GROUP BY Offer.OF_POS_ID",
         {3L}},
        {"UPDATE Offer INNER JOIN tempGP ON Offer.OF_POS_ID = tempGP.TMP_ID SET Offer.OF_GP = tempGP.TMP_GP WHERE Offer.OF_TD_ID=%ld", {3L}},
        {"UPDATE Offer SET OF_Error = false, OF_Offered = true WHERE Offer.OF_TD_ID = %ld", {3L}},
        {"UPDATE Offer SET OF_Error = true WHERE Offer.OF_TD_ID=%ld AND Offer.OF_POS_ID IN  (SELECT DISTINCT Offer.OF_POS_ID FROM "
         "Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE Offer.OF_Error = true AND Tenderer.TD_Print = True AND "
         "Tenderer.TD_ID <> %ld)",
         {3L, 3L}},
        {"UPDATE Offer SET OF_Offered = false WHERE Offer.OF_TD_ID=%ld AND Offer.OF_POS_ID IN  (SELECT DISTINCT Offer.OF_POS_ID FROM "
         "Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE Offer.OF_Offered = false AND Tenderer.TD_Print = True "
         "AND Tenderer.TD_ID <> %ld)",
         {3L, 3L}},
        {"SELECT * FROM Tenderer ", {}},
        {"SELECT * FROM Tenderer WHERE TD_Print = True AND TD_Name <> '%s' ORDER BY %s", {kIdeal, "TD_Net"}},
        {"SELECT Position.*, Offer.* FROM (Position INNER JOIN Offer ON Position.POS_ID = Offer.OF_POS_ID) INNER JOIN Tenderer ON "
         "Offer.OF_TD_ID = Tenderer.TD_ID WHERE TD_Print = true and TD_ID <> %ld ORDER BY OF_POS_ID, OF_TD_ID",
         {3L}},
        {"SELECT Position.*, Offer.* FROM (Position INNER JOIN Offer ON Position.POS_ID = Offer.OF_POS_ID) INNER JOIN Tenderer ON "
         "Offer.OF_TD_ID = Tenderer.TD_ID WHERE TD_ID = %ld ORDER BY OF_POS_ID, OF_TD_ID",
         {1L}},
        // exports
        {"SELECT Structure_Los.ST_Order AS LosNo, Structure_Los.ST_Name AS Los, Structure_Gewerk.ST_Order AS GewerkNo, "
         "Structure_Gewerk.ST_Name AS Gewerk, Structure_Titel.ST_Order AS TitelNo, Structure_Titel.ST_Name AS Titel, Position.* FROM "
         "(([Position] INNER JOIN Structure AS Structure_Titel ON Position.POS_ST_ID = Structure_Titel.ST_ID) LEFT JOIN Structure AS "
         "Structure_Gewerk ON Structure_Titel.ST_Parent = Structure_Gewerk.ST_ID) LEFT JOIN Structure AS Structure_Los ON "
         "Structure_Gewerk.ST_Parent = Structure_Los.ST_ID WHERE (((Structure_Titel.ST_Type)='T' Or (Structure_Titel.ST_Type) Is "
         "Null) AND ((Structure_Gewerk.ST_Type)='G' Or (Structure_Gewerk.ST_Type) Is Null) AND ((Structure_Los.ST_Type)='L' Or "
         "(Structure_Los.ST_Type) Is Null)) ORDER BY Structure_Los.ST_Order, Structure_Gewerk.ST_Order, Structure_Titel.ST_Order, "
         "Position.POS_Order",
         {}},
        {"SELECT * FROM Position ORDER BY POS_Producer, POS_ItemNo", {}},
        // exchange import
        {"UPDATE Address SET ADR_Name = '%s', ADR_Name2 = '%s', ADR_Street = '%s', ADR_ZIP = '%s', ADR_Phone = '%s', ADR_Fax = '%s', "
         "ADR_City = '%s', ADR_State = '%s'WHERE ADR_ID = '%s'",
         {"Bau AG", "", "Ring 1", "50667", "0221", "", "Köln", "NRW", "BH"}},
        {"UPDATE Project SET PRJ_Street = '%s', PRJ_ZIP = '%s', PRJ_Phone = '%s', PRJ_Fax = '%s', PRJ_City = '%s', PRJ_State = '%s'",
         {"Ring 1", "50667", "", "", "Köln", "NRW"}},
        // project and position data for exchange and print
        {"SELECT Structure.*, ST_Type as Type FROM Structure ORDER BY ST_Parent, ST_Order", {}},
        {"SELECT Position.*, Offer.*, '%s' as Type FROM Position INNER JOIN Offer ON Position.POS_ID = Offer.OF_POS_ID WHERE OF_TD_ID "
         "= %ld ORDER BY POS_ST_ID, POS_Order",
         {"I", 1L}},
        {"SELECT * FROM Address", {}},
        {"SELECT * FROM [Position]", {}},
        // project interface data
        {"UPDATE Project SET %s", {"PRJ_Name = 'Neubau', PRJ_ProjectNo = '2024-1'"}},
        {"UPDATE Address SET %s WHERE ADR_ID = '%s'", {"ADR_Name = 'Planer', ADR_City = 'Bonn'", "PL"}},
        // catalogue prices
        {"SELECT * FROM Position WHERE (not POS_Unit like '%s')", {"VE"}},
        {"SELECT COUNT(POS_ID) AS quantity FROM Position WHERE not (POS_ItemNo like '')", {}},
        // the LV walk and the tenderer rows
        {"SELECT Position.*, '%s' as Type FROM Position ORDER BY POS_ST_ID, POS_Order", {"I"}},
        {"SELECT TendererStructure.TS_Net, Tenderer.TD_Name, Tenderer.TD_ID, TendererStructure.TS_ST_ID, TendererStructure.TS_NotOffered, "
         "TendererStructure.TS_Error FROM TendererStructure INNER JOIN Tenderer ON TendererStructure.TS_TD_ID = Tenderer.TD_ID WHERE "
         "Tenderer.TD_Print = True ORDER BY TendererStructure.TS_ST_ID, Tenderer.TD_Order",
         {}},
        {"SELECT Tenderer.TD_ID, Tenderer.TD_Name, Offer.OF_POS_ID, Offer.OF_EP, Offer.OF_GP, Offer.OF_Quantity, Offer.OF_Error, "
         "Offer.OF_Offered FROM Offer INNER JOIN Tenderer ON Offer.OF_TD_ID = Tenderer.TD_ID WHERE Tenderer.TD_Print = True ORDER BY "
         "Offer.OF_POS_ID, Tenderer.TD_Order",
         {}},
        {"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) SELECT TD_ID, %ld as ST_ID, True as TS_NotOffered FROM Tenderer",
         {50L}},
        {"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity) SELECT TD_ID, %ld as POS_ID, False as OF_Offered, %f as "
         "OF_Quantity FROM Tenderer",
         {98L, 2.0}},
        {"SELECT * FROM Tenderer", {}},
        {"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered) SELECT %ld as TD_ID, ST_ID, True as TS_NotOffered FROM "
         "Structure",
         {8L}},
        {"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity) SELECT %ld as TD_ID, POS_ID, False as OF_Offered, "
         "POS_Quantity FROM Position WHERE TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%c' OR POS_Action IS NULL",
         {8L, '%'}},
        {"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered) SELECT %ld as TD_ID, POS_ID, False as OF_Offered FROM Position WHERE "
         "TRIM(IIf(POS_Action IS NULL,'',POS_Action)) = '%c'",
         {8L, '%'}},
        {"UPDATE Project SET PRJ_TD_ID = %ld, PRJ_Flags = %ld", {1L, 6L}},
        {"DELETE FROM Dependency WHERE DP_POS_ID = %ld", {3L}},
        {"SELECT * FROM Dependency", {}},
        {"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_TD_ID = %ld", {1L}},
        {"SELECT TD_ID FROM Tenderer", {}},
        {"SELECT Offer.*, Position.* FROM Offer INNER JOIN Position ON Position.POS_ID = Offer.OF_POS_ID WHERE OF_ID= %ld", {1L}},
        {"SELECT * FROM Position WHERE POS_ST_ID = %ld", {3L}},
        {"SELECT POS_ID, POS_ST_ID, POS_Quantity, POS_Time, POS_OverPosition_ID FROM Position WHERE (POS_Action IS NULL OR "
         "(POS_Action <> '%c' and POS_Action <> '%c' and POS_Action <> '%c'))",
         {'A', 'E', 'X'}},
        {"SELECT ST_ID FROM Structure WHERE ST_Parent = %ld", {2L}},
        {"UPDATE Position SET POS_EP = POS_EP * %f WHERE POS_ID = %ld", {0.97, 1L}},
        {"UPDATE Position SET POS_EP = POS_EP * %f WHERE POS_ID in (%s)", {0.97, "1,6,7"}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Position.POS_ID as TMP_ID, %ld as TMP_GP FROM Position WHERE POS_ST_ID = %ld "
         "and POS_OverPosition_ID <= 0 and (POS_Order > %ld and POS_Order < %ld)",
         {73L, 3L, 1L, 4L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Position.POS_ID as TMP_ID, %ld as TMP_GP FROM Position WHERE POS_ST_ID = %ld "
         "and POS_OverPosition_ID <= 0 and POS_Order > %ld",
         {73L, 3L, 1L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Structure.ST_ID as TMP_ID, %ld as TMP_GP FROM Structure WHERE ST_Parent = %ld "
         "and ST_Order < %ld",
         {84L, 2L, 2L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Structure.ST_ID as TMP_ID, %ld as TMP_GP FROM Structure WHERE ST_Parent = %ld "
         "and (ST_Order > %ld and ST_Order < %ld)",
         {84L, 2L, 0L, 3L}},
        {"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Structure.ST_ID as TMP_ID, %ld as TMP_GP FROM Structure WHERE ST_Parent = %ld "
         "and ST_Order > %ld",
         {84L, 2L, 1L}},
        {"SELECT * FROM tempGP", {}},
        // exports and prints: statements put together from pieces
        {"SELECT * FROM Address WHERE ADR_ID='%s'", {"AN"}},
        {"SELECT * FROM Tenderer WHERE TD_Print = True ORDER BY TD_Name", {}},
        {"SELECT * FROM Tenderer ORDER BY TD_Order", {}},
        {"SELECT '%s' as %s,'%s' as %s,ST_Name,ST_Number FROM Structure WHERE ST_ID = %ld", {"Los 1", "LosName", "1", "LosNo", 3L}},
    };
    // Each statement is filled, copied and run on its own. Failures are listed with the filled
    // SQL.
    RunAll(TemplateLv(), statements);
}

// The look-ups the data layer makes through the common helpers (single value, count, sum), in the
// form those helpers give them: "SELECT [field] FROM table WHERE condition" and the aggregates with
// their fixed aliases. The table text may be a join.
TEST(DaoStatementsTest, LvLookUpStatementsRun)
{
    // Join text the common helpers accept as their table part. It is joined into the formats by
    // string concatenation before Fill, so it must contain no '%'.
    const std::string offerPosition = "Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID";
    // Tenderer-structure rows joined to their structure, so that conditions can name the
    // structure's parent.
    const std::string tendererStructure = "TendererStructure INNER JOIN Structure ON TendererStructure.TS_ST_ID = Structure.ST_ID";
    // The ids appear through %ld, %d, %i and %s, as the helpers write them. %s with "3" or "2"
    // puts the id in as bare text, which Jet still reads as a number. The 'titel a' look-up
    // depends on text comparing without case, and the name with a trailing 2 finds no row; an
    // empty result is not an error here.
    const std::vector<Stmt> statements = {
        {"SELECT [TD_Name] FROM Tenderer WHERE TD_Name like '%s'", {"Müller2"}},
        {"SELECT [TD_Net] FROM Tenderer WHERE TD_ID = %ld", {1L}},
        {"SELECT SUM(RB_GP) AS summary FROM Rebate WHERE RB_TD_ID = %ld", {1L}},
        {"SELECT [POS_ST_ID] FROM Position WHERE POS_ID = %ld", {5L}},
        {"SELECT [POS_Order] FROM Position WHERE POS_ID = %ld", {5L}},
        {"SELECT [ST_Order] FROM Structure WHERE ST_ID = %ld", {3L}},
        {"SELECT [ST_Type] FROM Structure WHERE ST_ID = %s", {"3"}},
        {"SELECT [ST_Name] FROM Structure WHERE ST_ID=%i", {3L}},
        {"SELECT [OF_GP] FROM Offer WHERE OF_POS_ID = %d", {5L}},
        {"SELECT [OF_GP] FROM Offer WHERE OF_TD_ID = %ld and OF_POS_ID = %ld", {1L, 5L}},
        {"SELECT [ST_ID] FROM Structure WHERE ST_Parent = %ld AND ST_Name ='%s'", {2L, "titel a"}},
        {"SELECT [ST_ID] FROM Structure WHERE ST_Parent = %s AND ST_Number = '%s' AND ST_ID <> %ld", {"2", "01", 4L}},
        {"SELECT [ST_ID] FROM Structure WHERE ST_Parent = %s AND ST_Order = %ld AND ST_ID <> %ld", {"2", 1L, 4L}},
        {"SELECT COUNT(*) AS quantity FROM Position", {}},
        {"SELECT COUNT(*) AS quantity FROM Structure", {}},
        {"SELECT COUNT(*) AS quantity FROM Structure WHERE ST_Parent = %ld", {2L}},
        {"SELECT COUNT(*) AS quantity FROM Structure WHERE ST_TYPE = '%s'", {"T"}},
        {"SELECT COUNT(ADR_ID) AS quantity FROM Address", {}},
        {"SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_OverPosition_ID = %ld", {4L}},
        {"SELECT COUNT(ST_ID) AS quantity FROM Structure WHERE ST_Parent = %ld AND (ST_Number = '%s' OR ST_Order = %ld)", {2L, "2", 2L}},
        {"SELECT COUNT(ST_ID) AS quantity FROM Structure WHERE ST_Parent = %ld and %s = True", {2L, "ST_MustCalcSum"}},
        {"SELECT COUNT(TS_ID) AS quantity FROM " + tendererStructure + " WHERE Structure.ST_Parent = %ld and TendererStructure.%s = True",
         {2L, "TS_MustCalcSum"}},
        {"SELECT COUNT(TS_ID) AS quantity FROM " + tendererStructure +
             " WHERE Structure.ST_Parent = %ld and TendererStructure.%s = True and TendererStructure.TS_TD_ID = %ld",
         {2L, "TS_Error", 1L}},
        {"SELECT COUNT(TS_ID) AS quantity FROM TendererStructure WHERE TS_TD_ID = %ld AND TS_NotOffered = True", {1L}},
        {"SELECT COUNT(OF_ID) AS quantity FROM Offer WHERE OF_Offered = False AND OF_TD_ID = %ld", {1L}},
        {"SELECT COUNT(OF_ID) AS quantity FROM Offer WHERE OF_Error = True AND OF_TD_ID = %ld", {1L}},
        {"SELECT COUNT(OF_ID) AS quantity FROM " + offerPosition +
             " WHERE Position.POS_ST_ID = %ld AND Offer.OF_Error = True and Offer.OF_TD_ID = %ld",
         {3L, 1L}},
        {"SELECT COUNT(OF_ID) AS quantity FROM " + offerPosition +
             " WHERE Position.POS_ST_ID = %ld AND Offer.OF_Offered = False AND Offer.OF_TD_ID = %ld",
         {3L, 1L}},
        {"SELECT SUM(OF_GP) AS summary FROM " + offerPosition +
             " WHERE Position.POS_ST_ID = %ld AND Offer.OF_TD_ID = %ld AND Position.POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR "
             "POS_Action = '' OR  (POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND POS_Action <> '%c' AND "
             "POS_Action <> '%c'))",
         {3L, 1L, 'A', 'E', 'X', 'D', 'B'}},
        {"SELECT SUM(TS_Net) AS summary FROM " + tendererStructure +
             " WHERE Structure.ST_Parent = %ld AND TendererStructure.TS_TD_ID = %ld",
         {2L, 1L}},
    };
    // Run on the same LV template as the full statement list.
    RunAll(TemplateLv(), statements);
}

// ---- where Jet and plain SQLite answer differently ----

class DaoSemanticsTest : public ::testing::Test
{
protected:
    // Each test opens its own copy of the LV template, so one test's changes never reach another.
    void SetUp() override
    {
        daotest::Checked([&] {
            // A new file for every test, so the copy is never shared.
            const std::string copy = daotest::NewDbPath("sem.zlv");
            DaoCopyDatabase(CString::FromUtf8(TemplateLv()), CString::FromUtf8(copy));
            // The fixture's database stays open for the whole test, so Q and X work on the same
            // copy.
            db.Open(CString::FromUtf8(copy));
        });
    }
    // Returns the first field of the first row as text. The expectations show its forms: a truth
    // value computed in an expression reads -1 or 0, a Yes/No column reads True or False, and a
    // null reads '<null>'.
    CString Q(const std::string& sql) { return daotest::Scalar(db, CString::FromUtf8(sql)); }
    // Action statements go through Exec, so a failure raises out of the test unless it is wrapped.
    void X(const std::string& sql) { Exec(db, sql); }
    // Opened in SetUp and shared by Q, X and the recordsets that tests open directly.
    CDaoDatabase db;
};

// Jet LIKE patterns on the template rows: '*' matches any run, '?' exactly one character, '#' one
// digit, and '_' is taken literally.
TEST_F(DaoSemanticsTest, LikeTakesJetWildcards)
{
    // "3**" is any cost type beginning with 3: "300", "310", "3", "3000" and "300" again; not "430".
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_CostType like '3**'"), u"5");
    // Totals of those five: 30 + 0 + 15 + 1 + 10 = 56.
    EXPECT_EQ(Q("SELECT SUM(POS_GP) AS summary FROM Position WHERE POS_CostType like '3**'"), u"56");
    // "_" is a plain character: the bidder "Xideal_&$_593_" is not the ideal bidder.
    EXPECT_EQ(Q("SELECT COUNT(TD_ID) AS quantity FROM Tenderer WHERE TD_Name like '" + kIdeal + "'"), u"1");
    // The match is tenderer 3, the third inserted.
    EXPECT_EQ(Q("SELECT [TD_ID] FROM Tenderer WHERE TD_Name like '" + kIdeal + "'"), u"3");
    // Case is ignored in LIKE too: 've' excludes the 'VE' unit of position 4, leaving 6 of the 7
    // positions.
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE (not POS_Unit like 've')"), u"6");
    // '?' stands for exactly one character, so only position 3's 'psch' matches.
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_Unit like 'p?ch'"), u"1");
    // '#' stands for one digit, so '#00' matches the two '300' cost types (positions 1 and 6) but
    // not '3000' or '430'.
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_CostType like '#00'"), u"2");
    // A pattern that changes from row to row is read for each row, not kept from the first.
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_CostType like POS_CostType"),
              Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE POS_CostType IS NOT NULL"));
}

// Text comparison, LIKE, unique indexes and sorting all ignore case and treat an umlaut as the
// same letter in either case.
TEST_F(DaoSemanticsTest, TextComparesCaseInsensitivelyForEveryLetter)
{
    // The first tenderer's name written in capitals, umlaut included, finds its row (id 1).
    EXPECT_EQ(Q("SELECT [TD_ID] FROM Tenderer WHERE TD_Name = 'MÜLLER'"), u"1");
    // LIKE with a lower-case prefix finds the same row.
    EXPECT_EQ(Q("SELECT [TD_ID] FROM Tenderer WHERE TD_Name like 'mül*'"), u"1");
    // Position 2's action 'X' matches 'x', both as it stands and after TRIM and IIf.
    EXPECT_EQ(Q("SELECT COUNT(*) AS quantity FROM Position WHERE POS_Action = 'x'"), u"1");
    EXPECT_EQ(Q("SELECT COUNT(*) AS quantity FROM Position WHERE TRIM(IIf(POS_Action IS NULL,'',POS_Action)) = 'x'"), u"1");
    // A true comparison reads back as -1, Jet's True.
    EXPECT_EQ(Q("SELECT 'ä' = 'Ä' AS x FROM Version"), u"-1");
    // A unique text index refuses a name that differs only in case, umlauts included.
    X("INSERT INTO Tenderer (TD_Name) VALUES ('abc')");
    // 3022 is Jet's error for a duplicate value in a unique index. The second insert differs from
    // the first only in case and is refused.
    EXPECT_EQ(daotest::DaoError([&] { X("INSERT INTO Tenderer (TD_Name) VALUES ('ABC')"); }), 3022);
    // The capitalized spelling of the first tenderer is refused the same way.
    EXPECT_EQ(daotest::DaoError([&] { X("INSERT INTO Tenderer (TD_Name) VALUES ('MÜLLER')"); }), 3022);
    // A name with a plain u in place of the umlaut is a different key and inserts (error code 0).
    EXPECT_EQ(daotest::DaoError([&] { X("INSERT INTO Tenderer (TD_Name) VALUES ('Muller')"); }), 0);
    // Sorting puts umlauts beside their letters, case set aside.
    X("INSERT INTO Tenderer (TD_Name) VALUES ('zander')");
    X("INSERT INTO Tenderer (TD_Name) VALUES ('Äpfel')");
    // Opened directly so that all rows can be read, not just the first as Q gives.
    CDaoRecordset rs(&db);
    // '*ideal*' drops the ideal tenderer and its near copy, leaving the five plain names: the two
    // template-independent inserts above, the inserted name without umlaut, and the first
    // tenderer.
    rs.Open(dbOpenSnapshot, u"SELECT TD_Name FROM Tenderer WHERE TD_Name NOT LIKE '*ideal*' ORDER BY TD_Name");
    CString order;
    for (; !rs.IsEOF(); rs.MoveNext())
        order += rs.GetFieldValue(0).GetString() + u"|";
    // Upper and lower case sort together, Ä sorts with A, and the plain u sorts before ü.
    EXPECT_EQ(order, u"abc|Äpfel|Muller|Müller|zander|");
}

// Yes/No columns read and compare as Jet's True (-1) and False (0), whatever form the value was
// written in.
TEST_F(DaoSemanticsTest, BooleansAreStoredAsJetStoresThem)
{
    // The first tenderer has one tenderer-structure row per structure, four in all.
    X("UPDATE TendererStructure SET TS_Error = True WHERE TS_TD_ID = 1");
    EXPECT_EQ(Q("SELECT COUNT(TS_ID) AS quantity FROM TendererStructure WHERE TS_TD_ID = 1 AND TS_Error = True"), u"4");
    // 1 written into a Yes/No column reads back as True (-1).
    X("UPDATE Tenderer SET TD_Error = 1 WHERE TD_ID = 2");
    // Only tenderer 2 carries the flag.
    EXPECT_EQ(Q("SELECT COUNT(TD_ID) AS quantity FROM Tenderer WHERE TD_Error = True"), u"1");
    // The Yes/No value is given as the text 'True', not as 1.
    EXPECT_EQ(Q("SELECT [TD_Error] FROM Tenderer WHERE TD_ID = 2"), u"True");
    // A Boolean expression is stored as -1.
    X("UPDATE Offer SET OF_EpError = True, OF_GpError = False WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    // Only position 1's offer from tenderer 1 has an error flag set, so the OR yields True for
    // that one offer.
    X("UPDATE Offer SET OF_Error = (OF_EpError OR OF_GpError) WHERE OF_TD_ID = 1");
    // Counted over all tenderers, only that one offer is True.
    EXPECT_EQ(Q("SELECT COUNT(OF_ID) AS quantity FROM Offer WHERE OF_Error = True"), u"1");
    // Tenderer 1's other six offers are False.
    EXPECT_EQ(Q("SELECT COUNT(OF_ID) AS quantity FROM Offer WHERE OF_TD_ID = 1 AND OF_Error = False"), u"6");
    // A Boolean left out of an INSERT, or written as null, is False (never null).
    X("INSERT INTO Offer (OF_TD_ID, OF_POS_ID) VALUES (1, 500)");
    // Position 500 has no row; only the offer with that position key matters here.
    X("UPDATE Offer SET OF_Offered = Null WHERE OF_POS_ID = 500");
    // The explicit null reads back as False.
    EXPECT_EQ(Q("SELECT [OF_Offered] FROM Offer WHERE OF_POS_ID = 500"), u"False");
    // With OF_Offered False, the IIf takes its first branch, so a not-offered offer adds 0 to the
    // sums built this way.
    EXPECT_EQ(Q("SELECT IIf(OF_Offered=False,0,OF_GP) AS v FROM Offer WHERE OF_POS_ID = 500"), u"0");
    X("INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered) SELECT TD_ID, 501 as POS_ID, True as OF_Offered FROM Tenderer");
    // One row per tenderer, so three, each stored as True.
    EXPECT_EQ(Q("SELECT COUNT(OF_ID) AS quantity FROM Offer WHERE OF_POS_ID = 501 AND OF_Offered = True"), u"3");
}

// Arithmetic follows Jet: '/' always divides in floating point, and ROUND takes ties to the even
// digit.
TEST_F(DaoSemanticsTest, NumbersFollowJetArithmetic)
{
    // 7.0 / 2 is 3.5.
    EXPECT_EQ(Q("SELECT 7.0/2 AS x FROM Version"), u"3.5");
    // Two integer operands still give 3.5, because '/' is never integer division here.
    EXPECT_EQ(Q("SELECT 7/2 AS x FROM Version"), u"3.5");
    // Position 1's order 1 halved gives 0.5.
    EXPECT_EQ(Q("SELECT POS_Order/2 AS x FROM Position WHERE POS_ID = 1"), u"0.5");
    // ROUND rounds half to even; the offer evaluation adds 0.001 so that money rounds half up.
    EXPECT_EQ(Q("SELECT ROUND(0.125, 2) AS x FROM Version"), u"0.12");
    // 0.135 goes up to the even 4.
    EXPECT_EQ(Q("SELECT ROUND(0.135, 2) AS x FROM Version"), u"0.14");
    // 2.5 goes to the even 2.
    EXPECT_EQ(Q("SELECT ROUND(2.5) AS x FROM Version"), u"2");
    // Adding 0.001 pushes a tie past the midpoint, so 0.126 rounds to 0.13.
    EXPECT_EQ(Q("SELECT ROUND(0.125 + 0.001, 2) AS x FROM Version"), u"0.13");
    // 12.346 rounds to 12.35.
    EXPECT_EQ(Q("SELECT ROUND(12.345 + 0.001, 2) AS x FROM Version"), u"12.35");
    // For a negative amount the 0.001 is subtracted: -2.346 rounds to -2.35, away from zero.
    EXPECT_EQ(Q("SELECT ROUND(-2.345 - 0.001, 2) AS x FROM Version"), u"-2.35");
    // Unit price from the total: OF_GP 100 over quantity 3 gives 33.33 and back 99.99.
    X("UPDATE Offer SET OF_GP = 100, OF_Quantity = 3 WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    // 100 / 3 = 33.333..., plus 0.001, rounds to 33.33. These are the offer evaluation's own
    // statements.
    X("UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_EP = ROUND(OF_GP/OF_Quantity + 0.001, 2) "
      "WHERE OF_TD_ID = 1 AND OF_Quantity <> 0 AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) <> '%'");
    // 33.33 × 3 = 99.99, plus 0.001, stays 99.99. The total does not return to 100.
    X("UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_GP = ROUND(OF_EP * OF_Quantity + 0.001, 2) "
      "WHERE OF_TD_ID = 1 AND IIf(POS_Action IS NULL,'',POS_Action) <> '%'");
    // The unit price from the total.
    EXPECT_EQ(Q("SELECT [OF_EP] FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1"), u"33.33");
    // The total recomputed from that unit price.
    EXPECT_EQ(Q("SELECT [OF_GP] FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1"), u"99.99");
    // Surcharge offer: quantity 5 (per cent) of a base of 2000 is 100.
    X("UPDATE Offer SET OF_EP = 2000, OF_Quantity = 5 WHERE OF_POS_ID = 3 AND OF_TD_ID = 1");
    // 2000 × 5 / 100 = 100, applied only to position 3, whose action is '%'.
    X("UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_GP = ROUND(OF_EP * OF_Quantity/100 + 0.001, 2) "
      "WHERE OF_TD_ID = 1 AND TRIM(IIf(POS_Action IS NULL,'',POS_Action)) = '%'");
    // The percentage total of the surcharge position.
    EXPECT_EQ(Q("SELECT [OF_GP] FROM Offer WHERE OF_POS_ID = 3 AND OF_TD_ID = 1"), u"100");
}

// ROUND on the value's decimal digits at every size, ties to the even digit as in Jet: from half a cent to 10^11
// "w.d5" goes to the even neighbour, "w.d4" and "w.d6" as they lie, and amounts that are no ties stay as they are.
TEST_F(DaoSemanticsTest, RoundIsExactAtEverySizeWithTiesToEven)
{
    // Reads the first field of the first row as a double. The value starts as NaN, which compares
    // unequal to every expected number, so a read that stores nothing fails the expectation.
    const auto number = [&](const std::string& sql) {
        double d = std::nan("");
        daotest::Checked([&] {
            CDaoRecordset rs(&db);
            // A snapshot suffices, since only one value is read.
            rs.Open(dbOpenSnapshot, CString::FromUtf8(sql));
            AfxVariantToDouble(rs.GetFieldValue(0), d);
            rs.Close();
        });
        return d;
    };
    // whole runs 0, 1, 10, 100 and on up to 10^11, thirteen sizes. The ternary steps from 0 to 1
    // because multiplying 0 would never move on.
    for (long long whole = 0; whole <= 100000000000LL; whole = whole == 0 ? 1 : whole * 10) {
        // Cent endings with an even last digit (00, 12, 98) and an odd one (01, 45), so both tie
        // directions are exercised.
        for (const char* cents : {"00", "01", "12", "45", "98"}) {
            // E.g. whole 10 with "45" gives "10.45".
            const std::string base = std::to_string(whole) + "." + cents;
            // The second cent digit, the one a tie rounds to even.
            const int last = cents[1] - '0';
            char next[64];
            // The upper neighbour is the base plus one cent, printed to two places: 10.45 gives
            // "10.46" and 0.98 gives "0.99". Parsing that text yields the same double as a literal
            // of it.
            std::snprintf(next, sizeof next, "%.2f", std::strtod(base.c_str(), nullptr) + 0.01);
            // The lower neighbour is the base itself, parsed the same way.
            const double down = std::strtod(base.c_str(), nullptr);
            const double up = std::strtod(next, nullptr);
            // The failing base appears in any message from the expectations below.
            SCOPED_TRACE(base);
            // Appending '5' makes a tie at the third decimal. 1.125 keeps the even 2 (1.12), while
            // 1.455 goes to the even 6 (1.46).
            EXPECT_EQ(number("SELECT ROUND(" + base + "5, 2) AS x FROM Version"), last % 2 == 0 ? down : up);
            // The negative tie mirrors it: -1.455 gives -1.46.
            EXPECT_EQ(number("SELECT ROUND(-" + base + "5, 2) AS x FROM Version"), last % 2 == 0 ? -down : -up);
            // Just below a tie, e.g. 1.454, it goes down.
            EXPECT_EQ(number("SELECT ROUND(" + base + "4, 2) AS x FROM Version"), down);
            // Just above a tie, e.g. 1.456, it goes up.
            EXPECT_EQ(number("SELECT ROUND(" + base + "6, 2) AS x FROM Version"), up);
            // A value with only two decimals comes back unchanged.
            EXPECT_EQ(number("SELECT ROUND(" + base + ", 2) AS x FROM Version"), down);
        }
    }
    // Values that are no ties keep their first two decimals: 5000000.01 as it is.
    EXPECT_EQ(number("SELECT ROUND(5000000.01, 2) AS x FROM Version"), 5000000.01);
    // 3988982.7114 gives .71.
    EXPECT_EQ(number("SELECT ROUND(3988982.7114, 2) AS x FROM Version"), 3988982.71);
    // 1234567.8949 gives .89, not .90.
    EXPECT_EQ(number("SELECT ROUND(1234567.8949, 2) AS x FROM Version"), 1234567.89);
    // 2.675 is a tie in its decimal digits and goes to the even 8, even though its nearest double
    // lies just below the tie.
    EXPECT_EQ(number("SELECT ROUND(2.675, 2) AS x FROM Version"), 2.68);
    // 81.225 is a tie and goes to the even 2.
    EXPECT_EQ(number("SELECT ROUND(81.225, 2) AS x FROM Version"), 81.22);
}

// "+" joins two texts as in Jet and adds everything else; Null with anything is Null.
TEST_F(DaoSemanticsTest, PlusJoinsTwoTextsAndAddsNumbers)
{
    // Selects position 1, whose unit is 'm' and quantity 3.
    const std::string pipe = " FROM Position WHERE POS_ID = 1";
    // Cases as SQL and expected text. Two texts are joined even when they hold digits ('1' + '2'
    // gives 12). The 'm' units of positions 1, 5 and 6 give 'mx', which equals 'MX' with case set
    // aside, hence 3. With quantity 3, (3+1)*2 - 3*2 is 2, and 'm' joined to itself has length 2.
    const struct
    {
        std::string sql;
        const char16_t* value;
    } cases[] = {
        {"SELECT 'a' + 'b' AS v FROM Version", u"ab"},
        {"SELECT POS_Unit + '²' AS v" + pipe, u"m²"},
        {"SELECT 'x' + POS_Unit + 'y' + 'z' AS v" + pipe, u"xmyz"},
        {"SELECT '1' + '2' AS v FROM Version", u"12"},
        {"SELECT 1 + 2 * 3 AS v FROM Version", u"7"},
        {"SELECT 5 - 2 + 1 AS v FROM Version", u"4"},
        {"SELECT (POS_Quantity + 1) * 2 - POS_Quantity * 2 AS v" + pipe, u"2"},
        {"SELECT Count(*) AS v FROM Position WHERE POS_Unit + 'x' = 'MX'", u"3"},
        {"SELECT IIf(Null + 'a' IS NULL, 'null', 'no') AS v FROM Version", u"null"},
        {"SELECT Len(POS_Unit + POS_Unit) AS v" + pipe, u"2"},
    };
    // Each case records both its error text and its value, so a refused statement shows the error
    // alongside the mismatch.
    for (const auto& c : cases) {
        CString got;
        // Any DAO error is caught here and becomes text, so one failing case does not end the
        // loop.
        const CString error = daotest::DaoErrorText([&] { got = Q(c.sql); });
        EXPECT_EQ(error, u"") << c.sql;
        EXPECT_EQ(got, CString(c.value)) << c.sql;
    }
}

// Every function the layer lists as computed, called on the rows of the small LV, with the value Jet gives.
TEST_F(DaoSemanticsTest, EveryListedFunctionGivesJetsValue)
{
    // Title 3 holds positions 1 to 5: five rows, totals 30 + 0 + 0 + 15 + 4 = 49, and unit prices
    // from 0 to 10.
    const std::string title = " FROM Position WHERE POS_ST_ID = 3";
    const std::string pipe = " FROM Position WHERE POS_ID = 1";   // 'Rohr', 3 m at 10, item R-1
    const std::string text = " FROM Position WHERE POS_ID = 2";   // no description
    // Int rounds down (-3) while Fix cuts toward zero (-2). Round, CLng and CInt take ties to
    // even, so 3.5 gives 4 and 2.5 gives 2, while Round(2.675, 2) gives 2.68. Mid counts from 1.
    // Only position 1 has a description, so IsNull holds for 6 of 7 rows. Title 4's quantities 1
    // and 4 average 2.5. A truth value reads as -1 or 0.
    const struct
    {
        std::string sql;
        const char16_t* value;
    } cases[] = {
        {"SELECT Count(POS_ID) AS v" + title, u"5"},
        {"SELECT Sum(POS_GP) AS v" + title, u"49"},
        {"SELECT Avg(POS_Quantity) AS v FROM Position WHERE POS_ST_ID = 4", u"2.5"},
        {"SELECT Min(POS_EP) AS v" + title, u"0"},
        {"SELECT Max(POS_EP) AS v" + title, u"10"},
        {"SELECT Abs(-2.5) AS v FROM Version", u"2.5"},
        {"SELECT IIf(POS_Quantity > 2, 'viel', 'wenig') AS v" + pipe, u"viel"},
        {"SELECT Nz(POS_Description, 'leer') AS v" + text, u"leer"},
        {"SELECT Val('12.5 m') AS v FROM Version", u"12.5"},
        {"SELECT Int(-2.5) AS v FROM Version", u"-3"},
        {"SELECT Fix(-2.5) AS v FROM Version", u"-2"},
        {"SELECT Sgn(-7) AS v FROM Version", u"-1"},
        {"SELECT Round(3.5) AS v FROM Version", u"4"},
        {"SELECT Round(2.675, 2) AS v FROM Version", u"2.68"},
        {"SELECT CLng(2.5) AS v FROM Version", u"2"},
        {"SELECT CInt(3.5) AS v FROM Version", u"4"},
        {"SELECT CDbl('1.5') AS v FROM Version", u"1.5"},
        {"SELECT CSng('0.25') AS v FROM Version", u"0.25"},
        {"SELECT CStr(POS_Quantity) AS v" + pipe, u"3"},
        {"SELECT IsNull(POS_Description) AS v" + text, u"-1"},
        {"SELECT IsNull(POS_Description) AS v" + pipe, u"0"},
        {"SELECT IIf(IsNull(POS_Description), 1, 2) AS v" + text, u"1"},
        {"SELECT Count(POS_ID) AS v FROM Position WHERE IsNull(POS_Description)", u"6"},
        {"SELECT Count(POS_ID) AS v FROM Position WHERE NOT IsNull(POS_Description)", u"1"},
        {"SELECT Len(POS_Description) AS v" + pipe, u"4"},
        {"SELECT Left(POS_ItemNo, 1) AS v" + pipe, u"R"},
        {"SELECT Right(POS_ItemNo, 1) AS v" + pipe, u"1"},
        {"SELECT Mid('Rohrbogen', 5, 3) AS v FROM Version", u"bog"},
        {"SELECT Mid('Rohrbogen', 5) AS v FROM Version", u"bogen"},
        {"SELECT Trim('  a  ') AS v FROM Version", u"a"},
        {"SELECT LTrim('  a  ') AS v FROM Version", u"a  "},
        {"SELECT RTrim('  a  ') AS v FROM Version", u"  a"},
        {"SELECT UCase('äb') AS v FROM Version", u"ÄB"},
        {"SELECT LCase('ÄB') AS v FROM Version", u"äb"},
        {"SELECT Replace(POS_Description, 'o', '0') AS v" + pipe, u"R0hr"},
        {"SELECT Int(Now()) = Date() AS v FROM Version", u"-1"},
        {"SELECT Abs(Now() - Date() - Time()) < 0.0001 AS v FROM Version", u"-1"},
    };
    // A failing function shows up as error text with its SQL, and its value is checked as well.
    for (const auto& c : cases) {
        CString got;
        const CString error = daotest::DaoErrorText([&] { got = Q(c.sql); });
        EXPECT_EQ(error, u"") << c.sql;
        EXPECT_EQ(got, CString(c.value)) << c.sql;
    }
}

// Each piece of Jet syntax the translator rewrites, run with the value Jet gives for it.
TEST_F(DaoSemanticsTest, RewrittenSyntaxGivesJetsValue)
{
    const std::string pipe = " FROM Position WHERE POS_ID = 1";
    // The 'M' comparison finds the 'm' units of positions 1, 5 and 6. All 21 template offers are
    // offered and none has an error. Date literals read as day counts, with noon adding .5.
    // Position 1 (quantity 3, price 10) makes the two conditions -1 and 0 and picks the CASE
    // branches shown. TOP 1 in descending order gives title 3's last position, '4.1'. 'titel a'
    // finds title 3 with its 5 positions.
    const struct
    {
        std::string sql;
        const char16_t* value;
    } cases[] = {
        {"SELECT [POS_Unit] FROM [Position] WHERE [POS_ID] = 1", u"m"},            // names in brackets
        {"SELECT Count(*) AS v FROM Position WHERE POS_Unit = \"M\"", u"3"},       // text in double quotes, any case
        {"SELECT 'ä' = 'Ä' AS v FROM Version", u"-1"},                              // umlauts too
        {"SELECT Count(*) AS v FROM Offer WHERE OF_Offered = True", u"21"},         // True and False
        {"SELECT Count(*) AS v FROM Offer WHERE OF_Error <> False", u"0"},
        {"SELECT #2024-12-31# AS v FROM Version", u"45657"},                       // date literals
        {"SELECT #12/31/2024 12:00# AS v FROM Version", u"45657.5"},
        {"SELECT Int(Now) = Date() AS v FROM Version", u"-1"},                    // Now without parentheses
        {"SELECT 7/2 AS v FROM Version", u"3.5"},                                   // "/" in floating point
        {"SELECT (POS_Quantity > 2) AS v" + pipe, u"-1"},                          // a condition's value
        {"SELECT POS_Quantity > 2 AND POS_EP < 5 AS v" + pipe, u"0"},
        {"SELECT CASE WHEN POS_Quantity > 1 THEN 5 ELSE 6 END AS v" + pipe, u"5"}, // CASE is a value
        {"SELECT CASE WHEN POS_Quantity > 9 THEN 5 ELSE 6 END AS v" + pipe, u"6"},
        {"SELECT CASE POS_Unit WHEN 'm' THEN 'Meter' END AS v" + pipe, u"Meter"},
        {"SELECT 1 + CASE WHEN POS_EP >= 10 THEN 1 ELSE 0 END AS v" + pipe, u"2"},
        {"SELECT CASE WHEN POS_Quantity > 1 THEN 5 ELSE 6 END = 5 AS v" + pipe, u"-1"}, // compared, a condition
        {"SELECT TOP 1 POS_Position FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order DESC", u"4.1"},
        {"SELECT DISTINCTROW POS_Unit FROM Position WHERE POS_ID = 2", u"Stk"},
        {"SELECT Count(*) AS v FROM Position WHERE POS_Unit Like 'p?ch'", u"1"},    // Jet's wildcards
        {"SELECT POS_Unit AS Action" + pipe, u"m"},                                 // a keyword of SQLite only
        {"SELECT Count(*) AS v FROM Position WHERE POS_ST_ID IN (SELECT ST_ID FROM Structure WHERE ST_Name = "
         "'titel a')",
         u"5"},
    };
    // Every case runs even when an earlier one fails.
    for (const auto& c : cases) {
        CString got;
        const CString error = daotest::DaoErrorText([&] { got = Q(c.sql); });
        EXPECT_EQ(error, u"") << c.sql;
        EXPECT_EQ(got, CString(c.value)) << c.sql;
    }
    // A CASE written into a Yes/No column is stored as Jet stores a truth value.
    X("UPDATE Offer SET OF_Error = CASE WHEN OF_GP > 20 THEN True ELSE False END WHERE OF_TD_ID = 1");
    // Of tenderer 1's totals 30, 0, 0, 15, 4, 1 and 10, only 30 is above 20.
    EXPECT_EQ(Q("SELECT Count(*) AS v FROM Offer WHERE OF_TD_ID = 1 AND OF_Error = True"), u"1");
    // The other six are stored as False, not left null.
    EXPECT_EQ(Q("SELECT Count(*) AS v FROM Offer WHERE OF_TD_ID = 1 AND OF_Error = False"), u"6");
}

TEST_F(DaoSemanticsTest, JoinStatementsChangeTheRightRows)
{
    // Copy of the contractor's address into the wholesaler's slot.
    X("UPDATE Address AS s, Address AS d SET d.ADR_CustNo = s.ADR_CustNo,d.ADR_Name = s.ADR_Name,d.ADR_City = s.ADR_City "
      "WHERE s.ADR_ID = 'AN' AND d.ADR_ID = 'FH'");
    // Looked up with lower-case 'fh', since text keys compare without case. The name came from the
    // 'AN' row.
    EXPECT_EQ(Q("SELECT [ADR_Name] FROM Address WHERE ADR_ID = 'fh'"), u"Anbieter GmbH");
    // The customer number 42 was copied too.
    EXPECT_EQ(Q("SELECT [ADR_CustNo] FROM Address WHERE ADR_ID = 'FH'"), u"42");
    // 'BH' kept its null name, so only the row named by d changed. '<null>' is how Q gives a null.
    EXPECT_EQ(Q("SELECT [ADR_Name] FROM Address WHERE ADR_ID = 'BH'"), u"<null>");
    // Deleting the offers of one title leaves the other title's offers.
    X("DELETE Offer.* FROM (Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID) INNER JOIN Structure ON "
      "Position.POS_ST_ID = Structure.ST_ID WHERE Structure.ST_ID = 3");
    // Positions 1 to 5 of title 3 times the three tenderers: 15 offers deleted.
    EXPECT_EQ(db.GetRecordsAffected(), 15);
    // The 6 offers left belong to positions 6 and 7.
    EXPECT_EQ(Q("SELECT COUNT(*) AS quantity FROM Offer"), u"6");
    // Taking over a bidder's prices into the positions.
    X("UPDATE Offer SET OF_EP = 99, OF_Offered = False WHERE OF_TD_ID = 1 AND OF_POS_ID = 7");
    X("UPDATE Position INNER JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID SET Position.POS_EP = Offer.OF_EP, Position.POS_Offered "
      "= Offer.OF_Offered WHERE Offer.OF_TD_ID = 1 ");
    // Position 7 took the changed price.
    EXPECT_EQ(Q("SELECT [POS_EP] FROM Position WHERE POS_ID = 7"), u"99");
    // Position 7 also took the False flag, read back as False.
    EXPECT_EQ(Q("SELECT [POS_Offered] FROM Position WHERE POS_ID = 7"), u"False");
    // Position 1 keeps 10, because the template copied each position's price into its offers.
    EXPECT_EQ(Q("SELECT [POS_EP] FROM Position WHERE POS_ID = 1"), u"10");
    // Now is today's date and time.
    X("UPDATE Project SET PRJ_Date = Now");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT PRJ_Date FROM Project");
    // The column must come back as a date variant, not as text or a number.
    const COleVariant d = rs.GetFieldValue(0);
    ASSERT_EQ(d.vt, VT_DATE);
    // The tolerance is two seconds, written in days because OLE dates count days.
    EXPECT_NEAR(d.date, static_cast<double>(COleDateTime::GetCurrentTime()), 2.0 / 86400);
}

}  // namespace

// Deep nesting is translated in one pass; past a fixed depth it is refused as a syntax error before
// any recursive work, in a statement and in FindFirst criteria alike.
TEST_F(DaoSemanticsTest, DeepNestingIsTranslatedOrRefusedAsSyntaxError)
{
    // Wraps the condition in depth pairs of parentheses. Depth 0 gives the bare condition.
    auto nested = [](int depth) { return std::string(depth, '(') + "POS_ID > 0" + std::string(depth, ')'); };
    // Ninety levels still translate and count the same rows as no nesting at all.
    EXPECT_EQ(Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE " + nested(90)),
              Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE " + nested(0)));
    // 300 and 32000 levels, each tried as a WHERE clause and as FindFirst criteria.
    for (int depth : {300, 32000}) {
        for (bool criteria : {false, true}) {
            try {
                if (criteria) {
                    // The criteria path: a dynaset is opened and the nested text is handed to
                    // FindFirst.
                    CDaoRecordset rs(&db);
                    rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
                    rs.FindFirst(CString::FromUtf8(nested(depth)));
                } else {
                    Q("SELECT COUNT(POS_ID) AS quantity FROM Position WHERE " + nested(depth));
                }
                // Reached only when neither call raised.
                ADD_FAILURE() << depth << " levels were not refused";
            } catch (CDaoException* e) {
                // 3075 is the syntax error code the refusal must carry.
                EXPECT_EQ(e->m_pErrorInfo->m_lErrorCode, 3075) << depth;
                // The message must contain the phrase about nesting, so the refusal can be told
                // apart from other syntax errors.
                EXPECT_NE(e->m_pErrorInfo->m_strDescription.ToUtf8().find("zu tief verschachtelt"), std::string::npos)
                    << e->m_pErrorInfo->m_strDescription.ToUtf8();
                // MFC exceptions are released with Delete, not delete.
                e->Delete();
            }
        }
    }
}
