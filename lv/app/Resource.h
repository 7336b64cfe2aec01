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

inline constexpr UINT IDD_NEW_NODE = 2014;
inline constexpr UINT IDC_NODE_NAME = 1209;
inline constexpr UINT IDC_NODE_LIST = 1188;
inline constexpr UINT IDC_NODE_REMOVE = 1078;

inline constexpr UINT TIMER_AUTOSAVE = 100;
