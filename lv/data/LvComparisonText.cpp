// Stable text of the price comparison for the LV tool and the tests.
#include "lv/data/LvComparisonText.h"

#include <cstdio>

#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"

namespace {

CString Money(double value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    for (char* c = buffer; *c; ++c)
        if (*c == ',')
            *c = '.';
    return CString::FromUtf8(buffer);
}

CString ValueText(const COleVariant& v)
{
    switch (v.vt) {
    case VT_R8:
    case VT_R4:
    case VT_CY:
    case VT_DECIMAL:
        return Money(LvVarDouble(v));
    case VT_BOOL:
        return v.boolVal ? CString(u"True") : CString(u"False");
    default:
        break;
    }
    CString text = LvVarText(v);
    text.Replace(u"\r", u"\\r");
    text.Replace(u"\n", u"\\n");
    return text;
}

} // namespace

CString LvRowText(int kind, const CStringArray& names, const CArray<COleVariant>& values)
{
    CString text = CString::Formatted(u"[%d]\n", kind);
    for (INT_PTR i = 0; i < names.GetSize() && i < values.GetSize(); ++i)
        text += names[i] + u"=" + ValueText(values[i]) + u"\n";
    return text + u"\n";
}

CString LvPriceComparisonText(CLVPersistanceManager& pm)
{
    CString text;
    if (!pm.CalcPriceComparison(0, 1))
        return text;
    CArray<CPsTenderer> list;
    if (!pm.CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1))
        return text;
    text += u"# bidders\n";
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CPsTenderer& t = list[i];
        auto value = [&](LPCTSTR key) {
            COleVariant v;
            return t.NamedValues.Lookup(key, v) ? Money(LvVarDouble(v)) : CString(u"-");
        };
        CString rank = u"-";
        if (t.Id > 0)
            rank.Format(u"%ld",
                        LvVarLong(pm.Lookup(u"TD_Order", u"Tenderer", CString::Formatted(u"TD_ID = %ld", t.Id))));
        text.AppendFormat(
            u"name=%s\tnet=%s\trebates=%s\tnet_after_rebates=%s\tvat=%s\tgross=%s\tpercent=%s\trank=%s%s%s\n", t.Name,
            t.NotOffered ? CString(u"-") : Money(t.Net), value(u"CHARGES_ABSOLUT"), value(u"TD_NetPlusLess"),
            value(u"MWST_ABSOLUT"), value(u"TD_Gross"), t.Percent > 0 ? Money(t.Percent) : CString(u"-"), rank,
            t.NotOffered ? u"\tnot_offered" : u"", t.Error ? u"\terror" : u"");
    }
    text += u"\n# rows\n";
    if (!pm.ExportPsData(1, 1))
        return text;
    CStringArray names;
    CArray<COleVariant> values;
    for (int kind; (kind = pm.BuildPriceMirrorData(names, values)) != -1;)
        text += LvRowText(kind, names, values);
    return text;
}
