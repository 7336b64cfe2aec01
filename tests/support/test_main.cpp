// Test main for suites without windows.
#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    testsupport::PrepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    testsupport::EndTestEnvironment(rc != 0);
    return rc;
}
