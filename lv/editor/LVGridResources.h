// The positions grid's resources built in code: its form template, popup menus and keyboard table, and the
// calculation input dialog's template.
#pragma once

#include <vector>

#include "afxui/GridCtrl.h"

// Registers the templates and menus once (later calls do nothing).
void LvRegisterGridResources();
// The grid's keyboard table: copy, cut, paste, undo, edit the current cell, back-tab.
const std::vector<GRIDKEY>& LvGridKeyboardTable();
