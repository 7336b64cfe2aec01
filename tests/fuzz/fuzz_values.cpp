// Dates, numbers and variants: texts parsed as dates and numbers and converted to every variant type, and
// doubles of any bit pattern taken as dates, spans and currencies.
#include <cstring>

#include "FuzzTarget.h"
#include "afx/COleDateTime.h"
#include "afx/COleVariant.h"

TV_FUZZ_TARGET(values)
{
    if (size >= 8) {
        double d = 0;
        std::memcpy(&d, data, sizeof d);
        COleDateTime dt(d);
        dt.Format();
        dt.GetYear();
        COleDateTimeSpan span(d);
        span.GetDays();
        span.GetHours();
        span.GetStatus();
        COleCurrency::FromDouble(d);
        COleVariant v(d);
        for (VARTYPE to : {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_R4, VT_CY, VT_DATE, VT_BOOL, VT_BSTR}) {
            VARIANT out;
            VariantInit(&out);
            VariantChangeType(&out, &v, 0, to);
            VariantClear(&out);
        }
    }
    const CString text = CString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    COleDateTime parsed;
    parsed.ParseDateTime(text);
    parsed.ParseDateTime(text, VAR_DATEVALUEONLY);
    double number = 0;
    AfxParseUserNumber(text, number);
    COleVariant v(text);
    for (VARTYPE to : {VT_I2, VT_I4, VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE, VT_BOOL}) {
        VARIANT out;
        VariantInit(&out);
        VariantChangeType(&out, &v, 0, to);
        VariantClear(&out);
    }
    return 0;
}
