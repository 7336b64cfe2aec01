// Holds back the user's keys and clicks while long work runs in the main window (an import, the gathering of a
// print, an SAP download), so that nothing else starts in the middle of it, and refuses to close the main window
// (which would end the document under the work); Escape asks to end the work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class CWorkInputFilter : public QObject
{
public:
    CWorkInputFilter() { Begin(); }

    // The work begins: the modal window open now (if any) is the one it runs under, whose input waits with the
    // rest; the main window is the one held open; no Escape yet.
    void Begin();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Escape was pressed while the work ran.
    bool m_bEscape = false;
    // The window that is not closed while the work runs (the program's main window).
    QPointer<QWidget> m_pHeldWindow;

private:
    QPointer<QWidget> m_pModalAtStart;
};
