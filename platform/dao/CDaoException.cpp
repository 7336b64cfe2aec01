// CDaoException and the small free functions of the DAO layer.
#include "dao/CDaoException.h"

#include <algorithm>
#include <cerrno>

// The array is freed only when m_bCleanupFieldInfo marks it as owned by this info.
CDaoIndexInfo::~CDaoIndexInfo()
{
    if (m_bCleanupFieldInfo)
        delete[] m_pFieldInfos;
}

// Both are empty: the layer needs no start or end step.
void AfxDaoTerm() {}

void AfxDaoInit() {}

CDaoException::CDaoException() = default;

CDaoException::~CDaoException() = default;

short CDaoException::GetErrorCount()
{
    return static_cast<short>(m_errors.size());
}

// An index outside the list raises an invalid-argument exception. Otherwise m_pErrorInfo points
// into m_errors, which stays valid only while m_errors is not resized.
void CDaoException::GetErrorInfo(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_errors.size()))
        AfxThrowInvalidArgException();
    m_pErrorInfo = &m_errors[static_cast<std::size_t>(nIndex)];
}

// The help context is always 0. The text is the current error's description, or else a fixed text
// for m_nAfxDaoError. It is cut to nMaxError - 1 characters plus a terminator: a 40-character text
// with nMaxError 16 keeps 15. An empty text still writes the terminator but returns FALSE.
BOOL CDaoException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    CString text;
    if (m_pErrorInfo) {
        text = m_pErrorInfo->m_strDescription;
    } else {
        switch (m_nAfxDaoError) {
        case AFX_DAO_ERROR_ENGINE_INITIALIZATION: text = u"The database engine could not be initialized."; break;
        case AFX_DAO_ERROR_DFX_BIND: text = u"A field exchange binding is invalid."; break;
        case AFX_DAO_ERROR_OBJECT_NOT_OPEN: text = u"The object is not open."; break;
        default: break;
        }
    }
    const UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), nMaxError - 1);
    std::copy_n(text.GetString(), n, lpszError);
    lpszError[n] = 0;
    return !text.IsEmpty();
}

void AfxThrowDaoException(int nAfxDaoError, SCODE scode)
{
    auto* e = new CDaoException;
    e->m_nAfxDaoError = nAfxDaoError;
    e->m_scode = scode;
    throw e;
}

// The exception carries exactly one error, made current at once so that GetErrorMessage reports
// it.
void DaoThrowError(long nCode, const CString& strDescription, const CString& strSource)
{
    auto* e = new CDaoException;
    CDaoErrorInfo info;
    info.m_lErrorCode = nCode;
    info.m_strDescription = strDescription;
    info.m_strSource = strSource;
    e->m_errors.push_back(info);
    e->m_pErrorInfo = &e->m_errors.front();
    e->m_scode = E_FAIL;
    throw e;
}

namespace {
constexpr SCODE kOsErrorFacility = static_cast<SCODE>(0x80070000);
}

// The exception is caught only to add the system error and is rethrown as the same pointer. The
// low 16 bits go under the 0x8007 facility: osError 13 gives 0x8007000D.
void DaoThrowOsError(long nCode, const CString& strDescription, int osError)
{
    try {
        DaoThrowError(nCode, strDescription);
    } catch (CDaoException* e) {
        e->m_scode = static_cast<SCODE>(kOsErrorFacility | (osError & 0xFFFF));
        throw;
    }
}

// A system error carried in m_scode takes precedence. Only without one are the engine's numbers
// mapped to errno values, and every other number gives 0.
int DaoOsError(const CDaoException* e)
{
    if (e == nullptr)
        return 0;
    if ((e->m_scode & static_cast<SCODE>(0xFFFF0000)) == kOsErrorFacility)
        return static_cast<int>(e->m_scode & 0xFFFF);
    switch (e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0) {
    case 3026: return ENOSPC;
    case 3027:
    case 3051: return EACCES;
    case 3043: return EIO;
    case 3045:
    case 3218: return EBUSY;
    default: return 0;
    }
}
