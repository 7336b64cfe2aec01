// Bound action statements of the LV data layer.
#include "lv/data/LvBound.h"

#include "dao/CDaoQueryDef.h"

long LvExecuteBound(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values)
{
    CDaoQueryDef qd(db);
    qd.Create(nullptr, sql);
    int index = 0;
    for (const COleVariant& value : values)
        qd.SetParamValue(index++, value);
    qd.Execute(dbFailOnError | dbSeeChanges);
    return qd.GetRecordsAffected();
}
