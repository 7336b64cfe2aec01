// What the VDI 3805 code needs of a data set: the record tree to read (IVdiRecordSource) and the few writes of an
// import. The material store provides it over the current data set; tests provide a tree in memory.
#pragma once
#include <vector>
#include "material/vdi/VdiRecords.h"

// Table kinds the import creates.
enum : int {
    VDI_KIND_STRING = 1, // rows of texts keyed by name ("160_01"), or a record kept as one text cell
    VDI_KIND_STRUCT = 4, // rows of two text columns ("TGA-Nummer")
    VDI_KIND_TEXT = 9    // a record: one text and sub-tables
};

class IVdiStore : public IVdiRecordSource
{
public:
    // Parent 0 stands for the data set's top-level tables (also in FindChild and Children).
    virtual VdiRec CreateTable(VdiRec parent, const CString& name, int kind) = 0; // 0 when refused
    virtual bool DeleteTable(VdiRec rec) = 0;
    virtual bool RenameTable(VdiRec rec, const CString& name) = 0;
    virtual bool SetValues(VdiRec rec, const CString& text) = 0;
    virtual bool SetFlags(VdiRec rec, unsigned set, unsigned clear) = 0;
    virtual bool SetComment(VdiRec rec, const CString& text) = 0;
    // Rows of kind 1 and kind 4 tables: the text of a column of the row keyed by a name.
    virtual bool SetRowText(VdiRec table, const CString& key, int column, const CString& text) = 0;
    virtual CString RowText(VdiRec table, const CString& key, int column) const = 0;
    virtual std::vector<CString> RowKeys(VdiRec table) const = 0;
    virtual bool IsReadOnly() const = 0;
    // The data set holds text read from a wide (UTF-8 or UTF-16) file: it is to be stored in its wide form.
    virtual void SetWideText() = 0;
};
