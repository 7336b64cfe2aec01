// Resource and command ids of the main program.
#pragma once

#include "afx/AfxTypes.h"

inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDR_TOOLBAR_DEFAULT = 1351;
inline constexpr UINT IDR_TOOLBAR_KESTRANE = 1352;
inline constexpr UINT IDR_TOOLBAR_TORMAK = 1353;
inline constexpr UINT IDR_TOOLBAR_QUARNEL = 1354;
inline constexpr UINT IDR_TOOLBAR_KESMAR = 1355;

inline constexpr UINT ID_USER_STANDARDS = 1003;
inline constexpr UINT ID_COLOR_MENU = 32801;
inline constexpr UINT ID_VIEW_FORMATBAR = 59396;
inline constexpr UINT ID_INDICATOR_LOGO = 10000;
inline constexpr UINT ID_ADDRESS_BOOK = 32900;
inline constexpr UINT ID_NEW_LOT = 32901;
inline constexpr UINT ID_NEW_TRADE = 32902;
inline constexpr UINT ID_NEW_TITLE = 32903;

// Commands of the LV editor.
inline constexpr UINT ID_STANDARD_SIZE = 1022;
inline constexpr UINT ID_VIEW_TABLE = 1198;
inline constexpr UINT ID_VIEW_SHORTTEXT = 1164;
inline constexpr UINT ID_VIEW_WYSIWYG = 1175;
inline constexpr UINT ID_VIEW_CALC = 1160;
inline constexpr UINT ID_TENDERER_LIST = 1001;
inline constexpr UINT ID_LV_EXPORT = 1007;
inline constexpr UINT ID_LV_IMPORT = 1008;
inline constexpr UINT ID_OPTIONS = 1014;
inline constexpr UINT ID_DIN276 = 1005;
inline constexpr UINT ID_UPDATE_FROM_THB = 1009;
inline constexpr UINT ID_SAVE_THB = 1010;
inline constexpr UINT ID_MERGE_TITLES = 1006;
inline constexpr UINT ID_PROJECT_MANAGER = 1016;
inline constexpr UINT ID_SAP_LOGIN = 1244;
inline constexpr UINT ID_SAP_REBATES = 1345;
inline constexpr UINT ID_ONLINE_UPDATE = 1213;
inline constexpr UINT ID_MANUALS = 1018;
inline constexpr UINT ID_PROJECT_ADMIN = 1019;
inline constexpr UINT ID_PROJECT_DATA_IMPORT = 1011;
inline constexpr UINT ID_PACKING_UNITS = 1012;
inline constexpr UINT ID_OFFER_EVALUATION = 1020;
// The function keys F2 to F12 (the bar's buttons 1 to 11).
inline constexpr UINT ID_FKEY_FIRST = 20001;
inline constexpr UINT ID_FKEY_LAST = 20011;
// Commands the function-key bar offers per context.
inline constexpr UINT ID_TO_TEXTBOOK = 10000;
inline constexpr UINT ID_POSITION_INSERT = 10001;
inline constexpr UINT ID_POSITION_DELETE = 10002;
inline constexpr UINT ID_POSITION_EDIT = 57343;
inline constexpr UINT ID_SAP_QUERY = 1243;
inline constexpr UINT ID_SEARCH = 1247;
inline constexpr UINT ID_BOOK_NEW = 33004;
inline constexpr UINT ID_BOOK_COPY = 33005;
inline constexpr UINT ID_BOOK_DELETE = 33006;
// The VDI 3805 products of the material data sets: choose a product of a product part, step-wise function runs.
inline constexpr UINT ID_VDI_HEAT_GENERATORS = 33103;
inline constexpr UINT ID_VDI_PUMPS = 33104;
inline constexpr UINT ID_VDI_AIR_OUTLETS = 33105;
inline constexpr UINT ID_VDI_RADIATORS = 33106;
inline constexpr UINT ID_VDI_DEBUG_MODE = 33110;
// The material library's windows: goods basket (plain and with the catalogue pane), article sets, DATANORM import.
inline constexpr UINT ID_MAT_BASKET = 33111;
inline constexpr UINT ID_MAT_BASKET_EX = 33112;
inline constexpr UINT ID_MAT_CHOOSE_SET = 33113;
inline constexpr UINT ID_MAT_DATANORM = 33114;
inline constexpr UINT ID_MAT_BASKET_TAKE = 33115;
// The label-edit command of the trees.
inline constexpr UINT ID_TREE_EDIT_LABEL = 4096;

inline constexpr UINT IDD_NEW_NODE = 2014;
inline constexpr UINT IDC_NODE_NAME = 1209;
inline constexpr UINT IDC_NODE_LIST = 1188;
inline constexpr UINT IDC_NODE_REMOVE = 1078;

inline constexpr UINT TIMER_AUTOSAVE = 100;
// The window title follows the LV's modified state.
inline constexpr UINT TIMER_TITLE = 101;
