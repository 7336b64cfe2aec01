// The short text of a position as parts of its text, without copies: for writers that go through every position
// of an LV. The CString forms (CTravex::CutToLines, SplitShortText) give the same parts.
#pragma once

#include <string_view>

class CItemExchange;

// The front of the text before its n-th CR or n-th LF, whichever comes first; the whole text when it has fewer.
std::u16string_view CutToLinesView(std::u16string_view text, int n);
// The short text and the long text of an item's plain text by its short-text length; false when it has none that
// fits the text.
bool SplitShortTextView(const CItemExchange& item, std::u16string_view text, std::u16string_view& shortText,
                        std::u16string_view& longText);
