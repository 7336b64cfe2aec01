// Access to imported VDI 3805 product data: the text form of a product variant, the record of a variant, article
// lists and TGA numbers of variants, the product's record tree, and the compiled function lists of a product.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "material/vdi/VdiFunction.h"
#include "material/vdi/VdiStore.h"

// Variant texts: running numbers joined with '-', '?' for -1 (nothing chosen).
int VdiKeyNumber(const CString& variant, int k);                           // 168
void VdiKeyParse(int32_t numbers[24], const CString& variant);             // 204
CString VdiKeyFormat(const int32_t* numbers, int count);                   // 173
CString VdiKeySet(const CString& variant, int index, int value, int part); // 169
CString VdiSelectionText(const VdiSelection& sel, int count = 24);
// The variant as the digit code a TGA function receives: fixed-width, zero-padded fields.
CString VdiDigitCode(const VdiSelection& sel);

// The product part's top table (part 3 also under its older name); 0 when missing.
VdiRec VdiPartTable(const IVdiRecordSource& store, int part);

bool VdiVariantOfTgaNumber(const IVdiStore& store, CString& out, int part, const CString& tga); // 160
VdiRec VdiVariantRecord(const IVdiRecordSource& store, const CString& variant, int part,
                        const CString& type); // 161
int VdiArticleList(const IVdiStore& store, const CString& variant, std::vector<int> lists[22],
                   VdiRec product);                                                         // 163
bool VdiResolveVariant(const IVdiRecordSource& store, VdiRec partTable, VdiSelection& sel); // 182
bool VdiCheckVariant(const IVdiRecordSource& store, VdiRec partTable, CString& variant);    // 181

// The function text under a 600 record. Catalogues write the code of a product group's functions one program line
// per 610 record, numbered 1, 2, 3 ... by the running number (helper functions first, then the function the
// interface declares); earlier files put a whole function in one record of several lines. Either way the child
// records' texts, joined line by line in the order of their running numbers, form one source text.
struct CVdiFunctionSource
{
    std::u16string text;
    // Where each record's text starts in the joined text (line numbers from 1), in order.
    std::vector<std::pair<int, VdiRec>> firstLines;
    // The record a line of the joined text comes from, and the line within that record's text; 0 when none.
    VdiRec RecordOfLine(int line, int* lineInRecord = nullptr) const;
};
CVdiFunctionSource VdiFunctionSource(const IVdiRecordSource& store, VdiRec r600);

// Compiles the functions of a product record: each 600 child's interface text, then its function text (above).
// Null when an error was reported (the messages are in the error routine's list).
std::unique_ptr<CvdiFunctionList> VdiBuildFunctions(const IVdiRecordSource& store, VdiRec product); // 186

// Compiled function lists by record, built on first use (function 209 reads through it).
class CVdiFunctionCache
{
public:
    CvdiFunctionList* List(const IVdiRecordSource& store, VdiRec product);
    CvdiFunction* Find(const IVdiRecordSource& store, VdiRec product, const CString& name); // 209
    void Clear() { m_lists.clear(); }

private:
    struct Entry
    {
        std::u16string source; // the record's place and texts when compiled: a table at a reused address differs
        std::unique_ptr<CvdiFunctionList> list; // null: the texts did not compile
        bool bBuilt = false;
    };
    std::map<VdiRec, Entry> m_lists;
};

// TGA number of a variant (174): through the product's function "TGA_810" when it has one, else from the
// "TGA-Nummer" table. The function's INTEGER result, or 1 when a row matched, 0 when none.
int VdiTgaNumber(IVdiStore& store, CVdiFunctionCache& cache, CString& out, const CString& variant, VdiRec product);

// Fills the "TGA-Nummer" table of a product (189) by running its TGA function for every combination of options.
struct CVdiTgaResult
{
    int nRuns = 0;
    int nRows = 0;
    int nFailed = 0; // runs that set the error flag; their combinations are skipped
    std::vector<CString> messages;
};
bool VdiBuildTgaReference(IVdiStore& store, CVdiFunctionCache& cache, VdiRec product, CVdiTgaResult& result);

// One record of a product's record tree.
struct Cvdi3805Tag
{
    uint32_t nType = 0; // type code, e.g. 0x01100000 for 110
    int32_t nNumber = 0;
    VdiRec rec = 0;
    void* pTreeItem = nullptr; // item of the variants dialog's tree
    bool bDefault = false;
    bool bFlag2 = true;
    CString strText; // the record's first value
    std::vector<std::unique_ptr<Cvdi3805Tag>> children;
    // Products only: the number of the 100 record above, and the record's place and values when the tree was
    // built (a table at a reused address differs).
    int32_t nParentNumber = 0;
    std::u16string strSource;
};

// The loaded products' trees (172, 203, 200).
class CVdiProducts
{
public:
    Cvdi3805Tag* Product(const IVdiRecordSource& store, VdiRec product); // 172: built when missing
    void Free(Cvdi3805Tag* tag);                                         // 200
    std::size_t Count() const { return m_products.size(); }
    // Whether a record of each option type (200, 250, ..., 560) carries the default flag.
    bool HasDefault(const Cvdi3805Tag* product, uint32_t type) const;

private:
    std::vector<std::unique_ptr<Cvdi3805Tag>> m_products;
    std::map<const Cvdi3805Tag*, std::map<uint32_t, bool>> m_defaults;
};

// Completes a variant (202): main options without a choice take their default, sub-options that name none of
// their option's children take that option's default child. Written back with 18 numbers.
CString VdiCompleteVariant(const IVdiRecordSource& store, const CString& variant, const Cvdi3805Tag* product,
                           bool bClear);
