// CDaoException: a database error with the engine's error number (3022, 3034, 3265, ...) and text.
#pragma once

#include <vector>

#include "afx/AfxException.h"
#include "dao/DaoDefs.h"

class CDaoException : public CException
{
public:
    CDaoException();
    ~CDaoException() override;

    // The current error of the collection (the first after the throw).
    CDaoErrorInfo* m_pErrorInfo = nullptr;
    SCODE m_scode = 0;
    int m_nAfxDaoError = NO_AFX_DAO_ERROR;

    short GetErrorCount();
    // Makes error nIndex the current one (m_pErrorInfo).
    void GetErrorInfo(int nIndex);
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "CDaoException"; }

    // Our own: the error list the engine reported.
    std::vector<CDaoErrorInfo> m_errors;
};

// The engine's error for a file another process holds locked (its text names the file and the holder).
constexpr long kDaoErrLocked = 3218;

[[noreturn]] void AfxThrowDaoException(int nAfxDaoError = NO_AFX_DAO_ERROR, SCODE scode = 0);
// Throws the engine error nCode with its description (our layer's way of raising a DAO error).
[[noreturn]] void DaoThrowError(long nCode, const CString& strDescription, const CString& strSource = u"DAO.Database");
// The same for a failed file operation: the system's error number rides along (in m_scode, as a system error
// travels in an SCODE).
[[noreturn]] void DaoThrowOsError(long nCode, const CString& strDescription, int osError);
// The system's error number behind a DAO error: the one thrown with it, or the one its number stands for (disk
// full, no permission, disk error); 0 when there is none.
int DaoOsError(const CDaoException* e);
