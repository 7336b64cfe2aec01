#include "updater/ui/PivrelWindow.h"

#include <clocale>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QTimer>

#include "afxui/CWinApp.h"
#include "afxui/DisplayHold.h"
#include "afxui/RuntimeFolderHold.h"
#include "afxui/QtPromptHandler.h"
#include "updater/UpdateCheck.h"
#include "updater/ui/DlgMain.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

int runPivrelWindow(const PivrelCommandLine& cmd, bool canWriteMachine,
                    const std::function<std::vector<std::vector<CString>>()>& takeHanded)
{
    // The window needs the application object of the widgets (a core one leaves every window unpainted).
    static int argc = 1;
    static char name[] = "Pivrel";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> own;
    if (QCoreApplication::instance() == nullptr) {
        if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto hold = std::make_unique<CDisplayHold>();
        auto runtime = std::make_unique<CRuntimeFolderHold>();
        own = std::make_unique<QApplication>(argc, argv);
        runtime.reset();
        hold.reset();
        // Qt sets LC_NUMERIC from the environment; numbers in files never depend on it.
        std::setlocale(LC_NUMERIC, "C");
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return 1;
    QApplication::setApplicationName(QStringLiteral("Online-Update"));
    AfxUseProgramLocale();
    // Now that the secret store can answer: the settings of older versions, a proxy password in the clear.
    migrateOldSettings();
    CQtPromptHandler screenPrompts;
    // Without a screen (the offscreen platform) nobody could answer a box: messages go to the error output with
    // their default answers, as in a silent run.
    IPromptHandler* previous = nullptr;
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        previous = CPromptService::Instance().SetHandler(&screenPrompts);
    CPromptService::Instance().SetAppTitle(u"Pivrel");

    MainOptions options;
    options.manufacturer = cmd.manufacturer;
    options.filters.productName = cmd.productName;
    options.filters.searchName = cmd.searchName;
    options.orderFile = cmd.file.Right(7).CompareNoCase(u".pivrel") == 0 ? cmd.file : CString();
    options.ownVersion = pivrelOwnVersion();
    options.updateBase = updateBaseAddress(cmd.internalServer);
    options.caFile = pivrelCaFile();
    options.publicKey = UpdateCheck::publicKeySetting();
    options.programFolder = GetProgramFolder();
    options.dataFolder = GetInstallBase() + u"data/";
    options.canWriteMachine = canWriteMachine;
    options.adminMode = cmd.adminMode;
    options.verifyUpdates = cmd.verifyUpdates;

    int result = 1;
    {
        CDlgMain dialog(options);
        if (dialog.Start()) {
            // A later start hands its command line to this window.
            QTimer handover;
            QObject::connect(&handover, &QTimer::timeout, &dialog, [&] {
                if (!takeHanded)
                    return;
                for (const std::vector<CString>& args : takeHanded())
                    dialog.handleCommandLine(parsePivrelCommandLine(args));
            });
            handover.start(300);
            // The window is not run as a modal dialog: it hides itself while the installation window shows, and a
            // hidden modal dialog would end its loop. The program ends when the window is finished.
            QApplication::setQuitOnLastWindowClosed(false);
            QObject::connect(&dialog, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            dialog.show();
            QApplication::exec();
        }
        result = dialog.SelfUpdated() ? 3 : dialog.Result();
    }
    CPromptService::Instance().SetHandler(previous);
    return result;
}
