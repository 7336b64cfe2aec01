// The catalogue's document and the windows the window library hands to the catalogue's interface when it is loaded.
#include "catalogue/KatDialogs.h"
#include "catalogue/KatViews.h"
#include "catalogue/KatWindows.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"

IMPLEMENT_DYNCREATE(CMmdDoc, CGpDocument)

CMmdDoc::CMmdDoc()
{
    // The library owns its document: it outlives the views that the program's windows take with them.
    m_bAutoDelete = FALSE;
}

CMmdDoc::~CMmdDoc()
{
    if (m_bBorrowedPM && m_pPM != nullptr) {
        static_cast<CMmdPM*>(m_pPM)->SetDocument(nullptr);
        m_pPM = nullptr;
    }
}

void CMmdDoc::UseManager(CMmdPM& pm)
{
    if (!m_bBorrowedPM)
        delete m_pPM;
    m_pPM = &pm;
    m_bBorrowedPM = true;
    pm.SetDocument(this);
}

void CMmdDoc::CreatePM()
{
    m_pPM = new CMmdPM;
}

void CMmdDoc::SendUpdate(const CGpContext& ctx)
{
    CGpContext copy(ctx);
    UpdateAllViews(nullptr, 0, &copy);
}

namespace {

CGpDocument* NewKatDocument(CMmdPM& pm)
{
    auto* doc = new CMmdDoc;
    doc->UseManager(pm);
    return doc;
}

const CKatWindows g_katWindows = {
    NewKatDocument,     KatForgetViews,      KatShowLabourUnit,   RunKatSearchDialog,
    RunKatInsertDialog, RunNewElementDialog, RunPropertiesDialog,
};

// Loading the window library gives the catalogue its windows.
[[maybe_unused]] const bool g_katWindowsGiven = (KatSetWindows(&g_katWindows), true);

} // namespace
