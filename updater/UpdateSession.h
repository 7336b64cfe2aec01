// One run of the update manager without its window: fetch the signed server list and update index, offer the
// updates for what is installed, fetch the chosen packages and install them.
#pragma once

#include <cstdint>
#include <memory>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "updater/PackageInstaller.h"
#include "updater/UpdateModel.h"

// A proxy for the downloads; an empty address means none.
struct ProxySettings
{
    CString address;
    UINT port = 0;
    CString user;
    CString password;
};

// The bounds of every transfer (the machine's settings, see pivrelTransferLimits): a connection must be made in
// connectSeconds; a transfer must bring minRate bytes a second on average over every span of rateSeconds; an
// index, its signature or a description page may take fileSeconds in all; a package packageSeconds.
struct TransferLimits
{
    long connectSeconds = 30;
    long minRate = 1024;
    long rateSeconds = 60;
    long fileSeconds = 300;
};

// The longest a package of its signed size may take in all: what an index may take, and the time its bytes need at
// the least rate and a quarter of that again. The rate is checked only over spans of rateSeconds, and a server that sends a
// little now and then passes every span; without this a large package could hold the update (and every start
// that waits for it) for days.
long packageSeconds(const TransferLimits& limits, uint64_t packageBytes);

class zanCurlManager;
// Sets the bounds on a transfer manager: an index's (fileSeconds in all), or with packageBytes a package's of that
// signed size (packageSeconds).
void applyTransferLimits(zanCurlManager& curl, const TransferLimits& limits, const uint64_t* packageBytes = nullptr);

struct SessionOptions
{
    CString updateBase;     // address of the server list ("https://.../onlineupdate/")
    CString manufacturer;   // chooses the server entry
    CString downloadFolder; // ends with "/"
    CString publicKey;      // the update key (base64)
    CString caFile;         // a CA file to trust instead of the system's (an internal server)
    bool silent = true;
    bool adminMode = false;    // download only: every update of the index is offered, nothing is installed
    bool verifyUpdates = false; // every offered package is looked up on the server while the list is made
    CString ownVersion = u"13.06";
    CUpdateCatalog::Filters filters;
    bool startOffline = false; // offline from the start: nothing is fetched, the last check's index is read
    ProxySettings proxy;
    TransferLimits limits;
};

// Addresses the update manager fetches from: https, or plain http to this machine only.
bool isAllowedAddress(const CString& url);

class CUpdateSession
{
public:
    CUpdateSession(InstallReport& report, SessionOptions options) : m_report(report), m_options(std::move(options)) {}

    // Fetches and checks the server list and the update index and computes the offered list; when either cannot
    // be fetched, the copy of the index from the last check is used offline. false (with its message) when no
    // index signed by the update key can be had.
    bool check();
    // NoRights: a newer update manager exists, but the program folder cannot be written (said so).
    enum class SelfUpdate { None, Installed, Failed, Offline, NoRights };
    // Fetches and checks the update manager's own index from the own-update address below the update base; a
    // newer update manager is fetched and installed into the program folder. Offline when the own index cannot
    // be had (or is not signed).
    SelfUpdate selfUpdate(const CString& programFolder);
    // Fetches and installs every offered update that can be installed, in list order; false when anything
    // failed or was refused.
    bool installAll();
    // Download only: fetches the package of every offered update that is not in the download folder yet and
    // checks it against its index entry (a package that fails is removed); false when any failed.
    bool downloadAll();
    // With "VerifyUpdates": the offered packages (and their chained ones) the server does not have; each was
    // asked about ("Datei fehlt: %s", OK/Cancel), Cancel ended the search.
    const std::vector<CString>& missingOnServer() const { return m_missing; }

    CUpdateCatalog& catalog() { return m_catalog; }
    // Cleared by check when the server list or the update index could not be fetched: the run works from the
    // download folder.
    bool online() const { return m_online; }
    // Why the self-update's check went offline (no server, not reachable, certificate or signature refused).
    const CString& offlineCause() const { return m_offlineCause; }
    // "Der Online-Modus steht nicht zur Verfügung." with the cause on the next line.
    CString offlineMessage() const;

private:
    std::unique_ptr<zanCurlManager> makeCurl() const;
    // Fetches an index file (with its signature), or with packageBytes a package of that signed size.
    bool fetch(const CString& url, const CString& local, bool withSignature, bool quiet = false,
               const uint64_t* packageBytes = nullptr);
    bool fetchPackage(const CUpdate& update);
    std::unique_ptr<CNode> readSigned(const CString& local, bool quiet = false);

    InstallReport& m_report;
    SessionOptions m_options;
    ServerEntry m_server;
    CUpdateCatalog m_catalog;
    bool m_online = true;
    std::vector<CString> m_missing;
    CString m_lastCause;    // why the last fetch or signed read failed
    CString m_offlineCause;
};
