/*
 * Runs one update session: the signed server list and update index are fetched (or the last saved
 * index is read offline), read into the catalog, matched against the installed products, and the
 * offered updates are then downloaded or installed, chain member by chain member. The only
 * transfer path is fetch, which checks the address, makes the target folder and bounds every
 * transfer; makeCurl gives each transfer the proxy, CA file and limits. check() sets the state the
 * later steps rely on: m_online, m_server, m_catalog and m_missing. selfUpdate uses its own
 * catalog and leaves m_catalog untouched.
 */
#include "updater/UpdateSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "hollix/CurlManager.h"
#include "hollix/StrUtil.h"
#include "hollix/TreeNode.h"
#include "updater/PivrelLog.h"
#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

bool isAllowedAddress(const CString& url)
{
    CString lower = url;
    lower.MakeLower();
    if (lower.Left(8) == u"https://")
        return true;
    for (const char16_t* host : {u"http://127.0.0.1:", u"http://127.0.0.1/", u"http://localhost:", u"http://localhost/",
                                 u"http://[::1]:", u"http://[::1]/"})
        if (lower.Left(CString(host).GetLength()) == host)
            return true;
    return false;
}

// Total seconds allowed for a package of known size: fileSeconds, plus the seconds at the minimum
// rate, a quarter of those again, and one. Example: minRate 1000, fileSeconds 60, 2,000,000 bytes
// gives an atRate of 2000 and a result of 60+2000+500+1 = 2561. A minRate or fileSeconds below 1
// counts as 1.
long packageSeconds(const TransferLimits& limits, uint64_t packageBytes)
{
    // Without wrapping round for any size an index may name; the transfer manager caps what it cannot set.
    const uint64_t atRate = packageBytes / static_cast<uint64_t>(std::max(1L, limits.minRate));
    const uint64_t most = static_cast<uint64_t>(LONG_MAX);
    if (atRate > most / 2)
        return LONG_MAX;
    return static_cast<long>(std::min(most, static_cast<uint64_t>(std::max(1L, limits.fileSeconds)) + atRate +
                                                atRate / 4 + 1));
}

// Without a package size the total timeout is the flat fileSeconds; with one it grows with the
// size.
void applyTransferLimits(zanCurlManager& curl, const TransferLimits& limits, const uint64_t* packageBytes)
{
    curl.SetTimeouts(limits.connectSeconds, limits.rateSeconds);
    curl.SetMinimumRate(limits.minRate, limits.rateSeconds);
    curl.SetTotalTimeout(packageBytes ? packageSeconds(limits, *packageBytes) : limits.fileSeconds);
}

std::unique_ptr<zanCurlManager> CUpdateSession::makeCurl() const
{
    const ProxySettings& proxy = m_options.proxy;
    // Port, user and password are passed only when a proxy address is set, so leftover credentials
    // never go out without a proxy.
    auto curl = std::make_unique<zanCurlManager>(proxy.address, proxy.address.IsEmpty() ? 0 : proxy.port,
                                                 proxy.address.IsEmpty() ? CString() : proxy.user,
                                                 proxy.address.IsEmpty() ? CString() : proxy.password);
    if (!m_options.caFile.IsEmpty())
        curl->SetCaFile(m_options.caFile);
    applyTransferLimits(*curl, m_options.limits);
    return curl;
}

// Returns false with m_lastCause set; quiet only suppresses the message box, so callers can still
// report the cause. With withSignature, url+SignatureSuffix is fetched to local+suffix after the
// main file. Either failure stops the run, and the main file may then be left on disk.
bool CUpdateSession::fetch(const CString& url, const CString& local, bool withSignature, bool quiet,
                           const uint64_t* packageBytes)
{
    // Cleared first, so a cause from an earlier call is never reported for this one.
    m_lastCause.Empty();
    // An address with no scheme, such as "updates.inf" built from an empty server address, means
    // no server was configured.
    if (url.Find(u"://") < 0) {
        m_lastCause = u"Es ist kein Update-Server eingetragen.";
        if (!quiet)
            m_report.message(m_lastCause, true);
        return false;
    }
    if (!isAllowedAddress(url)) {
        m_lastCause = CString::Formatted(u"Die Adresse %s wird nicht verwendet (nur über https).", url);
        if (!quiet)
            m_report.message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s\n(nur über https)", url),
                             true);
        return false;
    }
    // The folder below the download folder is made without following a link.
    CString folderError;
    if (!UpdateCheck::makeDownloadSubfolder(m_options.downloadFolder, PathFolderOf(local), folderError)) {
        m_lastCause = folderError;
        if (!quiet)
            m_report.message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s\n%s", url, folderError),
                             true);
        return false;
    }
    const auto curl = makeCurl();
    // Limits are applied again with the signed size, so the total timeout scales with the package.
    if (packageBytes)
        applyTransferLimits(*curl, m_options.limits, packageBytes);
    for (int i = 0; i < (withSignature ? 2 : 1); ++i) {
        const CString suffix = i == 0 ? CString() : CString(UpdateCheck::SignatureSuffix);
        // The main file is capped at the signed package size, or at MaxIndexBytes for an index;
        // the signature is capped at MaxSignatureBytes.
        const uint64_t limit = i == 0 ? (packageBytes ? *packageBytes : UpdateCheck::MaxIndexBytes)
                                      : UpdateCheck::MaxSignatureBytes;
        const int result = curl->downloadFile(local + suffix, url + suffix, true, limit);
        if (result != zanCurlManager::DL_OK) {
            // The user reads the cause in a sentence; the transfer's own words go to the log.
            m_lastCause = curl->GetLastCause();
            pivrelLog(CString::Formatted(u"%s: %s", url + suffix, curl->GetLastError()));
            if (!quiet)
                m_report.message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s\n%s", url + suffix,
                                                    m_lastCause),
                                 true);
            return false;
        }
    }
    return true;
}

// Refuses any package whose index entry has no 64-character checksum or no plain byte size, before
// any transfer. After a failed fetch the path is removed, even when nothing was written.
bool CUpdateSession::fetchPackage(const CUpdate& update)
{
    // A package is fetched only as far as the index signs it: its size bounds the transfer.
    if (update.packageSha256.GetLength() != 64) {
        m_report.message(CString::Formatted(u"Für das Paket %s nennt der Update-Index keine Prüfsumme.",
                                            update.packagePath()),
                         true);
        return false;
    }
    CString sizeFault;
    if (!update.packageSizeNamed(sizeFault)) {
        m_report.message(sizeFault, true);
        return false;
    }
    const uint64_t bytes = update.packageBytes;
    // A package the transfer refused for its size is not left in the download folder.
    if (fetch(update.UpdateLink, update.packagePath(), false, false, &bytes))
        return true;
    std::error_code ec;
    fs::remove(MapWindowsPath(update.packagePath()).ToUtf8(), ec);
    return false;
}

// The file is accepted only if its signature verifies with the configured public key. The bytes
// are then decoded as code page 1252 and parsed, and only the first top node is returned. Only a
// signature failure sets m_lastCause.
std::unique_ptr<CNode> CUpdateSession::readSigned(const CString& local, bool quiet)
{
    std::string bytes;
    CString error;
    if (!UpdateCheck::readSignedFile(local, m_options.publicKey, bytes, error)) {
        m_lastCause = error;
        if (!quiet)
            m_report.message(error, true);
        return nullptr;
    }
    std::vector<std::unique_ptr<CNode>> nodes;
    if (!TreeItems::ReadFromText(zanStrUtil::DecodeText(bytes, 1252), nodes) || nodes.empty())
        return nullptr;
    return std::move(nodes.front());
}

bool CUpdateSession::check()
{
    // The manufacturer names the local copy of its index.
    if (!isSafeProductName(m_options.manufacturer)) {
        m_report.message(CString::Formatted(u"Der Hersteller '%s' ist kein gültiger Name.", m_options.manufacturer),
                         true);
        return false;
    }
    const CString serverList = m_options.downloadFolder + u"Pivrel/serverlist.inf";
    const CString index = m_options.downloadFolder + m_options.manufacturer + u"updates.inf";
    // startOffline skips the network entirely. Otherwise the session is online only while the
    // server list is fetched, verified and names this manufacturer.
    m_online = !m_options.startOffline && fetch(m_options.updateBase + u"serverlist.inf", serverList, true);
    if (m_online) {
        auto servers = readSigned(serverList);
        if (!servers || !findServer(*servers, m_options.manufacturer, m_server)) {
            const CString cause = servers ? CString::Formatted(u"Für den Hersteller %s ist kein Update-Server "
                                                               u"eingetragen.",
                                                               m_options.manufacturer)
                                          : m_lastCause;
            m_report.message(CString(u"Fehler beim Lesen der Serverliste!\nDer Online-Modus steht nicht zur Verfügung.") +
                                 (cause.IsEmpty() ? CString() : u"\n" + cause),
                             true);
            m_online = false;
        }
    }
    // The index is fetched only while still online. A failed fetch drops the session to the
    // offline branch, which reads the copy saved by an earlier check.
    m_online = m_online && fetch(m_server.ServerAddress + u"updates.inf", index, true);
    std::unique_ptr<CNode> root;
    if (m_online) {
        root = readSigned(index);
        // An index fetched online but unreadable ends the check; it does not fall back to an older
        // copy.
        if (!root)
            return false;
    } else {
        // Offline the copy of the last check is read as it is (with its signature), and links point into the
        // download folder.
        std::error_code ec;
        // With no saved index there is nothing to read offline.
        if (!fs::exists(MapWindowsPath(index).ToUtf8(), ec))
            return false;
        root = readSigned(index);
        if (!root)
            return false;
    }
    UpdateContext context;
    context.online = m_online;
    context.serverAddress = m_server.ServerAddress;
    context.downloadFolder = m_options.downloadFolder;
    context.ownVersion = m_options.ownVersion;
    m_catalog.readIndex(*root, context);
    for (const CString& name : m_catalog.refused())
        m_report.message(CString::Formatted(u"Der Update-Index nennt das Produkt '%s', dessen Name aus dem "
                                            u"Download-Verzeichnis herausführt; das Update wird nicht angeboten.",
                                            name),
                         true);
    m_catalog.setInstalled(readInstalledProducts(true));
    m_catalog.buildUpdateList(m_options.filters, m_options.adminMode);
    // Cleared, so links reported by an earlier check do not carry over.
    m_missing.clear();
    // Each link of each offered chain is probed by asking for its file time. Empty links are
    // skipped, and a disallowed address counts as missing. A cancel from the user stops both loops
    // through goOn.
    if (m_options.verifyUpdates && m_online) {
        const auto curl = makeCurl();
        bool goOn = true;
        for (const CAvailableUpdate& entry : m_catalog.offered()) {
            for (const CUpdate* u = entry.update; goOn && u; u = u->chained.get()) {
                time_t when = 0;
                if (u->UpdateLink.IsEmpty() ||
                    (isAllowedAddress(u->UpdateLink) && curl->getFileTime(u->UpdateLink, when) == zanCurlManager::DL_OK))
                    continue;
                m_missing.push_back(u->UpdateLink);
                goOn = m_report.askOkCancel(CString::Formatted(u"Datei fehlt: %s", u->UpdateLink));
            }
            if (!goOn)
                break;
        }
    }
    return true;
}

// Offline there is nothing to fetch, so the result is true. After a failure it goes on with the
// next package; only a cancel returns at once.
bool CUpdateSession::downloadAll()
{
    if (!m_online)
        return true;
    bool ok = true;
    for (const CAvailableUpdate& entry : m_catalog.offered()) {
        // Updates already applied, or whose packages are already in the download folder, are not
        // fetched again.
        if (entry.update->alreadyUpdated || entry.update->offlineAvailable)
            continue;
        for (CUpdate* u = entry.update; u; u = u->chained.get()) {
            u->updateFolder = u->folderIn(m_options.downloadFolder);
            const int row = m_report.addRow(u->DisplayName);
            CString why;
            CCheckedPackage checked;
            const bool good = fetchPackage(*u) &&
                              checked.open(u->packagePath(), u->packageBytes, u->packageSha256, why);
            // An empty why means fetchPackage itself failed and has already reported and removed
            // the file. Only a failed package check is reported and removed here.
            if (!good && !why.IsEmpty()) {
                m_report.message(why, true);
                std::error_code ec;
                fs::remove(MapWindowsPath(u->packagePath()).ToUtf8(), ec);
            }
            m_report.setResult(row, good ? u"Erfolg" : u"Fehler");
            ok = ok && good;
            if (m_report.cancelled())
                return false;
        }
    }
    return ok;
}

// Selects offered updates that are not yet applied and can be had: online, or offline with the
// package present. Dependencies are checked across the whole selection, and online every package
// of every chain is fetched before anything is installed. So a missing dependency or a failed
// download stops the run before any install.
bool CUpdateSession::installAll()
{
    std::vector<int> selected;
    for (size_t i = 0; i < m_catalog.offered().size(); ++i)
        if (!m_catalog.offered()[i].update->alreadyUpdated && (m_online || m_catalog.offered()[i].update->offlineAvailable))
            selected.push_back(static_cast<int>(i));
    if (selected.empty())
        return true;
    const CString missing = m_catalog.checkDependencies(selected);
    if (!missing.IsEmpty()) {
        m_report.message(missing, true);
        return false;
    }
    for (const int i : selected) {
        for (CUpdate* u = m_catalog.offered()[static_cast<size_t>(i)].update; u; u = u->chained.get()) {
            u->updateFolder = u->folderIn(m_options.downloadFolder);
            if (m_online && !fetchPackage(*u))
                return false;
        }
    }
    InstallOptions options;
    options.silent = m_options.silent;
    options.ownVersion = m_options.ownVersion;
    CPackageInstaller installer(m_report, options);
    bool ok = true;
    for (const int i : selected) {
        const CAvailableUpdate& entry = m_catalog.offered()[static_cast<size_t>(i)];
        const CInstalledProduct* product =
            entry.installed >= 0 ? &m_catalog.installed()[static_cast<size_t>(entry.installed)] : nullptr;
        // Written as call && ok, so later updates are still installed after an earlier one fails.
        ok = installer.installUpdate(*entry.update, entry.force, product) && ok;
        if (m_report.cancelled())
            break;
    }
    return ok;
}

// The manager's own index comes from a fixed folder under updateBase and is fetched quietly; a
// failure is recorded for offlineMessage() as Offline, not shown. Both the index and its signature
// are deleted afterwards whatever happens.
CUpdateSession::SelfUpdate CUpdateSession::selfUpdate(const CString& programFolder)
{
    const CString ownBase = m_options.updateBase + u"Updates/zanvik_gmbh/pivrel/";
    const CString local = m_options.downloadFolder + u"Pivrel.inf";
    // Offline: the caller says so, with the cause, once its status no longer says that the check runs.
    if (!fetch(ownBase + u"Pivrel.inf", local, true, true)) {
        // Half of the pair (the index without its signature) is of no use.
        std::error_code gone;
        fs::remove(MapWindowsPath(local).ToUtf8(), gone);
        fs::remove(MapWindowsPath(local).ToUtf8() + ".sig", gone);
        m_offlineCause = m_lastCause;
        return SelfUpdate::Offline;
    }
    auto root = readSigned(local, true);
    std::error_code ec;
    fs::remove(MapWindowsPath(local).ToUtf8(), ec);
    fs::remove(MapWindowsPath(local).ToUtf8() + ".sig", ec);
    if (!root) {
        m_offlineCause = m_lastCause;
        return SelfUpdate::Offline;
    }
    UpdateContext context;
    context.serverAddress = ownBase;
    context.downloadFolder = m_options.downloadFolder;
    context.ownVersion = m_options.ownVersion;
    CUpdateCatalog own;
    own.readIndex(*root, context);
    // The pointer points into own, which lives until this method returns.
    CUpdate* update = const_cast<CUpdate*>(own.findOwnUpdate(m_options.ownVersion));
    if (!update)
        return SelfUpdate::None;
    m_report.status(u"Die neueste Version des Updatemanagers wird installiert.");
    // Only where the new files can be written: the program folder takes a new file, and the program file may be
    // written.
    const std::string folder = MapWindowsPath(programFolder).ToUtf8();
    const std::string probe = (fs::path(folder) / "_test_.000").string();
    // O_EXCL with O_NOFOLLOW makes the probe fail if any file or link of that name already exists,
    // so only a fresh file counts as write access. It is removed at once.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
    }
    const fs::path programFile = fs::path(folder) / "Pivrel";
    std::error_code there;
    // An existing program file that cannot be written counts as missing rights; an absent one does
    // not.
    const bool programLocked = fs::exists(programFile, there) && ::access(programFile.c_str(), W_OK) != 0;
    if (fd < 0 || programLocked) {
        m_report.messageTitled(CString::Formatted(u"Keine Schreibrechte im Verzeichnis:\n%s", programFolder),
                               u"Schreibrechte benötigt", true);
        return SelfUpdate::NoRights;
    }
    // The package is fetched from the fixed own folder under its derived file name, not from the
    // link the index gave.
    update->UpdateLink = escapeLink(ownBase + update->packageFileName());
    if (!fetchPackage(*update))
        return SelfUpdate::Failed;
    InstallOptions options;
    options.silent = m_options.silent;
    options.ownVersion = m_options.ownVersion;
    CPackageInstaller installer(m_report, options);
    if (!installer.selfInstall(*update, programFolder)) {
        m_report.message(u"Die automatische Aktualisierung des Updatemanagers ist fehlgeschlagen.", false);
        return SelfUpdate::Failed;
    }
    return SelfUpdate::Installed;
}

// The recorded cause, when there is one, follows on its own line.
CString CUpdateSession::offlineMessage() const
{
    CString text = u"Der Online-Modus steht nicht zur Verfügung.";
    if (!m_offlineCause.IsEmpty())
        text += u"\n" + m_offlineCause;
    return text;
}
