// Reading a delivery file line by line: pieces of bytes, decoded where a character ends, cut where a line ends.
#include "material/store/MatLineStream.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "material/store/MatImportFile.h"
#include "material/store/MatLibrary.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace {

constexpr size_t kPiece = 65536;

bool IsControl(char16_t c)
{
    return (c < 32 && c != u'\t') || c == 0x7F;
}

int64_t TimeOf(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

CMatLineStream::~CMatLineStream()
{
    Close();
}

void CMatLineStream::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_raw.clear();
    m_raw.shrink_to_fit();
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_lines.clear();
    m_spare.clear();
}

void CMatLineStream::Fail(int err)
{
    m_bFailed = true;
    m_strProblem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), m_strPath,
                                      CString::FromUtf8(std::strerror(err)));
}

bool CMatLineStream::Open(const CString& path, UINT codePage, CString& problem)
{
    Close();
    m_strPath = path;
    m_bFailed = false;
    m_nLimit = MatImportLimit();
    if (!MatCheckImportFile(path, m_nLimit, problem))
        return false;
    const std::string file = MapWindowsPath(path).ToUtf8();
    struct stat st {};
    m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        problem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                                     CString::FromUtf8(std::strerror(errno)));
        Close();
        return false;
    }
    m_nFileSize = uint64_t(st.st_size);
    m_nFileTime = TimeOf(st);
    if (!DetectEncoding(codePage) || !Rewind(problem)) {
        if (m_bFailed)
            problem = m_strProblem;
        Close();
        return false;
    }
    return true;
}

bool CMatLineStream::ReadBytes(std::string& into, size_t want)
{
    // A file that grows while it is read still stops at the limit.
    const size_t had = into.size();
    into.resize(had + want);
    ssize_t n;
    do {
        n = ::pread(m_fd, into.data() + had, want, static_cast<off_t>(m_nOffset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        into.resize(had);
        Fail(errno);
        return false;
    }
    into.resize(had + size_t(n));
    m_nOffset += uint64_t(n);
    if (m_nOffset > m_nLimit) {
        m_bFailed = true;
        m_strProblem = MatImportTooLarge(m_strPath, m_nLimit);
        return false;
    }
    if (n == 0)
        m_bEof = true;
    return true;
}

bool CMatLineStream::DetectEncoding(UINT codePage)
{
    using zanStrUtil::Encoding;
    m_nOffset = 0;
    m_bEof = false;
    std::string head;
    while (head.size() < 3 && !m_bEof)
        if (!ReadBytes(head, 3 - head.size()))
            return false;
    // A byte-order mark or the DOS code page when asked for; else whether the whole file is valid UTF-8 with
    // characters beyond ASCII, read in pieces cut after an ASCII byte, which never lies inside a character.
    m_encoding = zanStrUtil::DetectEncoding(head, codePage);
    if (m_bEof)
        return true; // the head is the whole file
    const bool utf8Mark = head.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (m_encoding != Encoding::Cp1252 && (m_encoding != Encoding::Utf8 || utf8Mark))
        return true;
    m_encoding = Encoding::Cp1252;
    bool nonAscii = false;
    std::string piece = head;
    for (;;) {
        if (!m_bEof && !ReadBytes(piece, kPiece))
            return false;
        size_t cut = piece.size();
        if (!m_bEof) {
            while (cut > 0 && static_cast<unsigned char>(piece[cut - 1]) >= 0x80)
                --cut;
        }
        bool pieceNonAscii = false;
        if (!zanStrUtil::IsValidUtf8(std::string_view(piece).substr(0, cut), &pieceNonAscii))
            return true;
        nonAscii = nonAscii || pieceNonAscii;
        piece.erase(0, cut);
        if (m_bEof)
            break;
    }
    if (nonAscii)
        m_encoding = Encoding::Utf8;
    return true;
}

bool CMatLineStream::Rewind(CString& problem)
{
    using zanStrUtil::Encoding;
    if (m_fd < 0)
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Fail(errno);
        problem = m_strProblem;
        return false;
    }
    if (uint64_t(st.st_size) != m_nFileSize || TimeOf(st) != m_nFileTime) {
        problem = CString::Formatted(MatTr(u"Die Datei %s wurde während des Einlesens verändert und wird nicht "
                                           u"eingelesen."),
                                     m_strPath);
        return false;
    }
    // The byte-order mark is no text.
    m_nOffset = 0;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE)
        m_nOffset = m_nFileSize >= 2 ? 2 : m_nFileSize;
    else if (m_encoding == Encoding::Utf8) {
        char bom[3] = {0, 0, 0};
        if (m_nFileSize >= 3 && ::pread(m_fd, bom, 3, 0) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0)
            m_nOffset = 3;
    }
    m_bEof = false;
    m_bFailed = false;
    m_raw.clear();
    m_pending.clear();
    m_nPendingPos = 0;
    while (!m_lines.empty()) {
        m_spare.push_back(std::move(m_lines.front().text));
        m_lines.pop_front();
    }
    m_nFirstLine = 0;
    m_nLinesRead = 0;
    m_bReplacing = true;
    m_nControlChars = 0;
    m_nFirstControlLine = 0;
    return true;
}

void CMatLineStream::Decode(std::string_view bytes)
{
    using zanStrUtil::Encoding;
    switch (m_encoding) {
    case Encoding::Utf8:
        m_pending += AfxUtf8ToUtf16(bytes);
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = m_encoding == Encoding::Utf16LE;
        const size_t had = m_pending.size();
        m_pending.resize(had + bytes.size() / 2);
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
            m_pending[had + i] = static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
        }
        break;
    }
    case Encoding::Cp850:
    case Encoding::Cp1252:
    default: {
        const size_t had = m_pending.size();
        m_pending.resize(had + bytes.size());
        AfxDecodeSingleByte(SingleByteCodePageTable(m_encoding == Encoding::Cp850 ? 850 : 1252), bytes.data(),
                            bytes.size(), m_pending.data() + had);
        break;
    }
    }
}

bool CMatLineStream::Fill()
{
    using zanStrUtil::Encoding;
    if (m_bFailed || (m_bEof && m_raw.empty()))
        return false;
    if (!m_bEof && !ReadBytes(m_raw, kPiece))
        return false;
    // Only whole characters are decoded; the rest waits for the next piece.
    size_t cut = m_raw.size();
    if (!m_bEof) {
        if (m_encoding == Encoding::Utf8) {
            while (cut > 0 && static_cast<unsigned char>(m_raw[cut - 1]) >= 0x80)
                --cut;
        } else if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
            cut &= ~size_t(1);
        }
    }
    if (m_nPendingPos > 0 && m_nPendingPos * 2 >= m_pending.size()) {
        m_pending.erase(0, m_nPendingPos);
        m_nPendingPos = 0;
    }
    Decode(std::string_view(m_raw).substr(0, cut));
    m_raw.erase(0, m_bEof ? m_raw.size() : cut);
    return true;
}

bool CMatLineStream::NextLine(StoredLine& out)
{
    // As zanStrUtil::NextLine cuts the whole text: CR LF, LF CR, a lone CR or LF end a line; a line end is only
    // taken as one character when the character after it is known.
    size_t scan = m_nPendingPos;
    for (;;) {
        const size_t n = m_pending.size();
        size_t i = scan;
        while (i < n && m_pending[i] != u'\r' && m_pending[i] != u'\n')
            ++i;
        if (i < n && (i + 1 < n || (m_bEof && m_raw.empty()))) {
            const char16_t c = m_pending[i];
            const char16_t next = i + 1 < n ? m_pending[i + 1] : 0;
            out.text.assign(m_pending, m_nPendingPos, i - m_nPendingPos);
            out.ended = true;
            m_nPendingPos = i + ((next != c && (next == u'\r' || next == u'\n')) ? 2 : 1);
            break;
        }
        if (i >= n && m_bEof && m_raw.empty()) {
            if (m_nPendingPos >= n)
                return false;
            out.text.assign(m_pending, m_nPendingPos, n - m_nPendingPos);
            out.ended = false;
            m_nPendingPos = n;
            break;
        }
        const size_t offset = i - m_nPendingPos;
        if (!Fill())
            return false;
        scan = m_nPendingPos + offset;
    }
    ++m_nLinesRead;
    if (m_bReplaceControls && m_bReplacing) {
        if (!out.text.empty() && (out.text[0] == 0 || out.text[0] == 26)) {
            m_bReplacing = false;
        } else {
            for (char16_t& c : out.text) {
                if (!IsControl(c))
                    continue;
                c = u' ';
                if (m_nControlChars++ == 0)
                    m_nFirstControlLine = static_cast<int>(m_nLinesRead);
            }
        }
    }
    return true;
}

bool CMatLineStream::Line(size_t index, std::u16string_view& line, bool* ended)
{
    if (index < m_nFirstLine || m_fd < 0)
        return false;
    while (index >= m_nFirstLine + m_lines.size()) {
        StoredLine l;
        if (!m_spare.empty()) {
            l.text = std::move(m_spare.back());
            m_spare.pop_back();
        }
        if (!NextLine(l)) {
            m_spare.push_back(std::move(l.text));
            return false;
        }
        m_lines.push_back(std::move(l));
    }
    const StoredLine& l = m_lines[index - m_nFirstLine];
    line = l.text;
    if (ended)
        *ended = l.ended;
    return true;
}

void CMatLineStream::Release(size_t index)
{
    while (m_nFirstLine < index && !m_lines.empty()) {
        m_spare.push_back(std::move(m_lines.front().text));
        m_lines.pop_front();
        ++m_nFirstLine;
    }
}

namespace {

// ä ö ü Ä Ö Ü ß Ø in the DOS code page (850) and in Windows (1252).
bool IsDosUmlaut(unsigned char c)
{
    return c == 0x84 || c == 0x94 || c == 0x81 || c == 0x8E || c == 0x99 || c == 0x9A || c == 0xE1 || c == 0x9D;
}

bool IsWindowsUmlaut(unsigned char c)
{
    return c == 0xE4 || c == 0xF6 || c == 0xFC || c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || c == 0xD8;
}

// The word around position at of the bytes: letters, digits, "_" and bytes beyond ASCII.
std::string WordAt(const std::string& bytes, size_t at)
{
    auto inWord = [](unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c) != 0; };
    size_t begin = at;
    while (begin > 0 && inWord(static_cast<unsigned char>(bytes[begin - 1])) && at - begin < 40)
        --begin;
    size_t end = at;
    while (end < bytes.size() && inWord(static_cast<unsigned char>(bytes[end])) && end - at < 40)
        ++end;
    return bytes.substr(begin, end - begin);
}

} // namespace

UINT MatFileCodePage(const CString& path, CString& example)
{
    example.Empty();
    CString problem;
    const uint64_t limit = MatImportLimit();
    if (!MatCheckImportFile(path, limit, problem))
        return 0;
    std::ifstream in(MapWindowsPath(path).ToUtf8(), std::ios::binary);
    if (!in)
        return 0;
    size_t dos = 0;
    size_t windows = 0;
    std::string dosWord;
    std::string windowsWord;
    bool utf8 = true;
    bool nonAscii = false;
    std::string piece;
    std::string carry; // an unfinished UTF-8 character at the end of the last piece
    uint64_t read = 0;
    while (in && read <= limit) {
        piece.resize(kPiece);
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.resize(static_cast<size_t>(in.gcount()));
        if (piece.empty())
            break;
        read += piece.size();
        for (size_t i = 0; i < piece.size(); ++i) {
            const auto c = static_cast<unsigned char>(piece[i]);
            if (c < 0x80)
                continue;
            if (IsDosUmlaut(c) && dos++ == 0)
                dosWord = WordAt(piece, i);
            if (IsWindowsUmlaut(c) && windows++ == 0)
                windowsWord = WordAt(piece, i);
        }
        if (utf8) {
            std::string text = carry + piece;
            size_t cut = text.size();
            if (in)
                while (cut > 0 && static_cast<unsigned char>(text[cut - 1]) >= 0x80)
                    --cut;
            bool pieceNonAscii = false;
            utf8 = zanStrUtil::IsValidUtf8(std::string_view(text).substr(0, cut), &pieceNonAscii);
            nonAscii = nonAscii || pieceNonAscii;
            carry = text.substr(cut);
        }
    }
    if (utf8 && nonAscii)
        return 0;
    if (dos > 0 && windows == 0) {
        example = CodePageToString(850, dosWord);
        return 850;
    }
    if (windows > 0 && dos == 0) {
        example = CodePageToString(1252, windowsWord);
        return 1252;
    }
    return 0;
}

