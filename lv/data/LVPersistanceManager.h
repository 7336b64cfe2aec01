// CLVPersistanceManager: the persistence manager of an LV document. It creates the LV schema, opens LV files
// and brings them to the current schema inside the document's transaction, saves with a backup, loads the
// user's options and keeps the project record's values (flags, currency, VAT) in memory.
//
// States: constructed (options at their defaults) -> Init (options loaded) -> NewWorkspace or OpenWorkspace
// (a database is open, the members mirror the project row) -> edits -> SaveWorkspace (project row written from
// the members, the transaction committed) -> CloseWorkspace -> destroyed (options written back). A failed open
// always leaves a new, empty LV open, and the file that could not be opened as it was.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "dao/CDaoRecordset.h"
#include "framework/DaoPM.h"
#include "framework/GpContext.h"
#include "lv/data/LVCtxNames.h"
#include "lv/data/LvMoney.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/PMStructure.h"
#include "exchange/calc/Din276.h"
#include "exchange/model/ZanExchangePlainData.h"

class CAdressExchange;
class CArchive;
class CItemExchange;
class CDaoRecordset;
class CDaoDatabase;
class CDaoTableDef;
class CLvProject;
class CLvStructure;
struct LvColumnDef;
class CItemWork;
class CItemExchange;
class CzanExchangeParams;
class CGpGuiObject;
class CPsTenderer;
class CTextAbbreviations;
class ILvSapConnection;

// The rows of a node's cumulated values: row 0 the node itself, then its children. The rows given as names and
// nets come first; rows taken from the open position list follow, kept as the list read them and converted when
// one is asked for.
// The mark of a row, a node or a bidder on every surface of the comparison (its print, lvtool compare, the output
// view): F for one in error, NA for one not offered, nothing for one offered without error.
CString LvComparisonMark(bool error, bool offered);

class CLvSumRows
{
public:
    INT_PTR GetSize() const { return names.GetSize() + listNames.GetSize(); }
    // A bidder's row in error (an offer, a node or the bidder marked by the evaluation); a row of the LV's own that
    // holds a position whose article the catalogue no longer has.
    bool IsMarked(INT_PTR row) const { return row >= 0 && static_cast<size_t>(row) < marked.size() && marked[row]; }
    CString GetName(INT_PTR row) const;
    void GetNet(INT_PTR row, COleVariant& net) const;
    // All rows as names and nets.
    void GetAll(CStringArray& allNames, CArray<COleVariant>& allNets) const;

    CStringArray names;
    CArray<COleVariant> nets;
    std::vector<bool> marked; // by the rows (names, then listNames)
    CDaoFieldValues listNames;
    CDaoFieldValues listNets;
};

class CLVPersistanceManager : public CDaoPM
{
    DECLARE_DYNCREATE(CLVPersistanceManager)

public:
    CLVPersistanceManager();
    ~CLVPersistanceManager() override;

    // --- Lifecycle --------------------------------------------------------------------------------------------
    int Init(CGpDocument* document) override;
    void SetModified(int modified) override;
    // A new LV in a temporary file; the name is ignored. The first of a process (per edition) is made table by
    // table, every later one from the bytes the first had before its project row.
    int NewWorkspace(LPCTSTR name) override;
    // The next new LV is made table by table again (for tests that compare both ways).
    static void ForgetNewLvImages();
    // 1 when the file is open; 0 when the manager fell back to a new, empty LV (which is then open). A Jet
    // file is only read: its content goes into a new, unnamed LV (a temporary file, as a new LV has), the
    // user is told so, and the first save asks for a name.
    int OpenWorkspace(LPCTSTR path) override;
    // Whether the file opens as an LV (read briefly, nothing written): a file that is no database, or a database
    // without the LV's tables, is named with why and refused; for a file of the old format the user is asked
    // whether to convert it, and a no refuses it (a yes is not asked again by its open). For a command that would
    // otherwise give up the open LV for it; it calls ForgetCheckedLvFile once its open is done or given up.
    static int CheckLvFile(LPCTSTR path);
    static void ForgetCheckedLvFile();
    // The kind of file of the LVs' file dialogs, under which the folder last used for LVs is kept.
    static constexpr const char16_t* LvFileKind = u"zlv";
    // Keeps the folder of the open file (not of a new LV's private copy) as the one last used for LVs.
    void RememberLvFolder() const;
    int CloseWorkspace() override;
    int SaveWorkspace(LPCTSTR path) override;
    // The folder the file dialogs for LVs start in: the folder of the LV opened, saved or chosen last, else the
    // project folder, else the user's documents folder (with a trailing "/"); never a folder of the program's own.
    static CString GetLvFolder();
    // Recomputes the price comparison when the project is marked for recalculation or when forced.
    int CalcPriceComparison(int onlyPrinted, int force);

    // --- Schema upgrade and column repair ---------------------------------------------------------------------
    // Brings a file of an older version to the current schema inside the open transaction: the tables and
    // columns it lacks are added (whatever its version text says), then it is stamped with the current version.
    // A version newer than this program's is refused. 1 done; 0 after a reported error or a refusal. With
    // schemaCurrent the file is known to hold every table and column already (a new LV made from the bytes of
    // one that went through the step): only the stamp and the values are written.
    int UpgradeVersion(CString version, bool schemaCurrent = false);
    // Adds the columns any file may lack. 1 done; 0 after a reported error.
    int RepairColumns();
    // Gives a file from before it the index of the sub-positions by their parent.
    int IndexOverPositions();
    int OpenAdditionalList();
    void InsertAdditional(long row);
    void GetAdditionalFieldValue(COleVariant& value, long row, const CString& field);

    // --- Positions ---------------------------------------------------------------------------------------------
    // Opens the position list of the title that is the deepest level of the context (with the offers of the
    // tenderer when level 0 is a tenderer). 1 when a list was opened.
    virtual int OpenPositionList(const CGpContext& ctx);
    // Fills an item record from one row of the open position list.
    int GetPositionValues(long row, CItemWork& item);
    // One value per name from a row of the list; a name that is no column of the list ends the row (still 1).
    int ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& names) override;
    using CDaoPM::ListDataGetRow;
    // POS_Description of the row with that POS_Order (-1: the current row), or its calculation text in the
    // calculation view.
    CString GetPositionText(long order);
    static char16_t GetPositionKind(CDaoRecordset* rs);
    // withChildren 0: whether the row is a parent; 1: whether it is an ordinary position with sub-positions.
    int GetSubPositionCount(long row, int withChildren);
    // Writes an item record into a row, then its surcharge check, its parent's sums and its offers' quantity.
    void SetPositionValues(long row, const CItemWork& item);
    // Copies every column but the keys, the title, the parent link, the number and the order.
    void CopyPositionContents(long sourceId, long targetId);
    // A kind change of a row as the positions grid makes it: 1 when the letter (0 or a blank for an ordinary
    // position) may be written, after the conversion to or from a sub-position that it means; 0 when the change
    // is no change, is not offered in this edition or is refused, the refusal then in refusal.
    int PrepareKindChange(long row, char16_t letter, CString& refusal);
    // The row becomes a sub-position of the position above it (or of that one's parent); 0 with the refusal.
    int ConvertRowToSubPosition(long row, CString& refusal);
    // The lowest sub-position of a parent becomes an ordinary position; 0 for any other row.
    int ConvertRowToNormalPosition(long row);

    // Edits one field of a row as the grid does (normalising, questions, follow-ups). 0 when nothing was
    // written; else 1 plus the further rows changed.
    long ListDataSetFieldValue(COleVariant& value, long row, const CString& field) override;
    using CDaoPM::ListDataSetFieldValue;
    // Why a number typed into a number field of a row cannot be stored as typed (empty when it can): it is beyond
    // what the field holds to its last decimal, it has more decimals than a quantity or a time holds, or the total
    // it makes with the row's quantity or unit price is beyond the cent. The grid and the tools refuse it alike.
    // Without decimals, only the size and the total are looked at (a text refused for its digits already).
    static CString TypedNumberRefusal(const CString& field, double number, double quantity, double unitPrice,
                                      bool decimals = true);
    void SetOfferInputField(long bit);
    void ClearOfferInputField(long bits);

    // Inserts an empty position at a row (at the end when the row is not below the count). 1 inserted.
    int ListDataInsert(long row) override;
    // Gives a main position of the list that has no number yet a free number of its title that fits its place:
    // above the number of the main position before it and below the number of the one after it, on from the one
    // before by the project's step, else halfway between the two (a number taken is passed over; four position
    // digits at most). 1 when the row was numbered; 0 when it is no main position, already has a number, or no
    // number fits between its neighbours.
    int NumberNewPosition(long row);
    // Every main position of the LV without a number (an ASD file's, an order list's) numbered as NumberNewPosition
    // numbers them one after the other, in one pass over the LV (lvnumbers::NumberTitle: where the step leaves too
    // little room, the free numbers spread); the list open before is opened again. The count numbered.
    int NumberUnnumberedPositions();
    // For a main position of the list without a number: 1, with the numbers of the numbered main positions
    // before and after it in its title (empty where there is none). 0 for any other row.
    int MissingNumberPlace(long row, CString& before, CString& after);
    // Numbers the main positions of the row's title anew from the row on, by the project's step on from the
    // number before it, whatever the LV's automatic numbering; surcharges and rebate rows that named positions
    // from there on are marked and named. 1 when positions were numbered.
    int RenumberPositionsFrom(long row);
    // Deletes count rows from a row on: the positions with the offers of every bidder. 1 when rows were deleted.
    int ListDataDelete(long row, long count) override;
    void DeletePositionById(CDaoRecordset* rs, long positionId, int notify);

    // Sub-positions and position-wide operations.
    int CalcEffectiveQuantities(CStringArray& names, CArray<CArray<COleVariant>>& rows);
    void MergeTitleQuantities();

    // Surcharges and surcharge references.
    void ApplyAdditionals(int silent, int refresh);
    void SetAdditionalFieldValue(const COleVariant& value, long row, const CString& field);
    void DeleteAdditional(long row, long count);
    // Rechecks the surcharge position a recordset stands on: its Dependency rows, price and POS_DepError.
    int CheckSurchargePosition(CDaoRecordset* rs, int silent);
    void CheckDependencies();
    // Rebuilds the Dependency rows of a position and recomputes it (CheckSurchargePosition).
    int UpdatePositionDependencies(CDaoRecordset& position, int silent);
    // Adds a tenderer; the project flags in memory follow the file (the first tenderer locks the LV).
    long AddTendererRows(const CStringArray& names, const CArray<COleVariant>& values);

    // --- Project flags and project record -------------------------------------------------------------------
    long GetProjectFlags() const { return m_lProjectFlags; }
    void SetProjectFlags(long mask, long value);
    void StoreProjectFlags(int renumber, int step);
    int IsAutoRenumber() const;
    int GetPositionStep() const;
    int IsLvLocked() const;
    // Why the LV takes no changes, for the status bar when a key is refused, and how to lift the lock where the
    // program offers a way (the options page of the current LV, once the LV has bidders); empty when it is not
    // locked.
    CString GetLockText();
    void UpdateProjectFlags(int lock);
    // Takes the flag word from the file again (after a rollback), with the lock it carries; writes nothing.
    void ReadProjectFlags();
    int GetStructureDepth() const;
    int CtxDepthToLevel(int depth) const;
    bool IsParentLevel(int levelA, int levelB) const;
    long GetDefaultProjectFlags() const;
    long GetOfferInputFlags() const { return m_lPsInputFlags; }
    bool HasCurrentTenderer();
    long GetCurrentTendererID();
    int SetCurrentTenderer(long tendererId);
    int SetTendererField(long tendererId, const CString& column, int value);
    int DeleteTenderer(long tendererId);
    bool IsStructureEmpty();
    CString GetCover();
    CString GetContract();
    void GetPreAndPostText(CString& preText, CString& postText);
    int SetOfferNumber();
    int GetSapFlags();
    void UpdateSapFlags();
    int StoreSapRebateDefaults();
    CString HasTormakCatalogue();
    // The assignment list "column = 'value', ..." for the attributes of a project-interface node (attribute name
    // to value) through a map of attribute names to columns, in the map's order. "NAME" and "PR" values are
    // split at "&n" (see the source); values have their apostrophes doubled.
    static CString BuildInterfaceSetList(const std::map<CString, CString>& attributes,
                                         const std::vector<std::pair<CString, CString>>& columns);

    // Handed on to the structure member: the walks that the LV print, the printed price comparison and the
    // exports take row by row (see CPMStructure).
    int ExportLvData(int mode);
    int ExportPsData(int withIdeal, int withMiddle);
    int BuildLvPrintData(CStringArray& names, CArray<COleVariant>& values);
    int BuildPriceMirrorData(CStringArray& names, CArray<COleVariant>& values);

    // Forwarded to the calculator.
    int CalcStructureSums(int force);
    // The sums of the nodes marked as changed (and of the project) brought up to date, quietly; nothing to do
    // when no node is marked. What a view showing sums calls before it reads them.
    int CalcMarkedSums();
    // The same for the sums of a bidder (0: of every bidder) that his edited offers marked: what reads a bidder's
    // stored sums calls it first.
    int CalcMarkedTendererSums(long tendererId);
    int CalcTendererSums(long tendererId);
    int CalcTenderer(long tendererId);
    int UpdateComparable(long positionId);
    // The bidder list of the price comparison (LVPriceComparison.cpp): every bidder (or the printed ones) by name
    // (order 1) or rank, with net, rebates, gross and the percentage of the best offer; optionally the middle
    // bidder (the mean of the printed bidders) and the ideal bidder (the lowest offer per position, rebuilt as a
    // pseudo bidder row on every call). Looking leaves the change count as it was. 1 done.
    virtual int CalcIdealTenderer(CArray<CPsTenderer>& list, int onlyPrinted, int withAddress, int showDiscount,
                                  int order, int withIdeal, int withMiddle);
    // The offered items with the unit price of each printed bidder (-1, the ideal bidder left out) or of one.
    int GetOfferItems(long tendererId, CArray<CItemExchange>& items);
    // The counted positions that no printed bidder has priced, as "title number.position number".
    int GetUnpricedPositions(CStringArray& positions);

    // --- Bidders (LVTenderers.cpp) ------------------------------------------------------------------------------
    // A bidder under the name, made unique by a running number ("name", "name2", ...); the new TD_ID, 0 when
    // nothing was created (an empty name).
    long AddTenderer(const CString& name);
    // A bidder from an address record (the name is not made unique: the unique index refuses a taken one).
    long AddTendererFromAddress(const CAdressExchange& address);
    // Gives a bidder another name (blanks around it cut off). 1 renamed; 0 for an empty name, and, told to the
    // user, for a name another bidder has or one too long.
    int RenameTenderer(long tendererId, const CString& name);
    // Twelve address fields of a bidder as names and values; the record's name and address.
    void GetTendererAddressFields(long tendererId, CStringArray& names, CArray<COleVariant>& values);
    void GetTendererAddress(long tendererId, CPsTenderer& tenderer);
    // The rebate list of the current bidder, rows counted from 0. Changes count as changes of the LV and
    // recompute the bidder's rebate totals; out-of-range rows do nothing.
    void OpenRebateList();
    void GetRebateFieldValue(COleVariant& value, long row, const CString& field);
    void InsertRebate(long row);
    void DeleteRebate(long row, long count);
    void SetRebateFieldValue(const COleVariant& value, long row, const CString& field);
    // Copies a bidder's offer (-1: the current bidder) into the positions, applies its rebates and makes its
    // address the contractor's ("AN"). 1 done.
    int AcceptTendererOffer(long tendererId);
    // The bidders' unit prices times the factor into the manufacturers' catalogue, for every position that names
    // an article of it (producer and item number): the bidder's own (tendererId > 0) or the middle bidder's, the
    // mean of the printed bidders that offered the position (-1). The number of articles written (0 also after an
    // error, which is shown); -1 when the catalogue could not store them.
    int WriteTendererPricesToCatalogue(long tendererId, double factor);

    // --- Structure tree, nodes and subtrees (LVStructureTree.cpp) -----------------------------------------------
    // The rows of the context tree: the root (project or tenderer), the top nodes, or the children of the
    // context's top node.
    int TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx) override;
    // Asks for the name of a new node of the context's top level under the level above and creates it; the row
    // of the node last created (IsNodeCreated tells whether this call created one).
    CzanTreeVar TreeDataInsert(CGpContext& ctx) override;
    // Deletes the context's top node with everything below it after the user's Yes. 1 deleted.
    int TreeDataDelete(CGpContext& ctx) override;
    // Keeps the names of the nodes on the current path in step with the context.
    void OnCtxChange() override;
    int IsNodeCreated() const { return m_nNodeCreated; }
    // Raises the structure depth (0 to 2) by putting a new unnamed trade, then Los, above the top nodes.
    void AddStructureLevel(int depth);
    // Moves the context's top node to the place of a sibling. A target under another parent is refused (0).
    int MoveStructureNode(const CGpContext& ctx, long targetId);
    // Pastes a copied subtree before the target (same level) or into it as its last child (the level above).
    // 1 when the subtree was written.
    int InsertStructureData(const CLvStructure& node, const CGpContext& target);
    // A name no sibling under parent has: the name itself, "Kopie von <name>", "Kopie (2) von <name>", ...
    void MakeCopyName(CString& name, long parentId);
    // Progress totals of structure-wide work; deeper and later items weigh more.
    int CountStructureItems();
    int CountProjectExchangeItems(const CLvProject& project);
    static int CountExchangeItems(const CLvStructure& node, int index);
    // The subtree of a node (0: the whole LV) as exchange records; with intoRoot the node itself is copied onto
    // root, else it becomes root's first child. Nonzero when filled.
    int ExportLvStructure(CLvStructure& root, long structureId, int intoRoot = 0);
    // The same with the tenderers' offers and sums (all printed tenderers, or one).
    int ExportPsStructure(CLvStructure& root, long structureId, long tendererId);
    // A bidder's bid as a GAEB writer takes it: the project and the whole LV with that bidder's unit prices and
    // the totals the LV holds for them on every item, and the bidder named as the contractor (address 4), so that
    // the file comes back as his. The program's export from the bidder view and lvtool's --bidder write it. 1 filled.
    int ExportTendererOffer(CLvProject& project, long tendererId);
    // The project with the printed bidders (and the middle and ideal bidder when asked) and the price-comparison
    // tree: every node and position with one offer per printed bidder, the computed ones after them. 1 filled.
    int ExportPsProject(CLvProject& project, int withIdeal, int withMiddle, int withSkonto);
    // The exchange data of a spreadsheet, item list, UGL or UniPlus export page (LVSheetExports.cpp): 1 filled
    // (*data is the caller's), 0 failed, -1 for a page of another format.
    int BuildExportData(CzanExchangeParams* params, CzanExchangeData** data);
    // Writes the subtree of a node into an archive (the copy side of copy and paste). 1 written.
    int SerializeSubtree(CArchive& ar, long structureId);
    // Names and nets of a node and its children (0: the project and the top nodes), for the LV and for one
    // tenderer.
    int GetLvSumRows(long node, CStringArray& names, CArray<COleVariant>& nets);
    // The same for the LV, with the rows of a title whose position list is open as the list read them (converted
    // when one is asked for).
    int GetLvSumRows(long node, CLvSumRows& rows);
    int GetTendererSumRows(long node, long tendererId, CStringArray& names, CArray<COleVariant>& nets);
    int GetTendererSumRows(long node, long tendererId, CLvSumRows& rows);
    // The rebate amounts of a tenderer's rebate rows (all, or the current row of the rebate recordset).
    int CalcRebateAmounts(long tendererId, int allRows, int quiet);
    // Removes the empty rows at the end of the open position list.
    void DeleteTrailingEmptyPositions();

    // --- Forms: detail data, field commits, the fixed combo list (LVDetailData.cpp) -----------------------------
    // The values of a form's bound fields from the row the current context stands for (project, address of the
    // project or of a tenderer, structure node); path fields give the names of the nodes on the path. 1 done.
    int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields) override;
    // Writes one edited field (a context of change type 5) into its row, after the clash checks of structure
    // names and numbers, and starts the follow-ups the field needs. 0 when the value was refused.
    int TinyCommit(CObject* ctx) override;
    using CPersistanceManager::ComboLoadList;
    int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field) override;
    int ComboMustLoadList(CGpGuiObject* combo) override;

    // --- DIN 276 sums and currency (LVProjectMoney.cpp) -------------------------------------------------------
    // The sums of the record's cost groups over the LV (or the current tenderer's offer). 1 done.
    int CalcDin276Costs(CDin276::C276Data& data, int tenderer);
    // Sets the project's currency; with convert every stored amount moves by the rate between the two
    // currencies, all or nothing. 1 done; 0 refused (unknown currency, no rate) or after a reported error.
    int ChangeCurrency(const CString& code, int convert);
    // The open LV's VAT rate (a fraction): the project record and the rate in memory. 1 done.
    int SetProjectVAT(double vat);
    // The text and saving options the options sheet sets, in force at once (the sheet stores them itself).
    void SetTextOptions(int wrap, int column, int wrap2, int column2, int quickInput, int createBackup);
    // The defaults of new LVs and the currency rates (in the order of the currency list), as the options set them.
    void SetProjectDefaults(int structure, double vat, const CString& currency, const CArray<double>& rates,
                            int renumber, int step);
    void SetProjectFolder(const CString& folder) { m_strProjectFolder = folder; }
    void SetAbbreviationsEnabled(int enabled) { m_nAbbreviations = enabled ? 1 : 0; }
    void SetOfferNumbering(int start, int step, int appendModelNr);

    // --- Exchange and print data (LVExchangeImport.cpp, LVExchangeData.cpp, LVTableExport.cpp) ---------------
    // Kind 0 (params Choice): a new LV from the tree; kind 1: the tree's prices into the offer of the current
    // tenderer (Values[6]: a new tenderer named after the contractor first). 1 written and committed.
    int ImportTendererOffer(CzanExchangeParams* params, CLvProject& project);
    // Why the last ImportTendererOffer refused the file (shown to the user already); empty where it failed on the
    // LV file itself (reported where it failed).
    const CString& ImportRefusal() const { return m_strImportRefusal; }
    // The project row and the six addresses (PL, BH, AT, AN, FH, the project's own). 1 done.
    int GetProjectExchange(CLvProject& project);
    int GetProjectPrintFields(CStringArray& names, CArray<COleVariant>& values);
    // Material list and assembly-time rows, one per article (producer and item number) and time value.
    int GetPositionPrintRows(CStringArray& columns, CArray<CzanRowData>& rows, int withoutTime, CString& titles);
    double GetTotalAssemblyTime() const { return m_dTotalAssemblyTime; }
    // Every position with its Los, trade and title (header row first; Values[0] short texts only, Values[2]
    // with prices); the positions as items ordered by producer and item number, merged per article on request.
    int ExportPositionList(CzanExchangeParams* params, CzanExchangePlainData& table);
    int ExportItemList(CArray<CItemExchange>& items, int merge);
    // The order list: one title "Bestellungsliste" under the root with one item per article and its effective
    // quantity. 0 when the effective quantities could not be computed (the root is then as it was).
    int ExportOrderList(CLvStructure& root);
    // Section names of the project interface's tree to their attribute values: the project row and the rows
    // PL, BH, AT, AN are overwritten. 1 done; 0 after a reported error (what was written before stays).
    int ImportProjectInterfaceData(const std::map<CString, std::map<CString, CString>>& sections);
    // The column assignments of a project-interface node (BuildInterfaceSetList without the SQL).
    static std::vector<std::pair<CString, CString>>
    InterfaceAssignments(const std::map<CString, CString>& attributes,
                         const std::vector<std::pair<CString, CString>>& columns);
    // Catalogue texts and prices into the positions that name an article; packing units of their articles.
    int UpdateCataloguePrices();
    int RoundToPackingUnits();

    // SAP connection of the document.
    bool IsSapConnected() const;
    // Logs in when no connection is open (the user may be asked); 1 when one is open afterwards.
    int SapLogin();
    void SapLogout();
    ILvSapConnection* GetSapConnection() const { return m_pSap.get(); }
    std::map<long, long>& GetSapPositionMap() { return m_mapSapPositions; }
    long m_lSapPricedCount = 0; // positions priced by the last SAP price query

    // --- Members read by the other parts of the data layer -----------------------------------------------------
    CString GetCurrency() const { return m_strCurrency; }
    CString GetDefaultCurrency() const { return m_strDefaultCurrency; }
    double GetProjectVAT() const { return m_dProjectVAT; }
    double GetVATOption() const { return m_dVATOption; }
    int GetStructureOption() const { return m_nStructureOption; }
    int GetRenumberOption() const { return m_nRenumber; }
    int GetPositionStepOption() const { return m_nPositionStep; }
    int GetCreateBackup() const { return m_nCreateBackup; }
    int GetAppendModelNr() const { return m_nAppendModelNr; }
    int GetOfferNumber() const { return m_nOfferNumber; }
    int GetOfferNumberStep() const { return m_nOfferNumberStep; }
    // The next offer number (the program advances it after each numbered save).
    void SetOfferNumberCounter(int value) { m_nOfferNumber = value; }
    int GetMustRecalc() const { return m_nMustRecalc; }
    bool IsProjectCalculated() const { return m_bProjectCalculated; }
    int GetQuickInput() const { return m_nQuickInput; }
    void GetWrap(int& wrap, int& column, int& wrap2, int& column2) const;
    CString GetProjectFolder() const { return m_strProjectFolder; }
    CString GetExchangeFolder() const { return m_strExchangeFolder; }
    CString GetAsdFolder() const { return m_strAsdFolder; }
    CString GetAsdMappingFile() const { return m_strAsdMappingFile; }
    CString GetStLbFolder() const { return m_strStLbFolder; }
    CString GetRecentNamesFile() const { return m_strRecentNamesFile; }
    CString GetThbShort() const { return m_strThbShort; }
    // The producer of the article last taken from the catalogue (kept in the settings as "THBshort").
    void SetThbShort(const CString& producer) { m_strThbShort = producer; }
    CString GetFileTitle() const { return m_strFileTitle; }
    // The Jet file whose content the open LV took over ("" for any other LV). It is never written.
    CString GetForeignSource() const { return m_strForeignSource; }
    const CStringArray& GetCurrencyCodes() const { return m_astrCurrencies; }
    const CArray<double>& GetCurrencyRates() const { return m_adRates; }
    int AreAbbreviationsEnabled() const { return m_nAbbreviations; }
    CTextAbbreviations* GetAbbreviations() const { return m_pAbbreviations.get(); }
    // The user's abbreviation list "abbrev.csv", kept with his settings (GetTenvaroHome).
    static CString AbbreviationsPath();
    CLVCtxNames& GetCtxNames() { return m_CtxNames; }
    CPMCalculator& GetCalculator() { return *m_pCalculator; }
    CPMStructure& GetStructure() { return *m_pStructure; }
    // Replaces the members (tests watch the calls through their own).
    void SetCalculator(std::unique_ptr<CPMCalculator> calculator);
    void SetStructure(std::unique_ptr<CPMStructure> structure);
    CDaoRecordset* GetRebateSet() const { return m_pRebateSet; }
    CDaoRecordset* GetWorkSet() const { return m_pWorkSet; }
    CDaoRecordset* GetPositionList() const { return m_pListSet; }

protected:
    int CreateDbObjects() override;
    // Old-format files (without a file version): the file is moved to <path>.old and converted into a new LV
    // under its name (target empty), or the taken-over content of another database format is converted into
    // a new, unnamed LV (target: the document's temporary file). 1 converted and open; 0 when any step failed,
    // with the old file back under its name and nothing of the new one left.
    virtual int ConvertOldFile(CString creator, CString version, const CString& path, CString& target);
    // Copies an old file's content into the open, new LV. 1 done; 0 after a reported error.
    int ImportOldFormat(CString oldPath, CString version);
    int ImportOldTenderer(const CString& file, int checksum, const std::vector<std::pair<long, CString>>& titles);

public:
    // Pieces of the conversion: the level of an old tree row (-1 none, 1 to 3), the check value of an old LV
    // that its bidder files carry, whether a bidder file belongs to it and is not withdrawn, and the text of an
    // old position number (number * 256 + suffix).
    int ClassifyTreeRow(CDaoRecordset& rs);
    static int ComputeOldChecksum(CDaoDatabase& db);
    static int IsValidOldTenderer(CDaoDatabase& db, int checksum);
    static void FormatOldPositionNumber(int n, CString& text);

protected:
    // Repairs the sub-position links after an open (after the user's Yes). 1 always: a No opens the file as it is.
    virtual int CheckSubPositions();
    // Writes what the open did to bring the file up to date, in a program with windows; 0 when that failed and the
    // engine rolled it back (reported).
    int CommitBroughtUpToDate();
    // Whether the LV editor shows the calculation view (view mode 3) with the calculation switched on: a calculated
    // LV, and the list of its own positions (a bidder's offers are not calculated).
    virtual int IsCalculationView() const;
    // Every action statement and every column the manager adds goes through these two, with the options
    // dbFailOnError and dbSeeChanges; they throw CDaoException*.
    virtual void ExecuteSql(const CString& sql);
    virtual void AddColumn(CDaoTableDef& td, const LvColumnDef& column);

    // The bidder an offer import creates (named after the file's contractor); its id, 0 when none was made.
    virtual long AddOfferTenderer(const CString& name);

    // Runs for every position a pasted subtree writes, the recordset standing on it: its total and marks.
    virtual void OnExchangePositionInserted(CDaoRecordset& position);
    // The same for a position written with its own total and a cleared reference error mark (one that is neither a
    // surcharge position nor a parent of sub-positions): what the check and the sums do after writing those.
    virtual void OnExchangeOwnPositionInserted(CDaoRecordset& position, long title, double total);

private:
    // The offer import's walk of the LV beside the file: with write, each item into the current bidder's offer
    // row; without, only the comparison of the shapes. 0 with the first place where the two differ in where (or
    // an empty where after another failure).
    int WalkOffer(CLvProject& project, long tenderer, int write, CString& where);
    void WriteOfferRow(CDaoRecordset& rs, const CItemExchange& item);
    // ST_Error on the titles given and every node above them, cleared on all other nodes (LVCataloguePrices.cpp);
    // whether a mark changed.
    bool MarkStructureOfTitles(const std::set<long>& titles);

    // Position list helpers (LVPositionList.cpp, LVPositionEdit.cpp, LVPositionInsert.cpp).
    bool ListRowValid(long row);
    long ListTitleId() const;
    // The names and nets of a title's positions as the open position list read them along with its keys: false
    // when the list shows another title or a bidder's offers, or the file was written since it was opened.
    bool TitleSumRowsOfList(long title, CLvSumRows& rows);
    void RecalcParentOf(long parentId);
    int RecalcRow(int mode);
    void CarryQuantityToOffers(long positionId, double quantity);
    // The columns of an item record that SetPositionValues writes, put on the row being edited or added.
    static void PutPositionValues(CDaoRecordset& rs, const CItemWork& item);
    int EditFollowUp(COleVariant& value, const CString& field);
    // Evaluates an offer row (Offer joined with Position) after an edit that changed it, setting the error marks
    // along the bidder's structure path; returns the number of further rows it changed (the bidder's surcharge
    // offers).
    int EvaluateEditedOffer(CDaoRecordset& offer, const CGpContext& path, long tenderer, bool notOffered);
    // Every bidder's offer of a position after a project-list edit that affects offers; a parent's offer follows.
    void EvaluatePositionOffers(long positionId);
    // A parent position's offer row after one of its sub-offers changed.
    void EvaluateParentOffer(CDaoRecordset& parent);
    // The bidder tree's marks along the path of an edited offer of the current bidder, as they are stored now.
    void ShowTendererErrorMarks(const CGpContext& path, long tenderer);
    // After an offer input column was switched: the bidder of the context evaluated anew, his tree's marks read.
    void OfferInputColumnsChanged();
    // Renews the position numbers from a row of the open list on, when automatic renumbering is on.
    void RenumberList(long fromRow);
    struct NumberPlace
    {
        CString before;                // the number of the main position before the row ("" none)
        CString after;                 // the number of the main position after the row ("" none)
        std::set<long long> taken;     // the position digits the title's positions hold
    };
    // The place of a main position without a number in its title; false for any other row.
    bool NewNumberPlace(long row, NumberPlace& place);
    // Reference texts of rebate rows and surcharge-table rows with what they resolve to now.
    std::vector<std::pair<CString, CString>> ReferenceRowTargets();
    // What ReferenceRowTargets gave last while none of the texts named a position: it then depends on the rebate
    // and surcharge-table rows and the project's depth only, and stands while those are unchanged (the mark).
    std::vector<std::pair<CString, CString>> m_keptReferenceRows;
    CDaoChangeMark m_keptReferenceMark;
    // The current bidder as last read from the project row, while the project table is unchanged (the mark).
    long m_nKeptTenderer = -1;
    CDaoChangeMark m_keptTendererMark;
    // What the views of a selected node ask of the structure table one after another (the node's row for its
    // name, number, texts, type and net; whether the table is empty; whether a sum is marked), read once and kept
    // while the table is unchanged (the mark).
    struct KeptStructure
    {
        CDaoChangeMark mark;
        long rowId = -1;  // the row read whole (-1: none)
        CStringArray columns;
        CArray<COleVariant> values;
        long rows = -1;   // rows of the table (-1: not read)
        int marked = -1;  // 1 some sum is marked, 0 none (-1: not read)
    };
    KeptStructure m_keptStructure;
    // The kept facts, emptied first when the structure table changed since they were read.
    KeptStructure& KeptStructureFacts();
    // A column of a structure row as the database gives it, from the row kept or read whole now. False where there
    // is no such row or column, or the read failed: the caller reads it as before.
    bool StructureRowValue(long id, const CString& column, COleVariant& value);
    // The column of a structure row: kept or read whole, else looked up alone.
    COleVariant LookupStructure(long id, const CString& column);
    // Whether Dependency rows may belong to a position: not when its id is above every owner id of the table, as
    // last read while the table is unchanged (the mark).
    bool MayOwnDependencies(long positionId);
    long m_nKeptDependencyOwnerMax = 0;
    CDaoChangeMark m_keptDependencyMark;
    int FlagRetargetedRows(const std::vector<std::pair<CString, CString>>& before, CStringArray& texts);
    // After a position was inserted at order `order` of a title's top level: surcharge positions whose range of
    // positions of the title takes the new one in get it as a source; with renumbering, the surcharges whose
    // references moved are marked and named in `texts`.
    void AdjustSurchargesAfterInsert(long title, long order, long id, bool renumber, CStringArray& texts);
    // Whether a Dependency row of kind 'I' names a position of the title as a surcharge's source.
    bool SurchargeNamesAPositionOf(long title);
    // The Dependency table as it was when it had no row of kind 'I'; the scratch table tempGP as it was when
    // the check above left it empty (the marks tell whether either was written since).
    CDaoChangeMark m_keptNoPositionSources;
    CDaoChangeMark m_keptTempGpEmpty;

    bool MoveRebateRow(long row);
    void RebatesChanged();
    void LoadOptions();
    void WireMembers();
    void NotifyViews(const CGpContext& ctx, int changeType);
    void PrepareFiles();
    void CloseListSets();
    // The open after the base opened the file: version, upgrade, repair, project values. 1 done, 0 refused
    // (a message was shown); the caller then falls back to a new LV.
    int OpenLvFile(const CString& path);
    // Moves the content of the open Jet file into a temporary file of ours and goes on with that one.
    int TakeOverForeignFile(const CString& path);
    int ReadProjectValues();
    int MigrateSchema(bool& positionsAdded);

    // Options and folders
    CString m_strProjectFolder;
    CString m_strAsdFolder;
    CString m_strAsdMappingFile;
    CString m_strExchangeFolder;
    CString m_strStLbFolder;
    CString m_strThbShort;
    CString m_strCurrency;
    CString m_strImportRefusal; // ImportTendererOffer
    CString m_strDefaultCurrency;
    int m_nStructureOption = -1;
    double m_dProjectVAT = 0.0;
    double m_dVATOption = 0.0;
    int m_nRenumber = 1;
    int m_nPositionStep = 1;
    int m_nAppendModelNr = 1;
    int m_nOfferNumber = 0;
    int m_nOfferNumberStep = 1;
    std::unique_ptr<ILvSapConnection> m_pSap;
    std::map<long, long> m_mapSapPositions;
    CStringArray m_astrCurrencies;
    CArray<double> m_adRates;
    int m_nWrapText = 1;
    int m_nWrapColumn = 76;
    int m_nWrapText2 = 1;
    int m_nWrapColumn2 = 40;
    int m_nQuickInput = 0;
    int m_nCreateBackup = 1;
    CString m_strRecentNamesFile;
    int m_nAbbreviations = 0;
    std::unique_ptr<CTextAbbreviations> m_pAbbreviations;
    std::unique_ptr<CPMCalculator> m_pCalculator;
    std::unique_ptr<CPMStructure> m_pStructure;
    CLVCtxNames m_CtxNames;
    bool m_bProjectCalculated = false;
    CDaoRecordset* m_pRebateSet = nullptr;
    CDaoRecordset* m_pWorkSet = nullptr;
    CDaoChangeMark m_additionalMark; // the table Additional as the open surcharge list read it
    long m_lProjectFlags = 0;
    long m_lPsInputFlags = 0;
    int m_nMustRecalc = 0;
    long m_lDefaultPsInputFlags = 0;
    CString m_strFileTitle;
    CString m_strForeignSource;
    CGpContext m_PositionCtx;
    CzanTreeVar m_InsertRow;
    int m_nNodeCreated = 0;
    CString m_strMovedOrder;
    CString m_strMovedId;
    int m_nFormTypeComboPending = 1;
    CString m_strOldLvPath; // the old-format LV being converted (its bidder files lie beside it)
    double m_dTotalAssemblyTime = 0.0;
};
