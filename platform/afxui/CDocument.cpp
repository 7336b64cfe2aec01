// CDocument: views, update hints and the framework's open/save/close steps.
#include "afxui/CDocument.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "afx/AfxException.h"
#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/CArchive.h"
#include "afx/CFile.h"
#include "afxui/CDocTemplate.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"
#include "afxui/CWaitCursor.h"
#include "afxui/CWinApp.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

namespace {

POSITION ToPos(size_t index) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1)); }
// A position is the view's index plus one, so index 0 gives a non-null POSITION and null can mean
// "no more views". For two views the first position is 1, which maps back to index 0.
size_t FromPos(POSITION pos) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1; }

// Gives the last part of a path. "/home/u/a.txt" gives "a.txt", and an empty path gives an empty
// title.
CString FileTitle(const CString& path)
{
    std::filesystem::path p(path.ToUtf8());
    return AfxFileNameToString(p.filename().string());
}

std::filesystem::path FsPath(LPCTSTR p) { return std::filesystem::path(CString(p).ToUtf8()); }

}  // namespace

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Each view loses its pointer back to this document, so it does not point at freed memory. The
    // template is then told to forget the document.
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
    m_viewList.clear();
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? CString(lpszTitle) : CString();
    // Every view whose parent frame exists is asked to redraw its title, so a frame that shows the
    // document's title keeps up with it.
    for (CView* pView : m_viewList) {
        if (CFrameWnd* pFrame = pView->GetParentFrame())
            pFrame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    (void)bAddToMRU;
    // The title becomes the file part of the path. "/d/report.txt" gives the title "report.txt". A
    // null or empty path gives an empty title.
    m_strPathName = lpszPathName ? CString(lpszPathName) : CString();
    SetTitle(FileTitle(m_strPathName));
}

BOOL CDocument::IsModified() { return m_bModified; }

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::AddView(CView* pView)
{
    // A view already attached to this document is not added twice. A null view is ignored.
    if (pView == nullptr || pView->m_pDocument == this)
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    // Runs after the list changes.
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    if (pView == nullptr || pView->m_pDocument != this)
        return;
    for (auto it = m_viewList.begin(); it != m_viewList.end(); ++it) {
        if (*it == pView) {
            m_viewList.erase(it);
            break;
        }
    }
    pView->m_pDocument = nullptr;
    // When this removed the last view and m_bAutoDelete is set, OnChangedViewList closes and
    // deletes this document. The caller must not touch the document after this call.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.empty() ? nullptr : ToPos(0); }

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    // Walks the positions made by ToPos. With two views, position 1 returns view 0 and sets
    // position 2. Position 2 returns view 1 and sets null, which ends the walk.
    size_t i = FromPos(rPosition);
    CView* pView = i < m_viewList.size() ? m_viewList[i] : nullptr;
    rPosition = i + 1 < m_viewList.size() ? ToPos(i + 1) : nullptr;
    return pView;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A view may be added or removed by an update; each view present at the start is told once.
    std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        if (pView == pSender)
            continue;
        // Skips a view that an earlier OnUpdate took out of the list.
        bool bStill = false;
        for (CView* p : m_viewList)
            bStill = bStill || p == pView;
        if (bStill)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFile file;
    CFileException fe;
    // The file is opened before any contents are dropped, so a file that cannot be opened leaves
    // the current data as it is.
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        // The cause, as the tools name it: a folder, a missing right to read, a file that is gone.
        AfxMessageBox(CString::Formatted(u"Die Datei '%s' kann nicht geöffnet werden: %s", CString(lpszPathName),
                                         AfxFileErrorText(static_cast<int>(fe.m_lOsError), AfxFileAccess::Read)),
                      MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    // The document counts as modified while it loads. The flag is cleared only after Serialize has
    // read the whole file.
    SetModifiedFlag(TRUE);
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        // A failed read aborts the file and empties the contents, so no partly read data is left.
        // The modified flag stays set on this path.
        e->Delete();
        file.Abort();
        DeleteContents();
        AfxMessageBox(CString::Formatted(u"Die Datei\n'%s'\nkonnte nicht gelesen werden.", CString(lpszPathName)),
                      MB_ICONEXCLAMATION);
        return FALSE;
    }
    file.Close();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    // The file is written beside the target and renamed into place, so a failed save leaves the old file.
    std::filesystem::path target = FsPath(lpszPathName);
    // The temporary name is the target plus ".~save". "/d/a.doc" gives "/d/a.doc.~save" in the
    // same folder, so the rename does not move the file between folders.
    std::filesystem::path temp = target;
    temp += ".~save";
    CString strTemp = AfxFileNameToString(temp.string());
    try {
        CFile file(strTemp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (CException* e) {
        e->Delete();
        std::error_code ec;
        // The unfinished temporary file is removed, and the target file is never touched.
        std::filesystem::remove(temp, ec);
        AfxMessageBox(CString::Formatted(u"Die Datei\n'%s'\nkonnte nicht gespeichert werden.", CString(lpszPathName)),
                      MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::error_code ec;
    // The rename replaces an existing target with the complete new file.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        AfxMessageBox(CString::Formatted(u"Die Datei\n'%s'\nkonnte nicht gespeichert werden.", CString(lpszPathName)),
                      MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The document becomes unmodified only when the file is really in place.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // The views go with their frames; the document must outlive them.
    BOOL bAutoDelete = m_bAutoDelete;
    // Auto-delete is off while the frames go. Without this, removing the last view would call
    // OnChangedViewList, which would close and delete this document in the middle of the loop.
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty()) {
        CView* pView = m_viewList.front();
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr) {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        } else {
            pView->DestroyWindow();
        }
        // If destroying the window did not detach the view, it is removed here. This makes sure
        // each pass shortens the list and the loop ends.
        if (!m_viewList.empty() && m_viewList.front() == pView)
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    // Only here, after every view is gone and the contents are deleted, may the document delete
    // itself.
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    (void)pFrame;
    // Closing a frame is allowed once the user has saved or dropped the changes. A cancel keeps
    // the frame open.
    return SaveModified();
}

void CDocument::OnChangedViewList()
{
    // A document with auto-delete on does not outlive its last view.
    if (m_viewList.empty() && m_bAutoDelete)
        OnCloseDocument();
}

void CDocument::PreCloseFrame(CFrameWnd* pFrame) { (void)pFrame; }

namespace {

// Replacing a file writes a new one beside it and renames it into place: that needs the folder.
bool CanReplaceFile(const CString& path)
{
    const std::string file = path.ToUtf8();
    const std::size_t slash = file.rfind('/');
    // The folder is everything before the last slash. "/d/a.txt" gives "/d". "/a.txt" gives "/"
    // (slash at 0 keeps one character). "a.txt" gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash ? slash : 1);
    // Saving needs a writable folder, because the file is written beside the target and renamed.
    // An existing file must also be writable, while a missing file only needs the folder.
    return access(folder.c_str(), W_OK) == 0 && (access(file.c_str(), F_OK) != 0 || access(file.c_str(), W_OK) == 0);
}

}  // namespace

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? CString(lpszPathName) : CString();
    if (newName.IsEmpty()) {
        // The dialog's suggested name is the current path, or else the title for a document that
        // has never been saved.
        newName = m_strPathName;
        if (newName.IsEmpty())
            newName = m_strTitle;
        CWinApp* pApp = AfxGetApp();
        if (pApp) {
            if (!pApp->DoPromptFileName(newName, 0, 0, FALSE, m_pDocTemplate))
                return FALSE;
        } else {
            // Without an application the prompt service's file dialog asks. An empty answer counts
            // as a cancel.
            newName = CPromptService::Instance().FileDialog(false, CString(), newName, CString());
            if (newName.IsEmpty())
                return FALSE;
        }
    }
    CWaitCursor wait;
    // A failed save leaves every file as it was; nothing is deleted here.
    if (!OnSaveDocument(newName))
        return FALSE;
    // With bReplace FALSE a copy is written and the document keeps its path and title. With TRUE,
    // SetPathName also changes the title to the new file's name.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // A file this user cannot replace (read-only, or in a folder that cannot be written) is saved
    // under a name the user chooses, as a new document is.
    if (m_strPathName.IsEmpty() || !CanReplaceFile(m_strPathName))
        return DoSave(nullptr);
    // A writable existing file is saved in place without a dialog.
    return DoSave(m_strPathName);
}

CString CDocument::GetSaveQuestionName()
{
    // For a saved document the question names the file, not the full path.
    CString name = m_strPathName.IsEmpty() ? m_strTitle : FileTitle(m_strPathName);
    if (name.IsEmpty())
        name = u"Unbenannt";
    return name;
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const CString name = GetSaveQuestionName();
    // Yes gives the result of the save, so a cancelled or failed save also stops the close. No
    // gives TRUE and the changes are dropped. Cancel gives FALSE.
    switch (AfxMessageBox(CString::Formatted(u"Änderungen in %s speichern?", name), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands the document does not handle go on to its template.
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // OnCloseDocument may delete this document, so nothing may follow it.
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }
