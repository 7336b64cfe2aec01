// Variants: storage, copying and the OLE conversion rules.
#include "afx/COleVariant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

// ---- BSTR --------------------------------------------------------------------------------

BSTR SysAllocStringLen(const char16_t* pch, UINT cch)
{
    // Allocates a 32-bit length prefix followed by cch UTF-16 units and a terminating zero, and
    // returns a pointer just past the prefix. For example, cch = 3 takes 4 + 4 * 2 = 12 bytes.
    // SysStringLen and SysFreeString depend on this layout.
    auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + (std::size_t(cch) + 1) * 2));
    if (!block)
        AfxThrowMemoryException();
    block[0] = cch;
    auto* text = reinterpret_cast<char16_t*>(block + 1);
    // A null pch gives a zero-filled string of cch units rather than an error.
    if (pch)
        std::memcpy(text, pch, std::size_t(cch) * 2);
    else
        std::memset(text, 0, std::size_t(cch) * 2);
    // The terminator is written even when the copied text holds embedded zeros, because the true
    // length is kept in the prefix, not found by scanning.
    text[cch] = 0;
    return text;
}

BSTR SysAllocString(LPCTSTR psz)
{
    // A null input gives a null BSTR, not an empty one; callers that need an empty string pass u""
    // instead.
    if (!psz)
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(AfxStrLen16(psz)));
}

void SysFreeString(BSTR bstr)
{
    // Frees the start of the block, one uint32 before the text pointer that SysAllocStringLen
    // handed out.
    if (bstr)
        std::free(reinterpret_cast<std::uint32_t*>(bstr) - 1);
}

// Reads the length in UTF-16 units from the prefix; a null BSTR counts as length 0.
UINT SysStringLen(BSTR bstr) { return bstr ? reinterpret_cast<std::uint32_t*>(bstr)[-1] : 0; }

// ---- user-locale numbers -------------------------------------------------------------------

namespace {

bool UserUsesDecimalComma()
{
    CString loc = AfxGetUserLocaleName();
    // Every locale other than "C" and those starting with en, ja or zh is treated as using a
    // decimal comma, so the default de_DE gives ','.
    return !(loc.Left(2) == "en" || loc == "C" || loc.Left(2) == "ja" || loc.Left(2) == "zh");
}

// Uses the CString length rather than a terminator, so embedded zeros survive the copy.
BSTR AllocFrom(const CString& s) { return SysAllocStringLen(s.GetString(), static_cast<UINT>(s.GetLength())); }

// Reads by the prefix length; a null BSTR gives an empty CString.
CString BstrText(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

bool IsNumericType(VARTYPE vt)
{
    // These are the types that VariantChangeType accepts as numeric targets and sources, including
    // DATE, BOOL, ERROR and CY.
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL: case VT_ERROR:
        return true;
    default:
        return false;
    }
}

bool IsIntegerType(VARTYPE vt)
{
    // Same as the numeric set minus R4, R8, CY and DATE, so that IntegerOf returns these values
    // exactly.
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: case VT_BOOL: case VT_ERROR:
        return true;
    default:
        return false;
    }
}

// Integer value of an integer-typed variant.
long long IntegerOf(const VARIANT& v)
{
    // VT_BOOL gives -1 for true. VT_UI8 is cast to signed, so values above the long long range
    // come back negative; callers that care read ullVal directly.
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_ERROR: return v.scode;
    case VT_INT: return v.intVal;
    case VT_I8: return v.llVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_UI8: return static_cast<long long>(v.ullVal);
    case VT_BOOL: return v.boolVal;
    default: return 0;
    }
}

double DoubleOf(const VARIANT& v)
{
    // CY holds the amount times 10000, so int64 12345 gives 1.2345.
    switch (v.vt) {
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_CY: return static_cast<double>(v.cyVal.int64) / 10000.0;
    case VT_UI8: return static_cast<double>(v.ullVal);
    default: return static_cast<double>(IntegerOf(v));
    }
}

CString NumberText(double v, int significant)
{
    char buf[64];
    // General format with the given significant digits drops trailing zeros, so 0.1 gives "0.1",
    // shown as "0,1" in a decimal-comma locale. Exponent forms such as "1e+20" keep their letter.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, significant);
    std::string s(buf, r.ptr);
    CString out(s.c_str());
    if (UserUsesDecimalComma())
        out.Replace(u'.', u',');
    return out;
}

}  // namespace

// Fifteen digits hide the binary noise of doubles: 0.1 + 0.2 prints as "0.3", not
// 0.30000000000000004.
CString AfxFormatUserNumber(double v) { return NumberText(v, 15); }

// Rewrites the user-locale text into plain C syntax in ascii and then parses it with from_chars.
bool AfxParseUserNumber(const CString& textIn, double& out)
{
    CString text(textIn);
    text.Trim();
    if (text.IsEmpty())
        return false;
    const bool comma = UserUsesDecimalComma();
    const char16_t dec = comma ? u',' : u'.';
    // The decimal and group separators swap with the locale, so "1.234,5" reads as 1234.5 under
    // de_DE.
    const char16_t grp = comma ? u'.' : u',';
    std::string ascii;
    bool seenDecimal = false, seenExp = false, seenDigit = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            ascii += static_cast<char>(c);
            seenDigit = true;
        } else if (c == grp && !seenDecimal && !seenExp) {
            continue;
        } else if (c == dec && !seenDecimal && !seenExp) {
            ascii += '.';
            seenDecimal = true;
        } else if ((c == u'+' || c == u'-') && (ascii.empty() || ascii.back() == 'e')) {
            ascii += static_cast<char>(c);
        } else if ((c == u'e' || c == u'E') && seenDigit && !seenExp) {
            ascii += 'e';
            seenExp = true;
        } else {
            // Any other character fails the parse, including a second decimal separator or a group
            // separator after the decimal point.
            return false;
        }
    }
    // Rejects text that holds only signs or separators, such as "-" or ",".
    if (!seenDigit)
        return false;
    const char* first = ascii.c_str();
    // from_chars does not accept a leading '+', so it is skipped here.
    if (*first == '+')
        ++first;
    double v = 0;
    auto r = std::from_chars(first, ascii.c_str() + ascii.size(), v);
    // The whole text must be consumed and in range: "1e" stops before the 'e' and fails, and
    // "1e400" reports out of range.
    if (r.ec != std::errc() || r.ptr != ascii.c_str() + ascii.size())
        return false;
    out = v;
    return true;
}

// ---- VARIANT functions ---------------------------------------------------------------------

void VariantInit(VARIANT* p)
{
    // Frees nothing, so calling this on a variant that owns a BSTR would lose it; VariantClear
    // frees first for that reason.
    p->vt = VT_EMPTY;
    p->wReserved1 = p->wReserved2 = p->wReserved3 = 0;
    p->llVal = 0;
}

HRESULT VariantClear(VARIANT* p)
{
    // BSTR is the only type here that owns memory.
    if (p->vt == VT_BSTR)
        SysFreeString(p->bstrVal);
    VariantInit(p);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    // Without this check, clearing dest would free the string that is about to be copied.
    if (dest == src)
        return S_OK;
    VARIANT tmp;
    VariantInit(&tmp);
    tmp = *src;
    if (src->vt == VT_BSTR)
        tmp.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
    VariantClear(dest);
    *dest = tmp;
    return S_OK;
}

// Builds the result in r and writes dest only on success, so on any error code dest is left
// unchanged. The WORD flags are ignored.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, WORD, VARTYPE vt)
{
    VARIANT r;
    VariantInit(&r);
    const VARTYPE from = src->vt;

    // A same-type request is a plain copy; this also covers VT_NULL to VT_NULL.
    if (vt == from) {
        return VariantCopy(dest, src);
    }
    if (vt == VT_EMPTY) {
        VariantClear(dest);
        return S_OK;
    }
    // VT_NULL converts neither to nor from any other type.
    if (from == VT_NULL || vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;

    r.vt = vt;
    if (from == VT_EMPTY) {
        // VT_EMPTY becomes an empty string, or zero of any numeric type because VariantInit zeroed
        // r's value.
        if (vt == VT_BSTR)
            r.bstrVal = SysAllocStringLen(u"", 0);
        else if (!IsNumericType(vt))
            return DISP_E_TYPEMISMATCH;
        VariantClear(dest);
        *dest = r;
        return S_OK;
    }

    if (vt == VT_BSTR) {
        CString text;
        if (from == VT_BOOL) {
            text = src->boolVal ? u"True" : u"False";
        } else if (from == VT_DATE) {
            // Dates outside 1.1.100 to 31.12.9999 give DISP_E_OVERFLOW instead of text; parts is
            // used only for this range check.
            COleDateTime dt(src->date);
            afx_dates::Parts parts;
            if (!afx_dates::ToParts(src->date, parts))
                return DISP_E_OVERFLOW;
            text = dt.Format(DWORD(0));
        } else if (from == VT_R4) {
            // Float gets 7 significant digits, double 15 and currency 19, so 0.1f shows as "0.1"
            // rather than float noise.
            text = NumberText(src->fltVal, 7);
        } else if (from == VT_R8) {
            text = NumberText(src->dblVal, 15);
        } else if (from == VT_CY) {
            text = NumberText(static_cast<double>(src->cyVal.int64) / 10000.0, 19);
        } else if (from == VT_UI8) {
            // VT_UI8 is printed unsigned, because IntegerOf would show values above the long long
            // range as negative.
            text.Format(u"%llu", src->ullVal);
        } else if (IsIntegerType(from)) {
            // VT_ERROR prints its scode as a decimal number.
            text.Format(u"%lld", IntegerOf(*src));
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        r.bstrVal = AllocFrom(text);
        VariantClear(dest);
        *dest = r;
        return S_OK;
    }

    if (!IsNumericType(vt))
        return DISP_E_TYPEMISMATCH;

    // Source value as a double (and as an exact integer when it is one).
    double d = 0;
    bool exactInt = false;
    long long iv = 0;
    if (from == VT_BSTR) {
        CString text = BstrText(src->bstrVal);
        // A string bound for a date goes through ParseDateTime in the user's locale, not through
        // the number parser.
        if (vt == VT_DATE) {
            COleDateTime dt;
            if (!dt.ParseDateTime(text))
                return DISP_E_TYPEMISMATCH;
            r.date = dt.m_dt;
            VariantClear(dest);
            *dest = r;
            return S_OK;
        }
        CString t(text);
        t.Trim();
        // True, compared case-insensitively, becomes -1, matching VARIANT_TRUE. So "true" converts
        // to -1 as VT_I4 but overflows as VT_UI1.
        if (t.CompareNoCase(u"True") == 0 || t.CompareNoCase(u"#TRUE#") == 0) {
            d = -1;
        } else if (t.CompareNoCase(u"False") == 0 || t.CompareNoCase(u"#FALSE#") == 0) {
            d = 0;
        } else if (!AfxParseUserNumber(text, d)) {
            return DISP_E_TYPEMISMATCH;
        }
    } else if (IsIntegerType(from)) {
        iv = IntegerOf(*src);
        d = static_cast<double>(iv);
        // VT_UI8 is not taken as exact because IntegerOf reinterprets it as signed; it goes
        // through the double instead.
        exactInt = from != VT_UI8;
    } else if (IsNumericType(from)) {
        d = DoubleOf(*src);
    } else {
        return DISP_E_TYPEMISMATCH;
    }

    long long n = 0;
    // Exact integers are range-checked without rounding, so a large VT_I8 keeps all 64 bits. Other
    // values round to nearest with ties to even: to VT_I2, 2.5 gives 2 and 3.5 gives 4.
    auto toInt = [&](long long lo, long long hi) -> bool {
        if (exactInt) {
            if (iv < lo || iv > hi)
                return false;
            n = iv;
            return true;
        }
        return AfxRoundToInteger(d, lo, hi, n);
    };
    switch (vt) {
    case VT_I1:
        if (!toInt(-128, 127)) return DISP_E_OVERFLOW;
        r.cVal = static_cast<char>(n);
        break;
    case VT_I2:
        if (!toInt(-32768, 32767)) return DISP_E_OVERFLOW;
        r.iVal = static_cast<SHORT>(n);
        break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        if (!toInt(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
            return DISP_E_OVERFLOW;
        r.lVal = static_cast<LONG>(n);
        break;
    case VT_I8:
        if (!toInt(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()))
            return DISP_E_OVERFLOW;
        r.llVal = n;
        break;
    case VT_UI1:
        if (!toInt(0, 255)) return DISP_E_OVERFLOW;
        r.bVal = static_cast<BYTE>(n);
        break;
    case VT_UI2:
        if (!toInt(0, 65535)) return DISP_E_OVERFLOW;
        r.uiVal = static_cast<USHORT>(n);
        break;
    case VT_UI4:
    case VT_UINT:
        if (!toInt(0, 0xFFFFFFFFLL)) return DISP_E_OVERFLOW;
        r.ulVal = static_cast<ULONG>(n);
        break;
    case VT_UI8:
        // n is a long long, so VT_UI8 results above its maximum report overflow.
        if (!toInt(0, std::numeric_limits<long long>::max())) return DISP_E_OVERFLOW;
        r.ullVal = static_cast<ULONGLONG>(n);
        break;
    case VT_R4:
        // Finite values beyond the float range fail; NaN and infinities are converted as they are.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        r.fltVal = static_cast<float>(d);
        break;
    case VT_R8:
        r.dblVal = d;
        break;
    case VT_CY: {
        long long scaled = 0;
        // Currency rounds to four decimals: 1.23456 scales to 12345.6, which rounds to 12346, that
        // is 1.2346.
        if (!AfxRoundToInteger(d * 10000.0, std::numeric_limits<long long>::min(),
                               std::numeric_limits<long long>::max(), scaled))
            return DISP_E_OVERFLOW;
        r.cyVal.int64 = scaled;
        break;
    }
    case VT_DATE: {
        afx_dates::Parts p;
        // A numeric day count is accepted as a date only if it falls in the calendar range that
        // ToParts handles.
        if (!afx_dates::ToParts(d, p)) return DISP_E_OVERFLOW;
        r.date = d;
        break;
    }
    case VT_BOOL:
        // Any nonzero value becomes VARIANT_TRUE, NaN included, since NaN compares unequal to 0.
        r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    VariantClear(dest);
    *dest = r;
    return S_OK;
}

// ---- COleException, COleCurrency ----------------------------------------------------------

BOOL COleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const
{
    CString text;
    switch (m_sc) {
    case DISP_E_TYPEMISMATCH: text = u"Type mismatch."; break;
    case DISP_E_OVERFLOW: text = u"Overflow."; break;
    case DISP_E_BADVARTYPE: text = u"Bad variable type."; break;
    default: text.Format(u"OLE error 0x%08x.", static_cast<unsigned>(m_sc));
    }
    // With no buffer the call returns FALSE. Otherwise the text is cut to nMaxError - 1 units and
    // always zero-terminated: with nMaxError = 5, "Overflow." becomes "Over".
    if (!lpszError || nMaxError == 0)
        return FALSE;
    UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), nMaxError - 1);
    // Copies UTF-16 units, two bytes each.
    std::memcpy(lpszError, text.GetString(), n * 2);
    lpszError[n] = 0;
    return TRUE;
}

// The exception is thrown as a heap pointer, so the catch site receives a COleException* and must
// release it.
void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }

bool AfxRoundToInteger(double d, long long lo, long long hi, long long& out)
{
    // The range test is made on the double before any cast: 2^63 has no long long, and a cast
    // of a value outside the target type is undefined.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!std::isfinite(d))
        return false;
    const double r = std::nearbyint(d); // default rounding mode: to nearest, ties to even
    // The range is [-2^63, 2^63), since 2^63 itself has no long long. A value such as 9.3e18 is
    // rejected here before the cast.
    if (!(r >= -kTwo63 && r < kTwo63))
        return false;
    const auto n = static_cast<long long>(r);
    // Only after the cast are the caller's own bounds applied.
    if (n < lo || n > hi)
        return false;
    out = n;
    return true;
}

COleCurrency COleCurrency::FromDouble(double v)
{
    COleCurrency c;
    long long scaled = 0;
    // Scales by 10000 to the CY representation, so 2.5 is stored as 25000.
    if (AfxRoundToInteger(v * 10000.0, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                          scaled))
        c.m_cur.int64 = scaled;
    else
        c.m_status = invalid; // NaN, infinite or beyond the currency range
    return c;
}

// ---- COleVariant -----------------------------------------------------------------------------

COleVariant::COleVariant(const VARIANT& varSrc)
{
    // The variant is initialised first, so the clear inside VariantCopy sees VT_EMPTY rather than
    // uninitialised memory.
    VariantInit(this);
    VariantCopy(this, &varSrc);
}

COleVariant::COleVariant(LPCVARIANT pSrc)
{
    VariantInit(this);
    // A null source gives an empty variant.
    if (pSrc)
        VariantCopy(this, pSrc);
}

COleVariant::COleVariant(const COleVariant& varSrc) : tagVARIANT()
{
    VariantInit(this);
    VariantCopy(this, &varSrc);
}

// Takes the source's bits, including any BSTR pointer, then empties the source so that only one
// object owns the string.
COleVariant::COleVariant(COleVariant&& varSrc) noexcept : tagVARIANT(varSrc)
{
    VariantInit(&varSrc);
}

COleVariant::COleVariant(LPCTSTR lpszSrc)
{
    VariantInit(this);
    *this = lpszSrc;
}

// The VARTYPE argument is ignored; the result is always VT_BSTR.
COleVariant::COleVariant(LPCTSTR lpszSrc, VARTYPE)
{
    VariantInit(this);
    *this = lpszSrc;
}

COleVariant::COleVariant(const CString& strSrc)
{
    VariantInit(this);
    *this = strSrc;
}

COleVariant::COleVariant(const char* utf8)
{
    VariantInit(this);
    *this = utf8;
}

COleVariant::COleVariant(BYTE nSrc)
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = nSrc;
}

COleVariant::COleVariant(short nSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    // Any nonzero short becomes VARIANT_TRUE.
    if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = nSrc ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I2;
        iVal = nSrc;
    }
}

COleVariant::COleVariant(int lSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = lSrc ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (vtSrc == VT_ERROR) {
        vt = VT_ERROR;
        scode = lSrc;
    } else {
        vt = VT_I4;
        lVal = lSrc;
    }
}

// The value is narrowed to int and stored as a 32-bit VT_I4.
COleVariant::COleVariant(long lSrc, VARTYPE vtSrc) : COleVariant(static_cast<int>(lSrc), vtSrc) {}

COleVariant::COleVariant(long long llSrc)
{
    VariantInit(this);
    vt = VT_I8;
    llVal = llSrc;
}

// An unsigned int is stored as VT_UI4.
COleVariant::COleVariant(unsigned int nSrc)
{
    VariantInit(this);
    vt = VT_UI4;
    ulVal = nSrc;
}

COleVariant::COleVariant(float fltSrc)
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
}

COleVariant::COleVariant(double dblSrc)
{
    VariantInit(this);
    vt = VT_R8;
    dblVal = dblSrc;
}

COleVariant::COleVariant(const COleCurrency& curSrc)
{
    VariantInit(this);
    *this = curSrc;
}

COleVariant::COleVariant(const COleDateTime& timeSrc)
{
    VariantInit(this);
    *this = timeSrc;
}

COleVariant& COleVariant::operator=(const COleVariant& varSrc)
{
    // VariantCopy handles self-assignment and frees the old string.
    VariantCopy(this, &varSrc);
    return *this;
}

COleVariant& COleVariant::operator=(COleVariant&& varSrc) noexcept
{
    // A self-move is skipped. Otherwise the old content is freed, the bits are taken over and the
    // source is emptied.
    if (this != &varSrc) {
        VariantClear(this);
        static_cast<tagVARIANT&>(*this) = static_cast<tagVARIANT&>(varSrc);
        VariantInit(&varSrc);
    }
    return *this;
}

COleVariant& COleVariant::operator=(const VARIANT& varSrc)
{
    VariantCopy(this, &varSrc);
    return *this;
}

COleVariant& COleVariant::operator=(LPCTSTR lpszSrc)
{
    // The string is allocated before clearing, so a failed allocation leaves the variant
    // unchanged. A null pointer gives an empty string.
    BSTR b = SysAllocString(lpszSrc ? lpszSrc : u"");
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = b;
    return *this;
}

COleVariant& COleVariant::operator=(const CString& strSrc)
{
    // Allocating before clearing keeps the old value if the allocation throws.
    BSTR b = AllocFrom(strSrc);
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = b;
    return *this;
}

COleVariant& COleVariant::operator=(const char* utf8) { return *this = CString(utf8); }

#define AFX_VAR_ASSIGN(T, VT, member)                                                                       \
    COleVariant& COleVariant::operator=(T src)                                                               \
    {                                                                                                        \
        VariantClear(this);                                                                                  \
        vt = VT;                                                                                             \
        member = src;                                                                                        \
        return *this;                                                                                        \
    }
AFX_VAR_ASSIGN(BYTE, VT_UI1, bVal)
AFX_VAR_ASSIGN(short, VT_I2, iVal)
AFX_VAR_ASSIGN(int, VT_I4, lVal)
AFX_VAR_ASSIGN(long long, VT_I8, llVal)
AFX_VAR_ASSIGN(float, VT_R4, fltVal)
AFX_VAR_ASSIGN(double, VT_R8, dblVal)
#undef AFX_VAR_ASSIGN

COleVariant& COleVariant::operator=(long lSrc) { return *this = static_cast<int>(lSrc); }

COleVariant& COleVariant::operator=(const COleCurrency& curSrc)
{
    VariantClear(this);
    vt = VT_CY;
    cyVal = curSrc.m_cur;
    return *this;
}

COleVariant& COleVariant::operator=(const COleDateTime& dateSrc)
{
    VariantClear(this);
    // A null date becomes VT_NULL; an invalid date is still stored as VT_DATE with its m_dt.
    if (dateSrc.GetStatus() == COleDateTime::null) {
        vt = VT_NULL;
    } else {
        vt = VT_DATE;
        date = dateSrc.m_dt;
    }
    return *this;
}

bool COleVariant::operator==(const VARIANT& o) const
{
    // The types must match exactly: VT_I4 5 does not equal VT_I2 5.
    if (vt != o.vt)
        return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        // Strings compare by content and length; a null BSTR equals an empty one, since both give
        // an empty CString.
        return BstrText(bstrVal) == BstrText(o.bstrVal);
    case VT_R4:
        return fltVal == o.fltVal;
    case VT_R8:
        // NaN never compares equal, not even to itself.
        return dblVal == o.dblVal;
    case VT_DATE:
        return date == o.date;
    case VT_CY:
        return cyVal.int64 == o.cyVal.int64;
    case VT_UI8:
        return ullVal == o.ullVal;
    default:
        // The remaining integer types compare through IntegerOf.
        return IntegerOf(*this) == IntegerOf(o);
    }
}

void COleVariant::ChangeType(VARTYPE vartype, LPVARIANT pSrc)
{
    const VARIANT* src = pSrc ? pSrc : this;
    // With no source given, the conversion is in place, and a same-type request returns at once.
    if (!pSrc && vt == vartype)
        return;
    HRESULT hr = VariantChangeType(this, src, 0, vartype);
    // Failure throws the HRESULT as a COleException, and the variant keeps its old value.
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

void COleVariant::Attach(VARIANT& varSrc)
{
    // Takes the source's contents without copying. The source's vt becomes VT_EMPTY, so clearing
    // the source later frees nothing.
    VariantClear(this);
    static_cast<tagVARIANT&>(*this) = varSrc;
    varSrc.vt = VT_EMPTY;
}

VARIANT COleVariant::Detach()
{
    VARIANT v = *this;
    // The caller now owns any BSTR; this variant is reset without freeing it.
    VariantInit(this);
    return v;
}

void COleVariant::SetString(LPCTSTR lpszSrc, VARTYPE) { *this = lpszSrc; }

// Non-string variants give an empty string without any conversion.
CString COleVariant::GetString() const { return vt == VT_BSTR ? BstrText(bstrVal) : CString(); }

CString AfxVariantToText(const VARIANT& v)
{
    if (v.vt == VT_BSTR)
        return BstrText(v.bstrVal);
    COleVariant tmp;
    // A failed conversion gives an empty string, which looks the same as empty text.
    if (FAILED(VariantChangeType(&tmp, &v, 0, VT_BSTR)))
        return CString();
    return tmp.GetString();
}

bool AfxVariantToDouble(const VARIANT& v, double& out)
{
    COleVariant tmp;
    // On failure out is left untouched and false is returned.
    if (FAILED(VariantChangeType(&tmp, &v, 0, VT_R8)))
        return false;
    out = tmp.dblVal;
    return true;
}
