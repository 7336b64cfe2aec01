// CLVDoc: the one document of the program, an LV file (".zlv") opened in place through its persistence manager;
// it enters the project context when it is made or opened, proposes a file name on the first save and numbers
// the offers of the brand edition. CLVDocTemplate gives the edition's title and file filter; CLVView is the
// document's empty view (every visible pane is the GUI manager's).
#pragma once

#include "afxui/CDocTemplate.h"
#include "afxui/CView.h"
#include "framework/GpDocument.h"

class CLVPersistanceManager;

class CLVDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CLVDoc)
public:
    CLVDoc();
    ~CLVDoc() override;

    // The LV document of the process, or null.
    static CLVDoc* GetLVDoc();
    CLVPersistanceManager* GetLVPM();

    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE) override;

    // The name proposed for the first save: the title cut at the first of " #%;/" (empty for the new title).
    CString ProposedFileName() const;
    // The name the LV goes by in the window's title and in the save question: its file's name once it is saved,
    // "Unbenannt" before.
    CString GetDisplayName();
    CString GetSaveQuestionName() override { return GetDisplayName(); }
    // The title of a never-saved document whose project has a number and a name: "<number>_<name>".
    void TitleFromProject();
    // Asks to save a changed LV, then starts a new, empty one in its place: 1 done, -1 the user cancelled, 0 failed.
    int NewInPlace();
    // An LV shown only for reading because another program held it is shown again, as the file now is, once that
    // program saved it or let it go (then for editing), and the status bar says so: a window never keeps showing
    // values that are no longer the file's, nor takes an edit on them. True when it was shown again.
    bool ShowHeldFileAgainIfChanged();

protected:
    DECLARE_MESSAGE_MAP()
    void CreatePM() override;
    void OnFileSaveLV();
    void OnFileCloseLV();
    int m_nSaveDepth = 0;
};

class CLVDocTemplate : public CSingleDocTemplate
{
    DECLARE_DYNAMIC(CLVDocTemplate)
public:
    CLVDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
    BOOL GetDocString(CString& rString, DocStringIndex index) const override;
};

class CLVView : public CView
{
    DECLARE_DYNCREATE(CLVView)
public:
    CLVView();
    ~CLVView() override;
    void OnDraw(CDC* pDC) override;
};
