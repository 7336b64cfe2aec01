/*
 * Reads a hotfix file name into product and versions and writes them back in one canonical form.
 * parseHotfixName drops the folder, everything from ".pivrel" on, a last extension and one
 * trailing copy mark, then splits at '_'. Names starting with "V2" carry the new and the minimum
 * version with four decimals; the others carry the minimum and the new version with two.
 */
#include "updater/HotfixName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

bool parseHotfixName(const CString& fileName, HotfixName& name)
{
    name = HotfixName();
    CString title = fileName;
    const int cut = std::max(title.ReverseFind(u'/'), title.ReverseFind(u'\\'));
    title = title.Mid(cut + 1);
    const int pivrel = title.Find(u".pivrel");
    if (pivrel >= 0)
        title = title.Left(pivrel);
    const int dot = title.ReverseFind(u'.');
    if (dot >= 0)
        title = title.Left(dot);
    // Only a mark at the very end goes: "Tenvaro_305_306 (1).pivrel" is "Tenvaro_305_306 (1)" here
    // and "Tenvaro_305_306 " after the next step, and the trim leaves three parts giving min 3.05
    // and new 3.06.
    if (title.Right(1) == u"]" && title.ReverseFind(u'[') >= 0)
        title = title.Left(title.ReverseFind(u'['));
    if (title.Right(1) == u")" && title.ReverseFind(u'(') >= 0)
        title = title.Left(title.ReverseFind(u'('));
    // A browser puts a blank before its mark ("Tenvaro_305_306 (1).pivrel"): it goes with the mark.
    title.TrimRight(u' ');
    title.Replace(u"%20", u" ");
    std::vector<CString> parts;
    int start = 0;
    for (;;) {
        const int sep = title.Find(u'_', start);
        if (sep < 0) {
            parts.push_back(title.Mid(start));
            break;
        }
        parts.push_back(title.Mid(start, sep - start));
        start = sep + 1;
    }
    // Only a non-empty run of ASCII digits counts, so signs, points and the empty parts between
    // doubled underscores are refused.
    const auto number = [](const CString& text, double& value) {
        if (text.IsEmpty())
            return false;
        for (const char16_t c : text.View())
            if (c < u'0' || c > u'9')
                return false;
        value = std::strtod(text.ToUtf8().c_str(), nullptr);
        return true;
    };
    double a = 0, b = 0;
    if (parts[0] == u"V2") {
        if (parts.size() < 5)
            return false;
        // Extra underscores belong to the product: "V2_My_Tool_M_12345_10000" joins "My_Tool" and
        // leaves five parts; the third part is not checked, new is 1.2345 and min is 1.0.
        while (parts.size() > 5) {
            parts[1] = parts[1] + u"_" + parts[2];
            parts.erase(parts.begin() + 2);
        }
        if (!isSafeProductName(parts[1]) || !number(parts[3], a) || !number(parts[4], b))
            return false;
        name.productName = parts[1];
        name.newVersion = a * 0.0001;
        name.minVersion = b * 0.0001;
        name.fourDecimals = true;
        return true;
    }
    if (parts.size() != 3 || !isSafeProductName(parts[0]) || !number(parts[1], a) || !number(parts[2], b))
        return false;
    name.productName = parts[0];
    name.minVersion = a * 0.01;
    name.newVersion = b * 0.01;
    return true;
}

namespace {

// Rounding to two or four decimals before the point is removed turns 3.05 back into "305" and
// 1.2345 into "12345", whatever small error the scaling left.
CString hotfixVersionDigits(double version, bool fourDecimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fourDecimals ? "%.4f" : "%.2f", version);
    CString text = CString::FromUtf8(buf);
    text.Remove(u'.');
    return text;
}

} // namespace

CString hotfixCanonicalName(const HotfixName& name)
{
    const CString minText = hotfixVersionDigits(name.minVersion, name.fourDecimals);
    const CString newText = hotfixVersionDigits(name.newVersion, name.fourDecimals);
    if (name.fourDecimals)
        return CString::Formatted(u"V2_%s_M_%s_%s", name.productName, newText, minText);
    return CString::Formatted(u"%s_%s_%s", name.productName, minText, newText);
}

bool isSafeProductName(const CString& name)
{
    if (name.IsEmpty() || name == u"." || name == u"..")
        return false;
    for (const char16_t c : name.View())
        if (c < 0x20 || c == 0x7f || c == u'/' || c == u'\\')
            return false;
    return true;
}
