// Access to imported VDI 3805 product data: variants, records of variants, TGA numbers, record trees and function
// lists.
#include "material/vdi/VdiAccess.h"
#include "material/vdi/VdiWindows.h"
#include <algorithm>
#include <cstdio>
#include <functional>
#include "hollix/ZanStrUtil.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"

namespace {

// Builds a record key from type and number. For example, ("110", 3) gives "110-3", and -1 (none
// chosen) gives "110--1".
CString Key(const char16_t* type, int n)
{
    CString s;
    s.Format(u"%s-%d", CString(type), n);
    return s;
}

// An empty variant gives no parts, so every entry reads as absent. The parts are views into the
// text's characters, so the text must stay alive while they are read.
std::vector<std::u16string_view> SplitDash(const CString& text)
{
    return text.IsEmpty() ? std::vector<std::u16string_view>() : VdiSplit(text.View(), u'-');
}

// "?" means no choice and gives -1. Otherwise the leading decimal digits are read, capped at
// INT32_MAX at each step, and a part with no leading digit gives 0. For example, "12a" gives 12,
// "" gives 0, and "99999999999" gives 2147483647.
int32_t ParsePart(std::u16string_view s)
{
    if (s == u"?")
        return -1;
    int64_t v = 0;
    bool any = false;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9')
            break;
        v = std::min<int64_t>(v * 10 + (c - u'0'), INT32_MAX);
        any = true;
    }
    return any ? int32_t(v) : 0;
}

// Children of a record of one type, in order.
std::vector<std::pair<VdiRec, int>> ChildrenOfType(const IVdiRecordSource& store, VdiRec parent, uint32_t type)
{
    // A null parent gives an empty list. Children whose names do not parse as a record name are
    // skipped, and each number is the one parsed from the child's name.
    std::vector<std::pair<VdiRec, int>> out;
    if (!parent)
        return out;
    for (VdiRec c : store.Children(parent)) {
        uint32_t code = 0;
        int number = 0;
        if (VdiParseRecordName(store.Name(c), code, number) && code == type)
            out.emplace_back(c, number);
    }
    return out;
}

int PartOf(const IVdiRecordSource& store, VdiRec partTable)
{
    // Reads the leading digits of the table's field 1. When that gives 0 (no digits, or "0"), it
    // uses the part number taken from the table's name.
    int part = 0;
    for (char16_t c : VdiValueField(store.Values(partTable).View(), 1)) {
        if (c < u'0' || c > u'9')
            break;
        part = part * 10 + (c - u'0');
    }
    return part ? part : VdiPartOfTableName(store.Name(partTable));
}

// Two variants agree when no entry is chosen in both and differs.
bool Agrees(const int32_t a[24], const int32_t b[24])
{
    // Entries at 0 or below count as not chosen. For example, {1, -1} agrees with {1, 4} but not
    // with {2, 4}.
    for (int i = 0; i < 24; ++i)
        if (a[i] > 0 && b[i] > 0 && a[i] != b[i])
            return false;
    return true;
}

// For example, "abcdX;12;rest" gives "12", and with no second ";" the field runs to the end. A
// text of four characters or fewer, or one without ";" after them, gives an empty number.
CString TgaOfText(const std::u16string& text)
{
    // The record-810 text from the fifth character on; the TGA number is its field after the first ';'.
    if (text.size() <= 4)
        return CString();
    std::u16string rest = text.substr(4);
    std::size_t p = rest.find(u';');
    if (p == std::u16string::npos)
        return CString();
    std::size_t e = rest.find(u';', p + 1);
    return CString(
        std::u16string_view(rest).substr(p + 1, e == std::u16string::npos ? std::u16string::npos : e - p - 1));
}

void SetText(CVdiVar* p, const CString& text)
{
    // Turns the parameter into a scalar character variable long enough for the text, then stores
    // the text as its first value. A longer existing length is kept.
    if (p->m_nType != VDI_CHARACTER || p->IsArray())
        p->SetType(VDI_CHARACTER, text.GetLength());
    if (p->m_nCharLen < text.GetLength())
        p->m_nCharLen = text.GetLength();
    p->m_values[0] = CVdiValue::Text(text.str());
}

} // namespace

// An index outside the parts gives 0, while a "?" part gives -1. For example, for "5-?-7", k = 1
// gives -1 and k = 3 gives 0.
int VdiKeyNumber(const CString& variant, int k)
{
    std::vector<std::u16string_view> parts = SplitDash(variant);
    if (k < 0 || std::size_t(k) >= parts.size())
        return 0;
    return ParsePart(parts[std::size_t(k)]);
}

void VdiKeyParse(int32_t numbers[24], const CString& variant)
{
    // Entries that are not given stay at -1 (none chosen), and parts beyond the 24th are ignored.
    // For example, "5-2" gives 5, 2, -1, and so on.
    std::fill(numbers, numbers + 24, -1);
    std::vector<std::u16string_view> parts = SplitDash(variant);
    for (std::size_t i = 0; i < parts.size() && i < 24; ++i)
        numbers[i] = ParsePart(parts[i]);
}

// Writes the first count entries joined by "-", with negatives as "?". For example, {5, -1, 7}
// with count 3 gives "5-?-7", and 0 is written as "0".
CString VdiKeyFormat(const int32_t* numbers, int count)
{
    CString s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += CString(u"-");
        if (numbers[i] < 0) {
            s += CString(u"?");
        } else {
            CString n;
            n.Format(u"%d", numbers[i]);
            s += n;
        }
    }
    return s;
}

// An index outside 0 to 23 changes nothing. The key is written back with 24 entries for part 3 and
// 18 otherwise, which drops entries 18 to 23 for other parts.
CString VdiKeySet(const CString& variant, int index, int value, int part)
{
    int32_t n[24];
    VdiKeyParse(n, variant);
    if (index >= 0 && index < 24)
        n[index] = value;
    return VdiKeyFormat(n, part == 3 ? 24 : 18);
}

CString VdiSelectionText(const VdiSelection& sel, int count)
{
    return VdiKeyFormat(sel.n, count);
}

// Entries 15 and 17 take five digits and the other sixteen take three, for 58 characters in all.
// Unchosen entries are written as zeros, so entry 0 = 5 gives "005". A number with more digits
// than its width is written in full, which lengthens the code.
CString VdiDigitCode(const VdiSelection& sel)
{
    CString s;
    for (int i = 0; i <= 17; ++i) {
        const int width = (i == 15 || i == 17) ? 5 : 3;
        CString f;
        f.Format(u"%0*d", width, sel.n[i] < 0 ? 0 : sel.n[i]);
        s += f;
    }
    return s;
}

VdiRec VdiPartTable(const IVdiRecordSource& store, int part)
{
    // Part 2 is looked up under the table name built for 1098. For part 3, a missing table falls
    // back to a child named "VDI-Waermeerzeuger" of parent 0.
    VdiRec t = store.FindChild(0, VdiPartTableName(part == 2 ? 1098 : part));
    if (!t && part == 3)
        t = store.FindChild(0, CString(u"VDI-Waermeerzeuger"));
    return t;
}

// Looks the TGA number up as a row key of the part's "TGA-Nummer" table and hands back the row's
// column 0 text. On false, out is unchanged.
bool VdiVariantOfTgaNumber(const IVdiStore& store, CString& out, int part, const CString& tga)
{
    VdiRec table = store.FindChild(VdiPartTable(store, part), CString(u"TGA-Nummer"));
    if (!table)
        return false;
    std::vector<CString> keys = store.RowKeys(table);
    if (std::find(keys.begin(), keys.end(), tga) == keys.end())
        return false;
    out = store.RowText(table, tga, 0);
    return true;
}

VdiRec VdiVariantRecord(const IVdiRecordSource& store, const CString& variant, int part, const CString& type)
{
    int32_t n[24];
    VdiKeyParse(n, variant);
    VdiRec r100 = store.FindChild(VdiPartTable(store, part), Key(u"100", n[0]));
    VdiRec r110 = store.FindChild(r100, Key(u"110", n[1]));
    const uint32_t code = VdiTypeCode(type.View());
    if (code == VdiCode(100))
        return r100;
    if (code == VdiCode(110))
        return r110;
    VdiRec r700 = store.FindChild(r110, Key(u"700", n[15]));
    // Without a 700 record, every type below it gives 0.
    if (code == VdiCode(700) || !r700)
        return code == VdiCode(700) ? r700 : 0;
    VdiRec r71 = store.FindChild(r700, Key(u"710_01", n[17]));
    switch (code) {
    case VdiCode(710, 1):
        return r71;
    case VdiCode(710, 11):
        return store.FindChild(r71, Key(u"710_11", n[18]));
    case VdiCode(710, 5):
        return store.FindChild(r700, Key(u"710_05", n[19]));
    case VdiCode(710, 7):
        return store.FindChild(r700, Key(u"710_07", n[20]));
    case VdiCode(710, 8):
        return store.FindChild(r700, Key(u"710_08", n[21]));
    case VdiCode(710, 12):
        return store.FindChild(r700, Key(u"710_12", n[23]));
    default:
        if ((code >> 16) == 0x710)
            return store.FindChild(r700, VdiRecordKey(VdiTypeKey(code).View(), 1));
        return 0;
    }
}

// Appends, for every matching row of the 700 record's "Artikelliste", each value of entries 2 to
// 23 to lists[0] to lists[21], once each, in the order first met. The lists are not cleared first.
// A row matches when it equals the given key at every entry the key chooses (above 0). For
// example, "3-1" matches "3-1-4" but not "3-2-4". Returns the number of matching rows.
int VdiArticleList(const IVdiStore& store, const CString& variant, std::vector<int> lists[22], VdiRec product)
{
    int32_t given[24];
    VdiKeyParse(given, variant);
    VdiRec r700 = store.FindChild(product, Key(u"700", given[15]));
    VdiRec table = store.FindChild(r700, CString(u"Artikelliste"));
    if (!table)
        return 0;
    int count = 0;
    for (const CString& key : store.RowKeys(table)) {
        int32_t n[24];
        VdiKeyParse(n, key);
        bool match = true;
        for (int i = 0; i < 24 && match; ++i)
            match = given[i] <= 0 || n[i] == given[i];
        if (!match)
            continue;
        ++count;
        for (int k = 0; k < 22; ++k)
            if (std::find(lists[k].begin(), lists[k].end(), n[k + 2]) == lists[k].end())
                lists[k].push_back(n[k + 2]);
    }
    return count;
}

// Completes a selection in place. For each entry it takes the record named by the entry's number,
// or else the first child of that type, and then sets the entry to the number of the record taken.
// An entry stays as it was when its parent or every child of its type is missing. Returns false
// only when no 100 record is found.
bool VdiResolveVariant(const IVdiRecordSource& store, VdiRec partTable, VdiSelection& sel)
{
    std::vector<VdiRec> recs(24, 0);
    auto take = [&](int entry, VdiRec parent, uint32_t type) {
        if (!parent)
            return VdiRec(0);
        CString typeKey = VdiTypeKey(type);
        VdiRec r = sel.n[entry] >= 0 ? store.FindChild(parent, VdiRecordKey(typeKey.View(), sel.n[entry])) : 0;
        if (!r) {
            std::vector<std::pair<VdiRec, int>> all = ChildrenOfType(store, parent, type);
            if (all.empty())
                return VdiRec(0);
            r = all.front().first;
        }
        uint32_t code = 0;
        int number = 0;
        if (VdiParseRecordName(store.Name(r), code, number))
            sel.n[entry] = number;
        recs[std::size_t(entry)] = r;
        return r;
    };
    VdiRec r100 = take(0, partTable, VdiCode(100));
    if (!r100)
        return false;
    VdiRec r110 = take(1, r100, VdiCode(110));
    take(2, r110, VdiCode(160));
    for (int main = 0; main < 4; ++main) {
        // For example, main 1 covers entries 6, 7 and 8 with types 300, 350 and 360.
        const int e = 3 + main * 3;
        const uint32_t t = 200 + uint32_t(main) * 100;
        VdiRec m = take(e, r110, VdiCode(t));
        take(e + 1, m, VdiCode(t + 50));
        take(e + 2, m, VdiCode(t + 60));
    }
    VdiRec r700 = take(15, r110, VdiCode(700));
    take(16, r700, VdiCode(760));
    std::vector<uint32_t> chain = VdiPart710Records(PartOf(store, partTable));
    std::map<uint32_t, VdiRec> found;
    for (std::size_t k = 0; k < chain.size() && k < 7; ++k) {
        // A 710 sub-record (710.11) is searched under its 710 record (710.01) when that was taken.
        uint32_t owner = VdiCode(710, (chain[k] & 0xFF) >> 4);
        // A sub-record whose owner was not taken earlier in the chain is searched under the 700
        // record instead.
        VdiRec parent = (chain[k] & 0x0F) && found.count(owner) ? found[owner] : r700;
        found[chain[k]] = take(17 + int(k), parent, chain[k]);
    }
    return true;
}

// Parses the variant, completes it and writes it back with all 24 entries. On false the variant is
// unchanged.
bool VdiCheckVariant(const IVdiRecordSource& store, VdiRec partTable, CString& variant)
{
    VdiSelection sel;
    VdiKeyParse(sel.n, variant);
    if (!VdiResolveVariant(store, partTable, sel))
        return false;
    variant = VdiSelectionText(sel, 24);
    return true;
}

VdiRec CVdiFunctionSource::RecordOfLine(int line, int* lineInRecord) const
{
    VdiRec rec = 0;
    int first = 0;
    for (const auto& [start, r] : firstLines) {
        if (start > line)
            break;
        rec = r;
        first = start;
    }
    if (lineInRecord)
        *lineInRecord = rec ? line - first + 1 : 0;
    return rec;
}

// Joins the values of the 600 record's children into one text with CRLF between them, in code and
// then number order. It notes the line where each child begins, so RecordOfLine can map a line of
// the joined text back to its record.
CVdiFunctionSource VdiFunctionSource(const IVdiRecordSource& store, VdiRec r600)
{
    struct Part
    {
        uint32_t code;
        int number;
        VdiRec rec;
    };
    std::vector<Part> parts;
    for (VdiRec child : store.Children(r600)) {
        Part p{0, 0, child};
        VdiParseRecordName(store.Name(child), p.code, p.number);
        parts.push_back(p);
    }
    // Stored order is not enough: a data set may hand its sub-tables back sorted by name ("610-10" before "610-2").
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.code != b.code ? a.code < b.code : a.number < b.number;
    });
    CVdiFunctionSource source;
    int line = 1;
    for (const Part& p : parts) {
        if (!source.firstLines.empty()) {
            source.text += u"\r\n";
            ++line;
        }
        source.firstLines.emplace_back(line, p.rec);
        const CString values = store.Values(p.rec);
        std::size_t pos = 0;
        std::u16string_view piece;
        bool ended = false;
        while (zanStrUtil::NextLine(values.View(), pos, piece, &ended))
            line += ended ? 1 : 0;
        source.text += values.str();
    }
    return source;
}

std::unique_ptr<CvdiFunctionList> VdiBuildFunctions(const IVdiRecordSource& store, VdiRec product)
{
    // Clears the error collection, then compiles each 600 record under the product into one list:
    // its own values as the interface, then its joined sub-records as functions. If the error flag
    // is set afterwards, it returns null and drops the partial list.
    CVdiErrors::Instance().Clear();
    auto list = std::make_unique<CvdiFunctionList>();
    list->m_ownerRec = product;
    CVdiCompiler compiler;
    for (const auto& [r600, n] : ChildrenOfType(store, product, VdiCode(600))) {
        compiler.CompileInterface(*list, store.Values(r600).str());
        const CVdiFunctionSource source = VdiFunctionSource(store, r600);
        if (!source.firstLines.empty())
            compiler.CompileFunctions(*list, source.text);
    }
    if (VdiErrorFlag())
        return nullptr;
    return list;
}

CvdiFunctionList* CVdiFunctionCache::List(const IVdiRecordSource& store, VdiRec product)
{
    // Data sets may be unloaded and their tables' memory reused: an entry counts only for the same texts at the
    // same place.
    std::u16string source;
    // The key text is the chain of names from the product upwards, then each 600 record's values
    // and joined function text. A failed build is kept as a null list with bBuilt set, so it is
    // retried only when that text changes.
    for (VdiRec r = product; r; r = store.Parent(r))
        source += store.Name(r).str() + u'/';
    for (const auto& [r600, n] : ChildrenOfType(store, product, VdiCode(600))) {
        source += u'\n' + store.Values(r600).str();
        source += u'\n' + VdiFunctionSource(store, r600).text;
    }
    Entry& entry = m_lists[product];
    if (!entry.bBuilt || entry.source != source) {
        entry.source = source;
        entry.list = VdiBuildFunctions(store, product);
        entry.bBuilt = true;
    }
    return entry.list.get();
}

CvdiFunction* CVdiFunctionCache::Find(const IVdiRecordSource& store, VdiRec product, const CString& name)
{
    // Builds the cached list when needed, then looks the name up in it.
    return VdiFindFunctionByName(List(store, product), name);
}

int VdiTgaNumber(IVdiStore& store, CVdiFunctionCache& cache, CString& out, const CString& variant, VdiRec product)
{
    // If the product has a function TGA_810, it is run on the variant's digit code, out is set
    // from its text parameter, and its integer result is returned. Otherwise the first row of the
    // "TGA-Nummer" table whose stored variant agrees with this one gives out and 1. Returns 0 with
    // out unchanged when nothing is found.
    VdiSelection sel;
    VdiKeyParse(sel.n, variant);
    if (CvdiFunction* f = cache.Find(store, product, CString(u"TGA_810"))) {
        if (f->m_params.empty())
            return 0;
        // Unbinds and clears every parameter, so values from an earlier run do not carry over.
        for (CVdiVar* p : f->m_params) {
            p->m_pBound = nullptr;
            p->Reset();
        }
        SetText(f->m_params[0], VdiDigitCode(sel));
        // As function 208 runs it: in debug mode step by step.
        if (!VdiRunAsNumbered(f, sel, &store, product))
            return 0;
        // The text is read from the second parameter, or from the first when there is only one.
        CVdiVar* textParam = f->m_params.size() > 1 ? f->m_params[1] : f->m_params[0];
        out = TgaOfText(textParam->Value().str);
        const CVdiVar* res = f->m_pResult;
        return res->m_nType == VDI_INTEGER ? res->Value().nInt : 0;
    }
    VdiRec r100 = store.Parent(product);
    // The table sits under the product's grandparent, beside the 100 records.
    VdiRec table = store.FindChild(r100 ? store.Parent(r100) : 0, CString(u"TGA-Nummer"));
    if (!table)
        return 0;
    for (const CString& key : store.RowKeys(table)) {
        int32_t n[24];
        VdiKeyParse(n, store.RowText(table, key, 0));
        if (Agrees(n, sel.n)) {
            out = key;
            return 1;
        }
    }
    return 0;
}

bool VdiBuildTgaReference(IVdiStore& store, CVdiFunctionCache& cache, VdiRec product, CVdiTgaResult& result)
{
    // Fills the part's "TGA-Nummer" table by running the product's TGA function once for every
    // combination of options. Each resulting number becomes a row: column 0 holds the first 18
    // entries and column 1 the text from its fifth character on. The function name is field 1 of
    // the first 820 record when that is not empty, else TGA_810. Returns false only when the part
    // table, the table or its comment, or the function cannot be had.
    VdiRec r100 = store.Parent(product);
    VdiRec partTable = r100 ? store.Parent(r100) : 0;
    if (!partTable)
        return false;
    VdiRec tga = store.FindChild(partTable, CString(u"TGA-Nummer"));
    if (!tga) {
        tga = store.CreateTable(partTable, CString(u"TGA-Nummer"), VDI_KIND_STRUCT);
        if (!tga || !store.SetComment(tga, VdiTgaComment()))
            return false;
    }
    CString name(u"TGA_810");
    std::vector<std::pair<VdiRec, int>> r820 = ChildrenOfType(store, product, VdiCode(820));
    if (!r820.empty()) {
        std::u16string first = VdiValueField(store.Values(r820.front().first).View(), 1);
        if (!first.empty())
            name = CString(std::u16string_view(first));
    }
    CvdiFunction* f = cache.Find(store, product, name);
    if (!f) {
        CString s;
        s.Format(u"Funktion <%s> kann nicht gefunden werden", name);
        result.messages.push_back(s);
        return false;
    }
    VdiSelection sel;
    uint32_t code = 0;
    // Entries 0 and 1 are the numbers in the names of the 100 record and the product.
    VdiParseRecordName(store.Name(r100), code, sel.n[0]);
    VdiParseRecordName(store.Name(product), code, sel.n[1]);
    CVdiInterpreter in;
    in.SetRecords(&store);
    in.SetOwnerRecord(product);
    // The combinations multiply, so the walk stops after this many runs.
    constexpr int kMaxRuns = 100000;

    // Entries chosen in order; an option type the product lacks stays "none chosen" (-1).
    struct Dim
    {
        int entry;
        int ownerEntry; // -1: a child of the product; else of the record chosen for that entry
        uint32_t type;
    };
    // Each owner entry comes earlier than the entries it owns, so chosen[owner] is set by the time
    // those are walked. If the owner had no options, its record is 0, ChildrenOfType gives
    // nothing, and the entry becomes -1 too.
    static const Dim dims[] = {
        {3, -1, VdiCode(200)},  {4, 3, VdiCode(250)},   {5, 3, VdiCode(260)},      {6, -1, VdiCode(300)},
        {7, 6, VdiCode(350)},   {8, 6, VdiCode(360)},   {9, -1, VdiCode(400)},     {10, 9, VdiCode(450)},
        {11, 9, VdiCode(460)},  {12, -1, VdiCode(500)}, {13, 12, VdiCode(550)},    {14, 12, VdiCode(560)},
        {15, -1, VdiCode(700)}, {16, 15, VdiCode(760)}, {17, 15, VdiCode(710, 1)},
    };
    VdiRec chosen[24] = {};
    auto run = [&]() {
        ++result.nRuns;
        for (CVdiVar* p : f->m_params) { // every run starts from empty parameters
            p->m_pBound = nullptr;
            p->Reset();
        }
        if (!f->m_params.empty())
            SetText(f->m_params[0], VdiDigitCode(sel));
        if (!in.Run(f, sel) || f->m_params.empty()) {
            ++result.nFailed;
            return;
        }
        CVdiVar* textParam = f->m_params.size() > 1 ? f->m_params[1] : f->m_params[0];
        const std::u16string text = textParam->Value().str;
        CString number = TgaOfText(text);
        // A run whose text gives no number counts neither as failed nor as a row.
        if (number.IsEmpty())
            return;
        // A row counts only when both columns were written.
        if (store.SetRowText(tga, number, 0, VdiSelectionText(sel, 18)) &&
            store.SetRowText(tga, number, 1, CString(std::u16string_view(text).substr(4))))
            ++result.nRows;
    };
    // Depth-first over dims: each level tries every option in stored order, and an absent
    // dimension counts as one choice of -1. For example, 3, 2 and 4 options give 24 runs.
    std::function<void(std::size_t)> choose = [&](std::size_t d) {
        if (result.nRuns >= kMaxRuns)
            return;
        if (d == std::size(dims)) {
            run();
            return;
        }
        const Dim& dim = dims[d];
        VdiRec owner = dim.ownerEntry < 0 ? product : chosen[dim.ownerEntry];
        std::vector<std::pair<VdiRec, int>> options = ChildrenOfType(store, owner, dim.type);
        if (options.empty()) {
            sel.n[dim.entry] = -1;
            chosen[dim.entry] = 0;
            choose(d + 1);
            return;
        }
        for (const auto& [rec, number] : options) {
            sel.n[dim.entry] = number;
            chosen[dim.entry] = rec;
            choose(d + 1);
        }
    };
    choose(0);
    // Reaching the cap is reported, but the function still returns true with the rows written so
    // far.
    if (result.nRuns >= kMaxRuns)
        result.messages.push_back(CString(u"Zu viele Varianten: nach 100000 Läufen abgebrochen"));
    if (result.nFailed) {
        CString s;
        s.Format(u"%d von %d Varianten mit Fehler in der Funktion übersprungen", result.nFailed, result.nRuns);
        result.messages.push_back(s);
    }
    return true;
}

Cvdi3805Tag* CVdiProducts::Product(const IVdiRecordSource& store, VdiRec product)
{
    // Returns the cached option tree of a product, rebuilt when the path of names or the product's
    // values changed. Main options become children of the product, and sub-options become children
    // of their main option. m_defaults notes, per type, whether any option of that type is marked
    // default.
    std::u16string source;
    for (VdiRec r = product; r; r = store.Parent(r))
        source += store.Name(r).str() + u'/';
    source += store.Values(product).str();
    for (auto it = m_products.begin(); it != m_products.end(); ++it) {
        if ((*it)->rec != product)
            continue;
        if ((*it)->strSource == source)
            return it->get();
        m_defaults.erase(it->get()); // the tree of a table that is gone: dropped, its records not touched
        m_products.erase(it);
        break;
    }
    auto tag = std::make_unique<Cvdi3805Tag>();
    tag->rec = product;
    tag->strSource = source;
    uint32_t parentCode = 0;
    VdiParseRecordName(store.Name(store.Parent(product)), parentCode, tag->nParentNumber);
    VdiParseRecordName(store.Name(product), tag->nType, tag->nNumber);
    tag->strText = CString(std::u16string_view(VdiValueField(store.Values(product).View(), 1)));
    std::map<uint32_t, bool>& defaults = m_defaults[tag.get()];
    std::map<uint32_t, Cvdi3805Tag*> lastMain;
    for (VdiRec c : store.Children(product)) {
        auto child = std::make_unique<Cvdi3805Tag>();
        if (!VdiParseRecordName(store.Name(c), child->nType, child->nNumber))
            continue;
        const uint32_t type = child->nType >> 16;
        // Only children with the lower 16 bits zero and a type word from 0x200 to 0x560, with a
        // low byte of 0, 0x50 or 0x60, are taken.
        if ((child->nType & 0xFFFF) || type < 0x200 || type > 0x560)
            continue;
        const uint32_t low = type & 0xFF;
        if (low != 0 && low != 0x50 && low != 0x60)
            continue;
        child->rec = c;
        child->bDefault = (store.Flags(c) & kVdiDefaultFlag) != 0;
        child->strText = CString(std::u16string_view(VdiValueField(store.Values(c).View(), 1)));
        defaults[child->nType] = defaults[child->nType] || child->bDefault;
        // mainType keeps the 0xF00 part, so a sub-option of type 0x350 goes under the last 0x300
        // option met before it. A sub-option met before any such main option is dropped.
        const uint32_t mainType = (type & 0xF00) << 16;
        if (low == 0) {
            lastMain[mainType] = child.get();
            tag->children.push_back(std::move(child));
        } else if (Cvdi3805Tag* main = lastMain[mainType]) {
            main->children.push_back(std::move(child));
        }
        // Sub-options are stored under their option in the file; read them from there as well.
    }
    for (auto& main : tag->children) {
        for (VdiRec c : store.Children(main->rec)) {
            auto sub = std::make_unique<Cvdi3805Tag>();
            if (!VdiParseRecordName(store.Name(c), sub->nType, sub->nNumber) || (sub->nType & 0xFFFF))
                continue;
            const uint32_t low = (sub->nType >> 16) & 0xFF;
            // A sub-option is taken only when its type belongs to the same main option. For
            // example, 0x250 is taken under a 0x200 record.
            if ((low != 0x50 && low != 0x60) || ((sub->nType >> 16) & 0xF00) != ((main->nType >> 16) & 0xF00))
                continue;
            sub->rec = c;
            sub->bDefault = (store.Flags(c) & kVdiDefaultFlag) != 0;
            sub->strText = CString(std::u16string_view(VdiValueField(store.Values(c).View(), 1)));
            defaults[sub->nType] = defaults[sub->nType] || sub->bDefault;
            main->children.push_back(std::move(sub));
        }
    }
    m_products.push_back(std::move(tag));
    return m_products.back().get();
}

void CVdiProducts::Free(Cvdi3805Tag* tag)
{
    // Drops the tree and its default flags, after which tag points to freed memory. An unknown
    // pointer changes nothing.
    m_defaults.erase(tag);
    m_products.erase(std::remove_if(m_products.begin(), m_products.end(),
                                    [&](const std::unique_ptr<Cvdi3805Tag>& t) { return t.get() == tag; }),
                     m_products.end());
}

bool CVdiProducts::HasDefault(const Cvdi3805Tag* product, uint32_t type) const
{
    // Returns false for a product that Product did not build, or for a type never seen in its
    // tree.
    auto it = m_defaults.find(product);
    if (it == m_defaults.end())
        return false;
    auto t = it->second.find(type);
    return t != it->second.end() && t->second;
}

CString VdiCompleteVariant(const IVdiRecordSource& store, const CString& variant, const Cvdi3805Tag* product,
                           bool bClear)
{
    // Without a product, the key is only rewritten with 18 entries. A key without a 100 number
    // gets the product's parent and own numbers. bClear sets entries 3 to 14 to 0 so that defaults
    // are taken again.
    int32_t n[24];
    VdiKeyParse(n, variant);
    if (!product)
        return VdiKeyFormat(n, 18);
    if (n[0] <= 0) {
        n[0] = product->nParentNumber;
        n[1] = product->nNumber;
    }
    if (bClear)
        std::fill(n + 3, n + 15, 0);
    for (int main = 0; main < 4; ++main) {
        const int e = 3 + main * 3;
        const uint32_t type = VdiCode(200 + uint32_t(main) * 100);
        const Cvdi3805Tag* chosen = nullptr;
        // The main option named by number is kept, or, when none is named, the default. For
        // example, with options 1 and 2 where 2 is the default, entry 3 at 0 becomes 2. A named
        // number the tree lacks, or no default, leaves that main entry and its sub-entries
        // unchanged.
        for (const auto& c : product->children)
            if (c->nType == type && ((n[e] > 0 && c->nNumber == n[e]) || (n[e] <= 0 && c->bDefault))) {
                chosen = c.get();
                break;
            }
        if (!chosen)
            continue;
        n[e] = chosen->nNumber;
        for (int k = 1; k <= 2; ++k) {
            const uint32_t subType = VdiCode(200 + uint32_t(main) * 100 + (k == 1 ? 50 : 60));
            const Cvdi3805Tag *named = nullptr, *def = nullptr, *first = nullptr;
            for (const auto& s : chosen->children) {
                if (s->nType != subType)
                    continue;
                if (s->nNumber == n[e + k])
                    named = s.get();
                if (!def && s->bDefault && s->nNumber != 0)
                    def = s.get();
                if (!first)
                    first = s.get();
            }
            // A sub-entry the chosen option lacks takes the non-zero default, else the first
            // sub-option, else 0.
            if (!named)
                n[e + k] = def ? def->nNumber : first ? first->nNumber : 0;
        }
    }
    return VdiKeyFormat(n, 18);
}
