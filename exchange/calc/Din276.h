// Cost groups of DIN 276 (edition June 1993): names and the per-level lists of the DIN 276 report.
#pragma once

#include "exchange/model/TravexAfx.h"

class CDin276
{
public:
    CDin276() = delete;

    // One report list: numbers, names and sums at equal indices.
    class C276Data
    {
    public:
        C276Data();
        // m_dFullSum := sum of the entries of the first level (numbers containing "00").
        void CalcFullSum();

        int m_nFlag;
        CStringArray m_arNumbers;
        CStringArray m_arNames;
        CArray<double, double> m_arSums;
        double m_dFullSum;
    };

    // 1 and the name of the group; 0 and "Unbekannte Kostengruppe" for an unknown number. Numbers below 100
    // stand for their group padded with zeros (4 is 400, 41 is 410).
    static int GetName(int number, CString& name);
    // The known groups among 0, step, 2 * step, ... up to 790; a step below 1 gives an empty list.
    static C276Data GetDataArray(int step);
};
