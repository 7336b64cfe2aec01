// Test main for suites without windows.
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    testsupport::PrepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    if (!getenv("TENVARO_KEEP_TEST_HOME"))
        std::filesystem::remove_all(testsupport::TestHome(), ec);
    return rc;
}
