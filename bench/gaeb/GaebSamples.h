// GAEB 90 inputs of the benchmarks: files of a stated size or number of positions made from the largest real file
// at hand that can be made that large (the outside samples), else from a fixture of the project's own, by repeating
// its titles with new numbers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchInput.h"

namespace gaebsamples {

namespace fs = std::filesystem;

// The files the inputs are made from, in the order they are tried: the .D81/.D83/.D84 files of the outside
// samples (gaeb90), largest first, then the project's fixture trades.d81 (two trades of titles with positions, in
// the OZ form of the real files). An input is made from the first that can be made that large: a real file
// whose numbering leaves no room for copies (one range level, lots) gives way to the next.
struct Source
{
    fs::path path;
    bool outside = false;
    int asPhase = 0; // the phase its header is given (a D81 of ours made a D83: their records are the same), or 0
};

// The bytes of a source, its header's phase set as the source says.
inline std::string ReadSource(const Source& source);

// The phase a GAEB 90 file's header (record 00, columns 11-12) names; 0 when it has none. The header is looked for
// line by line as far as it takes: a request may open with contractual text (T0 ... T9) of any length before it.
inline int PhaseOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 2, "00") == 0 && line.size() >= 12 && std::isdigit(static_cast<unsigned char>(line[10])) &&
            std::isdigit(static_cast<unsigned char>(line[11])))
            return (line[10] - '0') * 10 + (line[11] - '0');
    return 0;
}

// The files of the phase (81, 83, 84; 0 any) that inputs can be made from: the outside samples' largest first, then
// the project's fixtures of that phase (trades.d81: two trades of titles with positions; lots.d83: lots of trades of
// titles), as their headers say, whatever their names.
inline std::vector<Source> SourceFiles(int phase = 0)
{
    std::vector<std::pair<std::uintmax_t, fs::path>> found;
    if (const fs::path folder = benchinput::OutsideFolder("gaeb90"); !folder.empty()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
            std::error_code sizeEc;
            const std::uintmax_t size = e.file_size(sizeEc);
            if ((ext == ".D81" || ext == ".D83" || ext == ".D84") && !sizeEc && size > 0 &&
                (phase == 0 || PhaseOf(e.path()) == phase))
                found.emplace_back(size, e.path());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<Source> sources;
    for (const auto& f : found)
        sources.push_back({f.second, true});
    // Of the project's own: trades.d81 (two trades of titles with positions), also as a D83, whose records are
    // those of a D81; a bid (D84) has records of its own and is not made of it.
    const fs::path trades = benchinput::ProjectFixtures("exchange/formats/fixtures") / "trades.d81";
    if (phase == 0 || phase == 81)
        sources.push_back({trades, false, 0});
    else if (phase == 83)
        sources.push_back({trades, false, 83});
    return sources;
}

inline std::string ReadFile(const fs::path& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        }
        std::fclose(f);
    }
    return bytes;
}

inline int TypeOf(const std::string& line)
{
    if (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])))
        return -1;
    return (line[0] - '0') * 10 + (line[1] - '0');
}

inline bool HasOz(int type)
{
    return type == 11 || type == 21 || type == 31;
}

inline int Field(const std::string& line, size_t at)
{
    if (line.size() < at + 2)
        return 0;
    return std::atoi(line.substr(at, 2).c_str());
}

inline void SetField(std::string& line, size_t at, int width, long value)
{
    if (line.size() < at + static_cast<size_t>(width))
        return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    line.replace(at, static_cast<size_t>(width), buf, static_cast<size_t>(width));
}

// A file of `copies` times the titles of the source. Trades (OZ columns 3-4) and titles (columns 5-6) are
// renumbered so that every number stays unique in two digits: the trades are repeated as often as two digits
// allow, and each repeated trade holds several copies of its titles with numbers after the original ones.
// Where two digits do not give room for that many copies of the titles, each title holds its positions several
// times as well, the copies numbered on after the original ones (positions in columns 7-10).
// Empty when the source has no such structure or the numbers would not fit.
inline std::string Multiply(const std::string& source, int copies)
{
    std::vector<std::string> lines;
    std::string eol = "\n";
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            eol = "\r\n";
        }
        if (line.find_first_not_of(' ') != std::string::npos && line[0] != '\x1A')
            lines.push_back(line);
        start = end + 1;
    }
    struct Trade
    {
        std::vector<std::string> prelude;
        std::vector<std::vector<std::string>> titles;
        std::vector<std::string> end;
        int maxTitle = 0;
    };
    std::vector<std::string> header;
    std::vector<Trade> trades;
    std::vector<std::string> trailer;
    enum { InHeader, InPrelude, InTitle, AfterTitle, AfterTrade } where = InHeader;
    for (const std::string& line : lines) {
        const int type = TypeOf(line);
        const bool titleBlank = line.size() >= 6 && line.compare(4, 2, "  ") == 0;
        if (type == 11 && titleBlank) {
            trades.emplace_back();
            trades.back().prelude.push_back(line);
            where = InPrelude;
        } else if (type == 99 || type == 33 || (where == InHeader && type != 11)) {
            // The end of the lot (33) closes all copies, as the end of the file (99) does.
            (where == InHeader ? header : trailer).push_back(line);
        } else if (trades.empty()) {
            return {};
        } else if (type == 11) {
            trades.back().titles.push_back({line});
            trades.back().maxTitle = std::max(trades.back().maxTitle, Field(line, 4));
            where = InTitle;
        } else if (type == 31 && titleBlank) {
            trades.back().end.push_back(line);
            where = AfterTrade;
        } else if (where == InPrelude) {
            trades.back().prelude.push_back(line);
        } else if (where == InTitle || where == AfterTitle) {
            trades.back().titles.back().push_back(line);
            if (type == 31)
                where = AfterTitle;
        } else {
            trades.back().end.push_back(line);
        }
    }
    if (trades.empty())
        return {};
    const int tradeCount = static_cast<int>(trades.size());
    // The copies of a title that two digits of title numbers allow; beyond them, the positions are repeated in
    // each title (repeats times), and the titles copied the rest of the way.
    int maxTitle = 1;
    for (const Trade& t : trades)
        maxTitle = std::max(maxTitle, t.maxTitle);
    const int titleRoom = std::max(1, 99 / tradeCount) * (99 / maxTitle);
    const int repeats = titleRoom > 0 ? (copies + titleRoom - 1) / titleRoom : 0;
    if (repeats < 1)
        return {};
    const int titleCopies = (copies + repeats - 1) / repeats;
    const int slots = std::max(1, std::min(titleCopies, 99 / tradeCount));
    const int folds = (titleCopies + slots - 1) / slots;
    for (const Trade& t : trades)
        if (t.maxTitle * folds > 99)
            return {};
    // A title's lines as they are (repeats 1), or with its positions (the lines from its first position up to
    // its record 31) repeated, each repetition numbered on past the highest position of the title.
    auto repeated = [repeats](const std::vector<std::string>& title) {
        if (repeats == 1)
            return title;
        size_t first = 0;
        while (first < title.size() && TypeOf(title[first]) != 21)
            ++first;
        // The positions end at the title's record 31, which lines of the trade (a text, its sum) may follow.
        size_t last = title.size();
        while (last > first && TypeOf(title[last - 1]) != 31)
            --last;
        if (last > first)
            --last;
        else
            last = title.size();
        int step = 0;
        for (size_t i = first; i < last; ++i)
            if (TypeOf(title[i]) == 21 && title[i].size() >= 10)
                step = std::max(step, std::atoi(title[i].substr(6, 4).c_str()));
        step = (step + 9) / 10 * 10;
        if (first == last)
            return title; // no positions to repeat
        if (step == 0 || step * repeats > 9999)
            return std::vector<std::string>();
        std::vector<std::string> lines(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(first));
        for (int r = 0; r < repeats; ++r)
            for (size_t i = first; i < last; ++i) {
                std::string line = title[i];
                if (TypeOf(line) == 21 && line.size() >= 10)
                    SetField(line, 6, 4, std::atoi(line.substr(6, 4).c_str()) + r * step);
                lines.push_back(line);
            }
        lines.insert(lines.end(), title.begin() + static_cast<std::ptrdiff_t>(last), title.end());
        return lines;
    };
    for (Trade& t : trades)
        for (auto& title : t.titles)
            if ((title = repeated(title)).empty())
                return {};

    std::string out;
    out.reserve(source.size() * static_cast<size_t>(copies) + 4096);
    long lineNo = 0;
    long positions = 0;
    auto emit = [&](std::string line, int trade, int titleOffset) {
        const int type = TypeOf(line);
        if (HasOz(type)) {
            SetField(line, 2, 2, trade);
            if (line.size() >= 6 && line.compare(4, 2, "  ") != 0)
                SetField(line, 4, 2, Field(line, 4) + titleOffset);
        }
        if (type == 21)
            ++positions;
        if (type == 99)
            SetField(line, 69, 5, positions);
        SetField(line, 74, 6, ++lineNo);
        out += line;
        out += eol;
    };
    for (const std::string& line : header)
        emit(line, 0, 0);
    for (int slot = 0; slot < slots; ++slot) {
        for (int t = 0; t < tradeCount; ++t) {
            const Trade& trade = trades[static_cast<size_t>(t)];
            const int number = slot * tradeCount + t + 1;
            for (const std::string& line : trade.prelude)
                emit(line, number, 0);
            for (int fold = 0; fold < folds; ++fold) {
                if (fold * slots + slot >= titleCopies)
                    break;
                for (const auto& title : trade.titles)
                    for (const std::string& line : title)
                        emit(line, number, fold * trade.maxTitle);
            }
            for (const std::string& line : trade.end)
                emit(line, number, 0);
        }
    }
    for (const std::string& line : trailer)
        emit(line, 0, 0);
    return out;
}

// The first of the files the inputs are made from.
inline Source SourceFile()
{
    return SourceFiles().front();
}

inline std::string ReadSource(const Source& source)
{
    std::string bytes = ReadFile(source.path);
    if (source.asPhase > 0)
        for (size_t at = 0; at < bytes.size();) {
            if (bytes.compare(at, 2, "00") == 0 && at + 12 <= bytes.size()) {
                bytes[at + 10] = static_cast<char>('0' + source.asPhase / 10);
                bytes[at + 11] = static_cast<char>('0' + source.asPhase % 10);
                break;
            }
            const size_t end = bytes.find('\n', at);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    return bytes;
}

// An input of a stated size: the bytes, how many copies of the source's titles they hold (1: the source file
// itself), the source, and the larger sources passed over because they could not be made that large.
struct Input
{
    std::string bytes;
    long copies = 0;
    Source source;
    std::uintmax_t sourceSize = 0;
    std::vector<fs::path> passedOver;
};

// The number of positions (records 21) of a GAEB 90 file.
inline long CountPositions(const std::string& bytes)
{
    long n = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.compare(at, 2, "21") == 0)
            ++n;
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return n;
}

// One source made about `target` large in the measure given (bytes, positions): the file itself where that is
// nearest, else as many copies of its titles as come within 2 % of it. Empty bytes when it cannot be.
template <class Measure> Input MadeFrom(const Source& from, double target, Measure measure)
{
    Input in;
    in.source = from;
    const std::string source = ReadSource(in.source);
    in.sourceSize = source.size();
    if (source.empty())
        return in;
    const double one = measure(Multiply(source, 1));
    const double two = measure(Multiply(source, 2));
    if (one <= 0 || two <= one)
        return in;
    auto near = [target](double got) { return std::abs(got - target) <= 0.02 * target; };
    // The measure does not grow quite in step with the copies (past the room for titles, positions are repeated
    // within the titles instead), so the count is corrected from what the last try gave.
    double perCopy = two - one;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const long copies = std::max(1L, std::lround((target - one) / perCopy) + 1);
        if (copies == 1) {
            in.bytes = source;
            in.copies = 1;
            return in;
        }
        std::string bytes = Multiply(source, static_cast<int>(std::min(copies, 1000000L)));
        if (bytes.empty())
            break;
        const double got = measure(bytes);
        in.bytes = std::move(bytes);
        in.copies = copies;
        if (near(got))
            return in;
        perCopy = (got - one) / static_cast<double>(copies - 1);
    }
    if (!in.bytes.empty() && near(measure(in.bytes)))
        return in;
    in.bytes.clear();
    return in;
}

// The first source (of the phase, 0 any) that can be made about `target` large; empty bytes when none can.
template <class Measure> Input Nearest(double target, Measure measure, int phase = 0)
{
    Input in;
    std::vector<fs::path> passed;
    for (const Source& source : SourceFiles(phase)) {
        in = MadeFrom(source, target, measure);
        if (!in.bytes.empty())
            break;
        passed.push_back(source.path);
    }
    in.passedOver = std::move(passed);
    return in;
}

// A file of about `size` bytes (of the phase, 0 any).
inline Input OfSize(std::uintmax_t size, int phase = 0)
{
    return Nearest(
        static_cast<double>(size), [](const std::string& bytes) { return double(bytes.size()); }, phase);
}

// A file of about `positions` positions (records 21).
inline Input OfPositions(long positions)
{
    return Nearest(static_cast<double>(positions),
                   [](const std::string& bytes) { return static_cast<double>(CountPositions(bytes)); });
}

// What an input is, for the line a benchmark prints about it.
inline std::string Describe(const Input& in)
{
    const std::string source = in.source.path.filename().string() + " (" + benchinput::Count(static_cast<long long>(in.sourceSize)) + " bytes" +
                               (in.source.outside ? ", a file of the outside samples)"
                                                  : ", a fixture of the project's own)") +
                               (in.source.asPhase > 0 ? " with the phase " + std::to_string(in.source.asPhase) +
                                                            " in its header"
                                                      : std::string());
    std::string passed;
    for (const fs::path& p : in.passedOver)
        passed += (passed.empty() ? "; " : ", ") + p.filename().string();
    if (in.bytes.empty()) {
        std::string tried;
        for (const fs::path& p : in.passedOver)
            tried += (tried.empty() ? "" : ", ") + p.filename().string();
        if (in.source.path.empty())
            return "none: there is no file of this kind to make it from";
        return "none: no file of this kind can be made that large (tried " + (tried.empty() ? source : tried) + ")";
    }
    if (!passed.empty())
        passed += " cannot be made that large";
    const std::string positions = benchinput::Count(CountPositions(in.bytes)) + " positions";
    if (in.copies == 1)
        return benchinput::Bytes(in.bytes.size()) + ", " + positions + ", the file " + source + " itself" + passed;
    return benchinput::Bytes(in.bytes.size()) + ", " + positions + ", " + std::to_string(in.copies) +
           " copies of the titles of " + source + passed;
}

// Writes the input into a file; false when that failed.
inline bool Write(const Input& in, const fs::path& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(in.bytes.data(), 1, in.bytes.size(), f) == in.bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace gaebsamples
