// The services the LV data layer asks of the program: the running edition, the program folder, the autosave
// timer of the main window and the status-bar progress.
#pragma once

#include "lv/data/LvShell.h"

class CLvAppShell : public CLvShellServices
{
public:
    CLvEditionInfo GetEdition() const override;
    CString GetProgramFolder() const override;
    void SetAutosaveTimer(int enabled, int minutes) override;
    void ProgressStart(const CString& text, int lower, int upper, int step) override;
    void ProgressStep() override;
    void ProgressEnd() override;
    // Into the output view of the main window.
    void WriteOutput(const CString& text) override;
    // The structure trees and views of the GUI manager follow the LV's lock and its structure levels.
    void LockEditing(int locked) override;
    void ReloadTrees() override;
    void RefreshTrees() override;
    void ReloadActiveForm(CObject* sender) override;
    // The root of the LV's structure tree is closed (an open of a file while a node below the project is current).
    void CollapseContextTreeRoot() override;
    int ShowsCalculationView() const override;
    // A timer asked for before the main window existed is started once it does.
    void ApplyPendingTimer();

private:
    int m_nPendingEnabled = -1;
    int m_nPendingMinutes = 0;
};
