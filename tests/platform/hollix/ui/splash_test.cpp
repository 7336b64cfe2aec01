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
    QElapsedTimer shown;
    shown.start();
    splash->Show(TRUE, nullptr);
    ASSERT_TRUE(splash->IsShown());
    QWidget* w = splash->GetWidget();
    if (const char* dir = std::getenv("TENVARO_GUI_SHOTS"); dir && *dir)
        w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/hollix_splash.png"), "PNG");
    splash->Show(FALSE, nullptr);
    // The caller goes on at once: the window is still there, its minimum time not yet over.
    EXPECT_TRUE(w->isVisible()) << "still shown within its minimum time";
    // It goes by itself once its minimum time is over, never before.
    EXPECT_TRUE(testgui::WaitFor([&]() { return !w->isVisible(); }, 60000));
    EXPECT_GE(shown.elapsed(), 300);
    EXPECT_FALSE(splash->IsShown());

    CDynSplashWnd::Enable(false);
    splash->Show(TRUE, nullptr);
    EXPECT_FALSE(splash->IsShown()) << "switched off";
    CDynSplashWnd::Enable(true);
}
