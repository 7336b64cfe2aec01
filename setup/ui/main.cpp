// The setup program Ambrel: installs the suite's products from an installation medium.
//   Ambrel [/Source=<medium folder>] [/TargetDir=<installation folder>] [/S | /silent] [/D | /debug]
#include <clocale>
#include <cstdio>
#include <memory>

#include <QApplication>

#include "afx/AfxFileName.h"
#include "afxui/CWinApp.h"
#include "afxui/DisplayHold.h"
#include "afxui/RuntimeFolderHold.h"
#include "afxui/QtPromptHandler.h"
#include "hollix/ProcessUtil.h"
#include "hollix/Translation.h"
#include "setup/SetupData.h"
#include "setup/SetupRun.h"
#include "setup/SetupSequence.h"
#include "setup/SetupStart.h"
#include "setup/ui/SetupPages.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

namespace {

// The command line, as --help shows it.
const char* const kAmbrelUsage =
    "Aufruf: Ambrel [/Source=ORDNER] [/TargetDir=ORDNER] [/S | /silent] [/D | /debug]\n"
    "Installiert die Produkte eines Installationsmediums und aktualisiert sie (docs/installation.md).\n"
    "  /Source=ORDNER     der Ordner des Installationsmediums; ohne ihn der Ordner über dem des Programms\n"
    "  /TargetDir=ORDNER  der Installationsordner (sonst /opt/tenvaro als root, ~/.local/opt/tenvaro sonst)\n"
    "  /S, /silent        ohne Fenster und ohne Fragen: das Ergebnis auf der Ausgabe, die Meldungen auf der\n"
    "                     Fehlerausgabe\n"
    "  /D, /debug         ohne Lizenzseite; der Installer der Produkte läuft im Debug-Modus\n"
    "  --help, -h, /?     diese Hilfe\n"
    "Die Schalter gelten auch als -Name oder --Name, die Werte auch als nächstes Wort.\n"
    "Exit-Status: 0 die Installation ist fertig (oder alles war schon installiert), 1 sie ist misslungen, wurde\n"
    "abgebrochen oder abgelehnt, 2 sie wurde vom Benutzer abgebrochen oder der Aufruf ist falsch.\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(AfxFileNameToString(argv[i]));
    // Asked for its usage, the setup says it and ends before it opens a window or reads anything, screen or not.
    if (AsksForUsage(args)) {
        std::fputs(kAmbrelUsage, stdout);
        return 0;
    }
    if (const CString unknown =
            UnknownSwitch(args, {u"Source", u"TargetDir", u"S", u"silent", u"D", u"debug"}, {u"Source", u"TargetDir"});
        !unknown.IsEmpty()) {
        std::fprintf(stderr, "Ambrel: unbekannte Option '%s'\n%s", unknown.ToUtf8().c_str(), kAmbrelUsage);
        return 2;
    }
    const bool silent = CheckSwitchInCmdLine(args, u"S") || CheckSwitchInCmdLine(args, u"silent");
    const bool screen = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY") || getenv("QT_QPA_PLATFORM");
    if (silent && !screen)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without a screen the toolkit would end the program with its own lines: the setup says why itself.
    if (!silent && !screen) {
        std::fputs("Ambrel: kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY); ohne Fenster installiert die "
                   "Einrichtung nur mit /S.\n",
                   stderr);
        return 2;
    }
    auto hold = std::make_unique<CDisplayHold>();
    auto runtime = std::make_unique<CRuntimeFolderHold>();
    QApplication app(argc, argv);
    runtime.reset();
    hold.reset();
    std::setlocale(LC_NUMERIC, "C");
    AfxUseProgramLocale();
    CQtPromptHandler screenPrompts;
    // A silent run asks nobody: what it did goes to the output, its messages to the error output, each box with
    // its default answer.
    CSilentSetupPrompts silentPrompts;
    CPromptService::Instance().SetHandler(silent ? static_cast<IPromptHandler*>(&silentPrompts) : &screenPrompts);
    // A restart arranged when the session ended during an installation runs once: this is it.
    SetupRun::RemoveRestartEntry();

    int result = SETUP_NEXT;
    while (true) {
        SetupData::Reset();
        if (!InitSetup(args, GetProgramFolder()))
            return 1;
        SetupData& data = SetupData::Get();
        if (!data.ReadMediumDescription())
            return 1;
        CSetupSteps steps;
        SetupSequence::Get().PageResult = SETUP_NEXT;
        result = SetupSequence::Get().RunPageSequence(steps);
        if (!steps.restart)
            break;
        // A language change runs the whole setup again in the new language (read back from "SelectedLanguage").
    }
    SetupRun::Get().Join();
    const SetupRunState& state = SetupRun::Get().state;
    // A silent run that is sent back was refused (nobody could have gone back): it failed.
    if (result == SETUP_BACK && SetupData::Get().silent)
        return 1;
    if (result == SETUP_CANCEL || result == SETUP_BACK)
        return 2;
    return state.aborted.load() ? 1 : 0;
}
