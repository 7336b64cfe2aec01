// The collation behind every text comparison and LIKE with Jet wildcards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dao/JetText.h"

namespace {

struct LikeCase
{
    const char* text;
    const char* pattern;
    bool match;
};

TEST(JetTextTest, LikeUsesJetWildcards)
{
    const LikeCase cases[] = {
        {"300", "3**", true},            // "*" runs of any length, repeated stars are one
        {"3", "3**", true},
        {"430", "3**", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a1c", "a#c", true},
        {"abc", "a#c", false},
        {"b", "[a-c]", true},
        {"d", "[a-c]", false},
        {"d", "[!a-c]", true},
        {"a*b", "a[*]b", true},           // a star in brackets is a plain star
        {"axb", "a[*]b", false},
        {"_ideal_&$_593_", "_ideal_&$_593_", true},
        {"Xideal_&$_593_", "_ideal_&$_593_", false},  // "_" is a plain character
        {"50%", "50%", true},
        {"500", "50%", false},            // "%" is a plain character
        {"", "", true},
        {"", "*", true},
        {"x", "", false},
        {"ÄPFEL", "äpf*", true},          // case-insensitive for every letter
        {"Straße", "STRASSE", false},     // ß is not "ss" in LIKE
        {"ab[c", "ab[c", true},           // an open "[" without "]" is a plain character
        {"mississippi", "*ss*pi", true},
        {"mississippi", "*ss*pix", false},
        {"ÜbergrößeÖl", "*GRÖ?E*öl", true}, // a star backs up over characters of several bytes
        {"ÜbergrößeÖl", "*größe?", false},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(jettext::Like(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
}

TEST(JetTextTest, LikeWithALeadingWordMatchesAsCharacterByCharacter)
{
    // Criteria of the address list: a word and a star; texts that end, or turn to other letters, inside it.
    const LikeCase cases[] = {
        {"FIRMA 12x", "firma 12*", true}, {"Firma 1", "firma 12*", false}, {"Firm", "firma*", false},
        {"Firmä", "firma*", false},       {"Firma", "firma", true},        {"Firmax", "firma", false},
        {"MÜLLER GmbH", "mül*", true},    {"Mäller", "mül*", false},       {"Ämter", "am*", false},
        {"Müller", "m?ller", true},       {"Ab#1", "ab[#]#", true},        {"ab", "ab*", true},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(jettext::Like(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
}

TEST(JetTextTest, CompareFoldsCaseForAllLetters)
{
    EXPECT_EQ(jettext::Compare("ä", "Ä"), 0);
    EXPECT_EQ(jettext::Compare("ÖLTANK", "öltank"), 0);
    EXPECT_EQ(jettext::Compare("abc", "ABC"), 0);
    EXPECT_EQ(jettext::Compare("Ωμέγα", "ΩΜΈΓΑ"), 0);
    EXPECT_NE(jettext::Compare("a", "ä"), 0);       // accents matter for equality
    EXPECT_NE(jettext::Compare("Straße", "Strasse"), 0);
    EXPECT_LT(jettext::Compare("abc", "abd"), 0);
    EXPECT_LT(jettext::Compare("ab", "abc"), 0);
}

TEST(JetTextTest, SortsUmlautsBesideTheirBaseLetters)
{
    std::vector<std::string> v = {"Zander", "Äpfel", "apfel", "Arzt", "Apfelbaum", "Öl", "Ofen", "ober", "_x", "10"};
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return jettext::Compare(a, b) < 0; });
    const std::vector<std::string> expected = {"10", "_x", "apfel", "Äpfel", "Apfelbaum", "Arzt", "ober", "Ofen", "Öl", "Zander"};
    EXPECT_EQ(v, expected);
}

// A collation must be a total order, or indexes built with it break.
TEST(JetTextTest, CompareIsAConsistentOrder)
{
    const std::vector<std::string> words = {"", "a", "A", "ä", "Ä", "ab", "äb", "aé", "ae", "ß", "ss", "SS", "st",
                                            "z", "Z", "Ω", "ω", "1", "_", "a_", "Ab", "ÄB", "\xff", "é", "E"};
    for (const auto& a : words) {
        EXPECT_EQ(jettext::Compare(a, a), 0);
        for (const auto& b : words) {
            const int ab = jettext::Compare(a, b);
            EXPECT_EQ(ab, -jettext::Compare(b, a)) << a << " / " << b;
            for (const auto& c : words) {
                if (ab <= 0 && jettext::Compare(b, c) <= 0) {
                    EXPECT_LE(jettext::Compare(a, c), 0) << a << " " << b << " " << c;
                }
            }
        }
    }
}

}  // namespace
