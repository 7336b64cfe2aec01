// The installer utility library: reads and writes feature files (docs/feature-files.md) and answers their
// attributes. The setup binds these functions by name (typedefs below); texts are UTF-16 with a terminator.
#pragma once

#include "afx/AfxTypes.h"

extern "C" {
// The library's file version as four numbers (major, minor, build, revision).
typedef void (*PFN_IUGetFileVersion)(UINT* major, UINT* minor, UINT* build, UINT* revision);
// Reads a feature file; null when it cannot be read. Lines that cannot be read are skipped and named on
// standard error with their number.
typedef void* (*PFN_IUParseFile)(const char16_t* path);
// Writes the parsed file (safe replace); nonzero on success.
typedef int (*PFN_IUWriteToFile)(void* parsed, const char16_t* path);
typedef void (*PFN_IUDestroyParsedInfo)(void* parsed);
// The language used for the localised attributes ("Text[DE]" before "Text").
typedef void (*PFN_IUInitLanguage)(const char16_t* language);
// A variable that "<NAME>" in attribute texts is replaced with.
typedef void (*PFN_IUSetEnvVar)(const char16_t* name, const char16_t* value);
// An attribute of the first node of the type (and name, when given). Nonzero when found; the text is cut to
// size - 1 characters.
typedef int (*PFN_IUGetAttribute)(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                                  const char16_t* attribute, char16_t* out, int size);
// An attribute of a sub-node: the key "<sub>.<attribute>" of the node.
typedef int (*PFN_IUGetAttributeEx)(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                                    const char16_t* sub, const char16_t* attribute, char16_t* out, int size);
// The entry with the index (decimal text) of a copy node: source folder, target folder, three further fields
// (empty here) and the file mask. Zero when there is no such entry.
typedef int (*PFN_IUGetNodeAttributes)(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                                       const char16_t* index, char16_t* source, char16_t* target, char16_t* extra1,
                                       char16_t* extra2, char16_t* extra3, char16_t* mask, int size);
typedef int (*PFN_IUSetAttribute)(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                                  const char16_t* attribute, const char16_t* value);
}
