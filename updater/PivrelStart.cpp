/*
 * Reads the update manager's settings, parses its command line and tidies up after earlier runs.
 * Machine-wide values (server address, CA file, transfer limits, own version) come from the
 * settings key under HKEY_LOCAL_MACHINE, and each missing or blank value falls back to a default.
 * Per-user values (download folder, online mode, proxy) come from HKEY_CURRENT_USER. The proxy
 * password lives only in the secret store: moveClearProxyPassword runs before every read and
 * before migration, so a password found in the clear is moved into the store before anything uses
 * it. migrateOldSettings copies an old key's values into the new keys and then deletes that old
 * key.
 */
#include "updater/PivrelStart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "secret/SecretStore.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

const char16_t* const kOldKey = u"Software\\Zanvik GmbH\\Pivrel";
const char16_t* const kOldConnectivity = u"Software\\Zanvik GmbH\\Merolith\\Config\\Connectivity";
// The proxy password's name in the secret store and its old name in the clear.
const char16_t* const kProxySecret = u"Connectivity/ProxyPassword";
const char16_t* const kClearProxyPassword = u"ProxyPassword";

// A value that is missing, empty or only blanks gives fallback, so "  " counts as unset. Any other
// value comes back trimmed.
CString machineSetting(const CString& name, const CString& fallback)
{
    CString value;
    if (!CRegistry::ReadString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, name, value))
        return fallback;
    value.Trim();
    return value.IsEmpty() ? fallback : value;
}

// Appends "/" unless the text already ends in either slash; an empty folder becomes "/".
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
    // Only the leading digits count, and at most 9 of them, so the number cannot overflow a DWORD
    // (999999999 fits). "12ab" gives 12 and "abc" gives 0. Only a text that is blank after
    // trimming gives fallback.
    for (int i = 0; i < text.GetLength() && i < 9 && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = number * 10 + static_cast<DWORD>(text[i] - u'0');
    return text.IsEmpty() ? fallback : number;
}

// "/Name", "-Name", "--Name", each perhaps with "=value"; an absolute path such as "/home/x.pivrel" is none.
bool looksLikeSwitch(const CString& arg)
{
    // Traces: "--Silent" skips two signs, then reads letters to the end, so true. "/home/x.pivrel"
    // reads "home" and stops at "/", which is not "=", so false. A bare "-" has no letters, so
    // false.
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
    // Only these two escapes are turned back into a blank and a quote; any other "%xx" stays as it
    // is.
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
        // Example: "C:\My", "File.pivrel", "/Silent" join to "C:\My File.pivrel", and joining
        // stops at the switch. With no such parts, file stays empty.
        if (looksLikeSwitch(a))
            break;
        if (!cmd.file.IsEmpty())
            cmd.file += u" ";
        cmd.file += a;
    }
    cmd.file.TrimLeft();
    // Strips quotes from both ends, so a name given as one quoted argument loses its quotes.
    cmd.file.Trim(u'"');
    // Switches are looked up in the repaired arguments, so a "%20" inside a switch value is
    // already a blank.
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
    // Only "/" is checked here, so a configured base ending in "\" still gets a "/" added.
    return base.Right(1) == u"/" ? base : base + u"/";
}

CString pivrelCaFile()
{
    return machineSetting(u"CaFile", CString());
}

TransferLimits pivrelTransferLimits()
{
    // A value out of its range (0, or days) is taken as the default: no setting makes a transfer unbounded.
    const auto number = [](const char16_t* name, long fallback, long low, long high) {
        // A text value that is not a number reads as 0 and so falls back below.
        const DWORD value = readFlag(HKEY_LOCAL_MACHINE, PivrelSettingsKey, name, static_cast<DWORD>(fallback));
        // Example: ConnectTimeout 0 or 700 is outside 1..600 and yields the default; 30 is kept.
        return value >= static_cast<DWORD>(low) && value <= static_cast<DWORD>(high) ? static_cast<long>(value)
                                                                                     : fallback;
    };
    const TransferLimits defaults;
    TransferLimits limits;
    limits.connectSeconds = number(u"ConnectTimeout", defaults.connectSeconds, 1, 600);
    limits.minRate = number(u"MinimumRate", defaults.minRate, 1, 100000000);
    limits.rateSeconds = number(u"MinimumRateSeconds", defaults.rateSeconds, 1, 3600);
    limits.fileSeconds = number(u"FileTimeout", defaults.fileSeconds, 1, 3600);
    return limits;
}

CString pivrelOwnVersion()
{
    CString version;
    // A missing or blank record gives "13.06", the same default that InstallOptions carries.
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", version);
    version.Trim();
    return version.IsEmpty() ? CString(u"13.06") : version;
}

CString pivrelDownloadFolder()
{
    CString folder;
    CRegistry::ReadString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", folder);
    folder.Trim();
    // A missing or blank DownloadPath means the user's data folder "Pivrel". A Windows-style path
    // is mapped, then given a trailing slash.
    if (folder.IsEmpty())
        folder = GetUserDataFolder(u"Pivrel");
    return withSlash(MapWindowsPath(folder));
}

bool pivrelOnlineMode()
{
    // A missing flag counts as 1, so the program is online unless the setting says 0.
    return readFlag(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", 1) != 0;
}

bool canWriteMachineSettings()
{
    // Asked without a write: a run that installs nothing leaves the installation's record as it was (for a system
    // installation, only the installing run of its owner changes it).
    return CRegistry::CanWrite(HKEY_LOCAL_MACHINE);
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
    // Runs first, so a clear password already in the new key reaches the store before the old
    // key's values are written.
    moveClearProxyPassword();
    DWORD online = 0;
    CString onlineText;
    const bool asNumber = CRegistry::ReadDword(HKEY_CURRENT_USER, kOldKey, u"OnlineMode", online);
    // Nothing is migrated unless the old key has OnlineMode, as a number or as text. After the
    // delete at the end, a second call returns here.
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
                                                                 {u"PORXYPASSWORD", nullptr}};
    for (const auto& [from, to] : texts) {
        CString value;
        DWORD number = 0;
        // A value held as a number becomes decimal text. A value missing in both forms writes an
        // empty text into the new key.
        if (!CRegistry::ReadString(HKEY_CURRENT_USER, kOldConnectivity, from, value) &&
            CRegistry::ReadDword(HKEY_CURRENT_USER, kOldConnectivity, from, number))
            value = CString::FromUtf8(std::to_string(number));
        if (to) {
            CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, to, value);
        } else {
            // The password goes to the secret store, never into the settings (nothing kept where no store runs),
            // and leaves the old key: it must not stay there in the clear.
            writeProxyPassword(value);
            value.Empty();
            CRegistry::DeleteValue(HKEY_CURRENT_USER, kOldConnectivity, from);
        }
    }
    CString downloads;
    CRegistry::ReadString(HKEY_CURRENT_USER, kOldKey, u"DownloadPath", downloads);
    // A missing old DownloadPath writes an empty value, which pivrelDownloadFolder treats as the
    // default folder.
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", downloads);
    CRegistry::DeleteTree(HKEY_CURRENT_USER, kOldKey);
}

CString readProxyPassword()
{
    moveClearProxyPassword();
    CString password;
    if (!SecretStore::Read(kProxySecret, password))
        password.Empty();
    return password;
}

bool writeProxyPassword(const CString& password)
{
    // The clear value is deleted before the store is touched. An empty password removes the stored
    // one and counts as success; otherwise the result is the store's write result.
    CRegistry::DeleteValue(HKEY_CURRENT_USER, ConnectivityKey, kClearProxyPassword);
    if (password.IsEmpty()) {
        SecretStore::Remove(kProxySecret);
        return true;
    }
    return SecretStore::Write(kProxySecret, password);
}

void moveClearProxyPassword()
{
    CString clear;
    DWORD number = 0;
    if (!CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, kClearProxyPassword, clear)) {
        if (!CRegistry::ReadDword(HKEY_CURRENT_USER, ConnectivityKey, kClearProxyPassword, number))
            return;
        // A password stored as a number is carried over as its decimal text.
        clear = CString::FromUtf8(std::to_string(number));
    }
    // An empty value is a password nobody set: it leaves what the store holds as it is.
    if (clear.IsEmpty())
        CRegistry::DeleteValue(HKEY_CURRENT_USER, ConnectivityKey, kClearProxyPassword);
    else
        writeProxyPassword(clear);
    clear.Empty();
}

ProxySettings readProxySettings()
{
    ProxySettings proxy;
    // A missing UseIESettings counts as 1, so the system proxy is the default. The first non-empty
    // variable in this order wins; none means an empty address, and so no proxy.
    if (readFlag(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", 1) != 0) {
        // The system's proxy: its variable as it stands (a scheme, a port and credentials in it are kept).
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                proxy.address = CString::FromUtf8(value).Trim();
                break;
            }
        }
        return proxy;
    }
    // A manual proxy needs both UseProxy set and an address that is not blank; otherwise the proxy
    // stays empty.
    if (readFlag(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 0) == 0)
        return proxy;
    CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", proxy.address);
    proxy.address.Trim();
    if (proxy.address.IsEmpty())
        return proxy;
    proxy.port = static_cast<UINT>(readFlag(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", 0));
    // A port above 65535 becomes 0.
    if (proxy.port > 65535)
        proxy.port = 0;
    CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", proxy.user);
    proxy.user.Trim();
    // The secret store is read only when a user name is set.
    if (!proxy.user.IsEmpty())
        proxy.password = readProxyPassword();
    return proxy;
}

void cleanUpLeftovers(const CString& programFolder)
{
    const fs::path folder(MapWindowsPath(programFolder).ToUtf8());
    std::error_code ec;
    // Errors go into ec and are ignored: a file that is absent is simply skipped.
    for (const char* name : {"Pivrel.exe_", "Pivrel_", "Tools/Hollix.dll_", "Tools/Tarnel.dll_"})
        fs::remove(folder / name, ec);
    // The staging folders of a self-update that did not come to its end (a finished one removes its own).
    std::vector<fs::path> staged;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st{};
        const std::string name = it->path().filename().string();
        // Takes only entries whose names begin with ".pivrel-". lstat means a link is not
        // followed, so the entry must be a real folder, and it must be owned by this process's
        // effective user.
        if (name.rfind(".pivrel-", 0) != 0 || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // one that another update manager still works in is locked
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A non-blocking exclusive lock that succeeds means no other process holds one. A folder
        // that cannot be opened or locked is kept.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            staged.push_back(it->path());
        if (fd >= 0)
            ::close(fd);
    }
    // Removed after the loop ends, so the folder being iterated does not change under the
    // iterator.
    for (const fs::path& p : staged)
        fs::remove_all(p, ec);
    // The private folders in the system's temporary folder of runs that were killed.
    removeDeadPrivateFolders();
    const fs::path workaround = folder / "Tools/Tarnel.workaround";
    const fs::path dll = folder / "Tools/Tarnel.dll";
    struct stat st{};
    // The workaround file becomes Tarnel.dll only when no dll exists: errno comes from the dll's
    // lstat. An existing dll, or any other lstat error, leaves both files as they are.
    if (::lstat(workaround.c_str(), &st) == 0 && ::lstat(dll.c_str(), &st) != 0 && errno == ENOENT)
        ::rename(workaround.c_str(), dll.c_str());
}

CString applyUserLanguage(const CString& wordbookFolder)
{
    CRegUtil::setRegistryKey(u"Zanvik GmbH", u"Online-Update");
    CString language;
    // No stored language, or an empty one, falls back to "DE" before the closest available
    // language is chosen.
    if (!CRegUtil::getLanguage(language, true) || language.IsEmpty())
        language = u"DE";
    CTranslationManager* tm = CTranslationManager::GetInstance();
    // An empty folder scans the default wordbook files; otherwise only the given folder is
    // scanned.
    if (wordbookFolder.IsEmpty())
        tm->ScanWordbookFiles();
    else
        tm->ScanWordbookFolder(wordbookFolder);
    tm->SetLanguage(tm->FindBestLanguage(language));
    // Returns the entry for "Pivrel" in the language just set.
    return tm->Lookup(u"Pivrel");
}
