// CDialog over QDialog, with the modal run through the prompt service when nobody is at the screen.
#include "afxui/CDialog.h"

#include <vector>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include "afxui/AfxWidget.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

namespace {

std::vector<CDialog*>& ModalStack()
{
    // Only the non-interactive path of DoModal fills this stack, with the innermost dialog last.
    static std::vector<CDialog*> stack;
    return stack;
}

// Escape and Enter reach the dialog object as IDCANCEL and IDOK commands; it decides how it ends.
class CAfxDialogWidget : public CAfxWidget<QDialog>
{
public:
    using CAfxWidget<QDialog>::CAfxWidget;
    // Qt's reject and accept (for example on Escape or closing) become commands, so the dialog's
    // OnCancel or OnOK decides whether it ends.
    void reject() override { ::SendMessage(AfxHwndFromWidget(this), WM_COMMAND, IDCANCEL, 0); }
    void accept() override { ::SendMessage(AfxHwndFromWidget(this), WM_COMMAND, IDOK, 0); }

protected:
    // Return that no control took is the dialog's default command: the focused push button's, else the default
    // button's, else the dialog's default id (IDOK unless SetDefID changed it), even without any button.
    void keyPressEvent(QKeyEvent* e) override
    {
        bool bReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // A dialog that lives inside another window (a page of a choice dialog) has no OK or Cancel of its own:
        // Return and Escape go on to the window around it.
        if (!isWindow() && (bReturn || e->key() == Qt::Key_Escape)) {
            e->ignore();
            return;
        }
        // Keypad Enter counts as plain Return. With Ctrl, Shift or Alt the key goes to the base
        // handling instead.
        if (!bReturn || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            CAfxWidget<QDialog>::keyPressEvent(e);
            return;
        }
        e->accept();
        QPushButton* pButton = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // A focused button of a dialog inside this one (the "..." of a page of a choice dialog) is that dialog's:
        // Return presses it there, as a click would.
        if (pButton != nullptr && isAncestorOf(pButton) && pButton->isEnabled()) {
            // The owner is the nearest QDialog above the button. Only when that is a nested
            // dialog, and not this one, is the button clicked directly.
            QWidget* owner = pButton->parentWidget();
            while (owner != nullptr && owner != this && qobject_cast<QDialog*>(owner) == nullptr)
                owner = owner->parentWidget();
            if (owner != nullptr && owner != this) {
                pButton->click();
                return;
            }
        }
        // When no button of this dialog has the focus, the default button is sought among all
        // descendants. findChildren is recursive, and the last default button found wins.
        if (pButton == nullptr || !isAncestorOf(pButton)) {
            pButton = nullptr;
            const auto buttons = findChildren<QPushButton*>();
            for (QPushButton* b : buttons) {
                if (b->isDefault())
                    pButton = b;
            }
        }
        // The command id is the button's registered id, or IDOK if it has none. When no button was
        // found, it is GetDefID of the dialog object.
        UINT nID = IDOK;
        if (pButton != nullptr) {
            AfxWndState* s = AfxGetWndState(pButton);
            nID = s ? s->nID : IDOK;
        } else if (auto* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(AfxHwndFromWidget(this)))) {
            nID = static_cast<UINT>(pDlg->GetDefID());
        }
        HWND hCtrl = ::GetDlgItem(AfxHwndFromWidget(this), static_cast<int>(nID));
        // A disabled control with that id swallows Return. When no control has the id, the command
        // is still sent, with a null control handle.
        if (hCtrl != nullptr && !::IsWindowEnabled(hCtrl))
            return;
        ::SendMessage(AfxHwndFromWidget(this), WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                      reinterpret_cast<LPARAM>(hCtrl));
    }
};

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Removing the dialog from the stack keeps GetModalDialog from returning it after destruction, for
// example if it dies while a prompt is pending.
CDialog::~CDialog()
{
    auto& stack = ModalStack();
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if (*it == this) {
            stack.erase(it);
            break;
        }
    }
    if (m_hWnd != nullptr)
        DestroyWindow();
}

HWND CDialog::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    (void)cs;
    // The parent is the top-level window of the parent's widget, so the dialog is a window of its
    // own even when the parent is a child control.
    QWidget* parent = pParentWnd && pParentWnd->m_hWnd ? AfxWidgetFromHwnd(pParentWnd->m_hWnd)->window() : nullptr;
    auto* w = new CAfxDialogWidget(parent);
    AfxWndState& s = AfxRegisterWidget(w, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    return AfxHwndFromWidget(w);
}

BOOL CDialog::CreateDlg(const CDialogTemplate* pTemplate, CWnd* pParentWnd)
{
    DWORD style = pTemplate ? pTemplate->m_dwStyle : (WS_POPUP | WS_CAPTION | WS_SYSMENU);
    CString caption = pTemplate ? pTemplate->m_strCaption : CString();
    // WS_VISIBLE and WS_CHILD are stripped so the dialog starts hidden as a window of its own;
    // Create and DoModal show it afterwards.
    if (!CreateEx(0, nullptr, caption, style & ~(WS_VISIBLE | WS_CHILD), RECT{0, 0, 0, 0}, pParentWnd, 0))
        return FALSE;
    // The controls exist before WM_INITDIALOG, so UpdateData(FALSE) in OnInitDialog can reach
    // them.
    if (pTemplate != nullptr)
        AfxCreateTemplateControls(this, *pTemplate, TRUE);
    SendMessage(WM_INITDIALOG, 0, 0);
    // The init handler may already have destroyed the window, and that counts as failure.
    return m_hWnd != nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // m_pParentWnd changes only when a parent is passed, so a parent given to the constructor
    // stays in effect.
    m_nIDTemplate = nIDTemplate;
    if (pParentWnd != nullptr)
        m_pParentWnd = pParentWnd;
    if (!CreateDlg(AfxFindDialogTemplate(nIDTemplate), m_pParentWnd))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::CreateIndirect(const CDialogTemplate& tpl, CWnd* pParentWnd)
{
    if (pParentWnd != nullptr)
        m_pParentWnd = pParentWnd;
    if (!CreateDlg(&tpl, m_pParentWnd))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    CWnd* pParent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
    // The flag is set before creation so that EndDialog called from OnInitDialog takes the modal
    // path rather than just hiding the dialog.
    m_nModalResult = -1;
    m_bInModalLoop = TRUE;
    if (!CreateDlg(AfxFindDialogTemplate(m_nIDTemplate), pParent)) {
        m_bInModalLoop = FALSE;
        return -1;
    }
    // Checked again because the dialog may have been ended or destroyed during creation; in that
    // case no loop runs and no prompt is asked.
    if (m_bInModalLoop && m_hWnd != nullptr) {
        if (AfxIsInteractive()) {
            // The active window and the focus widget are held in QPointers, which turn null if
            // those widgets are destroyed meanwhile.
            window = QApplication::activeWindow();
            focus = QApplication::focusWidget();
            auto* w = static_cast<QDialog*>(AfxWidgetFromHwnd(m_hWnd));
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            QEventLoop loop;
            // EndModalLoop quits the loop through this pointer. The flag is tested once more just
            // before exec, so an end that already happened is not missed.
            m_pModalLoop = &loop;
            if (m_bInModalLoop)
                loop.exec();
            m_pModalLoop = nullptr;
        } else {
            // Pushed so that the code answering the prompt can reach the dialog and fill it
            // through GetModalDialog.
            ModalStack().push_back(this);
            CPromptRequest request;
            request.kind = PromptKind::Custom;
            request.strId = GetPromptId();
            if (m_hWnd)
                GetWindowText(request.strCaption);
            CPromptAnswer answer = CPromptService::Instance().Ask(request);
            auto& stack = ModalStack();
            // Popped only if the dialog is still on top, since the destructor may already have
            // removed it.
            if (!stack.empty() && stack.back() == this)
                stack.pop_back();
            // The answer ends the dialog unless the one who answered already did.
            if (m_bInModalLoop && m_hWnd != nullptr) {
                if (answer.nResult == IDOK)
                    OnOK();
                else
                    OnCancel();
            }
            // If OnOK refused because validation failed, the dialog would stay running with nobody
            // to end it. So it is ended here as cancelled.
            if (m_bInModalLoop)
                EndDialog(IDCANCEL);
        }
    }
    m_bInModalLoop = FALSE;
    if (m_hWnd != nullptr)
        DestroyWindow();
    // The keyboard goes back where the dialog took it from: without a window manager nobody else gives it back.
    if (window != nullptr)
        window->activateWindow();
    // Focus goes back only to a widget that is still visible.
    if (focus != nullptr && focus->isVisible())
        focus->setFocus();
    return m_nModalResult;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    BOOL bFocus = OnInitDialog();
    // TRUE from OnInitDialog asks for the default focus: the first control in tab order gets it.
    if (bFocus && m_hWnd) {
        if (CWnd* pFirst = GetNextDlgTabItem(nullptr))
            pFirst->SetFocus();
    }
    return bFocus;
}

void CDialog::OnOK()
{
    // When UpdateData(TRUE) reports a failure, the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing through the title bar goes through the IDCANCEL command, so an overridden OnCancel also
// handles it.
void CDialog::OnClose() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

void CDialog::EndDialog(int nResult)
{
    // A modal dialog ends its loop. A modeless one stores the result and hides, and its window
    // lives on until it is destroyed.
    if (m_bInModalLoop) {
        EndModalLoop(nResult);
    } else {
        m_nModalResult = nResult;
        ShowWindow(SW_HIDE);
    }
}

void CDialog::EndModalLoop(int nResult)
{
    CWnd::EndModalLoop(nResult);
    // The widget is hidden at once, and the event loop is quit only when the interactive path is
    // running one.
    if (m_hWnd)
        AfxWidgetFromHwnd(m_hWnd)->hide();
    if (m_pModalLoop)
        m_pModalLoop->quit();
}

void CDialog::SetDefID(UINT nID)
{
    m_nDefID = nID;
    // Before the window exists only the id is stored, which keyPressEvent still reads through
    // GetDefID.
    if (m_hWnd == nullptr)
        return;
    const auto buttons = AfxWidgetFromHwnd(m_hWnd)->findChildren<QPushButton*>();
    // Each push button below the dialog, nested ones included, becomes default exactly when its
    // registered id equals nID.
    for (QPushButton* b : buttons) {
        AfxWndState* s = AfxGetWndState(b);
        b->setDefault(s != nullptr && s->nID == nID);
    }
}

void CDialog::NextDlgCtrl() const
{
    CWnd* pFocus = GetFocus();
    // FALSE moves forward and TRUE backward in tab order. When there is no such control, the focus
    // stays where it is.
    if (CWnd* pNext = GetNextDlgTabItem(pFocus, FALSE))
        pNext->SetFocus();
}

void CDialog::PrevDlgCtrl() const
{
    CWnd* pFocus = GetFocus();
    if (CWnd* pPrev = GetNextDlgTabItem(pFocus, TRUE))
        pPrev->SetFocus();
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl)
        pWndCtrl->SetFocus();
}

// This is the runtime class name, so each subclass gets its own prompt id without overriding.
CString CDialog::GetPromptId() const { return CString(GetRuntimeClass()->m_lpszClassName); }

CDialog* CDialog::GetModalDialog() { return ModalStack().empty() ? nullptr : ModalStack().back(); }
