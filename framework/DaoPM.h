// CDaoPM: a persistence manager over a database file reached through DAO. It owns one workspace, one
// database and two recordsets, keeps every change inside one transaction from opening until saving (closing
// without saving discards all edits), reads the fields of the current record in one query, writes one field
// per commit and offers a cursor over one list recordset. Subclasses add the schema and the meaning of contexts.
#pragma once

#include <functional>
#include <string>

#include "afx/COleVariant.h"
#include "dao/CDaoFileHold.h"
#include "dao/CDaoRecordset.h"
#include "framework/FilePM.h"

class CDaoWorkspace;
class CDaoDatabase;
class CDaoPendingCopy;

class CDaoPM : public CFilePM
{
    DECLARE_DYNCREATE(CDaoPM)
public:
    CDaoPM();
    CDaoPM(int transactions, CString workspaceName);
    ~CDaoPM() override;

    int TinyCommit(CObject* ctx) override;
    int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields) override;
    int ListDataGetFieldValue(COleVariant& value, long row, const CString& field) override;
    using CPersistanceManager::ListDataGetFieldValue;
    long ListDataGetRowCount() override;
    long ListDataGetCurrentRow() override;
    void ListDataMove(long row) override;
    int NewWorkspace(LPCTSTR path) override;
    int OpenWorkspace(LPCTSTR path) override;
    // Whether the file opens as a database at all (read briefly, nothing written); when it does not, the user is
    // told why, as a failed open tells him. For a command that would otherwise close the open document first.
    // holds, when given, looks at what the opened database holds and is false when it is not the document's kind
    // (it tells the user why itself).
    static int CheckOpenable(LPCTSTR path, const std::function<bool(CDaoDatabase&)>& holds = {});
    // Why the open file is only shown for reading: another program held it for writing when it was opened (the
    // text names the file and the holder); empty when it is not.
    const CString& GetHeldBy() const { return m_strHeldBy; }
    // The file shown only for reading because another program held it (the document works on a copy of it).
    const CString& GetHeldFile() const { return m_strHeldFile; }
    // What became of that file since it was copied: 0 nothing, 1 it was saved with another content (it is no longer
    // what is shown), 2 its content is unchanged and nobody holds it any more. Either of the latter is a cause to
    // show it again. What the file holds decides, not the times of the file and its log, which a save that changed
    // nothing or the engine's own housekeeping move too; asked again and again, it costs what this one file costs.
    int HeldFileState();
    // Whether documents of this process show a file another program holds only for reading (a program with
    // windows); otherwise (the tools) such a file is opened as any other and its first write names the holder.
    static void ShowHeldFilesForReading(bool show);
    static bool ShowsHeldFilesForReading();
    int CloseWorkspace() override;
    int SaveWorkspace(LPCTSTR path) override;

    void BeginTrans();
    // 1 when committed (or when there was nothing to commit), 0 when the commit failed and was reported.
    int CommitTrans();
    void RollbackTrans();
    COleVariant Lookup(const CString& field, const CString& table, const CString& condition);

    CDaoDatabase* GetDatabase() const { return m_pDatabase; }
    // Files opened from now on are only looked at: the file is read once into a private copy that the
    // document works on, so it is never locked against others' saves, and saving it asks for another place.
    void SetOpenForReading(bool reading) { m_bOpenForReading = reading; }

protected:
    // NewWorkspace whose file starts as image (the bytes CDaoDatabase::GetImage gave) instead of empty.
    int NewWorkspaceFrom(LPCTSTR path, const std::string* image);
    int ReopenWorkspace() override;
    virtual int CreateDbObjects();
    bool CopyFileTo(const CString& target) override;
    // Makes the committed state of the file whole beside backup, with the file's own mode and group (so that
    // whoever may save the file may replace its backup at the next save), to be put in the backup's place by aside
    // once the save it belongs to has gone through; false as CopyFileTo.
    bool BackupFileTo(const CString& backup, CDaoPendingCopy& aside);
    // A save to path, another name than the file's, while the file was replaced or moved under this manager (no
    // change made here can go into it any more): what the document holds now, its changes not yet saved
    // included, goes into path, and the manager goes on with that file. 1 when the save may go on (also when
    // nothing was replaced), 0 when the copy failed (said).
    int LeaveReplacedFile(const CString& path);
    // Closes and deletes a recordset without reporting anything; the pointer is null afterwards.
    static void DeleteRecordset(CDaoRecordset*& pSet);

    CDaoWorkspace* m_pWorkspace = nullptr;
    CDaoDatabase* m_pDatabase = nullptr;
    CDaoRecordset* m_pCommitSet = nullptr;
    CDaoRecordset* m_pListSet = nullptr;
    CString m_strWorkspaceName;
    CString m_strDetailSource;
    int m_nTransactions = 1;
    bool m_bOpenForReading = false;
    CString m_strHeldBy;
    // Whether the last SaveWorkspace committed the document's changes into its file: also where the save went no
    // further (a save under another name refused at that name), not where the commit itself was refused.
    bool m_bSaveCommitted = false;
    // Whether the program with windows holds the files of this kind of document while they are open (one editor at
    // a time); others are shown only for reading only while another program writes them.
    bool m_bHoldForEditing = false;

private:
    // The list recordset's query and place while the database is closed and opened again.
    struct ListState
    {
        bool bOpen = false;
        CDaoRecordset::OpenedQuery query;
        long lPosition = -1;
    };
    ListState CloseListSet();
    void RestoreListSet(const ListState& state);
    bool CopyCommitted(const CString& target, bool withOwnMode, CDaoPendingCopy* aside = nullptr);
    // The program with windows holds the file it shows for editing from the open until it is closed (across
    // saves, also under a new name), so that a second window shows it only for reading and other programs' writes
    // are refused. The holder of a file another program holds, or with changes pending, is what it returns.
    CString HoldForEditing(const CString& file);
    // After a save: the file the document now lives in is the one held.
    void HoldSavedFile();
    void ReleaseHold();

    CDaoFileHold m_hold;
    CString m_strHoldPath;
    CString m_strHeldFile;
    // When the file and its log last changed as far as the system tells (only a cause to look at its content), and
    // the mark of that content (see ContentMark in DaoPM.cpp).
    std::string m_strHeldStamp;
    std::string m_strHeldMark;
    bool m_bHeldByHold = false;
};
