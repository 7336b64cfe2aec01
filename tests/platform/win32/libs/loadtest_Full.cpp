// Test library for the loader: every function the tests import.
#include "win32/Module.h"

extern "C" TV_EXPORT int LtAdd(int a, int b)
{
    return a + b;
}
extern "C" TV_EXPORT int LtTwice(int a)
{
    return 2 * a;
}
extern "C" TV_EXPORT const char* LtName()
{
    return "full";
}

static int Seven()
{
    return 7;
}
TV_EXPORT_ORDINAL(12, Seven);
