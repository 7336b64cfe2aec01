// Compiled HTML help files through chmlib.
//
// chmlib is loaded at the first help file that is read (most runs of the program never read one). It follows the
// links of the file's directory as it finds them, so a directory whose pages link in a circle would keep it
// looking for ever: the directory is checked here first, and only a sound one is handed to it.
//
//   header (at 0)               offset  length  meaning
//                               0       4       "ITSF"
//                               4       4       version (2 or 3)
//                               8       4       length of the header (0x58, 0x60 from version 3)
//                               0x48    8       offset of the directory
//                               0x50    8       length of the directory
//   directory                   0       4       "ITSP"
//                               4       4       version (1)
//                               8       4       length of this header (0x54); the pages follow it
//                               0x10    4       length of a page
//                               0x1C    4       page of the index's root (-1: the first list page)
//                               0x20    4       first list page
//   list page ("PMGL")          4       4       free bytes at the page's end
//                               0x10    4       next list page (-1: none)
//                               0x14    ...     entries: name length, name, section, offset, length
//   index page ("PMGI")         4       4       free bytes at the page's end
//                               8       ...     entries: name length, name, page below
//   (numbers in the entries are written 7 bits a byte, the high bit set on all but the last)
//
//   reset table (at its entry)  0x20    8       length of a block of the compressed section
//   control data (at its entry) 4       4       "LZXC"
//                               8       4       version (2: the next two counted in 0x8000 bytes)
//                               0xC     4       reset interval
//                               0x10    4       window size
//                               0x14    4       windows per reset
//   (entries of section 0 lie at the content's start: offset 0x58 of the header from version 3, else right after
//   the directory)
// chmlib divides by the block length and by the blocks between resets (reset interval / half the window size *
// windows per reset, in 32 bits) when it unpacks the compressed section: a file where either is zero would end the
// program, so it is refused here.
//
// Of the file's records only "#SYSTEM" is read here, for the start page: a version (4 bytes), then entries of a
// code (2 bytes), a length n (2 bytes) and n bytes of data; code 2 is the default topic, a text ended by a zero.
#include "hollix/ChmFile.h"

#include <chm_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "afx/AfxFileSafe.h"
#include "win32/LazyLibrary.h"

namespace fs = std::filesystem;

namespace {

struct ChmApi
{
    chmFile* (*open)(const char*) = nullptr;
    void (*close)(chmFile*) = nullptr;
    int (*resolve_object)(chmFile*, const char*, chmUnitInfo*) = nullptr;
    LONGINT64 (*retrieve_object)(chmFile*, chmUnitInfo*, unsigned char*, LONGUINT64, LONGINT64) = nullptr;
    int (*enumerate)(chmFile*, int, CHM_ENUMERATOR, void*) = nullptr;
};

const CLazyLibrary<ChmApi>& ChmLib()
{
    static const CLazyLibrary<ChmApi> lib("libchm.so.1", [](CLazyBinder& take, ChmApi& a) {
        take(a.open, "chm_open");
        take(a.close, "chm_close");
        take(a.resolve_object, "chm_resolve_object");
        take(a.retrieve_object, "chm_retrieve_object");
        take(a.enumerate, "chm_enumerate");
    });
    return lib;
}

// A name of the file's directory that may become a path below the folder it is unpacked into: "/" and then parts
// that are neither empty, "." nor "..", without backslashes or control characters.
bool IsSafeChmName(const std::string& name)
{
    if (name.size() < 2 || name[0] != '/')
        return false;
    size_t start = 1;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\')
                return false;
        start = end + 1;
    }
    return true;
}

// Numbers of the file, little endian.
uint32_t ChmU32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint64_t ChmU64(const std::string& b, size_t at)
{
    return static_cast<uint64_t>(ChmU32(b, at)) | static_cast<uint64_t>(ChmU32(b, at + 4)) << 32;
}

// A number of an entry; false when it runs past end or is longer than a 64-bit number.
bool ChmEncInt(const std::string& b, size_t& at, size_t end, uint64_t& value)
{
    value = 0;
    for (int n = 0; n < 10; ++n) {
        if (at >= end)
            return false;
        const unsigned char c = static_cast<unsigned char>(b[at++]);
        value = (value << 7) | (c & 0x7F);
        if ((c & 0x80) == 0)
            return true;
    }
    return false;
}

// Whether the directory (its header and pages, as read from the file) can be walked to its end: every page a
// list or index page within the directory, the list pages a chain that ends, the index pages a tree. false with
// why otherwise.
bool ChmDirectoryIsSound(const std::string& dir, std::string& why)
{
    constexpr size_t kItsp = 0x54;
    if (dir.size() < kItsp || dir.compare(0, 4, "ITSP") != 0 || ChmU32(dir, 4) != 1 || ChmU32(dir, 8) != kItsp) {
        why = "Kopf des Verzeichnisses";
        return false;
    }
    const uint32_t pageLength = ChmU32(dir, 0x10);
    const int32_t root = static_cast<int32_t>(ChmU32(dir, 0x1C));
    const int32_t head = static_cast<int32_t>(ChmU32(dir, 0x20));
    if (pageLength < 0x20 || pageLength > (1u << 20)) {
        why = "Länge seiner Seiten";
        return false;
    }
    const size_t pages = (dir.size() - kItsp) / pageLength;
    const auto page = [&](int64_t n) { return kItsp + static_cast<size_t>(n) * pageLength; };
    const auto inRange = [&](int64_t n) { return n >= 0 && static_cast<size_t>(n) < pages; };
    if (!inRange(head) || (root != -1 && !inRange(root))) {
        why = "Nummer seiner ersten Seite";
        return false;
    }
    // The list pages: a chain from the first that ends within the directory.
    std::vector<char> state(pages, 0);
    for (int64_t n = head; n != -1;) {
        if (!inRange(n) || state[static_cast<size_t>(n)] != 0 || dir.compare(page(n), 4, "PMGL") != 0 ||
            ChmU32(dir, page(n) + 4) > pageLength - 0x14) {
            why = "Kette seiner Listenseiten";
            return false;
        }
        state[static_cast<size_t>(n)] = 1;
        n = static_cast<int32_t>(ChmU32(dir, page(n) + 0x10));
    }
    if (root == -1 || dir.compare(page(root), 4, "PMGL") == 0)
        return true;
    // The index pages: from the root down, each page below a list page or an index page not met on the way.
    std::vector<std::pair<int64_t, size_t>> stack; // page and the next entry's place in it
    std::vector<char> onPath(pages, 0);
    std::vector<char> done(pages, 0);
    const auto enter = [&](int64_t n) {
        if (dir.compare(page(n), 4, "PMGI") != 0 || ChmU32(dir, page(n) + 4) > pageLength - 8)
            return false;
        stack.emplace_back(n, page(n) + 8);
        onPath[static_cast<size_t>(n)] = 1;
        return true;
    };
    if (!enter(root)) {
        why = "Indexseiten";
        return false;
    }
    while (!stack.empty()) {
        auto& [n, at] = stack.back();
        const size_t end = page(n) + pageLength - ChmU32(dir, page(n) + 4);
        if (at >= end) {
            onPath[static_cast<size_t>(n)] = 0;
            done[static_cast<size_t>(n)] = 1;
            stack.pop_back();
            continue;
        }
        uint64_t nameLength = 0;
        uint64_t below = 0;
        if (!ChmEncInt(dir, at, end, nameLength) || nameLength > 512 || at + nameLength > end) {
            why = "Eintrag einer Indexseite";
            return false;
        }
        at += static_cast<size_t>(nameLength);
        if (!ChmEncInt(dir, at, end, below) || !inRange(static_cast<int64_t>(below))) {
            why = "Eintrag einer Indexseite";
            return false;
        }
        const auto b = static_cast<int64_t>(below);
        if (onPath[static_cast<size_t>(b)] != 0) {
            why = "Indexseiten, die im Kreis aufeinander verweisen";
            return false;
        }
        if (done[static_cast<size_t>(b)] != 0 || dir.compare(page(b), 4, "PMGL") == 0)
            continue;
        if (!enter(b)) {
            why = "Indexseiten";
            return false;
        }
    }
    return true;
}

// Whether what chmlib divides by when it unpacks the compressed section is not zero; false with why otherwise.
// Every list page of the directory is looked at (chmlib may reach a page through the index that the chain of list
// pages skips), and every entry under the names chmlib looks for.
bool ChmCompressionIsSound(std::ifstream& in, uint64_t fileSize, uint64_t contentOffset, const std::string& dir,
                           std::string& why)
{
    constexpr size_t kItsp = 0x54;
    const uint32_t pageLength = ChmU32(dir, 0x10);
    const size_t pages = (dir.size() - kItsp) / pageLength;
    const auto sameName = [](const std::string& a, const char* b) {
        return std::equal(a.begin(), a.end(), b, b + std::strlen(b),
                          [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                      std::tolower(static_cast<unsigned char>(y)); });
    };
    // The bytes of an entry of section 0 as chmlib fetches them; false where it could not fetch them (it then
    // leaves the section unpacked).
    const auto fetch = [&](uint64_t offset, size_t length, std::string& bytes) {
        if (contentOffset > fileSize || offset > fileSize - contentOffset || length > fileSize - contentOffset - offset)
            return false;
        bytes.assign(length, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(contentOffset + offset));
        return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(length)));
    };
    for (size_t n = 0; n < pages; ++n) {
        const size_t page = kItsp + n * pageLength;
        if (dir.compare(page, 4, "PMGL") != 0 || ChmU32(dir, page + 4) > pageLength - 0x14)
            continue;
        const size_t end = page + pageLength - ChmU32(dir, page + 4);
        size_t at = page + 0x14;
        while (at < end) {
            uint64_t nameLength = 0;
            uint64_t section = 0;
            uint64_t offset = 0;
            uint64_t length = 0;
            if (!ChmEncInt(dir, at, end, nameLength) || nameLength > end - at)
                break;
            const std::string name = dir.substr(at, static_cast<size_t>(nameLength));
            at += static_cast<size_t>(nameLength);
            if (!ChmEncInt(dir, at, end, section) || !ChmEncInt(dir, at, end, offset) ||
                !ChmEncInt(dir, at, end, length))
                break;
            if (section != 0)
                continue;
            std::string bytes;
            if (sameName(name, "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
                               "InstanceData/ResetTable") &&
                fetch(offset, 0x28, bytes) && ChmU64(bytes, 0x20) == 0) {
                why = "Länge der Blöcke";
                return false;
            }
            if (sameName(name, "::DataSpace/Storage/MSCompressed/ControlData") && length >= 0x18 &&
                fetch(offset, 0x18, bytes) && bytes.compare(4, 4, "LZXC") == 0) {
                uint32_t resetInterval = ChmU32(bytes, 0xC);
                uint32_t windowSize = ChmU32(bytes, 0x10);
                if (ChmU32(bytes, 8) == 2) {
                    resetInterval *= 0x8000;
                    windowSize *= 0x8000;
                }
                // chmlib leaves the section unpacked where these do not fit; otherwise it counts the blocks.
                if (windowSize < 2 || resetInterval == 0 || resetInterval % (windowSize / 2) != 0)
                    continue;
                if (static_cast<uint32_t>(resetInterval / (windowSize / 2) * ChmU32(bytes, 0x14)) == 0) {
                    why = "Zahl der Blöcke je Neubeginn";
                    return false;
                }
            }
        }
    }
    return true;
}

struct ChmListing
{
    std::vector<std::string> names;
    std::vector<unsigned long long> lengths;
    bool tooMany = false;
};

int CollectChmEntry(chmFile*, chmUnitInfo* ui, void* context)
{
    auto* listing = static_cast<ChmListing*>(context);
    if (listing->names.size() >= CChmFile::kMaxEntries) {
        listing->tooMany = true;
        return CHM_ENUMERATOR_SUCCESS;
    }
    listing->names.emplace_back(ui->path);
    listing->lengths.push_back(ui->length);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

CChmFile::~CChmFile()
{
    Close();
}

bool CChmFile::HasSignature(const std::string& firstBytes)
{
    return firstBytes.size() >= 4 && firstBytes.compare(0, 4, "ITSF") == 0;
}

void CChmFile::Close()
{
    if (m_handle != nullptr)
        ChmLib()->close(m_handle);
    m_handle = nullptr;
    m_files.clear();
    m_names.clear();
    m_strDefaultTopic.Empty();
}

bool CChmFile::Open(const CString& path)
{
    Close();
    m_strError.Empty();
    const std::string native = path.ToUtf8();
    // Only a regular file of sensible size reaches the library: a pipe or a device would never end.
    const int fd = AfxOpenRegularFile(native);
    if (fd < 0) {
        m_strError = AfxFileErrorText(errno, AfxFileAccess::Read);
        return false;
    }
    std::string head(4, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    std::error_code ec;
    const auto size = fs::file_size(fs::path(native), ec);
    if (got != 4 || !HasSignature(head)) {
        m_strError = u"Die Datei ist keine kompilierte HTML-Hilfe.";
        return false;
    }
    if (ec || size > kMaxFileBytes) {
        m_strError = u"Die Datei ist größer als 1 GB.";
        return false;
    }
    // The header and the directory, read as they are, checked before chmlib walks them.
    {
        std::ifstream in(native, std::ios::binary);
        std::string header(0x60, '\0');
        std::string why;
        const bool whole = static_cast<bool>(in.read(header.data(), static_cast<std::streamsize>(header.size())));
        const uint32_t version = ChmU32(header, 4);
        if ((version != 2 && version != 3) || (!whole && (version == 3 || in.gcount() < 0x58))) {
            m_strError = u"Der Kopf der kompilierten HTML-Hilfe ist beschädigt.";
            return false;
        }
        const uint64_t dirOffset = ChmU64(header, 0x48);
        const uint64_t dirLength = ChmU64(header, 0x50);
        std::string dir;
        if (dirOffset > size || dirLength > size - dirOffset || dirLength > (64u << 20)) {
            why = "Lage des Verzeichnisses in der Datei";
        } else {
            dir.resize(static_cast<size_t>(dirLength));
            in.seekg(static_cast<std::streamoff>(dirOffset));
            if (!in.read(dir.data(), static_cast<std::streamsize>(dir.size())))
                why = "Lage des Verzeichnisses in der Datei";
        }
        if (!why.empty() || !ChmDirectoryIsSound(dir, why)) {
            m_strError = CString(u"Das Verzeichnis der kompilierten HTML-Hilfe ist beschädigt (") +
                         CString::FromUtf8(why) + u").";
            return false;
        }
        const uint64_t contentOffset = version == 3 ? ChmU64(header, 0x58) : dirOffset + dirLength;
        if (!ChmCompressionIsSound(in, size, contentOffset, dir, why)) {
            m_strError = CString(u"Die Angaben zur Kompression der kompilierten HTML-Hilfe sind beschädigt (") +
                         CString::FromUtf8(why) + u").";
            return false;
        }
    }
    if (!ChmLib().Loaded()) {
        m_strError = u"Die Bibliothek für kompilierte HTML-Hilfe (Paket libchm1) ist nicht installiert.";
        return false;
    }
    m_handle = ChmLib()->open(native.c_str());
    if (m_handle == nullptr) {
        m_strError = u"Das Verzeichnis der kompilierten HTML-Hilfe ist beschädigt.";
        return false;
    }
    ChmListing listing;
    ChmLib()->enumerate(m_handle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &CollectChmEntry, &listing);
    if (listing.tooMany) {
        m_strError = CString::Formatted(u"Die Hilfedatei enthält mehr als %d Dateien.", static_cast<int>(kMaxEntries));
        Close();
        return false;
    }
    unsigned long long total = 0;
    for (size_t i = 0; i < listing.names.size(); ++i) {
        const std::string& name = listing.names[i];
        // A name that would leave the folder makes the whole file unreadable: nothing of it is written.
        if (!IsSafeChmName(name)) {
            m_strError = CString(u"Unzulässiger Dateiname in der Hilfedatei: ") + CString::FromUtf8(name);
            Close();
            return false;
        }
        total += listing.lengths[i];
        if (listing.lengths[i] > kMaxEntryBytes || total > kMaxTotalBytes) {
            m_strError = CString(u"Die Hilfedatei ist zu groß: ") + CString::FromUtf8(name);
            Close();
            return false;
        }
        m_names.push_back(name);
        m_files.push_back(CString::FromUtf8(name.substr(1)));
    }
    if (m_files.empty()) {
        m_strError = u"Die Hilfedatei enthält keine Seiten.";
        Close();
        return false;
    }
    std::string system;
    if (ReadObject("/#SYSTEM", system, 1u << 20) && system.size() >= 4) {
        size_t pos = 4;
        while (pos + 4 <= system.size()) {
            const unsigned code = static_cast<unsigned char>(system[pos]) | static_cast<unsigned char>(system[pos + 1]) << 8;
            const size_t length = static_cast<unsigned char>(system[pos + 2]) | static_cast<unsigned char>(system[pos + 3]) << 8;
            pos += 4;
            if (pos + length > system.size())
                break;
            if (code == 2) {
                std::string topic = system.substr(pos, length);
                topic = topic.substr(0, topic.find('\0'));
                while (!topic.empty() && topic[0] == '/')
                    topic.erase(0, 1);
                m_strDefaultTopic = CString::FromUtf8(topic);
                break;
            }
            pos += length;
        }
    }
    m_strError.Empty();
    return true;
}

bool CChmFile::ReadObject(const std::string& name, std::string& bytes, unsigned long long maxBytes)
{
    bytes.clear();
    chmUnitInfo ui{};
    if (m_handle == nullptr || ChmLib()->resolve_object(m_handle, name.c_str(), &ui) != CHM_RESOLVE_SUCCESS)
        return false;
    if (ui.length > maxBytes)
        return false;
    bytes.resize(static_cast<size_t>(ui.length));
    LONGUINT64 done = 0;
    while (done < ui.length) {
        const LONGINT64 chunk = static_cast<LONGINT64>(std::min<LONGUINT64>(ui.length - done, 1u << 20));
        const LONGINT64 n = ChmLib()->retrieve_object(m_handle, &ui,
                                                      reinterpret_cast<unsigned char*>(bytes.data()) + done, done, chunk);
        if (n <= 0)
            return false;
        done += static_cast<LONGUINT64>(n);
    }
    return true;
}

bool CChmFile::Extract(const CString& folder)
{
    m_strError.Empty();
    if (m_handle == nullptr) {
        m_strError = u"Keine Hilfedatei geöffnet.";
        return false;
    }
    const fs::path root(folder.ToUtf8());
    std::error_code ec;
    fs::create_directories(root, ec);
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    const std::string rootText = canonicalRoot.string();
    std::string bytes;
    for (size_t i = 0; i < m_names.size(); ++i) {
        const fs::path target = root / m_names[i].substr(1);
        fs::create_directories(target.parent_path(), ec);
        // A folder on the way that is a link could still lead outside.
        const std::string parent = fs::weakly_canonical(target.parent_path(), ec).string();
        if (parent != rootText && parent.compare(0, rootText.size() + 1, rootText + "/") != 0) {
            m_strError = CString(u"Ziel außerhalb des Zielordners: ") + m_files[i];
            return false;
        }
        if (!ReadObject(m_names[i], bytes, kMaxEntryBytes)) {
            m_strError = CString(u"Die Datei kann nicht gelesen werden: ") + m_files[i];
            return false;
        }
        if (const int err = AfxReplaceFile(target.string(), bytes); err != 0) {
            m_strError = CString::FromUtf8(target.string()) + u": " + AfxFileErrorText(err);
            return false;
        }
    }
    return true;
}
