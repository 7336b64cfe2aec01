// SQL functions and the NOCASE collation of our connections.
#include "dao/JetFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "afx/AfxDecimalRound.h"

#include "dao/JetSql.h"
#include "dao/JetText.h"

namespace jetfunc {
namespace {

// An SQL Null, or text SQLite could not produce, becomes an empty view. sqlite3_value_text runs
// before sqlite3_value_bytes so that the byte count is the count of the UTF-8 text it converted
// to.
std::string_view TextArg(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void ResultText(sqlite3_context* ctx, const std::string& s)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the string is usually a temporary that
    // dies when the SQL function returns.
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Comparison for the NOCASE collation. SQLite passes lengths rather than NUL-terminated text, so
// views are built from them, and the sign of jettext::Compare gives the order.
int Collate(void*, int na, const void* a, int nb, const void* b)
{
    return jettext::Compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                            std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

void LikeFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A Null on either side yields Null, so the row is dropped by both LIKE and NOT LIKE.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // like(pattern, text): the operator "text LIKE pattern" calls it with the pattern first. A pattern that stays
    // the same over the rows of a statement is read once and kept with it.
    using Compiled = std::shared_ptr<const jettext::LikePattern>;
    // Aux slot 0 belongs to argument 0, the pattern. It holds a heap-allocated shared_ptr to the
    // compiled pattern.
    const auto* kept = static_cast<const Compiled*>(sqlite3_get_auxdata(ctx, 0));
    if (kept) {
        sqlite3_result_int(ctx, jettext::Like(TextArg(argv[1]), **kept) ? 1 : 0);
        return;
    }
    // The local shared_ptr keeps the pattern alive even if SQLite destroys its own copy at once,
    // so the match below stays valid either way.
    const Compiled pattern = jettext::CompileLike(TextArg(argv[0]));
    // SQLite drops it again when the pattern is no constant of the statement.
    sqlite3_set_auxdata(ctx, 0, new Compiled(pattern), [](void* p) { delete static_cast<Compiled*>(p); });
    sqlite3_result_int(ctx, jettext::Like(TextArg(argv[1]), *pattern) ? 1 : 0);
}

// round takes one or two arguments, and the digit count defaults to 0. round(2.5) is a tie and
// goes to the even 2, while round(3.5) gives 4.
void RoundFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // sqlite3_value_int truncates the digit count to an int.
    const int n = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    sqlite3_result_double(ctx, Round(sqlite3_value_double(argv[0]), n));
}

// "+" as Jet computes it: two texts are joined, anything with Null is Null, all else is added as SQLite adds.
void AddFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int a = sqlite3_value_type(argv[0]);
    const int b = sqlite3_value_type(argv[1]);
    if (a == SQLITE_NULL || b == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Only two texts are joined. A text with a number takes the numeric path: '3' + 4 gives
    // integer 7, and 'abc' + 4 gives 4.0 because non-numeric text reads as 0.0.
    if (a == SQLITE_TEXT && b == SQLITE_TEXT) {
        ResultText(ctx, std::string(TextArg(argv[0])) + std::string(TextArg(argv[1])));
        return;
    }
    const int x = sqlite3_value_numeric_type(argv[0]);
    const int y = sqlite3_value_numeric_type(argv[1]);
    if (x == SQLITE_INTEGER && y == SQLITE_INTEGER) {
        sqlite3_int64 sum = 0;
        // If the integer sum overflows, it falls through to doubles: 9223372036854775807 + 1 gives
        // about 9.223372036854776e18.
        if (!__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &sum)) {
            sqlite3_result_int64(ctx, sum);
            return;
        }
    }
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

// Registered as non-deterministic, so SQLite does not treat its value as fixed the way it may for
// deterministic functions with constant arguments.
void NowFn(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, Now());
}

// The whole part of an OLE date is the day, so the floor is today at midnight.
void DateFn(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, std::floor(Now()));
}

// The fraction is the time of day: 0.75 is 18:00.
void TimeFn(sqlite3_context* ctx, int, sqlite3_value**)
{
    const double n = Now();
    sqlite3_result_double(ctx, n - std::floor(n));
}

// A non-Null first argument passes through with its own type. With one argument, Null becomes
// empty text.
void NzFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// Val: the number at the start of a text, blanks ignored, "." as the decimal point; 0 when none.
void ValFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Trace "  12 34.5e3x": blanks are skipped, "1234.5e3" is gathered, 'x' stops the loop, and
    // the result is 1234500. A second point ("1.2.3" gives 1.2) or an 'e' before any digit ends
    // the scan.
    const std::string_view t = TextArg(argv[0]);
    std::string digits;
    bool seenDigit = false, seenPoint = false, seenExp = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ' ' || c == '\t')
            continue;
        // A sign is kept only at the start or right after the exponent mark, so "--5" stops after
        // the first '-' and yields 0.
        if ((c == '-' || c == '+') && (digits.empty() || digits.back() == 'e')) {
            digits += c;
        } else if (c >= '0' && c <= '9') {
            digits += c;
            seenDigit = true;
        } else if (c == '.' && !seenPoint && !seenExp) {
            digits += c;
            seenPoint = true;
        } else if ((c == 'e' || c == 'E') && seenDigit && !seenExp) {
            digits += 'e';
            seenExp = true;
        } else {
            break;
        }
    }
    // A dangling exponent mark or sign is trimmed: "12e-" becomes "12".
    while (!digits.empty() && (digits.back() == 'e' || digits.back() == '-' || digits.back() == '+'))
        digits.pop_back();
    double v = 0;
    // Text with no digit, such as "." or "-", gives 0.
    if (seenDigit) {
        char* end = nullptr;
        v = std::strtod(digits.c_str(), &end);  // digits holds only C-locale characters
    }
    sqlite3_result_double(ctx, v);
}

// On Null it sets the Null result itself and returns false, so the caller simply returns. Text
// converts through sqlite3_value_double, so non-numeric text gives 0.0.
bool NumberArg(sqlite3_context* ctx, sqlite3_value* v, double& out)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return false;
    }
    out = sqlite3_value_double(v);
    return true;
}

void ResultNumber(sqlite3_context* ctx, double d)
{
    // Whole values come back as integers, so int(3.7) is 3, not 3.0. The ±9.2e18 bound keeps the
    // cast inside the int64 range, and NaN fails every comparison and stays a double.
    if (d >= -9.2e18 && d <= 9.2e18 && d == std::floor(d))
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Int floors toward minus infinity (Int(-2.5) is -3), while Fix truncates (Fix(-2.5) is -2).
void IntFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d;
    if (NumberArg(ctx, argv[0], d))
        ResultNumber(ctx, std::floor(d));
}

void FixFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d;
    if (NumberArg(ctx, argv[0], d))
        ResultNumber(ctx, std::trunc(d));
}

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
void CLngFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d;
    if (NumberArg(ctx, argv[0], d))
        ResultNumber(ctx, RoundToEven(d));
}

void CDblFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d;
    if (NumberArg(ctx, argv[0], d))
        sqlite3_result_double(ctx, d);
}

void CStrFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // %.15g gives 0.1 as "0.1" and 1e20 as "1e+20". Integers take the text path, so 42 becomes
    // "42".
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", sqlite3_value_double(argv[0]));
        sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
        return;
    }
    ResultText(ctx, std::string(TextArg(argv[0])));
}

void SgnFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d;
    if (NumberArg(ctx, argv[0], d))
        sqlite3_result_int(ctx, d > 0 ? 1 : (d < 0 ? -1 : 0));
}

void IsNullFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // -1 is True as Jet counts it.
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? -1 : 0);
}

// Character positions in UTF-8 text.
std::size_t Advance(std::string_view s, std::size_t pos, long long count)
{
    // This steps over whole UTF-8 characters by skipping continuation bytes (10xxxxxx). In "éa", é
    // takes two bytes, so Advance(s, 0, 1) is 2. A count of zero or less leaves pos unchanged, and
    // it never passes the end.
    while (count > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            ++pos;
        --count;
    }
    return pos;
}

std::size_t CharCount(std::string_view s)
{
    // Only lead bytes are counted, so each UTF-8 character counts once.
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

void LenFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(jettext::Utf16Length(TextArg(argv[0]))));
}

void LeftFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = TextArg(argv[0]);
    // A count of zero or less, or a Null count (read as 0), gives empty text. A count past the end
    // gives the whole text.
    ResultText(ctx, std::string(s.substr(0, Advance(s, 0, sqlite3_value_int64(argv[1])))));
}

void RightFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = TextArg(argv[0]);
    const long long n = sqlite3_value_int64(argv[1]);
    const long long total = static_cast<long long>(CharCount(s));
    // It skips total − n characters: "abcde" with n = 2 skips 3 and gives "de". If n ≥ total the
    // whole text is returned. A negative n skips past the end and gives empty text.
    const std::size_t from = Advance(s, 0, n >= total ? 0 : total - n);
    ResultText(ctx, std::string(s.substr(from)));
}

void MidFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = TextArg(argv[0]);
    const long long start = sqlite3_value_int64(argv[1]);
    // A start below 1 raises an SQL error, which ends the statement.
    if (start < 1) {
        sqlite3_result_error(ctx, "Invalid procedure call or argument (Mid).", -1);
        return;
    }
    // The start is 1-based, and the length is counted from there: Mid("abcdef", 2, 3) gives from =
    // 1, to = 4, and so "bcd". A start past the end, or a length of zero or less, gives empty
    // text. A missing or Null length means the rest of the text.
    const std::size_t from = Advance(s, 0, start - 1);
    std::size_t to = s.size();
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL)
        to = Advance(s, from, sqlite3_value_int64(argv[2]));
    ResultText(ctx, std::string(s.substr(from, to - from)));
}

void UCaseFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, jettext::ToUpper(TextArg(argv[0])));
}

void LCaseFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, jettext::ToLower(TextArg(argv[0])));
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

void Add(sqlite3* db, const char* name, int nArg, Fn fn, bool deterministic = true)
{
    // SQLITE_DETERMINISTIC lets SQLite treat a call with constant arguments as fixed, which is why
    // the clock functions pass false.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, name, nArg, flags, nullptr, fn, nullptr, nullptr, nullptr);
}

}  // namespace

double RoundToEven(double value)
{
    const double f = std::floor(value);
    const double diff = value - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    // An exact half goes to the even one of floor and floor + 1: -2.5 has floor -3, which is odd,
    // so the result is -2.
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

double Round(double value, int decimals)
{
    // On the value's decimal digits: 2.675 (267.49999999999997 × 100 in binary) is a tie, and 5000000.01 stays
    // as it is; ties go to the even digit as in Jet.
    return AfxRoundDecimal(value, decimals, AfxTie::ToEven);
}

double Now()
{
    // std::time has whole-second resolution, so Now carries no fraction of a second.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    double d = 0;
    jetsql::OleDateFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, d);
    return d;
}

void Register(sqlite3* db)
{
    // Functions and collations belong to one connection, so each connection needs this call. The
    // NOCASE registered here and the like(pattern, text) function, which SQLite's LIKE operator
    // calls, take the place of SQLite's own for this connection. Names added twice with different
    // argument counts become separate overloads.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, Collate, nullptr);
    Add(db, "like", 2, LikeFn);
    Add(db, "round", 1, RoundFn);
    Add(db, "round", 2, RoundFn);
    Add(db, "jet_add", 2, AddFn);
    Add(db, "jet_now", 0, NowFn, false);
    Add(db, "jet_date", 0, DateFn, false);
    Add(db, "jet_time", 0, TimeFn, false);
    Add(db, "nz", 1, NzFn);
    Add(db, "nz", 2, NzFn);
    Add(db, "val", 1, ValFn);
    Add(db, "int", 1, IntFn);
    Add(db, "fix", 1, FixFn);
    Add(db, "clng", 1, CLngFn);
    Add(db, "cint", 1, CLngFn);
    Add(db, "cdbl", 1, CDblFn);
    Add(db, "csng", 1, CDblFn);
    Add(db, "cstr", 1, CStrFn);
    Add(db, "sgn", 1, SgnFn);
    Add(db, "isnull", 1, IsNullFn);
    Add(db, "len", 1, LenFn);
    Add(db, "left", 2, LeftFn);
    Add(db, "right", 2, RightFn);
    Add(db, "mid", 2, MidFn);
    Add(db, "mid", 3, MidFn);
    Add(db, "ucase", 1, UCaseFn);
    Add(db, "lcase", 1, LCaseFn);
}

}  // namespace jetfunc
