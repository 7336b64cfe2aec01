// The one error routine of the VDI function language: compiler and interpreter report through it, and the
// library-wide error flag it sets stops a compilation's result and a run.
#pragma once
#include <vector>
#include "afx/CString.h"

struct CVdiMessage
{
    CString strText;
    int nLine = 0; // source line of the function text, 0 when none applies
};

class CVdiErrors
{
public:
    static CVdiErrors& Instance();

    // Records the message at the current line and sets the error flag.
    void Report(const CString& text);
    bool IsSet() const { return m_bError; }
    // Clears the flag and the collected messages (a run starts, a function list is built).
    void Clear();

    void SetLine(int nLine) { m_nLine = nLine; }
    int GetLine() const { return m_nLine; }
    const std::vector<CVdiMessage>& Messages() const { return m_messages; }
    // "message (line n)" of the first message, empty when none.
    CString FirstMessage() const;

private:
    bool m_bError = false;
    int m_nLine = 0;
    std::vector<CVdiMessage> m_messages;
};

inline void VdiError(const CString& text)
{
    CVdiErrors::Instance().Report(text);
}
inline bool VdiErrorFlag()
{
    return CVdiErrors::Instance().IsSet();
}
