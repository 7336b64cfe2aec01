// Lexer of the VDI 3805 function language.
#include "material/vdi/VdiLexer.h"
#include <charconv>
#include <string>

namespace {

// Pairs a keyword's spelling with its token number; the spelling is compared with a word already
// upper-cased, so it must itself be upper case.
struct Keyword
{
    const char* pszText;
    int nId;
};

// A word must equal an entry exactly and in full length, so the order here does not matter: LOG
// never matches the start of LOG10. ELSEIF is one word, while "ELSE IF" lexes as two keywords.
constexpr Keyword kKeywords[] = {
    {"INTEGER", TK_INTEGER},
    {"REAL", TK_REAL},
    {"DOUBLE", TK_DOUBLE},
    {"PRECISION", TK_PRECISION},
    {"LOGICAL", TK_LOGICAL},
    {"CHARACTER", TK_CHARACTER},
    {"IF", TK_IF},
    {"THEN", TK_THEN},
    {"ELSE", TK_ELSE},
    {"ELSEIF", TK_ELSEIF},
    {"ENDIF", TK_ENDIF},
    {"DO", TK_DO},
    {"WHILE", TK_WHILE},
    {"ENDDO", TK_ENDDO},
    {"END", TK_END},
    {"FUNCTION", TK_FUNCTION},
    {"VDICWERT", TK_VDICWERT},
    {"VDIIWERT", TK_VDIIWERT},
    {"VDIRWERT", TK_VDIRWERT},
    {"VDIINDEX", TK_VDIINDEX},
    {"VDIAKTUELL", TK_VDIAKTUELL},
    {"VDIFOLGE", TK_VDIFOLGE},
    {"VDIVORHER", TK_VDIVORHER},
    {"VDIERSTER", TK_VDIERSTER},
    {"VDILETZTER", TK_VDILETZTER},
    {"VDISTRING", TK_VDISTRING},
    {"VDICSTRING", TK_VDICSTRING},
    {"VDIISTRING", TK_VDIISTRING},
    {"VDIRSTRING", TK_VDIRSTRING},
    {"ZAN_DEBUG", TK_ZAN_DEBUG},
    {"MIN", TK_MIN},
    {"MAX", TK_MAX},
    {"PI", TK_PI},
    {"SIN", TK_SIN},
    {"COS", TK_COS},
    {"TAN", TK_TAN},
    {"SQRT", TK_SQRT},
    {"LOG10", TK_LOG10},
    {"LOG", TK_LOG},
};

// Tried in order, each compared case-insensitively with the text at the dot; every entry ends in
// its own dot, so ".NOT.X" gives TK_NOT and then the identifier.
constexpr Keyword kDotted[] = {
    {".AND.", TK_AND}, {".OR.", TK_OR},     {".EQV.", TK_EQV},     {".NEQV.", TK_NEQV},
    {".NOT.", TK_NOT}, {".TRUE.", TK_TRUE}, {".FALSE.", TK_FALSE},
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
char16_t Upper(char16_t c)
{
    // Folds ASCII letters only; a letter such as 0xE4 stays as it is, so non-ASCII letters in
    // identifiers keep their case.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool EqualsAscii(const std::u16string& s, const char* psz)
{
    // Compares code units exactly, with no case folding, and ends true only when both lengths
    // match, so "LOG" does not equal "LOG10".
    std::size_t i = 0;
    for (; psz[i]; ++i)
        if (i >= s.size() || s[i] != char16_t(psz[i]))
            return false;
    return i == s.size();
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? char(c) : '?';
    return out;
}

} // namespace

bool VdiIsLetter(char16_t c)
{
    // ASCII letters plus the Latin range 0xC0 to 0x24F, without the multiplication and division
    // signs 0xD7 and 0xF7.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

CVdiLexer::CVdiLexer(std::u16string text, bool bSkipLineNumbers)
    : m_text(std::move(text)), m_bSkipLineNumbers(bSkipLineNumbers)
{
    // m_lineStarts holds the offset of each line's first character. CR LF counts as one break, and
    // a lone CR or LF also ends a line, so "a\r\nb" gives {0, 3}.
    m_lineStarts.push_back(0);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        // Steps over the CR of a CR LF pair, so that the LF pushes the start of the next line.
        if (m_text[i] == u'\r' && i + 1 < m_text.size() && m_text[i + 1] == u'\n')
            ++i;
        if (m_text[i] == u'\r' || m_text[i] == u'\n')
            m_lineStarts.push_back(i + 1);
    }
}

std::u16string CVdiLexer::LineText(int nLine) const
{
    // Lines are 1-based; a number past the last line gives an empty text. A trailing break yields
    // one more, empty, line.
    if (nLine < 1 || std::size_t(nLine) > m_lineStarts.size())
        return {};
    std::size_t b = m_lineStarts[nLine - 1], e = b;
    while (e < m_text.size() && m_text[e] != u'\r' && m_text[e] != u'\n')
        ++e;
    return m_text.substr(b, e - b);
}

char16_t CVdiLexer::FirstNonBlank() const
{
    // Scans from the start of the text, not from the read position, and counts a line break as
    // non-blank.
    for (char16_t c : m_text)
        if (c != u' ' && c != u'\t')
            return c;
    return 0;
}

void CVdiLexer::SkipBlanks()
{
    while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t'))
        ++m_pos;
}

void CVdiLexer::SkipLineNumber()
{
    std::size_t p = m_pos;
    while (p < m_text.size() && IsDigit(m_text[p]))
        ++p;
    // The digits are skipped only when ';' follows them at once: "12;X" skips to X, but "12 ;X" is
    // left alone, and its digits then lex as an integer, with ';' starting a comment.
    if (p > m_pos && p < m_text.size() && m_text[p] == u';')
        m_pos = p + 1;
}

CVdiToken CVdiLexer::Next()
{
    SkipBlanks();
    // Line numbers are looked for only at the start of a line, after its leading blanks.
    if (m_bAtLineStart && m_bSkipLineNumbers) {
        SkipLineNumber();
        SkipBlanks();
    }
    m_bAtLineStart = false;
    CVdiToken tok;
    // A token carries the line it starts on; for TK_EOL that is the line the break ends.
    tok.nLine = m_nLine;
    if (m_pos >= m_text.size()) {
        tok.nId = TK_EOF;
        return tok;
    }
    const char16_t c = m_text[m_pos];
    const char16_t n = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : 0;
    auto one = [&](int id, std::size_t len) {
        tok.nId = id;
        tok.strText = m_text.substr(m_pos, len);
        m_pos += len;
        return tok;
    };
    switch (c) {
    case u'\r':
    case u'\n':
        // A run of line breaks is one token; the line count follows every break in it.
        while (m_pos < m_text.size() && (m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n')) {
            if (m_text[m_pos] == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n')
                ++m_pos;
            ++m_pos;
            ++m_nLine;
        }
        m_bAtLineStart = true;
        tok.nId = TK_EOL;
        return tok;
    // '!' and ';' start a comment that runs to the line end. The recursive call then returns the
    // TK_EOL or TK_EOF behind it, and skips no line number because m_bAtLineStart is already
    // false.
    case u'!':
    case u';':
        while (m_pos < m_text.size() && m_text[m_pos] != u'\r' && m_text[m_pos] != u'\n')
            ++m_pos;
        return Next();
    case u'\'': {
        std::size_t e = m_pos + 1;
        // A string ends at its closing quote or before any control character, tab included. An
        // unclosed string still gives TK_STRING, stopping before the line break, and a doubled
        // quote is not an escape.
        while (e < m_text.size() && m_text[e] != u'\'' && m_text[e] >= 32)
            ++e;
        tok.nId = TK_STRING;
        tok.strText = m_text.substr(m_pos + 1, e - m_pos - 1);
        m_pos = (e < m_text.size() && m_text[e] == u'\'') ? e + 1 : e;
        return tok;
    }
    case u'(':
        // "(/" opens an array initialiser and "/)" closes one; the slash checks run before "/=".
        return n == u'/' ? one(TK_INIT_OPEN, 2) : one(TK_LPAREN, 1);
    case u')':
        return one(TK_RPAREN, 1);
    case u',':
        return one(TK_COMMA, 1);
    case u':':
        return one(TK_COLON, 1);
    case u'+':
        return one(TK_PLUS, 1);
    case u'-':
        return one(TK_MINUS, 1);
    case u'*':
        return n == u'*' ? one(TK_POW, 2) : one(TK_MUL, 1);
    case u'/':
        if (n == u')')
            return one(TK_INIT_CLOSE, 2);
        return n == u'=' ? one(TK_NE, 2) : one(TK_DIV, 1);
    case u'=':
        return n == u'=' ? one(TK_EQ, 2) : one(TK_ASSIGN, 1);
    case u'>':
        return n == u'=' ? one(TK_GE, 2) : one(TK_GT, 1);
    case u'<':
        return n == u'=' ? one(TK_LE, 2) : one(TK_LT, 1);
    case u'.':
        for (const Keyword& k : kDotted) {
            std::size_t len = std::char_traits<char>::length(k.pszText);
            if (m_pos + len > m_text.size())
                continue;
            bool match = true;
            for (std::size_t i = 0; i < len && match; ++i)
                match = Upper(m_text[m_pos + i]) == char16_t(k.pszText[i]);
            if (match)
                return one(k.nId, len);
        }
        // A dot followed by a digit begins a number such as ".5"; any other unmatched dot is a
        // one-character TK_NONE.
        if (IsDigit(n))
            return Word(tok);
        return one(TK_NONE, 1);
    default:
        if (VdiIsLetter(c) || IsDigit(c) || c == u'_')
            return Word(tok);
        // Any other character becomes TK_NONE with that character as its text.
        return one(TK_NONE, 1);
    }
}

CVdiToken CVdiLexer::Word(CVdiToken tok)
{
    const std::size_t start = m_pos;
    // The first character alone decides whether the word is numeric, so "2X" is scanned as one
    // word and ends up as an identifier.
    const bool numeric = IsDigit(m_text[m_pos]) || m_text[m_pos] == u'.';
    while (m_pos < m_text.size()) {
        char16_t c = m_text[m_pos];
        char16_t n = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : 0;
        // A dot stays in the word only when a digit follows it, so "1.AND.X" lexes as 1, .AND., X.
        if (VdiIsLetter(c) || IsDigit(c) || c == u'_' || (c == u'.' && IsDigit(n))) {
            ++m_pos;
            // Within a numeric word, the sign after E is taken as well, keeping "1.5E-3" one word;
            // in "XE-1" the word stops at "XE".
            if (numeric && (c == u'E' || c == u'e') && (n == u'+' || n == u'-'))
                ++m_pos;
            continue;
        }
        break;
    }
    std::u16string word = m_text.substr(start, m_pos - start);
    for (char16_t& ch : word)
        ch = Upper(ch);
    // strText is the upper-cased word for keywords, identifiers and constants alike.
    tok.strText = word;
    for (const Keyword& k : kKeywords)
        if (EqualsAscii(word, k.pszText)) {
            tok.nId = k.nId;
            return tok;
        }
    bool allDigits = true;
    for (char16_t ch : word)
        allDigits = allDigits && IsDigit(ch);
    // The word is never empty here, so an all-digit word is a real integer text. A value above
    // INT32_MAX, or one too big even for long long, sets bBadNumber with nInt 0: "3000000000" ends
    // that way.
    if (allDigits) {
        tok.nId = TK_INTCONST;
        std::string s = Narrow(word);
        long long v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        tok.bBadNumber = ec != std::errc() || v > INT32_MAX;
        tok.nInt = int32_t(tok.bBadNumber ? 0 : v);
        return tok;
    }
    if (numeric) {
        std::string s = Narrow(word);
        double d = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // The whole word must parse. "12AB" fails and becomes an identifier, and so does a real
        // that from_chars reports out of range. The double is narrowed to float.
        if (ec == std::errc() && end == s.data() + s.size()) {
            tok.nId = TK_REALCONST;
            tok.fReal = float(d);
            return tok;
        }
    }
    // Everything else is an identifier, for example "X1", "_A" or "2X".
    tok.nId = TK_IDENT;
    return tok;
}
