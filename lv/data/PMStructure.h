// CPMStructure: the structure member of the LV persistence manager. It works in SQL on the document database
// the manager hands it and holds no database of its own, except the recordsets of the one walk over the LV that
// it owns (the exports, the prints and the offer import take their rows from it one at a time) and those of an
// insertion run. It also holds the level and kind rules, the tree rows, the node operations, the marks carried
// up the structure, node paths and LV order, position renumbering and the tenderer deletion.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "dao/CDaoDatabase.h"
#include "comm/Utils/TreeVar.h"
#include "framework/GpContext.h"

class CDaoDatabase;
class CDaoRecordset;
class CzanExchangeData;
class CLvStructure;
class CPMCalculator;

// Project flag bits.
inline constexpr long LV_PF_LOS_GEWERK = 0x1; // Los and Gewerk above the titles
inline constexpr long LV_PF_GEWERK = 0x2;     // Gewerk above the titles
inline constexpr long LV_PF_DEFAULT = 0x4;    // set by every default flag word
inline constexpr long LV_PF_RENUMBER = 0x8;   // positions are renumbered automatically
inline constexpr int LV_PF_STEP_SHIFT = 4;    // bits 4 to 11: step between position numbers
inline constexpr long LV_PF_STEP_MASK = 0xFF0;
inline constexpr long LV_PF_LOCKED = 0x20000;                           // bit 17: the structure can no longer be edited
inline constexpr long LV_PF_FREE_MASK = static_cast<long>(0xFFF80000u); // bits 19 to 31

// Name of the ideal bidder's pseudo row.
inline constexpr const char16_t* LV_IDEAL_TENDERER = u"_ideal_&$_593_";

// Tree row integers (m_nData) that the structure rows use.
inline constexpr int LV_TREE_CHILDREN = 0;
inline constexpr int LV_TREE_ORDER = 4;
inline constexpr int LV_TREE_ERROR = 5;
inline constexpr int LV_TREE_DONE = 6; // 1 when a new node was written completely

class CPMStructure
{
public:
    CPMStructure();
    virtual ~CPMStructure();
    CPMStructure(const CPMStructure&) = delete;
    CPMStructure& operator=(const CPMStructure&) = delete;

    // --- Levels and kinds ------------------------------------------------------------------------------------
    // Level of a context name: "P"/"O" 0, "L" 1, "G" 2, "T" 3, "I" 4, "adr" 1; -1 for every other name.
    static int LevelFromCtxName(const CString& name);
    // Levels above the titles: 2 when bit 0 is set, else 1 when bit 1 is set, else 0.
    static int DepthFromFlags(long flags);
    // The depth as the file's project row stores it.
    static int GetStructureDepth(CDaoDatabase* db);
    // "%", "A", "B", "C", "D", "E", "F", "H", "M", "U" and "X"; 0 (an empty text) is refused.
    static int IsValidPositionAction(char16_t action);
    // Every kind except "X", "%", "H", "M" and "F" takes catalogue prices.
    static int TakesCataloguePrice(char16_t action);
    // The kinds that count in no sum: A, E, X, D and B; in the edition "TormakViaLV" kind D gets a total and
    // counts like an ordinary position, so it is not excluded there.
    static CString ExcludedKinds();
    // The SQL condition under which a position counts in the sums, over the excluded kinds of the edition.
    static CString CountingCondition();
    // Whether a position of the kind text (UTF-8) counts in the sums, as the counting condition decides it over
    // the excluded kinds given: not when the text is the same as one of them by the database's comparison of
    // texts.
    static bool KindCounts(std::string_view kind, const CString& excluded);

    // --- Tree rows and nodes ---------------------------------------------------------------------------------
    // Images (integers 1 and 2) and editing state (integer 3) of a tree row from a type letter.
    static void SetTreeRowImages(CzanTreeVar& row, const CString& type, int editable);
    static void SetTreeRowImages(CzanTreeVar& row, CDaoRecordset& rs, LPCTSTR typeField, int editable);
    // Appends an empty node as the last child of parent (0: a top node) with one not-offered sum row per
    // tenderer. The row's integer LV_TREE_DONE is 1 when the node was written.
    virtual CzanTreeVar InsertStructureNode(CDaoDatabase* db, long parentId, const CString& type, const CString& name);
    // Deletes a node with everything below it: titles with their positions, offers and dependencies, every
    // node with its tenderer sum rows. 1 done, 0 after a reported database error.
    virtual int DeleteStructureNode(CDaoDatabase* db, long nodeId, const CString& type);
    // ST_Children of one node (id > 0), of every node (-1); 0 does nothing. 1 done.
    static int RecountChildren(CDaoDatabase* db, long nodeId);
    // The text with its last run of digits increased by step ("1.10a", 10 gives "1.20a"); a text without digits
    // gets "10" appended for step 10, else "1".
    static CString IncrementTrailingNumber(const CString& text, int step);

    // --- Marks carried up the structure ----------------------------------------------------------------------
    // Writes a Boolean mark on the deepest structure node of the context and carries it up: a set mark to every
    // ancestor, a cleared one only while no sibling still holds it. The root level is never written. 1 done, 0
    // after a reported error.
    static int SetStructureFlag(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value);
    // The same on the tenderer sum rows of every tenderer, or of the tenderer at the context's level 0.
    static void SetTendererStructureFlag(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value);
    static void SetTendererStructureFlagOf(const CGpContext& ctx, CDaoDatabase* db, const CString& column, int value);

    // --- Node paths and LV order -----------------------------------------------------------------------------
    // ("P","0"), the structure nodes from the top, ("I", position); empty when a node on the way is missing.
    static CGpContext GetPositionCtxPath(CDaoDatabase* db, long positionId);
    // ("O", tenderer), the structure nodes, ("I", position) of an offer row; empty as above.
    static CGpContext GetOfferCtxPath(CDaoDatabase* db, long offerId);
    // The ids, texts (ST_Name, for a position its POS_Position) and types of a node's path, top first. Each
    // array may be null; those given are emptied first. A missing parent ends the path where it was found.
    static void GetNodePath(CDaoDatabase* db, long id, int isPosition, CArray<long>* ids, CStringArray* texts,
                            CStringArray* types);
    // -1 when path A comes first in the LV, 1 when B does, 0 when equal or without a common start.
    static int CompareNodeOrder(CDaoDatabase* db, const CArray<long>& idsA, const CStringArray& typesA,
                                const CArray<long>& idsB, const CStringArray& typesB);
    // The child nodes of a node (0: the top nodes) with their types, by ST_Order; a node that names itself as its
    // parent is left out (it would make every descent endless).
    static std::vector<std::pair<long, CString>> ChildNodes(CDaoDatabase* db, long nodeId);
    // Appends the POS_ID of every position below a node.
    static void CollectPositionIDs(CDaoDatabase* db, long nodeId, const CString& type, CArray<long>& ids);
    // Every node and main position strictly between two items in LV order (the ends in either order), through
    // the work table tempGP. Both lists are emptied first.
    static void CollectRange(CDaoDatabase* db, long idA, int aIsPosition, long idB, int bIsPosition, CArray<long>& ids,
                             CStringArray& types);
    // The ST_Order of a node and of its ancestors as texts, the top node first.
    static void GetOrderPath(CDaoDatabase* db, long nodeId, CStringArray& path);
    // Renumbers the main positions of one title from the current row on (sub-positions and text positions keep
    // their numbers). Returns the number written; the recordset stands on the starting row again.
    virtual int RenumberPositions(CDaoRecordset* positions, int step);
    // The number of the nearest main position (not a sub-position, not kind X) at or before the current row of a
    // position recordset, empty when there is none; the recordset is left on that row (or before the first).
    static CString MainNumberAtOrBefore(CDaoRecordset* positions);

    // --- Tenderers and positions -----------------------------------------------------------------------------
    // Deletes the tenderer with its rebates, structure rows and offers. Returns the tenderer to make current
    // (the next in name order, else the previous), -1 when none remains or the id is unknown, 0 after a reported
    // database error.
    virtual long DeleteTenderer(CDaoDatabase* db, long tendererId);
    // Deletes the empty positions at the end of an open position list, with their offers. A row is empty only
    // when nothing a user can type is in it.
    virtual void DeleteTrailingEmptyPositions(CDaoDatabase* db, CDaoRecordset* list);
    // Amounts of the rebate rows of a tenderer (all rows, or the current row of the rebate recordset): the base
    // is the sum of what RB_Position names. 1 done; 0 on a refused reference or a database error.
    virtual int CalcRebateAmounts(CDaoDatabase* db, CDaoRecordset* rebates, CPMCalculator* calculator, long tendererId,
                                  int allRows, int quiet);

    // --- The LV walk -----------------------------------------------------------------------------------------
    // Starts the LV walk: mode 0 the whole LV, any other the subtree of the GUI context's node. 1 started.
    virtual int BeginLvExport(CDaoDatabase* db, int mode);
    // Starts the LV walk at a node (0: the whole LV), its progress in the status bar under the text given
    // (translated). 1 started.
    int BeginLvExportAt(CDaoDatabase* db, long nodeId, LPCTSTR progressText = u"Export LV Daten");
    // The next record of the walk: 1 to 3 a new CLvStructure, 4 a new CItemWork (the caller owns it); -1 at the
    // end, when the walk's recordsets are closed.
    int NextLvRecord(CzanExchangeData*& record);
    // Starts the price-comparison walk, with or without the ideal and the middle bidder; only with a current
    // tenderer. 1 started.
    virtual int BeginPsExport(CDaoDatabase* db, int withIdeal, int withMiddle);
    // Starts the offer-import walk over the structure and the current tenderer's offer rows, on updatable
    // recordsets. Returns the recordset of the first row, or null (no current tenderer, nothing to walk).
    // With positionsOnly the walk goes over the positions alone, read-only, whatever the bidders (a shape check).
    CDaoRecordset* BeginPsImport(CDaoDatabase* db, long rowCount, int quiet, int positionsOnly = 0);
    // The next row of the offer-import walk; IsWalkFound() is 0 at the end.
    void AdvancePsImport();
    CDaoRecordset* GetWalkRecordset() const { return m_pCurrent; }
    int IsWalkFound() const { return m_nFound; }
    // Ends a walk early: closes its recordsets and the progress.
    void EndWalk();
    // The next row of the LV print and of the printed price comparison as parallel lists of column names and
    // values; the row's kind (1 to 3 structure levels, 4 position), -1 at the end of the walk or after an error.
    virtual int NextLvPrintRow(CStringArray& names, CArray<COleVariant>& values);
    virtual int NextPriceMirrorRow(CStringArray& names, CArray<COleVariant>& values);
    // The next record of the price-comparison walk: a new CLvStructure (1 to 3) or CItemWork (4) with one offer per
    // printed bidder, then the middle and the ideal bidder as the start asked (the caller owns it); -1 at the end.
    virtual int NextPsRecord(CzanExchangeData*& record);
    // The assembly time the last LV print walk added up.
    double GetPrintTimeTotal() const { return m_dTimeTotal; }

    // --- Insertion of exchange subtrees ----------------------------------------------------------------------
    // Opens the run's structure and position recordsets; unless quiet, a progress over rowCount steps. The
    // callback runs for every inserted position, the recordset standing on it (its references and sums). With
    // onOwnPosition, a position whose total follows from its own values (CPMCalculator::OwnPositionTotal) is
    // written with that total and a cleared reference error mark, and onOwnPosition runs for it instead, with its
    // title and total; the recordset stands on it, its fields read only when asked for.
    int BeginInsert(CDaoDatabase* db, long rowCount, int quiet, std::function<void(CDaoRecordset&)> onPosition = {},
                    std::function<void(CDaoRecordset&, long, double)> onOwnPosition = {});
    void EndInsert();
    // Writes a structure record with its child nodes and items under parent (0: the top). The record keeps its
    // Order; the caller makes room among the siblings. With makeRow the tree row gets its images. The row's
    // integer LV_TREE_DONE is 1 when the whole subtree was written.
    virtual CzanTreeVar InsertExchangeStructure(const CLvStructure& record, long parentId, int makeRow);

    // --- Tenderer rows and surcharge dependencies ---------------------------------------------------------------
    // Adds a tenderer (columns of "Tenderer" and their values) with one sum row per node and one offer per
    // position. The first tenderer locks the LV and becomes current, every later one becomes current too; the
    // ideal bidder never becomes current and never locks the LV. Returns the new TD_ID, 0 after an error.
    virtual long AddTendererRows(CDaoDatabase* db, const CStringArray& names, const CArray<COleVariant>& values);
    // Rebuilds the Dependency rows of the position a recordset stands on from its description: 1 when it is no
    // surcharge position or has no reference text, 2 when references were stored, 0 for a wrong reference
    // (shown unless quiet; the position is then left without Dependency rows).
    virtual int UpdateDependencies(CDaoDatabase* db, CDaoRecordset& position, int quiet);
    // The Dependency rows of a position removed, as UpdateDependencies does first: 1, 0 after a reported error.
    int RemoveDependencies(CDaoDatabase* db, long positionId);
    // Recompute the surcharge positions whose references reach a node (climbing to the top) or a position and
    // its title; each returns how many were recomputed. Within one change (the outermost climb and the climbs it
    // sets off) every surcharge position is recomputed once, so references that reach themselves end.
    virtual int RecalcStructureDependents(CDaoDatabase* db, long nodeId);
    virtual int RecalcPositionDependents(CDaoDatabase* db, CDaoRecordset& position);
    // The same for one tenderer's offers of those surcharge positions, and for all tenderers.
    virtual int RecalcTendererDependents(CDaoDatabase* db, long nodeId, long tendererId);
    virtual int RecalcAllTenderersDependents(CDaoDatabase* db, long nodeId);
    // After one offer changed (the recordset stands on it): that bidder's offers of the surcharge positions
    // that refer to its position or to the nodes above, then the bidder's rebates. The number recomputed.
    virtual int RecalcOfferDependents(CDaoDatabase* db, CDaoRecordset& offer);
    // Multiplies POS_EP of every position the reference text names by (100 - percent) / 100.
    virtual void ApplyRebateToPositions(CDaoDatabase* db, const CString& reference, double percent);
    // The path text of a position: its structure nodes' names from the top and its number, joined by ".".
    static CString GetPositionPathText(CDaoDatabase* db, long positionId);

    // The calculator whose surcharge and offer computations the dependency climbs use (not owned).
    void SetCalculator(CPMCalculator* calculator) { m_pCalculator = calculator; }

    // Closes and deletes a recordset without reporting anything; the pointer is null afterwards.
    static void DeleteRecordset(CDaoRecordset*& rs);

protected:
    void CloseWalk();
    bool FindInCurrent(bool first);
    // Puts a node on the walk's stacks and goes down to its first child row (a title's first position).
    void Descend(int level, long id, long order);
    // Climbs until a row is current; false when the walk is back at its start depth.
    bool ClimbToNextRow();
    bool HasCurrentTenderer(CDaoDatabase* db);

    // Walk state.
    CDaoRecordset* m_pCurrent = nullptr;
    CDaoRecordset* m_pStructureSet = nullptr;
    CDaoRecordset* m_pPositionSet = nullptr;
    CDaoRecordset* m_pTendererSumSet = nullptr;
    CDaoRecordset* m_pOfferSet = nullptr;
    CString m_strFilter;
    int m_nDepth = -1;
    int m_nStartDepth = -1;
    CArray<long> m_aIdStack;
    CArray<long> m_aPosStack;
    CStringArray m_aOrdinalStack;
    int m_nFound = 0;
    int m_nWithIdeal = 0;
    int m_nWithMiddle = 0;
    int m_nQuiet = 0;
    bool m_bProgress = false;
    // Print rows (PMStructurePrintRows.cpp): composed node numbers, the current title's number and the assembly
    // times per position and per node, emptied by every start.
    std::map<long, CString> m_mapNodeNumbers;
    CString m_strTitleNumber;
    std::map<long, double> m_mapPositionTimes;
    std::map<long, double> m_mapNodeTimes;
    double m_dTimeTotal = 0.0;
    // Where each node's and each position's rows start in the bidder sets of the price-comparison walk.
    std::map<long, long> m_mapSumStarts;
    std::map<long, long> m_mapOfferStarts;
    void ResetPrintState();
    // One step of a print or export walk: the next node (level 1 to 3) or position (4) is handed to row, which
    // builds its row and moves on; its result is returned. -1 at the end or after a reported error, when the walk's
    // recordsets are closed.
    int StepWalk(const std::function<int(CDaoRecordset&, int)>& row);
    CString NodeNumber(CDaoRecordset& node, int level);
    CString PositionNumber(CDaoRecordset& position);
    void LoadTimes(CDaoDatabase* db);
    double NodeTime(CDaoDatabase* db, long node, int level);

    CPMCalculator* m_pCalculator = nullptr;
    // The surcharge positions recomputed since the outermost climb of a change began, and the climbs under way.
    std::set<long> m_recalcActive;
    int m_nClimbDepth = 0;
    // The outermost climb of a change also opens a change of the calculator (its title sums are kept through it).
    struct ClimbScope
    {
        explicit ClimbScope(CPMStructure& s);
        ~ClimbScope();
        CPMStructure& owner;
    };
    // The surcharge positions that refer to one item, in the order the Dependency rows give them, and how far
    // from the start every one of them was recomputed in this change: a climb set off by one of them goes on
    // after it instead of passing all those before it again (each climb would otherwise walk the whole list).
    struct DependentList
    {
        std::vector<long> ids;
        std::size_t next = 0;
    };
    // Within a change the Dependency rows of a type of item are read once (one read costs what the rows of one
    // item cost: the rows are found by their type), while the table is not written: per type, per item.
    std::map<CString, std::unordered_map<long, std::shared_ptr<DependentList>>> m_dependents;
    CDaoChangeMark m_dependentsMark;
    std::shared_ptr<DependentList> ClimbDependents(CDaoDatabase* db, long sourceId, const CString& type);
    // Within a change the chain of a node up to the top, read once (a climb moves no node).
    std::map<long, std::vector<std::pair<long, CString>>> m_chains;

    // Insertion run.
    CDaoDatabase* m_pInsertDb = nullptr;
    CDaoRecordset* m_pInsertStructure = nullptr;
    CDaoRecordset* m_pInsertPosition = nullptr;
    int m_nInsertQuiet = 1;
    bool m_bInsertTenderers = false;
    std::function<void(CDaoRecordset&)> m_fnPositionInserted;
    std::function<void(CDaoRecordset&, long, double)> m_fnOwnPositionInserted;
};
