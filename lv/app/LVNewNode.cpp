// The new structure node dialog.
#include "lv/app/LVNewNode.h"

#include "afxui/CDataExchange.h"
#include "afxui/CListBox.h"
#include "afxui/DialogTemplate.h"
#include "hollix/Translation.h"
#include "lv/app/LVAppText.h"
#include "lv/app/Resource.h"
#include "win32/Module.h"

namespace {
// Builds the dialog's layout in code and registers it under IDD_NEW_NODE. When a template for that
// id is already registered, it returns at once, so every later construction reuses the first
// layout.
void RegisterTemplate()
{
    if (AfxHasOwnDialogTemplate(IDD_NEW_NODE))
        return;
    CDialogTemplate tpl(AppText(u"Neuer Knoten"), 220, 150);
    // The list box has LBS_NOTIFY so that selection changes and double clicks reach the message
    // map as LBN_SELCHANGE and LBN_DBLCLK. Without the LBS_SORT style the recent names keep the
    // order GetNames gives them.
    tpl.Static(AppText(u"Name:"), static_cast<UINT>(IDC_STATIC), 7, 9, 30, 10)
        .Edit(IDC_NODE_NAME, 40, 7, 173, 12)
        .Static(AppText(u"Zuletzt verwendet:"), static_cast<UINT>(IDC_STATIC), 7, 25, 100, 10)
        .Control(u"ListBox", CString(), IDC_NODE_LIST, LBS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 7, 36, 150, 105)
        .Button(u"OK", IDOK, 163, 36, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(AppText(u"Abbrechen"), IDCANCEL, 163, 54, 50, 14)
        .Button(AppText(u"Entfernen"), IDC_NODE_REMOVE, 163, 127, 50, 14);
    AfxRegisterDialogTemplate(IDD_NEW_NODE, tpl);
}
} // namespace

IMPLEMENT_DYNAMIC(CLVNewNode, CDialogExt)

BEGIN_MESSAGE_MAP(CLVNewNode, CDialogExt)
ON_CONTROL(LBN_SELCHANGE, IDC_NODE_LIST, &CLVNewNode::OnSelChange)
ON_CONTROL(LBN_DBLCLK, IDC_NODE_LIST, &CLVNewNode::OnDblClk)
ON_BN_CLICKED(IDC_NODE_REMOVE, &CLVNewNode::OnRemove)
END_MESSAGE_MAP()

CLVNewNode::CLVNewNode(CWnd* pParent) : CDialogExt(IDD_NEW_NODE, pParent)
{
    // Registering in the constructor makes the template exist before any window is built from
    // IDD_NEW_NODE.
    RegisterTemplate();
}
CLVNewNode::~CLVNewNode() = default; // the recent names write their file when they go

CString CLVNewNode::SectionTag(int nodeKind, const CString& tradeName)
{
    switch (nodeKind) {
    case 1:
        return u"[LOS]";
    case 2:
        return u"[GEWERK]";
    case 3:
        // For example, kind 3 with trade "Elektro" gives "[TITEL_Elektro]" and kind 3 with an
        // empty trade gives "[TITEL]". The default kind -1 falls to the empty tag.
        return tradeName.IsEmpty() ? CString(u"[TITEL]") : CString::Formatted(u"[TITEL_%s]", tradeName);
    default:
        return CString();
    }
}

// Only the name edit takes part in data exchange. The recent list is filled and read by hand
// through list-box messages.
void CLVNewNode::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NODE_NAME, m_strName);
}

BOOL CLVNewNode::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    DialogEx::OnInitDialog(this, 2012u * 65536u,
                           CTranslationManager::GetInstance()->AddModule(GetModuleHandle(nullptr)));
    // The recent names are loaded only when both a file and a known node kind are set. Otherwise
    // m_pRecent stays null, the list stays empty, and Remove and OK skip the recent names.
    CString tag = SectionTag(m_nNodeKind, m_strTradeName);
    if (!m_strFile.IsEmpty() && !tag.IsEmpty())
        m_pRecent = std::make_unique<CRecentStructureNames>(m_strFile, tag);
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    if (auto* pList = static_cast<CListBox*>(GetDlgItem(IDC_NODE_LIST))) {
        if (m_pRecent) {
            const CStringArray& names = m_pRecent->GetNames();
            for (INT_PTR i = 0; i < names.GetSize(); ++i)
                ::SendMessage(pList->m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].GetString()));
        }
    }
    // Shows any name the caller put in m_strName before the dialog opened.
    UpdateData(FALSE);
    return TRUE;
}

// Returns an empty string when there is no list or no selection (LB_GETCURSEL gives -1). The
// buffer holds the text length plus one for the terminator, and a negative length is clamped to
// zero.
CString CLVNewNode::SelectedText()
{
    CWnd* pList = GetDlgItem(IDC_NODE_LIST);
    if (pList == nullptr)
        return CString();
    int sel = static_cast<int>(pList->SendMessage(LB_GETCURSEL));
    if (sel < 0)
        return CString();
    auto n = pList->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(sel));
    std::u16string buf(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    pList->SendMessage(LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf.data()));
    return CString(buf.c_str());
}

void CLVNewNode::OnSelChange()
{
    CString text = SelectedText();
    if (text.IsEmpty())
        return;
    // UpdateData(FALSE) then writes the chosen name into the edit.
    m_strName = text;
    UpdateData(FALSE);
}

void CLVNewNode::OnDblClk()
{
    // OnOK reads the edit back with UpdateData(TRUE), so the double-clicked name is the one the
    // dialog returns.
    OnSelChange();
    OnOK();
}

void CLVNewNode::OnRemove()
{
    CWnd* pList = GetDlgItem(IDC_NODE_LIST);
    if (pList == nullptr)
        return;
    int sel = static_cast<int>(pList->SendMessage(LB_GETCURSEL));
    if (sel < 0)
        return;
    // The text is read before LB_DELETESTRING, because after the delete the index no longer names
    // that entry.
    CString text = SelectedText();
    pList->SendMessage(LB_DELETESTRING, static_cast<WPARAM>(sel));
    if (m_pRecent)
        m_pRecent->Remove(text);
    // The removed name stays in the edit, so it can still be taken or retyped.
    m_strName = text;
    UpdateData(FALSE);
}

void CLVNewNode::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The trimmed name is what the caller finds in m_strName after IDOK. An empty or blank name
    // keeps the dialog open without a message.
    m_strName.Trim();
    if (m_strName.IsEmpty())
        return;
    if (m_pRecent) {
        bool known = false;
        const CStringArray& names = m_pRecent->GetNames();
        // The comparison is exact and case-sensitive, so "Los 1" and "los 1" count as different
        // names and both are kept.
        for (INT_PTR i = 0; i < names.GetSize() && !known; ++i)
            known = names[i] == m_strName;
        if (!known)
            m_pRecent->Add(m_strName);
        // The file is written now, when the dialog ends with OK.
        m_pRecent.reset();
    }
    // The data exchange has already run above, so the dialog is ended directly with IDOK.
    EndDialog(IDOK);
}
