// Start of the main program.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "afxui/CWinApp.h"
#include "address/zanAdress.h"
#include "lv/print/LVPrintJob.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVGuiManager.h"
#include "win32/LazyLibrary.h"
#include "win32/QtString.h"

namespace {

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

// libxcb, for the hold below (Qt's platform plugin links it by itself).
struct XcbApi
{
    void* (*connect)(const char*, int*) = nullptr;
    int (*has_error)(void*) = nullptr;
    void (*disconnect)(void*) = nullptr;
};

const CLazyLibrary<XcbApi>& Xcb()
{
    static const CLazyLibrary<XcbApi> lib("libxcb.so.1", [](CLazyBinder& take, XcbApi& a) {
        take(a.connect, "xcb_connect");
        take(a.has_error, "xcb_connection_has_error");
        take(a.disconnect, "xcb_disconnect");
    });
    return lib;
}

// A connection to the X server held while the program starts: a server whose last client leaves resets itself, and
// a program connecting at that moment is turned away (a script that polls the server for windows leaves again and
// again). The first connection is tried for a few seconds; once it stands, the server keeps running while Qt
// connects. Without libxcb or an X display nothing is held.
class CDisplayHold
{
public:
    CDisplayHold()
    {
        const char* platform = getenv("QT_QPA_PLATFORM");
        if (getenv("DISPLAY") == nullptr || (platform != nullptr && std::string_view(platform) != "xcb"))
            return;
        if (!Xcb().Loaded())
            return;
        for (int attempt = 0; attempt < 50; ++attempt) {
            void* c = Xcb()->connect(nullptr, nullptr);
            if (c != nullptr && Xcb()->has_error(c) == 0) {
                m_connection = c;
                return;
            }
            if (c != nullptr)
                Xcb()->disconnect(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~CDisplayHold()
    {
        if (m_connection != nullptr)
            Xcb()->disconnect(m_connection);
    }
    CDisplayHold(const CDisplayHold&) = delete;
    CDisplayHold& operator=(const CDisplayHold&) = delete;

private:
    void* m_connection = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    g_previousHandler = qInstallMessageHandler(FilterQtMessages);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tenvaro: no display found, running on the offscreen platform.\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The address book stands in the main window's panes: its navigator on a tab, its editor and list in the
    // right column.
    LVAddressModule addresses;
    addresses.Initialize = &CzanAdress::Initialize;
    addresses.GetNavigator = &CzanAdress::GetNavigator;
    addresses.GetList = &CzanAdress::GetList;
    addresses.GetEditor = &CzanAdress::GetEditor;
    addresses.FillNavigator = &CzanAdress::FillNavigator;
    addresses.MoveFirst = &CzanAdress::MoveFirst;
    addresses.EndCellInput = &CzanAdress::EndCellInput;
    addresses.Search = &CzanAdress::Search;
    CLVGuiManager::SetAddressModule(addresses);
    CLVPrintJob::SetAddressListSource(&CzanAdress::Export, &CzanAdress::IsCommandActive);
    auto hold = std::make_unique<CDisplayHold>();
    QApplication qapp(argc, argv);
    hold.reset();
    QApplication::setApplicationName(QStringLiteral("Tenvaro"));
    QApplication::setApplicationVersion(QStringLiteral("3.0.0"));
    // Qt's own dialogs (files, folders, colours) and its standard buttons speak German, as the program does.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    // Qt sets LC_NUMERIC from the environment; numbers in files and SQL never depend on it.
    setlocale(LC_NUMERIC, "C");
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(CString::FromUtf8(argv[i]));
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
