// CLVEditView: header fields of a structure node and the tabs with its texts, positions and surcharges.
#include "lv/editor/LVEditView.h"

#include <algorithm>

#include "afxui/CCreateContext.h"
#include "afxui/CDocument.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"
#include "framework/GpContext.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVKalkZuschlag.h"
#include "lv/editor/RulerBar.h"
#include "uiext/zanStdOut.h"
#include "uiext/zanTabWnd.h"

namespace {

// Child id of the tab window that OnCreate creates inside the form.
constexpr UINT IDC_TABS = 1149;

// An empty view that holds a tab's place while its view is not there.
class CLVEmptyTabView : public CView
{
public:
    // The placeholder draws nothing; it only fills the grid's tab.
    void OnDraw(CDC*) override {}
};

// Creates a view of pClass as a child pane of pParent, bound to pDoc. It goes through the GUI
// manager when one exists; otherwise it creates the object from its runtime class and then its
// window with a create context. It returns null for a null class, a class that is not a view, or a
// failed Create.
CView* MakeView(CDocument* pDoc, CRuntimeClass* pClass, CWnd* pParent)
{
    if (pClass == nullptr)
        return nullptr;
    if (CGuiManager* pGui = CGuiManager::GetInstance())
        return pGui->CreateView(pDoc, pClass, 0, pParent, AFX_IDW_PANE_FIRST);
    // A runtime class whose object is not a CView yields null here.
    auto* pView = dynamic_cast<CView*>(pClass->CreateObject());
    if (pView == nullptr)
        return nullptr;
    // The context names the document, so the view is attached to it while its window is created.
    CCreateContext ctx;
    ctx.m_pCurrentDoc = pDoc;
    ctx.m_pNewViewClass = pClass;
    if (!pView->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), pParent, AFX_IDW_PANE_FIRST, &ctx))
        return nullptr;
    return pView;
}

}  // namespace

IMPLEMENT_DYNCREATE(CLVEditView, CzanFormView)

BEGIN_MESSAGE_MAP(CLVEditView, CzanFormView)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CLVEditView::RegisterTemplate()
{
    // Both the LV's and the bidder part's view call this from their constructors; the static flag
    // registers the template only on the first call.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Sizes are dialog units. The labels sit at x 6 and the edits at x 54, with rows at y 4, 18
    // and 32. OnSize reads the separator at y 50 to place the tab window.
    CDialogTemplate tpl(u"", 400, 260);
    tpl.m_dwStyle = WS_CHILD;
    tpl.Static(u"Los", IDC_LOS_LABEL, 6, 6, 44, 10)
        .Edit(IDC_LOS_NAME, 54, 4, 230, 12)
        .Static(u"Gewerk", IDC_GEWERK_LABEL, 6, 20, 44, 10)
        .Edit(IDC_GEWERK_NAME, 54, 18, 230, 12)
        .Static(u"Titel", IDC_TITEL_LABEL, 6, 34, 44, 10)
        .Edit(IDC_TITEL_NAME, 54, 32, 230, 12)
        .Static(u"Nummer", IDC_NUMBER_LABEL, 288, 34, 64, 10) // holds "Gewerknummer"
        .Edit(IDC_ST_NUMBER, 354, 32, 42, 12, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP)
        .Static(u"", IDC_SEPARATOR, 4, 50, 392, 1);
    AfxRegisterDialogTemplate(IDD_LVEDITVIEW, tpl);
}

// The template is registered in the body, before the form's window is created from IDD_LVEDITVIEW.
CLVEditView::CLVEditView() : CzanFormView(IDD_LVEDITVIEW) { RegisterTemplate(); }

// The tab bar is a plain window object of ours (views delete themselves, it does not).
CLVEditView::~CLVEditView()
{
    // Only the tab window is deleted here; the views it holds as panes are not.
    delete m_pTabs;
}

CLVEditor* CLVEditView::MakeEditor()
{
    // Null when the view could not be created or is not a CLVEditor.
    return dynamic_cast<CLVEditor*>(MakeView(GetDocument(), RUNTIME_CLASS(CLVEditor), this));
}

int CLVEditView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CzanFormView::OnCreate(lpcs) == -1)
        return -1;
    // The tab window starts at y 55 and OnSize moves it. Registering this view as its target sends
    // its events to HandleEvent. A failed Create makes OnCreate return -1, which fails the view's
    // creation.
    m_pTabs = new CzanTabWnd;
    if (!m_pTabs->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 55, 0, 380), this, IDC_TABS, DWORD(0)))
        return -1;
    m_pTabs->RegisterTarget(this, 3);
    m_pPreText = MakeEditor();
    m_pPostText = MakeEditor();
    // The positions grid, where the program has one; else an empty page keeps the tab's place.
    m_pGrid = MakeView(GetDocument(), CRuntimeClass::FromName("CLVGridList"), this);
    if (m_pGrid == nullptr) {
        auto* empty = new CLVEmptyTabView;
        // The placeholder is created with no create context, so no document is attached to it.
        if (empty->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST, nullptr))
            m_pGrid = empty;
    }
    // Creation fails without the two editors or a grid page. The surcharges view may be null, and
    // ShowTab ignores a null view.
    if (m_pPreText == nullptr || m_pPostText == nullptr || m_pGrid == nullptr)
        return -1;
    // The surcharges of a calculated project; their tab comes and goes with the title.
    m_pKalkZuschlag = MakeView(GetDocument(), RUNTIME_CLASS(CLVKalkZuschlag), this);
    // The surcharges view is not added here; OnUpdate's ShowTab adds it for a title.
    m_pTabs->AddPane(m_pPreText, u"Vortext");
    m_pTabs->AddPane(m_pPostText, u"Nachtext");
    m_pTabs->AddPane(m_pGrid, u"Positionen", 0, 1);
    return 0;
}

void CLVEditView::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    if (m_pTabs == nullptr || m_pTabs->m_hWnd == nullptr)
        return;
    // 55 matches the creation rectangle. When the separator exists, its top in client coordinates
    // is used instead.
    int top = 55;
    if (CWnd* sep = GetDlgItem(IDC_SEPARATOR)) {
        CRect rs;
        sep->GetWindowRect(&rs);
        ScreenToClient(&rs);
        top = rs.top;
    }
    // The height never drops below 325. Example: cx 800, cy 300 and top 55 give width 794 and
    // height max(242, 325) = 325, so the tab window reaches past the view's bottom.
    m_pTabs->MoveWindow(3, top, std::max(0, cx - 6), std::max(cy - top - 3, 325));
}

// Zero when the grid is not a pane view (the empty page), when a window is missing, or when the
// grid is hidden.
int CLVEditView::GetLeastHeight()
{
    auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid);
    if (pane == nullptr || m_hWnd == nullptr || m_pTabs == nullptr || m_pTabs->m_hWnd == nullptr ||
        !m_pGrid->IsWindowVisible())
        return 0;
    const int grid = pane->GetLeastHeight();
    CRect rg, rt;
    m_pGrid->GetWindowRect(&rg);
    m_pTabs->GetWindowRect(&rt);
    ScreenToClient(&rg);
    ScreenToClient(&rt);
    // Example: grid top 80, a least grid height of 200 and a tab edge of 4 below the grid give 80
    // + 200 + 4 + 3 = 287.
    if (grid <= 0 || rg.Height() <= 0)
        return 0;
    // Above the grid the names and the tab bar, below it the tab window's edge and the margin OnSize leaves.
    return rg.top + grid + std::max(0, static_cast<int>(rt.bottom - rg.bottom)) + 3;
}

// Once the target reports itself prepared, the whole setup is skipped, so the header fields are
// created and added only once.
void CLVEditView::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    auto* pDoc = dynamic_cast<CGpDocument*>(GetDocument());
    auto* pm = pDoc ? dynamic_cast<CLVPersistanceManager*>(pDoc->GetPM()) : nullptr;
    // The depth is clamped to 0..2 and is the context level of the lot name; trade, title and
    // number follow one or two levels deeper. Example: depth 1 gives lot 1, trade 2, title and
    // number 3.
    m_nLevels = pm ? std::clamp(pm->GetStructureDepth(), 0, 2) : 0;

    m_pLosName = new CGpEdit(u"los_name", IDC_LOS_NAME, m_nLevels);
    m_pGewerkName = new CGpEdit(u"gewerk_name", IDC_GEWERK_NAME, m_nLevels + 1);
    m_pTitelName = new CGpEdit(u"titel_name", IDC_TITEL_NAME, m_nLevels + 2);
    m_pNumber = new CGpEdit(u"ST_Number", IDC_ST_NUMBER, m_nLevels + 2);
    m_Target.AddGuiObject(m_pLosName);
    m_Target.AddGuiObject(m_pGewerkName);
    m_Target.AddGuiObject(m_pTitelName);
    m_Target.AddGuiObject(m_pNumber);

    // The LV's instance follows the project "P", the bidder part's "O".
    if (m_Target.m_ContextNames.GetSize() == 0) {
        CStringArray names;
        names.Add(m_nSlot == LVPANE_TENDERER_EDIT ? u"O" : u"P");
        m_Target.SetContextNames(names, 1);
    }
    CStringArray names;
    names.Copy(m_Target.m_ContextNames);
    // The GUI manager's font, when it was handed over before the editors were bound; it hands it over again
    // once it exists and whenever it changes.
    for (CLVEditor* ed : {m_pPreText, m_pPostText}) {
        // The editors take the view's context names and prefix match, bound to the fields
        // ST_PreText and ST_PostText.
        ed->Bind(ed == m_pPreText ? u"ST_PreText" : u"ST_PostText", names, m_Target.m_nPrefixMatch);
        ed->SetTextFont(m_pTextFont);
        if (m_Target.HasContextAlias())
            ed->GetTarget().m_ContextAliasNames.Copy(m_Target.m_ContextAliasNames);
    }
    // The grid gets the view's first context name followed by "T", and only when it has no names
    // yet. The empty page is not a CGpFormView and is skipped.
    if (auto* grid = dynamic_cast<CGpFormView*>(m_pGrid);
        grid != nullptr && names.GetSize() > 0 && grid->GetTarget().m_ContextNames.GetSize() == 0) {
        CStringArray gridNames;
        gridNames.Add(names[0]);
        gridNames.Add(u"T");
        grid->GetTarget().SetContextNames(gridNames, 0);
    }
    // The mode follows the context: 1 when the first name is "P", else 2. This overrides what
    // SetPaneSlot set.
    m_nGridMode = names.GetSize() > 0 && names[0] == u"P" ? 1 : 2;
    CzanFormView::OnInitialUpdate();
    ApplyNumberStyle();
}

void CLVEditView::ApplyNumberStyle()
{
    CWnd* number = GetDlgItem(IDC_ST_NUMBER);
    if (number == nullptr)
        return;
    // The brand edition takes any character in the number; the others digits only.
    if (LvShell().GetEdition().VersionKey == u"TormakViaLV")
        number->ModifyStyle(ES_NUMBER, 0);
    else
        number->ModifyStyle(0, ES_NUMBER);
}

void CLVEditView::SetLabel(UINT nID, const CString& text, BOOL bEnable)
{
    if (CWnd* label = GetDlgItem(nID)) {
        // An empty text keeps the label's current caption, so only its enabled state changes.
        if (!text.IsEmpty())
            label->SetWindowText(text);
        label->EnableWindow(bEnable);
    }
}

// Adds the pane only when it is absent and removes it only when present, so repeated calls are
// harmless. The text and position are used only when adding.
void CLVEditView::ShowTab(CView* pView, const CString& text, int position, BOOL bShow)
{
    if (pView == nullptr || m_pTabs == nullptr)
        return;
    const int index = m_pTabs->GetPane(pView);
    if (!bShow) {
        if (index >= 0)
            m_pTabs->RemovePane(pView);
        return;
    }
    if (index < 0)
        m_pTabs->AddPane(pView, text, 0, position);
}

void CLVEditView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // The format bar and the ruler bar join the main frame's bars with the first hint, once the frame is built.
    if (CFormatBar::GetExisting() == nullptr)
        if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); frame != nullptr && frame->m_hWnd != nullptr) {
            CFormatBar::GetBar(frame);
            CRulerBar::GetBar(frame);
        }
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    // Hints that are not contexts, field-enter changes and contexts with GetDepth(1) below 2
    // return without the base update.
    if (ctx == nullptr || ctx->m_nChangeType == CGpContext::ctFieldEnter || ctx->GetDepth(1) < 2)
        return;
    const CString top = ctx->GetTopCtxName(1);
    // A position's context is the grid's, an address's the project or bidder view's: the header and its texts
    // stay as they are (an address row has no structure columns to read).
    if (top == u"I" || top == u"adr")
        return;
    // Only a level change with a real ID ("-1" excluded) rearranges the header. Other changes go
    // straight to the base update.
    if (ctx->m_nChangeType == CGpContext::ctLevels && ctx->GetTopCtxID(1) != u"-1") {
        // The manager keeps the calculation state as stored and as changed through the form type.
        BOOL calculated = FALSE;
        if (auto* pDoc = dynamic_cast<CGpDocument*>(GetDocument()))
            if (auto* pm = dynamic_cast<CLVPersistanceManager*>(pDoc->GetPM()))
                calculated = pm->IsProjectCalculated() ? TRUE : FALSE;
        // For a lot, only its name and the number can be edited, and the positions and surcharges
        // tabs are removed.
        if (top == u"L") {
            m_pLosName->SetActive(1);
            m_pGewerkName->SetActive(0);
            m_pTitelName->SetActive(0);
            m_pNumber->SetActive(1);
            SetLabel(IDC_LOS_LABEL, CString(), TRUE);
            SetLabel(IDC_GEWERK_LABEL, CString(), FALSE);
            SetLabel(IDC_TITEL_LABEL, CString(), FALSE);
            SetLabel(IDC_NUMBER_LABEL, u"Losnummer", TRUE);
            ShowTab(m_pKalkZuschlag, u"Kalkulation", 2, FALSE);
            ShowTab(m_pGrid, u"Positionen", 1, FALSE);
        }
        else if (top == u"G") {
            // For a trade, the lot name is active only when the structure has two levels above
            // titles.
            m_pLosName->SetActive(m_nLevels >= 2);
            m_pGewerkName->SetActive(1);
            m_pTitelName->SetActive(0);
            m_pNumber->SetActive(1);
            SetLabel(IDC_LOS_LABEL, CString(), m_nLevels >= 2);
            SetLabel(IDC_GEWERK_LABEL, CString(), TRUE);
            SetLabel(IDC_TITEL_LABEL, CString(), FALSE);
            SetLabel(IDC_NUMBER_LABEL, u"Gewerknummer", TRUE);
            ShowTab(m_pKalkZuschlag, u"Kalkulation", 2, FALSE);
            ShowTab(m_pGrid, u"Positionen", 1, FALSE);
        }
        else if (top == u"T") {
            // For a title, the parents' names are active as deep as the structure goes. The
            // positions tab is shown and selected, and the surcharges tab appears only for a
            // calculated project outside the bidder part.
            m_pLosName->SetActive(m_nLevels >= 2);
            m_pGewerkName->SetActive(m_nLevels >= 1);
            m_pTitelName->SetActive(1);
            m_pNumber->SetActive(1);
            SetLabel(IDC_LOS_LABEL, CString(), m_nLevels >= 2);
            SetLabel(IDC_GEWERK_LABEL, CString(), m_nLevels >= 1);
            SetLabel(IDC_TITEL_LABEL, CString(), TRUE);
            SetLabel(IDC_NUMBER_LABEL, u"Titelnummer", TRUE);
            ShowTab(m_pGrid, u"Positionen", 1, TRUE);
            ShowTab(m_pKalkZuschlag, u"Kalkulation", 2, calculated && m_nSlot != LVPANE_TENDERER_EDIT);
            m_pTabs->SetCurSel(m_pGrid);
        }
        else
            return;
    }
    CzanFormView::OnUpdate(pSender, lHint, pHint);
}

void CLVEditView::SetReadOnly(int bReadOnly)
{
    CzanFormView::SetReadOnly(bReadOnly);
    // Only children that are CGpFormView get the state; the empty page and a null surcharges view
    // fail the cast and are skipped.
    for (CView* v : {static_cast<CView*>(m_pPreText), static_cast<CView*>(m_pPostText), m_pGrid, m_pKalkZuschlag})
        if (auto* form = dynamic_cast<CGpFormView*>(v))
            form->SetReadOnly(bReadOnly);
}

// Returns 1 for every event; only a before-change tab event with the positions page as the old tab
// acts.
int CLVEditView::HandleEvent(CObserverSource* source, CObserverEvent* event)
{
    (void)source;
    auto* ev = dynamic_cast<CzanTabEvent*>(event);
    if (ev == nullptr || ev->m_nType != CzanTabEvent::BeforeChange || m_pTabs == nullptr)
        return 1;
    // Leaving the positions while a position is the context takes the position out of it.
    if (m_pTabs->GetPane(ev->m_nOldTab) == m_pGrid) {
        if (CGuiManager* pGui = CGuiManager::GetInstance()) {
            CGpContext& ctx = pGui->GetCtx();
            if (ctx.GetTopCtxName(1) == u"I") {
                // Removes the top context entry (the position) and writes an empty string to the
                // standard output.
                ctx.Rem();
                CzanStdOut::StdOut(u"");
            }
        }
    }
    return 1;
}

// The grid answers the pane's calls as well: the slot chooses its kind (LV or bidder part), the project its
// levels, the lock its read-only state.
void CLVEditView::SetPaneSlot(int slot)
{
    m_nSlot = slot;
    // The bidder slot gives grid mode 2, any other slot 1. OnInitialUpdate later sets the mode
    // again from the context names.
    m_nGridMode = slot == LVPANE_TENDERER_EDIT ? 2 : 1;
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->SetPaneSlot(slot);
}

void CLVEditView::OnProjectEntered(int structureDepth, int locked)
{
    // The view keeps the clamped depth for its header levels, while the grid receives the depth
    // unclamped. The lock then decides read-only.
    m_nLevels = std::clamp(structureDepth, 0, 2);
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->OnProjectEntered(structureDepth, locked);
    SetReadOnly(locked);
}

void CLVEditView::SetReadOnlyPane(int readOnly)
{
    // SetReadOnly already reaches a grid that is a form view; the pane call follows on top of it.
    SetReadOnly(readOnly);
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->SetReadOnlyPane(readOnly);
}

void CLVEditView::SetEditSignals(int first, int second)
{
    for (CLVEditor* ed : {m_pPreText, m_pPostText})
        if (ed != nullptr)
            ed->SetSignals(first, second);
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->SetEditSignals(first, second);
}

void CLVEditView::SetTextFont(CFont* pFont)
{
    // The font is kept so that OnInitialUpdate can hand it to the editors when it binds them.
    m_pTextFont = pFont;
    for (CLVEditor* ed : {m_pPreText, m_pPostText})
        if (ed != nullptr)
            ed->SetTextFont(pFont);
}

void CLVEditView::EndPendingInput()
{
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->EndPendingInput();
}

void CLVEditView::CommitPendingText()
{
    for (CLVEditor* ed : {m_pPreText, m_pPostText})
        if (ed != nullptr)
            ed->CommitText();
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->CommitPendingText();
}

int CLVEditView::GetViewMode() const
{
    auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid);
    // -1 when the grid page is not a pane view.
    return pane ? pane->GetViewMode() : -1;
}

void CLVEditView::SetViewMode(int mode)
{
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->SetViewMode(mode);
}

void CLVEditView::SetGridSettings(CLVGridSettings* pSettings)
{
    if (auto* pane = dynamic_cast<ILVPaneView*>(m_pGrid))
        pane->SetGridSettings(pSettings);
}

CString CLVEditView::GetEditedStructureNumber() const
{
    CWnd* number = GetDlgItem(IDC_ST_NUMBER);
    // The number's text is returned only while its edit control has the focus; otherwise the
    // result is empty.
    if (number == nullptr || CWnd::GetFocus() == nullptr || CWnd::GetFocus()->m_hWnd != number->m_hWnd)
        return CString();
    CString text;
    number->GetWindowText(text);
    return text;
}
