// CPersistanceManager: the base behaviour of every persistence manager.
#include "framework/PersistanceManager.h"

#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"

IMPLEMENT_DYNCREATE(CPersistanceManager, CObject)

CPersistanceManager::CPersistanceManager()
{
    m_Ctx.Reset();
    m_ComboCtx.Reset();
}

CPersistanceManager::~CPersistanceManager() = default;

void CPersistanceManager::Serialize(CArchive& ar) { (void)ar; }
void CPersistanceManager::AssertValid() const {}
void CPersistanceManager::Dump(CDumpContext& dc) const { (void)dc; }

// A null document keeps the one set before, and the base never reports failure.
int CPersistanceManager::Init(CGpDocument* doc)
{
    if (doc != nullptr)
        m_pDocument = doc;
    return 1;
}

void CPersistanceManager::OnCtxChange() {}

int CPersistanceManager::IsCtxValid() { return 1; }

// Only a CGpContext is read. ctValue marks a pending change and copies the new value into the
// current context. ctQuiet and ctModified only mark the change. Any other change type leaves the
// state as it is.
void CPersistanceManager::TinyChange(CObject* ctx)
{
    if (ctx == nullptr || !ctx->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    auto* pCtx = static_cast<CGpContext*>(ctx);
    switch (pCtx->m_nChangeType) {
    case CGpContext::ctValue:
        SetModified(1);
        m_Ctx.m_varValue = pCtx->m_varValue;
        break;
    case CGpContext::ctQuiet:
    case CGpContext::ctModified:
        SetModified(1);
        break;
    default:
        break;
    }
}

// The pending edit becomes a committed one: the flag clears and the commit count grows. IsModified
// therefore stays 1 until a save, a reopen or SetModified(0) resets the count.
int CPersistanceManager::TinyCommit(CObject* ctx)
{
    (void)ctx;
    m_nPending = 0;
    ++m_nCommitted;
    return 1;
}

// Only the pending edit is dropped, so earlier commits still count as modified.
void CPersistanceManager::TinyRollback() { m_nPending = 0; }

// Zero clears both counters, while nonzero sets only the pending flag. Example: after two commits
// and a pending edit, SetModified(0) leaves pending at 0 and committed at 0, so IsModified returns
// 0.
void CPersistanceManager::SetModified(int modified)
{
    m_nPending = modified;
    if (modified == 0)
        m_nCommitted = 0;
}

// The combo context takes the current context's names and ids, so list loads see the place the
// manager stands at.
void CPersistanceManager::ComboBeforeLoadList() { m_ComboCtx.ChangeCtx(m_Ctx.m_Names, m_Ctx.m_IDs); }

int CPersistanceManager::ComboMustLoadList(CGpGuiObject* combo)
{
    (void)combo;
    return 0;
}

int CPersistanceManager::ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field)
{
    (void)ids;
    (void)texts;
    (void)field;
    return 0;
}

// Without a combo, the field name passed on is empty.
int CPersistanceManager::ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, CGpGuiObject* combo)
{
    return ComboLoadList(ids, texts, combo ? combo->GetFieldName() : CString());
}

// The base stores no data. Reads answer 1 without filling anything, and tree and list structure
// changes answer 0.
int CPersistanceManager::DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields)
{
    (void)values;
    (void)fields;
    return 1;
}

int CPersistanceManager::TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx)
{
    (void)rows;
    (void)ctx;
    return 0;
}

int CPersistanceManager::TreeDataRefresh(CArray<CzanTreeVar>& rows, CGpContext& ctx)
{
    (void)rows;
    (void)ctx;
    return 0;
}

CzanTreeVar CPersistanceManager::TreeDataInsert(CGpContext& ctx)
{
    (void)ctx;
    return CzanTreeVar();
}

int CPersistanceManager::TreeDataDelete(CGpContext& ctx)
{
    (void)ctx;
    return 0;
}

int CPersistanceManager::ListDataEnter(const CGpContext& ctx)
{
    (void)ctx;
    return 1;
}

int CPersistanceManager::ListDataGetFieldValue(COleVariant& value, long row, const CString& field)
{
    (void)value;
    (void)row;
    (void)field;
    return 1;
}

int CPersistanceManager::ListDataGetFieldValue(COleVariant& value, long row, long column)
{
    (void)value;
    (void)row;
    (void)column;
    return 1;
}

long CPersistanceManager::ListDataSetFieldValue(COleVariant& value, long row, const CString& field)
{
    (void)value;
    (void)row;
    (void)field;
    return 1;
}

long CPersistanceManager::ListDataSetFieldValue(COleVariant& value, long row, long column)
{
    (void)value;
    (void)row;
    (void)column;
    return 1;
}

int CPersistanceManager::ListDataGetRow(CArray<COleVariant>& values, const CStringArray& fields)
{
    (void)values;
    (void)fields;
    return 1;
}

int CPersistanceManager::ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& fields)
{
    (void)values;
    (void)row;
    (void)fields;
    return 1;
}

int CPersistanceManager::ListDataSetRow(long row, const CStringArray& fields, CArray<COleVariant>& values)
{
    (void)row;
    (void)fields;
    (void)values;
    return 1;
}

int CPersistanceManager::ListDataDelete(long first, long count)
{
    (void)first;
    (void)count;
    return 0;
}

int CPersistanceManager::ListDataInsert(long row)
{
    (void)row;
    return 0;
}

// The base has no rows: the count is 0, and the current row and the bookmark are -1.
long CPersistanceManager::ListDataGetRowCount() { return 0; }
long CPersistanceManager::ListDataGetCurrentRow() { return -1; }
long CPersistanceManager::ListDataGetBookmark() { return -1; }
void CPersistanceManager::ListDataMoveFirst() {}
void CPersistanceManager::ListDataMoveNext() {}
void CPersistanceManager::ListDataMovePrev() {}
void CPersistanceManager::ListDataMoveLast() {}
void CPersistanceManager::ListDataMove(long row) { (void)row; }

// A close answered with 0 stops here and keeps both counters.
int CPersistanceManager::NewWorkspace(LPCTSTR path)
{
    (void)path;
    if (!CloseWorkspace())
        return 0;
    m_nPending = 0;
    m_nCommitted = 0;
    return 1;
}

// The qualified call runs the base body, not a subclass's NewWorkspace override.
int CPersistanceManager::OpenWorkspace(LPCTSTR path) { return CPersistanceManager::NewWorkspace(path); }

int CPersistanceManager::CloseWorkspace() { return 1; }

// A save clears both counters, so IsModified answers 0 afterwards.
int CPersistanceManager::SaveWorkspace(LPCTSTR path)
{
    (void)path;
    m_nPending = 0;
    m_nCommitted = 0;
    return 1;
}

int CPersistanceManager::ReopenWorkspace()
{
    m_nPending = 0;
    m_nCommitted = 0;
    return 1;
}

// Example: pending 0 with 2 commits gives 1, and pending 0 with no commits gives 0.
int CPersistanceManager::IsModified() { return (m_nCommitted > 0 || m_nPending) ? 1 : 0; }

void CPersistanceManager::CtxEnter(const CGpContext& ctx)
{
    // Entering the same context again does not call OnCtxChange, so subclasses do not reload for
    // it.
    if (m_Ctx == ctx)
        return;
    m_Ctx = ctx;
    OnCtxChange();
}

void CPersistanceManager::ChangeCtx(const CStringArray& names, const CStringArray& ids, int refresh)
{
    // When the context's ChangeCtx answers 0, OnCtxChange is not called.
    if (!m_Ctx.ChangeCtx(names, ids))
        return;
    // With refresh set, the change type becomes ctRefresh before the hook reads it.
    if (refresh)
        m_Ctx.m_nChangeType = CGpContext::ctRefresh;
    OnCtxChange();
}
