// Error routine and library-wide error flag of the VDI function language.
#include "material/vdi/VdiError.h"

namespace {
// Messages kept per compilation or run; a runaway loop that reports each pass must not grow without end.
constexpr std::size_t kMaxMessages = 200;
} // namespace

CVdiErrors& CVdiErrors::Instance()
{
    static CVdiErrors errors;
    return errors;
}

void CVdiErrors::Report(const CString& text)
{
    m_bError = true;
    if (m_messages.size() < kMaxMessages)
        m_messages.push_back({text, m_nLine});
}

void CVdiErrors::Clear()
{
    m_bError = false;
    m_messages.clear();
}

CString CVdiErrors::FirstMessage() const
{
    if (m_messages.empty())
        return CString();
    CString s;
    s.Format(u"%s (line %d)", m_messages.front().strText, m_messages.front().nLine);
    return s;
}
