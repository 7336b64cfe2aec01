// CzanTreeVar: one row of a context tree, passed by value from a persistence manager to the tree view.
#pragma once

#include "afx/COleVariant.h"
#include "afx/CObject.h"
#include "afx/CString.h"

class CzanTreeVar : public CObject
{
    DECLARE_DYNCREATE(CzanTreeVar)

public:
    CzanTreeVar();
    CzanTreeVar(const CzanTreeVar& src);
    CzanTreeVar& operator=(const CzanTreeVar& src);
    ~CzanTreeVar() override;

    CString m_strKind;   // kind of node, as the filling persistence manager defines it
    COleVariant m_varID; // record key: a long or a text
    CString m_strText;   // text shown for the node
    int m_nData[8];      // display attributes: 0..5 are taken over by the tree item, 6 and 7 only carried
};
