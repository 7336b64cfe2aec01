// The product installer of the medium, run as the setup runs it (its parameter text as one argument): what it
// refuses, and what it installs and records.
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include <QProcess>
#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "TestHome.h"
#include "afx/AfxFileName.h"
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

int RunInstaller(const std::string& dir, const std::string& params, std::string* err = nullptr,
                 const std::string& failStep = std::string())
{
    QProcess p;
    if (!failStep.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TENVARO_FAIL_FILE_STEP", QString::fromStdString(failStep));
        p.setProcessEnvironment(env);
    }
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
    // A "%" in the folder is "%%" in the desktop entry's Exec line.
    const std::string parent = testsupport::MakeTempDir("t");
    const std::string target = parent + "/mit Leerzeichen 100%";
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
    EXPECT_NE(text.find("Exec=\"" + parent + "/mit Leerzeichen 100%%/lib/tenvaro/Tenvaro\" %f\n"), std::string::npos)
        << text;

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

// A desktop entry is UTF-8 text and cannot name a target folder whose name is Latin-1 (menus drop such an entry):
// the product is installed there all the same, without the entry, and the run says so on the error output,
// naming the encoding and the folder readably. An earlier setup's entry goes with the installation: a setup that
// fails at any step puts it back with everything else. (Run through the shell: a name of Latin-1 bytes is no
// text for a process argument of Qt's.)
TEST(ProductSetupTest, ATargetNamedInLatin1IsInstalledWithoutADesktopEntryAndSaysSo)
{
    const std::string dir = MakeProductFolder();
    const std::string work = testsupport::MakeTempDir("latin1");
    const std::string target = work + "/Programme f\xfcr B\xfcro";
    const std::string entry = target + "/share/applications/tenvaro.desktop";
    const std::string earlier = "[Desktop Entry]\nName=Tenvaro\nExec=\"" + target + "/lib/tenvaro/Tenvaro\" %f\n";
    const auto run = [&](const std::string& failStep, std::string& err) {
        std::string out;
        const int status = testsupport::RunCommand((failStep.empty() ? "" : "TENVARO_FAIL_FILE_STEP=" + failStep + " ") +
                                                       "'" + dir + "/Setup' '/z\"silent;TargetDir:" + target +
                                                       "\"' 2>'" + work + "/err'",
                                                   out);
        err = testsupport::ReadFile(work + "/err");
        return status;
    };
    const std::string said = "Setup: Der Name des Zielordners '" + work + "/Programme f\u00fcr B\u00fcro' ist nicht in "
                             "UTF-8 kodiert (hier als Latin-1 gelesen); ein Men\u00fceintrag muss UTF-8 sein und kann "
                             "ihn nicht nennen, daher ist Tenvaro ohne Men\u00fceintrag "
                             "(share/applications/tenvaro.desktop) installiert";

    // The earlier setup's entry stays where a setup fails, whichever of its steps fails.
    WriteFile(entry, earlier);
    std::string err;
    int failed = 0;
    for (int k = 1; k < 20; ++k) {
        SCOPED_TRACE(k);
        const int status = run("rename:" + std::to_string(k), err);
        if (status == 0)
            break;
        ++failed;
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(testsupport::ReadFile(entry), earlier);
        EXPECT_FALSE(fs::exists(target + "/lib/tenvaro/Tenvaro"));
    }
    EXPECT_GT(failed, 2) << "the entry and the program's files are renamed in the commit";
    // The run that went through: installed, no entry, and said so.
    WriteFile(entry, earlier);
    fs::remove(target + "/lib/tenvaro/Tenvaro");
    ASSERT_EQ(run(std::string(), err), 0) << err;
    EXPECT_EQ(testsupport::ReadFile(target + "/lib/tenvaro/Tenvaro"), "program");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(err, said + " und der Men\u00fceintrag der vorigen Installation entfernt. Starten Sie das Programm mit "
                          "bin/tenvaro im Zielordner.\n");
    EXPECT_EQ(CString::FromUtf8(err).ToUtf8(), err) << "the message is UTF-8";
    // Again, with no entry left to remove.
    ASSERT_EQ(run(std::string(), err), 0) << err;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(err, said + ". Starten Sie das Programm mit bin/tenvaro im Zielordner.\n");
    SetMachineFolder(SetupData::MachineFolderOf(AfxFileNameToString(target)));
    CString v;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro"), u"TargetDir", v));
    EXPECT_EQ(v.ToUtf8(), target) << "recorded under its own bytes";
    SetMachineFolder(CString());
}


namespace {

// A product folder of one feature "Programm" with the given files, in the given version.
std::string MakeVersion(const std::string& version, const std::map<std::string, std::string>& files)
{
    const std::string dir = testsupport::MakeTempDir("v" + version) + "/Tenvaro";
    WriteFile(dir + "/Setup.ini", "[Startup]\nProduct=Tenvaro\nEXE_PATH=Setup\n");
    WriteFile(dir + "/Tenvaro.infx", "[INSTALLATION]\nVersion=" + version + "\nManufacturer=Zanvik GmbH\n"
                                     "[FEATURE_PACKAGE default]\nFeature=Programm:1:1\n");
    for (const auto& [name, bytes] : files)
        WriteFile(dir + "/Files/Programm/" + name, bytes);
    fs::copy_file(TENVARO_PRODUCT_SETUP, dir + "/Setup");
    return dir;
}

CString RecordOf(const std::string& target, const CString& key)
{
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(target)));
    CString v;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro") + key, u"Version", v);
    SetMachineFolder(CString());
    return v;
}

} // namespace

// A setup killed at any step of writing the installation (as by a power cut) leaves a journal: the next start of
// the installation's programs rolls the tree back to the old version, the next setup puts the new one in place;
// either way the tree is wholly one version, its record says which, and no staging folder, journal or temporary
// stays. Temporaries that setups of earlier versions left beside the files go at the next setup.
TEST(ProductSetupTest, ASetupKilledAtAnyStepIsWhollyOldOrWhollyNewAfterTheNextStartOrSetup)
{
    const std::map<std::string, std::string> older = {
        {"lib/tenvaro/Tenvaro", "old program"}, {"lib/tenvaro/a.txt", "old a"}, {"share/b.txt", "old b"}};
    const std::map<std::string, std::string> newer = {{"lib/tenvaro/Tenvaro", "new program"},
                                                      {"lib/tenvaro/a.txt", "new a"},
                                                      {"lib/tenvaro/neu/c.txt", "new c"},
                                                      {"share/b.txt", "new b"}};
    const std::string oldMedium = MakeVersion("3.0", older);
    const std::string newMedium = MakeVersion("3.1", newer);
    // swept: a setup ran to its end since the planted temporary (else a start alone followed the killed setup).
    const auto check = [&](const std::string& target, bool isNew, bool swept) {
        for (const auto& [name, bytes] : isNew ? newer : older)
            EXPECT_EQ(testsupport::ReadFile(fs::path(target) / name), bytes) << name;
        if (!isNew) {
            EXPECT_FALSE(fs::exists(fs::path(target) / "lib/tenvaro/neu/c.txt"));
        }
        EXPECT_EQ(RecordOf(target, CString()), isNew ? u"3.1" : u"3.0");
        EXPECT_EQ(RecordOf(target, u"\\Features\\Programm"), isNew ? u"3.1" : u"3.0");
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            const std::string name = e.path().filename().string();
            if (!swept && name == ".Tenvaro.~Ab3dE9")
                continue;
            EXPECT_TRUE(name.rfind(".ambrel-", 0) != 0 && name.rfind("install-", 0) != 0 &&
                        name.find(".~") == std::string::npos)
                << e.path();
        }
    };
#ifdef TENVARO_PIVREL
    const std::string home = testsupport::MakeTempDir("home");
#endif
    struct Step
    {
        std::string step;  // where the setup is killed
        bool nextIsSetup;  // the next setup, else the next start of the installation's update manager
    };
    std::vector<Step> steps = {{"write:1:kill", false}, {"write:3:kill", true}};
    for (int k = 1; k < 40; ++k)
        steps.push_back({"rename:" + std::to_string(k) + ":kill", k % 2 == 0});
    int killed = 0;
    bool finished = false;
    for (const Step& s : steps) {
        if (finished && s.step.rfind("rename", 0) == 0)
            break;
        SCOPED_TRACE(s.step);
        const std::string target = testsupport::MakeTempDir("t");
        const std::string params = "/z\"silent;TargetDir:" + target + "\"";
        std::string err;
        ASSERT_EQ(RunInstaller(oldMedium, params, &err), 0) << err;
        // What a setup of an earlier version, killed while it wrote the program, left beside it.
        WriteFile(target + "/lib/tenvaro/.Tenvaro.~Ab3dE9", "half a program");
        const int status = RunInstaller(newMedium, params, &err, s.step);
        if (status == 0) {
            finished = true;
            check(target, true, true);
            continue;
        }
        ASSERT_EQ(status, -1) << "killed: " << err;
        ++killed;
        bool isNew = true;
        bool swept = true;
        if (s.nextIsSetup) {
            ASSERT_EQ(RunInstaller(newMedium, params, &err), 0) << err;
        } else {
#ifdef TENVARO_PIVREL
            std::string out;
            EXPECT_EQ(testsupport::RunCommand("TENVARO_HOME='" + home + "' TENVARO_INSTALL_DIR='" + target +
                                                  "/lib/tenvaro/' timeout 120 '" TENVARO_PIVREL "' /Silent 2>&1",
                                              out),
                      2)
                << out;
            isNew = false;
            swept = s.step.rfind("rename", 0) == 0; // the killed setup had come to its renames
#else
            ASSERT_EQ(RunInstaller(newMedium, params, &err), 0) << err;
#endif
        }
        check(target, isNew, swept);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(killed, 8) << "every file and value of the installation is renamed into place";
}
