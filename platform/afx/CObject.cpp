// CObject, the run-time class records and the process-wide registry of classes by name.
#include "afx/CObject.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "afx/AfxException.h"
#include "afx/CArchive.h"

namespace {

// The registry outlives every library's static objects: it is never destroyed, so a library
// that unregisters its classes while the process exits never finds it gone.
struct ClassRegistry
{
    std::mutex mutex;
    std::vector<const CRuntimeClass*> classes;
};

ClassRegistry& Registry()
{
    // The pointer is created on first use, under the language's one-time initialisation of
    // function statics, so a class registered from any library's static constructor finds the
    // registry ready.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

// Longest class name that Load accepts; longer names cannot belong to a registered class here.
constexpr WORD kMaxClassNameLength = 255;

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), AFX_NO_SCHEMA, nullptr,
                                             nullptr};
// CObject registers its own record the same way every IMPLEMENT_ class does.
static const AFX_CLASSINIT afxClassInit_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetThisClass() { return RUNTIME_CLASS(CObject); }
CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    // Walks the chain of base records, starting from the object's own class.
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject)
{
    return (pObject != nullptr && pObject->IsKindOf(pClass)) ? pObject : nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Records are appended in construction order, which is also the order FromName searches.
    r.classes.push_back(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT()
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Only the first entry equal to this record is removed, so a record registered by two
    // instances stays findable until both are destroyed.
    auto it = std::find(r.classes.begin(), r.classes.end(), m_pClass);
    if (it != r.classes.end())
        r.classes.erase(it);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (pBaseClass == nullptr)
        return FALSE;
    // The walk starts at the class itself, so a class counts as derived from itself; it ends at
    // CObject, whose base is null.
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
        if (p == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (lpszClassName == nullptr)
        return nullptr;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The first registration of a name wins: the program's own classes register before any
    // library that it loads later.
    for (const CRuntimeClass* p : r.classes) {
        // Names are compared byte for byte, so the match is case-sensitive.
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0)
            return const_cast<CRuntimeClass*>(p);
    }
    return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr)
        return nullptr;
    // Goes through CString and then UTF-8, so both overloads end in the same narrow comparison.
    return FromName(CString(lpszClassName));
}

CRuntimeClass* CRuntimeClass::FromName(const CString& strClassName)
{
    return FromName(strClassName.ToUtf8().c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    const CRuntimeClass* p = FromName(lpszClassName);
    return p ? p->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCTSTR lpszClassName)
{
    const CRuntimeClass* p = FromName(lpszClassName);
    return p ? p->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const
{
    // Example: a class named CFoo with schema 2 is written as the WORDs 2 and 4, followed by the
    // four name bytes and no terminator.
    const std::size_t len = std::strlen(m_lpszClassName);
    ar << static_cast<WORD>(m_wSchema);
    ar << static_cast<WORD>(len);
    ar.Write(m_lpszClassName, static_cast<UINT>(len));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    WORD wSchema = 0;
    WORD nLen = 0;
    ar >> wSchema;
    ar >> nLen;
    // The length is checked before reading, so the name fits the stack buffer with room for the
    // terminator added below.
    if (nLen > kMaxClassNameLength)
        AfxThrowArchiveException(CArchiveException::badClass, ar.GetArchiveName());
    char szClassName[kMaxClassNameLength + 1];
    if (ar.Read(szClassName, nLen) != nLen)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetArchiveName());
    szClassName[nLen] = '\0';
    // The schema is handed back before the name is looked up, so it is set even when an unknown
    // name throws badClass.
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;
    CRuntimeClass* pClass = FromName(szClassName);
    if (pClass == nullptr)
        AfxThrowArchiveException(CArchiveException::badClass, ar.GetArchiveName());
    return pClass;
}
