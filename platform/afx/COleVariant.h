// VARIANT and COleVariant: the value type of every field that passes between controls, documents
// and databases. Type codes as in OLE; VT_BOOL true is -1; dates are OLE doubles; texts are
// length-prefixed UTF-16 strings (BSTR) owned by the variant.
#pragma once

#include "afx/AfxException.h"
#include "afx/AfxTypes.h"
#include "afx/COleDateTime.h"
#include "afx/CString.h"

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

using BSTR = char16_t*;
using FLOAT = float;
using DOUBLE = double;
using CHAR = char;

// Currency: a 64-bit integer scaled by 10,000.
union CY
{
    LONGLONG int64;
};
using CURRENCY = CY;

struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        BYTE bVal;
        CHAR cVal;
        SHORT iVal;
        USHORT uiVal;
        INT intVal;
        UINT uintVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        void* byref;
    };
};
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
using LPVARIANT = VARIANT*;
using LPCVARIANT = const VARIANT*;

// BSTR: UTF-16 text with its length (in characters) stored in front of the first character.
BSTR SysAllocString(LPCTSTR psz);
BSTR SysAllocStringLen(const char16_t* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

#define DISP_E_TYPEMISMATCH ((SCODE)0x80020005L)
#define DISP_E_OVERFLOW ((SCODE)0x8002000AL)
#define DISP_E_BADVARTYPE ((SCODE)0x80020008L)

// Variant helpers with OLE semantics. VariantChangeType returns S_OK or a DISP_E_ code and
// leaves the destination untouched on failure. Text <-> number and date use the user's locale
// (German by default: decimal comma, "." between thousands); numbers to integers round half to even.
void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, WORD wFlags, VARTYPE vt);

class COleException : public CException
{
public:
    explicit COleException(SCODE sc = E_FAIL) : m_sc(sc) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "COleException"; }
    SCODE m_sc;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);

// d rounded half to even (as the OLE conversions to integer types round), when it is finite and
// the result lies in [lo, hi]; false otherwise, out unchanged.
bool AfxRoundToInteger(double d, long long lo, long long hi, long long& out);

class COleCurrency
{
public:
    enum CurrencyStatus { valid = 0, invalid = 1, null = 2 };
    COleCurrency() { m_cur.int64 = 0; }
    COleCurrency(CY cySrc) : m_cur(cySrc) {}
    COleCurrency(long nUnits, long nFractionalUnits) { SetCurrency(nUnits, nFractionalUnits); }
    void SetCurrency(long nUnits, long nFractionalUnits) { m_cur.int64 = LONGLONG(nUnits) * 10000 + nFractionalUnits; }
    CurrencyStatus GetStatus() const { return m_status; }
    void SetStatus(CurrencyStatus s) { m_status = s; }
    double ToDouble() const { return static_cast<double>(m_cur.int64) / 10000.0; }
    static COleCurrency FromDouble(double v);
    bool operator==(const COleCurrency& o) const { return m_cur.int64 == o.m_cur.int64 && m_status == o.m_status; }
    CY m_cur;
    CurrencyStatus m_status = valid;
};

class COleVariant : public tagVARIANT
{
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& varSrc);
    COleVariant(LPCVARIANT pSrc);
    COleVariant(const COleVariant& varSrc);
    COleVariant(COleVariant&& varSrc) noexcept;
    COleVariant(LPCTSTR lpszSrc);
    COleVariant(LPCTSTR lpszSrc, VARTYPE vtSrc);  // VT_BSTR only (VT_BSTRT is narrow on Windows)
    COleVariant(const CString& strSrc);
    COleVariant(const char* utf8);
    COleVariant(BYTE nSrc);
    COleVariant(short nSrc, VARTYPE vtSrc = VT_I2);     // VT_I2 or VT_BOOL
    COleVariant(int lSrc, VARTYPE vtSrc = VT_I4);       // VT_I4, VT_ERROR or VT_BOOL
    COleVariant(long lSrc, VARTYPE vtSrc = VT_I4);      // a 32-bit long as on Windows
    COleVariant(long long llSrc);                       // VT_I8
    COleVariant(unsigned int nSrc);                     // VT_UI4
    COleVariant(float fltSrc);
    COleVariant(double dblSrc);
    COleVariant(const COleCurrency& curSrc);
    COleVariant(const COleDateTime& timeSrc);
    ~COleVariant() { VariantClear(this); }

    COleVariant& operator=(const COleVariant& varSrc);
    COleVariant& operator=(COleVariant&& varSrc) noexcept;
    COleVariant& operator=(const VARIANT& varSrc);
    COleVariant& operator=(LPCTSTR lpszSrc);
    COleVariant& operator=(const CString& strSrc);
    COleVariant& operator=(const char* utf8);
    COleVariant& operator=(BYTE nSrc);
    COleVariant& operator=(short nSrc);
    COleVariant& operator=(int lSrc);
    COleVariant& operator=(long lSrc);
    COleVariant& operator=(long long llSrc);
    COleVariant& operator=(float fltSrc);
    COleVariant& operator=(double dblSrc);
    COleVariant& operator=(const COleCurrency& curSrc);
    COleVariant& operator=(const COleDateTime& dateSrc);

    // Equal when both type and value are equal (texts compared exactly).
    bool operator==(const VARIANT& varSrc) const;
    bool operator==(const COleVariant& varSrc) const { return *this == static_cast<const VARIANT&>(varSrc); }
    bool operator!=(const COleVariant& varSrc) const { return !(*this == varSrc); }

    void Clear() { VariantClear(this); }
    // Converts in place (or from pSrc); throws COleException when the value does not convert.
    void ChangeType(VARTYPE vartype, LPVARIANT pSrc = nullptr);
    void Attach(VARIANT& varSrc);
    VARIANT Detach();
    void SetString(LPCTSTR lpszSrc, VARTYPE vtSrc);

    operator LPVARIANT() { return this; }
    operator LPCVARIANT() const { return this; }

    // Convenience for our own code (not part of the MFC shape).
    bool IsEmptyOrNull() const { return vt == VT_EMPTY || vt == VT_NULL; }
    CString GetString() const;  // the text of a VT_BSTR, "" otherwise
};

// The text of any variant converted as VariantChangeType to VT_BSTR does ("" when it does not convert).
CString AfxVariantToText(const VARIANT& v);
// A double from a variant of any numeric, date, boolean or text type; false when it does not convert.
bool AfxVariantToDouble(const VARIANT& v, double& out);
// Number text in the user's locale and back (the rules of the variant conversions).
CString AfxFormatUserNumber(double v);
bool AfxParseUserNumber(const CString& text, double& out);
