// The article choice dialog of one table and its numbered functions (17, 20).
#include <new>

#include "afxui/CListBox.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"
#include "win32/PathUtil.h"

// Lists the keys of one table, opened under a parent table, in a two-line list box, optionally
// preceded by a first entry whose item data is 0. The current article is preselected and its
// picture shown. Each selection change stores the row's handle in m_hArticle and updates the
// picture. MmdChooseArticle fills the fields, runs the dialog modally and writes m_hArticle back.
// MmdConstructChooseMatDlg builds the dialog in memory the caller owns. Both are registered as
// ordinals 17 and 20.
IMPLEMENT_DYNAMIC(CChooseMatDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CChooseMatDlg, CDialogExt)
ON_CONTROL(LBN_SELCHANGE, IDC_MAT_LIST, &CChooseMatDlg::OnSelChange)
END_MESSAGE_MAP()

CChooseMatDlg::CChooseMatDlg(CWnd* pParent) : CDialogExt(IDD_MAT_CHOOSEMAT, pParent)
{
    MatRegisterDialogTemplates();
}

CChooseMatDlg::~CChooseMatDlg() = default;

BOOL CChooseMatDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The dialog ID shifted into the high 16 bits is the base of the children's help IDs.
    DialogEx::SetChildsHelpIDs(this, IDD_MAT_CHOOSEMAT << 16);
    m_Picture.CreateOver(this, IDC_MAT_PICTURE);
    m_List.SubclassDlgItem(IDC_MAT_LIST, this);
    m_List.SetFixedHight(2);
    int selected = -1;
    if (!m_strFirstEntry.IsEmpty()) {
        m_List.SetItemData(m_List.AddString(m_strFirstEntry), 0);
        // The first entry is preselected only when no article was given.
        if (m_hArticle == 0)
            selected = 0;
    }
    MMDTABLE table = nullptr;
    if (MmdOpenTable(table, m_pParentTable, m_strTableName) == MMD_OK && table != nullptr) {
        MMDPOSITION pos = MmdGetFirstKeyPosition(table);
        while (pos != nullptr) {
            const MMDHANDLE key = MmdGetNextKey(table, pos);
            // Key 0 is skipped because 0 is the item data that marks the first entry.
            if (key == 0)
                continue;
            CString text;
            if (m_bKurzText)
                MmdGetShortText(text, key);
            else
                MmdGetString(text, table, key, 0, 0);
            // Rows without text show the handle's name, or stay empty when it has none.
            if (text.IsEmpty()) {
                LPCTSTR name = MmdGetHandleName(key);
                text = name ? CString(name) : CString();
            }
            const int i = m_List.AddString(text);
            m_List.SetItemData(i, key);
            // If more than one row matched, the last one would stay selected.
            if (key == m_hArticle)
                selected = i;
        }
    }
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
    if (selected >= 0) {
        m_List.SetCurSel(selected);
        // With the first entry selected, m_hArticle is 0, so the "Default" picture is shown.
        ShowPicture(m_hArticle);
    } else {
        m_Picture.Load(CString());
    }
    return TRUE;
}

void CChooseMatDlg::ShowPicture(MMDHANDLE article)
{
    // The entry without an article shows the picture "Default"; the library looks the name up in the data set's
    // picture folder (also shortened to eight characters); what cannot be read gives that folder's default.
    CString path = article == 0 ? CString(u"Default") : CString(), second;
    MmdGetArticlePicture(path, second, article);
    // Skips reloading when this path is already on display.
    if (path == m_strShown && m_Picture.HasPicture())
        return;
    // Only a nonempty path that fails to load falls back to DEFAULT.BMP in the same folder; an
    // empty path is loaded as it is.
    if (!m_Picture.Load(path) && !path.IsEmpty()) {
        path = PathJoin(PathFolderOf(path), CString(u"DEFAULT.BMP"));
        m_Picture.Load(path);
    }
    // Left empty when nothing loaded, so the next call tries again instead of taking the early
    // return.
    m_strShown = m_Picture.HasPicture() ? path : CString();
}

void CChooseMatDlg::OnSelChange()
{
    const int sel = m_List.GetCurSel();
    if (sel < 0)
        return;
    // Item data is the row's handle; the first entry yields 0.
    m_hArticle = static_cast<MMDHANDLE>(m_List.GetItemData(sel));
    ShowPicture(m_hArticle);
}

void MmdConstructChooseMatDlg(CChooseMatDlg* pMemory, CWnd* pParent)
{
    // Placement new into the caller's memory; the caller must also run the destructor.
    new (pMemory) CChooseMatDlg(pParent);
}

int MmdChooseArticle(MMDHANDLE& article, MMDTABLE parent, LPCTSTR tableName, LPCTSTR title, LPCTSTR firstEntry)
{
    CChooseMatDlg dlg;
    dlg.m_hArticle = article;
    dlg.m_pParentTable = parent;
    // Null strings become empty, which turns off the title and the first entry.
    dlg.m_strTableName = tableName ? tableName : u"";
    dlg.m_strTitle = title ? title : u"";
    dlg.m_strFirstEntry = firstEntry ? firstEntry : u"";
    dlg.m_bKurzText = TRUE;
    const int result = static_cast<int>(dlg.DoModal());
    // Written back whatever DoModal returned; after a cancel it holds the last selected row's
    // handle.
    article = dlg.m_hArticle;
    return result;
}

MMD_REGISTER_ORDINAL(17, MmdConstructChooseMatDlg);
MMD_REGISTER_ORDINAL(20, MmdChooseArticle);
