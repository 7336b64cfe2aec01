// CLVGuiManager: the program's GUI manager. It builds the main window's panes (the tab window on the left with
// the LV tree, the bidder tree, the text book's and the address book's navigators; the editor pane above and
// the output view below on the right), chooses the views of the right column for each context, follows the tab
// window and the trees, sets the function keys and answers the program-wide commands of the LV editor.
#pragma once

#include <memory>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "comm/Utils/TreeVar.h"
#include "exchange/model/AdressExchange.h"
#include "afxui/CWnd.h"
#include "framework/GuiManager.h"
#include "framework/Observer.h"
#include "lv/editor/LVEditorPanes.h"

class CArtikelSetList;
class CCmdUI;
class CLVOutputView;
class CLVAppPrintHost;
class CLVGridList;
class CLVPrintJob;
class CLvProject;
class CLVPersistanceManager;
class CLVTreeView;
class CView;
class CzanFKeyBar;
class CzanSplitterWnd;
class CzanTabWnd;
class CzanStdOut;

// The address book's views and steps, handed over by the program where the module is installed.
struct LVAddressModule
{
    int (*Initialize)() = nullptr;
    CView* (*GetNavigator)(CWnd* parent) = nullptr;
    CView* (*GetList)(CWnd* parent) = nullptr;
    CView* (*GetEditor)(CWnd* parent) = nullptr;
    void (*FillNavigator)() = nullptr;
    // The navigator's tab shown again: its current place becomes the views' place.
    void (*EnterNavigator)() = nullptr;
    void (*MoveFirst)() = nullptr;
    void (*EndCellInput)() = nullptr;
    // The address book's search: the addresses the user chose; non-zero when some were.
    int (*Search)(CArrayEx<CAdressExchange>& result) = nullptr;
};

class CLVGuiManager : public CGuiManager, public CObserverTarget
{
    DECLARE_DYNAMIC(CLVGuiManager)
public:
    // Tabs of the tab window.
    enum { TabLV = 0, TabTenderer = 1, TabTextBook = 2, TabAddressBook = 3 };

    CLVGuiManager();
    ~CLVGuiManager() override;

    int Init() override;
    // The commands of the function-key bar go, when nothing on the focus's way answers them, to the views the
    // current context shows, so that a key does what its button says wherever the focus is in the window.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void TinyChange(int target, const COleVariant& value) override;
    using CGuiManager::TinyChange;
    void AfterChange(const CGpContext& ctx) override;
    void TinyRollback(CGpGuiObject* gui) override;
    int BeforeWorkSpaceClose() override;
    int BeforeWorkSpaceSave() override;
    void AfterWorkSpaceSave() override;
    void ShowModifiedStatus() override;
    void ShowErrorStatus(int status, long level) override;
    void OnCtxChange() override;
    void BeforeCtxChange() override;
    void ViewsForContext() override;
    int OnCreateClient(CFrameWnd* frame, CCreateContext* ctx) override;
    int HandleEvent(CObserverSource* source, CObserverEvent* event) override;

    // The help id for F1 where the focused control and the windows around it have none: in the tab window (its
    // tab bar) the one of the pane it shows.
    DWORD HelpIdOfFocus() const;
    // Stores the pane sizes; called when the main frame goes away.
    void SaveLayout();
    void SaveSettings() { SaveLayout(); }
    // The main window goes: its panes are forgotten (nothing is reached through them any more).
    void OnFrameDestroyed();
    void SetFunctionKeys(CzanFKeyBar* pBar);
    // Sets the keys anew when a text editor became the active view or stopped being it (the main window asks).
    void FollowActiveView();
    void SetFont(const CString& name);
    void SetFontSize(int size) { m_nFontSize = size; }
    void SetEditSignals(int s1, int s2);
    // Hands the text font to the text fields of the views in the editor pane (after they were made and whenever
    // the font changes).
    void ApplyTextFont();
    CString GetShortTextLines(const CString& text) const;
    void ReloadTrees();
    // Where the user stands in the tab window: the tab shown, the current node of each structure tree and, where the
    // positions grid of the LV shows a title, its current cell (row -1: none).
    struct TreePlace
    {
        int tab = 0;
        CGpContext lv;
        CGpContext tenderer;
        long row = -1;
        int column = -1;
    };
    TreePlace GetTreePlace() const;
    // Shows that place again in trees loaded anew (each node as far down its path as its records are still there),
    // makes the node of the tab shown the views' place and, where the grid shows the same title again, goes to the
    // cell (the last row where the title has fewer now).
    void ShowTreePlace(const TreePlace& place);
    // The positions grid of the LV while it is shown (with the positions of a title); null otherwise.
    static CLVGridList* ShownTitleGrid();
    void LockEditing(int locked);

    void SetOtherInstanceHoldsMutex(int flag) { m_bOtherInstance = flag; }
    int IsOtherInstanceHoldingMutex() const { return m_bOtherInstance; }
    // The project's head form shows the project's flags; with storeShownDates its dates are committed as shown
    // (a new LV).
    void UpdateHeaderForm(int storeShownDates);
    // Starts the catalogue module (once; later calls give its first result): read-only in an instance that runs
    // beside another one, limited to the text books (".THB") in the editions that ship their own.
    int InitializeCatalogue() const;

    // Panes and views
    CzanStdOut* GetOutputView() const;
    CLVOutputView* GetLVOutputView() const { return m_pOutput; }
    CzanSplitterWnd* GetSplitter() const { return m_pInner; }
    CzanSplitterWnd* GetOuterSplitter() const { return m_pOuter; }
    CzanTabWnd* GetTabWnd() const { return m_pTab; }
    CLVTreeView* GetLVTree() const { return m_pLVTree; }
    CLVTreeView* GetTendererTree() const { return m_pTendererTree; }
    CView* GetPaneView(int slot) const { return CLVEditorPanes::GetView(slot); }
    CView* GetCurrentUpperView() const { return m_pCurrentUpper; }
    CView* GetLowerView() const;
    CView* GetPlaceholder() const { return m_pPlaceholder; }
    int IsLVTabActive() const { return m_bLVTabActive; }
    int GetViewMode() const { return m_nViewMode; }
    CSize GetLeftPaneSize() const { return m_sizeLeft; }
    CSize GetUpperPaneSize() const { return m_sizeUpper; }
    int GetFontSize() const { return m_nFontSize; }
    CString GetFontName() const { return m_strFontName; }
    int GetShortTextLineCount() const { return m_nShortTextLines; }
    int GetTakeShortText() const { return m_bTakeShortText; }
    int GetBeep() const { return m_bBeepOnTextInput; }
    // The options sheet's values, in force at once.
    void SetShortTextOptions(int lines, int takeShortText);
    void SetBeep(int on) { m_bBeepOnTextInput = on; }
    CView* GetAddressNavigator() const { return m_pAdrNavigator; }
    CView* GetTextBookEditor() const { return m_pKatEditor; }
    CView* GetTextBookList() const { return m_pKatList; }

    // The address book's entry (its own window, where the panes have no address book) and its views.
    using AddressBookOpener = int (*)(CWnd* pParent);
    static void SetAddressBookOpener(AddressBookOpener opener);
    static void SetAddressModule(const LVAddressModule& module);
    static const LVAddressModule& GetAddressModule();

    // The print controller (made on first use) and the print and preview commands.
    CLVPrintJob* GetPrintJob();
    void RunPrint(BOOL bPreview);
    void OnFilePrint();
    void OnFilePrintPreview();

    // The commands whose windows are not part of this program answer with one message box.
    static CString NotAvailableText(const CString& command);

    // Import and export through the exchange library: the format ids offered (in the order of the choice
    // dialog), the file name proposed for an export (an LV file's path without ".zlv"), and the host side of
    // the facade's exchange callback.
    static void ExportTypeIds(bool hasBidder, CArray<long, const long&>& ids);
    static void ImportTypeIds(const CString& editionName, bool hasBidder, CArray<long, const long&>& ids);
    static CString ExportFileName(const CString& documentPath);
    int Export(CzanExchangeParams* params, CzanExchangeData** data) override;
    int Import(CzanExchangeParams* params, CzanExchangeData* data) override;
    int ImportInfo(CzanExchangeParams* params, CArray<CzanExchangeInfoData>& info) override;
    // Before a GAEB export: positions of the tree without a number are named, and the user is offered to give
    // them the next free numbers of their titles. true when they were numbered (the tree is to be made again).
    bool OfferToNumberPositions(const CLvProject& project);
    // The cause of the last import the LV refused (shown to the user, in the output view with the outcome and, for a
    // GAEB file, at the end of its log); empty when it came in or the user cancelled.
    const CString& ImportFailure() const { return m_strImportFailure; }
    // The goods basket of Extras › Materialdaten (made on first use).
    CArtikelSetList& Basket();

protected:
    DECLARE_MESSAGE_MAP()
    // Owned; made on first use and deleted with the manager (DeletePrintJob).
    CLVAppPrintHost* m_pPrintHost = nullptr;
    CLVPrintJob* m_pPrintJob = nullptr;
    void DeletePrintJob();
    CLVPersistanceManager* GetLVPM() const;
    void PutUpper(CView* view);
    // Keeps the editor pane high enough for ten rows of its positions grid, unless the user moved the splitter.
    void KeepGridRows();
    void PutLower(CView* view);
    void RebuildTreeRoots(CLVPersistanceManager* pm);
    void InsertStructureNode(int level);
    // Asks the name of a new node of the context's top level (the dialog with the recent names) and lets the
    // data layer insert it; the row of the new node (IsNodeCreated tells whether one was made).
    CzanTreeVar InsertWithDialog(CGpContext& ctx);
    int HasStructure() const;
    // The place the navigator of the tab shown stands on (its root where nothing is selected) becomes the views'
    // (now: at once, else when the program next waits for input).
    void EnterNavigatorPlace(int now = 0);

    // Commands
    void OnNewNode(UINT nID);
    void OnAddressBook();
    void OnStandardSize();
    void OnViewMode(UINT nID);
    void OnUpdateViewMode(CCmdUI* pCmdUI);
    void OnFunctionKey(UINT nID);
    void OnDin276();
    void OnUpdateFromTextBook();
    void OnMergeTitles();
    void OnPackingUnits();
    void OnProjectDataImport();
    void OnProjectManager();
    void OnOfferEvaluation();
    void OnNotAvailable(UINT nID);
    void OnSaveTextBook();
    void OnManuals();
    void OnProjectAdministration();
    void OnOnlineUpdate();
    void OnSapLogin();
    void OnUpdateSapLogin(CCmdUI* pCmdUI);
    void OnSapQuery();
    void OnSapRebates();
    void OnUpdateSapRebates(CCmdUI* pCmdUI);
    void OnTendererList();
    // After the current bidder may have changed (the bidder list, an offer imported into a new bidder): the
    // bidder part's views show the current one; in the bidder part a changed bidder's context is entered anew
    // (the LV part's when no bidder is left). before: the current bidder's id before (0 none).
    void FollowCurrentTenderer(long before);
    void OnLvExport();
    void OnLvImport();
    // Writes the outcome of an exchange (1 success, 0 failure, else cancelled: nothing) to the output view.
    void ReportExchange(int result, bool exportDone);
    void OnOptions();
    // Extras › VDI 3805-Produkte: a product of the part chosen in the main-group dialog, shown with its TGA number.
    void OnVdiChooseProduct(UINT nID);
    void OnVdiDebugMode();
    void OnUpdateVdiDebugMode(CCmdUI* pCmdUI);
    // Extras › Materialdaten: the material library's goods basket, article-set choice and DATANORM import, opened
    // as a calling program opens them.
    void OnMatBasket(UINT nID);
    // Extras › Materialdaten › Warenkorb in Titel übernehmen: the basket's articles become positions of the title
    // shown in the positions grid, and the basket is empty again.
    void OnMatBasketTake();
    void OnUpdateMatBasketTake(CCmdUI* pCmdUI);
    void OnMatChooseSet();
    void OnMatDatanorm();
    void OnUpdateNeedsStructure(CCmdUI* pCmdUI);
    void OnUpdateSave(CCmdUI* pCmdUI);

    int m_bOtherInstance = 0;
    int m_nShortTextLines = 2;
    // What the positions grids follow of the settings (the short-text lines give the rows' height in view mode 1).
    CLVGridSettings m_GridSettings;
    int m_bTakeShortText = 1;
    int m_nViewMode = 1;
    int m_bLVTabActive = 1;
    int m_bBeepOnTextInput = 0;
    int m_nEditSignal1 = 2;
    int m_nEditSignal2 = 8;
    int m_nFontSize = 0;
    CString m_strFontName;
    CSize m_sizeLeft{300, 100};
    CSize m_sizeUpper{530, 450};

    CzanSplitterWnd* m_pOwnedOuter = nullptr;
    CzanSplitterWnd* m_pOwnedInner = nullptr;
    CzanTabWnd* m_pOwnedTab = nullptr;
    CzanSplitterWnd* m_pOuter = nullptr;
    CzanSplitterWnd* m_pInner = nullptr;
    CzanTabWnd* m_pTab = nullptr;
    CView* m_pPlaceholder = nullptr;
    CView* m_pSparePlaceholder = nullptr;
    CLVTreeView* m_pLVTree = nullptr;
    CLVTreeView* m_pTendererTree = nullptr;
    CLVOutputView* m_pOutput = nullptr;
    CView* m_pCurrentUpper = nullptr;
    CView* m_pAdrNavigator = nullptr;
    CView* m_pAdrList = nullptr;
    CView* m_pAdrEditor = nullptr;
    CView* m_pKatEditor = nullptr;
    CView* m_pKatList = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    int m_bRootsRebuilt = 0;
    CString m_strImportFailure;
    bool m_bImportCancelled = false; // the user ended the import at the question to save the LV at hand
    // The goods basket of Extras › Materialdaten: it keeps what is put into it for the run, until its articles are
    // taken into a title or it is emptied in its dialog.
    std::shared_ptr<CArtikelSetList> m_pBasket;
    int m_bKeysForEditor = 0;        // the keys were set while a text editor was the active view

    bool ActiveViewIsEditor() const;
};
