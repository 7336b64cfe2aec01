// How the VDI 3805 code reads the records an import stored in a data set: a record is a table of the data set's
// tree, named by its key "type-number" (e.g. 710_01-3), holding the line's values as text. The interpreter and the
// record access read through this interface; the store provides it, tests may provide a tree of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "afx/CString.h"

using VdiRec = std::uintptr_t; // a table of the data set; 0 for none

// Default flag of an option record (running number 1 in the file, or the chosen option).
constexpr unsigned kVdiDefaultFlag = 4;

class IVdiRecordSource
{
public:
    virtual ~IVdiRecordSource() = default;
    virtual VdiRec FindChild(VdiRec parent, const CString& key) const = 0;
    virtual std::vector<VdiRec> Children(VdiRec rec) const = 0; // in the order they were stored
    virtual CString Name(VdiRec rec) const = 0;
    virtual VdiRec Parent(VdiRec rec) const = 0;
    virtual CString Values(VdiRec rec) const = 0; // the record's values, ';'-separated
    virtual unsigned Flags(VdiRec rec) const = 0;
};

// A product variant: 24 running numbers, -1 where nothing is chosen. Entries: [0] 100, [1] 110, [2] 160, [3] 200,
// [4] 250, [5] 260, [6] 300, [7] 350, [8] 360, [9] 400, [10] 450, [11] 460, [12] 500, [13] 550, [14] 560, [15] 700,
// [16] 760, [17]..[23] the 710 records of the product part.
struct VdiSelection
{
    int32_t n[24];
    VdiSelection()
    {
        for (int32_t& v : n)
            v = -1;
    }
};

// The code of a record type given in decimal digits: VdiCode(710, 1) is 0x07100001.
constexpr uint32_t VdiCode(uint32_t type, uint32_t sub = 0)
{
    return (((type / 100) << 8 | (type / 10 % 10) << 4 | (type % 10)) << 16) | ((sub / 10) << 4 | (sub % 10));
}
// The 710 records a product part's variants choose, in the order of the selection's entries 17 on.
std::vector<uint32_t> VdiPart710Records(int part);
// The parts of a text between separators (one empty part for an empty text).
std::vector<std::u16string_view> VdiSplit(std::u16string_view text, char16_t separator);

// Record type text ("710.01", "710_01", "110") to its code: the digits read as hexadecimal, the type in the upper
// and the sub-number in the lower 16 bits (710.01 is 0x07100001). 0 for a text that is no record type.
uint32_t VdiTypeCode(std::u16string_view type);
// The type text of a code, with '_' for the dot: 0x07100001 is "710_01".
CString VdiTypeKey(uint32_t code);
// The key of record type t (either spelling) with running number n: "710_01-3".
CString VdiRecordKey(std::u16string_view type, int n);
// Splits a record name "710_01-3" into its type code and running number; false when it is no record name.
bool VdiParseRecordName(const CString& name, uint32_t& code, int& number);
// The n-th (1-based) ';'-separated field of a values text; empty when there are fewer.
std::u16string VdiValueField(std::u16string_view values, int n);
// Product part number of a part table name, 0 when the name is none of them.
int VdiPartOfTableName(const CString& name);
// The table name of a product part number.
CString VdiPartTableName(int part);
