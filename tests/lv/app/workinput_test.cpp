// A box shown while long work runs under the status bar's progress (the GAEB reader's refusal, a question of a
// writer) takes Return, Escape and a click on its button, though the window behind it takes no input until the
// work ends; an Escape that closes the box does not end the work.
#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "lv/app/StatusProgress.h"
#include "lv/app/WorkInputFilter.h"

namespace {

void SendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

void SendClick(QWidget* to)
{
    const QPointF at(to->width() / 2.0, to->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, to->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, to->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

} // namespace

TEST(WorkInput, ABoxShownDuringTheWorkClosesOnReturnEscapeAndItsButtonAndTheWorkGoesOn)
{
    CStatusBarProgress& progress = CStatusBarProgress::Instance();
    struct Way
    {
        const char* name;
        std::function<void(QMessageBox&)> press;
    };
    const Way ways[] = {
        {"Return", [](QMessageBox& box) { SendKey(&box, Qt::Key_Return); }},
        {"Escape", [](QMessageBox& box) { SendKey(&box, Qt::Key_Escape); }},
        {"a click on OK", [](QMessageBox& box) { SendClick(box.button(QMessageBox::Ok)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        progress.Start(u"GAEB-Datei lesen", 0, 100, 1);
        progress.Step();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Zanvik Kestrane 14"),
                        QStringLiteral("GAEB 84 kann nur importiert werden,\nwenn ein Bieter ausgewählt wurde."),
                        QMessageBox::Ok);
        bool forced = false;
        QTimer::singleShot(0, &box, [&] { way.press(box); });
        // Where the box takes nothing it is ended here, so that the case fails instead of waiting for ever.
        QTimer::singleShot(3000, &box, [&] {
            forced = true;
            box.done(QMessageBox::Cancel);
        });
        box.exec();
        EXPECT_FALSE(forced) << "the box did not take " << way.name;
        EXPECT_EQ(box.result(), QMessageBox::Ok);
        progress.Step();
        EXPECT_FALSE(progress.Cancelled()) << "the box's Escape is not the work's";
        progress.End();
    }
}

// Outside a box the work's filter holds the window's input back, and Escape asks to end the work.
TEST(WorkInput, TheWindowBehindTheWorkTakesNoInputAndEscapeEndsTheWork)
{
    QWidget window;
    window.show();
    CWorkInputFilter filter;
    QApplication::instance()->installEventFilter(&filter);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&window, &key));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(filter.eventFilter(&window, &escape));
    EXPECT_TRUE(filter.m_bEscape);
    // The main window is not closed while the work runs (its close button, as the desktop asks for it); another
    // window closes.
    filter.m_pHeldWindow = &window;
    QWidget other;
    other.show();
    testgui::Pump();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(window.windowHandle()->close());
    EXPECT_TRUE(window.isVisible()) << "the main window stays while the work runs";
    EXPECT_TRUE(other.close());
    QApplication::instance()->removeEventFilter(&filter);
    EXPECT_TRUE(window.windowHandle()->close());
    EXPECT_FALSE(window.isVisible());
}
