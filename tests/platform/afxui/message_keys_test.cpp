// Message boxes on the screen answer Escape: "Abbrechen" where the box has it, else "Nein", OK where OK is all;
// a box whose buttons hold no such answer stays open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "afxui/QtPromptHandler.h"

namespace {

// Shows the box, presses Escape in it once it is there; a box still open after that is ended with its first button,
// and the answer tells which it was.
int AnswerEscape(UINT style, bool& stayedOpen)
{
    CPromptRequest r;
    r.kind = PromptKind::MessageBox;
    r.strText = u"Wollen Sie die Position wirklich löschen?";
    r.nStyle = style;
    stayedOpen = false;
    bool pressed = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        if (!pressed) {
            pressed = true;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &up);
            return;
        }
        stayedOpen = true;
        box->buttons().first()->click();
    });
    timer.start();
    CQtPromptHandler handler;
    return handler.Prompt(r).nResult;
}

} // namespace

TEST(MessageBoxKeys, EscapeAnswersNoOrCancel)
{
    struct Case
    {
        const char* name;
        UINT style;
        int answer;
    };
    const Case cases[] = {
        {"yes/no", MB_YESNO | MB_ICONQUESTION, IDNO},
        {"yes/no, yes the default", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDNO},
        {"yes/no/cancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
        {"ok/cancel", MB_OKCANCEL, IDCANCEL},
        {"retry/cancel", MB_RETRYCANCEL, IDCANCEL},
        {"ok", MB_OK | MB_ICONASTERISK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stayedOpen = true;
        EXPECT_EQ(AnswerEscape(c.style, stayedOpen), c.answer);
        EXPECT_FALSE(stayedOpen);
    }
}
