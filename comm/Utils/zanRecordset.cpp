// CzanRecordset.
#include "comm/Utils/zanRecordset.h"

CzanRecordset::CzanRecordset(CDaoDatabase* pDatabase) : CDaoRecordset(pDatabase) {}

CzanRecordset::~CzanRecordset() = default;

COleVariant CzanRecordset::GetFieldValue(LPCTSTR lpszName)
{
    try {
        return CDaoRecordset::GetFieldValue(lpszName);
    } catch (CException* e) {
        e->Delete();
    }
    return COleVariant();
}
