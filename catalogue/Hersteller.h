// Records of the catalogue: a manufacturer (one catalogue data set) and a rebate group of a manufacturer.
#pragma once

#include "afx/CString.h"

class CHersteller
{
public:
    CString m_strName;    // display name
    CString m_strID;      // the data set's ID (up to 4 characters, without the blanks a file may pad it with)
    CString m_strPathID;  // the ID as the store names the data set's tables by it
    int m_bProtected = 1; // 1: the catalogue must not be changed
};

class CRabGruppe
{
public:
    int m_nKey = 0; // the handle of the group's key name; 0 for a group not yet stored
    CString m_strName;
    double m_dValue = 0; // a price factor (multi) or a rebate percentage
    int m_bMulti = 0;
    int m_bChanged = 0;
    int m_bValueChanged = 0;
};
