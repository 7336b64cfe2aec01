// Reading a delivery file line by line: pieces of bytes, decoded where a character ends, cut where a line ends.
#include "material/store/MatLineStream.h"

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileSafe.h"
#include "material/store/MatImportFile.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatScan.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace {

constexpr size_t kPiece = 65536;

bool IsControl(char16_t c)
{
    return (c < 32 && c != u'\t') || c == 0x7F;
}

// The first CR or LF from i on, or n. Four characters are tested at a time for one below 14.
size_t LineEnd(const char16_t* text, size_t i, size_t n)
{
#if defined(__SSE2__)
    // Eight at a time.
    const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask)) / 2;
    }
#endif
    constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        if (((w - kOnes * 14) & ~w & kHigh) != 0)
            break;
    }
    for (; i < n; ++i)
        if (text[i] <= u'\r' && (text[i] == u'\r' || text[i] == u'\n'))
            return i;
    return n;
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
    m_lines.clear();
    m_blocks.clear();
    m_spareBlocks.clear();
    m_nFirstBlock = 0;
    m_nPendingPos = 0;
    m_bOverlong = false;
}

void CMatLineStream::Fail(int err)
{
    m_bFailed = true;
    m_strProblem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), m_strPath,
                                      AfxFileErrorText(err, AfxFileAccess::Read));
}

bool CMatLineStream::Open(const CString& path, UINT codePage, CString& problem)
{
    return Open(path, problem) && UseCodePage(codePage, problem);
}

bool CMatLineStream::Open(const CString& path, CString& problem)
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
                                     AfxFileErrorText(errno, AfxFileAccess::Read));
        Close();
        return false;
    }
    m_nFileSize = uint64_t(st.st_size);
    m_nFileTime = TimeOf(st);
    if (!SurveyBytes()) {
        problem = m_strProblem;
        Close();
        return false;
    }
    return true;
}

bool CMatLineStream::UseCodePage(UINT codePage, CString& problem)
{
    using zanStrUtil::Encoding;
    // As zanStrUtil::DetectEncoding decides it for the whole file: a byte-order mark, the DOS code page when asked
    // for, else UTF-8 when the whole file is valid UTF-8 with characters beyond ASCII.
    if (m_head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_encoding = Encoding::Utf8;
    else if (m_head.compare(0, 2, "\xFF\xFE") == 0)
        m_encoding = Encoding::Utf16LE;
    else if (m_head.compare(0, 2, "\xFE\xFF") == 0)
        m_encoding = Encoding::Utf16BE;
    else if (codePage == ZAN_CP_DOS || codePage == 850 || codePage == CP_OEMCP)
        m_encoding = Encoding::Cp850;
    else
        m_encoding = m_survey.utf8 ? Encoding::Utf8 : Encoding::Cp1252;
    if (!Rewind(problem)) {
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
std::string WordAt(std::string_view bytes, size_t at)
{
    auto inWord = [](unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c) != 0; };
    size_t begin = at;
    while (begin > 0 && inWord(static_cast<unsigned char>(bytes[begin - 1])) && at - begin < 40)
        --begin;
    size_t end = at;
    while (end < bytes.size() && inWord(static_cast<unsigned char>(bytes[end])) && end - at < 40)
        ++end;
    return std::string(bytes.substr(begin, end - begin));
}

// UTF-8 checked a byte at a time across the pieces of a file, as zanStrUtil::IsValidUtf8 checks it whole.
struct Utf8Check
{
    bool valid = true;
    bool nonAscii = false;
    int need = 0; // continuation bytes still to come
    int length = 0;
    uint32_t code = 0;

    void Byte(unsigned char c)
    {
        if (need > 0) {
            if ((c & 0xC0) != 0x80) {
                Invalid();
                return;
            }
            code = (code << 6) | (c & 0x3F);
            if (--need == 0 && ((length == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                                (length == 3 && (code < 0x10000 || code > 0x10FFFF))))
                Invalid();
            return;
        }
        if (c < 0x80)
            return;
        nonAscii = true;
        if (c >= 0xC2 && c <= 0xDF) {
            need = length = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = length = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = length = 3;
            code = c & 0x07;
        } else {
            Invalid();
        }
    }
    void Invalid()
    {
        valid = false;
        need = 0;
    }
};

// Where the field n places on from the one at start begins (after the n-th ";" from start), or npos. The line's
// bytes are looked at sixteen at a time.
size_t SurveySkipFields(std::string_view line, size_t start, int n)
{
    const char* p = line.data();
    size_t i = start;
#if defined(__SSE2__)
    const __m128i semi = _mm_set1_epi8(';');
    for (; n > 0 && i + 16 <= line.size(); i += 16) {
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), semi)));
        for (; mask; mask &= mask - 1)
            if (--n == 0)
                return i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
    }
#endif
    for (; n > 0 && i < line.size(); ++i)
        if (p[i] == ';' && --n == 0)
            return i + 1;
    return n == 0 ? i : std::string_view::npos;
}

// The n-th field (from 0) of a record line, blanks around it removed.
std::string_view FieldOf(std::string_view line, int n)
{
    const size_t start = SurveySkipFields(line, 0, n);
    if (start == std::string_view::npos)
        return {};
    const size_t next = SurveySkipFields(line, start, 1);
    std::string_view f = line.substr(start, next == std::string_view::npos ? std::string_view::npos : next - 1 - start);
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t'))
        f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t'))
        f.remove_suffix(1);
    return f;
}

// Counts the records of a DATANORM delivery from its lines as bytes.
struct RecordSurvey
{
    int version = 0;
    bool first = true;
    char lastType = 0;
    std::string lastKey;
    CMatLineStream::Survey* out = nullptr;

    void Line(std::string_view line)
    {
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            // Empty lines in front of the header are passed over, as the reader does.
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                return;
            first = false;
            if (line.size() > 124 && line[123] == '0' && line[124] == '4')
                version = 4;
            else if (line.substr(1, 4) == ";050")
                version = 5;
            return;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            return;
        const char type = line[0];
        if (type == 'A') {
            const std::string_view mode = line.substr(1, 1) == ";" ? FieldOf(line, 1) : std::string_view("?");
            if (mode.empty() || mode[0] == 'N') {
                ++out->articles;
                if (!FieldOf(line, version == 4 ? 12 : 23).empty())
                    ++out->longKeys;
            }
        } else if (type == 'T' || type == 'E') {
            const std::string_view count = FieldOf(line, 1);
            if (type == 'E' && version == 5 && !count.empty() &&
                count.find_first_not_of("0123456789") == std::string_view::npos)
                return; // the closing record
            const std::string_view key = FieldOf(line, 2);
            if (type != lastType || key != lastKey)
                ++out->textKeys[type == 'E' && version == 4 ? 1 : 0];
            lastKey.assign(key);
        }
        lastType = type;
    }
};

} // namespace

bool CMatLineStream::SurveyBytes()
{
    // One read over the bytes: the umlauts of both code pages, UTF-8, and the line starts of the records.
    m_survey = Survey{};
    m_head.clear();
    m_nOffset = 0;
    m_bEof = false;
    size_t dos = 0, windows = 0;
    std::string dosWord, windowsWord;
    Utf8Check utf8;
    RecordSurvey records;
    records.out = &m_survey;
    constexpr size_t kLineKept = 4096; // of a line, enough for the fields counted
    std::string line;
    std::string piece;
    for (;;) {
        piece.clear();
        if (!ReadBytes(piece, kPiece))
            return false;
        if (piece.empty())
            break;
        if (m_head.size() < 3)
            m_head += piece.substr(0, 3 - m_head.size());
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const size_t n = piece.size();
        for (size_t i = 0; i < n; ++i) {
            if (utf8.need == 0) {
                // Plain ASCII eight bytes at a time.
                uint64_t w;
                while (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0))
                    i += 8;
                while (i < n && p[i] < 0x80)
                    ++i;
                if (i >= n)
                    break;
            }
            const unsigned char c = p[i];
            if (c >= 0x80) {
                if (IsDosUmlaut(c) && dos++ == 0)
                    dosWord = WordAt(piece, i);
                if (IsWindowsUmlaut(c) && windows++ == 0)
                    windowsWord = WordAt(piece, i);
            }
            if (utf8.valid)
                utf8.Byte(c);
        }
        for (size_t pos = 0; pos < n;) {
            const void* lf = std::memchr(p + pos, '\n', n - pos);
            const size_t end = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - p) : n;
            if (lf && line.empty()) {
                // A whole line of this piece is counted where it stands.
                records.Line(std::string_view(piece).substr(pos, std::min(end - pos, kLineKept)));
                pos = end + 1;
                continue;
            }
            if (line.size() < kLineKept)
                line.append(piece, pos, std::min(end - pos, kLineKept - line.size()));
            if (!lf)
                break;
            records.Line(line);
            line.clear();
            pos = end + 1;
        }
    }
    if (!line.empty())
        records.Line(line);
    if (utf8.need > 0)
        utf8.valid = false;
    m_survey.utf8 = utf8.valid && utf8.nonAscii;
    if (!m_survey.utf8 && dos > 0 && windows == 0) {
        m_survey.shown = 850;
        m_survey.example = CodePageToString(850, dosWord);
    } else if (!m_survey.utf8 && windows > 0 && dos == 0) {
        m_survey.shown = 1252;
        m_survey.example = CodePageToString(1252, windowsWord);
    }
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
    else if (m_encoding == Encoding::Utf8 && m_head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_nOffset = 3;
    m_bEof = false;
    m_bFailed = false;
    m_raw.clear();
    m_lines.clear();
    while (!m_blocks.empty()) {
        if (m_spareBlocks.empty())
            m_spareBlocks.push_back(std::move(m_blocks.front()));
        m_blocks.pop_front();
    }
    m_nFirstBlock = 0;
    m_nPendingPos = 0;
    m_bOverlong = false;
    m_nFirstLine = 0;
    m_nLinesRead = 0;
    m_bReplacing = true;
    m_nControlChars = 0;
    m_nFirstControlLine = 0;
    return true;
}

void CMatLineStream::Block::Unmap::operator()(char16_t* p) const
{
    if (p)
        ::munmap(p, bytes);
}

void CMatLineStream::NewBlock(size_t capacity)
{
    Block b;
    for (size_t i = 0; i < m_spareBlocks.size(); ++i) {
        if (m_spareBlocks[i].capacity >= capacity) {
            b = std::move(m_spareBlocks[i]);
            m_spareBlocks.erase(m_spareBlocks.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!b.text) {
        const size_t bytes = capacity * sizeof(char16_t);
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        b.text = std::unique_ptr<char16_t[], Block::Unmap>(static_cast<char16_t*>(p), Block::Unmap{bytes});
        b.capacity = capacity;
    }
    b.size = 0;
    m_blocks.push_back(std::move(b));
}

void CMatLineStream::Decode(std::string_view bytes, char16_t* out, size_t& n)
{
    using zanStrUtil::Encoding;
    switch (m_encoding) {
    case Encoding::Utf8:
        // Decoded already (see Fill).
        std::memcpy(out, m_utf16.data(), m_utf16.size() * sizeof(char16_t));
        n = m_utf16.size();
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = m_encoding == Encoding::Utf16LE;
        n = bytes.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
            out[i] = static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
        }
        break;
    }
    case Encoding::Cp850:
    case Encoding::Cp1252:
    default:
        AfxDecodeSingleByte(SingleByteCodePageTable(m_encoding == Encoding::Cp850 ? 850 : 1252), bytes.data(),
                            bytes.size(), out);
        n = bytes.size();
        break;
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
    size_t chars = cut;
    if (m_encoding == Encoding::Utf8) {
        m_utf16 = AfxUtf8ToUtf16(std::string_view(m_raw).substr(0, cut));
        chars = m_utf16.size();
    }
    // When the block has no room for them, the text not cut into lines yet moves to a new block; the lines before
    // it stay where they are.
    if (m_blocks.empty() || Current().size + chars > Current().capacity) {
        const Block* old = m_blocks.empty() ? nullptr : &Current();
        const size_t pending = old ? old->size - m_nPendingPos : 0;
        NewBlock(std::max(kPiece * 2, pending + chars));
        if (pending)
            std::memcpy(Current().text.get(), old->text.get() + m_nPendingPos, pending * sizeof(char16_t));
        Current().size = pending;
        m_nPendingPos = 0;
    }
    size_t n = 0;
    Decode(std::string_view(m_raw).substr(0, cut), Current().text.get() + Current().size, n);
    Current().size += n;
    m_raw.erase(0, m_bEof ? m_raw.size() : cut);
    return true;
}

bool CMatLineStream::NextLine(StoredLine& out)
{
    // As zanStrUtil::NextLine cuts the whole text: CR LF, LF CR, a lone CR or LF end a line; a line end is only
    // taken as one character when the character after it is known.
    size_t scan = m_nPendingPos;
    for (;;) {
        const char16_t* text = m_blocks.empty() ? nullptr : Current().text.get();
        const size_t n = m_blocks.empty() ? 0 : Current().size;
        size_t i = LineEnd(text, scan, n);
        const bool atEnd = m_bEof && m_raw.empty();
        if (i < n && (i + 1 < n || atEnd)) {
            const char16_t c = text[i];
            const char16_t next = i + 1 < n ? text[i + 1] : 0;
            out = {m_nFirstBlock + m_blocks.size() - 1, m_nPendingPos, i - m_nPendingPos, true};
            m_nPendingPos = i + ((next != c && (next == u'\r' || next == u'\n')) ? 2 : 1);
            m_bOverlong = m_bOverlong || out.length > kMaxLineChars;
            break;
        }
        if (i >= n && atEnd) {
            if (m_nPendingPos >= n && !m_bOverlong)
                return false;
            out = {m_nFirstBlock + m_blocks.size() - 1, m_nPendingPos, n - m_nPendingPos, false};
            m_nPendingPos = n;
            m_bOverlong = m_bOverlong || out.length > kMaxLineChars;
            break;
        }
        size_t offset = i - m_nPendingPos;
        if (offset > kMaxLineChars) {
            // No record is that long: the text of the line read so far is let go, so that the line takes no
            // more memory however long it runs; a CR at the end is kept, its LF may still follow.
            char16_t* pending = Current().text.get() + m_nPendingPos;
            std::memmove(pending, text + i, (n - i) * sizeof(char16_t));
            Current().size = m_nPendingPos + (n - i);
            m_bOverlong = true;
            offset = 0;
        }
        if (!Fill())
            return false;
        scan = m_nPendingPos + offset;
    }
    if (m_bOverlong) {
        out.length = 0;
        out.overlong = true;
        m_bOverlong = false;
    }
    ++m_nLinesRead;
    if (m_bReplaceControls && m_bReplacing) {
        char16_t* text = Current().text.get() + out.offset;
        if (out.length > 0 && (text[0] == 0 || text[0] == 26)) {
            m_bReplacing = false;
        } else {
            for (size_t k = 0; k < out.length; ++k) {
#if defined(__SSE2__)
                // Eight characters at a time while none of them is below a blank but a tab, or DEL.
                if (k + 8 <= out.length) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
                    const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(31)), _mm_setzero_si128());
                    const __m128i tab = _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\t'));
                    const __m128i del = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x7F));
                    if (_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(tab, below), del)) == 0) {
                        k += 7;
                        continue;
                    }
                }
#endif
                // Four characters at a time while none of them is below a blank or DEL.
                if (k + 4 <= out.length) {
                    constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
                    uint64_t w;
                    std::memcpy(&w, text + k, 8);
                    if ((((w - kOnes * 32) | ((w ^ (kOnes * 0x7F)) - kOnes)) & ~w & kHigh) == 0) {
                        k += 3;
                        continue;
                    }
                }
                if (!IsControl(text[k]))
                    continue;
                text[k] = u' ';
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
        StoredLine l{};
        if (!NextLine(l))
            return false;
        m_lines.push_back(l);
    }
    const StoredLine& l = m_lines[index - m_nFirstLine];
    line = std::u16string_view(m_blocks[l.block - m_nFirstBlock].text.get() + l.offset, l.length);
    if (ended)
        *ended = l.ended;
    return true;
}

bool CMatLineStream::Overlong(size_t index) const
{
    return index >= m_nFirstLine && index < m_nFirstLine + m_lines.size() && m_lines[index - m_nFirstLine].overlong;
}

size_t CMatLineStream::HeldChars() const
{
    size_t n = 0;
    for (const Block& b : m_blocks)
        n += b.capacity;
    for (const Block& b : m_spareBlocks)
        n += b.capacity;
    return n + m_utf16.capacity() + m_raw.capacity();
}

void CMatLineStream::Release(size_t index)
{
    while (m_nFirstLine < index && !m_lines.empty()) {
        m_lines.pop_front();
        ++m_nFirstLine;
    }
    // The blocks before the first line kept go; the last one takes the text still to come.
    const size_t keep = m_lines.empty() ? m_nFirstBlock + m_blocks.size() - 1 : m_lines.front().block;
    while (m_nFirstBlock < keep && m_blocks.size() > 1) {
        if (m_spareBlocks.empty())
            m_spareBlocks.push_back(std::move(m_blocks.front()));
        m_blocks.pop_front();
        ++m_nFirstBlock;
    }
}

UINT MatFileCodePage(const CString& path, CString& example)
{
    example.Empty();
    CMatLineStream file;
    CString problem;
    if (!file.Open(path, problem))
        return 0;
    example = file.FileSurvey().example;
    return file.FileSurvey().shown;
}
