// Holds back the user's keys and clicks while long work runs in the main window (an import, the gathering of a
// print), so that nothing else starts in the middle of it; Escape asks to end the work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class CWorkInputFilter : public QObject
{
public:
    CWorkInputFilter() { Begin(); }

    // The work begins: the modal window open now (if any) is the one it runs under, whose input waits with the
    // rest; no Escape yet.
    void Begin();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Escape was pressed while the work ran.
    bool m_bEscape = false;

private:
    QPointer<QWidget> m_pModalAtStart;
};
