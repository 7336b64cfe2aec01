// Material store benchmarks: the DATANORM import of the largest real delivery of articles (records A of mode N; a
// delivery of changes or prices only is passed over) of the outside samples (skipped with a message where there is
// none) beside a plain read, decode and line split of the same bytes (a lower bound: that
// delivery's B records are beyond the floor below), and the import of deliveries of 50,000 to 500,000 articles made
// of the articles of that delivery (else of the project's own small delivery), to show that time and memory grow
// linearly, beside plain code that reads the same bytes and keeps what the import files in standard containers,
// checked against the data set the import made of the same file, and beside the read, decode and split alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <unordered_map>
#include <fstream>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include <malloc.h>

#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"

#include "afx/AfxCp1252.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatTable.h"
#include "material/store/MmdInterface.h"
#include "win32/CodePage.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

struct TempHome
{
    TempHome()
    {
        path = (fs::temp_directory_path() / "tenvaro-matbench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        setenv("TENVARO_HOME", path.c_str(), 1);
    }
    ~TempHome()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

TempHome& Home()
{
    static TempHome home;
    return home;
}

// Answers every message box at once, so that a summary never waits.
struct Quiet : IPromptHandler
{
    CPromptAnswer Prompt(const CPromptRequest& r) override { return DefaultPromptAnswer(r); }
};

// Whether a delivery holds new articles (records "A" of mode "N"): what the import rows measure. A delivery of
// changes or prices only ("A;A;", "P;A;") files no article.
bool HoldsNewArticles(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("A;N;", 0) == 0)
            return true;
    return false;
}

// The largest delivery (.001) of the outside samples that holds new articles, and its size; "" when there is none.
std::string LargestDeliveryOfArticles(uintmax_t& size)
{
    const fs::path dir = benchinput::OutsideFolder("datanorm");
    std::error_code ec;
    std::string best;
    size = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::error_code sizeEc;
        const uintmax_t bytes = e.file_size(sizeEc);
        if (e.path().extension() == ".001" && !sizeEc && bytes > size && HoldsNewArticles(e.path())) {
            size = bytes;
            best = e.path().string();
        }
    }
    return best;
}

// The largest real delivery of articles of the outside samples, said once with its size; empty (and the benchmark
// stopped with the reason) when there is none.
std::string LargestFixture(benchmark::State& state)
{
    uintmax_t size = 0;
    const std::string best = LargestDeliveryOfArticles(size);
    if (best.empty()) {
        const std::string why = benchinput::OutsideFolder("datanorm").empty()
                                    ? benchinput::Missing("datanorm", "a DATANORM delivery (.001)")
                                    : std::string("none of the outside samples' deliveries (.001) holds new articles "
                                                  "(records A of mode N)");
        benchinput::Say("the real delivery", "none: " + why);
        state.SkipWithError(why.c_str());
    } else {
        benchinput::Say("the real delivery", fs::path(best).filename().string() + ", " + benchinput::Bytes(size) +
                                                 " (the largest of the outside samples' deliveries of articles)");
    }
    return best;
}

// The delivery the generated ones are made of: the largest of the outside samples' deliveries of articles, else the
// project's own small delivery of the import's fuzzing corpus; with how it is named in the input lines.
struct Source
{
    std::string path;
    std::string what;
};

const Source& DeliverySource()
{
    static const Source source = [] {
        Source s;
        uintmax_t size = 0;
        s.path = LargestDeliveryOfArticles(size);
        if (!s.path.empty()) {
            s.what = fs::path(s.path).filename().string() + " (the largest of the outside samples' deliveries of "
                                                            "articles)";
        } else {
            s.path = benchinput::ProjectFixtures("fuzz/corpus/datanorm_import").string() + "/v4-articles";
            s.what = std::string("v4-articles (a delivery of the project's own; ") +
                     (benchinput::OutsideFolder("datanorm").empty()
                          ? "the outside samples are absent)"
                          : "none of the outside samples' deliveries holds new articles)");
        }
        return s;
    }();
    return source;
}

// The line with its ';'-separated field n (0-based) replaced.
std::string ReplaceField(const std::string& line, int n, const std::string& value)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(';', start);
        if (start == std::string::npos)
            return line;
        ++start;
    }
    const size_t end = std::min(line.find(';', start), line.size());
    return line.substr(0, start) + value + line.substr(end);
}

std::string FieldOf(const std::string& line, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(';', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    return line.substr(start, std::min(line.find(';', start), line.size()) - start);
}

constexpr int kCopiesPerText = 10;

// A version-4 delivery of n articles made of the source's: its header, then its articles (records A) over and
// over, each copy under new article numbers, every tenth copy with the text records (T) of its long-text key under
// a new key that the nine copies after it name as well (a family's articles share their text).
// What else the source holds (B records and others) is left out: the delivery holds articles and their texts.
// The bytes stay in the source's code page.
std::string WriteDelivery(int n)
{
    std::string path = Home().path + "/gen" + std::to_string(n) + ".001";
    if (fs::exists(path))
        return path;
    std::ifstream in(DeliverySource().path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty())
        return std::string();
    struct Unit
    {
        std::string article;
        std::string key;
        std::vector<std::string> texts;
    };
    std::vector<Unit> units;
    for (const std::string& line : lines)
        if (line.rfind("A;N;", 0) == 0)
            units.push_back({line, FieldOf(line, 12), {}});
    for (Unit& u : units)
        for (const std::string& line : lines)
            if (!u.key.empty() && line.rfind("T;N;", 0) == 0 && FieldOf(line, 2) == u.key)
                u.texts.push_back(line);
    if (units.empty())
        return std::string();
    std::ofstream out(path, std::ios::binary);
    out << lines.front() << "\r\n";
    char number[32];
    char key[32];
    for (int i = 0; i < n; ++i) {
        const size_t unit = static_cast<size_t>(i) % units.size();
        const Unit& u = units[unit];
        const int copy = i / static_cast<int>(units.size());
        std::snprintf(number, sizeof number, "A%07d", i);
        // Articles of a family share their long text: a new text every tenth copy.
        std::snprintf(key, sizeof key, "LT%06d%02zu", copy / kCopiesPerText, unit);
        out << ReplaceField(u.key.empty() ? u.article : ReplaceField(u.article, 12, key), 2, number) << "\r\n";
        if (copy % kCopiesPerText == 0)
            for (const std::string& t : u.texts)
                out << ReplaceField(t, 2, key) << "\r\n";
    }
    return out.good() ? path : std::string();
}

// The delivery of n articles, said once with its size.
std::string Generated(int n)
{
    const std::string path = WriteDelivery(n);
    std::error_code ec;
    benchinput::Say(std::to_string(n), path.empty()
                                           ? "none: " + DeliverySource().what + " holds no article"
                                           : "a delivery of " + benchinput::Count(n) + " articles, a long text for every ten, " +
                                                 benchinput::Bytes(fs::file_size(path, ec)) + ", made of the articles of " +
                                                 DeliverySource().what);
    return path;
}

// The peak of the resident memory since the last reset (the kernel keeps it per process).
long PeakResidentBytes()
{
    long kb = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

// Starts a new peak at the present resident memory; false where the kernel does not offer it.
bool ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

long ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void ImportOnce(const std::string& path, bool dos)
{
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    CMatLibrary::Instance().MakeCurrent(set);
    CDnImportReader reader;
    if (!reader.Import(CString(path), dos))
        std::abort();
}

void BM_DatanormFixtureImport(benchmark::State& state)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    std::string path = LargestFixture(state);
    if (path.empty())
        return;
    for (auto _ : state)
        ImportOnce(path, true);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
    CPromptService::Instance().SetHandler(previous);
}

// The baseline: the same file read, decoded from the DOS code page and split into lines.
void BM_DatanormFixtureReadSplit(benchmark::State& state)
{
    std::string path = LargestFixture(state);
    if (path.empty())
        return;
    for (auto _ : state) {
        std::vector<CString> lines;
        zanStrUtil::readStringlistFromFile(CString(path), lines, ZAN_CP_DOS);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

long CountLines(const std::string& path, long* articles = nullptr);

// The least work that gives the import its lines: the file read in large pieces, decoded through the code page's
// table and cut at the line ends, nothing kept. The number of lines is checked against the file's.
long StreamReadDecodeSplit(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static std::vector<char> bytes(size_t(1) << 20);
    static std::u16string text;
    const char16_t* table = SingleByteCodePageTable(850);
    long lines = 0;
    size_t partial = 0; // length of the unfinished line carried into the next piece
    ssize_t got = 0;
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0) {
        text.resize(partial + static_cast<size_t>(got));
        AfxDecodeSingleByte(table, bytes.data(), static_cast<size_t>(got), text.data() + partial);
        std::u16string_view rest(text);
        for (size_t end; (end = rest.find(u'\n')) != std::u16string_view::npos; rest.remove_prefix(end + 1)) {
            std::u16string_view line = rest.substr(0, end);
            if (!line.empty() && line.back() == u'\r')
                line.remove_suffix(1);
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        partial = rest.size();
        std::memmove(text.data(), rest.data(), partial * sizeof(char16_t));
    }
    ::close(fd);
    return got < 0 ? -1 : lines + (partial ? 1 : 0);
}

void BM_DatanormGeneratedStreamSplit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    if (path.empty()) {
        state.SkipWithError("no delivery (its input line says why)");
        return;
    }
    const long lines = CountLines(path) - 1; // the file ends with its last line's end
    for (auto _ : state) {
        if (StreamReadDecodeSplit(path) != lines) {
            state.SkipWithError("the floor read another number of lines");
            return;
        }
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least plain C++ that gives the import's result for a version-4 delivery of articles and their texts: the
// same streaming read and split, each record's fields cut, trimmed, limited and read as numbers the same way, and
// what the import files kept in standard containers. It works on the delivery's bytes in the DOS code page, as
// they come: every character of that page is one byte and stands for one character, so the texts it keeps are
// the texts the import keeps, one byte each, decoded only to be compared. It knows only what the generated
// deliveries hold: "A" and "T" records, no "B" records, changes or other record types.

// The DOS code page's characters, for the comparison.
std::u16string Decode(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    AfxDecodeSingleByte(SingleByteCodePageTable(850), bytes.data(), bytes.size(), text.data());
    return text;
}

// The texts the floor keeps all live in one pool of bytes, each named by where it starts and how long it is: no
// string of its own per article, as few allocations as the data allow.
struct Ref
{
    uint32_t at = 0;
    uint32_t length = 0;
};

struct Pool
{
    std::string bytes;
    std::string_view View(Ref r) const { return std::string_view(bytes).substr(r.at, r.length); }
    Ref Add(std::string_view s)
    {
        const Ref r{static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(s.size())};
        bytes.append(s);
        return r;
    }
};

// Names to numbers in one flat table with open addressing: each slot the name's hash and its number, the name itself
// in the pool (the caller's table of Refs, by number).
class FlatIndex
{
public:
    void Reserve(size_t names)
    {
        size_t capacity = 16;
        while (capacity < 2 * names)
            capacity *= 2;
        m_slots.assign(capacity, 0);
        m_mask = capacity - 1;
        m_count = 0;
    }
    // The name's hash, its slot asked of the memory ahead of the look-up (the table is larger than the caches).
    uint32_t Hash(std::string_view name) const
    {
        const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(name)) | 1u;
        __builtin_prefetch(&m_slots[hash & m_mask]);
        return hash;
    }
    // The number of the name of that hash, or ~0u; where it is not there, `slot` is where it goes.
    uint32_t Find(std::string_view name, uint32_t hash, const Pool& pool, const std::vector<Ref>& names,
                  size_t& slot) const
    {
        for (slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const uint64_t entry = m_slots[slot];
            if (entry == 0)
                return ~0u;
            if (static_cast<uint32_t>(entry >> 32) == hash) {
                const uint32_t number = static_cast<uint32_t>(entry) - 1;
                if (pool.View(names[number]) == name)
                    return number;
            }
        }
    }
    // Puts the name's number where Find said; the table doubles when it is half full (its slots keep their hashes).
    void Put(size_t slot, uint32_t hash, uint32_t number)
    {
        m_slots[slot] = (static_cast<uint64_t>(hash) << 32) | (number + 1);
        if (2 * ++m_count <= m_slots.size())
            return;
        std::vector<uint64_t> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const uint64_t entry : old) {
            if (entry == 0)
                continue;
            size_t at = static_cast<size_t>(entry >> 32) & m_mask;
            while (m_slots[at] != 0)
                at = (at + 1) & m_mask;
            m_slots[at] = entry;
        }
    }

private:
    std::vector<uint64_t> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

struct FloorArticle
{
    Ref number;
    Ref shortText;                // both lines, joined by CR LF where the second is not empty
    float price = 0;              // kept only for prices above zero
    bool priced = false;
    uint32_t textMode = 0;        // ArtikelInfo2 field 6
    uint32_t unit = 0;            // ArtikelInfo1 field 0
    uint32_t priceUnit = 1;       // ArtikelInfo1 field 1: 1, 10, 100 or 1000
    std::u16string_view unitName; // ArtikelInfo1 field 2: the unit a code translates to,
    Ref unitCode{~0u, 0};         // or the code itself, in the pool
    Ref rebate;                   // ArtikelInfo1 field 3
    uint32_t mainGroup = ~0u;     // index into FloorDelivery::groups, none for ~0u
    uint32_t longKey = ~0u;       // index into FloorDelivery::keys, none for ~0u
};

struct FloorDelivery
{
    Pool pool;
    std::vector<FloorArticle> articles;
    std::vector<Ref> numbers; // the articles' numbers, by article
    FlatIndex byNumber;
    // Long-text keys: named by articles, given their text by "T" records.
    FlatIndex keyIndex;
    std::vector<Ref> keys;
    std::vector<Ref> texts;
    std::vector<char> hasText;
    size_t textCount = 0;
    // Main goods groups and the articles in each (a few hundred).
    std::unordered_map<std::string, uint32_t> groupIndex;
    std::vector<std::string> groups;
    std::vector<std::vector<uint32_t>> members;
};

// A blank of the import's trimming: space, tab to carriage return, and the DOS page's no-break space.
bool IsBlankByte(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xFF;
}

// The fields of one record line, cut at ";", with the import's trimming, field limits and number reading.
struct FloorFields
{
    std::string_view line;
    size_t pos = 0;
    int separators = 0;
    bool malformed = false;

    std::string_view Raw()
    {
        if (pos >= line.size()) {
            pos = line.size() + 1;
            return {};
        }
        size_t end = line.find(';', pos);
        if (end == std::string_view::npos)
            end = line.size();
        else
            ++separators;
        std::string_view f = line.substr(pos, end - pos);
        pos = end + 1;
        return f;
    }
    std::string_view Text(size_t max)
    {
        std::string_view f = Raw().substr(0, max);
        while (!f.empty() && (f.back() == ' ' || f.back() == '\t'))
            f.remove_suffix(1);
        return f;
    }
    std::string_view Trimmed(size_t max)
    {
        std::string_view f = Text(max);
        size_t i = 0;
        while (i < f.size() && IsBlankByte(static_cast<unsigned char>(f[i])))
            ++i;
        return f.substr(i);
    }
    static long long Digits(std::string_view f, bool& bad)
    {
        long long v = 0;
        bool negative = false;
        for (char c : f) {
            if (c >= '0' && c <= '9')
                v = v * 10 + (c - '0');
            else if (c == '-' && v == 0)
                negative = true;
            else if (c != ' ' && c != '\t' && c != '+' && c != ',' && c != '.')
                bad = true;
        }
        return negative ? -v : v;
    }
    long long Number(size_t max) { return Digits(Raw().substr(0, max), malformed); }
    bool AtEnd() const { return pos >= line.size(); }
    // The record type and its mode: false for changes and deletions, which this delivery does not hold.
    bool Head()
    {
        Raw();
        const std::string_view mode = Raw();
        return mode.empty() || mode[0] == 'N' || mode[0] == 0 || mode[0] == ' ';
    }
};

// The units a new data set translates (its table of unit codes); empty for a code it keeps as it is.
std::u16string_view FloorUnit(std::string_view code)
{
    static const std::pair<std::string_view, std::u16string_view> units[] = {
        {"CMK", u"cm²"}, {"CMQ", u"cm³"}, {"CMT", u"cm"},   {"GRM", u"g"},   {"KGM", u"kg"},
        {"KMT", u"km"},  {"LTR", u"l"},   {"MMT", u"mm"},   {"MTK", u"m²"},  {"MTQ", u"m³"},
        {"MTR", u"m"},   {"PCE", u"Stck"}, {"SET", u"Set"}, {"TNE", u"t"},   {"STG", u"Stg"}};
    for (const auto& [from, to] : units)
        if (from == code)
            return to;
    return {};
}

class FloorImport
{
public:
    explicit FloorImport(FloorDelivery& d) : m_d(d) {}

    void Line(std::string_view line)
    {
        if (line.empty())
            return;
        if (line[0] == 'A')
            Article(line);
        else if (line[0] == 'T')
            Text(line);
        else
            EndText();
    }
    void EndText()
    {
        if (m_textKey == ~0u)
            return;
        // The text is the last thing in the pool: its end is trimmed there.
        Ref& t = m_d.texts[m_textKey];
        while (t.length > 0 && IsBlankByte(static_cast<unsigned char>(m_d.pool.bytes[t.at + t.length - 1])))
            --t.length;
        m_d.pool.bytes.resize(t.at + t.length);
        if (!m_d.hasText[m_textKey]) {
            m_d.hasText[m_textKey] = 1;
            ++m_d.textCount;
        }
        m_textKey = ~0u;
    }

private:
    uint32_t Key(std::string_view key)
    {
        // Mostly the key the article before named.
        if (m_lastKey != ~0u && m_d.pool.View(m_d.keys[m_lastKey]) == key)
            return m_lastKey;
        size_t slot = 0;
        const uint32_t hash = m_d.keyIndex.Hash(key);
        const uint32_t found = m_d.keyIndex.Find(key, hash, m_d.pool, m_d.keys, slot);
        if (found != ~0u)
            return m_lastKey = found;
        m_lastKey = static_cast<uint32_t>(m_d.keys.size());
        m_d.keyIndex.Put(slot, hash, m_lastKey);
        m_d.keys.push_back(m_d.pool.Add(key));
        m_d.texts.emplace_back();
        m_d.hasText.push_back(0);
        return m_lastKey;
    }

    void Article(std::string_view line)
    {
        EndText();
        FloorFields f{line};
        if (!f.Head())
            return;
        const std::string_view number = f.Trimmed(15);
        const uint32_t hash = m_d.byNumber.Hash(number); // its slot comes while the other fields are read
        const long long textMode = f.Number(2);
        const std::string_view line1 = f.Text(128), line2 = f.Text(128);
        const long long unit = f.Number(1), priceUnit = f.Number(4);
        const std::string_view unitCode = f.Trimmed(32), price = f.Text(8), rebate = f.Trimmed(32);
        std::string_view mainGroup = f.Trimmed(13);
        if (mainGroup.empty())
            mainGroup = rebate;
        const std::string_view longKey = f.Trimmed(32);
        bool bad = f.malformed;
        const long long cents = FloorFields::Digits(price, bad);
        if (f.separators < 9 || number.empty() || bad)
            return; // the import names such a record and files nothing of it

        size_t slot = 0;
        uint32_t index = m_d.byNumber.Find(number, hash, m_d.pool, m_d.numbers, slot);
        const bool added = index == ~0u;
        if (added) {
            index = static_cast<uint32_t>(m_d.articles.size());
            m_d.byNumber.Put(slot, hash, index);
            m_d.articles.emplace_back();
            m_d.numbers.push_back(m_d.pool.Add(number));
            m_d.articles.back().number = m_d.numbers.back();
        }
        FloorArticle& a = m_d.articles[index];
        a.textMode = static_cast<uint32_t>(textMode);
        a.shortText = m_d.pool.Add(line1);
        if (!line2.empty()) {
            m_d.pool.bytes += "\r\n";
            m_d.pool.bytes += line2;
            a.shortText.length = static_cast<uint32_t>(m_d.pool.bytes.size() - a.shortText.at);
        }
        a.unit = static_cast<uint32_t>(unit);
        a.priceUnit = priceUnit == 1 ? 10 : priceUnit == 2 ? 100 : priceUnit == 3 ? 1000 : 1;
        // Articles after one another mostly name the same unit; a code not translated is kept in the pool once
        // for the articles after it that name it too.
        if (!m_unitKnown || unitCode != m_lastUnitCode) {
            m_unitKnown = true;
            m_lastUnitCode.assign(unitCode);
            m_lastUnit = FloorUnit(unitCode);
            m_lastUnitRef = m_lastUnit.empty() ? m_d.pool.Add(unitCode) : Ref{~0u, 0};
        }
        a.unitName = m_lastUnit;
        a.unitCode = m_lastUnitRef;
        if (cents > 0) {
            a.price = static_cast<float>(static_cast<double>(cents) / 100.0);
            a.priced = true;
        }
        a.rebate = m_d.pool.Add(rebate);
        if (!mainGroup.empty() && added) {
            // Articles after one another mostly share their group.
            const auto g = m_lastGroup != ~0u && m_d.groups[m_lastGroup] == mainGroup
                               ? m_d.groupIndex.end()
                               : m_d.groupIndex.find(std::string(mainGroup));
            if (m_lastGroup != ~0u && m_d.groups[m_lastGroup] == mainGroup) {
                a.mainGroup = m_lastGroup;
            } else if (g != m_d.groupIndex.end()) {
                a.mainGroup = m_lastGroup = g->second;
            } else {
                a.mainGroup = static_cast<uint32_t>(m_d.groups.size());
                m_d.groupIndex.emplace(mainGroup, a.mainGroup);
                m_d.groups.emplace_back(mainGroup);
                m_d.members.emplace_back();
                m_lastGroup = a.mainGroup;
            }
            m_d.members[a.mainGroup].push_back(index);
        }
        if (!longKey.empty())
            a.longKey = Key(longKey);
    }

    void Text(std::string_view line)
    {
        FloorFields f{line};
        if (!f.Head()) {
            EndText();
            return;
        }
        const std::string_view key = f.Trimmed(32);
        f.Raw();
        f.Number(2);
        f.Raw();
        const std::string_view first = f.Text(128);
        std::string_view second;
        const bool two = !f.AtEnd() && f.Number(2) > 0;
        if (two) {
            f.Raw();
            second = f.Text(128);
        }
        if (m_textKey != ~0u && key != m_d.pool.View(m_d.keys[m_textKey]))
            EndText();
        if (f.separators < 6 || key.empty() || f.malformed) {
            EndText(); // the import names such a record and files nothing of it
            return;
        }
        if (m_textKey == ~0u) {
            m_textKey = Key(key);
            m_d.texts[m_textKey] = Ref{static_cast<uint32_t>(m_d.pool.bytes.size()), 0};
        }
        // The lines of consecutive records of one key are joined at the end of the pool; the end is trimmed when
        // the run ends.
        std::string& bytes = m_d.pool.bytes;
        bytes += first;
        bytes += "\r\n";
        if (two) {
            bytes += second;
            bytes += "\r\n";
        }
        m_d.texts[m_textKey].length = static_cast<uint32_t>(bytes.size() - m_d.texts[m_textKey].at);
    }

    FloorDelivery& m_d;
    uint32_t m_textKey = ~0u; // the key whose text records are being joined
    uint32_t m_lastKey = ~0u; // the key last looked up
    uint32_t m_lastGroup = ~0u; // the main group last filed into
    bool m_unitKnown = false;
    std::string m_lastUnitCode;
    std::u16string_view m_lastUnit;
    Ref m_lastUnitRef{~0u, 0};
};

// The file's lines counted in its bytes (one more than its line ends), to reserve the containers; and of them the
// article records (lines that begin with "A"), where asked.
long CountLines(const std::string& path, long* articles)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static std::vector<char> bytes(size_t(1) << 20);
    long lines = 0, a = 0;
    bool lineStart = true;
    ssize_t got = 0;
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0) {
        const char* const end = bytes.data() + got;
        if (lineStart && bytes[0] == 'A')
            ++a;
        for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
            ++lines;
            if (p + 1 < end && p[1] == 'A')
                ++a;
        }
        lineStart = end[-1] == '\n';
    }
    ::close(fd);
    if (articles)
        *articles = a;
    return got < 0 ? -1 : lines + 1;
}

// Reads the delivery into d; false where the file cannot be read or holds no version-4 header.
// Kept out of line so that profilers can measure it alone.
__attribute__((noinline)) bool StreamImport(const std::string& path, FloorDelivery& d)
{
    long articles = 0;
    const long lines = CountLines(path, &articles);
    if (lines < 1)
        return false;
    // An article names at most one long-text key: the articles bound the keys as well.
    const size_t most = static_cast<size_t>(std::max(articles, 1L));
    d.articles.reserve(most);
    d.numbers.reserve(most);
    d.byNumber.Reserve(most);
    d.keyIndex.Reserve(most);
    d.keys.reserve(most);
    d.texts.reserve(most);
    d.hasText.reserve(most);
    // Every text kept is a part of the file: the pool never needs more bytes than the file has.
    std::error_code sizeError;
    d.pool.bytes.reserve(static_cast<size_t>(fs::file_size(path, sizeError)));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static std::vector<char> bytes(size_t(1) << 20);
    FloorImport import(d);
    bool header = false, ok = true;
    std::string carried; // the unfinished line of the piece before
    ssize_t got = 0;
    auto take = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!header) {
            header = true;
            ok = line.size() >= 125 && line[0] == 'V' && line.substr(123, 2) == "04";
        } else if (ok) {
            import.Line(line);
        }
    };
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0) {
        const char* p = bytes.data();
        const char* const end = p + got;
        for (const char* lf; (lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
             p = lf + 1) {
            if (carried.empty()) {
                take(std::string_view(p, static_cast<size_t>(lf - p)));
            } else {
                carried.append(p, lf);
                take(carried);
                carried.clear();
            }
        }
        carried.append(p, end);
    }
    ::close(fd);
    if (!carried.empty())
        take(carried);
    import.EndText();
    return got == 0 && header && ok;
}

std::string Utf8(std::string_view bytes)
{
    return AfxUtf16ToUtf8(Decode(bytes));
}

// Compares the floor's result with what the current data set holds; empty where they agree, else the first
// difference.
std::string CompareWithDataSet(const FloorDelivery& d)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set)
        return "no data set";
    MMDTABLE prices = nullptr, info1 = nullptr, info2 = nullptr, longKeys = nullptr, texts = nullptr, shortTexts = nullptr;
    if (MmdOpenTable(prices, nullptr, u"Preis") != MMD_OK || MmdOpenTable(info1, nullptr, u"ArtikelInfo1") != MMD_OK ||
        MmdOpenTable(info2, nullptr, u"ArtikelInfo2") != MMD_OK ||
        MmdOpenTable(longKeys, nullptr, u"LangText") != MMD_OK ||
        MmdOpenTable(texts, nullptr, u"DATANORM_T") != MMD_OK ||
        MmdOpenTable(shortTexts, nullptr, u"KurzText") != MMD_OK)
        return "a table of the import is missing";
    CMatTableBody* groupsTop = set->FindTopTable(CString(u"HauptWarenGruppen"));
    if (!groupsTop)
        return "no main groups";
    auto name = [](DWORD h) { return h ? std::u16string_view(MmdGetHandleName(h)) : std::u16string_view(); };
    std::vector<CMatTable*> groupTables(d.groups.size(), nullptr);
    for (size_t g = 0; g < d.groups.size(); ++g) {
        groupTables[g] = static_cast<CMatTable*>(groupsTop->FindSubTable(CString(u"HWG_" + Decode(d.groups[g]))));
        if (!groupTables[g] || groupTables[g]->IsTextTable())
            return "main group " + Utf8(d.groups[g]) + " missing";
        if (static_cast<size_t>(groupTables[g]->GetKeyCount()) != d.members[g].size())
            return "main group " + Utf8(d.groups[g]) + ": " + std::to_string(groupTables[g]->GetKeyCount()) +
                   " articles, the floor has " + std::to_string(d.members[g].size());
    }
    size_t groupCount = 0;
    for (CMatTableBody* t : groupsTop->m_subTables)
        groupCount += t->IsTextTable() ? 0 : 1;
    if (groupCount != d.groups.size())
        return std::to_string(groupCount) + " main groups, the floor has " + std::to_string(d.groups.size());

    size_t priced = 0;
    for (const FloorArticle& a : d.articles) {
        const std::u16string number = Decode(d.pool.View(a.number));
        const std::string what = "article " + AfxUtf16ToUtf8(number) + ": ";
        const MMDHANDLE h = MmdFindHandle(CString(number));
        if (!h)
            return what + "not in the data set";
        CString s;
        if (MmdGetShortText(s, h) != MMD_OK || s.View() != Decode(d.pool.View(a.shortText)))
            return what + "short text \"" + s.ToUtf8() + "\"";
        DWORD w = 0;
        float price = 0;
        const bool hasPrice = MmdGetValue(w, prices, h, 0, 0) == MMD_OK;
        std::memcpy(&price, &w, 4);
        if (hasPrice != a.priced || (a.priced && std::memcmp(&price, &a.price, 4) != 0))
            return what + "price " + std::to_string(price);
        priced += a.priced ? 1 : 0;
        const DWORD want1[] = {a.unit, a.priceUnit};
        for (int field = 0; field < 2; ++field)
            if (MmdGetValue(w, info1, h, 0, field) != MMD_OK || w != want1[field])
                return what + "ArtikelInfo1 field " + std::to_string(field) + " = " + std::to_string(w);
        if (MmdGetValue(w, info1, h, 0, 2) != MMD_OK ||
            name(w) != (a.unitCode.at != ~0u ? Decode(d.pool.View(a.unitCode)) : std::u16string(a.unitName)))
            return what + "unit " + AfxUtf16ToUtf8(name(w));
        if (MmdGetValue(w, info1, h, 0, 3) != MMD_OK || name(w) != Decode(d.pool.View(a.rebate)))
            return what + "rebate group " + AfxUtf16ToUtf8(name(w));
        if (MmdGetValue(w, info2, h, 0, 6) != MMD_OK || w != a.textMode)
            return what + "text mode " + std::to_string(w);
        const std::u16string group = a.mainGroup == ~0u ? std::u16string() : u"HWG_" + Decode(d.groups[a.mainGroup]);
        if (MmdGetValue(w, info2, h, 0, 1) != MMD_OK || name(w) != group)
            return what + "main group " + AfxUtf16ToUtf8(name(w));
        if (a.mainGroup != ~0u && !groupTables[a.mainGroup]->HasKey(h))
            return what + "not in its main group";
        w = 0;
        MmdGetValue(w, longKeys, h, 0, 0);
        if (name(w) != (a.longKey == ~0u ? std::u16string() : Decode(d.pool.View(d.keys[a.longKey]))))
            return what + "long-text key " + AfxUtf16ToUtf8(name(w));
    }
    if (MmdGetCount(shortTexts, 0) != static_cast<int>(d.articles.size()))
        return std::to_string(MmdGetCount(shortTexts, 0)) + " short texts, the floor has " +
               std::to_string(d.articles.size()) + " articles";
    if (MmdGetCount(prices, 0) != static_cast<int>(priced))
        return std::to_string(MmdGetCount(prices, 0)) + " prices, the floor has " + std::to_string(priced);
    for (size_t k = 0; k < d.keys.size(); ++k) {
        if (!d.hasText[k])
            continue;
        CString s;
        if (MmdGetString(s, texts, MmdFindHandle(CString(Decode(d.pool.View(d.keys[k])))), 0, 0) != MMD_OK ||
            s.View() != Decode(d.pool.View(d.texts[k])))
            return "text " + Utf8(d.pool.View(d.keys[k])) + " \"" + s.ToUtf8() + "\"";
    }
    if (MmdGetCount(texts, 0) != static_cast<int>(d.textCount))
        return std::to_string(MmdGetCount(texts, 0)) + " texts, the floor has " + std::to_string(d.textCount);
    return std::string();
}

// The import of a generated delivery and its floor, one after the other in each run of one loop, so that both meet
// the same heap and the same moment of a busy machine; each side's CPU time counted apart (the ratio), the time
// shown the import's own. Before each side the memory of the side before is given back.
void BM_DatanormGenerated(benchmark::State& state)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    if (path.empty()) {
        state.SkipWithError("no delivery (its input line says why)");
        CPromptService::Instance().SetHandler(previous);
        return;
    }
    benchratio::InLoop loop;
    std::unique_ptr<FloorDelivery> d;
    long memory = 0, peak = 0, floorMemory = 0;
    bool checked = false;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        d.reset();
        MmdUnloadAllDataSets();
        malloc_trim(0);
        const long before = ResidentBytes();
        const bool peaks = ResetPeak();
        const auto t0 = Clock::now();
        loop.Ours([&] { ImportOnce(path, true); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        memory = ResidentBytes() - before;
        peak = peaks ? PeakResidentBytes() - before : -1;
        // The floor's memory is measured above the data set, which stays for the comparison.
        const long beforeFloor = ResidentBytes();
        const bool read = loop.Floor([&] {
            d = std::make_unique<FloorDelivery>();
            return StreamImport(path, *d);
        });
        floorMemory = ResidentBytes() - beforeFloor;
        if (!read || d->articles.size() != static_cast<size_t>(n)) {
            state.SkipWithError("the floor did not read the delivery");
            break;
        }
        // Checked in the first run: every value the floor keeps against the import's data set.
        if (!checked) {
            checked = true;
            if (const std::string difference = CompareWithDataSet(*d); !difference.empty()) {
                state.SkipWithError(("the floor differs from the import: " + difference).c_str());
                break;
            }
        }
    }
    d.reset();
    MmdUnloadAllDataSets();
    CPromptService::Instance().SetHandler(previous);
    loop.Report(state);
    state.counters["articles"] = n;
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // What the data set keeps, and the most the import held at once (data set, file text and work), per article;
    // what the floor keeps.
    state.counters["bytes_per_article"] = static_cast<double>(memory) / n;
    state.counters["peak_bytes_per_article"] = peak < 0 ? -1.0 : static_cast<double>(peak) / n;
    state.counters["floor_bytes_per_article"] = static_cast<double>(floorMemory) / n;
}

} // namespace

BENCHMARK(BM_DatanormFixtureImport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatanormFixtureReadSplit)->Unit(benchmark::kMicrosecond);
// The delivery sizes from 50,000 to 500,000 articles; three runs each of the import and its floor.
void DeliverySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DatanormGenerated)->Apply(DeliverySizes);
// Repeated, so that the small figure of the read alone is not one run's chance.
void StreamSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Repetitions(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DatanormGeneratedStreamSplit)->Apply(StreamSizes);

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"BM_DatanormFixtureImport", "BM_DatanormFixtureReadSplit"}};
    // Beside the least work that files the same values into standard containers (in the same loop), and beside
    // the streaming read, decode and split alone.
    for (const char* n : {"50000", "125000", "250000", "500000"}) {
        const std::string ours = std::string("BM_DatanormGenerated/") + n + "/iterations:3/manual_time";
        pairs.emplace_back(ours, benchratio::InLoopFloor(ours));
        pairs.emplace_back(ours, std::string("BM_DatanormGeneratedStreamSplit/") + n + "/repeats:3");
    }
    return benchratio::RunWithRatios(argc, argv, pairs);
}
