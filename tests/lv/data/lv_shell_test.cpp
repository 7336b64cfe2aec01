// The program services the data layer stands on until the shell provides its own: edition tests and the
// settings section.
#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "lv/data/LvShell.h"
#include "win32/Registry.h"

namespace {

// An empty fixture over LvTest, so the tests below run in whatever environment LvTest prepares.
class LvShellTest : public LvTest
{
};

TEST_F(LvShellTest, EditionTests)
{
    // One row per edition, holding the expected results of the three edition checks and the
    // registry key that LvShell() reports for it.
    struct Case
    {
        const char16_t* edition;
        int zanvik;   // IsVersion("ZanvikLV")
        int kestrane; // IsEditionPrefix("ZanvikKestrane")
        int brand;    // IsBrandEdition()
        const char16_t* key;
    };
    const Case cases[] = {
        {u"ZanvikKestrane14", 1, 1, 0, u"Software\\Zanvik GmbH\\Zanvik LV 3"},
        {u"ZanvikVantorel14", 1, 0, 0, u"Software\\Zanvik GmbH\\Zanvik LV 3"},
        {u"TormakViaLV", 0, 0, 1, u"Software\\Tormak\\Tormak LV"},
        {u"QuarnelVorev", 0, 0, 1, u"Software\\Tormak\\Quarnel Vorev"},
        {u"Morvel", 0, 0, 0, u"Software\\Brenvik\\Brenvik LV-Angebotsprogramm"},
    };
    // Each row switches the edition first. The edition name goes into each failure message so a
    // failing row can be told apart.
    for (const Case& c : cases) {
        SetEdition(c.edition);
        EXPECT_EQ(c.zanvik, IsVersion(u"ZanvikLV")) << CString(c.edition).ToUtf8();
        EXPECT_EQ(c.kestrane, IsEditionPrefix(u"ZanvikKestrane")) << CString(c.edition).ToUtf8();
        EXPECT_EQ(c.brand, IsBrandEdition()) << CString(c.edition).ToUtf8();
        EXPECT_EQ(CString(c.key), LvShell().GetRegistryKey());
    }
    // An edition name with no entry is refused by SetEdition.
    EXPECT_FALSE(LvPlainShell().SetEdition(u"Unbekannt"));
    EXPECT_EQ(0, IsVersion(nullptr));
    EXPECT_EQ(0, IsVersion(u"morvel")) << "version keys compare exactly";

    // The prefix matches the whole name or a name that goes on with a digit.
    CLvEditionInfo info;
    ASSERT_TRUE(LvLookupEdition(u"ZanvikLV", info));
    info.EditionName = u"ZanvikKestraneX";
    // A shell whose GetEdition hands back the info it holds. The test can then give it an edition
    // name that no lookup yields, and change m_e while the shell is installed.
    class Fixed : public CLvPlainShell
    {
    public:
        explicit Fixed(const CLvEditionInfo& e) : m_e(e) {}
        CLvEditionInfo GetEdition() const override { return m_e; }
        CLvEditionInfo m_e;
    } shell(info);
    // The previous shell is kept and put back at the end. Otherwise later code would still reach
    // this local shell after it is gone.
    CLvShellServices* previous = SetLvShell(&shell);
    // "ZanvikKestraneX" goes on with a letter after the prefix, so it does not match.
    EXPECT_EQ(0, IsEditionPrefix(u"ZanvikKestrane"));
    shell.m_e.EditionName = u"ZanvikKestrane";
    EXPECT_EQ(1, IsEditionPrefix(u"ZanvikKestrane"));
    // A prefix longer than the edition name never matches.
    EXPECT_EQ(0, IsEditionPrefix(u"ZanvikKestrane14x"));
    SetLvShell(previous);
}

TEST_F(LvShellTest, SettingsWithAndWithoutDefaults)
{
    // The -5 shows that a failed read leaves the target untouched.
    int i = -5;
    EXPECT_EQ(0, ReadSettingsInt(u"Zahl", i));
    EXPECT_EQ(-5, i) << "nothing read, nothing changed";
    EXPECT_FALSE(HasSetting(u"Zahl"));
    // With a default, a missing setting reads as the default and is stored, as the HasSetting
    // check below shows.
    EXPECT_EQ(1, ReadSettingsInt(u"Zahl", i, u"12"));
    EXPECT_EQ(12, i);
    EXPECT_TRUE(HasSetting(u"Zahl")) << "a default is written first";
    WriteSettingsInt(u"Zahl", -3);
    // Once a value is written, it wins over the default.
    EXPECT_EQ(1, ReadSettingsInt(u"Zahl", i, u"12"));
    EXPECT_EQ(-3, i);

    double d = 0;
    // The last argument is the number of decimals: 0.19 with 3 is stored as "0.190".
    WriteSettingsDouble(u"Satz", 0.19, 3);
    CString text;
    EXPECT_EQ(1, ReadSettingsString(u"Satz", text));
    EXPECT_EQ(u"0.190", text);
    EXPECT_EQ(1, ReadSettingsDouble(u"Satz", d));
    EXPECT_DOUBLE_EQ(0.19, d);
    WriteSettingsString(u"Satz", u"x");
    // Text that is no number makes the double read fail.
    EXPECT_EQ(0, ReadSettingsDouble(u"Satz", d));

    // Both a missing setting and a stored empty text read as 0. Only HasSetting tells them apart.
    EXPECT_EQ(0, ReadSettingsString(u"Leer", text));
    WriteSettingsString(u"Leer", u"");
    EXPECT_EQ(0, ReadSettingsString(u"Leer", text));
    EXPECT_TRUE(HasSetting(u"Leer"));
    ReadSettingsStringDefault(u"Leer", text, u"Vorgabe");
    EXPECT_EQ(u"", text) << "a stored empty text is a value";
    ReadSettingsStringDefault(u"Neu", text, u"Vorgabe");
    EXPECT_EQ(u"Vorgabe", text);
    // ReadSettingsStringDefault stored the default, so a plain read now finds it.
    EXPECT_EQ(1, ReadSettingsString(u"Neu", text));

    // The settings live in the edition's key.
    CString stored;
    // Settings sit under HKEY_CURRENT_USER, in the Settings subkey of the edition's key.
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\Settings", u"Neu", stored));
    EXPECT_EQ(u"Vorgabe", stored);
}

TEST(LvTextHelpersTest, NumbersAsTheSettingsAndSqlWriteThem)
{
    EXPECT_EQ(u"-42", IntToString(-42));
    // DoubleToString drops trailing zeros and a bare point, and keeps up to six decimals as far as
    // these values show.
    EXPECT_EQ(u"1.5", DoubleToString(1.5));
    EXPECT_EQ(u"2", DoubleToString(2.0));
    EXPECT_EQ(u"0", DoubleToString(0.0));
    EXPECT_EQ(u"0.000001", DoubleToString(0.000001));
    EXPECT_EQ(u'A', FirstChar(u"Alpha"));
    EXPECT_EQ(char16_t(0), FirstChar(u""));
}

} // namespace
