// The help window: a page of help (umlauts in UTF-8 as the help is written) shows in the program's own window with
// its title, a link to another page followed with the keyboard shows that page at its part, the same topic again
// brings the window back, and Escape closes it. No program of the desktop is asked.
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "TestHome.h"
#include "hollix/ui/CHMView.h"
#include "hollix/ui/HelpWindow.h"
#include "win32/ShellOpen.h"

namespace fs = std::filesystem;

namespace {

void HelpWindowKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QCoreApplication::sendEvent(to, &release);
}

} // namespace

TEST(HelpWindowTest, APageShowsInTheProgramsWindowLinksAreFollowedThereAndEscapeClosesIt)
{
    const std::string dir = testsupport::MakeTempDir("helpwindow");
    std::ofstream(dir + "/index.html", std::ios::binary)
        << "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Übersicht</title></head><body>"
           "<h1>Größen und Maße</h1><p>Siehe <a href=\"teil/zwei.html#unten\">die zweite Seite</a>.</p></body></html>";
    fs::create_directories(dir + "/teil");
    std::string filler;
    for (int i = 0; i < 200; ++i)
        filler += "<p>Zeile " + std::to_string(i) + "</p>";
    std::ofstream(dir + "/teil/zwei.html", std::ios::binary)
        << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zweite Seite</title></head><body>"
           "<h1>Oben</h1>" + filler + "<h2 id=\"unten\">Unten: Straßenablauf</h2></body></html>";
    // Nothing goes to the desktop.
    int desktop = 0;
    ShellOpen::SetHook([&desktop](const CString&) {
        ++desktop;
        return true;
    });

    CCHMView* view = new CCHMView;
    ASSERT_TRUE(view->ShowHelp(CString::FromUtf8(dir + "/index.html"))) << view->GetLastError().ToUtf8();
    QWidget* window = CHelpWindow::Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testgui::WaitFor([&] { return window->isVisible(); }));
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Übersicht - Hilfe");
    EXPECT_NE(browser->toPlainText().toStdString().find("Größen und Maße"), std::string::npos)
        << "UTF-8 read as such: " << browser->toPlainText().toStdString();
    const std::string shots = testsupport::GuiShotsDir(dir);
    fs::create_directories(shots);
    window->grab().save(QString::fromStdString(shots + "/help_window_1_start.png"));

    // The link, reached with Tab and followed with Return: the second page, scrolled to its part.
    HelpWindowKey(browser, Qt::Key_Tab);
    HelpWindowKey(browser, Qt::Key_Return);
    ASSERT_TRUE(testgui::WaitFor([&] { return browser->source().fileName() == QStringLiteral("zwei.html"); }))
        << browser->source().toString().toStdString();
    EXPECT_EQ(browser->source().fragment().toStdString(), "unten");
    EXPECT_EQ(window->windowTitle().toStdString(), "Zweite Seite - Hilfe");
    EXPECT_GT(browser->verticalScrollBar()->value(), 0) << "scrolled to the part";
    window->grab().save(QString::fromStdString(shots + "/help_window_2_link.png"));

    // Escape closes it; the next topic brings the same window back.
    HelpWindowKey(browser, Qt::Key_Escape);
    ASSERT_TRUE(testgui::WaitFor([&] { return !window->isVisible(); }));
    ASSERT_TRUE(view->ShowHelp(CString::FromUtf8(dir + "/index.html")));
    EXPECT_EQ(CHelpWindow::Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Übersicht - Hilfe");
    // A page whose title says it is the help stands alone in the window's title.
    std::ofstream(dir + "/start.html", std::ios::binary)
        << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Hilfe zu Zanvik LV</title></head><body>"
           "<h1>Hilfe zu Zanvik LV</h1></body></html>";
    ASSERT_TRUE(view->ShowHelp(CString::FromUtf8(dir + "/start.html")));
    ASSERT_TRUE(testgui::WaitFor([&] { return browser->source().fileName() == QStringLiteral("start.html"); }));
    EXPECT_EQ(window->windowTitle().toStdString(), "Hilfe zu Zanvik LV");
    window->close();
    delete view;
    ShellOpen::SetHook(nullptr);
    EXPECT_EQ(desktop, 0) << "the desktop's program is not asked";
}
