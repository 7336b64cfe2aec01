// Field values of a recordset's current record by name.
#include "comm/Utils/sqlUtils.h"

#include "comm/Utils/DaoUtils.h"
#include "win32/WinUser.h"

namespace {

// The source name handed to ReportError, together with the line number, to show where a database
// error arose.
const char16_t* const kSource = u"..\\comm\\Utils\\sqlUtils";

}  // namespace

int SqlSetFieldValues(CDaoRecordset* pSet, const CStringArray& names, const CArray<COleVariant>& values)
{
    if (!pSet || !pSet->IsOpen())
        return 0;
    try {
        // A record being edited or added is left to the caller to update: calling Edit here would
        // throw away a pending new record.
        const bool callEdit = pSet->GetEditMode() == dbEditNone;
        // Edit opens the current record for changes. The Update below writes all assignments to it
        // at once.
        if (callEdit)
            pSet->Edit();
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            // Names beyond the values throw CInvalidArgException, which the handler below does not
            // catch, so it leaves the function. Values beyond the names are ignored.
            if (i >= values.GetSize())
                AfxThrowInvalidArgException();
            pSet->SetFieldValue(names.GetAt(i), values.GetAt(i));
        }
        if (callEdit)
            pSet->Update();
        return 1;
    } catch (CDaoException* e) {
        // The description is reported, or an empty text when the exception carries no error info.
        // Delete then frees the heap-allocated MFC exception.
        ReportError(kSource, __LINE__, e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.GetString() : u"", MB_ICONERROR);
        e->Delete();
    }
    return 0;
}

int SqlGetFieldNames(CDaoRecordset* pSet, CStringArray& names)
{
    names.RemoveAll();
    if (!pSet || !pSet->IsOpen())
        return 0;
    const short count = pSet->GetFieldCount();
    for (short i = 0; i < count; ++i) {
        CDaoFieldInfo info;
        // AFX_DAO_PRIMARY_INFO asks only for the basic field facts, which include the name.
        pSet->GetFieldInfo(i, info, AFX_DAO_PRIMARY_INFO);
        names.Add(info.m_strName);
    }
    return 1;
}

int SqlGetFieldValues(CDaoRecordset* pSet, const CStringArray& names, CArray<COleVariant>& values)
{
    values.RemoveAll();
    if (!pSet || !pSet->IsOpen())
        return 0;
    try {
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            values.Add(pSet->GetFieldValue(names.GetAt(i).GetString()));
        return 1;
    } catch (CDaoException* e) {
        ReportError(kSource, __LINE__, e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.GetString() : u"", MB_ICONERROR);
        e->Delete();
    }
    // Values read before the failing field are dropped, so a caller never gets a partial list.
    values.RemoveAll();
    return 0;
}
