// Templates and control ids of the material library's dialogs.
#pragma once

#include "afx/AfxTypes.h"

// Template ids, each the key under which MatRegisterDialogTemplates registers one template and
// under which the dialog classes construct from it. They must differ from one another.
inline constexpr UINT IDD_MAT_DNIMPORT = 150;
inline constexpr UINT IDD_MAT_CHOOSEMAT = 191;
inline constexpr UINT IDD_MAT_KONFIG = 199;
inline constexpr UINT IDD_MAT_CHOOSESET = 2108;
inline constexpr UINT IDD_MAT_WARENKORB = 2109;
inline constexpr UINT IDD_MAT_WARENSEARCH = 2110;
inline constexpr UINT IDD_MAT_GBLARTSRCH = 2111;
inline constexpr UINT IDD_MAT_WARENKORBEX = 2112;

// Control ids need only be unique within one template. Several are used by more than one template,
// such as IDC_MAT_LIST, IDC_MAT_PICTURE2 and the search controls, which lets shared code find them
// in each.
inline constexpr UINT IDC_MAT_PANE_TOGGLE = 5;
inline constexpr UINT IDC_MAT_PICTURE = 1029;
inline constexpr UINT IDC_MAT_ADD = 1057;
inline constexpr UINT IDC_MAT_DELETE = 1058;
inline constexpr UINT IDC_MAT_RESET = 1059;
inline constexpr UINT IDC_MAT_CATALOGUE = 2000;
inline constexpr UINT IDC_MAT_LIST = 2004;
inline constexpr UINT IDC_MAT_TABS = 2006;
inline constexpr UINT IDC_MAT_PICTURE2 = 2009;
inline constexpr UINT IDC_MAT_GRID = 2010;
inline constexpr UINT IDC_MAT_FINDLABEL = 2011;
inline constexpr UINT IDC_MAT_CATALOGUE_LABEL = 2012;
inline constexpr UINT IDC_MAT_SEARCH = 2013;
inline constexpr UINT IDC_MAT_ALLGROUPS = 2014;
inline constexpr UINT IDC_MAT_WHOLEWORD = 2027;
inline constexpr UINT IDC_MAT_UP = 2028;
inline constexpr UINT IDC_MAT_DOWN = 2029;
inline constexpr UINT IDC_MAT_FINDTEXT = 2030;
inline constexpr UINT IDC_MAT_MATCHCASE = 2031;
inline constexpr UINT IDC_MAT_FINDRESULT = 2032; // what the last search found not: said beside the options

inline constexpr UINT IDC_MAT_KONFIG_CONTENTS = 1042;
inline constexpr UINT IDC_MAT_KONFIG_SETS = 1084;
inline constexpr UINT IDC_MAT_KONFIG_PATH = 2018;
inline constexpr UINT IDC_MAT_KONFIG_ACTIVATE = 2019;

// Control ids of the DATANORM import template.
inline constexpr UINT IDC_MAT_DN_FILE = 1150;
inline constexpr UINT IDC_MAT_DN_BROWSE = 1151;
inline constexpr UINT IDC_MAT_DN_DATE = 1152;
inline constexpr UINT IDC_MAT_DN_INFO = 1153;
inline constexpr UINT IDC_MAT_DN_DATASETS = 1154;
inline constexpr UINT IDC_MAT_DN_DATASETS_LABEL = 1155;
inline constexpr UINT IDC_MAT_DN_DOS = 1156;

// The BDH-2 import: the file, the short name proposed from its header, the date of the data, "Speichern".
inline constexpr UINT IDD_MAT_BDHIMPORT = 327;
inline constexpr UINT IDC_MAT_BDH_SHORTNAME = 1006;
inline constexpr UINT IDC_MAT_BDH_DATE = 1067;
inline constexpr UINT IDC_MAT_BDH_SAVE = 1218;
// These take the same values as IDC_MAT_DN_DATE and IDC_MAT_DN_INFO. That works only because the
// two imports are separate templates.
inline constexpr UINT IDC_MAT_BDH_FILE = 1152;
inline constexpr UINT IDC_MAT_BDH_BROWSE = 1153;

// Registers the dialog templates (once).
void MatRegisterDialogTemplates();
