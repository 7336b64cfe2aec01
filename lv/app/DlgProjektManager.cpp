// The project manager dialog and the worker threads of the project search.
#include "lv/app/DlgProjektManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "afx/AfxFileSafe.h"
#include "afx/COleDateTime.h"
#include "afxui/AfxWin.h"
#include "afxui/DialogTemplate.h"
#include "hollix/ui/RuntimeControls.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

IMPLEMENT_DYNAMIC(CDlgProjektManager, CDialogExt)

namespace {

constexpr UINT IDD_PROJEKTMANAGER = 2018;
constexpr UINT IDC_PM_BUILDER = 1037;
constexpr UINT IDC_PM_NUMBER = 1041;
constexpr UINT IDC_PM_PROJECT = 1232;
constexpr UINT IDC_PM_DATE = 1076;
constexpr UINT IDC_PM_FULLTEXT = 1280;
constexpr UINT IDC_PM_PATH = 1216;
constexpr UINT IDC_PM_CUSTNO = 1162;
constexpr UINT IDC_PM_NET = 1207;
constexpr UINT IDC_PM_ZIP = 1217;
constexpr UINT IDC_PM_CITY = 1214;
constexpr UINT IDC_PM_REFEREE = 1242;
constexpr UINT IDC_PM_OFFERPREFIX = 1032;
constexpr UINT IDC_PM_OFFERNR = 1031;
constexpr UINT IDC_PM_BROWSE = 1142;
constexpr UINT IDC_PM_SUBFOLDERS = 1204;
constexpr UINT IDC_PM_SEARCH = 1246;
constexpr UINT IDC_PM_OPEN = 1077;
constexpr UINT IDC_PM_LIST = 1147;
constexpr UINT IDC_PM_MESSAGE = 1261;
constexpr UINT IDC_PM_STATUS = 1257;

constexpr int kWidth = 470;
constexpr int kHeight = 270;
constexpr int kListTop = 120;

// Kept for the program's run, like the results of the search.
int s_nSortColumn = 0;
// This is the column of the previous sort. A click on the same column again flips s_bAscending.
int s_nLastSorted = 0;
int s_bAscending = 1;
// This counts the rows already handed to the grid; OnSearchProgress redraws only the rows beyond
// this count.
int s_nRowsHanded = 0;

CString Invitation()
{
    // This text fills the message pane whenever there are no results to list.
    return AppText(u"Stellen Sie die gewünschten Filterkriterien ein und rufen Sie dann 'Suchen' auf.");
}

void RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The size is in dialog units. The list area runs from kListTop (120) to 20 units above the
    // bottom, and the status line sits in the last 14 units.
    CDialogTemplate tpl(AppText(u"Projekt-Manager"), kWidth, kHeight);
    const DWORD edit = ES_AUTOHSCROLL | WS_TABSTOP;
    // ES_NUMBER limits the customer number and the offer number to digits.
    const DWORD digits = ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP;
    // Left column: the project; right column: the builder's address and the rest.
    tpl.Static(AppText(u"&Projekt:"), IDC_STATIC, 7, 9, 60, 9)
        .Edit(IDC_PM_PROJECT, 68, 7, 126, 12, edit)
        .Static(AppText(u"Beleg-Nr.:"), IDC_STATIC, 7, 25, 60, 9)
        .Edit(IDC_PM_NUMBER, 68, 23, 126, 12, edit)
        .Static(AppText(u"&Datum:"), IDC_STATIC, 7, 41, 60, 9)
        .Edit(IDC_PM_DATE, 68, 39, 126, 12, edit)
        .Static(AppText(u"&Volltextsuche:"), IDC_STATIC, 7, 57, 60, 9)
        .Edit(IDC_PM_FULLTEXT, 68, 55, 126, 12, edit)
        .Static(AppText(u"&Bauherr:"), IDC_STATIC, 200, 9, 60, 9)
        .Edit(IDC_PM_BUILDER, 262, 7, 128, 12, edit)
        .Static(AppText(u"&Kunden Nr.:"), IDC_STATIC, 200, 25, 60, 9)
        .Edit(IDC_PM_CUSTNO, 262, 23, 128, 12, digits)
        .Static(AppText(u"PLZ/&Ort:"), IDC_STATIC, 200, 41, 60, 9)
        .Edit(IDC_PM_ZIP, 262, 39, 34, 12, edit)
        .Edit(IDC_PM_CITY, 298, 39, 92, 12, edit)
        .Static(AppText(u"&Netto Ges. ab:"), IDC_STATIC, 200, 57, 60, 9)
        .Edit(IDC_PM_NET, 262, 55, 128, 12, edit)
        .Static(AppText(u"Bea&rbeiter:"), IDC_STATIC, 200, 73, 60, 9)
        .Edit(IDC_PM_REFEREE, 262, 71, 128, 12, edit)
        .Static(AppText(u"&Angebotsnr."), IDC_STATIC, 7, 73, 60, 9)
        .Edit(IDC_PM_OFFERPREFIX, 68, 71, 40, 12, edit)
        .Edit(IDC_PM_OFFERNR, 110, 71, 84, 12, digits)
        .Static(AppText(u"Pfad:"), IDC_STATIC, 7, 91, 60, 9)
        .Edit(IDC_PM_PATH, 68, 89, 196, 12, edit)
        .Button(u"...", IDC_PM_BROWSE, 266, 89, 16, 12)
        .CheckBox(AppText(u"&Unterverzeichnisse durchsuchen"), IDC_PM_SUBFOLDERS, 68, 104, 200, 10)
        .Button(AppText(u"Suchen"), IDC_PM_SEARCH, 407, 7, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(AppText(u"Öffnen"), IDC_PM_OPEN, 407, 25, 56, 14)
        .Button(AppText(u"Schließen"), IDCANCEL, 407, 43, 56, 14)
        .Edit(IDC_PM_MESSAGE, 7, kListTop, kWidth - 14, kHeight - kListTop - 20,
              ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL)
        .Static(CString(), IDC_PM_STATUS, 7, kHeight - 14, kWidth - 14, 9);
    // The message edit takes the list's area; OnInitDialog places the grid on the same rectangle,
    // and ShowMessage or ShowList shows one of the two at a time.
    AfxRegisterDialogTemplate(IDD_PROJEKTMANAGER, tpl);
}

CString FullPath(const tSearchData& r)
{
    // A result's folder joined with its file name, used for opening and for the file column's
    // sort.
    return PathJoin(r.Path, r.FileName);
}

CString Normalized(const CString& folder)
{
    CString f = MapWindowsPath(folder);
    // Trailing slashes are stripped but a lone "/" is kept, so "/p/" and "/p" compare as equal.
    while (f.GetLength() > 1 && f.Right(1) == u"/")
        f = f.Left(f.GetLength() - 1);
    return f;
}

double NetOf(const tSearchData& r)
{
    // atof stops at the first character that can't belong to a number; text without a leading
    // number gives 0.
    return std::atof(r.NetText.ToUtf8().c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgProjektManager, CDialogExt)
ON_BN_CLICKED(IDC_PM_BROWSE, &CDlgProjektManager::OnBrowseFolder)
ON_BN_CLICKED(IDC_PM_SEARCH, &CDlgProjektManager::OnSearch)
ON_BN_CLICKED(IDC_PM_OPEN, &CDlgProjektManager::OnOpenSelected)
ON_MESSAGE(CDlgProjektManager::WM_SEARCH_PROGRESS, &CDlgProjektManager::OnSearchProgress)
ON_MESSAGE(CDlgProjektManager::WM_CHECK_FILE, &CDlgProjektManager::OnCheckFile)
ON_NOTIFY(GN_GETCELL, IDC_PM_LIST, &CDlgProjektManager::OnGridGetCellData)
ON_NOTIFY(GN_DBLCLICK, IDC_PM_LIST, &CDlgProjektManager::OnGridDblClick)
ON_NOTIFY(GN_HEADERCLICK, IDC_PM_LIST, &CDlgProjektManager::OnGridHeaderClick)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgProjektManager::CDlgProjektManager(CWnd* parent) : CDialogExt(IDD_PROJEKTMANAGER, parent)
{
    RegisterTemplate();
}

CDlgProjektManager::~CDlgProjektManager() = default;

void CDlgProjektManager::ResetSortState()
{
    // Back to the first column, ascending, with no rows handed to the grid.
    s_nSortColumn = 0;
    s_nLastSorted = 0;
    s_bAscending = 1;
    s_nRowsHanded = 0;
}

CString CDlgProjektManager::RegistryKey() const
{
    return LvShell().GetRegistryKey() + u"\\DlgProjektManager";
}

BOOL CDlgProjektManager::OnInitDialog()
{
    // The registry path is set before the base class initializes. The client size taken right
    // after becomes the minimum that Layout measures gaps against.
    SetRegistryPath(RegistryKey(), u"WndPos");
    CDialogExt::OnInitDialog();
    CRect rc;
    GetClientRect(&rc);
    m_nMinWidth = rc.Width();
    m_nMinHeight = rc.Height();

    CString path;
    // The search folder is this dialog's stored SearchPath, else the project path setting, else
    // the shell's default project folder.
    if (!CRegistry::ReadString(HKEY_CURRENT_USER, RegistryKey(), u"SearchPath", path) || path.IsEmpty()) {
        if (!ReadSettingsString(u"ProjektPath", path) || path.IsEmpty())
            path = LvShell().GetDefaultProjectFolder();
    }
    m_Criteria.Path = path;
    // Only a value actually read from the registry changes m_nSubfolders; a nonzero value means
    // subfolders are searched.
    DWORD sub = 1;
    if (CRegistry::ReadDword(HKEY_CURRENT_USER, RegistryKey(), u"SearchInSubfolders", sub))
        m_nSubfolders = sub != 0;
    // Only files matching "*.zlv" are searched.
    m_Criteria.FileName = u"*.zlv";
    SetStatus(CString());

    // The offer prefix and number fields are enabled only when this version key is present.
    const BOOL offers = IsVersion(u"TormakViaLV");
    GetDlgItem(IDC_PM_OFFERPREFIX)->EnableWindow(offers);
    GetDlgItem(IDC_PM_OFFERNR)->EnableWindow(offers);

    CRect list(7, kListTop, kWidth - 7, kHeight - 20);
    AfxMapDialogRect(this, &list);
    // The grid gets the same rectangle as the message edit, mapped from dialog units to pixels.
    m_Grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, list, this, IDC_PM_LIST);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Datei"), 20, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Projekt"), 20, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Beleg-Nr."), 10, GCO_READONLY | GCO_ELIDE);
    // Width 0 hides the offer column when there are no offer numbers.
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Ang. Nr."), offers ? 10 : 0, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Datum"), 10, GCO_READONLY);
    // As wide as its heading and an amount in the millions: the column stands whole in the list at its first size.
    m_Grid.AddColumn(GCK_AMOUNT, AppText(u"Gesamt Netto"), 14, GCO_READONLY);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Bauherr"), 20, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Kd. Nr."), 8, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"PLZ"), 8, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Ort"), 8, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, AppText(u"Bearb."), 8, GCO_READONLY | GCO_ELIDE);
    m_Grid.FinishColumns();
    m_Grid.LoadLayout(u"ProjektManager");
    // This is applied again after the stored layout is loaded, so the column stays hidden whatever
    // the layout holds.
    if (!offers)
        m_Grid.SetColumnWidth(ColOffer, 0);

    // Results live in the singleton index beyond the dialog, so reopening the dialog shows the
    // last search at once.
    if (CProjectSearchIndex::GetInstance().m_Results.GetSize() > 0) {
        ShowList();
        RefreshList();
    } else {
        ShowMessage(Invitation());
    }
    CriteriaToControls();
    Layout();
    GotoDlgCtrl(GetDlgItem(IDC_PM_PROJECT));
    // FALSE because focus was just set to the project field explicitly.
    return FALSE;
}

void CDlgProjektManager::CriteriaToControls()
{
    const CLvProject& p = m_Criteria.Project;
    // GetSearchAddress returns the address inside the criteria; builder, customer number, zip and
    // city are kept there.
    const CAdressExchange& a = GetSearchAddress(m_Criteria);
    SetDlgItemText(IDC_PM_PROJECT, p.Name);
    SetDlgItemText(IDC_PM_NUMBER, p.ProjectNo);
    SetDlgItemText(IDC_PM_DATE, m_Criteria.DateText);
    SetDlgItemText(IDC_PM_FULLTEXT, m_Criteria.FullText);
    SetDlgItemText(IDC_PM_PATH, m_Criteria.Path);
    SetDlgItemText(IDC_PM_BUILDER, a.SearchTerm);
    SetDlgItemText(IDC_PM_CUSTNO, a.CustNo);
    SetDlgItemText(IDC_PM_NET, m_Criteria.NetText);
    SetDlgItemText(IDC_PM_ZIP, a.Zip);
    SetDlgItemText(IDC_PM_CITY, a.City);
    SetDlgItemText(IDC_PM_REFEREE, p.Referee);
    SetDlgItemText(IDC_PM_OFFERPREFIX, m_Criteria.OfferNrPrefix);
    SetDlgItemText(IDC_PM_OFFERNR, m_Criteria.OfferNrText);
    GetDlgItem(IDC_PM_SUBFOLDERS)->SendMessage(BM_SETCHECK, m_nSubfolders ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgProjektManager::ControlsToCriteria()
{
    CLvProject& p = m_Criteria.Project;
    CAdressExchange& a = GetSearchAddress(m_Criteria);
    GetDlgItemText(IDC_PM_PROJECT, p.Name);
    GetDlgItemText(IDC_PM_NUMBER, p.ProjectNo);
    GetDlgItemText(IDC_PM_DATE, m_Criteria.DateText);
    GetDlgItemText(IDC_PM_FULLTEXT, m_Criteria.FullText);
    GetDlgItemText(IDC_PM_PATH, m_Criteria.Path);
    GetDlgItemText(IDC_PM_BUILDER, a.SearchTerm);
    GetDlgItemText(IDC_PM_CUSTNO, a.CustNo);
    GetDlgItemText(IDC_PM_NET, m_Criteria.NetText);
    GetDlgItemText(IDC_PM_ZIP, a.Zip);
    GetDlgItemText(IDC_PM_CITY, a.City);
    GetDlgItemText(IDC_PM_REFEREE, p.Referee);
    // Without the version key, the hidden offer fields are emptied, so an old value can't take
    // part in the search.
    if (IsVersion(u"TormakViaLV")) {
        GetDlgItemText(IDC_PM_OFFERPREFIX, m_Criteria.OfferNrPrefix);
        GetDlgItemText(IDC_PM_OFFERNR, m_Criteria.OfferNrText);
    } else {
        m_Criteria.OfferNrPrefix.Empty();
        m_Criteria.OfferNrText.Empty();
    }
    m_nSubfolders = GetDlgItem(IDC_PM_SUBFOLDERS)->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CDlgProjektManager::SetStatus(const CString& text)
{
    m_strStatus = text;
    if (CWnd* w = GetDlgItem(IDC_PM_STATUS))
        w->SetWindowText(text);
}

void CDlgProjektManager::ShowMessage(const CString& text)
{
    m_Grid.ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_PM_MESSAGE, text);
    GetDlgItem(IDC_PM_MESSAGE)->ShowWindow(SW_SHOW);
}

void CDlgProjektManager::ShowList()
{
    GetDlgItem(IDC_PM_MESSAGE)->ShowWindow(SW_HIDE);
    m_Grid.ShowWindow(SW_SHOW);
}

void CDlgProjektManager::RefreshList()
{
    const INT_PTR count = CProjectSearchIndex::GetInstance().m_Results.GetSize();
    m_Grid.SetRowCount(static_cast<long>(count));
    // Every current row is now in the grid, so the handed count equals the total.
    s_nRowsHanded = static_cast<int>(count);
    m_Grid.Redraw();
}

void CDlgProjektManager::OnSearch()
{
    CProjectSearchIndex& search = CProjectSearchIndex::GetInstance();
    // While a search runs, the same button stops it. With results, a posted progress message lets
    // OnSearchProgress finish the display; without any, the invitation comes back.
    if (search.IsRunning()) {
        search.Disable();
        if (search.m_Results.GetSize() > 0)
            PostMessage(WM_SEARCH_PROGRESS, 0, 0);
        else
            ShowMessage(Invitation());
        return;
    }
    ControlsToCriteria();
    // A file typed as the folder searches the file's folder.
    if (!PathExtensionOf(m_Criteria.Path).IsEmpty() && !PathIsFolder(m_Criteria.Path)) {
        // Example: "/p/x.zlv", which is not a folder, becomes "/p", and the field shows the
        // corrected path.
        CString folder = PathFolderOf(m_Criteria.Path);
        m_Criteria.Path = Normalized(folder);
        SetDlgItemText(IDC_PM_PATH, m_Criteria.Path);
    }
    // The button reads "Beenden", and Open and Close stay disabled until OnSearchProgress sees the
    // search has ended.
    SetDlgItemText(IDC_PM_SEARCH, AppText(u"Beenden"));
    GetDlgItem(IDC_PM_OPEN)->EnableWindow(FALSE);
    GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    // Old results and the handed count are cleared before the start, so the grid begins empty.
    search.m_Results.RemoveAll();
    s_nRowsHanded = 0;
    search.m_nSubfolders = m_nSubfolders;
    // The search sends its progress and check messages to this window; OnDestroy removes it again.
    search.m_hNotifyWnd = m_hWnd;
    // The criteria are copied, so edits made during the run don't change the running search.
    search.m_Criteria = m_Criteria;
    RefreshList();
    search.StartSearch();
    // SendMessage runs the progress handler at once, so the running status shows before the first
    // notification.
    SendMessage(WM_SEARCH_PROGRESS, 0, 0);
}

LRESULT CDlgProjektManager::OnSearchProgress(WPARAM, LPARAM)
{
    CProjectSearchIndex& search = CProjectSearchIndex::GetInstance();
    const int count = static_cast<int>(search.m_Results.GetSize());
    if (search.IsRunning()) {
        if (count > 0 && !m_Grid.IsWindowVisible())
            ShowList();
        if (count == 0) {
            RefreshList();
        } else if (count > s_nRowsHanded) {
            m_Grid.SetRowCount(count);
            m_Grid.RedrawRange(s_nRowsHanded, -1, count - 1, -1);
            s_nRowsHanded = count;
        }
        CString status;
        status.Format(AppText(u"Suche läuft, %d Datei(en) gefunden"), count);
        SetStatus(status);
        return 0;
    }
    // The search has ended (or was stopped): the index is closed until the next one.
    search.Close();
    // The button and Open and Close return to their idle state, whether the search ended or was
    // stopped.
    SetDlgItemText(IDC_PM_SEARCH, AppText(u"Suchen"));
    GetDlgItem(IDC_PM_OPEN)->EnableWindow(TRUE);
    GetDlgItem(IDCANCEL)->EnableWindow(TRUE);
    if (count == 0) {
        ShowMessage(AppText(u"Es wurden keine Dateien gefunden.\r\n"));
        SetStatus(CString());
        return 0;
    }
    ShowList();
    RefreshList();
    CString status;
    status.Format(AppText(u"%d Datei(en) gefunden"), count);
    SetStatus(status);
    return 0;
}

LRESULT CDlgProjektManager::OnCheckFile(WPARAM, LPARAM lParam)
{
    // The search asks through WM_CHECK_FILE with a string pointer. A null pointer answers 0;
    // otherwise CheckFile's result goes back to the sender.
    if (lParam == 0)
        return 0;
    return CProjectSearchIndex::GetInstance().CheckFile(CString(reinterpret_cast<LPCTSTR>(lParam)));
}

CString CDlgProjektManager::CellText(const tSearchData& r, int column, const CString& searchFolder)
{
    const CAdressExchange& a = GetSearchAddress(r);
    switch (column) {
    case ColFile: {
        // The path is shown relative to the search folder. In the same folder the file name alone
        // appears; in "/p/sub/a" under "/p" it becomes "sub/a" joined with the name; anywhere else
        // the full path appears.
        const CString folder = Normalized(r.Path);
        const CString base = Normalized(searchFolder);
        if (folder.CompareNoCase(base) == 0)
            return r.FileName;
        // The character after the prefix must be "/", so that "/p2" isn't taken as lying inside
        // "/p".
        if (folder.GetLength() > base.GetLength() && folder.Left(base.GetLength()).CompareNoCase(base) == 0 &&
            folder[base.GetLength()] == u'/')
            return PathJoin(folder.Mid(base.GetLength() + 1), r.FileName);
        return FullPath(r);
    }
    case ColProject: return r.Project.Name;
    case ColNumber: return r.Project.ProjectNo;
    case ColOffer: return r.OfferNrPrefix + r.OfferNrText;
    case ColDate: return r.DateText;
    case ColNet: return r.NetText;
    case ColBuilder: return a.SearchTerm;
    case ColCustNo: return a.CustNo;
    case ColZip: return a.Zip;
    case ColCity: return a.City;
    case ColReferee: return r.Project.Referee;
    default: return CString();
    }
}

void CDlgProjektManager::OnGridGetCellData(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* grid = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    const CArrayEx<tSearchData>& results = CProjectSearchIndex::GetInstance().m_Results;
    // Rows outside the results are left unmarked for the grid.
    if (grid->nRow < 0 || grid->nRow >= results.GetSize())
        return;
    grid->bDone = TRUE;
    // A column past the last one, or a missing value slot, still marks the row as done but leaves
    // the value untouched.
    if (grid->nCol > ColReferee || grid->pValue == nullptr)
        return;
    const tSearchData& r = results[grid->nRow];
    // The net column gets a number for the amount column; every other column gets text.
    if (grid->nCol == ColNet)
        *grid->pValue = COleVariant(NetOf(r));
    else
        *grid->pValue = COleVariant(CellText(r, grid->nCol, m_Criteria.Path));
}

int CDlgProjektManager::CompareSearchResults(const tSearchData& a, const tSearchData& b, int column)
{
    const CAdressExchange& aa = GetSearchAddress(a);
    const CAdressExchange& ba = GetSearchAddress(b);
    switch (column) {
    case ColFile: return FullPath(a).CompareNoCase(FullPath(b));
    case ColProject: return a.Project.Name.CompareNoCase(b.Project.Name);
    case ColNumber: return a.Project.ProjectNo.CompareNoCase(b.Project.ProjectNo);
    case ColOffer: return (a.OfferNrPrefix + a.OfferNrText).CompareNoCase(b.OfferNrPrefix + b.OfferNrText);
    case ColDate: {
        // This gives -1 only when both dates are valid and a is earlier. Every other case gives 1,
        // including equal dates.
        const bool valid = a.Project.Date.GetStatus() == COleDateTime::valid &&
                           b.Project.Date.GetStatus() == COleDateTime::valid;
        return valid && a.Project.Date.m_dt < b.Project.Date.m_dt ? -1 : 1;
    }
    // A smaller amount gives -1, anything else gives 1, with the same asymmetry as the dates.
    case ColNet: return NetOf(a) < NetOf(b) ? -1 : 1;
    case ColBuilder: return aa.SearchTerm.CompareNoCase(ba.SearchTerm);
    case ColCustNo: return aa.CustNo.CompareNoCase(ba.CustNo);
    case ColZip: return aa.Zip.CompareNoCase(ba.Zip);
    case ColCity: return aa.City.CompareNoCase(ba.City);
    case ColReferee: return a.Project.Referee.CompareNoCase(b.Project.Referee);
    default: return 0;
    }
}

void CDlgProjektManager::OnGridColumnClick(int column)
{
    s_nSortColumn = column;
    // The same column again flips the direction; a new column starts ascending.
    if (s_nSortColumn == s_nLastSorted)
        s_bAscending = !s_bAscending;
    else
        s_bAscending = 1;
    CArrayEx<tSearchData>& results = CProjectSearchIndex::GetInstance().m_Results;
    // The rows are copied into a vector for std::stable_sort and then written back into the index
    // in place.
    std::vector<tSearchData> rows(results.GetData(), results.GetData() + results.GetSize());
    const int col = s_nSortColumn;
    const bool asc = s_bAscending != 0;
    // A strict order for the sort: "equal dates give 1" would make the comparison inconsistent.
    std::stable_sort(rows.begin(), rows.end(), [&](const tSearchData& a, const tSearchData& b) {
        const int ab = CompareSearchResults(a, b, col);
        const int ba = CompareSearchResults(b, a, col);
        // When both directions give the same answer, the pair counts as equal, so the stable sort
        // keeps their order. Example: equal dates give ab = 1 and ba = 1, which makes 0.
        const int order = ab == ba ? 0 : ab;
        return asc ? order < 0 : order > 0;
    });
    for (INT_PTR i = 0; i < results.GetSize(); ++i)
        results[i] = rows[static_cast<std::size_t>(i)];
    s_nLastSorted = s_nSortColumn;
    PostMessage(WM_SEARCH_PROGRESS, 0, 0);
    RefreshList();
}

void CDlgProjektManager::OnGridHeaderClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* grid = reinterpret_cast<NMGRID*>(pNMHDR);
    grid->bDone = TRUE;
    *pResult = 0;
    OnGridColumnClick(grid->nCol);
}

void CDlgProjektManager::OnGridDblClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* grid = reinterpret_cast<NMGRID*>(pNMHDR);
    grid->bDone = TRUE;
    *pResult = 0;
    OnGridRowActivate();
}

void CDlgProjektManager::OnGridRowActivate()
{
    // The walk stops at its next check; the dialog does not wait for it.
    CProjectSearchIndex::GetInstance().Disable();
    // Opening closes the dialog only if the selected file exists.
    OnOpenSelected();
}

void CDlgProjektManager::OnOpenSelected()
{
    const CArrayEx<tSearchData>& results = CProjectSearchIndex::GetInstance().m_Results;
    const long row = m_Grid.GetCurrentRow();
    if (row < 0 || row >= results.GetSize())
        return;
    const CString path = FullPath(results[row]);
    // Only an existing file that is not a folder is taken. Otherwise a file-not-found error is
    // shown and the dialog stays open.
    if (PathExists(path) && !PathIsFolder(path)) {
        m_strChosenFile = path;
        // The search is told to stop before the dialog closes with the chosen file.
        CProjectSearchIndex::GetInstance().Disable();
        EndDialog(IDOK);
        return;
    }
    PromptMessageBox(AfxFileErrorText(ENOENT, AfxFileAccess::Read), MB_OK | MB_ICONERROR);
}

void CDlgProjektManager::OnBrowseFolder()
{
    ControlsToCriteria();
    CString start = Normalized(m_Criteria.Path);
    // A path that names a file starts the folder dialog in that file's folder.
    if (!PathExtensionOf(start).IsEmpty() && !PathIsFolder(start))
        start = Normalized(PathFolderOf(start));
    CFolderDialog dlg(AppText(u"Ordner wählen"), start, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_Criteria.Path = dlg.GetFolderPath();
    CriteriaToControls();
}

void CDlgProjektManager::OnCancel()
{
    // Escape or "Schließen": a running search is told to stop and the dialog goes at once.
    CProjectSearchIndex::GetInstance().Disable();
    CDialogExt::OnCancel();
}

void CDlgProjektManager::Layout()
{
    // Before the grid exists (a resize during creation), there is nothing to place.
    if (m_Grid.m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CRect list(7, kListTop, kWidth - 7, kHeight - 20);
    AfxMapDialogRect(this, &list);
    CRect status(7, kHeight - 14, kWidth - 7, kHeight - 5);
    AfxMapDialogRect(this, &status);
    // The right margin is made equal to the left one, list.left, for any client width.
    const int right = client.Width() - (list.left);
    // The gap under the list is taken from the minimum height, and the list keeps that distance to
    // the bottom. The list never shrinks below 10 pixels either way.
    const int bottomGap = m_nMinHeight - list.bottom;
    CRect grown(list.left, list.top, std::max<int>(right, list.left + 10),
                std::max<int>(client.Height() - bottomGap, list.top + 10));
    m_Grid.MoveWindow(grown);
    if (CWnd* msg = GetDlgItem(IDC_PM_MESSAGE))
        msg->MoveWindow(grown);
    if (CWnd* st = GetDlgItem(IDC_PM_STATUS))
        st->MoveWindow(status.left, grown.bottom + (status.top - list.bottom), grown.Width(), status.Height());
}

void CDlgProjektManager::OnSize(UINT nType, int cx, int cy)
{
    CDialogExt::OnSize(nType, cx, cy);
    Layout();
}

void CDlgProjektManager::OnDestroy()
{
    // The column layout, the folder and the subfolder flag are stored on destroy, so the next
    // opening restores them.
    m_Grid.StoreLayout(u"ProjektManager");
    CRegistry::WriteString(HKEY_CURRENT_USER, RegistryKey(), u"SearchPath", m_Criteria.Path);
    CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryKey(), u"SearchInSubfolders", m_nSubfolders ? 1 : 0);
    // The search keeps its results, but no message of it may reach a window that is gone.
    CProjectSearchIndex& search = CProjectSearchIndex::GetInstance();
    // The handle is cleared only while it still points at this window.
    if (search.m_hNotifyWnd == m_hWnd)
        search.m_hNotifyWnd = nullptr;
    CDialogExt::OnDestroy();
}
