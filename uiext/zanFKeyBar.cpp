// The function-key bar.
#include "uiext/zanFKeyBar.h"

#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"

namespace {
constexpr UINT IDD_FKEYBAR = 10101;
constexpr UINT ID_FKEYBAR = 6100;
constexpr UINT ID_FKEY_FIRST = 6000;
// The single bar; the destructor, DeleteBar and PostNcDestroy all clear it so it never points at a
// deleted bar.
CzanFKeyBar* g_pBar = nullptr;

// Builds a 616 by 16 child template of twelve 51-wide buttons from x 2 (F12 spans 563 to 614),
// unless template 10101 is already registered.
void RegisterTemplate()
{
    if (AfxHasOwnDialogTemplate(IDD_FKEYBAR))
        return;
    CDialogTemplate tpl(CString(), 616, 16);
    tpl.m_dwStyle = WS_CHILD;
    for (int i = 0; i < 12; ++i)
        tpl.Button(CString::Formatted(u"F%d", i + 1), ID_FKEY_FIRST + static_cast<UINT>(i), 2 + 51 * i, 1, 51, 14,
                   BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE);
    AfxRegisterDialogTemplate(IDD_FKEYBAR, tpl);
}
} // namespace

IMPLEMENT_DYNCREATE(CzanFKeyBar, CDialogBar)
BEGIN_MESSAGE_MAP(CzanFKeyBar, CDialogBar)
END_MESSAGE_MAP()

CzanFKeyBar::CzanFKeyBar() = default;

CzanFKeyBar::~CzanFKeyBar()
{
    if (g_pBar == this)
        g_pBar = nullptr;
}

CzanFKeyBar* CzanFKeyBar::GetBar(CFrameWnd* pFrame)
{
    // An existing bar is returned whatever frame is passed.
    if (g_pBar != nullptr)
        return g_pBar;
    CWnd* pParent = pFrame;
    if (pParent == nullptr)
        pParent = AfxGetMainWnd();
    if (pParent == nullptr)
        return nullptr;
    RegisterTemplate();
    auto* pBar = new CzanFKeyBar;
    // On failure the bar is deleted here and nothing is stored, so a later call tries again.
    if (!pBar->Create(pParent, IDD_FKEYBAR, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, ID_FKEYBAR)) {
        delete pBar;
        return nullptr;
    }
    g_pBar = pBar;
    return g_pBar;
}

// The pointer is cleared first, so PostNcDestroy and the destructor find it already gone.
void CzanFKeyBar::DeleteBar()
{
    CzanFKeyBar* pBar = g_pBar;
    g_pBar = nullptr;
    if (pBar == nullptr)
        return;
    if (pBar->m_hWnd != nullptr && ::IsWindow(pBar->m_hWnd))
        pBar->DestroyWindow(); // PostNcDestroy deletes it
    else
        delete pBar;
}

void CzanFKeyBar::PostNcDestroy()
{
    // The bar goes with its frame; the library's pointer must not outlive it.
    if (g_pBar == this)
        g_pBar = nullptr;
    delete this;
}

// Caches each button's handle while its control id is still 6000 plus its index; SetButton later
// changes the ids, so lookups by id would fail afterwards.
BOOL CzanFKeyBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    if (!CDialogBar::Create(pParentWnd, nIDTemplate, nStyle, nID))
        return FALSE;
    UpdateData(FALSE);
    for (int i = 0; i < 12; ++i) {
        CWnd* p = GetDlgItem(static_cast<int>(ID_FKEY_FIRST) + i);
        // A missing button leaves a null handle, which GetButton and the accessors treat as no
        // button.
        m_hButtons[i] = p ? p->m_hWnd : nullptr;
        // A click on a button leaves the keyboard where it was (in the grid, say), as the key does.
        if (m_hButtons[i] != nullptr)
            AfxWidgetFromHwnd(m_hButtons[i])->setFocusPolicy(Qt::NoFocus);
    }
    return TRUE;
}

// The text is set only when it differs, which is what lets SetButtons leave unchanged buttons
// alone; the command id is always set.
void CzanFKeyBar::SetButton(int nIndex, UINT nCmdId, const CString& text)
{
    HWND h = GetButton(nIndex);
    if (h == nullptr)
        return;
    CWnd* p = CWnd::FromHandle(h);
    CString old;
    p->GetWindowText(old);
    if (old != text)
        p->SetWindowText(text);
    p->SetDlgCtrlID(static_cast<int>(nCmdId));
}

CzanFKeyBar::Keys CzanFKeyBar::DefaultKeys()
{
    Keys keys;
    for (int i = 0; i < 12; ++i)
        keys[static_cast<size_t>(i)] = {ID_FKEY_FIRST + static_cast<UINT>(i), CString::Formatted(u"F%d", i + 1)};
    return keys;
}

void CzanFKeyBar::SetButtons(const Keys& keys)
{
    for (int i = 0; i < 12; ++i)
        SetButton(i, keys[static_cast<size_t>(i)].nCmdId, keys[static_cast<size_t>(i)].strText);
}

void CzanFKeyBar::ResetButton(int nIndex)
{
    if (nIndex == -1) {
        SetButtons(DefaultKeys());
        return;
    }
    // Indexes other than -1 outside 0 to 11 are ignored.
    if (nIndex < 0 || nIndex >= 12)
        return;
    const Key key = DefaultKeys()[static_cast<size_t>(nIndex)];
    SetButton(nIndex, key.nCmdId, key.strText);
}

BOOL CzanFKeyBar::IsCmdAllowed(int nIndex) const
{
    HWND h = GetButton(nIndex);
    // Allowed means the button exists and its window is enabled.
    return h != nullptr && ::IsWindowEnabled(h);
}

UINT CzanFKeyBar::GetCmdId(int nIndex) const
{
    HWND h = GetButton(nIndex);
    // Returns 0 when there is no button at that index.
    return h != nullptr ? static_cast<UINT>(::GetDlgCtrlID(h)) : 0;
}

CString CzanFKeyBar::GetButtonText(int nIndex) const
{
    HWND h = GetButton(nIndex);
    CString text;
    if (h != nullptr)
        CWnd::FromHandle(h)->GetWindowText(text);
    return text;
}
