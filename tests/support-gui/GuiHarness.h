// Helpers for tests that drive real widgets on Qt's offscreen platform: show and activate a window, move the
// focus, type and press keys as a user would, let queued work run, and save a window as a PNG when asked
// (TENVARO_GUI_SHOTS names the folder; without it nothing is written).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "win32/PromptService.h"

class CDialog;
class CWnd;
class QWidget;

namespace testgui {

QWidget* Widget(const CWnd* pWnd);

// Shows the window's top-level window and makes it the active one.
void Activate(CWnd* pWnd);
void Activate(QWidget* pWidget);
// Gives the control the keyboard focus the way a click or Tab would; true when it has it afterwards.
bool Focus(CWnd* pWnd);
// Moves the focus on with the Tab key from the focused control.
void PressTab();
// Types the text into the focused widget, one key stroke per character.
void Type(const CString& text);
// Presses and releases one virtual key (VK_RETURN, VK_TAB, 'A', ...) on the focused widget.
void PressKey(UINT vk);
// Runs posted messages, timers and repaints until nothing is left (or the time is up).
void Pump(int ms = 0);
// Waits, pumping, until the condition holds; false on time-out.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
// The window that has the keyboard focus (its registered window), or null.
CWnd* FocusWnd();
// Saves a PNG of the window when TENVARO_GUI_SHOTS is set; returns the file written or "".
std::string Shot(CWnd* pWnd, const std::string& name);

// Answers the prompt service for modal dialogs: a dialog whose prompt id has an action runs it (the action gets
// the running dialog and returns its answer, IDOK or IDCANCEL); other dialogs are cancelled; message boxes and
// file dialogs go to the script.
class CDialogDriver : public IPromptHandler
{
public:
    std::map<CString, std::function<int(CDialog*)>> actions;
    CPromptScript* script = nullptr;
    CPromptAnswer Prompt(const CPromptRequest& request) override;
};

}  // namespace testgui
