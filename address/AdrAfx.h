// The address library's entry: its translation module, its error reports and the ids of its windows.
#pragma once

#include "afx/AfxException.h"
#include "afx/AfxTypes.h"
#include "afx/CString.h"

// The translated text of a German user text of this library.
CString DovrakTranslate(LPCTSTR text);
// "<source>, <line>:\n<text>" with the error icon (the sources are "AdrPM", "AdrEdit", "AdrSearch").
void AdrReportError(LPCTSTR source, long line, const CString& text);
// The exception's text reported as above; the exception is deleted.
void AdrReportException(LPCTSTR source, long line, CException* e);

// Forms, dialogs and their controls.
inline constexpr UINT IDD_ADR_LIST = 10100;
inline constexpr UINT IDD_ADR_EDIT = 10200;
inline constexpr UINT IDD_ADR_SEARCH = 10400;
inline constexpr UINT IDD_ADR_NEW = 10300;
inline constexpr UINT IDB_ADR_NAVIGATOR = 10009;

inline constexpr UINT IDC_ADR_POSITION = 10101;
inline constexpr UINT IDC_ADR_FLT_CITY = 10102;
inline constexpr UINT IDC_ADR_LIST_GRID = 10103;
inline constexpr UINT IDC_ADR_FLT_STREET = 10103; // in the search dialog
inline constexpr UINT IDC_ADR_FLT_CUSTNO = 10104;
inline constexpr UINT IDC_ADR_FLT_SEARCHTERM = 10105;
inline constexpr UINT IDC_ADR_FLT_LABEL = 10106;
inline constexpr UINT IDC_ADR_FLT_NAME = 10107;
inline constexpr UINT IDC_ADR_FLT_PHONE = 10108;
inline constexpr UINT IDC_ADR_FLT_ZIP = 10109;
inline constexpr UINT IDC_ADR_EMPLOYEE_GRID = 10107; // in the editor
inline constexpr UINT IDC_ADR_SEARCH_GRID = 10401;
inline constexpr UINT IDC_ADR_SEARCH_NOTE = 10402;
inline constexpr UINT IDC_ADR_NEW_NAME = 10301;
inline constexpr UINT IDC_ADR_NEW_COPY = 10302;

// Commands of the address list.
inline constexpr UINT ID_ADR_FIRST = 33000;
inline constexpr UINT ID_ADR_PREV = 33001;
inline constexpr UINT ID_ADR_NEXT = 33002;
inline constexpr UINT ID_ADR_LAST = 33003;
inline constexpr UINT ID_ADR_NEW = 33004;
inline constexpr UINT ID_ADR_COPY = 33005;
inline constexpr UINT ID_ADR_DELETE = 33006;
inline constexpr UINT ID_ADR_PRINTLIST = 33007;

// Help id bases of the forms and dialogs (a control's help id is the base plus its control id).
inline constexpr DWORD ADR_HELP_LIST = 0xFA10000;
inline constexpr DWORD ADR_HELP_EDIT = 0xFA00000;
inline constexpr DWORD ADR_HELP_SEARCH = 0xFA40000;

// The pane id of the views the library creates.
inline constexpr UINT ADR_PANE_ID = 0xE900;
