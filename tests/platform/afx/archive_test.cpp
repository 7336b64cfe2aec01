// CArchive: byte layout of numbers, texts, counts and objects; bounded reads of damaged streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "TestHome.h"
#include "afx/AfxException.h"
#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afx/CMemFile.h"

namespace {

using namespace afxtest;

// a is taken by value, so the caller's first vector is left unchanged.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

CString Repeat(char16_t ch, int n) { return CString(ch, n); }

TEST(CArchiveTest, NumbersAreLittleEndianInTheirOwnSize)
{
    const Bytes got = Store([](CArchive& ar) {
        // Each value is written in its own size, least significant byte first: LONG(-2) becomes FE
        // FF FF FF, bool takes one byte, int and unsigned take four, and char16_t takes two.
        ar << BYTE(0x12) << WORD(0x3456) << LONG(-2) << DWORD(0x89ABCDEF) << 1.5f << -2.0
           << LONGLONG(-3) << ULONGLONG(0x0102030405060708ULL) << short(-4) << true << 7 << 8u << u'Z';
    });
    const Bytes want = {0x12, 0x56, 0x34, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                        0x00, 0x00, 0xC0, 0x3F,                                            // 1.5f
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,                    // -2.0
                        0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                    // -3
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,                    //
                        0xFC, 0xFF, 0x01, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, // short, bool, int, unsigned
                        0x5A, 0x00};
    EXPECT_EQ(got, want);

    // Reading in the same order as the writes must give back every value exactly.
    Load(got, [](CArchive& ar) {
        BYTE by;
        WORD w;
        LONG l;
        DWORD dw;
        float f;
        double d;
        LONGLONG ll;
        ULONGLONG ull;
        short s;
        bool b;
        int i;
        unsigned u;
        char16_t c;
        ar >> by >> w >> l >> dw >> f >> d >> ll >> ull >> s >> b >> i >> u >> c;
        EXPECT_EQ(by, 0x12);
        EXPECT_EQ(w, 0x3456);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(dw, 0x89ABCDEFu);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.0);
        EXPECT_EQ(ll, -3);
        EXPECT_EQ(ull, 0x0102030405060708ULL);
        EXPECT_EQ(s, -4);
        EXPECT_TRUE(b);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(u, 8u);
        EXPECT_EQ(c, u'Z');
    });
}

TEST(CArchiveTest, TextLengthPrefixesAtEveryBoundary)
{
    struct Case
    {
        int length;
        Bytes prefix;
    };
    // After the FF FE FF marker, lengths up to 254 take one byte. 255 escapes with FF followed by
    // 16 bits, and from 65534 on FF FF escapes to 32 bits: 70000 = 0x00011170 is written 70 11 01
    // 00.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A character above 0xFF shows the UTF-16LE order of the units.
        CString text = Repeat(u'a', c.length);
        // Making the last character the euro sign (U+20AC) shows that its two bytes are stored AC
        // then 20.
        if (c.length > 0)
            text.SetAt(c.length - 1, u'\u20AC');
        // The 512-byte buffer makes long texts cross many buffer refills when they are stored and
        // loaded.
        const Bytes got = Store([&](CArchive& ar) { ar << text; }, 512);
        // The stream is the prefix plus two bytes per UTF-16 unit, with nothing after the text.
        ASSERT_EQ(got.size(), c.prefix.size() + 2 * static_cast<std::size_t>(c.length));
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        if (c.length > 0) {
            EXPECT_EQ(got[c.prefix.size()], 'a');
            EXPECT_EQ(got[c.prefix.size() + 1], 0);
            EXPECT_EQ(got[got.size() - 2], 0xAC);
            EXPECT_EQ(got[got.size() - 1], 0x20);
        }
        // back starts as "old" so that the check below shows loading replaces the text rather than
        // appending to it.
        CString back(u"old");
        Load(got, [&](CArchive& ar) {
            ar >> back;
            // The whole stream has been read, so no bytes remain in the archive's buffer.
            EXPECT_TRUE(ar.IsBufferEmpty());
        }, 512);
        EXPECT_TRUE(back == text);
    }
}

TEST(CArchiveTest, NarrowTextsAreReadAsWindows1252)
{
    struct Case
    {
        Bytes bytes;
        CString want;
    };
    // The FF escape selects a 16-bit length, here 00 01 = 256.
    Bytes long8 = {0xFF, 0x00, 0x01};  // 256 bytes
    long8.insert(long8.end(), 256, 'x');
    // FF then FF FF escapes to a 32-bit length of 0x00010000 = 65536 bytes, each 0x80 becoming the
    // euro sign.
    Bytes huge8 = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00};  // 65536 bytes
    huge8.insert(huge8.end(), 65536, 0x80);
    const Case cases[] = {
        {{0x00}, CString()},
        {{0x05, 'M', 0xFC, 'l', 'l', 0x80}, CString(u"M\u00FCll\u20AC")},
        {{0x03, 0x81, 0x9F, 0xFF}, CString(u"\u0081\u0178\u00FF")},
        {long8, Repeat(u'x', 256)},
        {huge8, Repeat(u'\u20AC', 65536)},
    };
    for (const Case& c : cases) {
        CString got;
        Load(c.bytes, [&](CArchive& ar) { ar >> got; });
        EXPECT_TRUE(got == c.want) << got.GetLength();
    }
}

TEST(CArchiveTest, DamagedTextsThrowInsteadOfReadingOrAllocating)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int cause;
    };
    const Case cases[] = {
        {"empty stream", {}, CArchiveException::endOfFile},
        {"marker without length", {0xFF, 0xFE, 0xFF}, CArchiveException::endOfFile},
        {"wide text one unit short", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'}, CArchiveException::endOfFile},
        {"narrow text one byte short", {0x03, 'a', 'b'}, CArchiveException::endOfFile},
        {"16-bit length, no data", {0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x10}, CArchiveException::endOfFile},
        {"32-bit length of 2^31-1", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
         CArchiveException::endOfFile},
        {"64-bit length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0x40},
         CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CString s;
        EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, [&](CArchive& ar) { ar >> s; }); }), c.cause);
    }
}

TEST(CArchiveTest, EveryTruncationOfARecordIsRefused)
{
    // A record like the exchange records write: numbers, short and long texts, a count, a date.
    COleDateTime date(45000.25);
    // The record is stored once, and each prefix of it is then read back below.
    const Bytes full = Store([&](CArchive& ar) {
        ar << 2.0 << LONG(0) << WORD(4);
        ar << CString(u"Titel") << Repeat(u'y', 300);
        ar.WriteCount(2);
        ar << LONG(7) << CString(u"\u00C4nderung") << date;
    });
    auto readAll = [&](CArchive& ar) {
        double d;
        LONG l;
        WORD w;
        CString a, b, c;
        COleDateTime t;
        ar >> d >> l >> w >> a >> b;
        EXPECT_EQ(ar.ReadCount(), 2u);
        ar >> l >> c >> t;
        EXPECT_EQ(c, u"\u00C4nderung");
        EXPECT_EQ(t.m_dt, date.m_dt);
        EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    };
    // -1 means the complete record reads through without any exception.
    EXPECT_EQ(ArchiveCause([&] { Load(full, readAll); }), -1);
    // Every prefix from 0 bytes up to one byte short must fail with endOfFile, wherever the cut
    // falls: inside a number, a length prefix, a text, the count or the date.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        // A small buffer makes the reads cross buffer refills.
        EXPECT_EQ(ArchiveCause([&] { Load(part, readAll, 16); }), CArchiveException::endOfFile);
    }
}

TEST(CArchiveTest, CountsUseTheEscapeAndAreBoundedByTheStream)
{
    struct Case
    {
        DWORD_PTR count;
        Bytes bytes;
    };
    // Counts below 0xFFFF take two bytes. 0xFFFF itself escapes to FF FF followed by 32 bits, so
    // 0x10000 is written FF FF 00 00 01 00.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        // Followed by as many bytes as elements, the count is accepted...
        const Bytes withData = Concat(c.bytes, Bytes(c.count, 0));
        Load(withData, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
        // ...one byte fewer and it cannot be right.
        if (c.count > 0) {
            // With 0xFFFF announced and only 0xFFFE bytes following, ReadCount throws endOfFile
            // before any element is read.
            const Bytes shortData = Concat(c.bytes, Bytes(c.count - 1, 0));
            EXPECT_EQ(ArchiveCause([&] { Load(shortData, [](CArchive& ar) { ar.ReadCount(); }); }),
                      CArchiveException::endOfFile);
        }
    }
}

TEST(CArchiveTest, WorksOverADiskFileAndChecksAgainstItsLength)
{
    const CString path = CString::FromUtf8(testsupport::MakeTempDir("ar") + "/data.bin");
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        // The 64-byte buffer forces many writes to the file while the 100 lines are stored.
        CArchive ar(&file, CArchive::store, 64);
        for (int i = 0; i < 100; ++i)
            ar << CString::Formatted(u"line %d", i) << LONG(i);
        ar.WriteCount(1000000);  // claims far more than the file holds
    }  // the archive's destructor flushes
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load, 64);
    for (int i = 0; i < 100; ++i) {
        CString s;
        LONG l;
        ar >> s >> l;
        ASSERT_EQ(s, CString::Formatted(u"line %d", i));
        ASSERT_EQ(l, i);
    }
    // After the 100 lines, the 1000000 count is refused because the file's remaining length is far
    // smaller.
    EXPECT_EQ(ArchiveCause([&] { ar.ReadCount(); }), CArchiveException::endOfFile);
}

TEST(CArchiveTest, WrongDirectionAndLoadFlush)
{
    CMemFile file;
    CArchive store(&file, CArchive::store);
    LONG l;
    // Reading from a storing archive throws writeOnly, and writing to a loading one throws
    // readOnly.
    EXPECT_EQ(ArchiveCause([&] { store >> l; }), CArchiveException::writeOnly);
    store << LONG(1) << LONG(2);
    store.Close();

    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    EXPECT_EQ(ArchiveCause([&] { load << LONG(3); }), CArchiveException::readOnly);
    load >> l;
    EXPECT_EQ(l, 1);
    // The archive read ahead; Flush gives the unread bytes back to the file.
    EXPECT_EQ(file.GetPosition(), 8u);
    load.Flush();
    EXPECT_EQ(file.GetPosition(), 4u);
    load >> l;
    EXPECT_EQ(l, 2);
}

TEST(CArchiveTest, LinesOfTextAndRawBytes)
{
    const Bytes bytes = Store([](CArchive& ar) {
        ar.WriteString(u"eins\r\nzwei\n");
        ar.WriteString(u"drei");
        ar.Write("\x01\x02", 2);
    });
    // WriteString writes UTF-16 units without a length prefix, and Write writes raw bytes:
    // "eins\r\nzwei\n" has 11 units and "drei" 4, so 15 × 2 + 2 = 32 bytes.
    EXPECT_EQ(bytes.size(), 2u * 15 + 2);
    Bytes textOnly(bytes.begin(), bytes.end() - 2);
    Load(textOnly, [](CArchive& ar) {
        CString s;
        // ReadString ends a line at either \r\n or \n and drops the line end. The last line needs
        // none, and after it ReadString returns false.
        ASSERT_TRUE(ar.ReadString(s));
        EXPECT_EQ(s, u"eins");
        ASSERT_TRUE(ar.ReadString(s));
        EXPECT_EQ(s, u"zwei");
        ASSERT_TRUE(ar.ReadString(s));
        EXPECT_EQ(s, u"drei");
        EXPECT_FALSE(ar.ReadString(s));
    });
    Load(bytes, [](CArchive& ar) {
        char buf[40] = {};
        // Read returns the 32 bytes available, fewer than the 40 asked for, and the first raw byte
        // lands at offset 30.
        EXPECT_EQ(ar.Read(buf, sizeof buf), 32u);
        EXPECT_EQ(buf[30], 1);
    });
}

TEST(CArchiveTest, DatesCarryTheirStatus)
{
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    const Bytes bytes = Store([&](CArchive& ar) { ar << nullDate; });
    const Bytes want = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, want);
    // back starts as a valid date so the check below shows that the loaded null status replaces
    // it.
    COleDateTime back(1.0);
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back.GetStatus(), COleDateTime::null);
}

}  // namespace
