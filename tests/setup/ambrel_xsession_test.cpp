// The setup program on a real X server (the project's X driver), driven by the keyboard through every
// page: the installations page (the optional feature switched off and on again with the space key), region,
// licence agreement, target folder (typed), progress and finish. A small medium is made from the shipped medium
// files with the real product installer and two tiny features. Skipped where the tool or its X server is missing.
#include <filesystem>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "setup/SetupData.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

TEST(AmbrelXSessionTest, WholeWizardByKeyboardIntoAnEmptyFolder)
{
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    std::string probe;
    if (testsupport::RunCommand("command -v Xvfb xdotool import >/dev/null", probe) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or import is missing";
    const std::string work = testsupport::MakeTempDir("ambrelx");
    const std::string medium = work + "/medium";
    testsupport::WriteSmallMedium(medium, TENVARO_PRODUCT_SETUP);

    const std::string shots = testsupport::GuiShotsDir(work + "/shots");
    fs::create_directories(shots);
    const std::string target = work + "/Ziel";
    // Every page is a window of its own under the same name: each key that turns the page waits until the next page
    // has the keyboard. The installation has ended when the finish page's "Beenden" is greyed (no dark pixel left
    // in its label); Return then finishes, and the setup program ends.
    const std::string picture = work + "/probe.png";
    const std::string steps = "waitwin Setup 120\n@ACTIVE:Setup@\nshot ambrel_1_installations\n"
                              // The product, then its optional feature: off and on again.
                              "key Down\nkey Down\n@SEEN:key space@\nshot ambrel_1b_feature_off\nkey space\n"
                              "@NEWWINDOW:key alt+i@\nshot ambrel_2_region\nkey Down\n@NEWWINDOW:key Return@\n"
                              "shot ambrel_3_license\n@NEWWINDOW:key alt+j@\nshot ambrel_4_targets\n"
                              "key ctrl+a\ntype " +
                              target + "\nshot ambrel_4b_typed\n@NEWWINDOW:key Return@\n"
                                       "sh end=$(($(date +%s) + 240)); while [ $(date +%s) -lt $end ]; do import -window root '" +
                              picture + "' 2>/dev/null && [ \"$(convert '" + picture +
                              "' -crop 60x16+968+668 +repage -format '%[fx:minima>0.5?1:0]' info:)\" = 1 ] && exit 0; "
                              "sleep 0.2; done; echo 'the installation did not end' >&2; exit 1\n"
                              "shot ambrel_5_finish\nkey Return\n@ENDED@\n";
    std::string output;
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_AMBREL, {"/Source=" + medium}, steps, work + "/steps.txt", shots,
                                     work + "/home"),
        output);
    EXPECT_EQ(rc, 0) << output;
    for (const char* shot : {"ambrel_1_installations", "ambrel_2_region", "ambrel_3_license", "ambrel_4_targets",
                             "ambrel_5_finish"})
        EXPECT_TRUE(fs::exists(shots + "/" + shot + ".png")) << shot;

    // Installed below the typed folder, with the region chosen on the page.
    const std::string installation = target + "/tenvaro";
    EXPECT_TRUE(fs::exists(installation + "/lib/tenvaro/Programm.txt")) << output;
    EXPECT_TRUE(fs::exists(installation + "/lib/tenvaro/PrintLayouts/LV.xlt"));
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(installation)));
    CString value;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro"), u"TargetDir", value));
    EXPECT_EQ(value, CString::FromUtf8(installation));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Env", u"Region", value));
    EXPECT_FALSE(value.IsEmpty());
    SetMachineFolder(CString());
}
