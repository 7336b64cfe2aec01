// The step debugger of the VDI 3805 function language.
#include "material/vdiui/FortranDebDlg.h"

#include "afxui/AfxWin.h"
#include "afxui/CComboBox.h"
#include "afxui/CDC.h"
#include "afxui/DialogTemplate.h"
#include "material/store/MatLibrary.h"
#include "material/vdi/VdiError.h"
#include "material/vdiui/VdiUiIds.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNAMIC(CForDebSrcView, CStatic)
IMPLEMENT_DYNAMIC(CFortranDebDlg, CDialogExt)

namespace {

// Watch row i pairs the name field kWatchNames[i] with the value field kWatchValues[i]; four rows.
constexpr UINT kWatchNames[4] = {IDC_VDI_WATCH_NAME1, IDC_VDI_WATCH_NAME2, IDC_VDI_WATCH_NAME3, IDC_VDI_WATCH_NAME4};
constexpr UINT kWatchValues[4] = {IDC_VDI_WATCH_VALUE1, IDC_VDI_WATCH_VALUE2, IDC_VDI_WATCH_VALUE3,
                                  IDC_VDI_WATCH_VALUE4};

void RegisterTemplate()
{
    // The template is built and registered once per process. Its positions are dialog units, and
    // the watch rows lie 16 units apart.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"Dialog", 380, 262);
    tpl.Combo(IDC_VDI_FUNCTIONS, 5, 5, 200, 12)
        .Button(MatTr(u"step"), IDC_VDI_STEP, 210, 4, 50, 14)
        .Static(CString(), IDC_VDI_SOURCE, 5, 22, 370, 150, SS_LEFT | WS_BORDER);
    for (int i = 0; i < 4; ++i) {
        tpl.Edit(kWatchNames[i], 5, 178 + 16 * i, 100, 12)
            .Static(CString(), kWatchValues[i], 110, 180 + 16 * i, 265, 10, SS_LEFT);
    }
    tpl.Button(MatTr(u"OK"), IDOK, 270, 243, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(MatTr(u"Abbrechen"), IDCANCEL, 325, 243, 50, 14);
    AfxRegisterDialogTemplate(IDD_VDI_FORTRAN_DEBUG, tpl);
}

// Source lines are green on black; the line that runs next is yellow on blue.
const COLORREF kNormalBack = RGB(0, 0, 0);
const COLORREF kNormalText = RGB(0, 255, 0);
const COLORREF kCurrentBack = RGB(0, 0, 255);
const COLORREF kCurrentText = RGB(255, 255, 0);

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Source view

BEGIN_MESSAGE_MAP(CForDebSrcView, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CForDebSrcView::CForDebSrcView()
{
    // The fixed-pitch system font of the desktop stands for the Windows "Fixedsys".
    m_font.CreatePointFont(110, u"Monospace");
}

CForDebSrcView::~CForDebSrcView() = default;

int CForDebSrcView::LineHeight(CDC& dc)
{
    CFont* old = dc.SelectObject(&m_font);
    const int h = dc.GetTextExtent(u"0").cy;
    dc.SelectObject(old);
    // A font that measures 0 high falls back to 12, so VisibleLines never divides by zero.
    return h > 0 ? h : 12;
}

int CForDebSrcView::VisibleLines()
{
    // Before the window exists, one line counts as visible. A view 150 high with lines of 15 shows
    // 10.
    if (!GetSafeHwnd())
        return 1;
    CDC dc; // measures with the view's font
    CRect rc;
    GetClientRect(&rc);
    const int n = rc.Height() / LineHeight(dc);
    return n > 0 ? n : 1;
}

// Returns the first line with that number, or -1, which makes VdiDebugScroll leave the view where
// it is.
int CForDebSrcView::IndexOf(int number) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].nNumber == number)
            return static_cast<int>(i);
    return -1;
}

void CForDebSrcView::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CFont* old = dc.SelectObject(&m_font);
    const int h = LineHeight(dc);
    int y = rc.top;
    for (std::size_t i = static_cast<std::size_t>(m_nFirstVisible > 0 ? m_nFirstVisible : 0);
         i < m_lines.size() && y < rc.bottom; ++i, y += h) {
        const bool current = m_lines[i].nNumber == m_nCurrent && m_nCurrent > 0;
        const COLORREF back = current ? kCurrentBack : kNormalBack;
        dc.FillSolidRect(rc.left, y, rc.Width(), h, back);
        dc.SetBkColor(back);
        dc.SetTextColor(current ? kCurrentText : kNormalText);
        dc.TextOut(rc.left + 2, y, m_lines[i].strText);
    }
    // The area below the last line is cleared to the background.
    if (y < rc.bottom)
        dc.FillSolidRect(rc.left, y, rc.Width(), rc.bottom - y, kNormalBack);
    dc.SelectObject(old);
}

// ---------------------------------------------------------------------------------------------------------------
// Dialog

BEGIN_MESSAGE_MAP(CFortranDebDlg, CDialogExt)
ON_CBN_SELCHANGE(IDC_VDI_FUNCTIONS, &CFortranDebDlg::OnFunctionChange)
ON_BN_CLICKED(IDC_VDI_STEP, &CFortranDebDlg::OnStepClicked)
ON_EN_KILLFOCUS(IDC_VDI_WATCH_NAME1, &CFortranDebDlg::OnWatchKillFocus1)
ON_EN_KILLFOCUS(IDC_VDI_WATCH_NAME2, &CFortranDebDlg::OnWatchKillFocus2)
ON_EN_KILLFOCUS(IDC_VDI_WATCH_NAME3, &CFortranDebDlg::OnWatchKillFocus3)
ON_EN_KILLFOCUS(IDC_VDI_WATCH_NAME4, &CFortranDebDlg::OnWatchKillFocus4)
END_MESSAGE_MAP()

CFortranDebDlg::CFortranDebDlg(CVdiStepper& stepper, CWnd* parent)
    : CDialogExt(IDD_VDI_FORTRAN_DEBUG, parent), m_stepper(stepper)
{
    // The template must be registered before DoModal loads the dialog by its id.
    RegisterTemplate();
}

CFortranDebDlg::~CFortranDebDlg() = default;

BOOL CFortranDebDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The source field is subclassed so that the view's own OnPaint draws it.
    m_view.SubclassDlgItem(IDC_VDI_SOURCE, this);
    CvdiFunction* current = m_stepper.CurrentFunction();
    SetWindowText(m_stepper.Title(current));
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VDI_FUNCTIONS));
    // Each combo entry keeps its function pointer as item data. The started function is added when
    // the list lacks a function of its name, or when there is no list at all.
    if (CvdiFunctionList* list = m_stepper.List()) {
        for (const auto& f : list->Functions()) {
            const int i = combo->AddString(f->m_strName);
            combo->SetItemData(i, reinterpret_cast<DWORD_PTR>(f.get()));
        }
    }
    if (current && combo->FindStringExact(-1, current->m_strName) < 0) {
        const int i = combo->AddString(current->m_strName);
        combo->SetItemData(i, reinterpret_cast<DWORD_PTR>(current));
    }
    SelectInCombo(current);
    LoadSource(current);
    ShowCurrentLine();
    return TRUE;
}

void CFortranDebDlg::SelectInCombo(CvdiFunction* pFunc)
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VDI_FUNCTIONS));
    for (int i = 0; i < combo->GetCount(); ++i)
        if (reinterpret_cast<CvdiFunction*>(combo->GetItemData(i)) == pFunc) {
            combo->SetCurSel(i);
            return;
        }
}

void CFortranDebDlg::LoadSource(CvdiFunction* pFunc)
{
    m_pShown = pFunc;
    m_view.SetLines(CVdiStepper::SourceOf(pFunc));
    m_view.SetFirstVisible(0);
}

void CFortranDebDlg::ShowCurrentLine()
{
    // The next line is highlighted and scrolled to only when the shown function is the innermost
    // one of an active run.
    const bool running = m_pShown != nullptr && m_pShown == m_stepper.CurrentFunction() && m_stepper.Active();
    const int line = running ? m_stepper.NextLine() : 0;
    m_view.SetCurrentLine(line);
    if (running)
        m_view.SetFirstVisible(VdiDebugScroll(m_view.FirstVisible(), m_view.VisibleLines(), m_view.IndexOf(line)));
    m_view.Invalidate();
}

void CFortranDebDlg::OnFunctionChange()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VDI_FUNCTIONS));
    const int sel = combo->GetCurSel();
    if (sel < 0)
        return;
    auto* f = reinterpret_cast<CvdiFunction*>(combo->GetItemData(sel));
    LoadSource(f);
    // While a run is active, choosing a function only changes the view. Without one, the chosen
    // function gets a new run with the last variant.
    if (!m_stepper.Active())
        m_stepper.Restart(f);
    ShowCurrentLine();
}

void CFortranDebDlg::OnStepClicked()
{
    Step();
}

void CFortranDebDlg::Step()
{
    if (!m_stepper.Active())
        return;
    CVdiInterpreter& in = m_stepper.Interpreter();
    // The last assignment before the step is kept, so the first watch row is set only when this
    // step assigned another variable or element.
    const CVdiVar* lastVar = in.LastAssigned();
    const int lastIndex = in.LastAssignedIndex();
    m_stepper.StepStatement();
    // A run that ended closes with IDOK. A run stopped by an error closes with IDCANCEL after its
    // first error message.
    if (m_stepper.Ended()) {
        EndDialog(IDOK);
        return;
    }
    if (!m_stepper.Active()) {
        // An error stopped the run: it is shown, and the run counts as failed.
        PromptMessageBox(CVdiErrors::Instance().FirstMessage(), MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    if (in.LastAssigned() && (in.LastAssigned() != lastVar || in.LastAssignedIndex() != lastIndex))
        SetDlgItemText(IDC_VDI_WATCH_NAME1, m_stepper.LastAssignedName());
    CvdiFunction* current = m_stepper.CurrentFunction();
    // A call may have entered or left another function, so the source shown is switched to the
    // innermost function.
    if (current != m_pShown) {
        // A call entered or left another function: its source is shown.
        SelectInCombo(current);
        LoadSource(current);
    }
    ShowCurrentLine();
    // Every watch row is refreshed against the variables of the function now shown.
    for (int row = 0; row < 4; ++row)
        RefreshWatch(row);
}

void CFortranDebDlg::RefreshWatch(int row)
{
    if (row < 0 || row > 3)
        return;
    CString text, shown, value;
    GetDlgItemText(kWatchNames[row], text);
    // The name field is rewritten only when the watch succeeded and the normalized name differs.
    // The value field is always written, and left empty on failure.
    if (CVdiStepper::Watch(m_pShown, text, shown, value) && shown != text)
        SetDlgItemText(kWatchNames[row], shown);
    SetDlgItemText(kWatchValues[row], value);
}

void CFortranDebDlg::OnWatchKillFocus1()
{
    RefreshWatch(0);
}
void CFortranDebDlg::OnWatchKillFocus2()
{
    RefreshWatch(1);
}
void CFortranDebDlg::OnWatchKillFocus3()
{
    RefreshWatch(2);
}
void CFortranDebDlg::OnWatchKillFocus4()
{
    RefreshWatch(3);
}

BOOL CFortranDebDlg::PreTranslateMessage(MSG* pMsg)
{
    // F10 steps from any control and is consumed, so it never reaches a field.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && pMsg->wParam == VK_F10) {
        // Anywhere in the dialog, and never typed into a field.
        Step();
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* focus = CWnd::GetFocus();
        CWnd* ok = GetDlgItem(IDOK);
        // Return on any control other than OK moves the focus on, and the watch row it leaves is
        // refreshed.
        if (focus == nullptr || ok == nullptr || focus->GetSafeHwnd() != ok->GetSafeHwnd()) {
            // Return moves on; only the OK button closes the dialog with it.
            CWnd* before = focus;
            NextDlgCtrl();
            if (before && before->GetSafeHwnd())
                for (int row = 0; row < 4; ++row)
                    if (GetDlgItem(kWatchNames[row]) && before->GetSafeHwnd() == GetDlgItem(kWatchNames[row])->GetSafeHwnd())
                        RefreshWatch(row);
            return TRUE;
        }
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

// Runs the dialog modally and gives back IDOK when the run ended there. VdiRunAsNumbered judges
// the run by the error flag, not by this value.
int RunFortranDebugger(CVdiStepper& stepper)
{
    CFortranDebDlg dlg(stepper);
    return static_cast<int>(dlg.DoModal());
}
