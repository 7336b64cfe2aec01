// CDaoTableDef: the definition of a table. A new one collects fields and indexes until Append
// creates the table; an opened one changes the table at once.
#pragma once

#include <memory>
#include <string>

#include "afx/CObject.h"
#include "dao/CDaoException.h"
#include "dao/DaoDefs.h"

class CDaoDatabase;

namespace dao_detail {
struct TableDef;
}

class CDaoTableDef : public CObject
{
    DECLARE_DYNAMIC(CDaoTableDef)

public:
    explicit CDaoTableDef(CDaoDatabase* pDatabase);
    ~CDaoTableDef() override;
    CDaoTableDef(const CDaoTableDef&) = delete;
    CDaoTableDef& operator=(const CDaoTableDef&) = delete;

    virtual void Create(LPCTSTR lpszName, long lAttributes = 0, LPCTSTR lpszSrcTable = nullptr,
                        LPCTSTR lpszConnect = nullptr);
    virtual void Append();
    // Error 3265 when the table does not exist.
    virtual void Open(LPCTSTR lpszName);
    virtual void Close();

    BOOL IsOpen() const;
    BOOL CanUpdate();
    CString GetName();
    long GetAttributes() { return 0; }
    CString GetSourceTableName() { return CString(); }
    CString GetConnect() { return CString(); }
    CString GetValidationRule() { return CString(); }
    CString GetValidationText() { return CString(); }
    long GetRecordCount();

    // Short form: text fields made this way refuse zero-length strings; Required is off.
    void CreateField(LPCTSTR lpszName, short nType, long lSize, long lAttributes = 0);
    void CreateField(CDaoFieldInfo& fieldinfo);
    void DeleteField(LPCTSTR lpszName);
    void DeleteField(int nIndex);

    void CreateIndex(CDaoIndexInfo& indexinfo);
    void DeleteIndex(LPCTSTR lpszName);
    void DeleteIndex(int nIndex);

    short GetFieldCount();
    // Error 3265 for an index or name that does not exist.
    void GetFieldInfo(int nIndex, CDaoFieldInfo& fieldinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    void GetFieldInfo(LPCTSTR lpszName, CDaoFieldInfo& fieldinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    short GetIndexCount();
    void GetIndexInfo(int nIndex, CDaoIndexInfo& indexinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    void GetIndexInfo(LPCTSTR lpszName, CDaoIndexInfo& indexinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);

    CDaoDatabase* m_pDatabase = nullptr;

private:
    const dao_detail::TableDef& Def();

    std::unique_ptr<dao_detail::TableDef> m_pNew;  // a created table not yet appended
    std::string m_strTable;                         // name of the open table
    bool m_bOpen = false;
};
