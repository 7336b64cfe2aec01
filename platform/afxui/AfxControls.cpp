// CEdit, CComboBox, CDateTimeCtrl, CButton and CStatic: thin wrappers over the control messages.
#include "afx/COleDateTime.h"
#include "afxui/CButton.h"
#include "afxui/CComboBox.h"
#include "afxui/CDateTimeCtrl.h"
#include "afxui/CEdit.h"

// Each control class is registered with CWnd as its base for the runtime class checks.
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

// ---- CEdit ----

CEdit::CEdit() = default;
CEdit::~CEdit() = default;

// Makes a window of class "Edit" with no initial text; the result is whatever CWnd::Create
// returns.
BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    // Going through LONG keeps a negative start's sign, so -1 arrives as an all-ones wParam, which
    // EM_SETSEL reads as removing the selection; the end goes in lParam.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<LONG>(nStartChar)), nEndChar);
    // Unless bNoScroll is set, the caret is then scrolled into view.
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}

void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll)
{
    // Unpacks the start from the low word and the end from the high word, each read as a signed
    // short: 0xFFFF0003 gives start 3 and end -1.
    SetSel(static_cast<short>(LOWORD(dwSelection)), static_cast<short>(HIWORD(dwSelection)), bNoScroll);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    // Zeroed so that both outputs are 0 if the message stores nothing.
    DWORD s = 0;
    DWORD e = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    nStartChar = static_cast<int>(s);
    nEndChar = static_cast<int>(e);
}

// The packed form is EM_GETSEL's return cut to a DWORD, with the start in the low word and the end
// in the high word.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0)); }

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo)
{
    // bCanUndo travels in wParam and the text pointer in lParam.
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}

BOOL CEdit::Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
BOOL CEdit::CanUndo() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_CANUNDO, 0, 0)); }
void CEdit::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
void CEdit::SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, bModified); }
int CEdit::GetLineCount() const { return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
// Clipboard commands go to the control as the plain WM_ messages.
void CEdit::Clear() { SendMessage(WM_CLEAR); }
void CEdit::Copy() { SendMessage(WM_COPY); }
void CEdit::Cut() { SendMessage(WM_CUT); }
void CEdit::Paste() { SendMessage(WM_PASTE); }

// ---- CComboBox ----

CComboBox::CComboBox() = default;
CComboBox::~CComboBox() = default;

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Same pattern as CEdit::Create, with window class "ComboBox".
    return CWnd::Create(u"ComboBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }

int CComboBox::SetCurSel(int nSelect)
{
    // The LONG step keeps -1 as all ones, which CB_SETCURSEL takes as clearing the selection.
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<LONG>(nSelect))));
}

int CComboBox::AddString(LPCTSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(static_cast<LONG>(nIndex)),
                                        reinterpret_cast<LPARAM>(lpszString)));
}

int CComboBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

// lpszText must have room for GetLBTextLen(nIndex) characters plus the terminator.
int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(nIndex),
                                          reinterpret_cast<LPARAM>(lpszText)));
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    // Emptied first, so a failed lookup leaves an empty string.
    rString.Empty();
    int n = GetLBTextLen(nIndex);
    // A negative length is the error result for a bad index.
    if (n < 0)
        return;
    // One extra character is for the terminator: for item "abc", n is 3, the buffer holds 4 and
    // got is 3.
    LPTSTR p = rString.GetBuffer(n + 1);
    int got = GetLBText(nIndex, p);
    // A negative copy count releases the buffer at length 0.
    rString.ReleaseBuffer(got < 0 ? 0 : got);
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const
{
    // An nStartAfter of -1 searches from the top of the list; the match is by prefix, unlike
    // FindStringExact.
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(static_cast<LONG>(nStartAfter)),
                                          reinterpret_cast<LPARAM>(lpszString)));
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRINGEXACT,
                                          static_cast<WPARAM>(static_cast<LONG>(nIndexStart)),
                                          reinterpret_cast<LPARAM>(lpszFind)));
}

int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(static_cast<LONG>(nStartAfter)),
                                        reinterpret_cast<LPARAM>(lpszString)));
}

void CComboBox::ShowDropDown(BOOL bShowIt) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
BOOL CComboBox::LimitText(int nMaxChars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars))); }
void CComboBox::Clear() { SendMessage(WM_CLEAR); }
void CComboBox::Copy() { SendMessage(WM_COPY); }
void CComboBox::Cut() { SendMessage(WM_CUT); }
void CComboBox::Paste() { SendMessage(WM_PASTE); }

// ---- CDateTimeCtrl ----

CDateTimeCtrl::CDateTimeCtrl() = default;
CDateTimeCtrl::~CDateTimeCtrl() = default;

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Window class "SysDateTimePick32" is the date and time picker.
    return CWnd::Create(u"SysDateTimePick32", nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME pTimeDest) const
{
    // Without a window, nothing is sent and GDT_ERROR comes back.
    if (m_hWnd == nullptr)
        return static_cast<DWORD>(GDT_ERROR);
    return static_cast<DWORD>(::SendMessage(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& timeDest) const
{
    SYSTEMTIME st;
    // GDT_NONE (no date set) and GDT_ERROR both mark timeDest null and return FALSE.
    if (GetTime(&st) != static_cast<DWORD>(GDT_VALID)) {
        timeDest.SetStatus(COleDateTime::null);
        return FALSE;
    }
    // Only the date and whole seconds are copied; milliseconds and day of week are ignored, and
    // the result is TRUE only when the constructed COleDateTime is itself valid.
    timeDest = COleDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return timeDest.GetStatus() == COleDateTime::valid;
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& timeNew)
{
    SYSTEMTIME st;
    // Any status other than valid is sent as GDT_NONE; st's fields are filled only for a valid
    // time.
    WPARAM kind = static_cast<WPARAM>(GDT_NONE);
    if (timeNew.GetStatus() == COleDateTime::valid) {
        kind = GDT_VALID;
        st.wYear = static_cast<WORD>(timeNew.GetYear());
        st.wMonth = static_cast<WORD>(timeNew.GetMonth());
        st.wDay = static_cast<WORD>(timeNew.GetDay());
        st.wHour = static_cast<WORD>(timeNew.GetHour());
        st.wMinute = static_cast<WORD>(timeNew.GetMinute());
        st.wSecond = static_cast<WORD>(timeNew.GetSecond());
    }
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, kind, reinterpret_cast<LPARAM>(&st)));
}

BOOL CDateTimeCtrl::SetTime(LPSYSTEMTIME pTimeNew)
{
    // A null pointer is sent as GDT_NONE, a non-null one as GDT_VALID.
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE,
                                         reinterpret_cast<LPARAM>(pTimeNew)));
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR pstrFormat)
{
    return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(pstrFormat)));
}

// ---- CButton, CStatic ----

CButton::CButton() = default;
CButton::~CButton() = default;

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // lpszCaption becomes the button's window text.
    return CWnd::Create(u"Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

int CButton::GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
// BM_CLICK makes the control act as if the user had clicked it.
void CButton::Click() { SendMessage(BM_CLICK); }

CStatic::CStatic() = default;
CStatic::~CStatic() = default;

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // As CButton::Create, with window class "Static".
    return CWnd::Create(u"Static", lpszText, dwStyle, rect, pParentWnd, nID);
}
