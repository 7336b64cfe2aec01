// Material store benchmarks: the DATANORM import of the largest real delivery of the outside samples (skipped with a
// message where they are absent) beside a plain read, decode and line split of the same bytes, and the import of
// generated deliveries of growing size, to show that time and memory grow linearly. For the
// generated deliveries also beside plain code that reads the same bytes and keeps what the import files in standard
// containers, checked against the data set the import made of the same file.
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

// The largest real delivery of the outside samples, said once with its size; empty (and the benchmark stopped with
// the reason) when they are absent.
std::string LargestFixture(benchmark::State& state)
{
    const fs::path dir = benchinput::OutsideFolder("datanorm");
    std::error_code ec;
    std::string best;
    uintmax_t size = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".001" && e.file_size() > size) {
            size = e.file_size();
            best = e.path().string();
        }
    }
    if (best.empty()) {
        const std::string why = benchinput::Missing("datanorm", "a DATANORM delivery (.001)");
        benchinput::Say("the real delivery", "none: " + why);
        state.SkipWithError(why.c_str());
    } else {
        benchinput::Say("the real delivery", fs::path(best).filename().string() + ", " + benchinput::Bytes(size) +
                                                 " (the largest of the outside samples)");
    }
    return best;
}

// A version-4 delivery of n articles, each with its price, groups, a long-text key and a two-line text record.
std::string WriteDelivery(int n)
{
    std::string path = Home().path + "/gen" + std::to_string(n) + ".001";
    if (fs::exists(path))
        return path;
    std::string head = "V 010125Generierte Preisliste";
    head.resize(123, ' ');
    std::ofstream out(path, std::ios::binary);
    out << head << "04EUR\r\n";
    char line[512];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line,
                      "A;N;ART%07d;40;Kupferrohr %d mm;hart, in Stangen;1;0;MTR;%d;RG%02d;HG%03d;LT%07d;\r\n"
                      "T;N;LT%07d;;1;;Kupferrohr nach DIN EN 1057, %d mm;2;;Lieferung in Stangen zu 5 m;\r\n",
                      i, 10 + i % 50, 100 + i % 90000, i % 40, i % 300, i, i, 10 + i % 50);
        out << line;
    }
    return path;
}

// The delivery of n articles, said once with its size.
std::string Generated(int n)
{
    const std::string path = WriteDelivery(n);
    std::error_code ec;
    benchinput::Say(std::to_string(n), "a delivery made here of " + benchinput::Count(n) + " articles, " +
                                           benchinput::Bytes(fs::file_size(path, ec)));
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

void BM_DatanormGeneratedImport(benchmark::State& state)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    long memory = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MmdUnloadAllDataSets();
        malloc_trim(0);
        const long before = ResidentBytes();
        const bool peaks = ResetPeak();
        state.ResumeTiming();
        ImportOnce(path, false);
        state.PauseTiming();
        memory = ResidentBytes() - before;
        peak = peaks ? PeakResidentBytes() - before : -1;
        state.ResumeTiming();
    }
    state.counters["articles"] = n;
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // What the data set keeps, and the most the import held at once (data set, file text and work), per article.
    state.counters["bytes_per_article"] = static_cast<double>(memory) / n;
    state.counters["peak_bytes_per_article"] = peak < 0 ? -1.0 : static_cast<double>(peak) / n;
    MmdUnloadAllDataSets();
    CPromptService::Instance().SetHandler(previous);
}

// The baseline of the generated files: read, decode and split.
void BM_DatanormGeneratedReadSplit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    for (auto _ : state) {
        std::vector<CString> lines;
        zanStrUtil::readStringlistFromFile(CString(path), lines, 1252);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least work that gives the import its lines: the file read in large pieces, decoded through the code page's
// table and cut at the line ends, nothing kept. The number of lines is checked against the file's.
long StreamReadDecodeSplit(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static std::vector<char> bytes(size_t(1) << 20);
    static std::u16string text;
    const char16_t* table = SingleByteCodePageTable(1252);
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
    for (auto _ : state) {
        // The header and two lines per article.
        if (StreamReadDecodeSplit(path) != 1 + 2L * n) {
            state.SkipWithError("the floor read another number of lines");
            return;
        }
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least plain C++ that gives the import's result for a version-4 delivery of articles and their texts: the
// same streaming read, decode and split, each record's fields cut, trimmed, limited and read as numbers the same
// way, and what the import files kept in standard containers, reserved from the number of lines. It knows only
// what the generated deliveries hold: "A" and "T" records, no "B" records, changes or other record types.
// Names looked up by their characters, without a string made for each look-up.
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
using NameMap = std::unordered_map<std::u16string, uint32_t, NameHash, std::equal_to<>>;

struct FloorArticle
{
    std::u16string shortText;   // both lines, joined by CR LF where the second is not empty
    float price = 0;            // kept only for prices above zero
    bool priced = false;
    uint32_t textMode = 0;      // ArtikelInfo2 field 6
    uint32_t unit = 0;          // ArtikelInfo1 field 0
    uint32_t priceUnit = 1;     // ArtikelInfo1 field 1: 1, 10, 100 or 1000
    std::u16string unitName;    // ArtikelInfo1 field 2: the unit code, or the unit it translates to
    std::u16string rebate;      // ArtikelInfo1 field 3
    uint32_t mainGroup = ~0u;   // index into FloorDelivery::groups, none for ~0u
    uint32_t longKey = ~0u;     // index into FloorDelivery::keys, none for ~0u
};

struct FloorDelivery
{
    std::vector<FloorArticle> articles;
    NameMap byNumber; // article number -> index into articles
    // Long-text keys: named by articles, given their text by "T" records.
    NameMap keyIndex;
    std::vector<const std::u16string*> keys; // the names in keyIndex, which stay where they are
    std::vector<std::u16string> texts;
    std::vector<char> hasText;
    size_t textCount = 0;
    // Main goods groups and the articles in each.
    NameMap groupIndex;
    std::vector<std::u16string> groups;
    std::vector<std::vector<uint32_t>> members;
};

// The fields of one record line, cut at ";", with the import's trimming, field limits and number reading.
struct FloorFields
{
    std::u16string_view line;
    size_t pos = 0;
    int separators = 0;
    bool malformed = false;

    std::u16string_view Raw()
    {
        if (pos >= line.size()) {
            pos = line.size() + 1;
            return {};
        }
        size_t end = line.find(u';', pos);
        if (end == std::u16string_view::npos)
            end = line.size();
        else
            ++separators;
        std::u16string_view f = line.substr(pos, end - pos);
        pos = end + 1;
        return f;
    }
    std::u16string_view Text(size_t max)
    {
        std::u16string_view f = Raw().substr(0, max);
        while (!f.empty() && (f.back() == u' ' || f.back() == u'\t'))
            f.remove_suffix(1);
        return f;
    }
    std::u16string_view Trimmed(size_t max)
    {
        std::u16string_view f = Text(max);
        size_t i = 0;
        while (i < f.size() &&
               (f[i] == u' ' || (f[i] >= u'\t' && f[i] <= u'\r') || f[i] == 0x00A0 || f[i] == 0x3000))
            ++i;
        return f.substr(i);
    }
    static long long Digits(std::u16string_view f, bool& bad)
    {
        long long v = 0;
        bool negative = false;
        for (char16_t c : f) {
            if (c >= u'0' && c <= u'9')
                v = v * 10 + (c - u'0');
            else if (c == u'-' && v == 0)
                negative = true;
            else if (c != u' ' && c != u'\t' && c != u'+' && c != u',' && c != u'.')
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
        const std::u16string_view mode = Raw();
        return mode.empty() || mode[0] == u'N' || mode[0] == 0 || mode[0] == u' ';
    }
};

bool IsTextBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000;
}

// The units a new data set translates (its table of unit codes).
std::u16string_view FloorUnit(std::u16string_view code)
{
    static const std::pair<std::u16string_view, std::u16string_view> units[] = {
        {u"CMK", u"cm²"}, {u"CMQ", u"cm³"}, {u"CMT", u"cm"},   {u"GRM", u"g"},   {u"KGM", u"kg"},
        {u"KMT", u"km"},  {u"LTR", u"l"},   {u"MMT", u"mm"},   {u"MTK", u"m²"},  {u"MTQ", u"m³"},
        {u"MTR", u"m"},   {u"PCE", u"Stck"}, {u"SET", u"Set"}, {u"TNE", u"t"},   {u"STG", u"Stg"}};
    for (const auto& [from, to] : units)
        if (from == code)
            return to;
    return code;
}

class FloorImport
{
public:
    explicit FloorImport(FloorDelivery& d) : m_d(d) {}

    void Line(std::u16string_view line)
    {
        if (line.empty())
            return;
        if (line[0] == u'A')
            Article(line);
        else if (line[0] == u'T')
            Text(line);
        else
            EndText();
    }
    void EndText()
    {
        if (m_textKey == ~0u)
            return;
        std::u16string& t = m_d.texts[m_textKey];
        size_t n = t.size();
        while (n > 0 && IsTextBlank(t[n - 1]))
            --n;
        t.resize(n);
        if (!m_d.hasText[m_textKey]) {
            m_d.hasText[m_textKey] = 1;
            ++m_d.textCount;
        }
        m_textKey = ~0u;
    }

private:
    uint32_t Key(std::u16string_view key)
    {
        // Mostly the key the article before named.
        if (m_lastKey != ~0u && *m_d.keys[m_lastKey] == key)
            return m_lastKey;
        const auto found = m_d.keyIndex.find(key);
        if (found != m_d.keyIndex.end())
            return m_lastKey = found->second;
        m_lastKey = static_cast<uint32_t>(m_d.keys.size());
        m_d.keys.push_back(&m_d.keyIndex.emplace(key, m_lastKey).first->first);
        m_d.texts.emplace_back();
        m_d.hasText.push_back(0);
        return m_lastKey;
    }

    void Article(std::u16string_view line)
    {
        EndText();
        FloorFields f{line};
        if (!f.Head())
            return;
        const std::u16string_view number = f.Trimmed(15);
        const long long textMode = f.Number(2);
        const std::u16string_view line1 = f.Text(128), line2 = f.Text(128);
        const long long unit = f.Number(1), priceUnit = f.Number(4);
        const std::u16string_view unitCode = f.Trimmed(32), price = f.Text(8), rebate = f.Trimmed(32);
        std::u16string_view mainGroup = f.Trimmed(13);
        if (mainGroup.empty())
            mainGroup = rebate;
        const std::u16string_view longKey = f.Trimmed(32);
        bool bad = f.malformed;
        const long long cents = FloorFields::Digits(price, bad);
        if (f.separators < 9 || number.empty() || bad)
            return; // the import names such a record and files nothing of it

        uint32_t index = static_cast<uint32_t>(m_d.articles.size());
        const auto found = m_d.byNumber.find(number);
        const bool added = found == m_d.byNumber.end();
        if (added) {
            m_d.byNumber.emplace(number, index);
            m_d.articles.emplace_back();
        } else {
            index = found->second;
        }
        FloorArticle& a = m_d.articles[index];
        a.textMode = static_cast<uint32_t>(textMode);
        if (line2.empty()) {
            a.shortText.assign(line1);
        } else {
            a.shortText.reserve(line1.size() + 2 + line2.size());
            a.shortText.assign(line1);
            a.shortText += u"\r\n";
            a.shortText += line2;
        }
        a.unit = static_cast<uint32_t>(unit);
        a.priceUnit = priceUnit == 1 ? 10 : priceUnit == 2 ? 100 : priceUnit == 3 ? 1000 : 1;
        // Articles after one another mostly name the same unit.
        if (unitCode != m_lastUnitCode) {
            m_lastUnitCode.assign(unitCode);
            m_lastUnit = FloorUnit(m_lastUnitCode); // a code not translated stays in m_lastUnitCode
        }
        a.unitName.assign(m_lastUnit);
        if (cents > 0) {
            a.price = static_cast<float>(static_cast<double>(cents) / 100.0);
            a.priced = true;
        }
        a.rebate.assign(rebate);
        if (!mainGroup.empty() && added) {
            const auto g = m_d.groupIndex.find(mainGroup);
            if (g != m_d.groupIndex.end()) {
                a.mainGroup = g->second;
            } else {
                a.mainGroup = static_cast<uint32_t>(m_d.groups.size());
                m_d.groupIndex.emplace(mainGroup, a.mainGroup);
                m_d.groups.emplace_back(mainGroup);
                m_d.members.emplace_back();
            }
            m_d.members[a.mainGroup].push_back(index);
        }
        if (!longKey.empty())
            a.longKey = Key(longKey);
    }

    void Text(std::u16string_view line)
    {
        FloorFields f{line};
        if (!f.Head()) {
            EndText();
            return;
        }
        const std::u16string_view key = f.Trimmed(32);
        f.Raw();
        f.Number(2);
        f.Raw();
        const std::u16string_view first = f.Text(128);
        std::u16string_view second;
        const bool two = !f.AtEnd() && f.Number(2) > 0;
        if (two) {
            f.Raw();
            second = f.Text(128);
        }
        if (m_textKey != ~0u && key != *m_d.keys[m_textKey])
            EndText();
        if (f.separators < 6 || key.empty() || f.malformed) {
            EndText(); // the import names such a record and files nothing of it
            return;
        }
        if (m_textKey == ~0u) {
            m_textKey = Key(key);
            m_d.texts[m_textKey].clear();
        }
        // The lines of consecutive records of one key are joined; the end is trimmed when the run ends.
        std::u16string& text = m_d.texts[m_textKey];
        text.reserve(text.size() + first.size() + 2 + (two ? second.size() + 2 : 0));
        text += first;
        text += u"\r\n";
        if (two) {
            text += second;
            text += u"\r\n";
        }
    }

    FloorDelivery& m_d;
    uint32_t m_textKey = ~0u; // the key whose text records are being joined
    uint32_t m_lastKey = ~0u; // the key last looked up
    std::u16string m_lastUnitCode;
    std::u16string_view m_lastUnit;
};

// The file's lines counted in its bytes, to reserve the containers.
long CountLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static std::vector<char> bytes(size_t(1) << 20);
    long lines = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0)
        for (const char *p = bytes.data(), *end = p + got; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             ++p)
            ++lines;
    ::close(fd);
    return got < 0 ? -1 : lines + 1;
}

// Reads the delivery into d; false where the file cannot be read or holds no version-4 header.
// Kept out of line so that profilers can measure it alone.
__attribute__((noinline)) bool StreamImport(const std::string& path, FloorDelivery& d)
{
    const long lines = CountLines(path);
    if (lines < 1)
        return false;
    d.articles.reserve(static_cast<size_t>(lines));
    d.byNumber.reserve(static_cast<size_t>(lines));
    d.keyIndex.reserve(static_cast<size_t>(lines));
    d.keys.reserve(static_cast<size_t>(lines));
    d.texts.reserve(static_cast<size_t>(lines));
    d.hasText.reserve(static_cast<size_t>(lines));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static std::vector<char> bytes(size_t(1) << 20);
    static std::u16string text;
    const char16_t* table = SingleByteCodePageTable(1252);
    FloorImport import(d);
    bool header = false, ok = true;
    size_t partial = 0;
    ssize_t got = 0;
    auto take = [&](std::u16string_view line) {
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (!header) {
            header = true;
            ok = line.size() >= 125 && line[0] == u'V' && line.substr(123, 2) == u"04";
        } else if (ok) {
            import.Line(line);
        }
    };
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0) {
        text.resize(partial + static_cast<size_t>(got));
        AfxDecodeSingleByte(table, bytes.data(), static_cast<size_t>(got), text.data() + partial);
        std::u16string_view rest(text);
        for (size_t end; (end = rest.find(u'\n')) != std::u16string_view::npos; rest.remove_prefix(end + 1))
            take(rest.substr(0, end));
        partial = rest.size();
        std::memmove(text.data(), rest.data(), partial * sizeof(char16_t));
    }
    ::close(fd);
    if (partial)
        take(std::u16string_view(text.data(), partial));
    import.EndText();
    return got == 0 && header && ok;
}

std::string Utf8(std::u16string_view s)
{
    return AfxUtf16ToUtf8(s);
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
        groupTables[g] = static_cast<CMatTable*>(groupsTop->FindSubTable(CString(u"HWG_" + d.groups[g])));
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
    for (const auto& [number, index] : d.byNumber) {
        const FloorArticle& a = d.articles[index];
        const std::string what = "article " + Utf8(number) + ": ";
        const MMDHANDLE h = MmdFindHandle(CString(number));
        if (!h)
            return what + "not in the data set";
        CString s;
        if (MmdGetShortText(s, h) != MMD_OK || s.View() != a.shortText)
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
        if (MmdGetValue(w, info1, h, 0, 2) != MMD_OK || name(w) != a.unitName)
            return what + "unit " + Utf8(name(w));
        if (MmdGetValue(w, info1, h, 0, 3) != MMD_OK || name(w) != a.rebate)
            return what + "rebate group " + Utf8(name(w));
        if (MmdGetValue(w, info2, h, 0, 6) != MMD_OK || w != a.textMode)
            return what + "text mode " + std::to_string(w);
        const std::u16string group = a.mainGroup == ~0u ? std::u16string() : u"HWG_" + d.groups[a.mainGroup];
        if (MmdGetValue(w, info2, h, 0, 1) != MMD_OK || name(w) != group)
            return what + "main group " + Utf8(name(w));
        if (a.mainGroup != ~0u && !groupTables[a.mainGroup]->HasKey(h))
            return what + "not in its main group";
        w = 0;
        MmdGetValue(w, longKeys, h, 0, 0);
        if (name(w) != (a.longKey == ~0u ? std::u16string_view() : std::u16string_view(*d.keys[a.longKey])))
            return what + "long-text key " + Utf8(name(w));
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
        if (MmdGetString(s, texts, MmdFindHandle(CString(*d.keys[k])), 0, 0) != MMD_OK || s.View() != d.texts[k])
            return "text " + Utf8(*d.keys[k]) + " \"" + s.ToUtf8() + "\"";
    }
    if (MmdGetCount(texts, 0) != static_cast<int>(d.textCount))
        return std::to_string(MmdGetCount(texts, 0)) + " texts, the floor has " + std::to_string(d.textCount);
    return std::string();
}

void BM_DatanormGeneratedStreamFile(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    std::unique_ptr<FloorDelivery> d;
    long memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        malloc_trim(0);
        const long before = ResidentBytes();
        state.ResumeTiming();
        d = std::make_unique<FloorDelivery>();
        const bool read = StreamImport(path, *d);
        state.PauseTiming();
        memory = ResidentBytes() - before;
        if (!read || d->articles.size() != static_cast<size_t>(n)) {
            state.SkipWithError("the floor did not read the delivery");
            return;
        }
        state.ResumeTiming();
    }
    // Checked once per size: the import of the same file, and every value the floor keeps against the data set.
    static std::set<int> checked;
    if (checked.insert(n).second) {
        Quiet quiet;
        IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
        ImportOnce(path, false);
        const std::string difference = CompareWithDataSet(*d);
        MmdUnloadAllDataSets();
        CPromptService::Instance().SetHandler(previous);
        if (!difference.empty()) {
            state.SkipWithError(("the floor differs from the import: " + difference).c_str());
            return;
        }
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_article"] = static_cast<double>(memory) / n;
}

} // namespace

BENCHMARK(BM_DatanormFixtureImport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatanormFixtureReadSplit)->Unit(benchmark::kMicrosecond);
// The delivery sizes from 50,000 to 500,000 articles; one run each.
void DeliverySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DatanormGeneratedImport)->Apply(DeliverySizes);
BENCHMARK(BM_DatanormGeneratedReadSplit)->Apply(DeliverySizes);
// Repeated, so that the small figure of the floor is not one run's chance.
void StreamSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Repetitions(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DatanormGeneratedStreamSplit)->Apply(StreamSizes);
// One run each, as the import: the floor's containers are made afresh and freed outside the time measured.
BENCHMARK(BM_DatanormGeneratedStreamFile)->Apply(DeliverySizes);

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"BM_DatanormFixtureImport", "BM_DatanormFixtureReadSplit"}};
    // Beside the whole read into a list of lines, and beside the streaming read, decode and split.
    for (const char* n : {"50000", "125000", "250000", "500000"})
        pairs.emplace_back(std::string("BM_DatanormGeneratedImport/") + n + "/iterations:1",
                           std::string("BM_DatanormGeneratedReadSplit/") + n + "/iterations:1");
    for (const char* n : {"50000", "125000", "250000", "500000"})
        pairs.emplace_back(std::string("BM_DatanormGeneratedImport/") + n + "/iterations:1",
                           std::string("BM_DatanormGeneratedStreamSplit/") + n + "/repeats:3");
    // Beside the least work that files the same values into standard containers.
    for (const char* n : {"50000", "125000", "250000", "500000"})
        pairs.emplace_back(std::string("BM_DatanormGeneratedImport/") + n + "/iterations:1",
                           std::string("BM_DatanormGeneratedStreamFile/") + n + "/iterations:1");
    return benchratio::RunWithRatios(argc, argv, pairs);
}
