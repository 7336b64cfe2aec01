// The global article search dialog and its numbered entry function (21).
#include "afxui/CButton.h"
#include "afxui/CListBox.h"
#include "afxui/CWaitCursor.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MatLibrary.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"

// Lets the user find an article in a material data set, browsing it by main goods group or
// searching its numbers and short texts, and gives the chosen article back as function 21. The
// dialog hands its tab control, list, option buttons and search to a CMatArticleBrowser. Current
// keeps the chosen article in m_hArticle, shows its picture and enables OK. The data set comes
// from the caller's table or article, or else from the catalogue combo box.
IMPLEMENT_DYNAMIC(CGblArtSrchDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CGblArtSrchDlg, CDialogExt)
ON_CONTROL(LBN_SELCHANGE, IDC_MAT_LIST, &CGblArtSrchDlg::OnSelChange)
ON_NOTIFY(TCN_SELCHANGE, IDC_MAT_TABS, &CGblArtSrchDlg::OnTabChange)
ON_BN_CLICKED(IDC_MAT_SEARCH, &CGblArtSrchDlg::OnSearch)
ON_BN_CLICKED(IDC_MAT_WHOLEWORD, &CGblArtSrchDlg::OnOptionClicked)
ON_BN_CLICKED(IDC_MAT_MATCHCASE, &CGblArtSrchDlg::OnOptionClicked)
ON_BN_CLICKED(IDC_MAT_UP, &CGblArtSrchDlg::OnOptionClicked)
ON_BN_CLICKED(IDC_MAT_DOWN, &CGblArtSrchDlg::OnOptionClicked)
ON_BN_CLICKED(IDC_MAT_ALLGROUPS, &CGblArtSrchDlg::OnOptionClicked)
ON_CBN_SELCHANGE(IDC_MAT_CATALOGUE, &CGblArtSrchDlg::OnCatalogueChange)
END_MESSAGE_MAP()

CGblArtSrchDlg::CGblArtSrchDlg(CWnd* pParent) : CDialogExt(IDD_MAT_GBLARTSRCH, pParent)
{
    MatRegisterDialogTemplates();
}

CGblArtSrchDlg::~CGblArtSrchDlg() = default;

namespace {

// The article's main goods group: field 1 of its row in "ArtikelInfo2".
MMDHANDLE GoodsGroupOf(MMDHANDLE article)
{
    MMDTABLE info2 = nullptr;
    DWORD group = 0;
    // Without an article or the table, the group stays 0, which SetDataSet takes as no group: the
    // first tab is shown.
    if (article != 0 && MmdOpenTable(info2, nullptr, u"ArtikelInfo2") == MMD_OK)
        MmdGetValue(group, info2, article, 0, 1);
    return group;
}

CString ManufacturerOf(MMDHANDLE dataSet)
{
    CString name;
    if (MmdGetManufacturerName(name, dataSet) != MMD_OK || name.IsEmpty())
        name = MatTr(u"Unbenannt");
    return name;
}

} // namespace

BOOL CGblArtSrchDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    DialogEx::SetChildsHelpIDs(this, IDD_MAT_GBLARTSRCH << 16);
    m_Picture.CreateOver(this, IDC_MAT_PICTURE2);
    m_Picture.SetAlignment(8);
    m_Picture.SetEraseMode(2);
    m_Picture.SetStretchMode(4);
    m_Browser.m_hArticle = m_hArticle;
    // The static options from MatSearchOptions are used, so the option settings carry over to the
    // next opening.
    m_Browser.Attach(this, &MatSearchOptions());

    MMDHANDLE dataSet = 0;
    // A caller's table decides the data set before the article does.
    if (m_pTable != nullptr)
        MmdSelectDataSetOfTable(dataSet, m_pTable);
    else if (m_hArticle != 0)
        MmdSelectDataSet(dataSet, m_hArticle);
    const bool preset = dataSet != 0;
    // The article's goods group picks the tab that opens.
    if (preset)
        m_hGoodsGroup = GoodsGroupOf(m_hArticle);

    // With a preset data set the combo box is still filled but hidden, along with its label, so
    // the user cannot switch away.
    if (m_Catalogues.SubclassDlgItem(IDC_MAT_CATALOGUE, this)) {
        if (preset) {
            m_Catalogues.ShowWindow(SW_HIDE);
            if (CWnd* label = GetDlgItem(static_cast<int>(IDC_MAT_CATALOGUE_LABEL)))
                label->ShowWindow(SW_HIDE);
        }
        // MmdGetDataSet is asked with a rising index until it returns 0.
        for (int n = 0;; ++n) {
            const MMDHANDLE set = MmdGetDataSet(n);
            if (set == 0)
                break;
            const CString name = ManufacturerOf(set);
            const int i = m_Catalogues.AddString(name);
            m_Catalogues.SetItemData(i, set);
            // Without a preset, the first set whose manufacturer name does not contain "Benutzer"
            // is shown.
            if (!preset && dataSet == 0 && name.Find(u"Benutzer") < 0)
                dataSet = set;
            if (set == dataSet)
                m_Catalogues.SetCurSel(i);
        }
    }
    m_Browser.SetDataSet(dataSet, m_hGoodsGroup);
    // The caller's article counts as chosen only if the opening tab lists and selects it.
    // Otherwise OK stays disabled until an article is selected.
    if (m_hArticle != 0 && m_Browser.GetSelectedArticle() == m_hArticle)
        Current(m_hArticle);
    else if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    // The user starts by typing what to look for.
    if (CWnd* find = GetDlgItem(static_cast<int>(IDC_MAT_FINDTEXT))) {
        find->SetFocus();
        // FALSE tells the framework that the focus was set here.
        return FALSE;
    }
    return TRUE;
}

void CGblArtSrchDlg::Current(MMDHANDLE article)
{
    m_hArticle = article;
    m_Browser.m_hArticle = article;
    // The picture is reloaded only when the article's picture path differs from the one shown, or
    // nothing is shown.
    m_strShown = MatShowArticlePicture(m_Picture, article, m_strShown);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(article != 0);
}

void CGblArtSrchDlg::OnSelChange()
{
    // A change that leaves no item selected keeps the previous article.
    if (const MMDHANDLE article = m_Browser.GetSelectedArticle(); article != 0)
        Current(article);
}

void CGblArtSrchDlg::OnTabChange(NMHDR*, LRESULT* pResult)
{
    CWaitCursor wait;
    m_Browser.FillTab(m_Browser.m_Tabs.GetCurSel());
    *pResult = 0;
}

void CGblArtSrchDlg::OnSearch()
{
    // A find goes to the list, so that Return takes the article and Tab leads back to the search.
    if (m_Browser.Search()) {
        Current(m_Browser.m_hArticle);
        m_Browser.m_List.SetFocus();
    }
}

BOOL CGblArtSrchDlg::PreTranslateMessage(MSG* pMsg)
{
    // Return in the find text starts a search and is not passed on to the dialog.
    if (m_Browser.IsReturnInFindText(pMsg)) {
        OnSearch();
        return TRUE;
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

void CGblArtSrchDlg::OnOptionClicked()
{
    // Each option click is stored at once in the shared options.
    m_Browser.ReadOptions();
}

void CGblArtSrchDlg::OnCatalogueChange()
{
    const int sel = m_Catalogues.GetCurSel();
    if (sel < 0)
        return;
    CWaitCursor wait;
    // A new catalogue opens at its first tab, since no goods group is given.
    m_Browser.SetDataSet(static_cast<MMDHANDLE>(m_Catalogues.GetItemData(sel)), 0);
}

int MmdSearchArticle(MMDHANDLE& article, LPCTSTR, MMDTABLE table)
{
    CGblArtSrchDlg dlg;
    dlg.m_hArticle = article;
    dlg.m_pTable = table;
    const int result = static_cast<int>(dlg.DoModal());
    // The article is written back whatever the result, so after Cancel it may be the last one
    // browsed; callers check the result.
    article = dlg.m_hArticle;
    return result;
}

MMD_REGISTER_ORDINAL(21, MmdSearchArticle);
