// The update manager Pivrel: with its window unless /Silent is given; without it:
//   Pivrel <hotfix>.pivrel /Silent                 installs a signed hotfix file
//   Pivrel /Silent /Manufacturer=<name> [/ProductName=<p>] [/SearchName=<s>] [/AdminMode] [/InternalServer]
//          [/VerifyUpdates]
//                                                  fetches the signed update index of the manufacturer's server
//                                                  and installs every update offered for what is installed (with
//                                                  /AdminMode: downloads their packages, installs nothing)
// Messages go to the error output, each update's result to the output. Exit status 0 when everything asked for
// was done, 1 when something failed, 2 when the command line is incomplete. A start while another runs hands its
// command line to the running one, which carries it out after its own and tells it how that ended: the start ends
// with that status (a silent one with 0 only when the work was done).
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>

#include "updater/InstallJournal.h"
#include "updater/InstanceChecker.h"
#include "updater/PackageInstaller.h"
#include "updater/PivrelLog.h"
#include "updater/PivrelStart.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "updater/UpdateSession.h"
#ifdef PIVREL_WINDOW
#include "updater/ui/PivrelWindow.h"
#endif
#include "hollix/ProcessUtil.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// The command line, as --help shows it.
const char* const kPivrelUsage =
    "Aufruf: Pivrel                                   das Online-Update mit seinem Fenster\n"
    "        Pivrel DATEI.pivrel /Silent              installiert die signierte Hotfix-Datei, ohne Fenster\n"
    "        Pivrel /Silent /Manufacturer=NAME [/ProductName=P] [/SearchName=S] [/AdminMode] [/InternalServer]\n"
    "               [/VerifyUpdates]\n"
    "                                                 holt die signierte Update-Liste des Herstellers und\n"
    "                                                 installiert jedes Update, das für das Installierte\n"
    "                                                 angeboten wird, ohne Fenster\n"
    "  /Silent             ohne Fenster: die Meldungen auf der Fehlerausgabe, das Ergebnis jedes Updates auf\n"
    "                      der Ausgabe\n"
    "  /Manufacturer=NAME  der Hersteller, dessen Updates geholt werden\n"
    "  /ProductName=P      nur die Updates des Produkts P\n"
    "  /SearchName=S       nur die Updates des Suchnamens S\n"
    "  /AdminMode          lädt die Pakete der Updates nur herunter und installiert nichts\n"
    "  /InternalServer     der interne Update-Server (Einstellung InternalUpdateServer) statt UpdateServer\n"
    "  /VerifyUpdates      sieht jedes angebotene Paket auf dem Server nach, während die Liste entsteht\n"
    "  --help, -h, /?      diese Hilfe\n"
    "Die Schalter gelten auch als -Name oder --Name, ihre Werte auch als nächstes Wort. Ein Start, während ein\n"
    "anderes Online-Update läuft, übergibt ihm seine Arbeit und endet, wie sie endet.\n"
    "Exit-Status: 0 alles Verlangte ist getan, 1 etwas ist misslungen, 2 der Aufruf ist unvollständig oder falsch.\n";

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
    // Every message goes to the error output and stays in the log.
    void message(const CString& text, bool) override
    {
        pivrelLog(text);
        // One line a message, as every line of the program's begins with its name.
        std::cerr << "Pivrel: " << PromptTextOnOneLine(text).ToUtf8() << std::endl;
    }
    void messageTitled(const CString& text, const CString& title, bool stop) override
    {
        message(title + u": " + text, stop);
    }
    // What the run does now goes with its other lines to the output.
    void status(const CString& text) override { std::cout << text.ToUtf8() << std::endl; }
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

enum RunResult { Done = 0, Failed = 1, Incomplete = 2, Restart = 3 };

// The command lines later starts handed over, taken by the window while it runs.
std::function<std::vector<std::vector<CString>>()> g_takeHanded;

int run(const PivrelCommandLine& cmd, bool canWrite)
{
    ConsoleReport report;
    if (!cmd.silent) {
#ifdef PIVREL_WINDOW
        return runPivrelWindow(cmd, canWrite, g_takeHanded);
#else
        report.message(u"Ohne Fenster arbeitet das Online-Update nur mit /Silent.", true);
        return Incomplete;
#endif
    }
    // The application object of this run lets the desktop's secret store answer (the proxy password lives there);
    // the window makes its own.
    static int qtArgc = 1;
    static char qtName[] = "Pivrel";
    static char* qtArgv[] = {qtName, nullptr};
    std::optional<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app.emplace(qtArgc, qtArgv);
    migrateOldSettings();
    if (!canWrite) {
        report.message(restrictedRightsTitle() + u": " + restrictedRightsText(), false);
        return Failed;
    }
    const CString ownVersion = pivrelOwnVersion();
    const CString downloads = pivrelDownloadFolder();
    const CString key = UpdateCheck::publicKeySetting();
    const CString risk = UpdateCheck::downloadFolderRisk(downloads);
    if (!risk.IsEmpty()) {
        report.message(risk, true);
        return Failed;
    }

    InstallOptions options;
    options.silent = true;
    options.ownVersion = ownVersion;
    if (cmd.file.Right(7).CompareNoCase(u".pivrel") == 0) {
        CPackageInstaller installer(report, options);
        return installer.installHotfix(cmd.file, downloads, key) ? Done : Failed;
    }

    SessionOptions session;
    session.manufacturer = cmd.manufacturer;
    if (session.manufacturer.IsEmpty() && !cmd.file.IsEmpty()) {
        // A file alone on the command line must be a hotfix: anything else is named rather than taken for a
        // missing switch.
        report.message(u"Die Datei '" + cmd.file +
                           u"' kann nicht gelesen werden: Nur Hotfix-Dateien (*.pivrel) werden installiert.",
                       true);
        return Failed;
    }
    if (session.manufacturer.IsEmpty()) {
        report.message(u"Fehlender Parameter 'Manufacturer' !", true);
        // The whole call for each maker this installation records.
        std::vector<CString> makers;
        for (const CInstalledProduct& p : readInstalledProducts(false))
            if (!p.Manufacturer.IsEmpty() &&
                std::none_of(makers.begin(), makers.end(), [&](const CString& m) { return m.CompareNoCase(p.Manufacturer) == 0; }))
                makers.push_back(p.Manufacturer);
        for (const CString& m : makers)
            std::cerr << "Pivrel: Aufruf für die Updates von " << m.ToUtf8() << ": Pivrel /Silent /Manufacturer=\""
                      << m.ToUtf8() << "\"" << std::endl;
        return Incomplete;
    }
    session.filters.productName = cmd.productName;
    session.filters.searchName = cmd.searchName;
    session.updateBase = updateBaseAddress(cmd.internalServer);
    session.caFile = pivrelCaFile();
    session.downloadFolder = downloads;
    session.publicKey = key;
    session.ownVersion = ownVersion;
    session.startOffline = !pivrelOnlineMode();
    session.adminMode = cmd.adminMode;
    session.verifyUpdates = cmd.verifyUpdates;
    session.proxy = readProxySettings();
    session.limits = pivrelTransferLimits();
    CUpdateSession updates(report, session);
    // A file given on the command line skips the self-update.
    if (!session.startOffline && (cmd.file.IsEmpty() || !PathExists(cmd.file))) {
        switch (updates.selfUpdate(GetProgramFolder())) {
        case CUpdateSession::SelfUpdate::Offline:
            report.message(updates.offlineMessage(), false);
            return Failed;
        case CUpdateSession::SelfUpdate::Installed:
            return Restart;
        default:
            break;
        }
    }
    if (!updates.check()) {
        report.message(u"Der Online-Modus steht nicht zur Verfügung.", false);
        return Failed;
    }
    if (updates.catalog().offered().empty())
        std::cout << "Es sind keine Updates verfügbar." << std::endl;
    // An index that named updates the run had to refuse did not get done what it asked for.
    const bool refused = !updates.catalog().refused().empty();
    if (cmd.adminMode)
        return updates.downloadAll() && !refused ? Done : Failed;
    return updates.installAll() && !refused ? Done : Failed;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::vector<CString> raw;
    for (int i = 1; i < argc; ++i)
        raw.push_back(CString::FromUtf8(argv[i]));
    const PivrelCommandLine cmd = parsePivrelCommandLine(raw);
    // Asked for its usage, the update manager says it and ends before it opens anything.
    if (AsksForUsage(cmd.args)) {
        std::cout << kPivrelUsage;
        return Done;
    }
    if (const CString unknown = UnknownSwitch(
            cmd.args, {u"Silent", u"AdminMode", u"InternalServer", u"VerifyUpdates", u"Manufacturer", u"ProductName",
                       u"SearchName"},
            {u"Manufacturer", u"ProductName", u"SearchName"});
        !unknown.IsEmpty()) {
        std::cerr << "Pivrel: unbekannte Option '" << unknown.ToUtf8() << "'\n" << kPivrelUsage;
        return Incomplete;
    }
    // Without a screen the window would wait for ever on a box nobody sees, and later starts would hand their work
    // to it: a call that needs the window ends at once and says why.
    if (!cmd.silent && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        std::cerr << "Pivrel: kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY); ohne Fenster arbeitet das "
                     "Online-Update nur mit /Silent."
                  << std::endl;
        return Incomplete;
    }
    // Taken before a self-update replaces the program file (the running one's name then reads "(deleted)").
    const std::string programPath = GetProgramPath().ToUtf8();
    // So is the installation's record: it is found beside the program file, and a hotfix that replaces the update
    // manager moves the running file aside; the version it installed belongs where the installation's record is.
    SetMachineFolder(GetMachineFolder());

    // An installation a crash or a kill cut off is finished first: rolled back, or tidied when it had ended.
    std::vector<CString> recovered;
    RecoverUnfinishedInstallations(&recovered);
    for (const CString& r : recovered)
        std::cerr << "Pivrel: unterbrochene Installation bereinigt (" << r.ToUtf8() << ")" << std::endl;
    cleanUpLeftovers(GetProgramFolder());
    const bool canWrite = canWriteMachineSettings();
    applyUserLanguage();

    // One update manager at a time: a later start hands its command line over.
    CInstanceChecker checker;
    std::mutex mutex;
    struct Handed
    {
        std::vector<CString> args;
        int ticket;
    };
    std::deque<Handed> handed;
    if (checker.lock()) {
        if (checker.previousInstanceRunning()) {
            // The running one carries the work out after its own and says how it ended; this run ends with that.
            int told = -1;
            if (!checker.activatePreviousInstance(cmd.args, &told)) {
                std::cerr << "Pivrel: das laufende Online-Update antwortet nicht." << std::endl;
                return Failed;
            }
            switch (told) {
            case Done:
                std::cout << "Pivrel: an das laufende Online-Update übergeben; es hat die Arbeit ausgeführt."
                          << std::endl;
                return Done;
            case CInstanceChecker::kInWindow:
                std::cout << "Pivrel: an das laufende Online-Update übergeben; sein Fenster zeigt, wie die Arbeit "
                             "endet."
                          << std::endl;
                // A silent run says done only for work it knows was done.
                return cmd.silent ? Failed : Done;
            case Failed:
            case Incomplete:
                std::cerr << "Pivrel: an das laufende Online-Update übergeben; es konnte die Arbeit nicht ausführen "
                             "(seine Meldungen nennen den Grund)."
                          << std::endl;
                return told;
            default:
                std::cerr << "Pivrel: an das laufende Online-Update übergeben; es hat nicht gemeldet, ob die Arbeit "
                             "ausgeführt wurde."
                          << std::endl;
                return Failed;
            }
        }
        checker.trackFirstInstanceRunning([&](const std::vector<CString>& args, int ticket) {
            CString words;
            for (const CString& a : args)
                words += (words.IsEmpty() ? CString() : CString(u" ")) + a;
            pivrelLog(u"Arbeit eines späteren Starts übernommen: " + words);
            std::lock_guard<std::mutex> guard(mutex);
            handed.push_back({args, ticket});
        });
    }

    g_takeHanded = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::vector<CString>> taken;
        for (const Handed& h : handed) {
            taken.push_back(h.args);
            // The window carries it out and shows how it ends.
            checker.answer(h.ticket, CInstanceChecker::kInWindow);
        }
        handed.clear();
        return taken;
    };
    std::vector<CString> restartArgs = cmd.args;
    int status = run(cmd, canWrite);
    while (status != Restart) {
        checker.lock();
        std::deque<Handed> next;
        {
            std::lock_guard<std::mutex> guard(mutex);
            next.swap(handed);
        }
        if (next.empty()) {
            checker.stop();
            checker.unlock();
            break;
        }
        checker.unlock();
        for (const Handed& h : next) {
            const int result = run(parsePivrelCommandLine(h.args), canWrite);
            if (result == Restart) {
                // The new program goes on with that work; the start that handed it learns no more.
                status = Restart;
                restartArgs = h.args;
                break;
            }
            // The start that handed the work over ends with its outcome.
            checker.answer(h.ticket, result);
            status = std::max(status, result);
        }
    }
    if (status == Restart) {
        // The new update manager goes on with this run's command line.
        checker.stop();
        checker.unlock();
        std::cout << "Pivrel: aktualisiert" << std::endl;
        std::vector<std::string> words{programPath};
        for (const CString& a : restartArgs)
            words.push_back(a.ToUtf8());
        std::vector<char*> next;
        for (std::string& w : words)
            next.push_back(w.data());
        next.push_back(nullptr);
        ::execv(next[0], next.data());
        std::cerr << "Pivrel: Pivrel kann nicht neu gestartet werden: " << std::strerror(errno) << std::endl;
        return 1;
    }
    return status;
}
