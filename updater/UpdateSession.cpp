#include "updater/UpdateSession.h"

#include <filesystem>

#include "hollix/CurlManager.h"
#include "hollix/StrUtil.h"
#include "hollix/TreeNode.h"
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

std::unique_ptr<zanCurlManager> CUpdateSession::makeCurl() const
{
    const ProxySettings& proxy = m_options.proxy;
    auto curl = std::make_unique<zanCurlManager>(proxy.address, proxy.address.IsEmpty() ? 0 : proxy.port,
                                                 proxy.address.IsEmpty() ? CString() : proxy.user,
                                                 proxy.address.IsEmpty() ? CString() : proxy.password);
    if (!m_options.caFile.IsEmpty())
        curl->SetCaFile(m_options.caFile);
    return curl;
}

bool CUpdateSession::fetch(const CString& url, const CString& local, bool withSignature, bool quiet)
{
    if (!isAllowedAddress(url)) {
        m_report.message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s\n(nur über https)", url), true);
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(MapWindowsPath(local).ToUtf8()).parent_path(), ec);
    const auto curl = makeCurl();
    for (int i = 0; i < (withSignature ? 2 : 1); ++i) {
        const CString suffix = i == 0 ? CString() : CString(UpdateCheck::SignatureSuffix);
        if (curl->downloadFile(local + suffix, url + suffix, true) != zanCurlManager::DL_OK) {
            if (!quiet)
                m_report.message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s", url + suffix), true);
            return false;
        }
    }
    return true;
}

std::unique_ptr<CNode> CUpdateSession::readSigned(const CString& local)
{
    std::string bytes;
    CString error;
    if (!UpdateCheck::readSignedFile(local, m_options.publicKey, bytes, error)) {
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
    m_online = !m_options.startOffline && fetch(m_options.updateBase + u"serverlist.inf", serverList, true);
    if (m_online) {
        auto servers = readSigned(serverList);
        if (!servers || !findServer(*servers, m_options.manufacturer, m_server)) {
            m_report.message(u"Fehler beim Lesen der Serverliste!\nDer Online-Modus steht nicht zur Verfügung.", true);
            m_online = false;
        }
    }
    m_online = m_online && fetch(m_server.ServerAddress + u"updates.inf", index, true);
    std::unique_ptr<CNode> root;
    if (m_online) {
        root = readSigned(index);
        if (!root)
            return false;
    } else {
        // Offline the copy of the last check is read as it is (with its signature), and links point into the
        // download folder.
        std::error_code ec;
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
    m_missing.clear();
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

bool CUpdateSession::downloadAll()
{
    if (!m_online)
        return true;
    bool ok = true;
    for (const CAvailableUpdate& entry : m_catalog.offered()) {
        if (entry.update->alreadyUpdated || entry.update->offlineAvailable)
            continue;
        for (CUpdate* u = entry.update; u; u = u->chained.get()) {
            u->updateFolder = u->folderIn(m_options.downloadFolder);
            const int row = m_report.addRow(u->DisplayName);
            CString why;
            CCheckedPackage checked;
            const bool good = fetch(u->UpdateLink, u->packagePath(), false) &&
                              checked.open(u->packagePath(), u->packageBytes, u->packageSha256, why);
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
            if (m_online && !fetch(u->UpdateLink, u->packagePath(), false))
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
        ok = installer.installUpdate(*entry.update, entry.force, product) && ok;
        if (m_report.cancelled())
            break;
    }
    return ok;
}

CUpdateSession::SelfUpdate CUpdateSession::selfUpdate(const CString& programFolder)
{
    const CString ownBase = m_options.updateBase + u"Updates/zanvik_gmbh/pivrel/";
    const CString local = m_options.downloadFolder + u"Pivrel.inf";
    if (!fetch(ownBase + u"Pivrel.inf", local, true, true)) {
        m_report.message(u"Der Online-Modus steht nicht zur Verfügung.", false);
        return SelfUpdate::Offline;
    }
    auto root = readSigned(local);
    std::error_code ec;
    fs::remove(MapWindowsPath(local).ToUtf8(), ec);
    fs::remove(MapWindowsPath(local).ToUtf8() + ".sig", ec);
    if (!root)
        return SelfUpdate::Offline;
    UpdateContext context;
    context.serverAddress = ownBase;
    context.downloadFolder = m_options.downloadFolder;
    context.ownVersion = m_options.ownVersion;
    CUpdateCatalog own;
    own.readIndex(*root, context);
    CUpdate* update = const_cast<CUpdate*>(own.findOwnUpdate(m_options.ownVersion));
    if (!update)
        return SelfUpdate::None;
    update->UpdateLink = escapeLink(ownBase + update->packageFileName());
    if (!fetch(update->UpdateLink, update->packagePath(), false))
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
