// Template and control ids of the VDI windows. The templates lie in the material library's own range, apart
// from the program's dialogs that share the process's template registry.
#pragma once

#include "afx/AfxTypes.h"

inline constexpr UINT IDD_VDI_FORTRAN_DEBUG = 22003;
inline constexpr UINT IDD_VDI_MAIN_GROUP = 22002;
inline constexpr UINT IDD_VDI_VARIANTS = 22103;

// Step debugger.
inline constexpr UINT IDC_VDI_STEP = 2019;
inline constexpr UINT IDC_VDI_SOURCE = 2020;
inline constexpr UINT IDC_VDI_FUNCTIONS = 2023;
inline constexpr UINT IDC_VDI_WATCH_NAME1 = 2021;
inline constexpr UINT IDC_VDI_WATCH_VALUE1 = 2022;
inline constexpr UINT IDC_VDI_WATCH_NAME2 = 2024;
inline constexpr UINT IDC_VDI_WATCH_VALUE2 = 2025;
inline constexpr UINT IDC_VDI_WATCH_NAME3 = 2026;
inline constexpr UINT IDC_VDI_WATCH_VALUE3 = 2027;
inline constexpr UINT IDC_VDI_WATCH_NAME4 = 2028;
inline constexpr UINT IDC_VDI_WATCH_VALUE4 = 2029;

// Main-group and variants dialogs.
inline constexpr UINT IDC_VDI_TREE = 1006;
inline constexpr UINT IDC_VDI_OPTIONS = 1026;
inline constexpr UINT IDC_VDI_MANUFACTURER = 1084;
inline constexpr UINT IDC_VDI_ACCESSORIES = 1007;

// The tree's notification (WM_COMMAND code): its selection changed.
inline constexpr UINT VDI_TREE_SELCHANGED = 0x0301;
