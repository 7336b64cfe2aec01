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
inline constexpr UINT IDD_GAEB_EXPORT = 235;
inline constexpr UINT IDD_GAEB_IMPORT = 11010;
inline constexpr UINT IDD_EXPORT_CHOICE = 11001;
inline constexpr UINT IDD_IMPORT_CHOICE = 11006;
inline constexpr UINT IDD_ITEMLIST_EXPORT = 372; // the item list and the UniPlus V6 page
inline constexpr UINT IDD_UGL_EXPORT = 11014;
// A page that asks for nothing but its file (formats without options of their own).
inline constexpr UINT IDD_FILE_PAGE = 11099;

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

// standard text book.
inline constexpr UINT IDC_STLB_BOOKS = 1401;
inline constexpr UINT IDC_STLB_NUMBER = 1402;
inline constexpr UINT IDC_STLB_NUMBERS = 1403;
inline constexpr UINT IDC_STLB_FRAME = 1404;
inline constexpr UINT IDC_STLB_TEXTS = 1405;
inline constexpr UINT IDC_STLB_POSITION = 1406;

// GAEB pages. A radio group's ids follow each other and end before the next button, as DDX_Radio takes them.
inline constexpr UINT IDC_GAEB_D81 = 1501;
inline constexpr UINT IDC_GAEB_D83 = 1502;
inline constexpr UINT IDC_GAEB_D84 = 1503;
inline constexpr UINT IDC_GAEB_DOS = 1505;
inline constexpr UINT IDC_GAEB_WINDOWS = 1506;
inline constexpr UINT IDC_GAEB_SHORTTEXT = 1510;
inline constexpr UINT IDC_GAEB_CONTRACT = 1511;
inline constexpr UINT IDC_GAEB_PRICES = 1512;
inline constexpr UINT IDC_GAEB_RECALC = 1513;
inline constexpr UINT IDC_GAEB_TEXT_AUTO = 1515; // to 1518: automatic, short, long, short and long text
inline constexpr UINT IDC_GAEB_INFO = 1520;
inline constexpr UINT IDC_GAEB_LOG = 1521;
inline constexpr UINT IDC_GAEB_NEWBIDDER = 1523;
inline constexpr UINT IDC_GAEB_INTOBIDDER = 1524;
inline constexpr UINT IDC_GAEB_TARGET = 1526;
inline constexpr UINT IDC_GAEB_CONTRACTOR = 1530;
inline constexpr UINT IDC_GAEB_LV = 1531;
inline constexpr UINT IDC_GAEB_PROJECT = 1532;
inline constexpr UINT IDC_GAEB_CLIENT = 1533;
inline constexpr UINT IDC_GAEB_STRUCTURE = 1534;
inline constexpr UINT IDC_GAEB_PHASE = 1535;

// UGL page: the order header's texts, the request kind (a radio group), the date, the control listing.
inline constexpr UINT IDC_UGL_REQUESTNO = 1540;
inline constexpr UINT IDC_UGL_ORDERTEXT = 1541;
inline constexpr UINT IDC_UGL_CUSTOMER = 1542;
inline constexpr UINT IDC_UGL_SUPPLIER = 1543;
inline constexpr UINT IDC_UGL_CLERK = 1544;
inline constexpr UINT IDC_UGL_TB = 1545;
inline constexpr UINT IDC_UGL_AN = 1546;
inline constexpr UINT IDC_UGL_BE = 1547;
inline constexpr UINT IDC_UGL_DATE = 1549;
inline constexpr UINT IDC_UGL_CHECK = 1550;

// Choice dialogs: one radio per type (by its radio index), the frame the page takes the place of.
inline constexpr UINT IDC_CH_RADIO_FIRST = 1601;
inline constexpr UINT IDC_CH_RADIO_LAST = 1616;
inline constexpr UINT IDC_CH_FRAME = 1620;
