// The product installer of the medium, run as the setup runs it (its parameter text as one argument): what it
// refuses, and what it installs and records.
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <QProcess>
#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "TestHome.h"
#include "setup/SetupData.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;
using setuptest::WriteFile;

namespace {

// A product folder with the real installer copied in, two features and a link in the program's files.
std::string MakeProductFolder()
{
    const std::string dir = testsupport::MakeTempDir("product") + "/Tenvaro";
    WriteFile(dir + "/Setup.ini", "[Startup]\nProduct=Tenvaro\nEXE_PATH=Setup\n");
    WriteFile(dir + "/Tenvaro.infx", "[INSTALLATION]\nVersion=3.1\nManufacturer=Zanvik GmbH\n"
                                     "[FEATURE_PACKAGE default]\nFeature=Programm:1:1;Extra:0:0\n"
                                     "[FEATURE Extra]\nVersion=3.0.5\n");
    WriteFile(dir + "/Files/Programm/lib/tenvaro/Tenvaro", "program");
    WriteFile(dir + "/Files/Programm/share/applications/tenvaro.desktop",
              "[Desktop Entry]\nName=Tenvaro\nExec=\"/stage/lib/tenvaro/Tenvaro\" %f\n");
    fs::create_directories(dir + "/Files/Programm/bin");
    fs::create_symlink("../lib/tenvaro/Tenvaro", dir + "/Files/Programm/bin/tenvaro");
    WriteFile(dir + "/Files/Extra/lib/tenvaro/extra.txt", "x");
    fs::copy_file(TENVARO_PRODUCT_SETUP, dir + "/Setup");
    return dir;
}

int RunInstaller(const std::string& dir, const std::string& params, std::string* err = nullptr)
{
    QProcess p;
    p.start(QString::fromStdString(dir + "/Setup"), {QString::fromStdString(params)});
    if (!p.waitForFinished(240000)) // generous: the machine may be busy
        return -1;
    if (err)
        *err = p.readAllStandardError().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(ProductSetupTest, RefusesWhatItCannotInstallSafely)
{
    const std::string dir = MakeProductFolder();
    const std::string target = testsupport::MakeTempDir("t");
    struct Case
    {
        const char* what;
        std::string params;
    } cases[] = {
        {"no /z part", "silent;TargetDir:" + target},
        {"unterminated quote", "/z\"silent;TargetDir:" + target},
        {"relative folder", "/z\"silent;TargetDir:relative/x\""},
        {"no folder", "/z\"silent\""},
        {"a feature that leaves the medium", "/z\"silent;TargetDir:" + target + ";SelectedFeatures:" + target + "/l\""},
    };
    WriteFile(target + "/l", "'../../etc'\r\n");
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(RunInstaller(dir, c.params, &err), 1) << c.what << ": " << err;
    }
    EXPECT_FALSE(fs::exists(target + "/lib")) << "nothing was installed";
}

TEST(ProductSetupTest, InstallsTheChosenFeaturesAndRecordsThem)
{
    const std::string dir = MakeProductFolder();
    const std::string target = testsupport::MakeTempDir("t") + "/mit Leerzeichen";
    WriteFile(target + "/list.lst", "'Programm'\r\n'Extra'\r\n");
    std::string err;
    ASSERT_EQ(RunInstaller(dir, "/z\"silent;TargetDir:" + target + ";ShowFeatures;SelectedFeatures:" + target +
                                    "/list.lst\" /L1031",
                           &err),
              0)
        << err;
    EXPECT_EQ(fs::read_symlink(target + "/bin/tenvaro").string(), "../lib/tenvaro/Tenvaro") << "a link stays a link";
    EXPECT_TRUE(fs::exists(target + "/lib/tenvaro/extra.txt"));
    std::ifstream entry(target + "/share/applications/tenvaro.desktop");
    std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"" + target + "/lib/tenvaro/Tenvaro\" %f"), std::string::npos) << text;

    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(target)));
    CString v;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro"), u"Version", v));
    EXPECT_EQ(v, CString(u"3.1"));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro") + u"\\Features\\Extra",
                                      u"Version", v));
    EXPECT_EQ(v, CString(u"3.0.5"));
    std::ifstream log(InstalledFeaturesLogPath(u"Tenvaro").ToUtf8(), std::ios::binary);
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, "<FEATURE>Extra</FEATURE>\r\n<FEATURE>Programm</FEATURE>\r\n");
    SetMachineFolder(CString());
}

// Links planted in the target folder (the print masks' folder, the registry's folder) would send the product's
// files and the installation record into another user's folder: the installer refuses the target and writes
// nothing through them.
TEST(ProductSetupTest, WritesNothingThroughAFolderLinkInTheTarget)
{
    const std::string dir = MakeProductFolder();
    WriteFile(dir + "/Files/Programm/lib/tenvaro/PrintLayouts/LV.prx", "mask");
    for (const char* planted : {"lib/tenvaro/PrintLayouts", "lib/tenvaro/machine/registry", "share"}) {
        const std::string target = testsupport::MakeTempDir("t");
        const std::string elsewhere = testsupport::MakeTempDir("fremd");
        const fs::path link = fs::path(target) / planted;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(elsewhere, link);
        std::string err;
        EXPECT_EQ(RunInstaller(dir, "/z\"silent;TargetDir:" + target + "\"", &err), 1) << planted;
        EXPECT_NE(err.find("'" + link.string() + "' ist ein Verweis"), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << planted;
        EXPECT_FALSE(fs::exists(target + "/lib/tenvaro/Tenvaro")) << planted << ": refused before any file";
    }
}

