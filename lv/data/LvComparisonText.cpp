// Stable text of the price comparison for the LV tool and the tests.
#include "lv/data/LvComparisonText.h"

#include "afx/AfxGermanNumber.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

namespace {

// Two decimals with a decimal point, rounded as the print and the screen show them.
CString Money(double value)
{
    return AfxShownNumber(value, 2, false);
}

// Numeric variants (double, float, currency, decimal) go through Money and get two decimals with a
// point, so a currency of 12.5 shows as "12.50".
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
    // Any other type becomes text, with line breaks escaped as \r and \n so that each value stays
    // on one output line.
    CString text = LvVarText(v);
    text.Replace(u"\r", u"\\r");
    text.Replace(u"\n", u"\\n");
    return text;
}

} // namespace

CString LvRowText(int kind, const CStringArray& names, const CArray<COleVariant>& values)
{
    // A "[kind]" header comes first, then one line per pair; only as many pairs as the shorter
    // array holds are written, so extra names or values are dropped.
    CString text = CString::Formatted(u"[%d]\n", kind);
    for (INT_PTR i = 0; i < names.GetSize() && i < values.GetSize(); ++i)
        text += names[i] + u"=" + ValueText(values[i]) + u"\n";
    return text + u"\n";
}

namespace {

// A number that the print rows give in the German form ("1.234,56") in the tool's one form ("1234.56"); any other
// text as it is.
CString PointNumber(const CString& text)
{
    // Only texts made of digits, points, commas and a leading minus count as numbers, and only
    // when they hold a comma: "1.234,56" loses its points ("1234,56") and then gets a point for
    // the comma ("1234.56"), while "12.5" is left as it is.
    bool comma = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u',')
            comma = true;
        else if (!(c >= u'0' && c <= u'9') && c != u'.' && !(c == u'-' && i == 0))
            return text;
    }
    if (!comma)
        return text;
    CString out = text;
    out.Remove(u'.');
    out.Replace(u",", u".");
    return out;
}

// One node row of the printed comparison as one line: number, name, then per bidder its net, percentage and mark.
CString NodeLine(const CStringArray& names, const CArray<COleVariant>& values)
{
    CString number, name;
    CString bidders;
    CString bidder, net, percent, mark;
    // Writes the bidder collected so far as one tab-led part, and only when a bidder name was
    // seen; emptying the name keeps a second flush from adding it again.
    auto flush = [&] {
        if (bidder.IsEmpty())
            return;
        bidders += u"\t" + bidder + u": net=" + net + u" percent=" + percent;
        if (!mark.IsEmpty())
            bidders += u" mark=" + mark;
        bidder.Empty();
    };
    for (INT_PTR i = 0; i < names.GetSize() && i < values.GetSize(); ++i) {
        const CString& key = names[i];
        // ValueText and then PointNumber, so numeric variants and German-form texts alike come out
        // with a decimal point.
        const CString value = PointNumber(ValueText(values[i]));
        if (key == u"NR")
            number = value;
        else if (key == u"ST_Name")
            name = value;
        else if (key == u"TD_Name") {
            // A TD_Name starts a new bidder: the previous one is written first, and net and
            // percent read "-" until their own fields follow in the same row.
            flush();
            bidder = value;
            net = percent = u"-";
            mark.Empty();
        } else if (key == u"TS_Net")
            net = value;
        else if (key == u"TS_PROZ")
            percent = value;
        else if (key == u"TS_B")
            mark = value;
    }
    // The last bidder has no TD_Name after it, so it is written here.
    flush();
    return number + u"\t" + name + bidders + u"\n";
}

} // namespace

CString LvPriceComparisonText(CLVPersistanceManager& pm, bool withRows)
{
    CString text;
    // When the comparison or the ideal bidder cannot be computed, the text stays empty.
    if (!pm.CalcPriceComparison(0, 1))
        return text;
    CArray<CPsTenderer> list;
    if (!pm.CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1))
        return text;
    CStringArray unpriced;
    pm.GetUnpricedPositions(unpriced);
    text += u"# bidders\n";
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CPsTenderer& t = list[i];
        auto value = [&](LPCTSTR key) {
            COleVariant v;
            return t.NamedValues.Lookup(key, v) ? Money(LvVarDouble(v)) : CString(u"-");
        };
        // Only bidders with a positive id have a TD_Order in the Tenderer table; the others keep
        // "-".
        CString rank = u"-";
        if (t.Id > 0)
            rank.Format(u"%ld",
                        LvVarLong(pm.Lookup(u"TD_Order", u"Tenderer", CString::Formatted(u"TD_ID = %ld", t.Id))));
        // A bid that leaves positions open is incomplete; the ideal bidder names the positions nobody priced.
        CString marks;
        if (t.NotOffered)
            marks += u"\tincomplete";
        if (t.Error)
            marks += u"\terror";
        // The unpriced positions go only on the row with id -1 that carries the translated ideal
        // bidder name, as a comma-separated list.
        if (t.Id == -1 && t.Name == LvTranslate(u"Idealbieter") && unpriced.GetSize() > 0) {
            marks += u"\tunpriced=";
            for (INT_PTR k = 0; k < unpriced.GetSize(); ++k)
                marks += (k ? u"," : u"") + unpriced[k];
        }
        COleVariant net;
        // The net column shows t.Net only when the bidder has a TD_NetPlusLess value, otherwise
        // "-"; the percentage is shown only when it is above zero.
        const bool hasValues = t.NamedValues.Lookup(u"TD_NetPlusLess", net);
        text.AppendFormat(u"name=%s\tnet=%s\trebates=%s\tnet_after_rebates=%s\tvat=%s\tgross=%s\tpercent=%s\trank=%s%s\n",
                          t.Name, hasValues ? Money(t.Net) : CString(u"-"), value(u"CHARGES_ABSOLUT"),
                          value(u"TD_NetPlusLess"), value(u"MWST_ABSOLUT"), value(u"TD_Gross"),
                          t.Percent > 0 ? Money(t.Percent) : CString(u"-"), rank, marks);
    }
    // If the export fails, the bidder section is returned on its own.
    if (!pm.ExportPsData(1, 1))
        return text;
    CString nodes = u"\n# nodes\n";
    CString rows = u"\n# rows\n";
    CStringArray names;
    CArray<COleVariant> values;
    // Each call fills names and values with one row and returns its kind, until -1 ends the walk.
    for (int kind; (kind = pm.BuildPriceMirrorData(names, values)) != -1;) {
        // Kinds 1 to 3 are structure nodes; they are collected whether or not rows were asked for.
        if (kind >= 1 && kind <= 3)
            nodes += NodeLine(names, values);
        if (withRows) {
            CArray<COleVariant> shown;
            for (INT_PTR i = 0; i < values.GetSize(); ++i) {
                // A double OF_Quantity is formatted with FormatQuantity instead of Money's two
                // decimals; PointNumber then turns a German form into the point form.
                const bool quantity = i < names.GetSize() && names[i] == u"OF_Quantity" && values[i].vt == VT_R8;
                shown.Add(COleVariant(PointNumber(quantity ? FormatQuantity(values[i].dblVal) : ValueText(values[i]))));
            }
            rows += LvRowText(kind, names, shown);
        }
    }
    // The node section always follows the bidders; the row section follows only when it was asked
    // for.
    text += nodes;
    if (withRows)
        text += rows;
    return text;
}
