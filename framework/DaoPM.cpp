// CDaoPM: the database behind a document, kept in one transaction between saves.
#include "framework/DaoPM.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "comm/Utils/DaoUtils.h"

#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoCore.h"
#include "framework/FwReport.h"
#include "framework/GuiManager.h"
#include "framework/GpContext.h"
#include "framework/PardellAfx.h"
#include "win32/PromptService.h"

namespace {

const char16_t* const kSource = u"DaoPM";

long DaoCode(CDaoException* e) { return e && e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0; }

CString DaoText(CDaoException* e) { return e && e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString(); }

// more: what the user reads after the text of a held file's refusal (what became of his changes).
void ReportDao(long line, CDaoException* e, const CString& more = CString())
{
    // A file another process holds is no fault of the program: the user reads which file and who holds it, and a
    // value he typed stays where he typed it.
    if (DaoCode(e) == kDaoErrLocked) {
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->KeepRefusedInput();
        PromptMessageBox(DaoText(e) + more, MB_OK | MB_ICONEXCLAMATION);
    } else
        FwReportError(kSource, line, DaoText(e));
    e->Delete();
}

void ReportOther(long line, CException* e)
{
    FwReportException(kSource, line, e);
    e->Delete();
}

// Whether this user may write the file and the folder it is in (a save writes beside it and renames).
bool CanWritePlace(const CString& file)
{
    const std::string path = file.ToUtf8();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    return access(path.c_str(), W_OK) == 0 && access(folder.c_str(), W_OK) == 0;
}

// What the user reads when a file cannot be opened: the file and the cause, in words.
CString OpenFailureText(const CString& file, long code, const CString& detail)
{
    CString text;
    switch (code) {
    case 3024: text.Format(PardellTranslate(u"Die Datei '%s' wurde nicht gefunden."), file); break;
    case 3051:
        text.Format(PardellTranslate(u"Die Datei '%s' kann nicht geöffnet werden: %s"), file,
                    AfxFileErrorText(EACCES, AfxFileAccess::Read));
        break;
    case 3045:
        text.Format(PardellTranslate(u"Die Datei '%s' wird gerade von einem anderen Programm verwendet."), file);
        break;
    case kDaoErrLocked:
        text = detail; // names the file and who holds it
        break;
    case 3343:
        text.Format(PardellTranslate(u"Die Datei '%s' ist keine Datenbank dieses Programms oder ist beschädigt.\nSie "
                                     u"wird nicht geöffnet und bleibt unverändert."),
                    file);
        break;
    default:
        text.Format(PardellTranslate(u"Die Datei '%s' konnte nicht geöffnet werden.\n%s"), file, detail);
        break;
    }
    return text;
}

// Set by a program with windows: see ShowHeldFilesForReading.
bool g_bShowHeldForReading = false;

}  // namespace

IMPLEMENT_DYNCREATE(CDaoPM, CFilePM)

CDaoPM::CDaoPM() = default;

CDaoPM::CDaoPM(int transactions, CString workspaceName)
    : m_strWorkspaceName(std::move(workspaceName)), m_nTransactions(transactions)
{
}

CDaoPM::~CDaoPM()
{
    CDaoPM::CloseWorkspace();
    AfxDaoTerm();
}

int CDaoPM::CreateDbObjects()
{
    try {
        delete m_pWorkspace;
        m_pWorkspace = nullptr;
        m_pWorkspace = new CDaoWorkspace;
        m_pWorkspace->Create(m_strWorkspaceName, u"admin", u"");
        m_pWorkspace->Append();
        m_pDatabase = new CDaoDatabase(m_pWorkspace);
        m_pCommitSet = new CDaoRecordset(m_pDatabase);
        m_pListSet = new CDaoRecordset(m_pDatabase);
    } catch (CDaoException* e) {
        ReportDao(329, e);
        return 0;
    } catch (CException* e) {
        ReportOther(335, e);
        return 0;
    }
    return 1;
}

int CDaoPM::NewWorkspace(LPCTSTR path)
{
    return NewWorkspaceFrom(path, nullptr);
}

int CDaoPM::NewWorkspaceFrom(LPCTSTR path, const std::string* image)
{
    if (!CFilePM::NewWorkspace(path) || !CreateDbObjects())
        return 0;
    try {
        CString full = GetFullPath();
        // The database stays open as created: closed and opened again it would be the same connection to the
        // same empty file, after a checkpoint and a second read of its schema.
        if (image != nullptr)
            m_pDatabase->CreateFromImage(full, *image);
        else
            m_pDatabase->Create(full, u";LANGID=0x0409;CP=1252;COUNTRY=0", dbVersion40);
        // A new document's file is no one's data until it is saved, and a save copies it and syncs the copy:
        // its own commits need not wait for the disk.
        if (IsTemporary())
            m_pDatabase->SetWorkingCopy();
    } catch (CDaoException* e) {
        ReportDao(110, e);
        return 0;
    } catch (CException* e) {
        ReportOther(116, e);
        return 0;
    }
    BeginTrans();
    return 1;
}

// What changes with every commit into a database file, its log's included: the file, its size and the time of its
// last change, and the same of the log beside it.
static std::string FileStamp(const std::string& path)
{
    std::string stamp;
    for (const std::string& name : {path, path + "-wal"}) {
        struct stat st
        {
        };
        if (::stat(name.c_str(), &st) != 0) {
            stamp += "-;";
            continue;
        }
        stamp += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
                 "." + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamp;
}

// The mark of what a database holds: its pages as the connection reads them (the committed pages of its log
// included), so that the log written into the file or emptied leaves it as it was. "" where it cannot be read.
static std::string ContentMark(CDaoDatabase& db)
{
    try {
        const std::string image = db.GetImage();
        return std::to_string(image.size()) + ":" + std::to_string(std::hash<std::string>{}(image));
    } catch (CException* e) {
        e->Delete();
        return std::string();
    }
}

static std::string ContentMark(const CString& file)
{
    try {
        CDaoDatabase db;
        db.Open(file, FALSE, TRUE, u"");
        std::string mark = ContentMark(db);
        db.Close();
        return mark;
    } catch (CException* e) {
        e->Delete();
        return std::string();
    }
}

int CDaoPM::OpenWorkspace(LPCTSTR path)
{
    if (!CFilePM::OpenWorkspace(path) || !CreateDbObjects())
        return 0;
    const CString file = GetFullPath();
    try {
        m_pDatabase->Open(file, FALSE, m_bOpenForReading ? TRUE : FALSE, u"");
        // A link someone put at one of the engine's side files keeps the file from being written where it is; it
        // is read past the link (the database layer opens it so only where that is safe) and the user told whose
        // link it is and what to do.
        const std::string sideLink = m_pDatabase->CanUpdate() ? std::string() : AfxSideFileLink(file.ToUtf8());
        // A file another program holds with changes of its own could not take ours: it is worked on as one this
        // user cannot write, and the document says why it is only shown for reading.
        m_strHeldBy = m_bOpenForReading || !g_bShowHeldForReading ? CString()
                      : m_bHoldForEditing                          ? HoldForEditing(file)
                                                                   : m_pDatabase->GetWriteHolder();
        // What the copy below is taken from, so that a later save of the holder is seen.
        m_strHeldFile = m_strHeldBy.IsEmpty() ? CString() : file;
        m_strHeldStamp = m_strHeldBy.IsEmpty() ? std::string() : FileStamp(file.ToUtf8());
        m_strHeldMark = m_strHeldBy.IsEmpty() ? std::string() : ContentMark(*m_pDatabase);
        if (m_bOpenForReading || !sideLink.empty() || !m_strHeldBy.IsEmpty() ||
            (!m_pDatabase->CanUpdate() && !CanWritePlace(file))) {
            // A file this user cannot write (read-only, in a read-only folder or on read-only media), or one
            // that is only looked at, is worked on in a private copy; saving it asks for another place. Nothing of
            // it is edited here: it is not held either.
            ReleaseHold();
            m_pDatabase->Close();
            if (!UsePrivateCopy(!m_strHeldBy.IsEmpty()     ? m_strHeldBy
                                : !sideLink.empty()        ? AfxPlantedLinkText(sideLink)
                                : m_bOpenForReading        ? CString()
                                                           : WriteFailureText(file, EACCES))) {
                CString text;
                text.Format(PardellTranslate(u"Die Datei '%s' ist schreibgeschützt, und es konnte keine "
                                             u"Arbeitskopie angelegt werden."),
                            file);
                PardellMessageBox(text, MB_ICONERROR);
                return 0;
            }
            m_pDatabase->Open(GetFullPath(), FALSE, FALSE, u"");
            if (!sideLink.empty()) {
                CString text;
                text.Format(PardellTranslate(u"Die Datei '%s' wird nur zum Lesen geöffnet."), file);
                text += u"\n" + AfxPlantedLinkText(sideLink);
                if (!m_bOpenForReading)
                    text += u"\n" + PardellTranslate(u"Änderungen speichern Sie bis dahin unter einem anderen Namen.");
                PardellMessageBox(text, m_bOpenForReading ? MB_ICONINFORMATION : MB_ICONWARNING);
            }
        }
    } catch (CDaoException* e) {
        ReleaseHold();
        PardellMessageBox(OpenFailureText(file, DaoCode(e), DaoText(e)), MB_ICONERROR);
        e->Delete();
        return 0;
    } catch (CException* e) {
        ReleaseHold();
        ReportOther(231, e);
        return 0;
    }
    BeginTrans();
    return 1;
}

CString CDaoPM::HoldForEditing(const CString& file)
{
    CString holder;
    m_bHeldByHold = !m_hold.Take(file, holder);
    if (m_bHeldByHold) {
        m_strHoldPath.Empty();
        return holder;
    }
    m_strHoldPath = file;
    // A program that is writing the file right now (one that does not hold it as a window does) is its holder too.
    holder = m_pDatabase->GetWriteHolder();
    if (!holder.IsEmpty())
        ReleaseHold();
    return holder;
}

int CDaoPM::HeldFileState()
{
    if (m_strHeldFile.IsEmpty())
        return 0;
    const std::string file = m_strHeldFile.ToUtf8();
    // The times only say when to look at the content. Taken before it is read: a save in between is seen at the
    // next look.
    if (const std::string stamp = FileStamp(file); stamp != m_strHeldStamp) {
        struct stat st
        {
        };
        if (::stat(file.c_str(), &st) != 0)
            return 1;
        const std::string mark = ContentMark(m_strHeldFile);
        // Not readable at this moment: looked at again next time.
        if (mark.empty())
            return 0;
        if (mark != m_strHeldMark)
            return 1;
        m_strHeldStamp = stamp;
    }
    return m_bHeldByHold && !CDaoFileHold::IsHeldElsewhere(file) ? 2 : 0;
}

void CDaoPM::HoldSavedFile()
{
    if (!m_bHoldForEditing || !g_bShowHeldForReading || m_bOpenForReading || IsTemporary() || !m_strHeldBy.IsEmpty())
        return;
    const CString file = GetFullPath();
    if (!m_strHoldPath.IsEmpty() && m_strHoldPath == file)
        return;
    // Under a new name: the file saved is held from now on, the one left is free.
    CString holder;
    m_strHoldPath = m_hold.Take(file, holder) ? file : CString();
}

void CDaoPM::ReleaseHold()
{
    m_hold.Release();
    m_strHoldPath.Empty();
}

void CDaoPM::ShowHeldFilesForReading(bool show)
{
    g_bShowHeldForReading = show;
}

bool CDaoPM::ShowsHeldFilesForReading()
{
    return g_bShowHeldForReading;
}

int CDaoPM::CheckOpenable(LPCTSTR path, const std::function<bool(CDaoDatabase&)>& holds)
{
    const CString file = path;
    try {
        CDaoDatabase db;
        db.Open(file, TRUE, TRUE, u"");
        const bool held = !holds || holds(db);
        db.Close();
        return held ? 1 : 0;
    } catch (CDaoException* e) {
        PardellMessageBox(OpenFailureText(file, DaoCode(e), DaoText(e)), MB_ICONERROR);
        e->Delete();
    } catch (CException* e) {
        ReportOther(__LINE__, e);
    }
    return 0;
}

void CDaoPM::DeleteRecordset(CDaoRecordset*& pSet)
{
    if (pSet == nullptr)
        return;
    try {
        if (pSet->IsOpen())
            pSet->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete pSet;
    pSet = nullptr;
}

int CDaoPM::CloseWorkspace()
{
    // Closing never reports: what was not saved is rolled back and the objects go.
    m_strHeldBy.Empty();
    m_strHeldFile.Empty();
    m_strHeldStamp.clear();
    m_strHeldMark.clear();
    m_bHeldByHold = false;
    DeleteRecordset(m_pCommitSet);
    DeleteRecordset(m_pListSet);
    if (m_pDatabase != nullptr) {
        try {
            if (m_pWorkspace != nullptr && m_pWorkspace->IsOpen())
                RollbackTrans();
            if (m_pDatabase->IsOpen())
                m_pDatabase->Close();
        } catch (CException* e) {
            e->Delete();
        }
        delete m_pDatabase;
        m_pDatabase = nullptr;
    }
    // Given up once the file is closed here: another window may then open it for editing.
    ReleaseHold();
    if (m_pWorkspace != nullptr) {
        try {
            if (m_pWorkspace->IsOpen())
                m_pWorkspace->Close();
        } catch (CException* e) {
            e->Delete();
        }
        delete m_pWorkspace;
        m_pWorkspace = nullptr;
    }
    return CFilePM::CloseWorkspace();
}

CDaoPM::ListState CDaoPM::CloseListSet()
{
    ListState state;
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return state;
    state.bOpen = true;
    // The query with its bound values; the set comes back as a dynaset, as it always has.
    state.query = m_pListSet->GetOpenedQuery();
    state.query.nOpenType = dbOpenDynaset;
    state.query.nOptions = 0;
    try {
        state.lPosition = m_pListSet->GetAbsolutePosition();
    } catch (CDaoException* e) {
        e->Delete();
        state.lPosition = -1;
    }
    m_pListSet->Close();
    return state;
}

void CDaoPM::RestoreListSet(const ListState& state)
{
    if (!state.bOpen || m_pListSet == nullptr)
        return;
    m_pListSet->Open(state.query);
    if (state.lPosition >= 0)
        m_pListSet->SetAbsolutePosition(state.lPosition);
}

bool CDaoPM::CopyFileTo(const CString& target)
{
    return CopyCommitted(target, false);
}

bool CDaoPM::BackupFileTo(const CString& backup, CDaoPendingCopy& aside)
{
    return CopyCommitted(backup, true, &aside);
}

bool CDaoPM::CopyCommitted(const CString& target, bool withOwnMode, CDaoPendingCopy* aside)
{
    // The copy is the database's committed state, taken by the database layer while the file stays open.
    m_nCopyError = 0;
    const CString full = GetFullPath();
    const LPCTSTR modeOf = withOwnMode ? static_cast<LPCTSTR>(full) : nullptr;
    try {
        // A backup is a new file put in place of the former one (nobody works on a backup); any other copy goes
        // into a database already at the target through the engine, since another program may have it open.
        if (m_pDatabase != nullptr && m_pDatabase->IsOpen())
            m_pDatabase->CopyCommittedState(target, modeOf, withOwnMode, aside);
        else
            DaoCopyDatabase(full, target, modeOf, withOwnMode, aside);
    } catch (CDaoException* e) {
        m_nCopyError = DaoOsError(e);
        // A file another program is changing: who that is.
        if (DaoCode(e) == kDaoErrLocked)
            m_strCopyRefusal = DaoText(e);
        e->Delete();
        return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

int CDaoPM::LeaveReplacedFile(const CString& path)
{
    if (path.IsEmpty() || m_pDatabase == nullptr || !m_pDatabase->IsOpen() || m_pDatabase->Connection() == nullptr)
        return 1;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path.ToUtf8(), ec);
    if (!ec && target == std::filesystem::weakly_canonical(GetFullPath().ToUtf8(), ec))
        return 1;
    dao_detail::Connection& c = *m_pDatabase->Connection();
    try {
        if (!c.FileReplaced() && !c.ContentReplaced())
            return 1;
        m_pDatabase->CopyCurrentState(path);
    } catch (CDaoException* e) {
        const CString text = DaoCode(e) == kDaoErrLocked ? DaoText(e) : WriteFailureText(path, DaoOsError(e));
        e->Delete();
        PromptMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
    // The document's changes are in the copy: the transaction on the file that was taken away ends without them,
    // and the document goes on with the copy in one of its own.
    RollbackTrans();
    SetPath(path);
    m_nTemporary = 0;
    if (!ReopenWorkspace())
        return 0;
    BeginTrans();
    return 1;
}

int CDaoPM::SaveWorkspace(LPCTSTR path)
{
    int result = 0;
    ListState list;
    m_bSaveCommitted = false;
    try {
        list = CloseListSet();
        if (!CommitTrans()) {
            // Nothing reached the file: the save fails (the document keeps its changes unless the engine rolled
            // them back, which the message said).
            if (m_pDatabase != nullptr && m_pDatabase->IsOpen())
                RestoreListSet(list);
            return 0;
        }
        m_bSaveCommitted = true;
        result = CFilePM::SaveWorkspace(path);
        if (result)
            HoldSavedFile();
        // What was saved goes into the file itself, not only into the engine's log beside it: a copy of the file
        // taken (or mailed) right after the save is the saved document. Another program reading the file at that
        // moment holds it up for a little while; the save itself stands either way (the log keeps it).
        if (result && m_pDatabase != nullptr && m_pDatabase->IsOpen())
            for (int attempt = 0; attempt < 20 && !m_pDatabase->Checkpoint(); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Saved or not, the document goes on working in a transaction of its own.
        BeginTrans();
        if (m_pDatabase != nullptr && m_pDatabase->IsOpen())
            RestoreListSet(list);
    } catch (CDaoException* e) {
        if (DaoCode(e) == 3034)
            e->Delete();
        else
            ReportDao(188, e);
        return 0;
    } catch (CException* e) {
        ReportOther(194, e);
        return 0;
    }
    return result;
}

int CDaoPM::ReopenWorkspace()
{
    try {
        ListState list = CloseListSet();
        if (m_pDatabase->IsOpen())
            m_pDatabase->Close();
        m_pDatabase->Open(GetFullPath(), FALSE, FALSE, u"");
        RestoreListSet(list);
    } catch (CDaoException* e) {
        ReportDao(285, e);
        return 0;
    } catch (CException* e) {
        ReportOther(291, e);
        return 0;
    }
    return CPersistanceManager::ReopenWorkspace();
}

void CDaoPM::BeginTrans()
{
    if (!m_nTransactions || m_pWorkspace == nullptr)
        return;
    try {
        m_pWorkspace->BeginTrans();
    } catch (CDaoException* e) {
        ReportDao(464, e);
    } catch (CException* e) {
        ReportOther(469, e);
    }
}

int CDaoPM::CommitTrans()
{
    if (!m_nTransactions || m_pWorkspace == nullptr)
        return 1;
    try {
        m_pWorkspace->CommitTrans();
    } catch (CDaoException* e) {
        if (DaoCode(e) == 3034) {
            e->Delete();
            return 1;
        }
        // The file could not be written (a full disk, an I/O error while other programs write the same file):
        // the user reads which file, why, and that nothing of the document is lost.
        // The engine rolls some of these failures back by itself: then the changes are gone, and the user is
        // told so rather than asked to save again.
        if (const int err = DaoCode(e) != kDaoErrLocked ? DaoOsError(e) : 0) {
            e->Delete();
            const bool lost = m_pDatabase != nullptr && m_pDatabase->IsOpen() &&
                              m_pDatabase->Connection()->LastCommitRolledBack();
            PromptMessageBox(WriteFailureText(GetFullPath(), err) +
                                 (lost ? PardellTranslate(u"\nDie Änderungen seit dem letzten Speichern wurden "
                                                          u"verworfen; die Datei ist unverändert.")
                                       : PardellTranslate(u"\nDie Änderungen sind nicht verloren; bitte speichern "
                                                          u"Sie noch einmal.")),
                             MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        // Refused because another program holds or replaced the file: refused before the commit, the changes stay
        // with the document, which a window can save under another name; refused by the engine's last check in
        // the commit, they are gone, and the user is told so.
        if (DaoCode(e) == kDaoErrLocked && m_pDatabase != nullptr && m_pDatabase->IsOpen() &&
            m_pDatabase->Connection() != nullptr) {
            const bool lost = m_pDatabase->Connection()->LastCommitRolledBack();
            if (lost || g_bShowHeldForReading) {
                // A file replaced under the document takes no save any more; one held may, once it is let go.
                ReportDao(584, e,
                          lost ? PardellTranslate(u"\nDie Änderungen seit dem letzten Speichern wurden verworfen.")
                          : m_pDatabase->Connection()->FileReplaced()
                              ? PardellTranslate(u"\nDie Änderungen sind nicht verloren: Speichern Sie sie mit "
                                                 u"'Speichern unter' unter einem anderen Namen.")
                              : PardellTranslate(u"\nDie Änderungen sind nicht verloren: Speichern Sie sie später noch "
                                                 u"einmal oder mit 'Speichern unter' unter einem anderen Namen."));
                return 0;
            }
        }
        ReportDao(584, e);
        return 0;
    } catch (CException* e) {
        ReportOther(589, e);
        return 0;
    }
    return 1;
}

void CDaoPM::RollbackTrans()
{
    if (!m_nTransactions || m_pWorkspace == nullptr)
        return;
    try {
        m_pWorkspace->Rollback();
    } catch (CDaoException* e) {
        e->Delete();
    } catch (CException* e) {
        ReportOther(609, e);
    }
}

long CDaoPM::ListDataGetRowCount()
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return -1;
    try {
        return m_pListSet->GetRecordCount();
    } catch (CDaoException* e) {
        ReportDao(353, e);
    } catch (CException* e) {
        ReportOther(359, e);
    }
    return -1;
}

long CDaoPM::ListDataGetCurrentRow()
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return -1;
    try {
        return m_pListSet->GetAbsolutePosition();
    } catch (CDaoException* e) {
        ReportDao(375, e);
    } catch (CException* e) {
        ReportOther(381, e);
    }
    return -1;
}

void CDaoPM::ListDataMove(long row)
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return;
    try {
        long count = m_pListSet->GetRecordCount();
        if (row < count) {
            if (row != m_pListSet->GetAbsolutePosition())
                m_pListSet->SetAbsolutePosition(row);
        } else if (count > 0) {
            m_pListSet->MoveLast();
            m_pListSet->MoveNext();
        }
    } catch (CDaoException* e) {
        ReportDao(410, e);
    } catch (CException* e) {
        ReportOther(415, e);
    }
}

int CDaoPM::ListDataGetFieldValue(COleVariant& value, long row, const CString& field)
{
    if (m_pListSet == nullptr || !m_pListSet->IsOpen())
        return 0;
    try {
        if (row >= m_pListSet->GetRecordCount())
            return 0;
        ListDataMove(row);
        value = m_pListSet->GetFieldValue(field);
    } catch (CDaoException* e) {
        ReportDao(436, e);
        return 0;
    } catch (CException* e) {
        ReportOther(442, e);
        return 0;
    }
    return 1;
}

int CDaoPM::DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields)
{
    if (m_strDetailSource.IsEmpty())
        return 0;
    CString sql = u"SELECT ";
    for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
        if (i > 0)
            sql += u",";
        sql += fields[i];
    }
    sql += u" FROM ";
    sql += m_strDetailSource;
    CDaoRecordset* pSet = nullptr;
    try {
        pSet = new CDaoRecordset(m_pDatabase);
        pSet->Open(dbOpenSnapshot, sql, dbForwardOnly);
        if (!pSet->IsEOF()) {
            for (INT_PTR i = 0; i < fields.GetSize(); ++i)
                values.SetAtGrow(i, pSet->GetFieldValue(fields[i]));
        }
        pSet->Close();
        delete pSet;
    } catch (CDaoException* e) {
        delete pSet;
        ReportDao(512, e);
        return 0;
    } catch (CException* e) {
        delete pSet;
        ReportOther(518, e);
        return 0;
    }
    m_strDetailSource.Empty();
    return 1;
}

int CDaoPM::TinyCommit(CObject* ctx)
{
    if (ctx == nullptr || !ctx->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return 0;
    if (m_strDetailSource.IsEmpty())
        return 0;
    auto* pCtx = static_cast<CGpContext*>(ctx);
    if (pCtx->m_nChangeType != CGpContext::ctCommit || pCtx->m_strFieldName.IsEmpty())
        return 1;
    CString sql = u"SELECT " + pCtx->m_strFieldName + u" FROM " + m_strDetailSource;
    try {
        if (m_pCommitSet->IsOpen())
            m_pCommitSet->Close();
        m_pCommitSet->Open(dbOpenDynaset, sql, 0);
        m_pCommitSet->Edit();
        m_pCommitSet->SetFieldValue(pCtx->m_strFieldName, pCtx->m_varValue);
        m_pCommitSet->Update();
        m_pCommitSet->Close();
    } catch (CDaoException* e) {
        try {
            if (m_pCommitSet->IsOpen())
                m_pCommitSet->Close();
        } catch (CException* e2) {
            e2->Delete();
        }
        ReportDao(555, e);
        return 0;
    } catch (CException* e) {
        ReportOther(561, e);
        return 0;
    }
    m_strDetailSource.Empty();
    return 1;
}

COleVariant CDaoPM::Lookup(const CString& field, const CString& table, const CString& condition)
{
    return DaoLookup(m_pDatabase, field, table, condition);
}
