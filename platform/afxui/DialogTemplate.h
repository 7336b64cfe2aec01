// Dialog templates built in code: the controls of a dialog or form with their ids, styles and places in
// dialog units, registered under the template id that dialogs and form views are created from.
#pragma once

#include <string>
#include <vector>

#include "afx/AfxGeom.h"
#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "afxui/WinMsg.h"

class CWnd;

struct CDialogItemTemplate
{
    CString strClass;  // "Edit", "ComboBox", "Button", "Static", "SysDateTimePick32", ...
    CString strText;
    UINT nID = 0;
    DWORD dwStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

class CDialogTemplate
{
public:
    CDialogTemplate() = default;
    CDialogTemplate(const CString& caption, int cx, int cy) : m_strCaption(caption), m_cx(cx), m_cy(cy) {}

    CDialogTemplate& Control(const CString& cls, const CString& text, UINT nID, DWORD style, int x, int y, int cx,
                             int cy);
    CDialogTemplate& Edit(UINT nID, int x, int y, int cx, int cy, DWORD style = ES_AUTOHSCROLL | WS_TABSTOP);
    CDialogTemplate& Combo(UINT nID, int x, int y, int cx, int cy, DWORD style = CBS_DROPDOWNLIST | WS_TABSTOP);
    CDialogTemplate& DateTime(UINT nID, int x, int y, int cx, int cy, DWORD style = DTS_SHORTDATEFORMAT | WS_TABSTOP);
    CDialogTemplate& Static(const CString& text, UINT nID, int x, int y, int cx, int cy, DWORD style = SS_LEFT);
    CDialogTemplate& Button(const CString& text, UINT nID, int x, int y, int cx, int cy,
                            DWORD style = BS_PUSHBUTTON | WS_TABSTOP);
    CDialogTemplate& CheckBox(const CString& text, UINT nID, int x, int y, int cx, int cy);

    CString m_strCaption;
    int m_cx = 0;
    int m_cy = 0;
    DWORD m_dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    std::vector<CDialogItemTemplate> m_items;
};

// Registers a template under its id; a later registration replaces it. Template ids are one space for the
// whole program (every library's dialogs and forms share it): the registry remembers which source file
// registered an id, and a registration from another file under the same id is a clash (two dialogs that would
// show each other's controls): it is reported on the error output and kept in AfxDialogTemplateClashes.
// (whereFile is the caller's source file: the builtin as a default argument is taken where the call stands, in
// every compiler the project is built with, where std::source_location is not.)
void AfxRegisterDialogTemplate(UINT nIDTemplate, const CDialogTemplate& tpl, const char* whereFile = __builtin_FILE());
const CDialogTemplate* AfxFindDialogTemplate(UINT nIDTemplate);
// Whether the calling source file has registered its template under the id: a template that another file
// registered under the same id is not the caller's (register-once guards ask this, not AfxFindDialogTemplate,
// so that they never take over another dialog's template).
bool AfxHasOwnDialogTemplate(UINT nIDTemplate, const char* whereFile = __builtin_FILE());
// The clashes seen so far, one text each ("id N: FILE and FILE").
std::vector<std::string> AfxDialogTemplateClashes();
// Creates the controls of a template in a window (controls without window objects, found by GetDlgItem),
// and sizes the window to the template when bSizeWindow is set.
void AfxCreateTemplateControls(CWnd* pWnd, const CDialogTemplate& tpl, BOOL bSizeWindow);
// Creates one control window without a window object; null when the class is unknown.
HWND AfxCreateControl(const CString& strClass, const CString& strText, DWORD dwStyle, const RECT& rect, HWND hParent,
                      UINT nID);
// Dialog units to pixels for a window's font.
void AfxMapDialogRect(CWnd* pWnd, RECT* pRect);
