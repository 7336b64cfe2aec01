// Start-up of the main program.
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Tenvaro: no display found, running on the offscreen platform.\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // Qt sets LC_NUMERIC from the environment; numbers in files and SQL never depend on it.
    setlocale(LC_NUMERIC, "C");
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Tenvaro"));
    frame.resize(1024, 720);
    frame.show();
    return app.exec();
}
