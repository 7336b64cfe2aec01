// The tabbed sheet over a QTabWidget: each tab holds a placeholder in which the page's dialog is created as a
// child the first time the tab is shown.
#include "afxui/CPropertySheet.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "afxui/AfxWidget.h"
#include "afxui/DialogTemplate.h"
#include "win32/QtString.h"

namespace {
// The template id under which a running sheet registers its frame (tab area and buttons).
constexpr UINT kSheetTemplate = 0x7FF0;
constexpr int kTabExtra = 18; // dialog units the tab bar and the frame add to a page
constexpr int kButtonRow = 24;

// The sheet's keys, wherever the focus is inside it: Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab
// and Ctrl+PageUp the one before (round the end); the focus goes to the tabs. The page being left may refuse.
class SheetKeys : public QObject
{
public:
    SheetKeys(QWidget* sheet, QTabWidget* tabs) : QObject(sheet), m_pSheet(sheet), m_pTabs(tabs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w != m_pSheet && !m_pSheet->isAncestorOf(w))
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->modifiers() & Qt::ControlModifier) == 0 || m_pTabs->count() == 0)
            return false;
        int step = 0;
        if (k->key() == Qt::Key_PageDown || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier) == 0))
            step = 1;
        else if (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_Backtab ||
                 (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier) != 0))
            step = -1;
        if (step == 0)
            return false;
        const int n = m_pTabs->count();
        m_pTabs->setCurrentIndex((m_pTabs->currentIndex() + step + n) % n);
        m_pTabs->tabBar()->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QWidget* m_pSheet;
    QTabWidget* m_pTabs;
};
} // namespace

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

CPropertyPage::CPropertyPage(UINT nIDTemplate, const CString& caption) : CDialog(nIDTemplate), m_strCaption(caption)
{
}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}

BOOL CPropertyPage::OnApply()
{
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnOK()
{
    if (m_pSheet != nullptr)
        m_pSheet->SendMessage(WM_COMMAND, IDOK, 0);
}

void CPropertyPage::OnCancel()
{
    if (m_pSheet != nullptr)
        m_pSheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

BOOL CPropertyPage::CreatePage(CPropertySheet* pSheet)
{
    m_pSheet = pSheet;
    m_pParentWnd = pSheet;
    const CDialogTemplate* tpl = AfxFindDialogTemplate(m_nIDTemplate);
    if (!CreateDlg(tpl, pSheet))
        return FALSE;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_COMMAND(ID_APPLY_NOW, &CPropertySheet::OnApplyNow)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(const CString& caption, CWnd* pParentWnd, UINT iSelectPage)
    : CDialog(kSheetTemplate, pParentWnd), m_strSheetCaption(caption), m_nStartPage(iSelectPage)
{
}

// The pages are not touched here: a derived sheet usually holds them as members, which are gone by now. Their
// windows are children of the sheet's and go with it.
CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetActiveIndex() const
{
    return m_pTabs != nullptr ? m_nActive : static_cast<int>(m_nStartPage);
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

INT_PTR CPropertySheet::DoModal()
{
    int cx = 100;
    int cy = 60;
    for (CPropertyPage* p : m_pages) {
        if (const CDialogTemplate* t = AfxFindDialogTemplate(p->m_nIDTemplate)) {
            cx = std::max(cx, t->m_cx);
            cy = std::max(cy, t->m_cy);
        }
    }
    const int width = cx + 14;
    const int height = cy + kTabExtra + 8 + kButtonRow;
    CDialogTemplate tpl(m_strSheetCaption, width, height);
    const int y = height - 20;
    tpl.Button(u"OK", IDOK, width - 180, y, 54, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, width - 120, y, 54, 14)
        .Button(u"Übernehmen", ID_APPLY_NOW, width - 60, y, 54, 14);
    AfxRegisterDialogTemplate(kSheetTemplate, tpl);
    m_nIDTemplate = kSheetTemplate;
    m_pTabs = nullptr;
    m_nActive = -1;
    return CDialog::DoModal();
}

BOOL CPropertySheet::OnInitDialog()
{
    QWidget* w = AfxWidgetFromHwnd(m_hWnd);
    const CDialogTemplate* tpl = AfxFindDialogTemplate(kSheetTemplate);
    RECT r{4, 4, tpl ? tpl->m_cx - 4 : 200, tpl ? tpl->m_cy - kButtonRow : 150};
    AfxMapDialogRect(this, &r);
    m_pTabs = new QTabWidget(w);
    m_pTabs->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    for (CPropertyPage* p : m_pages) {
        auto* holder = new QWidget;
        m_pTabs->addTab(holder, ToQString(p->GetCaption()));
    }
    // The sheet is as wide as its row of tabs, so that every tab is in sight without scrolling; the buttons keep
    // their place at the right.
    const int delta = m_pTabs->tabBar()->sizeHint().width() + 12 - m_pTabs->width();
    if (delta > 0) {
        m_pTabs->resize(m_pTabs->width() + delta, m_pTabs->height());
        for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), ID_APPLY_NOW})
            if (CWnd* button = GetDlgItem(static_cast<int>(id))) {
                QWidget* b = AfxWidgetFromHwnd(button->m_hWnd);
                b->move(b->x() + delta, b->y());
            }
        const int width = w->width() + delta;
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(width);
        else
            w->resize(width, w->height());
    }
    m_pTabs->show();
    // Goes with the sheet's window, and with it the filter.
    qApp->installEventFilter(new SheetKeys(w, m_pTabs));
    QObject::connect(m_pTabs, &QTabWidget::currentChanged, m_pTabs, [this](int i) { OnTabChanged(i); });
    int start = static_cast<int>(m_nStartPage);
    if (start < 0 || start >= GetPageCount())
        start = 0;
    if (GetPageCount() > 0) {
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(start);
        m_bSwitching = false;
        OnTabChanged(start);
    }
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (m_pTabs == nullptr) {
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    m_pTabs->setCurrentIndex(nPage);
    return m_nActive == nPage;
}

void CPropertySheet::OnTabChanged(int nPage)
{
    if (m_bSwitching || nPage == m_nActive)
        return;
    // Leaving a page takes its values; a page that refuses them stays in front.
    if (CPropertyPage* old = GetPage(m_nActive); old != nullptr && old->m_hWnd != nullptr && !old->OnKillActive()) {
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(m_nActive);
        m_bSwitching = false;
        return;
    }
    CPropertyPage* page = GetPage(nPage);
    if (page == nullptr)
        return;
    if (page->m_hWnd == nullptr) {
        if (!page->CreatePage(this))
            return;
        QWidget* pw = AfxWidgetFromHwnd(page->m_hWnd);
        QWidget* holder = m_pTabs->widget(nPage);
        pw->setParent(holder, Qt::Widget);
        pw->move(0, 0);
    }
    m_nActive = nPage;
    page->OnSetActive();
    AfxWidgetFromHwnd(page->m_hWnd)->show();
}

BOOL CPropertySheet::ApplyPages()
{
    if (CPropertyPage* active = GetActivePage(); active != nullptr && active->m_hWnd != nullptr &&
                                                  !active->OnKillActive())
        return FALSE;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        if (p->m_hWnd == nullptr)
            continue;
        if (i != m_nActive && !p->OnKillActive()) {
            SetActivePage(i);
            return FALSE;
        }
    }
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        if (p->m_hWnd == nullptr)
            continue;
        if (!p->OnApply()) {
            SetActivePage(i);
            return FALSE;
        }
    }
    return TRUE;
}

void CPropertySheet::OnOK()
{
    if (ApplyPages())
        EndDialog(IDOK);
}

void CPropertySheet::OnApplyNow()
{
    ApplyPages();
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* p : m_pages) {
        if (p->m_hWnd != nullptr)
            p->OnSheetCancel();
    }
    EndDialog(IDCANCEL);
}
