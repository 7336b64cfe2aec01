// The abbreviation dictionary "abbrev.csv".
#include "lv/data/TextAbbreviations.h"

#include <fstream>
#include <iterator>
#include <string>

#include "afx/AfxCp1252.h"
#include "win32/PathUtil.h"

bool CTextAbbreviations::Load(const CString& path)
{
    m_entries.clear();
    m_nMinLength = m_nMaxLength = 0;
    std::ifstream in(MapWindowsPath(path).ToUtf8(), std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CString text(AfxCp1252Decode(bytes));
    int start = 0;
    while (start < text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0)
            end = text.GetLength();
        CString line = text.Mid(start, end - start);
        start = end + 1;
        line.TrimRight(u"\r");
        const int comma = line.Find(u',');
        if (comma <= 0)
            continue;
        CString key = line.Left(comma);
        key.Trim();
        if (key.IsEmpty())
            continue;
        const CString value = line.Mid(comma + 1);
        const int len = key.GetLength();
        m_nMinLength = m_entries.empty() ? len : std::min(m_nMinLength, len);
        m_nMaxLength = std::max(m_nMaxLength, len);
        m_entries[key.MakeUpper()] = value;
    }
    return true;
}

bool CTextAbbreviations::Lookup(const CString& abbreviation, CString& text) const
{
    CString key = abbreviation;
    const auto it = m_entries.find(key.MakeUpper());
    if (it == m_entries.end())
        return false;
    text = it->second;
    return true;
}
