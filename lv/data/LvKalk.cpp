// The item calculation as the LV data layer calls it.
#include "lv/data/LvKalk.h"

#include "exchange/calc/Kalk.h"

namespace {
// Set by LvKalkOpenOnDemand and never reset in the process; while set, LvKalkInitialize returns
// true without opening anything.
bool g_bOnDemand = false;
}

bool LvKalkInitialize()
{
    return g_bOnDemand || CzanKalk::Initialize(false);
}

void LvKalkOpenOnDemand()
{
    g_bOnDemand = true;
}

bool LvKalkEnsure()
{
    if (CzanKalk::IsInitialized())
        return true;
    // A failed open is remembered for the rest of the process, but an open made elsewhere is still
    // seen through IsInitialized before this flag is checked.
    static bool failed = false;
    if (failed)
        return false;
    failed = !CzanKalk::Initialize(false);
    return !failed;
}

void LvKalkClose()
{
    CzanKalk::Close();
}

CString LvKalkBaseData(const CString& key)
{
    // The result is not checked: getBaseData is asked even when the open failed.
    LvKalkEnsure();
    return CzanKalk::getBaseData(key);
}
