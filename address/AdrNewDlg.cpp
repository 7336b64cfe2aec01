// CNewAdress: the small dialog for the name of a new branch or address.
#include "address/AdrNewDlg.h"

#include "afxui/AfxWin.h"
#include "afxui/DialogTemplate.h"

#include "address/AdrAfx.h"

IMPLEMENT_DYNAMIC(CNewAdress, CDialog)

namespace {

// A static object registers the dialog template while the module loads, before any CNewAdress can
// be constructed.
struct Registration
{
    Registration()
    {
        CDialogTemplate tpl(u"Neue Adresse", 220, 70);
        tpl.Static(u"Name", IDC_STATIC, 7, 9, 40, 10)
            .Edit(IDC_ADR_NEW_NAME, 50, 7, 163, 13)
            .CheckBox(u"Kopie der aktuellen Adresse anlegen", IDC_ADR_NEW_COPY, 50, 26, 163, 12)
            .Button(u"OK", IDOK, 109, 49, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
            .Button(u"Abbrechen", IDCANCEL, 163, 49, 50, 14);
        AfxRegisterDialogTemplate(IDD_ADR_NEW, tpl);
    }
} g_registration;

} // namespace

CNewAdress::CNewAdress(const CGpContext& ctx, int copyPreset, int listHasRows, CWnd* parent)
    : CDialog(IDD_ADR_NEW, parent), m_Ctx(ctx), m_nCopy(copyPreset), m_nListHasRows(listHasRows)
{
}

BOOL CNewAdress::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The texts of the label, check box and buttons are taken from the template and replaced by
    // their translations.
    for (UINT id :
         {static_cast<UINT>(IDC_STATIC), IDC_ADR_NEW_COPY, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
        if (CWnd* w = GetDlgItem(static_cast<int>(id))) {
            CString text;
            w->GetWindowText(text);
            w->SetWindowText(DovrakTranslate(text));
        }
    }
    CWnd* check = GetDlgItem(IDC_ADR_NEW_COPY);
    check->SendMessage(BM_SETCHECK, m_nCopy ? BST_CHECKED : BST_UNCHECKED);
    const CString top = m_Ctx.GetTopCtxName(1);
    // The copy check box is hidden when the list has no rows or the context's top is a branch.
    // m_nCopyHidden then makes OnOK report no copy, whatever the preset was.
    if (!m_nListHasRows || top == u"B") {
        check->ShowWindow(SW_HIDE);
        m_nCopyHidden = 1;
    }
    if (top == u"B")
        SetWindowText(DovrakTranslate(u"Neue Branche"));
    else if (top == u"R")
        SetWindowText(DovrakTranslate(u"Neue Adresse"));
    GetDlgItem(IDC_ADR_NEW_NAME)->SetFocus();
    // FALSE tells the dialog framework that the focus has already been set, on the name field.
    return FALSE;
}

// A name that is empty or only blanks keeps the dialog open; the stored name is the trimmed text.
void CNewAdress::OnOK()
{
    CString name;
    GetDlgItem(IDC_ADR_NEW_NAME)->GetWindowText(name);
    name.Trim();
    if (name.IsEmpty())
        return;
    m_strName = name;
    CWnd* check = GetDlgItem(IDC_ADR_NEW_COPY);
    m_nCopy = !m_nCopyHidden && check->SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}
