// Drawing helpers of the update manager's own controls: the theme binding (check boxes and header items drawn by
// the desktop's widget style, or their classic forms where there is none) and the horizontal colour gradient.
#pragma once

#include "afx/AfxTypes.h"

class QPainter;
class QRect;
class QWidget;

// Part and state numbers of the two theme classes the controls use.
inline constexpr int BP_CHECKBOX = 3;
inline constexpr int CBS_UNCHECKEDNORMAL = 1, CBS_UNCHECKEDHOT = 2, CBS_UNCHECKEDPRESSED = 3,
                     CBS_UNCHECKEDDISABLED = 4, CBS_CHECKEDNORMAL = 5, CBS_CHECKEDHOT = 6, CBS_CHECKEDPRESSED = 7,
                     CBS_CHECKEDDISABLED = 8;
inline constexpr int HP_HEADERITEM = 1;
inline constexpr int HIS_NORMAL = 1, HIS_HOT = 2;

using HTHEME = void*;

// The theme functions the controls call. Theming is available while an application with a widget style runs and
// it was not switched off; every operation answers 0/false while it is unavailable or the handle is null.
class CXThemeHelper
{
public:
    CXThemeHelper();
    ~CXThemeHelper();
    CXThemeHelper(const CXThemeHelper&) = delete;
    CXThemeHelper& operator=(const CXThemeHelper&) = delete;

    // The theme handle of a class ("Button", "Header"); null when unavailable or unknown.
    HTHEME OpenThemeData(QWidget* window, const char16_t* classList);
    BOOL CloseThemeData(HTHEME theme);
    // Draws a part in a state with the widget style; FALSE when it was not drawn.
    BOOL DrawThemeBackground(HTHEME theme, QPainter* painter, int part, int state, const QRect& rect);
    BOOL IsAppThemed() const;
    BOOL IsThemingAvailable() const;

    // Switches theming off (the classic forms) or back on, for the whole program.
    static void SetThemingAllowed(bool allowed);

private:
    static int s_refCount;
};

// Fills rectangles with a horizontal colour gradient.
class CGradientRender
{
public:
    // Fills the rectangle from the colour `from` at its left to `to` (-1: white) at its right: the pixel column j
    // of w gets each of red, green and blue as from * (1 - j / w) + to * j / w, truncated.
    void DrawGradient(QPainter* painter, const QRect& rect, COLORREF from, COLORREF to);
};
