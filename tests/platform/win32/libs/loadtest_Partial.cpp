// Test library for the loader: an older version that lacks LtTwice, LtName and function number 12.
#include "win32/Module.h"

extern "C" TV_EXPORT int LtAdd(int a, int b)
{
    return a + b + 1000;
}
