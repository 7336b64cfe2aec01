// CGpContext: a place in a document's data (a path of levels, each a level name and a record id, "-1" none)
// together with one change of it: its kind, the levels that changed, the field edited with its value, and
// the object that caused it. Held by value everywhere; documents pass copies to their views as update hints.
#pragma once

#include "afx/CArray.h"
#include "afx/CObject.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"

class CGpContext : public CObject
{
    DECLARE_DYNCREATE(CGpContext)
public:
    // Change types
    enum {
        ctNone = -1,
        ctRoot = 0,         // a new root was entered
        ctLevels = 1,       // the levels changed
        ctFieldEnter = 2,   // a field got the focus
        ctValue = 3,        // a field's value changed
        ctRollback = 4,     // a field's change was rolled back
        ctCommit = 5,       // a field's value is to be committed
        ctQuiet = 6,        // a change forms do not react to; counted as a modification
        ctModified = 7,     // a change counted as a modification
        ctRefresh = 8       // the views reload for the (possibly shortened) path
    };

    CGpContext();
    CGpContext(const CGpContext& src);
    CGpContext& operator=(const CGpContext& src);
    ~CGpContext() override;

    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    void Trace() const;

    void Reset();
    void ResetChanges();
    void Add(const CString& name, const CString& id);
    void Rem();
    void CtxEnter(const CString& name, const CString& id);
    int ChangeCtx(const CStringArray& names, const CStringArray& ids);

    int GetDepth(int all) const;
    int GetLvlFromCtx(const CString& name, int all) const;
    CString GetIDFromCtx(const CString& name, int all) const;
    CString GetTopCtxName(int all) const;
    CString GetTopCtxID(int all) const;

    int operator==(const CGpContext& other) const;
    int operator!=(const CGpContext& other) const { return !(*this == other); }

    int m_nChangeType = -1;
    CStringArray m_Names;
    CStringArray m_IDs;
    int m_nChangedNameLevel = -1;
    int m_nChangedIDLevel = -1;
    CString m_strFieldName;
    COleVariant m_varValue;
    // Carried along and compared, never read here. Wide enough for a pointer: the modules pass a record with
    // a change in it (the row that was inserted, the two ids of a move).
    INT_PTR m_nAux = 0;
    int m_nActiveDepth = -1;
    CObject* m_pSender = nullptr;
};
