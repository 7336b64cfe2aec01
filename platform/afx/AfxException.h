// The exception classes of the MFC-shaped core. As in MFC they are thrown as pointers
// (`throw new CFileException(...)`, `catch (CException* e) { ...; e->Delete(); }`).
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CException
{
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    virtual ~CException() = default;

    // Frees a heap-allocated exception; does nothing for one that lives elsewhere.
    void Delete();
    // Copies the message into the buffer (always terminated); returns FALSE when there is no text.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    // Convenience for our own code: the message as a string.
    CString GetErrorText() const;
    // Shows the message through the application's message box handler.
    virtual int ReportError(UINT nType = 0x10, UINT nMessageID = 0);
    virtual const char* ClassName() const { return "CException"; }

protected:
    BOOL m_bAutoDelete;
};

class CSimpleException : public CException
{
public:
    explicit CSimpleException(const CString& text = CString()) : m_strText(text) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "CSimpleException"; }

protected:
    CString m_strText;
};

class CMemoryException : public CSimpleException
{
public:
    CMemoryException() : CSimpleException(u"Out of memory.") {}
    const char* ClassName() const override { return "CMemoryException"; }
};

class CNotSupportedException : public CSimpleException
{
public:
    explicit CNotSupportedException(const CString& text = u"An unsupported operation was attempted.")
        : CSimpleException(text) {}
    const char* ClassName() const override { return "CNotSupportedException"; }
};

class CInvalidArgException : public CSimpleException
{
public:
    explicit CInvalidArgException(const CString& text = u"Invalid argument.") : CSimpleException(text) {}
    const char* ClassName() const override { return "CInvalidArgException"; }
};

class CUserException : public CSimpleException
{
public:
    CUserException() = default;
    const char* ClassName() const override { return "CUserException"; }
};

class CFileException : public CException
{
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, const CString& strFileName = CString())
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "CFileException"; }
    // Maps an errno value to a cause.
    static int ErrnoToException(int err);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull
    };

    explicit CArchiveException(int cause = none, const CString& strFileName = CString())
        : m_cause(cause), m_strFileName(strFileName) {}

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
    const char* ClassName() const override { return "CArchiveException"; }

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowInvalidArgException(const CString& text);
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const CString& strFileName = CString());
[[noreturn]] void AfxThrowArchiveException(int cause, const CString& strArchiveName = CString());

// Message boxes raised by the core (CException::ReportError) are shown by whatever the
// application installs here; without a handler the text goes to stderr and IDOK is answered.
using AfxMessageBoxHandler = int (*)(const CString& text, UINT nType);
AfxMessageBoxHandler AfxSetCoreMessageBoxHandler(AfxMessageBoxHandler handler);
int AfxCoreMessageBox(const CString& text, UINT nType);
