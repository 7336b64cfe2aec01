/*
 * Edits a copy of an LV item in a modal dialog built in code, so the item can be stored as an
 * article of a catalogue that is not protected. RunKatInsertDialog copies the item into m_Item,
 * and OnInitDialog offers the writable manufacturers and pushes the item into the controls. Each
 * manufacturer change reads the controls back, reloads the product-group and rebate-group combos
 * from the manager and pushes the item in again. OnOK reads the controls once more and closes only
 * when the required fields are set; only then does the caller's item receive the copy.
 */
#include "catalogue/KatInsert.h"

#include "afx/AfxGermanNumber.h"
#include "afxui/DialogTemplate.h"
#include "afxui/WinMsg.h"
#include "catalogue/KatDialogs.h"
#include "catalogue/KatText.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "win32/PromptService.h"

namespace {

// These control ids belong to this template only; the search dialog's template has its own set,
// and some numbers repeat there.
enum : UINT {
    IDC_HST = 1162,
    IDC_HSTID = 9003,
    IDC_HSTLABEL = 9027,
    IDC_KTXT = 9009,
    IDC_LTXT = 9010,
    IDC_ARTNO = 9011,
    IDC_SUCHB = 9013,
    IDC_LEP = 9016,
    IDC_EHT = 9017,
    IDC_RGRP = 9018,
    IDC_KGRP = 9019,
    IDC_MZEIT = 9020,
    IDC_WRGRP = 9021,
};

void RegisterTemplate()
{
    // Registers the template once per process; the constructor calls this so the template exists
    // before DoModal looks it up under IDD_KAT_INSERT.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate t(u"Artikel in THB speichern", 380, 252);
    t.Static(u"Hersteller", IDC_HSTLABEL, 7, 9, 50, 10)
        .Combo(IDC_HST, 70, 7, 160, 120)
        .Static(u"(bitte wählen)", IDC_HSTID, 236, 9, 80, 10)
        .Static(u"Kurztext", IDC_STATIC, 7, 28, 60, 10)
        .Edit(IDC_KTXT, 70, 26, 303, 30, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP)
        .Static(u"Langtext", IDC_STATIC, 7, 62, 60, 10)
        .Edit(IDC_LTXT, 70, 60, 303, 60, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP)
        .Static(u"Artikel-Nr.", IDC_STATIC, 7, 128, 60, 10)
        .Edit(IDC_ARTNO, 70, 126, 110, 12)
        .Static(u"Suchbegriff", IDC_STATIC, 190, 128, 60, 10)
        .Edit(IDC_SUCHB, 263, 126, 110, 12)
        .Static(u"Warengruppe", IDC_STATIC, 7, 146, 60, 10)
        .Combo(IDC_WRGRP, 70, 144, 110, 120)
        .Static(u"Rabattgr.", IDC_STATIC, 190, 146, 60, 10)
        .Combo(IDC_RGRP, 263, 144, 110, 120)
        .Static(u"Mengeneinheit", IDC_STATIC, 7, 164, 60, 10)
        .Edit(IDC_EHT, 70, 162, 110, 12)
        .Static(u"Kostengruppe\n nach DIN 276", IDC_STATIC, 190, 162, 70, 18)
        .Edit(IDC_KGRP, 263, 162, 110, 12)
        .Static(u"Listenpreis", IDC_STATIC, 7, 186, 60, 10)
        .Edit(IDC_LEP, 70, 184, 80, 12)
        .Static(u"EUR", IDC_STATIC, 154, 186, 20, 10)
        .Static(u"Montagezeit", IDC_STATIC, 190, 186, 60, 10)
        .Edit(IDC_MZEIT, 263, 184, 80, 12)
        .Button(u"OK", IDOK, 269, 231, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abrechen", IDCANCEL, 323, 231, 50, 14);
    AfxRegisterDialogTemplate(IDD_KAT_INSERT, t);
}

CString Amount(double value)
{
    return AfxFormatGermanNumber(value, 2);
}

double ReadAmount(const CString& text)
{
    // The dots are removed before parsing, so a typed "1.234,50" reaches the parser as "1234,50";
    // v starts at 0 and is returned as the parser leaves it.
    CString t = text;
    t.Remove(u'.');
    double v = 0;
    AfxParseGermanNumber(t, v);
    return v;
}

} // namespace

IMPLEMENT_DYNAMIC(CKatInsert, CDialogExt)

BEGIN_MESSAGE_MAP(CKatInsert, CDialogExt)
ON_CBN_SELCHANGE(IDC_HST, &CKatInsert::OnManufacturer)
END_MESSAGE_MAP()

CKatInsert::CKatInsert(CMmdPM& pm, CWnd* parent) : CDialogExt(IDD_KAT_INSERT, parent), m_PM(pm)
{
    RegisterTemplate();
}

CKatInsert::~CKatInsert() = default;

BOOL CKatInsert::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    DialogEx::SetChildsHelpIDs(this, 0x13890000);
    m_Combo.SubclassDlgItem(IDC_HST, this);
    m_Groups.SubclassDlgItem(IDC_WRGRP, this);
    m_Rebates.SubclassDlgItem(IDC_RGRP, this);
    // Only catalogues that may be written are offered.
    const CArray<CHersteller>& list = m_PM.GetHerstellerList();
    // Only unprotected manufacturers get an entry, so an item whose producer is protected or
    // unknown finds no match below.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (!list[i].m_bProtected)
            m_Combo.AddString(list[i].m_strName);
    // The producer id is turned into a name and looked up exactly; with no entry the combo shows
    // nothing and the producer is cleared, so OnOK asks for a manufacturer.
    const CString name = m_Item.Producer.IsEmpty() ? CString() : m_PM.NameOfId(m_Item.Producer);
    const int at = name.IsEmpty() ? -1 : m_Combo.FindStringExact(-1, name);
    m_Combo.SetCurSel(at);
    if (at < 0)
        m_Item.Producer.Empty();
    // The item into the controls first: the manufacturer change reads them back before it fills the combos.
    Load();
    OnManufacturer();
    return TRUE;
}

// Each entry carries its id as item data; the entry whose id equals selected is chosen (the last
// one if several match), and none is chosen when no id matches.
void CKatInsert::FillCombo(CComboBox& combo, const CArray<DWORD>& ids, const CStringArray& texts, DWORD selected)
{
    combo.ResetContent();
    int sel = -1;
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        const int at = combo.AddString(texts[i]);
        combo.SetItemData(at, ids[i]);
        if (ids[i] == selected)
            sel = at;
    }
    combo.SetCurSel(sel);
}

void CKatInsert::Load()
{
    SetDlgItemText(IDC_KTXT, m_Item.Description);
    SetDlgItemText(IDC_LTXT, m_Item.LongText);
    SetDlgItemText(IDC_ARTNO, m_Item.ItemNo);
    SetDlgItemText(IDC_KGRP, m_Item.CostType);
    SetDlgItemText(IDC_SUCHB, m_Item.SearchTerm);
    SetDlgItemText(IDC_EHT, m_Item.Unit);
    // An item without a list price shows its EP instead; Read writes the field into both, so an
    // item with ListEP 0 and EP 12.5 leaves with both at 12.5 if the field is not changed.
    SetDlgItemText(IDC_LEP, Amount(m_Item.ListEP != 0 ? m_Item.ListEP : m_Item.EP));
    SetDlgItemText(IDC_MZEIT, Amount(m_Item.Time));
    // Selects the entry whose item data equals the item's product or rebate group id; with no
    // match, or while a combo is still empty, nothing is selected.
    for (CComboBox* c : {&m_Groups, &m_Rebates}) {
        const DWORD want = static_cast<DWORD>(c == &m_Groups ? m_Item.ProductGroupId : m_Item.RebateGroupId);
        int sel = -1;
        for (int i = 0; i < c->GetCount(); ++i)
            if (c->GetItemData(i) == want)
                sel = i;
        c->SetCurSel(sel);
    }
}

void CKatInsert::Read()
{
    GetDlgItemText(IDC_KTXT, m_Item.Description);
    GetDlgItemText(IDC_LTXT, m_Item.LongText);
    GetDlgItemText(IDC_ARTNO, m_Item.ItemNo);
    GetDlgItemText(IDC_KGRP, m_Item.CostType);
    GetDlgItemText(IDC_SUCHB, m_Item.SearchTerm);
    GetDlgItemText(IDC_EHT, m_Item.Unit);
    CString text;
    GetDlgItemText(IDC_LEP, text);
    m_Item.ListEP = ReadAmount(text);
    m_Item.EP = m_Item.ListEP;
    GetDlgItemText(IDC_MZEIT, text);
    m_Item.Time = ReadAmount(text);
    // An empty selection stores group id 0, which OnOK rejects for the product group.
    const int g = m_Groups.GetCurSel();
    m_Item.ProductGroupId = g >= 0 ? static_cast<LONG>(m_Groups.GetItemData(g)) : 0;
    const int r = m_Rebates.GetCurSel();
    m_Item.RebateGroupId = r >= 0 ? static_cast<LONG>(m_Rebates.GetItemData(r)) : 0;
}

void CKatInsert::OnManufacturer()
{
    // Keeps typed text through the reload: Load at the end writes m_Item back into the controls.
    Read();
    CString name;
    const int sel = m_Combo.GetCurSel();
    if (sel >= 0)
        m_Combo.GetLBText(sel, name);
    if (!name.IsEmpty()) {
        m_Item.Producer = m_PM.IdOfName(name);
        SetDlgItemText(IDC_HSTID, m_Item.Producer);
    }
    CArray<DWORD> ids;
    CStringArray texts;
    // An empty producer, or one the manager cannot select, leaves both combos empty, so no product
    // group can be chosen and OnOK stops at that check.
    if (m_Item.Producer.IsEmpty() || !m_PM.SelectHersteller(m_Item.Producer)) {
        m_Groups.ResetContent();
        m_Rebates.ResetContent();
    } else {
        m_PM.ComboLoadList(ids, texts, u"wrgrp");
        // Passing 0 selects nothing unless an id is 0; Load below then selects by the item's own
        // ids.
        FillCombo(m_Groups, ids, texts, 0);
        m_PM.ComboLoadList(ids, texts, u"rgrp");
        FillCombo(m_Rebates, ids, texts, 0);
    }
    Load();
}

void CKatInsert::OnOK()
{
    Read();
    struct Check
    {
        bool failed;
        const char16_t* text;
        UINT control;
    } checks[] = {
        {m_Item.Producer.IsEmpty(), u"Bitte einen Hersteller auswählen.", IDC_HST},
        {m_Item.ItemNo.IsEmpty(), u"Bitte eine Artikelnummer eingeben.", IDC_ARTNO},
        {m_Item.ProductGroupId == 0, u"Bitte eine Warengruppe auswählen.", IDC_WRGRP},
        {m_Item.SearchTerm.IsEmpty(), u"Bitte einen Suchbegriff eingeben.", IDC_SUCHB},
        {m_Item.Description.IsEmpty(), u"Bitte einen Kurztext eingeben.", IDC_KTXT},
    };
    // Checks run in this order and only the first failing one is reported; its control gets the
    // focus and the dialog stays open. With both producer and article number empty, only the
    // manufacturer message shows.
    for (const Check& c : checks)
        if (c.failed) {
            KatMessage(c.text, MB_OK);
            if (CWnd* w = GetDlgItem(c.control))
                w->SetFocus();
            return;
        }
    CDialogExt::OnOK();
}

int RunKatInsertDialog(CItemWork& item)
{
    CMmdPM* pm = CzanKatalog::GetManager();
    // Without a catalogue manager the dialog is not shown and the call answers IDCANCEL.
    if (!pm)
        return IDCANCEL;
    CKatInsert dlg(*pm, CWnd::GetActiveWindow());
    // The dialog works on a copy; only IDOK writes it back, so Cancel leaves the caller's item as
    // it was.
    dlg.m_Item = item;
    const int result = static_cast<int>(dlg.DoModal());
    if (result == IDOK)
        item = dlg.m_Item;
    return result;
}
