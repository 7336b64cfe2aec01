// Test main for suites that create widgets: one QApplication on the offscreen platform.
#include <clocale>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    testsupport::PrepareTestEnvironment();
    QApplication app(argc, argv);
    // Qt takes LC_NUMERIC from the environment; numbers in files never depend on it.
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    if (!getenv("TENVARO_KEEP_TEST_HOME"))
        std::filesystem::remove_all(testsupport::TestHome(), ec);
    return rc;
}
