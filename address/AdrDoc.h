// CAdrDoc: the address book's document. It owns the address persistence manager and tells the address
// views of every change; the module keeps one of it for the life of the process.
#pragma once

#include "framework/GpDocument.h"

class CAdrPM;

class CAdrDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CAdrDoc)
public:
    // The new document becomes the module's document; one made before is deleted.
    CAdrDoc();
    ~CAdrDoc() override;

    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnNewDocument() override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    int TinyCommit(CView* view, CObject* ctx) override;

    CAdrPM* GetAdrPM();
    // The module's document, or null.
    static CAdrDoc* GetModuleDoc();

protected:
    void CreatePM() override;
};
