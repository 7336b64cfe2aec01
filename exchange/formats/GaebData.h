// Field layer of GAEB 90 files: the fixed-width record layouts and the reading and writing of their fields.
// The reader and the writer share it, so every record layout is stated once (GaebData.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"

// Kinds of field. Widths are in columns; a line has 80 columns: 1-2 record type, 3-74 fields, 75-80 line number.
//   Text    left-aligned, blank-filled; a longer text is cut to the width
//   Number  unsigned, right-aligned, zero-padded, the value times 10^decimals; 0 is written as blanks
//   Char    one column, upper-cased on writing
//   Date    Text(8) "dd.mm.yy"
//   Skip    blank on writing, passed over on reading
enum class EGaebFieldKind : unsigned char { Text, Number, Char, Date, Skip };

struct CGaebFieldDef
{
    int Column; // first column, counted from 1
    int Width;
    EGaebFieldKind Kind;
    int Decimals; // Number: implied decimals (0..6)
    const char* Meaning;
};

struct CGaebRecordDef
{
    char16_t Type[3]; // "00" ... "99", "T0", "T1", "T9"
    const CGaebFieldDef* Fields;
    int Count;
};

// The layout of a record type (the first two characters of a line), or null for a type without one.
const CGaebRecordDef* GaebRecordDef(const char16_t type[2]);
const CGaebRecordDef& GaebRecordDef(const char* type); // a known type, e.g. "21"

enum class EGaebProblemKind : unsigned char { Error, Warning, Note };

// One problem of a read or write: where it is (line of the file counted from 1, column counted from 1, 0 when it
// concerns the whole line or no line) and what it is. Message is the text of a message box when the problem
// deserves one (field-layer notes); the log line is built from Text.
struct CGaebProblem
{
    EGaebProblemKind Kind = EGaebProblemKind::Warning;
    int Line = 0;
    int Column = 0;
    CString Text;
    CString Message;
};

class CGaebData
{
public:
    static constexpr int LineWidth = 80;
    static constexpr int FieldEnd = 74; // last column of the fields
    static constexpr int MaxSlots = 32;
    // The factor of a field's implied decimals.
    static constexpr double kPow10[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    // What llround gives for a value from 0 up to 2^63 (half-way cases away from zero), without the call: the
    // fraction left after the integer part is exact.
    static long long RoundHalfAway(double value)
    {
        const long long whole = static_cast<long long>(value);
        return whole + (value - static_cast<double>(whole) >= 0.5 ? 1 : 0);
    }

    CGaebData();

    // Every slot back to its cleared state; the line counter returns to 0.
    void Clear();

    // ---- Reading
    // Clears the slots and parses the line (padded with blanks when shorter) by the layout. Problems of the
    // number fields are appended to Problems with the given line number.
    void Parse(const CGaebRecordDef& def, const CString& line, int lineNumber);
    void Parse(const CGaebRecordDef& def, std::u16string_view line, int lineNumber);
    // The same from the line's bytes, decoded through the code page's table of 256 characters.
    void Parse(const CGaebRecordDef& def, std::string_view line, const char16_t* table, int lineNumber);
    // Appends what TrimmedText(column) gives after parsing the line's bytes, without parsing the line: for
    // lines of text, which are most of a file.
    static void AppendTrimmedText(const CGaebRecordDef& def, int column, std::string_view line, const char16_t* table,
                                  std::u16string& out);
    // The most characters AppendTrimmedText appends for the line (to reserve room for a text first).
    static size_t TrimmedTextBound(const CGaebRecordDef& def, int column, std::string_view line);
    // Values of the parsed field that starts at the column (the column must start a field of the layout).
    const CString& Text(int column) const;             // the field's columns as they stand
    CString TrimmedText(int column) const;             // trimmed right
    std::u16string_view TrimmedView(int column) const; // the same, valid until the next Parse or Clear
    double Value(int column) const;                    // Number: the value (0 when empty)
    char16_t Char(int column) const;                   // Char: the character, blank when empty
    bool IsEmpty(int column) const;                    // the field was all blanks

    // ---- Writing
    // Starts a line of the layout at the end of the bytes of a file: 80 columns in the file's code page (blanks,
    // the record type in columns 1-2, the next line number in 75-80) and CR LF. The calls below fill its fields in
    // place until the next BeginLine; the bytes must not change meanwhile.
    void BeginLine(const CGaebRecordDef& def, std::string& bytes);
    // The same in a line of its own, which EndLine gives.
    void BeginLine(const CGaebRecordDef& def);
    // A whole file: its lines one after the other at the end of bytes (NextLine as BeginLine), which is given room
    // for the next lines in steps, cleared while they fit the cache before they are written; until EndLines cuts
    // bytes to the lines written, its size is that room.
    void BeginLines(std::string& bytes);
    void NextLine(const CGaebRecordDef& def)
    {
        if (m_nLinesEnd + LineWidth + 2 > m_pBytes->size()) {
            NextLineSlow(def);
            return;
        }
        StartLine(def);
    }
    void EndLines();
    // Texts are cut to the field's width (after characters the code page cannot hold were substituted).
    void SetText(int column, const CString& text);
    void SetText(int column, std::u16string_view text);
    void SetText(int column, const char16_t* text) { SetText(column, std::u16string_view(text)); }
    // The value in the field's unit (a quantity of 2.5 for a field with three decimals). 0 leaves blanks; a
    // value that needs more digits than the field has, a negative value or one that is not a number fails the
    // line (WriteFailed, with an error in Problems) and leaves the field blank.
    void SetNumber(int column, double value)
    {
        // A value that fits goes straight in; anything else the general form reports.
        const int i = FieldIndex(column);
        if (i >= 0) {
            const CGaebFieldDef& field = m_pDef->Fields[i];
            const double scaled = value * kPow10[field.Decimals];
            if (scaled >= 0 && scaled < 1e18 && PutDigits(field, column, RoundHalfAway(scaled)))
                return;
        }
        SetNumberSlow(column, value);
    }
    // The integer as it stands on the wire (a price in cents for a field with two decimals); same rules.
    void SetInteger(int column, long long wireValue)
    {
        const int i = FieldIndex(column);
        if (i >= 0 && wireValue >= 0 && PutDigits(m_pDef->Fields[i], column, static_cast<unsigned long long>(wireValue)))
            return;
        SetIntegerSlow(column, wireValue);
    }
    // SetNumber and SetInteger for a field of the line begun whose width and implied decimals the caller states as
    // the layout has them: no look-up of the field. What does not simply fit goes the general way.
    template <int Width, int Decimals> void SetNumberOf(int column, double value)
    {
        static_assert(Width >= 1 && Width <= 16 && Decimals >= 0 && Decimals <= 6);
        const double scaled = value * kPow10[Decimals];
        if (scaled >= 0 && scaled < 1e18 && PutDigitsOf<Width>(Line() + column - 1, RoundHalfAway(scaled)))
            return;
        SetNumber(column, value);
    }
    template <int Width> void SetIntegerOf(int column, long long wireValue)
    {
        static_assert(Width >= 1 && Width <= 16);
        if (wireValue >= 0 && PutDigitsOf<Width>(Line() + column - 1, static_cast<unsigned long long>(wireValue)))
            return;
        SetInteger(column, wireValue);
    }
    // The field of the line begun as zeros, where 0 is a value that blanks would not carry (an offered price of
    // 0: blank price columns mean "not offered").
    template <int Width> void SetZerosOf(int column)
    {
        static_assert(Width >= 1 && Width <= 16);
        std::memset(Line() + column - 1, '0', Width);
    }
    bool WritesAsciiAsIs() const { return m_bAsciiAsIs; } // printable ASCII is its own byte in the code page
    void SetChar(int column, char16_t ch)
    {
        // A printable ASCII character where the code page writes it as it is: its byte, upper-cased.
        if (m_bAsciiAsIs && ch >= u' ' && ch < 0x7F && FieldIndex(column) >= 0) {
            Line()[column - 1] = static_cast<char>(ch >= u'a' && ch <= u'z' ? ch - u'a' + u'A' : ch);
            return;
        }
        SetCharSlow(column, ch);
    }
    // A field filled with bytes already in the file's code page (as WrapInCodePage gives them), cut to its width.
    void SetBytes(int column, std::string_view bytes);
    // The text wrapped into lines of at most width characters as GaebWrap cuts them, each line in the file's code
    // page (a control character as a blank): their bytes one after the other in bytes, the length of each in
    // lengths. With lines >= 0 only the front of the text before its lines-th CR or LF goes (as CutToLinesView).
    // False, leaving bytes and lengths of no use, when the code page lacks a character of what goes: the text
    // is to be fitted first (FitCodePage). One pass over the text, without a copy of it.
    bool WrapInCodePage(std::u16string_view text, int width, bool keepEmpty, int lines, std::string& bytes,
                        std::vector<unsigned char>& lengths) const;
    // A text to be wrapped more than once (a short text and a long text made of the same words): each character
    // as its byte in the file's code page, CR and LF as they are, a tab as a blank, in bytes (with 16 bytes of room
    // after the text, which WrapEncoded may read). False where the page lacks a character or the text holds
    // another control character: WrapInCodePage takes such a text.
    bool EncodeForWrap(std::u16string_view text, std::string& bytes) const;
    // One line of a wrapped text: where it starts in the encoded text and how long it is.
    struct CWrapLine
    {
        unsigned At;
        unsigned Length;
    };
    // The lines WrapInCodePage gives for a text, from what EncodeForWrap made of it (or of a text around it:
    // encoded is then the part of those bytes that the text's part gave, with the bytes after it still readable).
    static void WrapEncoded(std::string_view encoded, int width, bool keepEmpty, int lines,
                            std::vector<CWrapLine>& out);
    // The bytes into the field, which must be blank and at least as wide; no call for a few bytes.
    void PutBytes(int column, const char* bytes, size_t length)
    {
        char* out = Line() + column - 1;
        if (length >= 16) {
            for (size_t i = 0; i + 16 < length; i += 16)
                std::memcpy(out + i, bytes + i, 16);
            std::memcpy(out + length - 16, bytes + length - 16, 16);
        } else if (length >= 8) {
            std::memcpy(out, bytes, 8);
            std::memcpy(out + length - 8, bytes + length - 8, 8);
        } else if (length >= 4) {
            std::memcpy(out, bytes, 4);
            std::memcpy(out + length - 4, bytes + length - 4, 4);
        } else
            for (size_t i = 0; i < length; ++i)
                out[i] = bytes[i];
    }
    // The finished 80 columns of a line of its own.
    CString EndLine() const;
    int LineCounter() const { return m_nLineCounter; }
    // Where the lines written so far end in the bytes given to BeginLines (each line LineWidth + 2 bytes long).
    size_t LinesEnd() const { return m_nLinesEnd; }

    // Code page of the file being written: 1 DOS (850), 0 Windows (1252). Characters it cannot hold are
    // replaced by readable substitutes; each replacement is noted in Problems.
    void SetCodePage(int oem);
    int GetCodePage() const { return m_nOem; }
    // True when the code page holds every character of the text (FitCodePage gives it back as it is).
    bool Holds(std::u16string_view text) const;
    // The text with every character the code page cannot hold replaced ("€" by "EUR", "„" by a quote, others
    // by "?"); notes each replaced character once per call, at the given line and column.
    CString FitCodePage(const CString& text, int line, int column);

    std::vector<CGaebProblem> Problems;
    bool WriteFailed = false;

private:
    struct Slot
    {
        CString Text;
        double Value = -1.0;
        char16_t Char = u' ';
        bool Empty = false;
        bool Valid = false;
        int Width = 0;
    };

    void SetDef(const CGaebRecordDef* def);
    // The line after the lines written, from blanks with the record type and the next line number (in room there).
    void StartLine(const CGaebRecordDef& def)
    {
        static constexpr char blank[LineWidth + 2 + 1] =
            "                                                                                \r\n";
        if (&def != m_pDef)
            SetDef(&def);
        m_nSlot = 0;
        ++m_nLineCounter;
        m_nLineAt = m_nLinesEnd;
        m_nLinesEnd += LineWidth + 2;
        char* line = Line();
        std::memcpy(line, blank, LineWidth + 2);
        MarkLine(line, def);
    }
    // The record type and the line's number (the next) into a line of blanks.
    void MarkLine(char* line, const CGaebRecordDef& def)
    {
        line[0] = static_cast<char>(def.Type[0]);
        line[1] = static_cast<char>(def.Type[1]);
        if (m_nLineCounter > 999999) {
            LineNumberTooLarge();
            return;
        }
        // The line number counts on in its digits.
        for (int i = 5; i >= 0 && ++m_lineNumber[i] > '9'; --i)
            m_lineNumber[i] = '0';
        std::memcpy(line + 74, m_lineNumber, sizeof m_lineNumber);
    }
    void NextLineSlow(const CGaebRecordDef& def);
    void LineNumberTooLarge();
    // The index in the layout of the field that starts at the column, -1 where none does.
    int FieldIndex(int column) const
    {
        if (m_pFieldAt)
            return column >= 0 && column <= LineWidth ? m_pFieldAt[column] : -1;
        return FieldIndexOfDef(column);
    }
    int FieldIndexOfDef(int column) const;
    // The value zero-padded into the field's columns of the line begun (0 leaves them blank); false, writing
    // nothing, when it needs more digits than the field has.
    bool PutDigits(const CGaebFieldDef& field, int column, unsigned long long value)
    {
        static constexpr unsigned long long limit[] = {1ULL,
                                                       10ULL,
                                                       100ULL,
                                                       1000ULL,
                                                       10000ULL,
                                                       100000ULL,
                                                       1000000ULL,
                                                       10000000ULL,
                                                       100000000ULL,
                                                       1000000000ULL,
                                                       10000000000ULL,
                                                       100000000000ULL,
                                                       1000000000000ULL,
                                                       10000000000000ULL,
                                                       100000000000000ULL,
                                                       1000000000000000ULL,
                                                       10000000000000000ULL,
                                                       100000000000000000ULL,
                                                       1000000000000000000ULL};
        if (value == 0)
            return true;
        if (field.Width < 19 && value >= limit[field.Width]) // any value has fewer than 20 digits
            return false;
        WriteDigits(Line() + column - 1, field.Width, value);
        return true;
    }
    static void WriteDigits(char* out, int width, unsigned long long value);
    // The eight decimal digits of a value below 10^8, leading zeros kept, as the eight bytes that stand for them in
    // memory order: all digits at once in the lanes of one 64-bit integer (halves of four digits, then pairs, then
    // single digits; the multiplications divide by 100 and by 10 exactly in this range).
    static inline __attribute__((always_inline)) std::uint64_t EightDigits(std::uint32_t value)
    {
        const std::uint64_t halves = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
        const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
        const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
        const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
        const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
        std::uint64_t bytes = digits | 0x3030303030303030ULL;
        if constexpr (std::endian::native == std::endian::big)
            bytes = __builtin_bswap64(bytes);
        return bytes;
    }
    // PutDigits for a width known where it is called: a value below 10^8 is written with stores of fixed sizes.
    template <int Width> static bool PutDigitsOf(char* out, unsigned long long value)
    {
        constexpr unsigned long long limit = [] {
            unsigned long long l = 1;
            for (int i = 0; i < Width; ++i)
                l *= 10;
            return l;
        }();
        if (value == 0)
            return true;
        if (value >= limit)
            return false;
        if constexpr (Width == 1) {
            *out = static_cast<char>('0' + value);
        } else {
            if (value >= 100000000) {
                WriteDigits(out, Width, value);
                return true;
            }
            const std::uint64_t low = EightDigits(static_cast<std::uint32_t>(value));
            if constexpr (Width >= 8) {
                if constexpr (Width > 8)
                    std::memcpy(out, "00000000", Width - 8);
                std::memcpy(out + Width - 8, &low, 8);
            } else {
                char digits[8];
                std::memcpy(digits, &low, 8);
                std::memcpy(out, digits + 8 - Width, Width);
            }
        }
        return true;
    }
    void SetNumberSlow(int column, double value);
    void SetIntegerSlow(int column, long long wireValue);
    void SetCharSlow(int column, char16_t ch);
    const Slot& SlotAt(int column) const;
    // Parse with the field's text set by assign(text, first column index, width) where the line has it.
    template <class Assign> void ParseFields(const CGaebRecordDef& def, int length, int lineNumber, Assign assign);
    void ParseNumber(const CGaebFieldDef& field, Slot& slot, int lineNumber);
    void NumberTooWide(const CGaebFieldDef& field, const CString& shown);
    void Report(EGaebProblemKind kind, int line, int column, const CString& text, const CString& message = CString());

    // The columns of the line begun, counted from 0.
    char* Line() { return m_pBytes->data() + m_nLineAt; }
    // The characters in the code page's bytes, a control character as a blank; false at the first character the
    // page does not hold (the bytes before it are written).
    bool Encode(std::u16string_view text, char* out) const;

    const CGaebRecordDef* m_pDef = nullptr;
    const signed char* m_pFieldAt = nullptr; // the field that starts at each column of m_pDef's layout
    std::array<Slot, MaxSlots> m_slots;
    int m_nSlot = 0; // index of the current slot
    int m_nLineCounter = 0;
    char m_lineNumber[6]; // m_nLineCounter as written in columns 75-80
    int m_nOem = 1;
    const short* m_pByteOf = nullptr; // the byte of each character in the code page, -1 where it has none
    bool m_bAsciiAsIs = false;        // the page writes printable ASCII as it is
    std::string* m_pBytes = nullptr;  // the bytes that hold the line begun
    size_t m_nLineAt = 0;             // where in them it starts
    size_t m_nLinesEnd = 0;           // BeginLines: the end of the lines written
    std::string m_line;               // a line of its own
};

// Shared by the reader and writer: decoding a file into lines and encoding text into the file's bytes.
// oem: 1 code page 850, 0 code page 1252.
CString GaebDecode(std::string_view bytes, int oem);
std::string GaebEncode(const CString& text, int oem);
// True when the code page holds the character.
bool GaebCodePageHolds(int oem, char16_t ch);
