// The start of the update manager: its command line and switches, the addresses it fetches from, the test of
// the right to write the machine settings, the settings of older versions, the leftovers of a self-update and
// the user's language. The window and the run without it both start through these.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "updater/UpdateSession.h"

struct PivrelCommandLine
{
    std::vector<CString> args; // the arguments after the repair ("%20" a blank, "%22" a quotation mark)
    CString file;              // an order file given before the switches, quotation marks trimmed; empty if none
    bool silent = false;         // "Silent": no questions, no window
    bool adminMode = false;      // "AdminMode": download only, nothing is installed
    bool internalServer = false; // "InternalServer": the maker's internal test server
    bool verifyUpdates = false;  // "VerifyUpdates": every offered package is looked up on the server
    CString manufacturer, productName, searchName;
};

// "%20" becomes a blank and "%22" a quotation mark.
CString repairArgument(CString text);
// Reads the arguments of a start (as the program got them, or as a second start handed them over).
PivrelCommandLine parsePivrelCommandLine(const std::vector<CString>& rawArgs);

// The update manager's own key below HKEY_CURRENT_USER (and HKEY_LOCAL_MACHINE for the machine's settings).
inline constexpr const char16_t* PivrelSettingsKey = u"Software\\Zanvik GmbH\\Connectivity\\Pivrel";
// The connection settings shared with the maker's other programs (HKEY_CURRENT_USER).
inline constexpr const char16_t* ConnectivityKey = u"Software\\Zanvik GmbH\\Connectivity";

// The address of the server list ("https://.../onlineupdate/", ending in "/"): the machine settings
// "UpdateServer", or with the internal server "InternalUpdateServer", else the maker's servers.
CString updateBaseAddress(bool internalServer);
// A CA file the machine trusts for its update server instead of the system's certificates (an internal server);
// the machine setting "CaFile", empty when none.
CString pivrelCaFile();
// The bounds of the transfers: the machine settings "ConnectTimeout", "MinimumRate" (bytes a second),
// "MinimumRateSeconds" and "FileTimeout" (seconds an index or page may take in all), each with its default
// (TransferLimits) when missing or out of range.
TransferLimits pivrelTransferLimits();
// The update manager's own version ("13.06" when none is recorded).
CString pivrelOwnVersion();
// The download folder (the user's "DownloadPath", else the folder "Pivrel" of the user's data), ending in "/".
CString pivrelDownloadFolder();
// The user's "OnlineMode" (1 when not set).
bool pivrelOnlineMode();

// Whether this user may write the machine settings, found out without writing them (CRegistry::CanWrite).
bool canWriteMachineSettings();
// The warning shown when that fails; nothing can then be fetched or installed.
CString restrictedRightsText();
CString restrictedRightsTitle();

// Takes the settings of older versions over once: when HKEY_CURRENT_USER "Software\Zanvik GmbH\Pivrel" still has
// "OnlineMode", it and its "DownloadPath" go to the update manager's key, the proxy settings of the old
// connectivity key go to the shared one (its proxy password to the secret store, see writeProxyPassword, and
// out of the old connectivity key), and the old key is deleted; nothing else happens otherwise. A proxy password
// left in the clear is moved to the secret store every time (moveClearProxyPassword). Runs at every start while
// an application object exists (else no secret store can answer).
void migrateOldSettings();

// The proxy password of the connection settings lives in the desktop's secret store only, never in the
// settings. These two are the only way to it; nobody logs or shows it.
// The stored password (empty when none is stored or no secret store runs). A value still in the clear under
// "ProxyPassword" of the connectivity key is moved to the store first (moveClearProxyPassword).
CString readProxyPassword();
// Keeps the password in the secret store (an empty one removes it there) and deletes any "ProxyPassword" value
// of the connectivity key. False when there is a password and no secret store could keep it.
bool writeProxyPassword(const CString& password);
// Moves a "ProxyPassword" value an older version or another program left in the clear in the connectivity key
// into the secret store and deletes the value; where no secret store runs it is deleted all the same.
void moveClearProxyPassword();
// The proxy the update manager's downloads go through. With "UseIESettings" of the connectivity key set (the
// default) the system's: the first of https_proxy, http_proxy, all_proxy (either case) as it stands, none
// when none is set. Else with "UseProxy" set and an address in "ProxyAdresse": that address, "ProxyPort",
// "ProxyUser" and (with a user) the stored password. None otherwise.
ProxySettings readProxySettings();

// Removes what an interrupted or finished self-update left in the program folder (files named with a trailing
// "_", the folders ".pivrel-*" it staged its files in, unless another update manager still works in one), the
// private folders of killed runs in the system's temporary folder (removeDeadPrivateFolders), and puts
// "Tools/Tarnel.workaround" in place as "Tools/Tarnel.dll" when that is missing. Failures are ignored.
void cleanUpLeftovers(const CString& programFolder);

// Sets the registry company and application ("Zanvik GmbH", "Online-Update"), switches the texts to the user's
// language ("DE" when none is set; the word books of wordbookFolder, else of the program's "Lang" folder) and
// returns the title "Pivrel" in that language.
CString applyUserLanguage(const CString& wordbookFolder = CString());
