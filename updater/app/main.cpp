// The update manager Pivrel: with its window unless /Silent is given; without it:
//   Pivrel <hotfix>.pivrel /Silent                 installs a signed hotfix file
//   Pivrel /Silent /Manufacturer=<name> [/ProductName=<p>] [/SearchName=<s>]
//                                                  fetches the signed update index of the manufacturer's server
//                                                  and installs every update offered for what is installed
// Messages go to the error output, each update's result to the output. Exit status 0 when everything asked for
// was installed, 1 when something failed, 2 when the command line is incomplete.
#include <clocale>
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "hollix/ProcessUtil.h"
#include "updater/PackageInstaller.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateSession.h"
#ifdef PIVREL_WINDOW
#include "updater/ui/PivrelWindow.h"
#endif
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

class ConsoleReport : public InstallReport
{
public:
    int addRow(const CString& text) override
    {
        m_rows.push_back(text);
        return static_cast<int>(m_rows.size()) - 1;
    }
    void setResult(int row, const CString& result) override
    {
        if (result != u"wird installiert")
            std::cout << m_rows[static_cast<size_t>(row)].ToUtf8() << ": " << result.ToUtf8() << std::endl;
    }
    void message(const CString& text, bool) override { std::cerr << "Pivrel: " << text.ToUtf8() << std::endl; }
    // A silent run asks nobody: the cautious answer.
    bool askYesNo(const CString& text) override
    {
        message(text, false);
        return false;
    }
    bool askRetry(const CString& text) override
    {
        message(text, true);
        return false;
    }

private:
    std::vector<CString> m_rows;
};

const char16_t* const kSettings = u"Software\\Zanvik GmbH\\Connectivity\\Pivrel";

CString setting(HKEY root, const CString& name, const CString& fallback)
{
    CString value;
    if (!CRegistry::ReadString(root, kSettings, name, value) || value.IsEmpty())
        return fallback;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i) {
        CString a = CString::FromUtf8(argv[i]);
        a.Replace(u"%20", u" ");
        a.Replace(u"%22", u"\"");
        args.push_back(a);
    }
    ConsoleReport report;
#ifdef PIVREL_WINDOW
    if (!CheckSwitchInCmdLine(args, u"Silent"))
        return runPivrelWindow(argc, argv, args);
#else
    if (!CheckSwitchInCmdLine(args, u"Silent")) {
        report.message(u"Ohne Fenster arbeitet das Online-Update nur mit /Silent.", true);
        return 2;
    }
#endif
    CString ownVersion;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", ownVersion);
    if (ownVersion.IsEmpty())
        ownVersion = u"13.06";
    CString downloads = setting(HKEY_CURRENT_USER, u"DownloadPath", GetUserDataFolder(u"Pivrel"));
    if (downloads.Right(1) != u"/")
        downloads += u"/";
    const CString key = UpdateCheck::publicKeySetting();

    InstallOptions options;
    options.silent = true;
    options.ownVersion = ownVersion;
    if (!args.empty() && args[0].Right(7).CompareNoCase(u".pivrel") == 0) {
        CString file = args[0];
        file.Trim(u'"');
        CPackageInstaller installer(report, options);
        return installer.installHotfix(file, downloads, key) ? 0 : 1;
    }

    SessionOptions session;
    if (!GetArgumentFromCmdLine(args, u"Manufacturer", session.manufacturer) || session.manufacturer.IsEmpty()) {
        report.message(u"Fehlender Parameter 'Manufacturer' !", true);
        return 2;
    }
    GetArgumentFromCmdLine(args, u"ProductName", session.filters.productName);
    GetArgumentFromCmdLine(args, u"SearchName", session.filters.searchName);
    // The address of the maker's update server is a machine setting of the installation.
    session.updateBase = setting(HKEY_LOCAL_MACHINE, u"UpdateServer", u"https://update.zanvik.de/onlineupdate/");
    if (session.updateBase.Right(1) != u"/")
        session.updateBase += u"/";
    session.caFile = setting(HKEY_LOCAL_MACHINE, u"CaFile", CString());
    session.downloadFolder = downloads;
    session.publicKey = key;
    session.ownVersion = ownVersion;
    CUpdateSession run(report, session);
    switch (run.selfUpdate(GetProgramFolder())) {
    case CUpdateSession::SelfUpdate::Offline:
        return 1;
    case CUpdateSession::SelfUpdate::Installed:
        // The new update manager goes on with this run's command line.
        std::cout << "Pivrel: aktualisiert" << std::endl;
        ::execv(GetProgramPath().ToUtf8().c_str(), argv);
        report.message(u"Pivrel kann nicht neu gestartet werden.", true);
        return 1;
    default:
        break;
    }
    if (!run.check()) {
        report.message(u"Der Online-Modus steht nicht zur Verfügung.", false);
        return 1;
    }
    if (run.catalog().offered().empty())
        std::cout << "Es sind keine Updates verfügbar." << std::endl;
    return run.installAll() ? 0 : 1;
}
