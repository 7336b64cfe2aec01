// Damaged LVs: one LV (imported from a real GAEB file where the outside files are there, else a generated one)
// spoilt in many ways, each copy read by lvtool's reading commands. None may end on an uncaught exception or a
// signal: each either reads the file or says "lvtool: FILE: cause" and exits 1, and the two commands agree
// on whether the file can be read. TENVARO_LV_MUTATIONS sets the number of copies (the default keeps the run
// short; the long run takes some thousand).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One way of spoiling the file, chosen by the generator; its name says what was done.
std::string Mutate(const std::string& whole, std::mt19937& random, std::string& what)
{
    std::string bytes = whole;
    const size_t page = 4096;
    const size_t pages = std::max<size_t>(1, bytes.size() / page);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    switch (random() % 6) {
    case 0: { // cut, anywhere
        const size_t at = pick(bytes.size());
        bytes.resize(at);
        what = "cut at " + std::to_string(at);
        break;
    }
    case 1: { // cut at a page
        const size_t at = pick(pages) * page;
        bytes.resize(at);
        what = "cut at page " + std::to_string(at / page);
        break;
    }
    case 2: { // a few bytes changed
        const int n = 1 + static_cast<int>(random() % 16);
        what = "bytes changed at";
        for (int i = 0; i < n; ++i) {
            const size_t at = pick(bytes.size());
            bytes[at] = static_cast<char>(random());
            what += " " + std::to_string(at);
        }
        break;
    }
    case 3: { // a page of zeros
        const size_t at = pick(pages) * page;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + page)), '\0');
        what = "page " + std::to_string(at / page) + " zeroed";
        break;
    }
    case 4: { // a page of noise
        const size_t at = pick(pages) * page;
        for (size_t i = at; i < std::min(bytes.size(), at + page); ++i)
            bytes[i] = static_cast<char>(random());
        what = "page " + std::to_string(at / page) + " noise";
        break;
    }
    default: { // the header's page size, page count or schema cookie
        static const size_t fields[] = {16, 28, 40, 44, 52, 56};
        const size_t at = fields[pick(std::size(fields))];
        bytes[at] = static_cast<char>(random());
        bytes[at + 1] = static_cast<char>(random());
        what = "header at " + std::to_string(at);
        break;
    }
    }
    return bytes;
}

class LvMutationTest : public LvTest
{
};

} // namespace

#ifdef LVTOOL_PROGRAM
TEST_F(LvMutationTest, DamagedLvsAreReadOrRefusedWithTheirCauseNeverEndOnAnAbort)
{
    const std::string dir = PathOf("mutations").ToUtf8();
    fs::create_directories(dir);
    const std::string tool = LVTOOL_PROGRAM;
    const std::string base = dir + "/base.zlv";
    std::string out;
    const std::string outside = testsupport::OutsideFixtures();
    const std::string gaeb = outside + "/gaeb90/LV_Los02.D83";
    if (!outside.empty() && fs::exists(gaeb)) {
        ASSERT_EQ(testsupport::RunCommand(tool + " import '" + gaeb + "' '" + base + "' --yes 2>&1", out), 0) << out;
    } else {
        LvFixtureSpec spec;
        spec.positionsPerTitle = 14;
        ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(base), spec));
    }
    const std::string whole = Bytes(base);
    ASSERT_GT(whole.size(), 4096u);

    const char* env = std::getenv("TENVARO_LV_MUTATIONS");
    const int count = env ? std::atoi(env) : 40;
    std::mt19937 random(26);
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        std::string what;
        const std::string bytes = Mutate(whole, random, what);
        const std::string file = dir + "/m" + std::to_string(i) + ".zlv";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        int rcs[2] = {};
        int k = 0;
        bool openRefused = false;
        for (const char* command : {" positions '", " tree '"}) {
            const int rc = testsupport::RunCommand(tool + command + file + "' 2>&1 >/dev/null", out);
            rcs[k++] = rc;
            ASSERT_TRUE(rc == 0 || rc == 1) << what << ": " << command << " exit " << rc << "\n" << out;
            if (rc == 1) {
                EXPECT_NE(out.find("lvtool: " + file + ": "), std::string::npos) << what << command << "\n" << out;
                openRefused = openRefused || out.find("nicht als LV ge") != std::string::npos ||
                              out.find("sich nicht als LV") != std::string::npos;
            }
        }
        // Both commands open the file alike: one that the open refuses is refused by both. After the open each
        // reads only what it shows, so a damaged page only one of them reads fails that one alone.
        if (openRefused) {
            EXPECT_EQ(rcs[0], rcs[1]) << what << ": positions and tree disagree about the open\n" << out;
        }
        refused += rcs[0];
        fs::remove(file);
    }
    // The mutations are of the kind that spoils files: most of them are found.
    EXPECT_GT(refused, 0);
}
#endif

#ifdef LVTOOL_PROGRAM
// What is no LV file at all (a folder, a device, nothing) is named for what it is by every command that reads.
TEST_F(LvMutationTest, AFolderOrADeviceGivenAsAFileIsNamedForWhatItIs)
{
    const std::string dir = PathOf("nofile").ToUtf8();
    fs::create_directories(dir);
    const std::string tool = LVTOOL_PROGRAM;
    for (const auto& [file, cause] : {std::pair<std::string, std::string>{"/dev/zero", "keine gewöhnliche Datei"},
                                      {dir, "ein Ordner, keine Datei"},
                                      {dir + "/missing.d83", "Die Datei existiert nicht."}}) {
        for (const std::string& command : {" tree '" + file + "'", " positions '" + file + "'",
                                          " import '" + file + "' '" + dir + "/a.zlv'"}) {
            std::string err;
            EXPECT_EQ(testsupport::RunCommand(tool + command + " 2>&1 >/dev/null", err), 1) << command;
            EXPECT_EQ(err.rfind("lvtool: " + file + ": ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
            EXPECT_NE(err.find(cause), std::string::npos) << command << ": " << err;
        }
    }
}
#endif
