// The program's user texts pass through its translation module before they are shown.
#pragma once

#include "afx/CString.h"

CString AppText(const char16_t* german);
