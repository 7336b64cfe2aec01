#include "updater/ui/PivrelWindow.h"

#include <clocale>

#include <QApplication>

#include "afxui/QtPromptHandler.h"
#include "hollix/ProcessUtil.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "updater/ui/DlgMain.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

CString MachineSetting(const CString& name, const CString& fallback)
{
    CString value;
    if (!CRegistry::ReadString(HKEY_LOCAL_MACHINE, PivrelKey, name, value) || value.IsEmpty())
        return fallback;
    return value;
}

// The file part of the command line: the first argument when it names an order file.
CString OrderFile(const std::vector<CString>& args)
{
    if (args.empty())
        return CString();
    CString file = args[0];
    file.TrimLeft();
    file.Trim(u'"');
    return file.Right(7).CompareNoCase(u".pivrel") == 0 ? file : CString();
}

} // namespace

int runPivrelWindow(int argc, char** argv, const std::vector<CString>& args)
{
    const bool silent = CheckSwitchInCmdLine(args, u"Silent");
    if (silent && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Online-Update"));
    CQtPromptHandler screenPrompts;
    // Without a screen (the offscreen platform) nobody could answer a box: messages go to the error output with
    // their default answers, as in a silent run.
    if (!silent && QGuiApplication::platformName() != QStringLiteral("offscreen"))
        CPromptService::Instance().SetHandler(&screenPrompts);
    CPromptService::Instance().SetAppTitle(u"Pivrel");

    MainOptions options;
    options.silent = silent;
    GetArgumentFromCmdLine(args, u"Manufacturer", options.manufacturer);
    GetArgumentFromCmdLine(args, u"ProductName", options.filters.productName);
    GetArgumentFromCmdLine(args, u"SearchName", options.filters.searchName);
    options.orderFile = OrderFile(args);
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version",
                          options.ownVersion);
    if (options.ownVersion.IsEmpty())
        options.ownVersion = u"13.06";
    // The address of the maker's update server is a machine setting of the installation.
    options.updateBase = MachineSetting(u"UpdateServer", u"https://update.zanvik.de/onlineupdate/");
    if (options.updateBase.Right(1) != u"/")
        options.updateBase += u"/";
    options.caFile = MachineSetting(u"CaFile", CString());
    options.publicKey = UpdateCheck::publicKeySetting();
    options.programFolder = GetProgramFolder();
    options.dataFolder = GetInstallBase() + u"data/";

    CDlgMain dialog(options);
    if (!dialog.Start())
        return dialog.Result();
    if (silent)
        return dialog.Result();
    dialog.show();
    const int result = dialog.exec();
    (void)result;
    return dialog.Result() == 2 ? 2 : 0;
}
