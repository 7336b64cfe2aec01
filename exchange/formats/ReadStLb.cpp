// A standard text book in memory.
#include "exchange/formats/ReadStLb.h"

#include <fstream>
#include <iterator>
#include <string>

#include "afx/AfxFileSafe.h"
#include "win32/PathUtil.h"

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'Ä' || c == u'Ö' || c == u'Ü' ||
           c == u'ä' || c == u'ö' || c == u'ü' || c == u'ß';
}

} // namespace

// An empty name leaves the reader empty at once. A read that fails also leaves it empty, and so
// does a file past the 256 MiB limit passed to the read if that limit makes the read fail; IsEmpty
// tells the caller.
CReadStLb::CReadStLb(const CString& fileName) : m_strFileName(fileName)
{
    if (fileName.IsEmpty())
        return;
    std::string bytes;
    // Only a regular file: a pipe or a device would never end.
    if (AfxReadRegularFile(MapWindowsPath(fileName).ToUtf8(), bytes, size_t(256) << 20) != 0)
        return;
    // The characters are the bytes taken in pairs, low byte first; an odd last byte is no character.
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Each character is built from a pair of bytes. For example, the bytes 41 00 42 give the one
    // character 'A', and the lone 0x42 is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    size_t start = 0;
    // The loop runs one step past the end so that a last line without a terminator is still taken.
    // CR LF leaves an empty span between its two characters, and "i > start" skips it, so empty
    // lines are never stored. A zero character also ends a line.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n' || text[i] == 0) {
            if (i > start)
                m_lines.emplace_back(std::u16string_view(text).substr(start, i - start));
            start = i + 1;
        }
    }
}

CReadStLb::~CReadStLb() = default;

// Any position outside the book or past a line's end reads as 0. Callers treat 0 like a blank, so
// short lines need no padding.
char16_t CReadStLb::At(int line, int column) const
{
    if (line < 0 || line >= static_cast<int>(m_lines.size()) || column < 0)
        return 0;
    const CString& l = m_lines[static_cast<size_t>(line)];
    return column < l.GetLength() ? l[column] : 0;
}

// The range is inclusive, and missing columns count as blank. When from exceeds to, the range is
// empty and the result is true.
bool CReadStLb::IsBlank(int line, int from, int to) const
{
    for (int c = from; c <= to; ++c) {
        const char16_t ch = At(line, c);
        if (ch != u' ' && ch != 0)
            return false;
    }
    return true;
}

// A continuation line exists and has every number column (3 to 13) blank. A line past the end is
// never a continuation, which ends AddEntryLines at the book's end.
bool CReadStLb::IsContinuation(int line) const
{
    return line < static_cast<int>(m_lines.size()) && IsBlank(line, FirstLevel, LastColumn);
}

// A missing header character becomes a space. For example, "ABCD" in columns 14-17 gives "AB.CD".
CString CReadStLb::GetHeading() const
{
    return CString::Formatted(u"%c%c.%c%c", At(0, 14) ? At(0, 14) : u' ', At(0, 15) ? At(0, 15) : u' ',
                              At(0, 16) ? At(0, 16) : u' ', At(0, 17) ? At(0, 17) : u' ');
}

// Columns 75-76 become "(nn) " only when both hold digits; otherwise five blanks keep the width.
// The text is columns 18 onward, cut or padded to 57 characters, so a 30-character line gives 12
// text characters padded with blanks.
CString CReadStLb::DisplayLine(const CString& line, bool withReference)
{
    CString prefix(u"     ");
    if (withReference && line.GetLength() >= 77) {
        const char16_t a = line[75], b = line[76];
        if (IsDigit(a) && IsDigit(b))
            prefix = CString::Formatted(u"(%c%c) ", a, b);
    }
    CString text = line.GetLength() > 18 ? line.Mid(18, 57) : CString();
    while (text.GetLength() < 57)
        text += u' ';
    CString display = prefix + text;
    // For example, an '&' at display index 20 leaves 20 characters, then an apostrophe, dots up to
    // length 61, and a closing apostrophe: 62 characters in all.
    const int gap = display.Find(u'&');
    if (gap >= 0) {
        // The gap runs to the end of the display line: an apostrophe, points, a closing apostrophe.
        display = display.Left(gap) + u'\'';
        while (display.GetLength() < DisplayWidth - 1)
            display += u'.';
        display += u'\'';
    }
    return display;
}

// A blank unit leaves m_strUnit as it was, so an entry without a unit keeps the unit of an earlier
// line.
void CReadStLb::TakeUnit(int line)
{
    CString unit;
    for (int c = 14; c <= 17; ++c)
        if (const char16_t ch = At(line, c))
            unit += ch;
    unit.Trim();
    if (!unit.IsEmpty())
        m_strUnit = unit;
}

// The first line is always added; the lines after it are added only while they are continuations.
void CReadStLb::AddEntryLines(int line, bool withReference, std::vector<CString>& out, bool takeUnit)
{
    const int count = static_cast<int>(m_lines.size());
    for (int l = line; l < count; ++l) {
        if (l > line && !IsContinuation(l))
            break;
        out.push_back(DisplayLine(m_lines[static_cast<size_t>(l)], withReference));
        if (takeUnit)
            TakeUnit(l);
    }
}

// The level's column must lie within the number columns. The three lists are rebuilt on every
// call, so indexes from an earlier listing no longer hold.
bool CReadStLb::ListLevel(int wanted, std::vector<CString>& numbers, std::vector<CString>& texts)
{
    numbers.clear();
    texts.clear();
    m_listed.clear();
    if (m_nLevel > LastColumn || IsEmpty())
        return false;
    const int count = static_cast<int>(m_lines.size());
    const int n = m_nLevel;
    auto digitsFrom = [this](int line, int column) {
        CString run;
        for (int c = column; IsDigit(At(line, c)); ++c)
            run += At(line, c);
        return run;
    };
    auto add = [&](int line) {
        // Only the entry at the wanted index gives its texts, and that also sets the unit.
        if (static_cast<int>(numbers.size()) == wanted)
            AddEntryLines(line, false, texts, true);
        numbers.push_back(digitsFrom(line, n));
        m_listed.push_back(line);
    };
    int line = std::max(1, m_nCurrentLine);
    if (n == FirstLevel) {
        // The first level ignores the current line and scans the whole book. Continuation lines
        // have column 3 blank and are never listed.
        for (line = 1; line < count; ++line) {
            if (At(line, 3) == u'9' && At(line, 4) == u'9' && At(line, 5) == u'9')
                break;
            if (IsDigit(At(line, 3)))
                add(line);
        }
        return true;
    }
    while (line < count && !IsDigit(At(line, n)))
        ++line;
    // For example, at level 6 columns 3-4 must stay blank, so the next entry of a higher level
    // ends the listing. At level 4 the range 3..2 is empty, and the listing runs to the end of the
    // book.
    for (; line < count && IsBlank(line, FirstLevel, n - 2); ++line)
        if (IsDigit(At(line, n)) && (At(line, n - 1) == u' ' || At(line, n - 1) == 0))
            add(line);
    return true;
}

// AddEntryLines changes no state when takeUnit is false, which makes the const_cast harmless to
// callers.
std::vector<CString> CReadStLb::EntryTexts(int index) const
{
    std::vector<CString> out;
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return out;
    const_cast<CReadStLb*>(this)->AddEntryLines(m_listed[static_cast<size_t>(index)], true, out, false);
    return out;
}

// The level moves past the entry's digits. For example, "001" in columns 3-5 gives level 6.
void CReadStLb::SelectEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return;
    const int line = m_listed[static_cast<size_t>(index)];
    int column = m_nLevel;
    while (IsDigit(At(line, column)))
        ++column;
    m_nCurrentLine = line;
    m_nLevel = column;
}

// Trace of "1230010110": a blank goes before character 3, a point before character 6, and a point
// before each later even offset from 6, giving "123 001.01.10".
CString CReadStLb::FormatNumber(const CString& typed)
{
    CString out;
    for (int i = 0; i < typed.GetLength(); ++i) {
        if (i == 3)
            out += u' ';
        else if (i > 6 && (i - 6) % 2 == 0)
            out += u'.';
        else if (i == 6)
            out += u'.';
        out += typed[i];
    }
    return out;
}

// The unit is cleared first, so only entries found for this number can set it.
void CReadStLb::BuildPositionText(const CString& typed)
{
    m_posLines.clear();
    m_strUnit.Empty();
    m_posLines.push_back(u"StLb-Nr.: " + GetHeading() + u" / " + FormatNumber(typed));
    const int count = static_cast<int>(m_lines.size());
    auto typedAt = [&typed](int column) -> char16_t { return column < typed.GetLength() ? typed[column] : 0; };
    int column = FirstLevel;
    for (int line = 1; line < count && column <= LastColumn; ++line) {
        const char16_t c = At(line, column);
        // A letter in a number column belongs to no number, and a line too short for the column is
        // skipped.
        if (c == 0 || IsLetter(c) || c != typedAt(column))
            continue;
        while (column <= LastColumn && At(line, column) != 0 && At(line, column) == typedAt(column))
            ++column;
        const char16_t after = At(line, column);
        // A match counts only where the typed characters end at a blank, at the line's end, or
        // past column 13. For example, "123001" against "001" in columns 3-5 followed by a blank
        // takes that line, and the level becomes 6.
        if (column > LastColumn || after == u' ' || after == 0) {
            AddEntryLines(line, true, m_posLines, true);
            m_nCurrentLine = line;
            m_nLevel = column;
        }
    }
}

// The padded blank display lines are trimmed to nothing and left out. No CR LF follows the last
// line.
CString CReadStLb::GetResultText() const
{
    CString out;
    for (const CString& line : m_posLines) {
        CString t = line;
        t.Trim();
        if (t.IsEmpty())
            continue;
        if (!out.IsEmpty())
            out += u"\r\n";
        out += t;
    }
    return out;
}
