// printf-style formatting for CString with checked arguments; numbers are always written in
// the C locale (decimal point), whatever LC_NUMERIC says.
#include <charconv>
#include <cmath>
#include <string>

#include "afx/AfxException.h"
#include "afx/CString.h"

namespace afx_detail {

namespace {

// Parsed flags, width and precision of one conversion; a precision of -1 means none was given, and
// any negative precision is treated the same way, because every check tests for >= 0.
struct Spec
{
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
};

// Builds a message from the reason and the whole format string, then throws through
// AfxThrowInvalidArgException. Because it is [[noreturn]], callers such as takeInt can end on a
// Fail call without a return.
[[noreturn]] void Fail(const char* what, std::u16string_view fmt)
{
    std::u16string msg = u"CString::Format: ";
    msg += AfxUtf8ToUtf16(what);
    msg += u" in \"";
    msg += fmt;
    msg += u"\"";
    AfxThrowInvalidArgException(CString(msg));
}

// Widens each byte to one UTF-16 unit, which is right only for ASCII; every caller passes sign,
// prefix or to_chars output, and all of these are ASCII.
std::u16string Widen(std::string_view s)
{
    return std::u16string(s.begin(), s.end());
}

// Pads a converted number: sign/prefix stays in front of zero padding.
void EmitNumber(std::u16string& out, const Spec& sp, std::string_view prefix, std::string_view digits)
{
    // Padding goes after the text with '-', between prefix and digits with '0', and before
    // everything otherwise: width 6 with zero padding, prefix "-" and digits "42" gives "-00042".
    std::size_t len = prefix.size() + digits.size();
    std::size_t w = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
    if (sp.left) {
        out += Widen(prefix);
        out += Widen(digits);
        if (len < w)
            out.append(w - len, u' ');
    } else if (sp.zero) {
        out += Widen(prefix);
        if (len < w)
            out.append(w - len, u'0');
        out += Widen(digits);
    } else {
        if (len < w)
            out.append(w - len, u' ');
        out += Widen(prefix);
        out += Widen(digits);
    }
}

void EmitText(std::u16string& out, const Spec& sp, std::u16string_view text)
{
    // Precision cuts the text to that many UTF-16 units before padding: "%-5.2s" of "abc" gives
    // "ab" followed by three spaces.
    if (sp.precision >= 0 && text.size() > static_cast<std::size_t>(sp.precision))
        text = text.substr(0, static_cast<std::size_t>(sp.precision));
    std::size_t w = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
    if (!sp.left && text.size() < w)
        out.append(w - text.size(), u' ');
    out += text;
    if (sp.left && text.size() < w)
        out.append(w - text.size(), u' ');
}

std::string UnsignedDigits(unsigned long long v, int base, bool upper)
{
    // 72 bytes hold the longest result, 64 binary digits of a 64-bit value; to_chars writes
    // lowercase letters, so upper case is made here.
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    std::string s(buf, r.ptr);
    if (upper)
        for (auto& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void FormatInteger(std::u16string& out, Spec sp, char conv, const FormatArg& a, std::u16string_view fmt)
{
    // Spec comes in by value, so clearing its zero flag below stays local to this conversion.
    bool negative = false;
    unsigned long long mag = 0;
    const bool isSignedConv = (conv == 'd' || conv == 'i');
    // Char and UInt values always print from their unsigned value, so %d of a char16_t prints its
    // code unit number.
    if (a.kind == FormatArg::Int || a.kind == FormatArg::Char || a.kind == FormatArg::UInt) {
        if (a.kind == FormatArg::Int && isSignedConv) {
            negative = a.i < 0;
            mag = negative ? 0ULL - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
        } else if (a.kind == FormatArg::Int) {
            // %u/%x of a negative value shows its two's complement at the argument's own width.
            mag = static_cast<unsigned long long>(a.i);
            // The mask keeps the argument's own byte width, so %x of a short -1 gives "ffff" and
            // not sixteen f's; 8-byte values are skipped because shifting by 64 bits is undefined.
            if (a.size < 8)
                mag &= (1ULL << (a.size * 8)) - 1;
        } else {
            mag = a.u;
        }
    } else if (a.kind == FormatArg::Double && isSignedConv) {
        Fail("floating-point argument for an integer conversion", fmt);
    } else {
        Fail("argument type does not match an integer conversion", fmt);
    }
    int base = 10;
    if (conv == 'x' || conv == 'X')
        base = 16;
    else if (conv == 'o')
        base = 8;
    std::string digits = UnsignedDigits(mag, base, conv == 'X');
    // A precision sets the minimum digit count and turns off zero padding, as printf does: "%.3d"
    // of 7 gives "007", and "%.0d" of 0 prints no digits at all.
    if (sp.precision >= 0) {
        sp.zero = false;
        if (sp.precision == 0 && mag == 0)
            digits.clear();
        else if (digits.size() < static_cast<std::size_t>(sp.precision))
            digits.insert(0, static_cast<std::size_t>(sp.precision) - digits.size(), '0');
    }
    std::string prefix;
    if (negative)
        prefix = "-";
    else if (isSignedConv && sp.plus)
        prefix = "+";
    else if (isSignedConv && sp.space)
        prefix = " ";
    // '#' acts only on nonzero values; octal gets a leading 0 only when the digits do not already
    // start with one.
    if (sp.alt && mag != 0) {
        if (base == 16)
            prefix += conv == 'X' ? "0X" : "0x";
        else if (base == 8 && (digits.empty() || digits[0] != '0'))
            digits.insert(0, "0");
    }
    EmitNumber(out, sp, prefix, digits);
}

void FormatFloat(std::u16string& out, Spec sp, char conv, const FormatArg& a, std::u16string_view fmt)
{
    double v;
    // Integer arguments are accepted here and converted to double, unlike FormatInteger, which
    // rejects a double.
    if (a.kind == FormatArg::Double)
        v = a.d;
    else if (a.kind == FormatArg::Int)
        v = static_cast<double>(a.i);
    else if (a.kind == FormatArg::UInt)
        v = static_cast<double>(a.u);
    else
        Fail("argument type does not match a floating-point conversion", fmt);

    const bool upper = (conv == 'E' || conv == 'G' || conv == 'F');
    // signbit rather than v < 0, so -0.0 prints as "-0.000000".
    const bool negative = std::signbit(v);
    double mag = std::fabs(v);
    std::string digits;
    // For nan and inf the zero flag is dropped, so any width pads them with spaces.
    if (std::isnan(v)) {
        digits = upper ? "NAN" : "nan";
        sp.zero = false;
    } else if (std::isinf(v)) {
        digits = upper ? "INF" : "inf";
        sp.zero = false;
    } else {
        // Default precision is 6; for %g a precision of 0 counts as 1.
        int prec = sp.precision < 0 ? 6 : sp.precision;
        std::chars_format cf = std::chars_format::fixed;
        if (conv == 'e' || conv == 'E')
            cf = std::chars_format::scientific;
        else if (conv == 'g' || conv == 'G') {
            cf = std::chars_format::general;
            if (prec == 0)
                prec = 1;
        }
        // Fixed output of a large value can exceed 512 characters (1e308 alone has 309 digits), so
        // the buffer doubles until to_chars succeeds.
        std::string buf(512, '\0');
        for (;;) {
            auto r = std::to_chars(buf.data(), buf.data() + buf.size(), mag, cf, prec);
            if (r.ec == std::errc()) {
                buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
                break;
            }
            buf.resize(buf.size() * 2);
        }
        digits = buf;
        // With '#', fixed output keeps the decimal point: "%#.0f" of 3.0 gives "3.".
        if (sp.alt && prec == 0 && cf == std::chars_format::fixed)
            digits += '.';
        // Only the exponent letter needs raising, since nan and inf were spelled above.
        if (upper)
            for (auto& c : digits)
                if (c == 'e')
                    c = 'E';
    }
    std::string prefix;
    if (negative)
        prefix = "-";
    else if (sp.plus)
        prefix = "+";
    else if (sp.space)
        prefix = " ";
    EmitNumber(out, sp, prefix, digits);
}

}  // namespace

// args holds count real entries plus one empty sentinel, so the array is never empty. take hands
// them out in order and fails once they run out; arguments left over after the format ends are not
// reported.
std::u16string FormatImpl(std::u16string_view fmt, const FormatArg* args, std::size_t count)
{
    std::u16string out;
    // Reserves the format's size plus 16 as a guess for the output length.
    out.reserve(fmt.size() + 16);
    std::size_t next = 0;
    auto take = [&]() -> const FormatArg& {
        if (next >= count)
            Fail("too few arguments", fmt);
        return args[next++];
    };
    // Used for '*' width or precision; it consumes an argument before the one the conversion
    // itself takes, as in printf.
    auto takeInt = [&]() -> int {
        const FormatArg& a = take();
        if (a.kind == FormatArg::Int)
            return static_cast<int>(a.i);
        if (a.kind == FormatArg::UInt)
            return static_cast<int>(a.u);
        Fail("width or precision argument is no integer", fmt);
    };

    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char16_t c = fmt[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone '%' at the end of the format is rejected.
        if (++i >= fmt.size())
            Fail("conversion missing after %", fmt);
        if (fmt[i] == u'%') {
            out += u'%';
            continue;
        }
        // Flags may come in any order and may repeat.
        Spec sp;
        for (; i < fmt.size(); ++i) {
            char16_t f = fmt[i];
            if (f == u'-')
                sp.left = true;
            else if (f == u'+')
                sp.plus = true;
            else if (f == u' ')
                sp.space = true;
            else if (f == u'#')
                sp.alt = true;
            else if (f == u'0')
                sp.zero = true;
            else
                break;
        }
        if (i < fmt.size() && fmt[i] == u'*') {
            sp.width = takeInt();
            // A negative '*' width means left alignment with the absolute width, as in printf.
            if (sp.width < 0) {
                sp.left = true;
                sp.width = -sp.width;
            }
            ++i;
        } else {
            while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9')
                sp.width = sp.width * 10 + (fmt[i++] - u'0');
        }
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            sp.precision = 0;
            if (i < fmt.size() && fmt[i] == u'*') {
                sp.precision = takeInt();
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9')
                    sp.precision = sp.precision * 10 + (fmt[i++] - u'0');
            }
        }
        // '-' wins over '0', because zero padding on the right would change the number.
        if (sp.left)
            sp.zero = false;
        // Length modifiers: the argument's own type decides, so they are skipped.
        for (;;) {
            if (i >= fmt.size())
                break;
            char16_t m = fmt[i];
            // Each of these letters is skipped one at a time, so "ll" or "hh" need no special
            // case.
            if (m == u'h' || m == u'l' || m == u'L' || m == u'q' || m == u'j' || m == u'z' || m == u't' ||
                m == u'w') {
                ++i;
            } else if (m == u'I') {
                ++i;
                // "I64" and "I32" are skipped as a whole; a bare 'I' is dropped alone, so "%Id"
                // reads as %d.
                if (i + 1 < fmt.size() && ((fmt[i] == u'6' && fmt[i + 1] == u'4') ||
                                           (fmt[i] == u'3' && fmt[i + 1] == u'2')))
                    i += 2;
            } else {
                break;
            }
        }
        if (i >= fmt.size())
            Fail("conversion missing", fmt);
        char16_t conv = fmt[i];
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            // The cast to char is exact, because conv is one of the ASCII letters listed in these
            // cases.
            FormatInteger(out, sp, static_cast<char>(conv), take(), fmt);
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            FormatFloat(out, sp, static_cast<char>(conv), take(), fmt);
            break;
        case u'c':
        case u'C': {
            const FormatArg& a = take();
            char16_t ch;
            // The value is cut to one UTF-16 unit, so code points above U+FFFF do not survive %c.
            if (a.kind == FormatArg::Char || a.kind == FormatArg::UInt)
                ch = static_cast<char16_t>(a.u);
            else if (a.kind == FormatArg::Int)
                ch = static_cast<char16_t>(a.i);
            else
                Fail("argument type does not match %c", fmt);
            // Precision does not apply to %c, so "%.0c" still prints the character.
            sp.precision = -1;
            EmitText(out, sp, std::u16string_view(&ch, 1));
            break;
        }
        // %s and %S behave alike; the argument's kind decides the conversion, and null string
        // pointers print "(null)".
        case u's':
        case u'S': {
            const FormatArg& a = take();
            switch (a.kind) {
            case FormatArg::Str16: {
                if (!a.s16) {
                    EmitText(out, sp, u"(null)");
                } else {
                    // With a known length (CString, std::u16string) no scan is needed, and
                    // embedded null units are kept.
                    std::size_t n = a.len != std::string::npos ? a.len : AfxStrLen16(a.s16);
                    EmitText(out, sp, std::u16string_view(a.s16, n));
                }
                break;
            }
            case FormatArg::Str8: {
                if (!a.s8) {
                    EmitText(out, sp, u"(null)");
                } else {
                    std::string_view v = a.len != std::string::npos ? std::string_view(a.s8, a.len)
                                                                    : std::string_view(a.s8);
                    EmitText(out, sp, AfxUtf8ToUtf16(v));
                }
                break;
            }
            case FormatArg::Str32: {
                // wchar_t text carries no length, so it is counted here up to its terminator
                // before conversion.
                std::size_t n = 0;
                if (a.s32)
                    while (a.s32[n])
                        ++n;
                EmitText(out, sp, a.s32 ? AfxUtf32ToUtf16(a.s32, n) : std::u16string(u"(null)"));
                break;
            }
            // Only a null pointer of another type, such as nullptr itself, prints "(null)"; a
            // non-null one falls through and fails.
            case FormatArg::Pointer:
                if (a.p == nullptr) {
                    EmitText(out, sp, u"(null)");
                    break;
                }
                [[fallthrough]];
            default:
                Fail("argument type does not match %s", fmt);
            }
            break;
        }
        // String kinds are accepted too, and the address in the union is printed.
        case u'p': {
            const FormatArg& a = take();
            if (a.kind != FormatArg::Pointer && a.kind != FormatArg::Str16 && a.kind != FormatArg::Str8 &&
                a.kind != FormatArg::Str32)
                Fail("argument type does not match %p", fmt);
            // Uppercase hex with no "0x", zero-padded to two digits per pointer byte: 16 digits
            // for an 8-byte pointer.
            std::string digits = UnsignedDigits(reinterpret_cast<std::uintptr_t>(a.p), 16, true);
            if (digits.size() < sizeof(void*) * 2)
                digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
            EmitNumber(out, sp, "", digits);
            break;
        }
        default:
            // Any other letter, including 'n', ends formatting with an exception.
            Fail("unknown conversion", fmt);
        }
    }
    return out;
}

}  // namespace afx_detail
