// CObject and run-time class information: kind tests, creation by class name and the
// declaration macros (DECLARE_DYNAMIC, DECLARE_DYNCREATE, DECLARE_SERIAL and their IMPLEMENT_ twins).
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CArchive;
class CObject;

// Sink for diagnostic dumps; the suite's classes only pass it on.
class CDumpContext
{
};

// Schema word of a class that cannot be written with CArchive::WriteObject.
#define AFX_NO_SCHEMA 0xFFFFu
// Or-ed into a schema number: ReadObject accepts any stored schema and leaves the check to Serialize.
#define VERSIONABLE_SCHEMA 0x80000000u

// One record per class that declares run-time class information. Records are constant data and
// are found by name once the library that holds them is loaded: every IMPLEMENT_ macro registers
// its record while the library's static objects are constructed and removes it when it unloads.
struct CRuntimeClass
{
    LPCSTR m_lpszClassName;               // the class name as written in the source
    int m_nObjectSize;                    // sizeof the class
    UINT m_wSchema;                       // schema number, AFX_NO_SCHEMA when not serialisable
    CObject* (*m_pfnCreateObject)();      // null when the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;    // null only for CObject

    // A new object of this class, or null when the class is not creatable.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    BOOL IsSerializable() const { return m_wSchema != AFX_NO_SCHEMA; }

    // Registered class of that name (exact spelling), or null.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
    static CRuntimeClass* FromName(LPCTSTR lpszClassName);
    static CRuntimeClass* FromName(const CString& strClassName);
    // A new object of the named class; null when it is unknown or not creatable.
    static CObject* CreateObject(LPCSTR lpszClassName);
    static CObject* CreateObject(LPCTSTR lpszClassName);

    // Archive form of a class reference: schema (WORD), name length (WORD), name (bytes).
    void Store(CArchive& ar) const;
    // Reads that form and returns the registered class; throws CArchiveException (badClass) when
    // the name is unknown. The stored schema goes to *pwSchemaNum.
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a class record for the lifetime of the object (one static instance per IMPLEMENT_).
struct AFX_CLASSINIT
{
    explicit AFX_CLASSINIT(const CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

private:
    const CRuntimeClass* m_pClass;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    static CRuntimeClass* GetThisClass();                                                                              \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

// A class with DECLARE_SERIAL is read back by `ar >> pObject`; its source file includes "afx/CArchive.h".
#define DECLARE_SERIAL(class_name)                                                                                     \
    DECLARE_DYNCREATE(class_name)                                                                                      \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                       \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), wSchema,   \
                                                         pfnNew, RUNTIME_CLASS(base_class_name)};                      \
    CRuntimeClass* class_name::GetThisClass() { return RUNTIME_CLASS(class_name); }                                   \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }                          \
    static const AFX_CLASSINIT afxClassInit_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                                 \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject* class_name::CreateObject() { return new class_name; }                                                     \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_NO_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                                         \
    CObject* class_name::CreateObject() { return new class_name; }                                                     \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)                        \
    CArchive& operator>>(CArchive& ar, class_name*& pOb)                                                               \
    {                                                                                                                  \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                                      \
        return ar;                                                                                                     \
    }

class CObject
{
public:
    static const CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass();

    // Virtual operations in this order: run-time class, destructor, Serialize, AssertValid, Dump.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

protected:
    CObject() = default;
    // Copying belongs to the derived classes that allow it; a bare CObject carries no data.
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The object when it is of the class (or derived from it), else null.
CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);

#define DYNAMIC_DOWNCAST(class_name, object)                                                                           \
    (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), object)))

// A cast the caller knows to be right; checked by assertion.
#define STATIC_DOWNCAST(class_name, object)                                                                            \
    (static_cast<class_name*>(AfxStaticDownCast(RUNTIME_CLASS(class_name), object)))

inline CObject* AfxStaticDownCast(CRuntimeClass* pClass, CObject* pObject)
{
    ASSERT(pObject == nullptr || pObject->IsKindOf(pClass));
    (void)pClass;
    return pObject;
}

// A new object of the class as a T; null, with nothing left behind, when the class cannot be created or its
// objects are no T.
template <class T> T* AfxCreateObjectAs(const CRuntimeClass* pClass)
{
    CObject* pObject = pClass ? pClass->CreateObject() : nullptr;
    T* p = dynamic_cast<T*>(pObject);
    if (p == nullptr)
        delete pObject;
    return p;
}
