// The splash window keeps its minimum time once hidden, and tests can switch it off.
#include <cstdlib>

#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "hollix/ui/DynSplashWnd.h"

TEST(SplashTest, HidingWaitsForTheMinimumTimeWithoutBlocking)
{
    CDynSplashWnd* splash = CDynSplashWnd::GetInstance();
    CDynSplashWnd::Enable(true);
    splash->SetText(u"Initialisierung...");
    splash->SetMinShowTime(300);
    splash->Show(TRUE, nullptr);
    ASSERT_TRUE(splash->IsShown());
    QWidget* w = splash->GetWidget();
    if (const char* dir = std::getenv("TENVARO_GUI_SHOTS"); dir && *dir)
        w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/hollix_splash.png"), "PNG");
    QElapsedTimer timer;
    timer.start();
    splash->Show(FALSE, nullptr);
    EXPECT_LT(timer.elapsed(), 100) << "the caller goes on at once";
    EXPECT_TRUE(w->isVisible()) << "still shown within its minimum time";
    EXPECT_TRUE(testgui::WaitFor([&]() { return timer.elapsed() >= 250; }, 2000));
    testgui::Pump(200);
    EXPECT_FALSE(splash->IsShown());

    CDynSplashWnd::Enable(false);
    splash->Show(TRUE, nullptr);
    EXPECT_FALSE(splash->IsShown()) << "switched off";
    CDynSplashWnd::Enable(true);
}
