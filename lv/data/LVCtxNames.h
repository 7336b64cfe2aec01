// Names of the structure levels as they stand in GUI contexts and SQL select lists, with the current value of
// each level (the project's name and the names of the Los, trade and title being worked on).
#pragma once

#include "afx/CArray.h"
#include "afx/CString.h"

class CLVCtxNames
{
public:
    // "PRJ_Name", then "los_name" (depth 2), "gewerk_name" (depth 1 and 2) and "titel_name"; any depth other
    // than 0, 1 or 2 gives "PRJ_Name" alone. Every value becomes empty.
    void Build(int depth);

    // Index outside the levels: CInvalidArgException.
    void SetValue(int index, const CString& text);
    void ClearValue(int index);
    CString GetValue(int index) const;
    CString GetName(int index) const;
    int GetCount() const;

    // Exact comparison with the level names.
    bool Contains(const CString& name) const;
    bool ContainsAny(const CStringArray& names) const;
    // "PRJ_Name" stays, any other level name becomes "ST_Name", other names come back unchanged.
    CString ToColumn(const CString& name) const;
    // "'<value>' as <name>," for the levels from min(to, count - 1) down to from (apostrophes doubled): a piece
    // of an SQL select list.
    CString SelectList(int from, int to) const;

private:
    void CheckIndex(int index) const;

    CStringArray m_names;
    CStringArray m_values;
};
