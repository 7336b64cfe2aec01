// CAdrDoc: the address book's document.
#include "address/AdrDoc.h"

#include <memory>

#include "framework/GuiManager.h"

#include "address/AdrPM.h"

IMPLEMENT_DYNCREATE(CAdrDoc, CGpDocument)

namespace {
CAdrDoc* g_pModuleDoc = nullptr;
}

CAdrDoc::CAdrDoc()
{
    // The document lives for the process, whatever views come and go.
    m_bAutoDelete = FALSE;
    CAdrDoc* previous = g_pModuleDoc;
    g_pModuleDoc = this;
    delete previous;
}

CAdrDoc::~CAdrDoc()
{
    if (g_pModuleDoc == this)
        g_pModuleDoc = nullptr;
}

CAdrDoc* CAdrDoc::GetModuleDoc()
{
    return g_pModuleDoc;
}

void CAdrDoc::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

BOOL CAdrDoc::OnNewDocument()
{
    return CGpDocument::OnNewDocument();
}

BOOL CAdrDoc::OnSaveDocument(LPCTSTR)
{
    CGuiManager* gui = CGuiManager::GetInstance();
    if (gui != nullptr && !gui->BeforeWorkSpaceSave())
        return FALSE;
    GetPM()->SaveWorkspace(nullptr);
    if (gui != nullptr)
        gui->AfterWorkSpaceSave();
    return TRUE;
}

void CAdrDoc::CreatePM()
{
    m_pPM = new CAdrPM;
}

CAdrPM* CAdrDoc::GetAdrPM()
{
    return static_cast<CAdrPM*>(GetPM());
}

int CAdrDoc::TinyCommit(CView* view, CObject* ctx)
{
    auto copy = std::make_unique<CGpContext>(*static_cast<CGpContext*>(ctx));
    CPersistanceManager* pm = GetPM();
    const int result = copy->m_pSender == pm ? 1 : pm->TinyCommit(copy.get());
    // The other views learn of the commit also when it was refused: they show the stored value again.
    UpdateAllViews(view, 0, copy.get());
    return result;
}
