// Compiled functions of the VDI 3805 function language: values, variables, functions and function lists.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "afx/CString.h"

// Value types of the language; VDI_CALL marks a call result still to come.
enum : int {
    VDI_NONE = 0,
    VDI_INTEGER = 1,
    VDI_REAL = 2,
    VDI_DOUBLE = 3,
    VDI_LOGICAL = 5,
    VDI_CHARACTER = 6,
    VDI_CALL = 18
};

// One scalar value: the field that matches the type holds it (LOGICAL in nInt).
struct CVdiValue
{
    int nType = VDI_NONE;
    int32_t nInt = 0;
    float fReal = 0;
    double dDouble = 0;
    std::u16string str;

    static CVdiValue Integer(int32_t v)
    {
        CVdiValue x;
        x.nType = VDI_INTEGER;
        x.nInt = v;
        return x;
    }
    static CVdiValue Real(float v)
    {
        CVdiValue x;
        x.nType = VDI_REAL;
        x.fReal = v;
        return x;
    }
    static CVdiValue Double(double v)
    {
        CVdiValue x;
        x.nType = VDI_DOUBLE;
        x.dDouble = v;
        return x;
    }
    static CVdiValue Logical(bool v)
    {
        CVdiValue x;
        x.nType = VDI_LOGICAL;
        x.nInt = v ? 1 : 0;
        return x;
    }
    static CVdiValue Text(std::u16string v)
    {
        CVdiValue x;
        x.nType = VDI_CHARACTER;
        x.str = std::move(v);
        return x;
    }
    bool IsNumber() const { return nType == VDI_INTEGER || nType == VDI_REAL || nType == VDI_DOUBLE; }
    double AsDouble() const;
    // The value as text, as a tool prints it.
    CString ToString() const;
};

class CvdiFunctionList;

class CvdiFunction
{
public:
    // A variable: the result, a parameter or a local. Arrays hold nCount elements from m_nLower on.
    class CVdiVar
    {
    public:
        CString m_strName;
        int m_nNumber = 0; // word-code number within its function, 1..kMaxVars
        int m_nType = VDI_NONE;
        int m_nCharLen = 0;
        int m_nCount = 0; // 0: scalar
        int m_nLower = 1;
        std::vector<CVdiValue> m_values;
        CVdiVar* m_pBound = nullptr; // a parameter passed by reference: every use reaches this variable

        // Sets the type and shape; storage starts over, zero-filled.
        void SetType(int nType, int nCharLen = 0, int nCount = 0, int nLower = 1);
        // Zero, false or empty text in every element.
        void Reset();
        CVdiVar& Target();
        int Elements() const { return m_nCount > 0 ? m_nCount : 1; }
        // The element at slot (0-based) with the variable's type.
        CVdiValue Value(std::size_t slot = 0) const;
        bool IsArray() const { return m_nCount > 0; }
    };

    // Variable numbers are 12 bits of a code word.
    static constexpr int kMaxVars = 0x0FFF;
    // Code buffer capacity in 16-bit words (64 KiB).
    static constexpr std::size_t kMaxCodeWords = 32768;

    explicit CvdiFunction(const CString& name, CvdiFunctionList* pList = nullptr);

    CString m_strName;
    CVdiVar* m_pResult = nullptr;
    std::vector<CVdiVar*> m_params;
    std::vector<CVdiVar*> m_locals;
    CvdiFunctionList* m_pList = nullptr;
    std::vector<uint16_t> m_code;
    bool m_bCompiled = false; // its text has been compiled (a header alone leaves it false)

    // A new variable with the next number; null when the function has no number left.
    CVdiVar* NewVar(const CString& name);
    CVdiVar* VarByNumber(int nNumber) const;
    CVdiVar* FindVar(const CString& name) const; // case-insensitive; result, parameters and locals
    CVdiVar* FindParam(const CString& name) const;
    CVdiVar* FindLocal(const CString& name) const;
    // Appends a word; false (nothing written) when the buffer is full.
    bool Emit(uint16_t word);

private:
    std::vector<std::unique_ptr<CVdiVar>> m_vars; // index = number - 1
};

using CVdiVar = CvdiFunction::CVdiVar;

// The functions compiled from one product's texts.
class CvdiFunctionList
{
public:
    CvdiFunction* Find(const CString& name) const; // case-insensitive, null when absent
    CvdiFunction* Add(const CString& name);
    const std::vector<std::unique_ptr<CvdiFunction>>& Functions() const { return m_functions; }

    std::uintptr_t m_ownerRec = 0; // the product record whose texts were compiled; 0 when none
    bool m_bLegacy = false;        // compiled and run with the earlier expression rules

private:
    std::vector<std::unique_ptr<CvdiFunction>> m_functions;
};

// Numbered entry points.
CvdiFunction* VdiFindFunctionByName(CvdiFunctionList* pList, const CString& name); // 223
CVdiValue VdiInitValue();                                                          // 222
