// The program services of the LV data layer: edition tests, the settings section and the plain stand-ins
// used until the program installs its own.
#include "lv/data/LvShell.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

#include "hollix/Localizer.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

struct EditionRow
{
    const char16_t* key;
    const char16_t* company;
    const char16_t* product;
};

const EditionRow kEditions[] = {
    {u"ZanvikLV", u"Zanvik GmbH", u"Zanvik LV 3"},
    {u"QuarnelVorev", u"Tormak", u"Quarnel Vorev"},
    {u"TormakViaLV", u"Tormak", u"Tormak LV"},
    {u"KesmarLV", u"Sandrell", u"Sandrell Leistungsverzeichnis"},
    {u"Morvel", u"Brenvik", u"Brenvik LV-Angebotsprogramm"},
};

// Edition names that run under the version key "ZanvikLV".
const char16_t* const kZanvikEditions[] = {u"ZanvikKestrane14", u"ZanvikVantorel14", u"ZanvikRovendal14"};

std::atomic<CLvShellServices*> g_pShell{nullptr};

} // namespace

// A known edition name is first mapped to its version key; EditionName still keeps the name given.
// For "ZanvikKestrane14" the row of "ZanvikLV" is found, and info gets EditionName
// "ZanvikKestrane14" with VersionKey "ZanvikLV". On failure info is left untouched.
bool LvLookupEdition(const CString& name, CLvEditionInfo& info)
{
    CString key = name;
    for (const char16_t* edition : kZanvikEditions)
        if (name == edition)
            key = u"ZanvikLV";
    for (const EditionRow& row : kEditions) {
        if (key == row.key) {
            info.EditionName = name;
            info.VersionKey = row.key;
            info.Company = row.company;
            info.Product = row.product;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------

CLvShellServices::~CLvShellServices() = default;

CString CLvShellServices::GetRegistryKey() const
{
    const CLvEditionInfo edition = GetEdition();
    CString key;
    // Company "A" with product "B" gives "Software\A\B". The settings section is appended to this
    // by SettingsKey.
    key.Format(u"Software\\%s\\%s", edition.Company, edition.Product);
    return key;
}

CString CLvShellServices::GetDefaultProjectFolder() const
{
    // The public documents folder of the system drive, as the path layer maps it for this user.
    const CLvEditionInfo edition = GetEdition();
    CString folder;
    // One company's folder has a fixed name. Every other company gets "<company> Projekte" under
    // the public folder. The Windows path is then mapped by the path layer.
    if (edition.Company == u"Zanvik GmbH")
        folder = u"C:\\Users\\Public\\Zanvik Projects\\";
    else
        folder.Format(u"C:\\Users\\Public\\%s Projekte\\", edition.Company);
    return MapWindowsPath(folder);
}

bool CLvShellServices::MakesDefaultProjectFolder() const
{
    return true;
}

CString CLvShellServices::GetUserName() const
{
    // The USER variable is tried first, then the password entry of the process's user id. An empty
    // name comes back when neither gives one.
    if (const char* user = std::getenv("USER"); user && *user)
        return CString::FromUtf8(user);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return CString::FromUtf8(pw->pw_name);
    return CString();
}

void CLvShellServices::SetAutosaveTimer(int, int) {}
void CLvShellServices::LockEditing(int) {}
void CLvShellServices::CollapseContextTreeRoot() {}
void CLvShellServices::ReloadTrees() {}
void CLvShellServices::RefreshTrees() {}
void CLvShellServices::ReloadActiveForm(CObject*) {}
CString CLvShellServices::GetPrintLayoutsFolder() const
{
    // The base version keeps the masks beside the program folder of whatever services are
    // installed.
    return PathJoin(GetProgramFolder(), u"PrintLayouts") + u"/";
}
int CLvShellServices::ShowsCalculationView() const
{
    return 0;
}
CString CLvShellServices::GetHeadLogoFile() const
{
    // With no logo chosen and no default file on disk the result is "". A chosen file is returned
    // even when it does not exist.
    CString chosen;
    ReadSettingsString(u"HeadLogoFile", chosen);
    const CString file = LvHeadLogoFile(chosen);
    // A file the user chose prints, or is named as one that cannot be read. No logo is shipped: the default one
    // prints only where the user put it.
    return !chosen.IsEmpty() || PathExists(file) ? file : CString();
}
void CLvShellServices::StructureNodeMoved(const CString&, const CString&) {}
void CLvShellServices::WriteOutput(const CString&) {}
void CLvShellServices::ProgressStart(const CString&, int, int, int) {}
void CLvShellServices::ProgressStep() {}
void CLvShellServices::ProgressEnd() {}

// ---------------------------------------------------------------------------------------------------------------

CLvPlainShell::CLvPlainShell()
{
    // This always succeeds, because the name is one of the known edition names; the plain shell
    // thus starts under "ZanvikLV".
    LvLookupEdition(u"ZanvikKestrane14", m_edition);
}

CLvEditionInfo CLvPlainShell::GetEdition() const
{
    return m_edition;
}

CString CLvPlainShell::GetPrintLayoutsFolder() const
{
    // The installation base is used, not the program folder, so a tool that sets its own folder
    // still prints with the installed masks.
    return PathJoin(GetInstallBase(), u"PrintLayouts") + u"/";
}

CString CLvPlainShell::GetProgramFolder() const
{
    // An empty folder, the state before SetProgramFolder, falls back to the installation base.
    return m_strProgramFolder.IsEmpty() ? GetInstallBase() : m_strProgramFolder;
}

bool CLvPlainShell::SetEdition(const CString& name)
{
    CLvEditionInfo info;
    // An unknown name leaves the current edition as it was.
    if (!LvLookupEdition(name, info))
        return false;
    m_edition = info;
    return true;
}

void CLvPlainShell::SetProgramFolder(const CString& folder)
{
    m_strProgramFolder = folder;
    // "/opt/x" becomes "/opt/x/". An empty folder stays empty, so GetProgramFolder keeps falling
    // back to the installation base.
    if (!m_strProgramFolder.IsEmpty() && m_strProgramFolder.Right(1) != u"/")
        m_strProgramFolder += u"/";
}

CLvPlainShell& LvPlainShell()
{
    static CLvPlainShell shell;
    return shell;
}

CLvShellServices& LvShell()
{
    CLvShellServices* p = g_pShell.load();
    return p ? *p : LvPlainShell();
}

CLvShellServices* SetLvShell(CLvShellServices* services)
{
    // The services are not owned. The caller keeps the returned pointer to put the previous
    // services back later.
    return g_pShell.exchange(services);
}

// ---------------------------------------------------------------------------------------------------------------
// Edition tests

int IsVersion(LPCTSTR key)
{
    // This compares the version key, not the edition name, so IsVersion("ZanvikLV") is 1 under
    // "ZanvikKestrane14". A null key gives 0.
    return key && LvShell().GetEdition().VersionKey == key ? 1 : 0;
}

// The prefix must end the name or be followed by a digit. Prefix "Ab" matches "Ab" and "Ab14" but
// not "Abc".
int IsEditionPrefix(LPCTSTR prefix)
{
    if (!prefix)
        return 0;
    const CString name = LvShell().GetEdition().EditionName;
    const CString pre(prefix);
    if (name.GetLength() < pre.GetLength() || name.Left(pre.GetLength()) != pre)
        return 0;
    if (name.GetLength() == pre.GetLength())
        return 1;
    const char16_t next = name[pre.GetLength()];
    return next >= u'0' && next <= u'9' ? 1 : 0;
}

int IsBrandEdition()
{
    // Asked each time: cheap, and right even where a tool or test switches the plain edition.
    return IsVersion(u"TormakViaLV") || IsVersion(u"QuarnelVorev") ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

namespace {

CString SettingsKey()
{
    return LvShell().GetRegistryKey() + u"\\Settings";
}

bool ReadRaw(const CString& name, CString& out)
{
    // out is emptied first, so a failed read leaves it empty rather than holding the caller's old
    // text.
    out.Empty();
    return CRegistry::ReadString(HKEY_CURRENT_USER, SettingsKey(), name, out);
}

void WriteRaw(const CString& name, const CString& text)
{
    CRegistry::WriteString(HKEY_CURRENT_USER, SettingsKey(), name, text);
}

// Reads the value, writing the default first when it is missing; false when there is neither.
bool ReadWithDefault(const CString& name, CString& text, LPCTSTR defaultText)
{
    // A missing value is written with the default and read back. The default then sits in the
    // store for the next start.
    if (ReadRaw(name, text))
        return true;
    if (!defaultText)
        return false;
    WriteRaw(name, CString(defaultText));
    if (ReadRaw(name, text))
        return true;
    text = defaultText; // a store that cannot be written still gives the default
    return true;
}

} // namespace

int ReadSettingsInt(const CString& name, int& out, LPCTSTR defaultText)
{
    CString text;
    if (!ReadWithDefault(name, text, defaultText))
        return 0;
    // Text that does not start with a number still returns 1, with out set to 0.
    const std::string utf8 = text.Trim().ToUtf8();
    out = static_cast<int>(std::strtol(utf8.c_str(), nullptr, 10));
    return 1;
}

void WriteSettingsInt(const CString& name, int value)
{
    WriteRaw(name, IntToString(value));
}

int ReadSettingsDouble(const CString& name, double& out, LPCTSTR defaultText)
{
    CString text;
    if (!ReadWithDefault(name, text, defaultText))
        return 0;
    text.Trim();
    // A value typed with a decimal comma reads the same as one with a point.
    if (text.Find(u'.') < 0)
        text.Replace(u',', u'.');
    const std::string utf8 = text.ToUtf8();
    char* end = nullptr;
    const double v = std::strtod(utf8.c_str(), &end); // the process keeps LC_NUMERIC at "C"
    // strtod moved no character, so nothing numeric was found; out is set to 0 as the header
    // states.
    if (end == utf8.c_str()) {
        out = 0.0;
        return 0; // no number
    }
    out = v;
    return 1;
}

void WriteSettingsDouble(const CString& name, double value, int decimals)
{
    CString text;
    // The value 2.5 with 2 decimals is written as "2.50". The format always uses a point.
    text.Format(u"%.*f", decimals, value);
    WriteRaw(name, text);
}

int ReadSettingsString(const CString& name, CString& out)
{
    // A stored empty value also gives 0 here, whereas HasSetting reports it as present.
    ReadRaw(name, out);
    return out.IsEmpty() ? 0 : 1;
}

void WriteSettingsString(const CString& name, const CString& text)
{
    WriteRaw(name, text);
}

void ReadSettingsStringDefault(const CString& name, CString& out, const CString& defaultText)
{
    // This is like ReadWithDefault, but a default always exists. When the store cannot be written,
    // out still gets the default.
    if (!ReadRaw(name, out)) {
        WriteRaw(name, defaultText);
        if (!ReadRaw(name, out))
            out = defaultText;
    }
}

bool HasSetting(const CString& name)
{
    CString text;
    // This is true for a value stored as empty text too.
    return ReadRaw(name, text);
}

// ---------------------------------------------------------------------------------------------------------------

CString IntToString(int value)
{
    CString s;
    s.Format(u"%i", value);
    return s;
}

CString DoubleToString(double value)
{
    CString s;
    s.Format(u"%f", value);
    // "%f" gives six decimals, which are then trimmed. 2.5 becomes "2.500000" and then "2.5"; 3.0
    // becomes "3.000000", then "3.", then "3".
    if (s.Find(u'.') >= 0) {
        s.TrimRight(u'0');
        s.TrimRight(u'.');
    }
    return s;
}

char16_t FirstChar(const CString& text)
{
    // An empty text gives 0, so callers can compare without first testing the length.
    return text.IsEmpty() ? char16_t(0) : text[0];
}

CString LvPrintLayoutsFolder()
{
    CString folder;
    // The setting wins over the shell's folder. Either way a trailing "/" is ensured, so file
    // names can be appended directly.
    ReadSettingsString(u"PrintLayoutsPath", folder);
    if (folder.IsEmpty())
        folder = LvShell().GetPrintLayoutsFolder();
    if (folder.Right(1) != u"/")
        folder += u"/";
    return folder;
}

CString LvDefaultHeadLogoFile()
{
    return CLocalizer::GetLocalizedFileEx(LvPrintLayoutsFolder() + u"HeadLogo.bmp", 0, 0, 0, 1,
                                          LvShell().GetEdition().EditionName);
}

CString LvHeadLogoFile(const CString& chosen)
{
    // Lookup order: the file given, then the setting "HeadLogoFile", then the default logo.
    CString file = chosen;
    if (file.IsEmpty())
        ReadSettingsString(u"HeadLogoFile", file);
    return file.IsEmpty() ? LvDefaultHeadLogoFile() : file;
}
