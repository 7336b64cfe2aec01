// Values, variables, functions and function lists of the VDI 3805 function language.
#include "material/vdi/VdiFunction.h"
#include <cstdio>

// INTEGER and LOGICAL both read nInt, so .TRUE. gives 1.0; CHARACTER and an untyped value give 0.
double CVdiValue::AsDouble() const
{
    switch (nType) {
    case VDI_INTEGER:
    case VDI_LOGICAL:
        return nInt;
    case VDI_REAL:
        return fReal;
    case VDI_DOUBLE:
        return dDouble;
    default:
        return 0;
    }
}

CString CVdiValue::ToString() const
{
    char buf[64];
    switch (nType) {
    case VDI_INTEGER:
        std::snprintf(buf, sizeof buf, "%d", nInt);
        return CString(buf);
    case VDI_REAL:
        // REAL prints with 7 significant digits and DOUBLE with 15, so 0.1f prints as "0.1" rather
        // than its float expansion.
        std::snprintf(buf, sizeof buf, "%.7g", double(fReal));
        return CString(buf);
    case VDI_DOUBLE:
        std::snprintf(buf, sizeof buf, "%.15g", dDouble);
        return CString(buf);
    case VDI_LOGICAL:
        return CString(nInt ? ".TRUE." : ".FALSE.");
    case VDI_CHARACTER:
        return CString(u"'") + CString(str) + CString(u"'");
    default:
        return CString(u"(no value)");
    }
}

void CVdiVar::SetType(int nType, int nCharLen, int nCount, int nLower)
{
    m_nType = nType;
    // Only CHARACTER keeps a length; any other type stores 0 whatever was passed.
    m_nCharLen = nType == VDI_CHARACTER ? nCharLen : 0;
    m_nCount = nCount;
    m_nLower = nLower;
    // Elements() gives one slot for a scalar (count 0), so m_values is never empty after SetType;
    // count 5 gives five slots whatever the lower bound.
    m_values.assign(Elements(), CVdiValue());
    // Reset follows so that each fresh element carries the variable's type, not VDI_NONE.
    Reset();
}

void CVdiVar::Reset()
{
    for (CVdiValue& v : m_values) {
        v = CVdiValue();
        v.nType = m_nType;
    }
}

CVdiValue CVdiVar::Value(std::size_t slot) const
{
    // A slot past the end yields a default value instead of failing; either way the variable's
    // type is stamped on the copy.
    CVdiValue v = slot < m_values.size() ? m_values[slot] : CVdiValue();
    v.nType = m_nType;
    return v;
}

CVdiVar& CVdiVar::Target()
{
    // Bindings form a chain from a callee's parameter to the caller's variable; a chain is never longer than
    // the call depth, and the binder refuses a binding that would close a loop.
    CVdiVar* p = this;
    while (p->m_pBound)
        p = p->m_pBound;
    return *p;
}

CvdiFunction::CvdiFunction(const CString& name, CvdiFunctionList* pList) : m_strName(name), m_pList(pList)
{
    // The result variable is created first and so always gets number 1.
    m_pResult = NewVar(name);
}

CVdiVar* CvdiFunction::NewVar(const CString& name)
{
    // Numbers must fit the 12-bit argument of a code word, so once kMaxVars variables exist every
    // further request returns null.
    if (m_vars.size() >= std::size_t(kMaxVars))
        return nullptr;
    auto var = std::make_unique<CVdiVar>();
    var->m_strName = name;
    // The number is the position plus one, which is the index VarByNumber reverses.
    var->m_nNumber = int(m_vars.size()) + 1;
    m_vars.push_back(std::move(var));
    return m_vars.back().get();
}

CVdiVar* CvdiFunction::VarByNumber(int nNumber) const
{
    if (nNumber < 1 || std::size_t(nNumber) > m_vars.size())
        return nullptr;
    return m_vars[nNumber - 1].get();
}

CVdiVar* CvdiFunction::FindParam(const CString& name) const
{
    for (CVdiVar* p : m_params)
        if (p->m_strName.CompareNoCase(name) == 0)
            return p;
    return nullptr;
}

CVdiVar* CvdiFunction::FindLocal(const CString& name) const
{
    for (CVdiVar* p : m_locals)
        if (p->m_strName.CompareNoCase(name) == 0)
            return p;
    return nullptr;
}

CVdiVar* CvdiFunction::FindVar(const CString& name) const
{
    // The result is searched before parameters and locals, so it wins over a parameter or local of
    // the same name.
    if (m_pResult && m_pResult->m_strName.CompareNoCase(name) == 0)
        return m_pResult;
    if (CVdiVar* p = FindParam(name))
        return p;
    return FindLocal(name);
}

bool CvdiFunction::Emit(uint16_t word)
{
    if (m_code.size() >= kMaxCodeWords)
        return false;
    m_code.push_back(word);
    return true;
}

CvdiFunction* CvdiFunctionList::Find(const CString& name) const
{
    for (const auto& f : m_functions)
        if (f->m_strName.CompareNoCase(name) == 0)
            return f.get();
    return nullptr;
}

CvdiFunction* CvdiFunctionList::Add(const CString& name)
{
    // Names are not checked here; with duplicates, Find returns the one added first.
    m_functions.push_back(std::make_unique<CvdiFunction>(name, this));
    return m_functions.back().get();
}

CvdiFunction* VdiFindFunctionByName(CvdiFunctionList* pList, const CString& name)
{
    return pList ? pList->Find(name) : nullptr;
}

CVdiValue VdiInitValue()
{
    return CVdiValue();
}
