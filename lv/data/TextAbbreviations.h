// The abbreviation dictionary used while typing texts: one abbreviation and its text per line of "abbrev.csv".
#pragma once

#include <map>

#include "afx/CString.h"

class CTextAbbreviations
{
public:
    // Reads the file (code page 1252; one abbreviation, a comma and its text per line). Lines without a comma
    // or with an empty abbreviation are left out. false when the file cannot be read (the dictionary is empty).
    bool Load(const CString& path);

    // The text of an abbreviation (compared regardless of case); false when it is not known.
    bool Lookup(const CString& abbreviation, CString& text) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // Lengths of the shortest and longest abbreviation; 0 when empty.
    int GetMinLength() const { return m_nMinLength; }
    int GetMaxLength() const { return m_nMaxLength; }

private:
    std::map<CString, CString> m_entries; // keyed by the upper-case abbreviation
    int m_nMinLength = 0;
    int m_nMaxLength = 0;
};
