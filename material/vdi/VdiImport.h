// Import of VDI 3805 product data files: every record line becomes a table of the data set's tree under one top
// table per product part. The file is read into a new product part table, which replaces the old one only when
// the whole file was read.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "material/vdi/VdiStore.h"

// The record identifier of field 1 as one number: the digits of type and sub-number read as hexadecimal, the type
// in the upper, the sub-number in the lower 16 bits ("710.01" is 0x07100001); false when it is none.
bool VdiRecordId(std::u16string_view field, uint32_t& id);
// A part or line number of a record (field 2): at most nine digits, blanks around them allowed; false otherwise.
bool VdiRecordNumber(std::u16string_view s, int& value);
// The variant code of record 800 (fixed-width digit fields) as a variant text ("1-3-0-1-...").
CString VdiVariantOfCode(std::u16string_view code);
// Decodes a file's bytes: UTF-16 with its byte-order mark, UTF-8 with a mark or when the bytes are valid UTF-8
// holding other than ASCII, else Windows-1252. bUnicode tells whether the text needs the wide form.
std::u16string VdiDecodeFile(const std::string& bytes, bool& bUnicode);

class CVdiImport
{
public:
    explicit CVdiImport(IVdiStore& store) : m_store(store) {}

    // Reads a file; false when it could not be read or nothing was stored, or when problems were collected. Only a
    // regular file up to the import limit (MatImportLimit) is read.
    bool ImportFile(const CString& path);
    // Reads the text of a file (lines separated by CR, LF or both).
    bool ImportText(const std::u16string& text);

    // True when the product part table(s) were replaced (the file was read completely).
    bool Stored() const { return m_bStored; }
    bool Unicode() const { return m_bUnicode; }
    int Records() const { return m_nRecords; }
    int Part() const { return m_nPart; }
    const std::vector<CString>& Messages() const { return m_messages; }
    // The messages as one text, at most nMax of them and a line counting the rest.
    CString Summary(std::size_t nMax = 20) const;

private:
    struct PartTable
    {
        VdiRec rec = 0;
        CString strName;
    };

    bool ImportView(std::u16string_view text);
    void Line(int nLine, std::u16string_view line);
    void Message(int nLine, const CString& text);
    VdiRec Record(int nLine, uint32_t id, uint32_t parentType, const CString& key, const CString& values, int kind,
                  bool bGrouped);
    VdiRec Last(uint32_t type) const;
    // Tables this import created, by parent and name: every table below the new part table is one of them.
    VdiRec Created(VdiRec parent, const CString& key) const;
    VdiRec Create(VdiRec parent, const CString& key, int kind);
    void Remember(uint32_t type, VdiRec rec);
    VdiRec PartTableRec() const { return m_parts.empty() ? 0 : m_parts.back().rec; }
    void Header(int nLine, const std::vector<std::u16string>& fields, const CString& values);
    void Abandon();
    bool Commit();
    // Appends a line to a record's values: gathered here and stored once at the end (storing the joined text at
    // each line would read a block of many lines in quadratic time).
    void AppendValues(VdiRec rec, const CString& values);
    bool StoreAppended();

    IVdiStore& m_store;
    std::vector<PartTable> m_parts;
    std::vector<std::pair<uint32_t, VdiRec>> m_last; // most recent record of each type
    std::map<std::pair<VdiRec, std::u16string>, VdiRec> m_created;
    std::map<VdiRec, std::u16string> m_appended; // records with lines appended: their whole values so far
    uint32_t m_lastLineType = 0;
    VdiRec m_tga = 0;
    CString m_strVariant800;
    std::vector<CString> m_messages;
    bool m_bFailed = false;
    bool m_bStored = false;
    bool m_bUnicode = false;
    int m_nRecords = 0;
    int m_nPart = 0;
};

// Text of the "TGA-Nummer" table's description.
CString VdiTgaComment();
