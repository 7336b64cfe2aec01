// The character -> byte tables of the single-byte code pages, for writers that put texts in place.
#pragma once

#include "afx/AfxTypes.h"

// Character -> byte of a single-byte code page (1252, 850): 0x10000 entries, -1 where the page has no byte for
// the character (a surrogate has none). Null for any other page.
const short* SingleByteEncodeTable(UINT codePage);
