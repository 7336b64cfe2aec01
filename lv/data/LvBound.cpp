// Bound action statements of the LV data layer.
#include "lv/data/LvBound.h"

#include "dao/CDaoQueryDef.h"

namespace {

template <typename Values>
long ExecuteBound(CDaoDatabase* db, const CString& sql, const Values& values)
{
    CDaoQueryDef qd(db);
    qd.Create(nullptr, sql);
    int index = 0;
    for (const COleVariant& value : values)
        qd.SetParamValue(index++, value);
    qd.Execute(dbFailOnError | dbSeeChanges);
    return qd.GetRecordsAffected();
}

} // namespace

long LvExecuteBound(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values)
{
    return ExecuteBound(db, sql, values);
}

long LvExecuteBound(CDaoDatabase* db, const CString& sql, const std::vector<COleVariant>& values)
{
    return ExecuteBound(db, sql, values);
}
