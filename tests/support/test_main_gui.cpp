// Test main for suites that create widgets: one QApplication on the offscreen platform.
#include <clocale>
#include <cstdio>

#include <QApplication>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "afxui/DialogTemplate.h"

int main(int argc, char** argv)
{
    testsupport::PrepareTestEnvironment();
    QApplication app(argc, argv);
    // Qt takes LC_NUMERIC from the environment; numbers in files never depend on it.
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // Two dialogs under one template id show each other's controls (whichever registered last wins): every
    // dialog a suite opened is checked here.
    for (const std::string& clash : AfxDialogTemplateClashes()) {
        std::fprintf(stderr, "FAILED: two dialog templates under one id, %s\n", clash.c_str());
        rc = 1;
    }
    testsupport::EndTestEnvironment(rc != 0);
    return rc;
}
