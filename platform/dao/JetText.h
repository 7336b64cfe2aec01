// Text semantics of our databases: case-insensitive comparison for every letter (the collation that
// replaces SQLite's NOCASE on our connections) and LIKE with the wildcards * ? # and [...].
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace jettext {

// Simple (one to one) Unicode case folding of one code point.
char32_t FoldCase(char32_t cp);

// Orders two UTF-8 texts case-insensitively: first by their letters with case and accents set aside
// (so "Äpfel" sorts beside "Apfel", "ß" as "ss"), then by the case-folded code points. Two texts are
// equal exactly when their case-folded forms are equal ("ä" = "Ä", "ß" <> "ss"). A total order, so it
// can back unique indexes.
int Compare(std::string_view a, std::string_view b);

// LIKE as the query language of our files defines it, case-insensitive:
//   *  any run of characters      ?  one character      #  one digit 0-9
//   [abc] [a-z] one of the listed characters   [!abc] one character not listed
// "%" and "_" are plain characters. A "[" without its "]" is a plain "[".
bool Like(std::string_view text, std::string_view pattern);
// The same with the pattern read once, for a pattern that is matched against many texts.
struct LikePattern;
std::shared_ptr<const LikePattern> CompileLike(std::string_view pattern);
bool Like(std::string_view text, const LikePattern& pattern);

// Upper or lower case of a whole UTF-8 text, for every letter.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Number of UTF-16 code units of a UTF-8 text (the length a field size limits).
std::size_t Utf16Length(std::string_view text);

}  // namespace jettext
