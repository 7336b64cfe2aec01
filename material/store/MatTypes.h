// Status codes, table kinds and table flags of the material data-set store, shared by every caller.
#pragma once

#include <cstdint>

#include "afx/AfxTypes.h"

// A handle: top byte slot + 1, low 24 bits a serial; serial 0 is the data set itself.
using MMDHANDLE = DWORD;
inline constexpr DWORD MMD_SERIAL_MASK = 0x00FFFFFF;
inline constexpr DWORD MMD_MAX_SERIAL = 0x00FFFFFF;
inline constexpr int MMD_MAX_SLOTS = 255;

inline int MmdSlotOfHandle(MMDHANDLE h)
{
    return static_cast<int>(h >> 24) - 1;
}
inline DWORD MmdSerialOfHandle(MMDHANDLE h)
{
    return h & MMD_SERIAL_MASK;
}
inline MMDHANDLE MmdMakeHandle(int slot, DWORD serial)
{
    return (static_cast<DWORD>(slot + 1) << 24) | (serial & MMD_SERIAL_MASK);
}

// Results of the numbered functions.
enum MmdStatus : int {
    MMD_OK = 0,
    MMD_E_NODATASET = 1, // the handle names no data set
    MMD_E_INDEX = 2,     // index beyond values, elements or records
    MMD_E_FIELD = 3,     // field beyond the structure; a text table asked with an index
    MMD_E_NOLINK = 4,    // no link handle, file missing, no structure record
    MMD_E_NOTABLE = 6,   // no table, handle or data set given, or the named table not found
    MMD_E_NOKEY = 7,     // key not in the table, or a text table where a keyed one is needed
    MMD_E_NOTLOADED = 8, // no data set loaded, or none with the ID
    MMD_E_KIND = 10,     // the table's kind does not allow the operation
    MMD_E_EMPTYHANDLE = 12,
    MMD_E_EXCLUDED = 13,
    MMD_E_HIDDEN = 14,
    MMD_E_READONLY = 15,
    MMD_E_NOTAVAILABLE = 16, // the ordinal is exported but this build does not carry its function
    MMD_E_LIMIT = 17,        // slots or handle serials exhausted
    MMD_E_FILE = 18,         // the data-set file could not be read or written
};

enum MatKind : int {
    MK_HANDLE = 0,
    MK_STRING = 1,
    MK_INTEGER = 2,
    MK_FLOAT = 3,
    MK_STRUCT = 4,
    MK_BIT = 5,
    MK_VOID = 6,
    MK_STRINGARRAY = 7,
    MK_DWORDARRAY = 8,
    MK_STRLINE = 9,
    MK_UNISTRING = 10,
};
inline constexpr int MK_LAST = MK_UNISTRING;

// Kinds of structure fields: 0 handle, 1 string, anything else a raw 4-byte word.
inline constexpr DWORD MSF_HANDLE = 0;
inline constexpr DWORD MSF_STRING = 1;

enum MatTableFlag : DWORD {
    MTF_STANDARD = 0x1,
    MTF_FLAG2 = 0x2,
    MTF_DEFAULT = 0x4,
    MTF_HIDDEN = 0x8,
    MTF_LISTFORM = 0x10,
};

inline bool MatKindIsText(int kind)
{
    return kind == MK_STRING || kind == MK_UNISTRING;
}
inline bool MatKindIsArray(int kind)
{
    return kind == MK_STRINGARRAY || kind == MK_DWORDARRAY;
}
