// Arithmetic on texts for the common runtime: a small recursive-descent evaluator with process-wide macros.
#include "hollix/NumString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "hollix/ZanStrUtil.h"

namespace {

// Macro names map to their expression text. The text is evaluated again at every use, so
// redefining a macro changes every expression that refers to it.
struct Macros
{
    std::mutex mutex;
    std::map<std::u16string, std::u16string> values;
};

Macros& TheMacros()
{
    static Macros m;
    return m;
}

// Recursive descent Sum > Product > Unary > Primary over one text. m_pos only moves forward, and
// once m_ok is false it stays false.
class Parser
{
public:
    Parser(std::u16string_view text, int depth, std::vector<std::u16string>* chain = nullptr)
        : m_text(text), m_depth(depth), m_chain(chain)
    {
    }
    // The names of a macro circle met while evaluating ("A -> B -> A"), empty when none.
    std::u16string m_circle;
    // ok needs both no error and the whole text used: "2 3" reads 2, stops before "3" and fails.
    double Parse(bool& ok)
    {
        double v = Sum();
        Skip();
        ok = m_ok && m_pos == m_text.size();
        return v;
    }

private:
    void Skip()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t'))
            ++m_pos;
    }
    // The loop groups to the left: "8-3-2" is (8-3)-2 = 3.
    double Sum()
    {
        double v = Product();
        for (;;) {
            Skip();
            if (m_pos < m_text.size() && (m_text[m_pos] == u'+' || m_text[m_pos] == u'-')) {
                char16_t op = m_text[m_pos++];
                double r = Product();
                v = op == u'+' ? v + r : v - r;
            } else {
                return v;
            }
        }
    }
    double Product()
    {
        double v = Unary();
        for (;;) {
            Skip();
            if (m_pos < m_text.size() && (m_text[m_pos] == u'*' || m_text[m_pos] == u'/')) {
                char16_t op = m_text[m_pos++];
                double r = Unary();
                if (op == u'*') {
                    v *= r;
                } else if (r == 0) {
                    m_ok = false;
                    v = 0;
                } else {
                    v /= r;
                }
            } else {
                return v;
            }
        }
    }
    // Recursion allows "--2" = 2. The sign binds tighter than * and /, so "-2*3" is (-2)*3.
    double Unary()
    {
        Skip();
        if (m_pos < m_text.size() && (m_text[m_pos] == u'-' || m_text[m_pos] == u'+')) {
            bool neg = m_text[m_pos++] == u'-';
            double v = Unary();
            return neg ? -v : v;
        }
        return Primary();
    }
    double Primary()
    {
        Skip();
        if (m_pos >= m_text.size()) {
            m_ok = false;
            return 0;
        }
        char16_t c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            double v = Sum();
            Skip();
            // A missing ')' marks failure, but the inner value is still returned.
            if (m_pos < m_text.size() && m_text[m_pos] == u')')
                ++m_pos;
            else
                m_ok = false;
            return v;
        }
        // Only ASCII hex digits count: "0x1F" gives 31. Digits are gathered in 64 bits and then
        // cut to 32 bits. "0x" followed by no digit fails.
        if (c == u'0' && m_pos + 1 < m_text.size() && (m_text[m_pos + 1] == u'x' || m_text[m_pos + 1] == u'X')) {
            m_pos += 2;
            unsigned long long v = 0;
            size_t start = m_pos;
            while (m_pos < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[m_pos] & 0x7F)) &&
                   m_text[m_pos] < 0x80) {
                char16_t d = m_text[m_pos++];
                v = v * 16 + (d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10);
            }
            m_ok = m_ok && m_pos > start;
            return static_cast<double>(static_cast<uint32_t>(v));
        }
        // Digits after '.' are added with a shrinking scale: "1.25" gives 1, then +0.2, then
        // +0.05. A second '.' ends the number.
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            double v = 0, scale = 0;
            while (m_pos < m_text.size()) {
                char16_t d = m_text[m_pos];
                if (d >= u'0' && d <= u'9') {
                    if (scale == 0) {
                        v = v * 10 + (d - u'0');
                    } else {
                        v += (d - u'0') * scale;
                        scale /= 10;
                    }
                } else if (d == u'.' && scale == 0) {
                    scale = 0.1;
                } else {
                    break;
                }
                ++m_pos;
            }
            return v;
        }
        size_t start = m_pos;
        // Names are ASCII letters, digits and '_'; a leading digit was already taken as a number
        // above. A nesting depth over 32 fails.
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos] & 0x7F)) || m_text[m_pos] == u'_') &&
               m_text[m_pos] < 0x80)
            ++m_pos;
        if (m_pos == start || m_depth > 32) {
            m_ok = false;
            return 0;
        }
        std::u16string name(m_text.substr(start, m_pos - start));
        std::u16string value;
        {
            Macros& m = TheMacros();
            // The lock is released before the value is parsed, because a nested name locks the
            // same non-recursive mutex again.
            std::lock_guard<std::mutex> lock(m.mutex);
            auto it = m.values.find(name);
            if (it == m.values.end()) {
                m_ok = false;
                return 0;
            }
            value = it->second;
        }
        // A macro that stands, directly or through others, in its own value would expand without end.
        std::vector<std::u16string> own;
        // One chain is shared down the whole expansion; the outermost parser uses its local
        // vector.
        std::vector<std::u16string>& chain = m_chain ? *m_chain : own;
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
            // With chain [A, B] and name A, the circle reads "A -> B -> A".
            for (auto it = std::find(chain.begin(), chain.end(), name); it != chain.end(); ++it)
                m_circle += *it + u" -> ";
            m_circle += name;
            m_ok = false;
            return 0;
        }
        chain.push_back(name);
        bool ok = false;
        Parser inner(value, m_depth + 1, &chain);
        double v = inner.Parse(ok);
        chain.pop_back();
        // The first circle found is kept for the outermost parser to report.
        if (!inner.m_circle.empty() && m_circle.empty())
            m_circle = inner.m_circle;
        m_ok = m_ok && ok;
        return v;
    }

    std::u16string_view m_text;
    size_t m_pos = 0;
    bool m_ok = true;
    int m_depth;
    std::vector<std::u16string>* m_chain;
};

} // namespace

double CNumString::Evaluate() const
{
    bool ok = false;
    Parser parser(m_strText.View(), 0);
    double v = parser.Parse(ok);
    // A circle message takes precedence over the general failure message; on success the stored
    // message is cleared.
    if (!parser.m_circle.empty()) {
        m_strError.Format(u"Zeile %d: Makro verweist auf sich selbst: %s", m_nLine, CString(parser.m_circle));
        return 0;
    }
    if (!ok) {
        m_strError.Format(u"Zeile %d: Ausdruck \"%s\" kann nicht berechnet werden.", m_nLine, m_strText);
        return 0;
    }
    m_strError.Empty();
    return v;
}

int CNumString::Int() const
{
    double v = Evaluate();
    // Out-of-range values clamp, so 3e9 gives INT32_MAX; the cast truncates, so -2.7 gives -2. A
    // failed evaluation gives 0.
    if (v >= 2147483647.0 || v <= -2147483648.0)
        return v < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int>(v); // toward zero, as C converts
}

double CNumString::Float() const
{
    return Evaluate();
}

CString CNumString::SubStr(int n, char16_t separator) const
{
    return zanStrUtil::GetSubStr(m_strText, n, separator);
}

void CNumString::DefineMacro(const CString& name, const CString& value)
{
    Macros& m = TheMacros();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.values[name.str()] = value.str();
}

bool CNumString::knownMacro(const CString& name)
{
    Macros& m = TheMacros();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.values.count(name.str()) > 0;
}

void CNumString::unDefineMacro(const CString& name)
{
    Macros& m = TheMacros();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.values.erase(name.str());
}

// Evaluates the name as an expression and cuts the chain out of the error text, so it relies on
// the wording Evaluate writes. An unknown name gives the general message and so an empty result.
CString CNumString::MacroCircle(const CString& name)
{
    CNumString probe(name);
    probe.Evaluate();
    const CString prefix = CString(u"Makro verweist auf sich selbst: ");
    const int at = probe.m_strError.Find(prefix);
    return at >= 0 ? probe.m_strError.Mid(at + prefix.GetLength()) : CString();
}

void CNumString::deleteContents()
{
    Macros& m = TheMacros();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.values.clear();
}
