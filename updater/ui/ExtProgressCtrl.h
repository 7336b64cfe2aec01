// The progress bar of the update manager's windows: a framed 3-D bar with a text or a percentage written over
// it, centred, in one colour on the bar and another beside it.
#pragma once

#include <QString>
#include <QWidget>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CExtProgressCtrl : public QWidget
{
public:
    enum Style { Standard = 1, Bar3D = 4, Text = 8, Percent = 16 };

    explicit CExtProgressCtrl(QWidget* parent = nullptr);

    // Refuses the 3-D bar together with the standard style, and text together with the percentage (FALSE, the
    // style stays as it was).
    BOOL SetBarStyle(int style);
    int GetBarStyle() const { return m_style; }
    // Ignored while the style is the standard one.
    void SetBarColour(COLORREF colour);
    COLORREF GetBarColour() const { return m_barColour; }
    // Kept only while the style has the text bit.
    void SetProgressText(const CString& text);
    CString GetProgressText() const { return m_text; }

    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const
    {
        lower = m_lower;
        upper = m_upper;
    }
    int SetPos(int pos);
    int GetPos() const { return m_pos; }

    // What the last paint wrote over the bar (empty when it wrote nothing).
    CString GetDrawnText() const { return m_lastText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_barColour = RGB(0, 0, 160);
    COLORREF m_backColour;
    COLORREF m_textOutside = RGB(0, 0, 0);
    COLORREF m_textOnBar = RGB(255, 255, 255);
    int m_style = Standard;
    CString m_text;
    CString m_lastText;
    int m_lastWidth = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
