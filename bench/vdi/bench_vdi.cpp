// VDI 3805 benchmarks. The import of product files into a fresh data set, at the sizes at hand (the largest real
// file of the outside samples, which skips with a message where they are absent, and the project's own radiator
// file) and at the size of a maker's whole range (about 10 MB of products, made from the largest real file, else
// from the project's file, by repeating its products under new series numbers); each beside its floor: the same
// text decoded and cut into lines and fields by plain C++, every record filed under its parent in a tree of
// standard containers as the format's rules say (grouped lines joined, the option marked as default, the variants'
// TGA rows, the messages for what is not filed), checked record for record against the tree the import made.
// Compiling and running a function of a few hundred lines that loops over a product's 500 records, the run beside
// the same loop written directly against the records. Each input is said with its size; the ratios follow the
// report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "afx/AfxCp1252.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"
#include "material/vdi/VdiMmdStore.h"
#include "win32/CodePage.h"

namespace fs = std::filesystem;

namespace {

// Whole file as bytes; a file that cannot be opened gives an empty string, which later makes the
// benchmark skip.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The largest product file (.vdi) of the outside samples; empty when they are absent.
std::string OutsideFile()
{
    // directory_iterator with an error code: a missing folder yields no entries and an empty
    // result instead of throwing.
    const fs::path folder = benchinput::OutsideFolder("vdi3805");
    std::error_code ec;
    std::string best;
    std::uintmax_t size = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string ext = e.path().extension().string();
        // The extension is compared lowercased, so ".VDI" counts too.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        std::error_code sizeEc;
        // A file whose size cannot be read (sizeEc set) is passed over; the largest readable one
        // wins.
        if (ext == ".vdi" && e.file_size(sizeEc) > size && !sizeEc) {
            size = e.file_size(sizeEc);
            best = e.path().string();
        }
    }
    return best;
}

// The project's own radiator file: the lines:1 input, and the source of the whole range when the
// outside samples are absent.
const std::string kOwnFile = TV_VDI_FIXTURES "/radiator.vdi";

// ---------------------------------------------------------------------------------------------------------------
// A maker's whole range: the products of a file repeated under new series numbers.

int RecordType(std::string_view line)
{
    // Value of the first three characters when all three are digits, e.g. "700;..." gives 700;
    // shorter lines and other starts give -1, which is below 900 and so keeps such lines inside
    // the product block in WholeRange.
    int type = 0;
    std::size_t i = 0;
    for (; i < line.size() && i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
        type = type * 10 + (line[i] - '0');
    return i == 3 ? type : -1;
}

// The line with its field n (0-based, ';'-separated) replaced.
std::string WithField(std::string_view line, int n, const std::string& value)
{
    // Walks past n separators; with too few of them the line comes back unchanged. Example:
    // "110;5;abc" with n 1 and value "12" gives "110;12;abc".
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(';', start);
        if (start == std::string_view::npos)
            return std::string(line);
        ++start;
    }
    const std::size_t end = std::min(line.find(';', start), line.size());
    return std::string(line.substr(0, start)) + value + std::string(line.substr(end));
}

// copies is the number of times the product block was written; products counts the 700 lines over
// all copies.
struct Range
{
    std::string bytes;
    long copies = 0;
    long products = 0; // records 700
};

// The source's header (010), then its product block (from its first 100 up to the records of the whole product
// part: 900 and later) as often as it takes to reach the size, every copy a series (110) of its own under a product
// group (100) of up to 999 series, the variant codes (800) naming them; then the records of the product part once.
Range WholeRange(const std::string& source, std::size_t size)
{
    // The lines are views into source and keep their "\n", so appending them rebuilds the text
    // exactly.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < source.size();) {
        std::size_t end = source.find('\n', start);
        end = end == std::string::npos ? source.size() : end + 1;
        lines.push_back(std::string_view(source).substr(start, end - start));
        start = end;
    }
    // first is the first 100 line, last the first line of type 900 or above after it; lines before
    // first are the header, lines from last on are the product part's closing records.
    std::size_t first = 0;
    while (first < lines.size() && RecordType(lines[first]) != 100)
        ++first;
    std::size_t last = first;
    while (last < lines.size() && RecordType(lines[last]) < 900)
        ++last;
    Range out;
    long series = 0, products = 0;
    for (std::size_t i = first; i < last; ++i) {
        series += RecordType(lines[i]) == 110 ? 1 : 0;
        products += RecordType(lines[i]) == 700 && lines[i].compare(0, 4, "700;") == 0 ? 1 : 0;
    }
    // No 100 line, or a block without any 110 series, gives an empty range, which InputOf reports
    // as nothing to repeat.
    if (first == last || series == 0)
        return out;
    // Copies per product group, so that a group's series numbers stay at or below 999. Example: 3
    // series per copy gives 333 copies per group; copy 332 numbers its series 997 to 999 in group
    // 1, and copy 333 opens group 2 and numbers them 1 to 3.
    const long perGroup = 999 / series;
    out.bytes.reserve(size + source.size());
    for (std::size_t i = 0; i < first; ++i)
        out.bytes += lines[i];
    // Whole copies are appended until the size is reached, so the result can exceed it by up to
    // one block, plus the closing records.
    while (out.bytes.size() < size) {
        const long group = out.copies / perGroup + 1;
        long number = (out.copies % perGroup) * series;
        for (std::size_t i = first; i < last; ++i) {
            const std::string_view line = lines[i];
            switch (RecordType(line)) {
            case 100:
                // Only the first copy of a group writes the 100 record, with the group number as
                // its field 1; the later copies fall under it.
                if (out.copies % perGroup == 0)
                    out.bytes += WithField(line, 1, std::to_string(group));
                break;
            case 110:
                out.bytes += WithField(line, 1, std::to_string(++number));
                break;
            // code is the line up to and including the separator after its field 1; the first six
            // characters after it become the group and the current series number, three digits
            // each: group 2 with series 3 gives "002003".
            case 800: {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%03u%03u", static_cast<unsigned>(group % 1000),
                              static_cast<unsigned>(number % 1000));
                std::string code(line.substr(0, std::min(line.find(';', 4) + 1, line.size())));
                const std::size_t at = line.find(';', 4);
                std::string rest(at == std::string_view::npos ? std::string_view() : line.substr(at + 1));
                if (rest.size() >= 6 && line.compare(0, 4, "800;") == 0)
                    rest.replace(0, 6, digits);
                out.bytes += code + rest;
                break;
            }
            default:
                out.bytes += line;
            }
        }
        ++out.copies;
    }
    // Every copy repeats the same number of 700 records, so the total is copies times the count of
    // one block.
    out.products = out.copies * products;
    for (std::size_t i = last; i < lines.size(); ++i)
        out.bytes += lines[i];
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The inputs

struct Input
{
    // The input's bytes, empty when there is no input; what describes it for the printed inputs
    // and for skip messages.
    std::string bytes;
    std::string what;
};

// Benchmark argument values; they appear as lines:0, lines:1 and lines:2 in the benchmark names.
enum Size { kRealFile = 0, kOwnFixture = 1, kWholeRange = 2 };

// Each input is built once per size and cached in a static map, so its bytes are read and its
// description said only on first use; std::map keeps the returned reference valid as more entries
// are added.
const Input& InputOf(int size)
{
    static std::map<int, Input> inputs;
    if (auto it = inputs.find(size); it != inputs.end())
        return it->second;
    Input in;
    const std::string outside = OutsideFile();
    if (size == kRealFile) {
        if (outside.empty()) {
            in.what = "none: " + benchinput::Missing("vdi3805", "a product file (.vdi)");
        } else {
            in.bytes = ReadFile(outside);
            in.what = fs::path(outside).filename().string() + ", " + benchinput::Bytes(in.bytes.size()) +
                      " (the largest of the outside samples)";
        }
    } else if (size == kOwnFixture) {
        in.bytes = ReadFile(kOwnFile);
        in.what = fs::path(kOwnFile).filename().string() + ", " + benchinput::Bytes(in.bytes.size()) +
                  " (the project's own)";
    } else {
        // The whole range is made from the outside sample when there is one, else from the own
        // file, to about 10 MB (see WholeRange).
        const std::string from = outside.empty() ? kOwnFile : outside;
        const Range range = WholeRange(ReadFile(from), 10000000);
        in.bytes = range.bytes;
        in.what = range.bytes.empty()
                      ? "none: " + fs::path(from).filename().string() + " holds no product block to repeat"
                      : "a whole range of " + benchinput::Count(range.products) + " products in " +
                            benchinput::Count(range.copies) + " series, " + benchinput::Bytes(range.bytes.size()) +
                            ", made of the products of " + fs::path(from).filename().string() +
                            (outside.empty() ? " (the project's own; the outside samples are absent)"
                                             : " (the largest of the outside samples)");
    }
    benchinput::Say(size == kRealFile ? "lines:0 (the real file)"
                                      : size == kOwnFixture ? "lines:1 (the own file)" : "lines:2 (a whole range)",
                    in.what);
    return inputs.emplace(size, std::move(in)).first->second;
}

// Returns null and marks the benchmark skipped when the input is empty, so callers return before
// their loop.
const Input* Bytes(benchmark::State& state)
{
    const Input& in = InputOf(static_cast<int>(state.range(0)));
    if (in.bytes.empty()) {
        state.SkipWithError(("no product file: " + in.what).c_str());
        return nullptr;
    }
    return &in;
}

// Unloads every data set and makes a new current one with ID "BNCH", so each import starts from an
// empty set.
CMatDatenSatz* NewSet()
{
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    std::memcpy(set->m_szID, "BNCH", 4);
    CMatLibrary::Instance().MakeCurrent(set);
    return set;
}

// The import of a file's bytes into the current data set.
int ImportOnce(const std::string& bytes, std::vector<CString>* messages = nullptr)
{
    // A new store and importer per call; the import writes into the current data set, so callers
    // call NewSet first.
    CVdiMmdStore store;
    CVdiImport import(store);
    bool wide = false;
    import.ImportText(VdiDecodeFile(bytes, wide));
    if (messages)
        *messages = import.Messages();
    // Returns the import's record count, which BM_Import hands to DoNotOptimize so that the call
    // is kept.
    return import.Records();
}

void BM_Import(benchmark::State& state)
{
    const Input* in = Bytes(state);
    if (in == nullptr)
        return;
    for (auto _ : state) {
        // Preparing the empty set stays outside the time; only the decoding and the import are
        // measured.
        state.PauseTiming();
        NewSet();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ImportOnce(in->bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->bytes.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// The floor of the import

// Where each record type is filed: the type of its parent (kPart: the product part table), whether lines of one
// key are joined into one record, whether running number 1 is the default option. The format's rules.
constexpr uint32_t kPart = 0xFFFFFFFF;
// Rule of one record type: parent is the type under whose most recent record it is filed, grouped
// joins lines of one key into one record, defaultFlag marks running number 1.
struct FloorRule
{
    uint32_t parent = 0;
    bool grouped = false;
    bool defaultFlag = false;
};

const std::unordered_map<uint32_t, FloorRule>& FloorRules()
{
    // Built once on first call. Each of 200, 300, 400 and 500, and their +50 and +60 types, hangs
    // under its main record (the main ones under 110) with the default flag, and each one's
    // VdiCode(x, 1) records are grouped under it.
    static const std::unordered_map<uint32_t, FloorRule> rules = [] {
        std::unordered_map<uint32_t, FloorRule> r;
        auto add = [&](uint32_t id, uint32_t parent, bool grouped = false, bool def = false) {
            r[id] = {parent, grouped, def};
        };
        add(VdiCode(100), kPart);
        add(VdiCode(110), VdiCode(100));
        add(VdiCode(160), VdiCode(110));
        for (uint32_t main : {200u, 300u, 400u, 500u}) {
            add(VdiCode(main), VdiCode(110), false, true);
            add(VdiCode(main, 1), VdiCode(main), true);
            for (uint32_t sub : {main + 50, main + 60}) {
                add(VdiCode(sub), VdiCode(main), false, true);
                add(VdiCode(sub, 1), VdiCode(sub), true);
            }
        }
        add(VdiCode(600), VdiCode(110));
        add(VdiCode(610), VdiCode(600), true);
        add(VdiCode(700), VdiCode(110));
        for (uint32_t s : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u})
            add(VdiCode(710, s), VdiCode(700), true);
        for (uint32_t t : {720u, 730u, 760u})
            add(VdiCode(t), VdiCode(700), true);
        add(VdiCode(710, 5), VdiCode(700));
        add(VdiCode(710, 12), VdiCode(700));
        add(VdiCode(710, 11), VdiCode(710, 1), true);
        add(VdiCode(710, 21), VdiCode(710, 2), true);
        add(VdiCode(710, 22), VdiCode(710, 2), true);
        for (uint32_t s = 31; s <= 35; ++s)
            add(VdiCode(710, s), VdiCode(710, 3), true);
        add(VdiCode(710, 41), VdiCode(710, 4), true);
        add(VdiCode(710, 51), VdiCode(710, 5), true);
        add(VdiCode(710, 71), VdiCode(710, 7), true);
        add(VdiCode(760, 1), VdiCode(760));
        add(VdiCode(820), VdiCode(110));
        add(VdiCode(850), VdiCode(110));
        add(VdiCode(860), VdiCode(850), true);
        add(VdiCode(900), kPart);
        add(VdiCode(960), kPart);
        add(VdiCode(970), kPart);
        add(VdiCode(920), VdiCode(900), true);
        for (uint32_t s = 1; s <= 6; ++s)
            add(VdiCode(970, s), VdiCode(970), true);
        return r;
    }();
    return rules;
}

// One filed record: key is the type's Key, '-' and the running number; values is the text after
// the number field, joined lines separated by "\r\n"; children index into FloorPart::nodes in
// filing order.
struct FloorNode
{
    std::u16string key;
    std::u16string values;
    bool isDefault = false;
    std::vector<uint32_t> children;
    std::map<std::u16string, std::u16string> rows; // a 160_01 table's rows
};

// nodes[0] is the part table made from the 010 header; tga maps an 810 record's first field to the
// variant then current and the record's whole values; messages are in line order.
struct FloorPart
{
    int part = 0;
    std::vector<FloorNode> nodes; // [0] the product part table
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> tga; // code -> variant, record 810
    std::vector<std::u16string> messages;
};

// Widens each byte to a char16_t as it stands, so only ASCII text converts as such.
std::u16string Ascii(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

// Files decoded text into a FloorPart line by line, keeping the most recent record of each type so
// that each new record finds its parent.
class FloorImport
{
public:
    explicit FloorImport(FloorPart& out) : m_out(out) {}

    // Lines are numbered from 1 for the messages; a line starting with character 26 ends the
    // reading. Joined texts are moved into their nodes only after all lines are read.
    void Text(std::u16string_view text)
    {
        std::size_t pos = 0;
        std::u16string_view line;
        for (int n = 1; zanStrUtil::NextLine(text, pos, line); ++n) {
            if (!line.empty() && line[0] == 26)
                break;
            Line(n, line);
        }
        for (auto& [node, values] : m_joined)
            m_out.nodes[node].values = std::move(values);
    }

private:
    // The upper half in hex, with a leading zero when it is below 0x100, then the lower half when
    // nonzero as "_" and two hex digits: upper 0x10 gives "010", upper 0x710 with lower 1 gives
    // "710_01".
    static std::u16string Key(uint32_t id)
    {
        char text[32];
        if (id & 0xFFFF)
            std::snprintf(text, sizeof text, "%s%X_%02X", (id >> 16) < 0x100 ? "0" : "", id >> 16, id & 0xFFFF);
        else
            std::snprintf(text, sizeof text, "%s%X", (id >> 16) < 0x100 ? "0" : "", id >> 16);
        return Ascii(text);
    }
    // Prefixes the line number; Compare requires each message to equal the import's message
    // exactly and in the same order.
    void Message(int line, const std::u16string& text)
    {
        m_out.messages.push_back(Ascii(("Zeile " + std::to_string(line) + ": ").c_str()) + text);
    }
    // Most recent node of a type: 0 (the part table) for kPart, ~0u when no record of that type is
    // open.
    uint32_t Last(uint32_t type) const
    {
        if (type == kPart)
            return 0;
        for (const auto& [t, node] : m_last)
            if (t == type)
                return node;
        return ~0u;
    }
    // Makes node the newest of its type and forgets every type whose parent chain reaches type
    // within 8 steps, so later records cannot attach below an older record. Example: a new 700
    // drops the remembered 710 records of the previous 700.
    void Remember(uint32_t type, uint32_t node)
    {
        const auto& rules = FloorRules();
        auto below = [&](uint32_t t) {
            for (int guard = 0; guard < 8; ++guard) {
                const auto r = rules.find(t);
                if (r == rules.end() || r->second.parent == kPart)
                    return false;
                if (r->second.parent == type)
                    return true;
                t = r->second.parent;
            }
            return false;
        };
        std::vector<std::pair<uint32_t, uint32_t>> kept;
        for (const auto& entry : m_last)
            if (entry.first != type && !below(entry.first))
                kept.push_back(entry);
        kept.emplace_back(type, node);
        m_last.swap(kept);
    }
    // Registers the node under its parent and key in m_created, so grouped lines of the same key
    // under the same parent find it again.
    uint32_t Create(uint32_t parent, std::u16string key, std::u16string_view values)
    {
        const uint32_t node = static_cast<uint32_t>(m_out.nodes.size());
        m_created.emplace(Composite(parent, key), node);
        m_out.nodes.push_back({std::move(key), std::u16string(values), false, {}, {}});
        m_out.nodes[parent].children.push_back(node);
        return node;
    }
    // The parent index's four bytes become two char16_t ahead of the key, so equal keys under
    // different parents give different entries.
    static std::u16string Composite(uint32_t parent, const std::u16string& key)
    {
        std::u16string c(reinterpret_cast<const char16_t*>(&parent), 2);
        return c + key;
    }
    // The first join copies the node's own values into m_joined; each further line is appended
    // after "\r\n".
    void Join(uint32_t node, std::u16string_view values)
    {
        auto it = m_joined.find(node);
        if (it == m_joined.end())
            it = m_joined.emplace(node, m_out.nodes[node].values).first;
        it->second += u"\r\n";
        it->second += values;
    }

    // Handles one line in a fixed order: blank lines, unknown ids, the 010 header that resets
    // everything, types without rules, a bad running number, then the 800, 810 and 160_01 records,
    // consecutive 600 lines, and last the ordinary filing under the most recent parent.
    void Line(int n, std::u16string_view line)
    {
        // A trailing ';' is dropped, so "x;y;" and "x;y" file the same values.
        if (!line.empty() && line.back() == u';')
            line.remove_suffix(1);
        // A blank line resets the previous type, so two 600 lines with a blank line between them
        // are not joined.
        if (line.find_first_not_of(u" \t") == std::u16string_view::npos) {
            m_lastLineType = 0;
            return;
        }
        const std::size_t firstSep = line.find(u';');
        const std::u16string_view typeField = line.substr(0, firstSep);
        uint32_t id = 0;
        if (!VdiRecordId(typeField, id)) {
            Message(n, u"Unbekannte ID [" + std::u16string(typeField) + u"]. Leseroutine muss angepasst werden");
            m_lastLineType = 0;
            return;
        }
        // previousType is used only for joining consecutive 600 lines.
        const uint32_t previousType = m_lastLineType;
        m_lastLineType = id;
        const std::size_t secondSep = firstSep == std::u16string_view::npos ? firstSep : line.find(u';', firstSep + 1);
        const std::u16string_view values =
            secondSep == std::u16string_view::npos ? std::u16string_view() : line.substr(secondSep + 1);
        if (id == VdiCode(10)) {
            const std::u16string_view header =
                firstSep == std::u16string_view::npos ? std::u16string_view() : line.substr(firstSep + 1);
            const std::u16string_view partField = header.substr(0, header.find(u';'));
            int part = 0;
            if (!partField.empty() && !VdiRecordNumber(partField, part)) {
                Message(n, u"Kopfsatz 010: Blattnummer fehlerhaft");
                part = 0;
            }
            // A new header discards all output and state so far; only the last part in the text
            // remains.
            m_out = FloorPart();
            m_created.clear();
            m_joined.clear();
            m_out.part = part;
            // The header node's values are everything after the type field, the part number
            // included.
            m_out.nodes.push_back({u"", std::u16string(header), false, {}, {}});
            m_last.clear();
            return;
        }
        const auto& rules = FloorRules();
        const auto rule = rules.find(id);
        // These three types have no rule but are handled below; any other type without a rule
        // gives a message and is not filed.
        const bool special = id == VdiCode(160, 1) || id == VdiCode(800) || id == VdiCode(810);
        if (rule == rules.end() && !special) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", unsigned(id));
            Message(n, u"Unbekannte ID [" + Ascii(hex) + u"]. Leseroutine muss angepasst werden");
            return;
        }
        // The running number is field 1; without a second separator it runs to the end of the
        // line.
        const std::u16string_view numberField =
            secondSep == std::u16string_view::npos
                ? (firstSep == std::u16string_view::npos ? std::u16string_view() : line.substr(firstSep + 1))
                : line.substr(firstSep + 1, secondSep - firstSep - 1);
        int number = 0;
        if (firstSep == std::u16string_view::npos || !VdiRecordNumber(numberField, number)) {
            Message(n, u"Satz " + std::u16string(typeField) + u": laufende Nummer fehlt oder ist fehlerhaft");
            return;
        }
        // An 800 record only sets the variant used by the 810 rows that follow it.
        if (id == VdiCode(800)) {
            m_variant = Variant(values.substr(0, values.find(u';')));
            return;
        }
        if (id == VdiCode(810)) {
            const std::u16string_view tga = values.substr(0, values.find(u';'));
            // Empty codes and "$DGN" give no TGA row; a repeated code replaces the earlier row.
            if (tga.empty() || tga == u"$DGN")
                return;
            m_out.tga[std::u16string(tga)] = {m_variant, std::u16string(values)};
            return;
        }
        // 160_01 rows go into one child node "160_01" of the latest 160 record, created with the
        // first row and keyed by running number; a repeated number replaces its row.
        if (id == VdiCode(160, 1)) {
            const uint32_t r160 = Last(VdiCode(160));
            if (r160 == ~0u) {
                Message(n, u"Satz 160.01 ohne übergeordneten Satz 160, nicht übernommen");
                return;
            }
            const auto found = m_created.find(Composite(r160, u"160_01"));
            const uint32_t rows = found != m_created.end() ? found->second : Create(r160, u"160_01", {});
            m_out.nodes[rows].rows[Ascii(std::to_string(number).c_str())] = std::u16string(values);
            return;
        }
        // A 600 line directly after another 600 line joins onto the latest 600 record, whatever
        // its running number.
        if (id == VdiCode(600) && previousType == VdiCode(600)) {
            if (const uint32_t last = Last(VdiCode(600)); last != ~0u)
                Join(last, values);
            return;
        }
        const uint32_t parent = Last(rule->second.parent);
        // The key is the type's Key, '-' and the running number, e.g. "710_01-3" for running
        // number 3 when Key gives "710_01".
        std::u16string key = Key(id) + u"-" + Ascii(std::to_string(number).c_str());
        if (parent == ~0u) {
            Message(n, u"Satz " + key + u" ohne übergeordneten Satz " +
                           (rule->second.parent == kPart ? std::u16string(u"010") : Key(rule->second.parent)) +
                           u", nicht übernommen");
            return;
        }
        // A grouped line whose key already exists under the same parent joins that record instead
        // of making a sibling; Remember still makes it the newest of its type.
        if (rule->second.grouped) {
            if (const auto found = m_created.find(Composite(parent, key)); found != m_created.end()) {
                Join(found->second, values);
                Remember(id, found->second);
                return;
            }
        }
        const uint32_t node = Create(parent, std::move(key), values);
        Remember(id, node);
        // Only running number 1 of a type with the default flag gets the mark.
        if (rule->second.defaultFlag && number == 1)
            m_out.nodes[node].isDefault = true;
    }
    // Cuts the code into consecutive fields of the widths in kWidths, strips leading '0' and '?'
    // but keeps a field's last character, and joins the fields with '-': a field "007" gives "7",
    // "000" gives "0".
    static std::u16string Variant(std::u16string_view code)
    {
        static const int kWidths[24] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 5, 5, 5, 5, 5, 5, 5};
        std::u16string out;
        std::size_t pos = 0;
        for (int i = 0; i < 24 && pos < code.size(); ++i) {
            std::u16string_view f = code.substr(pos, std::size_t(kWidths[i]));
            pos += f.size();
            while (f.size() > 1 && (f.front() == u'0' || f.front() == u'?'))
                f.remove_prefix(1);
            if (i)
                out += u'-';
            out += f;
        }
        return out;
    }

    FloorPart& m_out;
    // Pairs of type and node, one per type, ordered by when they were last set.
    std::vector<std::pair<uint32_t, uint32_t>> m_last;
    // Composite of parent and key to the node made for it.
    std::unordered_map<std::u16string, uint32_t> m_created;
    // Joined text per node, moved into the nodes when Text ends.
    std::unordered_map<uint32_t, std::u16string> m_joined;
    // Type of the previous line; 0 after a blank line or an unreadable id.
    uint32_t m_lastLineType = 0;
    // Variant text from the latest 800 record, stored with each 810 row.
    std::u16string m_variant;
};

// The floor: the bytes decoded (UTF-8 where they are valid UTF-8 holding other than ASCII, else Windows-1252), then
// filed.
std::unique_ptr<FloorPart> FloorOnce(const std::string& bytes)
{
    // UTF-8 is chosen only for valid UTF-8 with some non-ASCII byte; pure ASCII and invalid UTF-8
    // go through the Windows-1252 table, one char16_t per byte, so text is sized to the byte count
    // first.
    bool nonAscii = false;
    std::u16string text;
    if (zanStrUtil::IsValidUtf8(bytes, &nonAscii) && nonAscii) {
        text = AfxUtf8ToUtf16(bytes);
    } else {
        text.resize(bytes.size());
        AfxDecodeSingleByte(SingleByteCodePageTable(1252), bytes.data(), bytes.size(), text.data());
    }
    auto part = std::make_unique<FloorPart>();
    FloorImport(*part).Text(text);
    return part;
}

// Where the floor's tree differs from the import's, empty where it does not.
std::string CompareNode(const CVdiMmdStore& store, VdiRec rec, const FloorPart& part, uint32_t node)
{
    // Returns the first difference found, depth first, naming the node by its key.
    const FloorNode& n = part.nodes[node];
    const std::string where = node == 0 ? std::string("the part table") : AfxUtf16ToUtf8(n.key);
    if (store.Values(rec).View() != n.values)
        return where + ": values \"" + store.Values(rec).ToUtf8() + "\"";
    // The part table carries no default mark, so node 0 is not compared on it.
    if (node != 0 && ((store.Flags(rec) & kVdiDefaultFlag) != 0) != n.isDefault)
        return where + ": default mark";
    std::vector<VdiRec> children = store.Children(rec);
    if (node == 0) {
        // The part table's first table is that of the TGA numbers.
        if (children.empty() || store.Name(children.front()) != CString(u"TGA-Nummer"))
            return "no TGA table";
        // The TGA table must hold one row per floor code, column 0 the variant and column 1 the
        // values; it is then dropped so the remaining children line up with the floor's.
        const VdiRec tga = children.front();
        const std::vector<CString> keys = store.RowKeys(tga);
        if (keys.size() != part.tga.size())
            return std::to_string(keys.size()) + " TGA rows, the floor has " + std::to_string(part.tga.size());
        for (const auto& [code, row] : part.tga)
            if (store.RowText(tga, CString(code), 0).View() != row.first ||
                store.RowText(tga, CString(code), 1).View() != row.second)
                return "TGA row " + AfxUtf16ToUtf8(code);
        children.erase(children.begin());
    }
    // Only a 160_01 node has rows; they are compared by count and by each row's text in column 0.
    if (!n.rows.empty()) {
        if (store.RowKeys(rec).size() != n.rows.size())
            return where + ": rows";
        for (const auto& [key, text] : n.rows)
            if (store.RowText(rec, CString(key), 0).View() != text)
                return where + ": row " + AfxUtf16ToUtf8(key);
    }
    // Children are compared in order, name then subtree, so another filing order counts as a
    // difference.
    if (children.size() != n.children.size())
        return where + ": " + std::to_string(children.size()) + " records below, the floor has " +
               std::to_string(n.children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (store.Name(children[i]).View() != part.nodes[n.children[i]].key)
            return where + ": record " + store.Name(children[i]).ToUtf8() + " where the floor has " +
                   AfxUtf16ToUtf8(part.nodes[n.children[i]].key);
        if (std::string why = CompareNode(store, children[i], part, n.children[i]); !why.empty())
            return why;
    }
    return std::string();
}

// Runs the real import into a new set, then checks the messages in order and the tree under the
// part table named after the floor's part number.
std::string Compare(const std::string& bytes, const FloorPart& floor)
{
    NewSet();
    std::vector<CString> messages;
    ImportOnce(bytes, &messages);
    CVdiMmdStore store;
    const VdiRec table = store.FindChild(0, VdiPartTableName(floor.part));
    if (!table)
        return "the import made no part table";
    if (messages.size() != floor.messages.size())
        return std::to_string(messages.size()) + " messages, the floor has " + std::to_string(floor.messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].View() != floor.messages[i])
            return "message \"" + messages[i].ToUtf8() + "\" where the floor has \"" +
                   AfxUtf16ToUtf8(floor.messages[i]) + "\"";
    return CompareNode(store, table, floor, 0);
}

void BM_ImportFloor(benchmark::State& state)
{
    const Input* in = Bytes(state);
    if (in == nullptr)
        return;
    // The floor must file exactly what the import files before it is timed; otherwise it is
    // skipped with the first difference.
    if (const std::string why = Compare(in->bytes, *FloorOnce(in->bytes)); !why.empty()) {
        state.SkipWithError(("the floor does not file what the import files: " + why).c_str());
        return;
    }
    std::unique_ptr<FloorPart> part;
    for (auto _ : state) {
        state.PauseTiming();
        part.reset(); // freed outside the time, as ours' data set is
        state.ResumeTiming();
        part = FloorOnce(in->bytes);
    }
    // Node count of the last iteration, the part table node included.
    state.counters["records"] = static_cast<double>(part ? part->nodes.size() : 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->bytes.size()));
}

// Names the argument "lines", giving names such as BM_Import/lines:2 that main pairs.
void ImportSizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("lines")->Arg(kRealFile)->Arg(kOwnFixture)->Arg(kWholeRange)->Unit(benchmark::kMillisecond);
}

// ---------------------------------------------------------------------------------------------------------------
// Compiling and running a function

// A product with 500 length records under its 700 record, each "length;height;watts", in a data set.
struct Product
{
    CVdiMmdStore tree;
    VdiRec owner = 0, r700 = 0;
    // Builds into a new current set: the part table, 100-1, 110-1 (the owner the interpreter runs
    // on), 700-1 and 500 710_01 records. Example i=1: "500;600;201". Heights cycle 300, 600, 900
    // with i%3, so the 167 records i=1, 4, ..., 499 have height 600.
    Product()
    {
        NewSet();
        auto add = [&](VdiRec parent, const CString& name, const CString& values) {
            VdiRec r = tree.CreateTable(parent, name, VDI_KIND_TEXT);
            tree.SetValues(r, values);
            return r;
        };
        VdiRec part = add(0, CString("VDI-Heizkoerper-2"), CString("6"));
        VdiRec r100 = add(part, CString("100-1"), CString());
        owner = add(r100, CString("110-1"), CString());
        r700 = add(owner, CString("700-1"), CString("Typ 10;10"));
        for (int i = 1; i <= 500; ++i) {
            CString key, values;
            key.Format(u"710_01-%d", i);
            values.Format(u"%d;%d;%d", 400 + 100 * (i % 20), 300 * (1 + i % 3), 200 + i);
            add(r700, key, values);
        }
    }
};

// A function of about 300 lines: a loop over the records, then a long run of arithmetic on arrays.
std::u16string LongFunction()
{
    std::string text = "REAL FUNCTION Leistung(HOEHE)\n"
                       "INTEGER HOEHE, N, I\n"
                       "REAL SUMME, LAENGE, W(10)\n"
                       "N = VDIERSTER('700', 0, '710.01')\n"
                       "DO WHILE (N > 0)\n"
                       "  IF (VDIIWERT('700', 0, '710.01', N, 4) == HOEHE) THEN\n"
                       "    SUMME = SUMME + VDIRWERT('700', 0, '710.01', N, 5)\n"
                       "    LAENGE = LAENGE + VDIRWERT('700', 0, '710.01', N, 3)\n"
                       "  ENDIF\n"
                       "  N = VDIFOLGE('700', 0, '710.01', N)\n"
                       "ENDDO\n"
                       "W(1:10) = (/ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 /)\n";
    // 280 generated lines; with the 12 before and the 2 after, the function has 294 lines.
    for (int i = 0; i < 280; ++i)
        text += "W(" + std::to_string(i % 10 + 1) + ") = W(" + std::to_string((i + 3) % 10 + 1) + ") * 0.5 + " +
                std::to_string(i % 7) + " - MIN(W(1), 2.0)\n";
    text += "IF (LAENGE > 0) Leistung = SUMME / LAENGE + W(1) * 0\n"
            "END FUNCTION Leistung\n";
    benchinput::Say("the function", "a function of " + std::to_string(std::count(text.begin(), text.end(), '\n')) +
                                        " lines (" + benchinput::Bytes(text.size()) +
                                        "), run over a product of 500 length records");
    return AfxUtf8ToUtf16(text);
}

void BM_CompileLongFunction(benchmark::State& state)
{
    const std::u16string text = LongFunction();
    for (auto _ : state) {
        // Compilation alone is timed; the result is kept alive for DoNotOptimize.
        auto list = VdiCompileTexts(u"", {text});
        benchmark::DoNotOptimize(list.get());
    }
}

void BM_RunLongFunction(benchmark::State& state)
{
    Product p;
    auto list = VdiCompileTexts(u"", {LongFunction()});
    // Looked up by its upper-case name; HOEHE is set to 600, so the loop sums the 167 matching
    // records of Product.
    CvdiFunction* f = list->Find(CString("LEISTUNG"));
    f->m_params[0]->m_values[0].nInt = 600;
    VdiSelection sel;
    sel.n[15] = 1;
    CVdiInterpreter in;
    // Records and owner are set once; each iteration runs the function afresh.
    in.SetRecords(&p.tree);
    in.SetOwnerRecord(p.owner);
    for (auto _ : state) {
        if (!in.Run(f, sel))
            state.SkipWithError("run failed");
        // The result is read so the run is not dropped.
        benchmark::DoNotOptimize(f->m_pResult->m_values[0].fReal);
    }
}

// Baseline: the same loop over the same records, written directly.
void BM_DirectLoop(benchmark::State& state)
{
    Product p;
    for (auto _ : state) {
        float summe = 0, laenge = 0;
        for (VdiRec r : p.tree.Children(p.r700)) {
            CString values = p.tree.Values(r);
            // The same choice as the function's loop: a record whose field 2 reads 600 adds field
            // 3 to summe and field 1 to laenge, parsed from text on every pass.
            if (std::stoi(AfxUtf16ToUtf8(VdiValueField(values.View(), 2))) == 600) {
                summe += std::stof(AfxUtf16ToUtf8(VdiValueField(values.View(), 3)));
                laenge += std::stof(AfxUtf16ToUtf8(VdiValueField(values.View(), 1)));
            }
        }
        float w[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // The same 280 steps as the generated lines, 0-based: W(i%10+1) is w[i%10].
        for (int i = 0; i < 280; ++i)
            w[i % 10] = w[(i + 3) % 10] * 0.5f + float(i % 7) - std::min(w[0], 2.0f);
        benchmark::DoNotOptimize(summe / laenge + w[0] * 0);
    }
}

} // namespace

BENCHMARK(BM_Import)->Apply(ImportSizes);
BENCHMARK(BM_ImportFloor)->Apply(ImportSizes);
BENCHMARK(BM_CompileLongFunction);
BENCHMARK(BM_RunLongFunction);
BENCHMARK(BM_DirectLoop);
int main(int argc, char** argv)
{
    // Pairs each import size with its floor and the run with the direct loop; compiling has no
    // pair.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int size : {kRealFile, kOwnFixture, kWholeRange})
        pairs.emplace_back("BM_Import/lines:" + std::to_string(size), "BM_ImportFloor/lines:" + std::to_string(size));
    pairs.emplace_back("BM_RunLongFunction", "BM_DirectLoop");
    return benchratio::RunWithRatios(argc, argv, pairs);
}
