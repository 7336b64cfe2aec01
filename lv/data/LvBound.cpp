// Bound action statements of the LV data layer.
#include "lv/data/LvBound.h"

#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"

long LvExecuteBound(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values)
{
    CDaoQueryDef qd(db);
    // A null name makes a temporary query def that is not stored in the database; its SQL is
    // prepared once per call.
    qd.Create(nullptr, sql);
    int index = 0;
    for (const COleVariant& value : values)
        qd.SetParamValue(index++, value);
    // With dbFailOnError a failing statement throws instead of partly applying.
    qd.Execute(dbFailOnError | dbSeeChanges);
    return qd.GetRecordsAffected();
}

COleVariant LvBoundValue(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values)
{
    CDaoQueryDef qd(db);
    qd.Create(nullptr, sql);
    int index = 0;
    for (const COleVariant& value : values)
        qd.SetParamValue(index++, value);
    CDaoRecordset rs(db);
    rs.Open(&qd, dbOpenSnapshot, dbForwardOnly);
    // A forward-only snapshot is enough to read one value; with no row the result is an empty
    // variant.
    return rs.IsEOF() ? COleVariant() : rs.GetFieldValue(0);
}
