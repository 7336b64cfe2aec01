// Structure level names of GUI contexts and SQL select lists.
#include "lv/data/LVCtxNames.h"

#include <algorithm>

#include "afx/AfxException.h"

// Names run from the root down, so index 0 is always "PRJ_Name" and the last index is the deepest
// level; depth 1, for example, gives PRJ_Name, gewerk_name, titel_name, a count of 3. m_values is
// resized to the same count, so one bound serves both arrays.
void CLVCtxNames::Build(int depth)
{
    m_names.RemoveAll();
    m_names.Add(u"PRJ_Name");
    if (depth >= 0 && depth <= 2) {
        if (depth == 2)
            m_names.Add(u"los_name");
        if (depth >= 1)
            m_names.Add(u"gewerk_name");
        m_names.Add(u"titel_name");
    }
    m_values.RemoveAll();
    m_values.SetSize(m_names.GetSize());
}

void CLVCtxNames::CheckIndex(int index) const
{
    // m_values always has the size of m_names after Build, so this bound also protects the lookup
    // in GetName.
    if (index < 0 || index >= m_values.GetSize())
        AfxThrowInvalidArgException();
}

void CLVCtxNames::SetValue(int index, const CString& text)
{
    CheckIndex(index);
    m_values[index] = text;
}

void CLVCtxNames::ClearValue(int index)
{
    CheckIndex(index);
    m_values[index].Empty();
}

CString CLVCtxNames::GetValue(int index) const
{
    CheckIndex(index);
    return m_values[index];
}

CString CLVCtxNames::GetName(int index) const
{
    CheckIndex(index);
    return m_names[index];
}

int CLVCtxNames::GetCount() const
{
    return static_cast<int>(m_names.GetSize());
}

bool CLVCtxNames::Contains(const CString& name) const
{
    for (INT_PTR i = 0; i < m_names.GetSize(); ++i)
        if (m_names[i] == name)
            return true;
    return false;
}

bool CLVCtxNames::ContainsAny(const CStringArray& names) const
{
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (Contains(names[i]))
            return true;
    return false;
}

CString CLVCtxNames::ToColumn(const CString& name) const
{
    if (name == u"PRJ_Name" || !Contains(name))
        return name;
    return CString(u"ST_Name");
}

CString CLVCtxNames::SelectList(int from, int to) const
{
    CString list;
    // The loop starts at the deepest level and walks toward the root. With three levels, from 1
    // and to 5, it visits 2 then 1: "'t' as titel_name,'g' as gewerk_name,". The trailing comma is
    // left for the caller. Before any Build the count is 0, so i starts at -1 and nothing is
    // added.
    for (int i = std::min(to, GetCount() - 1); i >= from && i >= 0; --i) {
        CString value = m_values[i];
        value.Replace(u"'", u"''");
        list.AppendFormat(u"'%s' as %s,", value, m_names[i]);
    }
    return list;
}
