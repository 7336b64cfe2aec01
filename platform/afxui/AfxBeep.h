// MessageBeep: the system's warning sound. Tests read how often it sounded.
#pragma once

#include "afx/AfxTypes.h"

BOOL MessageBeep(UINT uType);
// Beeps since the process started, and the type of the last one.
int AfxGetBeepCount();
UINT AfxGetLastBeepType();
