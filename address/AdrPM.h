// CAdrPM: the persistence manager of the address book. It serves the navigator (branches), the address list
// (one snapshot over the filtered and sorted Address table, with a clone of it for drawing), the editor's
// fields and employees, the branch combo and the commits of edited fields, and inserts, reads, exports and
// deletes addresses and branches for the module interface and the search dialog.
//
// Contexts: "A" (the book, id "0"), "B" (a branch, BR_ID), "R" (an address, ADR_ID).
#pragma once

#include <functional>

#include "afx/CArray.h"
#include "exchange/model/AdressExchange.h"
#include "framework/DaoPM.h"
#include "framework/Observer.h"

#include "address/AdrDatabase.h"

class CDaoRecordset;

// Tree events of the navigator.
inline constexpr unsigned long ADR_EVT_SELCHANGED = 0x20000;
inline constexpr unsigned long ADR_EVT_NEWITEM = 0x40000;
inline constexpr unsigned long ADR_EVT_DELETEKEY = 0x80000;

// An event of the navigator: the context of the item, and for the delete key the item's kind (1 an ordinary
// item, 2 the level's new-item entry).
class CAdrTreeEvent : public CPardellEvent
{
    DECLARE_DYNAMIC(CAdrTreeEvent)
public:
    explicit CAdrTreeEvent(unsigned long type = 0) : CPardellEvent(type) {}
    int m_nItemKind = 1;
};

class CAdrPM : public CDaoPM, public CObserverTarget
{
    DECLARE_DYNCREATE(CAdrPM)
public:
    CAdrPM();
    ~CAdrPM() override;

    int Init(CGpDocument* doc) override;
    void OnCtxChange() override;
    int IsCtxValid() override;
    void TinyChange(CObject* ctx) override;
    int TinyCommit(CObject* ctx) override;
    int ComboMustLoadList(CGpGuiObject* combo) override;
    int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field) override;
    using CPersistanceManager::ComboLoadList;
    int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields) override;
    int TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx) override;
    long ListDataGetBookmark() override;
    long ListDataGetRowCount() override;
    void ListDataMoveFirst() override;
    void ListDataMoveNext() override;
    void ListDataMovePrev() override;
    void ListDataMoveLast() override;
    int NewWorkspace(LPCTSTR path) override;
    int OpenWorkspace(LPCTSTR path) override;
    int CloseWorkspace() override;
    // The address file is one this user may not write: it is only read (what would be changed in the private
    // copy the database layer works on would be lost at the end), and every change is refused.
    bool IsReadOnly() const { return m_bReadOnly; }
    // Says once that the file is only read, and why; false when changes are possible.
    bool RefuseChange();
    int HandleEvent(CObserverSource* source, CObserverEvent* event) override;

    virtual int LoadListForContext(const CGpContext& ctx);

    int DeleteAddress(long id);
    int DeleteBranch(long id, int withAddresses);
    int InsertBranch(CzanTreeVar& row);
    int InsertEmployees(long addressId, const CArrayEx<CEmployeeExchange>& employees);
    int ReadEmployees(long addressId, CArrayEx<CEmployeeExchange>& employees);
    int InsertAddress(CAdressWork& work);
    int ReadAddress(CAdressWork& work);
    int ReadListedAddresses(CArrayEx<CAdressExchange>& result);
    CGpContext BuildAddressContext(long id);
    // Takes the branches, addresses and employees of a Jet address file into the open database, all or
    // nothing; the Jet file is only read. 1 done, 0 failed (reported).
    int ImportJetFile(const CString& jetPath);
    CString BuildFilter();
    CString GetSortField();
    void ResetCriteria();
    int RequeryList();
    void MoveToRow(long row, int enter);
    void EnterCurrentRow();
    void MoveListSet(const std::function<void(CDaoRecordset&)>& step);
    // Moves the list cursor to the first row of the address; FALSE when the list has none.
    BOOL FindAddressInList(long id);

    // A field of a row of the display recordset (drawing never moves the list cursor); empty on failure.
    COleVariant GetDisplayValue(long row, LPCTSTR field, LPCTSTR reportSource);
    // A field of the list's current row (empty when there is none).
    COleVariant GetListValue(LPCTSTR field);
    CDaoRecordset* GetEmployeeSet() const { return m_pEmployeeSet; }
    long GetEmployeeCount();
    BOOL IsOpen() const;

    CAdrCriteria m_Criteria;
    CString m_strFilter;
    CString m_strSortField;
    long m_lBranchFilter = -1;
    int m_nSortColumn = 0;
    CArrayEx<CAdressExchange>* m_pResultArray = nullptr;
    // The navigator whose events this manager takes (others pass untouched).
    CObserverSource* m_pNavigatorSource = nullptr;

protected:
    int CreateDbObjects() override;
    // Runs a statement; FALSE (reported with the line) on a database error.
    BOOL Exec(const CString& sql, long line);
    // Runs the statements as one change: all or none reach the file.
    BOOL ExecAll(std::initializer_list<CString> statements, long line);
    // Reads one branch id by name; 0 when there is none.
    long LookupBranch(const CString& name);
    // Tells the document (and so every view) of a change of the address at ctx.
    void TellViews(CGpContext& ctx, int changeType);

    CDaoRecordset* m_pDisplaySet = nullptr;
    CDaoRecordset* m_pEmployeeSet = nullptr;
    CGpContext m_SavedCtx;
    int m_nSavedCtx = 0;
    int m_nComboReload = 1;
    long m_lRowCount = 0;
    int m_nEntering = 0;

private:
    bool m_bReadOnly = false;
};
