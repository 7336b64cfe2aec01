// The suite installed: the install tree of the build, the installation medium made from it, a silent run of the
// setup from that medium into an empty folder, and the Debian package. Each checks what the programs that read
// the result say (desktop-file-validate, dpkg-deb, dpkg) and that the installed program starts.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

#include "LvFixture.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/Resource.h"
#include "InstallMedium.h"
#include "TestHome.h"
#include "afx/AfxFileName.h"
#include "setup/SetupData.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

struct Ran
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

Ran RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 240000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted(60000))
        return r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The installed main program started with an LV, without a screen: it shows its window, saves a picture and ends.
void ExpectProgramOpensAnLv(const std::string& program, const std::string& work)
{
    fs::create_directories(work);
    const std::string lv = work + "/Kleines LV.zlv";
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), LvFixtureForPositions(3)));
    const std::string shot = work + "/shot.png";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TENVARO_HOME", Q(work + "/home"));
    env.insert("XDG_DATA_HOME", Q(work + "/xdg"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TENVARO_SHOT_AND_QUIT", Q(shot));
    env.remove("TENVARO_INSTALL_DIR");
    Ran r = RunProgram(Q(program), {Q(lv)}, env, 90000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(shot)) << "the main window was shown";
    // A missing file on the command line is named, and the program starts with a new LV; nothing is made under
    // the missing name.
    fs::remove(shot);
    r = RunProgram(Q(program), {Q(work + "/Fehlt.zlv")}, env, 90000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(shot)) << "the main window was shown";
    EXPECT_FALSE(fs::exists(work + "/Fehlt.zlv"));
}

// A shell command that runs with nothing of the build: only the installation's bin/ and the system's folders on
// the path, no library path, a home of its own; the runtime folder is the one of whoever runs it (the test's, or the
// other user's), so that nothing of it stays in the temporary folder.
std::string InstalledOnly(const std::string& prefix, const std::string& work, const std::string& command)
{
    return "env -i PATH='" + prefix + "/bin:/usr/bin:/bin' HOME='" + work + "/home' TENVARO_HOME='" + work +
           "/home' XDG_RUNTIME_DIR=\"$XDG_RUNTIME_DIR\" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen " + command + " 2>&1";
}

unsigned ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

// The help of every edition the program runs in, in the installation's Help folder; and F1 in the installed
// program on a real X server, with the desktop's "open" a recorder of the test's own on the path: the topic of the
// focused form is what it is handed by the key, the edition's start page by the help menu.
void ExpectHelpFromTheInstallation(const std::string& prefix, const std::string& work)
{
    const std::string help = prefix + "/lib/tenvaro/Help";
    const struct
    {
        const char* folder;
        const char* edition;
        const char* title;
    } editions[] = {{"DE", "ZanvikKestrane14", "Zanvik Kestrane 14"},
                    {"DE", "ZanvikVantorel14", "Zanvik Vantorel Kestrane 14"},
                    {"DE", "ZanvikRovendal14", "Zanvik Rovendal Kestrane 14"},
                    {"QuarnelVorev", "QuarnelVorev", "Quarnel Vorev"},
                    {"TormakViaLV", "TormakViaLV", "Tormak LV"},
                    {"KesmarLV", "KesmarLV", "Sandrell Leistungsverzeichnis"},
                    {"Morvel", "Morvel", "Brenvik LV-Angebotsprogramm"}};
    for (const auto& e : editions) {
        const std::string pages = help + "/" + e.folder + "/" + e.edition + "/";
        EXPECT_NE(ReadText(pages + "index.html").find(std::string("<h1>Hilfe zu ") + e.title + "</h1>"), std::string::npos)
            << pages;
        for (const char* page : {"gaeb-import.html", "bearbeiten.html", "bieter.html", "drucken.html", "export.html",
                                 "katalog.html", "einstellungen.html", "updates.html", "style.css"})
            EXPECT_TRUE(fs::exists(pages + page)) << pages << page;
        EXPECT_NE(ReadText(help + "/" + e.folder + "/Tenvaro.ali").find("=bearbeiten.html#positionen"), std::string::npos)
            << e.folder;
    }

    std::string probe;
    if (testsupport::XSessionTool().empty() ||
        testsupport::RunCommand("command -v Xvfb xdotool import >/dev/null", probe) != 0)
        return;
    const std::string desktop = work + "/desktop";
    const std::string record = work + "/opened.txt";
    fs::create_directories(desktop);
    fs::create_directories(work + "/home");
    std::ofstream(desktop + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record + "'\n";
    fs::permissions(desktop + "/xdg-open", fs::perms::owner_all);
    const std::string shots = testsupport::GuiShotsDir(work + "/shots");
    fs::create_directories(shots);
    // F1 in the project view's "Projektnr.": the topic the alias file names for that form, in the program's help
    // window; Escape closes it; then Hilfe › Hilfethemen: the start page in it, its title naming the product once
    // ("Hilfe zu Zanvik Kestrane 14"). The desktop's opener is not asked.
    const std::string steps = "waitwin Kestrane 120\n@ACTIVE:Kestrane@\nwaitfor win~=Kestrane class=QLabel "
                              "text=Projektnr.\nclick win~=Kestrane id=" +
                              std::to_string(IDC_PRJ_NUMBER) + "\nkey F1\nwaitwin ^Das.LV.bearbeiten.*Hilfe$ 60\n"
                              "shot install_help_f1\nfocus Hilfe$\nkey Escape\nnowin Hilfe$\nfocus Kestrane\n"
                              "click win~=Kestrane kind=menu item=Hilfe\nclick class=QMenu kind=menu cmd=" +
                              std::to_string(ID_HELP_FINDER) + "\nwaitwin ^Hilfe.zu.Zanvik.Kestrane.14$ 60\n"
                              "shot install_help_menu\n";
    std::ofstream(work + "/helpsteps.txt") << testsupport::XSessionConditions(steps, testsupport::MakeTempDir("xhelp"));
    std::string out;
    const int rc = testsupport::RunCommand(
        "env -i PATH='" + desktop + ":" + prefix + "/bin:/usr/bin:/bin' HOME='" + work + "/home' TENVARO_HOME='" + work +
            "/home' XDG_RUNTIME_DIR=\"$XDG_RUNTIME_DIR\" LC_ALL=C.UTF-8 '" + testsupport::XSessionTool() +
            "' --size 1400x1000 --out '" + shots +
            "' -- '" + prefix + "/bin/tenvaro' < '" + work + "/helpsteps.txt' 2>&1",
        out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_FALSE(fs::exists(record)) << "the desktop was asked to open: " << ReadText(record);
}

// What a user does every day, with the installation in prefix (its bin/ and lib/tenvaro/) and nothing of the
// build: a GAEB file imported with the installed lvtool, the LV printed into a PDF file (read back with
// pdftotext), the offer evaluation run from the installed program's menu over a folder on a real X server, the LV
// printed from the installed program's window with Ctrl+P, and the installed program started without a screen.
// New files get the permissions of new files.
void ExpectDailyWorkFromTheInstallation(const std::string& prefix, const std::string& work)
{
    const std::string folder = work + "/Angebote/2024";
    fs::create_directories(folder);
    fs::create_directories(work + "/out");
    fs::create_directories(work + "/home");
    const mode_t oldMask = ::umask(022);
    const std::string lv = folder + "/Grundschule.zlv";
    std::string out;
    int rc = testsupport::RunCommand(
        InstalledOnly(prefix, work,
                      "lvtool import '" + testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83' '" +
                          lv + "' --yes"),
        out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("5 Positionen"), std::string::npos) << out;

    const std::string pdf = work + "/out/LV.pdf";
    rc = testsupport::RunCommand(
        InstalledOnly(prefix, work, "lvtool print '" + lv + "' --mask Leistungsverzeichnis --pdf '" + pdf + "'"), out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(ModeOf(pdf), 0644u);
    if (testsupport::RunCommand("pdftotext '" + pdf + "' - 2>/dev/null", out) == 0) {
        EXPECT_NE(out.find("Leistungsverzeichnis Sanitärinstallation Grundschule Süd"), std::string::npos) << out;
        EXPECT_NE(out.find("HT-Rohr DN 100"), std::string::npos) << out;
    }

    std::string probe;
    if (!testsupport::XSessionTool().empty() &&
        testsupport::RunCommand("command -v Xvfb xdotool import >/dev/null", probe) == 0) {
        // Projekt › Angebotsauswertung: the third entry of the menu; the source folder and the target typed in.
        const std::string target = work + "/out/Auswertung.sqlite";
        const std::string workbook = work + "/out/Auswertung.xlsx";
        const std::string printed = work + "/out/Druck.pdf";
        const std::string shots = testsupport::GuiShotsDir(work + "/shots");
        fs::create_directories(shots);
        // Each step that has to wait waits for the window with the keyboard or the file written.
        const std::string steps = "waitwin Kestrane 120\n@ACTIVE:zlv - @\nkey alt+p\nkey Down\nkey Down\n"
                                  "key Return\n@ACTIVE:^Angebotsauswertung@\nkey ctrl+a\n"
                                  "type " + work + "/Angebote/\nkey Tab\nkey Tab\nkey ctrl+a\ntype " + target +
                                  "\nshot install_offerevaluation\nkey Return\n"
                                  "@FILE:" + workbook + "@\n@ACTIVE:zlv - @\nshot install_offerevaluation_done\n"
                                  // Ctrl+P: the installed masks (the LV's preselected), into a PDF file (no printer).
                                  "key ctrl+p\n@ACTIVE:^Drucken Einstellungen@\nshot install_print_masks\nkey Return\n"
                                  "@ACTIVE:PDF@\nkey ctrl+a\ntype " + printed + "\nkey Return\n"
                                  "@FILE:" + printed + "@\n";
        std::ofstream(work + "/steps.txt") << testsupport::XSessionConditions(steps, testsupport::MakeTempDir("xprobe"));
        rc = testsupport::RunCommand(InstalledOnly(prefix, work,
                                                   "'" + testsupport::XSessionTool() + "' --size 1400x1000 --out '" +
                                                       shots + "' -- '" + prefix + "/bin/tenvaro' '" + lv +
                                                       "' < '" + work + "/steps.txt'"),
                                     out);
        EXPECT_EQ(rc, 0) << out;
        ASSERT_TRUE(fs::exists(target)) << out;
        EXPECT_EQ(ModeOf(target), 0644u);
        EXPECT_EQ(ModeOf(workbook), 0644u);
        CDaoDatabase db;
        db.Open(CString::FromUtf8(target), FALSE, TRUE);
        // One row with the shipped rebate groups' columns: the imported positions carry no group, so A9.
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT Projektname, RA9_Sonstiges FROM Evaluation");
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetFieldValue(0).GetString(), CString(u"Sanitärinstallation Grundschule Süd"));
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
        rs.Close();
        db.Close();
        EXPECT_EQ(ModeOf(printed), 0644u);
        if (testsupport::RunCommand("pdftotext '" + printed + "' - 2>/dev/null", out) == 0) {
            EXPECT_NE(out.find("Leistungsverzeichnis Sanitärinstallation Grundschule Süd"), std::string::npos) << out;
        }
    }
    ::umask(oldMask);
    ExpectHelpFromTheInstallation(prefix, work + "/help");
    ExpectProgramOpensAnLv(prefix + "/bin/tenvaro", work + "/run");
}

// One install tree for the tests of this process.
const std::string& InstallTree()
{
    static std::string prefix;
    if (prefix.empty()) {
        std::string dir = testsupport::MakeTempDir("tree");
        Ran r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(dir)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        prefix = dir;
    }
    return prefix;
}

} // namespace

TEST(InstallTreeTest, HoldsTheSuiteTheDesktopEntryAndTheFileType)
{
    const std::string& prefix = InstallTree();
    const std::string app = prefix + "/lib/tenvaro";
    for (const char* file : {"Tenvaro", "Ambrel", "libPardell.so", "Tools/libHollix.so", "Tools/libKorvane.so",
                             "data.ppx", "PrintLayouts/LV.xlt", "VorlageLeer.xlt", "Rabattgruppen.csv",
                             "lvtool", "lvtool-print.so", "mattool", "cattool"})
        EXPECT_TRUE(fs::exists(app + "/" + file)) << file;
    EXPECT_TRUE(fs::is_directory(app + "/machine")) << "the installation's part of the registry";
    EXPECT_FALSE(fs::exists(app + "/prxtool")) << "developer tools stay out";
    EXPECT_FALSE(fs::exists(app + "/gaebtool")) << "developer tools stay out";
    EXPECT_EQ(fs::read_symlink(prefix + "/bin/tenvaro").string(), "../lib/tenvaro/Tenvaro");
    for (const char* tool : {"lvtool", "mattool", "cattool"})
        EXPECT_EQ(fs::read_symlink(prefix + "/bin/" + tool).string(), std::string("../lib/tenvaro/") + tool);
    // Every print mask the build makes, in the same place below PrintLayouts.
    const fs::path built = fs::path(TENVARO_BUILD_DIR) / "bin" / "PrintLayouts";
    int masks = 0;
    for (auto it = fs::recursive_directory_iterator(built); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().extension() != ".prx")
            continue;
        ++masks;
        const fs::path rel = it->path().lexically_relative(built);
        EXPECT_TRUE(fs::exists(app + "/PrintLayouts/" + rel.string())) << rel;
    }
    EXPECT_GT(masks, 10);
    EXPECT_TRUE(fs::exists(app + "/PrintLayouts/Leistungsverzeichnis.prx"));
    const std::string entry = prefix + "/share/applications/tenvaro.desktop";
    EXPECT_NE(ReadText(entry).find("Exec=\"" + app + "/Tenvaro\" %f"), std::string::npos) << ReadText(entry);
    EXPECT_NE(ReadText(prefix + "/share/mime/packages/tenvaro-lv.xml").find("*.zlv"), std::string::npos);
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/tenvaro.svg"));
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    Ran r = RunProgram(validate, {Q(entry)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

// The table of docs/installation.md names what the install tree holds: every file and folder of lib/tenvaro (our
// own shared libraries as a group) and every library of Tools/.
TEST(InstallTreeTest, TheDocumentsTableNamesWhatTheTreeHolds)
{
    const std::string app = InstallTree() + "/lib/tenvaro";
    const std::string doc = ReadText(testsupport::SourceDir() + "/docs/installation.md");
    const size_t table = doc.find("## The install tree");
    ASSERT_NE(table, std::string::npos);
    const std::string section = doc.substr(table, doc.find("\n## ", table + 1) - table);
    const auto hasRow = [&](const std::string& folder) {
        return section.find("| `" + folder + "` |") != std::string::npos;
    };
    // The names in backquotes of the table's row for a folder.
    const auto named = [&](const std::string& folder, std::string* text = nullptr) {
        std::set<std::string> names;
        const size_t at = section.find("| `" + folder + "` |");
        if (at == std::string::npos)
            return names;
        const std::string row = section.substr(at + folder.size() + 4, section.find('\n', at) - at - folder.size() - 4);
        if (text)
            *text = row;
        for (size_t open = row.find('`'); open != std::string::npos; open = row.find('`', open + 1)) {
            const size_t close = row.find('`', open + 1);
            if (close == std::string::npos)
                break;
            names.insert(row.substr(open + 1, close - open - 1));
            open = close;
        }
        return names;
    };
    std::string programs;
    const std::set<std::string> top = named("P/lib/tenvaro/", &programs);
    ASSERT_FALSE(top.empty());
    EXPECT_NE(programs.find("our shared libraries"), std::string::npos);
    for (const auto& e : fs::directory_iterator(app)) {
        std::string name = e.path().filename().string();
        if (e.is_directory())
            name += "/";
        // Folders with a row of their own; our shared libraries as a group.
        if (hasRow("P/lib/tenvaro/" + name))
            continue;
        if (name.rfind("lib", 0) == 0 && e.path().extension() == ".so" && name != "lvtool-print.so")
            continue;
        // A folder may be named by what it holds ("Common Files/Kalkulation/").
        EXPECT_TRUE(std::any_of(top.begin(), top.end(), [&](const std::string& n) {
            return n == name || n.rfind(name, 0) == 0 || (e.is_directory() && n == name.substr(0, name.size() - 1));
        })) << name << " is not in the table";
    }
    std::set<std::string> tools;
    for (const auto& e : fs::directory_iterator(app + "/Tools"))
        tools.insert(e.path().filename().string());
    EXPECT_EQ(named("P/lib/tenvaro/Tools/"), tools);
}

TEST(InstallTreeTest, DailyWorkFromTheInstalledTreeAlone)
{
    // A tree of its own, so that nothing another case does in the shared one shows here.
    const std::string prefix = testsupport::MakeTempDir("dailytree");
    const Ran r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(prefix)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectDailyWorkFromTheInstallation(prefix, testsupport::MakeTempDir("daily"));
}

namespace {

// Kind, mode, owner, size and time of the last change of the content of everything below a folder (and of the
// folder): what a started program may not change in its installation. Reading changes none of them. (Not the time
// of the last change of the inode: the test's own giving back of modes sets it.)
std::map<std::string, std::string> TreeState(const std::string& root)
{
    std::map<std::string, std::string> state;
    const auto note = [&state](const fs::path& p) {
        struct stat st
        {
        };
        if (::lstat(p.c_str(), &st) != 0)
            return;
        state[p.string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                            std::to_string(st.st_gid) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    };
    note(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        note(entry.path());
    return state;
}

} // namespace

// Root installs the tree into a folder only root may write; another user starts the installed program twice. Each
// time the main window is the first thing he sees (no box before it), the names he gave new nodes are offered again
// after the restart, and nothing below the installation has changed: what he keeps is kept with his settings.
TEST(InstallTreeTest, AnotherUserWorksWithRootsInstallationWhichStaysAsItWas)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to install as root and start the program as another user";
    std::string probe;
    if (testsupport::XSessionTool().empty() ||
        testsupport::RunCommand("command -v Xvfb xdotool import >/dev/null", probe) != 0)
        GTEST_SKIP() << "needs the real-X driver";
    const std::string prefix = testsupport::MakeTempDir("rootstree");
    const mode_t oldMask = ::umask(022);
    const Ran r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(prefix)});
    ::umask(oldMask);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ::chmod(prefix.c_str(), 0755);
    EXPECT_EQ(ModeOf(prefix + "/lib/tenvaro/Common Files/Kalkulation/kalkulation.klk"), 0644u)
        << "the installation ships the calculation database";
    const auto installed = TreeState(prefix);

    const std::string work = testsupport::MakeTempDir("otheruser");
    const std::string shots = testsupport::GuiShotsDir(work + "/shots");
    for (const char* sub : {"/home", "/lv", "/x1", "/x2"})
        fs::create_directories(work + sub);
    fs::create_directories(shots);
    ::chmod(shots.c_str(), 0777); // the other user's pictures
    const std::string lv = work + "/lv/Nord.zlv";
    const char* const kTreeSpace = "win~=Kestrane class=QTreeWidget at=50%,-10";
    const auto newNode = [](const std::string& entry, const std::string& name) {
        return "click kind=menu item=Bearbeiten\nclick kind=menu item~='^" + entry + "'\n@ACTIVE:^" + entry +
               "@\ntype " + name + "\nkey Return\n";
    };
    const std::string quit = "key alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
    // First start: a new LV with a lot, a trade and a title, saved.
    const std::string first = "waitwin Kestrane 120\n@ACTIVE:^Unbenannt@\nshot install_other_user_1\nclick " +
                              std::string(kTreeSpace) + "\nkey Home\n" + newNode("Neues Los", "Los Nord") +
                              "@ACTIVE:^Unbenannt \\* @\n" + newNode("Neues Gewerk", "Heizung") +
                              "@ACTIVE:^Unbenannt \\* @\n" + newNode("Neuer Titel", "Heizkoerper Nord") +
                              "@ACTIVE:^Unbenannt \\* @\nkey ctrl+s\n@ACTIVE:^Speichern@\ntype " + lv +
                              "\nkey Return\n@ACTIVE:Nord.zlv - @\n" + quit;
    // Started again on it: a new title offers the name given before.
    const std::string second = "waitwin Kestrane 120\n@ACTIVE:Nord.zlv - @\nshot install_other_user_2\nclick " +
                               std::string(kTreeSpace) + "\nkey Home\n@SEEN:key KP_Multiply@\n@SEEN:key Down Down@\n"
                               "click kind=menu item=Bearbeiten\nclick kind=menu item~='^Neuer Titel'\n"
                               "@ACTIVE:^Neuer Titel@\nwaitfor win~='^Neuer Titel' id=" +
                               std::to_string(IDC_NODE_LIST) +
                               " kind=item item='Heizkoerper Nord'\nshot install_other_user_recent\nkey Escape\n"
                               "@ACTIVE:Nord.zlv - @\n" + quit;
    const struct
    {
        const std::string& steps;
        const char* dir;
        const char* args;
    } runs[] = {{first, "/x1", ""}, {second, "/x2", " '__LV__'"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.dir);
        std::ofstream(work + run.dir + "/steps.txt")
            << testsupport::XSessionConditions(run.steps, work + run.dir);
        std::string args = run.args;
        if (const auto at = args.find("__LV__"); at != std::string::npos)
            args.replace(at, 6, lv);
        const std::string command = InstalledOnly(prefix, work,
                                                  "'" + testsupport::XSessionTool() + "' --size 1400x1000 --out '" +
                                                      shots + "' -- '" + prefix + "/bin/tenvaro'" + args + " < '" +
                                                      work + run.dir + "/steps.txt'");
        const int status = testsupport::RunAsOtherUser(
            [&] {
                std::string out;
                const int rc = testsupport::RunCommand(command, out);
                std::ofstream(work + run.dir + "/out.txt") << out;
                return rc;
            },
            prefix);
        EXPECT_EQ(status, 0) << ReadText(work + run.dir + "/out.txt");
        const auto now = TreeState(prefix);
        std::string changed;
        for (const auto& [path, state] : now)
            if (installed.count(path) == 0 || installed.at(path) != state)
                changed += path + " " + state + "\n";
        for (const auto& [path, state] : installed)
            if (now.count(path) == 0)
                changed += path + " gone\n";
        EXPECT_EQ(changed, "") << "what changed below the installation";
    }
    EXPECT_NE(ReadText(work + "/home/struktur.zru").find("Heizkoerper Nord"), std::string::npos);
    EXPECT_TRUE(fs::exists(work + "/home/Kalkulation/kalkulation.klk"));
}

// Root installs the tree into a folder only root may write, and root, its owner, and another user work with it: the
// program, lvtool and the update manager, while a program of the installation has its calculation database open.
// Nothing below the installation changes (each user's calculation data is his own copy), the update manager of a
// plain run records nothing about the installation, and the first start of a user leaves the installation's menu
// entry in force where the desktop's folders hold it; where they do not, the user's entry has its name and icon.
TEST(InstallTreeTest, RootAndAnotherUserRunTheInstallationWhichStaysAsItWas)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to install as root and run the installation as another user";
    const std::string prefix = testsupport::MakeTempDir("rootsown");
    const mode_t oldMask = ::umask(022);
    const Ran r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(prefix)});
    ::umask(oldMask);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ::chmod(prefix.c_str(), 0755);
    const std::string app = prefix + "/lib/tenvaro";
    const std::string klk = app + "/Common Files/Kalkulation/kalkulation.klk";
    ASSERT_TRUE(fs::is_regular_file(klk));
    const auto installed = TreeState(prefix);

    // A program of the installation holds the calculation database open meanwhile.
    testsupport::HeldInAnotherProcess holder([&] {
        ::setenv("TENVARO_INSTALL_DIR", app.c_str(), 1);
        auto* db = new CDaoDatabase;
        try {
            db->Open(CString::FromUtf8(klk), FALSE, TRUE);
        } catch (CDaoException* e) {
            e->Delete();
            return false;
        }
        return true;
    });
    ASSERT_TRUE(holder.Holds());

    const std::string d83 = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83";
    const std::string entry = "/home/.local/share/applications/tenvaro.desktop";
    // One user's work in a fresh home below work: an import, the program's first start (the installation's share
    // folder on the desktop's folders), the update manager, and a start where the desktop's folders lack the entry.
    const auto workWith = [&](const std::string& work, std::string& log) {
        int failed = 0;
        const auto run = [&](const std::string& command, bool mustSucceed) {
            std::string out;
            const int rc = testsupport::RunCommand(InstalledOnly(prefix, work, command), out);
            log += "$ " + command + "\n" + out + "\n";
            if (mustSucceed && rc != 0)
                ++failed;
        };
        const std::string lv = work + "/lv/Nord.zlv";
        run("lvtool import '" + d83 + "' '" + lv + "' --yes", true);
        run("lvtool positions '" + lv + "'", true);
        run("XDG_DATA_DIRS='" + prefix + "/share:/usr/share' TENVARO_SHOT_AND_QUIT='" + work + "/shot1.png' tenvaro '" +
                lv + "'",
            true);
        log += fs::exists(work + entry) ? "user entry after the first start\n" : "";
        run("'" + app + "/Pivrel' '" + work + "/Fehlt_305_306.pivrel' /Silent", false);
        run("XDG_DATA_DIRS=/usr/share TENVARO_SHOT_AND_QUIT='" + work + "/shot2.png' tenvaro '" + lv + "'", true);
        return failed;
    };
    const std::string rootWork = testsupport::MakeTempDir("rootruns");
    const std::string otherWork = testsupport::MakeTempDir("otherruns");
    for (const std::string& work : {rootWork, otherWork})
        for (const char* sub : {"/home", "/lv"})
            fs::create_directories(work + sub);
    std::string rootLog;
    EXPECT_EQ(workWith(rootWork, rootLog), 0) << rootLog;
    const int status = testsupport::RunAsOtherUser(
        [&] {
            std::string log;
            const int failed = workWith(otherWork, log);
            std::ofstream(otherWork + "/log.txt") << log;
            return failed;
        },
        prefix);
    const std::string otherLog = ReadText(otherWork + "/log.txt");
    EXPECT_EQ(status, 0) << otherLog;
    EXPECT_EQ(holder.Release(), 0);

    const auto now = TreeState(prefix);
    std::string changed;
    for (const auto& [path, state] : now)
        if (installed.count(path) == 0 || installed.at(path) != state)
            changed += path + " " + state + "\n";
    for (const auto& [path, state] : installed)
        if (now.count(path) == 0)
            changed += path + " gone\n";
    EXPECT_EQ(changed, "") << "what changed below the installation";

    for (const auto& [work, log] : {std::pair{rootWork, rootLog}, std::pair{otherWork, otherLog}}) {
        SCOPED_TRACE(work);
        EXPECT_TRUE(fs::exists(work + "/home/Kalkulation/kalkulation.klk"));
        EXPECT_TRUE(fs::exists(work + "/shot1.png")) << log;
        EXPECT_EQ(log.find("user entry after the first start"), std::string::npos) << log;
        const std::string written = ReadText(work + entry);
        EXPECT_NE(written.find("\nName=Tenvaro\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nIcon=" + prefix + "/share/icons/hicolor/scalable/apps/tenvaro.svg\n"),
                  std::string::npos)
            << written;
    }
}

// One installation medium for the tests of this process, made from the install tree as the target "medium" makes
// it; empty when that failed.
const std::string& installtest::Medium()
{
    static std::string made;
    if (!made.empty())
        return made;
    const std::string work = testsupport::MakeTempDir("medium");
    const std::string stage = work + "/stage";
    const std::string medium = work + "/medium";
    Ran r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(stage), "--component", "suite"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram(TENVARO_CMAKE, {"--install", TENVARO_BUILD_DIR, "--prefix", Q(work + "/inst"), "--component", "medium"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram(TENVARO_CMAKE, {"-DSTAGE=" + Q(stage), "-DINSTALLER=" + Q(work + "/inst/medium/ProductSetup"),
                            "-DSOURCE=" + Q(testsupport::SourceDir()), "-DMEDIUM=" + Q(medium),
                            "-DVERSION=" TENVARO_VERSION, "-P", Q(testsupport::SourceDir() + "/cmake/MakeMedium.cmake")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (r.exitCode == 0)
        made = medium;
    return made;
}

namespace {

using installtest::Medium;

QProcessEnvironment SetupEnvironment(const std::string& work)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TENVARO_HOME", Q(work + "/home"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("TENVARO_INSTALL_DIR");
    return env;
}

} // namespace

TEST(InstallMediumTest, SilentSetupInstallsRecordsAndKnowsItIsInstalled)
{
    const std::string work = testsupport::MakeTempDir("silent");
    const std::string medium = Medium();
    ASSERT_FALSE(medium.empty());
    for (const char* file : {"Setup/Setup.inf", "Setup/Ambrel", "Setup/Tools/libKorvane.so", "Setup/EULA/License_DE.txt",
                             "Tenvaro/Setup.ini", "Tenvaro/Tenvaro.infx", "Tenvaro/CD.1", "Tenvaro/Setup",
                             "Tenvaro/Files/Programm/lib/tenvaro/Tenvaro",
                             "Tenvaro/Files/Programm/lib/tenvaro/lvtool", "Tenvaro/Files/Programm/bin/lvtool",
                             "Tenvaro/Files/Programm/lib/tenvaro/Rabattgruppen.csv",
                             "Tenvaro/Files/Programm/lib/tenvaro/Help/DE/ZanvikKestrane14/index.html",
                             "Tenvaro/Files/Programm/lib/tenvaro/Help/TormakViaLV/Tenvaro.ali",
                             "Tenvaro/Files/Druckvorlagen/lib/tenvaro/PrintLayouts/LV.xlt",
                             "Tenvaro/Files/Druckvorlagen/lib/tenvaro/PrintLayouts/Angebot.prx"})
        EXPECT_TRUE(fs::exists(medium + "/" + file)) << file;

    // Into an empty folder whose name has a blank.
    const std::string target = work + "/Ziel Ordner/tenvaro";
    const QProcessEnvironment env = SetupEnvironment(work);
    Ran r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/S", "/TargetDir=" + Q(target)}, env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(target + "/lib/tenvaro/PrintLayouts/LV.xlt"));
    // What was done goes to the output, as docs/installation.md says; nothing is said on the error output.
    EXPECT_NE(r.out.find("Setup: Tenvaro " TENVARO_VERSION " ist in " + target + " installiert."), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("installiert"), std::string::npos) << r.err;
    EXPECT_NE(ReadText(testsupport::SourceDir() + "/docs/installation.md")
                  .find("asks nothing: what it did goes to the standard output"),
              std::string::npos);

    // The record, with the installation.
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(target)));
    const CString key = InstallationKeyOf(u"Tenvaro");
    CString value;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"Version", value));
    EXPECT_EQ(value, CString(TENVARO_VERSION));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"TargetDir", value));
    EXPECT_EQ(value, CString::FromUtf8(target));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"Manufacturer", value));
    EXPECT_EQ(value, CString(u"Zanvik GmbH"));
    for (const char16_t* feature : {u"Programm", u"Druckvorlagen"}) {
        EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, key + u"\\Features\\" + feature, u"Version", value));
        EXPECT_EQ(value, CString(TENVARO_VERSION));
    }
    SetMachineFolder(CString());
    const std::string entry = ReadText(target + "/share/applications/tenvaro.desktop");
    EXPECT_NE(entry.find("Exec=\"" + target + "/lib/tenvaro/Tenvaro\" %f"), std::string::npos) << entry;

    // A second run knows it is installed.
    r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/S", "/TargetDir=" + Q(target)}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Setup: Das Programm ist bereits installiert und auf dem aktuellen Stand.\n"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.err.find("bereits installiert"), std::string::npos) << r.err;

    ExpectDailyWorkFromTheInstallation(target, work + "/daily");

    // A target folder with a double quote is refused and nothing is installed.
    const std::string evil = work + "/evil\"x";
    r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/S", "/TargetDir=" + Q(evil)}, env);
    EXPECT_NE(r.exitCode, 0);
    // A message of the setup, as the setup says it: no mark of the message box it would have been.
    EXPECT_NE(r.err.find("Setup: Der Ordner '" + evil + "' enthält ein Anführungszeichen"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("[message]"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(evil));
}

// A target folder named in Latin-1 bytes is installed into under those bytes, and recorded so: never under another
// name. A desktop entry could not name it in UTF-8: there is none, and the run says so on the error output.
// (Started through the shell: a program argument of Qt's would be text, not the name's bytes.)
TEST(InstallMediumTest, SilentSetupInstallsIntoATargetNamedInLatin1)
{
    const std::string medium = Medium();
    ASSERT_FALSE(medium.empty());
    const std::string work = testsupport::MakeTempDir("latin1");
    const std::string target = work + "/inst-\xff";
    std::string out;
    const int rc = testsupport::RunCommand("env -u TENVARO_INSTALL_DIR TENVARO_HOME='" + work +
                                               "/home' QT_QPA_PLATFORM=offscreen '" + medium +
                                               "/Setup/Ambrel' /S '/TargetDir=" + target + "' 2>&1",
                                           out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_TRUE(fs::is_regular_file(target + "/lib/tenvaro/Tenvaro"));
    EXPECT_FALSE(fs::exists(target + "/share/applications/tenvaro.desktop"));
    EXPECT_NE(out.find("Setup: Der Name des Zielordners '" + work + "/inst-\u00ff' ist nicht in UTF-8 kodiert"),
              std::string::npos)
        << out;
    for (const auto& e : fs::directory_iterator(work))
        EXPECT_EQ(e.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos) << e.path();
    const CString name = AfxFileNameToString(target);
    SetMachineFolder(SetupData::MachineFolderOf(name));
    CString value;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro"), u"TargetDir", value));
    SetMachineFolder(CString());
    EXPECT_EQ(value.ToUtf8(), target);
}

// A medium that lacks what the setup needs is refused by a silent run too: a German message on the error output
// that names the file and what is wrong with it, a non-zero exit, and nothing installed. So is the setup started
// from the build folder, which is no medium.
TEST(InstallMediumTest, SilentSetupRefusesABrokenMedium)
{
    const std::string medium = Medium();
    ASSERT_FALSE(medium.empty());
    const std::string work = testsupport::MakeTempDir("broken");
    const QProcessEnvironment env = SetupEnvironment(work);
    const std::string inf = ReadText(medium + "/Setup/Setup.inf");
    const std::string ini = ReadText(medium + "/Tenvaro/Setup.ini");
    const std::string infx = ReadText(medium + "/Tenvaro/Tenvaro.infx");
    std::string utf16 = "\xFE\xFF"; // big-endian: not a form the setup reads
    for (char c : ini) {
        utf16 += '\0';
        utf16 += c;
    }
    struct Case
    {
        const char* what;
        std::string setupIni;     // empty: no product folder
        std::string featureFile;
        const char* file;         // below the broken medium
        const char* says;
    } cases[] = {
        {"an empty Setup.ini", "\n", infx, "Tenvaro/Setup.ini", "nennt kein Produkt"},
        {"a UTF-16 Setup.ini", utf16, infx, "Tenvaro/Setup.ini", "nennt kein Produkt"},
        {"no product folder", "", infx, "Setup/Setup.inf", "fehlt der Produktordner 'Tenvaro'"},
        {"an empty feature file", ini, "", "Tenvaro/Tenvaro.infx", "ist leer oder unvollständig"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A medium of the few files the setup reads; its program and libraries are those of the real medium.
        const std::string broken = work + "/m" + std::to_string(++n);
        testsupport::WriteFile(broken + "/Setup/Setup.inf", inf);
        if (!c.setupIni.empty()) {
            testsupport::WriteFile(broken + "/Tenvaro/Setup.ini", c.setupIni == "\n" ? std::string() : c.setupIni);
            testsupport::WriteFile(broken + "/Tenvaro/Tenvaro.infx", c.featureFile);
            testsupport::WriteFile(broken + "/Tenvaro/CD.1", ReadText(medium + "/Tenvaro/CD.1"));
            fs::copy_file(medium + "/Tenvaro/Setup", broken + "/Tenvaro/Setup");
            fs::copy(medium + "/Tenvaro/Files", broken + "/Tenvaro/Files", fs::copy_options::recursive);
        }
        const std::string target = work + "/ziel" + std::to_string(n);
        const Ran r = RunProgram(Q(medium + "/Setup/Ambrel"),
                                 {"/S", "/Source=" + Q(broken), "/TargetDir=" + Q(target)}, env);
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(broken + "/" + c.file), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("cmake --build build --target medium"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(target)) << c.what << ": nothing installed";
    }
    // The setup program of the build folder: no medium beside it.
    const std::string target = work + "/ausdembau";
    const Ran r = RunProgram(Q(std::string(TENVARO_BUILD_DIR) + "/bin/Ambrel"), {"/S", "/TargetDir=" + Q(target)}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(TENVARO_BUILD_DIR) + "/bin/Setup.inf' fehlt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cmake --build build --target medium"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Manufacturer is missing"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(target));
}

// A target folder with folder links planted where the installation writes (the print masks' folder, the
// registry's folder with the update key and server) is refused, and nothing is written into the links' targets;
// for root, so is an existing target folder that other users may write.
TEST(InstallMediumTest, SilentSetupRefusesATargetWithLinksOrThatOthersMayWrite)
{
    const std::string medium = Medium();
    ASSERT_FALSE(medium.empty());
    const std::string work = testsupport::MakeTempDir("links");
    const QProcessEnvironment env = SetupEnvironment(work);
    for (const char* planted : {"lib/tenvaro/PrintLayouts", "lib/tenvaro/machine/registry"}) {
        const std::string target = testsupport::MakeTempDir("ziel");
        const std::string elsewhere = testsupport::MakeTempDir("fremd");
        const fs::path link = fs::path(target) / planted;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(elsewhere, link);
        const Ran r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/S", "/TargetDir=" + Q(target)}, env);
        EXPECT_EQ(r.exitCode, 1) << planted << ": " << r.err;
        EXPECT_NE(r.err.find("'" + link.string() + "' ist ein Verweis"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << planted << ": nothing written through the link";
        EXPECT_FALSE(fs::exists(target + "/lib/tenvaro/Tenvaro")) << planted;
    }
    // A relative folder is named as the cause.
    {
        const Ran r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/TargetDir=rel/inst", "/S"}, env);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("Der Zielordner 'rel/inst' ist kein absoluter Pfad"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("schreibgeschützt"), std::string::npos) << r.err;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rule for folders others may write holds for root";
    const std::string open = testsupport::MakeTempDir("offen");
    ::chmod(open.c_str(), 0777);
    const Ran r = RunProgram(Q(medium + "/Setup/Ambrel"), {"/S", "/TargetDir=" + Q(open)}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("von anderen Benutzern geändert werden"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(open));
}

TEST(DebianPackageTest, BuildsListsDependenciesAndInstallsIntoACleanRoot)
{
    if (!std::getenv("TENVARO_TEST_DEB"))
        GTEST_SKIP() << "set TENVARO_TEST_DEB=1 to build and check the Debian package";
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    const std::string work = testsupport::MakeTempDir("deb");
    Ran r = RunProgram(TENVARO_CPACK, {"-G", "DEB", "--config", QString(TENVARO_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                Q(work)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string deb;
    for (auto& e : fs::directory_iterator(work)) {
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    }
    ASSERT_FALSE(deb.empty());
    r = RunProgram("dpkg-deb", {"-c", Q(deb)});
    ASSERT_EQ(r.exitCode, 0);
    for (const char* path : {"./usr/lib/tenvaro/Tenvaro", "./usr/lib/tenvaro/Tools/libHollix.so",
                             "./usr/share/applications/tenvaro.desktop", "./usr/share/mime/packages/tenvaro-lv.xml",
                             "./usr/bin/tenvaro -> ../lib/tenvaro/Tenvaro", "./usr/lib/tenvaro/machine/",
                             "./usr/bin/lvtool -> ../lib/tenvaro/lvtool", "./usr/bin/mattool -> ../lib/tenvaro/mattool",
                             "./usr/bin/cattool -> ../lib/tenvaro/cattool", "./usr/lib/tenvaro/lvtool-print.so",
                             "./usr/lib/tenvaro/Rabattgruppen.csv", "./usr/lib/tenvaro/PrintLayouts/Angebot.prx",
                             "./usr/lib/tenvaro/Help/DE/ZanvikKestrane14/index.html",
                             "./usr/lib/tenvaro/Help/DE/Tenvaro.ali", "./usr/lib/tenvaro/Help/Morvel/Morvel/drucken.html"})
        EXPECT_NE(r.out.find(path), std::string::npos) << path;
    // The package's documents (the user's documents among them), and a manual page for every program it puts on the
    // path.
    const std::string listing = r.out;
    for (const char* path : {"./usr/share/doc/tenvaro/copyright", "./usr/share/doc/tenvaro/changelog.Debian.gz",
                             "./usr/share/doc/tenvaro/README.md", "./usr/share/doc/tenvaro/docs/command-line.md",
                             "./usr/share/doc/tenvaro/docs/updates.md"})
        EXPECT_NE(listing.find(path), std::string::npos) << path;
    std::vector<std::string> onPath;
    for (size_t at = listing.find(" ./usr/bin/"); at != std::string::npos; at = listing.find(" ./usr/bin/", at + 1)) {
        const std::string name = listing.substr(at + 11, listing.find_first_of(" \n", at + 11) - at - 11);
        if (!name.empty())
            onPath.push_back(name);
    }
    std::sort(onPath.begin(), onPath.end());
    EXPECT_EQ(onPath, (std::vector<std::string>{"cattool", "lvtool", "mattool", "tenvaro"}));
    for (const std::string& name : onPath)
        EXPECT_NE(listing.find("./usr/share/man/man1/" + name + ".1.gz"), std::string::npos) << name;
    r = RunProgram("dpkg-deb", {"-I", Q(deb)});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Depends:"), std::string::npos) << r.out;
    // Each package is named once in Depends.
    {
        const size_t at = r.out.find(" Depends: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string depends = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
        std::map<std::string, int> named;
        for (size_t from = 0; from <= depends.size();) {
            const size_t comma = std::min(depends.find(',', from), depends.size());
            std::string item = depends.substr(from, comma - from);
            item.erase(0, item.find_first_not_of(' '));
            ++named[item.substr(0, item.find_first_of(" (|"))];
            from = comma + 1;
        }
        for (const auto& [name, times] : named)
            EXPECT_EQ(times, 1) << name << " in " << depends;
        // Where the build names the loader's version itself (packed relocations), the higher one stays.
        EXPECT_EQ(named.count("libc6"), 1u) << depends;
        if (ReadText(std::string(TENVARO_BUILD_DIR) + "/debian/dpkg-shlibdeps").find("libc6 (>= 2.36)") !=
            std::string::npos) {
            EXPECT_NE(depends.find("libc6 (>= 2.36)"), std::string::npos) << depends;
        }
    }
    std::string version;
    if (const size_t at = r.out.find(" Version: "); at != std::string::npos)
        version = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
    EXPECT_EQ(version, TENVARO_VERSION "-1");
    EXPECT_NE(r.out.find("libqt6widgets6"), std::string::npos) << "computed from the binaries: " << r.out;
    EXPECT_NE(r.out.find("libsqlite3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("libchm1"), std::string::npos) << "compiled help files: " << r.out;
    EXPECT_NE(r.out.find("xdg-utils"), std::string::npos) << "the help opens through xdg-open: " << r.out;

    // A clean root with an empty package database.
    const std::string root = work + "/root";
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    std::ofstream(root + "/var/lib/dpkg/status").close();
    std::ofstream(root + "/var/lib/dpkg/available").close();
    // The root has no shell of its own: the package's scripts (ldconfig) run outside it.
    r = RunProgram("dpkg", {"--root=" + Q(root), "--force-depends", "--force-not-root", "--force-script-chrootless",
                     "--log=" + Q(work + "/dpkg.log"),
                     "-i", Q(deb)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectProgramOpensAnLv(root + "/usr/lib/tenvaro/Tenvaro", work + "/run");
    // The package's tree as it stands in the package, alone.
    const std::string unpacked = work + "/unpacked";
    r = RunProgram("dpkg-deb", {"-x", Q(deb), Q(unpacked)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectDailyWorkFromTheInstallation(unpacked + "/usr", work + "/daily");
    EXPECT_NE(ReadText(root + "/usr/share/applications/tenvaro.desktop").find("Exec=\"/usr/lib/tenvaro/Tenvaro\""),
              std::string::npos);

    // The changelog names the package's version first; the copyright names the maker.
    std::string text;
    EXPECT_EQ(testsupport::RunCommand("gzip -dc '" + unpacked + "/usr/share/doc/tenvaro/changelog.Debian.gz'", text), 0);
    EXPECT_EQ(text.rfind("tenvaro (" + version + ") ", 0), 0u) << text;
    EXPECT_NE(ReadText(unpacked + "/usr/share/doc/tenvaro/copyright").find("Copyright: 2026 Zanvik GmbH"),
              std::string::npos);
    // A manual page holds what its program says to --help, in German as the program says it, set so that man reads
    // it without a complaint; what its "SIEHE AUCH" names (the other pages, the documents) is in the package.
    for (const std::string& name : onPath) {
        SCOPED_TRACE(name);
        const std::string page = unpacked + "/usr/share/man/man1/" + name + ".1.gz";
        ASSERT_EQ(testsupport::RunCommand("gzip -dc '" + page + "'", text), 0);
        std::string title = name;
        std::transform(title.begin(), title.end(), title.begin(), ::toupper);
        EXPECT_EQ(text.rfind(".TH " + title + " 1 ", 0), 0u) << text.substr(0, 200);
        for (const char* german : {".SH BEZEICHNUNG\n", ".SH BESCHREIBUNG\n", "Aufruf:", "Exit\\-Status: ",
                                   ".SH \"SIEHE AUCH\"\n"})
            EXPECT_NE(text.find(german), std::string::npos) << german << "\n" << text;
        EXPECT_EQ(testsupport::EnglishWords(text), std::vector<std::string>()) << text;
        const size_t seeAlso = text.find(".SH \"SIEHE AUCH\"\n");
        ASSERT_NE(seeAlso, std::string::npos);
        std::vector<std::string> named;
        std::istringstream lines(text.substr(seeAlso));
        for (std::string line; std::getline(lines, line);) {
            for (size_t at = line.find("\\fB"); at != std::string::npos; at = line.find("\\fB", at + 1)) {
                const size_t end = line.find("\\fR(1)", at);
                if (end != std::string::npos)
                    named.push_back("./usr/share/man/man1/" + line.substr(at + 3, end - at - 3) + ".1.gz");
            }
            if (line.rfind(".I /", 0) == 0) {
                std::string path = line.substr(3);
                for (size_t minus = path.find("\\-"); minus != std::string::npos; minus = path.find("\\-"))
                    path.erase(minus, 1);
                named.push_back("." + path);
            }
        }
        EXPECT_GE(named.size(), 5u) << text.substr(seeAlso);
        for (const std::string& target : named)
            EXPECT_NE(listing.find(" " + target + "\n"), std::string::npos) << "not in the package: " << target;
        if (!QStandardPaths::findExecutable("man").isEmpty()) {
            EXPECT_EQ(testsupport::RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + page +
                                                  "' 2>&1 >/dev/null",
                                              text),
                      0);
            EXPECT_EQ(text, "") << "what man says about the page";
        }
    }
    EXPECT_EQ(testsupport::RunCommand("gzip -dc '" + unpacked + "/usr/share/man/man1/lvtool.1.gz'", text), 0);
    EXPECT_NE(text.find("lvtool print DATEI.zlv \\-\\-mask NAME"), std::string::npos) << text;

    // lintian, where it is installed: no errors. The warnings it leaves: cpack's maintainer scripts call ldconfig
    // (maintscript-calls-ldconfig; our libraries are private and found through the run path), the changelog closes
    // no bug report (initial-upload-closes-no-bugs), and the help's alias files "*.ali" are taken for Ada library
    // files that should be read-only (bad-permissions-for-ali-file).
    if (QStandardPaths::findExecutable("lintian").isEmpty()) {
        GTEST_SKIP() << "lintian is not installed";
    }
    testsupport::RunCommand("lintian --allow-root --no-tag-display-limit '" + deb + "' 2>&1", text);
    std::string errors;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, 3, "E: ") == 0)
            errors += text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(errors, "") << text;
}
