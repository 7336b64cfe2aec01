// The item calculation as the LV data layer calls it.
#include "lv/data/LvKalk.h"

#if __has_include("exchange/calc/ZanKalk.h")
#include "exchange/calc/ZanKalk.h"
#define LV_HAVE_KALK 1
#endif

bool LvKalkInitialize()
{
#ifdef LV_HAVE_KALK
    return CzanKalk::Initialize(false);
#else
    return false;
#endif
}

void LvKalkClose()
{
#ifdef LV_HAVE_KALK
    CzanKalk::Close();
#endif
}

CString LvKalkBaseData(const CString& key)
{
#ifdef LV_HAVE_KALK
    return CzanKalk::getBaseData(key);
#else
    (void)key;
    return CString();
#endif
}
