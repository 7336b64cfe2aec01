// The update manager's main window against an update tree served over HTTPS on this machine: the check fills the
// list in its groups, Space chooses an update, the package is downloaded on the worker with its progress text and
// installed in the installation window; a changed package installs nothing; a cancelled download asks nothing and
// installs nothing; offline the rows show whether their package is at hand; a start without manufacturer stops.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "updater/PackageBuilder.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "updater/ui/DlgMain.h"
#include "updater/ui/ExtProgressCtrl.h"
#include "updater/ui/XListCtrl.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Runs the event loop until the condition holds or the time is up (generous for a busy machine); false on time-out.
template <typename F>
bool WaitFor(F condition, int ms = 60000)
{
    // The condition is tested before any waiting, so one that already holds returns true at once.
    // Between tests the loop delivers queued events for up to 20 ms, which lets signals from the
    // download worker and timers reach the dialog.
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The comparison is strict and comes after a failed test, so with the default of 60000 ms
        // the loop gives up on the first failed check after more than a minute.
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// grab renders the widget as it looks now, so callers save right after the state they want to
// keep. The folder comes from testsupport::GuiShotsDir for a new temporary directory and is
// created first.
void SaveShot(QWidget& w, const char* name)
{
    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("shots"));
    fs::create_directories(dir);
    w.grab().save(QString::fromStdString(dir + "/" + name + ".png"));
}

// The loopback server of fixtures/serve_slow.py: at most rate bytes a second (0: at once), over HTTPS with the
// certificate and key; port 0 when it could not be started.
class Server : public testsupport::ScriptServer
{
public:
    // The script's arguments are the script path, the served root, the rate as decimal text, and
    // the certificate and key paths. Empty certificate and key strings are passed unchanged, which
    // Serve uses when no certificate could be made.
    Server(const std::string& root, int rate, const std::string& cert, const std::string& key)
        : ScriptServer({testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py", root, std::to_string(rate),
                        cert, key})
    {
    }
};

// Answers every box with OK and keeps each box's request with the status the dialog showed meanwhile.
struct StatusWatch : IPromptHandler
{
    // Set after the dialog is constructed. While it is null, the recorded status is an empty
    // QString.
    CDlgMain* dialog = nullptr;
    // One entry per box, in the order the boxes appeared: the request, and the status label text
    // at that moment.
    std::vector<std::pair<CPromptRequest, QString>> seen;
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        // The status is read inside Prompt, so it is what the dialog displayed while the box was
        // up. The tests compare it against the check and self-update phases.
        seen.emplace_back(request, dialog ? dialog->Status()->text() : QString());
        CPromptAnswer a;
        // Every box gets IDOK, yes/no questions included, so the watched flows go on as if the
        // user agreed.
        a.nResult = IDOK;
        return a;
    }
};

} // namespace

// Each test gets a fresh temporary root and key pair. The installation record of the product
// points at the tree under that root, with version 3.05 installed.
class MainDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::MakeTempDir("pivrelui");
        // Machine-wide state is pointed below the test root. TearDown resets it with an empty
        // CString.
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        tree = root + "/tree";
        // The installed file holds "old program", so its contents show whether an installation
        // replaced it with "new program".
        WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
        // 3.05 lies between the package's MinVersion 3.00 and its new version 3.10, so the
        // published update applies.
        SetInstalledVersion(u"3.05");
        // TargetDir ties the product's record to the tree whose lib/tenvaro file the tests read
        // after installing.
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"TargetDir",
                               CString::FromUtf8(tree.string()));
        // pub goes into the options as the key to check against, and priv signs every index and
        // package the tests publish.
        ASSERT_TRUE(UpdateCheck::generateKey(priv, pub));
        fs::create_directories(root + "/dl");
        // The download folder is stored with a trailing slash. It is the same string the tests
        // later hand to folderIn.
        CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", CString::FromUtf8(root + "/dl/"));
        // Online mode 1 lets the check fetch from the server. The offline test writes 0 here
        // later.
        CRegistry::WriteDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", 1);
        // No proxy (the settings live as long as the test process).
        CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 0);
        CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", 1);
        site = root + "/site";
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout '" + root + "/key.pem' -out '" + root +
                                 "/cert.pem' >/dev/null 2>&1";
        // Without openssl the tests use plain http and no CA file. Base, Serve and Options all
        // read haveCertificate, so the scheme, the server and the options stay consistent.
        haveCertificate = std::system(make.c_str()) == 0;
    }
    // Clearing the machine folder stops the redirect from carrying over into the next test of the
    // same process.
    void TearDown() override { SetMachineFolder(CString()); }

    void SetInstalledVersion(const CString& version)
    {
        // Only the Version value is rewritten. TargetDir from SetUp stays in place.
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", version);
    }
    CString Recorded()
    {
        // If the read fails, v stays empty, which then differs from both 3.05 and 3.10 in the
        // checks.
        CString v;
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", v);
        return v;
    }

    // The detached signature goes beside the file with .sig appended; for example, serverlist.inf
    // gets serverlist.inf.sig.
    void Sign(const fs::path& file)
    {
        std::string sig;
        ASSERT_TRUE(UpdateCheck::sign(ReadFile(file), priv, sig));
        WriteFile(file.string() + ".sig", sig);
    }

    // A package 3.00 -> 3.10 of the program (padding makes it big enough to watch its download), the signed
    // server list, index and the update manager's own index (no newer update manager).
    void Publish(int port, size_t padding = 0)
    {
        // The installed file the tests read sits under the Prog folder of the source, the folder
        // that the ProgDir line of instinfo.prd names.
        WriteFile(site / "src/instinfo.prd", "TREE\t1\nN\tInstInfo\nL\tProgDir\tProg\nE\n");
        WriteFile(site / "src/Prog/lib/tenvaro/Tenvaro", "new program");
        if (padding > 0) {
            // A fixed seed of 7 gives the same bytes on every run. The cancel test's 6 MiB of
            // padding shows up as "6.0 MB" in the progress text.
            std::mt19937 random(7);
            std::string noise(padding, '\0');
            for (char& c : noise)
                c = static_cast<char>(random());
            WriteFile(site / "src/Prog/lib/tenvaro/Daten.bin", noise);
        }
        CString error;
        package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
        fs::create_directories(package.parent_path());
        ASSERT_TRUE(buildPackage(CString::FromUtf8((site / "src").string()), CString::FromUtf8(package.string()), error))
            << error.ToUtf8();
        // The server list names this same local server, so the index and the package are both
        // served from the site root given to Serve.
        const std::string base = Base(port);
        WriteFile(site / "serverlist.inf", "TREE\t1\nN\tServers\nN\tMANUFACTURER\nL\tName\tZanvik GmbH\nL\tServerAddress\t" +
                                           base + "zanvik/\nE\nE\n");
        // PackageSize and SHA256 in the index come from the package as built. The changed-package
        // test alters a byte afterwards, so the download no longer matches this hash.
        std::string sha;
        uint64_t size = 0;
        ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(package.string()), sha, size));
        WriteFile(site / "zanvik/updates.inf",
              "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.00\n"
              "L\tNewProductVersion\t3.10\nL\tDescr\t<p>Neue Druckmasken und schnellere Suche.</p>\nL\tPackageSize\t" +
                  std::to_string(size) + "\nL\tSHA256\t" + sha + "\nE\nE\n");
        // The update manager's own index says 13.06, which the start treats as not newer. The
        // self-update test rewrites it as 13.07 to get one.
        WriteFile(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf",
              "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tZanvik Updater\nL\tMinVersion\t0\n"
              "L\tNewProductVersion\t13.06\nL\tUpdateLink\tPivrel.pivrel\nL\tPackageSize\t0\nL\tSHA256\t\nE\nE\n");
        // Each index is signed after it is written. A later rewrite needs a new Sign, as the
        // hostile and self-update tests do.
        Sign(site / "serverlist.inf");
        Sign(site / "zanvik/updates.inf");
        Sign(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf");
    }

    std::string Base(int port) const
    {
        return std::string(haveCertificate ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
    }

    std::unique_ptr<Server> Serve(int rate = 0)
    {
        // The site folder must exist before the server starts on it. Publish fills it only
        // afterwards, because the indices need the port the server got.
        fs::create_directories(site);
        auto server = haveCertificate ? std::make_unique<Server>(site.string(), rate, root + "/cert.pem", root + "/key.pem")
                                      : std::make_unique<Server>(site.string(), rate, std::string(), std::string());
        return server;
    }

    MainOptions Options(int port)
    {
        // Tests that must not reach any server pass port 1, where nothing answers.
        MainOptions o;
        o.manufacturer = u"Zanvik GmbH";
        o.updateBase = CString::FromUtf8(Base(port));
        // The CA file is the self-signed certificate itself, so the dialog can verify the local
        // https server.
        if (haveCertificate)
            o.caFile = CString::FromUtf8(root + "/cert.pem");
        o.publicKey = CString::FromUtf8(pub);
        o.programFolder = CString::FromUtf8(root + "/prog/");
        o.dataFolder = CString::FromUtf8(root + "/data/");
        return o;
    }

    // Starts the window and waits for the check after its start.
    bool StartAndCheck(CDlgMain& dialog)
    {
        // When Start fails, the window is never shown and no check is awaited.
        if (!dialog.Start())
            return false;
        dialog.show();
        // The wait ends once a session exists and the status no longer contains three dots.
        return WaitFor([&] { return dialog.Session() != nullptr && !dialog.Status()->text().contains(QStringLiteral("...")); });
    }

    void PressSpace(QWidget* w)
    {
        // A bare key press with the text " ", delivered at once to the widget. On the list it
        // toggles the selected row's box, from state 1 to 2 in the first test.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(w, &space);
    }

    std::string root, priv, pub;
    fs::path tree, site, package;
    bool haveCertificate = false;
};

TEST_F(MainDialogTest, ChecksChoosesDownloadsAndInstallsTheUpdate)
{
    // Rate 0 sends at full speed.
    auto server = Serve();
    // Port 0 means the script could not be started, so the test is skipped rather than failed.
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    // Answers queued with Answer carry text the box must contain. At the end, no box may have come
    // outside the queue and none of the queue may be left.
    CPromptScript prompts;
    CDlgMain dialog(Options(server->Port()));
    ASSERT_TRUE(StartAndCheck(dialog));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("- ONLINE"))) << dialog.windowTitle().toStdString();
    CXListCtrl* list = dialog.List();
    // Two rows: the heading of the available group and the one update.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), u"Verfügbare Updates");
    EXPECT_TRUE(list->GetHeadingRow(0));
    // The "from" version is the installed 3.05, not the package's MinVersion 3.00.
    EXPECT_EQ(list->GetItemText(1, 1), u"Tenvaro (Update von Version 3.05 auf 3.10)");
    EXPECT_EQ(list->GetCheckbox(1, 0), 1);
    // The update row starts selected, so its description fills the description pane and Space acts
    // on it.
    EXPECT_EQ(list->GetFirstSelectedItem(), 1);
    EXPECT_GE(dialog.Description()->Page().Find(u"Neue Druckmasken"), 0) << "the selected update's text";
    EXPECT_TRUE(dialog.ActionButton()->isEnabled());

    // Nothing chosen: the button says so.
    prompts.Answer(IDOK, u"Es wurden keine Updates ausgewählt.");
    // With nothing chosen, the click only shows the queued "no updates chosen" box and starts
    // nothing.
    dialog.ActionButton()->click();
    PressSpace(list);
    // Space changed the box state from 1 to 2, marking the update as chosen.
    EXPECT_EQ(list->GetCheckbox(1, 0), 2);
    SaveShot(dialog, "pivrel_main_chosen");
    prompts.Answer(IDOK, u"Es wird nun mit der Installation der Updates begonnen!");

    // This click starts the download on the worker and then the installation window, so the test
    // waits for the installation to finish.
    dialog.ActionButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.Installation() && dialog.Installation()->IsFinished(); }));
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.10");
    QTreeWidget* steps = dialog.Installation()->Steps();
    // One step row for the one chosen update, marked "Erfolg".
    ASSERT_EQ(steps->topLevelItemCount(), 1);
    EXPECT_EQ(steps->topLevelItem(0)->text(1), QStringLiteral("Erfolg"));
    EXPECT_EQ(dialog.Installation()->Button()->text(), QStringLiteral("Schließen"));
    SaveShot(*dialog.Installation(), "pivrel_installation_done");
    // The list shows the new state: the product is up to date.
    EXPECT_TRUE(dialog.isVisible());
    // The list is refilled after installing. With 3.10 recorded, the available group holds only
    // its "no updates" row.
    EXPECT_EQ(list->GetItemText(1, 1), u"Es sind keine Updates verfügbar");
    SaveShot(dialog, "pivrel_main_after");
    EXPECT_TRUE(prompts.Unexpected().empty()) << prompts.Unexpected()[0].strText.ToUtf8();
    EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(MainDialogTest, AChangedPackageInstallsNothingAndSaysWhy)
{
    auto server = Serve();
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    std::string bytes = ReadFile(package);
    // XOR with 0x20 flips one bit in the middle of the package after its hash went into the signed
    // index. The index stays valid while the download no longer matches it.
    bytes[bytes.size() / 2] ^= 0x20;
    WriteFile(package, bytes);
    CPromptScript prompts;
    // The first box is the start question. The second, with any text, is the error checked below.
    prompts.Answer(IDOK, u"Installation beginnen");
    prompts.Answer(IDOK);
    CDlgMain dialog(Options(server->Port()));
    ASSERT_TRUE(StartAndCheck(dialog));
    ASSERT_EQ(dialog.List()->GetItemCount(), 2);
    PressSpace(dialog.List());
    dialog.ActionButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.Installation() && dialog.Installation()->IsFinished(); }));
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    EXPECT_EQ(Recorded(), u"3.05");
    // The failed step is marked "Fehler", and the tree and the recorded version stay at the old
    // state.
    EXPECT_EQ(dialog.Installation()->Steps()->topLevelItem(0)->text(1), QStringLiteral("Fehler"));
    const std::vector<CString> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_GE(texts[1].Find(u"Prüfsumme falsch"), 0) << texts[1].ToUtf8();
}

TEST_F(MainDialogTest, ACancelledDownloadAsksNothingAndInstallsNothing)
{
    // Slow enough that the download still runs when the test cancels it, however late the test gets to it.
    auto server = Serve(100 * 1024);
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    // 6 MiB of padding at 100 KiB a second takes about 61 seconds to send, far longer than the
    // test needs to reach its cancel.
    Publish(server->Port(), 6 * 1024 * 1024);
    CPromptScript prompts;
    CDlgMain dialog(Options(server->Port()));
    ASSERT_TRUE(StartAndCheck(dialog));
    PressSpace(dialog.List());
    dialog.ActionButton()->click();
    // The download runs on the worker, so it is still going right after the click returns.
    ASSERT_TRUE(dialog.IsDownloading());
    // During a download the action button becomes the cancel button, so the second click below
    // cancels.
    EXPECT_EQ(dialog.ActionButton()->text(), QStringLiteral("Download &abbrechen..."));
    // The progress text names the file, what came of how much, the speed and the time left.
    ASSERT_TRUE(WaitFor([&] { return dialog.Progress()->GetProgressText().Find(u"min)") >= 0; }))
        << dialog.Progress()->GetProgressText().ToUtf8();
    // The package file name is 22 characters, so the first 23 are the name and the space after it.
    const CString text = dialog.Progress()->GetProgressText();
    EXPECT_EQ(text.Left(23), u"Tenvaro_300_310.pivrel ");
    EXPECT_GE(text.Find(u" von 6.0 MB @ "), 0) << text.ToUtf8();
    EXPECT_GE(text.Find(u"/sec ("), 0);
    SaveShot(dialog, "pivrel_main_downloading");
    dialog.ActionButton()->click();
    // Cancelling finishes on the event loop, so the test waits until the flag clears and the
    // button shows its start text again.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsDownloading() && dialog.ActionButton()->text() == QStringLiteral("&Update starten..."); }));
    EXPECT_EQ(dialog.Installation(), nullptr);
    EXPECT_EQ(prompts.Count(), 0u) << "a cancel asks nothing";
    EXPECT_TRUE(dialog.Progress()->GetProgressText().IsEmpty());
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    // Rebuilds the update's identity so folderIn and packageFileName give the paths the download
    // used.
    CUpdate update;
    update.ProductName = u"Tenvaro";
    update.MinVersion = 3.00;
    update.NewProductVersion = u"3.10";
    // The folder comes back in Windows form and is mapped before the filesystem calls.
    const CString folder = MapWindowsPath(update.folderIn(CString::FromUtf8(root + "/dl/")));
    EXPECT_TRUE(fs::is_directory(folder.ToUtf8())) << "the download had begun";
    EXPECT_FALSE(fs::exists((folder + update.packageFileName()).ToUtf8())) << "no half file is left";
}

TEST_F(MainDialogTest, OfflineRowsShowWhetherTheirPackageIsAtHand)
{
    {
        // The online run sits in its own block, so this dialog and its server are gone before the
        // offline runs start.
        auto server = Serve();
        if (server->Port() == 0)
            GTEST_SKIP() << "python3 cannot serve here";
        Publish(server->Port());
        CPromptScript prompts;
        CDlgMain dialog(Options(server->Port()));
        ASSERT_TRUE(StartAndCheck(dialog)); // leaves the signed index of this check in the download folder
        ASSERT_EQ(dialog.List()->GetItemCount(), 2);
    }
    // Switched offline in the settings: nothing is fetched, the last index is read.
    CRegistry::WriteDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", 0);
    // The same offline start twice: first without the package in the download folder, then with
    // it.
    for (bool present : {false, true}) {
        CPromptScript prompts;
        // Port 1 is never contacted, because offline mode fetches nothing.
        CDlgMain dialog(Options(1));
        if (present) {
            // Put the package where the check looks for it.
            CUpdate probeUpdate;
            probeUpdate.ProductName = u"Tenvaro";
            probeUpdate.MinVersion = 3.00;
            probeUpdate.NewProductVersion = u"3.10";
            // The same identity as in the cancel test gives the folder and file name where the
            // check looks for the package.
            const CString folder = probeUpdate.folderIn(CString::FromUtf8(root + "/dl/"));
            fs::create_directories(MapWindowsPath(folder).ToUtf8());
            // overwrite_existing makes the copy succeed even if a file is already there.
            fs::copy_file(package, MapWindowsPath(folder + probeUpdate.packageFileName()).ToUtf8(),
                          fs::copy_options::overwrite_existing);
        }
        ASSERT_TRUE(StartAndCheck(dialog));
        EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("- OFFLINE")));
        CXListCtrl* list = dialog.List();
        ASSERT_EQ(list->GetItemCount(), 2);
        // Offline, only a row whose package is at hand gets a box. Column 2 says "Ja" in green or
        // "Nein" in red.
        EXPECT_EQ(list->HasCheckbox(1, 0), present);
        EXPECT_EQ(list->GetItemText(1, 2), present ? u"Ja" : u"Nein");
        EXPECT_EQ(list->GetItemTextColour(1, 2), present ? RGB(0, 200, 80) : RGB(255, 0, 0));
        SaveShot(dialog, present ? "pivrel_main_offline_present" : "pivrel_main_offline");
        // Offline with a saved index, neither run shows any box.
        EXPECT_EQ(prompts.Count(), 0u);
    }
}

TEST_F(MainDialogTest, GroupsAndTheStartWithoutManufacturer)
{
    {
        CPromptScript prompts;
        MainOptions o = Options(1);
        // An empty manufacturer makes Start fail with result 2, after exactly one box whose text
        // and title are checked.
        o.manufacturer = CString();
        CDlgMain dialog(o);
        EXPECT_FALSE(dialog.Start());
        EXPECT_EQ(dialog.Result(), 2);
        ASSERT_EQ(prompts.Count(), 1u);
        EXPECT_EQ(prompts.Texts()[0], u"Fehlender Parameter 'Manufacturer' !");
        EXPECT_EQ(prompts.Shown()[0].strCaption, u"Fehlender Parameter");
    }
    auto server = Serve();
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    // Already at the new version: the update is listed in its own group without a box, and the available group
    // says that nothing is there.
    SetInstalledVersion(u"3.10");
    CPromptScript prompts;
    CDlgMain dialog(Options(server->Port()));
    ASSERT_TRUE(StartAndCheck(dialog));
    CXListCtrl* list = dialog.List();
    std::vector<CString> rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows.push_back(list->GetItemText(i, 1));
    // Four rows: two group headings, each followed by one row.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], u"Verfügbare Updates");
    EXPECT_EQ(rows[1], u"Es sind keine Updates verfügbar");
    EXPECT_EQ(rows[2], u"Bereits aktualisierte Software");
    EXPECT_TRUE(list->GetHeadingRow(2));
    EXPECT_FALSE(list->HasCheckbox(3, 0));
    // The "no updates" placeholder row is disabled, and the already updated row has no box.
    EXPECT_FALSE(list->GetItemEnabled(1));
    SaveShot(dialog, "pivrel_main_groups");
}

TEST_F(MainDialogTest, AHotfixInstallsOnlyWithItsSignature)
{
    // The package of the update as a hotfix file from outside the index.
    Publish(1);
    // No server runs here; Publish(1) is called only for the package it builds. The hotfix is a
    // copy of it under the package name form.
    const fs::path hotfix = root + "/Tenvaro_300_310.pivrel";
    fs::copy_file(package, hotfix);
    CDlgMain dialog(Options(1));
    // The same file is tried in one dialog, first unsigned and then with a .sig beside it.
    for (bool signed_ : {false, true}) {
        if (signed_) {
            std::string sig;
            ASSERT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(hotfix.string()), priv, sig));
            WriteFile(hotfix.string() + ".sig", sig);
        }
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Es wird nun mit der Installation des Hotfixes begonnen!");
        // The unsigned run adds a second box, the refusal, answered whatever its text.
        if (!signed_)
            prompts.Answer(IDOK);
        // The checks right after the call do not wait, so the installation has finished by the
        // time installHotfix returns.
        dialog.installHotfix(CString::FromUtf8(hotfix.string()));
        ASSERT_NE(dialog.Installation(), nullptr);
        EXPECT_TRUE(dialog.Installation()->IsFinished());
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), signed_ ? "new program" : "old program");
        EXPECT_EQ(Recorded(), signed_ ? u"3.10" : u"3.05");
        EXPECT_TRUE(prompts.Unexpected().empty());
        if (!signed_) {
            ASSERT_EQ(prompts.Texts().size(), 2u);
            EXPECT_GE(prompts.Texts()[1].Find(u"nicht signiert"), 0) << prompts.Texts()[1].ToUtf8();
        }
    }
    // A file not named as packages are is refused at once.
    CPromptScript prompts;
    prompts.Answer(IDOK, u"Ungültiger Hotfix Dateiname!");
    // The file does not exist; its name, which lacks the product_from_to form, is enough for the
    // refusal.
    dialog.installHotfix(CString::FromUtf8(root + "/irgendwas.pivrel"));
    EXPECT_TRUE(prompts.Unexpected().empty());
}

TEST_F(MainDialogTest, DownloadOnlyFetchesThePackageAndInstallsNothing)
{
    auto server = Serve();
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    MainOptions options = Options(server->Port());
    options.adminMode = true;
    CPromptScript prompts;
    CDlgMain dialog(options);
    ASSERT_TRUE(StartAndCheck(dialog));
    CXListCtrl* list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 1), u"Verfügbare Updates");
    EXPECT_EQ(list->GetItemText(1, 1), u"Tenvaro (Update von Version 3.00 auf 3.10)");
    EXPECT_EQ(list->GetItemText(2, 1), u"Heruntergeladene Updates");
    EXPECT_EQ(dialog.ActionButton()->text(), QStringLiteral("&Download starten..."));
    PressSpace(list);
    prompts.Answer(IDOK, u"Download beendet!");
    dialog.ActionButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsDownloading() && prompts.Count() == 1; }));
    EXPECT_TRUE(prompts.Unexpected().empty());
    EXPECT_EQ(dialog.Installation(), nullptr);
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    // The package is in its update folder now: listed as downloaded, without a box.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(1, 1), u"Es sind keine Updates verfügbar");
    EXPECT_EQ(list->GetItemText(2, 1), u"Heruntergeladene Updates");
    EXPECT_FALSE(list->HasCheckbox(3, 0));
    EXPECT_EQ(list->GetItemText(3, 2), u"Ja");
    SaveShot(dialog, "pivrel_main_download_only");
}

TEST_F(MainDialogTest, HostileUpdatesAreRefusedWithTheirMessageAndADowngradeOnlyAfterAnExplicitQuestion)
{
    auto server = Serve();
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    // CommonLib is registered under the manufacturer's Env key, pointing at a folder in the test
    // root; the alias case resolves against it.
    fs::create_directories(root + "/CommonLib/HerstA");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Env", u"CommonLib",
                           CString::FromUtf8(root + "/CommonLib"));
    // A hotfix of src (as Publish made it, or with another description) signed under one name, given under another.
    const auto hotfix = [&](const std::string& signedName, const std::string& givenName, const std::string& instinfo) {
        // Each call rebuilds the source from scratch, so one case's files never leak into the
        // next.
        const fs::path src = root + "/hsrc";
        fs::remove_all(src);
        WriteFile(src / "instinfo.prd", instinfo);
        WriteFile(src / "Prog/lib/tenvaro/Tenvaro", "new program");
        // Every case's package carries a file under Lib/HERST, which the alias case maps outside
        // the catalogue folder.
        WriteFile(src / "Lib/HERST/evil.txt", "evil");
        const fs::path made = root + "/made/" + signedName;
        fs::remove_all(made.parent_path());
        fs::create_directories(made.parent_path());
        CString error;
        EXPECT_TRUE(buildPackage(CString::FromUtf8(src.string()), CString::FromUtf8(made.string()), error));
        std::string sig;
        EXPECT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(made.string()), priv, sig));
        const fs::path given = root + "/given/" + givenName;
        fs::remove_all(given.parent_path());
        fs::create_directories(given.parent_path());
        // The package is renamed after signing, so the signed name and the given name can differ.
        // The signature is written under the given name.
        fs::rename(made, given);
        WriteFile(given.string() + ".sig", sig);
        return CString::FromUtf8(given.string());
    };
    // The smallest description, with only the ProgDir mapping, used by the cases that do not test
    // aliases.
    const std::string progDir = "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n";
    struct Case
    {
        const char* name;
        std::function<CString()> file;
        const char16_t* shown; // the question or message that refuses it
    };
    const std::vector<Case> cases = {
        {"an older hotfix", [&] { return hotfix("Tenvaro_000_301.pivrel", "Tenvaro_000_301.pivrel", progDir); },
         u"ersetzt die installierte Version 3.05 durch die ältere Version 3.01"},
        {"a renamed hotfix", [&] { return hotfix("Tenvaro_305_306.pivrel", "Tenvaro_000_999.pivrel", progDir); },
         u"wurde nicht vom Hersteller signiert"},
        {"an alias leaving the catalogue folder",
         [&] {
             // The alias maps HERST two levels above the catalogue folder, and the new CommonLib
             // dir is Lib.
             return hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel",
                           "TREE\t1\nN\tI\nL\tCommonLibDirAlias\tHERST\t..\\..\\outside\nL\tCommonLibDir_NEW\tLib\nE\n");
         },
         u"führt aus dem Katalogordner heraus"},
        {"a pipe as hotfix",
         [&] {
             // A FIFO under a valid package name. Opening it for reading would block without a
             // writer, so it must be refused by its file type.
             const fs::path pipe = root + "/given/Tenvaro_305_306.pivrel";
             fs::remove_all(pipe.parent_path());
             fs::create_directories(pipe.parent_path());
             EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
             // A placeholder signature. Here the refusal comes from the file type, not from the
             // signature.
             WriteFile(pipe.string() + ".sig", "AAAA");
             return CString::FromUtf8(pipe.string());
         },
         u"keine gewöhnliche Datei"},
    };
    // One dialog serves every case, so a refusal must leave it able to take the next hotfix.
    CDlgMain dialog(Options(server->Port()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString file = c.file();
        CPromptScript prompts;
        // Each case confirms the start question with OK. The refusing box gets IDNO, which in the
        // downgrade case declines the explicit question.
        prompts.Answer(IDOK, u"Es wird nun mit der Installation des Hotfixes begonnen!");
        prompts.Answer(IDNO, c.shown);
        dialog.installHotfix(file);
        EXPECT_TRUE(prompts.Unexpected().empty()) << prompts.Unexpected()[0].strText.ToUtf8();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(Recorded(), u"3.05");
        // Neither the root's "outside" folder nor its parent's may appear, covering both the alias
        // and the product name that climb out.
        EXPECT_FALSE(fs::exists(root + "/outside"));
        EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "outside"));
    }

    // From the server: a product name leaving the download folder is not offered, and a package whose address
    // is sent on to plain http is not fetched.
    WriteFile(site / "zanvik/updates.inf",
              ReadFile(site / "zanvik/updates.inf").substr(0, ReadFile(site / "zanvik/updates.inf").size() - 2) +
                  "N\tUpdate\nL\tProductName\t../../outside\nL\tDisplayName\tBöse\nL\tMinVersion\t0\n"
                  "L\tNewProductVersion\t1.00\nL\tAdvertise\t1\nE\nE\n");
    // The index is re-signed after its rewrite. The rewrite cut the final two characters, "E\n",
    // so a second Update, named to climb out of the download folder, went inside the Updates node
    // before the new closing E.
    Sign(site / "zanvik/updates.inf");
    // The rest runs only with a certificate, where a plain http address differs from the main
    // server's scheme.
    if (!haveCertificate)
        return;
    // A second server on the same site, without TLS, to receive the forwarded request.
    Server plain(site.string(), 0, std::string(), std::string());
    ASSERT_NE(plain.Port(), 0);
    // The .location file beside the package names the plain http address that the request is sent
    // on to.
    WriteFile(package.string() + ".location",
              "http://127.0.0.1:" + std::to_string(plain.Port()) + "/zanvik/Tenvaro/Tenvaro_300_310.pivrel");
    CPromptScript prompts;
    // The hostile product name is reported with one box during the check and is not listed.
    prompts.Answer(IDOK, u"aus dem Download-Verzeichnis herausführt");
    CDlgMain online(Options(server->Port()));
    ASSERT_TRUE(StartAndCheck(online));
    CXListCtrl* list = online.List();
    ASSERT_GE(list->GetItemCount(), 2);
    // Only the genuine update is listed, and no row carries the hostile display name.
    EXPECT_EQ(list->GetItemText(1, 1), u"Tenvaro (Update von Version 3.05 auf 3.10)");
    for (int i = 0; i < list->GetItemCount(); ++i)
        EXPECT_EQ(list->GetItemText(i, 1).Find(u"Böse"), -1);
    PressSpace(list);
    // Queued in the order expected: the failed download, its summary, the start of installation,
    // and the unreadable package.
    prompts.Answer(IDOK, u"Fehler beim Herunterladen der Datei");
    prompts.Answer(IDOK, u"Download mit Fehlern beendet!");
    prompts.Answer(IDOK, u"Es wird nun mit der Installation der Updates begonnen!");
    prompts.Answer(IDOK, u"kann nicht gelesen werden");
    online.ActionButton()->click();
    ASSERT_TRUE(WaitFor([&] { return online.Installation() && online.Installation()->IsFinished(); }));
    // The refused fetch leaves the tree, the recorded version and the outside folder unchanged.
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    EXPECT_EQ(Recorded(), u"3.05");
    EXPECT_FALSE(fs::exists(root + "/outside"));
    EXPECT_TRUE(prompts.Unexpected().empty()) << prompts.Unexpected()[0].strText.ToUtf8();
    SaveShot(online, "pivrel_main_hostile");
}

// A newer update manager on the server: while it is fetched and installed the status says so, also when a box
// then tells that it could not be had; a hotfix that is no package is refused with its box's title.
TEST_F(MainDialogTest, TheSelfUpdateShowsItsStatusAndABrokenHotfixBoxHasItsTitle)
{
    auto server = Serve();
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server->Port());
    // Its package is not on the server.
    WriteFile(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf",
              "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tZanvik Updater\nL\tMinVersion\t0\n"
              "L\tNewProductVersion\t13.07\nL\tUpdateLink\tPivrel.pivrel\nL\tPackageSize\t0\nL\tSHA256\t\nE\nE\n");
    Sign(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf");
    StatusWatch watch;
    // The watch replaces the prompt handler so every box is answered and recorded together with
    // the status.
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&watch);
    CDlgMain dialog(Options(server->Port()));
    watch.dialog = &dialog;
    // Start's result is not checked; the test only needs the self-update that begins during the
    // check.
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !watch.seen.empty(); }));
    // The first box appears while the status still names the update manager's installation.
    EXPECT_EQ(watch.seen[0].second.toStdString(), "Die neueste Version des Updatemanagers wird installiert.");
    SaveShot(dialog, "pivrel_main_self_update");

    // A hotfix of a good name that is no zip.
    const std::string broken = root + "/Tenvaro_305_306.pivrel";
    // A name in the package form whose content is plain text, not a package.
    WriteFile(broken, "kein Paket");
    watch.seen.clear();
    dialog.installHotfix(CString::FromUtf8(broken));
    // The handler is restored before the assertions, so a failing ASSERT cannot leave the watch
    // installed.
    CPromptService::Instance().SetHandler(previous);
    ASSERT_EQ(watch.seen.size(), 2u) << "the question before the installation, then the refusal";
    // Index 1 is the refusal, after the start question; its title names the file that could not be
    // opened.
    EXPECT_EQ(watch.seen[1].first.strCaption.ToUtf8(), "Fehler beim Öffnen der Datei.");
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
}

TEST_F(MainDialogTest, OfflineTheBoxNamesTheCauseAfterTheStatusHasLeftTheCheck)
{
    // Nothing answers at the update server's address.
    StatusWatch watch;
    // Port 1 leaves nothing to answer, so the check fails and the dialog falls back to offline.
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&watch);
    CDlgMain dialog(Options(1));
    watch.dialog = &dialog;
    ASSERT_TRUE(StartAndCheck(dialog));
    // Restored before the assertions, so an early return cannot leave the watch in place.
    CPromptService::Instance().SetHandler(previous);
    ASSERT_FALSE(watch.seen.empty());
    const CString& text = watch.seen[0].first.strText;
    // The box text must begin with the offline notice and then name the unreachable server.
    EXPECT_EQ(text.Find(u"Der Online-Modus steht nicht zur Verfügung.\nDer Server "), 0) << text.ToUtf8();
    EXPECT_GE(text.Find(u"ist nicht erreichbar"), 0) << text.ToUtf8();
    // When the box appeared, the status no longer said the check was running.
    EXPECT_FALSE(watch.seen[0].second.contains(QStringLiteral("wird geprüft"))) << watch.seen[0].second.toStdString();
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("- OFFLINE")));
    SaveShot(dialog, "pivrel_main_offline_cause");
}
