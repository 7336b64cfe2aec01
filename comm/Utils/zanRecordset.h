// CzanRecordset: a DAO recordset whose GetFieldValue by name never throws (an empty variant instead).
#pragma once

#include "afx/COleVariant.h"
#include "dao/CDaoRecordset.h"

class CzanRecordset : public CDaoRecordset
{
public:
    explicit CzanRecordset(CDaoDatabase* pDatabase = nullptr);
    ~CzanRecordset() override;

    // The field's value; an empty variant when reading fails (the error is dropped silently).
    COleVariant GetFieldValue(LPCTSTR lpszName) override;
    using CDaoRecordset::GetFieldValue;
};
