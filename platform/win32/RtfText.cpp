// RTF reader and writer over the paragraph model of RtfText.h.
//
// The reader is one pass over the text with a stack of group states. A group state holds the character
// format, the paragraph format (RTF keeps paragraph properties in groups too), the fallback count of \uN
// (\uc) and the destination: the text itself, the font or colour table, a field result, or a destination
// that is skipped whole. Limits that keep a hostile file harmless: the nesting depth (RTF_MAX_DEPTH), sizes
// and indents clamped to what a word processor accepts, numbers cut to ten digits, \bin never past the end.
#include "win32/RtfText.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#include "win32/CodePage.h"

namespace {

// The destination of the current group. OpenGroup copies it into a nested group, so a child keeps
// it until a control word changes it. Skip and FieldInst make Word ignore every control word until
// the group closes, and make Char drop every character.
enum class Dest {
    Text,      // the document's text
    FontTable, // \fonttbl
    FontName,  // the name inside one font entry
    ColorTable,
    FieldInst, // \fldinst: skipped, its result follows
    Pn,        // \pn: paragraph numbering; only the bullet level matters
    Skip,      // an unknown or unwanted destination: everything up to its closing brace
};

// One entry of m_stack per open brace. OpenGroup pushes a copy of the top entry and CloseGroup
// pops it, so any format set inside a group ends with that group.
struct GroupState
{
    CRtfCharFormat Char;
    int FontIndex = -1;
    CRtfParagraph Para; // layout only, no runs
    int UnicodeSkip = 1;
    Dest Destination = Dest::Text;
    // The single-byte code page Byte decodes through. SelectFont sets it from the font's charset;
    // \ansicpg sets it for groups that have no font.
    UINT CodePage = 1252;
};

// One entry of the font table, gathered by FontTableText and \fcharset. FontEntryDone stores it in
// m_fonts under its \f number.
struct FontEntry
{
    std::u16string Name;
    int Charset = 0;
};

// Destinations taken as the text's own; all others that start with \* or are listed below are skipped.
bool IsSkippedDestination(std::string_view word)
{
    // The set is built once. Its string_view elements point at literals, so they stay valid for
    // the whole program.
    static const std::unordered_set<std::string_view> skipped = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "annotation", "atnid", "atnauthor", "xmlnstbl", "listtable",
        "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping", "latentstyles",
        "datastore", "pgdsctbl", "pntext", "listtext", "bkmkstart", "bkmkend", "shp", "shpinst", "nonshppict",
        "shppict", "revtbl", "filetbl", "mmathPr", "userprops", "docvar", "template", "xe", "tc", "txe", "private",
        "operator", "author", "title", "subject", "company", "comment", "keywords", "doccomm", "fchars", "lchars",
        "wgrffmtfilter", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "pntxta", "pntxtb",
    };
    // Word also sends every \* destination outside the text to Skip, so this set only needs the
    // words that can appear without \*.
    return skipped.count(word) != 0;
}

// A character of the Windows code pages we have no table for is read as cp1252; said once per page.
UINT CodePageOfCharset(int charset, UINT ansiCodePage)
{
    // Only charsets 0, 1 and 255 get a page here. Any other charset gives 0, and CodePageFor then
    // reads it as 1252 and reports it.
    switch (charset) {
    case 0:   // ANSI
    case 1:   // default
        return ansiCodePage;
    case 255: // OEM
        return 850;
    default:
        return 0; // unknown to us
    }
}

// A reader is used once: construct it over the source, then call Read. When highUnitsAreChars is
// false, each unit of 0x80 or above is a byte and is decoded through the group's code page. When
// it is true, such units are taken as characters as they stand.
class CRtfReader
{
public:
    explicit CRtfReader(std::u16string_view src, bool highUnitsAreChars)
        : m_src(src), m_highUnitsAreChars(highUnitsAreChars)
    {
    }

    CRtfText Read();

private:
    // ---- input
    bool AtEnd() const { return m_pos >= m_src.size(); }
    // There is no bounds check here; every caller tests AtEnd first.
    char16_t Peek() const { return m_src[m_pos]; }
    void Problem(const char* what);
    void ProblemText(const CString& what);
    // Read's loop ends after the current token. The paragraphs already read are kept, but the
    // result is marked incomplete.
    void Stop(const char* what)
    {
        Problem(what);
        m_result.Complete = false;
        m_stop = true;
    }

    // ---- tokens
    void ControlWord();
    void ControlSymbol(char16_t c);
    void Word(std::string_view word, bool hasParam, long param);
    void OpenGroup();
    void CloseGroup();

    // ---- output
    GroupState& S() { return m_stack.back(); }
    void Char(char16_t c);
    void Byte(unsigned char b);
    void EndParagraph();
    void FinishText();

    // ---- tables
    void FontTableText(char16_t c);
    void FontEntryDone();
    void ColorTableSemicolon();
    void SelectFont(int index);
    UINT CodePageFor(int charset);

    // A view only. The source must outlive the reader: RtfRead and RtfPlainText both keep it alive
    // for the whole Read call.
    std::u16string_view m_src;
    bool m_highUnitsAreChars;
    size_t m_pos = 0;
    // Counts line feeds in the source. It is used only to number problem messages.
    int m_line = 1;
    bool m_stop = false;
    bool m_sawRtf = false;
    int m_skipFallback = 0;     // characters of a \uN fallback still to skip
    bool m_nextIsIgnorable = false; // after \*
    // m_stack[0] is the state outside the document group and m_stack[1] is the document group.
    // Read stops once the size drops to 1.
    std::vector<GroupState> m_stack;
    CRtfText m_result;
    // Only its Runs are filled while reading. The layout comes from the group state when the
    // paragraph ends.
    CRtfParagraph m_current;
    // Set once a character reaches the text. FinishText uses it to decide whether text after the
    // last paragraph mark becomes a paragraph.
    bool m_currentHasContent = false;
    // Set by \listtext and cleared at each paragraph end. \ls makes a bullet only while it is set.
    bool m_sawListText = false;
    // Set by every brace and control word and cleared after each character. This lets Char skip
    // the format comparison while it reads plain text.
    bool m_formatMayDiffer = true;
    CRtfParagraph m_lastPara; // the layout in force when the document group closed

    UINT m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    // A map keyed by font number, so a \f number anywhere up to 32767 needs no table of that size.
    std::map<int, FontEntry> m_fonts;
    // Stays at -1 until a \fN starts an entry. Until then, FontTableText drops name text.
    int m_fontEntryIndex = -1;
    FontEntry m_fontEntry;
    std::vector<DWORD> m_colors;
    // -1 marks a component not given since the last semicolon. If all three are -1, the entry is
    // automatic.
    int m_red = -1, m_green = -1, m_blue = -1;
    // Charsets already reported as unknown, so that each one is reported only once.
    std::vector<UINT> m_unknownPagesSaid;
    // Counts problems past the cap of 100. Read appends one closing line with this count, so
    // Problems can hold 101 lines.
    int m_problemsDropped = 0;
};

// Every message is prefixed with the line the reader has reached.
void CRtfReader::ProblemText(const CString& what)
{
    // A hostile file could produce a problem per byte; a hundred say enough.
    if (m_result.Problems.size() >= 100) {
        ++m_problemsDropped;
        return;
    }
    m_result.Problems.push_back(CString::Formatted(u"Zeile %d: %s", m_line, what));
}

void CRtfReader::Problem(const char* what)
{
    ProblemText(CString(what));
}

// Symbol fonts aside, the charset is mapped to a code page. A page that is unknown, or has no
// single-byte table, is reported once per charset and read as 1252.
UINT CRtfReader::CodePageFor(int charset)
{
    if (charset == 2) // symbol fonts: the bytes are glyph numbers; cp1252 keeps them apart at least
        return 1252;
    UINT cp = CodePageOfCharset(charset, m_ansiCodePage);
    if (cp == 0 || SingleByteCodePageTable(cp) == nullptr) {
        if (std::find(m_unknownPagesSaid.begin(), m_unknownPagesSaid.end(), static_cast<UINT>(charset)) ==
            m_unknownPagesSaid.end()) {
            m_unknownPagesSaid.push_back(static_cast<UINT>(charset));
            ProblemText(CString::Formatted(u"Zeichensatz %d ist unbekannt, seine Zeichen werden als Windows-1252 gelesen",
                                           charset));
        }
        return 1252;
    }
    return cp;
}

// Sets the face, charset and code page of the top group. A number that is not in the font table
// clears the face and falls back to the ANSI page.
void CRtfReader::SelectFont(int index)
{
    S().FontIndex = index;
    auto it = m_fonts.find(index);
    if (it == m_fonts.end()) {
        S().Char.Face.clear();
        S().Char.Charset = 0;
        S().CodePage = CodePageFor(0);
        return;
    }
    S().Char.Face = it->second.Name;
    S().Char.Charset = it->second.Charset;
    S().CodePage = CodePageFor(it->second.Charset);
}

// The new group starts as a copy of its parent, so nested text inherits the parent's formats and
// destination.
void CRtfReader::OpenGroup()
{
    m_formatMayDiffer = true;
    // Checked before the copy. Once the stack, counting the outer state, holds RTF_MAX_DEPTH
    // entries, reading stops instead of growing the stack.
    if (static_cast<int>(m_stack.size()) >= RTF_MAX_DEPTH) {
        Stop("Gruppen sind tiefer verschachtelt als erlaubt, der Rest des Textes wird nicht gelesen");
        return;
    }
    GroupState next = S();
    // A font entry's own group inside the table
    if (next.Destination == Dest::FontTable) {
        // A brace inside the font table starts a new entry. The previous entry was already stored
        // by its semicolon or by its closing brace.
        m_fontEntryIndex = -1;
        m_fontEntry = FontEntry();
    }
    m_stack.push_back(std::move(next));
    m_nextIsIgnorable = false;
}

void CRtfReader::CloseGroup()
{
    m_formatMayDiffer = true;
    // Size 2 means the document group is closing. Popping it leaves only the outer state, which
    // ends Read's loop. Its layout is kept for a last paragraph that has no \par.
    if (m_stack.size() <= 2) {
        // The document group closes; what follows it is not part of the text.
        m_lastPara = S().Para;
        m_stack.pop_back();
        return;
    }
    const Dest closing = S().Destination;
    m_stack.pop_back();
    // A font entry also ends when its group closes. Example: in {\fonttbl{\f0 Arial;}} the ';'
    // already stores entry 0, so the brace finds index -1 and stores nothing more.
    if (closing == Dest::FontName || (closing == Dest::FontTable && S().Destination == Dest::FontTable))
        FontEntryDone();
}

// Trims trailing semicolons and spaces, then leading spaces. A repeated font number overwrites the
// earlier entry. The entry is reset in every case.
void CRtfReader::FontEntryDone()
{
    if (m_fontEntryIndex >= 0) {
        std::u16string& name = m_fontEntry.Name;
        while (!name.empty() && (name.back() == u';' || name.back() == u' '))
            name.pop_back();
        while (!name.empty() && name.front() == u' ')
            name.erase(name.begin());
        m_fonts[m_fontEntryIndex] = m_fontEntry;
    }
    m_fontEntryIndex = -1;
    m_fontEntry = FontEntry();
}

void CRtfReader::FontTableText(char16_t c)
{
    // The semicolon ends an entry even without a group per entry, as in {\fonttbl\f0 Arial;\f1
    // Courier;}.
    if (c == u';') {
        FontEntryDone();
        return;
    }
    // Names are capped at 256 units; any further characters are dropped.
    if (m_fontEntryIndex >= 0 && m_fontEntry.Name.size() < 256)
        m_fontEntry.Name += c;
}

// Each semicolon ends one colour, packed with red in the low byte, then green, then blue. Example:
// \red255\green128\blue0; gives 0x0080FF. A component left out of a partly given colour counts as
// 0. A bare leading ';' makes entry 0 automatic.
void CRtfReader::ColorTableSemicolon()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.push_back(RTF_COLOR_AUTO);
    else
        m_colors.push_back(static_cast<DWORD>(std::max(m_red, 0)) | (static_cast<DWORD>(std::max(m_green, 0)) << 8) |
                           (static_cast<DWORD>(std::max(m_blue, 0)) << 16));
    m_red = m_green = m_blue = -1;
}

void CRtfReader::Char(char16_t c)
{
    // A fallback character is consumed here in every destination. Since \'xx and symbols also come
    // through Char, each of them counts as one fallback character.
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    // Control characters are no text (a line feed from \u10 is a line break).
    if (c < 0x20 && c != u'\t') {
        // Other control characters are dropped, and so are line feeds outside the text.
        if (c != u'\n' || S().Destination != Dest::Text)
            return;
        c = u'\u2028';
    }
    switch (S().Destination) {
    case Dest::Text:
        break;
    case Dest::FontTable:
    case Dest::FontName:
        FontTableText(c);
        return;
    case Dest::ColorTable:
        if (c == u';')
            ColorTableSemicolon();
        return;
    default:
        return;
    }
    // Formats are compared only when a group or a control word may have changed them since the last character.
    if (m_current.Runs.empty() || (m_formatMayDiffer && !(m_current.Runs.back().Format == S().Char))) {
        // A last run whose text is still empty takes the new format instead of a further run being
        // added.
        if (!m_current.Runs.empty() && m_current.Runs.back().Text.empty())
            m_current.Runs.back().Format = S().Char;
        else
            m_current.Runs.push_back(CRtfRun{std::u16string(), S().Char});
    }
    m_current.Runs.back().Text += c;
    m_currentHasContent = true;
    m_formatMayDiffer = false;
}

// ASCII bytes are characters as they are. Other bytes go through the group's code page table, or
// are taken as Latin-1 when the page has no table.
void CRtfReader::Byte(unsigned char b)
{
    if (b < 0x80) {
        Char(b);
        return;
    }
    const char16_t* table = SingleByteCodePageTable(S().CodePage);
    Char(table != nullptr ? table[b] : static_cast<char16_t>(b));
}

void CRtfReader::EndParagraph()
{
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    // Paragraph marks inside tables or skipped destinations add nothing.
    if (S().Destination != Dest::Text)
        return;
    // The paragraph takes the layout in force at its mark, plus the runs gathered since the last
    // mark. It is added even when it has no text.
    CRtfParagraph para = S().Para;
    para.Runs = std::move(m_current.Runs);
    if (!para.Runs.empty() && para.Runs.back().Text.empty())
        para.Runs.pop_back();
    m_result.Paragraphs.push_back(std::move(para));
    m_current = CRtfParagraph();
    m_currentHasContent = false;
    m_sawListText = false;
}

void CRtfReader::ControlSymbol(char16_t c)
{
    switch (c) {
    case u'\\':
    case u'{':
    case u'}':
        Char(c);
        break;
    case u'~':
        Char(u'\u00A0');
        break;
    case u'_':
        Char(u'\u2011');
        break;
    case u'-': // optional hyphen: only where a line breaks
        // Nothing is shown, but it still counts as one fallback character.
        if (m_skipFallback > 0)
            --m_skipFallback;
        break;
    case u'*':
        m_nextIsIgnorable = true;
        break;
    // A backslash before a line break acts as \par.
    case u'\n':
    case u'\r':
        EndParagraph();
        break;
    case u'\t':
        Char(u'\t');
        break;
    case u'\'': {
        // Two hex digits of a byte in the current font's code page.
        auto hex = [](char16_t h) -> int {
            if (h >= u'0' && h <= u'9')
                return h - u'0';
            if (h >= u'a' && h <= u'f')
                return h - u'a' + 10;
            if (h >= u'A' && h <= u'F')
                return h - u'A' + 10;
            return -1;
        };
        int value = 0;
        int digits = 0;
        // At most two digits are read, and fewer are accepted. Example: \'9g gives byte 9, and the
        // 'g' stays for the main loop as text.
        while (digits < 2 && !AtEnd() && hex(Peek()) >= 0) {
            value = value * 16 + hex(Peek());
            ++m_pos;
            ++digits;
        }
        // Nothing is consumed, so the text that follows is read normally.
        if (digits == 0) {
            Problem("\\' ohne Hexadezimalziffern");
            break;
        }
        Byte(static_cast<unsigned char>(value));
        break;
    }
    default:
        // Other symbols (\|, \:, ...) belong to index entries and formulas.
        if (m_skipFallback > 0)
            --m_skipFallback;
        break;
    }
}

void CRtfReader::ControlWord()
{
    // Letters, then an optional signed number, then one optional space that belongs to the word.
    const size_t start = m_pos;
    while (!AtEnd() && ((Peek() >= u'a' && Peek() <= u'z') || (Peek() >= u'A' && Peek() <= u'Z')))
        ++m_pos;
    std::string word;
    // Only the first 32 letters form the word, but all the letters are consumed.
    const size_t len = std::min<size_t>(m_pos - start, 32);
    for (size_t i = 0; i < len; ++i)
        word += static_cast<char>(m_src[start + i]);
    bool negative = false;
    bool hasParam = false;
    long param = 0;
    // A minus sign counts only when a digit follows it. Otherwise it stays for the main loop as
    // text.
    if (!AtEnd() && Peek() == u'-' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] >= u'0' &&
        m_src[m_pos + 1] <= u'9') {
        negative = true;
        ++m_pos;
    }
    int digits = 0;
    while (!AtEnd() && Peek() >= u'0' && Peek() <= u'9') {
        // Digits past the tenth are consumed but not added. More than ten digits set the parameter
        // to 2147483647 before any clamping.
        if (digits < 10)
            param = param * 10 + (Peek() - u'0');
        ++digits;
        ++m_pos;
    }
    if (digits > 10)
        param = 2147483647L;
    if (digits > 0) {
        hasParam = true;
        if (negative)
            param = -param;
    }
    // The single delimiting space belongs to the word, not to the text.
    if (!AtEnd() && Peek() == u' ')
        ++m_pos;
    Word(word, hasParam, param);
}

void CRtfReader::Word(std::string_view word, bool hasParam, long param)
{
    // The order of checks matters: \bin, then fallback counting, then skipped groups, destination
    // words, table contents, and last the words that apply only to text.
    m_formatMayDiffer = true;
    GroupState& s = S();
    const bool ignorable = m_nextIsIgnorable;
    m_nextIsIgnorable = false;
    // A toggle is on without a parameter or with any non-zero one. \b0 turns it off.
    auto on = [&]() { return !hasParam || param != 0; };
    auto clamp = [](long v, long lo, long hi) { return static_cast<int>(std::clamp(v, lo, hi)); };

    // Binary data is skipped whatever the destination.
    if (word == "bin") {
        // A \bin without a positive length skips nothing.
        if (!hasParam || param <= 0)
            return;
        // The length is checked against the units left before m_pos moves. A length too large ends
        // reading at the end of the text rather than past it.
        if (static_cast<size_t>(param) > m_src.size() - m_pos) {
            Stop("\\bin mit einer Länge über das Ende des Textes hinaus");
            m_pos = m_src.size();
            return;
        }
        m_pos += static_cast<size_t>(param);
        return;
    }

    // The fallback of \uN: whole control words count as one character each.
    if (m_skipFallback > 0 && word != "u") {
        --m_skipFallback;
        return;
    }
    // Inside such a group even destination words are ignored. Nested groups inherit the
    // destination, so the whole group is dropped.
    if (s.Destination == Dest::Skip || s.Destination == Dest::FieldInst)
        return;

    // Destinations.
    if (word == "rtf") {
        // Noted wherever it appears. Read reports a text that never had it.
        m_sawRtf = true;
        return;
    }
    if (word == "fonttbl") {
        s.Destination = Dest::FontTable;
        m_fontEntryIndex = -1;
        return;
    }
    if (word == "colortbl") {
        s.Destination = Dest::ColorTable;
        // Each \colortbl starts the table afresh.
        m_colors.clear();
        m_red = m_green = m_blue = -1;
        return;
    }
    if (word == "fldinst") {
        s.Destination = Dest::FieldInst;
        return;
    }
    if (word == "fldrslt" || word == "field") {
        return; // the result is ordinary text
    }
    if (word == "pn") {
        s.Destination = Dest::Pn;
        return;
    }
    if (word == "listtext")
        m_sawListText = true; // the label of a list paragraph: a list without one shows nothing
    // \listtext is in the skipped set too, so its group is dropped after the flag is set.
    if (IsSkippedDestination(word) || (ignorable && s.Destination != Dest::Text)) {
        s.Destination = Dest::Skip;
        return;
    }
    if (s.Destination == Dest::Pn) {
        // The numbering group closes before its paragraph ends: the bullet goes to the text's group.
        if (word == "pnlvlblt")
            for (auto g = m_stack.rbegin(); g != m_stack.rend(); ++g) {
                g->Para.Bullet = true;
                if (g->Destination == Dest::Text)
                    break;
            }
        // Every other word inside \pn is ignored.
        return;
    }

    if (s.Destination == Dest::FontTable || s.Destination == Dest::FontName) {
        if (word == "f" && hasParam) {
            // A new \fN first stores any entry not ended by a semicolon. FontName as the
            // destination makes the group's closing brace store the entry.
            if (m_fontEntryIndex >= 0)
                FontEntryDone();
            m_fontEntryIndex = clamp(param, 0, 32767);
            s.Destination = Dest::FontName;
        }
        else if (word == "fcharset" && hasParam)
            m_fontEntry.Charset = clamp(param, 0, 255);
        else if (ignorable)
            s.Destination = Dest::Skip; // \*\panose, \*\falt
        return;
    }
    if (s.Destination == Dest::ColorTable) {
        // Each component is clamped to 0..255. A component without a parameter is 0.
        if (word == "red")
            m_red = clamp(param, 0, 255);
        else if (word == "green")
            m_green = clamp(param, 0, 255);
        else if (word == "blue")
            m_blue = clamp(param, 0, 255);
        return;
    }

    // An unknown \* destination inside the text.
    if (ignorable) {
        s.Destination = Dest::Skip;
        return;
    }

    // Document properties.
    if (word == "ansicpg") {
        if (hasParam) {
            // Only pages with a single-byte table are accepted. Otherwise the problem is reported
            // and the current ANSI page stays, 1252 at first.
            const UINT cp = static_cast<UINT>(clamp(param, 0, 65535));
            if (SingleByteCodePageTable(cp) != nullptr)
                m_ansiCodePage = cp;
            else
                ProblemText(CString::Formatted(u"Codepage %u ist unbekannt, der Text wird als Windows-1252 gelesen", cp));
            // Groups without a font, including the outer and the document group, take the page at
            // once. Groups with a font keep their font's page.
            for (GroupState& g : m_stack)
                if (g.FontIndex < 0)
                    g.CodePage = m_ansiCodePage;
        }
        return;
    }
    if (word == "deff") {
        // \plain selects this font. Without a parameter it is font 0.
        m_defaultFont = clamp(param, 0, 32767);
        return;
    }
    if (word == "uc") {
        s.UnicodeSkip = clamp(param, 0, 16);
        return;
    }
    if (word == "u") {
        if (!hasParam)
            return;
        long v = param;
        if (v < 0)
            v += 65536;
        if (v < 0 || v > 0xFFFF) {
            Problem("\\u außerhalb des Zeichenbereichs");
            v = 0xFFFD;
        }
        m_skipFallback = 0;
        Char(static_cast<char16_t>(v));
        m_skipFallback = s.UnicodeSkip;
        return;
    }

    // Characters.
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
        EndParagraph();
        return;
    }
    if (word == "line") {
        Char(u'\u2028');
        return;
    }
    if (word == "tab" || word == "cell") {
        Char(u'\t');
        return;
    }
    static const struct
    {
        const char* word;
        char16_t ch;
    } symbols[] = {{"emdash", u'\u2014'}, {"endash", u'\u2013'}, {"bullet", u'\u2022'}, {"lquote", u'\u2018'},
                   {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'},
                   {"emspace", u'\u2003'}, {"enspace", u'\u2002'}, {"qmspace", u'\u2005'}};
    for (const auto& sym : symbols)
        if (word == sym.word) {
            Char(sym.ch);
            return;
        }

    // Character formats.
    if (word == "plain") {
        // Resets every character format, then selects the default font, which also resets the code
        // page.
        s.Char = CRtfCharFormat();
        SelectFont(m_defaultFont);
        return;
    }
    if (word == "b") {
        s.Char.Bold = on();
        return;
    }
    if (word == "i") {
        s.Char.Italic = on();
        return;
    }
    // Every underline style maps to the same single flag.
    if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulth" || word == "uldash") {
        s.Char.Underline = on();
        return;
    }
    if (word == "ulnone") {
        s.Char.Underline = false;
        return;
    }
    if (word == "strike") {
        s.Char.Strike = on();
        return;
    }
    if (word == "f") {
        if (hasParam)
            SelectFont(clamp(param, 0, 32767));
        return;
    }
    if (word == "fs") {
        if (!hasParam)
            return;
        // A size out of range is reported, then clamped. Example: \fs0 becomes 1.
        if (param < 1 || param > RTF_MAX_HALFPOINTS)
            ProblemText(CString::Formatted(u"Schriftgröße \\fs%ld außerhalb von 1 bis %d halben Punkten", param,
                                           RTF_MAX_HALFPOINTS));
        s.Char.HalfPoints = clamp(param, 1, RTF_MAX_HALFPOINTS);
        return;
    }
    if (word == "cf") {
        // Index 0, a missing, negative or too-large index all give automatic. Example: with table
        // ;\red255\green0\blue0; the word \cf1 gives 0x0000FF and \cf2 gives automatic.
        const long index = hasParam ? param : 0;
        if (index <= 0 || static_cast<size_t>(index) >= m_colors.size())
            s.Char.Color = RTF_COLOR_AUTO;
        else
            s.Char.Color = m_colors[static_cast<size_t>(index)];
        return;
    }

    // Paragraph formats.
    if (word == "pard") {
        // Resets only the top group's layout; the character format stays.
        s.Para = CRtfParagraph();
        return;
    }
    if (word == "ql") {
        s.Para.Align = RtfAlign::Left;
        return;
    }
    if (word == "qc") {
        s.Para.Align = RtfAlign::Center;
        return;
    }
    if (word == "qr") {
        s.Para.Align = RtfAlign::Right;
        return;
    }
    if (word == "qj") {
        s.Para.Align = RtfAlign::Justify;
        return;
    }
    if (word == "li") {
        // Indents are clamped to plus or minus RTF_MAX_INDENT. A word without a parameter gives 0.
        s.Para.LeftIndent = clamp(param, -RTF_MAX_INDENT, RTF_MAX_INDENT);
        return;
    }
    if (word == "ri") {
        s.Para.RightIndent = clamp(param, -RTF_MAX_INDENT, RTF_MAX_INDENT);
        return;
    }
    if (word == "fi") {
        s.Para.FirstIndent = clamp(param, -RTF_MAX_INDENT, RTF_MAX_INDENT);
        return;
    }
    if (word == "tx") {
        if (!hasParam)
            return;
        // Tab stops are kept sorted and unique. A repeated stop is dropped before the limit is
        // checked, so \tx720\tx360\tx720 gives 360, 720.
        const int pos = clamp(param, 0, RTF_MAX_INDENT);
        auto& tabs = s.Para.Tabs;
        if (std::find(tabs.begin(), tabs.end(), pos) != tabs.end())
            return;
        if (static_cast<int>(tabs.size()) >= RTF_MAX_TABS) {
            Problem("mehr als 32 Tabulatoren in einem Absatz");
            return;
        }
        tabs.insert(std::upper_bound(tabs.begin(), tabs.end(), pos), pos);
        return;
    }
    if (word == "ls" || word == "ilvl") {
        // Lists of other word processors: shown as bullets.
        if (word == "ls" && hasParam && param > 0 && m_sawListText)
            s.Para.Bullet = true;
        return;
    }
    // Anything else is a format we do not keep.
}

CRtfText CRtfReader::Read()
{
    // The outer state. Everything before the first brace is passed over, with its line feeds still
    // counted.
    m_stack.push_back(GroupState());
    // Before the document group opens nothing is text.
    while (!AtEnd() && Peek() != u'{') {
        if (Peek() == u'\n')
            ++m_line;
        ++m_pos;
    }
    // Without any brace the result has no paragraphs and is marked incomplete.
    if (AtEnd()) {
        m_result.Complete = false;
        Problem("kein RTF: die öffnende Klammer fehlt");
        return std::move(m_result);
    }
    ++m_pos;
    // The document group decodes with the current ANSI page. A later \ansicpg updates it.
    m_stack.push_back(GroupState());
    S().CodePage = m_ansiCodePage;

    // Runs until the end of the text, a Stop, or the document group's closing brace. Nothing after
    // that brace is read.
    while (!AtEnd() && !m_stop && m_stack.size() > 1) {
        const char16_t c = m_src[m_pos++];
        switch (c) {
        case u'{':
            if (m_skipFallback > 0)
                m_skipFallback = 0; // a fallback never crosses a group
            OpenGroup();
            break;
        case u'}':
            // Any closing brace ends a pending fallback.
            m_skipFallback = 0;
            CloseGroup();
            break;
        case u'\\':
            if (AtEnd()) {
                Problem("\\ am Ende des Textes");
                break;
            }
            // A letter starts a control word. Any other unit is a control symbol, and an escaped
            // line break is still counted as a line.
            if ((Peek() >= u'a' && Peek() <= u'z') || (Peek() >= u'A' && Peek() <= u'Z'))
                ControlWord();
            else {
                const char16_t sym = m_src[m_pos++];
                if (sym == u'\n')
                    ++m_line;
                ControlSymbol(sym);
            }
            break;
        // Raw line breaks are not text; only paragraph words and escaped breaks end paragraphs.
        case u'\n':
            ++m_line;
            break;
        case u'\r':
        case 0:
            break;
        default:
            // In byte mode, a unit of 0x80 or above is a byte of the group's code page. In
            // character mode it is kept as it is.
            if (c >= 0x80 && !m_highUnitsAreChars)
                Byte(static_cast<unsigned char>(c));
            else
                Char(c);
            break;
        }
    }
    // An unclosed document group marks the result incomplete. The last paragraph takes the top
    // group's layout.
    if (!m_stop && m_stack.size() > 1) {
        m_result.Complete = false;
        Problem("der Text endet in einer offenen Gruppe");
        m_lastPara = S().Para;
    }
    else if (m_stop && m_stack.size() > 1)
        m_lastPara = S().Para;
    if (!m_sawRtf)
        Problem("dem Text fehlt \\rtf");
    FinishText();
    if (m_problemsDropped > 0)
        m_result.Problems.push_back(CString::Formatted(u"und %d weitere Fehler", m_problemsDropped));
    return std::move(m_result);
}

void CRtfReader::FinishText()
{
    // Text after the last paragraph mark becomes a final paragraph with the layout the document
    // ended with. A text ending in \par gets no extra empty paragraph.
    if (m_currentHasContent) {
        CRtfParagraph para = m_lastPara;
        para.Runs = std::move(m_current.Runs);
        if (!para.Runs.empty() && para.Runs.back().Text.empty())
            para.Runs.pop_back();
        m_result.Paragraphs.push_back(std::move(para));
    }
    m_currentHasContent = false;
}

// ---- writer

void WriteHex(std::string& out, unsigned char b)
{
    // Writes a byte as \' and two lowercase hex digits.
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[b >> 4];
    out += digits[b & 15];
}

void WriteText(std::string& out, const std::u16string& text)
{
    // Characters between 0x80 and 0x9F of cp1252 are found by searching this table backwards from
    // the character.
    const char16_t* table = SingleByteCodePageTable(1252);
    for (char16_t c : text) {
        switch (c) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        case u'\t':
            out += "\\tab ";
            continue;
        // Both become \line, which the reader turns back into U+2028.
        case u'\u2028':
        case u'\n':
            out += "\\line ";
            continue;
        // Carriage returns are dropped, so CR LF in the text gives a single \line.
        case u'\r':
            continue;
        case u'\u00A0':
            out += "\\~";
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        int byte = -1;
        if (c >= 0xA0 && c <= 0xFF)
            byte = c; // cp1252 equals Latin-1 here
        else if (c >= 0x80 && table != nullptr)
            for (int b = 0x80; b < 0xA0; ++b)
                if (table[b] == c && !(c >= 0x80 && c < 0xA0)) {
                    byte = b;
                    break;
                }
        if (byte >= 0) {
            WriteHex(out, static_cast<unsigned char>(byte));
            continue;
        }
        // \uN takes a signed 16-bit number; a control character below space is dropped as rich edits do.
        if (c < 0x20)
            continue;
        out += "\\u";
        out += std::to_string(static_cast<int>(static_cast<int16_t>(c)));
        out += '?';
    }
}

}  // namespace

std::u16string CRtfParagraph::Text() const
{
    std::u16string t;
    // The runs are joined without their formats.
    for (const CRtfRun& r : Runs)
        t += r.Text;
    return t;
}

// Paragraphs are joined by lineEnd, and line separators inside them become lineEnd too; nothing
// follows the last paragraph. Example: with CR LF, paragraphs "a" and "b", U+2028, "c" give "a CR
// LF b CR LF c". lineEnd must not be null, since a string is built from it.
std::u16string CRtfText::PlainText(const char16_t* lineEnd) const
{
    std::u16string out;
    const std::u16string end(lineEnd);
    for (size_t p = 0; p < Paragraphs.size(); ++p) {
        if (p > 0)
            out += end;
        for (const CRtfRun& r : Paragraphs[p].Runs)
            for (char16_t c : r.Text) {
                if (c == u'\u2028')
                    out += end;
                else
                    out += c;
            }
    }
    return out;
}

// True at the first layout differing from a default paragraph, or the first run with a style flag
// or a colour. Face and size count only when both the run and base set them, so a run without a
// face never counts.
bool CRtfText::HasFormatting(const CRtfCharFormat& base) const
{
    const CRtfParagraph plain;
    for (const CRtfParagraph& p : Paragraphs) {
        if (!p.SameLayout(plain))
            return true;
        for (const CRtfRun& r : p.Runs) {
            const CRtfCharFormat& f = r.Format;
            if (f.Bold || f.Italic || f.Underline || f.Strike || f.Color != RTF_COLOR_AUTO)
                return true;
            if (!f.Face.empty() && !base.Face.empty() && f.Face != base.Face)
                return true;
            if (f.HalfPoints != 0 && base.HalfPoints != 0 && f.HalfPoints != base.HalfPoints)
                return true;
        }
    }
    return false;
}

bool IsRtfText(std::string_view bytes)
{
    // Checks only the first five bytes; shorter input compares false.
    return bytes.substr(0, 5) == "{\\rtf";
}

bool IsRtfText(const CString& text)
{
    // Asked for every text an export writes: a look at the front, without a copy of it.
    return text.View().substr(0, 5) == u"{\\rtf";
}

CRtfText RtfRead(std::string_view bytes)
{
    // Each byte becomes one unit. The reader then runs in byte mode, so bytes of 0x80 and above
    // are decoded through the fonts' code pages.
    std::u16string wide(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        wide[i] = static_cast<unsigned char>(bytes[i]);
    return CRtfReader(wide, false).Read();
}

std::string RtfWrite(const CRtfText& text, const std::u16string& defaultFace, int defaultHalfPoints)
{
    // Font and colour tables first: every face and colour the runs use.
    std::vector<std::pair<std::u16string, int>> fonts{{defaultFace, 0}};
    std::vector<DWORD> colors;
    for (const CRtfParagraph& p : text.Paragraphs)
        for (const CRtfRun& r : p.Runs) {
            const std::u16string face = r.Format.Face.empty() ? defaultFace : r.Format.Face;
            if (std::none_of(fonts.begin(), fonts.end(), [&](const auto& f) { return f.first == face; }))
                fonts.emplace_back(face, r.Format.Charset);
            if (r.Format.Color != RTF_COLOR_AUTO &&
                std::find(colors.begin(), colors.end(), r.Format.Color) == colors.end())
                colors.push_back(r.Format.Color);
        }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        // The text is written in cp1252 and \\u whatever font it came in, so every face is an ANSI face here.
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        WriteText(out, fonts[i].first);
        out += ";}";
    }
    out += '}';
    if (!colors.empty()) {
        // The leading ';' makes entry 0 automatic, so colour k of colors is written as \cf(k+1).
        // This matches the reader, which treats index 0 as automatic.
        out += "{\\colortbl ;";
        // Red, green and blue are unpacked from the same byte layout the reader packs.
        for (DWORD c : colors)
            out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                   std::to_string((c >> 16) & 0xFF) + ';';
        out += '}';
    }
    out += "\r\n\\viewkind4\\uc1";

    // Holds the format last written. Each run writes only the words that differ, starting from the
    // default face and size.
    CRtfCharFormat cur;
    cur.Face = defaultFace;
    cur.HalfPoints = defaultHalfPoints;
    out += "\\f0\\fs" + std::to_string(defaultHalfPoints);
    const size_t count = text.Paragraphs.size();
    for (size_t pi = 0; pi < count; ++pi) {
        const CRtfParagraph& p = text.Paragraphs[pi];
        // Each paragraph begins with \pard so its layout does not carry over. Left is the default
        // and is not written.
        out += "\\pard";
        switch (p.Align) {
        case RtfAlign::Center:
            out += "\\qc";
            break;
        case RtfAlign::Right:
            out += "\\qr";
            break;
        case RtfAlign::Justify:
            out += "\\qj";
            break;
        default:
            break;
        }
        if (p.Bullet)
            out += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}";
        if (p.FirstIndent != 0)
            out += "\\fi" + std::to_string(p.FirstIndent);
        if (p.LeftIndent != 0)
            out += "\\li" + std::to_string(p.LeftIndent);
        if (p.RightIndent != 0)
            out += "\\ri" + std::to_string(p.RightIndent);
        for (int t : p.Tabs)
            out += "\\tx" + std::to_string(t);
        // A control word ends at a space; after a group's brace a space would be text.
        if (out.back() != '}')
            out += ' ';
        for (const CRtfRun& r : p.Runs) {
            // An empty face or a zero size means the default.
            CRtfCharFormat f = r.Format;
            if (f.Face.empty())
                f.Face = defaultFace;
            if (f.HalfPoints == 0)
                f.HalfPoints = defaultHalfPoints;
            std::string codes;
            if (f.Face != cur.Face) {
                // The first pass put every face used into fonts, so the search finds it, and its
                // position is its font number.
                const auto it =
                    std::find_if(fonts.begin(), fonts.end(), [&](const auto& e) { return e.first == f.Face; });
                codes += "\\f" + std::to_string(it - fonts.begin());
            }
            if (f.HalfPoints != cur.HalfPoints)
                codes += "\\fs" + std::to_string(f.HalfPoints);
            if (f.Bold != cur.Bold)
                codes += f.Bold ? "\\b" : "\\b0";
            if (f.Italic != cur.Italic)
                codes += f.Italic ? "\\i" : "\\i0";
            if (f.Underline != cur.Underline)
                codes += f.Underline ? "\\ul" : "\\ulnone";
            if (f.Strike != cur.Strike)
                codes += f.Strike ? "\\strike" : "\\strike0";
            if (f.Color != cur.Color) {
                if (f.Color == RTF_COLOR_AUTO)
                    codes += "\\cf0";
                else
                    codes += "\\cf" + std::to_string(std::find(colors.begin(), colors.end(), f.Color) - colors.begin() + 1);
            }
            // The space ends the last control word before the run's text.
            if (!codes.empty())
                out += codes + ' ';
            cur = f;
            WriteText(out, r.Text);
        }
        // Paragraphs are separated by \par; a last empty paragraph gets one of its own so it is read back.
        if (pi + 1 < count)
            out += "\\par\r\n";
        else if (p.Runs.empty())
            out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

CString RtfPlainText(const CString& stored)
{
    // Text that is not RTF is returned unchanged.
    if (!IsRtfText(stored))
        return stored;
    const std::u16string_view src(stored.GetString(), static_cast<size_t>(stored.GetLength()));
    // Reads in character mode over the string's own units, which stay alive for the call.
    return CString(CRtfReader(src, true).Read().PlainText());
}
