// Text helpers of the common runtime.
#include "hollix/StringFormat.h"

#include "hollix/ZanStrUtil.h"

// Joins two path parts with one "\". An empty side gives the other unchanged. Separators are
// trimmed only where the parts meet, so "a/" ^ "/b" gives "a\b". A left side made only of
// separators, such as "/" ^ "b", gives "\b".
CString operator^(const CString& left, const CString& right)
{
    if (left.IsEmpty())
        return right;
    if (right.IsEmpty())
        return left;
    CString l = left;
    while (!l.IsEmpty() && (l[l.GetLength() - 1] == u'\\' || l[l.GetLength() - 1] == u'/'))
        l = l.Left(l.GetLength() - 1);
    int start = 0;
    while (start < right.GetLength() && (right[start] == u'\\' || right[start] == u'/'))
        ++start;
    return l + u"\\" + right.Mid(start);
}

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// Compares version texts piecewise. Runs of digits compare as numbers and any other characters
// compare by code unit. When one text is a prefix of the other, the longer one is greater. For
// example "1.10" against "1.9" returns 1, and "1.01" against "1.1" returns 0.
int vercmp(const CString& a, const CString& b)
{
    int i = 0;
    int j = 0;
    const int na = a.GetLength();
    const int nb = b.GetLength();
    while (i < na && j < nb) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Numbers compare by value: leading zeros do not count.
            while (i < na && a[i] == u'0')
                ++i;
            while (j < nb && b[j] == u'0')
                ++j;
            int si = i;
            int sj = j;
            while (i < na && IsDigit(a[i]))
                ++i;
            while (j < nb && IsDigit(b[j]))
                ++j;
            // With the leading zeros skipped, a longer run is the larger number. Equal lengths are
            // then compared digit by digit. "0" and "00" both become empty runs and count as
            // equal.
            const int li = i - si;
            const int lj = j - sj;
            if (li != lj)
                return li > lj ? 1 : -1;
            for (int k = 0; k < li; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] > b[sj + k] ? 1 : -1;
            continue;
        }
        if (a[i] != b[j])
            return a[i] > b[j] ? 1 : -1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// Spreads the digits after the version's point over the remaining fields of the form, using each
// field's width. For example form "1.00.00" needs 4 digits: "3.5" gives "3.50.00", "3.12340" drops
// its final zero to give "3.12.34", and "3" gives "3.00.00".
CString VersionInFormOf(const CString& version, const CString& form)
{
    const auto parts = [](const CString& text, std::vector<CString>& out) {
        out.clear();
        int start = 0;
        for (;;) {
            const int point = text.Find(u'.', start);
            const CString part = point < 0 ? text.Mid(start) : text.Mid(start, point - start);
            if (part.IsEmpty())
                return false;
            for (const char16_t c : part.View())
                if (!IsDigit(c))
                    return false;
            out.push_back(part);
            if (point < 0)
                return true;
            start = point + 1;
        }
    };
    std::vector<CString> shape, given;
    // The form must have at least three all-digit parts and the version at most two. Otherwise,
    // including for an empty part such as "3..", the version comes back unchanged.
    if (!parts(form, shape) || shape.size() < 3 || !parts(version, given) || given.size() > 2)
        return version;
    int wanted = 0;
    for (size_t i = 1; i < shape.size(); ++i)
        wanted += shape[i].GetLength();
    CString digits = given.size() == 2 ? given[1] : CString();
    // Only trailing zeros may be dropped to fit. If significant digits remain beyond the form's
    // width, the version is returned as given.
    while (digits.GetLength() > wanted && digits.Right(1) == u"0")
        digits = digits.Left(digits.GetLength() - 1);
    if (digits.GetLength() > wanted)
        return version;
    while (digits.GetLength() < wanted)
        digits += u"0";
    CString text = given[0];
    int at = 0;
    for (size_t i = 1; i < shape.size(); ++i) {
        text += u"." + digits.Mid(at, shape[i].GetLength());
        at += shape[i].GetLength();
    }
    return text;
}

CString substr(const CString& text, int n, char16_t separator)
{
    return zanStrUtil::GetSubStr(text, n, separator);
}

CTokenizer::CTokenizer(const CString& text, const CString& separators, bool skipEmpty)
    : m_strText(text), m_strSeparators(separators), m_bSkipEmpty(skipEmpty)
{
}

// Each character of the separator set ends a token. Adjacent separators yield empty tokens unless
// they are skipped: "a,,b" gives "a", "", "b". A final separator yields one last empty token, so
// "a," gives "a" then "". An empty text gives one empty token.
bool CTokenizer::Next(CString& token)
{
    token.Empty();
    while (!m_bDone) {
        int end = m_nPos;
        while (end < m_strText.GetLength() && m_strSeparators.Find(m_strText[end]) < 0)
            ++end;
        token = m_strText.Mid(m_nPos, end - m_nPos);
        if (end >= m_strText.GetLength())
            m_bDone = true;
        else
            m_nPos = end + 1;
        if (!(m_bSkipEmpty && token.IsEmpty()))
            return true;
    }
    token.Empty();
    return false;
}

// Without skipping, this stays true until the last, possibly empty, token is taken. With skipping
// it looks ahead for any character that is not a separator.
bool CTokenizer::HasMore() const
{
    if (m_bDone)
        return false;
    if (!m_bSkipEmpty)
        return true;
    for (int i = m_nPos; i < m_strText.GetLength(); ++i)
        if (m_strSeparators.Find(m_strText[i]) < 0)
            return true;
    return false;
}

// Consumes the tokenizer, so Next returns false afterwards.
std::vector<CString> CTokenizer::Rest()
{
    std::vector<CString> out;
    CString token;
    while (Next(token))
        out.push_back(token);
    return out;
}

// Finds the first "<tag>" regardless of case and returns the original text up to the matching
// closing tag, keeping its case. A missing closing tag gives the rest of the text. For example
// "<Name>Ab</NAME>" with tag "name" gives "Ab".
int ReadTaggedString(const CString& text, const CString& tag, CString& value)
{
    value.Empty();
    if (tag.IsEmpty())
        return 0;
    CString upper = text;
    upper.MakeUpper();
    CString t = tag;
    t.MakeUpper();
    const CString open = u"<" + t + u">";
    const int at = upper.Find(open);
    if (at < 0)
        return 0;
    const int start = at + open.GetLength();
    const int end = upper.Find(u"</" + t + u">", start);
    value = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
    return 1;
}
