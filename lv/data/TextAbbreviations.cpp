// The abbreviation dictionary "abbrev.csv".
#include "lv/data/TextAbbreviations.h"

#include "hollix/StrUtil.h"
#include "win32/PathUtil.h"

// Resets the extreme lengths so that the first Take sets both: the shortest starts high and the
// longest at 0, and an empty dictionary reports these start values.
void CTextAbbreviations::Clear()
{
    m_nShortest = 1073741823;
    m_nLongest = 0;
    m_map.clear();
    m_endChars.clear();
    m_abbreviations.RemoveAll();
    m_texts.RemoveAll();
}

// The two arrays stay parallel, so index i pairs abbreviation and text. A duplicate abbreviation
// adds a second array entry, and the map keeps the later text. The abbreviation must not be empty
// because len - 1 indexes it; Load and SetEntries both check this.
void CTextAbbreviations::Take(const CString& abbreviation, const CString& text)
{
    m_abbreviations.Add(abbreviation);
    m_texts.Add(text);
    m_map[abbreviation] = text;
    int len = abbreviation.GetLength();
    m_nShortest = len < m_nShortest ? len : m_nShortest;
    m_nLongest = len > m_nLongest ? len : m_nLongest;
    m_endChars[abbreviation[len - 1]] = 1;
}

// Runs i up to n inclusive so that the last field is added at i == n. For example, a,"b,""c"""
// gives "a" and b,"c". An empty line gives one empty field, which Load skips.
void CTextAbbreviations::SplitLine(const CString& line, CStringArray& fields)
{
    fields.RemoveAll();
    CString field;
    int i = 0;
    const int n = line.GetLength();
    while (i <= n) {
        // A quote opens a quoted field only at the field's start; a quote later in an unquoted
        // field stays as it is.
        if (i < n && line[i] == u'"' && field.IsEmpty()) {
            // A quoted field: up to the closing quote; a doubled quote stands for one.
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Any text after the closing quote, up to the next comma, still joins the field.
            while (i < n && line[i] != u',')
                field += line[i++];
        }
        if (i == n || line[i] == u',') {
            fields.Add(field);
            field.Empty();
            ++i;
            continue;
        }
        field += line[i++];
    }
}

// The inverse of SplitLine: for example, a"b is written "a""b", and a field with neither a comma
// nor a quote is returned unchanged.
CString CTextAbbreviations::QuoteField(const CString& field)
{
    if (field.Find(u',') < 0 && field.Find(u'"') < 0)
        return field;
    CString quoted = u"\"";
    for (int i = 0; i < field.GetLength(); ++i) {
        if (field[i] == u'"')
            quoted += u'"';
        quoted += field[i];
    }
    return quoted + u"\"";
}

// The path is kept even when reading fails, so Save always writes there.
bool CTextAbbreviations::Load(const CString& path, const CString& earlier)
{
    Clear();
    m_strPath = path;
    CString text;
    // A user without a list of his own starts with the one kept where the program kept it before (read only:
    // the list is written to his own file).
    if (!zanStrUtil::readStringBufferFromFile(path, text, 1252) &&
        (earlier.IsEmpty() || PathExists(path) || !zanStrUtil::readStringBufferFromFile(earlier, text, 1252)))
        return false;
    int start = 0;
    CStringArray fields;
    // The text is split at '\n', and Trim removes a '\r' and blanks at the line's edges, so CRLF
    // and LF files read the same. Lines with fewer than two fields or an empty abbreviation are
    // skipped, and further fields are ignored.
    while (start < text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0)
            end = text.GetLength();
        CString line = text.Mid(start, end - start);
        start = end + 1;
        line.Trim();
        SplitLine(line, fields);
        if (fields.GetSize() >= 2 && !fields[0].IsEmpty())
            Take(fields[0], fields[1]);
    }
    return true;
}

bool CTextAbbreviations::Save()
{
    CString text;
    for (INT_PTR i = 0; i < m_abbreviations.GetSize(); ++i) {
        if (m_abbreviations[i].IsEmpty())
            continue;
        text += QuoteField(m_abbreviations[i]) + u"," + QuoteField(m_texts[i]) + u"\r\n";
    }
    // The last line break is dropped; Load still reads a final line without one, up to the end of
    // the text.
    if (text.Right(2) == u"\r\n")
        text = text.Left(text.GetLength() - 2);
    return zanStrUtil::writeStringBufferToFile(m_strPath, text, 65001);
}

bool CTextAbbreviations::Lookup(const CString& abbreviation, CString& text) const
{
    auto it = m_map.find(abbreviation);
    if (it == m_map.end())
        return false;
    text = it->second;
    return true;
}

bool CTextAbbreviations::IsEndChar(char16_t ch) const
{
    return m_endChars.count(ch) != 0;
}

void CTextAbbreviations::GetEntries(CStringArray& abbreviations, CStringArray& texts) const
{
    abbreviations.Copy(m_abbreviations);
    texts.Copy(m_texts);
}

void CTextAbbreviations::SetEntries(const CStringArray& abbreviations, const CStringArray& texts)
{
    CStringArray a;
    CStringArray t;
    a.Copy(abbreviations);
    t.Copy(texts);
    CString path = m_strPath;
    Clear();
    m_strPath = path;
    // Pairs beyond the shorter array are ignored, and empty abbreviations are skipped because Take
    // indexes their last character.
    for (INT_PTR i = 0; i < a.GetSize() && i < t.GetSize(); ++i) {
        if (!a[i].IsEmpty())
            Take(a[i], t[i]);
    }
}
