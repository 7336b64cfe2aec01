// CPMCalculator: the calculator member of the LV persistence manager: position totals, structure sums, bidder
// evaluation, comparability and ranking, all in SQL on the document database it is handed. The operations are
// virtual so that they can be watched in tests; those not built yet report that nothing was computed.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "dao/CDaoDatabase.h"
#include "framework/GpContext.h"

class CDaoDatabase;
class CDaoRecordset;
class CPMStructure;

class CPMCalculator
{
public:
    CPMCalculator();
    virtual ~CPMCalculator();

    // The position total of the current row of a position recordset (read and written in place): surcharge
    // positions from their base and percentage, parents from their sub-positions, every other kind from unit
    // (or list) price and quantity; zeroQuantity tells a quantity of 0. With markDirty the title and its parents
    // are marked for the sums and the surcharges that depend on the position are recomputed. Returns 1 (plus the
    // number of those surcharges), 0 after a reported error.
    virtual int CalcPositionSums(CDaoRecordset* position, int& zeroQuantity, int markDirty);
    // The total of a position that is neither a surcharge position nor a parent of sub-positions, from the values
    // it is written with, as CalcPositionSums works it out from its stored row; false for every other position
    // (and for values that are not finite). A bulk insert writes such a position with this total at once and then
    // calls OwnPositionWritten, which does what CalcPositionSums with markDirty does after writing a total.
    bool OwnPositionTotal(const CString& action, double quantity, double ep, double listEp, long over,
                          double& total) const;
    int OwnPositionWritten(CDaoRecordset& position, long id, long title, double total);
    // Marks the title of a position and its parents for the sums, as CalcPositionSums with markDirty does (once
    // per title between BeginMarkOnce and EndMarkOnce).
    void MarkPositionTitle(CDaoDatabase* db, long positionId, long title);
    // The base (POS_EP) of a surcharge position from the positions and nodes its dependency rows name.
    virtual int CalcSurchargeBase(CDaoRecordset* position, int recomputeSources);

    // Each returns 1 when done, 0 when not (also when the operation is not available).
    // ST_Net of a node and its subtree (type "T", "G", "L"), or PRJ_Net for the root (0, "P"); clean subtrees are
    // skipped unless forced, and a forced title recomputes its positions first.
    virtual int CalcStructureSums(CDaoDatabase* db, long node, LPCTSTR type, int force, int quiet);
    virtual int CalcTendererStructureSums(CDaoDatabase* db, long node, long tendererId, LPCTSTR type, int force,
                                          int quiet);
    virtual int CalcTenderer(CDaoDatabase* db, long tendererId, int recomputeOffers, int quiet);
    // Readies the evaluation of several bidders: their offers and sums in one pass over the rows, so that
    // CalcTenderer (EvaluateTenderer) of each of them then does only the rest. EndTenderers forgets the bidders
    // not evaluated since. 1 done, 0 after a reported error.
    int BeginTenderers(CDaoDatabase* db, const std::vector<long>& tendererIds, int recomputeOffers);
    void EndTenderers();
    // The plain evaluation of one bidder from its offer rows as they are.
    virtual int EvaluateTenderer(CDaoDatabase* db, long tendererId);
    virtual int CalcComparable(CDaoDatabase* db, long positionId);
    virtual int RankTenderers(CDaoDatabase* db, int skip, int byGross);

    // The offered price of a surcharge position for the bidder of the offer row a recordset (Offer joined with
    // Position) stands on (its base and total), and the bidder's flags after an offer changed (what: the row is
    // not offered). 1 done, 0 after a reported error.
    virtual int CalcOfferSurcharge(CDaoRecordset* offer);
    virtual int UpdateOfferFlags(CDaoRecordset* offer, int what, double value, int quiet);

    // The structure member whose marks and dependency climbs the position totals use (not owned).
    void SetStructure(CPMStructure* structure) { m_pStructure = structure; }

    // Title nets worked out from a read of every position made elsewhere (the sub-position check of an open reads
    // them all), each as the sum of a title would make it before rounding; a title without a net here has no
    // position that counts. The next sums of the whole LV (node 0, "P", not forced) take them for the titles they
    // sum instead of a sum per title, provided nothing was written through the database's connection since they
    // were kept. That sum forgets them, and so does ForgetTitleNets.
    void KeepTitleNets(CDaoDatabase* db, std::unordered_map<long, double> nets);
    void ForgetTitleNets();

    // A change that recomputes surcharge positions (the structure's climbs after an edit; nested calls count as
    // one). Within it a title's sum is read from its positions once: the totals the calculator writes then move
    // it by what they moved (the sum of a title adds its positions' totals), for as long as nothing else writes a
    // position. Each surcharge on the title takes its base from that sum instead of adding up the title again.
    void BeginChange();
    void EndChange();

    // Bulk inserts (an exchange import, pasted structure): between the two calls the totals of a title's positions
    // mark its path for the sums with the first of them only, until a structure sum clears marks again.
    void BeginMarkOnce();
    void EndMarkOnce();

    // Prices with or without the bidders' rebates (the print without rebates switches this off).
    int m_nWithRebates = 1;

    // --- Bidders (PMTendererCalc.cpp) ------------------------------------------------------------------------
    // The three linked rebate totals of a bidder over the base TD_Net plus its rebate rows' amounts: the amount
    // and the net after rebates from TD_Rebate, or the percentage and the other total from TD_PlusLess or from
    // TD_NetPlusLess. A percentage from a base of 0 is refused with a message (0). 1 done.
    virtual int CalcTendererPlusLess(CDaoDatabase* db, long tendererId);
    virtual int CalcTendererRebateFromPlusLess(CDaoDatabase* db, long tendererId);
    virtual int CalcTendererRebateFromNetPlusLess(CDaoDatabase* db, long tendererId);
    // One offer row (Offer joined with Position) after an edit. CalcOfferUnitPrice writes OF_EP as the offer-input
    // flags say (a surcharge row its base) or sets epError when the entered price disagrees with material plus
    // wage. EvaluateOffer writes OF_GP and OF_Offered and the bidder's not-offered flags (1 done, 0 after an error).
    // SetOfferErrorFlag sets or clears OF_EpError or OF_GpError with OF_Error and TD_Error; 1 when the bidder's
    // structure error flags must be updated. With checkOthers 0 a cleared flag leaves the other rows unread (the
    // title's and the bidder's flags) and returns 0: for a caller that clears the next flag of the row at once.
    virtual int CalcOfferUnitPrice(CDaoRecordset* offer, int& epError);
    virtual int EvaluateOffer(CDaoRecordset* offer, int notOffered, int& out, int updateStructure);
    virtual int SetOfferErrorFlag(long tendererId, CDaoRecordset* offer, const CString& column, int set,
                                  int checkOthers = 1);
    // The total of an offer row as the bidder offered it: a surcharge from its base, X nothing, every other kind
    // unit price times quantity; a parent position, as the LV's own parent, its sub-positions' offers of the same
    // bidder per unit (given in parentUnitPrice) times its quantity.
    double GetOfferTotal(CDaoRecordset* offer, double* parentUnitPrice = nullptr);
    // Every parent offer of a bidder made from its sub-positions' offers (unit price and total, as GetOfferTotal;
    // open only when a sub-position that counts is open); 1 done, 0 after a reported error.
    int CalcParentOffers(CDaoDatabase* db, long tendererId);

    // Which price fields of an offer the user enters (bits 8, 32 and 64); the persistence manager hands its own.
    void SetOfferInputFlagSource(std::function<long()> source) { m_fnOfferInputFlags = std::move(source); }
    long GetOfferInputFlags() const { return m_fnOfferInputFlags ? m_fnOfferInputFlags() : 90; }

protected:
    CPMStructure* m_pStructure = nullptr;

private:
    // CalcStructureSums after its entry (which decides on the kept title nets for a sum of the whole LV).
    int CalcStructureSumsOf(CDaoDatabase* db, long node, const CString& kind, int force, int quiet);
    // CalcStructureSums of the whole LV, forced, in one read of its nodes and positions; -1 when the LV is left to
    // the walk (surcharges, which read sums while they are made; parents whose sub-positions lie in other titles).
    int CalcForcedStructureSums(CDaoDatabase* db, int quiet);
    // The bidder's surcharge base for a surcharge position: its offers of the positions and its sums of the nodes
    // the surcharge depends on.
    double OfferSurchargeBase(CDaoDatabase* db, long tendererId, long positionId);
    // The front of an evaluation (PMTendererEval.cpp): unit prices and totals of the offers (recomputeOffers),
    // parent and surcharge offers, the sums per title, trade and Los with their marks. Throws CDaoException*.
    void EvaluateOffersAndSums(CDaoDatabase* db, const std::vector<long>& tendererIds, int recomputeOffers);
    // The rest of an evaluation: the bidder's net, rebates, gross and marks from its node sums.
    int FinishTenderer(CDaoDatabase* db, long tendererId, int quiet);
    std::function<long()> m_fnOfferInputFlags;
    std::set<long> m_readied;
    bool m_bMarkOnce = false;
    std::set<long> m_markedTitles;
    // Marks the path of a position's title for the sums, unless the title's path is marked and the structure
    // unchanged since (the titles marked at the structure's mark m_structureMarked).
    void MarkTitlePath(CDaoDatabase* db, long positionId, long title);
    // The kind letter that decides how a position's total is made (0 for an ordinary position).
    char16_t TotalKind(const CString& action) const;
    // After a position's total was written: its title marked and the surcharges depending on it recomputed.
    int AfterPositionTotal(CDaoRecordset& rs, long id, long title, double total, double oldTotal);
    std::set<long> m_titlesMarked;
    // The sum of a title's positions before rounding, read once within a change (see BeginChange).
    double TitleSum(CDaoDatabase* db, long title, int force);
    // Whether the kept title sums stand as the positions are now.
    bool ChangeSumsCurrent(CDaoDatabase* db) const;
    // After the calculator wrote a position: its total moved from oldTotal to total (or its other columns only,
    // when the two are equal). The kept sums follow when they stood before the write (keptBefore).
    void PositionWritten(CDaoRecordset& rs, bool keptBefore, double oldTotal, double total);
    int m_nChangeDepth = 0;
    // Kept with more digits than a total holds: the totals' changes added to it lose none of theirs, however far
    // the sum is from them.
    std::unordered_map<long, long double> m_changeSums;
    CDaoDatabase* m_changeSumsDb = nullptr;
    CDaoChangeMark m_changeSumsMark;
    // Within a change the parent of a node, read once (a change moves no node).
    std::unordered_map<long, long> m_changeParents;
    // Within a change the path of a title that its positions' marks are carried up (a change moves no node).
    std::unordered_map<long, CGpContext> m_changePaths;
    long ParentNode(CDaoDatabase* db, long node);
    CDaoChangeMark m_structureMarked;
    CDaoDatabase* m_readiedDb = nullptr;
    int m_nReadiedRecompute = 0;
    // KeepTitleNets: the nets, their database and its connection's count of changes then; whether the sum of the
    // whole LV now running takes them.
    std::unordered_map<long, double> m_keptNets;
    CDaoDatabase* m_keptNetsDb = nullptr;
    std::uint64_t m_keptNetsGeneration = 0;
    bool m_useKeptNets = false;
};
