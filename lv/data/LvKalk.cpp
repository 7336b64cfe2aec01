// The item calculation as the LV data layer calls it.
#include "lv/data/LvKalk.h"

#include "exchange/calc/Kalk.h"

bool LvKalkInitialize()
{
    return CzanKalk::Initialize(false);
}

bool LvKalkEnsure()
{
    if (CzanKalk::IsInitialized())
        return true;
    static bool tried = false;
    if (tried)
        return false;
    tried = true;
    return CzanKalk::Initialize(false);
}

void LvKalkClose()
{
    CzanKalk::Close();
}

CString LvKalkBaseData(const CString& key)
{
    return CzanKalk::getBaseData(key);
}
