// DAO constants and the information records of fields, indexes and table definitions.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/COleDateTime.h"
#include "afx/CString.h"

// Recordset types
#define dbOpenTable 1
#define dbOpenDynaset 2
#define dbOpenSnapshot 4
#define dbOpenForwardOnly 8
#define dbOpenDynamic 16
#define AFX_DAO_USE_DEFAULT_TYPE (-1)

// Options of Open and Execute
#define dbDenyWrite 0x1
#define dbDenyRead 0x2
#define dbReadOnly 0x4
#define dbAppendOnly 0x8
#define dbInconsistent 0x10
#define dbConsistent 0x20
#define dbSQLPassThrough 0x40
#define dbFailOnError 0x80
#define dbForwardOnly 0x100
#define dbSeeChanges 0x200
#define dbRunAsync 0x400
#define dbExecDirect 0x800

// Edit modes
#define dbEditNone 0
#define dbEditInProgress 1
#define dbEditAdd 2

// Field types
#define dbBoolean 1
#define dbByte 2
#define dbInteger 3
#define dbLong 4
#define dbCurrency 5
#define dbSingle 6
#define dbDouble 7
#define dbDate 8
#define dbBinary 9
#define dbText 10
#define dbLongBinary 11
#define dbMemo 12
#define dbGUID 15

// Field attributes
#define dbFixedField 0x1
#define dbVariableField 0x2
#define dbAutoIncrField 0x10
#define dbUpdatableField 0x20
#define dbSystemField 0x2000
#define dbDescending 0x1

// Table definition attributes
#define dbAttachExclusive 0x10000
#define dbAttachSavePWD 0x20000
#define dbSystemObject 0x80000002
#define dbAttachedTable 0x40000000
#define dbAttachedODBC 0x20000000
#define dbHiddenObject 0x1

// Options of CDaoDatabase::Create and CompactDatabase
#define dbVersion10 1
#define dbEncrypt 2
#define dbDecrypt 4
#define dbVersion11 8
#define dbVersion20 16
#define dbVersion30 32
#define dbVersion40 64

// Locale of a new database (the general sort order)
#define dbLangGeneral _T(";LANGID=0x0409;CP=1252;COUNTRY=0")

// How much of the information records is wanted (all of it is always filled here).
#define AFX_DAO_PRIMARY_INFO 0x1
#define AFX_DAO_SECONDARY_INFO 0x2
#define AFX_DAO_ALL_INFO 0x3

// Errors of the framework itself (not of the database engine)
#define NO_AFX_DAO_ERROR (-1)
#define AFX_DAO_ERROR_ENGINE_INITIALIZATION 0
#define AFX_DAO_ERROR_DFX_BIND 1
#define AFX_DAO_ERROR_OBJECT_NOT_OPEN 2

struct CDaoFieldInfo
{
    CString m_strName;
    short m_nType = 0;
    long m_lSize = 0;
    long m_lAttributes = 0;
    short m_nOrdinalPosition = 0;
    BOOL m_bRequired = FALSE;
    BOOL m_bAllowZeroLength = FALSE;
    long m_lCollatingOrder = 0;
    CString m_strForeignName;
    CString m_strSourceField;
    CString m_strSourceTable;
    CString m_strValidationRule;
    CString m_strValidationText;
    CString m_strDefaultValue;
};

struct CDaoIndexFieldInfo
{
    CString m_strName;
    BOOL m_bDescending = FALSE;
};

// The field list is owned by the caller when it fills the record for CreateIndex, and by the record
// itself when GetIndexInfo fills it (as in MFC).
struct CDaoIndexInfo
{
    CDaoIndexInfo() = default;
    ~CDaoIndexInfo();
    CDaoIndexInfo(const CDaoIndexInfo&) = delete;
    CDaoIndexInfo& operator=(const CDaoIndexInfo&) = delete;

    CString m_strName;
    CDaoIndexFieldInfo* m_pFieldInfos = nullptr;
    short m_nFields = 0;
    BOOL m_bPrimary = FALSE;
    BOOL m_bUnique = FALSE;
    BOOL m_bClustered = FALSE;
    BOOL m_bIgnoreNulls = FALSE;
    BOOL m_bRequired = FALSE;
    BOOL m_bForeign = FALSE;
    long m_lDistinctCount = 0;

    BOOL m_bCleanupFieldInfo = FALSE;
};

struct CDaoTableDefInfo
{
    CString m_strName;
    BOOL m_bUpdatable = TRUE;
    long m_lAttributes = 0;
    COleDateTime m_dateCreated;
    COleDateTime m_dateLastUpdated;
    CString m_strSrcTableName;
    CString m_strConnect;
    CString m_strValidationRule;
    CString m_strValidationText;
    long m_lRecordCount = 0;
};

struct CDaoErrorInfo
{
    long m_lErrorCode = 0;
    CString m_strSource;
    CString m_strDescription;
    CString m_strHelpFile;
    long m_lHelpContext = 0;
};

// Shuts the database engine down; with SQLite there is nothing left to release.
void AfxDaoTerm();
// Initialises the database engine (nothing to do; kept for code that calls it).
void AfxDaoInit();
