// CGpDocument: the document base of the suite. It owns one persistence manager, created on first use by
// CreatePM, and routes the edits of its views (change, commit, rollback) and context changes to it and to
// its other views.
#pragma once

#include "afxui/CDocument.h"
#include "framework/GpContext.h"

class CPersistanceManager;
class CView;

class CGpDocument : public CDocument
{
    DECLARE_DYNCREATE(CGpDocument)
protected:
    CGpDocument();

public:
    ~CGpDocument() override;

    void Serialize(CArchive& ar) override;
    BOOL IsModified() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // A document whose manager works on a temporary file has no name yet, also after an open that took a
    // file's content over without keeping the file: it keeps that file's title, and its first save asks
    // for a name.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

    virtual void TinyChange(CView* view, CObject* ctx);
    virtual int TinyCommit(CView* view, CObject* ctx);
    virtual void TinyRollback(CView* view, CObject* ctx);
    // Every view updated with the hint of a change the manager made (virtual: the manager calls it without
    // linking the window library).
    virtual void NotifyViews(CObject* hint);

    CPersistanceManager* GetPM();
    void CtxEnter(const CGpContext& ctx);
    CString GetNewTitle() const { return m_strNewTitle; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL SaveModified() override;
    virtual void CreatePM();

    CPersistanceManager* m_pPM = nullptr;
    CString m_strNewTitle;
};
