// The project's SAP rebate defaults (PRJ_SapRebateDefaults): every level that can take a default with its value,
// read, stored, and entered into or removed from positions, whose prices are then computed from their levels.
#pragma once

#include "afx/CArray.h"
#include "lv/data/SapRebates.h"

class CDaoDatabase;
class CLVPersistanceManager;

// Whether the LV has a place for the defaults (PRJ_SapRebateDefaults, in LVs of the edition with the SAP
// connection only).
bool LvSapHasRebateDefaults(CDaoDatabase* db);
// The levels that take defaults with the stored values (0 where none is stored), in number order.
void LvSapLoadRebateLevels(CDaoDatabase* db, CArrayEx<tSapRebate>& levels);
// Writes the levels as the project's defaults ("%ld;%.2f;" groups); 0 after a reported database error.
int LvSapSaveRebateDefaults(CDaoDatabase* db, const CArrayEx<tSapRebate>& levels);
// Mode 0 enters the defaults into the positions (a default of 0 takes the level out), mode 1 removes every level
// that has a default; each position's prices are computed from its levels and written, and the sums follow.
// Returns the number of positions written.
int LvSapApplyRebateDefaults(CLVPersistanceManager& pm, const CArray<long>& positionIds, int mode);
