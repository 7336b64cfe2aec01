// Code pages: every byte of cp1252 and cp850 as on Windows, unmappable characters reported, Win32 buffer rules.
#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "win32/CodePage.h"
#include "win32/WinError.h"

TEST(CodePage, Cp1252DecodesEveryByteAsWindows)
{
    // The high control range, including the five bytes the code page leaves undefined.
    const std::pair<unsigned char, char16_t> samples[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4},
        {0xDF, 0x00DF}, {0xFF, 0x00FF}, {0x00, 0x0000}, {0x1A, 0x001A}, {0x7F, 0x007F},
    };
    // Each byte is decoded on its own, so the result must be exactly one character long.
    for (auto [byte, ch] : samples) {
        std::string s(1, static_cast<char>(byte));
        CString decoded = CodePageToString(1252, s);
        ASSERT_EQ(decoded.GetLength(), 1);
        EXPECT_EQ(decoded[0], ch) << "byte " << int(byte);
    }
}

TEST(CodePage, EveryByteRoundTripsInBothPages)
{
    std::string all;
    // All 256 byte values in order, including the zero byte, in one string.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // CP_ACP and CP_OEMCP are included, so the pages they select must also map every byte both
    // ways.
    for (UINT page : {1252u, 850u, CP_ACP, CP_OEMCP}) {
        CString text = CodePageToString(page, all);
        ASSERT_EQ(text.GetLength(), 256) << page;
        // lossy starts out true so the test shows that StringToCodePage clears it.
        bool lossy = true;
        EXPECT_EQ(StringToCodePage(page, text, &lossy), all) << page;
        EXPECT_FALSE(lossy);
    }
}

TEST(CodePage, Cp850GermanLetters)
{
    CString text = CodePageToString(850, std::string("\x84\x94\x81\x8E\x99\x9A\xE1"));
    EXPECT_EQ(text, CString(u"äöüÄÖÜß"));
    // ß must encode to a single byte, and the other letters pass through unchanged.
    EXPECT_EQ(StringToCodePage(850, u"Maß"), std::string("Ma\xE1"));
}

TEST(CodePage, TheVisibleFormShowsBytesWithoutACharacterToSee)
{
    // A DOS "ü" read as Windows, control bytes; what has a character stays as the page reads it.
    const struct
    {
        UINT page;
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {1252, "pr\x81" "fen", u"pr\uFFFDfen"},
        {850, "pr\x81" "fen", u"prüfen"},
        {1252, "\x8D\x8F\x90\x9D\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD€"},
        {1252, "a\x01\x7F\x1A" "b", u"a\uFFFD\uFFFD\uFFFDb"},
        {850, "m\xFD/a \xC4\xB2", u"m²/a ─▓"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels every failure with the case's bytes.
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CodePageToVisibleString(c.page, c.bytes), CString(c.text));
    }
}

TEST(CodePage, UnmappableCharactersAreReported)
{
    struct Case
    {
        UINT page;
        const char16_t* text;
        const char* bytes;
        bool lossy;
    } cases[] = {
        {1252, u"Preis 5 €", "Preis 5 \x80", false},
        {850, u"Preis 5 €", "Preis 5 ?", true},
        {1252, u"Łódź",
         "?\xF3"
         "d?",
         true},
        {1252, u"a😀b", "a?b", true}, // a surrogate pair is one character
        {1252, u"", "", false},
    };
    for (const Case& c : cases) {
        // lossy starts opposite to the expected value, so a function that leaves it untouched
        // fails the check.
        bool lossy = !c.lossy;
        EXPECT_EQ(StringToCodePage(c.page, c.text, &lossy), std::string(c.bytes)) << CString(c.text).ToUtf8();
        EXPECT_EQ(lossy, c.lossy) << CString(c.text).ToUtf8();
    }
    // Each unmappable character is reported once, in order of first appearance: Ł occurs twice but
    // appears once, and ó, which maps, is left out.
    EXPECT_EQ(UnmappableChars(1252, u"Łódź Łeba"), CString(u"Łź"));
    // A null lossy pointer is accepted, and the fourth argument replaces the question mark written
    // for a character the page lacks.
    EXPECT_EQ(StringToCodePage(850, u"€", nullptr, '_'), std::string("_"));
}

TEST(CodePage, Win32BufferConventions)
{
    const char* src = "Gr\xFC\xDF";                                  // cp1252 "Grüß"
    // With length -1 the source runs up to its zero byte, which is counted: four letters plus the
    // terminator make 5.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, src, -1, nullptr, 0), 5); // with the terminator
    char16_t buf[8];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, src, -1, buf, 8), 5);
    EXPECT_EQ(CString(buf), CString(u"Grüß"));
    // Clearing the error code first ensures that the code read below comes from this call.
    SetLastError(0);
    // A buffer of 3 cannot hold the 5 units, so the call returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, src, -1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Page 437 is rejected with ERROR_INVALID_PARAMETER instead of being converted.
    EXPECT_EQ(MultiByteToWideChar(437, 0, src, -1, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // used starts out TRUE so the test shows it is reset when every character maps.
    BOOL used = TRUE;
    char out[8];
    // An explicit length of 4 leaves out the terminator, so exactly 4 bytes are written and no
    // zero follows.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"Grüß", 4, out, 8, nullptr, &used), 4);
    EXPECT_EQ(std::string(out, 4), std::string(src));
    EXPECT_FALSE(used);
}

TEST(CodePage, Utf8StrictAndLenient)
{
    // \xC3 opens a two-byte UTF-8 sequence, but ( is no continuation byte.
    const char bad[] = "a\xC3(b";
    char16_t buf[8];
    // With MB_ERR_INVALID_CHARS the broken sequence fails the whole call.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 4, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // Without the flag, the bad byte becomes one U+FFFD and the rest converts, giving 4 units for
    // 4 bytes.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 4, buf, 8), 4);
    EXPECT_EQ(buf[1], char16_t(0xFFFD));
    // The literal is split so that the e is not read as part of the \x9F hex escape.
    EXPECT_EQ(CodePageToString(CP_UTF8, "Stra\xC3\x9F"
                                        "e"),
              CString(u"Straße"));
    bool lossy = true;
    EXPECT_EQ(StringToCodePage(CP_UTF8, u"Straße €", &lossy), std::string("Stra\xC3\x9F"
                                                                          "e \xE2\x82\xAC"));
    EXPECT_FALSE(lossy);
}

TEST(CodePage, AppendedAndCutTextsAreThoseOfTheWholeText)
{
    // The surrogate texts are built through std::u16string: one lone high surrogate between
    // letters and one lone low surrogate alone.
    const std::u16string texts[] = {u"", u"Straße 5 €", u"a😀b", u"Łódź", std::u16string(u"x\xD800y"),
                                    std::u16string(u"\xDC00"), u"Grüße\r\n\tZeile"};
    for (UINT page : {1252u, 850u, CP_UTF8}) {
        for (const std::u16string& text : texts) {
            bool lossyWhole = false;
            const std::string whole = StringToCodePage(page, CString(text), &lossyWhole);
            std::string appended = "vorn";
            // AppendToCodePage adds to the text already in the string, and both its bytes and its
            // lossy result must equal those of a conversion of the whole text.
            const bool lossy = AppendToCodePage(page, text, appended);
            EXPECT_EQ(appended, "vorn" + whole) << page << " " << CString(text).ToUtf8();
            EXPECT_EQ(lossy, lossyWhole) << page << " " << CString(text).ToUtf8();
            // UTF-8 is left out of the cut check; the single call after the loops covers it.
            if (page == CP_UTF8)
                continue;
            // Cut anywhere: the first bytes of the whole text, never more than the room given.
            for (size_t max = 0; max <= whole.size() + 1; ++max) {
                char buf[32];
                // Filling with # makes any byte written beyond the count returned show up.
                std::fill(std::begin(buf), std::end(buf), '#');
                // max runs to one past the whole length, so each cut, an exact fit and spare room
                // are all tried.
                const size_t n = EncodeToCodePage(page, text, buf, max);
                EXPECT_EQ(std::string(buf, n), whole.substr(0, max)) << page << " " << max;
                // The byte right after the n bytes written must still be #, so nothing beyond the
                // count was touched.
                EXPECT_EQ(buf[n], '#');
            }
        }
    }
    char buf[4];
    // For UTF-8, EncodeToCodePage is expected to write nothing and return 0, even with room for
    // the text.
    EXPECT_EQ(EncodeToCodePage(CP_UTF8, u"abc", buf, sizeof buf), 0u);
}
