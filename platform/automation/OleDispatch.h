// Automation stand-in: dispatch interfaces and the dispatch driver that wrappers such as _Application build on.
// There is no automation server on this platform; every object records what was asked of it in the
// process-wide CAutomationLog, and a test can make a chosen call fail.
#pragma once

#include <string>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/AfxException.h"
#include "afx/CString.h"

// An automation object: reference counted, known by its program id ("Excel.Application").
class IDispatch
{
public:
    explicit IDispatch(const CString& progId);
    ULONG AddRef();
    ULONG Release();
    const CString& GetProgId() const { return m_strProgId; }
    ULONG GetRefCount() const { return m_nRefs; }

private:
    ~IDispatch() = default;
    CString m_strProgId;
    ULONG m_nRefs = 1;
};
using LPDISPATCH = IDispatch*;

// What was asked of automation objects, in order: "<prog id>.<call>(<arguments>)", "<prog id>.Release" when
// the last reference goes, "<prog id>.Create" when an object is created.
class CAutomationLog
{
public:
    static std::vector<CString> Calls();
    static void Clear();
    // The next call whose entry starts with the text raises a COleDispatchException (once).
    static void FailNext(const CString& callPrefix);
    // Number of automation objects alive.
    static int LiveObjects();

    // For the wrappers: records a call, raising the failure queued for it (never for a release).
    static void Record(const CString& entry, bool mayFail = true);
    // For the calls made per cell: not recorded, but a failure queued for the call's name is raised.
    static void MayFail(const char16_t* call);
    static void ObjectCreated(int delta);
};

// Error of an automation call.
class COleDispatchException : public CException
{
public:
    COleDispatchException(const CString& description, SCODE sc = E_FAIL);
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "COleDispatchException"; }

    CString m_strDescription;
    SCODE m_scError;
};

// Holds one dispatch interface for a wrapper class.
class COleDispatchDriver
{
public:
    COleDispatchDriver();
    explicit COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    COleDispatchDriver(const COleDispatchDriver& other);
    COleDispatchDriver& operator=(const COleDispatchDriver& other);
    virtual ~COleDispatchDriver();

    // Starts the automation server of the program id; FALSE when there is none ("Excel.Application" is known).
    BOOL CreateDispatch(LPCTSTR lpszProgID);
    void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    LPDISPATCH DetachDispatch();
    // Lets go of the interface; afterwards the driver holds none.
    void ReleaseDispatch();

    LPDISPATCH m_lpDispatch;
    BOOL m_bAutoRelease;

protected:
    // Records "<prog id>.<name>(<arguments>)"; raises a COleDispatchException without an interface.
    void Invoke(const CString& name, const CString& arguments = CString()) const;
};
