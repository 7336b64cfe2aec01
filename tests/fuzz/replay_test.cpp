// Every file of every harness's corpus runs through the harness: the seeds, and every input that ever made a
// harness fail, so that what fuzzing found stays fixed. Needs no fuzzing compiler.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

// Each test parameter is a harness name; it selects the harness through fuzz::Find and also names
// the corpus folder under TENVARO_FUZZ_CORPUS.
class FuzzReplay : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FuzzReplay, EveryCorpusFileRunsThrough)
{
    // An unknown name gives a null entry, and the ASSERT below ends the case before the entry is
    // called.
    const fuzz::Entry entry = fuzz::Find(GetParam());
    ASSERT_NE(entry, nullptr) << "no harness " << GetParam();
    const fs::path dir = fs::path(TENVARO_FUZZ_CORPUS) / GetParam();
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    // Only regular files count as inputs; subfolders are skipped, and the order of the files is
    // whatever the directory listing gives.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path());
    // An empty or seedless corpus folder fails the case, so a harness can never pass by having
    // nothing to replay.
    ASSERT_FALSE(files.empty()) << "a corpus needs its seeds: " << dir;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The whole file is read as raw bytes, NULs included, just as the fuzzer hands them to the
        // harness.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.string());
        // Each harness must return 0; EXPECT lets the remaining files still run after one fails,
        // and the trace above names the file.
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

// The VDI and print harnesses join only when their macros are defined; the leading comma inside
// each #ifdef keeps the list valid either way, and each name doubles as the test name.
INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay,
                         ::testing::Values("gaeb_reader", "gaeb_writer", "archive_records", "registry_store",
                                           "ini_file", "jet_sql", "values", "code_pages", "jet_file", "asd_reader",
                                           "rtf_reader"
#ifdef TENVARO_FUZZ_VDI
                                           ,
                                           "vdi_import", "vdi_functions", "datanorm_import", "mmd_file", "xlsx_reader",
                                           "runtime_files", "build_script", "bdh_import"
#endif
#ifdef TENVARO_FUZZ_PRINT
                                           ,
                                           "print_mask"
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
