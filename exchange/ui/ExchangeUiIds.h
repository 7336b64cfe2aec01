// Templates and control ids of the exchange library's windows.
#pragma once

#include "afx/AfxTypes.h"

// Templates.
inline constexpr UINT IDD_DATANORM_IMPORT = 236;
inline constexpr UINT IDD_THB15_IMPORT = 237;
inline constexpr UINT IDD_TORMAK_IMPORT = 11022;
inline constexpr UINT IDD_ORDERLIST_EXPORT = 11052;
inline constexpr UINT IDD_ASD_IMPORT = 11054;
inline constexpr UINT IDD_STLB = 11070;

// Shared by the pages.
inline constexpr UINT IDC_EX_BROWSE = 1328;
inline constexpr UINT IDC_EX_FILENAME = 1329;

// Text-book pages (DATANORM, THB 1.5, tender texts).
inline constexpr UINT IDC_TB_DOS = 1301;
inline constexpr UINT IDC_TB_WINDOWS = 1302;
inline constexpr UINT IDC_TB_EUR = 1303;
inline constexpr UINT IDC_TB_DEM = 1304;
inline constexpr UINT IDC_TB_ID = 1305;
inline constexpr UINT IDC_TB_NAME = 1306;
inline constexpr UINT IDC_TB_DATE = 1307;
inline constexpr UINT IDC_TB_INFO = 1308;
inline constexpr UINT IDC_TB_EXISTING = 1309;

// ASD import and order-list export.
inline constexpr UINT IDC_ASD_TITLES = 1153;
inline constexpr UINT IDC_ASD_TRADES = 1154;
inline constexpr UINT IDC_ASD_LOTS = 1155;
inline constexpr UINT IDC_ASD_SHORTTEXT = 1157;
inline constexpr UINT IDC_ASD_LONGTEXT = 1158;

// Standard specification book.
inline constexpr UINT IDC_STLB_BOOKS = 1401;
inline constexpr UINT IDC_STLB_NUMBER = 1402;
inline constexpr UINT IDC_STLB_NUMBERS = 1403;
inline constexpr UINT IDC_STLB_FRAME = 1404;
inline constexpr UINT IDC_STLB_TEXTS = 1405;
inline constexpr UINT IDC_STLB_POSITION = 1406;
