// The GAEB files the benchmarks make at a stated size: whatever form the real files of the outside folder have, an
// input of the size is made and reads without errors: from a real file that can be repeated (one lot included),
// else from the next file, else from the project's fixture.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "bench/gaeb/GaebSamples.h"
#include "exchange/formats/GaebReader.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TENVARO_BENCH_SOURCE_DIR) / "tests/exchange/formats/fixtures";

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fixture of two lots cut to its first lot, with its closing record counting that lot's three positions.
std::string OneLot()
{
    std::string out;
    for (const std::string& line : Lines(kFixtures / "lots.d83")) {
        if (line.rfind("99", 0) == 0)
            break;
        out += line + "\n";
        if (line.rfind("33 1", 0) == 0)
            break;
    }
    std::string last(80, ' ');
    last.replace(0, 2, "99");
    last.replace(21, 4, "1900");
    last.replace(69, 5, "00003");
    last.replace(74, 6, "000031");
    return out + last + "\n";
}

struct Case
{
    const char* what;
    std::string bytes;    // the only GAEB file of the outside folder
    bool fromOutside;     // whether the input is made from it
};

// The outside folder of the case: a folder of its own, named by TENVARO_FIXTURES_OUTSIDE while the test runs.
class OutsideFolder
{
public:
    explicit OutsideFolder(const std::string& bytes)
    {
        m_root = fs::path(testsupport::TestHome()) / "outside";
        fs::create_directories(m_root / "gaeb90");
        std::ofstream(m_root / "gaeb90" / "one.d83", std::ios::binary) << bytes;
        const char* before = std::getenv("TENVARO_FIXTURES_OUTSIDE");
        m_had = before != nullptr;
        if (m_had)
            m_before = before;
        setenv("TENVARO_FIXTURES_OUTSIDE", m_root.c_str(), 1);
    }
    ~OutsideFolder()
    {
        if (m_had)
            setenv("TENVARO_FIXTURES_OUTSIDE", m_before.c_str(), 1);
        else
            unsetenv("TENVARO_FIXTURES_OUTSIDE");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
    bool m_had = false;
    std::string m_before;
};

TEST(BenchGaebInputs, AFileOfAStatedSizeIsMadeAndReadsWhateverTheOutsideFilesAre)
{
    std::ifstream titles(kFixtures / "titles.d83", std::ios::binary);
    const std::string noTrades((std::istreambuf_iterator<char>(titles)), std::istreambuf_iterator<char>());
    const Case cases[] = {
        // A lot's end record closes all the copies of its trades once.
        {"a file of one lot", OneLot(), true},
        // A file without trades to repeat gives way to the project's fixture.
        {"a file without trades", noTrades, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutsideFolder folder(c.bytes);
        const gaebsamples::Input in = gaebsamples::OfSize(1000000);
        ASSERT_FALSE(in.bytes.empty()) << gaebsamples::Describe(in);
        EXPECT_NEAR(static_cast<double>(in.bytes.size()), 1e6, 2e4);
        EXPECT_EQ(in.source.outside, c.fromOutside) << gaebsamples::Describe(in);
        CGaebReadOptions options;
        options.Phase = 83;
        const CGaebReadResult read = GaebReadBytes(in.bytes, options);
        ASSERT_TRUE(read.Result) << gaebsamples::Describe(in);
        for (const CGaebProblem& p : read.Problems)
            EXPECT_NE(p.Kind, EGaebProblemKind::Error) << p.Text.ToUtf8();
    }
}

// An input asked for of a phase is a file of that phase by its header, whatever its name says: a D81 of the outside
// folder (even under the name of a D83) is passed over, and the project's own trades become a D83 that reads as one.
// A real request may open with its contractual text (T0, T1 ... T9) before the header: a D83 whose record 00 stands
// past the first 4 kB is still one of phase 83 that inputs are made from.
TEST(BenchGaebInputs, AFileWhoseHeaderFollowsALongContractualTextIsOfItsPhase)
{
    std::ifstream lots(kFixtures / "lots.d83", std::ios::binary);
    const std::string d83((std::istreambuf_iterator<char>(lots)), std::istreambuf_iterator<char>());
    ASSERT_EQ(d83.substr(0, 12), "00        83");
    std::string contract = "T0" + std::string(78, ' ') + "\r\n";
    for (int i = 0; i < 80; ++i) {
        std::string line = "T1Vertragliche Regelung, Absatz " + std::to_string(i + 1);
        contract += line + std::string(80 - line.size(), ' ') + "\r\n";
    }
    contract += "T9" + std::string(78, ' ') + "\r\n";
    ASSERT_GT(contract.size(), 4096u);
    OutsideFolder folder(contract + d83); // as "one.d83"
    const std::vector<gaebsamples::Source> sources = gaebsamples::SourceFiles(83);
    ASSERT_FALSE(sources.empty());
    EXPECT_TRUE(sources.front().outside);
    EXPECT_EQ(sources.front().path.filename(), "one.d83");
    EXPECT_EQ(gaebsamples::PhaseOf(sources.front().path), 83);
}

TEST(BenchGaebInputs, AnInputOfAPhaseIsAFileOfThatPhase)
{
    std::ifstream trades(kFixtures / "trades.d81", std::ios::binary);
    const std::string d81((std::istreambuf_iterator<char>(trades)), std::istreambuf_iterator<char>());
    ASSERT_EQ(d81.substr(10, 2), "81");
    OutsideFolder folder(d81); // as "one.d83"
    for (const std::uintmax_t size : {100000u, 1000000u}) {
        SCOPED_TRACE(size);
        const gaebsamples::Input in = gaebsamples::OfSize(size, 83);
        ASSERT_FALSE(in.bytes.empty()) << gaebsamples::Describe(in);
        EXPECT_FALSE(in.source.outside) << gaebsamples::Describe(in);
        EXPECT_EQ(in.bytes.substr(0, 12), "00        83") << gaebsamples::Describe(in);
        EXPECT_NE(gaebsamples::Describe(in).find("with the phase 83 in its header"), std::string::npos);
        CGaebReadOptions options;
        options.Phase = 83;
        const CGaebReadResult read = GaebReadBytes(in.bytes, options);
        ASSERT_TRUE(read.Result) << gaebsamples::Describe(in);
        EXPECT_EQ(read.Header.Phase, 83);
        for (const CGaebProblem& p : read.Problems)
            EXPECT_NE(p.Kind, EGaebProblemKind::Error) << p.Text.ToUtf8();
        // Of any phase, the outside file is taken as before.
        EXPECT_TRUE(gaebsamples::OfSize(size).source.outside);
    }
    // No file of a phase that none has: the input is empty, and says what was tried.
    const gaebsamples::Input none = gaebsamples::OfSize(100000, 84);
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_EQ(gaebsamples::Describe(none).rfind("none: ", 0), 0u) << gaebsamples::Describe(none);
}

} // namespace
