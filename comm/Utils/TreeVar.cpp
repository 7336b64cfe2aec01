// CzanTreeVar: construction, copy and run-time class.
#include "comm/Utils/TreeVar.h"

// Builds, copies and clears a tree value of kind, ID variant, text and eight data integers; the
// copy constructor goes through assignment, so both copy the same members.
IMPLEMENT_DYNCREATE(CzanTreeVar, CObject)

CzanTreeVar::CzanTreeVar() : m_nData{0, 0, 0, 0, 0, 0, 0, 0}
{
    m_varID.Clear();
}

CzanTreeVar::CzanTreeVar(const CzanTreeVar& src) : CObject()
{
    *this = src;
}

CzanTreeVar& CzanTreeVar::operator=(const CzanTreeVar& src)
{
    // Self-assignment changes nothing.
    if (this == &src)
        return *this;
    m_strKind = src.m_strKind;
    m_varID = src.m_varID;
    m_strText = src.m_strText;
    for (int i = 0; i < 8; ++i)
        m_nData[i] = src.m_nData[i];
    return *this;
}

CzanTreeVar::~CzanTreeVar()
{
    m_strKind.Empty();
    m_strText.Empty();
    m_varID.Clear();
}
