// CzanLineal: a ruler of character columns drawn above a text field. It observes edit windows, shows the
// caret's column of the observed window that has the focus, and beeps (the desktop's bell) when a key is
// typed with the caret on one of its signal columns.
#pragma once

#include <map>
#include <memory>

#include "afx/CArray.h"
#include "afxui/CButton.h"

class CDC;
class CFont;
class QObject;

class CzanLineal : public CButton
{
    DECLARE_DYNAMIC(CzanLineal)
public:
    // One observed window: its handle, the event filter that stands for its previous window procedure, and
    // the ruler that observes it.
    struct CObservedObjects
    {
        HWND m_hWnd = nullptr;
        QObject* m_pOldProc = nullptr;
        CzanLineal* m_pLineal = nullptr;
    };

    CzanLineal();
    ~CzanLineal() override;

    void SetScaleFont(CFont* pFont) { m_pFont = pFont; }
    CFont* GetScaleFont() const { return m_pFont; }
    void SetDoubleSided(BOOL bDouble) { m_bDoubleSided = bDouble; }

    int ObserveObjectStart(CWnd* pWnd);
    void ObserveObjectEnd();
    void SetSignalPos(int nIndex, int nColumn);
    int GetSignalPos(int nIndex) const;
    void ShowCaretPos(CWnd* pWnd = nullptr);
    int GetCaretPos() const { return m_nCaretPos; }
    int GetObservedCount() const { return static_cast<int>(m_Observed.GetSize()); }

    // The ruler that observes a window, or null.
    static CzanLineal* FindObserver(HWND hWnd);
    // How often a signal column has rung the bell in this process (for tests and the status line).
    static int GetBeepCount();

    // Draws the scale into the rectangle (the owner-drawn button's item).
    virtual void DrawItem(CDC* pDC, const CRect& rcItem);
    void OnPaint() override;

    // What the observed window's procedure does before the window handles the message (key down with its
    // repeat count, key up, left button up).
    void HandleObservedMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()
    void PreSubclassWindow() override;
    void RegisterAll();

    CFont* m_pFont = nullptr;
    BOOL m_bDoubleSided = FALSE;
    CArray<CObservedObjects> m_Observed;
    CArray<int> m_Signals;
    int m_nCaretPos = 0;
};
