// Jet SQL -> SQLite SQL. The statement is split into tokens; context-free differences (names in
// brackets, text quotes, True/False, Now, date literals, "/" in floating point) are rewritten token by
// token, and the statement forms SQLite lacks (UPDATE over joins, DELETE t.* FROM joins, TOP) are
// rebuilt from a small parse of the FROM clause.
#include "dao/JetSql.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace jetsql {

// Declared outside the anonymous namespace, so code beyond this file can raise the same text. In
// this file Tokenize throws it once an opening parenthesis would pass kMaxNesting.
const char* const kNestedTooDeeply = "Ausdruck zu tief verschachtelt: Seine Klammern, Unterabfragen oder CASE-Ausdrücke "
                                     "sind tiefer verschachtelt, als die Datenbank verarbeitet.";

namespace {

// The kinds of token. Word is a bare name or keyword, emitted as written. QIdent is a name emitted
// in double quotes. Str holds a text literal's content without its quotes. Num is a number,
// including the OLE value of a date literal. Op is an operator or punctuation. Raw is text the
// rules insert ("jet_now()", "COLLATE NOCASE", "jet_add"), which Emit copies verbatim.
enum class T { Word, QIdent, Str, Num, Op, Raw };

struct Tok
{
    T type;
    std::string text;
};

using Toks = std::vector<Tok>;

// Compares case-insensitively for ASCII letters only. Bytes of 0x80 and above, as in UTF-8 names,
// must match exactly, so "Ä" and "ä" differ.
bool IEq(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// True only for an unquoted word. A name in brackets never matches a keyword, and that is how
// "[Left]" or a quoted Left(...) call escapes the join and clause checks further on.
bool IsWord(const Tok& t, std::string_view kw)
{
    return t.type == T::Word && IEq(t.text, kw);
}

bool IsOp(const Tok& t, std::string_view op)
{
    return t.type == T::Op && t.text == op;
}

bool IsName(const Tok& t)
{
    return t.type == T::Word || t.type == T::QIdent;
}

// Bytes from 0x80 count as letters, so a UTF-8 encoded name such as Größe stays one Word token.
bool IsWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsWordChar(unsigned char c)
{
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---- date literals ----

// Parses the inside of #...#: "yyyy-mm-dd", "m/d/yyyy" (the order of the US locale, as Jet reads
// literals), each optionally followed by a time "hh:mm[:ss]"; or a time alone.
bool ParseDateLiteral(std::string_view s, double& out)
{
    // Only spaces are trimmed. A tab left inside the literal reaches from_chars and makes the
    // parse fail.
    auto trim = [](std::string_view x) {
        while (!x.empty() && x.front() == ' ')
            x.remove_prefix(1);
        while (!x.empty() && x.back() == ' ')
            x.remove_suffix(1);
        return x;
    };
    s = trim(s);
    std::string_view datePart, timePart;
    const auto sp = s.find(' ');
    // A colon before the first space means there is no date: "#14:30#" is all time, while
    // "#1/2/2020 14:30#" splits at the space into a date part and a time part.
    if (s.find(':') != std::string_view::npos && (sp == std::string_view::npos || s.find(':') < sp)) {
        timePart = s;
    } else if (sp != std::string_view::npos) {
        datePart = s.substr(0, sp);
        timePart = trim(s.substr(sp + 1));
    } else {
        datePart = s;
    }
    // Splits x at sep into ints. Every part must be non-empty and read wholly by from_chars, so
    // "1//2", "1/2/" and "1/2a/3" all fail.
    auto numbers = [](std::string_view x, char sep, std::vector<int>& out) {
        std::size_t i = 0;
        while (i <= x.size()) {
            const auto j = x.find(sep, i);
            const auto part = x.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
            int v = 0;
            const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
            if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size())
                return false;
            out.push_back(v);
            if (j == std::string_view::npos)
                break;
            i = j + 1;
        }
        return true;
    };
    // The defaults are the OLE epoch, so a time alone gives only the fraction of a day: "#12:00#"
    // becomes 0.5.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
    double sec = 0;
    if (!datePart.empty()) {
        std::vector<int> p;
        if (datePart.find('-') != std::string_view::npos) {
            if (!numbers(datePart, '-', p) || p.size() != 3)
                return false;
            y = p[0];
            mo = p[1];
            d = p[2];
        } else {
            if (!numbers(datePart, '/', p) || p.size() != 3)
                return false;
            mo = p[0];
            d = p[1];
            y = p[2];
            // Two-digit years pivot at 30: "1/2/25" is 2025-01-02 and "1/2/45" is 1945-01-02. The
            // dash form gets no pivot, so "25-1-2" keeps year 25, which OleDateFromParts refuses.
            if (y < 100)
                y += y < 30 ? 2000 : 1900;
        }
    }
    if (!timePart.empty()) {
        bool pm = false, am = false;
        std::string t(timePart);
        for (auto& c : t)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Handles an AM/PM suffix: "1:30 PM" gives 13:30, "12:15 AM" gives 00:15, and "12:15 PM"
        // stays 12:15. Seconds must be whole, because each part is read as an int.
        if (t.size() > 2 && (t.ends_with("PM") || t.ends_with("AM"))) {
            pm = t.ends_with("PM");
            am = !pm;
            t = std::string(trim(std::string_view(t).substr(0, t.size() - 2)));
        }
        std::vector<int> p;
        if (!numbers(t, ':', p) || p.size() < 2 || p.size() > 3)
            return false;
        h = p[0];
        mi = p[1];
        sec = p.size() == 3 ? p[2] : 0;
        if (pm && h < 12)
            h += 12;
        if (am && h == 12)
            h = 0;
    }
    // The range and calendar checks happen there: "2/30/2020" or "25:00" make the literal invalid,
    // and Tokenize then throws.
    return OleDateFromParts(y, mo, d, h, mi, sec, out);
}

// ---- tokens ----

// Parentheses nest at most this deep. The translator and SQLite work recursively on nesting, so a
// statement built to nest far deeper is refused before any of that work is done. SQLite's parser takes less for
// most shapes (its stack holds 100 entries: a subquery costs it about seven a level); the connection refuses
// those with the same message.
constexpr int kMaxNesting = 256;

// Splits s into tokens. It throws SyntaxError on an unclosed quote, bracket or date literal, and
// on nesting deeper than kMaxNesting. Whitespace only separates tokens and is dropped; Emit puts
// single spaces back.
Toks Tokenize(std::string_view s)
{
    Toks out;
    std::size_t i = 0;
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        // Both ' and " open a text literal. The quote doubled inside stands for itself, so 'it''s'
        // yields the Str it's, and QuoteText escapes it again for SQLite.
        if (c == '\'' || c == '"') {
            std::string v;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size())
                    throw SyntaxError("Text ohne schließendes Anführungszeichen in: " + std::string(s));
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            out.push_back({T::Str, std::move(v)});
            i = j + 1;
            continue;
        }
        // A bracketed or backticked name ends at the first closing character. There is no escape,
        // so the name cannot contain that character.
        if (c == '[' || c == '`') {
            const char close = c == '[' ? ']' : '`';
            const auto j = s.find(close, i + 1);
            if (j == std::string_view::npos)
                throw SyntaxError("Name ohne schließende eckige Klammer in: " + std::string(s));
            out.push_back({T::QIdent, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
            continue;
        }
        // The date literal becomes a Num token holding its OLE date, so the rest of the translator
        // sees a plain number. For example, #1899-12-31# gives "1.0".
        if (c == '#') {
            const auto j = s.find('#', i + 1);
            double v = 0;
            if (j == std::string_view::npos || !ParseDateLiteral(s.substr(i + 1, j - i - 1), v))
                throw SyntaxError("Ungültiges Datum in: " + std::string(s));
            out.push_back({T::Num, FormatNumber(v)});
            i = j + 1;
            continue;
        }
        // A number is digits, an optional fraction and an optional exponent; ".5" starts a number
        // too. An "e" not followed by digits is not taken, so "1e" gives Num "1" followed by Word
        // "e".
        if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            std::size_t j = i;
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            if (j < s.size() && s[j] == '.') {
                ++j;
                while (j < s.size() && IsDigit(s[j]))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && IsDigit(s[k])) {
                    j = k;
                    while (j < s.size() && IsDigit(s[j]))
                        ++j;
                }
            }
            out.push_back({T::Num, std::string(s.substr(i, j - i))});
            i = j;
            continue;
        }
        if (IsWordStart(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && IsWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({T::Word, std::string(s.substr(i, j - i))});
            i = j;
            continue;
        }
        // Two-character operators are matched before single characters. "!=" is stored as "<>", so
        // later checks need only one spelling.
        if (i + 1 < s.size()) {
            const std::string_view two = s.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||") {
                out.push_back({T::Op, std::string(two == "!=" ? "<>" : two)});
                i += 2;
                continue;
            }
        }
        // depth counts the "(" still open and is checked on each "(" before it is stored, so
        // "(()())" peaks at 2.
        if (c == '(' && ++depth > kMaxNesting)
            throw SyntaxError(kNestedTooDeeply);
        if (c == ')')
            --depth;
        out.push_back({T::Op, std::string(1, c)});
        ++i;
    }
    return out;
}

// Words after which "(" opens a group, not the arguments of a function.
bool IsKeywordBeforeParen(const std::string& w)
{
    // Emit consults this list, keeping a space between these words and "(" (as in "WHERE (a)").
    // The operand tests also consult it: a word here neither ends nor begins an operand.
    static const char* const words[] = {"where",    "and",  "or",     "not",     "in",   "values", "from",
                                        "on",       "join", "select", "exists",  "as",   "set",    "having",
                                        "by",       "like", "is",     "then",    "else", "when",   "case",
                                        "distinct", "all",  "union",  "between", "into"};
    for (const char* k : words)
        if (IEq(w, k))
            return true;
    return false;
}

// Jet functions whose names SQLite reads as its own keywords unless they are quoted.
bool IsSqliteWordFunction(const std::string& w)
{
    // ApplyTokenRules quotes these names when they are called. Emit then writes the call as
    // "Left"(Name, 2), with no space before the parenthesis.
    return IEq(w, "left") || IEq(w, "right") || IEq(w, "isnull");
}

// Joins tokens with single spaces, except where a space would separate a group or a call from its
// neighbour. There is no space after "(" or ".", none before ")", "," or ".", and none between a
// function name or Raw text and its "(". The space before a token depends only on that token and
// its predecessor. So emitting a prefix of the tokens gives a prefix of the full text, which
// selectListEnd relies on.
std::string Emit(const Toks& v)
{
    std::string out;
    const Tok* prev = nullptr;
    for (const Tok& t : v) {
        bool space = prev != nullptr;
        if (prev && prev->type == T::Op && (prev->text == "(" || prev->text == "."))
            space = false;
        if (t.type == T::Op && (t.text == ")" || t.text == "," || t.text == "."))
            space = false;
        if (prev && t.type == T::Op && t.text == "(" && prev->type == T::Word && !IsKeywordBeforeParen(prev->text))
            space = false;
        if (prev && prev->type == T::Raw && t.type == T::Op && t.text == "(")
            space = false;
        if (prev && prev->type == T::QIdent && t.type == T::Op && t.text == "(" && IsSqliteWordFunction(prev->text))
            space = false;
        if (space)
            out += ' ';
        switch (t.type) {
        case T::QIdent:
            out += QuoteName(t.text);
            break;
        case T::Str:
            out += QuoteText(t.text);
            break;
        default:
            out += t.text;
            break;
        }
        prev = &t;
    }
    return out;
}

// LIKE counts as a comparison, so a text pattern beside it also gets COLLATE NOCASE.
bool IsComparison(const Tok& t)
{
    if (t.type == T::Op)
        return t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">=";
    return IsWord(t, "like");
}

// Words that SQLite reserves but the query language of our code uses as names only. Jet knows INDEX only in its
// DDL, which does not come here: in a query it names a table or a field ("SELECT * FROM Index").
bool IsSqliteOnlyKeyword(const std::string& w)
{
    // sqlite3_keyword_check reports whether SQLite reserves w, and a word it does not reserve is
    // never quoted. INDEX is always quoted. The words in the list below are keywords in Jet as
    // well, so they stay keywords.
    if (!sqlite3_keyword_check(w.data(), static_cast<int>(w.size())))
        return false;
    if (IEq(w, "index"))
        return true;
    static const char* const jet[] = {"select",       "from",
                                      "where",        "and",
                                      "or",           "not",
                                      "null",         "is",
                                      "in",           "like",
                                      "between",      "as",
                                      "on",           "join",
                                      "inner",        "left",
                                      "right",        "outer",
                                      "full",         "cross",
                                      "group",        "by",
                                      "order",        "having",
                                      "asc",          "desc",
                                      "distinct",     "all",
                                      "union",        "insert",
                                      "into",         "values",
                                      "update",       "set",
                                      "delete",       "exists",
                                      "case",         "when",
                                      "then",         "else",
                                      "end",          "collate",
                                      "create",       "table",
                                      "index",        "drop",
                                      "alter",        "add",
                                      "column",       "constraint",
                                      "primary",      "key",
                                      "unique",       "foreign",
                                      "references",   "default",
                                      "with",         "true",
                                      "false",        "current_date",
                                      "current_time", "current_timestamp",
                                      "escape",       "intersect",
                                      "except",       "natural",
                                      "using"};
    for (const char* k : jet)
        if (IEq(w, k))
            return false;
    return true;
}

// The functions a statement may call: those our connections compute as Jet does (JetFunctions.cpp) and those of
// SQLite whose result is Jet's, with the number of arguments Jet takes. Any other name is refused: SQLite's own
// functions of a Jet name (format, date, substr, ...) compute something else.
struct KnownFunction
{
    const char* name;
    int minArgs;
    int maxArgs;
};
// CheckFunctionCall matches names against this table case-insensitively. A call whose name is
// absent throws UndefinedFunction. A call with an argument count outside [minArgs, maxArgs] throws
// SyntaxError.
constexpr KnownFunction kKnownFunctions[] = {
    // aggregates and arithmetic of SQLite that Jet has alike
    {"count", 1, 1}, {"sum", 1, 1}, {"avg", 1, 1}, {"min", 1, 1}, {"max", 1, 1}, {"abs", 1, 1},
    {"iif", 3, 3}, {"trim", 1, 1}, {"ltrim", 1, 1}, {"rtrim", 1, 1}, {"replace", 3, 3},
    // Jet's, computed by our connections
    {"round", 1, 2}, {"nz", 1, 2}, {"val", 1, 1}, {"int", 1, 1}, {"fix", 1, 1}, {"clng", 1, 1}, {"cint", 1, 1},
    {"cdbl", 1, 1}, {"csng", 1, 1}, {"cstr", 1, 1}, {"sgn", 1, 1}, {"isnull", 1, 1}, {"len", 1, 1},
    {"left", 2, 2}, {"right", 2, 2}, {"mid", 2, 3}, {"ucase", 1, 1}, {"lcase", 1, 1},
    // what the rules below make of Now(), Date() and Time(), should a translated text come back
    {"jet_now", 0, 0}, {"jet_date", 0, 0}, {"jet_time", 0, 0},
};

// Words before "(" that are no function: keywords of the statement, Jet's subquery quantifiers.
bool IsWordBeforeGroup(const std::string& w)
{
    // On top of IsKeywordBeforeParen, this lets "IN (", "EXISTS (", "ANY (" and "END (" pass
    // without CheckFunctionCall treating them as calls.
    return IsKeywordBeforeParen(w) || IEq(w, "update") || IEq(w, "delete") || IEq(w, "any") || IEq(w, "some") ||
           IEq(w, "escape") || IEq(w, "end");
}

// Jet's word operators that SQLite does not have.
bool IsJetOnlyOperator(const Tok& t)
{
    return t.type == T::Word && (IEq(t.text, "mod") || IEq(t.text, "xor") || IEq(t.text, "eqv") || IEq(t.text, "imp"));
}

// True for a token that can close an operand: a literal, a name or ")". Together with
// StartsOperand it tells a binary Mod from a column named Mod. In "SELECT Mod FROM t" the word
// SELECT ends no operand, so nothing is refused.
bool EndsOperand(const Tok& t)
{
    return t.type == T::Num || t.type == T::Str || t.type == T::QIdent || IsOp(t, ")") ||
           (t.type == T::Word && !IsKeywordBeforeParen(t.text) && !IsWordBeforeGroup(t.text));
}

// "-" and "+" count as starts because an operand may carry a sign. FROM and AS never start an
// operand.
bool StartsOperand(const Tok& t)
{
    return t.type == T::Num || t.type == T::Str || t.type == T::QIdent || IsOp(t, "(") || IsOp(t, "-") ||
           IsOp(t, "+") || (t.type == T::Word && !IsWord(t, "from") && !IsWord(t, "as"));
}

// The call of the function named at v[at] ("name(" ...): refused unless the layer computes it with that many
// arguments.
void CheckFunctionCall(const Toks& v, std::size_t at)
{
    const std::string& name = v[at].text;
    const KnownFunction* known = nullptr;
    for (const KnownFunction& f : kKnownFunctions)
        if (IEq(name, f.name))
            known = &f;
    if (known == nullptr)
        throw UndefinedFunction(name);
    // The arguments: commas at the call's own depth up to its ")".
    int depth = 0;
    int commas = 0;
    bool empty = true;
    // Counting starts at the token after "(". "Mid(a, b, c)" has two commas at depth 0, so three
    // arguments. "Now()" breaks at once with empty still true, so zero arguments. In "Nz(Mid(a, 1,
    // 2), 0)" the inner commas sit at depth 1 and are not counted, which gives two.
    for (std::size_t i = at + 2; i < v.size(); ++i) {
        if (IsOp(v[i], "(")) {
            ++depth;
        } else if (IsOp(v[i], ")")) {
            if (depth-- == 0)
                break;
        } else if (depth == 0 && IsOp(v[i], ",")) {
            ++commas;
        }
        empty = false;
    }
    const int args = empty ? 0 : commas + 1;
    if (args < known->minArgs || args > known->maxArgs)
        throw SyntaxError("Falsche Anzahl von Argumenten für die Funktion '" + name + "' im Abfrageausdruck (" +
                          std::to_string(args) + ").");
}

// Context-free rewrites, in place.
void JoinPlusOperands(Toks& v);

// Rewrites tokens the same way whatever the statement form. It builds out alongside v, so
// out.back() is the already rewritten previous token while v[i + 1] is the untouched next one. It
// ends by turning binary "+" into jet_add calls, which must see the finished tokens.
void ApplyTokenRules(Toks& v)
{
    Toks out;
    out.reserve(v.size() + 8);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Tok& t = v[i];
        const bool afterDot = !out.empty() && IsOp(out.back(), "."); // the tokens before have moved into out
        const bool beforeParen = i + 1 < v.size() && IsOp(v[i + 1], "(");
        const bool emptyCall = beforeParen && i + 2 < v.size() && IsOp(v[i + 2], ")");
        // A word that SQLite reserves but Jet does not is quoted unless it is being called. From
        // then on IsWord no longer matches it anywhere downstream.
        if (t.type == T::Word && !beforeParen && IsSqliteOnlyKeyword(t.text)) {
            // A name here that SQLite would read as one of its own keywords ("Action", "Nothing").
            out.push_back({T::QIdent, t.text});
            continue;
        }
        // A name after a dot is a field, so "t.True" or "t.Now" keeps its text.
        if (t.type == T::Word && !afterDot) {
            if ((IEq(t.text, "true") || IEq(t.text, "false")) && !beforeParen) {
                out.push_back({T::Num, IEq(t.text, "true") ? "-1" : "0"});
                continue;
            }
            // Bare Now and Now() both become jet_now(); for the call form the "(" and ")" are
            // skipped. Date and Time are rewritten only as empty calls. Date or Time with
            // arguments is not in kKnownFunctions, so such a call is refused further on.
            if (IEq(t.text, "now") && (!beforeParen || emptyCall)) {
                out.push_back({T::Raw, "jet_now()"});
                if (emptyCall)
                    i += 2;
                continue;
            }
            if ((IEq(t.text, "date") || IEq(t.text, "time")) && emptyCall) {
                out.push_back({T::Raw, IEq(t.text, "date") ? "jet_date()" : "jet_time()"});
                i += 2;
                continue;
            }
            // DISTINCTROW is dropped, with nothing put in its place.
            if (IEq(t.text, "distinctrow"))
                continue;
            // (The tokens before this one have moved into out.)
            if (IsJetOnlyOperator(t) && !out.empty() && i + 1 < v.size() && EndsOperand(out.back()) &&
                StartsOperand(v[i + 1]))
                throw SyntaxError("Der Operator " + t.text + " wird nicht unterstützt.");
        }
        // A name directly before "(" is taken as a call, unless it is a statement word or follows
        // INTO, where "INSERT INTO t (a, b)" opens the column list. Quoted names are checked too,
        // so "[Nz](x)" must still be a known function.
        if (IsName(t) && beforeParen && !afterDot && !(t.type == T::Word && IsWordBeforeGroup(t.text)) &&
            !(!out.empty() && IsWord(out.back(), "into"))) {
            CheckFunctionCall(v, i);
            // Left and Right are join words to SQLite, IsNull its postfix operator: called by a quoted name they
            // are the functions.
            if (t.type == T::Word && IsSqliteWordFunction(t.text)) {
                out.push_back({T::QIdent, t.text});
                continue;
            }
        }
        if (t.type == T::Op) {
            // "a / b" becomes "a * 1.0 / b". The multiplication comes first and makes the left
            // operand real, so 7 / 2 gives 3.5 instead of SQLite's integer 3. The precedence of
            // the surrounding expression is unchanged.
            if (t.text == "/") {
                // Jet divides in floating point whatever the operand types.
                out.push_back({T::Op, "*"});
                out.push_back({T::Num, "1.0"});
                out.push_back({T::Op, "/"});
                continue;
            }
            if (t.text == "&" || t.text == "\\")
                throw SyntaxError("Der Operator " + t.text + " wird nicht unterstützt.");
        }
        out.push_back(std::move(t));
        // A text literal next to a comparison gets "COLLATE NOCASE" right after it. "Name = 'x'"
        // becomes "Name = 'x' COLLATE NOCASE", and "'x' = Name" becomes "'x' COLLATE NOCASE =
        // Name". The comparison then uses the NOCASE collation the connection installs.
        if (out.back().type == T::Str) {
            const bool prevCmp = out.size() >= 2 && IsComparison(out[out.size() - 2]);
            const bool nextCmp = i + 1 < v.size() && IsComparison(v[i + 1]);
            if (prevCmp || nextCmp)
                out.push_back({T::Raw, "COLLATE NOCASE"});
        }
    }
    v = std::move(out);
    // Runs after all other rules, so it sees jet_now() and the inserted COLLATE text as finished
    // tokens.
    JoinPlusOperands(v);
}

// For each "(" the index of its ")", npos where none; other tokens npos. Built once per statement
// so that finding a group's end costs nothing however often the translator asks.
std::vector<std::size_t> ParenMatches(const Toks& v)
{
    // An unmatched ")" is ignored. An unmatched "(" keeps npos, which makes MatchParen throw for
    // it. The table stores positions, so it must be rebuilt whenever tokens are inserted or
    // removed.
    std::vector<std::size_t> match(v.size(), std::string::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (IsOp(v[i], "(")) {
            open.push_back(i);
        } else if (IsOp(v[i], ")") && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

// The ")" of the "(" at open, when it lies before end.
std::size_t MatchParen(const std::vector<std::size_t>& match, std::size_t open, std::size_t end)
{
    // A ")" at or past end lies outside the range being read, so it counts as missing too.
    if (open < match.size() && match[open] < end)
        return match[open];
    throw SyntaxError("Es fehlt eine schließende Klammer.");
}

// First index in [b, e) at parenthesis depth 0 and outside CASE ... END where pred holds, or e. A CASE is one
// operand: the comparisons of its WHEN make neither it nor the expression around it a condition.
template <class Pred> std::size_t FindTop(const Toks& v, std::size_t b, std::size_t e, Pred pred)
{
    // In "CASE WHEN a = 1 THEN 2 END = b", a search for "=" skips the one inside the CASE and
    // returns the one after END. Only a CASE at depth 0 is counted, since one inside parentheses
    // is already hidden by depth.
    int depth = 0;
    int cases = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (depth == 0 && cases == 0 && pred(v[i]))
            return i;
        if (IsOp(v[i], "("))
            ++depth;
        else if (IsOp(v[i], ")"))
            --depth;
        else if (depth == 0 && IsWord(v[i], "case"))
            ++cases;
        else if (depth == 0 && cases > 0 && IsWord(v[i], "end"))
            --cases;
    }
    return e;
}

std::size_t FindTopWord(const Toks& v, std::size_t b, std::size_t e, std::string_view kw)
{
    return FindTop(v, b, e, [&](const Tok& t) { return IsWord(t, kw); });
}

// Splits [b, e) at top-level commas into half-open ranges: "a, (b, c), d" gives three parts. An
// empty range gives one empty part, and a trailing comma gives an empty last part.
std::vector<std::pair<std::size_t, std::size_t>> SplitTop(const Toks& v, std::size_t b, std::size_t e)
{
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t start = b;
    while (start <= e) {
        const std::size_t c = FindTop(v, start, e, [](const Tok& t) { return IsOp(t, ","); });
        parts.emplace_back(start, c);
        if (c == e)
            break;
        start = c + 1;
    }
    return parts;
}

// Words that cannot be an alias after a FROM source. "FROM Orders WHERE" gives Orders no alias,
// while "FROM Orders o WHERE" gives it o.
bool IsClauseWord(const Tok& t)
{
    static const char* const words[] = {"where", "group", "having", "order", "union", "inner", "left", "right",
                                        "full",  "join",  "on",     "set",   "from",  "outer", "cross"};
    if (t.type != T::Word)
        return false;
    for (const char* w : words)
        if (IEq(t.text, w))
            return true;
    return false;
}

// ---- FROM clause parse ----

struct Node
{
    // A FROM source. Table holds its name and alias, the alias defaulting to the name. Sub is a
    // parenthesised SELECT, of which only the alias is kept. Join holds its two sides and the
    // token range [cb, ce) of its ON condition. List holds comma-separated sources.
    enum Kind { Table, Sub, Join, List } kind = Table;
    std::string table, alias;
    std::string joinType; // "inner", "left", "right"
    std::unique_ptr<Node> l, r;
    std::size_t cb = 0, ce = 0; // ON condition range
    std::vector<std::unique_ptr<Node>> items;
};

// Recursive descent over the FROM clause up to m_e. It holds references to the translator's tokens
// and parenthesis table, so both must outlive it and stay unchanged while it runs. The ranges
// stored in the nodes index those same tokens.
class SourceParser
{
public:
    SourceParser(const Toks& v, const std::vector<std::size_t>& match, std::size_t e) : m_v(v), m_match(match), m_e(e)
    {
    }

    // Parses the sources from i and leaves i at the first token it did not take, so callers
    // compare i with the end to reject leftovers. A single source returns its own node; several
    // return a List.
    std::unique_ptr<Node> List(std::size_t& i)
    {
        auto first = JoinExpr(i, m_e);
        if (i < m_e && IsOp(m_v[i], ",")) {
            auto list = std::make_unique<Node>();
            list->kind = Node::List;
            list->items.push_back(std::move(first));
            while (i < m_e && IsOp(m_v[i], ",")) {
                ++i;
                list->items.push_back(JoinExpr(i, m_e));
            }
            return list;
        }
        return first;
    }

private:
    // Builds joins left-deep: "A INNER JOIN B ON c1 LEFT JOIN C ON c2" gives Join(Join(A, B), C).
    // LEFT and RIGHT may be followed by OUTER, and a bare JOIN is inner.
    std::unique_ptr<Node> JoinExpr(std::size_t& i, std::size_t e)
    {
        auto left = Primary(i, e);
        for (;;) {
            if (i >= e)
                break;
            std::string type;
            if (IsWord(m_v[i], "inner") || IsWord(m_v[i], "left") || IsWord(m_v[i], "right")) {
                type = m_v[i].text;
                for (auto& c : type)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                ++i;
                if (i < e && IsWord(m_v[i], "outer"))
                    ++i;
            } else if (IsWord(m_v[i], "join")) {
                type = "inner";
            } else {
                break;
            }
            if (i >= e || !IsWord(m_v[i], "join"))
                throw SyntaxError("Syntaxfehler in der JOIN-Operation.");
            ++i;
            auto right = Primary(i, e);
            if (i >= e || !IsWord(m_v[i], "on"))
                throw SyntaxError("JOIN-Ausdruck nicht unterstützt (ON fehlt).");
            ++i;
            const std::size_t cb = i;
            // The ON condition runs to the next top-level comma or join word. A Left(...) or
            // Right(...) call inside it has been quoted by ApplyTokenRules, so IsWord does not
            // stop there.
            const std::size_t ce = FindTop(m_v, i, e, [](const Tok& t) {
                return IsOp(t, ",") || IsWord(t, "inner") || IsWord(t, "left") || IsWord(t, "right") ||
                       IsWord(t, "join");
            });
            i = ce;
            auto j = std::make_unique<Node>();
            j->kind = Node::Join;
            j->joinType = type;
            j->l = std::move(left);
            j->r = std::move(right);
            j->cb = cb;
            j->ce = ce;
            left = std::move(j);
        }
        return left;
    }

    std::unique_ptr<Node> Primary(std::size_t& i, std::size_t e)
    {
        if (i >= e)
            throw SyntaxError("Syntaxfehler in der FROM-Klausel.");
        // A parenthesised SELECT becomes a Sub, with i moved past its ")". Any other group must be
        // a join expression that fills the parentheses exactly, as in "(A INNER JOIN B ON c) INNER
        // JOIN C ON d".
        if (IsOp(m_v[i], "(")) {
            const std::size_t close = MatchParen(m_match, i, e);
            if (i + 1 < close && IsWord(m_v[i + 1], "select")) {
                auto n = std::make_unique<Node>();
                n->kind = Node::Sub;
                i = close + 1;
                Alias(i, e, *n);
                return n;
            }
            std::size_t k = i + 1;
            auto inner = JoinExpr(k, close);
            if (k != close)
                throw SyntaxError("Syntaxfehler in der FROM-Klausel.");
            i = close + 1;
            return inner;
        }
        if (!IsName(m_v[i]))
            throw SyntaxError("Syntaxfehler in der FROM-Klausel.");
        auto n = std::make_unique<Node>();
        n->table = m_v[i].text;
        ++i;
        Alias(i, e, *n);
        if (n->alias.empty())
            n->alias = n->table;
        return n;
    }

    // Takes "AS name", or a bare name that is not a clause word. Otherwise it leaves the alias as
    // it was.
    void Alias(std::size_t& i, std::size_t e, Node& n)
    {
        if (i < e && IsWord(m_v[i], "as")) {
            ++i;
            if (i >= e || !IsName(m_v[i]))
                throw SyntaxError("Syntaxfehler in der FROM-Klausel (Alias).");
            n.alias = m_v[i++].text;
        } else if (i < e && IsName(m_v[i]) && !IsClauseWord(m_v[i])) {
            n.alias = m_v[i++].text;
        }
    }

    const Toks& m_v;
    const std::vector<std::size_t>& m_match;
    std::size_t m_e;
};

// Walks the tree left to right. Tables are collected in the order they are written; hasOuter is
// set by any LEFT or RIGHT join, and hasSub by any subquery source. Each ON range is appended
// after both of its sides, so inner joins' conditions come first: "(A JOIN B ON c1) JOIN C ON c2"
// gives c1, then c2.
void CollectTables(const Node& n, std::vector<const Node*>& tables, bool& hasOuter, bool& hasSub,
                   std::vector<std::pair<std::size_t, std::size_t>>* conds)
{
    switch (n.kind) {
    case Node::Table:
        tables.push_back(&n);
        break;
    case Node::Sub:
        hasSub = true;
        break;
    case Node::List:
        for (const auto& it : n.items)
            CollectTables(*it, tables, hasOuter, hasSub, conds);
        break;
    case Node::Join:
        if (n.joinType != "inner")
            hasOuter = true;
        CollectTables(*n.l, tables, hasOuter, hasSub, conds);
        CollectTables(*n.r, tables, hasOuter, hasSub, conds);
        if (conds)
            conds->emplace_back(n.cb, n.ce);
        break;
    }
}

// ---- translation of ranges ----

class Translator
{
public:
    // m_match is built from the tokens as given. Run rebuilds it after ApplyTokenRules changes
    // them.
    Translator(Toks v, const SchemaLookup* schema) : m_v(std::move(v)), m_match(ParenMatches(m_v)), m_schema(schema) {}

    Translation Run();

    // Copies [b, e), translating every parenthesised SELECT in it.
    Toks Xlate(std::size_t b, std::size_t e)
    {
        // Only a "(" followed directly by SELECT opens a subquery. Select translates it without
        // metadata, so a TOP inside it also becomes a LIMIT inside the parentheses. All other
        // tokens are copied.
        Toks out;
        for (std::size_t i = b; i < e; ++i) {
            if (IsOp(m_v[i], "(") && i + 1 < e && IsWord(m_v[i + 1], "select")) {
                const std::size_t close = MatchParen(m_match, i, e);
                out.push_back(m_v[i]);
                Toks inner = Select(i + 1, close, nullptr);
                out.insert(out.end(), inner.begin(), inner.end());
                out.push_back(m_v[close]);
                i = close;
                continue;
            }
            out.push_back(m_v[i]);
        }
        return out;
    }

    Toks Select(std::size_t b, std::size_t e, Translation* meta);

    const Toks& Tokens() const { return m_v; }

private:
    // First strips parentheses that enclose the whole range, so "((a = b))" is read as "a = b".
    // Then it looks for a comparison or logic word at top level. "a + b" and "(SELECT x FROM t)"
    // are not Boolean; "x IS NULL" and "a IN (1, 2)" are.
    bool IsBooleanExpression(std::size_t b, std::size_t e) const
    {
        const Toks& v = m_v;
        while (b < e && IsOp(v[b], "(") && MatchParen(m_match, b, e) == e - 1) {
            ++b;
            --e;
        }
        if (b < e && IsWord(v[b], "select"))
            return false; // a subquery's value
        const std::size_t hit = FindTop(v, b, e, [](const Tok& t) {
            return IsComparison(t) || IsWord(t, "and") || IsWord(t, "or") || IsWord(t, "not") || IsWord(t, "is") ||
                   IsWord(t, "in") || IsWord(t, "between");
        });
        return hit < e;
    }

    // A value written into a Boolean column is stored as Jet stores it: -1 or 0.
    static Toks BooleanValue(Toks expr)
    {
        // A single number becomes -1 or 0 by whether it is non-zero, so 5 gives -1. A negated
        // number counts as zero only if its digits are all 0 and ".", so "- 0.0" gives 0 and "- 2"
        // gives -1. NULL stays NULL. Anything else becomes "-((expr) <> 0)", which yields -1, 0 or
        // NULL.
        if (expr.size() == 1 && expr[0].type == T::Num) {
            double d = 0;
            std::from_chars(expr[0].text.data(), expr[0].text.data() + expr[0].text.size(), d);
            return {{T::Num, d != 0 ? "-1" : "0"}};
        }
        if (expr.size() == 2 && IsOp(expr[0], "-") && expr[1].type == T::Num)
            return {{T::Num, expr[1].text.find_first_not_of("0.") == std::string::npos ? "0" : "-1"}};
        if (expr.size() == 1 && IsWord(expr[0], "null"))
            return expr;
        Toks out{{T::Op, "-"}, {T::Op, "("}, {T::Op, "("}};
        out.insert(out.end(), expr.begin(), expr.end());
        out.push_back({T::Op, ")"});
        out.push_back({T::Op, "<>"});
        out.push_back({T::Num, "0"});
        out.push_back({T::Op, ")"});
        return out;
    }

    bool IsBooleanColumn(const std::string& table, const std::string& column) const
    {
        // Without a schema no column counts as Boolean, and values pass through unchanged.
        return m_schema && m_schema->ColumnType(table, column) == kBoolean;
    }

    Translation Update();
    Translation Delete();
    Translation Insert();

    Toks m_v;
    std::vector<std::size_t> m_match;
    const SchemaLookup* m_schema;
};

// Translates a SELECT whose token at b is the word SELECT. With meta it also records the FROM
// tables, which items give dates, and whether rows can carry keys. Nested subqueries pass null and
// skip all of that.
Toks Translator::Select(std::size_t b, std::size_t e, Translation* meta)
{
    Toks out;
    std::size_t i = b;
    out.push_back(m_v[i++]); // SELECT
    bool distinct = false;
    std::string top;
    for (;;) {
        if (i < e && (IsWord(m_v[i], "distinct") || IsWord(m_v[i], "all"))) {
            distinct = distinct || IsWord(m_v[i], "distinct");
            out.push_back(m_v[i++]);
            continue;
        }
        // TOP n is removed from the select list and appended as "LIMIT n" after everything else,
        // ORDER BY included. TOP may come after DISTINCT or ALL.
        if (i + 1 < e && IsWord(m_v[i], "top") && m_v[i + 1].type == T::Num) {
            top = m_v[i + 1].text;
            i += 2;
            if (i < e && IsWord(m_v[i], "percent"))
                throw SyntaxError("SELECT TOP n PERCENT wird nicht unterstützt.");
            continue;
        }
        break;
    }
    std::size_t from = FindTopWord(m_v, i, e, "from");
    bool aggregate = false;
    bool firstItem = true;
    // Items that give a date: 0 no, 1 yes, 2 when the column named (qualifier, name) is a date column.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> dateItems;
    for (auto [ib, ie] : SplitTop(m_v, i, from)) {
        if (!firstItem)
            out.push_back({T::Op, ","});
        firstItem = false;
        // Item = expression [AS alias]
        std::size_t exprEnd = ie;
        // When an item ends with "AS alias", those two tokens are kept aside and copied back after
        // the translated expression.
        if (ie >= ib + 2 && IsWord(m_v[ie - 2], "as"))
            exprEnd = ie - 2;
        {
            // A date plus or minus numbers is a date, as in Jet (D + 1, Now() - 7, 1 + D): the date at the core.
            std::size_t cb = ib, ce = exprEnd;
            bool shifted = false;
            // "D + 1 - 2" is peeled from the right down to D, and "1 + D" from the left, because
            // adding or subtracting a number leaves a date a date. Only numbers are peeled, so "D
            // - E" stays whole.
            while (ce - cb >= 3 && (IsOp(m_v[ce - 2], "+") || IsOp(m_v[ce - 2], "-")) && m_v[ce - 1].type == T::Num) {
                ce -= 2;
                shifted = true;
            }
            while (ce - cb >= 3 && m_v[cb].type == T::Num && IsOp(m_v[cb + 1], "+")) {
                cb += 2;
                shifted = true;
            }
            const std::size_t n = ce - cb;
            const Tok& head = m_v[cb];
            std::pair<int, std::pair<std::string, std::string>> item{0, {}};
            // Kind 1 is Now(), Date() or Time(), already rewritten to jet_now() and the like. Kind
            // 2 is Max, Min, First or Last of a column or t.column, or a column shifted by
            // numbers. A bare column without arithmetic stays at 0 here.
            if (n == 1 && head.type == T::Raw &&
                (head.text == "jet_now()" || head.text == "jet_date()" || head.text == "jet_time()"))
                item.first = 1;
            else if ((n == 4 || n == 6) &&
                     (IsWord(head, "max") || IsWord(head, "min") || IsWord(head, "first") || IsWord(head, "last")) &&
                     IsOp(m_v[cb + 1], "(") && IsOp(m_v[ce - 1], ")") && IsName(m_v[ce - 2]) &&
                     (n == 4 || (IsName(m_v[cb + 2]) && IsOp(m_v[cb + 3], "."))))
                item = {2, {n == 6 ? m_v[cb + 2].text : std::string(), m_v[ce - 2].text}};
            else if (shifted && (n == 1 || (n == 3 && IsOp(m_v[cb + 1], "."))) && IsName(m_v[ce - 1]) &&
                     (n == 1 || IsName(head)))
                item = {2, {n == 3 ? head.text : std::string(), m_v[ce - 1].text}};
            if (IsOp(m_v[exprEnd - 1], "*"))
                item.first = -1; // the columns of a table: items no longer count one column each
            dateItems.push_back(std::move(item));
        }
        // Any aggregate call among the item's untranslated tokens marks the query as aggregate,
        // and so not keyable. Calls inside a subquery in the item count too.
        for (std::size_t k = ib; k + 1 < exprEnd; ++k) {
            static const char* const aggs[] = {"count", "sum",   "min",    "max", "avg", "first",
                                               "last",  "stdev", "stdevp", "var", "varp"};
            if (m_v[k].type == T::Word && IsOp(m_v[k + 1], "("))
                for (const char* a : aggs)
                    if (IEq(m_v[k].text, a))
                        aggregate = true;
        }
        Toks expr = Xlate(ib, exprEnd);
        // The test reads the untranslated tokens. "a = b" is emitted as "-(a = b)", so true comes
        // out as -1 and false as 0.
        if (IsBooleanExpression(ib, exprEnd)) {
            // Jet gives true as -1 where SQLite gives 1.
            Toks wrapped{{T::Op, "-"}, {T::Op, "("}};
            wrapped.insert(wrapped.end(), expr.begin(), expr.end());
            wrapped.push_back({T::Op, ")"});
            expr = std::move(wrapped);
        }
        out.insert(out.end(), expr.begin(), expr.end());
        for (std::size_t k = exprEnd; k < ie; ++k)
            out.push_back(m_v[k]);
    }
    // The number of output tokens before FROM. It is turned into a character offset for
    // AddKeyColumns further on.
    const std::size_t listEndTok = out.size();
    Toks rest = Xlate(from, e);
    out.insert(out.end(), rest.begin(), rest.end());
    if (!top.empty()) {
        out.push_back({T::Word, "LIMIT"});
        out.push_back({T::Num, top});
    }
    // Metadata is gathered only for a statement with a FROM clause. Otherwise from, dateItems and
    // keyable are left as they were.
    if (meta && from < e) {
        // The FROM clause ends at the first top-level WHERE, GROUP, HAVING, ORDER or UNION, and
        // SourceParser reads only up to there.
        const std::size_t fromEnd = FindTop(m_v, from + 1, e, [](const Tok& t) {
            return IsWord(t, "where") || IsWord(t, "group") || IsWord(t, "having") || IsWord(t, "order") ||
                   IsWord(t, "union");
        });
        std::vector<const Node*> tables;
        std::unique_ptr<Node> tree;
        try {
            std::size_t k = from + 1;
            SourceParser sp(m_v, m_match, fromEnd);
            tree = sp.List(k);
            bool outer = false, sub = false;
            CollectTables(*tree, tables, outer, sub, nullptr);
        } catch (const SyntaxError&) {
            // A FROM clause beyond what we take apart still runs; its rows are just not keyed.
            tables.clear();
        }
        for (const Node* n : tables)
            meta->from.push_back({n->table, n->alias});
        // A "*" item expands to several columns, so positions no longer match items and no item is
        // marked as a date.
        if (std::any_of(dateItems.begin(), dateItems.end(), [](const auto& d) { return d.first < 0; }))
            dateItems.clear();
        // A kind 2 item is a date when the schema gives a date column of that name in a FROM table
        // it may belong to. An unqualified item may belong to any table; a qualified one only to
        // the table whose alias or name matches. Without a schema only kind 1 items count.
        for (const auto& [kind, column] : dateItems) {
            bool date = kind == 1;
            if (kind == 2 && m_schema != nullptr)
                for (const FromTable& t : meta->from)
                    if (column.first.empty() || IEq(column.first, t.alias.empty() ? t.table : t.alias) ||
                        IEq(column.first, t.table))
                        if (m_schema->ColumnType(t.table, column.second) == kDate) {
                            date = true;
                            break;
                        }
            meta->dateItems.push_back(date);
        }
        // Only top-level GROUP, HAVING and UNION count; one inside a subquery does not. keyable
        // also needs at least one table, so a FROM clause the parser could not take apart gives
        // false.
        const bool grouped = FindTopWord(m_v, from, e, "group") < e || FindTopWord(m_v, from, e, "having") < e ||
                             FindTopWord(m_v, from, e, "union") < e;
        meta->keyable = !distinct && !aggregate && !grouped && !tables.empty();
        Toks head(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(listEndTok));
        // Because of Emit's spacing, this length is the offset in r.sql where the select list
        // ends, just before " FROM".
        meta->selectListEnd = Emit(head).size();
    }
    return out;
}

// Rewrites Jet's "UPDATE source SET ... [WHERE ...]", where the source may join tables with inner
// joins. For example, "UPDATE A INNER JOIN B ON A.k = B.k SET A.x = B.y WHERE B.z = 1" becomes:
// UPDATE "A" SET x = B.y FROM "B" WHERE (A.k = B.k) AND (B.z = 1). One table is written to, the
// others go into FROM, and the ON conditions join the WHERE.
Translation Translator::Update()
{
    const std::size_t e = m_v.size();
    const std::size_t set = FindTopWord(m_v, 1, e, "set");
    if (set >= e)
        throw SyntaxError("Syntaxfehler in der UPDATE-Anweisung.");
    const std::size_t where = FindTopWord(m_v, set + 1, e, "where");

    std::size_t k = 1;
    // The source runs from the token after UPDATE up to SET and must be consumed completely.
    SourceParser sp(m_v, m_match, set);
    auto tree = sp.List(k);
    if (k != set)
        throw SyntaxError("Syntaxfehler in der UPDATE-Anweisung.");
    std::vector<const Node*> tables;
    std::vector<std::pair<std::size_t, std::size_t>> conds;
    bool outer = false, sub = false;
    CollectTables(*tree, tables, outer, sub, &conds);
    // Outer joins and subquery sources are refused, as is a source without tables.
    if (outer || sub || tables.empty())
        throw SyntaxError("UPDATE über eine äußere Verknüpfung oder eine Unterabfrage wird nicht unterstützt.");

    // qualifier is empty for an unqualified column; [rb, re) holds the tokens of the assigned
    // value.
    struct Assign
    {
        std::string qualifier;
        Tok column;
        std::size_t rb, re;
    };
    std::vector<Assign> assigns;
    for (auto [ab, ae] : SplitTop(m_v, set + 1, where)) {
        // Each assignment must be "col = value" or "q.col = value" with a non-empty value. The
        // first top-level "=" splits it, so "x = a = b" assigns the comparison "a = b".
        const std::size_t eq = FindTop(m_v, ab, ae, [](const Tok& t) { return IsOp(t, "="); });
        Assign a;
        if (eq == ab + 1 && IsName(m_v[ab])) {
            a.column = m_v[ab];
        } else if (eq == ab + 3 && IsName(m_v[ab]) && IsOp(m_v[ab + 1], ".") && IsName(m_v[ab + 2])) {
            a.qualifier = m_v[ab].text;
            a.column = m_v[ab + 2];
        } else {
            throw SyntaxError("Syntaxfehler in der UPDATE-Anweisung (SET).");
        }
        a.rb = eq + 1;
        a.re = ae;
        if (a.rb >= a.re)
            throw SyntaxError("Syntaxfehler in der UPDATE-Anweisung (SET).");
        assigns.push_back(a);
    }

    // The table written to: named by the qualifiers, else the one that has the first column.
    const Node* target = nullptr;
    // Qualifiers must name aliases of the source, and table names count through the default alias.
    // They must all name the same table; mixing two throws.
    for (const Assign& a : assigns) {
        if (a.qualifier.empty())
            continue;
        const Node* t = nullptr;
        for (const Node* n : tables)
            if (IEq(n->alias, a.qualifier))
                t = n;
        if (!t)
            throw SyntaxError("Unbekannte Tabelle " + a.qualifier + " in SET.");
        if (target && target != t)
            throw SyntaxError("UPDATE mehrerer Tabellen in einer Anweisung wird nicht unterstützt.");
        target = t;
    }
    // Without qualifiers the first table is the target. Given a schema and several tables, it is
    // instead the first table whose type lookup for the first assigned column is non-zero.
    if (!target) {
        target = tables.front();
        if (tables.size() > 1 && m_schema) {
            for (const Node* n : tables) {
                if (m_schema->ColumnType(n->table, assigns.front().column.text) != 0) {
                    target = n;
                    break;
                }
            }
        }
    }

    // The target keeps its alias through AS, so conditions written with the alias still resolve.
    Toks out{{T::Word, "UPDATE"}, {T::QIdent, target->table}};
    if (!IEq(target->alias, target->table)) {
        out.push_back({T::Word, "AS"});
        out.push_back({T::QIdent, target->alias});
    }
    out.push_back({T::Word, "SET"});
    bool first = true;
    for (const Assign& a : assigns) {
        if (!first)
            out.push_back({T::Op, ","});
        first = false;
        out.push_back(a.column);
        out.push_back({T::Op, "="});
        Toks value = Xlate(a.rb, a.re);
        if (IsBooleanColumn(target->table, a.column.text))
            value = BooleanValue(std::move(value));
        out.insert(out.end(), value.begin(), value.end());
    }
    // The other tables go into a FROM clause without their join conditions, which join the WHERE
    // instead.
    if (tables.size() > 1) {
        out.push_back({T::Word, "FROM"});
        bool firstT = true;
        for (const Node* n : tables) {
            if (n == target)
                continue;
            if (!firstT)
                out.push_back({T::Op, ","});
            firstT = false;
            out.push_back({T::QIdent, n->table});
            if (!IEq(n->alias, n->table)) {
                out.push_back({T::Word, "AS"});
                out.push_back({T::QIdent, n->alias});
            }
        }
    }
    // When there is more than one condition, each is wrapped in parentheses so that an OR inside
    // stays grouped: "a OR b" and "c" give "(a OR b) AND (c)".
    std::vector<Toks> conditions;
    for (auto [cb, ce] : conds)
        conditions.push_back(Xlate(cb, ce));
    if (where < e)
        conditions.push_back(Xlate(where + 1, e));
    if (!conditions.empty()) {
        out.push_back({T::Word, "WHERE"});
        for (std::size_t c = 0; c < conditions.size(); ++c) {
            if (c)
                out.push_back({T::Word, "AND"});
            if (conditions.size() > 1)
                out.push_back({T::Op, "("});
            out.insert(out.end(), conditions[c].begin(), conditions[c].end());
            if (conditions.size() > 1)
                out.push_back({T::Op, ")"});
        }
    }
    Translation r;
    r.kind = Kind::Update;
    r.sql = Emit(out);
    return r;
}

// Accepts "DELETE FROM", "DELETE * FROM", "DELETE t.* FROM" and "DELETE t FROM", with FROM at
// index 1, 2, 4 and 2. A given t names the table to delete from, by alias or by table name;
// otherwise the first table is the target.
Translation Translator::Delete()
{
    const std::size_t e = m_v.size();
    const std::size_t from = FindTopWord(m_v, 1, e, "from");
    if (from >= e)
        throw SyntaxError("Syntaxfehler in der DELETE-Anweisung.");
    // DELETE [*|t.*|t] FROM source [WHERE ...]
    std::string targetName;
    if (from == 4 && IsName(m_v[1]) && IsOp(m_v[2], ".") && IsOp(m_v[3], "*"))
        targetName = m_v[1].text;
    else if (from == 2 && IsName(m_v[1]))
        targetName = m_v[1].text;
    else if (!(from == 1 || (from == 2 && IsOp(m_v[1], "*"))))
        throw SyntaxError("Syntaxfehler in der DELETE-Anweisung.");
    const std::size_t where = FindTopWord(m_v, from + 1, e, "where");
    std::size_t k = from + 1;
    SourceParser sp(m_v, m_match, where);
    auto tree = sp.List(k);
    if (k != where)
        throw SyntaxError("Syntaxfehler in der DELETE-Anweisung (FROM).");
    std::vector<const Node*> tables;
    bool outer = false, sub = false;
    CollectTables(*tree, tables, outer, sub, nullptr);
    if (tables.empty())
        throw SyntaxError("Syntaxfehler in der DELETE-Anweisung (FROM).");
    const Node* target = tables.front();
    if (!targetName.empty()) {
        target = nullptr;
        // When several sources match the name, the first one wins.
        for (const Node* n : tables)
            if (IEq(n->alias, targetName) || IEq(n->table, targetName))
                target = target ? target : n;
        if (!target)
            throw SyntaxError("Unbekannte Tabelle " + targetName + " in DELETE.");
    }
    Toks out{{T::Word, "DELETE"}, {T::Word, "FROM"}, {T::QIdent, target->table}};
    // A single-table source keeps its WHERE as it is. A joined source deletes by rowid: "DELETE
    // o.* FROM Orders o INNER JOIN C ON ... WHERE ..." becomes: DELETE FROM "Orders" WHERE rowid
    // IN (SELECT "o".rowid FROM Orders o INNER JOIN C ON ... WHERE ...).
    if (tree->kind == Node::Table && !sub) {
        if (!IEq(target->alias, target->table)) {
            out.push_back({T::Word, "AS"});
            out.push_back({T::QIdent, target->alias});
        }
        Toks rest = Xlate(where, e);
        out.insert(out.end(), rest.begin(), rest.end());
    } else {
        // Rows of the target that the joined source selects.
        out.push_back({T::Word, "WHERE"});
        out.push_back({T::Word, "rowid"});
        out.push_back({T::Word, "IN"});
        out.push_back({T::Op, "("});
        out.push_back({T::Word, "SELECT"});
        out.push_back({T::QIdent, target->alias});
        out.push_back({T::Op, "."});
        out.push_back({T::Word, "rowid"});
        Toks src = Xlate(from, e);
        out.insert(out.end(), src.begin(), src.end());
        out.push_back({T::Op, ")"});
    }
    Translation r;
    r.kind = Kind::Delete;
    r.sql = Emit(out);
    return r;
}

// Handles "INSERT INTO t [(cols)] VALUES (...)" and "INSERT INTO t [(cols)] SELECT ...". Values
// bound for Boolean columns become Jet Booleans. Each value's column is found by its position in
// the column list, or, when no list is given, in the table's columns from the schema.
Translation Translator::Insert()
{
    const std::size_t e = m_v.size();
    // Requires at least "INSERT INTO t" and one more token, because m_v[3] is read right below.
    if (e < 4 || !IsWord(m_v[1], "into") || !IsName(m_v[2]))
        throw SyntaxError("Syntaxfehler in der INSERT INTO-Anweisung.");
    const std::string table = m_v[2].text;
    std::size_t i = 3;
    std::vector<std::string> columns;
    Toks out{m_v[0], m_v[1], {T::QIdent, table}};
    if (IsOp(m_v[i], "(")) {
        const std::size_t close = MatchParen(m_match, i, e);
        for (auto [cb, ce] : SplitTop(m_v, i + 1, close)) {
            if (ce != cb + 1 || !IsName(m_v[cb]))
                throw SyntaxError("Syntaxfehler in der INSERT INTO-Anweisung (Spalten).");
            columns.push_back(m_v[cb].text);
        }
        for (std::size_t k = i; k <= close; ++k)
            out.push_back(m_v[k]);
        i = close + 1;
    } else if (m_schema) {
        m_schema->TableColumns(table, columns);
    }
    // A position beyond the known columns is not Boolean.
    auto boolAt = [&](std::size_t n) { return n < columns.size() && IsBooleanColumn(table, columns[n]); };
    if (i < e && IsWord(m_v[i], "values")) {
        out.push_back(m_v[i++]);
        if (i >= e || !IsOp(m_v[i], "("))
            throw SyntaxError("Syntaxfehler in der INSERT INTO-Anweisung (VALUES).");
        const std::size_t close = MatchParen(m_match, i, e);
        out.push_back(m_v[i]);
        std::size_t n = 0;
        // Only one row of VALUES is taken, and anything after its ")" is an error.
        for (auto [vb, ve] : SplitTop(m_v, i + 1, close)) {
            if (n)
                out.push_back({T::Op, ","});
            Toks value = Xlate(vb, ve);
            if (boolAt(n))
                value = BooleanValue(std::move(value));
            out.insert(out.end(), value.begin(), value.end());
            ++n;
        }
        out.push_back(m_v[close]);
        if (close + 1 != e)
            throw SyntaxError("Syntaxfehler in der INSERT INTO-Anweisung.");
    } else if (i < e && IsWord(m_v[i], "select")) {
        // Translate the SELECT, then make its items at Boolean columns Jet Booleans.
        Toks sel = Select(i, e, nullptr);
        // Skips SELECT and any DISTINCT or ALL. TOP is already gone from sel, since Select turned
        // it into a trailing LIMIT.
        std::size_t b = 1;
        while (b < sel.size() && (IsWord(sel[b], "distinct") || IsWord(sel[b], "all")))
            ++b;
        const std::size_t from = FindTopWord(sel, b, sel.size(), "from");
        std::size_t n = 0;
        Toks rebuilt(sel.begin(), sel.begin() + static_cast<std::ptrdiff_t>(b));
        for (auto [ib, ie] : SplitTop(sel, b, from)) {
            if (n)
                rebuilt.push_back({T::Op, ","});
            std::size_t exprEnd = ie;
            if (ie >= ib + 2 && IsWord(sel[ie - 2], "as"))
                exprEnd = ie - 2;
            Toks expr(sel.begin() + static_cast<std::ptrdiff_t>(ib),
                      sel.begin() + static_cast<std::ptrdiff_t>(exprEnd));
            // A "*" item stands for many columns and is copied unchanged. An item that Select
            // already wrapped as "-(a = b)" is wrapped again, which still yields -1, 0 or NULL.
            if (boolAt(n) && !(expr.size() == 1 && IsOp(expr[0], "*")))
                expr = BooleanValue(std::move(expr));
            rebuilt.insert(rebuilt.end(), expr.begin(), expr.end());
            for (std::size_t k = exprEnd; k < ie; ++k)
                rebuilt.push_back(sel[k]);
            ++n;
        }
        rebuilt.insert(rebuilt.end(), sel.begin() + static_cast<std::ptrdiff_t>(from), sel.end());
        out.insert(out.end(), rebuilt.begin(), rebuilt.end());
    } else {
        throw SyntaxError("Syntaxfehler in der INSERT INTO-Anweisung.");
    }
    Translation r;
    r.kind = Kind::Insert;
    r.sql = Emit(out);
    return r;
}

// ---- DDL ----

class DdlParser
{
public:
    explicit DdlParser(const Toks& v) : m_v(v) {}

    // Parses Jet DDL into the kind, table, fields and indexes of a Translation; no SQL text is
    // built here. Every token must be used, so a leftover token is an error that names the first
    // one.
    Translation Run()
    {
        Translation r;
        if (Accept("create")) {
            if (Accept("table")) {
                r.kind = Kind::CreateTable;
                r.table = Name();
                Expect("(");
                for (;;) {
                    if (Accept("constraint")) {
                        r.indexes.push_back(Constraint(Name(), nullptr));
                    } else {
                        DdlField f = Field();
                        ColumnConstraints(f, r.indexes);
                        r.fields.push_back(f);
                    }
                    if (AcceptOp(","))
                        continue;
                    Expect(")");
                    break;
                }
            } else {
                // Any CREATE not followed by TABLE is read as [UNIQUE] INDEX, so "CREATE VIEW"
                // fails because INDEX is expected.
                r.kind = Kind::CreateIndex;
                const bool unique = Accept("unique");
                ExpectWord("index");
                DdlIndex ix;
                ix.unique = unique;
                ix.name = Name();
                ExpectWord("on");
                r.table = Name();
                Columns(ix);
                // WITH options may follow one another without commas, as in "WITH PRIMARY DISALLOW
                // NULL". PRIMARY implies unique and required.
                if (Accept("with")) {
                    for (;;) {
                        if (Accept("primary")) {
                            ix.primary = ix.unique = ix.required = true;
                        } else if (Accept("disallow")) {
                            ExpectWord("null");
                            ix.required = true;
                        } else if (Accept("ignore")) {
                            ExpectWord("null");
                            ix.ignoreNulls = true;
                        } else {
                            break;
                        }
                    }
                }
                r.indexes.push_back(ix);
            }
        } else if (Accept("drop")) {
            if (Accept("table")) {
                r.kind = Kind::DropTable;
                r.table = Name();
            } else {
                ExpectWord("index");
                r.kind = Kind::DropIndex;
                r.objectName = Name();
                ExpectWord("on");
                r.table = Name();
            }
        } else if (Accept("alter")) {
            ExpectWord("table");
            r.table = Name();
            // ALTER TABLE t ADD CONSTRAINT gives CreateIndex, and ADD [COLUMN] gives a new field.
            // DROP CONSTRAINT x gives DropIndex and DROP [COLUMN] x gives AlterDrop, with x stored
            // in objectName.
            if (Accept("add")) {
                if (Accept("constraint")) {
                    r.kind = Kind::CreateIndex;
                    r.indexes.push_back(Constraint(Name(), nullptr));
                } else {
                    Accept("column");
                    r.kind = Kind::AlterAdd;
                    DdlField f = Field();
                    ColumnConstraints(f, r.indexes);
                    r.fields.push_back(f);
                }
            } else {
                ExpectWord("drop");
                if (Accept("constraint")) {
                    r.kind = Kind::DropIndex;
                } else {
                    Accept("column");
                    r.kind = Kind::AlterDrop;
                }
                r.objectName = Name();
            }
        } else {
            throw SyntaxError(
                "Ungültige SQL-Anweisung; erwartet wird 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT' oder 'UPDATE'.");
        }
        if (m_i != m_v.size())
            throw SyntaxError("Syntaxfehler in der DDL-Anweisung bei '" + m_v[m_i].text + "'.");
        return r;
    }

private:
    bool Accept(std::string_view kw)
    {
        if (m_i < m_v.size() && IsWord(m_v[m_i], kw)) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool AcceptOp(std::string_view op)
    {
        if (m_i < m_v.size() && IsOp(m_v[m_i], op)) {
            ++m_i;
            return true;
        }
        return false;
    }
    void Expect(std::string_view op)
    {
        if (!AcceptOp(op))
            throw SyntaxError("Syntaxfehler in der DDL-Anweisung: '" + std::string(op) + "' erwartet.");
    }
    void ExpectWord(std::string_view kw)
    {
        if (!Accept(kw))
            throw SyntaxError("Syntaxfehler in der DDL-Anweisung: " + std::string(kw) + " erwartet.");
    }
    std::string Name()
    {
        if (m_i >= m_v.size() || !IsName(m_v[m_i]))
            throw SyntaxError("Syntaxfehler in der DDL-Anweisung: Name erwartet.");
        return m_v[m_i++].text;
    }
    // std::atol reads the leading integer, so a written "10.5" gives 10.
    long Number()
    {
        if (m_i >= m_v.size() || m_v[m_i].type != T::Num)
            throw SyntaxError("Syntaxfehler in der DDL-Anweisung: Zahl erwartet.");
        return std::atol(m_v[m_i++].text.c_str());
    }

    DdlField Field()
    {
        DdlField f;
        f.name = Name();
        const std::string type = Name();
        struct Map
        {
            const char* name;
            int type;
            long size;
        };
        // Jet type names and their synonyms, each with its field type and default size. COUNTER
        // and AUTOINCREMENT are Long fields that also get the auto-increment attributes.
        static const Map map[] = {
            {"text", kText, 255},
            {"varchar", kText, 255},
            {"char", kText, 255},
            {"string", kText, 255},
            {"alphanumeric", kText, 255},
            {"nvarchar", kText, 255},
            {"memo", kMemo, 0},
            {"longtext", kMemo, 0},
            {"ntext", kMemo, 0},
            {"long", kLong, 4},
            {"integer", kLong, 4},
            {"int", kLong, 4},
            {"integer4", kLong, 4},
            {"counter", kLong, 4},
            {"autoincrement", kLong, 4},
            {"short", kInteger, 2},
            {"smallint", kInteger, 2},
            {"integer2", kInteger, 2},
            {"byte", kByte, 1},
            {"tinyint", kByte, 1},
            {"integer1", kByte, 1},
            {"double", kDouble, 8},
            {"float", kDouble, 8},
            {"float8", kDouble, 8},
            {"number", kDouble, 8},
            {"numeric", kDouble, 8},
            {"single", kSingle, 4},
            {"real", kSingle, 4},
            {"float4", kSingle, 4},
            {"currency", kCurrency, 8},
            {"money", kCurrency, 8},
            {"datetime", kDate, 8},
            {"date", kDate, 8},
            {"time", kDate, 8},
            {"timestamp", kDate, 8},
            {"yesno", kBoolean, 1},
            {"bit", kBoolean, 1},
            {"logical", kBoolean, 1},
            {"boolean", kBoolean, 1},
            {"longbinary", kLongBinary, 0},
            {"oleobject", kLongBinary, 0},
            {"image", kLongBinary, 0},
            {"general", kLongBinary, 0},
            {"guid", kGUID, 16},
        };
        bool found = false;
        for (const Map& m : map) {
            if (IEq(type, m.name)) {
                f.type = m.type;
                f.size = m.size;
                found = true;
                if (IEq(type, "counter") || IEq(type, "autoincrement"))
                    f.attributes = 16 | 1; // dbAutoIncrField | dbFixedField
                break;
            }
        }
        if (!found)
            throw SyntaxError("Syntaxfehler in der Felddefinition: unbekannter Typ " + type + ".");
        // A size in parentheses counts only for text: "TEXT(50)" gives 50 and plain "TEXT" 255,
        // while "TEXT(300)" or "TEXT(0)" is refused. For other types the numbers are read and
        // dropped.
        if (AcceptOp("(")) {
            const long n = Number();
            if (AcceptOp(","))
                Number(); // seed, increment of COUNTER(s, i): the counter starts at 1 here
            Expect(")");
            if (f.type == kText)
                f.size = n;
        }
        if (f.type == kText && (f.size < 1 || f.size > 255))
            throw SyntaxError("Die Größe des Feldes " + f.name + " liegt außerhalb des zulässigen Bereichs.");
        return f;
    }

    // Column constraints may repeat, in any order. PRIMARY or UNIQUE without CONSTRAINT is only
    // peeked at here and left for Constraint to consume, named PrimaryKey or after the field.
    void ColumnConstraints(DdlField& f, std::vector<DdlIndex>& indexes)
    {
        for (;;) {
            if (Accept("not")) {
                ExpectWord("null");
                f.required = true;
            } else if (Accept("null")) {
                f.required = false;
            } else if (Accept("constraint")) {
                indexes.push_back(Constraint(Name(), &f));
            } else if (m_i < m_v.size() && (IsWord(m_v[m_i], "primary") || IsWord(m_v[m_i], "unique"))) {
                indexes.push_back(Constraint(IsWord(m_v[m_i], "primary") ? "PrimaryKey" : f.name, &f));
            } else {
                break;
            }
        }
    }

    // Reads PRIMARY KEY, UNIQUE or, for a field, NOT NULL. For a field the index covers that
    // field, ascending; without a field a column list follows. NOT NULL returns an index with no
    // fields, which Run removes.
    DdlIndex Constraint(const std::string& name, DdlField* field)
    {
        DdlIndex ix;
        ix.name = name;
        if (Accept("primary")) {
            ExpectWord("key");
            ix.primary = ix.unique = ix.required = true;
        } else if (Accept("unique")) {
            ix.unique = true;
        } else if (field && Accept("not")) {
            ExpectWord("null");
            field->required = true;
            return ix; // caller drops nameless field-less entries
        } else {
            throw SyntaxError("Die CONSTRAINT-Klausel wird nicht unterstützt.");
        }
        if (field) {
            ix.fields.emplace_back(field->name, false);
            if (ix.primary)
                field->required = true;
        } else {
            Columns(ix);
        }
        return ix;
    }

    // Reads "(a DESC, b)" as {a, descending} and {b, ascending}; ASC is optional.
    void Columns(DdlIndex& ix)
    {
        Expect("(");
        for (;;) {
            std::string c = Name();
            bool desc = false;
            if (Accept("desc"))
                desc = true;
            else
                Accept("asc");
            ix.fields.emplace_back(c, desc);
            if (AcceptOp(","))
                continue;
            Expect(")");
            break;
        }
    }

    const Toks& m_v;
    std::size_t m_i = 0;
};

// DDL is parsed from the raw tokens, so no rule renames or rewrites them. Every other statement
// gets ApplyTokenRules first and is then dispatched on its first word.
Translation Translator::Run()
{
    if (m_v.empty())
        throw SyntaxError("Ungültige SQL-Anweisung; erwartet wird 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT' oder 'UPDATE'.");
    // Copied rather than referenced: ApplyTokenRules replaces m_v, which would leave a reference
    // dangling.
    const Tok first = m_v.front();
    if (IsWord(first, "create") || IsWord(first, "drop") || IsWord(first, "alter")) {
        DdlParser p(m_v);
        Translation r = p.Run();
        // NOT NULL given as CONSTRAINT leaves an index entry without fields.
        r.indexes.erase(
            std::remove_if(r.indexes.begin(), r.indexes.end(), [](const DdlIndex& x) { return x.fields.empty(); }),
            r.indexes.end());
        return r;
    }
    ApplyTokenRules(m_v);
    // The rules add and remove tokens ("COLLATE NOCASE" after a text, "* 1.0 /" for a division): the parentheses
    // are matched on the tokens the translation reads.
    m_match = ParenMatches(m_v);
    if (IsWord(first, "select")) {
        Translation r;
        r.kind = Kind::Select;
        r.sql = Emit(Select(0, m_v.size(), &r));
        return r;
    }
    if (IsWord(first, "update"))
        return Update();
    if (IsWord(first, "delete"))
        return Delete();
    if (IsWord(first, "insert"))
        return Insert();
    throw SyntaxError("Ungültige SQL-Anweisung; erwartet wird 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT' oder 'UPDATE'.");
}

// Words that are never taken as names. ReferencedNames, ParseSimpleCriteria and EndsPlusOperand
// use this list.
bool IsExpressionKeyword(const std::string& w)
{
    static const char* const words[] = {
        "and", "or",       "not",    "like", "is",    "null",   "in",    "between", "select",  "from",   "where",
        "as",  "distinct", "group",  "by",   "order", "having", "inner", "left",    "right",   "join",   "on",
        "asc", "desc",     "exists", "case", "when",  "then",   "else",  "end",     "collate", "nocase", "xor"};
    for (const char* k : words)
        if (IEq(w, k))
            return true;
    return false;
}

// Where an operand of "+" ends: a word that is no name (a keyword of the statement or of a condition).
bool EndsPlusOperand(const Tok& t)
{
    // NULL counts as an operand here, so "NULL + x" still becomes jet_add(NULL, x).
    if (t.type != T::Word || IsWord(t, "null"))
        return false;
    if (IsExpressionKeyword(t.text) || IsKeywordBeforeParen(t.text))
        return true;
    for (const char* w : {"update", "delete", "insert", "values", "set", "top", "union", "into", "mod"})
        if (IEq(t.text, w))
            return true;
    return false;
}

bool IsPlusBoundaryOp(const Tok& t)
{
    return t.type == T::Op && (t.text == "," || t.text == ";" || t.text == "=" || t.text == "<>" || t.text == "<" ||
                               t.text == ">" || t.text == "<=" || t.text == ">=" || t.text == "!=");
}

// Jet's "+" adds numbers and joins two texts; SQLite's only adds (and makes 0 of 'a' + 'b'). Every binary "+"
// becomes jet_add(left, right), which decides by the values' types; its operands are those of "+" in SQLite's
// precedence: everything up to the next "+" or "-" of the same depth, or a comparison, a comma, a keyword or
// the group's end ("a * b + c - d" gives "jet_add(a * b, c) - d", "a - b + c" "jet_add(a - b, c)").
void JoinPlusOperands(Toks& v)
{
    // Walks left to right. After a rewrite, i moves to the call's "(", so pluses inside groups
    // within its operands are still visited.
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (!IsOp(v[i], "+"))
            continue;
        const Tok& before = v[i - 1];
        // A "+" after "(", ",", an operator or a keyword is a sign, and it stays as it is.
        if (!(before.type == T::Raw || EndsOperand(before)) || EndsPlusOperand(before))
            continue; // a sign
        // The left operand, back from the "+".
        std::size_t left = i;
        // The left operand reaches back over whole groups (together with a function name before
        // them), over CASE ... END blocks and over plain tokens. It stops at a "(", a comparison,
        // a comma, a keyword, or the number that follows TOP.
        while (left > 0) {
            const Tok& t = v[left - 1];
            if (IsOp(t, ")")) {
                int depth = 0;
                std::size_t k = left - 1;
                for (;; --k) {
                    if (IsOp(v[k], ")"))
                        ++depth;
                    else if (IsOp(v[k], "(") && --depth == 0)
                        break;
                    if (k == 0)
                        return; // unbalanced: SQLite says so
                }
                left = k;
                if (left > 0 && (v[left - 1].type == T::Raw || (IsName(v[left - 1]) && !EndsPlusOperand(v[left - 1]))))
                    --left; // a function's name
                continue;
            }
            if (IsWord(t, "end")) {
                int depth = 0;
                std::size_t k = left - 1;
                for (;; --k) {
                    if (IsWord(v[k], "end"))
                        ++depth;
                    else if (IsWord(v[k], "case") && --depth == 0)
                        break;
                    if (k == 0)
                        return;
                }
                left = k;
                continue;
            }
            if (IsOp(t, "(") || IsPlusBoundaryOp(t) || EndsPlusOperand(t) ||
                (t.type == T::Num && left >= 2 && IsWord(v[left - 2], "top")))
                break;
            --left;
        }
        // The right operand, on from the "+": its signs, then up to the next "+" or "-" after an operand.
        std::size_t right = i + 1;
        // Leading signs belong to the right operand, so in "a + -b" the operand is "-b".
        while (right < v.size() && (IsOp(v[right], "+") || IsOp(v[right], "-")))
            ++right;
        while (right < v.size()) {
            const Tok& t = v[right];
            if (IsOp(t, "(")) {
                int depth = 0;
                std::size_t k = right;
                for (; k < v.size(); ++k) {
                    if (IsOp(v[k], "("))
                        ++depth;
                    else if (IsOp(v[k], ")") && --depth == 0)
                        break;
                }
                if (k == v.size())
                    return;
                right = k + 1;
                continue;
            }
            if (IsWord(t, "case")) {
                int depth = 0;
                std::size_t k = right;
                for (; k < v.size(); ++k) {
                    if (IsWord(v[k], "case"))
                        ++depth;
                    else if (IsWord(v[k], "end") && --depth == 0)
                        break;
                }
                if (k == v.size())
                    return;
                right = k + 1;
                continue;
            }
            const bool afterOperand =
                (v[right - 1].type == T::Raw || EndsOperand(v[right - 1])) && !EndsPlusOperand(v[right - 1]);
            if (IsOp(t, ")") || IsPlusBoundaryOp(t) || EndsPlusOperand(t) ||
                ((IsOp(t, "+") || IsOp(t, "-")) && afterOperand))
                break;
            ++right;
        }
        if (left == i || right == i + 1)
            continue; // not two operands: left to SQLite to refuse
        // An operand that is one group in parentheses goes in without them (the engine's parser holds only so
        // much nesting); a number on either side, written or computed, makes it an addition, which SQLite's "+"
        // computes as Jet does (and nests no deeper than before).
        const auto bare = [&](std::size_t& from, std::size_t& to) {
            if (to - from >= 2 && IsOp(v[from], "(") && IsOp(v[to - 1], ")")) {
                int depth = 0;
                std::size_t k = from;
                for (; k < to; ++k) {
                    if (IsOp(v[k], "("))
                        ++depth;
                    else if (IsOp(v[k], ")") && --depth == 0)
                        break;
                }
                if (k == to - 1) {
                    ++from;
                    --to;
                }
            }
            std::size_t n = from;
            while (n < to && (IsOp(v[n], "-") || IsOp(v[n], "+")))
                ++n;
            // With this test, "x + 1" and "(a * 2) + b" stay as they are. "(a) + b" becomes
            // "jet_add(a, b)", and "a + ' ' + b" becomes "jet_add(jet_add(a, ' '), b)".
            if (n + 1 == to && v[n].type == T::Num)
                return true;
            // An operand computed by arithmetic (an addition left as such included) is a number.
            int depth = 0;
            for (std::size_t k = n; k < to; ++k) {
                if (IsOp(v[k], "("))
                    ++depth;
                else if (IsOp(v[k], ")"))
                    --depth;
                else if (depth == 0 && k > n && v[k].type == T::Op &&
                         (v[k].text == "+" || v[k].text == "-" || v[k].text == "*" || v[k].text == "/" ||
                          v[k].text == "%") &&
                         (v[k - 1].type == T::Raw || EndsOperand(v[k - 1])))
                    return true;
            }
            return false;
        };
        std::size_t leftFrom = left, leftTo = i, rightFrom = i + 1, rightTo = right;
        const bool leftNumber = bare(leftFrom, leftTo);
        if (leftNumber || bare(rightFrom, rightTo))
            continue;
        Toks joined;
        joined.reserve(right - left + 4);
        joined.push_back({T::Raw, "jet_add"});
        joined.push_back({T::Op, "("});
        for (std::size_t k = leftFrom; k < leftTo; ++k)
            joined.push_back(std::move(v[k]));
        joined.push_back({T::Op, ","});
        for (std::size_t k = rightFrom; k < rightTo; ++k)
            joined.push_back(std::move(v[k]));
        joined.push_back({T::Op, ")"});
        // The whole range [left, right) is replaced by the call; its operands were moved out of v
        // before the erase.
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(left), v.begin() + static_cast<std::ptrdiff_t>(right));
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(left), std::make_move_iterator(joined.begin()),
                 std::make_move_iterator(joined.end()));
        i = left + 1;
    }
}

} // namespace

// Entry point for a whole statement: tokenize, drop trailing semicolons, then Translator::Run. It
// throws SyntaxError or UndefinedFunction on what it cannot translate.
Translation Translate(std::string_view jetSql, const SchemaLookup* schema)
{
    Toks v = Tokenize(jetSql);
    while (!v.empty() && IsOp(v.back(), ";"))
        v.pop_back();
    Translator t(std::move(v), schema);
    return t.Run();
}

// Translates a lone expression. No statement form is rebuilt; only the token rules and subqueries
// apply. With stripQualifiers, "t." prefixes outside subqueries are removed: "o.Amount > 5" gives
// "Amount > 5". Only the first qualifier of a chain goes, so "a.b.c" gives "b.c".
std::string TranslateExpression(std::string_view jetExpression, bool stripQualifiers)
{
    Toks v = Tokenize(jetExpression);
    if (stripQualifiers) {
        Toks out;
        int subDepth = 0;
        // Holds one entry per open "(", true where it opens a subquery. subDepth counts those
        // open, so qualifiers inside "(SELECT ...)" are kept.
        std::vector<int> parenIsSub;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (IsOp(v[i], "(")) {
                const bool sub = i + 1 < v.size() && IsWord(v[i + 1], "select");
                parenIsSub.push_back(sub);
                subDepth += sub;
            } else if (IsOp(v[i], ")") && !parenIsSub.empty()) {
                subDepth -= parenIsSub.back();
                parenIsSub.pop_back();
            }
            if (subDepth == 0 && IsName(v[i]) && i + 2 < v.size() && IsOp(v[i + 1], ".") && IsName(v[i + 2]) &&
                !(i > 0 && IsOp(v[i - 1], "."))) {
                ++i; // drop "t" and "."
                continue;
            }
            out.push_back(v[i]);
        }
        v = std::move(out);
    }
    ApplyTokenRules(v);
    Translator t(v, nullptr);
    return Emit(t.Xlate(0, t.Tokens().size()));
}

// Inserts one ', alias.rowid AS "__kN"' per FROM table at selectListEnd, where N is the table's
// position in from. "SELECT a FROM T" gives: SELECT a, "T".rowid AS "__k0" FROM T.
std::string AddKeyColumns(const Translation& select)
{
    std::string keys;
    for (std::size_t i = 0; i < select.from.size(); ++i)
        keys += ", " + QuoteName(select.from[i].alias) + ".rowid AS \"__k" + std::to_string(i) + "\"";
    std::string sql = select.sql;
    sql.insert(select.selectListEnd, keys);
    return sql;
}

// Collects the field names an expression uses, in first-seen order, each only once (compared
// case-insensitively). Keywords, called words, qualifiers and True, False and Now are skipped, so
// "t.Price * Qty + Len([Name])" gives Price, Qty, Name. No token rules run, so only Tokenize can
// throw.
std::vector<std::string> ReferencedNames(std::string_view jetExpression)
{
    std::vector<std::string> names;
    const Toks v = Tokenize(jetExpression);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!IsName(v[i]))
            continue;
        if (v[i].type == T::Word && IsExpressionKeyword(v[i].text))
            continue;
        if (i + 1 < v.size() && IsOp(v[i + 1], "(") && v[i].type == T::Word)
            continue; // function
        if (i + 1 < v.size() && IsOp(v[i + 1], "."))
            continue; // qualifier
        if (v[i].type == T::Word && (IEq(v[i].text, "true") || IEq(v[i].text, "false") || IEq(v[i].text, "now")))
            continue;
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return IEq(n, v[i].text); }))
            names.push_back(v[i].text);
    }
    return names;
}

// Recognises criteria made only of "name = literal" terms joined by AND. A literal is a number, a
// negative number, a text, True (-1) or False (0), and a qualifier is dropped. Every parenthesis
// is removed first, so even an unbalanced one as in "(a = 1" is accepted. Anything else returns
// false, and so do empty or untokenizable criteria; terms may then hold the terms read so far.
bool ParseSimpleCriteria(std::string_view criteria, std::vector<SimpleTerm>& terms)
{
    terms.clear();
    Toks v;
    try {
        v = Tokenize(criteria);
    } catch (const SyntaxError&) {
        return false;
    }
    // Parentheses do not matter in a pure conjunction.
    v.erase(std::remove_if(v.begin(), v.end(), [](const Tok& t) { return IsOp(t, "(") || IsOp(t, ")"); }), v.end());
    std::size_t i = 0;
    while (i < v.size()) {
        SimpleTerm term;
        if (!IsName(v[i]) || IsExpressionKeyword(v[i].text))
            return false;
        term.name = v[i++].text;
        if (i + 1 < v.size() && IsOp(v[i], ".") && IsName(v[i + 1])) {
            term.name = v[i + 1].text;
            i += 2;
        }
        if (i >= v.size() || !IsOp(v[i], "="))
            return false;
        ++i;
        bool negative = false;
        if (i < v.size() && IsOp(v[i], "-")) {
            negative = true;
            ++i;
        }
        if (i >= v.size())
            return false;
        if (v[i].type == T::Num) {
            std::from_chars(v[i].text.data(), v[i].text.data() + v[i].text.size(), term.number);
            if (negative)
                term.number = -term.number;
        } else if (v[i].type == T::Str && !negative) {
            term.isText = true;
            term.text = v[i].text;
        } else if (v[i].type == T::Word && !negative && (IEq(v[i].text, "true") || IEq(v[i].text, "false"))) {
            term.number = IEq(v[i].text, "true") ? -1 : 0;
        } else {
            return false;
        }
        ++i;
        terms.push_back(term);
        if (i == v.size())
            break;
        if (!IsWord(v[i], "and"))
            return false;
        ++i;
        if (i == v.size())
            return false;
    }
    return !terms.empty();
}

// Doubles each double quote inside the name: a"b becomes "a""b".
std::string QuoteName(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Doubles each single quote inside the text: It's becomes 'It''s'.
std::string QuoteText(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// to_chars gives the shortest text that reads back as the same double. An integral value gets ".0"
// so that SQLite reads it as a real: 2 gives "2.0", while "1e+20" already has an exponent. NaN and
// infinity become NULL.
std::string FormatNumber(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "NULL";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

// Refuses years outside 100..9999, impossible dates such as 2/29/2023, and times out of range; out
// is then left unchanged.
bool OleDateFromParts(int year, int month, int day, int hour, int minute, double second, double& out)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second >= 60)
        return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > mdays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    // Days from civil (proleptic Gregorian), then shift to the OLE epoch 1899-12-30.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = era * 146097L + static_cast<long>(doe) - 719468L; // since 1970-01-01
    // For example, 1899-12-30 gives days = -25569 and so ole = 0, and 2000-01-01 gives 36526.
    const long ole = days + 25569L;
    // For example, 6:00 on 1899-12-29 gives ole = -1 and frac = 0.25. The result is -1.25, not
    // -0.75.
    const double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the time of day counts away from zero (OLE dates are sign-magnitude there).
    out = ole >= 0 ? ole + frac : ole - frac;
    return true;
}

} // namespace jetsql
