// Bound controls: a GUI object binds one control of a form to one named field of the document. It keeps
// the last known value, notices changes and reports them to the GUI manager, commits when the control
// loses the focus and takes the focus back (undoing the last edit) when the commit is refused.
// CGpEdit (edit controls), CGpCombo (combo boxes with ids), CGpDateTime with CGpDateTimeNow (an empty
// value shows now) and CGpDateTimeUndef (an undefined date, shown as 1 January 1900).
#pragma once

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "afxui/CWnd.h"

class CGpGuiObject : public CWnd
{
    DECLARE_DYNAMIC(CGpGuiObject)
public:
    CGpGuiObject();
    CGpGuiObject(const CString& field, UINT windowId, int contextLevel);
    ~CGpGuiObject() override;

    virtual COleVariant GetData() = 0;
    virtual void SetData(const COleVariant& value);
    virtual void OnDataChange();
    virtual int TinyCommit(int force);
    virtual void SetReadOnly(int readOnly);

    using CWnd::Attach;
    // Binds an existing window at run time; such an object commits on every loss of focus.
    BOOL Attach(const CString& field, int targetHandle, HWND hwnd, int contextLevel);
    void SetGpTargetHandle(int handle) { m_nTargetHandle = handle; }
    int GetGpTargetHandle() const { return m_nTargetHandle; }
    UINT GetWndID() const { return m_nWndID; }
    int IsDataChanged() const { return m_nChanged; }
    int IsForcedCommit() const { return m_nForced; }
    int IsCommitRefused() const { return m_nRefused; }
    int IsActive() const { return m_nActive; }
    int IsReadOnly() const { return m_nReadOnly; }
    int IsAttached() const { return m_nAttached; }
    void SetTrimMode(int trim) { m_nTrimMode = trim; }
    void SetActive(int active);
    const CString& GetFieldName() const { return m_strField; }
    const COleVariant& GetCachedValue() const { return m_varCache; }
    int GetContextLevel() const { return m_nContextLevel; }

    // The change handler of a bound edit.
    void OnEditChange();
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnSelChange();
    void OnDateTimeChange(NMHDR* pNMHDR, LRESULT* pResult);

    CString m_strField;
    COleVariant m_varCache;
    int m_nRefused = 0;
    // The refused value stays in the control (the refusal was not the value's fault).
    int m_nKeepRefused = 0;
    int m_nSetting = 0;
    int m_nTrimMode = 0;
    int m_nContextLevel = -1;
    UINT m_nWndID = 0;
    int m_nTargetHandle = -1;
    int m_nAttached = 0;
    int m_nReadOnly = 0;
    int m_nChanged = 0;
    int m_nForced = 0;
    int m_nActive = 1;
};

class CGpEdit : public CGpGuiObject
{
    DECLARE_DYNAMIC(CGpEdit)
public:
    CGpEdit();
    CGpEdit(const CString& field, UINT windowId, int contextLevel);
    ~CGpEdit() override;

    COleVariant GetData() override;
    void SetData(const COleVariant& value) override;
    int TinyCommit(int force) override;
    void SetReadOnly(int readOnly) override;

    // 1: German number texts (decimal comma, points between thousands).
    int m_nNumberFormat = 0;

protected:
    VARTYPE m_nValueType = VT_EMPTY;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
};

class CGpCombo : public CGpEdit
{
    DECLARE_DYNAMIC(CGpCombo)
public:
    CGpCombo(const CString& field, UINT windowId, int contextLevel);
    ~CGpCombo() override;

    // These work on any combo box window.
    static COleVariant GetData(CWnd* box, VARTYPE type);
    static void SetData(CWnd* box, const COleVariant& value);
    static void LoadList(CWnd* box, const CArray<DWORD>& ids, const CStringArray& texts);

    COleVariant GetData() override;
    void SetData(const COleVariant& value) override;
    void SetReadOnly(int readOnly) override;
    virtual void LoadList(const CArray<DWORD>& ids, const CStringArray& texts);
};

class CGpDateTime : public CGpGuiObject
{
    DECLARE_DYNAMIC(CGpDateTime)
public:
    CGpDateTime();
    CGpDateTime(const CString& field, UINT windowId, int contextLevel);
    ~CGpDateTime() override;

    COleVariant GetData() override;
    void SetData(const COleVariant& value) override;
    void SetReadOnly(int readOnly) override;
};

class CGpDateTimeNow : public CGpDateTime
{
    DECLARE_DYNAMIC(CGpDateTimeNow)
public:
    CGpDateTimeNow(const CString& field, UINT windowId, int contextLevel);
    void SetData(const COleVariant& value) override;
};

class CGpDateTimeUndef : public CGpDateTime
{
    DECLARE_DYNAMIC(CGpDateTimeUndef)
public:
    CGpDateTimeUndef(const CString& field, UINT windowId, int contextLevel);
    COleVariant GetData() override;
    void SetData(const COleVariant& value) override;
};
