// Status-bar progress with Escape to end the work.
#include "lv/app/StatusProgress.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "lv/app/LVAppText.h"
#include "lv/app/WorkInputFilter.h"
#include "lv/app/ZanStatusBar.h"

namespace {

// Milliseconds since the first call, from one clock shared by every caller; the first call starts
// it and returns about 0.
long long NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

CStatusBarProgress::CStatusBarProgress() = default;

CStatusBarProgress::~CStatusBarProgress()
{
    if (m_pFilter && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(m_pFilter.get());
}

CStatusBarProgress& CStatusBarProgress::Instance()
{
    static CStatusBarProgress progress;
    return progress;
}

void CStatusBarProgress::Start(const CString& caption, int lower, int upper, int step)
{
    // A step inside a step (a writer called by another) shows its own text but ends nothing of the outer one.
    if (m_nDepth++ == 0) {
        // Only the outermost Start clears the last cancellation and installs a fresh filter, so an
        // Escape pressed during a nested step still ends the outer work.
        m_bLastCancelled = false;
        m_pFilter = std::make_unique<CWorkInputFilter>();
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->installEventFilter(m_pFilter.get());
    }
    m_strCaption = caption;
    m_nLower = lower;
    // A range with upper at or below lower becomes one unit wide, so the percentage never divides
    // by zero: Start(c, 5, 5, 0) gives upper 6 and step 1.
    m_nUpper = upper > lower ? upper : lower + 1;
    m_nPos = lower;
    m_nStep = step > 0 ? step : 1;
    m_nShownPercent = -1;
    m_nLastPoll = NowMs();
    Show(true);
}

void CStatusBarProgress::Step()
{
    if (m_nDepth == 0)
        return;
    // The position stops at upper, so extra steps stay at 100%.
    m_nPos = std::min(m_nPos + m_nStep, m_nUpper);
    Show(false);
    // With the default interval of 100 ms, steps closer together than that skip Poll; an interval
    // of 0 polls at every step.
    if (m_nPollMs == 0 || NowMs() - m_nLastPoll >= m_nPollMs)
        Poll();
}

void CStatusBarProgress::End()
{
    if (m_nDepth == 0)
        return;
    // A nested End only lowers the depth; the text and the filter stay until the outermost End.
    if (--m_nDepth > 0)
        return;
    if (m_pFilter && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(m_pFilter.get());
    // The Escape state is kept before the filter goes, so Cancelled still answers after End.
    m_bLastCancelled = m_pFilter && m_pFilter->m_bEscape;
    m_pFilter.reset();
    m_strText.Empty();
    if (CzanStatusBar* bar = CzanStatusBar::GetInstance())
        bar->SetPaneText(0, CString());
}

bool CStatusBarProgress::Cancelled()
{
    return m_pFilter != nullptr ? m_pFilter->m_bEscape : m_bLastCancelled;
}

void CStatusBarProgress::Show(bool force)
{
    // Example: lower 0, upper 200 and pos 50 give 25; the 100LL keeps the product from overflowing
    // int.
    const int percent = static_cast<int>(100LL * (m_nPos - m_nLower) / std::max(1, m_nUpper - m_nLower));
    // The bar's text changes only when the whole percentage does, unless forced.
    if (!force && percent == m_nShownPercent)
        return;
    m_nShownPercent = percent;
    m_strText = CString::Formatted(u"%s %d%%  %s", m_strCaption, std::clamp(percent, 0, 100),
                                   AppText(u"(Esc bricht ab)"));
    if (CzanStatusBar* bar = CzanStatusBar::GetInstance())
        bar->SetPaneText(0, m_strText);
    // A forced show, at each Start, polls at once so the new text is painted.
    if (force)
        Poll();
}

// The window repaints and the filter sees the keys typed since the last look.
void CStatusBarProgress::Poll()
{
    m_nLastPoll = NowMs();
    // Events are handled for at most 20 ms per poll.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void InstallStatusProgress() { SetTravexProgress(&CStatusBarProgress::Instance()); }
