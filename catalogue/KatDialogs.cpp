// The dialogs of the catalogue's tree commands: a new article, goods group or manufacturer, the properties of a
// catalogue, and its rebate groups.
#include "catalogue/KatDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "afx/AfxGermanNumber.h"
#include "afxui/CButton.h"
#include "afxui/CComboBox.h"
#include "afxui/DialogTemplate.h"
#include "afxui/GridCtrl.h"
#include "afxui/WinMsg.h"
#include "catalogue/KatText.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#include "hollix/ui/DialogExt.h"
#include "material/store/MmdInterface.h"

namespace {

// Template and control ids, used only inside this file. RegisterTemplates binds them to layouts.
enum : UINT {
    IDD_NEW = 9015, IDD_PROPS = 9018, IDD_REBATES = 9008,
    IDC_NEW_HST = 1350, IDC_NEW_ID = 1351, IDC_NEW_ARTNO = 1352, IDC_NEW_COPY = 1353, IDC_NEW_GROUP = 1354,
    IDC_NEW_COMBO = 9021, IDC_L_HST = 1360, IDC_L_ID = 1361, IDC_L_ARTNO = 1362, IDC_L_GROUP = 1364,
    IDC_P_PROTECTED = 9030, IDC_P_NAME = 9032, IDC_P_ID = 9033, IDC_P_FILE = 9034,
    IDC_R_GRID = 10000,
};

// Builds the three templates once per process, guarded by a static flag. Each dialog's constructor
// calls it so its template exists before DoModal.
void RegisterTemplates()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate n(u"Neuer Eintrag", 250, 120);
    // The group edit and the group combo share one place. OnInitDialog hides the edit for an
    // article and the combo for a group, so only one shows.
    n.CheckBox(u"Kopie des aktuellen Artikels anlegen", IDC_NEW_COPY, 7, 7, 200, 10)
        .Static(u"Artikel-Nr.", IDC_L_ARTNO, 7, 24, 60, 9)
        .Edit(IDC_NEW_ARTNO, 70, 22, 170, 12)
        .Static(u"Warengruppe", IDC_L_GROUP, 7, 42, 60, 9)
        .Edit(IDC_NEW_GROUP, 70, 40, 170, 12)
        .Combo(IDC_NEW_COMBO, 70, 40, 170, 120, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP)
        .Static(u"Hersteller", IDC_L_HST, 7, 60, 60, 9)
        .Edit(IDC_NEW_HST, 70, 58, 170, 12)
        .Static(u"Kürzel", IDC_L_ID, 7, 78, 60, 9)
        .Edit(IDC_NEW_ID, 70, 76, 40, 12, ES_UPPERCASE | ES_AUTOHSCROLL | WS_TABSTOP)
        .Button(u"OK", IDOK, 136, 99, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 190, 99, 50, 14);
    AfxRegisterDialogTemplate(IDD_NEW, n);

    CDialogTemplate p(u"Eigenschaften Texthandbuch", 280, 110);
    p.Static(u"Bezeichnung", IDC_STATIC, 7, 5, 100, 9)
        .Static(u"Hersteller:", IDC_STATIC, 12, 19, 50, 9)
        .Edit(IDC_P_NAME, 65, 17, 205, 12, ES_AUTOHSCROLL | WS_DISABLED)
        .Static(u"Kürzel:", IDC_STATIC, 12, 35, 50, 9)
        .Edit(IDC_P_ID, 65, 33, 50, 12, ES_AUTOHSCROLL | WS_DISABLED)
        .Static(u"Verwaltung", IDC_STATIC, 7, 51, 100, 9)
        .CheckBox(u"Schreibgeschützt", IDC_P_PROTECTED, 12, 63, 120, 10)
        .Static(u"Datei:", IDC_STATIC, 12, 78, 50, 9)
        .Edit(IDC_P_FILE, 65, 76, 205, 12, ES_AUTOHSCROLL | ES_READONLY)
        .Button(u"OK", IDOK, 166, 92, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 220, 92, 50, 14);
    AfxRegisterDialogTemplate(IDD_PROPS, p);

    CDialogTemplate r(u"Rabattgruppen", 260, 170);
    // An empty static marks the grid's place; CRabattDlg creates the grid over it.
    r.Static(CString(), IDC_R_GRID, 7, 7, 246, 135)
        .Button(u"OK", IDOK, 149, 149, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 203, 149, 50, 14);
    AfxRegisterDialogTemplate(IDD_REBATES, r);
}

// Does nothing when the dialog has no control with that id.
void Show(CWnd* dlg, UINT id, bool show)
{
    if (CWnd* w = dlg->GetDlgItem(id))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Like Show, skips ids with no control.
void Enable(CWnd* dlg, UINT id, bool on)
{
    if (CWnd* w = dlg->GetDlgItem(id))
        w->EnableWindow(on);
}

// --- new element

class CNewArtikel : public CDialogExt
{
public:
    // Holds references, so OnOK writes into the caller's CNewElementInput. Insert's loop then
    // reopens the dialog with those values.
    CNewArtikel(CGpContext& ctx, CNewElementInput& input)
        : CDialogExt(IDD_NEW, CWnd::GetActiveWindow()), m_Ctx(ctx), m_In(input)
    {
        RegisterTemplates();
    }
    // The layout follows the context's innermost level, matching Insert: "A" an article, "W" a
    // group, anything else a manufacturer.
    BOOL OnInitDialog() override
    {
        CDialogExt::OnInitDialog();
        DialogEx::SetChildsHelpIDs(this, 0x138D0000);
        CMmdPM* pm = CzanKatalog::GetManager();
        const CString top = m_Ctx.GetTopCtxName(1);
        m_Copy.SubclassDlgItem(IDC_NEW_COPY, this);
        m_Combo.SubclassDlgItem(IDC_NEW_COMBO, this);
        const CString id = m_Ctx.GetIDFromCtx(u"H", 1);
        // For an article or group, the manufacturer fields show the context's manufacturer and
        // cannot be edited.
        if (top == u"A" || top == u"W") {
            SetWindowText(KatTr(top == u"A" ? u"Neuer Artikel" : u"Neue Warengruppe"));
            SetDlgItemText(IDC_NEW_HST, pm ? pm->NameOfId(id) : CString());
            SetDlgItemText(IDC_NEW_ID, id);
            Enable(this, IDC_NEW_HST, false);
            Enable(this, IDC_NEW_ID, false);
        }
        if (top == u"A") {
            Show(this, IDC_NEW_GROUP, false);
            // The copy box is hidden when there is no current article. It is checked only if a
            // copy was asked for and one exists.
            const bool current = pm && pm->CurrentArticle() != nullptr;
            if (!current)
                Show(this, IDC_NEW_COPY, false);
            m_Copy.SetCheck(m_In.Copy && current ? BST_CHECKED : 0);
            CArray<DWORD> ids;
            CStringArray texts;
            if (pm)
                pm->GoodsGroups(ids, texts);
            // The first group is the default, or none if the list is empty. A "W" level in the
            // context overrides it with the matching group and locks the combo. For example, group
            // id 12 at combo index 3 selects 3.
            int sel = ids.GetSize() > 0 ? 0 : -1;
            const DWORD group = static_cast<DWORD>(std::strtoul(m_Ctx.GetIDFromCtx(u"W", 1).ToUtf8().c_str(), nullptr, 10));
            for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
                const int at = m_Combo.AddString(texts[i]);
                m_Combo.SetItemData(at, ids[i]);
            }
            for (int i = 0; i < m_Combo.GetCount(); ++i)
                if (m_Ctx.GetLvlFromCtx(u"W", 1) >= 0 && m_Combo.GetItemData(i) == group)
                    sel = i;
            m_Combo.SetCurSel(sel);
            if (m_Ctx.GetLvlFromCtx(u"W", 1) >= 0)
                m_Combo.EnableWindow(FALSE);
            SetDlgItemText(IDC_NEW_ARTNO, m_In.ArticleNumber);
        } else if (top == u"W") {
            for (UINT i : {IDC_NEW_COPY, IDC_NEW_ARTNO, IDC_L_ARTNO, IDC_NEW_COMBO})
                Show(this, i, false);
            SetDlgItemText(IDC_NEW_GROUP, m_In.GroupName);
        } else {
            SetWindowText(KatTr(u"Neuer Hersteller"));
            for (UINT i : {IDC_NEW_COPY, IDC_NEW_ARTNO, IDC_L_ARTNO, IDC_NEW_COMBO, IDC_NEW_GROUP, IDC_L_GROUP})
                Show(this, i, false);
            // Limits the id to 4 characters, the length a manufacturer's ID may have.
            GetDlgItem(IDC_NEW_ID)->SendMessage(EM_LIMITTEXT, 4);
            SetDlgItemText(IDC_NEW_HST, m_In.ManufacturerName);
            SetDlgItemText(IDC_NEW_ID, m_In.ManufacturerId);
        }
        return TRUE;
    }
    // All four fields are read whatever the kind; hidden fields return their prefilled text. The
    // id is uppercased and cut to 4, so "abcde" becomes "ABCD".
    void OnOK() override
    {
        const CString top = m_Ctx.GetTopCtxName(1);
        GetDlgItemText(IDC_NEW_ARTNO, m_In.ArticleNumber);
        GetDlgItemText(IDC_NEW_GROUP, m_In.GroupName);
        GetDlgItemText(IDC_NEW_HST, m_In.ManufacturerName);
        GetDlgItemText(IDC_NEW_ID, m_In.ManufacturerId);
        m_In.ManufacturerId.MakeUpper();
        m_In.ManufacturerId = m_In.ManufacturerId.Left(4);
        m_In.Copy = m_Copy.GetCheck() == BST_CHECKED ? 1 : 0;
        // Shows the message and focuses the field. Returning without the base OnOK keeps the
        // dialog open.
        auto refuse = [this](const char16_t* text, UINT control) {
            KatMessage(text, MB_OK);
            if (CWnd* w = GetDlgItem(control))
                w->SetFocus();
        };
        if (top == u"A" && m_In.ArticleNumber.IsEmpty())
            return refuse(u"Geben Sie eine Artikelnummer ein.", IDC_NEW_ARTNO);
        if (top == u"W" && m_In.GroupName.IsEmpty())
            return refuse(u"Geben Sie eine Warengruppe ein.", IDC_NEW_GROUP);
        if (top != u"A" && top != u"W") {
            if (m_In.ManufacturerName.IsEmpty())
                return refuse(u"Geben Sie einen Herstellernamen ein.", IDC_NEW_HST);
            if (m_In.ManufacturerId.IsEmpty())
                return refuse(u"Geben Sie ein Kürzel ein.", IDC_NEW_ID);
        }
        // GroupKey is read even when the combo is hidden. It is 0 when nothing is selected.
        const int sel = m_Combo.GetCurSel();
        m_In.GroupKey = sel >= 0 ? static_cast<unsigned long>(m_Combo.GetItemData(sel)) : 0;
        CDialogExt::OnOK();
    }

private:
    CGpContext& m_Ctx;
    CNewElementInput& m_In;
    CButton m_Copy;
    CComboBox m_Combo;
};

// --- properties

class CKatProperties : public CDialogExt
{
public:
    // RunPropertiesDialog sets these fields before DoModal and reads m_bProtected back after OK.
    CKatProperties() : CDialogExt(IDD_PROPS, CWnd::GetActiveWindow()) { RegisterTemplates(); }
    CString m_strFile, m_strId, m_strName;
    int m_bProtected = 0;
    bool m_bCanChange = false;
    BOOL OnInitDialog() override
    {
        CDialogExt::OnInitDialog();
        DialogEx::SetChildsHelpIDs(this, 0x138B0000);
        m_Check.SubclassDlgItem(IDC_P_PROTECTED, this);
        SetDlgItemText(IDC_P_FILE, m_strFile);
        SetDlgItemText(IDC_P_ID, m_strId);
        SetDlgItemText(IDC_P_NAME, m_strName);
        m_Check.SetCheck(m_bProtected ? BST_CHECKED : 0);
        // When changes are not allowed the box is disabled, so OK returns the value it was given.
        m_Check.EnableWindow(m_bCanChange ? TRUE : FALSE);
        return TRUE;
    }
    void OnOK() override
    {
        m_bProtected = m_Check.GetCheck() == BST_CHECKED ? 1 : 0;
        CDialogExt::OnOK();
    }

private:
    CButton m_Check;
};

// --- rebate groups

class CRabattDlg : public CDialogExt
{
public:
    // Keeps a reference, so the manager must outlive the dialog.
    explicit CRabattDlg(CMmdPM& pm) : CDialogExt(IDD_REBATES, CWnd::GetActiveWindow()), m_PM(pm)
    {
        RegisterTemplates();
    }
    BOOL OnInitDialog() override
    {
        CDialogExt::OnInitDialog();
        DialogEx::SetChildsHelpIDs(this, 0x138E0000);
        // Loads the current manufacturer's groups into m_Groups. The grid holds no data:
        // GN_GETCELL draws each cell from this array.
        m_PM.GetRabattGruppen(m_PM.CurrentId(), m_Groups, 1);
        m_Grid.CreateOver(this, IDC_R_GRID);
        m_Grid.AddColumn(GCK_TEXT, KatTr(u"Bezeichnung"), 24, GCO_EDITABLE);
        m_Grid.AddColumn(GCK_DECIMAL, KatTr(u"Rab. %"), 8, GCO_EDITABLE | GCO_NUMERIC);
        m_Grid.AddColumn(GCK_DECIMAL, KatTr(u"Multi"), 8, GCO_EDITABLE | GCO_NUMERIC);
        m_Grid.FinishColumns();
        ShowRows();
        return TRUE;
    }
    void OnOK() override
    {
        // A name or value still being typed counts.
        if (m_Grid.IsEditing())
            m_Grid.EndCellInput();
        Save();
        CDialogExt::OnOK();
    }
    // Only notifications from the grid are handled here; all others go to the base dialog.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        auto* g = reinterpret_cast<NMGRID*>(lParam);
        if (!g || g->hdr.idFrom != IDC_R_GRID)
            return CDialogExt::OnNotify(wParam, lParam, pResult);
        *pResult = 0;
        const long row = g->nRow;
        const long count = static_cast<long>(m_Groups.GetSize());
        const bool inside = row >= 0 && row < count;
        switch (g->hdr.code) {
        case GN_GETCELL:
            g->bDone = TRUE;
            // Each group stores one value in its own form. Column 1 shows it as a percentage and
            // column 2 as a multi, converted through CzanKalk.
            if (inside && g->pValue) {
                const CRabGruppe& r = m_Groups[row];
                if (g->nCol == 0)
                    *g->pValue = COleVariant(r.m_strName);
                else if (g->nCol == 1)
                    *g->pValue = COleVariant(r.m_bMulti ? CzanKalk::multiToRebate(r.m_dValue) : r.m_dValue);
                else
                    *g->pValue = COleVariant(r.m_bMulti ? r.m_dValue : CzanKalk::rebateToMulti(r.m_dValue));
            }
            return TRUE;
        case GN_SETCELL: {
            g->bDone = TRUE;
            if (!g->pValue)
                return TRUE;
            COleVariant v(*g->pValue);
            // A non-empty value in the empty last row (row == count) inserts a row. GN_ROWINSERTED
            // is expected to append the new group; if the array did not grow by exactly one, the
            // value is dropped.
            if (row == count && !v.IsEmptyOrNull() && !(v.vt == VT_BSTR && CString(v.bstrVal).IsEmpty())) {
                // Something typed into the empty last row: that row becomes a new group (appended when the grid
                // puts the next empty row below it), and takes the value.
                m_Grid.InsertRow(count + 1);
                if (static_cast<long>(m_Groups.GetSize()) != count + 1)
                    return TRUE;
            } else if (!inside) {
                return TRUE;
            }
            CRabGruppe& r = m_Groups[row];
            if (g->nCol == 0) {
                // The name column takes the value as text. A failed conversion gives an empty
                // name.
                v.ChangeType(VT_BSTR);
                r.m_strName = v.vt == VT_BSTR ? CString(v.bstrVal) : CString();
            } else {
                // Text is parsed as a German number, so "12,5" gives 12.5. Other variants are
                // converted to double, and anything unreadable stays 0. The result is stored in
                // the group's form, so a percentage typed for a multi group passes through
                // rebateToMulti.
                double d = 0;
                if (v.vt == VT_BSTR)
                    AfxParseGermanNumber(CString(v.bstrVal), d);
                else if (v.ChangeType(VT_R8); v.vt == VT_R8)
                    d = v.dblVal;
                if (g->nCol == 1)
                    r.m_dValue = r.m_bMulti ? CzanKalk::rebateToMulti(d) : d;
                else
                    r.m_dValue = r.m_bMulti ? d : CzanKalk::multiToRebate(d);
                r.m_bValueChanged = 1;
                // Redrawing the row shows the converted value in the other column.
                m_Grid.Redraw(row);
            }
            // A name edit sets only m_bChanged. A value edit also sets m_bValueChanged, which
            // makes Save pass the new multi to CzanKalk.
            r.m_bChanged = 1;
            return TRUE;
        }
        case GN_ROWINSERTED:
            // A row appended: a new group without a name, a percentage of 0, to be written unless its name
            // stays empty.
            g->bDone = TRUE;
            // Only a row at or past the end adds a group. The new group has key 0 and is not
            // multi, so its value counts as a percentage.
            if (row >= count) {
                CRabGruppe r;
                r.m_bChanged = 1;
                m_Groups.Add(r);
            }
            return TRUE;
        case GN_NEWROW:
            // Insert (or Down on the last row): to the empty row at the end, where a new group's name is typed.
            g->bDone = TRUE;
            m_Grid.SetCurrentCell(count, 0);
            return TRUE;
        case GN_DELETEROW:
            g->bDone = TRUE;
            if (inside) {
                // A stored group (nonzero key) is remembered for removal at Save, and an unsaved
                // one is simply dropped. The cursor stays at the same row index, at most the empty
                // last row.
                if (m_Groups[row].m_nKey)
                    m_Deleted.Add(m_Groups[row].m_nKey);
                m_Groups.RemoveAt(row);
                ShowRows();
                m_Grid.SetCurrentCell(std::min(row, static_cast<long>(m_Groups.GetSize())), 0);
            }
            return TRUE;
        default:
            return CDialogExt::OnNotify(wParam, lParam, pResult);
        }
    }

private:
    // One row per group and an empty one below them, into which a new group is typed.
    void ShowRows()
    {
        // One row per group plus the empty input row, so 3 groups give 4 rows.
        m_Grid.SetRowCount(static_cast<long>(m_Groups.GetSize()) + 1);
        m_Grid.Redraw();
    }
    // Nothing is written if the table does not open. Deletions go first; then each changed group
    // is written, skipping a new group whose name is still empty.
    void Save()
    {
        const CString id = m_PM.CurrentId();
        MMDTABLE table = nullptr;
        if (MmdOpenTable(table, nullptr, m_PM.PathOf(id, u"Rabattgruppen")) != MMD_OK || !table)
            return;
        bool any = false;
        for (INT_PTR i = 0; i < m_Deleted.GetSize(); ++i) {
            MmdRemoveKey(table, static_cast<DWORD>(m_Deleted[i]));
            CzanKalk::removeRebateGroup(id, m_Deleted[i]);
            any = true;
        }
        // The random generator is seeded once per process.
        static bool seeded = false;
        if (!seeded) {
            std::srand(static_cast<unsigned>(std::time(nullptr)));
            seeded = true;
        }
        for (INT_PTR i = 0; i < m_Groups.GetSize(); ++i) {
            CRabGruppe& r = m_Groups[i];
            if (!r.m_bChanged || (r.m_nKey == 0 && r.m_strName.IsEmpty()))
                continue;
            // A new group gets a key name "RG_<random>", drawn again until no handle has that
            // name. Its multi flag is written to field 0 only at creation.
            if (r.m_nKey == 0) {
                CString name;
                do
                    name.Format(u"RG_%d", std::rand());
                while (MmdFindHandle(name) != 0);
                r.m_nKey = static_cast<int>(MmdCreateHandle(name));
                MmdSetValue(static_cast<DWORD>(r.m_bMulti), table, static_cast<DWORD>(r.m_nKey), 0, 0);
            }
            // Field 2 holds the name and field 1 the value, written as a float.
            MmdSetString(r.m_strName, table, static_cast<DWORD>(r.m_nKey), 0, 2);
            MmdSetFloat(static_cast<float>(r.m_dValue), table, static_cast<DWORD>(r.m_nKey), 0, 1);
            // CzanKalk always receives a multi: a percentage group's value is converted first.
            if (r.m_bValueChanged)
                CzanKalk::updateRebateGroup(id, r.m_nKey, r.m_bMulti ? r.m_dValue : CzanKalk::rebateToMulti(r.m_dValue));
            any = true;
        }
        // Deletions alone also trigger this. The rebate combo is marked for reload and the GUI
        // refreshed.
        if (any) {
            m_PM.SetRebateComboReload();
            if (CGuiManager* gui = CGuiManager::GetInstance())
                gui->Refresh(nullptr, 0);
        }
    }
    CMmdPM& m_PM;
    CArray<CRabGruppe> m_Groups;
    CArray<int> m_Deleted;
    CGridCtrl m_Grid;
};

} // namespace

// Returns DoModal's result, which Insert compares with IDOK.
int RunNewElementDialog(CGpContext& context, CNewElementInput& input)
{
    CNewArtikel dlg(context, input);
    return static_cast<int>(dlg.DoModal());
}

// isProtected is written back only when the dialog ends with OK.
int RunPropertiesDialog(const CString& file, const CString& id, const CString& name, int& isProtected, bool canChange)
{
    CKatProperties dlg;
    dlg.m_strFile = file;
    dlg.m_strId = id;
    dlg.m_strName = name;
    dlg.m_bProtected = isProtected;
    dlg.m_bCanChange = canChange;
    const int result = static_cast<int>(dlg.DoModal());
    if (result == IDOK)
        isProtected = dlg.m_bProtected;
    return result;
}

void RunRebateDialog(CMmdPM& pm)
{
    CRabattDlg dlg(pm);
    dlg.DoModal();
}
