// Value text helpers: variants, German number texts, SQL literals, splitting and joining.
#include "comm/Utils/ValueUtils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

#include "afx/AfxDecimalRound.h"
#include "afx/AfxGermanNumber.h"
#include "afx/COleDateTime.h"

// The common case, a text without apostrophes, returns the input unchanged. Otherwise every
// apostrophe is doubled, so "it's" becomes "it''s".
CString SqlEscapeApostrophes(const CString& text)
{
    if (text.Find(u'\'') < 0)
        return text;
    CString escaped = text;
    escaped.Replace(CString(u"'"), CString(u"''"));
    return escaped;
}

bool VariantIsEmpty(const VARIANT& var)
{
    if (var.vt == VT_EMPTY || var.vt == VT_NULL)
        return true;
    // A BSTR can be a null pointer, which counts as an empty text. SysStringLen is only called
    // after the pointer is known to be set.
    return var.vt == VT_BSTR && (!var.bstrVal || SysStringLen(var.bstrVal) == 0);
}

bool VariantIsTrue(const VARIANT& var)
{
    // The Boolean member is read whatever the type says: an integer -1 counts as true.
    VARIANT_BOOL b;
    // boolVal sits in the first two bytes of the value union. For VT_BOOL this copy reads the flag
    // itself; for other types their low bytes decide. memcpy reads those bytes without naming a
    // union member of another type.
    std::memcpy(&b, &var.llVal, sizeof b);
    return b == VARIANT_TRUE;
}

void VariantTrim(COleVariant& var)
{
    // Variants that are not text, VT_NULL included, are left exactly as they are.
    if (var.vt != VT_BSTR)
        return;
    CString text = var.GetString();
    text.Trim();
    // Assigning the CString back makes the variant a text again, now trimmed.
    var = text;
}

CString VariantToString(const VARIANT& var)
{
    CString text;
    switch (var.vt) {
    case VT_BSTR:
        // The length is passed explicitly, so a BSTR with embedded null characters keeps its full
        // content. A null BSTR gives an empty text.
        text = var.bstrVal ? CString(var.bstrVal, static_cast<int>(SysStringLen(var.bstrVal))) : CString();
        break;
    case VT_I2:
        text.Format(u"%i", static_cast<int>(var.iVal));
        break;
    case VT_I4:
        text.Format(u"%i", static_cast<int>(var.lVal));
        break;
    case VT_R4:
        // %f writes six decimals, so 2.5 becomes "2.500000".
        text.Format(u"%f", static_cast<double>(var.fltVal));
        break;
    case VT_R8:
        text.Format(u"%f", var.dblVal);
        break;
    case VT_BOOL:
        // Any non-zero boolVal gives "True", not only VARIANT_TRUE. VariantIsTrue is stricter than
        // this.
        text = var.boolVal ? u"True" : u"False";
        break;
    case VT_UI1:
        text.Format(u"%u", static_cast<unsigned>(var.bVal));
        break;
    case VT_DATE: {
        afx_dates::Parts parts;
        // ToParts checks that the date value splits into calendar parts before Format is called on
        // it.
        if (!afx_dates::ToParts(var.date, parts))
            text = u"Invalid DateTime";
        else
            text = COleDateTime(var.date).Format(DWORD(0));
        break;
    }
    // Every other type, such as currency or 64-bit integers, gives an empty text.
    default:
        break;
    }
    return text;
}

namespace {

// Step 1 of both conversions: the variant is, or converts as it stands to, a date value.
bool ConvertsToDate(const COleVariant& var)
{
    if (var.vt == VT_DATE)
        return true;
    COleVariant probe;
    // The converted value goes into probe and is then dropped, so var keeps its own type and
    // content.
    return SUCCEEDED(VariantChangeType(&probe, &var, 0, VT_DATE));
}

} // namespace

bool VariantToDate(COleVariant& var)
{
    // A variant that already converts is accepted untouched. Only a text that has to be parsed is
    // rewritten below.
    if (ConvertsToDate(var))
        return true;
    if (var.vt != VT_BSTR)
        return false;
    // Trimming changes var even when the parse below then fails.
    VariantTrim(var);
    COleDateTime date;
    if (!date.ParseDateTime(var.GetString(), VAR_DATEVALUEONLY))
        return false;
    var = date;
    return true;
}

bool VariantToTime(COleVariant& var)
{
    if (ConvertsToDate(var))
        return true;
    if (var.vt != VT_BSTR)
        return false;
    CString text = var.GetString();
    // The cleaning turns "12.30 Uhr" into "12:30" before it is parsed.
    text.Replace(CString(u" Uhr"), CString());
    text.Replace(u'.', u':');
    text.Trim();
    // The cleaned text is stored in var before parsing. On failure var therefore holds the cleaned
    // text, not the original.
    var = text;
    COleDateTime time;
    if (!time.ParseDateTime(text, VAR_TIMEVALUEONLY))
        return false;
    var = time;
    return true;
}

CString FormatNumber(double value, int decimals)
{
    return AfxShownNumber(value, decimals);
}

CString FormatQuantity(double value)
{
    // A non-zero value that rounds to 0 at two decimals, such as 0.004, switches to three decimals
    // and shows as "0,004".
    const bool hidden = value != 0 && AfxRoundDecimal(value, 2, AfxTie::AwayFromZero) == 0;
    return AfxShownNumber(value, hidden ? 3 : 2);
}

double ParseNumber(const CString& text)
{
    CString t = text;
    // "1.234,5" becomes "1234,5" here and "1234.5" after the next line.
    t.Remove(u'.');
    t.Replace(u',', u'.');
    // The conversion reads ASCII only; any other character ends the number as the wide conversion would.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.GetLength()));
    for (int i = 0; i < t.GetLength(); ++i) {
        char16_t c = t[i];
        // An embedded null character ends the copy, as it would end a C string.
        if (c == 0)
            break;
        // A non-ASCII character becomes \x01, a byte strtod cannot read, so the number ends there.
        ascii += c < 0x80 ? static_cast<char>(c) : '\x01';
    }
    // The C locale is made once, on the first call, and kept for the process. It fixes '.' as the
    // decimal point whatever locale the process has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // strtod skips leading white space and ignores anything after the number. A text with no
    // number gives 0.
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}

CString LimitLines(const CString& text, int maxLines)
{
    CString result;
    int lines = 0;
    int pos = 0;
    for (;;) {
        int lf = text.Find(u'\n', pos);
        // When no further line feed is found, the rest of the text is the last line. It is taken
        // whole only while the limit still allows one more line.
        if (lf <= 0) {
            if (lines < maxLines)
                result += text.Mid(pos);
            return result;
        }
        // A line feed found once the limit is reached means more lines follow. The loop leaves to
        // cut the last line end.
        if (lines >= maxLines)
            break;
        // The line is taken with its line feed, so a Windows line is taken as "a\r\n".
        result += text.Mid(pos, lf - pos + 1);
        ++lines;
        pos = lf + 1;
    }
    // Cut behind the last line taken: its line feed, and the carriage return before it only when there is one.
    int end = result.GetLength();
    if (end > 0 && result[end - 1] == u'\n')
        --end;
    if (end > 0 && result[end - 1] == u'\r')
        --end;
    // For "a\r\nb\r\nc" with maxLines 1: "a\r\n" is taken, the next line feed ends the loop, and
    // the cut leaves "a".
    return result.Left(end);
}

CString TruncateString(const CString& text, int maxLength)
{
    // Zero or a negative maximum gives an empty text.
    if (maxLength <= 0)
        return CString();
    return text.GetLength() <= maxLength ? text : text.Left(maxLength);
}

CString JoinStrings(const CStringArray& parts, const CString& separator)
{
    CString joined;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
        if (i > 0)
            joined += separator;
        joined += parts.GetAt(i);
    }
    return joined;
}

int SplitString(const CString& text, const CString& separator, CStringArray& parts)
{
    parts.RemoveAll();
    // An empty separator would never move pos forward, so no parts are made.
    if (separator.IsEmpty())
        return 0;
    int length = text.GetLength();
    int pos = 0;
    while (pos < length) {
        int found = text.Find(separator, pos);
        // Without a further separator, the last part runs to the end of the text.
        if (found < 0)
            found = length;
        parts.Add(text.Mid(pos, found - pos));
        // Jumping past a separator that ends the text puts pos at or beyond length. That ends the
        // loop, which is why a trailing separator adds no empty part.
        pos = found + separator.GetLength();
    }
    return static_cast<int>(parts.GetSize());
}
