// The splash window of the common runtime: a picture (or the program's name on a plain panel when there is no
// picture) with a line of text, shown while the program starts and kept for a minimum time once hidden.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CWnd;
class QWidget;

class CDynSplashWnd
{
public:
    static CDynSplashWnd* GetInstance();
    // Switches the splash off for the process (tests); TENVARO_NO_SPLASH=1 does the same.
    static void Enable(bool bEnable);
    static bool IsEnabled();

    void SetImageFile(const CString& path) { m_strImage = path; }
    void SetText(const CString& text);
    // Shows the window centred over the parent (or the screen), or hides it: hiding waits until the window has
    // been shown for the minimum time, without blocking the caller.
    void Show(BOOL bShow, CWnd* pParent);
    void SetMinShowTime(int ms) { m_nMinShowMs = ms; }
    bool IsShown() const;
    QWidget* GetWidget() const { return m_pWidget; }

private:
    CDynSplashWnd() = default;
    CString m_strImage;
    CString m_strText;
    int m_nMinShowMs = 0;
    long long m_nShownAt = 0;
    QWidget* m_pWidget = nullptr;
};
