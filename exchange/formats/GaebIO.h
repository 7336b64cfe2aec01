// The GAEB 90 exchange object: reads and writes D81, D83 and D84 files for the exchange facade, with the
// parameters of the GAEB import and export pages, the log "gaeb.log", messages and progress.
#pragma once

#include <vector>

#include "exchange/formats/GaebData.h"
#include "exchange/model/LvProject.h"

class CGaebImportDlg;
class CGaebExportDlg;

class CGaebIO
{
public:
    CGaebIO();
    ~CGaebIO();

    // Reads the file the page names into a new project stored in *project (always set; the caller owns it,
    // partial when the read fails). Returns 1 when the file was read without an error that fails the read.
    // silent: no message box, no question, no progress.
    int ReadGaebFile(CGaebImportDlg* params, CLvProject** project, int silent);
    // Reads the header of the page's file for its preview (m_str... and m_n... below); 1 on success.
    int ReadHeaderTexts(CGaebImportDlg* params);
    // Writes the project to the file the page names. The file is written beside the target and renamed into
    // place only when complete, so a failed export leaves an existing file as it was. 1 when written.
    int WriteGaebFile(CGaebExportDlg* params, CLvProject* project, int silent);

    // "gaeb.log" in the user's own folder, beside the settings.
    static CString GetLogPath();
    // Adds lines to "gaeb.log" (after what the last read wrote there): why the file read was not taken in.
    static void AppendToLog(const CString& text);
    // The setting (HKEY_CURRENT_USER, DWORD, megabytes) of the largest file an import reads; without it, 1 GB.
    static constexpr const char16_t* kLimitKey = u"Software\\Zanvik GmbH\\GAEB";
    static constexpr const char16_t* kLimitValue = u"MaxFileMB";
    // The problems of the last file read in this process (for a caller of the facade, which keeps no reader).
    static const std::vector<CGaebProblem>& GetLastReadProblems();
    // Why the last file read in this process was refused ("" when it was read, or ended by the user): its first
    // error with its line, as the box said it (for a caller's own line).
    static CString GetLastReadRefusal();
    // The character set the last file read in this process was read in, as a line ("Gelesen im ...").
    static CString GetLastReadCharset();

    // Preview of the last ReadHeaderTexts.
    CString m_strContractor;
    CString m_strClient;
    CString m_strLv;
    CString m_strProject;
    int m_nPhase = 0;
    int m_nLevels = 0;
    CString m_strCharset;        // the character set the preview was read in ("Gelesen im ...")
    CString m_strCharsetWarning; // where it is not the one chosen, or the other would read too

    // The last read or write: its log text, its problems and the texts of its messages (also those a silent
    // read did not show, so that the caller can tell why it failed).
    CString m_strLog;
    std::vector<CGaebProblem> m_problems;
    std::vector<CString> m_messages;
};

// The phase a GAEB page stands for: its Phase when set, else by its file type (0 D81, 1 D83, 2 D84).
int GaebPhaseOf(int phase, int fileType);
