// Start of the main program.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "afxui/CWinApp.h"
#include "afxui/DisplayHold.h"
#include "afxui/RuntimeFolderHold.h"
#include "address/zanAdress.h"
#include "hollix/ProcessUtil.h"
#include "lv/print/LVPrintJob.h"
#include "lv/app/AddressBookModule.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVGuiManager.h"
#include "win32/QtString.h"
#ifdef TENVARO_INSTALL_JOURNAL
#include "updater/InstallJournal.h"
#endif

namespace {

// The program's command line, as --help shows it.
const char* const kTenvaroUsage =
    "Aufruf: Tenvaro [DATEI.zlv] [/Edition=NAME]\n"
    "Startet das Programm mit der LV-Datei DATEI.zlv; ohne sie beginnt es mit einem neuen LV.\n"
    "  DATEI.zlv        die LV-Datei, die geöffnet wird\n"
    "  /Edition=NAME    die Edition des Programms: ihr Name oder Versionsschlüssel (z. B. ZanvikLV, TormakViaLV);\n"
    "                   auch \"Edition=NAME\", \"/Edition NAME\" oder \"--Edition=NAME\"; ohne sie die zuletzt\n"
    "                   gewählte\n"
    "  --help, -h, /?   diese Hilfe\n"
    "Ohne Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY) läuft das Programm auf Qts Plattform \"offscreen\" und\n"
    "sagt es; Qts eigene Optionen (-platform NAME, -style NAME, ...) gelten.\n"
    "Exit-Status: 0 das Programm wurde beendet, 1 der Start ist misslungen, 2 falscher Aufruf.\n";

// The words of the command line as the program reads them.
std::vector<CString> ArgumentsOf(int argc, char** argv)
{
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(CString::FromUtf8(argv[i]));
    return args;
}

// The offscreen platform's notices of what it cannot do and the runtime-folder notice say nothing about the
// program; everything else is passed on.
QtMessageHandler g_previousHandler = nullptr;
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
}

// TENVARO_SHOT_AND_QUIT=<file.png>: once the main window shows, it is saved as a picture and the program ends
// (for checking a start-up without a screen).
void ScheduleShot(CWinApp& app)
{
    const char* shot = getenv("TENVARO_SHOT_AND_QUIT");
    if (shot == nullptr || *shot == 0)
        return;
    QString path = QString::fromLocal8Bit(shot);
    QTimer::singleShot(300, qApp, [&app, path]() {
        if (CWnd* pMain = app.GetMainWnd(); pMain && pMain->m_hWnd)
            reinterpret_cast<QWidget*>(pMain->m_hWnd)->grab().save(path, "PNG");
        app.OnAppExit();
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Asked for its usage, the program says it and ends before it opens anything (no window, no settings, no
    // address book, no calculation data), with a screen or without.
    if (AsksForUsage(ArgumentsOf(argc, argv))) {
        std::fputs(kTenvaroUsage, stdout);
        return 0;
    }
    g_previousHandler = qInstallMessageHandler(FilterQtMessages);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "Tenvaro: Kein Bildschirm gefunden; das Programm läuft auf Qts Plattform \"offscreen\".\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The address book stands in the main window's panes: its navigator on a tab, its editor and list in the
    // right column.
    CLVGuiManager::SetAddressModule(AddressBookModule());
    CLVPrintJob::SetAddressListSource(&CzanAdress::Export, &CzanAdress::IsCommandActive);
    auto hold = std::make_unique<CDisplayHold>();
    auto runtime = std::make_unique<CRuntimeFolderHold>();
    QApplication qapp(argc, argv);
    runtime.reset();
    hold.reset();
    QApplication::setApplicationName(QStringLiteral("Tenvaro"));
    QApplication::setApplicationVersion(QStringLiteral("3.0.0"));
    // Qt's own dialogs (files, folders, colours) and its standard buttons speak German, as the program does, and
    // show dates, numbers and file types by the program's locale, whatever the session's.
    AfxUseProgramLocale();
    // Qt sets LC_NUMERIC from the environment; numbers in files and SQL never depend on it.
    setlocale(LC_NUMERIC, "C");
    // Qt has taken its own options out of the command line: any other switch but the edition is a wrong call.
    const std::vector<CString> args = ArgumentsOf(argc, argv);
    if (const CString unknown = UnknownSwitch(args, {u"Edition"}, {u"Edition"}); !unknown.IsEmpty()) {
        std::fprintf(stderr, "Tenvaro: unbekannte Option '%s'\n%s", unknown.ToUtf8().c_str(), kTenvaroUsage);
        return 2;
    }
#ifdef TENVARO_INSTALL_JOURNAL
    // An update of this installation that was cut off leaves no mix of old and new files behind.
    RecoverUnfinishedInstallations();
#endif
    int rc = 1;
    {
        CLVApp app;
        app.SetArguments(args);
        // Without a screen nobody can answer a box: the headless prompts answer with the default button and say so.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            AfxInstallInteractivePrompts();
        if (app.InitInstance()) {
            ScheduleShot(app);
            rc = app.Run();
        } else
            app.ExitInstance();
    }
    return rc;
}
