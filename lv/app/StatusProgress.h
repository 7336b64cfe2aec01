// The progress of long imports and exports in the main window's status bar: the step's text with its percentage,
// and Escape to end the work. While the work runs, the window repaints but takes no other keys or clicks, so
// nothing else starts in the middle of it; a box the work shows takes its keys and clicks.
#pragma once

#include <memory>

#include "exchange/model/Travex.h"

class CWorkInputFilter;

class CStatusBarProgress : public ITravexProgress
{
public:
    CStatusBarProgress();
    ~CStatusBarProgress() override;

    void Start(const CString& caption, int lower, int upper, int step) override;
    void Step() override;
    void End() override;
    bool Cancelled() override;

    // Ends whatever progress a reader or writer left open (the window takes input again).
    void EndAll()
    {
        while (m_nDepth > 0)
            End();
    }
    // Forgets that the last work was ended by the user.
    void ClearCancelled() { m_bLastCancelled = false; }
    // The text the status bar shows now (empty when no work runs).
    CString GetText() const { return m_strText; }
    // How long between two looks at the window (repaint, Escape); 0 looks at every step.
    void SetPollInterval(int ms) { m_nPollMs = ms; }

    // The program's progress (installed at start-up).
    static CStatusBarProgress& Instance();

private:
    void Show(bool force);
    void Poll();
    std::unique_ptr<CWorkInputFilter> m_pFilter;
    CString m_strCaption;
    CString m_strText;
    int m_nLower = 0;
    int m_nUpper = 1;
    int m_nPos = 0;
    int m_nStep = 1;
    int m_nShownPercent = -1;
    int m_nPollMs = 100;
    long long m_nLastPoll = 0;
    int m_nDepth = 0;
    bool m_bLastCancelled = false;
};

// Installs the status bar's progress for the exchange library.
void InstallStatusProgress();
