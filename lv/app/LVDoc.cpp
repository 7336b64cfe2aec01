// The LV document, its template and its view.
#include "lv/app/LVDoc.h"

#include <filesystem>
#include <system_error>

#include "afx/COleVariant.h"
#include "afxui/CWaitCursor.h"
#include "afxui/CWinApp.h"
#include "framework/GuiManager.h"
#include "hollix/ProcessUtil.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LockedKeys.h"
#include "lv/app/ZanStatusBar.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "win32/PathUtil.h"

namespace {
CLVDoc* g_pDoc = nullptr;

CString VariantText(const COleVariant& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return CString();
    COleVariant copy(v);
    copy.ChangeType(VT_BSTR);
    return copy.vt == VT_BSTR ? copy.GetString() : CString();
}
} // namespace

IMPLEMENT_DYNCREATE(CLVDoc, CGpDocument)

BEGIN_MESSAGE_MAP(CLVDoc, CGpDocument)
ON_COMMAND(ID_FILE_SAVE, &CLVDoc::OnFileSaveLV)
ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
ON_COMMAND(ID_FILE_CLOSE, &CLVDoc::OnFileCloseLV)
END_MESSAGE_MAP()

CLVDoc::CLVDoc()
{
    // The name of an LV never saved, as the window's title and the save question give it.
    m_strNewTitle = AppText(u"Unbenannt");
    g_pDoc = this;
}

CLVDoc::~CLVDoc()
{
    if (g_pDoc == this)
        g_pDoc = nullptr;
}

CLVDoc* CLVDoc::GetLVDoc()
{
    return g_pDoc;
}

void CLVDoc::CreatePM()
{
    m_pPM = new CLVPersistanceManager;
}

CLVPersistanceManager* CLVDoc::GetLVPM()
{
    return dynamic_cast<CLVPersistanceManager*>(GetPM());
}

void CLVDoc::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

BOOL CLVDoc::OnNewDocument()
{
    // A new LV starts in the folder of the one open before.
    if (CLVDoc* pCurrent = GetLVDoc(); pCurrent != nullptr && pCurrent != this && pCurrent->m_pPM != nullptr) {
        if (auto* pOld = dynamic_cast<CFilePM*>(pCurrent->m_pPM))
            dynamic_cast<CFilePM*>(GetPM())->SetWorkDir(pOld->GetWorkDir());
    }
    if (!CGpDocument::OnNewDocument())
        return FALSE;
    CGuiManager* pGui = CGuiManager::GetInstance();
    if (pGui != nullptr)
        pGui->CtxEnter(u"P", this, 1);
    // The new LV keeps the dates its head shows from now on, not those of its first save.
    if (auto* pLVGui = dynamic_cast<CLVGuiManager*>(pGui))
        pLVGui->UpdateHeaderForm(1);
    GetPM()->SetModified(0);
    if (pGui != nullptr)
        pGui->CtxRestoreSaved();
    return TRUE;
}

BOOL CLVDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    BOOL bOpened = CGpDocument::OnOpenDocument(lpszPathName);
    // Also after a failed open: the panes then show an empty LV.
    if (CGuiManager* pGui = CGuiManager::GetInstance()) {
        pGui->CtxEnter(u"P", this, 1);
        pGui->Refresh(this, 0);
        if (auto* pLVGui = dynamic_cast<CLVGuiManager*>(pGui); pLVGui != nullptr && bOpened)
            pLVGui->UpdateHeaderForm(0);
    }
    // An LV another program holds names its holder at once, not only when a key is refused.
    if (CLVPersistanceManager* pPM = GetLVPM(); pPM != nullptr && !pPM->GetHeldBy().IsEmpty())
        ShowLvLockedStatus(pPM);
    return bOpened;
}

bool CLVDoc::ShowHeldFileAgainIfChanged()
{
    // The open pumps messages (progress): a timer that comes meanwhile finds the document half open.
    static bool s_bShowing = false;
    CLVPersistanceManager* pPM = GetLVPM();
    if (s_bShowing || pPM == nullptr || pPM->GetHeldBy().IsEmpty() || pPM->IsModified())
        return false;
    const int state = pPM->HeldFileState();
    if (state == 0)
        return false;
    const CString file = pPM->GetHeldFile();
    CWinApp* pApp = AfxGetApp();
    // The user stays where he was: the open shows the LV from its root, his node and grid row are shown again.
    auto* pGui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    const CLVGuiManager::TreePlace place = pGui != nullptr ? pGui->GetTreePlace() : CLVGuiManager::TreePlace();
    s_bShowing = true;
    const bool shown = pApp != nullptr && pApp->OpenDocumentFile(file) != nullptr;
    if (shown && pGui != nullptr)
        pGui->ShowTreePlace(place);
    s_bShowing = false;
    if (!shown)
        return false;
    CLVPersistanceManager* pNow = GetLVDoc() != nullptr ? GetLVDoc()->GetLVPM() : nullptr;
    const bool held = pNow != nullptr && !pNow->GetHeldBy().IsEmpty();
    CString text;
    // Held still: the holder has saved; free now: it can be changed here, as it now is.
    text.Format(held ? AppText(u"Die Datei '%s' wurde inzwischen an anderer Stelle gespeichert und wird so gezeigt, "
                               u"wie sie jetzt ist.")
                     : AppText(u"Die Datei '%s' ist nicht mehr in Bearbeitung und wird jetzt so, wie sie ist, zum "
                               u"Bearbeiten gezeigt."),
                file);
    if (held)
        text += u" " + pNow->GetLockText();
    if (CzanStatusBar* bar = CzanStatusBar::GetInstance())
        bar->SetPaneText(0, text);
    return true;
}

void CLVDoc::TitleFromProject()
{
    CLVPersistanceManager* pPM = GetLVPM();
    if (pPM == nullptr)
        return;
    CString number = VariantText(pPM->Lookup(u"PRJ_ProjectNo", u"Project", CString()));
    CString name = VariantText(pPM->Lookup(u"PRJ_Name", u"Project", CString()));
    if (!number.IsEmpty() && !name.IsEmpty())
        SetTitle(CString::Formatted(u"%s_%s", number, name));
}

void CLVDoc::OnFileSaveLV()
{
    CLVPersistanceManager* pPM = GetLVPM();
    if (pPM != nullptr && pPM->IsTemporary()) {
        if (CGuiManager* pGui = CGuiManager::GetInstance())
            pGui->BeforeWorkSpaceSave();
        TitleFromProject();
    }
    CDocument::OnFileSave();
}

void CLVDoc::OnFileCloseLV()
{
    // One LV is always open: closing it asks to save, then starts a new, empty one in the same window.
    NewInPlace();
}

int CLVDoc::NewInPlace()
{
    if (!SaveModified())
        return -1;
    CDocTemplate* pTemplate = GetDocTemplate();
    if (pTemplate == nullptr)
        return 0;
    SetModifiedFlag(FALSE);
    GetPM()->SetModified(0);
    return pTemplate->OpenDocumentFile(nullptr) != nullptr ? 1 : 0;
}

CString CLVDoc::GetDisplayName()
{
    CLVPersistanceManager* pPM = GetLVPM();
    CString name;
    if (!GetPathName().IsEmpty() && (pPM == nullptr || !pPM->IsTemporary()))
        name = PathFileNameOf(GetPathName());
    // An LV another program holds is shown in a copy of its own, under the held file's name.
    else if (pPM != nullptr && !pPM->GetHeldBy().IsEmpty())
        name = PathFileNameOf(pPM->GetFullPath());
    return name.IsEmpty() ? AppText(u"Unbenannt") : name;
}

CString CLVDoc::ProposedFileName() const
{
    if (m_strTitle == m_strNewTitle)
        return CString();
    CString name = m_strTitle;
    int cut = name.FindOneOf(u" #%;/");
    return cut >= 0 ? name.Left(cut) : name;
}

BOOL CLVDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString name = lpszPathName ? CString(lpszPathName) : CString();
    const bool prompted = name.IsEmpty();
    if (prompted) {
        // A new LV is proposed in the folder of LVs last used.
        name = ProposedFileName();
        if (PathFolderOf(name).IsEmpty())
            name = CLVPersistanceManager::GetLvFolder() + name;
        CWinApp* pApp = AfxGetApp();
        if (pApp == nullptr || !pApp->DoPromptFileName(name, bReplace ? 0xF006u : 0xF007u, 0, FALSE, GetDocTemplate()))
            return FALSE;
    }
    CWaitCursor wait;
    CLVPersistanceManager* pPM = GetLVPM();
    const bool wasTemporary = pPM != nullptr && pPM->IsTemporary();
    const CString oldPath = pPM != nullptr ? pPM->GetFullPath() : CString();
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(name.ToUtf8(), ec));
    if (!OnSaveDocument(name)) {
        // A failed save removes only what it made: a file that was not there before, which the document does not
        // work on now. An LV the save was refused for (held by another program, write-protected) stays as it was.
        if (prompted && !wasTemporary && !existed && !CFilePath::IsEqual(name, oldPath) &&
            (pPM == nullptr || !CFilePath::IsEqual(pPM->GetFullPath(), name)))
            std::filesystem::remove(std::filesystem::path(name.ToUtf8()), ec);
        return FALSE;
    }
    if (bReplace)
        SetPathName(name, TRUE);
    if (IsVersion(u"TormakViaLV") && pPM != nullptr && m_nSaveDepth == 0) {
        if (wasTemporary) {
            pPM->SetOfferNumberCounter(pPM->GetOfferNumber() + pPM->GetOfferNumberStep());
            WriteSettingsInt(u"OfferNrStartWert", pPM->GetOfferNumber());
        } else if (!CFilePath::IsEqual(name, oldPath)) {
            // The copy carries its own offer number. Saving it again goes to the same name, so this step runs
            // once per copy and cannot call itself again.
            if (pPM->SetOfferNumber()) {
                pPM->SetOfferNumberCounter(pPM->GetOfferNumber() + pPM->GetOfferNumberStep());
                WriteSettingsInt(u"OfferNrStartWert", pPM->GetOfferNumber());
                pPM->SetModified(1);
                ++m_nSaveDepth;
                BOOL again = DoSave(name, bReplace);
                --m_nSaveDepth;
                if (!again)
                    return FALSE;
            }
        }
    }
    return TRUE;
}

// ---- CLVDocTemplate ----

IMPLEMENT_DYNAMIC(CLVDocTemplate, CSingleDocTemplate)

CLVDocTemplate::CLVDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                               CRuntimeClass* pViewClass)
    : CSingleDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
    SetDocString(u"LV\n\nLV\nLV-Dateien (*.zlv)\n.ZLV\nLV.Document\nLV Document");
}

BOOL CLVDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    if (index == windowTitle) {
        rString = GetEditionInfo().m_strAppTitle;
        return TRUE;
    }
    if (index == filterName) {
        rString.Format(u"%s (*.zlv)", IsVersion(u"ZanvikLV") ? AppText(u"Kestrane-Dateien") : AppText(u"LV-Dateien"));
        return TRUE;
    }
    if (index == filterExt) {
        // Files are named in lower case here; the shell and the dialogs match it regardless of case.
        rString = u".zlv";
        return TRUE;
    }
    return CSingleDocTemplate::GetDocString(rString, index);
}

// ---- CLVView ----

IMPLEMENT_DYNCREATE(CLVView, CView)
CLVView::CLVView() = default;
CLVView::~CLVView() = default;
void CLVView::OnDraw(CDC* pDC)
{
    (void)pDC;
}
