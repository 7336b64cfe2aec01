// Look-ups built as SQL text, and the database error report.
#include "comm/Utils/DaoUtils.h"

#include "comm/Utils/DelayLoad.h"
#include "dao/CDaoRecordset.h"
#include "hollix/Translation.h"
#include "win32/PromptService.h"

namespace {

const char16_t* const kSource = u"..\\comm\\Utils\\DaoUtils";

CString BuildStatement(const char16_t* format, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    CString sql;
    sql.Format(format, lpszField ? lpszField : u"", lpszTable ? lpszTable : u"");
    if (lpszCondition && *lpszCondition)
        sql += CString(u" WHERE ") + lpszCondition;
    return sql;
}

// Opens the statement as a snapshot and reads one field of its first record into value. Returns
// false after a reported error.
bool ReadFirst(CDaoDatabase* pDB, const CString& sql, LPCTSTR lpszResultField, COleVariant& value)
{
    try {
        CDaoRecordset rs(pDB);
        rs.Open(dbOpenSnapshot, sql, dbAppendOnly);
        if (!rs.IsEOF())
            value = rs.GetFieldValue(lpszResultField);
        rs.Close();
        return true;
    } catch (CDaoException* e) {
        ReportError(kSource, __LINE__, e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.GetString() : u"", MB_ICONERROR);
        e->Delete();
    } catch (CException* e) {
        ReportException(kSource, __LINE__, e);
        e->Delete();
    }
    value.Clear();
    return false;
}

// The value of resultField in the first record of the statement made from format; empty when the database is not
// open, the statement finds nothing or failed (reported).
COleVariant ReadValue(CDaoDatabase* pDB, const char16_t* format, LPCTSTR lpszResultField, LPCTSTR lpszField,
                      LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    COleVariant value;
    if (pDB && pDB->IsOpen())
        ReadFirst(pDB, BuildStatement(format, lpszField, lpszTable, lpszCondition), lpszResultField, value);
    return value;
}

}  // namespace

COleVariant DaoLookup(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    return ReadValue(pDB, u"SELECT [%s] FROM %s", lpszField, lpszField, lpszTable, lpszCondition);
}

long DaoCount(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    if (!pDB || !pDB->IsOpen())
        return -1;
    COleVariant value;
    if (!ReadFirst(pDB, BuildStatement(u"SELECT COUNT(%s) AS quantity FROM %s", lpszField, lpszTable, lpszCondition),
                   u"quantity", value))
        return -1;
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return 0;
    VARIANT l;
    VariantInit(&l);
    if (FAILED(VariantChangeType(&l, &value, 0, VT_I4)))
        return -1;
    return l.lVal;
}

COleVariant DaoSum(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    return ReadValue(pDB, u"SELECT SUM(%s) AS summary FROM %s", u"summary", lpszField, lpszTable, lpszCondition);
}

COleVariant DaoMax(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition)
{
    return ReadValue(pDB, u"SELECT MAX(%s) AS maximum FROM %s", u"maximum", lpszField, lpszTable, lpszCondition);
}

bool DaoFieldExists(CDaoTableDef* pTableDef, LPCTSTR lpszField)
{
    if (!pTableDef)
        return false;
    try {
        CDaoFieldInfo info;
        pTableDef->GetFieldInfo(lpszField ? lpszField : u"", info, AFX_DAO_PRIMARY_INFO);
        return true;
    } catch (CDaoException* e) {
        e->Delete();
        return false;
    }
}

void ReportError(LPCTSTR lpszSource, long nLine, LPCTSTR lpszText, UINT nStyle)
{
    CString text = lpszText ? lpszText : u"";
    if (text.IsEmpty()) {
        CTranslationModule* module = CTranslationManager::GetInstance()->AddModule(GetThisModuleInstance());
        text = module ? module->TranslateText(u"Unbekannter Fehler.") : u"Unbekannter Fehler.";
    }
    // Where in the program the report comes from is no concern of the user's: the text names file and cause.
    (void)lpszSource;
    (void)nLine;
    PromptMessageBox(text, nStyle);
}

void ReportException(LPCTSTR lpszSource, long nLine, CException* pException, UINT nStyle)
{
    char16_t buffer[512] = {0};
    if (pException)
        pException->GetErrorMessage(buffer, 512);
    ReportError(lpszSource, nLine, buffer, nStyle);
}
