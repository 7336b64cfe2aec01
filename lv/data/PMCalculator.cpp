// The calculator member of the LV persistence manager: the operations not yet available answer 0.
#include "lv/data/PMCalculator.h"

CPMCalculator::CPMCalculator() = default;
CPMCalculator::~CPMCalculator() = default;

int CPMCalculator::CalcStructureSums(CDaoDatabase*, long, LPCTSTR, int, int)
{
    return 0;
}

int CPMCalculator::CalcTendererStructureSums(CDaoDatabase*, long, long, LPCTSTR, int, int)
{
    return 0;
}

int CPMCalculator::CalcTenderer(CDaoDatabase*, long, int, int)
{
    return 0;
}

int CPMCalculator::EvaluateTenderer(CDaoDatabase*, long)
{
    return 0;
}

int CPMCalculator::CalcComparable(CDaoDatabase*, long)
{
    return 0;
}

int CPMCalculator::RankTenderers(CDaoDatabase*, int, int)
{
    return 0;
}
