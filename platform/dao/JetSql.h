// Translation of the query language our code writes (Jet SQL) into SQLite SQL. Every statement that
// reaches a database passes through here, so the places where the two dialects differ are in one file.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jetsql {

// DAO field types (the numbers stored in the schema tables of a file).
enum DaoType : int {
    kBoolean = 1, kByte = 2, kInteger = 3, kLong = 4, kCurrency = 5, kSingle = 6, kDouble = 7,
    kDate = 8, kBinary = 9, kText = 10, kLongBinary = 11, kMemo = 12, kGUID = 15
};

// What the translator needs to know of the database: the type of a column and the column order of
// a table. Both answer 0 / false when the table or column is unknown.
class SchemaLookup
{
public:
    virtual ~SchemaLookup() = default;
    virtual int ColumnType(std::string_view table, std::string_view column) const = 0;
    virtual bool TableColumns(std::string_view table, std::vector<std::string>& columns) const = 0;
};

// A statement the translator cannot express, with the reason.
class SyntaxError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A function the layer does not compute as Jet does (Format, Year, SQLite's own printf, ...): refused with its name
// rather than passed to SQLite, whose function of that name would give another value.
class UndefinedFunction : public SyntaxError
{
public:
    explicit UndefinedFunction(const std::string& name)
        : SyntaxError("Undefinierte Funktion '" + name + "' im Ausdruck."), m_name(name)
    {
    }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

// The message of a statement nested deeper than the translator or SQLite's parser takes it.
extern const char* const kNestedTooDeeply;

enum class Kind { Select, Insert, Update, Delete, CreateTable, CreateIndex, DropTable, DropIndex, AlterAdd, AlterDrop };

// One column of a Jet CREATE TABLE / ALTER TABLE ADD.
struct DdlField
{
    std::string name;
    int type = kText;
    long size = 0;
    long attributes = 0;  // dbAutoIncrField for COUNTER
    bool required = false;
    bool allowZeroLength = true;
};

// One index of a Jet CREATE INDEX or a CONSTRAINT clause.
struct DdlIndex
{
    std::string name;
    std::vector<std::pair<std::string, bool>> fields;  // name, descending
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
};

// A FROM item of a SELECT: a base table with the name it goes by in the statement.
struct FromTable
{
    std::string table;
    std::string alias;  // equals table when the statement gives no alias
};

struct Translation
{
    Kind kind = Kind::Select;
    std::string sql;  // SQLite text for Select/Insert/Update/Delete

    // Select: the base tables of the top-level FROM (subqueries left out) and whether rows can be
    // keyed (no DISTINCT, GROUP BY, aggregate or UNION at the top level).
    std::vector<FromTable> from;
    bool keyable = false;
    std::size_t selectListEnd = 0;  // offset in sql just after the top-level select list
    // Select: per item of the top-level select list, whether Jet gives it as a date though no column of a table
    // gives it (Now(), Date(), Time(), Max/Min/First/Last of a date column).
    std::vector<bool> dateItems;

    // DDL
    std::string table;
    std::vector<DdlField> fields;
    std::vector<DdlIndex> indexes;
    std::string objectName;  // index name of DROP INDEX, column of ALTER TABLE DROP
};

// Translates one statement. schema may be null (then Boolean columns are not recognised and the
// target of an UPDATE over a join is taken from the qualifiers). Throws SyntaxError.
Translation Translate(std::string_view jetSql, const SchemaLookup* schema);

// Translates a criteria expression (the text after WHERE, as FindFirst takes it).
// With stripQualifiers, "t.col" outside subqueries becomes "col" (for evaluating criteria against
// the fields of one row).
std::string TranslateExpression(std::string_view jetExpression, bool stripQualifiers = false);

// Adds hidden key columns ("alias".rowid AS "__k0", ...) for the given FROM tables after the select
// list of a translated keyable SELECT.
std::string AddKeyColumns(const Translation& select);

// The identifiers that a translated expression refers to (bare words that are neither keywords nor
// function names), unqualified, in order of appearance without repeats.
std::vector<std::string> ReferencedNames(std::string_view jetExpression);

// One "name = literal" term of a simple criteria text.
struct SimpleTerm
{
    std::string name;
    bool isText = false;
    std::string text;
    double number = 0;
};

// True, with the terms, when the criteria is a conjunction of "name = literal" (the form FindFirst
// is mostly given); such criteria are matched without SQL.
bool ParseSimpleCriteria(std::string_view criteria, std::vector<SimpleTerm>& terms);

// Quotes a name for SQLite ("x""y").
std::string QuoteName(std::string_view name);
// Quotes a text literal for SQLite ('it''s').
std::string QuoteText(std::string_view text);

// Writes a double into SQL text, independent of the locale, without losing precision.
std::string FormatNumber(double value);

// Days since 30.12.1899 (the OLE automation date) of a calendar date and time; false when invalid.
bool OleDateFromParts(int year, int month, int day, int hour, int minute, double second, double& out);

}  // namespace jetsql
