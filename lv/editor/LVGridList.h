// CLVGridList: the positions grid. It shows the positions of one title, one row per position, in the LV grid
// (the LV's own quantities, texts and prices) or the bidder grid (one bidder's offer). The grid holds no data: the
// view answers each visible cell from the persistence manager's position list, decides which cells may be edited,
// writes what the user typed through the persistence manager, and builds the popup menus.
#pragma once

#include <memory>
#include <vector>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afxui/GridCtrl.h"
#include "dao/CDaoDatabase.h"
#include "lv/editor/LVEditorPanes.h"
#include "uiext/GpFormView.h"
#include "uiext/zanLineal.h"

class CItemWork;
class CLVPersistanceManager;
class CLVGridTextEditor;

class CLVGridList : public CzanFormView, public ILVPaneView
{
    DECLARE_DYNCREATE(CLVGridList)
public:
    CLVGridList();
    ~CLVGridList() override;

    enum
    {
        GRID_LV = 1,
        GRID_BIDDER = 2
    };
    // Field indexes: a field's place in its list (the LV list holds the first 23, the bidder list all 33).
    enum EField
    {
        F_ID, F_ACTION, F_POSITION, F_QUANTITY, F_UNIT, F_DESCRIPTION, F_COSTTYPE, F_EP, F_GP, F_PRODUCER, F_ITEMNO,
        F_OFFERED, F_ITEMGROUP, F_DEPERROR, F_CALCTYPE, F_CALCFIELD, F_REBATE, F_REBATEGROUP, F_OVERPOSITION,
        F_TEXTTYPE, F_TIME, F_FEETYPE, F_ERROR, F_OF_ID, F_OF_MATERIAL, F_OF_FEE, F_OF_REMARK, F_OF_EP, F_OF_GP,
        F_OF_QUANTITY, F_OF_OFFERED, F_OF_EPERROR, F_OF_GPERROR
    };

    // The columns of a grid kind (GRID_LV, GRID_BIDDER; any other leaves the grid empty) and view mode (0 to 3 in
    // the LV grid), with the user's stored widths; redraw shows them at once.
    void SetupColumns(int nGridKind, int nViewMode, int bRedraw);
    void MarkForReread() { m_bReread = TRUE; }
    void SetRulerSignals(int nFirst, int nSecond);
    void SetSettings(CLVGridSettings* pSettings);
    // Opens the position list of a title's context (the project's "P" or a bidder's) and shows it from the top.
    int ShowContext(const class CGpContext& ctx);

    int GetGridKind() const { return m_nGridKind; }
    CGridCtrl& GetGrid() { return m_Grid; }
    // The column ruler above the grid: it follows the caret of the open cell editor.
    CzanLineal& GetRuler() { return m_Ruler; }
    // The field shown in a column ("" for the mark column or none).
    CString GetColumnField(int nCol) const;
    int FindColumn(const CString& field) const;
    // The rich-text editor of the positions' texts (null until a text was first edited).
    CLVGridTextEditor* GetTextEditor() const { return m_pTextEditor; }
    void OnTextEditorDestroyed(CLVGridTextEditor* pEditor);
    // The text the status bar's first pane got last from the grid.
    const CString& GetStatusText() const { return m_strStatus; }

    // Positions and sub-positions.
    int ConvertToSubPosition(long nRow);
    int ConvertToNormalPosition(long nRow);
    void SetCurrentCellValue(const CString& strText);
    // Marks of the mark column.
    void ClearRowMarks();
    CArray<long> GetMarkedPositionIds();
    // Catalogue articles into positions (search mode, producer and item number as the caller has them).
    void InsertCatalogueArticles(int bNewRows, int nSearchMode, CString strProducer, const CString& strItemNo);
    // Article records as positions at the current row (new rows, or the current row written over first); the
    // number of positions written (0 for a locked LV or a grid of bids).
    long InsertArticleRecords(std::vector<CItemWork>& records, int bNewRows);
    // "Artikel in THB speichern" for the position of the row.
    void FilePosition(long nRow);
    // Undo of a text the catalogue (an article by its number, the kind letters "K" and "L", the text type, the
    // tender texts) put into a position: whether there is one to take back (the position still holds what the
    // catalogue wrote), and taking it back whole, the text with the price, the unit and every value the article
    // brought. An open cell editor is closed without taking its text.
    BOOL CanUndoCatalogueText();
    BOOL UndoCatalogueText();

    // As a view of the editor pane (standing there on its own, or inside the LV edit view): its slot chooses the
    // LV or the bidder grid.
    void SetPaneSlot(int slot) override;
    void OnProjectEntered(int structureDepth, int locked) override;
    void SetReadOnlyPane(int readOnly) override;
    void EndPendingInput() override;
    void SetEditSignals(int first, int second) override { SetRulerSignals(first, second); }
    int GetViewMode() const override { return m_nGridKind == GRID_LV ? m_nViewMode : -1; }
    void SetViewMode(int mode) override;
    void SetGridSettings(CLVGridSettings* pSettings) override { SetSettings(pSettings); }
    int GetLeastHeight() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The persistence manager the grid works on: the document's, unless one was set (tests).
    CLVPersistanceManager* PM();
    void SetPM(CLVPersistanceManager* pPM) { m_pPM = pPM; }

    // Keeps the class known by its name "CLVGridList" to the views that make it by name.
    static void RegisterClassName();

    static const CStringArray& LvFields();
    static const CStringArray& BidderFields();
    // Lines of a text: CR, LF or CR LF end a line; an empty text has one.
    static int CountTextLines(const CString& text);

protected:
    DECLARE_MESSAGE_MAP()
    // Grid notifications.
    void OnGetCellInfo(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCellInfo(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowContextMenu(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridSearch(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowSelected(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBidderMenuPrepare(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGetRowText(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDropRowText(NMHDR* pNMHDR, LRESULT* pResult);
    void OnCellTextChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnAnswerZero(NMHDR* pNMHDR, LRESULT* pResult);
    void OnCellEditStart(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGetCellEditor(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGetCellEditorValue(NMHDR* pNMHDR, LRESULT* pResult);
    void OnCellEditorFocusOut(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridNewRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridDeleteRow(NMHDR* pNMHDR, LRESULT* pResult);
    // Commands.
    void OnUnitCommand(UINT nID);
    void OnKindCommand(UINT nID);
    void OnToggleOffered();
    void OnToggleOfferInput();
    void OnSearchMaster();
    void OnImportOfferFile();
    // The articles of an offer file in their order, sub-articles marked as the exchange records mark them; 0
    // when the file cannot be read.
    int ReadOfferFile(const CString& path, std::vector<CItemWork>& records);
    static void KeepOfferGrouping(std::vector<CItemWork>& records);
    // New positions at the end of the list, one per record, sub-articles under the new position of their parent.
    void AppendOfferRecords(std::vector<CItemWork>& records);
    void OnRenumber();
    // Of count new rows from firstRow on, the first main position left without a number (its neighbours leave
    // none free, the LV numbers no positions itself): the user is told and asked whether to number the title's
    // positions anew from there.
    void OfferNumbering(long firstRow, long count);
    void OnInsertRow();
    void OnDeleteRow();
    void OnFileCurrentPosition();
    void OnEditCurrentCell();
    // Shift+Tab (the keyboard table's command): back to the previous editable cell.
    void OnBackTab();
    void OnCalculationInput();
    void OnSapConditions();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnUpdateLvOnly(CCmdUI* pCmdUI);
    void OnUpdateLvUnlocked(CCmdUI* pCmdUI);
    void OnUpdateRenumber(CCmdUI* pCmdUI);
    void OnUpdateEditCopyCut(CCmdUI* pCmdUI);
    void OnUpdateEditPaste(CCmdUI* pCmdUI);
    void OnUpdateDynPrompt(CCmdUI* pCmdUI);
    void OnUpdateOffered(CCmdUI* pCmdUI);

    // Reading rows.
    bool ReadRow(long nRow);
    const CStringArray& Fields() const;
    int FieldIndex(int nCol) const;
    COleVariant Value(int nField) const;
    CString Text(int nField) const;
    double Number(int nField) const;
    char16_t KindLetter() const;
    void FillLvCell(NMGRID* nm);
    void FillBidderCell(NMGRID* nm);
    void SetLvRowEditability(long nRow);
    void SetBidderRowEditability(long nRow);
    CString GpText(char16_t kind, bool offered, double amount) const;

    // Editing (LVGridEdit.cpp).
    // The kind rules for a letter typed or chosen on the current row; 1 when the letter may be written (after a
    // conversion into or out of a sub-position), 0 when it was refused or already handled.
    int CheckKindLetter(long nRow, char16_t letter, bool commands);
    long WriteField(long nRow, const CString& field, COleVariant& value);
    void AfterWrite(long nRow, const CString& field, const COleVariant& value, long changed);
    void MoveOnAfterInput(long nRow, const CString& field);
    void LookUpArticle(long nRow, const CString& itemNo);
    // An article about to be written over the position of the row: a position that is not offered is offered
    // with the article's price only when the user says so, as for a price typed; otherwise it keeps its own price
    // and stays not offered. FALSE when the row cannot be read.
    BOOL AskOfferedForArticle(long nRow, CItemWork& article);
    // In the brand editions an article of the brand's own catalogue brings its whole text: the rest of its article
    // text follows its short text after a line break.
    void AppendBrandText(CItemWork& article);

    // The catalogue undo (LVGridUndo.cpp): what the position held before the catalogue wrote into it (kept while
    // the catalogue writes into the same position again, so that one Undo takes back all of it) and what it held
    // after.
    void RememberBeforeCatalogue(long nRow);
    void RememberAfterCatalogue(long nRow);
    void ForgetCatalogueUndo();
    // The row of the position with the id in the list shown, -1 when it is not there.
    long FindPositionRow(long nPositionId);
    void ShowStatus(const CString& text);
    void RedrawAll();
    void SyncRowCount();
    // The editor pane's slot of this view or of the view it stands in; -1 outside the pane.
    int OwnSlot() const;

    CGridCtrl m_Grid;
    CLVGridTextEditor* m_pTextEditor = nullptr;
    CzanLineal m_Ruler;
    CFont m_RulerFont;
    CLVPersistanceManager* m_pPM = nullptr;
    CLVGridSettings* m_pSettings = nullptr;
    CLVGridSettings m_DefaultSettings;
    std::vector<int> m_columns; // field index per grid column, -1 the mark column
    int m_nCurrentColumn = -1;
    int m_nMarkColumn = -1;
    int m_nGridKind = 0;
    int m_nViewMode = 0;
    BOOL m_bRowHeightFollowsText = FALSE;
    CArray<COleVariant> m_values;
    long m_nCachedRow = -1;
    BOOL m_bReread = TRUE;
    CDaoChangeMark m_row0Mark; // where the list's tables stood when row 0 was read (cached row 0 only)
    std::vector<int> m_marks;
    CString m_strStatus;
    int m_nRenumbering = 0;
    int m_nDropping = 0;
    CString m_strLayoutKey;
    CString m_strShownTitle; // root name, root id and title id of the list shown
    long m_nUndoPositionId = 0;
    std::unique_ptr<CItemWork> m_pUndoBefore;
    std::unique_ptr<CItemWork> m_pUndoAfter;
};
