// The structure of an open LV as stable text, one tab-separated line per node in LV order: number path as the walk
// gives it, kind, name, positions below, their quantity sum and the node's net (ST_Net); then the LV total.
#pragma once

#include "afx/CString.h"

class CLVPersistanceManager;

// Brings the structure sums up to date first (only dirty nodes are recomputed).
CString LvStructureTreeText(CLVPersistanceManager& pm);
