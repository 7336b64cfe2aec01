// Persistent values: the registry key rule, profile files, settings points and the print-layouts folder.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "TestHome.h"
#include "lv/app/PersistentControl.h"
#include "lv/data/LvShell.h"
#include "win32/Registry.h"

namespace {

class CTextControl : public CPersistentControl
{
public:
    CString value;
    int Save() override { return WriteText(value); }
    int Load() override { return ReadText(value); }
};

} // namespace

class SettingsTest : public AppTest
{
};

TEST_F(SettingsTest, KeysGetOneBackslashAndValuesComeBackBoundOrAsTheDefault)
{
    // From a registry without the values an earlier run of this case in the process stored.
    CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Test");
    struct Case
    {
        const char16_t* key;
        const char16_t* stored;
    } cases[] = {{u"Software\\Test\\A", u"Software\\Test\\A\\"},
                 {u"Software\\Test\\B\\", u"Software\\Test\\B\\"},
                 {u"Software\\Test\\C/", u"Software\\Test\\C/"},
                 {u"", u""}};
    for (const Case& c : cases) {
        CTextControl control;
        control.InitRegistry(c.key, u"Wert", 0, 0);
        EXPECT_EQ(control.GetRegistryKey(), c.stored) << CString(c.key).ToUtf8();
    }
    CTextControl control;
    CString bound;
    int number = 0;
    control.BindString(&bound);
    control.BindInt(&number);
    control.InitRegistry(u"Software\\Test\\A", u"Zahl", 1, 0);
    EXPECT_EQ(bound, u"") << "nothing stored, no default: nothing read";
    control.SetDefault(u"17");
    EXPECT_EQ(control.Load(), 1);
    EXPECT_EQ(number, 17);
    control.value = u"42";
    EXPECT_EQ(control.Save(), 1);
    CTextControl again;
    again.BindInt(&number);
    again.InitRegistry(u"Software\\Test\\A", u"Zahl", 1, 0);
    EXPECT_EQ(number, 42);

    // The same through a profile file.
    CString ini = CString::FromUtf8(testsupport::MakeTempDir("ini")) + u"/optionen.ini";
    CTextControl file;
    file.InitProfile(ini, u"Optionen", u"Name", 0, 0);
    file.value = u"Müller";
    EXPECT_EQ(file.Save(), 1);
    CTextControl read;
    read.InitProfile(ini, u"Optionen", u"Name", 1, 0);
    EXPECT_EQ(read.value, u"Müller");
}

TEST_F(SettingsTest, PointsAndThePrintLayoutsFolder)
{
    std::filesystem::create_directories((m_strProgram + u"PrintLayouts/DE").ToUtf8());
    ASSERT_TRUE(Start());
    POINT p{5, 5};
    WriteSettingsPoint(u"Punkt", POINT{0, -12});
    ReadSettingsPoint(u"Punkt", p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, -12);
    POINT untouched{3, 4};
    ReadSettingsPoint(u"FehltGanz", untouched);
    EXPECT_EQ(untouched.x, 3) << "a missing value leaves the point";

    EXPECT_EQ(m_pApp->GetDefaultPrintLayoutsPath(FALSE), m_strProgram + u"PrintLayouts/");
    EXPECT_EQ(m_pApp->GetPrintLayoutsPath(FALSE), m_strProgram + u"PrintLayouts/");
    EXPECT_EQ(m_pApp->GetDefaultPrintLayoutsPath(TRUE), m_strProgram + u"PrintLayouts/DE/");
    EXPECT_TRUE(m_pApp->IsDefaultPrintLayoutsPath(m_strProgram + u"PrintLayouts/DE/"));
    EXPECT_TRUE(m_pApp->IsDefaultPrintLayoutsPath(m_strProgram + u"PrintLayouts/EN")) << "another language folder";
    EXPECT_FALSE(m_pApp->IsDefaultPrintLayoutsPath(m_strDir + u"/anderswo/"));
    EXPECT_EQ(m_pApp->GetHeadLogoFile(TRUE, m_strProgram + u"PrintLayouts/Logo.bmp"), u"Logo.bmp");
    // The prints' head logo (the print field HEADLOGO, in the program as in lvtool) is the application's: the
    // default logo only where it is there, a chosen file always (one that cannot be read is named by the print).
    const CString defaultLogo = m_strProgram + u"PrintLayouts/HeadLogo.bmp";
    EXPECT_EQ(m_pApp->GetHeadLogoFile(FALSE), defaultLogo);
    EXPECT_EQ(LvShell().GetHeadLogoFile(), CString()) << "no logo is shipped";
    std::filesystem::create_directories((m_strProgram + u"PrintLayouts").ToUtf8());
    std::ofstream(defaultLogo.ToUtf8()) << "BM";
    EXPECT_EQ(LvShell().GetHeadLogoFile(), defaultLogo);
    WriteSettingsString(u"HeadLogoFile", m_strDir + u"/fehlt.png");
    EXPECT_EQ(LvShell().GetHeadLogoFile(), m_strDir + u"/fehlt.png");
    EXPECT_EQ(m_pApp->GetHeadLogoFile(FALSE), m_strDir + u"/fehlt.png");
    WriteSettingsString(u"HeadLogoFile", CString());
    Stop();

    // The older setting moves over once, unless it names the user standards' masks.
    struct Case
    {
        const char16_t* older;
        bool moves;
    } cases[] = {{u"D:\\Masken\\", true}, {u"C:\\Daten\\user-standards\\Masken\\", false}};
    for (const Case& c : cases) {
        WriteSettingsString(u"PrintLayoutsPath", u"");
        LvPlainShell().SetEdition(u"ZanvikKestrane14");
        CLvShellServices* previous = SetLvShell(nullptr);
        WriteSettingsString(u"MaskePath", c.older);
        SetLvShell(previous);
        ASSERT_TRUE(Start());
        CString now;
        ReadSettingsString(u"PrintLayoutsPath", now);
        EXPECT_EQ(now == c.older, c.moves) << CString(c.older).ToUtf8();
        Stop();
    }
}
