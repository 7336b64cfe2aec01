// The catalogue's navigator, article editor and article list.
#include "catalogue/KatViews.h"

#include <cstdlib>

#include "afxui/AfxWin.h"
#include "afxui/DialogTemplate.h"
#include "afxui/WinMsg.h"
#include "catalogue/KatDialogs.h"
#include "catalogue/KatText.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GpGuiObject.h"
#include "framework/GuiManager.h"
#include "hollix/ui/DialogExt.h"
#include "material/store/MmdInterface.h"
#include "uiext/zanTreeView.h"

namespace {

// Control and command ids of the two templates built in RegisterTemplates. ID_FIRST to ID_DELETE
// run without a gap, and both the button loop there and RefreshBar rely on this. ID_REBATES stands
// outside that run.
enum : UINT {
    IDC_KTXT = 9009, IDC_LTXT = 9010, IDC_ARTNO = 9011, IDC_SUCHB = 9013, IDC_LEP = 9016, IDC_EHT = 9017,
    IDC_RGRP = 9018, IDC_KGRP = 9019, IDC_MZEIT = 9020, IDC_WRGRP = 9021, IDC_RSATZ = 9022, IDC_EK = 9024,
    IDC_LART = 9026, IDC_SMENGE = 9027, IDC_SART = 9028, IDC_KART = 9029, IDC_LE = 9034, IDC_PICTURE = 9002,
    IDC_GRID = 9000, IDC_F_ARTNO = 9004, IDC_F_KTXT = 9005, IDC_POS = 9006, IDC_F_KGRP = 9007, IDC_FILTER = 9019,
    ID_FIRST = 33000, ID_PREV = 33001, ID_NEXT = 33002, ID_LAST = 33003, ID_NEW = 33004, ID_COPY = 33005,
    ID_DELETE = 33006, ID_REBATES = 11003,
};

// Posted by the list to itself: the first row became current while the list was filled for a manufacturer or a
// goods group; its article is entered once the update that filled the list is over.
constexpr UINT WM_KAT_ENTERROW = WM_APP + 0x4B1;

// One editor field: the data field name its GUI object is bound to, its control id, whether a
// combo box or an edit shows it, and its number format.
struct Field
{
    const char16_t* name;
    UINT id;
    bool combo;
    // German number text (decimal comma, points between thousands): every number the editor shows, the work time
    // and the rebate rate too, so that no "0.00" stands beside a "2,31".
    bool grouped;
};

// The editor's bound fields, one GUI object each, made in this order by CKatEdit::OnInitialUpdate.
// Five of them are combos (rgrp, lart, sart, kart, wrgrp). Five are grouped number fields, which
// get number format 1 there.
const Field kFields[] = {
    {u"ktxt", IDC_KTXT, false, false},   {u"ltxt", IDC_LTXT, false, false},   {u"artno", IDC_ARTNO, false, false},
    {u"suchb", IDC_SUCHB, false, false}, {u"rgrp", IDC_RGRP, true, false},    {u"eht", IDC_EHT, false, false},
    {u"kgrp", IDC_KGRP, false, false},   {u"lart", IDC_LART, true, false},    {u"sart", IDC_SART, true, false},
    {u"kart", IDC_KART, true, false},    {u"lep", IDC_LEP, false, true},      {u"mzeit", IDC_MZEIT, false, true},
    {u"smenge", IDC_SMENGE, false, true}, {u"rsatz", IDC_RSATZ, false, true}, {u"ek", IDC_EK, false, true},
    {u"wrgrp", IDC_WRGRP, true, false},
};

// Builds the editor and list dialog templates in memory and registers them under IDD_KAT_EDIT and
// IDD_KAT_LIST. Both view constructors call this, so the static flag lets only the first call
// register; later calls return at once.
void RegisterTemplates()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Style of the short and long text fields: several lines, Enter as a line break, vertical
    // scrolling and a tab stop.
    const DWORD multi = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
    // The editor's template in dialog units, 400 wide and 236 high. Each control's four numbers
    // are its left, top, width and height. The empty static at IDC_PICTURE only reserves the place
    // that CKatEdit creates its picture window over, just as IDC_GRID does in the list template.
    CDialogTemplate edit(u"", 400, 236);
    edit.Static(u"Kurztext", IDC_STATIC, 5, 5, 60, 9)
        .Edit(IDC_KTXT, 5, 15, 390, 30, multi)
        .Static(u"Langtext", IDC_STATIC, 5, 48, 60, 9)
        .Edit(IDC_LTXT, 5, 58, 390, 62, multi)
        .Static(u"Artikel-Nr.", IDC_STATIC, 5, 127, 62, 9)
        .Edit(IDC_ARTNO, 69, 125, 75, 12)
        .Static(u"Warengruppe", IDC_STATIC, 150, 127, 55, 9)
        .Combo(IDC_WRGRP, 207, 125, 110, 120)
        .Static(u"Suchbegriff", IDC_STATIC, 5, 142, 62, 9)
        .Edit(IDC_SUCHB, 69, 140, 75, 12)
        .Static(u"Rabattgr.", IDC_STATIC, 150, 142, 55, 9)
        .Combo(IDC_RGRP, 207, 140, 110, 120)
        .Static(u"Mengeneinheit", IDC_STATIC, 5, 157, 62, 9)
        .Edit(IDC_EHT, 69, 155, 75, 12)
        .Static(u"Kostengruppe\n nach DIN 276", IDC_STATIC, 150, 153, 60, 20)
        .Edit(IDC_KGRP, 207, 155, 110, 12)
        .Static(u"Listenpreis", IDC_STATIC, 5, 177, 62, 9)
        .Edit(IDC_LEP, 69, 175, 55, 12)
        .Static(u"EUR", IDC_STATIC, 127, 177, 20, 9)
        .Static(u"Rabattsatz", IDC_STATIC, 150, 177, 55, 9)
        .Edit(IDC_RSATZ, 207, 175, 50, 12)
        .Static(u"%", IDC_STATIC, 260, 177, 10, 9)
        .Static(u"EK-Preis", IDC_STATIC, 275, 177, 35, 9)
        .Edit(IDC_EK, 312, 175, 60, 12)
        .Static(u"EUR", IDC_STATIC, 375, 177, 20, 9)
        .Static(u"Montagezeit", IDC_STATIC, 5, 192, 62, 9)
        .Edit(IDC_MZEIT, 69, 190, 55, 12)
        .Static(u"(LE)", IDC_LE, 127, 192, 22, 9)
        .Static(u"Lohnart", IDC_STATIC, 150, 192, 55, 9)
        .Combo(IDC_LART, 207, 190, 110, 120)
        .Static(u"Sonstiges", IDC_STATIC, 5, 207, 62, 9)
        .Edit(IDC_SMENGE, 69, 205, 55, 12)
        .Static(u"Sonst.-Art", IDC_STATIC, 150, 207, 55, 9)
        .Combo(IDC_SART, 207, 205, 110, 120)
        .Static(u"Kalkulation:", IDC_STATIC, 5, 222, 62, 9)
        .Combo(IDC_KART, 69, 220, 75, 120)
        .Static(u"(Pauschal / Kalkuliert)", IDC_STATIC, 150, 222, 100, 9)
        .Static(CString(), IDC_PICTURE, 322, 125, 73, 46);
    AfxRegisterDialogTemplate(IDD_KAT_EDIT, edit);

    CDialogTemplate list(u"", 400, 150);
    // Button captions in command order: first, previous, next, last, new, copy, delete. Caption i
    // gets command ID_FIRST + i.
    const char16_t* glyphs[] = {u"|<", u"<", u">", u">|", u"+", u"++", u"x"};
    // Seven buttons 22 units apart: button i stands at x = 5 + 22·i, so the delete button (i = 6)
    // stands at 137.
    for (UINT i = 0; i < 7; ++i)
        list.Button(glyphs[i], ID_FIRST + i, 5 + static_cast<int>(i) * 22, 3, 20, 14);
    // The rebate button takes the eighth place, x = 5 + 7·22 = 159, although its id is outside the
    // ID_FIRST run. The read-only position field starts at 185, after it.
    list.Button(u"%", ID_REBATES, 5 + 7 * 22, 3, 20, 14)
        .Edit(IDC_POS, 185, 4, 60, 12, ES_READONLY)
        .Static(CString(), IDC_GRID, 5, 20, 390, 110)
        .Static(u"Filter:", IDC_FILTER, 5, 135, 25, 9)
        .Edit(IDC_F_ARTNO, 32, 133, 70, 12)
        .Edit(IDC_F_KTXT, 105, 133, 180, 12)
        .Edit(IDC_F_KGRP, 288, 133, 50, 12);
    AfxRegisterDialogTemplate(IDD_KAT_LIST, list);
}

// Text of a variant. A string is taken as it is and any other type is converted to a string. If
// the conversion leaves no string, the result is empty.
CString KatVariantText(const COleVariant& value)
{
    COleVariant text(value);
    if (text.vt != VT_BSTR)
        text.ChangeType(VT_BSTR);
    return text.vt == VT_BSTR ? CString(text.bstrVal) : CString();
}

// Puts a multi-line text on one grid line. Each CRLF becomes "; " first, then each remaining LF
// does. Because CRLF is handled first, "a\r\nb" gives "a; b" and not "a\r; b".
CString OneLine(CString text)
{
    text.Replace(u"\r\n", u"; ");
    text.Replace(u"\n", u"; ");
    return text;
}

// Creates a catalogue view once and caches it in slot. The catalogue is initialised first, then
// the GUI manager makes the view on the catalogue document, and the view gets its initial update.
// A cached view is returned as it is, without the parent or style being applied. Any failure
// returns null and leaves slot empty.
CView* MakeView(CView*& slot, CRuntimeClass* cls, CWnd* parent, DWORD style)
{
    if (slot != nullptr)
        return slot;
    // A negative result from Initialize is taken as failure, and no view is made.
    if (CzanKatalog::Initialize(nullptr, CzanKatalog::IsReadOnly(), nullptr) < 0)
        return nullptr;
    CGuiManager* gui = CGuiManager::GetInstance();
    if (!gui || !CzanKatalog::GetDocument())
        return nullptr;
    CView* view = gui->CreateView(CzanKatalog::GetDocument(), cls, style, parent, 0xE900);
    if (!view)
        return nullptr;
    // Slot is filled before OnInitialUpdate, so a lookup of this view during its own initial
    // update finds it.
    slot = view;
    view->OnInitialUpdate();
    return view;
}

// The three cached views. The editor clears its own entry when destroyed, and KatForgetViews
// clears all three.
struct Views
{
    CView* navigator = nullptr;
    CView* editor = nullptr;
    CView* list = nullptr;
};

// A function-local static, so the record exists from its first use whatever the order of static
// initialisation.
Views& V()
{
    static Views v;
    return v;
}

} // namespace

// --- the static interface's getters

CView* CzanKatalog::GetNavigator(CWnd* parent)
{
    // An existing navigator is returned at once, so the tree's levels and target below are set up
    // only when the view is first made.
    if (V().navigator)
        return V().navigator;
    CView* view = MakeView(V().navigator, RUNTIME_CLASS(CzanTreeView), parent, 0x0080002F);
    // The tree gets four levels, T, H, W and A in that order. Each level has the field that labels
    // its entries and the text shown for a new entry. The three arrays are cleared first so that
    // each ends with exactly these four entries.
    if (auto* tree = dynamic_cast<CzanTreeView*>(view)) {
        tree->SetPM(GetManager());
        tree->CreateImageList(9003, 16, 1, RGB(255, 0, 255));
        const char16_t* names[] = {u"T", u"H", u"W", u"A"};
        const char16_t* keys[] = {u"thb", u"hst", u"wrgrptxt", u"art"};
        const char16_t* captions[] = {u"neu", u"<neuer Hersteller>", u"<neue Warengruppe>", u"<neuer Artikel>"};
        tree->m_astrLevelNames.RemoveAll();
        tree->m_astrLabelFields.RemoveAll();
        tree->m_astrNewEntryTexts.RemoveAll();
        for (int i = 0; i < 4; ++i) {
            tree->m_astrLevelNames.Add(names[i]);
            tree->m_astrLabelFields.Add(keys[i]);
            // Only the new-entry captions are translated; the level names and label fields stay as
            // data keys.
            tree->m_astrNewEntryTexts.Add(KatTr(captions[i]));
        }
        tree->RegisterTarget(GetManager(), 0xE0040);
    }
    return view;
}

CView* CzanKatalog::GetEditor(CWnd* parent)
{
    return MakeView(V().editor, RUNTIME_CLASS(CKatEdit), parent, 0x40000000);
}

CView* CzanKatalog::GetList(CWnd* parent)
{
    return MakeView(V().list, RUNTIME_CLASS(CKatList), parent, 0x40000000);
}

// Fills the navigator when its tab is shown. The tree is reloaded and its root expanded unless no
// new catalogue was found and the tree is already loaded. Before the navigator view exists nothing
// happens.
void CzanKatalog::FillNavigator()
{
    auto* tree = dynamic_cast<CzanTreeView*>(V().navigator);
    if (!tree)
        return;
    // A catalogue made while the program runs stands in the navigator the next time its tab is shown.
    if (FindNewCatalogues() == 0 && tree->IsLoaded())
        return;
    tree->ReloadAll();
    if (CzanTreeItem* root = tree->GetRootItem())
        tree->Expand(root);
}

void CzanKatalog::FollowDataSets()
{
    // Read again only where something changed; a navigator not shown yet is filled when it is.
    if (FindNewCatalogues() == 0)
        return;
    // Unlike FillNavigator, the search for new catalogues runs even without a navigator view. A
    // loaded tree is reloaded only when that search found something.
    auto* tree = dynamic_cast<CzanTreeView*>(V().navigator);
    if (tree == nullptr || !tree->IsLoaded())
        return;
    tree->ReloadAll();
    if (CzanTreeItem* root = tree->GetRootItem())
        tree->Expand(root);
}

// Drops all three cached pointers without destroying the views, so the next getter makes new ones.
void KatForgetViews()
{
    V() = Views();
}

// --- editor

IMPLEMENT_DYNCREATE(CKatEdit, CzanFormView)

BEGIN_MESSAGE_MAP(CKatEdit, CzanFormView)
END_MESSAGE_MAP()

CKatEdit::CKatEdit() : CzanFormView(IDD_KAT_EDIT)
{
    // Registers the templates before the form view is created from IDD_KAT_EDIT.
    RegisterTemplates();
}

// Clears the cache only while it still names this view, so GetEditor and KatShowLabourUnit do not
// reach this destroyed editor.
CKatEdit::~CKatEdit()
{
    if (V().editor == this)
        V().editor = nullptr;
}

// Updates the labour unit label of the cached editor. Nothing happens while no editor exists or it
// has no window.
void KatShowLabourUnit()
{
    if (auto* editor = dynamic_cast<CKatEdit*>(V().editor); editor && editor->GetSafeHwnd())
        editor->ShowLabourUnit();
}

// Builds the form once; a prepared target means this has run already. The context names T and H
// are set, then one GUI object per kFields entry is added, and the picture window is created over
// its placeholder. Only after all that does the base update run, followed by the help ids, the
// labour unit label and the target's hint to the form.
void CKatEdit::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    CStringArray names;
    names.Add(u"T");
    names.Add(u"H");
    m_Target.SetContextNames(names, 1);
    for (const Field& f : kFields) {
        // Combo fields get a CGpCombo and the rest a CGpEdit, each under the field's name and
        // control id.
        CGpEdit* gui = f.combo ? new CGpCombo(f.name, f.id, -1) : new CGpEdit(f.name, f.id, -1);
        if (f.grouped)
            gui->m_nNumberFormat = 1;
        m_Target.AddGuiObject(gui);
    }
    // If creating the picture window fails, m_Picture has no window and ShowPicture returns
    // without doing anything.
    if (m_Picture.CreateOver(this, IDC_PICTURE)) {
        m_Picture.SetAlignment(8);
        m_Picture.SetEraseMode(2);
        m_Picture.SetStretchMode(4);
    }
    // The base update runs only after every field object has been added to m_Target.
    CzanFormView::OnInitialUpdate();
    DialogEx::SetChildsHelpIDs(this, 0x13880000);
    ShowLabourUnit();
    m_Target.HintToForm(nullptr, 0);
}

// Shows the base data value FEE_DIM as the unit next to the work time. While the calculation is
// not initialised, or the value is empty, the label reads "(LE)".
void CKatEdit::ShowLabourUnit()
{
    const CString unit = CzanKalk::IsInitialized() ? CzanKalk::getBaseData(u"FEE_DIM") : CString();
    SetDlgItemText(IDC_LE, unit.IsEmpty() ? CString(u"(LE)") : unit);
}

// Stores the state in m_bFormReadOnly, where ApplyRebateRule reads it. The rule is applied after
// the base call, so the purchase price and rebate rate end up locked whenever the rule asks,
// whatever the base set.
void CKatEdit::SetReadOnly(int bReadOnly)
{
    m_bFormReadOnly = bReadOnly;
    CzanFormView::SetReadOnly(bReadOnly);
    ApplyRebateRule();
}

// Locks the purchase price and rebate rate while the form is read-only or the rebate group combo
// holds a non-zero key. A missing combo, or a value that is not VT_I4, counts as key 0, which
// leaves both fields writable unless the form is read-only.
void CKatEdit::ApplyRebateRule()
{
    CWnd* combo = GetDlgItem(IDC_RGRP);
    const COleVariant group = combo ? CGpCombo::GetData(combo, VT_I4) : COleVariant();
    long value = 0;
    if (group.vt == VT_I4)
        value = group.lVal;
    const BOOL fixed = m_bFormReadOnly || value != 0;
    for (UINT id : {IDC_EK, IDC_RSATZ})
        if (CWnd* w = GetDlgItem(id))
            w->SendMessage(EM_SETREADONLY, fixed);
}

// Handles a context change after the base view has updated. A value change of the goods group text
// renames that entry in the goods-group combo. Changes of type 0, 1 or 8 either reset the
// read-only state or reapply the rebate rule and show the picture of the article now on top.
void CKatEdit::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CzanFormView::OnUpdate(pSender, lHint, pHint);
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    // A hint that is not a context, or that has a negative change type, is ignored.
    if (!ctx || ctx->m_nChangeType < 0)
        return;
    CMmdPM* pm = CzanKatalog::GetManager();
    if (ctx->m_nChangeType == CGpContext::ctValue) {
        if (ctx->m_strFieldName == u"wrgrptxt")
            RenameGoodsGroup(ctx->GetIDFromCtx(u"W", 1), KatVariantText(ctx->m_varValue));
        return;
    }
    if (ctx->m_nChangeType == 0 || ctx->m_nChangeType == 1 || ctx->m_nChangeType == 8) {
        // The ID level is used when set, otherwise the name level. For example, an ID level of -1
        // with a name level of 3 gives 3, which reapplies the rebate rule.
        const int changed = ctx->m_nChangedIDLevel >= 0 ? ctx->m_nChangedIDLevel : ctx->m_nChangedNameLevel;
        // At level 1 or below, with a manager, only the read-only state is set, following whether
        // the data can be written. Without a manager the else branch runs instead.
        if (changed <= 1 && pm) {
            SetReadOnly(pm->IsWritable() ? 0 : 1);
        } else {
            ApplyRebateRule();
            if (ctx->GetTopCtxName(1) == u"A")
                ShowPicture(ctx->GetTopCtxID(1));
        }
    }
}

void CKatEdit::ShowPicture(const CString& articleKey)
{
    if (m_Picture.GetSafeHwnd() == nullptr)
        return;
    // The article's picture file (named by the article, looked for in the data set's picture folder); an
    // article without one shows nothing.
    const long key = std::strtol(articleKey.ToUtf8().c_str(), nullptr, 10);
    CString path, second;
    if (!articleKey.IsEmpty() && key >= 0)
        MmdGetArticlePicture(path, second, static_cast<MMDHANDLE>(key));
    // Load is called in every case, with an empty path when nothing was looked up, so the window
    // always receives the current article's path.
    m_Picture.Load(path);
}

// Finds the first combo entry whose item data equals the group key and replaces its text. The
// entry is deleted and inserted again at the same index because a combo box offers no message to
// change an entry's text in place. An empty key, a missing combo or no matching entry leaves the
// combo unchanged.
void CKatEdit::RenameGoodsGroup(const CString& groupKey, const CString& text)
{
    CWnd* combo = GetDlgItem(IDC_WRGRP);
    const long key = std::strtol(groupKey.ToUtf8().c_str(), nullptr, 10);
    if (combo == nullptr || groupKey.IsEmpty())
        return;
    const int count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        if (static_cast<long>(combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))) != key)
            continue;
        // The entry keeps its place and its key; only its text changes.
        const DWORD_PTR data = static_cast<DWORD_PTR>(combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
        combo->SendMessage(CB_DELETESTRING, static_cast<WPARAM>(i));
        combo->SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.GetString()));
        combo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data));
        // Selects the renamed entry so the combo shows the new text.
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
        return;
    }
}

// --- list

IMPLEMENT_DYNCREATE(CKatList, CzanFormView)

BEGIN_MESSAGE_MAP(CKatList, CzanFormView)
ON_WM_SIZE()
ON_NOTIFY(GN_GETCELL, IDC_GRID, &CKatList::OnGetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_GRID, &CKatList::OnRowChanged)
ON_NOTIFY(GN_GETROWTEXT, IDC_GRID, &CKatList::OnGetRowText)
ON_MESSAGE(WM_KAT_ENTERROW, &CKatList::OnEnterCurrentRow)
ON_EN_CHANGE(IDC_F_ARTNO, &CKatList::OnFilterChange)
ON_EN_CHANGE(IDC_F_KTXT, &CKatList::OnFilterChange)
ON_EN_CHANGE(IDC_F_KGRP, &CKatList::OnFilterChange)
ON_BN_CLICKED(ID_FIRST, &CKatList::OnFirst)
ON_BN_CLICKED(ID_PREV, &CKatList::OnPrev)
ON_BN_CLICKED(ID_NEXT, &CKatList::OnNext)
ON_BN_CLICKED(ID_LAST, &CKatList::OnLast)
ON_BN_CLICKED(ID_NEW, &CKatList::OnNew)
ON_BN_CLICKED(ID_COPY, &CKatList::OnCopy)
ON_BN_CLICKED(ID_DELETE, &CKatList::OnDelete)
ON_BN_CLICKED(ID_REBATES, &CKatList::OnRebates)
ON_COMMAND(ID_EDIT_COPY, &CKatList::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CKatList::OnEditCut)
END_MESSAGE_MAP()

CKatList::CKatList() : CzanFormView(IDD_KAT_LIST)
{
    // As in the editor, the templates are registered before the form is created from IDD_KAT_LIST.
    RegisterTemplates();
}

CKatList::~CKatList() = default;

// The catalogue's manager is fetched on every call rather than kept. It may be null, and callers
// check for that.
CMmdPM* CKatList::PM() const
{
    return CzanKatalog::GetManager();
}

int CKatList::OnCreate(LPCREATESTRUCT lpcs)
{
    return CzanFormView::OnCreate(lpcs);
}

// Sets the list up once, after the base update. The grid is created over the IDC_GRID placeholder,
// bound to data name THB_2_0 and given four read-only columns. Their order matches the column
// numbers OnGetCell answers by. RefreshBar then sizes the grid to the manager's list.
void CKatList::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    CzanFormView::OnInitialUpdate();
    DialogEx::SetChildsHelpIDs(this, 0x138A0000);
    const char16_t* tips[] = {u"Erster Artikel", u"Vorheriger Artikel", u"Nächster Artikel", u"Letzter Artikel",
                              u"Neu",           u"Kopie",              u"Löschen"};
    (void)tips;
    m_Grid.CreateOver(this, IDC_GRID);
    m_Grid.SetDataName(u"THB_2_0");
    m_Grid.RemoveAllColumns();
    m_Grid.AddColumn(GCK_TEXT, KatTr(u"ArtikelNr."), 12, GCO_READONLY);
    m_Grid.AddColumn(GCK_TEXT, KatTr(u"Kurztext"), 32, GCO_READONLY | GCO_ELIDE);
    m_Grid.AddColumn(GCK_TEXT, KatTr(u"KGrp."), 9, GCO_READONLY);
    m_Grid.AddColumn(GCK_AMOUNT, KatTr(u"EP"), 10, GCO_READONLY);
    m_Grid.FinishColumns();
    RefreshBar();
}

// Lays the list out in pixels taken from dialog units. The grid starts below the button row and
// leaves room for the filter row, which moves to the bottom edge and keeps each control's left and
// width. For example, if 14 units map to 21 pixels and 12 to 18, a view 400 pixels high gives top
// 27, grid height 400−27−18−9 = 346, and the filter row at y 379. Nothing moves before the grid
// exists or while the height is 110 or less.
void CKatList::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    if (m_Grid.m_hWnd == nullptr || cy <= 110)
        return;
    CRect bar(0, 0, 20, 14);
    AfxMapDialogRect(this, &bar);
    const int top = bar.Height() + 6;
    CRect filter(0, 0, 20, 12);
    AfxMapDialogRect(this, &filter);
    const int fh = filter.Height();
    m_Grid.MoveWindow(4, top, std::max(0, cx - 8), std::max(0, cy - top - fh - 9));
    for (UINT id : {IDC_FILTER, IDC_F_ARTNO, IDC_F_KTXT, IDC_F_KGRP})
        if (CWnd* w = GetDlgItem(id)) {
            CRect r;
            w->GetWindowRect(&r);
            ScreenToClient(&r);
            w->MoveWindow(r.left, cy - fh - 3, r.Width(), fh);
        }
}

// Enables each navigation button by whether the catalogue allows its command; the rebate button
// follows New. It then brings the grid's row count and current row in line with the manager.
void CKatList::RefreshBar()
{
    for (UINT id = ID_FIRST; id <= ID_DELETE; ++id)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(CzanKatalog::IsCommandActive(id));
    if (CWnd* w = GetDlgItem(ID_REBATES))
        w->EnableWindow(CzanKatalog::IsCommandActive(ID_NEW));
    CMmdPM* pm = PM();
    const long row = pm ? pm->ListDataGetCurrentRow() : -1;
    const long count = pm ? pm->ListDataGetRowCount() : 0;
    // Position shown one-based: current row 4 of 10 reads "5 / 10". With no current row (-1) it
    // reads "0 / 10", and the grid's current row is left alone.
    SetDlgItemText(IDC_POS, CString::Formatted(u"%ld / %ld", row + 1 > 0 ? row + 1 : 0L, count));
    if (m_Grid.m_hWnd != nullptr) {
        if (m_Grid.GetRowCount() != count)
            m_Grid.SetRowCount(count);
        if (row >= 0 && m_Grid.GetCurrentRow() != row)
            m_Grid.SetCurrentRow(row);
    }
}

// Answers the grid's cell request from the manager's current list. Column 0 gives the article
// number, 1 the description on one line, 2 the cost type and 3 the list price. bDone and a zero
// result are set in every case, so a row outside the list or a missing value pointer leaves the
// value unset.
void CKatList::OnGetCell(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    *result = 0;
    CMmdPM* pm = PM();
    if (!pm || !g->pValue || g->nRow < 0 || g->nRow >= static_cast<long>(pm->CurrentList().size()))
        return;
    const CItemWork& a = *pm->CurrentList()[static_cast<size_t>(g->nRow)];
    switch (g->nCol) {
    case 0: *g->pValue = COleVariant(a.ItemNo); break;
    case 1: *g->pValue = COleVariant(OneLine(a.Description)); break;
    case 2: *g->pValue = COleVariant(a.CostType); break;
    case 3: *g->pValue = COleVariant(a.ListEP); break;
    default: break;
    }
}

// A row the user makes current moves the catalogue to it and refreshes the bar. While the list
// itself is filling (m_bFilling), the change is ignored.
void CKatList::OnRowChanged(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    *result = 0;
    if (m_bFilling)
        return;
    CzanKatalog::Move(g->nRow);
    RefreshBar();
}

// Gives a row's full text. A fresh CItemWork gets only the row's article handle, FillItem
// completes it through the manager, and ToString supplies the text. Rows outside the list give
// nothing.
void CKatList::OnGetRowText(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    *result = 0;
    CMmdPM* pm = PM();
    if (!pm || !g->pValue || g->nRow < 0 || g->nRow >= static_cast<long>(pm->CurrentList().size()))
        return;
    CItemWork item;
    item.ArticleHandle = pm->CurrentList()[static_cast<size_t>(g->nRow)]->ArticleHandle;
    pm->FillItem(item, false);
    *g->pValue = COleVariant(item.ToString());
}

LRESULT CKatList::OnEnterCurrentRow(WPARAM, LPARAM)
{
    CMmdPM* pm = PM();
    CGuiManager* gui = CGuiManager::GetInstance();
    // Nothing when an article was entered meanwhile (a click, a filter) or the list has no current row.
    if (!pm || !gui || gui->GetCtx().GetTopCtxName(1) == u"A" || pm->ListDataGetCurrentRow() < 0)
        return 0;
    // Moves the catalogue to the current row as a click on it would, after the update that posted
    // WM_KAT_ENTERROW has ended.
    CzanKatalog::Move(pm->ListDataGetCurrentRow());
    RefreshBar();
    return 0;
}

// Each change to a filter edit reads all three edits into the navigation filter, applies it,
// refills the grid and moves to the first article. m_bFilling is checked on entry, so emptying the
// edits in OnUpdate, which sends EN_CHANGE, does not filter again.
void CKatList::OnFilterChange()
{
    CMmdPM* pm = PM();
    if (!pm || m_bFilling)
        return;
    CMmdFilter& f = pm->NavFilter();
    GetDlgItemText(IDC_F_ARTNO, f.ArtNo);
    GetDlgItemText(IDC_F_KTXT, f.ShortText);
    GetDlgItemText(IDC_F_KGRP, f.CalcGroup);
    pm->ApplyFilter(f);
    // Set around the grid refill so OnRowChanged does not move the catalogue for rows the refill
    // makes current.
    m_bFilling = true;
    m_Grid.SetRowCount(static_cast<long>(pm->CurrentList().size()));
    m_Grid.Redraw();
    m_bFilling = false;
    CzanKatalog::MoveFirst();
    RefreshBar();
}

// Each button moves the catalogue, then the bar shows the new position.
void CKatList::OnFirst() { CzanKatalog::MoveFirst(); RefreshBar(); }
void CKatList::OnPrev() { CzanKatalog::MovePrev(); RefreshBar(); }
void CKatList::OnNext() { CzanKatalog::MoveNext(); RefreshBar(); }
void CKatList::OnLast() { CzanKatalog::MoveLast(); RefreshBar(); }

// OnNew and OnCopy each insert on a copy of the GUI manager's current context; they differ only in
// the second argument, 0 and 1.
void CKatList::OnNew()
{
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        CGpContext ctx(gui->GetCtx());
        CzanKatalog::Insert(ctx, 0);
    }
}

void CKatList::OnCopy()
{
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        CGpContext ctx(gui->GetCtx());
        CzanKatalog::Insert(ctx, 1);
    }
}

// The list's copy and cut: an edit (a filter) copies or cuts its selection; any other window with the focus (the
// grid) is given the copy command, cut included: the list's rows are never cut.
void CKatList::Clipboard(UINT editMessage)
{
    CWnd* focus = CWnd::GetFocus();
    if (focus == nullptr)
        return;
    // The class name comparison ignores case. WM_COPY or WM_CUT goes straight to the focused edit.
    if (focus->GetClassName().CompareNoCase(u"Edit") == 0) {
        focus->SendMessage(editMessage);
        return;
    }
    // The grid answers for the windows it is made of.
    CWnd* target = focus;
    // A focus on the grid, or on any window inside it, sends the command to the grid itself; any
    // other focus receives it directly.
    if (m_Grid.GetSafeHwnd() != nullptr && (focus->m_hWnd == m_Grid.m_hWnd || m_Grid.IsChild(focus)))
        target = &m_Grid;
    target->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
}

void CKatList::OnEditCopy()
{
    Clipboard(WM_COPY);
}

void CKatList::OnEditCut()
{
    Clipboard(WM_CUT);
}

// Deletes on a copy of the GUI manager's current context, with 0 as the second argument.
void CKatList::OnDelete()
{
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        CGpContext ctx(gui->GetCtx());
        CzanKatalog::Delete(ctx, 0);
    }
}

void CKatList::OnRebates()
{
    // Without a manager the button does nothing.
    if (CMmdPM* pm = PM())
        RunRebateDialog(*pm);
}

// Follows context changes before the base view does. Types 0, 1 and 8 not ending at an article
// clear every filter and the filter edits, refill the grid and make its first row current. Types 3
// and 5 on an article redraw only the current row. Types 6 and 7 refill the grid. Without a
// context, a manager or a grid window, only the base update runs.
void CKatList::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    CMmdPM* pm = PM();
    if (ctx && pm && m_Grid.m_hWnd != nullptr) {
        const int type = ctx->m_nChangeType;
        if (type == 0 || type == 1 || type == 8) {
            if (ctx->GetTopCtxName(1) != u"A") {
                pm->NavFilter().ArtNo.Empty();
                pm->NavFilter().ShortText.Empty();
                pm->NavFilter().CalcGroup.Empty();
                pm->SearchFilter().Clear();
                // Set before the edits are emptied, so their EN_CHANGE does not filter again and
                // the grid refill does not move the catalogue.
                m_bFilling = true;
                for (UINT id : {IDC_F_ARTNO, IDC_F_KTXT, IDC_F_KGRP})
                    SetDlgItemText(id, CString());
                m_Grid.SetRowCount(static_cast<long>(pm->CurrentList().size()));
                m_Grid.Redraw();
                if (!pm->CurrentList().empty()) {
                    m_Grid.SetCurrentCell(0, 0);
                    // The first row is current: the editor is to show its article, as after a click on it. The
                    // article is entered after this update, so that no view is given it in the middle of the
                    // update that shows the manufacturer or goods group.
                    PostMessage(WM_KAT_ENTERROW, 0, 0);
                }
                // Cleared after the post. The posted message is handled later, when m_bFilling is
                // already false.
                m_bFilling = false;
            }
            // Runs for every change of type 0, 1 or 8, article changes included, so the bar
            // follows the current article.
            RefreshBar();
        } else if ((type == 3 || type == 5) && ctx->GetTopCtxName(1) == u"A") {
            m_Grid.Redraw(m_Grid.GetCurrentRow());
        } else if (type == 6 || type == 7) {
            m_Grid.SetRowCount(static_cast<long>(pm->CurrentList().size()));
            m_Grid.Redraw();
            RefreshBar();
        }
    }
    // The base update runs last, after the grid already shows the new list.
    CzanFormView::OnUpdate(pSender, lHint, pHint);
}
