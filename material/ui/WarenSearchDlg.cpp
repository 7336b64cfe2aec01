// The article list dialog and its numbered entry function (218).
#include "afxui/CListBox.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"

IMPLEMENT_DYNAMIC(CWarenSearchDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CWarenSearchDlg, CDialogExt)
ON_CONTROL(LBN_SELCHANGE, IDC_MAT_LIST, &CWarenSearchDlg::OnSelChange)
END_MESSAGE_MAP()

CWarenSearchDlg::CWarenSearchDlg(CWnd* pParent) : CDialogExt(IDD_MAT_WARENSEARCH, pParent)
{
    // Registers the templates before the dialog is created from IDD_MAT_WARENSEARCH. After the
    // first call anywhere it returns at once.
    MatRegisterDialogTemplates();
}

CWarenSearchDlg::~CWarenSearchDlg() = default;

void CWarenSearchDlg::Add(MMDHANDLE article)
{
    CString text;
    // Skips null handles, articles whose short text cannot be read, and those whose short text is
    // empty. A missing handle name gives an empty number. The handle is kept as item data for
    // OnSelChange.
    if (article == 0 || MmdGetShortText(text, article) != MMD_OK || text.IsEmpty())
        return;
    LPCTSTR number = MmdGetHandleName(article);
    const int i =
        m_List.AddString(CString::Formatted(u"%s %s\n%s", MatTr(u"Art-Nr."), CString(number ? number : u""), text));
    m_List.SetItemData(i, article);
}

BOOL CWarenSearchDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // Child help ids are made from the template id in the high word.
    DialogEx::SetChildsHelpIDs(this, IDD_MAT_WARENSEARCH << 16);
    m_Picture.CreateOver(this, IDC_MAT_PICTURE2);
    m_Picture.SetStretchMode(4);
    m_List.SubclassDlgItem(IDC_MAT_LIST, this);
    m_List.SetFixedHight(3);
    m_List.ResetContent();
    if (m_pTable != nullptr) {
        m_strShown = MatShowArticlePicture(m_Picture, MmdGetTableHandle(m_pTable), CString());
        MMDPOSITION pos = MmdGetFirstKeyPosition(m_pTable);
        while (pos != nullptr)
            Add(MmdGetNextKey(m_pTable, pos));
    }
    for (MMDHANDLE article : m_handles)
        Add(article);
    // OK stays disabled until OnSelChange sees a selection.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    return TRUE;
}

void CWarenSearchDlg::OnSelChange()
{
    const int sel = m_List.GetCurSel();
    // With no selection (negative index), the chosen handle and the picture stay as they are.
    if (sel < 0)
        return;
    m_hChosen = static_cast<MMDHANDLE>(m_List.GetItemData(sel));
    // Passing the file shown last lets MatShowArticlePicture skip rereading an unchanged picture.
    m_strShown = MatShowArticlePicture(m_Picture, m_hChosen, m_strShown);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(TRUE);
}

MMDHANDLE MmdSearchGoods(void*, const CArray<MMDHANDLE, MMDHANDLE>& articles)
{
    CWarenSearchDlg dlg;
    for (INT_PTR i = 0; i < articles.GetSize(); ++i)
        dlg.m_handles.push_back(articles[i]);
    // The result of DoModal is not used. The last selected handle is returned even after
    // "Abbrechen", and 0 when nothing was selected.
    dlg.DoModal();
    return dlg.m_hChosen;
}

// Makes MmdSearchGoods the numbered entry function 218.
MMD_REGISTER_ORDINAL(218, MmdSearchGoods);
