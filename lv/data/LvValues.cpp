// Field values of the LV database.
#include "lv/data/LvValues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dao/JetText.h"

// VT_EMPTY and VT_NULL are the two variant types taken as no value; every getter here returns its
// fallback or an empty text for them.
bool LvVarIsNull(const COleVariant& v)
{
    return v.vt == VT_EMPTY || v.vt == VT_NULL;
}

long LvVarLong(const COleVariant& v, long fallback)
{
    switch (v.vt) {
    case VT_I4:
        return v.lVal;
    case VT_I2:
        return v.iVal;
    case VT_UI1:
        return v.bVal;
    // A true VARIANT_BOOL is -1, so a true flag reads as -1 here; LvVarBool still takes it as true
    // because it only tests for non-zero.
    case VT_BOOL:
        return v.boolVal;
    case VT_I8:
        return static_cast<long>(v.llVal);
    case VT_EMPTY:
    case VT_NULL:
        return fallback;
    default: {
        double d = 0;
        if (!AfxVariantToDouble(v, d))
            return fallback;
        // Other types go through the double conversion and are rounded half away from zero, e.g.
        // 2.5 gives 3 and -2.5 gives -3.
        return static_cast<long>(std::llround(d));
    }
    }
}

double LvVarDouble(const COleVariant& v, double fallback)
{
    if (LvVarIsNull(v))
        return fallback;
    double d = 0;
    return AfxVariantToDouble(v, d) ? d : fallback;
}

CString LvVarText(const COleVariant& v)
{
    if (LvVarIsNull(v))
        return CString();
    if (v.vt == VT_BSTR)
        return v.GetString();
    return AfxVariantToText(v);
}

bool LvVarBool(const COleVariant& v)
{
    return LvVarLong(v, 0) != 0;
}

CString LvSqlText(const CString& text)
{
    CString s = text;
    s.Replace(u"'", u"''");
    return s;
}

long LvTextToLong(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    char* end = nullptr;
    const long value = std::strtol(utf8.c_str(), &end, 10);
    // strtol leaves end at the start when it reads no digits, which is how "abc" gives 0.
    return end == utf8.c_str() ? 0 : value;
}

bool LvSameText(const CString& a, const CString& b)
{
    return jettext::Compare(a.ToUtf8(), b.ToUtf8()) == 0;
}

CString LvSqlNumber(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[40];
    // 17 significant digits let a double be read back unchanged, e.g. 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // snprintf follows LC_NUMERIC; SQL takes a decimal point whatever the process locale says.
    for (char* c = buffer; *c; ++c)
        if (*c == ',')
            *c = '.';
    return CString::FromUtf8(buffer);
}
