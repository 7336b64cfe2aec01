/*
 * Maps a small theme interface onto the Qt widget style. OpenThemeData turns "Button" or "Header"
 * into a heap record of kind and window. DrawThemeBackground uses that kind and the part number to
 * pick a style primitive or control. Opening and drawing are possible only while the program-wide
 * switch is on, at least one helper object lives and a widget application with a style runs.
 * Handles go back through CloseThemeData, which frees them. The gradient renderer fills an image
 * column by column and paints it in one call.
 */
#include "updater/ui/ThemeDrawing.h"

#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// A program-wide switch set through SetThemingAllowed and shared by every helper instance.
bool g_allowed = true;

// What a theme handle stands for: the class it was opened for and the window whose style draws it.
struct ThemeData
{
    int kind = 0; // 1 button, 2 header
    QWidget* window = nullptr;
};

} // namespace

// The number of living CXThemeHelper objects; theming counts as available only while it is above
// zero.
int CXThemeHelper::s_refCount = 0;

CXThemeHelper::CXThemeHelper()
{
    ++s_refCount;
}

CXThemeHelper::~CXThemeHelper()
{
    --s_refCount;
}

void CXThemeHelper::SetThemingAllowed(bool allowed)
{
    g_allowed = allowed;
}

BOOL CXThemeHelper::IsThemingAvailable() const
{
    return g_allowed && s_refCount > 0 && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QApplication::style() != nullptr;
}

BOOL CXThemeHelper::IsAppThemed() const
{
    return IsThemingAvailable();
}

HTHEME CXThemeHelper::OpenThemeData(QWidget* window, const char16_t* classList)
{
    if (!IsThemingAvailable() || classList == nullptr)
        return nullptr;
    const std::u16string name(classList);
    int kind = 0;
    // Only the exact names "Button" and "Header" match, so any other class list, including one
    // naming several classes, gives a null handle.
    if (name == u"Button")
        kind = 1;
    else if (name == u"Header")
        kind = 2;
    if (kind == 0)
        return nullptr;
    // The caller owns this heap record and must hand it to CloseThemeData once.
    return new ThemeData{kind, window};
}

BOOL CXThemeHelper::CloseThemeData(HTHEME theme)
{
    if (theme == nullptr)
        return FALSE;
    // Only handles made by OpenThemeData may come here, because the pointer is deleted as a
    // ThemeData.
    delete static_cast<ThemeData*>(theme);
    return TRUE;
}

BOOL CXThemeHelper::DrawThemeBackground(HTHEME theme, QPainter* painter, int part, int state, const QRect& rect)
{
    if (!IsThemingAvailable() || theme == nullptr || painter == nullptr)
        return FALSE;
    const auto* data = static_cast<const ThemeData*>(theme);
    // A handle opened without a window draws with the application style.
    QStyle* style = data->window ? data->window->style() : QApplication::style();
    if (data->kind == 1 && part == BP_CHECKBOX) {
        QStyleOptionButton option;
        if (data->window)
            option.initFrom(data->window);
        option.rect = rect;
        // States 5 to 8 are the checked forms of 1 to 4, so subtracting 4 gives the same hot,
        // pressed or disabled index; CBS_CHECKEDPRESSED (7) gives s = 3, which is drawn on and
        // sunken.
        const bool checked = state >= CBS_CHECKEDNORMAL;
        const int s = checked ? state - 4 : state;
        option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        if (s == 2)
            option.state |= QStyle::State_MouseOver;
        else if (s == 3)
            option.state |= QStyle::State_Sunken;
        else if (s == 4)
            option.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, data->window);
        return TRUE;
    }
    if (data->kind == 2 && part == HP_HEADERITEM) {
        QStyleOptionHeader option;
        if (data->window)
            option.initFrom(data->window);
        option.rect = rect;
        option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        // Only HIS_HOT changes the look; every other state draws a normal raised section.
        if (state == HIS_HOT)
            option.state |= QStyle::State_MouseOver;
        style->drawControl(QStyle::CE_HeaderSection, &option, painter, data->window);
        return TRUE;
    }
    // Other pairings, such as a header handle with BP_CHECKBOX, draw nothing and answer FALSE.
    return FALSE;
}

void CGradientRender::DrawGradient(QPainter* painter, const QRect& rect, COLORREF from, COLORREF to)
{
    const int w = rect.width();
    const int h = rect.height();
    if (painter == nullptr || w <= 0 || h <= 0)
        return;
    if (to == static_cast<COLORREF>(-1))
        to = RGB(255, 255, 255);
    // COLORREF keeps red in the low byte, green in the next byte and blue in the third.
    const double r0 = from & 0xFF, g0 = (from >> 8) & 0xFF, b0 = (from >> 16) & 0xFF;
    const double r1 = to & 0xFF, g1 = (to >> 8) & 0xFF, b1 = (to >> 16) & 0xFF;
    QImage image(w, h, QImage::Format_RGB32);
    for (int j = 0; j < w; ++j) {
        // t runs from 0 up to (w - 1) / w, so the right edge never fully reaches `to`: with w = 4,
        // black to white gives the columns 0, 63, 127 and 191.
        const double t = static_cast<double>(j) / w;
        const int r = static_cast<int>(r0 * (1 - t) + r1 * t);
        const int g = static_cast<int>(g0 * (1 - t) + g1 * t);
        const int b = static_cast<int>(b0 * (1 - t) + b1 * t);
        const QRgb pixel = qRgb(r, g, b);
        for (int i = 0; i < h; ++i)
            image.setPixel(j, i, pixel);
    }
    painter->drawImage(rect.topLeft(), image);
}
