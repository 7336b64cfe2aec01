// Display names of language and region codes.
#include "hollix/LocalizedNames.h"

#include "hollix/Translation.h"

namespace {

// A code, its German name (passed through TranslateText before display) and its name in the
// language itself; regions leave the last one null.
struct Name
{
    const char16_t* code;
    const char16_t* german;
    const char16_t* own;
};

const Name kLanguages[] = {
    {u"DE", u"Deutsch", u"Deutsch"},      {u"EN", u"Englisch", u"English"},   {u"FR", u"Französisch", u"Français"},
    {u"IT", u"Italienisch", u"Italiano"}, {u"NL", u"Niederländisch", u"Nederlands"},
    {u"PL", u"Polnisch", u"Polski"},      {u"CS", u"Tschechisch", u"Čeština"}, {u"ES", u"Spanisch", u"Español"},
};

const Name kRegions[] = {
    {u"DEU", u"Deutschland", nullptr}, {u"OES", u"Österreich", nullptr},   {u"CHE", u"Schweiz", nullptr},
    {u"NED", u"Niederlande", nullptr}, {u"LUX", u"Luxemburg", nullptr},    {u"GBR", u"Großbritannien", nullptr},
};

} // namespace

namespace LocalizedNames {

// The code is matched case-insensitively. Only flags == 1 selects the own name; any other value
// gives the translated German name. An unknown code comes back unchanged.
CString GetLanguageName(const CString& code, int flags)
{
    for (const Name& n : kLanguages)
        if (code.CompareNoCase(n.code) == 0)
            return flags == 1 ? CString(n.own) : CString(TranslateText(n.german));
    return code;
}

// Each table name is regenerated with the same flags and compared, so the translation currently in
// effect decides what matches; the first match wins.
CString GetLanguageAbbr(const CString& name, int flags)
{
    for (const Name& n : kLanguages)
        if (GetLanguageName(n.code, flags).CompareNoCase(name) == 0)
            return n.code;
    return CString();
}

CString GetRegionName(const CString& code)
{
    for (const Name& n : kRegions)
        if (code.CompareNoCase(n.code) == 0)
            return TranslateText(n.german);
    return code;
}

// Matches the translated region name, as GetRegionAbbr does for languages; an unknown name gives
// an empty string.
CString GetRegionAbbr(const CString& name)
{
    for (const Name& n : kRegions)
        if (GetRegionName(n.code).CompareNoCase(name) == 0)
            return n.code;
    return CString();
}

} // namespace LocalizedNames
