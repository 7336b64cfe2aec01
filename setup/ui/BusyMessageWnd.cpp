// The busy window.
#include "setup/ui/BusyMessageWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

namespace {
// The one busy window that GetInstance, Exists and Hide share; it is null until the first
// GetInstance and again after Hide deletes it.
CBusyMessageWnd* g_busy = nullptr;
constexpr int kMargin = 10;
constexpr int kProgressHeight = 16;
} // namespace

CBusyMessageWnd::CBusyMessageWnd()
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("BusyMessageWnd"));
    // Closing the window must not delete it while g_busy still points at it; only Hide deletes it
    // and resets the pointer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(QApplication::font());
}

CBusyMessageWnd* CBusyMessageWnd::GetInstance()
{
    if (!g_busy)
        g_busy = new CBusyMessageWnd;
    return g_busy;
}

bool CBusyMessageWnd::Exists()
{
    return g_busy != nullptr;
}

void CBusyMessageWnd::SetMessage(const QString& text, bool withIcon, bool withProgress)
{
    m_strMessage = text;
    m_bIcon = withIcon;
    m_bProgress = withProgress;
    Layout();
    update();
}

void CBusyMessageWnd::Layout()
{
    const QFontMetrics fm(font());
    int width = 0;
    int height = 0;
    // With two lines of 30 and 40 pixels at a line height of 15, the text box is 40 wide and 30
    // high.
    for (const QString& line : m_strMessage.split(u'\n')) {
        width = std::max(width, fm.horizontalAdvance(line));
        height += fm.height();
    }
    // Continuing that example with the icon: the text starts at x 45 and its box is (45, 10, 40,
    // 30), so bottom is 40; the icon ends at 31 and does not push it lower.
    const int textLeft = m_bIcon ? 35 + kMargin : kMargin;
    m_icon = m_bIcon ? QRect(QPoint(15, 10), QPoint(35, 30)) : QRect();
    m_text = QRect(textLeft, kMargin, width, height);
    int bottom = m_text.bottom() + 1;
    if (m_bIcon)
        bottom = std::max(bottom, m_icon.bottom() + 1);
    if (m_bProgress) {
        // The bar runs from the left margin to the text's right edge; in the example it is (10,
        // 50, 75, 16), bottom becomes 66 and the window is 95 by 76.
        m_progress = QRect(kMargin, bottom + kMargin, textLeft + width - kMargin, kProgressHeight);
        bottom = m_progress.bottom() + 1;
        if (!m_pProgress) {
            m_pProgress = new QProgressBar(this);
            // A range of 0 to 0 makes an endless busy bar, as no value is ever set.
            m_pProgress->setRange(0, 0);
        }
        m_pProgress->setGeometry(m_progress);
        m_pProgress->show();
    } else {
        m_progress = QRect();
        if (m_pProgress)
            m_pProgress->hide();
    }
    m_content = QSize(textLeft + width + kMargin, bottom + kMargin);
    setFixedSize(m_content);
}

void CBusyMessageWnd::ShowOver(QWidget* over)
{
    if (isVisible())
        return;
    // Without a window to centre over and without a screen, an 800 by 600 area is used.
    QRect area = over ? over->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    QRect r(QPoint(0, 0), m_content);
    r.moveCenter(area.center());
    // One pixel more on each side, as the frame of the window takes it.
    move(r.topLeft() - QPoint(1, 1));
    setWindowTitle(m_strMessage.split(u'\n').first());
    show();
    raise();
    // Painted at once instead of waiting for the event loop to get to it.
    repaint();
    if (over)
        over->update();
}

void CBusyMessageWnd::Hide()
{
    if (!g_busy)
        return;
    g_busy->hide();
    // Hidden first, then deleted; the pointer is cleared so the next GetInstance makes a new
    // window.
    delete g_busy;
    g_busy = nullptr;
}

void CBusyMessageWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (m_bIcon)
        style()->standardIcon(QStyle::SP_MessageBoxInformation).paint(&p, m_icon);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(m_text, Qt::AlignLeft | Qt::AlignTop, m_strMessage);
}
