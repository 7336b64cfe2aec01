// The abbreviation dictionary used while typing texts: pairs of abbreviation and text from "abbrev.csv", the
// characters abbreviations end with, and the shortest and longest abbreviation, so that the typing code looks
// back no further than needed.
//
// File: one pair a line, "abbreviation,text"; further fields are ignored. A field that holds a comma or a quote
// is written in double quotes (a quote inside doubled) and read back whole; unquoted lines split at every comma
// as they always did. Read as UTF-8 when the file is UTF-8 (or carries its mark), else as cp1252; written as
// UTF-8.
#pragma once

#include <map>

#include "afx/CArray.h"
#include "afx/CString.h"

class CTextAbbreviations
{
public:
    // Clears, keeps the path and reads the file; false when it cannot be read (the dictionary is then empty). Where
    // there is no file at path, the earlier one (when given) is read instead; saving writes to path.
    bool Load(const CString& path, const CString& earlier = CString());
    // Writes every pair with an abbreviation to the kept path; false when the file could not be written.
    bool Save();

    // The text of an abbreviation (compared exactly, case-sensitive); false when it is not known.
    bool Lookup(const CString& abbreviation, CString& text) const;
    // Whether some abbreviation ends with the character.
    bool IsEndChar(char16_t ch) const;
    void GetEntries(CStringArray& abbreviations, CStringArray& texts) const;
    // Clears and takes every pair whose abbreviation is not empty.
    void SetEntries(const CStringArray& abbreviations, const CStringArray& texts);
    void Clear();

    int GetCount() const { return static_cast<int>(m_abbreviations.GetSize()); }
    // Shortest and longest abbreviation: 1073741823 and 0 when the dictionary is empty.
    int GetMinLength() const { return m_nShortest; }
    int GetMaxLength() const { return m_nLongest; }
    const CString& GetPath() const { return m_strPath; }

    // One line of the file split into its fields (quotes honoured).
    static void SplitLine(const CString& line, CStringArray& fields);
    // One field as written: quoted when it holds a comma or a quote.
    static CString QuoteField(const CString& field);

private:
    void Take(const CString& abbreviation, const CString& text);

    int m_nShortest = 1073741823;
    int m_nLongest = 0;
    std::map<CString, CString> m_map;
    std::map<char16_t, int> m_endChars;
    CString m_strPath;
    CStringArray m_abbreviations;
    CStringArray m_texts;
};
