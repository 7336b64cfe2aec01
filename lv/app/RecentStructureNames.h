// The recently used names of structure nodes, kept in "struktur.zru": one section per node kind ("[LOS]",
// "[GEWERK]", "[TITEL]", "[TITEL_<trade>]"), each closed by "[ENDE_<tag>]", the latest name first. One object
// reads one section; the whole file is written back when the object goes.
#pragma once

#include "afx/CArray.h"
#include "afx/CString.h"

class CRecentStructureNames
{
public:
    CRecentStructureNames(const CString& path, const CString& sectionTag);
    ~CRecentStructureNames();
    CRecentStructureNames(const CRecentStructureNames&) = delete;
    CRecentStructureNames& operator=(const CRecentStructureNames&) = delete;

    void Add(const CString& name);
    void Remove(const CString& name);
    const CStringArray& GetNames() const { return m_names; }
    const CStringArray& GetLines() const { return m_lines; }
    const CString& GetTag() const { return m_strTag; }

private:
    INT_PTR FindLine(const CString& text, INT_PTR from = 0) const;
    CStringArray m_names;
    CStringArray m_lines;
    CString m_strTag;
    CString m_strPath;
};
