// Dialog data exchange between controls and members.
#include "afxui/CDataExchange.h"

#include <cstdlib>

#include "afx/AfxException.h"
#include "afx/AfxGermanNumber.h"
#include "afx/COleDateTime.h"
#include "afxui/CDateTimeCtrl.h"
#include "afxui/CWinApp.h"
#include "afxui/CWnd.h"

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    // m_pDlgWnd must be set. The handle is kept so that Fail and DDV_MaxChars act on the control
    // of the DDX call just made.
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    m_hWndLastControl = h;
    // Cleared here so that a plain control prepared after an edit control does not get its text
    // selected on failure.
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail()
{
    // Focus moves only while saving. In both directions the exchange ends by throwing the user
    // exception.
    if (m_bSaveAndValidate && m_hWndLastControl != nullptr) {
        ::SetFocus(m_hWndLastControl);
        // Selecting all text (0 to -1) lets the user retype the refused value at once.
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

CString GetText(HWND h)
{
    CString s;
    if (CWnd* p = CWnd::FromHandle(h))
        p->GetWindowText(s);
    return s;
}

void SetText(HWND h, const CString& s)
{
    if (CWnd* p = CWnd::FromHandle(h))
        p->SetWindowText(s);
}

bool ParseLong(const CString& text, long& value)
{
    // Surrounding spaces are allowed but nothing after the digits: " 42 " gives 42, while "42 kg"
    // or an empty field fails and leaves value untouched.
    CString t = text;
    t.Trim();
    if (t.IsEmpty())
        return false;
    std::string u = t.ToUtf8();
    char* end = nullptr;
    long v = std::strtol(u.c_str(), &end, 10);
    if (end == u.c_str() || *end != 0)
        return false;
    value = v;
    return true;
}

bool ParseDouble(const CString& text, double& value)
{
    CString t = text;
    t.Trim();
    // A decimal comma is accepted, so "3,5" becomes 3.5. "1.234,5" turns into "1.234.5" and fails
    // at the second point.
    t.Replace(u',', u'.');
    if (t.IsEmpty())
        return false;
    std::string u = t.ToUtf8();
    char* end = nullptr;
    double v = std::strtod(u.c_str(), &end);
    if (end == u.c_str() || *end != 0)
        return false;
    value = v;
    return true;
}

void FailNumber(CDataExchange* pDX, const char16_t* what)
{
    // The message is shown before Fail throws, so the user reads it and then lands on the control.
    AfxMessageBox(CString(what), MB_ICONEXCLAMATION);
    pDX->Fail();
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = GetText(h);
    else
        SetText(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // ParseLong writes value only on success. On failure Fail throws and the member keeps its
        // old number.
        if (!ParseLong(GetText(h), value))
            FailNumber(pDX, u"Bitte geben Sie eine ganze Zahl ein.");
    } else {
        SetText(h, CString::Formatted(u"%ld", value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    // This reuses the long parsing and its message. value is assigned only after the call returns,
    // so a failed exchange leaves it unchanged.
    long v = value;
    DDX_Text(pDX, nIDC, v);
    value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    long v = static_cast<long>(value);
    DDX_Text(pDX, nIDC, v);
    // Text like "-3" parses as a long and is refused here, before the cast to UINT could turn it
    // into a large positive number.
    if (pDX->m_bSaveAndValidate && v < 0)
        FailNumber(pDX, u"Bitte geben Sie eine positive ganze Zahl ein.");
    value = static_cast<UINT>(v);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // More digits than the field keeps are refused naming the bound, not rounded without a word.
        CString why;
        double typed = 0;
        // The German number rules are consulted only for their message: a non-empty reason is
        // shown. Otherwise the stored value comes from ParseDouble, with comma or point alike.
        if (!AfxParseGermanNumber(GetText(h), typed, &why) && !why.IsEmpty())
            FailNumber(pDX, why.GetString());
        else if (!ParseDouble(GetText(h), value))
            FailNumber(pDX, u"Bitte geben Sie eine Zahl ein.");
    } else {
        // %g writes at most six significant digits, so 2.0 shows as "2" and 0.25 as "0.25".
        SetText(h, CString::Formatted(u"%g", value));
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    // The group is the run of radio buttons with ids from nIDC on.
    HWND first = pDX->PrepareCtrl(nIDC);
    // A missing first control leaves value as it was, even when saving.
    if (first == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // When loading, only the button at offset value is checked and the rest are unchecked, so -1
    // clears the whole group.
    for (int i = 0;; ++i) {
        HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC + i);
        // The run ends at the first id with no control, or whose control is not of class Button.
        // With buttons at ids 100 to 102 and an edit at 103, nIDC 100 gives a group of three.
        if (h == nullptr || CWnd::FromHandle(h)->GetClassName().CompareNoCase(u"Button") != 0)
            break;
        if (pDX->m_bSaveAndValidate) {
            // value becomes the offset of the checked button (101 checked gives 1), or -1 when
            // none is checked. If several are checked, the last one wins.
            if (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = i;
        } else {
            ::SendMessage(h, BM_SETCHECK, i == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(static_cast<LONG>(index)), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Saving reads the field's text, which need not be an entry of the list.
        value = GetText(h);
    } else if (::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
               CB_ERR) {
        // Start index -1 searches the whole list. Only when no entry matches is the text put into
        // the field as it stands.
        SetText(h, value);
    }
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    CDateTimeCtrl ctrl;
    // The temporary wrapper borrows the control's handle only for this one get or set.
    ctrl.m_hWnd = h;
    if (pDX->m_bSaveAndValidate)
        ctrl.GetTime(value);
    else
        ctrl.SetTime(value);
    // Cleared before the temporary is destroyed, so it no longer refers to the dialog's control.
    ctrl.m_hWnd = nullptr;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Only the first exchange subclasses; later calls find m_hWnd set and skip. A missing control
    // leaves the object unattached.
    if (rControl.m_hWnd == nullptr) {
        HWND h = pDX->PrepareCtrl(nIDC);
        if (h != nullptr)
            rControl.SubclassWindow(h);
    }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    // Call this right after the DDX_Text of the same control. Saving checks the member just read,
    // and loading limits the last prepared control, but only if it was prepared as an edit
    // control.
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        AfxMessageBox(CString::Formatted(u"Bitte geben Sie nicht mehr als %d Zeichen ein.", nChars), MB_ICONEXCLAMATION);
        pDX->Fail();
    } else if (!pDX->m_bSaveAndValidate && pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
        ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Checks only when saving. Fail then focuses the last prepared control, so this call belongs
    // right after that control's DDX call.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        AfxMessageBox(CString::Formatted(u"Bitte geben Sie eine ganze Zahl zwischen %d und %d ein.", minVal, maxVal),
                      MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
