// Bound controls and their value conversions.
#include "framework/GpGuiObject.h"

#include <cmath>

#include <QLocale>
#include <QString>

#include "afx/COleDateTime.h"
#include "afxui/CComboBox.h"
#include "afxui/CDateTimeCtrl.h"
#include "afxui/CEdit.h"
#include "comm/Utils/ValueUtils.h"
#include "framework/GuiManager.h"
#include "win32/QtString.h"

// Binds window controls to named document fields through the GUI manager. Each control keeps its
// last known value in m_varCache. An edit reaches OnDataChange, which reports it with TinyChange.
// A loss of focus or a selection change commits it through TinyCommit, which the manager may
// refuse. SetData writes a value into the control with m_nSetting raised, so that the
// notifications it causes are ignored. Subclasses convert between control content and variants:
// edits parse text as integers or doubles, combos map item data, and date controls read the system
// time.
IMPLEMENT_DYNAMIC(CGpGuiObject, CWnd)
IMPLEMENT_DYNAMIC(CGpEdit, CGpGuiObject)
IMPLEMENT_DYNAMIC(CGpCombo, CGpEdit)
IMPLEMENT_DYNAMIC(CGpDateTime, CGpGuiObject)
IMPLEMENT_DYNAMIC(CGpDateTimeNow, CGpDateTime)
IMPLEMENT_DYNAMIC(CGpDateTimeUndef, CGpDateTime)

namespace {

// The leading number of a text, as the C library reads it, independent of the process locale.
QString LeadingNumber(const CString& text, bool withFraction)
{
    // Example: "  -12.5e3xyz" gives "-12.5e3" with the fraction and "-12" without it. "3e" gives
    // "3", while "+" or "abc" give an empty string. Only ASCII digits count.
    QString s = ToQString(text);
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    int start = i;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (withFraction) {
        if (i < s.size() && s[i] == QLatin1Char('.')) {
            ++i;
            while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
                ++i;
                ++digits;
            }
        }
        if (digits > 0 && i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            int j = i + 1;
            if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
                ++j;
            int expDigits = 0;
            while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128) {
                ++j;
                ++expDigits;
            }
            if (expDigits > 0)
                i = j;
        }
    }
    return digits > 0 ? s.mid(start, i - start) : QString();
}

// Clamps to the 32-bit range. Example: "99999999999" does not fit a long long read and gives
// 2147483647 by its sign; text without digits gives 0.
long TextToLong(const CString& text)
{
    QString n = LeadingNumber(text, false);
    if (n.isEmpty())
        return 0;
    bool ok = false;
    qlonglong v = QLocale::c().toLongLong(n, &ok);
    if (!ok)
        return n.startsWith(QLatin1Char('-')) ? -2147483647L - 1 : 2147483647L;
    if (v > 2147483647LL)
        return 2147483647L;
    if (v < -2147483648LL)
        return -2147483647L - 1;
    return static_cast<long>(v);
}

double TextToDouble(const CString& text)
{
    QString n = LeadingNumber(text, true);
    // The C locale makes "." the decimal point whatever the user's settings.
    return n.isEmpty() ? 0.0 : QLocale::c().toDouble(n);
}

bool IsIntegerType(VARTYPE vt)
{
    return vt == VT_I2 || vt == VT_I4 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT;
}

// A value that cannot be converted gives 0 instead of an exception; the conversion works on a
// copy, so the argument is unchanged.
long VariantLong(const COleVariant& value)
{
    COleVariant v(value);
    try {
        v.ChangeType(VT_I4);
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
    return static_cast<long>(v.lVal);
}

double VariantDouble(const COleVariant& value)
{
    COleVariant v(value);
    try {
        v.ChangeType(VT_R8);
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
    return v.dblVal;
}

// The date of a value; invalid when it cannot be converted.
COleDateTime VariantDate(const COleVariant& value)
{
    COleDateTime d;
    COleVariant v(value);
    try {
        v.ChangeType(VT_DATE);
        d = COleDateTime(v.date);
    } catch (CException* e) {
        e->Delete();
        d.SetStatus(COleDateTime::invalid);
    }
    return d;
}

// The placeholder date that CGpDateTimeUndef shows for an empty value and recognises again when it
// reads the control.
const COleDateTime kUndefinedDate(1900, 1, 1, 0, 0, 0);

}  // namespace

// ---- CGpGuiObject ----

BEGIN_MESSAGE_MAP(CGpGuiObject, CWnd)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT(EN_CHANGE, &CGpGuiObject::OnEditChange)
    ON_CONTROL_REFLECT(CBN_SELCHANGE, &CGpGuiObject::OnSelChange)
    ON_NOTIFY_REFLECT(DTN_DATETIMECHANGE, &CGpGuiObject::OnDateTimeChange)
END_MESSAGE_MAP()

CGpGuiObject::CGpGuiObject() = default;

CGpGuiObject::CGpGuiObject(const CString& field, UINT windowId, int contextLevel)
    : m_strField(field), m_nContextLevel(contextLevel), m_nWndID(windowId)
{
}

CGpGuiObject::~CGpGuiObject()
{
    // The control belongs to its form; only the binding ends here.
    if (m_hWnd != nullptr)
        UnsubclassWindow();
}

void CGpGuiObject::SetData(const COleVariant& value) { m_varCache = value; }

void CGpGuiObject::SetReadOnly(int readOnly) { m_nReadOnly = readOnly; }

// An attached object gets window id -1 and starts unchanged. It commits only when forced (see
// TinyCommit). The result is that of SubclassWindow.
BOOL CGpGuiObject::Attach(const CString& field, int targetHandle, HWND hwnd, int contextLevel)
{
    m_strField = field;
    m_nTargetHandle = targetHandle;
    m_nContextLevel = contextLevel;
    m_nAttached = 1;
    m_nWndID = static_cast<UINT>(-1);
    m_nChanged = 0;
    return SubclassWindow(hwnd);
}

void CGpGuiObject::SetActive(int active)
{
    // m_nActive is first read back from the window, so the window is toggled only when its real
    // state differs from the one asked for.
    m_nActive = IsWindowEnabled() ? 1 : 0;
    if (active != m_nActive) {
        m_nActive = active;
        EnableWindow(active ? TRUE : FALSE);
    }
}

void CGpGuiObject::OnDataChange()
{
    // Notifications caused by SetData, and edits of a read-only control, are ignored.
    if (m_nSetting || m_nReadOnly)
        return;
    COleVariant before(m_varCache);
    COleVariant now = GetData();
    if (!(now == before)) {
        m_varCache = now;
        m_nChanged = 1;
        // Only a control bound to a target reports its change; the cache follows the control
        // either way.
        if (m_nTargetHandle >= 0) {
            if (CGuiManager* pGui = CGuiManager::GetInstance())
                pGui->TinyChange(this);
        }
    }
    m_varCache = now;
}

int CGpGuiObject::TinyCommit(int force)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    // Commits when the control is bound and a GUI manager exists, and either an unattached control
    // has changed or the commit is forced.
    if (m_nTargetHandle >= 0 && pGui != nullptr && ((m_nChanged && !m_nAttached) || force)) {
        // The flag is taken before and after the commit; only the value taken after a refusal is
        // kept in m_nKeepRefused.
        pGui->TakeKeepRefusedInput();
        if (!pGui->TinyCommit(this)) {
            m_nRefused = 1;
            m_nKeepRefused = pGui->TakeKeepRefusedInput() ? 1 : 0;
            return 0;
        }
        m_nChanged = 0;
        // The virtual SetData shows the committed cache again, for instance text trimmed by
        // CGpEdit::TinyCommit.
        SetData(m_varCache);
    }
    // m_nForced records the force of each commit that was not refused, including the calls that
    // committed nothing.
    m_nForced = force;
    m_nRefused = 0;
    m_nKeepRefused = 0;
    return 1;
}

void CGpGuiObject::OnEditChange() { OnDataChange(); }

void CGpGuiObject::OnSetFocus(CWnd* pOldWnd)
{
    // A new visit starts unforced. The field entry is reported before the window's own handler
    // runs.
    m_nForced = 0;
    if (m_nTargetHandle >= 0) {
        if (CGuiManager* pGui = CGuiManager::GetInstance())
            pGui->CtxEnterFld(this);
    }
    CWnd::OnSetFocus(pOldWnd);
}

void CGpGuiObject::OnKillFocus(CWnd* pNewWnd)
{
    // An attached control forces a commit on every loss of focus; an unattached one commits only
    // when it has changed.
    if (TinyCommit(m_nAttached)) {
        if (!m_nAttached)
            m_nChanged = 0;
        CWnd::OnKillFocus(pNewWnd);
        return;
    }
    // Refused: the user stays in the control, and the last edit is taken back (unless the value was not the cause).
    SetFocus();
    if (!m_nKeepRefused)
        SendMessage(EM_UNDO);
}

void CGpGuiObject::OnSelChange()
{
    OnDataChange();
    // The commit is not forced, so an attached combo commits nothing here and only reports the
    // change.
    if (TinyCommit(0)) {
        if (!m_nAttached)
            m_nChanged = 0;
        return;
    }
    SetFocus();
    if (!m_nKeepRefused)
        SendMessage(EM_UNDO);
}

void CGpGuiObject::OnDateTimeChange(NMHDR* pNMHDR, LRESULT* pResult)
{
    (void)pNMHDR;
    OnDataChange();
    // A refusal here does not keep the focus or undo the edit; it only leaves m_nRefused set.
    TinyCommit(m_nAttached);
    if (pResult)
        *pResult = 0;
}

// ---- CGpEdit ----

CGpEdit::CGpEdit() = default;
CGpEdit::CGpEdit(const CString& field, UINT windowId, int contextLevel) : CGpGuiObject(field, windowId, contextLevel) {}
CGpEdit::~CGpEdit() = default;

COleVariant CGpEdit::GetData()
{
    CString text;
    GetWindowText(text);
    // Empty text reads as an empty value, whatever the field's type.
    if (text.IsEmpty())
        return COleVariant();
    // The type comes from the last SetData. Example: "12abc" reads as 12. Outside number format 1,
    // a comma becomes a point, so "3,5" reads as 3.5.
    if (IsIntegerType(m_nValueType))
        return COleVariant(TextToLong(text));
    if (m_nValueType == VT_R4 || m_nValueType == VT_R8) {
        if (m_nNumberFormat == 1)
            return COleVariant(ParseNumber(text));
        CString t = text;
        t.Replace(u',', u'.');
        return COleVariant(TextToDouble(t));
    }
    return COleVariant(text);
}

void CGpEdit::SetData(const COleVariant& value)
{
    m_nSetting = 1;
    m_varCache = value;
    // The value's type becomes the edit's type for later reads.
    m_nValueType = value.vt;
    CString text;
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        text.Empty();
    else if (IsIntegerType(value.vt))
        text.Format(u"%ld", VariantLong(value));
    else if (value.vt == VT_R4 || value.vt == VT_R8)
        text = m_nNumberFormat == 1 ? FormatNumber(VariantDouble(value), 2)
                                    : CString::Formatted(u"%0.2f", VariantDouble(value));
    else
        text = VariantToString(value);
    // The value the edit already shows, in the state these messages would leave it in: nothing to set or repaint.
    if (m_hWnd != nullptr && !AfxEditShowsAsSet(m_hWnd, text, m_nSelStart, m_nSelEnd)) {
        SetWindowText(text);
        // The selection saved by the last TinyCommit is restored, so the caret keeps its place
        // after a commit rewrites the text.
        SendMessage(EM_SETSEL, static_cast<WPARAM>(m_nSelStart), m_nSelEnd);
        SendMessage(EM_SCROLLCARET);
    }
    m_nSetting = 0;
}

int CGpEdit::TinyCommit(int force)
{
    if (m_hWnd != nullptr) {
        DWORD start = 0;
        DWORD end = 0;
        // The selection is saved before committing, because the commit writes the value back
        // through SetData.
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        m_nSelStart = static_cast<int>(start);
        m_nSelEnd = static_cast<int>(end);
    }
    // Strings are trimmed when the trim mode is set; an empty or null cache is cleared to empty
    // instead.
    if (m_nValueType == VT_BSTR && m_nTrimMode) {
        if (m_varCache.vt == VT_EMPTY || m_varCache.vt == VT_NULL)
            m_varCache.Clear();
        else
            VariantTrim(m_varCache);
    }
    return CGpGuiObject::TinyCommit(force);
}

void CGpEdit::SetReadOnly(int readOnly)
{
    CGpGuiObject::SetReadOnly(readOnly);
    // Unlike the base class, the control itself also becomes read-only.
    if (m_hWnd != nullptr)
        SendMessage(EM_SETREADONLY, readOnly ? TRUE : FALSE);
}

// ---- CGpCombo ----

CGpCombo::CGpCombo(const CString& field, UINT windowId, int contextLevel) : CGpEdit(field, windowId, contextLevel) {}
CGpCombo::~CGpCombo() = default;

COleVariant CGpCombo::GetData(CWnd* box, VARTYPE type)
{
    if (box == nullptr || box->m_hWnd == nullptr)
        return COleVariant();
    // A string-typed combo reads its text, including typed text. Other types read the selected
    // item's data as a long, and no selection gives an empty value.
    if (type == VT_BSTR) {
        CString text;
        box->GetWindowText(text);
        return COleVariant(text);
    }
    int sel = static_cast<int>(box->SendMessage(CB_GETCURSEL));
    if (sel == CB_ERR)
        return COleVariant();
    return COleVariant(static_cast<long>(box->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(sel))));
}

void CGpCombo::SetData(CWnd* box, const COleVariant& value)
{
    if (box == nullptr || box->m_hWnd == nullptr)
        return;
    // Empty or null clears both the selection and the edit text.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
        box->SendMessage(WM_CLEAR);
        return;
    }
    if (value.vt == VT_BSTR) {
        CString text = VariantToString(value);
        // CB_SELECTSTRING selects the first item that begins with the text, searching from the
        // start of the list.
        box->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.GetString()));
        return;
    }
    // Numbers are matched against item data, not positions; no match leaves nothing selected.
    long wanted = VariantLong(value);
    int count = static_cast<int>(box->SendMessage(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        if (static_cast<long>(box->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))) == wanted) {
            box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
    }
    box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
}

void CGpCombo::LoadList(CWnd* box, const CArray<DWORD>& ids, const CStringArray& texts)
{
    if (box == nullptr || box->m_hWnd == nullptr)
        return;
    box->SendMessage(CB_RESETCONTENT);
    // Pairs are added up to the shorter list. The data goes to the index CB_ADDSTRING returned,
    // which in a sorted list can differ from i.
    for (INT_PTR i = 0; i < ids.GetSize() && i < texts.GetSize(); ++i) {
        auto index = box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i].GetString()));
        if (index >= 0)
            box->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(ids[i]));
    }
}

COleVariant CGpCombo::GetData() { return GetData(this, m_nValueType); }

void CGpCombo::SetData(const COleVariant& value)
{
    m_nSetting = 1;
    m_varCache = value;
    m_nValueType = value.vt;
    SetData(this, value);
    m_nSetting = 0;
}

void CGpCombo::SetReadOnly(int readOnly)
{
    CGpGuiObject::SetReadOnly(readOnly);
    if (m_hWnd != nullptr)
        EnableWindow(readOnly ? FALSE : TRUE);
}

void CGpCombo::LoadList(const CArray<DWORD>& ids, const CStringArray& texts) { LoadList(this, ids, texts); }

// ---- CGpDateTime family ----

CGpDateTime::CGpDateTime() = default;
CGpDateTime::CGpDateTime(const CString& field, UINT windowId, int contextLevel)
    : CGpGuiObject(field, windowId, contextLevel)
{
}
CGpDateTime::~CGpDateTime() = default;

COleVariant CGpDateTime::GetData()
{
    COleDateTime d;
    SYSTEMTIME st;
    // No date in the control, or no window, reads as an empty value; milliseconds are dropped.
    if (m_hWnd == nullptr || SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
        return COleVariant();
    d = COleDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return COleVariant(d);
}

void CGpDateTime::SetData(const COleVariant& value)
{
    m_nSetting = 1;
    COleVariant v = (value.vt == VT_EMPTY || value.vt == VT_NULL) ? COleVariant() : value;
    m_varCache = v;
    if (m_hWnd != nullptr) {
        // The handle is only borrowed by a temporary control wrapper and taken back before the
        // wrapper goes out of scope.
        CDateTimeCtrl ctrl;
        ctrl.m_hWnd = m_hWnd;
        ctrl.SetTime(VariantDate(v));
        ctrl.m_hWnd = nullptr;
    }
    m_nSetting = 0;
}

void CGpDateTime::SetReadOnly(int readOnly)
{
    CGpGuiObject::SetReadOnly(readOnly);
    if (m_hWnd != nullptr)
        EnableWindow(readOnly ? FALSE : TRUE);
}

CGpDateTimeNow::CGpDateTimeNow(const CString& field, UINT windowId, int contextLevel)
    : CGpDateTime(field, windowId, contextLevel)
{
}

void CGpDateTimeNow::SetData(const COleVariant& value)
{
    // An empty value shows the current time and also caches it, so a commit stores that time.
    if (VariantIsEmpty(value))
        CGpDateTime::SetData(COleVariant(COleDateTime::GetCurrentTime()));
    else
        CGpDateTime::SetData(value);
}

CGpDateTimeUndef::CGpDateTimeUndef(const CString& field, UINT windowId, int contextLevel)
    : CGpDateTime(field, windowId, contextLevel)
{
}

void CGpDateTimeUndef::SetData(const COleVariant& value)
{
    if (VariantIsEmpty(value)) {
        CGpDateTime::SetData(COleVariant(kUndefinedDate));
        // The undefined date is only shown: the field holds no value, and a commit of it stores none (a stored
        // 1 January 1900 would print as a time of 00:00).
        m_varCache.Clear();
    } else {
        CGpDateTime::SetData(value);
    }
}

COleVariant CGpDateTimeUndef::GetData()
{
    COleVariant read = CGpDateTime::GetData();
    COleDateTime d = VariantDate(read);
    // m_dt counts days, so the difference times 86400 is in seconds. A date within half a second
    // of 1 January 1900 00:00:00 reads as no value.
    bool undefined = read.vt == VT_DATE && d.GetStatus() == COleDateTime::valid &&
                     std::fabs(d.m_dt - kUndefinedDate.m_dt) * 86400.0 < 0.5;
    if (undefined)
        m_varCache.Clear();
    else
        m_varCache = read;
    return m_varCache;
}
