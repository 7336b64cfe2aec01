// CMatTextReader: lines, words, strings, numbers and blocks of the library's text formats.
#include "material/store/MatTextReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "afx/AfxFileSafe.h"
#include "hollix/NumString.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/MatLibrary.h"
#include "win32/PathUtil.h"

namespace {
// The reader that Current returns. The destructor hands this back to m_pOuter when the current
// reader goes away, so nested readers unwind like a stack.
CMatTextReader* s_current = nullptr;
// The most digits LoadInt, LoadType and LoadFloat take for one number. Digits past it stay at the
// position, and the value wraps modulo 2^32 long before that.
constexpr size_t kMaxNumber = 64;
// The longest text LoadField and LoadLineRest take. Characters beyond it are left at the position
// for the next call.
constexpr size_t kMaxField = 259;
} // namespace

CMatTextReader* CMatTextReader::Current()
{
    return s_current;
}

void CMatTextReader::SetCurrent(CMatTextReader* reader)
{
    s_current = reader;
}

CMatTextReader::~CMatTextReader()
{
    // Only the current reader gives way, so destroying a reader that was never made current leaves
    // the current one alone.
    if (s_current == this)
        s_current = m_pOuter;
}

bool CMatTextReader::Open(const CString& path)
{
    // Only a regular file within the limit: a device or a pipe would never end.
    std::string bytes;
    // The reader's error code is put into errno, so a caller that only sees false can still tell
    // an oversized file from a missing one.
    if (const int err = AfxReadRegularFile(MapWindowsPath(path).ToUtf8(), bytes, MaxFileBytes); err != 0) {
        errno = err;
        return false;
    }
    m_nBytes = bytes.size();
    // Only UTF-16 in either byte order counts as Unicode. A UTF-8 file is decoded the same way but
    // leaves m_bUnicode false.
    zanStrUtil::Encoding enc = zanStrUtil::DetectEncoding(bytes, 0);
    m_bUnicode = enc == zanStrUtil::Encoding::Utf16LE || enc == zanStrUtil::Encoding::Utf16BE;
    m_buffer = zanStrUtil::DecodeText(bytes, enc).str();
    m_strName = PathFileNameOf(path);
    Start();
    return true;
}

void CMatTextReader::OpenText(const CString& text, const CString& name)
{
    m_buffer = text.str();
    m_strName = name;
    m_bUnicode = false;
    Start();
}

void CMatTextReader::Start()
{
    // A NUL would stop every scan of its line without moving on: it reads as a blank, and is named once.
    size_t nul = m_buffer.find(u'\0');
    if (nul != std::u16string::npos) {
        const int line = 1 + static_cast<int>(std::count(m_buffer.begin(), m_buffer.begin() + nul, u'\n'));
        for (; nul != std::u16string::npos; nul = m_buffer.find(u'\0', nul + 1))
            m_buffer[nul] = u' ';
        CString msg;
        msg.Format(MatTr(u"Datei: %s, Zeile:%d: Die Datei enthält NUL-Zeichen; sie werden als Leerzeichen gelesen."),
                   m_strName, line);
        Message(msg);
    }
    // Every scan loop stops at this mark, so none of them needs a length check.
    m_buffer.push_back(EndMark);
    m_nLine = 0;
    m_cSeparator = u':';
    m_scan = 0;
    m_pending.clear();
    m_bInPending = false;
    m_p = m_buffer.c_str();
    NextLine();
}

void CMatTextReader::NextLine()
{
    if (m_bInPending) {
        // m_p is null only just after ReadBlock. Otherwise the front pending line was the current
        // one and is dropped here.
        if (m_p)
            m_pending.pop_front();
        if (!m_pending.empty()) {
            ++m_nLine;
            m_lineStart = m_p = m_pending.front().c_str();
            return;
        }
        // The pending lines are used up: the line with the closing brace is next, read from the file again.
        m_bInPending = false;
    }
    // ReadBlock left m_p null with lines waiting, so reading switches to the pending lines.
    if (!m_p && !m_pending.empty()) {
        m_bInPending = true;
        m_lineStart = m_p = m_pending.front().c_str();
        ++m_nLine;
        return;
    }
    const char16_t* buf = m_buffer.c_str();
    m_lineStart = buf + m_scan;
    size_t i = m_scan;
    while (buf[i] != EndMark && buf[i] != 0 && !IsLineEnd(buf[i]))
        ++i;
    if (IsLineEnd(buf[i])) {
        char16_t c = buf[i], next = buf[i + 1];
        // CRLF and LFCR count as one line end, while "\r\r" counts as two lines.
        i += (IsLineEnd(next) && next != c) ? 2 : 1;
        ++m_nLine;
    } else if (m_nLine == 0 || i > m_scan) {
        ++m_nLine; // a last line without its end is still a line
    }
    m_scan = i;
    m_p = m_lineStart;
}

void CMatTextReader::SkipBlanks()
{
    while (m_p && (*m_p == u' ' || *m_p == u'\t'))
        ++m_p;
}

bool CMatTextReader::Accept(char16_t c)
{
    SkipBlanks();
    // The end mark is never accepted, so a caller cannot step past the end of the text.
    if (!m_p || *m_p != c || c == EndMark)
        return false;
    ++m_p;
    return true;
}

bool CMatTextReader::Accept(std::u16string_view text)
{
    SkipBlanks();
    if (!m_p)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (m_p[i] != text[i]) // the end mark stops the comparison before anything is read past it
            return false;
    m_p += text.size();
    return true;
}

bool CMatTextReader::AtEmptyOrComment() const
{
    const char16_t* p = m_p;
    while (p && (*p == u' ' || *p == u'\t'))
        ++p;
    // A null position counts as empty. The end mark is not a line end, so it does not count as
    // empty.
    return !p || IsLineEnd(*p) || *p == u';';
}

CString CMatTextReader::RestOfLine() const
{
    CString out;
    for (const char16_t* p = m_p; p && *p != EndMark && *p != 0 && !IsLineEnd(*p); ++p)
        out.AppendChar(*p);
    return out;
}

void CMatTextReader::Message(const CString& text)
{
    m_messages.push_back(text);
}

bool CMatTextReader::ReportMessages(const CString& title)
{
    if (m_messages.empty())
        return false;
    constexpr size_t kShown = 20;
    CString text = title;
    // At most 20 messages are shown. With 25 messages, the text holds 20 of them and a line naming
    // the 5 others.
    for (size_t i = 0; i < m_messages.size() && i < kShown; ++i)
        text += CString(u"\n") + m_messages[i];
    if (m_messages.size() > kShown)
        text.AppendFormat(MatTr(u"\n... und %d weitere Meldungen."), static_cast<int>(m_messages.size() - kShown));
    MatMessage(text);
    m_messages.clear();
    return true;
}

void CMatTextReader::LoadWord(CString& word)
{
    SkipBlanks();
    word.Empty();
    if (!m_p)
        return;
    // A quoted word runs up to the closing quote, a control character or the end mark, and the
    // character that stopped it is stepped over unless it is the end mark.
    if (*m_p == u'"') {
        ++m_p;
        while (*m_p >= 32 && *m_p != u'"' && *m_p != EndMark)
            word.AppendChar(*m_p++);
        if (*m_p != EndMark)
            ++m_p;
        return;
    }
    while (*m_p > 32 && *m_p != EndMark) {
        char16_t c = *m_p;
        // An unquoted word stops before "(", ";" or any character followed by "*", so "(*" always
        // starts a string. An "=" is kept and ends the word: "name=value" yields "name=".
        if (c == u'(' || c == u';' || m_p[1] == u'*')
            break;
        word.AppendChar(c);
        ++m_p;
        if (c == u'=')
            break;
    }
}

void CMatTextReader::LoadString(CString& text, bool multiLine)
{
    text.Empty();
    SkipBlanks();
    if (!m_p || IsLineEnd(*m_p) || *m_p == u';')
        return;
    // Compared where the text stands, never measured to its end: a script is read in time linear in its size.
    if (!Accept(u"_PTR"))
        Accept(u"_TR");
    CString error;
    // The error text is formatted once with the line where the string began. A later failure on a
    // continuation line formats it again with the new number.
    error.Format(MatTr(u"Datei: %s, Zeile:%d LoadString() Fehler."), m_strName, m_nLine);
    if (m_p[0] != u'(' || m_p[1] != u'*') {
        Message(error);
        return;
    }
    m_p += 2;
    for (;;) {
        char16_t c = *m_p;
        if (c == u'*' && m_p[1] == u')') {
            m_p += 2;
            return;
        }
        // A nested "(*" is reported and ends the string, with the text read so far kept.
        if (c == u'(' && m_p[1] == u'*') {
            Message(error);
            return;
        }
        // "-)" continues the string on the next line, adding a CRLF. Text resumes two characters
        // past the scan's stop, the "(-" of a line such as "  (-more"; a line without such a mark
        // is reported.
        if (c == u'-' && m_p[1] == u')') {
            text += u"\r\n";
            NextLine();
            const char16_t* p = m_p;
            while (*p != EndMark && *p != 0 && !IsLineEnd(*p) && *p != u'(' && p[1] != u'-')
                ++p;
            if (*p == EndMark || *p == 0 || IsLineEnd(*p)) {
                error.Format(MatTr(u"Datei: %s, Zeile:%d LoadString() Fehler."), m_strName, m_nLine);
                Message(error);
                return;
            }
            m_p = p + 2;
            continue;
        }
        if (IsLineEnd(c) || c == EndMark || c == 0) {
            // A single-line string reaching its line end is reported, and the reader moves to the
            // next line so that the rest is not read again as tokens.
            if (!multiLine || c == EndMark || c == 0) {
                CString msg;
                msg.Format(MatTr(u"Datei: %s, Zeile:%d LoadString() Fehler. Die Terminierung \"*)\" ist nicht "
                                 u"vorhanden."),
                           m_strName, m_nLine);
                Message(msg);
                if (c != EndMark && c != 0)
                    NextLine();
                return;
            }
            text += u"\r\n";
            NextLine();
            continue;
        }
        text.AppendChar(c);
        ++m_p;
    }
}

void CMatTextReader::LoadNumString(CString& text)
{
    text.Empty();
    SkipBlanks();
    if (!m_p || *m_p != u'(') {
        CString msg;
        msg.Format(MatTr(u"Zeile:%d LoadNumString() Fehler."), m_nLine);
        Message(msg);
        return;
    }
    ++m_p;
    // Nested parentheses are kept in the text: "(2*(3+1))" yields "2*(3+1)". A control character
    // at the outer level ends the text unclosed.
    int level = 0;
    while (*m_p != EndMark) {
        char16_t c = *m_p;
        if (c < 32) {
            if (level == 0)
                return;
            --level;
        } else if (c == u'(') {
            ++level;
        } else if (c == u')') {
            if (level == 0) {
                ++m_p;
                return;
            }
            --level;
        }
        text.AppendChar(c);
        ++m_p;
    }
}

int CMatTextReader::LoadBinary()
{
    if (m_p && *m_p == u'%')
        ++m_p;
    uint32_t v = 0;
    // Underscores only separate groups: "%1010_0001" yields 161. Bits beyond 32 are shifted out.
    while (m_p && (*m_p == u'0' || *m_p == u'1' || *m_p == u'_')) {
        if (*m_p != u'_')
            v = (v << 1) | (*m_p == u'1' ? 1u : 0u);
        ++m_p;
    }
    return static_cast<int>(v);
}

int CMatTextReader::LoadInt()
{
    SkipBlanks();
    if (!m_p || IsLineEnd(*m_p) || *m_p == u';' || *m_p == EndMark)
        return 0;
    if (*m_p == u'\'') {
        // A character constant; one left open ends at the line end.
        ++m_p;
        uint32_t v = 0;
        while (*m_p != u'\'' && !IsLineEnd(*m_p) && *m_p != EndMark && *m_p != 0)
            v = v * 256 + *m_p++;
        if (*m_p == u'\'')
            ++m_p;
        return static_cast<int>(v);
    }
    if (*m_p == u'%')
        return LoadBinary();
    if (*m_p == u'(') {
        CString expr;
        LoadNumString(expr);
        CNumString num;
        num.SetCurZeile(m_nLine);
        // The expression is evaluated by CNumString, which is given the line number so its error
        // message names the line.
        num = expr;
        int v = num.Int();
        if (!num.Error().IsEmpty())
            Message(num.Error());
        return v;
    }
    uint32_t v = 0;
    if (m_p[0] == u'0' && (m_p[1] == u'x' || m_p[1] == u'X')) {
        m_p += 2;
        for (size_t n = 0; n < kMaxNumber; ++n, ++m_p) {
            char16_t c = *m_p;
            int d = c >= u'0' && c <= u'9'     ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : -1;
            if (d < 0)
                break;
            // Hex digits wrap modulo 2^32, so "0xFFFFFFFF" returns -1 as an int.
            v = v * 16 + static_cast<uint32_t>(d);
        }
    } else {
        bool negative = *m_p == u'-';
        if (negative)
            ++m_p;
        size_t digits = 0;
        for (; digits < kMaxNumber && *m_p >= u'0' && *m_p <= u'9'; ++digits)
            v = v * 10 + static_cast<uint32_t>(*m_p++ - u'0');
        // A lone "-" or a non-digit is reported and yields 0, leaving the position where it
        // stopped.
        if (digits == 0) {
            CString msg;
            msg.Format(MatTr(u"Fehler beim interpretieren von Integerwert.\nZeile: %d\nFile: %s"), m_nLine, m_strName);
            Message(msg);
            return 0;
        }
        if (*m_p == u',')
            ++m_p;
        // Negation is done in unsigned arithmetic: "-5" yields 0u - 5, which reads back as -5.
        if (negative)
            v = 0u - v;
    }
    SkipBlanks();
    // A trailing comma is consumed, so successive calls read a list such as "1, 2, 3".
    if (*m_p == u',') {
        ++m_p;
        SkipBlanks();
    }
    return static_cast<int>(v);
}

double CMatTextReader::LoadFloat()
{
    SkipBlanks();
    if (!m_p)
        return 0;
    if (*m_p == u'(') {
        CString expr;
        LoadNumString(expr);
        CNumString num;
        num.SetCurZeile(m_nLine);
        num = expr;
        double v = num.Float();
        if (!num.Error().IsEmpty())
            Message(num.Error());
        return v;
    }
    std::string text;
    if (*m_p == u'-')
        text.push_back(static_cast<char>(*m_p++));
    while (text.size() < kMaxNumber && ((*m_p >= u'0' && *m_p <= u'9') || *m_p == u'.' || *m_p == u',')) {
        // A comma is taken as a decimal point: "3,25" reads as 3.25. There is no exponent form.
        text.push_back(*m_p == u',' ? '.' : static_cast<char>(*m_p));
        ++m_p;
    }
    // Read in the C locale's way whatever the process locale says.
    double v = 0, scale = 0;
    bool negative = !text.empty() && text[0] == '-';
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            // A second point ends the number: "1.2.3" yields 1.2, though all of it was taken from
            // the line.
            if (scale != 0)
                break;
            scale = 0.1;
        } else if (scale == 0) {
            v = v * 10 + (text[i] - '0');
        } else {
            v += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    return negative ? -v : v;
}

int CMatTextReader::LoadType()
{
    // Only spaces are skipped here, not tabs.
    while (m_p && *m_p == u' ')
        ++m_p;
    if (!m_p)
        return 0;
    int v = 0;
    if (*m_p >= u'0' && *m_p <= u'9') {
        for (size_t n = 0; n < kMaxNumber && *m_p >= u'0' && *m_p <= u'9'; ++n)
            v = v * 10 + (*m_p++ - u'0');
    } else if ((*m_p >= u'a' && *m_p <= u'z') || (*m_p >= u'A' && *m_p <= u'Z')) {
        // Setting 0x20 lowers an ASCII letter, so "C" and "c" both give 1. Only this first letter
        // is consumed, so the rest of a word such as "int" stays at the position.
        switch (*m_p | 0x20) {
        case u'c':
            v = 1;
            break;
        case u'i':
            v = 2;
            break;
        case u'f':
            v = 3;
            break;
        case u's':
            v = 4;
            break;
        case u'b':
            v = 5;
            break;
        case u'v':
            v = 6;
            break;
        case u'u':
            v = 10;
            break;
        default:
            v = 0;
            break;
        }
        ++m_p;
    }
    SkipBlanks();
    if (*m_p == u',')
        ++m_p;
    return v;
}

int CMatTextReader::ReadBlock()
{
    SkipBlanks();
    m_pending.clear();
    const int firstLine = m_nLine; // the first pending line is the rest of the current one
    const char16_t* buf = m_buffer.c_str();
    // The rest of the current line comes first, then the physical lines from the scan position.
    const char16_t* p = m_p ? m_p : buf + m_scan;
    bool first = true;
    for (;;) {
        const char16_t* start = first ? p : buf + m_scan;
        const char16_t* end = start;
        // A line ends at any control character but a tab, which covers CR, LF, NUL and the end
        // mark.
        while (*end >= 32 || *end == u'\t')
            ++end;
        std::u16string_view line(start, static_cast<size_t>(end - start));
        // The line holding "}" is not taken. Its start becomes the scan position, so it is read
        // again once the pending lines are used up.
        if (line.find(u'}') != std::u16string_view::npos || (*end == EndMark && line.empty())) {
            // The closing line becomes current again once the pending lines are used up.
            m_scan = static_cast<size_t>(start - buf);
            break;
        }
        std::u16string pendingLine(line);
        pendingLine += u'\n';
        // Each pending line ends in LF and the end mark, so the usual scans stop at its end just
        // as they would in the buffer.
        pendingLine += EndMark;
        m_pending.push_back(std::move(pendingLine));
        if (*end == EndMark || *end == 0) {
            m_scan = static_cast<size_t>(end - buf);
            break;
        }
        // Only CRLF is skipped as a pair here, whereas NextLine also pairs LFCR.
        if (*end == u'\r' && end[1] == u'\n')
            end += 2;
        else
            ++end;
        m_scan = static_cast<size_t>(end - buf);
        first = false;
    }
    int count = static_cast<int>(m_pending.size());
    // Each pending line counts when it becomes current, the first of them as the line it was read from.
    m_nLine = firstLine - 1;
    m_p = nullptr;
    NextLine();
    return count;
}

bool CMatTextReader::LoadLineRest(CString& text)
{
    text.Empty();
    while (m_p && !IsLineEnd(*m_p) && *m_p != EndMark && *m_p != 0 && static_cast<size_t>(text.GetLength()) < kMaxField)
        text.AppendChar(*m_p++);
    // A separator counts only when the length cap stopped the text right before it; a full line
    // reaches its end first.
    if (m_p && *m_p == m_cSeparator)
        ++m_p;
    return true;
}

bool CMatTextReader::LoadField(CString& text)
{
    text.Empty();
    while (m_p && *m_p != m_cSeparator && !IsLineEnd(*m_p) && *m_p != EndMark && *m_p != 0 &&
           static_cast<size_t>(text.GetLength()) < kMaxField)
        text.AppendChar(*m_p++);
    // The separator (":" unless changed) is consumed: "12:abc" yields "12" and leaves the position
    // at "abc".
    if (m_p && *m_p == m_cSeparator)
        ++m_p;
    return true;
}

bool CMatTextReader::LoadFieldInt(int& value)
{
    CString text;
    LoadField(text);
    std::string narrow;
    for (int i = 0; i < text.GetLength(); ++i)
        narrow.push_back(static_cast<char>(text[i] & 0xFF));
    value = std::atoi(narrow.c_str());
    return true;
}

bool CMatTextReader::LoadFieldFloat(double& value)
{
    CString text;
    LoadField(text);
    // A second reader parses the field, so LoadFloat's comma and expression handling apply. That
    // reader is never made current.
    CMatTextReader sub;
    sub.OpenText(text, m_strName);
    value = sub.LoadFloat();
    return true;
}
