// CzanFKeyBar: the one row of twelve buttons for the function keys F1 to F12 at the bottom of the main window.
// Each button carries a text and a command id (its control id); a click sends the command to the frame like a
// menu command.
#pragma once

#include <array>

#include "afxui/CControlBar.h"

class CFrameWnd;

class CzanFKeyBar : public CDialogBar
{
    DECLARE_DYNCREATE(CzanFKeyBar)
public:
    CzanFKeyBar();
    ~CzanFKeyBar() override;

    // The bar; the first call creates it on the frame (or the main window when none is given).
    static CzanFKeyBar* GetBar(CFrameWnd* pFrame = nullptr);
    // Deletes the bar (the library does when it is unloaded; the frame's destruction also ends it).
    static void DeleteBar();

    // One button's command and text.
    struct Key
    {
        UINT nCmdId = 0;
        CString strText;
    };
    using Keys = std::array<Key, 12>;

    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) override;
    void SetButton(int nIndex, UINT nCmdId, const CString& text);
    // Index -1 resets all twelve buttons to "F1" ... "F12" with the commands 6000 ... 6011.
    void ResetButton(int nIndex);
    // The twelve buttons as ResetButton(-1) leaves them.
    static Keys DefaultKeys();
    // All twelve buttons at once. A button that carries its command and text already is left alone, so that a
    // context giving the same keys again neither repaints the bar nor lays it out anew.
    void SetButtons(const Keys& keys);
    BOOL IsCmdAllowed(int nIndex) const;
    UINT GetCmdId(int nIndex) const;
    CString GetButtonText(int nIndex) const;
    HWND GetButton(int nIndex) const { return nIndex >= 0 && nIndex < 12 ? m_hButtons[nIndex] : nullptr; }
    void PostNcDestroy() override;

protected:
    DECLARE_MESSAGE_MAP()
    HWND m_hButtons[12] = {};
};
