/*
 * Counts each MessageBeep and keeps its type for tests; the sound plays only with an application
 * on a non-offscreen platform.
 */
#include "afxui/AfxBeep.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
int s_beeps = 0;
UINT s_lastType = 0;
} // namespace

BOOL MessageBeep(UINT uType)
{
    ++s_beeps;
    s_lastType = uType;
    if (qApp != nullptr && QGuiApplication::platformName() != u"offscreen")
        QApplication::beep();
    return TRUE;
}

int AfxGetBeepCount()
{
    return s_beeps;
}

UINT AfxGetLastBeepType()
{
    return s_lastType;
}
