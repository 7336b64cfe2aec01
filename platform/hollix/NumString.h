// Arithmetic on texts for the common runtime: a number expression with macros, evaluated on demand.
#pragma once

#include "afx/CString.h"

// Holds an expression such as "(2*W+10)/4" and evaluates it: integers and reals (C locale), + - * / with the
// usual ranks and left grouping, unary minus, parentheses, and names defined as macros (process-wide).
// A malformed text evaluates to 0 and records a message (Error()).
class CNumString
{
public:
    CNumString() = default;
    explicit CNumString(const CString& text) : m_strText(text) {}
    CNumString& operator=(const CString& text)
    {
        m_strText = text;
        return *this;
    }

    // The line the text came from, for messages.
    void SetCurZeile(int line) { m_nLine = line; }
    int Int() const;
    double Float() const;
    const CString& Error() const { return m_strError; }
    // The n-th part (from 0) of the text split at the separator.
    CString SubStr(int n, char16_t separator) const;

    static void DefineMacro(const CString& name, const CString& value);
    static bool knownMacro(const CString& name);
    static void unDefineMacro(const CString& name);
    // "A -> B -> A" when the macro's value leads back to a macro already being expanded; empty otherwise.
    static CString MacroCircle(const CString& name);
    static void deleteContents();

private:
    double Evaluate() const;
    CString m_strText;
    int m_nLine = 0;
    mutable CString m_strError;
};
