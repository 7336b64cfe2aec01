// The help window: the program's own window for its help pages (a text browser of the toolkit), so that the help
// needs no browser on the desktop. Links between the pages are followed in it; Escape closes it.
#pragma once

#include <functional>

#include "afx/CString.h"

class QWidget;

class CHelpWindow
{
public:
    // Shows the page (a path, or a file URL with the part behind "#") in the one help window of the program,
    // made at the first call and brought to the front at every further one. false, with the reason in the user's
    // words, where no window can be shown (no window system).
    static bool Show(const CString& target, CString* why = nullptr);
    // The window while it exists (tests look at it), else nullptr.
    static QWidget* Window();

    // Every Show goes to the hook instead of the window while one is set (its answer is Show's); an empty hook
    // puts the window back.
    using Hook = std::function<bool(const CString& target)>;
    static void SetHook(Hook hook);
};
