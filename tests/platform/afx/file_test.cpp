// CFile, CMemFile and CStdioFile: open failures, positioning, memory growth, text encodings and line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestHome.h"
#include "afx/AfxException.h"
#include "afx/CFile.h"
#include "afx/CMemFile.h"
#include "afx/CStdioFile.h"

namespace {

// Runs f and returns the m_cause of a CFileException it throws, after releasing the exception with
// Delete. It returns -1 when f throws nothing, so a test that expects a cause fails if the call
// succeeds. Exceptions of any other type pass through.
template <class F>
int FileCause(F f)
{
    try {
        f();
    } catch (CFileException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// Reads in binary mode, so CR LF pairs, zero bytes and marks at the start come back exactly as
// stored on disk.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the caller opens it.
void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CFileTest, OpenFailuresCarryTheirCause)
{
    const std::string dir = testsupport::MakeTempDir("open");
    CFile file;
    CFileException e;
    // With an exception object passed in, Open reports failure by returning false and filling e
    // instead of throwing. m_strFileName keeps the path exactly as given.
    EXPECT_FALSE(file.Open(CString::FromUtf8(dir + "/missing.txt"), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, CString::FromUtf8(dir + "/missing.txt"));
    // The same e is reused here. A directory opened for reading gives accessDenied and overwrites
    // the earlier fileNotFound.
    EXPECT_FALSE(file.Open(CString::FromUtf8(dir), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(file.IsOpen());
    // The constructor has no out-parameter, so a parent directory that does not exist is thrown as
    // badPath and caught by FileCause.
    EXPECT_EQ(FileCause([&] { CFile f(CString::FromUtf8(dir + "/no/such/dir/x"), CFile::modeCreate | CFile::modeWrite); }),
              CFileException::badPath);
    // file never opened, so even a zero-byte read throws invalidFile instead of returning 0.
    EXPECT_EQ(FileCause([&] { file.Read(nullptr, 0); }), CFileException::invalidFile);
}

TEST(CFileTest, ReadWriteSeekAndLength)
{
    const std::string dir = testsupport::MakeTempDir("rw");
    // Both the directory and the name contain dots. The name comes from the last path part, and
    // the title drops only the last extension, giving "Daten.Teil".
    const CString path = CString::FromUtf8(dir + "/sub.dir/Daten.Teil.bin");
    std::filesystem::create_directories(dir + "/sub.dir");
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary);
        file.Write("abcdef", 6);
        EXPECT_EQ(file.GetLength(), 6u);
        // Seek returns the new position: 6 - 2 = 4.
        EXPECT_EQ(file.Seek(-2, CFile::end), 4u);
        char buf[8] = {};
        // Eight bytes are asked for from position 4 of 6, so 2 come back. buf was zeroed, so it
        // still ends as a C string "ef".
        EXPECT_EQ(file.Read(buf, 8), 2u);  // short only at the end
        EXPECT_STREQ(buf, "ef");
        file.SeekToBegin();
        // Truncates to "abc", so SeekToEnd then lands at 3.
        file.SetLength(3);
        EXPECT_EQ(file.SeekToEnd(), 3u);
        // From 3, a step of -10 would reach -7, before the start, which is refused as badSeek.
        EXPECT_EQ(FileCause([&] { file.Seek(-10, CFile::current); }), CFileException::badSeek);
        EXPECT_EQ(file.GetFileName(), u"Daten.Teil.bin");
        EXPECT_EQ(file.GetFileTitle(), u"Daten.Teil");
        EXPECT_EQ(file.GetFilePath(), path);
        file.Flush();
        file.Close();
    }
    // Without truncation the content stays; with it the file is emptied.
    {
        // modeCreate with modeNoTruncate opens the existing file and keeps its 3 bytes.
        CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 3u);
    }
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, 3u);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    EXPECT_GT(status.m_mtime, 0);
    {
        // modeCreate alone empties the existing file.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);
    }
    const CString moved = CString::FromUtf8(dir + "/moved.bin");
    // After the rename the old path has no status. A second rename and a second Remove both fail
    // with fileNotFound.
    CFile::Rename(path, moved);
    EXPECT_FALSE(CFile::GetStatus(path, status));
    EXPECT_EQ(FileCause([&] { CFile::Rename(path, moved); }), CFileException::fileNotFound);
    CFile::Remove(moved);
    EXPECT_EQ(FileCause([&] { CFile::Remove(moved); }), CFileException::fileNotFound);
}

TEST(CMemFileTest, GrowsAttachesAndDetaches)
{
    // One hundred writes of 10 bytes each must grow the memory well past its start. The length
    // counts the bytes written: 1000.
    CMemFile file(16);
    for (int i = 0; i < 100; ++i)
        file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 1000u);
    // Writing at 1010 of 1000 gives length 1011. Bytes 1000 to 1009 read as zero, and 1005 is
    // checked.
    file.Seek(1010, CFile::begin);  // a write past the end leaves zeros
    file.Write("x", 1);
    EXPECT_EQ(file.GetLength(), 1011u);
    EXPECT_EQ(file.GetBuffer()[1005], 0);
    // Shrinking below the position (1011) moves the position to the new end, 5.
    file.SetLength(5);
    EXPECT_EQ(file.GetPosition(), 5u);
    file.SeekToBegin();
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "01234");
    // Detach hands the memory to the caller and leaves the file empty. The test releases it with
    // std::free.
    BYTE* p = file.Detach();
    EXPECT_EQ(file.GetLength(), 0u);
    std::free(p);

    // A caller's buffer without grow step is a fixed file of its size.
    BYTE fixed[4] = {'a', 'b', 'c', 'd'};
    // Writes go straight into the caller's array: "XY" at 2 replaces c and d.
    CMemFile view(fixed, sizeof fixed);
    EXPECT_EQ(view.GetLength(), 4u);
    view.Seek(2, CFile::begin);
    view.Write("XY", 2);
    EXPECT_EQ(fixed[3], 'Y');
    bool memoryError = false;
    try {
        // The position is now 4, the whole array, and there is no grow step, so one more byte
        // throws CMemoryException.
        view.Write("Z", 1);
    } catch (CMemoryException* e) {
        e->Delete();
        memoryError = true;
    }
    EXPECT_TRUE(memoryError);

    // With a grow step it starts empty and moves to its own memory once it outgrows the buffer.
    BYTE small[2] = {0, 0};
    // With grow step 8, the length starts at 0. Five bytes exceed the 2-byte array, so the data
    // goes to new memory and small stays untouched.
    CMemFile growing(small, sizeof small, 8);
    EXPECT_EQ(growing.GetLength(), 0u);
    growing.Write("hello", 5);
    EXPECT_EQ(small[0], 0);
    BYTE* own = growing.Detach();
    EXPECT_EQ(own[4], 'o');
    std::free(own);
    // A target before the start is refused even on an empty file.
    EXPECT_EQ(FileCause([&] { CMemFile().Seek(-1, CFile::begin); }), CFileException::badSeek);
}

TEST(CStdioFileTest, ReadsEachEncodingAndLineEnd)
{
    const std::string dir = testsupport::MakeTempDir("txt");
    struct Case
    {
        const char* what;
        std::string bytes;
        UINT flags;
        std::vector<CString> lines;
    };
    // Without a mark or a flag, bytes are read as 8-bit text where 0xFC is ü and 0x80 is €. A last
    // line without an end is still returned. A cut UTF-8 sequence gives U+FFFD. Ctrl-Z ends 8-bit
    // text but not binary reads, and binary keeps the CR. The UTF-16 case passes length 10 because
    // its zero bytes would end a C literal.
    const Case cases[] = {
        {"cp1252 with CR LF", "M\xFCller\r\n\x80 5\r\nlast", 0, {u"M\u00FCller", u"\u20AC 5", u"last"}},
        {"empty lines", "\n\r\n\n", 0, {u"", u"", u""}},
        {"UTF-8 mark", "\xEF\xBB\xBFM\xC3\xBCller\n\xF0\x9F\x98\x80", 0, {u"M\u00FCller", u"\U0001F600"}},
        {"UTF-8 by flag", "\xC3\xA4\xC3", CFile::typeUtf8, {u"\u00E4\uFFFD"}},
        {"UTF-16 mark", std::string("\xFF\xFE" "a\0\r\0\n\0\xAC\x20", 10), 0, {u"a", u"\u20AC"}},
        {"Ctrl-Z ends 8-bit text", "eins\r\nzwei\x1A" "drei\r\n", 0, {u"eins", u"zwei"}},
        {"binary keeps CR and Ctrl-Z", "a\r\n\x1A", CFile::typeBinary, {u"a\r", u"\u001A"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/f" + std::to_string(n++) + ".txt";
        Spit(path, c.bytes);
        CStdioFile file(CString::FromUtf8(path), CFile::modeRead | c.flags);
        std::vector<CString> lines;
        CString line;
        // ReadString returns false at the end, and each line comes without its line end.
        while (file.ReadString(line))
            lines.push_back(line);
        EXPECT_EQ(lines.size(), c.lines.size());
        // The loop is bounded by the smaller size, so a count mismatch is reported without
        // indexing past either vector.
        for (std::size_t i = 0; i < std::min(lines.size(), c.lines.size()); ++i)
            EXPECT_EQ(lines[i], c.lines[i]) << i;
    }

    // The buffer form keeps the line end as "\n".
    const std::string path = dir + "/buf.txt";
    Spit(path, "ab\r\ncdef\n");
    CStdioFile file(CString::FromUtf8(path), CFile::modeRead);
    char16_t buf[4];
    // Each call fills at most 3 characters plus the terminator. "ab\r\n" gives "ab\n", and
    // "cdef\n" splits into "cde" and "f\n". After that nullptr marks the end.
    ASSERT_NE(file.ReadString(buf, 4), nullptr);
    EXPECT_EQ(CString(buf), u"ab\n");
    ASSERT_NE(file.ReadString(buf, 4), nullptr);
    EXPECT_EQ(CString(buf), u"cde");
    ASSERT_NE(file.ReadString(buf, 4), nullptr);
    EXPECT_EQ(CString(buf), u"f\n");
    EXPECT_EQ(file.ReadString(buf, 4), nullptr);
}

TEST(CStdioFileTest, WritesLinesWithCrLfInTheChosenEncoding)
{
    const std::string dir = testsupport::MakeTempDir("wtxt");
    const std::string path = dir + "/log.txt";
    {
        // Text mode writes CR LF for LF alone and keeps an existing CR LF. A CR and an LF sent in
        // separate calls become a single CR LF. ä and € become 0xE4 and 0x80, and 中 has no byte,
        // so it becomes '?'.
        CStdioFile log(CString::FromUtf8(path), CFile::modeCreate | CFile::modeWrite);
        log.WriteString(u"Datei: a.d81\r\n");  // already CR LF
        log.WriteString(u"Warnung \u00E4 \u20AC \u4E2D\n");  // LF alone, a character without a byte
        log.WriteString(u"split\r");
        log.WriteString(u"\n");
    }
    EXPECT_EQ(Slurp(path), "Datei: a.d81\r\nWarnung \xE4 \x80 ?\r\nsplit\r\n");

    // Without truncation the file is appended to.
    {
        CStdioFile log(CString::FromUtf8(path), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        log.WriteString(u"more\n");
    }
    // Only the last 6 bytes are compared, which shows the new line was appended after the earlier
    // content.
    EXPECT_EQ(Slurp(path).substr(Slurp(path).size() - 6), "more\r\n");

    const std::string wide = dir + "/wide.txt";
    {
        // typeUnicode writes the FF FE mark and then UTF-16LE, with the line end as CR LF in
        // 16-bit units.
        CStdioFile f(CString::FromUtf8(wide), CFile::modeCreate | CFile::modeWrite | CFile::typeUnicode);
        f.WriteString(u"\u20AC\n");
    }
    EXPECT_EQ(Slurp(wide), std::string("\xFF\xFE\xAC\x20\r\0\n\0", 8));
    const std::string utf8 = dir + "/utf8.txt";
    {
        // typeUtf8 with typeBinary writes no mark and keeps LF alone; the emoji takes four bytes.
        CStdioFile f(CString::FromUtf8(utf8), CFile::modeCreate | CFile::modeWrite | CFile::typeUtf8 | CFile::typeBinary);
        f.WriteString(u"\u00E4\U0001F600\n");
    }
    EXPECT_EQ(Slurp(utf8), "\xC3\xA4\xF0\x9F\x98\x80\n");

    // Without flags, the FF FE mark is recognised, so the wide file reads back as text without its
    // line end.
    CStdioFile back(CString::FromUtf8(wide), CFile::modeRead);
    CString line;
    ASSERT_TRUE(back.ReadString(line));
    EXPECT_EQ(line, u"\u20AC");
}

}  // namespace
