// The SAP rebate defaults dialog.
#include "lv/editor/LVSapRebateDefaults.h"

#include "afxui/AfxWin.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoException.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/editor/LVGridList.h"
#include "lv/sap/LVSapRebates.h"
#include "win32/PromptService.h"

namespace {

constexpr UINT IDD_SAP_REBATE_DEFAULTS = 2021;

void RegisterTemplate()
{
    // The template is registered only if none is registered yet under this id.
    if (AfxHasOwnDialogTemplate(IDD_SAP_REBATE_DEFAULTS))
        return;
    CDialogTemplate tpl(LvTranslate(u"Vorgabewerte für Rabatte"), 240, 300);
    tpl.m_dwStyle |= WS_THICKFRAME;
    // The group box frames the grid that OnInitDialog creates inside it. WS_GROUP on the first
    // radio button makes the two radio buttons one group.
    tpl.Control(u"Button", LvTranslate(u"Rabatte"), CLVSapRebateDefaults::IDC_RD_GROUP, BS_GROUPBOX | WS_VISIBLE, 7, 7,
                226, 214)
        .Control(u"Button", LvTranslate(u"Rabatte eintragen"), CLVSapRebateDefaults::IDC_RD_ENTER,
                 BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 12, 228, 110, 12)
        .Control(u"Button", LvTranslate(u"Rabatte entfernen"), CLVSapRebateDefaults::IDC_RD_REMOVE,
                 BS_AUTORADIOBUTTON | WS_VISIBLE, 12, 242, 110, 12)
        .Button(LvTranslate(u"Positionen"), CLVSapRebateDefaults::IDC_RD_POSITIONS, 130, 228, 50, 14)
        .Button(LvTranslate(u"Titel"), CLVSapRebateDefaults::IDC_RD_NODE, 183, 228, 50, 14)
        .Button(LvTranslate(u"Abbrechen"), IDCANCEL, 183, 279, 50, 14);
    AfxRegisterDialogTemplate(IDD_SAP_REBATE_DEFAULTS, tpl);
}

bool OwnLevel(int id)
{
    // Ids 692 to 694 inclusive; the grid shows their level as 0.
    return id >= 692 && id <= 694;
}

} // namespace

IMPLEMENT_DYNAMIC(CLVSapRebateDefaults, CDialogExt)

BEGIN_MESSAGE_MAP(CLVSapRebateDefaults, CDialogExt)
ON_NOTIFY(GN_GETCELL, IDC_RD_GRID, &CLVSapRebateDefaults::OnGridGetCellData)
ON_NOTIFY(GN_SETCELL, IDC_RD_GRID, &CLVSapRebateDefaults::OnGridCellChanged)
ON_BN_CLICKED(IDC_RD_POSITIONS, &CLVSapRebateDefaults::OnApplyToMarkedPositions)
ON_BN_CLICKED(IDC_RD_NODE, &CLVSapRebateDefaults::OnApplyToNode)
END_MESSAGE_MAP()

CLVSapRebateDefaults::CLVSapRebateDefaults(CWnd* pParent, CLVPersistanceManager* pm, const CGpContext& ctx,
                                           CLVGridList* grid)
    : CDialogExt(IDD_SAP_REBATE_DEFAULTS, pParent), m_pPM(pm), m_ctx(ctx), m_pGridList(grid)
{
    RegisterTemplate();
    // The window position is saved under this name.
    SetRegistryPath(CString(), u"LVSapRebateDefaults_WndPos");
}

CLVSapRebateDefaults::~CLVSapRebateDefaults() = default;

BOOL CLVSapRebateDefaults::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The grid's rectangle is given in dialog units and mapped to pixels here.
    CRect rc(12, 19, 228, 216);
    AfxMapDialogRect(this, &rc);
    m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_RD_GRID);
    m_grid.AddColumn(GCK_INTEGER, u"Stufe", 5, GCO_READONLY);
    m_grid.AddColumn(GCK_TEXT, u"Bezeichnung", 22, GCO_READONLY | GCO_ELIDE);
    m_grid.AddColumn(GCK_DECIMAL, u"Wert", 8, GCO_EDITABLE | GCO_NUMERIC);
    m_grid.FinishColumns();
    if (m_pPM != nullptr) {
        // The levels just loaded are written back immediately, so the defaults are stored even if
        // no value is edited.
        LvSapLoadRebateLevels(m_pPM->GetDatabase(), m_levels);
        LvSapSaveRebateDefaults(m_pPM->GetDatabase(), m_levels);
    }
    // The grid holds only a row count; each cell is fetched when it is shown, through GN_GETCELL.
    m_grid.SetRowCount(static_cast<long>(m_levels.GetSize()));
    m_grid.Redraw();
    if (CWnd* enter = GetDlgItem(IDC_RD_ENTER))
        enter->SendMessage(BM_SETCHECK, BST_CHECKED);

    const CString inner = m_ctx.GetTopCtxName(0);
    const char16_t* caption = u"Projekt";
    if (inner == u"I" || inner == u"T")
        caption = u"Titel";
    else if (inner == u"G")
        caption = u"Gewerk";
    else if (inner == u"L")
        caption = u"Los";
    SetDlgItemText(IDC_RD_NODE, LvTranslate(caption));
    // The marked positions are taken once, when the dialog opens. The positions button is enabled
    // only if at least one position is marked.
    if (m_pGridList != nullptr)
        m_positionIds = m_pGridList->GetMarkedPositionIds();
    if (CWnd* w = GetDlgItem(IDC_RD_POSITIONS))
        w->EnableWindow(m_positionIds.GetSize() > 0);
    return TRUE;
}

int CLVSapRebateDefaults::Mode()
{
    CWnd* remove = GetDlgItem(IDC_RD_REMOVE);
    // A checked remove radio button gives mode 1 (remove) and otherwise mode 0 (enter); the mode
    // is kept in m_nMode for ApplyToPositions.
    m_nMode = remove && remove->SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    return m_nMode;
}

void CLVSapRebateDefaults::OnGridGetCellData(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    // If the row is out of range or there is no value slot, bDone stays unset and the grid gets no
    // data from here.
    if (nm->nRow < 0 || nm->nRow >= m_levels.GetSize() || nm->pValue == nullptr)
        return;
    nm->bDone = TRUE;
    const tSapRebate& l = m_levels[nm->nRow];
    switch (nm->nCol) {
    case ColLevel:
        *nm->pValue = COleVariant(static_cast<long>(OwnLevel(l.id) ? 0 : l.id));
        break;
    case ColName:
        *nm->pValue = COleVariant(l.name);
        break;
    case ColValue:
        *nm->pValue = COleVariant(l.value);
        break;
    default:
        break;
    }
}

void CLVSapRebateDefaults::SetValue(long row, double value)
{
    // Out-of-range rows are ignored. Every accepted edit marks the project modified and saves the
    // whole list, then redraws only that one cell.
    if (row < 0 || row >= m_levels.GetSize())
        return;
    m_levels[row].value = value;
    if (m_pPM != nullptr) {
        m_pPM->SetModified(1);
        LvSapSaveRebateDefaults(m_pPM->GetDatabase(), m_levels);
    }
    m_grid.Redraw(row, ColValue);
}

void CLVSapRebateDefaults::OnGridCellChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    // bDone is set even for edits that are ignored, meaning any column other than the value
    // column. Text is parsed with ParseNumber, and other variant types are read through
    // LvVarDouble.
    nm->bDone = TRUE;
    if (nm->pValue == nullptr || nm->nCol != ColValue)
        return;
    const COleVariant& v = *nm->pValue;
    SetValue(nm->nRow, v.vt == VT_BSTR ? ParseNumber(CString(v.bstrVal)) : LvVarDouble(v));
}

void CLVSapRebateDefaults::ApplyToPositions()
{
    // The mode is read before the early return, so m_nMode is current even when nothing is
    // applied. Without a persistence manager or without ids, the dialog stays open.
    Mode();
    if (m_pPM == nullptr || m_positionIds.GetSize() == 0)
        return;
    CWaitCursor wait;
    try {
        // A DAO error is reported, and the dialog still ends with IDOK.
        LvSapApplyRebateDefaults(*m_pPM, m_positionIds, m_nMode);
    } catch (CDaoException* e) {
        // What was written before the error stays written.
        LvReportDao(u"LVSAPRebates", __LINE__, e);
    }
    EndDialog(IDOK);
}

void CLVSapRebateDefaults::OnApplyToMarkedPositions()
{
    // The marked positions are used only when the context ends in a position and a positions grid
    // was passed in; the row marks are cleared after the positions are applied.
    if (m_ctx.GetTopCtxName(0) != u"I" || m_pGridList == nullptr)
        return;
    ApplyToPositions();
    m_pGridList->ClearRowMarks();
}

void CLVSapRebateDefaults::OnApplyToNode()
{
    const CString question = Mode() == 1 ? LvTranslate(u"Rabatte bei allen Positionen entfernen?")
                                         : LvTranslate(u"Rabatte bei allen Positionen eintragen?");
    // The question's default button is No (MB_DEFBUTTON2), so pressing Enter does nothing.
    if (PromptMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    const INT_PTR depth = m_ctx.m_Names.GetSize();
    if (depth == 0 || m_pPM == nullptr)
        return;
    // The node is the innermost level, or its parent when the innermost level is a position.
    // Example: Names {P, L, T, I} with IDs {.., .., 12, 40} gives kind T and node 12; a project
    // uses node 0.
    INT_PTR level = depth - 1;
    if (m_ctx.m_Names[level] == u"I" && level > 0)
        --level;
    const CString kind = m_ctx.m_Names[level];
    const long node = kind == u"P" ? 0 : LvTextToLong(m_ctx.m_IDs[level]);
    // The collected ids are put in m_positionIds, which ApplyToPositions then works through.
    CPMStructure::CollectPositionIDs(m_pPM->GetDatabase(), node, kind, m_positionIds);
    ApplyToPositions();
}
