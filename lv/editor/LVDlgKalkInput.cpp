// The calculation input dialog of the positions grid and the grid command that opens it.
#include "lv/editor/LVDlgKalkInput.h"

#include "afx/AfxGermanNumber.h"
#include "afxui/CComboBox.h"
#include "afxui/CEdit.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVGridIds.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVGridResources.h"

// The three price fields share OnPriceChange, which only sets m_bPriceChanged. Their kill-focus
// handlers reformat and recompute only when that flag is set, so tabbing through an untouched
// price field changes nothing. The units fields reformat on every focus loss.
IMPLEMENT_DYNAMIC(CLVDlgKalkInput, CDialogExt)

BEGIN_MESSAGE_MAP(CLVDlgKalkInput, CDialogExt)
ON_EN_CHANGE(IDC_KALK_LISTPRICE, &CLVDlgKalkInput::OnPriceChange)
ON_EN_CHANGE(IDC_KALK_REBATE, &CLVDlgKalkInput::OnPriceChange)
ON_EN_CHANGE(IDC_KALK_PURCHASE, &CLVDlgKalkInput::OnPriceChange)
ON_EN_KILLFOCUS(IDC_KALK_LISTPRICE, &CLVDlgKalkInput::OnListPriceLeave)
ON_EN_KILLFOCUS(IDC_KALK_REBATE, &CLVDlgKalkInput::OnRebateLeave)
ON_EN_KILLFOCUS(IDC_KALK_PURCHASE, &CLVDlgKalkInput::OnPurchaseLeave)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_KALK_WAGEUNITS, IDC_KALK_WAGEUNITS, &CLVDlgKalkInput::OnUnitsLeave)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_KALK_OTHERUNITS, IDC_KALK_OTHERUNITS, &CLVDlgKalkInput::OnUnitsLeave)
ON_CBN_SELCHANGE(IDC_KALK_REBATEGROUP, &CLVDlgKalkInput::OnGroupChange)
END_MESSAGE_MAP()

std::vector<CString> SplitKalkList(const CString& list)
{
    // The pieces are copied from the CStringArray into a vector in their original order, so
    // "A!_!B" gives A, then B.
    CStringArray parts;
    SplitString(list, u"!_!", parts);
    std::vector<CString> out;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        out.push_back(parts[i]);
    return out;
}

CLVDlgKalkInput::CLVDlgKalkInput(CWnd* pParent) : CDialogExt(IDD_LV_KALKINPUT, pParent)
{
    LvRegisterGridResources();
}

CLVDlgKalkInput::~CLVDlgKalkInput() = default;

// Reads the field as a German-format number with a decimal comma. The parser's result is not
// checked, so a text that fails to parse gives whatever the parser left in value, which starts at
// 0.
double CLVDlgKalkInput::ReadNumber(UINT nID) const
{
    CString text;
    GetDlgItemText(static_cast<int>(nID), text);
    double value = 0;
    AfxParseGermanNumber(text, value);
    return value;
}

// Every field this dialog writes is normalised to two decimals in the same German format that
// ReadNumber reads back.
void CLVDlgKalkInput::WriteNumber(UINT nID, double value)
{
    SetDlgItemText(static_cast<int>(nID), AfxFormatGermanNumber(value, 2));
}

BOOL CLVDlgKalkInput::OnInitDialog()
{
    SetRegistryPath(LvShell().GetRegistryKey(), u"LVDlgKalkInput_WndPos");
    CDialogExt::OnInitDialog();
    WriteNumber(IDC_KALK_LISTPRICE, m_dListPrice);
    // The dialog keeps the rebate as a multiplier, where 1.0 means no rebate, but shows it as a
    // rate. multiToRebate converts it for display, and rebateToMulti converts it back in
    // UpdatePurchasePrice and ReadFields.
    WriteNumber(IDC_KALK_REBATE, CzanKalk::multiToRebate(m_dFactor));
    WriteNumber(IDC_KALK_WAGEUNITS, m_dWageUnits);
    WriteNumber(IDC_KALK_OTHERUNITS, m_dOtherUnits);
    // Groups are added in m_Groups order, so a combo index equals an m_Groups index, which
    // OnGroupChange relies on. The entry named like m_strGroup is selected; if several match, the
    // last one wins, and with no match nothing is selected.
    if (auto* groups = static_cast<CComboBox*>(GetDlgItem(IDC_KALK_REBATEGROUP))) {
        for (size_t i = 0; i < m_Groups.size(); ++i) {
            groups->AddString(m_Groups[i].strName);
            if (m_Groups[i].strName == m_strGroup)
                groups->SetCurSel(static_cast<int>(i));
        }
    }
    // Fills a combo from a "!_!" list and selects the entry equal to chosen. When nothing matched,
    // it falls back to the first entry, so a non-empty box ends up with a selection and ReadFields
    // gets a name.
    auto fill = [this](UINT id, const CString& list, const CString& chosen) {
        auto* box = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
        if (box == nullptr)
            return;
        const std::vector<CString> names = SplitKalkList(list);
        for (size_t i = 0; i < names.size(); ++i) {
            box->AddString(names[i]);
            if (names[i] == chosen)
                box->SetCurSel(static_cast<int>(i));
        }
        if (box->GetCurSel() < 0 && box->GetCount() > 0)
            box->SetCurSel(0);
    };
    fill(IDC_KALK_WAGETYPE, m_strWageTypes, m_strWageType);
    fill(IDC_KALK_OTHERKIND, m_strOtherKinds, m_strOtherKind);
    // The purchase price is computed from the values just written. The flag is then cleared
    // because the SetDlgItemText calls above fire EN_CHANGE and set it, although the user changed
    // nothing.
    UpdatePurchasePrice();
    m_bPriceChanged = FALSE;
    return TRUE;
}

void CLVDlgKalkInput::UpdatePurchasePrice()
{
    // Reads what the fields show rather than the members, so typed values count. For example, list
    // 100 and a rate that rebateToMulti turns into 0.8 write 80 into the purchase field.
    const double list = ReadNumber(IDC_KALK_LISTPRICE);
    const double factor = CzanKalk::rebateToMulti(ReadNumber(IDC_KALK_REBATE));
    WriteNumber(IDC_KALK_PURCHASE, list * factor);
}

void CLVDlgKalkInput::OnPriceChange()
{
    m_bPriceChanged = TRUE;
}

void CLVDlgKalkInput::OnListPriceLeave()
{
    if (!m_bPriceChanged)
        return;
    // Rewrites the field in its two-decimal form before the purchase price follows it.
    WriteNumber(IDC_KALK_LISTPRICE, ReadNumber(IDC_KALK_LISTPRICE));
    UpdatePurchasePrice();
    // Cleared only after the writes above, which fire EN_CHANGE again and would otherwise leave
    // the flag set.
    m_bPriceChanged = FALSE;
}

void CLVDlgKalkInput::OnRebateLeave()
{
    if (!m_bPriceChanged)
        return;
    WriteNumber(IDC_KALK_REBATE, ReadNumber(IDC_KALK_REBATE));
    UpdatePurchasePrice();
    m_bPriceChanged = FALSE;
}

void CLVDlgKalkInput::OnPurchaseLeave()
{
    if (!m_bPriceChanged)
        return;
    // Works backwards from the purchase price: the multiplier is purchase / list, so purchase 80
    // against list 100 gives 0.8, shown as a rate. The list price itself is never changed here.
    const double list = ReadNumber(IDC_KALK_LISTPRICE);
    const double purchase = ReadNumber(IDC_KALK_PURCHASE);
    // Without a list price there is no rate that gives the purchase price: the rate stays.
    if (list != 0)
        WriteNumber(IDC_KALK_REBATE, CzanKalk::multiToRebate(purchase / list));
    WriteNumber(IDC_KALK_PURCHASE, purchase);
    m_bPriceChanged = FALSE;
}

void CLVDlgKalkInput::OnUnitsLeave(UINT nID)
{
    // Reformats without any recompute, since UpdatePurchasePrice reads only the list price and
    // rebate fields.
    WriteNumber(nID, ReadNumber(nID));
}

void CLVDlgKalkInput::OnGroupChange()
{
    auto* groups = static_cast<CComboBox*>(GetDlgItem(IDC_KALK_REBATEGROUP));
    // The selection index is used directly as an m_Groups index. The empty-named group writes the
    // rate text "0,0" literally; any other group shows its factor as a rate. m_bPriceChanged is
    // left as it is.
    const int sel = groups ? groups->GetCurSel() : -1;
    if (sel < 0 || sel >= static_cast<int>(m_Groups.size()))
        return;
    if (m_Groups[static_cast<size_t>(sel)].strName.IsEmpty())
        SetDlgItemText(IDC_KALK_REBATE, u"0,0");
    else
        WriteNumber(IDC_KALK_REBATE, CzanKalk::multiToRebate(m_Groups[static_cast<size_t>(sel)].dFactor));
    UpdatePurchasePrice();
}

BOOL CLVDlgKalkInput::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // F7 accepts through OnOK, so the fields are read just as with the OK button, and the key
        // is swallowed.
        if (pMsg->wParam == VK_F7) {
            OnOK();
            return TRUE;
        }
        if (pMsg->wParam == VK_RETURN) {
            // Enter moves on like Tab (after the field left behind has done its work).
            NextDlgCtrl();
            return TRUE;
        }
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

// Copies the shown values back into the public members for the caller after DoModal, turning the
// rate back into a multiplier. A combo with no selection yields an empty name.
void CLVDlgKalkInput::ReadFields()
{
    m_dListPrice = ReadNumber(IDC_KALK_LISTPRICE);
    m_dFactor = CzanKalk::rebateToMulti(ReadNumber(IDC_KALK_REBATE));
    m_dWageUnits = ReadNumber(IDC_KALK_WAGEUNITS);
    m_dOtherUnits = ReadNumber(IDC_KALK_OTHERUNITS);
    auto chosen = [this](UINT id) {
        CString text;
        auto* box = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
        if (box != nullptr && box->GetCurSel() >= 0)
            box->GetLBText(box->GetCurSel(), text);
        return text;
    };
    m_strGroup = chosen(IDC_KALK_REBATEGROUP);
    m_strWageType = chosen(IDC_KALK_WAGETYPE);
    m_strOtherKind = chosen(IDC_KALK_OTHERKIND);
}

void CLVDlgKalkInput::OnOK()
{
    // Reads the fields before the base class ends the dialog, while the controls still exist.
    ReadFields();
    CDialogExt::OnOK();
}

// ---- the grid's command ----

namespace {

// The names of a calculation recordset's rows joined with "!_!", and the name of the row with the id.
void KalkNames(CDaoRecordset* rs, const char16_t* prefix, long id, CString& list, CString& chosen)
{
    // On a missing or closed recordset, list and chosen are left untouched. Otherwise names are
    // appended to list, so the caller passes them empty.
    if (rs == nullptr || !rs->IsOpen())
        return;
    try {
        const CString nameField = CString(prefix) + u"ShortName";
        const CString idField = CString(prefix) + u"ID";
        // MoveFirst is skipped for an empty recordset (both BOF and EOF), where there is no first
        // row.
        if (!(rs->IsBOF() && rs->IsEOF()))
            rs->MoveFirst();
        // Field names are the prefix plus ShortName or ID, for example "FT_ShortName" and "FT_ID".
        // When several rows carry the id, the last row's name is chosen.
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const CString name = LvVarText(rs->GetFieldValue(nameField));
            if (!list.IsEmpty())
                list += u"!_!";
            list += name;
            if (LvVarLong(rs->GetFieldValue(idField)) == id)
                chosen = name;
        }
    } catch (CException* e) {
        // A DAO error stops the walk but keeps what was collected so far; the exception object is
        // deleted as MFC requires.
        e->Delete();
    }
}

// A number as short as it can be written: trailing zeros and a bare decimal comma left off.
CString ShortNumber(double value)
{
    // Up to six decimals, so 2.5 is written "2,5" rather than "2,50".
    return AfxFormatGermanNumberTrimmed(value, 6);
}

} // namespace

void CLVGridList::OnCalculationInput()
{
    CLVPersistanceManager* pm = PM();
    const long row = m_Grid.GetCurrentRow();
    // Runs only in the positions grid (GRID_LV), with an unlocked list and a current row.
    if (pm == nullptr || m_nGridKind != GRID_LV || pm->IsLvLocked() || row < 0)
        return;
    CItemWork item;
    if (!pm->GetPositionValues(row, item))
        return;
    CLVDlgKalkInput dlg(this);
    // The catalogue names the producer's rebate groups; without it only the empty group is offered.
    dlg.m_Groups.push_back(tRabattGruppe{});
    if (!item.RebateGroup.IsEmpty())
        dlg.m_Groups.push_back(tRabattGruppe{item.RebateGroup, item.EkRebate});
    dlg.m_dListPrice = item.ListEP;
    // A stored rebate of 0 is taken as no rebate, so the dialog starts from multiplier 1.0.
    dlg.m_dFactor = item.EkRebate == 0 ? 1.0 : item.EkRebate;
    dlg.m_dWageUnits = item.Time;
    dlg.m_dOtherUnits = item.OtherAmount;
    dlg.m_strGroup = item.RebateGroup;
    KalkNames(CzanKalk::getFeeRec(), u"FT_", item.FeeType, dlg.m_strWageTypes, dlg.m_strWageType);
    KalkNames(CzanKalk::getOtherRec(), u"OT_", item.OtherType, dlg.m_strOtherKinds, dlg.m_strOtherKind);
    if (dlg.DoModal() != IDOK)
        return;
    // The results are set as tokens in the existing calculation field: MR: gets list price/rate,
    // L: gets wage units/type, and S: gets other units/kind. A token without a chosen name becomes
    // "0/?". Wage units are cut to two decimals, while other units keep up to six through
    // ShortNumber.
    CString field = item.CalcField;
    field = CzanKalk::setTokenInCalcField(
        field, u"MR:",
        FormatNumber(dlg.m_dListPrice, 2) + u"/" + FormatNumber(CzanKalk::multiToRebate(dlg.m_dFactor), 2));
    field = CzanKalk::setTokenInCalcField(field, u"L:",
                                          dlg.m_strWageType.IsEmpty()
                                              ? CString(u"0/?")
                                              : FormatNumber(dlg.m_dWageUnits, 2) + u"/" + dlg.m_strWageType);
    field = CzanKalk::setTokenInCalcField(field, u"S:",
                                          dlg.m_strOtherKind.IsEmpty()
                                              ? CString(u"0/?")
                                              : ShortNumber(dlg.m_dOtherUnits) + u"/" + dlg.m_strOtherKind);
    COleVariant calcType(LvTranslate(u"@K=Kalkulation@K"));
    COleVariant calcField(field);
    COleVariant group(dlg.m_strGroup);
    // Each ListDataSetFieldValue returns a change level, and the highest is kept. When it reaches
    // 2 the whole grid is redrawn; otherwise only this row is.
    long changed = pm->ListDataSetFieldValue(calcType, row, CString(u"POS_CalcType"));
    changed = std::max(changed, pm->ListDataSetFieldValue(calcField, row, CString(u"POS_CalcField")));
    changed = std::max(changed, pm->ListDataSetFieldValue(group, row, CString(u"POS_RebateGroup")));
    pm->SetModified(1);
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->Refresh(this, 0);
    m_bReread = TRUE;
    if (changed >= 2)
        RedrawAll();
    else
        m_Grid.Redraw(row);
}
