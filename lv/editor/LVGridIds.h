// Resource ids of the positions grid: its form template, controls, menus, keyboard table and commands, and of the
// calculation input dialog.
#pragma once

#include "afx/AfxTypes.h"

inline constexpr UINT IDD_LV_GRIDLIST = 2009;
inline constexpr UINT IDC_LV_GRID = 1146;
inline constexpr UINT IDC_LV_RULER = 1186;

// Menus: kinds (plain and brand editions), units, bidder columns, any other column.
inline constexpr UINT IDR_LV_KIND_MENU = 1296;
inline constexpr UINT IDR_LV_KIND_MENU_BRAND = 1297;
inline constexpr UINT IDR_LV_UNIT_MENU = 1298;
inline constexpr UINT IDR_LV_ACCEL = 1299;
inline constexpr UINT IDR_LV_BIDDER_MENU = 1302;
inline constexpr UINT IDR_LV_ROW_MENU = 1303;

// Unit commands.
inline constexpr UINT ID_UNIT_STCK = 1258;
inline constexpr UINT ID_UNIT_M = 1199;
inline constexpr UINT ID_UNIT_M2 = 1235;
inline constexpr UINT ID_UNIT_M3 = 1074;
inline constexpr UINT ID_UNIT_L = 1189;
inline constexpr UINT ID_UNIT_LFDM = 1184;
inline constexpr UINT ID_UNIT_H = 1153;
inline constexpr UINT ID_UNIT_PERCENT = 1233;

// Kind commands.
inline constexpr UINT ID_KIND_NORMAL = 1272;
inline constexpr UINT ID_KIND_TEXT = 1275;
inline constexpr UINT ID_KIND_ALTERNATIVE = 1269;
inline constexpr UINT ID_KIND_EVENTUAL = 1270;
inline constexpr UINT ID_KIND_BAUSEITS = 1277;
inline constexpr UINT ID_KIND_NEED_NO_GP = 1039;
inline constexpr UINT ID_KIND_NEED_GP = 1038;
inline constexpr UINT ID_KIND_SURCHARGE = 1273;
inline constexpr UINT ID_KIND_HOURS = 1274;
inline constexpr UINT ID_KIND_MATERIAL = 1271;
inline constexpr UINT ID_KIND_SUB = 1276;

// Grid commands.
inline constexpr UINT ID_BIDDER_OFFERED = 1015;
inline constexpr UINT ID_BIDDER_DYNPROMPT = 1002;
inline constexpr UINT ID_GRID_SEARCH_MASTER = 1247;
inline constexpr UINT ID_GRID_IMPORT_ASD = 1036;
inline constexpr UINT ID_GRID_RENUMBER = 1240;
inline constexpr UINT ID_GRID_INSERT_ROW = 1293;
inline constexpr UINT ID_GRID_INSERT_ROW2 = 10001;
inline constexpr UINT ID_GRID_DELETE_ROW = 10002;
inline constexpr UINT ID_GRID_FILE_POSITION = 10000;
inline constexpr UINT ID_GRID_EDIT_CELL = 57343;
inline constexpr UINT ID_GRID_CALC_INPUT = 1013;
inline constexpr UINT ID_GRID_SAP_CONDITIONS = 1243;
inline constexpr UINT ID_GRID_BACKTAB = 1017;
// Copy, cut, paste and undo are the frame's ID_EDIT_COPY (57634), ID_EDIT_CUT, ID_EDIT_PASTE and ID_EDIT_UNDO.

// Calculation input dialog.
inline constexpr UINT IDD_LV_KALKINPUT = 2003;
inline constexpr UINT IDC_KALK_LISTPRICE = 1091;
inline constexpr UINT IDC_KALK_REBATEGROUP = 1067;
inline constexpr UINT IDC_KALK_REBATE = 1092;
inline constexpr UINT IDC_KALK_PURCHASE = 1090;
inline constexpr UINT IDC_KALK_WAGEUNITS = 1089;
inline constexpr UINT IDC_KALK_WAGETYPE = 1066;
inline constexpr UINT IDC_KALK_OTHERUNITS = 1095;
inline constexpr UINT IDC_KALK_OTHERKIND = 1068;
