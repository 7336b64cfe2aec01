// CPMCalculator: the calculator member of the LV persistence manager: position totals, structure sums, bidder
// evaluation, comparability and ranking, all in SQL on the document database it is handed. The operations are
// virtual so that they can be watched in tests; those not built yet report that nothing was computed.
#pragma once

#include "afx/AfxTypes.h"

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
    // The base (POS_EP) of a surcharge position from the positions and nodes its dependency rows name.
    virtual int CalcSurchargeBase(CDaoRecordset* position, int recomputeSources);

    // Each returns 1 when done, 0 when not (also when the operation is not available).
    // ST_Net of a node and its subtree (type "T", "G", "L"), or PRJ_Net for the root (0, "P"); clean subtrees are
    // skipped unless forced, and a forced title recomputes its positions first.
    virtual int CalcStructureSums(CDaoDatabase* db, long node, LPCTSTR type, int force, int quiet);
    virtual int CalcTendererStructureSums(CDaoDatabase* db, long node, long tendererId, LPCTSTR type, int force,
                                          int quiet);
    virtual int CalcTenderer(CDaoDatabase* db, long tendererId, int recomputeOffers, int quiet);
    // The plain evaluation of one bidder from its offer rows as they are.
    virtual int EvaluateTenderer(CDaoDatabase* db, long tendererId);
    virtual int CalcComparable(CDaoDatabase* db, long positionId);
    virtual int RankTenderers(CDaoDatabase* db, int skip, int byGross);

    // The offered price of a surcharge position for the bidder of the offer row a recordset (Offer joined with
    // Position) stands on, and the bidder's flags after an offer changed. They belong to the price comparison
    // and report 0 (nothing computed) until it is built.
    virtual int CalcOfferSurcharge(CDaoRecordset* offer);
    virtual int UpdateOfferFlags(CDaoRecordset* offer, int what, double value, int quiet);

    // The structure member whose marks and dependency climbs the position totals use (not owned).
    void SetStructure(CPMStructure* structure) { m_pStructure = structure; }

    // Prices with or without the bidders' rebates (the print without rebates switches this off).
    int m_nWithRebates = 1;

protected:
    CPMStructure* m_pStructure = nullptr;
};
