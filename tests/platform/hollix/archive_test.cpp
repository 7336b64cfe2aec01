// Zip and cabinet archives: listing, one file, a folder, everything, the check pass, progress, and entries that
// would leave the target folder (names with "..", absolute names, links) refused before anything is written.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/Unzipper.h"

namespace fs = std::filesystem;

namespace {

// One entry for MakeZip. For a File, data is its content; for a Symlink, data is the link target;
// for a Folder, data is not used.
struct Entry
{
    std::string name;
    std::string data;
    // The kind defaults to File, so a two-field brace like {"a.txt", "alpha"} makes a regular
    // file.
    enum Kind { File, Folder, Symlink } kind = File;
};

// A zip written with libarchive; names are stored as given (also "..", "/" and links).
std::string MakeZip(const std::vector<Entry>& entries)
{
    const std::string path = testsupport::MakeTempDir("zip") + "/a.zip";
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // libarchive needs this order: new, set the format, open, then a header (plus data for files)
    // per entry, then close and free.
    archive_write_open_filename(a, path.c_str());
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (e.kind == Entry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            // Folders and links get size 0 and no data block; only regular files reach
            // archive_write_data below.
            archive_entry_set_size(entry, 0);
        } else if (e.kind == Entry::Symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.c_str());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size in the header must match the bytes written for the entry, which is why it
            // is taken from data.size().
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::File)
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing finishes the zip; before it the file on disk is not a complete archive.
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

// Appends the value low byte first. For example, 0x1234 becomes the bytes 0x34, 0x12.
void Put16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// Low half then high half, so the whole value is little-endian. For example, 0x12345678 becomes 78
// 56 34 12.
void Put32(std::string& s, uint32_t v)
{
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// A cabinet file with one folder stored without compression.
std::string MakeCab(const std::vector<std::pair<std::string, std::string>>& files)
{
    // stream holds every file's bytes end to end, as the single folder's uncompressed data.
    // fileRecords holds one record per file.
    std::string stream;
    std::string fileRecords;
    for (const auto& [name, data] : files) {
        Put32(fileRecords, static_cast<uint32_t>(data.size()));
        // The file's offset inside the folder's data is the stream length before its bytes are
        // appended. For example, files of 8 and 70000 bytes get offsets 0 and 8.
        Put32(fileRecords, static_cast<uint32_t>(stream.size()));
        Put16(fileRecords, 0);      // folder
        Put16(fileRecords, 0x5A21); // date
        Put16(fileRecords, 0);      // time
        Put16(fileRecords, 0x20);   // attributes
        // The name is stored byte for byte with a terminating zero, so backslashes and ".." reach
        // the reader unchanged.
        fileRecords += name;
        fileRecords += '\0';
        stream += data;
    }
    std::string blocks;
    uint16_t count = 0;
    // Cuts the stream into blocks of at most 32768 bytes. count == 0 forces one block even for an
    // empty stream. For example, 70009 bytes give blocks of 32768, 32768 and 4473, so count is 3.
    for (size_t at = 0; at < stream.size() || count == 0; at += 32768) {
        const std::string part = stream.substr(at, 32768);
        Put32(blocks, 0); // no checksum
        // Without compression, the compressed and uncompressed sizes of a block are the same.
        Put16(blocks, static_cast<uint16_t>(part.size()));
        Put16(blocks, static_cast<uint16_t>(part.size()));
        blocks += part;
        ++count;
    }
    // The fixed header written below is 36 bytes and the one folder record is 8 bytes. File
    // records follow directly, and the data blocks follow the records.
    const uint32_t headerSize = 36, folderSize = 8;
    const uint32_t filesAt = headerSize + folderSize;
    const uint32_t dataAt = filesAt + static_cast<uint32_t>(fileRecords.size());
    std::string cab = "MSCF";
    Put32(cab, 0);
    // The cabinet's total size: everything up to the blocks plus the blocks, i.e. the whole file
    // length.
    Put32(cab, dataAt + static_cast<uint32_t>(blocks.size()));
    Put32(cab, 0);
    Put32(cab, filesAt);
    Put32(cab, 0);
    cab += static_cast<char>(3);
    cab += static_cast<char>(1);
    // One folder, then the number of files.
    Put16(cab, 1);
    Put16(cab, static_cast<uint16_t>(files.size()));
    Put16(cab, 0);
    Put16(cab, 0);
    Put16(cab, 0);
    // The folder record: offset of its first data block, number of blocks, and compression type 0.
    Put32(cab, dataAt);
    Put16(cab, count);
    Put16(cab, 0); // stored
    // Records and then blocks, in the order the offsets filesAt and dataAt were computed for.
    cab += fileRecords + blocks;
    const std::string path = testsupport::MakeTempDir("cab") + "/a.cab";
    // Written in binary mode so that no byte of the cabinet is altered.
    std::ofstream(path, std::ios::binary) << cab;
    return path;
}

// Reads the whole file. A missing file yields an empty string.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lists every path below root relative to root, with folders marked by a trailing "/". Sorting
// makes comparisons independent of the order of directory iteration.
std::vector<std::string> FilesBelow(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

CString U(const std::string& s)
{
    return CString::FromUtf8(s);
}

} // namespace

TEST(Unzipper, ListsUnpacksAFileAFolderAndEverythingWithProgress)
{
    // Large enough that unpacking the folder below is expected to report progress more than twice.
    const std::string big(200000, 'x');
    // Holds a folder entry of its own, a file in a folder ("Setup/Prog/") that has no entry, and a
    // name stored with a backslash.
    const std::string zip = MakeZip({{"Setup/", "", Entry::Folder},
                                     {"Setup/Prog/a.txt", "alpha"},
                                     {"Setup/Prog/sub/b.bin", big},
                                     {"instinfo.prd", "N root\n"},
                                     {"Other\\c.txt", "gamma"}});
    CUnzipper unzip;
    ASSERT_TRUE(unzip.OpenZip(U(zip))) << unzip.GetLastError().ToUtf8();
    // The folder entry counts too, so there are five.
    EXPECT_EQ(unzip.GetFileCount(), 5);
    // 5 + 200000 + 7 + 5 = 200017 bytes. The folder entry adds nothing.
    EXPECT_EQ(unzip.GetTotalUncompressedSize(), 5u + big.size() + 7u + 5u);

    // One file by name (no case, either separator) goes into the folder under its bare name.
    const fs::path one = testsupport::MakeTempDir("one");
    // Upper case finds the lower-case entry, so lookup ignores case.
    ASSERT_TRUE(unzip.GotoFile(u"INSTINFO.PRD"));
    UZ_FileInfo info;
    ASSERT_TRUE(unzip.GetFileInfo(info));
    // The reported name keeps the archive's own case.
    EXPECT_EQ(info.strName, CString(u"instinfo.prd"));
    EXPECT_FALSE(info.bFolder);
    ASSERT_TRUE(unzip.UnzipTo(U(one.string())));
    EXPECT_EQ(Read(one / "instinfo.prd"), "N root\n");
    // "other/c.txt" finds the stored "Other\c.txt": slash and backslash match each other and case
    // is ignored.
    ASSERT_TRUE(unzip.GotoFile(u"other/c.txt"));
    ASSERT_TRUE(unzip.UnzipTo(U(one.string())));
    // Single files land under their bare names; no Other folder is made.
    EXPECT_EQ(FilesBelow(one), (std::vector<std::string>{"c.txt", "instinfo.prd"}));

    // A folder: what lies below it, relative to it; its progress adds up to the bytes written.
    const fs::path folder = testsupport::MakeTempDir("folder");
    uint64_t written = 0;
    int messages = 0;
    // Each progress message is UZM_BYTESWRITTEN with the byte count in wParam. The sum is compared
    // with the bytes actually unpacked.
    unzip.SetNotifyWindow([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        EXPECT_EQ(message, UZM_BYTESWRITTEN);
        written += wParam;
        ++messages;
        return 1;
    });
    // Selects a folder that has no entry of its own but is a prefix of file entries. What lies
    // below it is written relative to it.
    ASSERT_TRUE(unzip.GotoFile(u"setup\\prog"));
    ASSERT_TRUE(unzip.UnzipTo(U(folder.string())));
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"a.txt", "sub/", "sub/b.bin"}));
    EXPECT_EQ(Read(folder / "sub/b.bin"), big);
    // Only the folder's files count: 5 + 200000 = 200005.
    EXPECT_EQ(written, 5u + big.size());
    EXPECT_GT(messages, 2);

    // Everything, over files that are there already; no temporary file stays behind.
    const fs::path all = testsupport::MakeTempDir("all");
    // An existing file with other content must be replaced.
    std::ofstream(all / "instinfo.prd") << "old";
    ASSERT_TRUE(unzip.Unzip(U(all.string())));
    EXPECT_EQ(Read(all / "instinfo.prd"), "N root\n");
    // The exact list shows that the stored backslash became a folder level and that nothing else
    // (no temporary file) is left in the target.
    EXPECT_EQ(FilesBelow(all), (std::vector<std::string>{"Other/", "Other/c.txt", "Setup/", "Setup/Prog/",
                                                         "Setup/Prog/a.txt", "Setup/Prog/sub/", "Setup/Prog/sub/b.bin",
                                                         "instinfo.prd"}));

    EXPECT_FALSE(unzip.GotoFile(u"missing.txt"));
    CUnzipper broken;
    const std::string junk = testsupport::MakeTempDir("junk") + "/x.zip";
    // Starts like a zip but holds nothing more. Opening fails, and unpacking after a failed open
    // fails as well.
    std::ofstream(junk) << "PK but nothing more";
    EXPECT_FALSE(broken.OpenZip(U(junk)));
    EXPECT_FALSE(broken.UnzipTo(U(junk)));
}

TEST(Unzipper, TheCheckPassWritesNothingAndListsTargetsThatCannotBeReplaced)
{
    const std::string zip = MakeZip({{"p/a.txt", "a"}, {"p/b.txt", "b"}, {"p/c.txt", "c"}});
    CUnzipper unzip;
    ASSERT_TRUE(unzip.OpenZip(U(zip)));
    const fs::path target = testsupport::MakeTempDir("target");
    // An existing file can be replaced, so it is not listed.
    std::ofstream(target / "a.txt") << "old a";
    // A folder where a file should go cannot be replaced.
    fs::create_directories(target / "b.txt"); // a folder where a file should go
    ASSERT_TRUE(unzip.GotoFile(u"p"));
    std::vector<CString> locked;
    // true asks for the check pass only; the vector collects the full paths of targets that cannot
    // be replaced.
    ASSERT_TRUE(unzip.UnzipTo(U(target.string()), true, &locked));
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0], U((target / "b.txt").string()));
    // Neither the existing file is changed nor a missing one created, so the check pass writes
    // nothing.
    EXPECT_EQ(Read(target / "a.txt"), "old a");
    EXPECT_FALSE(fs::exists(target / "c.txt"));
}

TEST(Unzipper, EntriesThatWouldLeaveTheTargetAreRefusedBeforeAnythingIsWritten)
{
    // Each bad entry is labelled by what, for the failure messages.
    struct Case
    {
        const char* what;
        Entry bad;
    } cases[] = {
        {"parent folder", {"../evil.txt", "x"}},
        {"parent deeper", {"ok/../../evil.txt", "x"}},
        {"backslash parent", {"ok\\..\\..\\evil.txt", "x"}},
        {"absolute", {"/tmp/evil.txt", "x"}},
        {"drive", {"C:\\evil.txt", "x"}},
        {"symbolic link", {"link", "/etc", Entry::Symlink}},
    };
    for (const Case& c : cases) {
        // The bad entry sits between two good ones. first.txt coming first shows that the refusal
        // happens before any entry is written.
        const std::string zip = MakeZip({{"first.txt", "1"}, c.bad, {"last.txt", "2"}});
        CUnzipper unzip;
        ASSERT_TRUE(unzip.OpenZip(U(zip))) << c.what;
        const fs::path root = testsupport::MakeTempDir("root");
        // The target is one level below root, so an entry escaping with ".." would land in root,
        // which is checked after unpacking.
        const fs::path target = root / "target";
        EXPECT_FALSE(unzip.Unzip(U(target.string()))) << c.what;
        // The error must contain the German wording for a forbidden entry; the full text is
        // printed on failure.
        EXPECT_GE(unzip.GetLastError().Find(u"Unzulässiger Eintrag"), 0) << c.what << unzip.GetLastError().ToUtf8();
        EXPECT_FALSE(fs::exists(target / "first.txt")) << c.what;
        EXPECT_FALSE(fs::exists(root / "evil.txt")) << c.what;
        // The good entries alone can still be taken.
        ASSERT_TRUE(unzip.GotoFile(u"last.txt"));
        EXPECT_TRUE(unzip.UnzipTo(U(target.string()))) << c.what;
        EXPECT_EQ(Read(target / "last.txt"), "2");
    }

    // A folder of the target that is a link to elsewhere is not followed.
    const fs::path root = testsupport::MakeTempDir("linked");
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "target");
    fs::create_directory_symlink(outside, root / "target" / "sub");
    CUnzipper unzip;
    ASSERT_TRUE(unzip.OpenZip(U(MakeZip({{"sub/x.txt", "x"}}))));
    EXPECT_FALSE(unzip.Unzip(U((root / "target").string())));
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
}

// Bounds set before an archive is opened: more entries than allowed are refused at opening, an entry or all
// entries together beyond their bound before anything is written; without bounds the same archive unpacks.
TEST(Unzipper, BoundsOfEntriesAndUnpackedBytesRefuseAnArchiveBeforeAnythingIsWritten)
{
    // Three entries of 100, 150 and 100 bytes, 350 in all.
    const std::string zip = MakeZip({{"a.htm", std::string(100, 'a')}, {"b.htm", std::string(150, 'b')},
                                     {"c.htm", std::string(100, 'c')}});
    // Each case sets one bound below the archive's value and leaves the others at 0. Its message
    // names only that bound, so the zeros do not trip.
    const struct
    {
        const char* name;
        size_t entries;
        uint64_t entryBytes, totalBytes;
        const char16_t* why;
    } cases[] = {
        {"entries", 2, 0, 0, u"mehr als 2 Einträge"},
        {"one entry", 0, 120, 0, u"Der Eintrag 'b.htm' des Archivs ist entpackt größer als"},
        {"all entries", 0, 0, 300, u"Das Archiv ist entpackt größer als"},
    };
    // The entry bound 2 is below 3; the entry bound 120 is exceeded only by b.htm's 150, so b.htm
    // is named; the total bound 300 is below 350.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = testsupport::MakeTempDir("bounded");
        CUnzipper unzip;
        unzip.SetLimits(c.entries, c.entryBytes, c.totalBytes);
        // With && a failed OpenZip skips Unzip, which is where the bound on entries takes effect.
        const bool unpacked = unzip.OpenZip(U(zip)) && unzip.Unzip(U(target));
        EXPECT_FALSE(unpacked);
        EXPECT_GE(unzip.GetLastError().Find(c.why), 0) << unzip.GetLastError().ToUtf8();
        // In each case the target stays empty.
        EXPECT_TRUE(fs::is_empty(target));
    }
    const std::string target = testsupport::MakeTempDir("bounded");
    CUnzipper unzip;
    // Bounds exactly equal to the archive's values (3 entries, 150 bytes, 350 bytes) are allowed.
    unzip.SetLimits(3, 150, 350);
    ASSERT_TRUE(unzip.OpenZip(U(zip)) && unzip.Unzip(U(target))) << unzip.GetLastError().ToUtf8();
    EXPECT_EQ(fs::file_size(target + "/b.htm"), 150u);
}

TEST(CabDecompression, ListsAndExtractsFilesAndRefusesNamesLeavingTheTarget)
{
    // 8 + 70000 + 1 bytes in the stream give blocks of 32768, 32768 and 4473.
    const std::string big(70000, 'y'); // spans three data blocks
    const std::string cab = MakeCab({{"Setup.exe", "MZ setup"}, {"data\\big.bin", big}, {"..\\evil.txt", "x"}});
    CCabDecompression c;
    ASSERT_TRUE(c.Open(U(cab))) << c.GetLastError().ToUtf8();
    // Opening and listing accept the name with "..". The name is refused only when that entry is
    // extracted.
    ASSERT_EQ(c.GetFileCount(), 3);
    // Names keep the backslash as stored.
    EXPECT_EQ(c.GetFileList()[1].strName, CString(u"data\\big.bin"));
    EXPECT_EQ(c.GetFileList()[1].nUncompressedSize, big.size());
    const fs::path target = testsupport::MakeTempDir("cabout");
    // The name is matched without regard to case, and the file is written with its stored case,
    // "Setup.exe".
    ASSERT_TRUE(c.ExtractFile(u"setup.EXE", U(target.string())));
    // A forward slash matches the stored backslash, and the file goes into its folder data/.
    ASSERT_TRUE(c.ExtractFile(u"data/big.bin", U(target.string()))) << c.GetLastError().ToUtf8();
    EXPECT_EQ(Read(target / "Setup.exe"), "MZ setup");
    EXPECT_EQ(Read(target / "data" / "big.bin"), big);
    // The escaping entry is refused, and nothing appears beside the target.
    EXPECT_FALSE(c.ExtractFile(u"..\\evil.txt", U(target.string())));
    EXPECT_FALSE(fs::exists(target.parent_path() / "evil.txt"));
    EXPECT_FALSE(c.ExtractFile(u"none.txt", U(target.string())));
}
