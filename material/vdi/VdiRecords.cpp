// Record names, keys and type codes of imported VDI 3805 records.
#include "material/vdi/VdiRecords.h"

namespace {

// A VDI part number and the name of the table that holds it.
struct PartTable
{
    int nPart;
    const char16_t* pszName;
};

// Names are compared exactly. 1098 maps back to part 2 in VdiPartOfTableName, but
// VdiPartTableName(2) finds no entry and gives "VDI_Blatt2".
constexpr PartTable kPartTables[] = {
    {3, u"VDI-Waermeerzeuger-2"},
    {4, u"VDI-Pumpen"},
    {5, u"VDI-Luftdurchlaesse"},
    {6, u"VDI-Heizkoerper-2"},
    {7, u"VDI-Ventilatoren"},
    {8, u"VDI-Brenner"},
    {9, u"VDI-Modullueftungsgeraete"},
    {10, u"VDI-Luftfilter"},
    {11, u"VDI-Waermetauscher Fluid_Wasserdampf-Luft"},
    {14, u"VDI-RLT-Schalldaempfer (passiv)"},
    {16, u"VDI-Brandschutzklappe"},
    {17, u"VDI-Armaturen fuer die Trinkwasserinstallation"},
    {18, u"VDI-Flaechenheizung_-kuehlung"},
    {19, u"VDI-Sonnenkollektoren"},
    {20, u"VDI-Speicher und Durchlauferhitzer"},
    {22, u"VDI-Wärmepumpen"},
    {23, u"VDI-Wohnungslueftungsgeraete"},
    {32, u"VDI-Verteiler_Sammler"},
    {35, u"VDI-Klappen Blenden und Volumenstromregler"},
    {1098, u"VDI-Heizungsarmaturen"},
};

// Takes one to four characters, decimal digits only, and weights each by 16, so "710" gives 7*256
// + 1*16 + 0 = 0x710. ok is only ever set false, so the caller must start it at true.
int HexDigits(std::u16string_view s, bool& ok)
{
    if (s.empty() || s.size() > 4) {
        ok = false;
        return 0;
    }
    int v = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 16 + (c - u'0');
    }
    return v;
}

} // namespace

std::vector<uint32_t> VdiPart710Records(int part)
{
    // The 710 record codes for a part; a part not listed gives an empty list.
    switch (part) {
    case 2:
    case 6:
    case 32:
    case 35:
        return {VdiCode(710, 1)};
    case 3:
        return {VdiCode(710, 1), VdiCode(710, 11), VdiCode(710, 5), VdiCode(710, 7),
                VdiCode(710, 8), VdiCode(710, 9),  VdiCode(710, 12)};
    case 5:
        return {VdiCode(710, 1), VdiCode(710, 2)};
    case 8:
        return {VdiCode(710, 3)};
    case 14:
        return {VdiCode(710, 1), VdiCode(710, 2), VdiCode(710, 3), VdiCode(710, 4)};
    case 18:
        return {VdiCode(710, 1), VdiCode(710, 7)};
    case 19:
        return {VdiCode(710, 1), VdiCode(710, 5), VdiCode(710, 6), VdiCode(710, 7), VdiCode(710, 8)};
    default:
        return {};
    }
}

// Always returns at least one view: "" gives one empty part, "a;;b" gives three. The views point
// into text, which must outlive them.
std::vector<std::u16string_view> VdiSplit(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(separator, start);
        parts.push_back(text.substr(start, p == std::u16string_view::npos ? text.size() - start : p - start));
        if (p == std::u16string_view::npos)
            return parts;
        start = p + 1;
    }
}

uint32_t VdiTypeCode(std::u16string_view type)
{
    // Either '.' or '_' separates the two halves: "710.01" gives 0x07100001 and "710" gives
    // 0x07100000. Any bad half, as in "710.", gives 0, and so does the type "0".
    std::size_t sep = type.find_first_of(u"._");
    bool ok = true;
    uint32_t hi = uint32_t(HexDigits(type.substr(0, sep), ok));
    uint32_t lo = sep == std::u16string_view::npos ? 0 : uint32_t(HexDigits(type.substr(sep + 1), ok));
    return ok ? (hi << 16) | lo : 0;
}

CString VdiTypeKey(uint32_t code)
{
    CString s;
    // 0x07100001 gives "710_01". For type 10, 0x00100000 gives "10", which becomes "010" through
    // the rule below.
    if (code & 0xFFFF)
        s.Format(u"%X_%02X", code >> 16, code & 0xFFFF);
    else
        s.Format(u"%X", code >> 16);
    // Types below 100 keep their three digits ("010").
    if ((code >> 16) < 0x100)
        s = CString(u"0") + s;
    return s;
}

CString VdiRecordKey(std::u16string_view type, int n)
{
    std::u16string t(type);
    // Only dots are changed and no leading zero is added: ("710.01", 3) gives "710_01-3".
    for (char16_t& c : t)
        if (c == u'.')
            c = u'_';
    CString s;
    s.Format(u"%s-%d", CString(std::u16string_view(t)), n);
    return s;
}

bool VdiParseRecordName(const CString& name, uint32_t& code, int& number)
{
    std::u16string_view v = name.View();
    std::size_t dash = v.find(u'-');
    // Splits at the first dash and rejects a name with nothing after it.
    if (dash == std::u16string_view::npos || dash + 1 >= v.size())
        return false;
    code = VdiTypeCode(v.substr(0, dash));
    if (!code)
        return false;
    long n = 0;
    for (char16_t c : v.substr(dash + 1)) {
        // The limit is checked before each multiplication, so n stays below about 10^9 and fits
        // int. "710_01-3" gives 0x07100001 and 3.
        if (c < u'0' || c > u'9' || n > 100000000)
            return false;
        n = n * 10 + (c - u'0');
    }
    number = int(n);
    return true;
}

std::u16string VdiValueField(std::u16string_view values, int n)
{
    // Fields are 1-based and separated by ';'. An n below 1 or past the last field gives empty
    // text, as an empty field does: "a;b;c" with 2 gives "b".
    if (n < 1)
        return {};
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        std::size_t p = values.find(u';', start);
        if (p == std::u16string_view::npos)
            return {};
        start = p + 1;
    }
    std::size_t end = values.find(u';', start);
    return std::u16string(values.substr(start, end == std::u16string_view::npos ? values.size() - start : end - start));
}

int VdiPartOfTableName(const CString& name)
{
    for (const PartTable& t : kPartTables)
        if (name == CString(t.pszName))
            return t.nPart == 1098 ? 2 : t.nPart;
    return 0;
}

CString VdiPartTableName(int part)
{
    for (const PartTable& t : kPartTables)
        if (t.nPart == part)
            return CString(t.pszName);
    CString s;
    // A part without an entry gets a generated name, for example 2 gives "VDI_Blatt2".
    s.Format(u"VDI_Blatt%d", part);
    return s;
}
