// The test hook of real-X runs (AfxTestProbe.cpp): the places of the visible controls of this process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QRect>
#include <QString>

class QWidget;

// The answer to the driver's request (a number): a head line "pid=... prog=... seq=request", then one line per
// visible widget and item, as AfxTestProbe.cpp describes. Programs answer it themselves when TENVARO_XPROBE names a
// folder; tests of the layer call it directly.
std::string AfxTestProbeAnswer(const std::string& request);

// True when this process answers the driver (TENVARO_XPROBE names a folder).
bool AfxTestProbeActive();

// An item of a widget that draws its items itself, as the hook reports it.
struct AfxProbeItem
{
    const char* kind = "cell";
    int row = 0;
    int col = 0;
    QString text;
    QRect place;      // in the widget's coordinates
    int checked = -1; // -1 nothing to check, else 0 or 1
    bool enabled = true;
    bool selected = false;
};

// A widget without an item model names its items to the hook: items gives them (those on screen at least). Nothing
// is kept unless the hook is active.
void AfxSetTestProbeItems(QWidget* widget, std::function<std::vector<AfxProbeItem>()> items);
