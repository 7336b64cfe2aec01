// CzanAdress: the module interface of the address book, and the module's state.
#include "address/zanAdress.h"

#include <cstdio>
#include <memory>

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/TreeVar.h"

#include "afxui/CWinApp.h"
#include "framework/GuiManager.h"
#include "win32/PathUtil.h"

#include "address/AdrAfx.h"
#include "address/AdrDoc.h"
#include "address/AdrEdit.h"
#include "address/AdrFrame.h"
#include "address/AdrList.h"
#include "address/AdrNavigator.h"
#include "address/AdrNewDlg.h"
#include "address/AdrPM.h"
#include "address/AdrSearch.h"

namespace {

// One per process.
struct ModuleState
{
    // nOpen is 1 only after Initialize has opened the database, and Shutdown sets it back to 0.
    int nOpen = 0;
    // The document is created by the first Initialize and deleted in Shutdown; the three view
    // pointers are not owned, and ForgetView clears each one when its view goes.
    CAdrDoc* pDoc = nullptr;
    CView* pNavigator = nullptr;
    CView* pList = nullptr;
    CView* pEditor = nullptr;
    // These two buffers are reused by every Insert, which passes their address in told.m_nAux, so
    // each new Insert overwrites what the previous notice pointed to.
    std::unique_ptr<CzanTreeVar> pTreeRow;
    std::unique_ptr<CAdressWork> pWork;
};

ModuleState& State()
{
    // A function-local static is created on the first call, so the state exists before any module
    // call uses it.
    static ModuleState s;
    return s;
}

CString IdText(long id)
{
    CString s;
    s.Format(u"%ld", id);
    return s;
}

long IdOf(const CString& text)
{
    // Base-10 parse in which text that does not start with digits gives 0, e.g. "42" gives 42 and
    // "" gives 0; callers treat an id of 0 or less as none.
    return static_cast<long>(std::strtol(text.ToUtf8().c_str(), nullptr, 10));
}

} // namespace

CAdrDoc* CzanAdress::GetDocument()
{
    return State().pDoc;
}

CAdrPM* CzanAdress::GetPM()
{
    return State().pDoc ? State().pDoc->GetAdrPM() : nullptr;
}

int CzanAdress::Initialize()
{
    ModuleState& s = State();
    // Once the module is open, later calls return 1 at once, so each public entry can call
    // Initialize as a guard.
    if (s.nOpen)
        return 1;
    if (!CGuiManager::IsActiv()) {
        AfxMessageBox(
            DovrakTranslate(u"Die Bearbeitung der ADR ist z.Zt. nur\nin Kombination mit der Pardell möglich."), MB_OK);
        return 0;
    }
    // The module counts as started only once its database is open: until then every call tries again and
    // says why it cannot work, instead of going on without a database.
    const CString path = AdrDatabasePath();
    if (path.IsEmpty()) {
        AdrReportError(u"AdrPM", __LINE__, DovrakTranslate(u"Es gibt keinen Ordner für die Adressdatei."));
        return 0;
    }
    // A Jet address file is only read: its addresses come once into a file of our own, which is used from then on.
    CString jetSource;
    CString ownPath = path;
    // A Jet file's data is imported only when the own file did not exist before, so the import
    // runs once and later starts open the own file directly.
    if (AdrIsJetFile(path)) {
        jetSource = path;
        ownPath = AdrOwnPathFor(path);
    }
    if (s.pDoc == nullptr)
        s.pDoc = new CAdrDoc;
    // existed is read before OpenWorkspace; it decides both whether to import and whether a failed
    // open may be followed by removing the file.
    const bool existed = PathExists(ownPath);
    CAdrPM* pm = s.pDoc->GetAdrPM();
    if (pm->OpenWorkspace(ownPath)) {
        if (!jetSource.IsEmpty() && !existed) {
            // After a failed import, the workspace is closed and the own file removed, so the next
            // Initialize runs the import again instead of opening a file without the addresses.
            if (!pm->ImportJetFile(jetSource)) {
                pm->CloseWorkspace();
                std::remove(ownPath.ToUtf8().c_str());
                return 0;
            }
            CString text;
            text.Format(DovrakTranslate(u"Die Adressdatei '%s' liegt im Datenbankformat einer früheren Programmversion "
                                        u"vor und wird nicht verändert.\nIhre Adressen wurden in die Datei '%s' "
                                        u"übernommen."),
                        jetSource, ownPath);
            AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        }
        if (pm->IsReadOnly()) {
            // Said at once, before anyone types an address that could not be kept.
            CString text;
            text.Format(DovrakTranslate(u"Die Adressdatei '%s' ist für Sie schreibgeschützt.\nDas Adressbuch wird "
                                        u"nur zum Lesen geöffnet: Adressen können nicht angelegt, geändert oder "
                                        u"gelöscht werden."),
                        ownPath);
            AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        }
        // The module counts as open even when the file is read-only; the earlier message has told
        // the user.
        s.nOpen = 1;
        if (!s.pTreeRow)
            s.pTreeRow = std::make_unique<CzanTreeVar>();
        if (!s.pWork)
            s.pWork = std::make_unique<CAdressWork>();
        return 1;
    }
    // On a failed open, the document stays created but nOpen stays 0; an own file that existed
    // before is left in place, and otherwise whatever is at ownPath is reported and removed.
    pm->CloseWorkspace();
    if (existed)
        return 0;
    AfxMessageBox(DovrakTranslate(u"Eine neue Adressdatei konnte nicht angelegt werden."), MB_ICONERROR);
    std::remove(ownPath.ToUtf8().c_str());
    return 0;
}

namespace {

// At most one view per slot: an existing one is returned. Otherwise the module is started and the
// GUI manager creates a child view on the document in pane ADR_PANE_ID. The slot is filled before
// OnInitialUpdate, so a request made during that call gets this view back.
CView* MakeView(CView*& slot, CRuntimeClass* cls, CWnd* parent, DWORD style)
{
    if (slot != nullptr)
        return slot;
    if (!CzanAdress::Initialize())
        return nullptr;
    CGuiManager* gui = CGuiManager::GetInstance();
    CView* view = gui->CreateView(State().pDoc, cls, style | WS_CHILD | WS_VISIBLE, parent, ADR_PANE_ID);
    if (view == nullptr)
        return nullptr;
    slot = view;
    view->OnInitialUpdate();
    return view;
}

} // namespace

CView* CzanAdress::GetList(CWnd* parent)
{
    return MakeView(State().pList, RUNTIME_CLASS(CAdrList), parent, 0);
}

CView* CzanAdress::GetEditor(CWnd* parent)
{
    return MakeView(State().pEditor, RUNTIME_CLASS(CAdrEdit), parent, 0);
}

CView* CzanAdress::GetNavigator(CWnd* parent)
{
    ModuleState& s = State();
    // Checked here as well as in MakeView, so that the event registration below runs only for a
    // newly made navigator.
    if (s.pNavigator != nullptr)
        return s.pNavigator;
    CView* view = MakeView(s.pNavigator, RUNTIME_CLASS(CAdrNavigator), parent, WS_BORDER);
    if (auto* nav = dynamic_cast<CAdrNavigator*>(view)) {
        CAdrPM* pm = GetPM();
        // The manager keeps a pointer to the navigator's event source; ForgetView clears it when
        // the navigator goes.
        pm->m_pNavigatorSource = &nav->m_Events;
        nav->m_Events.RegisterTarget(pm, ADR_EVT_SELCHANGED | ADR_EVT_NEWITEM | ADR_EVT_DELETEKEY);
    }
    return view;
}

void CzanAdress::FillNavigator()
{
    auto* nav = dynamic_cast<CAdrNavigator*>(State().pNavigator);
    // The navigator is filled only once: a loaded one is left as it is.
    if (nav == nullptr || nav->IsLoaded())
        return;
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    CAdrPM* pm = GetPM();
    // Sort code 2 is the one a header click on the search dialog's second column would set.
    pm->m_nSortColumn = 2;
    pm->LoadListForContext(ctx);
    nav->ReloadAll();
    // The book becomes the place the views show, as a choice in the navigator would make it.
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        // Skipped when "A" already stands at level 0 of the current context.
        if (gui->GetCtx().GetLvlFromCtx(u"A", 1) != 0) {
            ctx.m_pSender = State().pDoc;
            ctx.m_nChangeType = CGpContext::ctLevels;
            gui->CtxEnter(ctx, 1);
        }
    }
}

void CzanAdress::EnterNavigator()
{
    auto* nav = dynamic_cast<CAdrNavigator*>(State().pNavigator);
    CGuiManager* gui = CGuiManager::GetInstance();
    if (nav == nullptr || !nav->IsLoaded() || gui == nullptr)
        return;
    if (gui->GetCtx().GetLvlFromCtx(u"A", 1) == 0)
        return;
    nav->AnnounceCurrent();
}

int CzanAdress::Search(CArrayEx<CAdressExchange>& result)
{
    if (!Initialize())
        return 0;
    CAdrPM* pm = GetPM();
    // A sort code of 0 means none is set yet and becomes 2; the requery before the dialog makes
    // the grid open on the current criteria.
    if (pm->m_nSortColumn == 0)
        pm->m_nSortColumn = 2;
    pm->RequeryList();
    // The caller's array is known to the manager only while the dialog runs, and the pointer is
    // cleared right after.
    pm->m_pResultArray = &result;
    CAdrSearch dlg(nullptr);
    const INT_PTR answer = dlg.DoModal();
    pm->m_pResultArray = nullptr;
    // The criteria typed in the dialog go on filtering the list: its view shows them.
    if (auto* list = dynamic_cast<CAdrList*>(State().pList))
        list->ShowCriteria();
    if (answer != IDOK)
        return 0;
    return static_cast<int>(result.GetSize());
}

int CzanAdress::Export(CArrayEx<CAdressExchange>& result)
{
    // The array is emptied before the start check, so a module that cannot start yields an empty
    // array and 0.
    result.RemoveAll();
    if (!Initialize())
        return 0;
    return GetPM()->ReadListedAddresses(result);
}

int CzanAdress::Insert(const CGpContext& ctx, int copyPreset)
{
    if (!Initialize())
        return 0;
    ModuleState& s = State();
    CAdrPM* pm = GetPM();
    // Nothing is inserted when the manager refuses changes, and the dialog is not even shown.
    if (pm->RefuseChange())
        return 0;
    CNewAdress dlg(ctx, copyPreset, pm->IsCtxValid());
    if (dlg.DoModal() != IDOK)
        return 0;
    const CString top = ctx.GetTopCtxName(1);
    // The top context name chooses what is made: "B" a branch, "R" an address; any other name
    // returns 0 after the dialog.
    if (top == u"B") {
        CzanTreeVar& row = *s.pTreeRow;
        // The shared row buffer is reset and named from the dialog; after InsertBranch its m_varID
        // gives the new id, which goes into the copied context at the branch's level.
        row = CzanTreeVar();
        row.m_strText = dlg.m_strName;
        if (!pm->InsertBranch(row))
            return 0;
        CGpContext told(ctx);
        const int b = told.GetLvlFromCtx(u"B", 1);
        const long id = static_cast<long>(row.m_varID.lVal);
        told.m_IDs[b] = IdText(id);
        row.m_strKind = u"B";
        row.m_nData[0] = 0;
        row.m_nData[1] = row.m_nData[2] = 17;
        row.m_nData[3] = 235;
        row.m_nData[4] = -1;
        row.m_nData[5] = 0;
        row.m_nData[7] = 1;
        told.m_nChangeType = CGpContext::ctModified;
        told.m_nAux = reinterpret_cast<INT_PTR>(&row);
        told.m_pSender = nullptr;
        // The document gets a ctModified notice whose m_nAux points at the filled row buffer.
        s.pDoc->TinyChange(nullptr, &told);
        return 1;
    }
    if (top != u"R")
        return 0;
    CAdressWork& work = *s.pWork;
    work.Reset(1);
    if (dlg.m_nCopy) {
        // The list's "Neu" asks for a new address (id -1); ticked there, the copy is of the address the window
        // shows as current, as with the list's copy button.
        long source = IdOf(ctx.GetTopCtxID(1));
        if (source <= 0) {
            if (CGuiManager* gui = CGuiManager::GetInstance()) {
                const CGpContext& current = gui->GetCtx();
                if (current.GetLvlFromCtx(u"R", 1) >= 0)
                    source = IdOf(current.GetIDFromCtx(u"R", 1));
            }
        }
        // The new address starts as the source's data, and its name is then replaced by the
        // dialog's name.
        work.AddressId = source;
        pm->ReadAddress(work);
    } else {
        // A blank address takes its branch id from the context's "B" level (0 when there is none)
        // and uses the typed name as its search term.
        work.BranchId = ctx.GetLvlFromCtx(u"B", 1) >= 0 ? IdOf(ctx.GetIDFromCtx(u"B", 1)) : 0;
        work.Branch.Empty();
        work.SearchTerm = dlg.m_strName;
    }
    work.Name = dlg.m_strName;
    if (!pm->InsertAddress(work))
        return 0;
    // From here on, work.AddressId is used for the notice, for entering the new address in the
    // GUI's context and for finding it in the list.
    CGpContext told = pm->BuildAddressContext(work.AddressId);
    told.m_nChangeType = CGpContext::ctModified;
    told.m_nAux = reinterpret_cast<INT_PTR>(&work);
    told.m_pSender = nullptr;
    s.pDoc->TinyChange(nullptr, &told);
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->CtxEnter(u"R", IdText(work.AddressId), s.pDoc, 0);
    pm->FindAddressInList(work.AddressId);
    return 1;
}

int CzanAdress::Delete(const CGpContext& ctx, int doNotAsk)
{
    if (!Initialize())
        return 0;
    CAdrPM* pm = GetPM();
    if (pm->RefuseChange())
        return 0;
    const CString top = ctx.GetTopCtxName(1);
    const long id = IdOf(ctx.GetTopCtxID(1));
    if (top == u"R") {
        // A top id of 0 or less, including text that does not parse, deletes nothing.
        if (id <= 0)
            return 0;
        if (!doNotAsk) {
            CString cond = u"ADR_ID = " + IdText(id);
            CString text;
            text.Format(DovrakTranslate(u"Wollen Sie die Adresse \n'%s'\nendgültig löschen?"),
                        AfxVariantToText(DaoLookup(pm->GetDatabase(), u"ADR_Name", u"Address", cond)));
            if (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return 0;
        }
        // The context is built from the id before DeleteAddress runs, and the quiet notice sent
        // afterwards uses it.
        CGpContext told = pm->BuildAddressContext(id);
        if (!pm->DeleteAddress(id))
            return 0;
        told.m_nChangeType = CGpContext::ctQuiet;
        told.m_pSender = nullptr;
        State().pDoc->TinyChange(nullptr, &told);
        return 1;
    }
    if (top == u"B") {
        int withAddresses = 0;
        if (!doNotAsk) {
            CString text;
            text.Format(
                DovrakTranslate(u"Die Branche \n'%s'\nsoll endgültig gelöscht werden.\n\nSollen hierbei auch die "
                                u"enhaltenen Adressen gelöscht werden?"),
                AfxVariantToText(DaoLookup(pm->GetDatabase(), u"BR_Name", u"Branch", u"BR_ID = " + IdText(id))));
            // Yes deletes the branch with its addresses, No the branch only, Cancel (the default
            // button) nothing; with doNotAsk the addresses are kept.
            const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
            if (answer == IDCANCEL)
                return 0;
            withAddresses = answer == IDYES ? 1 : 0;
        }
        if (!pm->DeleteBranch(id, withAddresses))
            return 0;
        CGpContext told(ctx);
        told.m_nChangeType = CGpContext::ctQuiet;
        told.m_pSender = nullptr;
        State().pDoc->TinyChange(nullptr, &told);
        return 1;
    }
    return 0;
}

void CzanAdress::MoveFirst()
{
    if (CAdrPM* pm = GetPM())
        pm->ListDataMoveFirst();
}

void CzanAdress::MoveNext()
{
    if (CAdrPM* pm = GetPM())
        pm->ListDataMoveNext();
}

void CzanAdress::MovePrev()
{
    if (CAdrPM* pm = GetPM())
        pm->ListDataMovePrev();
}

void CzanAdress::MoveLast()
{
    if (CAdrPM* pm = GetPM())
        pm->ListDataMoveLast();
}

int CzanAdress::IsCommandActive(UINT id)
{
    CAdrPM* pm = GetPM();
    // Before the module has opened, only ID_ADR_NEW is enabled.
    if (pm == nullptr || !State().nOpen)
        return id == ID_ADR_NEW ? 1 : 0;
    const long count = pm->ListDataGetRowCount();
    const long row = pm->ListDataGetCurrentRow();
    switch (id) {
    case ID_ADR_FIRST:
    case ID_ADR_PREV:
        return row > 0 ? 1 : 0;
    case ID_ADR_NEXT:
    case ID_ADR_LAST:
        // For example, with 5 rows and row 4 current, next and last are off; with row 0 current,
        // first and previous are off, and an empty list turns all four off.
        return count > 0 && row < count - 1 ? 1 : 0;
    case ID_ADR_NEW:
        // New is off for a read-only file, and copy and delete also need at least one row.
        return pm->IsReadOnly() ? 0 : 1;
    case ID_ADR_COPY:
    case ID_ADR_DELETE:
        return count > 0 && !pm->IsReadOnly() ? 1 : 0;
    case ID_ADR_PRINTLIST:
        return count > 0 ? 1 : 0;
    default:
        return 0;
    }
}

void CzanAdress::EndCellInput()
{
    if (auto* edit = dynamic_cast<CAdrEdit*>(State().pEditor))
        edit->EndCellInput();
}

int CzanAdress::ShowAddressBook(CWnd* parent)
{
    // The result shows only whether a frame was returned.
    return CAdrFrame::Open(parent) != nullptr ? 1 : 0;
}

void CzanAdress::ForgetView(CView* view)
{
    ModuleState& s = State();
    if (view == s.pNavigator) {
        s.pNavigator = nullptr;
        if (CAdrPM* pm = GetPM())
            pm->m_pNavigatorSource = nullptr;
    }
    if (view == s.pList)
        s.pList = nullptr;
    if (view == s.pEditor)
        s.pEditor = nullptr;
}

void CzanAdress::Shutdown()
{
    ModuleState& s = State();
    // The views themselves are not destroyed here, only forgotten; the document is deleted and the
    // buffers released, so the next Initialize starts from scratch.
    s.pNavigator = s.pList = s.pEditor = nullptr;
    delete s.pDoc;
    s.pDoc = nullptr;
    s.nOpen = 0;
    s.pTreeRow.reset();
    s.pWork.reset();
}
