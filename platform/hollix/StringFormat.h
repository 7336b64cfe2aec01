// Text helpers of the common runtime: printf-style formatting, Windows path joining, version comparison,
// fields of separated texts, a tokenizer and tagged parts of a text.
#pragma once

#include <vector>

#include "afx/CString.h"

// printf-style formatting into a new text ("%s" takes a CString or wide text).
template <typename... Args>
CString sformat(const CString& fmt, const Args&... args)
{
    return CString::Formatted(fmt, args...);
}

// A text made by formatting, usable where a CString is: CStringFormat(u"%d Zeilen", n).
class CStringFormat : public CString
{
public:
    template <typename... Args>
    explicit CStringFormat(const CString& fmt, const Args&... args) : CString(CString::Formatted(fmt, args...))
    {
    }
};

// Joins two parts of a Windows path with exactly one backslash between them ("a\" ^ "\b" gives "a\b"); an empty
// part gives the other unchanged.
CString operator^(const CString& left, const CString& right);

// Compares two version texts ("1.10.2", "2.0 Build 3") part by part: each run of digits as a number, other
// characters by their code; a text with more parts is newer when the common parts are equal. > 0 when a is
// newer than b, < 0 when older, 0 when equal.
int vercmp(const CString& a, const CString& b);

// A version written in the form of another. Update indexes and hotfix names give a version as a number with one
// point ("3.01": two digits behind it, or four), an installation records it dotted ("3.0.0"): the digits behind
// the point are spread over the parts behind the form's first point, so "3.01" in the form of "3.0.0" gives
// "3.0.1" and "14.0102" in the form of "14.01.01" gives "14.01.02" (zeros at the end of the digits may be added
// or left off to fit). Unchanged when the form has no second point, when either is not made of digits and points,
// or when the digits do not fit the form.
CString VersionInFormOf(const CString& version, const CString& form);

// The n-th field (from 0) of a text split at the separator; empty past the last field.
CString substr(const CString& text, int n, char16_t separator);

// Walks the fields of a text split at any of the separator characters. Empty fields are given as they stand
// unless skipEmpty is set.
class CTokenizer
{
public:
    CTokenizer(const CString& text, const CString& separators, bool skipEmpty = false);
    // The next field; false when there is none left.
    bool Next(CString& token);
    bool HasMore() const;
    // Every field that is left.
    std::vector<CString> Rest();

private:
    CString m_strText;
    CString m_strSeparators;
    bool m_bSkipEmpty;
    int m_nPos = 0;
    bool m_bDone = false;
};

// The part of a text between "<TAG>" and "</TAG>" (the tag compared regardless of case; without the closing tag,
// to the end of the text). Returns 1 and sets value when the opening tag is there, else 0 and value empty.
int ReadTaggedString(const CString& text, const CString& tag, CString& value);
