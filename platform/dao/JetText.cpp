// Case folding, the case-insensitive collation and Jet-style LIKE over UTF-8 text.
#include "dao/JetText.h"

#include <array>
#include <memory>
#include <vector>

#include <QChar>
#include <QString>

namespace jettext {
namespace {

// Decodes one code point; malformed bytes are taken one by one as Latin-1 so that every input
// has a defined order.
char32_t Next(std::string_view s, std::size_t& i)
{
    // Returns the code point that starts at byte i and advances i past it. A lone lead byte, a
    // truncated sequence and a bad continuation byte each consume just one byte, so decoding
    // always makes progress.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte sets the count of continuation bytes and their leading bits. For example, 0xC3
    // 0xA9 gives n = 1 and cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    int n = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return c;
    }
    // A sequence needs its n continuation bytes at i+1 through i+n, so i + n must be less than the
    // size.
    if (i + n >= s.size()) {
        ++i;
        return c;
    }
    for (int k = 1; k <= n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += n + 1;
    return cp;
}

// Per code point: its case fold and its primary letters (base letters without accents, at most two).
struct Entry
{
    char32_t fold;
    char32_t primary[2];  // primary[1] == 0 when there is one
};

// Code points below this bound use the precomputed table. Higher ones are folded through QChar on
// every call and keep no separate primary letter.
constexpr char32_t kTableSize = 0x3000;

char32_t BaseLetter(char32_t cp)
{
    // Follow canonical decompositions down to the first character (é -> e, ǻ -> å -> a).
    for (int depth = 0; depth < 4; ++depth) {
        if (QChar::decompositionTag(cp) != QChar::Canonical)
            break;
        const QString d = QChar::decomposition(cp);
        if (d.isEmpty())
            break;
        // A decomposition can begin with a character outside the BMP, stored as a surrogate pair
        // that has to be joined into one code point.
        const char32_t first = d.at(0).isHighSurrogate() && d.size() > 1
                                   ? QChar::surrogateToUcs4(d.at(0), d.at(1))
                                   : d.at(0).unicode();
        if (first == cp)
            break;
        cp = first;
    }
    return cp;
}

std::vector<Entry> BuildTable()
{
    std::vector<Entry> t(kTableSize);
    for (char32_t cp = 0; cp < kTableSize; ++cp) {
        Entry e{};
        // Surrogate code points fold to themselves and also skip the accent and ligature handling
        // below.
        e.fold = (cp >= 0xD800 && cp < 0xE000) ? cp : QChar::toCaseFolded(cp);
        e.primary[0] = e.fold;
        e.primary[1] = 0;
        if (cp >= 0x80 && !(cp >= 0xD800 && cp < 0xE000)) {
            switch (e.fold) {
            case 0x00DF: e.primary[0] = 's'; e.primary[1] = 's'; break;  // ß
            case 0x00E6: e.primary[0] = 'a'; e.primary[1] = 'e'; break;  // æ
            case 0x0153: e.primary[0] = 'o'; e.primary[1] = 'e'; break;  // œ
            case 0x00F8: e.primary[0] = 'o'; break;                      // ø
            case 0x0142: e.primary[0] = 'l'; break;                      // ł
            case 0x0111: e.primary[0] = 'd'; break;                      // đ
            // The base letter is folded again, because a decomposition can lead to an uppercase
            // base.
            default: e.primary[0] = QChar::toCaseFolded(BaseLetter(e.fold)); break;
            }
        }
        t[cp] = e;
    }
    return t;
}

const std::vector<Entry>& Table()
{
    // The table is built once, on first use, and C++ guarantees that initialisation of a local
    // static runs only once.
    static const std::vector<Entry> table = BuildTable();
    return table;
}

inline char32_t AsciiFold(char32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Stream of primary letters of a text.
class PrimaryStream
{
public:
    // pos is a byte offset that both texts share. The caller passes an offset where both texts are
    // at a character boundary.
    PrimaryStream(std::string_view s, std::size_t pos) : m_s(s), m_i(pos) {}
    // 0 at the end (a NUL inside a text sorts like its end, which is harmless).
    bool Next(char32_t& out)
    {
        if (m_pending) {
            out = m_pending;
            m_pending = 0;
            return true;
        }
        if (m_i >= m_s.size())
            return false;
        const char32_t cp = jettext::Next(m_s, m_i);
        if (cp < 0x80) {
            out = AsciiFold(cp);
        } else if (cp < kTableSize) {
            const Entry& e = Table()[cp];
            out = e.primary[0];
            // The second letter of a ligature is held here and returned by the next call. So "ß"
            // yields 's', 's' and matches "ss" at this level.
            m_pending = e.primary[1];
        } else {
            out = FoldCase(cp);
        }
        return true;
    }

private:
    std::string_view m_s;
    std::size_t m_i;
    char32_t m_pending = 0;
};

// Tie-break over the full case folds, code point by code point. When one text runs out first, the
// longer one sorts after.
int CompareFolded(std::string_view a, std::size_t i, std::string_view b, std::size_t j)
{
    while (i < a.size() && j < b.size()) {
        const char32_t ca = FoldCase(Next(a, i));
        const char32_t cb = FoldCase(Next(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Compares in two levels. First come the primary letters, so "é" sorts between "e" and "f". Then
// the folded code points decide between texts whose letters are equal: "é" against "e" has equal
// primaries, then 0xE9 > 0x65 gives 1. Only texts whose folds are identical compare as 0.
int CompareGeneral(std::string_view a, std::string_view b, std::size_t start)
{
    PrimaryStream pa(a, start), pb(b, start);
    for (;;) {
        char32_t ca = 0, cb = 0;
        const bool ha = pa.Next(ca);
        const bool hb = pb.Next(cb);
        if (!ha || !hb) {
            if (ha)
                return 1;
            if (hb)
                return -1;
            break;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return CompareFolded(a, start, b, start);
}

// ---- LIKE ----

struct PatItem
{
    enum Kind { Literal, Any, Star, Digit, Set } kind = Literal;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

std::vector<PatItem> CompilePattern(std::string_view pattern)
{
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < pattern.size();)
        cps.push_back(Next(pattern, i));
    std::vector<PatItem> out;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const char32_t c = cps[k];
        PatItem item;
        item.kind = PatItem::Literal;
        if (c == '*') {
            // Consecutive stars collapse into one, which keeps the backtracking in Like to a
            // single star at a time.
            if (!out.empty() && out.back().kind == PatItem::Star)
                continue;
            item.kind = PatItem::Star;
        } else if (c == '?') {
            item.kind = PatItem::Any;
        } else if (c == '#') {
            item.kind = PatItem::Digit;
        } else if (c == '[') {
            std::size_t close = k + 1;
            // A "]" right after "[" or "[!" belongs to the set.
            if (close < cps.size() && cps[close] == '!')
                ++close;
            if (close < cps.size() && cps[close] == ']')
                ++close;
            while (close < cps.size() && cps[close] != ']')
                ++close;
            // A "[" with no closing "]" becomes a literal "[".
            if (close >= cps.size()) {
                item.ch = FoldCase(c);
            } else {
                item.kind = PatItem::Set;
                std::size_t p = k + 1;
                if (p < close && cps[p] == '!') {
                    item.negate = true;
                    ++p;
                }
                while (p < close) {
                    char32_t lo = FoldCase(cps[p]);
                    char32_t hi = lo;
                    // "a-z" is read as a range only when a character follows the "-" inside the
                    // set. A "-" at the end of the set is a plain member.
                    if (p + 2 < close && cps[p + 1] == '-') {
                        hi = FoldCase(cps[p + 2]);
                        p += 3;
                    } else {
                        ++p;
                    }
                    // Set bounds are folded, so "[A-Z]" matches the same characters as "[a-z]",
                    // and a reversed range such as "[z-a]" is swapped into order.
                    if (lo > hi)
                        std::swap(lo, hi);
                    item.ranges.emplace_back(lo, hi);
                }
                k = close;
            }
        } else {
            item.ch = FoldCase(c);
        }
        out.push_back(std::move(item));
    }
    return out;
}

bool MatchOne(const PatItem& p, char32_t c)
{
    switch (p.kind) {
    // The literal holds the folded pattern character and c is folded text, so LIKE ignores case
    // but not accents: "é" does not match "e".
    case PatItem::Literal: return p.ch == c;
    case PatItem::Any: return true;
    case PatItem::Digit: return c >= '0' && c <= '9';
    case PatItem::Set: {
        bool in = false;
        for (const auto& r : p.ranges) {
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        }
        return in != p.negate;
    }
    // Stars are handled by Like itself and never match a single character here.
    case PatItem::Star: break;
    }
    return false;
}

}  // namespace

char32_t FoldCase(char32_t cp)
{
    if (cp < 0x80)
        return AsciiFold(cp);
    if (cp < kTableSize)
        return Table()[cp].fold;
    // Next can produce values up to 0x1FFFFF from a 4-byte lead, and anything above the Unicode
    // range is returned as it is.
    if (cp > 0x10FFFF)
        return cp;
    return QChar::toCaseFolded(cp);
}

// Fast path: bytes are compared while both are ASCII. At the first non-ASCII byte on either side,
// CompareGeneral takes over from that offset, which is a character boundary in both texts.
int Compare(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) >= 0x80)
            return CompareGeneral(a, b, i);
        const char32_t fa = AsciiFold(ca);
        const char32_t fb = AsciiFold(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is a prefix of the other in the ASCII part; the rest decides.
    return CompareGeneral(a, b, i);
}

struct LikePattern
{
    std::vector<PatItem> items;
    std::size_t asciiLead = 0;  // leading items that are plain characters folding to ASCII
};

std::shared_ptr<const LikePattern> CompileLike(std::string_view pattern)
{
    auto compiled = std::make_shared<LikePattern>();
    compiled->items = CompilePattern(pattern);
    // Counts the leading literals whose folded character is ASCII. Sets, "?", "#" and "*" end the
    // run.
    while (compiled->asciiLead < compiled->items.size() &&
           compiled->items[compiled->asciiLead].kind == PatItem::Literal && compiled->items[compiled->asciiLead].ch < 0x80)
        ++compiled->asciiLead;
    return compiled;
}

bool Like(std::string_view text, const LikePattern& compiled)
{
    // Greedy matching with one backtrack point per star (linear in practice), over the text's bytes: each
    // character is decoded and folded where it is looked at, so that a pattern that fails early reads little.
    const std::vector<PatItem>& pat = compiled.items;
    std::size_t si = 0, pi = 0;
    // A prefix criterion fails on most rows within its first letters: those are compared byte by byte while
    // the text is ASCII (one byte, one character), the rest as below.
    for (; pi < compiled.asciiLead && si < text.size(); ++pi, ++si) {
        const auto byte = static_cast<unsigned char>(text[si]);
        // A non-ASCII byte leaves the fast loop with pi and si unchanged. Such a character can
        // still fold to an ASCII letter, so it is handled by the decoding loop below.
        if (byte >= 0x80)
            break;
        if (AsciiFold(byte) != pat[pi].ch)
            return false;
    }
    // starP is the index of the last star seen, or npos if there is none. starS is where the text
    // that the star has not yet absorbed begins.
    std::size_t starP = std::string::npos, starS = 0;
    while (si < text.size()) {
        if (pi < pat.size() && pat[pi].kind == PatItem::Star) {
            starP = pi++;
            starS = si;
            continue;
        }
        std::size_t next = si;
        const auto byte = static_cast<unsigned char>(text[si]);
        // An ASCII byte is folded directly, and next is advanced by hand because Next is not
        // called for it.
        const char32_t c = byte < 0x80 ? AsciiFold(byte) : FoldCase(Next(text, next));
        if (byte < 0x80)
            ++next;
        if (pi < pat.size() && MatchOne(pat[pi], c)) {
            ++pi;
            si = next;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            // Next is called only to step starS over one whole character.
            Next(text, starS);
            si = starS;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest. An empty pattern therefore matches only an empty text,
    // and "*" matches any text.
    while (pi < pat.size() && pat[pi].kind == PatItem::Star)
        ++pi;
    return pi == pat.size();
}

bool Like(std::string_view text, std::string_view pattern)
{
    // The pattern is compiled again on every call; CompileLike lets a caller compile it once and
    // match it against many texts.
    return Like(text, *CompileLike(pattern));
}

std::string ToUpper(std::string_view text)
{
    // Uses Qt's case mapping, not the fold table above, so results may differ from FoldCase for
    // some characters.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string ToLower(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();)
        n += Next(text, i) >= 0x10000 ? 2 : 1;
    return n;
}

}  // namespace jettext
