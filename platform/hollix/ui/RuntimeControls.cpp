// Windows of the common runtime: modeless dialog, wide combo box, folder dialog, message box with own buttons,
// wait message, property page with help ids.
#include "hollix/ui/RuntimeControls.h"

#include <algorithm>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "afxui/AfxWidget.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "hollix/Translation.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

// ---- CModelessDialog ----

IMPLEMENT_DYNAMIC(CModelessDialog, CDialogExt)

CModelessDialog::CModelessDialog() = default;

CModelessDialog::CModelessDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialogExt(nIDTemplate, pParentWnd) {}

// A window still created when the object ends is destroyed here, so it never outlives the object.
CModelessDialog::~CModelessDialog()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
}

BOOL CModelessDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // The dialog is embedded only when its template has WS_CHILD and a parent is passed. Otherwise
    // it becomes its own window, even if the template has WS_CHILD.
    const CDialogTemplate* tpl = AfxFindDialogTemplate(nIDTemplate);
    const bool child = tpl != nullptr && (tpl->m_dwStyle & WS_CHILD) != 0 && pParentWnd != nullptr;
    m_nIDTemplate = nIDTemplate;
    // A null parent keeps the one given to the constructor.
    if (pParentWnd != nullptr)
        m_pParentWnd = pParentWnd;
    if (!CreateDlg(tpl, m_pParentWnd))
        return FALSE;
    // After creation, the widget is moved into the parent's widget as a plain child. This is what
    // places it inside a pane.
    if (child) {
        QWidget* w = AfxWidgetFromHwnd(m_hWnd);
        w->setParent(AfxWidgetFromHwnd(pParentWnd->m_hWnd), Qt::Widget);
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CModelessDialog::OnOK()
{
    // When the values fail to validate, the dialog stays visible. OK only hides the window and
    // does not destroy it, so a later ShowWindow brings the same dialog back.
    if (!UpdateData(TRUE))
        return;
    ShowWindow(SW_HIDE);
}

void CModelessDialog::OnCancel()
{
    // Cancel skips UpdateData, so the controls' values are not taken into the members.
    ShowWindow(SW_HIDE);
}

// ---- CWideComboBox ----

IMPLEMENT_DYNAMIC(CWideComboBox, CComboBox)

CWideComboBox::CWideComboBox() = default;
CWideComboBox::~CWideComboBox() = default;

void CWideComboBox::AdjustDroppedWidth()
{
    auto* combo = m_hWnd ? qobject_cast<QComboBox*>(AfxWidgetFromHwnd(m_hWnd)) : nullptr;
    if (combo == nullptr)
        return;
    // The list is at least as wide as the box, and each entry adds 24 pixels to its text width.
    // For example, a 120-pixel box whose widest text is 150 pixels gets a 174-pixel list.
    const QFontMetrics fm(combo->view()->font());
    int width = combo->width();
    for (int i = 0; i < combo->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(combo->itemText(i)) + 24);
    combo->view()->setMinimumWidth(width);
}

int CWideComboBox::GetDroppedWidth() const
{
    auto* combo = m_hWnd ? qobject_cast<QComboBox*>(AfxWidgetFromHwnd(m_hWnd)) : nullptr;
    // Without a widget the width is 0; otherwise it is the larger of the list's minimum and the
    // box.
    return combo ? std::max(combo->view()->minimumWidth(), combo->width()) : 0;
}

// ---- CFolderDialog ----

CFolderDialog::CFolderDialog(const CString& title, const CString& initialFolder, CWnd* /*pParentWnd*/)
    : m_strTitle(title), m_strFolder(initialFolder)
{
}

INT_PTR CFolderDialog::DoModal()
{
    // An empty answer counts as cancel, and m_strFolder then keeps the initial folder.
    const CString chosen = CPromptService::Instance().FolderDialog(m_strTitle, m_strFolder);
    if (chosen.IsEmpty())
        return IDCANCEL;
    m_strFolder = chosen;
    return IDOK;
}

// ---- advMessageBox, EnableWindows ----

int advMessageBox(CWnd* /*pParent*/, const CString& text, const CString& caption, const CString& buttons, UINT style)
{
    // The button count is one more than the number of ';': "Yes;No;Later" gives 3, and an empty
    // text gives 1.
    int count = 1;
    for (int i = 0; i < buttons.GetLength(); ++i)
        if (buttons[i] == u';')
            ++count;
    CPromptRequest request;
    request.kind = PromptKind::Custom;
    request.strId = u"advMessageBox";
    // An empty caption is replaced by the program's title from the prompt service.
    request.strCaption = caption.IsEmpty() ? CPromptService::Instance().GetAppTitle() : caption;
    request.strText = text;
    request.strFilter = buttons;
    request.nStyle = style;
    // With 3 buttons, an answer of -1 or 5 becomes 2, the last button.
    const CPromptAnswer answer = CPromptService::Instance().Ask(request);
    // A box closed without a button, or an answer that names no button, counts as the last one.
    if (answer.nResult < 0 || answer.nResult >= count)
        return count - 1;
    return answer.nResult;
}

void EnableWindows(CWnd* pParent, std::initializer_list<UINT> ids, BOOL bEnable)
{
    if (pParent == nullptr)
        return;
    // Each id is looked up as a dialog item; ids with no control are passed over.
    for (UINT id : ids)
        if (CWnd* w = pParent->GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(bEnable);
}

// ---- CWaitMessage ----

struct CWaitMessage::Impl
{
    // Holds the wait cursor for as long as the Impl, and so the CWaitMessage, exists.
    CWaitCursor cursor;
    // Guarded: the window goes with its parent, which may end first.
    QPointer<QFrame> window;
    QPointer<QLabel> label;
    QPointer<QProgressBar> bar;

    // When the parent has already deleted the frame, the QPointer is null and the delete does
    // nothing.
    ~Impl() { delete window.data(); }
    void Show()
    {
        if (window.isNull())
            return;
        window->adjustSize();
        // Pending paint and layout events run but input does not, so the text and bar repaint even
        // while the caller's work blocks the event loop.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};

CWaitMessage::CWaitMessage(const CString& text, CWnd* pParent, int range)
    : m_strText(text), m_pImpl(std::make_unique<Impl>())
{
    // The frame hangs off the top-level window that contains the given CWnd's widget.
    QWidget* parent = pParent && pParent->m_hWnd ? AfxWidgetFromHwnd(pParent->m_hWnd)->window() : nullptr;
    m_pImpl->window = new QFrame(parent, Qt::Tool | Qt::FramelessWindowHint);
    m_pImpl->window->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pImpl->window->setWindowTitle(ToQString(text));
    auto* layout = new QVBoxLayout(m_pImpl->window);
    layout->setContentsMargins(16, 16, 16, 16);
    m_pImpl->label = new QLabel(ToQString(text), m_pImpl->window);
    layout->addWidget(m_pImpl->label);
    // A range of 0 or less builds no bar; SetPos then does nothing and GetPos returns 0.
    if (range > 0) {
        m_pImpl->bar = new QProgressBar(m_pImpl->window);
        m_pImpl->bar->setRange(0, range);
        m_pImpl->bar->setValue(0);
        m_pImpl->bar->setMinimumWidth(240);
        layout->addWidget(m_pImpl->bar);
    }
    m_pImpl->window->adjustSize();
    // Without a parent the frame is not moved, and the window system chooses where it appears.
    if (parent != nullptr)
        m_pImpl->window->move(parent->geometry().center() - m_pImpl->window->rect().center());
    m_pImpl->window->show();
    m_pImpl->Show();
}

CWaitMessage::~CWaitMessage() = default;

void CWaitMessage::SetText(const CString& text)
{
    m_strText = text;
    if (!m_pImpl->label.isNull())
        m_pImpl->label->setText(ToQString(text));
    m_pImpl->Show();
}

void CWaitMessage::SetPos(int pos)
{
    if (m_pImpl->bar.isNull())
        return;
    // The position is clamped to the range: with range 100, 150 becomes 100 and -5 becomes 0.
    m_pImpl->bar->setValue(std::clamp(pos, 0, m_pImpl->bar->maximum()));
    m_pImpl->Show();
}

int CWaitMessage::GetPos() const
{
    return m_pImpl->bar.isNull() ? 0 : m_pImpl->bar->value();
}

// ---- CHelpPropertyPage ----

IMPLEMENT_DYNAMIC(CHelpPropertyPage, CPropertyPage)

CHelpPropertyPage::CHelpPropertyPage(UINT nIDTemplate, const CString& caption, DWORD dwHelpBase,
                                     CTranslationModule* pModule)
    : CPropertyPage(nIDTemplate, caption), m_dwHelpBase(dwHelpBase), m_pModule(pModule)
{
}

CHelpPropertyPage::~CHelpPropertyPage() = default;

BOOL CHelpPropertyPage::OnInitDialog()
{
    // The base runs first so that the controls exist before their texts are translated and their
    // help ids set. The base's result is returned.
    BOOL r = CPropertyPage::OnInitDialog();
    DialogEx::OnInitDialog(this, m_dwHelpBase, m_pModule);
    return r;
}
