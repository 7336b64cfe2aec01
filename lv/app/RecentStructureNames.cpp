// Recently used structure names.
#include "lv/app/RecentStructureNames.h"

#include "hollix/StrUtil.h"

namespace {
// Only the prefix is compared, so any "[ENDE_…]" line closes the section, whatever tag follows it.
bool IsEndLine(const CString& line)
{
    return line.Left(6) == u"[ENDE_";
}
// Drops the tag's first and last characters: "[LOS]" gives "[ENDE_LOS]".
CString EndLineOf(const CString& tag)
{
    return u"[ENDE_" + tag.Mid(1, tag.GetLength() - 2) + u"]";
}
} // namespace

CRecentStructureNames::CRecentStructureNames(const CString& path, const CString& sectionTag)
    : m_strTag(sectionTag), m_strPath(path)
{
    // When the file cannot be read, m_lines stays empty, and the destructor then writes nothing
    // back.
    CStringArray raw;
    // Read as UTF-8 when the file is UTF-8 (as it is written), else as cp1252.
    if (!zanStrUtil::readStringlistFromFile(path, raw, 1252))
        return;
    bool inSection = false;
    bool done = false;
    // Every trimmed line goes into m_lines so the whole file can be written back. Only the lines
    // between the first line equal to the tag and the next end line go into m_names. An empty tag
    // never opens a section.
    for (INT_PTR i = 0; i < raw.GetSize(); ++i) {
        CString line = raw[i];
        line.Trim();
        m_lines.Add(line);
        if (done)
            continue;
        if (!inSection) {
            inSection = !m_strTag.IsEmpty() && line == m_strTag;
            continue;
        }
        if (IsEndLine(line)) {
            done = true;
            continue;
        }
        m_names.Add(line);
    }
}

CRecentStructureNames::~CRecentStructureNames()
{
    // The file is written back as UTF-8 (code page 65001), whatever encoding it was read in.
    if (m_lines.GetSize() > 0)
        zanStrUtil::writeStringlistToFile(m_strPath, m_lines, 65001);
}

INT_PTR CRecentStructureNames::FindLine(const CString& text, INT_PTR from) const
{
    for (INT_PTR i = from; i < m_lines.GetSize(); ++i) {
        if (m_lines[i] == text)
            return i;
    }
    return -1;
}

void CRecentStructureNames::Add(const CString& name)
{
    INT_PTR tag = FindLine(m_strTag);
    if (tag >= 0) {
        // The name goes directly below the tag line, so the latest name comes first. An existing
        // equal entry is not removed.
        m_lines.InsertAt(tag + 1, name);
        return;
    }
    INT_PTR after = FindLine(u"[ENDE_GEWERK]");
    // A missing section goes after the "[ENDE_GEWERK]" line. When that line is absent or is the
    // last line, the section goes at the top of the file.
    INT_PTR at = (after < 0 || after == m_lines.GetSize() - 1) ? 0 : after + 1;
    m_lines.InsertAt(at, m_strTag);
    m_lines.InsertAt(at + 1, name);
    m_lines.InsertAt(at + 2, EndLineOf(m_strTag));
}

void CRecentStructureNames::Remove(const CString& name)
{
    INT_PTR tag = FindLine(m_strTag);
    if (tag < 0)
        return;
    // Only the first equal line after the tag line is removed.
    for (INT_PTR i = tag + 1; i < m_lines.GetSize(); ++i) {
        if (m_lines[i] == name) {
            m_lines.RemoveAt(i);
            break;
        }
    }
    if (m_strTag == u"[GEWERK]") {
        INT_PTR titles = FindLine(CString::Formatted(u"[TITEL_%s]", name));
        if (titles >= 0) {
            INT_PTR end = titles;
            while (end < m_lines.GetSize() && !(end > titles && IsEndLine(m_lines[end])))
                ++end;
            INT_PTR count = (end < m_lines.GetSize() ? end + 1 : end) - titles;
            m_lines.RemoveAt(titles, count);
        }
    }
}
