#include "updater/PivrelStart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <filesystem>

#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

const char16_t* const kOldKey = u"Software\\Zanvik GmbH\\Pivrel";
const char16_t* const kOldConnectivity = u"Software\\Zanvik GmbH\\Merolith\\Config\\Connectivity";

CString machineSetting(const CString& name, const CString& fallback)
{
    CString value;
    if (!CRegistry::ReadString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, name, value))
        return fallback;
    value.Trim();
    return value.IsEmpty() ? fallback : value;
}

CString withSlash(CString folder)
{
    if (folder.Right(1) != u"/" && folder.Right(1) != u"\\")
        folder += u"/";
    return folder;
}

// A flag value as a number, whether it was stored as a number or as text; missing gives fallback.
DWORD readFlag(HKEY root, const CString& key, const CString& name, DWORD fallback)
{
    DWORD value = 0;
    if (CRegistry::ReadDword(root, key, name, value))
        return value;
    CString text;
    if (!CRegistry::ReadString(root, key, name, text))
        return fallback;
    text.Trim();
    DWORD number = 0;
    for (int i = 0; i < text.GetLength() && i < 9 && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = number * 10 + static_cast<DWORD>(text[i] - u'0');
    return text.IsEmpty() ? fallback : number;
}

// "/Name", "-Name", "--Name", each perhaps with "=value"; an absolute path such as "/home/x.pivrel" is none.
bool looksLikeSwitch(const CString& arg)
{
    int i = 0;
    if (arg.Left(2) == u"--")
        i = 2;
    else if (arg.Left(1) == u"/" || arg.Left(1) == u"-")
        i = 1;
    else
        return false;
    const int start = i;
    while (i < arg.GetLength() && ((arg[i] >= u'A' && arg[i] <= u'Z') || (arg[i] >= u'a' && arg[i] <= u'z')))
        ++i;
    return i > start && (i == arg.GetLength() || arg[i] == u'=');
}

} // namespace

CString repairArgument(CString text)
{
    text.Replace(u"%20", u" ");
    text.Replace(u"%22", u"\"");
    return text;
}

PivrelCommandLine parsePivrelCommandLine(const std::vector<CString>& rawArgs)
{
    PivrelCommandLine cmd;
    for (const CString& a : rawArgs)
        cmd.args.push_back(repairArgument(a));
    // The file comes before the first switch; a name with blanks may come in parts.
    for (const CString& a : cmd.args) {
        if (looksLikeSwitch(a))
            break;
        if (!cmd.file.IsEmpty())
            cmd.file += u" ";
        cmd.file += a;
    }
    cmd.file.TrimLeft();
    cmd.file.Trim(u'"');
    cmd.silent = CheckSwitchInCmdLine(cmd.args, u"Silent");
    cmd.adminMode = CheckSwitchInCmdLine(cmd.args, u"AdminMode");
    cmd.internalServer = CheckSwitchInCmdLine(cmd.args, u"InternalServer");
    cmd.verifyUpdates = CheckSwitchInCmdLine(cmd.args, u"VerifyUpdates");
    GetArgumentFromCmdLine(cmd.args, u"Manufacturer", cmd.manufacturer);
    GetArgumentFromCmdLine(cmd.args, u"ProductName", cmd.productName);
    GetArgumentFromCmdLine(cmd.args, u"SearchName", cmd.searchName);
    return cmd;
}

CString updateBaseAddress(bool internalServer)
{
    const CString base = internalServer
                             ? machineSetting(u"InternalUpdateServer", u"https://update-intern.zanvik.de/onlineupdate/")
                             : machineSetting(u"UpdateServer", u"https://update.zanvik.de/onlineupdate/");
    return base.Right(1) == u"/" ? base : base + u"/";
}

CString pivrelCaFile()
{
    return machineSetting(u"CaFile", CString());
}

CString pivrelOwnVersion()
{
    CString version;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", version);
    version.Trim();
    return version.IsEmpty() ? CString(u"13.06") : version;
}

CString pivrelDownloadFolder()
{
    CString folder;
    CRegistry::ReadString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", folder);
    folder.Trim();
    if (folder.IsEmpty())
        folder = GetUserDataFolder(u"Pivrel");
    return withSlash(MapWindowsPath(folder));
}

bool pivrelOnlineMode()
{
    return readFlag(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", 1) != 0;
}

bool canWriteMachineSettings()
{
    if (!CRegistry::WriteString(HKEY_LOCAL_MACHINE, InstallationsKey, u"PivrelAdminCheck", CString()))
        return false;
    CRegistry::DeleteValue(HKEY_LOCAL_MACHINE, InstallationsKey, u"PivrelAdminCheck");
    return true;
}

CString restrictedRightsText()
{
    return u"Der momentan angemeldete Benutzer hat nicht die volle Berechtigung für die Registry.\r\nEs können keine "
           u"Updates heruntergeladen oder installiert werden!";
}

CString restrictedRightsTitle()
{
    return u"Eingeschränkte Rechte";
}

void migrateOldSettings()
{
    DWORD online = 0;
    CString onlineText;
    const bool asNumber = CRegistry::ReadDword(HKEY_CURRENT_USER, kOldKey, u"OnlineMode", online);
    if (!asNumber && !CRegistry::ReadString(HKEY_CURRENT_USER, kOldKey, u"OnlineMode", onlineText))
        return;
    CRegistry::WriteDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode",
                          asNumber ? online : readFlag(HKEY_CURRENT_USER, kOldKey, u"OnlineMode", 1));
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy",
                          readFlag(HKEY_CURRENT_USER, kOldConnectivity, u"UseProxy", 0));
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings",
                          readFlag(HKEY_CURRENT_USER, kOldConnectivity, u"USEIESETTINGS", 0));
    const std::pair<const char16_t*, const char16_t*> texts[] = {{u"PORXYADRESSE", u"ProxyAdresse"},
                                                                 {u"PORXYPORT", u"ProxyPort"},
                                                                 {u"PORXYUSER", u"ProxyUser"},
                                                                 {u"PORXYPASSWORD", u"ProxyPassword"}};
    for (const auto& [from, to] : texts) {
        CString value;
        DWORD number = 0;
        if (!CRegistry::ReadString(HKEY_CURRENT_USER, kOldConnectivity, from, value) &&
            CRegistry::ReadDword(HKEY_CURRENT_USER, kOldConnectivity, from, number))
            value = CString::FromUtf8(std::to_string(number));
        CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, to, value);
    }
    CString downloads;
    CRegistry::ReadString(HKEY_CURRENT_USER, kOldKey, u"DownloadPath", downloads);
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", downloads);
    CRegistry::DeleteTree(HKEY_CURRENT_USER, kOldKey);
}

void cleanUpLeftovers(const CString& programFolder)
{
    const fs::path folder(MapWindowsPath(programFolder).ToUtf8());
    std::error_code ec;
    for (const char* name : {"Pivrel.exe_", "Pivrel_", "Tools/Hollix.dll_", "Tools/Tarnel.dll_"})
        fs::remove(folder / name, ec);
    // The staging folders of a self-update that did not come to its end (a finished one removes its own).
    std::vector<fs::path> staged;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st{};
        const std::string name = it->path().filename().string();
        if (name.rfind(".pivrel-", 0) != 0 || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // one that another update manager still works in is locked
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            staged.push_back(it->path());
        if (fd >= 0)
            ::close(fd);
    }
    for (const fs::path& p : staged)
        fs::remove_all(p, ec);
    const fs::path workaround = folder / "Tools/Tarnel.workaround";
    const fs::path dll = folder / "Tools/Tarnel.dll";
    struct stat st{};
    if (::lstat(workaround.c_str(), &st) == 0 && ::lstat(dll.c_str(), &st) != 0 && errno == ENOENT)
        ::rename(workaround.c_str(), dll.c_str());
}

CString applyUserLanguage(const CString& wordbookFolder)
{
    CRegUtil::setRegistryKey(u"Zanvik GmbH", u"Online-Update");
    CString language;
    if (!CRegUtil::getLanguage(language, true) || language.IsEmpty())
        language = u"DE";
    CTranslationManager* tm = CTranslationManager::GetInstance();
    if (wordbookFolder.IsEmpty())
        tm->ScanWordbookFiles();
    else
        tm->ScanWordbookFolder(wordbookFolder);
    tm->SetLanguage(tm->FindBestLanguage(language));
    return tm->Lookup(u"Pivrel");
}
