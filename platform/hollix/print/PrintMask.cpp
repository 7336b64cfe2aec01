// The mask reader, the scrambling of ".prx" files and reading a mask file.
#include "hollix/print/PrintMask.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileSafe.h"

namespace {

// One piece of a mask line. For a key=value pair the value is in text and the key in key, so a
// pair such as font="Arial Narrow" can carry spaces when quoted.
struct Token
{
    CString text;
    CString key;   // "x" of x=10; empty for a bare word or a quoted text
    // Set only when the value was written in quotes; TEXT requires it, and FIELD and PICTURE
    // refuse a quoted name.
    bool quoted = false;
};

// Splits a line into words, key=value pairs and quoted texts ("" inside a quoted text is one quote).
bool Tokenize(const CString& line, std::vector<Token>& tokens, CString& error)
{
    // Walks the UTF-16 code units once; i always points at the next unread unit, and every pass of
    // the outer loop either skips blanks or appends one token.
    const std::u16string& s = line.str();
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r') {
            ++i;
            continue;
        }
        Token token;
        std::u16string word;
        // A key before '=' (only letters) and then the value, quoted or not.
        std::size_t j = i;
        while (j < s.size() && s[j] != u' ' && s[j] != u'\t' && s[j] != u'=' && s[j] != u'"')
            ++j;
        if (j < s.size() && s[j] == u'=' && j > i) {
            token.key = CString(s.substr(i, j - i));
            i = j + 1;
        }
        // Quoted value: "A ""B""" yields the text A "B". A quote that is never closed fails the
        // whole line instead of running on to its end.
        if (i < s.size() && s[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == u'"') {
                    if (i + 1 < s.size() && s[i + 1] == u'"') {
                        word += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word += s[i++];
            }
            if (!closed) {
                error = u"ein Text ist nicht mit \" abgeschlossen";
                return false;
            }
            token.quoted = true;
        } else {
            // An unquoted value runs to the next blank, so a quote inside it, as in x=a"b, stays
            // part of the text.
            while (i < s.size() && s[i] != u' ' && s[i] != u'\t' && s[i] != u'\r')
                word += s[i++];
        }
        token.text = CString(std::move(word));
        tokens.push_back(std::move(token));
    }
    return true;
}

// Accepts a number only if the whole text is a finite decimal within lo..hi, both inclusive;
// "1,5", " 3" or "+3" fail because from_chars must consume every character and takes no sign or
// blanks. On failure out keeps its old value.
bool ParseNumber(const CString& text, double lo, double hi, double& out)
{
    const std::string s = text.ToUtf8();
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Builds a CPrintMask from the mask lines in one pass, keeping the open page and the open section
// as pointers into the mask. Pages are appended only while no page is open and sections only while
// no section is open, so neither pointer is moved by a vector growing under it.
class CMaskReader
{
public:
    CMaskReader(CPrintMask& mask) : m_mask(mask) {}

    bool Read(const std::vector<CString>& lines, CString& error)
    {
        if (static_cast<int>(lines.size()) > kPrintMaskMaxLines)
            return Fail(0, u"die Maske hat zu viele Zeilen", error);
        bool headerSeen = false;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // Line numbers are 1-based and count blank and comment lines, so messages point at the
            // line as it stands in the file.
            m_nLine = static_cast<int>(n) + 1;
            CString line = lines[n];
            line.Trim();
            if (line.IsEmpty() || line[0] == u'#')
                continue;
            if (!headerSeen) {
                // The first real line must start with VER; for VER(3,Rechnung) everything after
                // the first comma, with blanks and ')' trimmed off the ends, gives the kind
                // "Rechnung".
                if (line.Left(3) != u"VER")
                    return Fail(m_nLine, u"die Maske beginnt nicht mit der Zeile VER(…)", error);
                const int comma = line.Find(u',');
                if (comma < 0)
                    return Fail(m_nLine, u"in der Zeile VER fehlt das Komma vor der Art des Ausdrucks", error);
                CString kind = line.Mid(comma + 1);
                kind.Trim(u" )");
                m_mask.strKind = kind;
                headerSeen = true;
                continue;
            }
            std::vector<Token> tokens;
            CString problem;
            if (!Tokenize(line, tokens, problem) || !Statement(tokens, problem))
                return Fail(m_nLine, problem, error);
        }
        // Closing checks in this order: no header, an open section (reported at its own line), an
        // open page (reported at its PAGE line), then a mask without any page.
        if (!headerSeen)
            return Fail(1, u"die Zeile VER(…) fehlt", error);
        if (m_pSection)
            return Fail(m_pSection->nLine, u"dem Abschnitt fehlt sein END", error);
        if (m_pPage)
            return Fail(m_nPageLine, u"der Seite fehlt ihr END", error);
        if (m_mask.pages.empty())
            return Fail(m_nLine, u"die Maske hat keine Seite (PAGE)", error);
        return true;
    }

private:
    // Every reader error leaves here as "Zeile n: problem" in error.
    static bool Fail(int line, const CString& problem, CString& error)
    {
        error = CString::Formatted(u"Zeile %d: %s", line, problem);
        return false;
    }

    bool Statement(std::vector<Token>& t, CString& problem)
    {
        // A first token that is quoted or has a key yields an empty word, so such a line always
        // ends as an unknown statement.
        const CString word = t[0].quoted || !t[0].key.IsEmpty() ? CString() : t[0].text;
        // The nesting decides what is allowed: inside a section only items and END, inside a page
        // only HEADER, FOOTER, SECTION and END, and at the top only FONT and PAGE.
        if (m_pSection) {
            if (word == u"END") {
                m_pSection = nullptr;
                // END must stand alone on its line; anything after it fails through Extra.
                return t.size() == 1 || Extra(problem);
            }
            if (word == u"FIELD" || word == u"TEXT" || word == u"LINE" || word == u"PICTURE")
                return Item(word, t, problem);
            problem = CString::Formatted(u"unbekannte Anweisung \"%s\" in einem Abschnitt", t[0].text);
            return false;
        }
        if (m_pPage) {
            if (word == u"END") {
                m_pPage = nullptr;
                return t.size() == 1 || Extra(problem);
            }
            if (word == u"HEADER" || word == u"FOOTER" || word == u"SECTION")
                return Section(word, t, problem);
            problem = CString::Formatted(u"unbekannte Anweisung \"%s\" auf einer Seite", t[0].text);
            return false;
        }
        if (word == u"FONT")
            return Font(t, problem);
        if (word == u"PAGE")
            return Page(t, problem);
        problem = CString::Formatted(u"unbekannte Anweisung \"%s\"", t[0].text);
        return false;
    }

    static bool Extra(CString& problem)
    {
        problem = u"nach END steht noch etwas";
        return false;
    }

    bool Font(const std::vector<Token>& t, CString& problem)
    {
        if (static_cast<int>(m_mask.fonts.size()) >= kPrintMaskMaxFonts) {
            problem = u"zu viele Schriften";
            return false;
        }
        // Name and family must be bare or quoted words, the size a bare number; the family may be
        // quoted to hold spaces.
        if (t.size() < 4 || !t[1].key.IsEmpty() || !t[2].key.IsEmpty()) {
            problem = u"FONT braucht einen Namen, eine Schriftfamilie und eine Größe";
            return false;
        }
        CPrintMaskFont font;
        font.strName = t[1].text;
        font.strFamily = t[2].text;
        // Font names must be unique because items refer to a font by name and FindFont returns the
        // first match.
        if (font.strName.IsEmpty() || FindFont(font.strName) >= 0) {
            problem = CString::Formatted(u"die Schrift \"%s\" ist leer oder doppelt", font.strName);
            return false;
        }
        if (!t[3].key.IsEmpty() || !ParseNumber(t[3].text, 1, 200, font.dSize)) {
            problem = CString::Formatted(u"\"%s\" ist keine Schriftgröße (1 bis 200 Punkt)", t[3].text);
            return false;
        }
        // Only the words bold and italic may follow the size; anything else fails the line.
        for (std::size_t i = 4; i < t.size(); ++i) {
            if (t[i].key.IsEmpty() && t[i].text == u"bold")
                font.bBold = true;
            else if (t[i].key.IsEmpty() && t[i].text == u"italic")
                font.bItalic = true;
            else
                return Unknown(t[i], problem);
        }
        m_mask.fonts.push_back(std::move(font));
        return true;
    }

    // Linear search by exact, case-sensitive name; -1 when the font is not declared yet, so a font
    // must appear above its first use.
    int FindFont(const CString& name) const
    {
        for (std::size_t i = 0; i < m_mask.fonts.size(); ++i) {
            if (m_mask.fonts[i].strName == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    static bool Unknown(const Token& t, CString& problem)
    {
        // Reports the token as written, key=value or the bare word, so a value out of its range
        // also ends up here as an unknown entry.
        problem = CString::Formatted(u"unbekannte Angabe \"%s\"", t.key.IsEmpty() ? t.text : t.key + u"=" + t.text);
        return false;
    }

    bool Page(const std::vector<Token>& t, CString& problem)
    {
        if (static_cast<int>(m_mask.pages.size()) >= kPrintMaskMaxPages) {
            problem = u"zu viele Seiten";
            return false;
        }
        if (t.size() < 2 || !t[1].key.IsEmpty()) {
            problem = u"PAGE braucht einen Namen";
            return false;
        }
        CPrintMaskPage page;
        page.strName = t[1].text;
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (t[i].key.IsEmpty() && t[i].text == u"landscape") {
                page.bLandscape = true;
            } else if (t[i].key.IsEmpty() && t[i].text == u"portrait") {
                page.bLandscape = false;
            } else if (t[i].key == u"margins") {
                // Splits margins=10,15,10,20 at commas: parts "10", "15", "10" each move start
                // past their comma, and "20" has none, so n is raised to 4 and the loop stops. A
                // part that is not a number from 0 to 100 breaks early and leaves n below 4.
                CString rest = t[i].text;
                double m[4];
                int n = 0;
                int start = 0;
                for (; n < 4; ++n) {
                    const int comma = rest.Find(u',', start);
                    const CString part = comma < 0 ? rest.Mid(start) : rest.Mid(start, comma - start);
                    if (!ParseNumber(part, 0, 100, m[n]))
                        break;
                    if (comma < 0) {
                        ++n;
                        break;
                    }
                    start = comma + 1;
                }
                if (n != 4 || rest.Find(u',', start) >= 0) {
                    problem = u"margins= braucht vier Zahlen (links, oben, rechts, unten; mm)";
                    return false;
                }
                page.dLeft = m[0];
                page.dTop = m[1];
                page.dRight = m[2];
                page.dBottom = m[3];
            } else {
                return Unknown(t[i], problem);
            }
        }
        // Checked after every option of the line is read: left plus right must leave at least 20
        // mm of the page width and top plus bottom at least 40 mm of its height.
        if (page.dLeft + page.dRight > page.Width() - 20 || page.dTop + page.dBottom > page.Height() - 40) {
            problem = u"die Ränder lassen keinen Platz auf dem Blatt";
            return false;
        }
        m_mask.pages.push_back(std::move(page));
        // The new page becomes the open page; m_nPageLine keeps its line for the missing END
        // message.
        m_pPage = &m_mask.pages.back();
        m_nPageLine = m_nLine;
        return true;
    }

    // HEADER and FOOTER take no name and get fixed names; SECTION needs one. The one-header and
    // one-footer checks happen before any option is read.
    bool Section(const CString& word, const std::vector<Token>& t, CString& problem)
    {
        CPrintMaskSection section;
        section.nLine = m_nLine;
        std::size_t i = 1;
        if (word == u"HEADER") {
            section.role = PrintSectionRole::Header;
            section.strName = u"Seitenkopf";
            if (m_pPage->nHeader >= 0) {
                problem = u"die Seite hat schon einen Seitenkopf";
                return false;
            }
        } else if (word == u"FOOTER") {
            section.role = PrintSectionRole::Footer;
            section.strName = u"Seitenfuß";
            if (m_pPage->nFooter >= 0) {
                problem = u"die Seite hat schon einen Seitenfuß";
                return false;
            }
        } else {
            if (t.size() < 2 || !t[1].key.IsEmpty()) {
                problem = u"SECTION braucht einen Namen";
                return false;
            }
            section.strName = t[1].text;
            i = 2;
        }
        for (; i < t.size(); ++i) {
            // Header and footer accept only height=; the level, flags and page rules are for body
            // sections alone.
            const bool body = section.role == PrintSectionRole::Body;
            double v = 0;
            if (t[i].key == u"height" && ParseNumber(t[i].text, 0, 250, v)) {
                section.dHeight = v;
            } else if (body && t[i].key == u"level" && ParseNumber(t[i].text, 0, 50, v) && v == std::floor(v)) {
                section.nLevel = static_cast<int>(v);
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"after") {
                section.bAfter = true;
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"newpage") {
                section.bNewPage = true;
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"keep") {
                section.bKeep = true;
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"optional") {
                section.bOptional = true;
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"split") {
                section.bSplit = true;
            } else if (body && t[i].key.IsEmpty() && t[i].text == u"withnext") {
                section.bWithNext = true;
            } else {
                return Unknown(t[i], problem);
            }
        }
        m_pPage->sections.push_back(std::move(section));
        // The index of the section just appended is what nHeader or nFooter store, so the header
        // can be found in the page's sections without a search.
        const int index = static_cast<int>(m_pPage->sections.size()) - 1;
        if (word == u"HEADER")
            m_pPage->nHeader = index;
        else if (word == u"FOOTER")
            m_pPage->nFooter = index;
        m_pSection = &m_pPage->sections.back();
        return true;
    }

    bool Item(const CString& word, const std::vector<Token>& t, CString& problem)
    {
        // Counts items over the whole mask, not per section, and is raised before the item is
        // checked.
        if (++m_nItems > kPrintMaskMaxItems) {
            problem = u"zu viele Felder";
            return false;
        }
        CPrintMaskItem item;
        std::size_t i = 1;
        // FIELD and PICTURE need a bare, non-empty field name as their second token; TEXT needs a
        // quoted text there; LINE takes options directly.
        if (word == u"FIELD" || word == u"PICTURE") {
            item.kind = word == u"FIELD" ? CPrintMaskItem::Field : CPrintMaskItem::Picture;
            if (t.size() < 2 || !t[1].key.IsEmpty() || t[1].quoted || t[1].text.IsEmpty()) {
                problem = CString::Formatted(u"%s braucht den Namen des Feldes", word);
                return false;
            }
            item.strName = t[1].text;
            i = 2;
        } else if (word == u"TEXT") {
            item.kind = CPrintMaskItem::Text;
            if (t.size() < 2 || !t[1].quoted || !t[1].key.IsEmpty()) {
                problem = u"TEXT braucht seinen Text in Anführungszeichen";
                return false;
            }
            item.strText = t[1].text;
            i = 2;
        } else {
            item.kind = CPrintMaskItem::Line;
        }
        bool widthGiven = false;
        bool heightGiven = false;
        const bool picture = item.kind == CPrintMaskItem::Picture;
        for (; i < t.size(); ++i) {
            const CString& key = t[i].key;
            double v = 0;
            const bool line = item.kind == CPrintMaskItem::Line;
            // A picture has its box and where it stands in it, nothing of a text's.
            if (picture && key != u"x" && key != u"y" && key != u"w" && key != u"h" && key != u"align")
                return Unknown(t[i], problem);
            // Only a picture takes h=; for every other kind h falls through to Unknown.
            if (picture && key == u"h" && ParseNumber(t[i].text, 0.5, 400, v)) {
                item.h = v;
                heightGiven = true;
            } else if (key == u"x" && ParseNumber(t[i].text, 0, 400, v)) {
                item.x = v;
            } else if (key == u"y" && ParseNumber(t[i].text, picture ? -100 : 0, 400, v)) {
                item.y = v;
            } else if (key == u"w" && ParseNumber(t[i].text, 0.5, 400, v)) {
                item.w = v;
                widthGiven = true;
            } else if (line && key == u"width" && ParseNumber(t[i].text, 0.05, 5, v)) {
                item.dThickness = v;
            } else if (!line && key == u"font") {
                // The font is stored as its index in the mask's fonts; without font= the item
                // keeps its default index.
                item.nFont = FindFont(t[i].text);
                if (item.nFont < 0) {
                    problem = CString::Formatted(u"die Schrift \"%s\" ist nicht mit FONT angelegt", t[i].text);
                    return false;
                }
            } else if (!line && key == u"align" &&
                       (t[i].text == u"left" || t[i].text == u"right" || t[i].text == u"center")) {
                item.align = t[i].text == u"left" ? PrintAlign::Left
                             : t[i].text == u"right" ? PrintAlign::Right : PrintAlign::Center;
            } else if (!line && key.IsEmpty() && t[i].text == u"wrap") {
                item.bWrap = true;
            } else if (!line && key == u"firstw" && ParseNumber(t[i].text, 0.5, 400, v)) {
                item.dFirstWidth = v;
            } else if (!line && key.IsEmpty() && t[i].text == u"bold") {
                item.bBold = true;
            } else if (!line && key.IsEmpty() && t[i].text == u"hidden") {
                item.bHidden = true;
            } else if (item.kind == CPrintMaskItem::Field && key.IsEmpty() && t[i].text == u"rows") {
                item.bRows = true;
            } else if (!line && key == u"name" && item.kind == CPrintMaskItem::Text) {
                item.strName = t[i].text;
            } else if (item.kind == CPrintMaskItem::Field && key == u"lines" && ParseNumber(t[i].text, 1, 1000, v) &&
                       v == std::floor(v)) {
                item.nMaxLines = static_cast<int>(v);
            } else if (item.kind == CPrintMaskItem::Field && key == u"default") {
                item.strText = t[i].text;
            } else if (item.kind == CPrintMaskItem::Field && key == u"prefix") {
                item.strPrefix = t[i].text;
            } else {
                return Unknown(t[i], problem);
            }
        }
        // A hidden item may omit w and gets 1 mm, so every kept item has a width.
        if (item.bHidden && !widthGiven) {
            item.w = 1;
            widthGiven = true;
        }
        if (!widthGiven) {
            problem = u"die Breite (w=) fehlt";
            return false;
        }
        if (picture && !heightGiven) {
            problem = u"die Höhe (h=) fehlt";
            return false;
        }
        // Texts and fields need at least one FONT above them even without font=, since their
        // default font index must refer to a declared font.
        if (m_mask.fonts.empty() && item.kind != CPrintMaskItem::Line && !picture) {
            problem = u"vor dem ersten Feld muss eine Schrift (FONT) stehen";
            return false;
        }
        // The item goes into the open section; Statement only calls Item while a section is open,
        // so m_pSection is set here.
        m_pSection->items.push_back(std::move(item));
        return true;
    }

    CPrintMask& m_mask;
    CPrintMaskPage* m_pPage = nullptr;
    CPrintMaskSection* m_pSection = nullptr;
    int m_nLine = 0;
    int m_nPageLine = 0;
    int m_nItems = 0;
};

} // namespace

// The mask is cleared before reading and again after a failure, so the caller never keeps a
// half-read mask or one from an earlier call.
bool ReadPrintMask(const std::vector<CString>& lines, CPrintMask& mask, CString& error)
{
    mask = CPrintMask();
    CMaskReader reader(mask);
    if (reader.Read(lines, error))
        return true;
    mask = CPrintMask();
    return false;
}

// One linear congruential step on the caller's state; the result is bits 16 to 30 of the new
// state, a value from 0 to 32767.
unsigned int NextScrambleRandom(unsigned int& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

// Moves each UTF-16 unit up (scramble) or down by 1 to 3 units, taking the amounts from a sequence
// seeded by the line's length. Since scrambling keeps the length, unscrambling replays the same
// amounts and restores the line, with char16_t arithmetic wrapping modulo 65536 in both
// directions.
CString ScrambleText(const CString& line, bool scramble)
{
    std::u16string out = line.str();
    unsigned int state = static_cast<unsigned int>(out.size()) + 0x3B7D52A9u;
    for (char16_t& ch : out) {
        const auto shift = static_cast<char16_t>(NextScrambleRandom(state) % 3 + 1);
        ch = static_cast<char16_t>(scramble ? ch + shift : ch - shift);
    }
    return CString(std::move(out));
}

// True only when the part after the last dot is "prx" in any case and that dot comes after the
// last '/'; a path without a dot gives -1 for both and is false.
bool IsScrambledMaskPath(const CString& path)
{
    const int dot = path.ReverseFind(u'.');
    const int slash = path.ReverseFind(u'/');
    return dot > slash && path.Mid(dot + 1).CompareNoCase(u"prx") == 0;
}

bool ReadPrintMaskLines(const CString& path, std::vector<CString>& lines, CString& error)
{
    lines.clear();
    std::string bytes;
    // The file is read with a byte limit; EFBIG gets its own message, every other error the text
    // for a read failure.
    if (const int err = AfxReadRegularFile(path.ToUtf8(), bytes, static_cast<std::size_t>(kPrintMaskMaxBytes))) {
        if (err == EFBIG)
            error = CString::Formatted(u"Die Datei %s ist zu groß für eine Druckmaske.", path);
        else
            error = CString::Formatted(u"Die Datei %s kann nicht gelesen werden: %s", path,
                                       AfxFileErrorText(err, AfxFileAccess::Read));
        return false;
    }
    const bool scrambled = IsScrambledMaskPath(path);
    std::size_t start = 0;
    // Splits at '\n' and drops one '\r' before it. A newline at the very end gives no empty last
    // line, and an empty file gives no lines, which the reader then reports as missing VER.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t len = end - start;
        if (len > 0 && bytes[start + len - 1] == '\r')
            --len;
        // Each line is decoded from Windows-1252 first and only then unscrambled, so the seed is
        // the decoded line's length.
        CString line(AfxCp1252Decode(std::string_view(bytes).substr(start, len)));
        lines.push_back(scrambled ? ScrambleText(line, false) : line);
        start = end + 1;
    }
    return true;
}

bool LoadPrintMask(const CString& path, CPrintMask& mask, CString& error)
{
    std::vector<CString> lines;
    if (!ReadPrintMaskLines(path, lines, error))
        return false;
    CString problem;
    // Reader errors get the file path in front, while file errors from ReadPrintMaskLines already
    // name the path and pass through unchanged.
    if (!ReadPrintMask(lines, mask, problem)) {
        error = CString::Formatted(u"Fehler in der Druckmaske %s, %s", path, problem);
        return false;
    }
    return true;
}
