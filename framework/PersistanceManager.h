// CPersistanceManager: the interface through which views, forms and the context tree read and write a
// document's data without knowing how it is stored. Every value is a COleVariant, every place a CGpContext.
// The base keeps the current context and the change counters; subclasses store the data.
#pragma once

#include "afx/CArray.h"
#include "afx/CObject.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "comm/Utils/TreeVar.h"
#include "framework/GpContext.h"

// Only pointers to these types appear in this header, so forward declarations are enough.
class CGpDocument;
class CGpGuiObject;

// Most members are virtual hooks with empty or fixed-answer defaults. A subclass overrides the
// ones its storage serves.
class CPersistanceManager : public CObject
{
    DECLARE_DYNCREATE(CPersistanceManager)
public:
    CPersistanceManager();
    ~CPersistanceManager() override;

    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // Binds the document. GetDocument answers null until a call with a non-null document.
    virtual int Init(CGpDocument* doc);
    virtual void OnCtxChange();
    virtual int IsCtxValid();
    // The argument is read only when it is a CGpContext, and its change type decides what is
    // recorded.
    virtual void TinyChange(CObject* ctx);
    virtual int TinyCommit(CObject* ctx);
    virtual void TinyRollback();
    // Zero also resets the commit count, which is what makes IsModified answer 0.
    virtual void SetModified(int modified);
    virtual void ComboBeforeLoadList();
    virtual int ComboMustLoadList(CGpGuiObject* combo);
    virtual int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field);
    virtual int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, CGpGuiObject* combo);
    virtual int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields);
    virtual int TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx);
    virtual int TreeDataRefresh(CArray<CzanTreeVar>& rows, CGpContext& ctx);
    virtual CzanTreeVar TreeDataInsert(CGpContext& ctx);
    virtual int TreeDataDelete(CGpContext& ctx);
    // Row indexes are long, and the base answers -1 for the current row and the bookmark when
    // there is none.
    virtual int ListDataEnter(const CGpContext& ctx);
    virtual int ListDataGetFieldValue(COleVariant& value, long row, const CString& field);
    virtual int ListDataGetFieldValue(COleVariant& value, long row, long column);
    virtual long ListDataSetFieldValue(COleVariant& value, long row, const CString& field);
    virtual long ListDataSetFieldValue(COleVariant& value, long row, long column);
    virtual int ListDataGetRow(CArray<COleVariant>& values, const CStringArray& fields);
    virtual int ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& fields);
    virtual int ListDataSetRow(long row, const CStringArray& fields, CArray<COleVariant>& values);
    virtual int ListDataDelete(long first, long count);
    virtual int ListDataInsert(long row);
    virtual long ListDataGetRowCount();
    virtual long ListDataGetCurrentRow();
    virtual long ListDataGetBookmark();
    virtual void ListDataMoveFirst();
    virtual void ListDataMoveNext();
    virtual void ListDataMovePrev();
    virtual void ListDataMoveLast();
    virtual void ListDataMove(long row);
    // Paths are the suite's UTF-16 text (wide text of 16 bits, as the documents' file names).
    virtual int NewWorkspace(LPCTSTR path);
    // In the base this behaves as NewWorkspace.
    virtual int OpenWorkspace(LPCTSTR path);
    virtual int CloseWorkspace();
    virtual int SaveWorkspace(LPCTSTR path);

    // Answers 1 while an edit is pending, or while at least one commit happened since the last
    // save, reopen, new workspace or SetModified(0).
    int IsModified();
    // Calls OnCtxChange only when the context differs from the current one.
    void CtxEnter(const CGpContext& ctx);
    void ChangeCtx(const CStringArray& names, const CStringArray& ids, int refresh);

    CGpDocument* GetDocument() const { return m_pDocument; }
    const CGpContext& GetCtx() const { return m_Ctx; }
    int GetCommitCount() const { return m_nCommitted; }
    int IsChangePending() const { return m_nPending; }

protected:
    // In the base this clears both counters and answers 1.
    virtual int ReopenWorkspace();

    CGpContext m_Ctx;
    // Nonzero while an edit is neither committed nor rolled back.
    int m_nPending = 0;
    // Counts commits since the last save, reopen, new workspace or SetModified(0).
    int m_nCommitted = 0;
    // The place that combo lists are loaded for, copied from m_Ctx by ComboBeforeLoadList.
    CGpContext m_ComboCtx;
    // Set by Init, and this class never deletes it.
    CGpDocument* m_pDocument = nullptr;
};
