// The splash window.
#include "hollix/ui/DynSplashWnd.h"

#include <cstdlib>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "afxui/AfxWidget.h"
#include "afxui/CWnd.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"

namespace {
// Process-wide switch changed by Enable. IsEnabled also checks the environment, so the splash
// appears only when both allow it.
bool g_bEnabled = true;
} // namespace

// Callers reach the one splash through this accessor, because the constructor is private.
CDynSplashWnd* CDynSplashWnd::GetInstance()
{
    // A function-local static is built at the first call and lives until the process ends.
    static CDynSplashWnd splash;
    return &splash;
}

void CDynSplashWnd::Enable(bool bEnable)
{
    g_bEnabled = bEnable;
}

bool CDynSplashWnd::IsEnabled()
{
    // The variable switches the splash off when it is set and not empty and its first character is
    // not '0': "1" or "yes" turn it off, while "" or "0" leave it on.
    const char* env = std::getenv("TENVARO_NO_SPLASH");
    return g_bEnabled && !(env && *env && *env != '0');
}

void CDynSplashWnd::SetText(const CString& text)
{
    m_strText = text;
    // The text is kept even without a window, so the next Show uses it. An open window's label is
    // found by its object name "text" and updated at once.
    if (m_pWidget != nullptr) {
        if (auto* l = m_pWidget->findChild<QLabel*>(QStringLiteral("text")))
            l->setText(ToQString(text));
    }
}

bool CDynSplashWnd::IsShown() const
{
    return m_pWidget != nullptr && m_pWidget->isVisible();
}

void CDynSplashWnd::Show(BOOL bShow, CWnd* pParent)
{
    if (!bShow) {
        if (m_pWidget == nullptr)
            return;
        // Hiding clears m_pWidget at once, so IsShown turns false and a new Show may build a fresh
        // window while the old one waits. With a minimum of 1500 ms and 400 ms shown, the wait is
        // 1100 ms; after 2000 ms shown it is 0.
        qint64 shown = QDateTime::currentMSecsSinceEpoch() - m_nShownAt;
        QPointer<QWidget> w = m_pWidget;
        m_pWidget = nullptr;
        int wait = m_nMinShowMs > shown ? static_cast<int>(m_nMinShowMs - shown) : 0;
        // The QPointer turns null if the widget is deleted before the timer fires, and then the
        // lambda does nothing.
        QTimer::singleShot(wait, qApp, [w]() {
            if (w)
                w->deleteLater();
        });
        return;
    }
    // A disabled splash is never built, and a second Show while a window exists leaves that window
    // as it is.
    if (!IsEnabled() || m_pWidget != nullptr)
        return;
    auto* w = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(w);
    auto* picture = new QLabel(w);
    QPixmap pix;
    CString image = MapWindowsPath(m_strImage);
    if (!image.IsEmpty() && PathExists(image))
        pix.load(ToQString(image));
    if (pix.isNull()) {
        // No picture installed: the program's icon on a plain panel.
        pix = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(64, 64);
    }
    picture->setPixmap(pix);
    picture->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QApplication::applicationDisplayName(), w);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(ToQString(m_strText), w);
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(text);
    w->resize(360, 200);
    // The window is centred over the parent's widget, else over the primary screen's free area,
    // else over 1024x768. For that last area the centre is (511,383); the 360x200 window's centre
    // is (179,99), so it moves to (332,284).
    QWidget* parent = pParent && pParent->m_hWnd ? AfxWidgetFromHwnd(pParent->m_hWnd) : nullptr;
    QRect area = parent ? parent->geometry()
                        : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1024, 768));
    w->move(area.center() - w->rect().center());
    w->show();
    m_pWidget = w;
    // Show records this time so that a later hide can compute how much of the minimum time is
    // left.
    m_nShownAt = QDateTime::currentMSecsSinceEpoch();
}
