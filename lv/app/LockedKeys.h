// Keys that an LV locked for changes refuses (it has bidders): the first one says why in the status bar, and how
// to lift the lock where the program offers a way, instead of doing nothing without a word.
#pragma once

class CFrameWnd;
class CLVPersistanceManager;

// Watches the keys typed into the LV's own views of the main window (the LV tree, the project data, the editor
// of structure and positions with its grid): an editing key that a view refuses because the LV is locked shows
// the reason. The watch lives as long as the frame.
void InstallLockedKeyWatch(CFrameWnd* pFrame);
// Shows why the LV takes no changes in the status bar's message pane; false (and nothing shown) when it is not
// locked.
bool ShowLvLockedStatus(CLVPersistanceManager* pm);
