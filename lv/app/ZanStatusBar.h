// The main window's status bar: the message pane and the maker's logo pane, and the progress of long work shown
// in the message pane. One per process.
#pragma once

#include "afxui/CControlBar.h"

class CzanStatusBar : public CStatusBar
{
    DECLARE_DYNAMIC(CzanStatusBar)
public:
    CzanStatusBar();
    ~CzanStatusBar() override;

    // The status bar of the process, or null. A new bar takes the place of an earlier one; neither deletes the
    // other (each belongs to its frame).
    static CzanStatusBar* GetInstance();

    void ProgressStart(const CString& text, int lower, int upper, int step);
    void ProgressStep();
    void ProgressEnd();
    // Width the logo needs in the last paint (0 before the first).
    int GetLogoWidth() const { return m_nLogoWidth; }

    void OnPaint() override;

protected:
    DECLARE_MESSAGE_MAP()
    CString m_strProgress;
    int m_nLower = 0;
    int m_nUpper = 0;
    int m_nPos = 0;
    int m_nStep = 1;
    int m_nShownPercent = -1;
    int m_nLogoWidth = 0;
};
