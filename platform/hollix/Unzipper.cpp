// Zip and cabinet archives over libarchive.
#include "hollix/Unzipper.h"

#include "hollix/ArchiveLib.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"

namespace fs = std::filesystem;

namespace {

// Frees the reader through libarchive's own release call, so every early return from the readers
// below also releases the archive.
struct ArchiveDeleter
{
    void operator()(archive* a) const { lazyarchive::archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// The library's own texts are English and say little a user can act on: what failed is said in German instead.
CString DamagedDirectoryText()
{
    return u"Das Verzeichnis des Archivs ist beschädigt.";
}

CString DamagedEntryText(const CString& name)
{
    return CString::Formatted(u"Der Eintrag '%s' des Archivs ist beschädigt und kann nicht entpackt werden.", name);
}

// A reader of the archive file in its format; null (error set) when it cannot be opened.
ArchivePtr OpenReader(const CString& path, bool cab, CString& error)
{
    // The reader accepts only the one format asked for, so a zip renamed to a cabinet name is
    // refused rather than read.
    ArchivePtr a(lazyarchive::archive_read_new());
    if (cab)
        lazyarchive::archive_read_support_format_cab(a.get());
    else
        lazyarchive::archive_read_support_format_zip(a.get());
    // 65536 is the block size libarchive reads the file in.
    if (lazyarchive::archive_read_open_filename(a.get(), path.ToUtf8().c_str(), 65536) != ARCHIVE_OK) {
        // libarchive's failure alone does not say whether the file is missing or unreadable, or
        // whether it is simply not an archive. Opening the file directly tells the two apart: an
        // open error gives the system's reason, a file that opens gives the format message.
        const int fd = AfxOpenRegularFile(path.ToUtf8());
        if (fd < 0) {
            error = CString::Formatted(u"Das Archiv kann nicht geöffnet werden: %s",
                                       AfxFileErrorText(errno, AfxFileAccess::Read));
        } else {
            ::close(fd);
            error = cab ? CString(u"Die Datei ist kein CAB-Archiv oder ist beschädigt.")
                        : CString(u"Die Datei ist kein ZIP-Archiv oder ist beschädigt.");
        }
        return nullptr;
    }
    return a;
}

CString EntryName(archive_entry* entry)
{
    const char* utf8 = lazyarchive::archive_entry_pathname_utf8(entry);
    if (utf8 == nullptr)
        utf8 = lazyarchive::archive_entry_pathname(entry);
    // A null name becomes empty, which IsSafeName then refuses.
    CString name = CString::FromUtf8(utf8 ? utf8 : "");
    name.Replace(u'/', u'\\');
    return name;
}

// A name that stays below the folder it is unpacked into: relative, no drive, no "..", not empty.
bool IsSafeName(const CString& name)
{
    // Each of these rejects the name outright: a leading "\" (absolute), any ":" (a drive or
    // stream), or an empty name.
    if (name.IsEmpty() || name[0] == u'\\' || name.Find(u':') >= 0)
        return false;
    int start = 0;
    // Walks the parts between "\" separators. Only a part that is exactly ".." fails: "a\\..\\b"
    // is refused, while "a\\...\\b" and "a\\b.." pass.
    for (;;) {
        int end = name.Find(u'\\', start);
        const CString part = end < 0 ? name.Mid(start) : name.Mid(start, end - start);
        if (part == u"..")
            return false;
        if (end < 0)
            return true;
        start = end + 1;
    }
}

// Same entry name: regardless of case, a folder's final separator optional.
CString Key(CString name)
{
    // Example: "Docs/Readme.TXT\\" and "docs\\readme.txt" both become "docs\\readme.txt", so
    // FindEntry and GotoFile treat them as one name.
    name.Replace(u'/', u'\\');
    name.TrimRight(u'\\');
    name.MakeLower();
    return name;
}

fs::path ToPath(const CString& s)
{
    CString t = s;
    t.Replace(u'\\', u'/');
    return fs::path(t.ToUtf8());
}

// An existing target that we could not replace: no regular file, or neither it nor its folder writable.
bool CannotReplace(const fs::path& target)
{
    std::error_code ec;
    // symlink_status does not follow a link. A symbolic link at the target is seen as existing and
    // not regular, so it counts as not replaceable, and its destination is never examined.
    const fs::file_status st = fs::symlink_status(target, ec);
    // A target that does not exist, or whose status cannot be read, never blocks unpacking.
    if (ec || !fs::exists(st))
        return false;
    if (!fs::is_regular_file(st))
        return true;
    // Replacing means renaming a temporary file over the target, which needs write access to the
    // folder as well as to the file.
    return ::access(target.c_str(), W_OK) != 0 || ::access(target.parent_path().c_str(), W_OK) != 0;
}

CString TooLargeEntry(const CString& name, uint64_t limit)
{
    // The limit is shown in whole MB rounded down (limit >> 20): 1.5 MB shows as 1.
    return CString::Formatted(u"Der Eintrag '%s' des Archivs ist entpackt größer als %lu MB.", name,
                              static_cast<unsigned long>(limit >> 20));
}

CString TooLargeArchive(uint64_t limit)
{
    return CString::Formatted(u"Das Archiv ist entpackt größer als %lu MB.", static_cast<unsigned long>(limit >> 20));
}

} // namespace

uint64_t CArchiveReaderBase::GetTotalUncompressedSize() const
{
    uint64_t total = 0;
    for (const UZ_FileInfo& e : m_entries)
        total += e.nUncompressedSize;
    return total;
}

bool CArchiveReaderBase::OpenArchive(const CString& path, Format format)
{
    // Any previous listing is dropped first, so a failed open leaves the object closed (IsOpen
    // false).
    CloseArchive();
    ArchivePtr a = OpenReader(path, format == Format::Cab, m_strError);
    if (!a)
        return false;
    archive_entry* entry = nullptr;
    for (;;) {
        // A header that reports only ARCHIVE_WARN is still listed. Only ARCHIVE_FAILED or
        // ARCHIVE_FATAL counts as a damaged directory and empties the listing.
        const int rc = lazyarchive::archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN) {
            m_strError = DamagedDirectoryText();
            m_entries.clear();
            m_unsafe.clear();
            return false;
        }
        UZ_FileInfo info;
        info.strName = EntryName(entry);
        const mode_t type = lazyarchive::archive_entry_filetype(entry);
        // A folder is recognised either by its file type or by a name ending in "\", because some
        // archives store folders only by their trailing separator.
        info.bFolder = type == AE_IFDIR || info.strName.Right(1) == u"\\";
        // An entry whose size the header does not give counts as 0 here. The unpacking loop in
        // Extract counts the real bytes and enforces the limits there.
        info.nUncompressedSize = lazyarchive::archive_entry_size_is_set(entry) ? static_cast<uint64_t>(lazyarchive::archive_entry_size(entry)) : 0;
        info.nCompressedSize = info.nUncompressedSize;
        // A hard link, a symbolic link or any special file type (device, pipe, socket) is marked
        // unsafe. Type 0 (not given) passes as a plain entry.
        const bool link = lazyarchive::archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK ||
                          (type != AE_IFREG && type != AE_IFDIR && type != 0);
        // m_unsafe is kept index for index with m_entries. Extract relies on this to refuse
        // entries before anything is written.
        m_unsafe.push_back(link || !IsSafeName(info.strName));
        m_entries.push_back(info);
        // The check follows the push. With a limit of 100, the 101st entry fails the open.
        if (m_maxEntries != 0 && m_entries.size() > m_maxEntries) {
            m_strError = CString::Formatted(u"Das Archiv enthält mehr als %d Einträge.", static_cast<int>(m_maxEntries));
            m_entries.clear();
            m_unsafe.clear();
            return false;
        }
        // Skips the entry's data so the next header can be read. Listing therefore reads the whole
        // archive but unpacks nothing.
        lazyarchive::archive_read_data_skip(a.get());
    }
    // The path is stored only after the whole listing succeeds. Extract reopens the archive from
    // it, and IsOpen depends on it.
    m_strPath = path;
    m_format = format;
    m_strError.Empty();
    return true;
}

void CArchiveReaderBase::CloseArchive()
{
    m_strPath.Empty();
    m_entries.clear();
    m_unsafe.clear();
}

int CArchiveReaderBase::FindEntry(const CString& name) const
{
    const CString key = Key(name);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (Key(m_entries[i].strName) == key)
            return static_cast<int>(i);
    return -1;
}

bool CArchiveReaderBase::Extract(const std::vector<int>& entries, int strip, const CString& targetFolder, bool check,
                                 std::vector<CString>* locked)
{
    if (!IsOpen()) {
        m_strError = u"Kein Archiv geöffnet";
        return false;
    }
    // Every chosen entry is checked before anything is written.
    std::vector<bool> chosen(m_entries.size(), false);
    // Sums the listed sizes of the chosen entries. With a total bound of 10 MB, entries listed at
    // 6 MB and 5 MB fail at the second entry, before any file is touched.
    uint64_t listed = 0;
    for (int i : entries) {
        if (m_unsafe[i]) {
            m_strError = CString(u"Unzulässiger Eintrag im Archiv (Verknüpfung oder Pfad außerhalb des Ziels): ") +
                         m_entries[i].strName;
            return false;
        }
        listed += m_entries[i].nUncompressedSize;
        if (m_maxEntryBytes != 0 && m_entries[i].nUncompressedSize > m_maxEntryBytes) {
            m_strError = TooLargeEntry(m_entries[i].strName, m_maxEntryBytes);
            return false;
        }
        if (m_maxTotalBytes != 0 && listed > m_maxTotalBytes) {
            m_strError = TooLargeArchive(m_maxTotalBytes);
            return false;
        }
        chosen[i] = true;
    }
    // The target folder may be given with "\" separators; they become "/" for the file system.
    const fs::path root = ToPath(targetFolder);
    bool ok = true;
    // In check mode only files are examined, and the result is always true. A caller learns about
    // blocked targets from locked alone, which is filled only when a list was passed.
    if (check) {
        for (int i : entries)
            if (!m_entries[i].bFolder) {
                const fs::path target = root / ToPath(m_entries[i].strName.Mid(strip));
                if (CannotReplace(target)) {
                    if (locked)
                        locked->push_back(CString::FromUtf8(target.lexically_normal().string()));
                }
            }
        return true;
    }
    std::error_code ec;
    // Errors here are ignored. A root that cannot be made surfaces later, when the temporary file
    // fails to open.
    fs::create_directories(root, ec);
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);

    // libarchive reads entries one after another, so the archive is reopened. Its headers are read
    // in the same order as the listing, which keeps index in step with m_entries and chosen.
    ArchivePtr a = OpenReader(m_strPath, m_format == Format::Cab, m_strError);
    if (!a)
        return false;
    archive_entry* entry = nullptr;
    std::vector<char> buf(65536);
    uint64_t total = 0;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        if (lazyarchive::archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN) {
            m_strError = DamagedDirectoryText();
            return false;
        }
        if (!chosen[index])
            continue;
        const UZ_FileInfo& info = m_entries[index];
        const CString rel = info.strName.Mid(strip);
        // An entry whose whole name is cut off by strip is skipped. An example is the folder's own
        // entry when its name equals the prefix.
        if (rel.IsEmpty())
            continue;
        const fs::path target = root / ToPath(rel);
        // A folder on the way that is a link (made by someone else) could still lead outside.
        const fs::path parent = fs::weakly_canonical(info.bFolder ? target : target.parent_path(), ec);
        const std::string rootText = canonicalRoot.string();
        const std::string parentText = parent.string();
        // The extra "/" keeps a sibling such as "/out2" from passing as being inside "/out".
        if (parentText != rootText && parentText.compare(0, rootText.size() + 1, rootText + "/") != 0) {
            m_strError = CString(u"Ziel außerhalb des Zielordners: ") + info.strName;
            return false;
        }
        if (info.bFolder) {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        // Data goes to "<name>.unzip-tmp" beside the target. The target is replaced only by the
        // rename after a complete write, so a failed or oversized entry leaves an existing file as
        // it was.
        const fs::path temp = target.parent_path() / (target.filename().string() + ".unzip-tmp");
        std::FILE* out = std::fopen(temp.c_str(), "wb");
        if (out == nullptr) {
            m_strError = CString(u"Datei kann nicht geschrieben werden: ") + CString::FromUtf8(target.string());
            return false;
        }
        bool written = true;
        uint64_t pending = 0;
        uint64_t entryBytes = 0;
        for (;;) {
            const la_ssize_t n = lazyarchive::archive_read_data(a.get(), buf.data(), buf.size());
            if (n == 0)
                break;
            // The listing may understate an entry: what is unpacked is counted as it comes.
            entryBytes += n > 0 ? static_cast<uint64_t>(n) : 0;
            total += n > 0 ? static_cast<uint64_t>(n) : 0;
            if ((m_maxEntryBytes != 0 && entryBytes > m_maxEntryBytes) ||
                (m_maxTotalBytes != 0 && total > m_maxTotalBytes)) {
                m_strError = m_maxEntryBytes != 0 && entryBytes > m_maxEntryBytes
                                 ? TooLargeEntry(info.strName, m_maxEntryBytes)
                                 : TooLargeArchive(m_maxTotalBytes);
                written = false;
                break;
            }
            if (n < 0 || std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
                m_strError = n < 0 ? DamagedEntryText(info.strName)
                                   : CString(u"Datei kann nicht geschrieben werden: ") + CString::FromUtf8(target.string());
                written = false;
                break;
            }
            // Progress is batched: a message goes out once at least 64 KiB are pending. The
            // remainder is sent after the rename.
            pending += static_cast<uint64_t>(n);
            if (m_notify && pending >= 65536) {
                m_notify(UZM_BYTESWRITTEN, static_cast<WPARAM>(pending), 0);
                pending = 0;
            }
        }
        // A program of the archive (its owner may run it) stays one.
        if (written && (lazyarchive::archive_entry_perm(entry) & 0100) != 0)
            ::fchmod(::fileno(out), 0755);
        // fclose can fail while flushing buffered data, so its result is folded into written.
        written = std::fclose(out) == 0 && written;
        if (!written) {
            fs::remove(temp, ec);
            return false;
        }
        // When the rename fails, the loop stops rather than returning at once. Files already
        // renamed into place stay.
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            m_strError = CString(u"Datei kann nicht ersetzt werden: ") + CString::FromUtf8(target.string());
            ok = false;
            break;
        }
        if (m_notify && pending > 0)
            m_notify(UZM_BYTESWRITTEN, static_cast<WPARAM>(pending), 0);
    }
    return ok;
}

// ---- zip ----

bool CUnzipper::OpenZip(const CString& path)
{
    // Cleared before opening, so a failed open leaves no current entry and no current folder.
    m_nCurrent = -1;
    m_strFolder.Empty();
    if (!OpenArchive(path, Format::Zip))
        return false;
    m_nCurrent = m_entries.empty() ? -1 : 0;
    return true;
}

bool CUnzipper::GotoFile(const CString& name)
{
    const int i = FindEntry(name);
    if (i >= 0) {
        m_nCurrent = i;
        m_strFolder.Empty();
        return true;
    }
    // A folder that has no entry of its own but holds entries.
    const CString prefix = Key(name) + u"\\";
    // Matches a folder known only through the entries below it. Example: "docs" with an entry
    // "Docs\\a.txt" makes "docs\\" the current folder, and m_nCurrent is set to -1.
    for (const UZ_FileInfo& e : m_entries)
        if (Key(e.strName).Left(prefix.GetLength()) == prefix) {
            m_nCurrent = -1;
            m_strFolder = name;
            m_strFolder.Replace(u'/', u'\\');
            m_strFolder.TrimRight(u'\\');
            m_strFolder += u"\\";
            return true;
        }
    return false;
}

bool CUnzipper::GotoFirstFile()
{
    m_strFolder.Empty();
    m_nCurrent = m_entries.empty() ? -1 : 0;
    return m_nCurrent >= 0;
}

bool CUnzipper::GotoNextFile()
{
    // Also false while a folder without its own entry is current, because m_nCurrent is -1 then.
    if (m_nCurrent < 0 || m_nCurrent + 1 >= GetFileCount())
        return false;
    m_strFolder.Empty();
    ++m_nCurrent;
    return true;
}

bool CUnzipper::GetFileInfo(UZ_FileInfo& info) const
{
    if (!m_strFolder.IsEmpty()) {
        // A folder without an entry of its own reports only its name and the folder flag; its
        // sizes stay 0.
        info = UZ_FileInfo();
        info.strName = m_strFolder;
        info.bFolder = true;
        return true;
    }
    if (m_nCurrent < 0)
        return false;
    info = m_entries[static_cast<size_t>(m_nCurrent)];
    return true;
}

bool CUnzipper::UnzipTo(const CString& targetFolder, bool check, std::vector<CString>* locked)
{
    UZ_FileInfo current;
    if (!GetFileInfo(current)) {
        m_strError = u"Kein Eintrag gewählt";
        return false;
    }
    std::vector<int> chosen;
    int strip = 0;
    if (current.bFolder) {
        // strip is the length of the lowered prefix. Example: current "Docs\\" gives prefix
        // "docs\\" and strip 5, so "Docs\\Sub\\a.txt" is written as "Sub\\a.txt".
        CString prefix = Key(current.strName) + u"\\";
        strip = prefix.GetLength();
        for (int i = 0; i < GetFileCount(); ++i) {
            CString name = m_entries[static_cast<size_t>(i)].strName;
            name.MakeLower();
            // The entry name must be longer than the prefix, so the folder's own entry is left out
            // and only what lies below it is chosen.
            if (name.GetLength() > strip && name.Left(strip) == prefix)
                chosen.push_back(i);
        }
    } else {
        // Cuts everything up to the last "\". "a\\b\\c.txt" gives strip 4 and is written as
        // "c.txt"; a name with no separator gives -1 + 1 = 0.
        strip = current.strName.ReverseFind(u'\\') + 1;
        chosen.push_back(m_nCurrent);
    }
    return Extract(chosen, strip, targetFolder, check, locked);
}

bool CUnzipper::Unzip(const CString& targetFolder, bool check, std::vector<CString>* locked)
{
    std::vector<int> all;
    for (int i = 0; i < GetFileCount(); ++i)
        all.push_back(i);
    return Extract(all, 0, targetFolder, check, locked);
}

// ---- cabinet ----

bool CCabDecompression::ExtractFile(const CString& name, const CString& targetFolder)
{
    const int i = FindEntry(name);
    if (i < 0) {
        m_strError = CString(u"Datei nicht im Archiv: ") + name;
        return false;
    }
    // With strip 0 the entry keeps its whole stored path, so its folders are created below
    // targetFolder.
    return Extract({i}, 0, targetFolder, false, nullptr);
}
