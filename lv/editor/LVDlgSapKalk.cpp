// The SAP conditions dialog.
#include "lv/editor/LVDlgSapKalk.h"

#include <algorithm>

#include "afxui/AfxWin.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/sap/LVSapQuery.h"
#include "win32/PromptService.h"

namespace {

// The dialog id and its template size in dialog units. kWidth and kHeight also place the grid in
// OnInitDialog and the OK and Cancel buttons in the template.
constexpr UINT IDD_SAP_KALK = 2022;
constexpr int kWidth = 260;
constexpr int kHeight = 487;

void RegisterTemplate()
{
    // The template is built in code once per id; later instances find it already registered.
    if (AfxHasOwnDialogTemplate(IDD_SAP_KALK))
        return;
    CDialogTemplate tpl(LvTranslate(u"Konditionen"), kWidth, kHeight);
    // WS_THICKFRAME makes the dialog resizable, and Layout handles the resizing.
    tpl.m_dwStyle |= WS_THICKFRAME;
    const DWORD ro = ES_READONLY | ES_AUTOHSCROLL | ES_RIGHT;
    // The three price edits are read-only and right-aligned, and Recalculate fills them. The
    // "Rabatte" group box has no child controls in the template; the grid is created inside it in
    // OnInitDialog.
    tpl.Static(LvTranslate(u"Grundpreis:"), static_cast<UINT>(IDC_STATIC), 7, 9, 70, 10)
        .Edit(CLVDlgSapKalk::IDC_SAPKALK_BASE, 80, 7, 70, 12, ro)
        .Static(LvTranslate(u"Rabattsatz (%):"), static_cast<UINT>(IDC_STATIC), 7, 25, 70, 10)
        .Edit(CLVDlgSapKalk::IDC_SAPKALK_REBATE, 80, 23, 70, 12, ro)
        .Static(LvTranslate(u"Preis:"), static_cast<UINT>(IDC_STATIC), 7, 41, 70, 10)
        .Edit(CLVDlgSapKalk::IDC_SAPKALK_PRICE, 80, 39, 70, 12, ro)
        .Button(LvTranslate(u"aus SAP aktualisieren"), CLVDlgSapKalk::IDC_SAPKALK_UPDATE, 160, 7, 93, 14)
        .Control(u"Button", LvTranslate(u"Rabatte"), CLVDlgSapKalk::IDC_SAPKALK_GROUP, BS_GROUPBOX | WS_VISIBLE, 7,
                 58, kWidth - 14, kHeight - 88)
        .Button(u"OK", IDOK, kWidth - 128, kHeight - 21, 58, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(LvTranslate(u"Abbrechen"), IDCANCEL, kWidth - 65, kHeight - 21, 58, 14);
    AfxRegisterDialogTemplate(IDD_SAP_KALK, tpl);
}

// Levels whose "J/N" the user cannot switch: the list price and the two computed rows.
bool FixedLevel(int id)
{
    return id == 10 || id == 200 || id == 201;
}

CString Money(double value)
{
    // Two decimals, used both for the shown prices and for the values written into the level
    // string, so stored level values keep only two decimals.
    return FormatNumber(value, 2);
}

} // namespace

IMPLEMENT_DYNAMIC(CLVDlgSapKalk, CDialogExt)

BEGIN_MESSAGE_MAP(CLVDlgSapKalk, CDialogExt)
ON_BN_CLICKED(IDC_SAPKALK_UPDATE, &CLVDlgSapKalk::OnUpdateFromSap)
ON_NOTIFY(GN_GETCELL, IDC_SAPKALK_GRID, &CLVDlgSapKalk::OnGridGetCell)
ON_NOTIFY(GN_SETCELL, IDC_SAPKALK_GRID, &CLVDlgSapKalk::OnGridSetCell)
END_MESSAGE_MAP()

CLVDlgSapKalk::CLVDlgSapKalk(CWnd* pParent, CLVPersistanceManager* pm) : CDialogExt(IDD_SAP_KALK, pParent), m_pPM(pm)
{
    // The template must exist before the dialog is created from IDD_SAP_KALK. The window position
    // is stored under an empty registry key.
    RegisterTemplate();
    SetRegistryPath(CString(), u"LVDlgSapKalk_WndPos");
}

CLVDlgSapKalk::~CLVDlgSapKalk() = default;

BOOL CLVDlgSapKalk::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The grid rectangle sits inside the group box (12,70 against the box's 7,58) and is mapped
    // from dialog units to pixels; Layout resizes it afterwards.
    CRect rc(12, 70, kWidth - 12, kHeight - 36);
    AfxMapDialogRect(this, &rc);
    m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_SAPKALK_GRID);
    // The cell handlers address columns as ColActive, ColLevel, ColName and ColValue, so this
    // column order has to agree with those constants.
    m_grid.AddColumn(GCK_CHECK, LvTranslate(u"J/N"), 3, GCO_EDITABLE);
    m_grid.AddColumn(GCK_INTEGER, LvTranslate(u"Stufe"), 4, GCO_READONLY);
    m_grid.AddColumn(GCK_TEXT, LvTranslate(u"Bezeichnung"), 17, GCO_READONLY | GCO_ELIDE);
    m_grid.AddColumn(GCK_DECIMAL, LvTranslate(u"Wert"), 8, GCO_EDITABLE | GCO_NUMERIC);
    m_grid.FinishColumns();
    // Rows must exist before Recalculate, which builds the level string from them. Layout comes
    // last because it needs the grid window.
    FillLevelList();
    Recalculate();
    Layout();
    return TRUE;
}

void CLVDlgSapKalk::OnSize(UINT nType, int cx, int cy)
{
    CDialogExt::OnSize(nType, cx, cy);
    Layout();
}

void CLVDlgSapKalk::Layout()
{
    // The group box and the grid follow the dialog's size; the buttons keep to the bottom right.
    if (m_grid.m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // One margin is 7 dialog units wide and a button 14 high, mapped to pixels for this dialog's
    // font.
    CRect unit(0, 0, 7, 14);
    AfxMapDialogRect(this, &unit);
    const int margin = unit.Width();
    const int button = unit.Height();
    CWnd* group = GetDlgItem(IDC_SAPKALK_GROUP);
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (group == nullptr || ok == nullptr || cancel == nullptr)
        return;
    CRect gr;
    group->GetWindowRect(&gr);
    ScreenToClient(&gr);
    CRect okRect, cancelRect;
    ok->GetWindowRect(&okRect);
    cancel->GetWindowRect(&cancelRect);
    // The group box ends one margin above the button row, which itself sits one margin above the
    // client bottom. The grid sits one margin in from the box sides and two margins below its top,
    // leaving room for the caption.
    const int bottom = client.bottom - margin - button - margin;
    group->MoveWindow(gr.left, gr.top, client.Width() - 2 * gr.left, bottom - gr.top);
    m_grid.MoveWindow(gr.left + margin, gr.top + 2 * margin, client.Width() - 2 * (gr.left + margin),
                      bottom - gr.top - 3 * margin);
    cancel->MoveWindow(client.right - margin - cancelRect.Width(), client.bottom - margin - button,
                       cancelRect.Width(), button);
    // OK goes left of Cancel, with one margin between them.
    ok->MoveWindow(client.right - 2 * margin - cancelRect.Width() - okRect.Width(), client.bottom - margin - button,
                   okRect.Width(), button);
}

void CLVDlgSapKalk::FillLevelList()
{
    // One row is built per known level except 800, each inactive with value 0, and m_rowOf maps a
    // level id to its row index. The first row starts active, then the stored level string
    // switches on its own levels with their values.
    m_rows.RemoveAll();
    m_rowOf.clear();
    for (const auto& [id, name] : SapLevelNames()) {
        if (id == 800)
            continue;
        tSapRebate row;
        row.active = 0;
        row.id = id;
        row.name = LvTranslate(name);
        row.value = 0.0;
        m_rowOf[id] = m_rows.Add(row);
    }
    if (m_rows.GetSize() > 0)
        m_rows[0].active = 1;
    TakeLevels(m_data.strLevels);
    ApplyExclusiveLevels();
    m_grid.SetRowCount(static_cast<long>(m_rows.GetSize()));
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) {
        const int id = m_rows[i].id;
        // The J/N check is locked for fixed levels, and the value can be edited only for levels in
        // SapEditableLevels.
        m_grid.SetCellEditable(static_cast<long>(i), ColActive, !FixedLevel(id));
        m_grid.SetCellEditable(static_cast<long>(i), ColValue, SapEditableLevels().count(id) != 0);
    }
    m_grid.Redraw();
}

void CLVDlgSapKalk::TakeLevels(const CString& levels)
{
    // Levels not in the table go to m_unknown with their values, so BuildLevelString writes them
    // back unchanged. Known levels become active with the parsed value. Rows that are already
    // active stay active.
    m_unknown.clear();
    CArray<int> ids;
    CArray<double> values;
    ParseSapLevels(levels, ids, values);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        const auto it = m_rowOf.find(ids[i]);
        if (it == m_rowOf.end()) {
            m_unknown.emplace_back(ids[i], values[i]);
            continue;
        }
        m_rows[it->second].active = 1;
        m_rows[it->second].value = values[i];
    }
}

void CLVDlgSapKalk::ApplyExclusiveLevels()
{
    // When levels 203 and 204 are both active, 203's value is set to 0 and both stay active. If
    // either level is missing from the table, nothing happens.
    const auto a = m_rowOf.find(203), b = m_rowOf.find(204);
    if (a == m_rowOf.end() || b == m_rowOf.end())
        return;
    if (m_rows[a->second].active && m_rows[b->second].active) {
        m_rows[a->second].value = 0.0;
        if (m_grid.m_hWnd != nullptr)
            m_grid.Redraw(static_cast<long>(a->second), ColValue);
    }
}

void CLVDlgSapKalk::BuildLevelString()
{
    // Active rows and the levels the table does not know, in number order.
    std::vector<std::pair<int, double>> levels = m_unknown;
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
        if (m_rows[i].active)
            levels.emplace_back(m_rows[i].id, m_rows[i].value);
    // Sorts by id only. stable_sort keeps unknown levels ahead of a table row with the same id,
    // since they were added first.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    CString text;
    for (const auto& [id, value] : levels)
        text.AppendFormat(u"%u%s%s%s", static_cast<unsigned>(id), u";", Money(value), u";");
    text.TrimRight(u';');
    m_data.strLevels = text;
}

void CLVDlgSapKalk::Recalculate()
{
    BuildLevelString();
    CArray<double> results;
    // results hold, in order: base price, factor, price, a factor shown as a rate on level 200's
    // row, and a value shown as is on level 201's row. If ApplySapRebates fails, the price edits
    // below show the previous m_data values.
    if (ApplySapRebates(m_data.strLevels, m_data.dQuantity, m_data.strRebateGroup, results, m_data.strCalcField)) {
        m_data.dBasePrice = results[0];
        m_data.dFactor = results[1];
        m_data.dPrice = results[2];
        const auto total = m_rowOf.find(200), normal = m_rowOf.find(201);
        if (total != m_rowOf.end())
            m_rows[total->second].value = CzanKalk::multiToRebate(results[3]);
        if (normal != m_rowOf.end())
            m_rows[normal->second].value = results[4];
        if (m_grid.m_hWnd != nullptr) {
            if (total != m_rowOf.end())
                m_grid.Redraw(static_cast<long>(total->second), ColValue);
            if (normal != m_rowOf.end())
                m_grid.Redraw(static_cast<long>(normal->second), ColValue);
        }
    }
    SetDlgItemText(IDC_SAPKALK_BASE, Money(m_data.dBasePrice));
    SetDlgItemText(IDC_SAPKALK_REBATE, Money(CzanKalk::multiToRebate(m_data.dFactor)));
    SetDlgItemText(IDC_SAPKALK_PRICE, Money(m_data.dPrice));
}

void CLVDlgSapKalk::OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    if (nm->nRow < 0 || nm->nRow >= m_rows.GetSize() || nm->pValue == nullptr)
        return;
    nm->bDone = TRUE;
    const tSapRebate& r = m_rows[nm->nRow];
    switch (nm->nCol) {
    case ColActive:
        *nm->pValue = COleVariant(static_cast<short>(r.active ? -1 : 0), VT_BOOL);
        break;
    case ColLevel:
        *nm->pValue = COleVariant(static_cast<long>(r.id >= 692 && r.id <= 694 ? 0 : r.id));
        break;
    case ColName:
        *nm->pValue = COleVariant(r.name);
        break;
    case ColValue:
        *nm->pValue = COleVariant(r.value);
        break;
    default:
        break;
    }
}

void CLVDlgSapKalk::SetCell(long row, int col, const COleVariant& value)
{
    if (row < 0 || row >= m_rows.GetSize())
        return;
    tSapRebate& r = m_rows[row];
    if (col == ColActive) {
        // Fixed levels are checked again here even though FillLevelList made their cells
        // read-only.
        if (FixedLevel(r.id))
            return;
        r.active = LvVarBool(value) ? 1 : 0;
    } else if (col == ColValue) {
        if (!SapEditableLevels().count(r.id))
            return;
        double number = 0.0;
        // Typed text arrives as a string and is read with ParseNumber; other variants go through
        // LvVarDouble. Entering a value also switches the level on and redraws its check.
        if (value.vt == VT_BSTR)
            number = ParseNumber(CString(value.bstrVal));
        else
            number = LvVarDouble(value);
        r.value = number;
        r.active = 1;
        if (m_grid.m_hWnd != nullptr)
            m_grid.Redraw(row, ColActive);
    } else {
        return;
    }
    // Every accepted edit reapplies the 203/204 rule and recalculates, so the price edits follow
    // each change.
    ApplyExclusiveLevels();
    Recalculate();
}

void CLVDlgSapKalk::OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    // bDone is set before the null check, unlike in OnGridGetCell.
    nm->bDone = TRUE;
    if (nm->pValue == nullptr)
        return;
    SetCell(nm->nRow, nm->nCol, *nm->pValue);
}

void CLVDlgSapKalk::OnOK()
{
    // Commits a cell still being edited, so its value reaches SetCell before the final level
    // string and prices are stored in m_data for the caller.
    m_grid.EndCellInput();
    BuildLevelString();
    Recalculate();
    CDialogExt::OnOK();
}

BOOL CLVDlgSapKalk::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_F7) {
            OnOK();
            return TRUE;
        }
        if (pMsg->wParam == VK_RETURN) {
            // Enter moves on like Tab; an open cell takes its value first.
            m_grid.EndCellInput();
            NextDlgCtrl();
            return TRUE;
        }
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

void CLVDlgSapKalk::OnUpdateFromSap()
{
    CWaitCursor wait;
    // The price-date callback runs first when it is set. Prices are recalculated only when the
    // query succeeded.
    if (m_commitPriceDate)
        m_commitPriceDate();
    if (UpdateFromSap())
        Recalculate();
}

int CLVDlgSapKalk::UpdateFromSap()
{
    // Returns 0 on each failure and 1 on success. It logs in when not connected and checks the
    // customer number and price date before sending the current level string, which QueryPrice
    // replaces with SAP's levels.
    if (m_pPM == nullptr)
        return 0;
    if (!m_pPM->IsSapConnected() && !m_pPM->SapLogin())
        return 0;
    CLVSapQuery* sap = LvSapQueryOf(m_pPM);
    if (sap == nullptr)
        return 0;
    CString customer, date;
    if (!LvSapCustomerAndDate(*m_pPM, customer, date,
                              LvTranslate(u"Kundennummer oder Preisdatum sind ungültig!\n\nKorrigieren Sie diese bitte "
                                          u"zuerst,\num aktuelle Daten aus dem SAP-System zu erhalten.")))
        return 0;
    sap->SetCustomer(customer, date);
    BuildLevelString();
    CString levels = m_data.strLevels;
    if (!sap->QueryPrice(m_data.nPositionId, levels)) {
        PromptMessageBox(LvTranslate(u"Es gibt keine Daten für diese Position auf dem SAP-System."),
                         MB_OK | MB_ICONERROR);
        return 0;
    }
    // Every row is switched off except the first, then the returned levels are applied. The table
    // then shows only SAP's levels plus the first row, and m_unknown is replaced by TakeLevels
    // too.
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
        m_rows[i].active = 0;
    if (m_rows.GetSize() > 0)
        m_rows[0].active = 1;
    TakeLevels(levels);
    ApplyExclusiveLevels();
    m_grid.Redraw();
    return 1;
}
