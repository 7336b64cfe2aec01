// CPMCalculator: the calculator member of the LV persistence manager: sums, bidder evaluation, comparability and
// ranking, all in SQL on the document database it is handed. The operations are virtual so that they can be
// watched in tests; until the summation and evaluation are built, each reports that nothing was computed.
#pragma once

#include "afx/AfxTypes.h"

class CDaoDatabase;

class CPMCalculator
{
public:
    CPMCalculator();
    virtual ~CPMCalculator();

    // Each returns 1 when done, 0 when not (also when the operation is not available).
    virtual int CalcStructureSums(CDaoDatabase* db, long node, LPCTSTR type, int force, int quiet);
    virtual int CalcTendererStructureSums(CDaoDatabase* db, long node, long tendererId, LPCTSTR type, int force,
                                          int quiet);
    virtual int CalcTenderer(CDaoDatabase* db, long tendererId, int recomputeOffers, int quiet);
    // The plain evaluation of one bidder from its offer rows as they are.
    virtual int EvaluateTenderer(CDaoDatabase* db, long tendererId);
    virtual int CalcComparable(CDaoDatabase* db, long positionId);
    virtual int RankTenderers(CDaoDatabase* db, int skip, int byGross);

    // Prices with or without the bidders' rebates (the print without rebates switches this off).
    int m_nWithRebates = 1;
};
