// Searching UTF-16 text several characters at a time: the result must be that of a plain loop wherever the
// character stands, in the whole steps and in the rest after them, and for characters that differ from the one
// looked for only in their high byte.
#include <string>

#include <gtest/gtest.h>

#include "material/store/MatScan.h"

namespace {

TEST(MatScan, FindAndCountGiveWhatAPlainLoopGivesWhereverTheCharacterStands)
{
    for (size_t n = 0; n <= 40; ++n) {
        // Filled with characters that share the low or the high byte of ";" (0x003B) without being one.
        std::u16string text(n, u'\u013B');
        for (size_t i = 0; i < n; i += 3)
            text[i] = u'\u3B00';
        EXPECT_EQ(MatFindChar(text.data(), n, u';'), n) << n;
        EXPECT_EQ(MatCountChar(text.data(), n, u';'), 0u) << n;
        for (size_t at = 0; at < n; ++at) {
            std::u16string one = text;
            one[at] = u';';
            EXPECT_EQ(MatFindChar(one.data(), n, u';'), at) << n << " " << at;
            EXPECT_EQ(MatCountChar(one.data(), n, u';'), 1u) << n << " " << at;
            // A second one later on: the first is found, both are counted.
            if (at + 5 < n) {
                one[at + 5] = u';';
                EXPECT_EQ(MatFindChar(one.data(), n, u';'), at) << n << " " << at;
                EXPECT_EQ(MatCountChar(one.data(), n, u';'), 2u) << n << " " << at;
            }
        }
        // A zero character is looked for as any other.
        std::u16string zero = text + u'\0' + u"x";
        EXPECT_EQ(MatFindChar(zero.data(), zero.size(), u'\0'), n);
    }
}

TEST(MatScan, CountOfALongLineSumsEveryStep)
{
    // More hits than one 16-bit lane of a step can hold before it is summed.
    std::u16string line(8 * 70000 + 5, u';');
    line[3] = u'x';
    EXPECT_EQ(MatCountChar(line.data(), line.size(), u';'), line.size() - 1);
    EXPECT_EQ(MatFindChar(line.data(), line.size(), u'x'), 3u);
}

TEST(MatScan, OrAndNarrowSeeEveryCharacter)
{
    // One character beyond the others' range at every place of texts up to 40 long tells the whole text's range;
    // a text of one byte per character comes out byte for byte.
    for (size_t n = 0; n <= 40; ++n) {
        std::u16string text;
        for (size_t i = 0; i < n; ++i)
            text += static_cast<char16_t>(u'a' + i % 26);
        EXPECT_LT(MatOrChars(text.data(), n), 0x80) << n;
        for (size_t at = 0; at < n; ++at) {
            for (char16_t c : {u'\xe4', u'\xff', u'\u0100', u'\u8000'}) {
                std::u16string one = text;
                one[at] = c;
                const char16_t any = MatOrChars(one.data(), n);
                EXPECT_EQ(any & c, c) << n << " " << at;
                EXPECT_EQ(any <= 0xFF, c <= 0xFF) << n << " " << at;
                if (c <= 0xFF) {
                    std::string bytes(n + 1, '#');
                    MatNarrow(one.data(), n, reinterpret_cast<unsigned char*>(bytes.data()));
                    for (size_t i = 0; i < n; ++i)
                        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), one[i]) << n << " " << at << " " << i;
                    EXPECT_EQ(bytes[n], '#') << "nothing written beyond the text";
                }
            }
        }
    }
}

} // namespace
