// The machine part of the registry lives with the installation: an installation folder with "machine/" keeps
// it there, a build folder without one keeps it in TENVARO_HOME, and the setup can point it elsewhere.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

TEST(MachineFolderTest, InstallationBuildFolderAndSetupChoice)
{
    const std::string install = testsupport::MakeTempDir("install");
    setenv("TENVARO_INSTALL_DIR", install.c_str(), 1);
    EXPECT_EQ(GetMachineFolder(), GetTenvaroHomePath() + u"/machine") << "no machine folder: the user's";
    fs::create_directories(install + "/machine");
    EXPECT_EQ(GetMachineFolder(), CString::FromUtf8(install + "/machine"));
    ASSERT_TRUE(CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Installations\\X", u"Version", u"1"));
    EXPECT_TRUE(fs::exists(install + "/machine/registry/machine.reg"));

    const std::string other = testsupport::MakeTempDir("other");
    SetMachineFolder(CString::FromUtf8(other + "/machine/"));
    EXPECT_EQ(GetMachineFolder(), CString::FromUtf8(other + "/machine"));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Installations\\X"));
    SetMachineFolder(CString());
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Installations\\X"));
    unsetenv("TENVARO_INSTALL_DIR");
}
