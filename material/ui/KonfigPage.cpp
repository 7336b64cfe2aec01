// The data-set configuration page and its numbered function (184).
#include "material/ui/KonfigPage.h"

#include <QImage>
#include <QPainter>

#include "hollix/ui/DialogExt.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatUiResources.h"
#include "win32/PathUtil.h"

// Builds the property page that lists every data set of the material library, lets the user switch
// one on or off, and shows what a selected one holds. FillDataSets puts one row per set into the
// upper list, with a state image and the set's pointer as item data. Selecting a row runs
// ShowDataSet and ShowSwitch. OnActivate toggles the set at the selection mark, refills the list
// and selects the set's row again. The title comes from MatKonfigPageTitle, which function 184
// sets before the host creates the page from the run-time class it returns.
IMPLEMENT_DYNCREATE(CKonfigPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CKonfigPage, CPropertyPage)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_MAT_KONFIG_SETS, &CKonfigPage::OnDataSetChanged)
ON_BN_CLICKED(IDC_MAT_KONFIG_ACTIVATE, &CKonfigPage::OnActivate)
END_MESSAGE_MAP()

namespace {

// Indices into the strip that StateImages draws, one 15-pixel cell each.
constexpr int kImageOff = 0;
constexpr int kImageOn = 1;
constexpr int kImageProtected = 2;

// The three row images, 15 pixels wide, on white (the mask colour): an empty grey box (switched off), a green
// tick (on), a green tick with a red lock bar (on and write-protected).
QImage StateImages()
{
    // One strip of 45 by 15 pixels, which the image list cuts into three 15-pixel images.
    QImage strip(45, 15, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(i * 15 + 1.5, 1.5, 12, 12));
    p.setPen(QPen(QColor(0, 150, 0), 2.2));
    for (int i = 1; i < 3; ++i) {
        const double x = i * 15;
        p.drawPolyline(QPolygonF({QPointF(x + 3.5, 7.5), QPointF(x + 6.5, 10.5), QPointF(x + 11.5, 3.5)}));
    }
    // The red bar lies in cell 2 alone, from x 38 to 44.
    p.fillRect(QRectF(30 + 8, 8, 6, 6), QColor(200, 0, 0));
    p.end();
    return strip;
}

CString StringTableText(CMatDatenSatz* set, const char16_t* name)
{
    CString text;
    // Empty when the set has no "StringTable" top table or no handle of that name.
    CMatTableBody* table = set->FindTopTable(CString(u"StringTable"));
    const MMDHANDLE key = set->FindHandle(CString(name));
    if (table != nullptr && key != 0)
        MmdGetString(text, table, key, 0, 0);
    return text;
}

// "ddmmyy" as "dd.mm.yy": a dot after the second and after the fourth character.
CString DatanormDate(CString text)
{
    // The dot at 4 goes in first, so position 2 still counts from the unchanged text: "ddmmyy"
    // becomes "ddmm.yy", then "dd.mm.yy". A text of three or four characters gets only the first
    // dot.
    if (text.GetLength() > 4)
        text.Insert(4, u'.');
    if (text.GetLength() > 2)
        text.Insert(2, u'.');
    return text;
}

} // namespace

CString& MatKonfigPageTitle()
{
    // Static so that function 184 can set it before the page exists; the constructor and
    // OnInitDialog both read it.
    static CString title(u"Materialverwaltung");
    return title;
}

CKonfigPage::CKonfigPage() : CPropertyPage(IDD_MAT_KONFIG, MatKonfigPageTitle())
{
    MatRegisterDialogTemplates();
}

CKonfigPage::~CKonfigPage() = default;

BOOL CKonfigPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetWindowText(MatKonfigPageTitle());
    DialogEx::SetChildsHelpIDs(this, 0xC70000);
    m_DataSets.SubclassDlgItem(IDC_MAT_KONFIG_SETS, this);
    m_Contents.SubclassDlgItem(IDC_MAT_KONFIG_CONTENTS, this);
    // White is the mask colour, so the strip's white background is left transparent.
    m_Images.Create(StateImages(), 15, 0, RGB(255, 255, 255));
    m_DataSets.SetImageList(&m_Images, LVSIL_SMALL);
    m_Contents.SetImageList(&m_Images, LVSIL_SMALL);
    // One column each, as wide as the list's client area.
    m_DataSets.InsertColumn(0, MatTr(u"Hersteller"));
    m_DataSets.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    m_Contents.InsertColumn(0, MatTr(u"Info/Module"));
    m_Contents.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    // The host may not have loaded the user's registered data sets yet.
    MmdActivateDataSets(nullptr);
    FillDataSets();
    ShowSwitch();
    return TRUE;
}

void CKonfigPage::ShowSwitch()
{
    const int row = m_DataSets.GetSelectionMark();
    // The row is checked against the item count before its item data is read. Without a row, the
    // button is disabled.
    auto* set = row >= 0 && row < m_DataSets.GetItemCount() ? reinterpret_cast<CMatDatenSatz*>(m_DataSets.GetItemData(row))
                                                           : nullptr;
    SetDlgItemText(IDC_MAT_KONFIG_ACTIVATE,
                   set != nullptr && set->m_nActive > 0 ? MatTr(u"Deaktivieren") : MatTr(u"Aktivieren"));
    if (CWnd* button = GetDlgItem(static_cast<int>(IDC_MAT_KONFIG_ACTIVATE)))
        button->EnableWindow(set != nullptr);
}

BOOL CKonfigPage::OnApply()
{
    UpdateData(TRUE);
    return CPropertyPage::OnApply();
}

void CKonfigPage::FillDataSets()
{
    CMatLibrary& lib = CMatLibrary::Instance();
    m_DataSets.DeleteAllItems();
    // Rows follow the library's slot order, and empty slots get no row.
    for (int slot = 0; slot < lib.SlotCount(); ++slot) {
        CMatDatenSatz* set = lib.SetAt(slot);
        if (set == nullptr)
            continue;
        CString text;
        int image = kImageOff;
        if (set->m_nActive > 0) {
            // The set is made current before its string table is read.
            lib.MakeCurrent(set);
            // A manufacturer name found in the string table replaces the stored name. Without
            // either, the file name of the path is shown.
            const CString name = StringTableText(set, u"HERSTELLERNAME");
            if (!name.IsEmpty())
                set->m_strName = name;
            text = set->m_strName.IsEmpty() ? PathFileNameOf(set->m_strPath) : set->m_strName;
            // A passing CheckWriteProtect(false) gives image 1; otherwise the row gets image 2
            // with the lock bar.
            image = set->CheckWriteProtect(false) ? kImageOn : kImageProtected;
        } else {
            const CString name = set->m_strName.IsEmpty() ? PathFileNameOf(set->m_strPath) : set->m_strName;
            // A switched-off set shows its name, the word "ungeladen" and its ID text in brackets.
            text.Format(u"%s %s (%s)", name.GetString(), MatTr(u"ungeladen").GetString(), set->IdText().GetString());
        }
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = m_DataSets.GetItemCount();
        item.pszText = text;
        item.iImage = image;
        // The set pointer itself is the item data that ShowDataSet, ShowSwitch and OnActivate
        // read.
        item.lParam = reinterpret_cast<LPARAM>(set);
        m_DataSets.InsertItem(&item);
    }
}

void CKonfigPage::OnDataSetChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    // Only a change from unselected to selected counts, so deselections and other state changes
    // are ignored.
    if ((nm->uChanged & LVIF_STATE) != 0 && (nm->uNewState & LVIS_SELECTED) != 0 &&
        (nm->uOldState & LVIS_SELECTED) == 0) {
        // The row selected is the one the switch acts on, as a click marks it.
        m_DataSets.SetSelectionMark(nm->iItem);
        ShowDataSet(nm->iItem);
        ShowSwitch();
    }
    *pResult = 0;
}

void CKonfigPage::ShowDataSet(int row)
{
    auto* set = reinterpret_cast<CMatDatenSatz*>(m_DataSets.GetItemData(row));
    if (set == nullptr)
        return;
    SetDlgItemText(IDC_MAT_KONFIG_PATH, set->m_strPath);
    m_Contents.DeleteAllItems();
    // A switched-off set still shows its path, but its contents list stays empty.
    if (set->m_nActive <= 0)
        return;
    // Made current before its string table and top tables are read.
    CMatLibrary::Instance().SelectDataSetOfHandle(set->DataSetHandle());
    auto add = [&](const CString& text) { m_Contents.InsertItem(m_Contents.GetItemCount(), text); };
    // The date from the string table gets dots after its second and fourth character.
    add(CString::Formatted(MatTr(u"Datanorm: %s"), DatanormDate(StringTableText(set, u"DATANORM_DATUM"))));
    add(CString::Formatted(MatTr(u"Währung: %s"), StringTableText(set, u"WAEHRUNG")));
    static const struct
    {
        const char16_t* table;
        const char16_t* text;
    } modules[] = {
        {u"FBHSystemGruppen", u"Fußbodenheizungssystemgruppen"},
        {u"FBHSysteme", u"Fußbodenheizungssysteme"},
        {u"Heizung", u"Daten für Heizungsrohrnetzberechnung"},
        {u"DIN1988", u"Daten für Trinkwasserrohrnetzberechnung"},
        {u"VDI-Waermeerzeuger", u"VDI-Waermeerzeugerdaten"},
        {u"VDI-Heizkoerper", u"VDI-Heizkörperdaten"},
    };
    // A module line is listed only when the set has a top table of that name.
    for (const auto& m : modules)
        if (set->FindTopTable(CString(m.table)) != nullptr)
            add(MatTr(m.text));
}

void CKonfigPage::OnActivate()
{
    const int row = m_DataSets.GetSelectionMark();
    auto* set = row >= 0 ? reinterpret_cast<CMatDatenSatz*>(m_DataSets.GetItemData(row)) : nullptr;
    if (set == nullptr)
        return;
    // A set at 0 or below is switched on, and an active one off.
    set->SetActive(set->m_nActive <= 0);
    // Refilling rebuilds every row and drops the selection, so the set's row is found again by its
    // pointer.
    FillDataSets();
    for (int i = 0; i < m_DataSets.GetItemCount(); ++i) {
        if (reinterpret_cast<CMatDatenSatz*>(m_DataSets.GetItemData(i)) != set)
            continue;
        // Selected and focused as a click would do, and marked as well, since ShowSwitch reads the
        // selection mark.
        m_DataSets.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_DataSets.SetSelectionMark(i);
        m_DataSets.EnsureVisible(i, FALSE);
        break;
    }
    ShowSwitch();
}

const CRuntimeClass* MmdGetKonfigPageClass(LPCTSTR title)
{
    // Kept in the static title before the host creates the page; a null title becomes empty.
    MatKonfigPageTitle() = CString(title != nullptr ? title : u"");
    return RUNTIME_CLASS(CKonfigPage);
}
MMD_REGISTER_ORDINAL(184, MmdGetKonfigPageClass);
