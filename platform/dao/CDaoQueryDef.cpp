// Query definitions with parameters: the PARAMETERS clause is read once, every reference to a parameter in the
// statement becomes a placeholder that survives the Jet translation, and the values are bound when it runs.
#include "dao/CDaoQueryDef.h"

#include <cctype>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"
#include "dao/JetSql.h"

IMPLEMENT_DYNAMIC(CDaoQueryDef, CObject)

namespace {

using dao_detail::Throw;

// Bytes of 0x80 and above count as name characters, so a multi-byte UTF-8 letter stays inside the
// name it belongs to.
bool IsNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// WithPlaceholders later looks for exactly this shape: "__tvp", at least one digit, then "__". For
// example, index 3 gives "__tvp3__".
std::string Token(std::size_t index)
{
    return "__tvp" + std::to_string(index) + "__";
}

// The DAO type of a declared parameter type; -1 when the word names no type.
int DeclaredType(const std::string& word)
{
    // Lookup is by the lower-case word, so "IEEEDouble" and "ieeedouble" both match; "value" maps
    // to 0, which BindValue reads as "type taken from the variant".
    static const struct
    {
        const char* name;
        int type;
    } kTypes[] = {
        {"bit", dbBoolean},       {"yesno", dbBoolean}, {"boolean", dbBoolean},   {"logical", dbBoolean},
        {"byte", dbByte},         {"short", dbInteger}, {"smallint", dbInteger},  {"long", dbLong},
        {"integer", dbLong},      {"int", dbLong},      {"currency", dbCurrency}, {"money", dbCurrency},
        {"ieeesingle", dbSingle}, {"single", dbSingle}, {"real", dbSingle},       {"ieeedouble", dbDouble},
        {"double", dbDouble},     {"float", dbDouble},  {"number", dbDouble},     {"numeric", dbDouble},
        {"datetime", dbDate},     {"date", dbDate},     {"time", dbDate},         {"text", dbText},
        {"char", dbText},         {"varchar", dbText},  {"string", dbText},       {"alphanumeric", dbText},
        {"memo", dbMemo},         {"longtext", dbMemo}, {"longchar", dbMemo},     {"value", 0},
    };
    const std::string lower = dao_detail::LowerAscii(word);
    for (const auto& t : kTypes)
        if (lower == t.name)
            return t.type;
    return -1;
}

[[noreturn]] void SyntaxError(const std::string& what)
{
    // Every PARAMETERS problem is reported with the syntax error code and a German text naming
    // what went wrong.
    dao_detail::ThrowText(dao_detail::kErrSyntax, CString::FromUtf8("Syntaxfehler in der PARAMETERS-Klausel: " + what));
}

std::string Utf8(const VARIANT& v)
{
    // A null BSTR reads as empty text; the length comes from SysStringLen, so embedded zero
    // characters are kept.
    return AfxUtf16ToUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0));
}

// Binds a value as the declared type, as a write into a column of that type would store it.
void BindValue(sqlite3_stmt* st, int idx, int type, const COleVariant& v)
{
    // Empty and Null bind SQL NULL whatever type the parameter was declared with.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        sqlite3_bind_null(st, idx);
        return;
    }
    VARIANT x;
    // Converts v into x; overflow and any other failed conversion throw different DAO errors. Only
    // the text case leaves something in x that needs clearing.
    auto change = [&](VARTYPE vt) {
        VariantInit(&x);
        const HRESULT hr = VariantChangeType(&x, &v, 0, vt);
        if (hr == DISP_E_OVERFLOW)
            Throw(dao_detail::kErrNumericOverflow);
        if (FAILED(hr))
            Throw(dao_detail::kErrConversion);
    };
    // For example, VT_I2 is bound as Long and VT_R4 as Double, because every variant type not
    // listed falls to the default.
    if (type == 0) {
        // Declared as Value: bound as it comes.
        switch (v.vt) {
        case VT_BSTR:
            type = dbText;
            break;
        case VT_BOOL:
            type = dbBoolean;
            break;
        case VT_I2:
        case VT_I4:
        case VT_UI1:
            type = dbLong;
            break;
        case VT_DATE:
            type = dbDate;
            break;
        case VT_CY:
            type = dbCurrency;
            break;
        default:
            type = dbDouble;
            break;
        }
    }
    switch (type) {
    case dbBoolean:
        change(VT_BOOL);
        // True is stored as -1 and False as 0.
        sqlite3_bind_int(st, idx, x.boolVal ? -1 : 0);
        return;
    case dbByte:
    case dbInteger:
    case dbLong: {
        change(VT_I4);
        const long n = x.lVal;
        // Conversion to a 4-byte integer checks only the Long range, so Byte and Integer are
        // checked here. For example, 300 declared as Byte throws overflow.
        if ((type == dbByte && (n < 0 || n > 255)) || (type == dbInteger && (n < -32768 || n > 32767)))
            Throw(dao_detail::kErrNumericOverflow);
        sqlite3_bind_int64(st, idx, n);
        return;
    }
    case dbSingle:
        change(VT_R8);
        // Passing through float keeps only single precision: 0.1 is bound as 0.100000001490116…
        sqlite3_bind_double(st, idx, static_cast<double>(static_cast<float>(x.dblVal)));
        return;
    case dbCurrency:
        if (v.vt == VT_CY) {
            // A VT_CY holds ten-thousandths in an int64, so 12345 is bound as 1.2345 without
            // rounding.
            sqlite3_bind_double(st, idx, static_cast<double>(v.cyVal.int64) / 10000.0);
        } else {
            change(VT_R8);
            // Other values are rounded to four decimals: 2.71828 becomes 27182.8, rounds to 27183,
            // and is bound as 2.7183.
            sqlite3_bind_double(st, idx, std::round(x.dblVal * 10000.0) / 10000.0);
        }
        return;
    case dbDate:
        change(VT_DATE);
        // The date is bound as its OLE day number, a double.
        sqlite3_bind_double(st, idx, x.date);
        return;
    case dbText:
    case dbMemo: {
        std::string s;
        if (v.vt == VT_BSTR) {
            s = Utf8(v);
        } else {
            // x owns the BSTR made by the conversion, so it is cleared once the UTF-8 copy exists.
            change(VT_BSTR);
            s = Utf8(x);
            VariantClear(&x);
        }
        // SQLITE_TRANSIENT makes the engine copy the text, because s is gone once this function
        // returns.
        sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        change(VT_R8);
        // Covers dbDouble and any declared type not handled above.
        sqlite3_bind_double(st, idx, x.dblVal);
        return;
    }
}

} // namespace

CDaoQueryDef::CDaoQueryDef(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CDaoQueryDef::~CDaoQueryDef() = default;

void CDaoQueryDef::Create(LPCTSTR lpszName, LPCTSTR lpszSQL)
{
    // Needs an open database; a named definition is refused, so every definition is temporary.
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    if (lpszName && *lpszName)
        Throw(dao_detail::kErrNotSupported);
    // Set before SetSQL, because SetSQL throws on a definition that is not open.
    m_bOpen = true;
    SetSQL(lpszSQL ? lpszSQL : u"");
}

void CDaoQueryDef::Close()
{
    // Drops this object's parameters and text; the parsed entry kept per thread for the same SQL
    // stays in its cache.
    m_bOpen = false;
    m_params.clear();
    m_body.clear();
    m_text.reset();
    m_strSQL.Empty();
}

void CDaoQueryDef::SetSQL(LPCTSTR lpszSQL)
{
    if (!m_bOpen)
        Throw(dao_detail::kErrObjectInvalid);
    m_strSQL = lpszSQL ? lpszSQL : u"";
    // Rebuilds m_params, so values set for an earlier text are dropped; a bad PARAMETERS clause
    // throws from here.
    Parse();
}

namespace {

// What the reading of a statement's text gives, kept per thread by the text: the hot statements of the data
// layers are the same few texts run again and again with other values.
using ParsedText = CDaoQueryDef::ParsedText;

// When this many texts are kept, the whole map is emptied before the next entry goes in, rather
// than one entry being evicted.
constexpr std::size_t kParsedTextsKept = 512;

std::unordered_map<std::u16string, std::shared_ptr<ParsedText>>& ParsedTexts()
{
    // Kept per thread, so lookups and inserts need no lock, and each thread parses a text once for
    // itself.
    thread_local std::unordered_map<std::u16string, std::shared_ptr<ParsedText>> texts;
    return texts;
}

// The translated text with each parameter's token made a placeholder (":tvp0", ...); the text of a statement without
// parameters as it is.
std::string WithPlaceholders(const std::string& sql, std::size_t count)
{
    if (count == 0)
        return sql;
    // The rewrite depends on the translated text alone: kept per thread like the reading of the text.
    thread_local std::unordered_map<std::string, std::string> rewritten;
    if (const auto known = rewritten.find(sql); known != rewritten.end())
        return known->second;
    if (rewritten.size() >= kParsedTextsKept)
        rewritten.clear();
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size();) {
        // A doubled quote inside a literal is stepped over in pairs, so 'it''s __tvp0__' is copied
        // whole and the token inside it is not replaced.
        if (sql[i] == '\'') { // a literal of the translated text is copied as it is
            std::size_t j = i + 1;
            while (j < sql.size() && !(sql[j] == '\'' && (j + 1 >= sql.size() || sql[j + 1] != '\'')))
                j += sql[j] == '\'' ? 2 : 1;
            j = std::min(j + 1, sql.size());
            out.append(sql, i, j - i);
            i = j;
            continue;
        }
        // The translated text may write the token as a quoted identifier; then both quotes are
        // dropped too. For example, "__tvp3__" becomes :tvp3.
        const bool quoted = sql[i] == '"' && sql.compare(i + 1, 5, "__tvp") == 0;
        const std::size_t at = quoted ? i + 1 : i;
        if (sql.compare(at, 5, "__tvp") == 0) {
            std::size_t j = at + 5;
            while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
                ++j;
            // A run with no digits or without the closing "__" is not a token; it is copied one
            // character at a time.
            if (j > at + 5 && sql.compare(j, 2, "__") == 0) {
                out += ":tvp" + sql.substr(at + 5, j - at - 5);
                i = j + 2 + (quoted && j + 2 < sql.size() && sql[j + 2] == '"' ? 1 : 0);
                continue;
            }
        }
        out += sql[i++];
    }
    rewritten.emplace(sql, out);
    return out;
}

} // namespace

// The full UTF-16 text is the cache key. A hit copies the names and types, with no values set, and
// the body, so nothing is parsed again.
void CDaoQueryDef::Parse()
{
    auto& texts = ParsedTexts();
    m_text.reset();
    if (const auto known = texts.find(m_strSQL.str()); known != texts.end()) {
        m_params.clear();
        for (const auto& [name, type] : known->second->params) {
            Param p;
            p.name = name;
            p.type = type;
            m_params.push_back(p);
        }
        m_body = known->second->body;
        // The entry is shared with every definition on this thread that uses the same text, so
        // what Execute records in its run serves all of them.
        m_text = known->second;
        return;
    }
    m_params.clear();
    const std::string sql = m_strSQL.ToUtf8();
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
    };
    // A bracketed name may hold spaces and runs to the next ']'. The type word is read with the
    // same helper.
    auto readName = [&]() -> std::string {
        skipSpace();
        if (i < sql.size() && sql[i] == '[') {
            const std::size_t close = sql.find(']', i + 1);
            if (close == std::string::npos)
                SyntaxError("']' fehlt");
            std::string name = sql.substr(i + 1, close - i - 1);
            i = close + 1;
            return name;
        }
        const std::size_t start = i;
        while (i < sql.size() && IsNameChar(static_cast<unsigned char>(sql[i])))
            ++i;
        return sql.substr(start, i - start);
    };
    skipSpace();
    std::size_t bodyStart = i;
    // The keyword needs whitespace after it; "PARAMETERSx" is left as part of the statement.
    if (dao_detail::LowerAscii(sql.substr(i, 10)) == "parameters" && i + 10 < sql.size() &&
        std::isspace(static_cast<unsigned char>(sql[i + 10]))) {
        i += 10;
        for (;;) {
            Param p;
            const std::string name = readName();
            if (name.empty())
                SyntaxError("Parametername fehlt");
            const std::string typeWord = readName();
            const int type = DeclaredType(typeWord);
            if (type < 0)
                SyntaxError("unbekannter Typ '" + typeWord + "'");
            skipSpace();
            // For example, "Text(255)": the size is skipped up to ')' and never checked against
            // values.
            if (i < sql.size() && sql[i] == '(') { // a text size: accepted, not enforced on parameters
                const std::size_t close = sql.find(')', i);
                if (close == std::string::npos)
                    SyntaxError("')' fehlt");
                i = close + 1;
                skipSpace();
            }
            // Names are compared as the engine compares names, so "pQty" and "PQTY" count as
            // duplicates.
            for (const Param& other : m_params)
                if (dao_detail::NamesEqual(other.name.ToUtf8(), name))
                    SyntaxError("Parameter '" + name + "' doppelt");
            p.name = CString::FromUtf8(name);
            p.type = type;
            m_params.push_back(p);
            // For example, "PARAMETERS a Long, b Text(10); UPDATE …" gives two parameters, and the
            // body starts after the ';'. Anything other than ',' or ';' after a declaration is an
            // error.
            if (i < sql.size() && sql[i] == ',') {
                ++i;
                continue;
            }
            if (i < sql.size() && sql[i] == ';') {
                ++i;
                break;
            }
            SyntaxError("';' fehlt");
        }
        bodyStart = i;
    }
    // Each reference to a parameter, bracketed or bare, becomes its token; literals and qualified names
    // ("t.pQty") are left alone.
    m_body.clear();
    auto paramOf = [&](const std::string& name) -> int {
        for (std::size_t k = 0; k < m_params.size(); ++k)
            if (dao_detail::NamesEqual(m_params[k].name.ToUtf8(), name))
                return static_cast<int>(k);
        return -1;
    };
    for (i = bodyStart; i < sql.size();) {
        const char c = sql[i];
        // Single-quoted and double-quoted runs are copied verbatim, with a doubled quote kept
        // inside, so a parameter name in a literal is never replaced.
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, sql.size());
            m_body.append(sql, i, j - i);
            i = j;
        } else if (c == '[') {
            const std::size_t close = sql.find(']', i + 1);
            const std::size_t end = close == std::string::npos ? sql.size() : close + 1;
            // A name with a '.' right before or after it is a qualified part, as in [t].[pQty],
            // and is kept as written.
            const bool qualified = (i > bodyStart && sql[i - 1] == '.') || (end < sql.size() && sql[end] == '.');
            // An unclosed bracket copies the rest of the text unchanged.
            const int k = qualified || close == std::string::npos ? -1 : paramOf(sql.substr(i + 1, close - i - 1));
            m_body += k >= 0 ? Token(static_cast<std::size_t>(k)) : sql.substr(i, end - i);
            i = end;
        } else if (IsNameChar(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < sql.size() && IsNameChar(static_cast<unsigned char>(sql[j])))
                ++j;
            const bool qualified = (i > bodyStart && sql[i - 1] == '.') || (j < sql.size() && sql[j] == '.');
            const int k = qualified ? -1 : paramOf(sql.substr(i, j - i));
            m_body += k >= 0 ? Token(static_cast<std::size_t>(k)) : sql.substr(i, j - i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < sql.size() && (IsNameChar(static_cast<unsigned char>(sql[j])) || sql[j] == '.'))
                ++j;
            m_body.append(sql, i, j - i);
            i = j;
        } else {
            m_body += c;
            ++i;
        }
    }
    if (texts.size() >= kParsedTextsKept)
        texts.clear();
    auto parsed = std::make_shared<ParsedText>();
    for (const Param& p : m_params)
        parsed->params.emplace_back(p.name, p.type);
    parsed->body = m_body;
    // Keyed by the original text, so the next Parse of the same SQL on this thread takes the
    // cached branch.
    texts.emplace(m_strSQL.str(), parsed);
    m_text = std::move(parsed);
}

// A null name is treated as empty. An unknown name throws item-not-found and carries the name.
int CDaoQueryDef::ParamIndex(LPCTSTR lpszName) const
{
    const std::string name = CString(lpszName ? lpszName : u"").ToUtf8();
    for (std::size_t k = 0; k < m_params.size(); ++k)
        if (dao_detail::NamesEqual(m_params[k].name.ToUtf8(), name))
            return static_cast<int>(k);
    Throw(dao_detail::kErrItemNotFound, name);
}

CString CDaoQueryDef::GetParamName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_params.size()))
        Throw(dao_detail::kErrItemNotFound);
    return m_params[static_cast<std::size_t>(nIndex)].name;
}

void CDaoQueryDef::SetParamValue(LPCTSTR lpszName, const COleVariant& varValue)
{
    SetParamValue(ParamIndex(lpszName), varValue);
}

// The value is stored as given; conversion and range errors come only when it is bound, at Execute
// or when a recordset opens.
void CDaoQueryDef::SetParamValue(int nIndex, const COleVariant& varValue)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_params.size()))
        Throw(dao_detail::kErrItemNotFound);
    Param& p = m_params[static_cast<std::size_t>(nIndex)];
    p.value = varValue;
    p.set = true;
}

COleVariant CDaoQueryDef::GetParamValue(LPCTSTR lpszName) const
{
    return GetParamValue(ParamIndex(lpszName));
}

COleVariant CDaoQueryDef::GetParamValue(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_params.size()))
        Throw(dao_detail::kErrItemNotFound);
    return m_params[static_cast<std::size_t>(nIndex)].value;
}

// The message states how many parameters have no value yet. For example, two unset parameters give
// "Erwartet: 2."
void CDaoQueryDef::CheckReady() const
{
    if (!m_bOpen)
        Throw(dao_detail::kErrObjectInvalid);
    long missing = 0;
    for (const Param& p : m_params)
        missing += p.set ? 0 : 1;
    if (missing)
        dao_detail::ThrowText(dao_detail::kErrTooFewParameters,
                              CString::FromUtf8("Zu wenige Parameter. Erwartet: " + std::to_string(missing) + "."));
}

// The values are copied into the binder now, so a SetParamValue after Prepare does not reach a
// recordset already opened with it.
CDaoQueryDef::Bound CDaoQueryDef::Prepare() const
{
    CheckReady();
    Bound b;
    b.jetSql = m_body;
    const std::size_t count = m_params.size();
    b.rewrite = [count](const std::string& sql) { return WithPlaceholders(sql, count); };
    std::vector<std::pair<int, COleVariant>> values;
    for (const Param& p : m_params)
        values.emplace_back(p.type, p.value);
    b.bind = [values](sqlite3_stmt* st) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Parameters are found by name in the final statement; an index of 0 means the
            // placeholder is not in it, and that value is skipped.
            const int idx = sqlite3_bind_parameter_index(st, (":tvp" + std::to_string(k)).c_str());
            if (idx > 0)
                BindValue(st, idx, values[k].first, values[k].second);
        }
    };
    return b;
}

// The options argument is ignored.
void CDaoQueryDef::Execute(int)
{
    CheckReady();
    dao_detail::Connection& c = m_pDatabase->RequireConnection();
    // The same text run before on this connection, with its translations as they were then: the statement and the
    // places of the values as worked out then.
    if (m_text && c.Serial() != 0 && m_text->run.connection == c.Serial() &&
        m_text->run.translations == c.TranslationEpoch() &&
        m_text->run.places.size() == m_params.size()) {
        // Fast path: same connection serial, same translation epoch and one place per parameter,
        // so Translate, the kind check and the place lookup are all skipped.
        const ParsedText::Run& run = m_text->run;
        m_lRecordsAffected = 0;
        dao_detail::StmtLease st(c, run.sql);
        for (std::size_t k = 0; k < m_params.size(); ++k)
            if (run.places[k] > 0)
                BindValue(st, run.places[k], m_params[k].type, m_params[k].value);
        // Run returns the count of changed rows, kept as the records affected.
        m_lRecordsAffected = static_cast<long>(c.Run(st, run.sql));
        return;
    }
    // Only INSERT, UPDATE and DELETE get past the checks below; a SELECT has its own error.
    const jetsql::Translation& tr = c.Translate(m_body);
    if (tr.kind == jetsql::Kind::Select)
        Throw(dao_detail::kErrSelectInExecute);
    if (tr.kind != jetsql::Kind::Insert && tr.kind != jetsql::Kind::Update && tr.kind != jetsql::Kind::Delete)
        Throw(dao_detail::kErrInvalidOperation);
    // A statement run for many rows with other values: the text with its placeholders and the places of the
    // values are worked out once per translated text, the values bound straight from the parameters.
    if (m_run.translated != tr.sql || m_run.sql.empty()) {
        std::string translated = tr.sql;
        m_run.sql = WithPlaceholders(translated, m_params.size());
        m_run.translated = std::move(translated);
        m_run.places.clear();
    }
    // The epoch is read after Translate, so the one recorded matches the translation that produced
    // m_run.
    const std::uint64_t translations = c.TranslationEpoch();
    m_lRecordsAffected = 0;
    dao_detail::StmtLease st(c, m_run.sql);
    // Places are looked up again only when their count differs from the parameter count, which
    // happens after a new translated text cleared them.
    if (m_run.places.size() != m_params.size()) {
        m_run.places.clear();
        for (std::size_t k = 0; k < m_params.size(); ++k)
            m_run.places.push_back(sqlite3_bind_parameter_index(st, (":tvp" + std::to_string(k)).c_str()));
    }
    // Stored on the shared per-text entry so the next Execute of this text on this connection
    // takes the fast path above.
    if (m_text) {
        m_text->run.connection = c.Serial();
        m_text->run.translations = translations;
        m_text->run.sql = m_run.sql;
        m_text->run.places = m_run.places;
    }
    for (std::size_t k = 0; k < m_params.size(); ++k)
        if (m_run.places[k] > 0)
            BindValue(st, m_run.places[k], m_params[k].type, m_params[k].value);
    m_lRecordsAffected = static_cast<long>(c.Run(st, m_run.sql));
}
