// CDaoRecordset: dynaset, snapshot, forward-only and table-type recordsets over a query.
//
// A dynaset keeps, per row, the rowid of each base table of its FROM clause; a row is read again
// from its base tables when the database changed since it was read, and edits are written to the
// base table of each field (so a dynaset over a join writes both tables). A snapshot keeps the
// rows as they were when it was opened. Record counts follow DAO: the rows visited so far (after
// MoveLast, all of them) plus the rows added through the recordset.
#pragma once

#include <climits>
#include <memory>

#include "afx/CObject.h"
#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoQueryDef.h"
#include "dao/DaoDefs.h"

class CDaoTableDef;

// Find directions
#define AFX_DAO_NEXT (+1L)
#define AFX_DAO_PREV (-1L)
#define AFX_DAO_FIRST LONG_MIN
#define AFX_DAO_LAST LONG_MAX

// The values of one field of every row as a set's open read them (CDaoRecordset::GetOpeningValues), kept as
// read: each is converted when it is asked for, as the set's field gives it. Copies share them; they stay as they
// are whatever the set does afterwards.
class CDaoFieldValues
{
public:
    INT_PTR GetSize() const;
    void GetValue(INT_PTR nRow, COleVariant& value) const;

    struct Data;

private:
    friend class CDaoRecordset;
    std::shared_ptr<const Data> m_p;
};

class CDaoRecordset : public CObject
{
    DECLARE_DYNAMIC(CDaoRecordset)

public:
    explicit CDaoRecordset(CDaoDatabase* pDatabase = nullptr);
    ~CDaoRecordset() override;
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // lpszSQL is a SELECT statement or a table name. Types: dbOpenDynaset, dbOpenSnapshot,
    // dbOpenTable, dbOpenForwardOnly; options dbForwardOnly, dbReadOnly, dbAppendOnly (dynaset:
    // existing rows are not shown), the others are accepted.
    virtual void Open(int nOpenType = AFX_DAO_USE_DEFAULT_TYPE, LPCTSTR lpszSQL = nullptr, int nOptions = 0);
    virtual void Open(CDaoTableDef* pTableDef, int nOpenType = dbOpenTable, int nOptions = 0);
    // The query of a query definition with its parameter values as they are now (Requery binds them again).
    virtual void Open(CDaoQueryDef* pQueryDef, int nOpenType = dbOpenDynaset, int nOptions = 0);
    // Our own: what the open set was opened on (its query with the values a query definition bound to it then, its
    // type and options), for a caller that closes the set and opens it again as it was, also on its database closed
    // and opened again.
    struct OpenedQuery
    {
        CDaoQueryDef::Bound query;
        int nOpenType = dbOpenDynaset;
        int nOptions = 0;
    };
    OpenedQuery GetOpenedQuery() const;
    void Open(const OpenedQuery& opened);
    // Opens this recordset on the rows of an open one (of the same database), with a cursor of its own: a
    // snapshot's rows are shared as they were read, not read again; a dynaset's query is run anew.
    void OpenClone(CDaoRecordset* pSource);
    virtual void Close();
    virtual void Requery();

    BOOL IsOpen() const;
    BOOL IsBOF() const;
    BOOL IsEOF() const;
    BOOL IsDeleted() const;
    BOOL CanAppend() const;
    BOOL CanUpdate() const;
    BOOL CanBookmark() const;
    BOOL CanScroll() const;
    BOOL CanRestart() const { return TRUE; }
    BOOL CanTransact() const { return TRUE; }
    short GetType() const;
    CString GetName() const;
    CString GetSQL() const;
    short GetEditMode() const;

    long GetRecordCount();
    long GetAbsolutePosition();
    void SetAbsolutePosition(long lPosition);
    float GetPercentPosition();
    void SetPercentPosition(float fPosition);
    COleVariant GetBookmark();
    void SetBookmark(COleVariant varBookmark);
    COleVariant GetLastModifiedBookmark();

    void MoveNext();
    void MovePrev();
    void MoveFirst();
    void MoveLast();
    virtual void Move(long lRows);

    // Criteria in the query language (as after WHERE). The current record stays where it was when
    // nothing matches.
    BOOL FindNext(LPCTSTR lpszFilter) { return Find(AFX_DAO_NEXT, lpszFilter); }
    BOOL FindPrev(LPCTSTR lpszFilter) { return Find(AFX_DAO_PREV, lpszFilter); }
    BOOL FindFirst(LPCTSTR lpszFilter) { return Find(AFX_DAO_FIRST, lpszFilter); }
    BOOL FindLast(LPCTSTR lpszFilter) { return Find(AFX_DAO_LAST, lpszFilter); }
    virtual BOOL Find(long lFindType, LPCTSTR lpszFilter);

    virtual void AddNew();
    virtual void Edit();
    virtual void Update();
    virtual void CancelUpdate();
    virtual void Delete();

    // An unknown name is error 3265. Booleans come back as VT_BOOL (-1/0), dates as VT_DATE.
    virtual COleVariant GetFieldValue(LPCTSTR lpszName);
    virtual COleVariant GetFieldValue(int nIndex);
    virtual void GetFieldValue(LPCTSTR lpszName, COleVariant& varValue);
    virtual void GetFieldValue(int nIndex, COleVariant& varValue);
    virtual void SetFieldValue(LPCTSTR lpszName, const COleVariant& varValue);
    virtual void SetFieldValue(int nIndex, const COleVariant& varValue);
    void SetFieldValue(LPCTSTR lpszName, LPCTSTR lpszValue);
    void SetFieldValue(int nIndex, LPCTSTR lpszValue);
    void SetFieldValueNull(LPCTSTR lpszName);
    void SetFieldValueNull(int nIndex);

    short GetFieldCount();
    void GetFieldInfo(int nIndex, CDaoFieldInfo& fieldinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);
    void GetFieldInfo(LPCTSTR lpszName, CDaoFieldInfo& fieldinfo, DWORD dwInfoOptions = AFX_DAO_PRIMARY_INFO);

    virtual CString GetDefaultSQL();
    virtual CString GetDefaultDBName();

    // A dynaset opened after this reads only its rows' keys at the open and each row's fields from its base
    // tables when the row is first visited: a grid over a long list pays for the rows it shows. Queries with a
    // field that cannot be read back by its row's key (an expression, a table named twice) are read whole at
    // the open as ever. Stays set across opens.
    void SetRowsOnDemand(BOOL bOnDemand) { m_bRowsOnDemand = bOnDemand; }
    BOOL GetRowsOnDemand() const { return m_bRowsOnDemand; }
    // Whether the open set read its rows' fields at the open (false: on demand, see above).
    BOOL IsLoadedWhole() const;
    // Fields that a set read on demand takes along with its rows' keys at the open, so that a caller who needs a
    // field or two of every row (names and totals for a summary) does not read the rows a second time. Stays set
    // across opens.
    void SetFieldsReadWithKeys(const CStringArray& names) { m_FieldsWithKeys.Copy(names); }
    // The field of every row as the open read it, in the set's order then, without moving the set or reading a
    // row again. FALSE (and no values) when this database has written anything since the open, or when a set
    // read on demand did not take the field along with its keys.
    BOOL GetOpeningValues(LPCTSTR lpszName, CArray<COleVariant>& values);
    // The same, each value converted only when it is asked for (a summary that shows a screenful of thousands of
    // rows converts those).
    BOOL GetOpeningValues(LPCTSTR lpszName, CDaoFieldValues& values);

    CDaoDatabase* m_pDatabase = nullptr;
    int m_nDefaultType = dbOpenDynaset;

    struct Impl;

private:
    // The state of the open recordset; throws the DAO error of an invalid object when it is not open.
    Impl& OpenImpl() const;

    std::unique_ptr<Impl> m_p;
    BOOL m_bRowsOnDemand = FALSE;
    CStringArray m_FieldsWithKeys;
    friend class CDaoDatabase;
};
