// The address book's navigator in the real program on a real X server (the project's X driver): a branch is made
// through its "<neue Branche>" entry, and an address through that branch's "<neue Adresse>" entry with the keyboard;
// the address editor then shows the new address in that branch. Controls are found by what they are; skipped where
// the driver or its X server cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

using AddressXSession = XProgramTest;

TEST_F(AddressXSession, ABranchsNewAddressEntryMakesAnAddressOfThatBranch)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    m_lv = MakeLv("adressen.zlv", 1, 1, 1, 1);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xaddress"));
    fs::create_directories(out);
    const std::string branch = "kind=node path=\"Adressen/Kaeltetechnik\"";
    const std::string newAddress = "kind=node path=\"Adressen/Kaeltetechnik/<neue Adresse>\"";
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\nclick kind=tab item=AD\n"
        // A branch, named in the dialog of the book's entry.
        "dblclick kind=node path=\"Adressen/<neue Branche>\"\nwaitwin ^Neue.Branche$ 30\ntype Kaeltetechnik\n"
        "key Return\nnowin ^Neue.Branche$\n"
        // Its own entry for a new address, reached with the keyboard.
        "click " + branch + "\nkey Right\nwaitfor " + newAddress + "\nkey Down\nwaitfor " + newAddress +
        " current=1\nshot xaddress_1_entry\nkey Return\nwaitwin ^Neue.Adresse$ 30\ntype Brandt Kuehlung\n"
        "key Return\nnowin ^Neue.Adresse$\n"
        // The editor shows the new address, in the branch.
        "waitfor id=10204 class=QLineEdit text=\"Brandt Kuehlung\"\nwaitfor id=10215 text=Kaeltetechnik\n"
        "shot xaddress_2_made\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
}

} // namespace
