// Every program answers --help (and -h; the window programs also /?) with its usage on standard output and exit
// status 0 at once, in German as its messages are ("Aufruf: ...", "Exit-Status: ..."): without a screen, under a
// home of its own that stays empty (no window, no settings, no address book, no calculation data opened), within a
// limit that a program that started up instead would overrun. A call it does not understand ends with exit status 2
// and the usage on standard error, naming what it did not understand.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ProgramRuns.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

using namespace programruns;

TEST(ProgramUsage, EveryProgramPrintsItsUsageOnHelpAndOpensNothing)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 14u) << "a program was not built beside the test";
    // What each usage names: the program's commands or switches.
    const std::map<std::string, std::vector<std::string>> names = {
        {"Tenvaro",
         {"Tenvaro [DATEI.zlv]", "mit der LV-Datei DATEI.zlv; ohne sie beginnt es mit einem neuen LV.", "/Edition=NAME",
          "Exit-Status"}},
        {"Pivrel", {"/Silent", "/Manufacturer=NAME", "/AdminMode", "Exit-Status"}},
        {"Ambrel", {"/Source=ORDNER", "/TargetDir=ORDNER", "/silent", "Exit-Status"}},
        {"lvtool", {"lvtool import", "lvtool print --catalogue ID", "lvtool set", "Exit-Status: 0 erledigt"}},
        {"lvdump", {"lvdump --schema", "lvdump --create", "Exit-Status"}},
        {"gaebtool", {"gaebtool dump", "gaebtool roundtrip", "--windows", "Exit-Status"}},
        // mattool says what each command does, not only its arguments.
        {"mattool",
         {"mattool import-datanorm", "mattool dump", "mattool mmtb DATEI.mmd TABELLE\n      gibt eine Tabelle",
          "mattool import-bdh HK.DAT ZIEL.mmd\n      liest eine BDH-2-Heizkörperdatei",
          "mattool radiator DATEI.mmd SERIE TYP LÄNGE TV TR TI\n      die Bestellnummer",
          "mattool ordinals\n      jede nummerierte Funktion",
          "mattool build SKRIPT ZIEL.mmd [--id KÜRZEL] [--name NAME]\n      führt ein Skript", "Exit-Status"}},
        {"cattool", {"cattool import-datanorm", "cattool list", "Exit-Status"}},
        {"pivreltool", {"pivreltool keygen", "pivreltool pack", "Exit-Status"}},
        {"prxtool", {"prxtool scramble", "prxtool check", "Exit-Status"}},
        {"daosql", {"daosql [-H] [-t] DATEI", "-H", "Exit-Status"}},
        {"helptool", {"helptool pages", "helptool alias", "Exit-Status"}},
        {"kalktool", {"kalktool --create DATEI", "Exit-Status"}},
        {"ProductSetup", {"Aufruf: Setup '/z", "TargetDir:ORDNER", "Exit-Status"}},
    };
    for (const auto& [name, file] : programs) {
        std::vector<std::string> asks = {"--help", "-h"};
        if (name == "Tenvaro" || name == "Pivrel" || name == "Ambrel" || name == "ProductSetup")
            asks.push_back("'/?'");
        for (const std::string& ask : asks) {
            SCOPED_TRACE(name + " " + ask);
            const std::string home = testsupport::MakeTempDir("usage");
            const ProgramRun run = RunBare(file, ask, home);
            EXPECT_EQ(run.rc, 0) << run.err;
            EXPECT_EQ(run.err, "");
            for (const std::string& word : names.at(name))
                EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
            EXPECT_EQ(run.out.rfind("Aufruf:", 0), 0u) << run.out;
            EXPECT_NE(run.out.find("Exit-Status: "), std::string::npos) << run.out;
            EXPECT_EQ(testsupport::EnglishWords(run.out), std::vector<std::string>()) << run.out;
            EXPECT_EQ(Left(home), std::vector<std::string>()) << "written under the home";
        }
    }
}

TEST(ProgramUsage, ACallAProgramDoesNotUnderstandEndsWithStatusTwoAndTheUsage)
{
    const auto programs = Programs();
    for (const auto& [name, file] : programs) {
        std::vector<std::string> calls = {"--no-such-option"};
        if (name == "Tenvaro" || name == "Pivrel" || name == "Ambrel")
            calls.push_back("/KeinSchalter");
        for (const std::string& call : calls) {
            SCOPED_TRACE(name + " " + call);
            const std::string home = testsupport::MakeTempDir("wrong");
            const ProgramRun run = RunBare(file, call, home);
            EXPECT_EQ(run.rc, 2) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("\nAufruf:"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("unbekannte Option '" + call + "'"), std::string::npos)
                << "the wrong option is named\n"
                << run.err;
        }
    }
}

// A window program started without a screen (an ssh session, a console) ends at once and says why in German,
// rather than with the toolkit's English lines or a window nobody sees.
TEST(ProgramUsage, AWindowProgramStartedWithoutAScreenSaysWhyInGerman)
{
    const auto programs = Programs();
    for (const char* name : {"Ambrel", "Pivrel"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(programs.count(name));
        const std::string home = testsupport::MakeTempDir("noscreen");
        const ProgramRun run = RunBare(programs.at(name), "", home);
        EXPECT_EQ(run.rc, 2) << run.out << run.err;
        EXPECT_EQ(run.err.rfind(std::string(name) + ": kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY)", 0), 0u)
            << run.err;
        EXPECT_EQ(testsupport::EnglishWords(run.err), std::vector<std::string>()) << run.err;
        EXPECT_EQ(run.err.find("qt."), std::string::npos) << run.err;
    }
}

// The commands' own help, in German as the tool's: lvtool set says where its field names come from and how it ends
// when the position holds the value already, lvtool print lists its options, lvtool export the options of each
// format's page; a wrong call of one of mattool's commands is told with that command's usage.
TEST(ProgramUsage, LvtoolsCommandsExplainTheirNames)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.count("lvtool"), 1u);
    ASSERT_EQ(programs.count("mattool"), 1u);
    const struct
    {
        const char* program;
        const char* args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"lvtool", "set --help", 0,
         {"TABLE Position", "lvdump --schema", "POS_Quantity ", "POS_EP ", "POS_TextType ", "Zahl",
          "Hat das Feld den Wert schon, bleibt die Datei, wie sie\nist, und der Status ist 0."}},
        {"lvtool", "print --help", 0,
         {"--catalogue ID (--pdf ZIEL.pdf | --text ZIEL.txt)", "MitDeckblatt=", "NurKurztext=", "StartSeite=",
          "GanzesLV=", "MitIdealBieter=", "AddressIdx=", "groß oder\nklein geschrieben"}},
        {"lvtool", "export --help", 0,
         {"NurKurztext=", "Anfrageart=", "TB|AN|BE", "Text von höchstens 10 Zeichen: ", "Datum=  ",
          "JJJJ-MM-TT", "groß oder klein", "Exit-Status: "}},
        {"mattool", "build a.mmb b.mmd c.mmd", 2,
         {"mattool: falsche Zahl von Argumenten für 'build'\nAufruf: mattool build SKRIPT ZIEL.mmd", "Exit-Status: "}},
        {"mattool", "radiator a.mmd S T lang 70 55 20", 2,
         {"mattool: LÄNGE, TV, TR und TI sind Zahlen (in mm und °C).\nAufruf: mattool radiator DATEI.mmd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const std::string home = testsupport::MakeTempDir("cmdhelp");
        const ProgramRun run = RunBare(programs.at(c.program), c.args, home);
        EXPECT_EQ(run.rc, c.status) << run.err;
        const std::string& said = c.status == 0 ? run.out : run.err;
        EXPECT_EQ(c.status == 0 ? run.err : run.out, "");
        for (const std::string& word : c.says)
            EXPECT_NE(said.find(word), std::string::npos) << word << "\n" << said;
        EXPECT_EQ(testsupport::EnglishWords(said), std::vector<std::string>()) << said;
    }
}

// Every program, given a call it does not understand, a file that is not there and a file that is no file of its
// kind, ends with the status docs/command-line.md gives and says why on standard error, in German, naming the
// option or the file. The programs with windows start without a screen; Tenvaro names the file and starts with a
// new LV instead (its window is saved and it ends: status 0).
TEST(ProgramRefusals, EveryProgramNamesWhatItDidNotUnderstandAMissingFileAndADamagedFileInGerman)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 14u) << "a program was not built beside the test";
    const std::string dir = testsupport::MakeTempDir("refusals");
    const std::string junk = "Dies ist keine Datei dieses Programms.\nZweite Zeile\n";
    for (const char* name : {"kaputt.zlv", "kaputt.d83", "kaputt.mmd", "kaputt.001", "kaputt.key", "kaputt.prx",
                             "kaputt.db", "kaputt.ali", "kaputt.thb", "Tenvaro_305_306.pivrel"})
        std::ofstream(dir + "/" + name, std::ios::binary) << junk;
    fs::create_directories(dir + "/medium/Setup");
    std::ofstream(dir + "/medium/Setup/Setup.inf", std::ios::binary) << junk;
    fs::create_directories(dir + "/pages");
    const std::string missing = dir + "/fehlt";
    const struct
    {
        const char* program;
        std::string missingCall; // names missing + an extension
        int missingStatus;
        std::string missingSays;
        std::string damagedCall;
        int damagedStatus;
        std::string damagedSays;
    } cases[] = {
        {"lvtool", "tree " + Quoted(missing + ".zlv"), 1, missing + ".zlv: Die Datei existiert nicht.",
         "tree " + Quoted(dir + "/kaputt.zlv"), 1, dir + "/kaputt.zlv: Die Datei "},
        {"lvtool", "import " + Quoted(missing + ".d83") + " " + Quoted(dir + "/neu.zlv"), 1,
         missing + ".d83: Die Datei existiert nicht.", "import " + Quoted(dir + "/kaputt.d83") + " " +
         Quoted(dir + "/neu.zlv"), 1, dir + "/kaputt.d83: Die Datei wurde nicht eingelesen"},
        {"lvtool", "print " + Quoted(missing + ".zlv") + " --mask Angebot --text " + Quoted(dir + "/neu.txt"), 1,
         missing + ".zlv: Die Datei existiert nicht.", "import " + Quoted(dir + "/kaputt.zlv") + " " +
         Quoted(dir + "/neu.zlv"), 1,
         dir + "/kaputt.zlv: Die Datei wird nicht eingelesen, weil der Import nur D81, D83 und ASD liest."},
        {"lvdump", Quoted(missing + ".zlv"), 1, missing + ".zlv: Die Datei existiert nicht.",
         Quoted(dir + "/kaputt.zlv"), 1, dir + "/kaputt.zlv: Die Datei lässt sich nicht als LV öffnen"},
        {"gaebtool", "dump " + Quoted(missing + ".d83"), 1, missing + ".d83: Die Datei existiert nicht.",
         "dump " + Quoted(dir + "/kaputt.d83"), 1, dir + "/kaputt.d83: Das ist keine GAEB-90-Datei"},
        {"mattool", "dump " + Quoted(missing + ".mmd"), 1, missing + ".mmd: Die Datei existiert nicht.",
         "dump " + Quoted(dir + "/kaputt.mmd"), 1, dir + "/kaputt.mmd: Die Datei ist kein lesbarer Datensatz."},
        {"mattool", "import-thb " + Quoted(missing + ".thb") + " " + Quoted(dir + "/neu.mmd"), 1,
         missing + ".thb: Die Datei existiert nicht.", "import-thb " + Quoted(dir + "/kaputt.thb") + " " +
         Quoted(dir + "/neu.mmd"), 1, dir + "/kaputt.thb: Aus der Datei wurde nichts gelesen."},
        {"cattool", "import-datanorm XY Name " + Quoted(missing + ".001"), 1,
         missing + ".001: Die Datei existiert nicht.", "import-datanorm XY Name " + Quoted(dir + "/kaputt.001"), 1,
         dir + "/kaputt.001: Der Katalog XY wurde deshalb nicht angelegt."},
        {"pivreltool", "pubkey " + Quoted(missing + ".key"), 1, missing + ".key: Die Datei existiert nicht.",
         "pubkey " + Quoted(dir + "/kaputt.key"), 1, dir + "/kaputt.key: Das ist kein Signaturschlüssel."},
        {"prxtool", "check " + Quoted(missing + ".prx"), 1, missing + ".prx kann nicht gelesen werden",
         "plain " + Quoted(dir + "/kaputt.prx"), 1,
         dir + "/kaputt.prx: Zeile 1: die Maske beginnt nicht mit der Zeile VER"},
        {"daosql", Quoted(missing + "/x.db") + " 'SELECT 1'", 1, "Der Ordner " + missing + " existiert nicht.",
         Quoted(dir + "/kaputt.db") + " 'SELECT 1'", 1,
         dir + "/kaputt.db: Die Datei lässt sich nicht als Datenbank öffnen"},
        {"helptool", "alias " + Quoted(missing + ".ali") + " " + Quoted(dir + "/out.ali") + " " + Quoted(dir + "/pages"),
         1, missing + ".ali: Die Datei existiert nicht.",
         "alias " + Quoted(dir + "/kaputt.ali") + " " + Quoted(dir + "/out.ali") + " " + Quoted(dir + "/pages"), 1,
         dir + "/kaputt.ali: Die Datei nennt kein Thema"},
        {"Tenvaro", Quoted(missing + ".zlv"), 0, "Die Datei '" + missing + ".zlv' wurde nicht gefunden.",
         Quoted(dir + "/kaputt.zlv"), 0,
         "Die Datei '" + dir + "/kaputt.zlv' ist keine Datenbank dieses Programms oder ist beschädigt."},
        {"Pivrel", Quoted(missing + "/Tenvaro_305_306.pivrel") + " /Silent", 1,
         "Die Datei kann nicht geöffnet werden! " + missing +
             "/Tenvaro_305_306.pivrel Fehler: 2 (Die Datei existiert nicht.)",
         Quoted(dir + "/Tenvaro_305_306.pivrel") + " /Silent", 1, "Ungültige oder defekte Hotfixdatei!"},
        {"kalktool", "--create " + Quoted(missing + "/neu.klk"), 1, "Der Ordner " + missing + " existiert nicht.",
         "--create " + Quoted(dir + "/kaputt.db"), 1, dir + "/kaputt.db: Die Datei gibt es bereits"},
        {"ProductSetup", Quoted("/z\"silent;TargetDir:relativ\""), 1, "Der Zielordner \"relativ\" ist kein absoluter Pfad",
         Quoted("silent;TargetDir:" + dir), 1, "Den Parametern fehlt /z"},
        {"Ambrel", "/Source=" + Quoted(missing) + " /silent", 1,
         "Die Datei '" + missing + "/Setup/Setup.inf' fehlt: Das Setup wurde nicht von einem Installationsmedium "
         "gestartet.",
         "/Source=" + Quoted(dir + "/medium") + " /silent", 1,
         "In der Datei '" + dir + "/medium/Setup/Setup.inf' fehlt der Hersteller"},
    };
    std::set<std::string> tried;
    for (const auto& c : cases) {
        tried.insert(c.program);
        const std::string& file = programs.at(c.program);
        const std::string env = std::string(c.program) == "Tenvaro"
                                    ? "TENVARO_SHOT_AND_QUIT=" + Quoted(dir + "/" + c.program + ".png")
                                    : std::string();
        const struct
        {
            std::string args;
            int status;
            std::string says;
        } calls[] = {
            // The product installer is "Setup" on the medium and calls itself so here too.
            {"--bogus", 2,
             (std::string(c.program) == "ProductSetup" ? std::string("Setup") : std::string(c.program)) +
                 ": unbekannte Option '--bogus'"},
            {c.missingCall, c.missingStatus, c.missingSays},
            {c.damagedCall, c.damagedStatus, c.damagedSays},
        };
        for (const auto& call : calls) {
            SCOPED_TRACE(std::string(c.program) + " " + call.args);
            const std::string home = testsupport::MakeTempDir("refused");
            const ProgramRun run = RunBare(file, call.args, home, env);
            EXPECT_EQ(run.rc, call.status) << run.out << run.err;
            // The program's own lines (the usage follows a wrong call); the setup's begin with the name it shows
            // itself by.
            const std::string prefix = std::string(c.program) + ": ";
            std::string told;
            std::istringstream lines(run.err);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(prefix, 0) == 0 ||
                    ((prefix == "Ambrel: " || prefix == "ProductSetup: ") && line.rfind("Setup: ", 0) == 0))
                    told += line + "\n";
            // The cause, in German: what each case expects is the German sentence.
            EXPECT_NE(told.find(call.says), std::string::npos) << run.err;
            for (const char* english : {"no such", "cannot", "could not", "not a ", "is no ", "unknown", "exists already",
                                        "Unrecognized", "isn't", "Invalid", "expected", "error ", "not supported"})
                EXPECT_EQ(told.find(english), std::string::npos) << english << "\n" << told;
            // Every line of the program's is one cause, told once, each with the program's name.
            std::istringstream toldLines(told);
            std::set<std::string> seen;
            for (std::string line; std::getline(toldLines, line);) {
                EXPECT_TRUE(seen.insert(line).second) << "told twice: " << line;
                EXPECT_EQ(line.find(std::string(": ") + c.program + ": "), std::string::npos) << "named twice: " << line;
            }
        }
    }
    EXPECT_EQ(tried.size(), programs.size());

    // More of the database engine's causes, each a German sentence on a line of the program's own, told once: a
    // damaged LV for the commands that read one, a statement of the database's, an option after the file.
    const struct
    {
        const char* program;
        std::string args;
        int status;
        std::string says;
    } more[] = {
        {"lvtool", "positions " + Quoted(dir + "/kaputt.zlv"), 1,
         "Die Datei '" + dir + "/kaputt.zlv' ist keine Datenbank dieses Programms oder ist beschädigt."},
        {"mattool", "import-tender-texts " + Quoted(dir + "/kaputt.zlv") + " " + Quoted(dir + "/neu.mmd"), 1,
         "Die Datei '" + dir + "/kaputt.zlv' ist keine Datenbank dieses Programms oder ist beschädigt."},
        {"daosql", Quoted(dir + "/kaputt.db") + " 'SELECT 1'", 1,
         "Die Datei '" + dir + "/kaputt.db' ist keine Datenbank dieses Programms oder ist beschädigt."},
        {"daosql", Quoted(dir + "/neu.db") + " 'CREATE TABLE T (N LONG)' 'SELECT N Mod 2 FROM T'", 1,
         "Fehler 3075: Der Operator Mod wird nicht unterstützt."},
        {"daosql", Quoted(dir + "/anders.db") + " --bogus", 2, "daosql: unbekannte Option '--bogus'"},
        {"daosql", Quoted(dir + "/ohne.db"), 2, "daosql: Es fehlt eine SQL-Anweisung."},
    };
    for (const auto& m : more) {
        SCOPED_TRACE(std::string(m.program) + " " + m.args);
        const std::string home = testsupport::MakeTempDir("refused");
        const ProgramRun run = RunBare(programs.at(m.program), m.args, home);
        EXPECT_EQ(run.rc, m.status) << run.out << run.err;
        EXPECT_NE(run.err.find(m.says), std::string::npos) << run.err;
        const std::string prefix = std::string(m.program) + ": ";
        std::set<std::string> seen;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (m.status == 2 && line.rfind("Aufruf: ", 0) == 0)
                break; // the usage follows a wrong call
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << "a line without the program's name: " << line;
            EXPECT_TRUE(seen.insert(line.substr(line.find(": ", prefix.size()) == std::string::npos
                                                    ? prefix.size()
                                                    : line.find(": ", prefix.size()) + 2))
                            .second)
                << "told twice: " << run.err;
            for (const char* english : {"Unrecognized", "isn't", "Invalid", "expected", "error ", "not supported"})
                EXPECT_EQ(line.find(english), std::string::npos) << english << "\n" << line;
        }
    }
    // An option after the file, or no statement, makes no database.
    EXPECT_FALSE(fs::exists(dir + "/anders.db"));
    EXPECT_FALSE(fs::exists(dir + "/ohne.db"));
}

// prxtool check names a mask's kind and pages, one page as one ("1 Seite").
TEST(ProgramUsage, PrxtoolCheckCountsAMasksPagesInGerman)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.count("prxtool"), 1u);
    const std::string masks = testsupport::SourceDir() + "/data/PrintMasks/";
    for (const auto& [mask, says] : std::vector<std::pair<std::string, std::string>>{
             {"Adressliste.txt", ": Art ZAN_ADDRESS, 1 Seite\n"}, {"Angebot.txt", ": Art OFFER, 8 Seiten\n"}}) {
        SCOPED_TRACE(mask);
        const ProgramRun run = RunBare(programs.at("prxtool"), "check " + Quoted(masks + mask),
                                       testsupport::MakeTempDir("prxcheck"));
        EXPECT_EQ(run.rc, 0) << run.err;
        EXPECT_EQ(run.out, masks + mask + says);
    }
}

// The product installer's usage, typed into a shell as it stands, reaches the program with the double quotes of its
// parameter (here it gets as far as the relative target folder); typed without the single quotes, the shell takes
// them and the program says so. Every line it says begins with the name it is installed under.
TEST(ProgramUsage, TheSetupsUsageRunsAsWrittenInAShell)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.count("ProductSetup"), 1u);
    const std::string& setup = programs.at("ProductSetup");
    const std::string home = testsupport::MakeTempDir("setupshell");
    const ProgramRun help = RunBare(setup, "--help", home);
    const std::string first = help.out.substr(0, help.out.find('\n'));
    ASSERT_EQ(first.rfind("Aufruf: Setup ", 0), 0u) << help.out;
    std::string call = first.substr(first.find(' ', 8) + 1);
    call = call.substr(0, call.rfind(" [/L"));
    for (const auto& [part, typed] : std::vector<std::pair<std::string, std::string>>{
             {"[debug;]", ""}, {"ORDNER", "relativ"}, {"[;PARAMETER]", ""}, {"[;SelectedFeatures:LISTE]", ""}}) {
        ASSERT_NE(call.find(part), std::string::npos) << call;
        call.replace(call.find(part), part.size(), typed);
    }
    EXPECT_EQ(call, "'/z\"silent;TargetDir:relativ\"'");
    const struct
    {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {call, 1, "Setup: Der Zielordner \"relativ\" ist kein absoluter Pfad"},
        {"/z\"silent;TargetDir:relativ\"", 2,
         "Setup: Dem Parameter '/zsilent;TargetDir:relativ' fehlen seine doppelten Anführungszeichen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = RunBare(setup, c.args, testsupport::MakeTempDir("setupshell"));
        EXPECT_EQ(run.rc, c.status) << run.err;
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line) && line.rfind("Aufruf: ", 0) != 0;)
            EXPECT_EQ(line.rfind("Setup: ", 0), 0u) << line;
    }
}

// A whole test process, with all it starts (here the one above: every program, the update manager among them,
// which keeps a lock in the user's runtime folder), leaves nothing in the system's temporary folder or the user's
// runtime folder: its own folder there is gone, and the programs kept their lock in the test's runtime folder.
TEST(TestRun, AWholeTestProcessLeavesNothingInTheTemporaryOrTheRuntimeFolder)
{
    const std::string temp = testsupport::MakeTempDir("systemtemp");
    const std::string runtime = testsupport::MakeTempDir("userruntime");
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string out;
    EXPECT_EQ(testsupport::RunCommand("env -u TENVARO_KEEP_TEST_HOME TMPDIR=" + Quoted(temp) + " XDG_RUNTIME_DIR=" +
                                          Quoted(runtime) + " " + Quoted(self) +
                                          " --gtest_filter='ProgramRefusals.*' 2>&1",
                                      out),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(Left(temp), std::vector<std::string>()) << "left in the temporary folder";
    EXPECT_EQ(Left(runtime), std::vector<std::string>()) << "left in the runtime folder";
}

// A test process's folder that is kept says where it is: kept on request after a run that passed, and left by a
// process a signal ends (here a SIGSEGV sent while the programs above run, once the process has made its folder).
TEST(TestRun, AKeptFolderIsNamedAfterAPassedRunAndAfterACrash)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "crashed" : "kept on request");
        const std::string temp = testsupport::MakeTempDir("keptin");
        const std::string run = "TMPDIR=" + Quoted(temp) + " ";
        std::string out;
        if (!crash) {
            testsupport::RunCommand(run + "TENVARO_KEEP_TEST_HOME=1 " + Quoted(self) +
                                        " --gtest_filter='ProgramUsage.LvtoolsCommandsExplainTheirNames' 2>&1",
                                    out);
        } else {
            // The signal waits for the folder (its last part is made once the process says where it is on a crash),
            // not for a time: on a busy machine the process may take long to start.
            testsupport::RunCommand("{ " + run + "env -u TENVARO_KEEP_TEST_HOME " + Quoted(self) +
                                        " --gtest_filter='ProgramRefusals.*' & p=$!; until [ -d \"$(echo " + Quoted(temp) +
                                        "/*/Kalkulation)\" ] || ! kill -0 $p 2>/dev/null; do sleep 0.02; done; " +
                                        "kill -SEGV $p; wait $p; } 2>&1",
                                    out);
        }
        const std::vector<std::string> left = [&] {
            std::vector<std::string> top;
            for (const auto& e : fs::directory_iterator(temp))
                top.push_back(e.path().string());
            return top;
        }();
        ASSERT_EQ(left.size(), 1u) << out;
        EXPECT_NE(out.find("The files of this run are kept in " + left[0] + "\n"), std::string::npos) << out;
    }
}

} // namespace
