// Field layer of GAEB 90 files: record layouts, number and text conventions, code-page handling.
#include "exchange/formats/GaebData.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "afx/AfxCp1252.h"
#include "exchange/model/ExchangeUtils.h"
#include "win32/CodePage.h"

namespace {

using K = EGaebFieldKind;

// Record layouts. Column = first column (from 1), then width, kind, implied decimals, meaning. Every record has
// its type in columns 1-2 and its line number ("%06d", not checked on reading) in columns 75-80; the fields
// below fill columns 3-74 without a gap (checked at compile time).
//
// Where the wire holds an integer of a smaller unit (quantity times 1000, prices in cents) the field is stated
// with the decimals that unit implies, so "00000002500" and an explicit "2,5" both read as 2.5.

// clang-format off
// T0  opens the contractual regulations
constexpr CGaebFieldDef kT0[] = {
    // column, width, kind, decimals, meaning
    {  3,  72,   K::Skip,   0,  "blank"},
};
// T1  one line of the contractual regulations
constexpr CGaebFieldDef kT1[] = {
    // column, width, kind, decimals, meaning
    {  3,  72,   K::Text,   0,  "text line"},
};
// T9  closes the contractual regulations
constexpr CGaebFieldDef kT9[] = {
    // column, width, kind, decimals, meaning
    {  3,  72,   K::Skip,   0,  "blank"},
};
// 00  header
constexpr CGaebFieldDef k00[] = {
    // column, width, kind, decimals, meaning
    {  3,   8,   K::Skip,   0,  "blank"},
    { 11,   2,   K::Text,   0,  "phase 81, 83, 84"},
    { 13,   1,   K::Char,   0,  "text scope: K short texts only, L with long texts"},
    { 14,  15,   K::Text,   0,  "project number"},
    { 29,   8,   K::Text,   0,  "blank"},
    { 37,   3,   K::Text,   0,  "blank"},
    { 40,  15,   K::Text,   0,  "blank"},
    { 55,   8,   K::Text,   0,  "blank"},
    { 63,   9,   K::Text,   0,  "OZ mask: 1, 2 structure levels, P position, I index, 0 unused"},
    { 72,   2,   K::Text,   0,  "\"90\""},
    { 74,   1,   K::Char,   0,  "lot flag X"},
};
// 01  LV name and dates
constexpr CGaebFieldDef k01[] = {
    // column, width, kind, decimals, meaning
    {  3,  40,   K::Text,   0,  "LV name"},
    { 43,   8,   K::Date,   0,  "LV date"},
    { 51,   8,   K::Date,   0,  "delivery date"},
    { 59,   5,   K::Text,   0,  "delivery time HH:MM"},
    { 64,   8,   K::Date,   0,  "blank"},
    { 72,   1,   K::Char,   0,  "price flag X"},
    { 73,   1,   K::Char,   0,  "blank"},
    { 74,   1,   K::Skip,   0,  "blank"},
};
// 02, 03, 04  project designation, client, contractor
constexpr CGaebFieldDef k02[] = {
    // column, width, kind, decimals, meaning
    {  3,  60,   K::Text,   0,  "text"},
    { 63,  12,   K::Skip,   0,  "blank"},
};
// 06  read and ignored
constexpr CGaebFieldDef k06[] = {
    // column, width, kind, decimals, meaning
    {  3,   1,   K::Char,   0,  ""},
    {  4,  14,   K::Text,   0,  ""},
    { 18,  14,   K::Text,   0,  ""},
    { 32,  14,   K::Text,   0,  ""},
    { 46,  14,   K::Text,   0,  ""},
    { 60,  14,   K::Text,   0,  ""},
    { 74,   1,   K::Skip,   0,  "blank"},
};
// 07  read and ignored
constexpr CGaebFieldDef k07[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  ""},
    { 12,  20,   K::Text,   0,  ""},
    { 32,  12,   K::Text,   0,  ""},
    { 44,   8,   K::Date,   0,  ""},
    { 52,   3,   K::Text,   0,  ""},
    { 55,  20,   K::Skip,   0,  "blank"},
};
// 08  currency
constexpr CGaebFieldDef k08[] = {
    // column, width, kind, decimals, meaning
    {  3,   6,   K::Text,   0,  "currency code"},
    {  9,  50,   K::Text,   0,  "currency name"},
    { 59,  16,   K::Skip,   0,  "blank"},
};
// 10  begin of a lot
constexpr CGaebFieldDef k10[] = {
    // column, width, kind, decimals, meaning
    {  3,   2,   K::Text,   0,  "lot number"},
    {  5,  40,   K::Text,   0,  "lot name"},
    { 45,  30,   K::Skip,   0,  "blank"},
};
// 11  begin of a trade or title range
constexpr CGaebFieldDef k11[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  "OZ of the range"},
    { 12,   1,   K::Char,   0,  "N"},
    { 13,   4,   K::Number, 0,  "blank"},
    { 17,  14,   K::Text,   0,  "level word Gewerk / Titel"},
    { 31,  44,   K::Skip,   0,  "blank"},
};
// 12  name of the range (several records are joined)
constexpr CGaebFieldDef k12[] = {
    // column, width, kind, decimals, meaning
    {  3,  40,   K::Text,   0,  "range name"},
    { 43,  32,   K::Skip,   0,  "blank"},
};
// 20  announces the text lines 25 and 26 that follow
constexpr CGaebFieldDef k20[] = {
    // column, width, kind, decimals, meaning
    {  3,   1,   K::Char,   0,  ""},
    {  4,   1,   K::Skip,   0,  "blank"},
    {  5,   1,   K::Char,   0,  ""},
    {  6,  17,   K::Text,   0,  ""},
    { 23,  52,   K::Skip,   0,  "blank"},
};
// 21  position
constexpr CGaebFieldDef k21[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  "OZ"},
    { 12,   1,   K::Char,   0,  "kind code 1"},
    { 13,   1,   K::Char,   0,  "kind code 2"},
    { 14,   1,   K::Char,   0,  "kind code 3: L has sub-descriptions, N normal, H text position"},
    { 15,   4,   K::Number, 0,  "blank"},
    { 19,   1,   K::Char,   0,  "blank"},
    { 20,   1,   K::Char,   0,  "percentage marker Z"},
    { 21,   1,   K::Char,   0,  "blank"},
    { 22,   1,   K::Char,   0,  "blank"},
    { 23,   1,   K::Char,   0,  "quantity sign -"},
    { 24,  11,   K::Number, 3,  "quantity (times 1000 on the wire)"},
    { 35,   4,   K::Text,   0,  "unit"},
    { 39,   3,   K::Text,   0,  "blank"},
    { 42,   1,   K::Char,   0,  "blank"},
    { 43,   1,   K::Char,   0,  "blank"},
    { 44,   1,   K::Char,   0,  "blank"},
    { 45,  17,   K::Text,   0,  "blank"},
    { 62,   1,   K::Char,   0,  "blank"},
    { 63,   1,   K::Char,   0,  "blank"},
    { 64,  11,   K::Skip,   0,  "blank"},
};
// 23  prices of a position
constexpr CGaebFieldDef k23[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  "OZ"},
    { 12,   1,   K::Char,   0,  "unit price sign -"},
    { 13,  10,   K::Number, 2,  "unit price (cents on the wire)"},
    { 23,   1,   K::Number, 0,  "tenth of a cent of the unit price"},
    { 24,   1,   K::Char,   0,  "total sign -"},
    { 25,  12,   K::Number, 2,  "total price (cents on the wire)"},
    { 37,   1,   K::Char,   0,  "quantity sign -"},
    { 38,  11,   K::Number, 3,  "quantity"},
    { 49,   7,   K::Number, 6,  "blank"},
    { 56,   1,   K::Char,   0,  "blank"},
    { 57,   5,   K::Number, 2,  "blank"},
    { 62,   1,   K::Char,   0,  "blank"},
    { 63,  12,   K::Number, 2,  "blank"},
};
// 24  sub-description of the preceding position
constexpr CGaebFieldDef k24[] = {
    // column, width, kind, decimals, meaning
    {  3,   2,   K::Text,   0,  "sub-number %02d"},
    {  5,   1,   K::Char,   0,  "quantity sign -"},
    {  6,  11,   K::Number, 3,  "quantity"},
    { 17,   4,   K::Text,   0,  "unit"},
    { 21,   1,   K::Char,   0,  "blank"},
    { 22,   1,   K::Char,   0,  "blank"},
    { 23,   1,   K::Char,   0,  "blank"},
    { 24,  17,   K::Text,   0,  "blank"},
    { 41,   1,   K::Char,   0,  "blank"},
    { 42,  33,   K::Skip,   0,  "blank"},
};
// 25  short text line
constexpr CGaebFieldDef k25[] = {
    // column, width, kind, decimals, meaning
    {  3,  70,   K::Text,   0,  "short text line"},
    { 73,   2,   K::Text,   0,  "blank"},
};
// 26  long text line
constexpr CGaebFieldDef k26[] = {
    // column, width, kind, decimals, meaning
    {  3,   2,   K::Text,   0,  ""},
    {  5,   1,   K::Char,   0,  ""},
    {  6,  55,   K::Text,   0,  "long text line"},
    { 61,  14,   K::Skip,   0,  "blank"},
};
// 31  end of a trade or title range
constexpr CGaebFieldDef k31[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  "OZ of the range"},
    { 12,  63,   K::Skip,   0,  "blank"},
};
// 32  range sums, read and ignored
constexpr CGaebFieldDef k32[] = {
    // column, width, kind, decimals, meaning
    {  3,   9,   K::Text,   0,  "OZ"},
    { 12,   1,   K::Char,   0,  ""},
    { 13,  12,   K::Number, 2,  ""},
    { 25,   7,   K::Number, 6,  ""},
    { 32,   1,   K::Char,   0,  ""},
    { 33,  12,   K::Number, 2,  ""},
    { 45,   1,   K::Char,   0,  ""},
    { 46,  12,   K::Number, 2,  ""},
    { 58,  17,   K::Skip,   0,  "blank"},
};
// 33  end of a lot
constexpr CGaebFieldDef k33[] = {
    // column, width, kind, decimals, meaning
    {  3,   2,   K::Text,   0,  "lot number"},
    {  5,  12,   K::Number, 2,  ""},
    { 17,   7,   K::Number, 6,  ""},
    { 24,   4,   K::Number, 2,  ""},
    { 28,  12,   K::Number, 2,  ""},
    { 40,   1,   K::Char,   0,  ""},
    { 41,  12,   K::Number, 2,  ""},
    { 53,   1,   K::Char,   0,  ""},
    { 54,  12,   K::Number, 2,  ""},
    { 66,   4,   K::Number, 2,  ""},
    { 70,   2,   K::Number, 0,  ""},
    { 72,   3,   K::Skip,   0,  "blank"},
};
// 99  end of file
constexpr CGaebFieldDef k99[] = {
    // column, width, kind, decimals, meaning
    {  3,  12,   K::Number, 2,  ""},
    { 15,   7,   K::Number, 6,  ""},
    { 22,   4,   K::Number, 2,  "VAT rate in percent"},
    { 26,  12,   K::Number, 2,  ""},
    { 38,   1,   K::Char,   0,  ""},
    { 39,  12,   K::Number, 2,  ""},
    { 51,   1,   K::Char,   0,  ""},
    { 52,  12,   K::Number, 2,  ""},
    { 64,   4,   K::Number, 2,  ""},
    { 68,   2,   K::Number, 0,  ""},
    { 70,   5,   K::Number, 0,  "count of positions"},
};
// clang-format on

template <int N> constexpr bool Contiguous(const CGaebFieldDef (&fields)[N])
{
    int column = 3;
    for (const CGaebFieldDef& f : fields) {
        if (f.Column != column || f.Width < 1)
            return false;
        if (f.Kind == K::Char && f.Width != 1)
            return false;
        if (f.Kind == K::Date && f.Width != 8)
            return false;
        column += f.Width;
    }
    return column == CGaebData::FieldEnd + 1 && N <= CGaebData::MaxSlots;
}
static_assert(Contiguous(kT0) && Contiguous(kT1) && Contiguous(kT9) && Contiguous(k00) && Contiguous(k01) &&
              Contiguous(k02) && Contiguous(k06) && Contiguous(k07) && Contiguous(k08) && Contiguous(k10) &&
              Contiguous(k11) && Contiguous(k12) && Contiguous(k20) && Contiguous(k21) && Contiguous(k23) &&
              Contiguous(k24) && Contiguous(k25) && Contiguous(k26) && Contiguous(k31) && Contiguous(k32) &&
              Contiguous(k33) && Contiguous(k99));

#define GAEB_RECORD(type, fields)                                                                                      \
    {                                                                                                                  \
        {type[0], type[1], 0}, fields, static_cast<int>(std::size(fields))                                             \
    }
constexpr CGaebRecordDef kRecords[] = {
    GAEB_RECORD(u"T0", kT0), GAEB_RECORD(u"T1", kT1), GAEB_RECORD(u"T9", kT9), GAEB_RECORD(u"00", k00),
    GAEB_RECORD(u"01", k01), GAEB_RECORD(u"02", k02), GAEB_RECORD(u"03", k02), GAEB_RECORD(u"04", k02),
    GAEB_RECORD(u"06", k06), GAEB_RECORD(u"07", k07), GAEB_RECORD(u"08", k08), GAEB_RECORD(u"10", k10),
    GAEB_RECORD(u"11", k11), GAEB_RECORD(u"12", k12), GAEB_RECORD(u"20", k20), GAEB_RECORD(u"21", k21),
    GAEB_RECORD(u"23", k23), GAEB_RECORD(u"24", k24), GAEB_RECORD(u"25", k25), GAEB_RECORD(u"26", k26),
    GAEB_RECORD(u"31", k31), GAEB_RECORD(u"32", k32), GAEB_RECORD(u"33", k33), GAEB_RECORD(u"99", k99),
};
#undef GAEB_RECORD

// The field that starts at each column of each layout (-1 where none starts): the writer fills a field by its
// column.
constexpr auto kFieldAt = [] {
    std::array<std::array<signed char, CGaebData::LineWidth + 1>, std::size(kRecords)> at{};
    for (size_t r = 0; r < std::size(kRecords); ++r) {
        for (signed char& field : at[r])
            field = -1;
        for (int i = 0; i < kRecords[r].Count; ++i)
            at[r][static_cast<size_t>(kRecords[r].Fields[i].Column)] = static_cast<signed char>(i);
    }
    return at;
}();

// A line of blanks and its end, which each line written starts from.
constexpr char kBlankLine[CGaebData::LineWidth + 3] =
    "                                                                                \r\n";
static_assert(kBlankLine[CGaebData::LineWidth] == '\r' && kBlankLine[CGaebData::LineWidth + 2] == 0);

constexpr const double* kPow10 = CGaebData::kPow10;

// How far ahead of the line begun its memory is asked for.
constexpr uintptr_t kLinesAhead = 8;

bool IsBlank(char16_t c)
{
    return c == u' ';
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The leading number of a text: blanks, an optional sign, digits, an optional point and digits. Never reads an
// exponent, a hexadecimal form or anything else a C library conversion would accept.
double LeadingNumber(const CString& text)
{
    const int n = text.GetLength();
    int i = 0;
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    double value = 0;
    while (i < n && IsDigit(text[i]))
        value = value * 10 + (text[i++] - u'0');
    if (i < n && text[i] == u'.') {
        ++i;
        double scale = 0.1;
        while (i < n && IsDigit(text[i])) {
            value += (text[i++] - u'0') * scale;
            scale /= 10;
        }
    }
    return negative ? -value : value;
}

// Readable stand-ins for characters that the file's code page may lack. Each stand-in is plain ASCII or a
// character both code pages hold.
struct Substitute
{
    char16_t ch;
    const char16_t* text;
};
constexpr Substitute kSubstitutes[] = {
    {0x20AC, u"EUR"}, {0x201E, u"\""},   {0x201C, u"\""},  {0x201D, u"\""},  {0x201F, u"\""},   {0x2033, u"\""},
    {0x00AB, u"\""},  {0x00BB, u"\""},   {0x201A, u"'"},   {0x2018, u"'"},   {0x2019, u"'"},    {0x201B, u"'"},
    {0x2032, u"'"},   {0x2039, u"<"},    {0x203A, u">"},   {0x2010, u"-"},   {0x2011, u"-"},    {0x2012, u"-"},
    {0x2013, u"-"},   {0x2014, u"-"},    {0x2015, u"-"},   {0x2212, u"-"},   {0x2026, u"..."},  {0x2022, u"*"},
    {0x00B7, u"*"},   {0x2122, u"(TM)"}, {0x00AE, u"(R)"}, {0x00A9, u"(C)"}, {0x0152, u"OE"},   {0x0153, u"oe"},
    {0x0160, u"S"},   {0x0161, u"s"},    {0x017D, u"Z"},   {0x017E, u"z"},   {0x0178, u"Y"},    {0x0192, u"f"},
    {0x02C6, u"^"},   {0x02DC, u"~"},    {0x2020, u"+"},   {0x2021, u"+"},   {0x2030, u"o/oo"}, {0x2264, u"<="},
    {0x2265, u">="},  {0x2260, u"<>"},   {0x2248, u"~"},   {0x00D7, u"x"},   {0x00F7, u":"},    {0x2300, u"\u00D8"},
    {0x00A0, u" "},   {0x2002, u" "},    {0x2003, u" "},   {0x2007, u" "},   {0x2009, u" "},    {0x202F, u" "},
    {0x00B2, u"2"},   {0x00B3, u"3"},    {0x00B9, u"1"},   {0x00BD, u"1/2"}, {0x00BC, u"1/4"},  {0x00BE, u"3/4"},
};

struct CodePageTable
{
    // The byte of each character the page holds (as the page's encoder gives it), -1 for the others.
    std::vector<short> byteOf = std::vector<short>(0x10000, -1);
    explicit CodePageTable(UINT codePage)
    {
        char bytes[256];
        for (int b = 0; b < 256; ++b)
            bytes[b] = static_cast<char>(b);
        const CString all = CodePageToString(codePage, std::string_view(bytes, 256));
        for (int i = 0; i < all.GetLength(); ++i)
            byteOf[all[i]] = static_cast<short>(i);
        for (char16_t c = u' '; c <= u'~'; ++c)
            asciiAsIs = asciiAsIs && byteOf[c] == static_cast<short>(c);
    }
    bool asciiAsIs = true; // the printable ASCII characters are their own bytes
    bool Holds(char16_t c) const { return byteOf[c] >= 0; }
};

const CodePageTable& TableOf(int oem)
{
    static const CodePageTable cp850(850);
    static const CodePageTable cp1252(1252);
    return oem ? cp850 : cp1252;
}

} // namespace

const CGaebRecordDef* GaebRecordDef(const char16_t type[2])
{
    for (const CGaebRecordDef& def : kRecords)
        if (def.Type[0] == type[0] && def.Type[1] == type[1])
            return &def;
    return nullptr;
}

const CGaebRecordDef& GaebRecordDef(const char* type)
{
    // The numbered types by number: the reader asks for one per line.
    static const std::array<const CGaebRecordDef*, 100> byNumber = [] {
        std::array<const CGaebRecordDef*, 100> table{};
        for (const CGaebRecordDef& def : kRecords)
            if (IsDigit(def.Type[0]) && IsDigit(def.Type[1]))
                table[static_cast<size_t>((def.Type[0] - u'0') * 10 + (def.Type[1] - u'0'))] = &def;
        return table;
    }();
    if (IsDigit(static_cast<unsigned char>(type[0])) && IsDigit(static_cast<unsigned char>(type[1]))) {
        const CGaebRecordDef* def = byNumber[static_cast<size_t>((type[0] - '0') * 10 + (type[1] - '0'))];
        return def ? *def : kRecords[0];
    }
    const char16_t t[2] = {static_cast<char16_t>(type[0]), static_cast<char16_t>(type[1])};
    const CGaebRecordDef* def = GaebRecordDef(t);
    return def ? *def : kRecords[0];
}

bool GaebCodePageHolds(int oem, char16_t ch)
{
    return TableOf(oem).Holds(ch);
}

CString GaebDecode(std::string_view bytes, int oem)
{
    return CodePageToString(oem ? 850 : 1252, bytes);
}

std::string GaebEncode(const CString& text, int oem)
{
    return StringToCodePage(oem ? 850 : 1252, text);
}

// ---------------------------------------------------------------------------------------------------------------

CGaebData::CGaebData()
{
    SetCodePage(m_nOem);
    Clear();
}

void CGaebData::Clear()
{
    for (Slot& slot : m_slots)
        slot = Slot();
    m_nSlot = 0;
    m_nLineCounter = 0;
    std::memset(m_lineNumber, '0', sizeof m_lineNumber);
    SetDef(nullptr);
}

void CGaebData::SetCodePage(int oem)
{
    m_nOem = oem;
    const CodePageTable& table = TableOf(oem);
    m_pByteOf = table.byteOf.data();
    m_bAsciiAsIs = table.asciiAsIs;
}

void CGaebData::Report(EGaebProblemKind kind, int line, int column, const CString& text, const CString& message)
{
    CGaebProblem p;
    p.Kind = kind;
    p.Line = line;
    p.Column = column;
    p.Text = text;
    p.Message = message;
    Problems.push_back(std::move(p));
}

void CGaebData::SetDef(const CGaebRecordDef* def)
{
    m_pDef = def;
    // One of the layouts above (the writer's always are) or a layout of the caller's own.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(def) - reinterpret_cast<std::uintptr_t>(kRecords);
    m_pFieldAt = offset < sizeof kRecords ? kFieldAt[offset / sizeof(CGaebRecordDef)].data() : nullptr;
}

int CGaebData::FieldIndexOfDef(int column) const
{
    if (m_pDef)
        for (int i = 0; i < m_pDef->Count; ++i)
            if (m_pDef->Fields[i].Column == column)
                return i;
    return -1;
}

const CGaebData::Slot& CGaebData::SlotAt(int column) const
{
    static const Slot empty = [] {
        Slot s;
        s.Empty = true;
        return s;
    }();
    const int i = FieldIndex(column);
    return i < 0 ? empty : m_slots[static_cast<size_t>(i)];
}

void CGaebData::Parse(const CGaebRecordDef& def, const CString& line, int lineNumber)
{
    Parse(def, line.View(), lineNumber);
}

void CGaebData::Parse(const CGaebRecordDef& def, std::u16string_view line, int lineNumber)
{
    ParseFields(def, static_cast<int>(line.size()), lineNumber,
                [&](std::u16string& text, size_t start, size_t width) { text.assign(line.substr(start, width)); });
}

void CGaebData::Parse(const CGaebRecordDef& def, std::string_view line, const char16_t* table, int lineNumber)
{
    ParseFields(def, static_cast<int>(line.size()), lineNumber, [&](std::u16string& text, size_t start, size_t width) {
        const std::string_view bytes = line.substr(start, width);
        text.resize(bytes.size());
        AfxDecodeSingleByte(table, bytes.data(), bytes.size(), text.data());
    });
}

namespace {

// The bytes of the text field at the column, without trailing blanks (a blank is the same byte in both code
// pages); empty when the line is shorter or the layout has no text there.
std::string_view FieldBytes(const CGaebRecordDef& def, int column, std::string_view line)
{
    for (int i = 0; i < def.Count; ++i) {
        const CGaebFieldDef& field = def.Fields[i];
        if (field.Column != column)
            continue;
        const size_t start = static_cast<size_t>(field.Column - 1);
        if (field.Kind == K::Skip || start >= line.size())
            return {};
        const std::string_view bytes = line.substr(start, static_cast<size_t>(field.Width));
        const size_t last = bytes.find_last_not_of(' ');
        return bytes.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    return {};
}

} // namespace

void CGaebData::AppendTrimmedText(const CGaebRecordDef& def, int column, std::string_view line, const char16_t* table,
                                  std::u16string& out)
{
    const std::string_view bytes = FieldBytes(def, column, line);
    const size_t at = out.size();
    out.resize(at + bytes.size());
    AfxDecodeSingleByte(table, bytes.data(), bytes.size(), out.data() + at);
    // Other white space than blanks (a no-break space, a tab) goes as TrimRight takes it.
    out.resize(at + AfxTrimRight(std::u16string_view(out).substr(at)).size());
}

size_t CGaebData::TrimmedTextBound(const CGaebRecordDef& def, int column, std::string_view line)
{
    return FieldBytes(def, column, line).size();
}

template <class Assign>
void CGaebData::ParseFields(const CGaebRecordDef& def, int length, int lineNumber, Assign assign)
{
    SetDef(&def);
    m_nSlot = 0;
    for (int i = 0; i < def.Count; ++i) {
        const CGaebFieldDef& field = def.Fields[i];
        Slot& slot = m_slots[static_cast<size_t>(i)];
        // Back to the cleared state; the text keeps its buffer for the next line.
        slot.Text.Empty();
        slot.Value = -1.0;
        slot.Char = u' ';
        slot.Empty = false;
        slot.Valid = false;
        slot.Width = field.Width;
        if (field.Kind == K::Skip)
            continue;
        const int start = field.Column - 1;
        std::u16string& text = slot.Text.str();
        if (start < length)
            assign(text, static_cast<size_t>(start), static_cast<size_t>(field.Width));
        if (static_cast<int>(text.size()) < field.Width)
            text.append(static_cast<size_t>(field.Width) - text.size(), u' ');
        slot.Empty = text.find_first_not_of(u' ') == std::u16string::npos;
        slot.Valid = true;
        if (field.Kind == K::Char)
            slot.Char = text[0];
        else if (field.Kind == K::Number)
            ParseNumber(field, slot, lineNumber);
        m_nSlot = i + 1;
    }
}

// Numbers are digits only. A decimal separator is not allowed by the format, but files of other programs carry
// one now and then: the value is then taken as written, without the implied decimals, so "12,5" is 12.5.
void CGaebData::ParseNumber(const CGaebFieldDef& field, Slot& slot, int lineNumber)
{
    slot.Value = 0;
    if (slot.Empty)
        return;
    const CString& text = slot.Text;
    if (text.View().find_first_not_of(u" 0123456789") == std::u16string_view::npos) {
        slot.Value = LeadingNumber(text) / kPow10[field.Decimals];
        return;
    }
    CString number = text;
    bool separator = false;
    bool commaReported = false;
    for (int i = 0; i < number.GetLength(); ++i) {
        const char16_t c = number[i];
        if (IsDigit(c) || IsBlank(c))
            continue;
        if ((c == u',' || c == u'.') && !separator) {
            separator = true;
            if (c == u',' && !commaReported) {
                commaReported = true;
                CString shown = text;
                shown.Trim();
                CString note;
                note.Format(TravexTranslate(u"Spalte %d: Dezimal-Komma in der Zahl '%s' als Dezimalzeichen gelesen"),
                            field.Column + i, shown);
                Report(EGaebProblemKind::Warning, lineNumber, field.Column + i, note,
                       TravexTranslate(u"Hinweis!\r\nIn einer Zahl in einer GAEB-Datei sind keine Dezimal-Kommas "
                                       u"erlaubt.\r\nDas Komma wurde als Dezimalzeichen gelesen."));
            }
            number.SetAt(i, u'.');
            continue;
        }
        CString note;
        note.Format(TravexTranslate(u"Spalte %d: Zeichen '%s' in der Zahl '%s'"), field.Column + i, CString(c), number);
        Report(EGaebProblemKind::Warning, lineNumber, field.Column + i, note,
               TravexTranslate(u"Hinweis!\r\nIn einer Zahl sind nur Ziffern zugelassen.\r\nDas Programm wird "
                               u"versuchen, den Teil vor dem Zeichen zu verwenden."));
        number = number.Left(i);
        break;
    }
    const double value = LeadingNumber(number);
    slot.Value = separator ? value : value / kPow10[field.Decimals];
}

const CString& CGaebData::Text(int column) const
{
    return SlotAt(column).Text;
}

std::u16string_view CGaebData::TrimmedView(int column) const
{
    return AfxTrimRight(SlotAt(column).Text.View());
}

CString CGaebData::TrimmedText(int column) const
{
    return CString(TrimmedView(column));
}

double CGaebData::Value(int column) const
{
    const Slot& slot = SlotAt(column);
    return slot.Empty ? 0.0 : slot.Value;
}

char16_t CGaebData::Char(int column) const
{
    return SlotAt(column).Char;
}

bool CGaebData::IsEmpty(int column) const
{
    return SlotAt(column).Empty;
}

// ---------------------------------------------------------------------------------------------------------------

void CGaebData::BeginLine(const CGaebRecordDef& def)
{
    m_line.clear();
    BeginLine(def, m_line);
}

void CGaebData::BeginLine(const CGaebRecordDef& def, std::string& bytes)
{
    SetDef(&def);
    m_nSlot = 0;
    ++m_nLineCounter;
    m_pBytes = &bytes;
    m_nLineAt = bytes.size();
    bytes.append(kBlankLine, LineWidth + 2);
    char* line = Line();
    // The memory of a line some lines on is asked for now (to be written): a file is written line after line
    // into memory it has not touched yet, and the lines between are filled meanwhile. Never faults, even past
    // the end of what the bytes hold.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(line) + kLinesAhead * (LineWidth + 2)),
                       1);
    MarkLine(line, def);
}

void CGaebData::LineNumberTooLarge()
{
    CString text;
    text.Format(TravexTranslate(u"Zeile %d: die Datei hat mehr Zeilen, als die Zeilennummer fassen kann"),
                m_nLineCounter);
    Report(EGaebProblemKind::Error, m_nLineCounter, 75, text);
    WriteFailed = true;
}

void CGaebData::BeginLines(std::string& bytes)
{
    m_pBytes = &bytes;
    m_nLinesEnd = bytes.size();
}

void CGaebData::NextLineSlow(const CGaebRecordDef& def)
{
    // Room for some lines more: cleared now, it is still in the cache when they are written. Within the capacity
    // reserved the bytes stay where they are.
    constexpr size_t kRoomLines = 48;
    if (m_nLinesEnd + LineWidth + 2 > m_pBytes->size())
        m_pBytes->resize(m_nLinesEnd + kRoomLines * (LineWidth + 2));
    StartLine(def);
}

void CGaebData::EndLines()
{
    m_pBytes->resize(m_nLinesEnd);
}

bool CGaebData::Holds(std::u16string_view text) const
{
    for (const char16_t c : text)
        if (m_pByteOf[c] < 0)
            return false;
    return true;
}

bool CGaebData::Encode(std::u16string_view text, char* out) const
{
#if defined(__SSE2__)
    // Eight printable ASCII characters at a time where the code page writes them as they are.
    size_t k = 0;
    for (; m_bAsciiAsIs && k + 8 <= text.size(); k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
        const __m128i other = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                                           _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7E)));
        if (_mm_movemask_epi8(other) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(v, v));
    }
    text.remove_prefix(k);
    out += k;
#endif
    for (const char16_t c : text) {
        const short b = m_pByteOf[c];
        if (b < 0)
            return false;
        // A line end or other control character inside a field would break the record apart.
        *out++ = c < u' ' ? ' ' : static_cast<char>(b);
    }
    return true;
}

void CGaebData::SetText(int column, const CString& text)
{
    SetText(column, text.View());
}

void CGaebData::SetText(int column, std::u16string_view view)
{
    const int i = FieldIndex(column);
    if (i < 0 || view.empty())
        return;
    const size_t width = static_cast<size_t>(m_pDef->Fields[i].Width);
    char* out = Line() + column - 1;
    // Most texts fit the code page as they are (the writer fits its texts before it wraps them): written straight.
    const size_t n = std::min(view.size(), width);
    if (Encode(view.substr(0, n), out) && Holds(view.substr(n)))
        return;
    const CString fitted = FitCodePage(CString(view), m_nLineCounter, column);
    std::memset(out, ' ', width);
    Encode(fitted.View().substr(0, width), out);
}

void CGaebData::SetBytes(int column, std::string_view bytes)
{
    const int i = FieldIndex(column);
    if (i < 0)
        return;
    std::memcpy(Line() + column - 1, bytes.data(), std::min(bytes.size(), static_cast<size_t>(m_pDef->Fields[i].Width)));
}

bool CGaebData::WrapInCodePage(std::u16string_view text, int width, bool keepEmpty, int lines, std::string& bytes,
                               std::vector<unsigned char>& lengths) const
{
    lengths.clear();
    if (lines == 0)
        text = {}; // nothing before the first line end
    const size_t w = static_cast<size_t>(std::clamp(width, 1, 255));
    // Each line takes at most the characters it comes from; a line is encoded up to w characters before it is
    // known where it ends.
    bytes.resize(text.size() + w);
    char* const out = bytes.data();
    const short* const table = m_pByteOf;
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; }; // a tab is a blank to the wrapping
    auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
    int crLeft = lines;
    int lfLeft = lines;
    size_t at = 0; // bytes of the lines so far
    size_t p = 0;  // the rest of the paragraph starts here
    for (;;) {
        // The lines of the paragraph: each scan encodes up to w characters, ending at the paragraph's end or
        // looking at the character after the w-th to know whether the rest (without trailing blanks) is longer.
        size_t end; // the paragraph's end
        for (;;) {
            char* o = out + at;
            const size_t limit = std::min(w, text.size() - p);
            size_t k = 0;
            size_t lastBlank = SIZE_MAX;
            size_t textLength = 0; // up to the last character that is not a blank
            const char16_t* const from = text.data() + p;
            while (k < limit) {
#if defined(__SSE2__)
                // Eight printable ASCII characters at a time: their bytes are the characters themselves. Of a block
                // with another character the printable ones before it go so too, and that character one by one.
                while (m_bAsciiAsIs && k + 8 <= limit) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
                    // Below a blank, or above '~' (signed: also everything from U+8000).
                    const __m128i other = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                                                       _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7E)));
                    const unsigned otherMask = static_cast<unsigned>(_mm_movemask_epi8(other));
                    // Two mask bits per character; the characters that go here and their bits.
                    const size_t n = otherMask == 0 ? 8 : static_cast<size_t>(__builtin_ctz(otherMask)) / 2;
                    if (n == 0)
                        break;
                    const unsigned taken = otherMask == 0 ? 0xFFFFu : (1u << (2 * n)) - 1;
                    // The bytes after the n-th are of no use; the characters there are written when they go.
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k), _mm_packus_epi16(v, v));
                    // The highest set bit's character is the last of its kind.
                    const unsigned blanks =
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x20)))) & taken;
                    if (blanks != 0)
                        lastBlank = k + static_cast<size_t>(31 - __builtin_clz(blanks)) / 2;
                    const unsigned others = ~blanks & taken;
                    if (others != 0)
                        textLength = k + static_cast<size_t>(31 - __builtin_clz(others)) / 2 + 1;
                    k += n;
                    if (n < 8)
                        break;
                }
                if (k == limit)
                    break;
#endif
                const char16_t c = from[k];
                if (isBreak(c))
                    break;
                const short b = table[c];
                if (b < 0)
                    return false;
                if (isBlank(c))
                    lastBlank = k;
                else
                    textLength = k + 1;
                o[k] = c < u' ' ? ' ' : static_cast<char>(b);
                ++k;
            }
            size_t line = textLength; // the rest fits: its last line without trailing blanks
            bool fits = true;
            end = p + k;
            if (k == w && end < text.size() && !isBreak(text[end])) {
                const char16_t c = text[end];
                if (table[c] < 0)
                    return false;
                if (isBlank(c)) {
                    // Only blanks up to the paragraph's end: they go, and the rest fits.
                    size_t j = end + 1;
                    while (j < text.size() && isBlank(text[j]))
                        ++j;
                    if (j < text.size() && !isBreak(text[j])) {
                        if (table[text[j]] < 0)
                            return false;
                        fits = false;
                        lastBlank = w; // the blank right after the width ends a full line
                    } else
                        end = j;
                } else
                    fits = false;
            }
            if (fits) {
                if (line > 0 || keepEmpty) {
                    lengths.push_back(static_cast<unsigned char>(line));
                    at += line;
                }
                break;
            }
            // Longer than the width: cut before the last blank within the first w + 1 characters, else after w.
            if (lastBlank == SIZE_MAX) {
                line = w;
                p += w;
            } else {
                line = lastBlank;
                p += lastBlank + 1;
            }
            lengths.push_back(static_cast<unsigned char>(line));
            at += line;
        }
        if (end == text.size())
            break;
        // The line end: CR, LF or CR LF. Counted when only the front of the text goes.
        const char16_t c = text[end];
        p = end + 1;
        if (lines > 0 && (c == u'\r' ? --crLeft : --lfLeft) == 0)
            break;
        if (c == u'\r' && p < text.size() && text[p] == u'\n') {
            if (lines > 0 && --lfLeft == 0) {
                // The front ends with the CR: an empty paragraph after it.
                if (keepEmpty)
                    lengths.push_back(0);
                break;
            }
            ++p;
        }
    }
    bytes.resize(at);
    return true;
}

bool CGaebData::EncodeForWrap(std::u16string_view text, std::string& bytes) const
{
    const size_t n = text.size();
    bytes.resize(n + 16);
    char* const out = bytes.data();
    const char16_t* const from = text.data();
    const short* const table = m_pByteOf;
    size_t k = 0;
    // One character that is not printable ASCII, or printable ASCII where the page does not write it as it is.
    auto one = [&](size_t at) {
        const char16_t c = from[at];
        if (c == u'\r' || c == u'\n') {
            out[at] = static_cast<char>(c);
            return true;
        }
        const short b = table[c];
        if (b < 0)
            return false;
        if (c < u' ') {
            // A tab is a blank to the wrapping and written as one; another control character is written as a
            // blank but is none to the wrapping.
            out[at] = ' ';
            return c == u'\t';
        }
        // A byte that would read as a blank or a line end here is not what the wrapping saw.
        if ((b == ' ') != (c == u' ') || b == '\r' || b == '\n')
            return false;
        out[at] = static_cast<char>(b);
        return true;
    };
#if defined(__SSE2__)
    // Sixteen printable ASCII characters at a time where the code page writes them as they are; the last sixteen
    // of a text (of at least sixteen) end it, over characters already put where they overlap.
    if (m_bAsciiAsIs && n >= 16) {
        const __m128i low = _mm_set1_epi16(0x20);
        const __m128i high = _mm_set1_epi16(0x7E);
        for (;;) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 8));
            // A bit for each character that is not printable ASCII; those are put right after the block goes.
            unsigned other = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(_mm_cmplt_epi16(a, low), _mm_cmpgt_epi16(a, high)),
                                                  _mm_or_si128(_mm_cmplt_epi16(b, low), _mm_cmpgt_epi16(b, high)))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
            for (; other != 0; other &= other - 1)
                if (!one(k + static_cast<size_t>(__builtin_ctz(other))))
                    return false;
            if (k + 16 == n)
                return true;
            k = std::min(k + 16, n - 16);
        }
    }
#endif
    for (; k < n; ++k)
        if (!one(k))
            return false;
    return true;
}

void CGaebData::WrapEncoded(std::string_view encoded, int width, bool keepEmpty, int lines,
                            std::vector<CWrapLine>& out)
{
    out.clear();
    if (lines == 0)
        encoded = {}; // nothing before the first line end
    const size_t w = static_cast<size_t>(std::clamp(width, 1, 255));
    const char* const s = encoded.data();
    const size_t n = encoded.size();
    auto push = [&](size_t at, size_t length) {
        out.push_back({static_cast<unsigned>(at), static_cast<unsigned>(length)});
    };
    // The length of [from, to) without its trailing blanks.
    auto trimmed = [&](size_t from, size_t to) {
        while (to > from && s[to - 1] == ' ')
            --to;
        return to - from;
    };
    // The end of the paragraph that starts at p: the next CR or LF, else the end of the text.
    auto paragraphEnd = [&](size_t p) {
#if defined(__SSE2__)
        // The 16 bytes after the text are readable (EncodeForWrap); a hit there is past the end.
        for (; p < n; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
            const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
            if (hits != 0)
                return std::min(n, p + static_cast<size_t>(__builtin_ctz(hits)));
        }
        return n;
#else
        while (p < n && s[p] != '\r' && s[p] != '\n')
            ++p;
        return p;
#endif
    };
    // The last blank in [from, from + w), relative to from; SIZE_MAX where there is none.
    auto lastBlank = [&](size_t from) {
        size_t to = from + w;
#if defined(__SSE2__)
        for (; to >= from + 16; to -= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + to - 16));
            const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
            if (blanks != 0)
                return to - 16 + static_cast<size_t>(31 - __builtin_clz(blanks)) - from;
        }
#endif
        for (; to > from; --to)
            if (s[to - 1] == ' ')
                return to - 1 - from;
        return SIZE_MAX;
    };
    int crLeft = lines;
    int lfLeft = lines;
    size_t p = 0;
    for (;;) {
        const size_t end = paragraphEnd(p);
        // Its lines: the rest fits when it is no longer than the width, or only blanks follow the width.
        for (;;) {
            if (end - p <= w) {
                const size_t line = trimmed(p, end);
                if (line > 0 || keepEmpty)
                    push(p, line);
                break;
            }
            if (s[p + w] == ' ') {
                size_t j = p + w + 1;
                while (j < end && s[j] == ' ')
                    ++j;
                if (j == end) {
                    const size_t line = trimmed(p, p + w);
                    if (line > 0 || keepEmpty)
                        push(p, line);
                    break;
                }
                // The blank right after the width ends a full line.
                push(p, w);
                p += w + 1;
                continue;
            }
            // Cut before the last blank within the width, else after the width.
            const size_t blank = lastBlank(p);
            if (blank == SIZE_MAX) {
                push(p, w);
                p += w;
            } else {
                push(p, blank);
                p += blank + 1;
            }
        }
        if (end == n)
            break;
        // The line end: CR, LF or CR LF. Counted when only the front of the text goes.
        const char c = s[end];
        p = end + 1;
        if (lines > 0 && (c == '\r' ? --crLeft : --lfLeft) == 0)
            break;
        if (c == '\r' && p < n && s[p] == '\n') {
            if (lines > 0 && --lfLeft == 0) {
                // The front ends with the CR: an empty paragraph after it.
                if (keepEmpty)
                    push(p, 0);
                break;
            }
            ++p;
        }
    }
}

void CGaebData::SetCharSlow(int column, char16_t ch)
{
    const int i = FieldIndex(column);
    if (i < 0 || ch == 0)
        return;
    if (ch < 0x80) {
        const char16_t upper = ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
        SetText(column, std::u16string_view(&upper, 1));
        return;
    }
    CString s(ch);
    s.MakeUpper();
    SetText(column, s);
}

void CGaebData::SetNumberSlow(int column, double value)
{
    const int i = FieldIndex(column);
    if (i < 0)
        return;
    const CGaebFieldDef& field = m_pDef->Fields[i];
    if (!std::isfinite(value) || std::fabs(value) * kPow10[field.Decimals] >= 1e18) {
        NumberTooWide(field, u"?");
        return;
    }
    SetInteger(column, std::llround(value * kPow10[field.Decimals]));
}

namespace {

// The last width (1..16) of the sixteen digits into out: two copies of a fixed size that overlap where the width
// is not one of them (no call for a few bytes).
inline void CopyLast(char* out, const char (&digits)[16], int width)
{
    const char* from = digits + 16 - width;
    if (width >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + width - 8, digits + 8, 8);
    } else if (width >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + width - 4, digits + 12, 4);
    } else if (width >= 2) {
        std::memcpy(out, from, 2);
        std::memcpy(out + width - 2, digits + 14, 2);
    } else if (width == 1)
        *out = digits[15];
}

} // namespace

void CGaebData::WriteDigits(char* out, int width, unsigned long long value)
{
    // Sixteen digits cover every number field (most values have fewer than nine: the front eight are zeros
    // then); a wider field takes them from the right.
    if (width <= 16 && value < 10000000000000000ULL) {
        char digits[16];
        const std::uint64_t high = value < 100000000 ? 0x3030303030303030ULL
                                                     : EightDigits(static_cast<std::uint32_t>(value / 100000000));
        const std::uint64_t low = EightDigits(static_cast<std::uint32_t>(value % 100000000));
        std::memcpy(digits, &high, 8);
        std::memcpy(digits + 8, &low, 8);
        CopyLast(out, digits, width);
        return;
    }
    char* at = out + width;
    for (; value != 0; value /= 10)
        *--at = static_cast<char>('0' + value % 10);
    std::memset(out, '0', static_cast<size_t>(at - out));
}

void CGaebData::SetIntegerSlow(int column, long long wireValue)
{
    const int i = FieldIndex(column);
    if (i < 0 || wireValue == 0)
        return;
    const CGaebFieldDef& field = m_pDef->Fields[i];
    char* out = Line() + column - 1;
    if (wireValue > 0) {
        if (PutDigits(field, column, static_cast<unsigned long long>(wireValue)))
            return;
        std::memset(out, ' ', static_cast<size_t>(field.Width)); // too wide: the field stays blank
    }
    char digits[24];
    const int length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, wireValue).ptr - digits);
    CString shown = CString::FromUtf8(std::string_view(digits, static_cast<size_t>(length)));
    if (field.Decimals > 0) {
        while (shown.GetLength() <= field.Decimals + (wireValue < 0 ? 1 : 0))
            shown.Insert(wireValue < 0 ? 1 : 0, u'0');
        shown.Insert(shown.GetLength() - field.Decimals, u'.');
    }
    NumberTooWide(field, shown);
}

void CGaebData::NumberTooWide(const CGaebFieldDef& field, const CString& shown)
{
    CString text;
    text.Format(TravexTranslate(u"Der Wert %s passt nicht in Satz %s, Spalten %d-%d (%d Stellen)"), shown,
                CString(std::u16string_view(m_pDef->Type, 2)), field.Column, field.Column + field.Width - 1,
                field.Width);
    Report(EGaebProblemKind::Error, m_nLineCounter, field.Column, text);
    WriteFailed = true;
}

CString CGaebData::EndLine() const
{
    return CodePageToString(m_nOem ? 850 : 1252, std::string_view(m_line).substr(0, LineWidth));
}

CString CGaebData::FitCodePage(const CString& text, int line, int column)
{
    const int n = text.GetLength();
    int k = 0;
    while (k < n && m_pByteOf[text[k]] >= 0)
        ++k;
    if (k == n)
        return text;
    CString result = text.Left(k);
    CString noted;
    for (; k < n; ++k) {
        const char16_t c = text[k];
        if (m_pByteOf[c] >= 0) {
            result += c;
            continue;
        }
        CString stand = u"?";
        for (const Substitute& s : kSubstitutes)
            if (s.ch == c) {
                CString candidate(s.text);
                bool fits = true;
                for (int j = 0; j < candidate.GetLength(); ++j)
                    fits = fits && GaebCodePageHolds(m_nOem, candidate[j]);
                if (fits)
                    stand = candidate;
                break;
            }
        result += stand;
        if (noted.Find(c) < 0) {
            noted += c;
            CString note;
            note.Format(TravexTranslate(u"Spalte %d: Zeichen '%s' (U+%04X) gibt es im Zeichensatz nicht, als '%s' "
                                        u"geschrieben"),
                        column, CString(c), static_cast<unsigned>(c), stand);
            Report(EGaebProblemKind::Note, line, column, note);
        }
    }
    return result;
}
