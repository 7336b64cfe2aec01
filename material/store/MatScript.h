// The data-set build script ("[MMD1]"): its commands, the MMTB table blocks it holds, includes, the macro
// preprocessor and the imports it starts, run into the current data set.
//
// Messages are collected while the script runs and shown once at its end (a capped summary) instead of one box
// per problem; Messages() hands them to callers such as mattool. File arguments are taken relative to the folder
// of the script that names them; the process's working directory is never changed.
#pragma once

#include <unordered_set>
#include <vector>

#include "afx/CString.h"
#include "material/store/MmdInterface.h"

class CMatTextReader;

class CMatScriptRun
{
public:
    CMatScriptRun();
    ~CMatScriptRun();
    CMatScriptRun(const CMatScriptRun&) = delete;
    CMatScriptRun& operator=(const CMatScriptRun&) = delete;

    // Runs a script file into the current data set (one is made when there is none). False when the run was
    // refused (write protection, no "[MMD1]" line, unreadable file) or stopped by a failing command. Macros are
    // cleared at the end of the outermost run.
    bool RunFile(const CString& path);
    // The same for a script already in memory; includes are looked up in the folder given.
    bool RunText(const CString& text, const CString& name, const CString& folder);

    // Everything reported during the run, in order.
    const std::vector<CString>& Messages() const { return m_messages; }
    // Shows the messages at the end of the run (default); mattool prints them itself.
    bool m_bShowMessages = true;

    // Reads the statements of a table block from the reader up to its "[Ende_MMTB]" (used by the workbook load
    // and by tests). False when a conditional block failed.
    bool ReadTableBlock(CMatTextReader& reader, MMDTABLE table);

private:
    bool Run(CMatTextReader& reader, const CString& folder);
    bool RunScript(CMatTextReader& reader);
    // One command; false stops the script.
    bool RunScriptCommand(CMatTextReader& reader, const CString& word);
    // The body of an #ifdef: 1 done, 0 failed. With a table, the lines are table statements.
    bool RunConditional(CMatTextReader& reader, bool active, MMDTABLE table);
    bool ReadTableStatement(CMatTextReader& reader, MMDTABLE table, const CString& word);
    void ReadKeyLine(CMatTextReader& reader, MMDTABLE table);
    void ReadStructValue(CMatTextReader& reader, MMDTABLE table, MMDHANDLE key);
    MMDTABLE OpenTableFromHeader(CMatTextReader& reader, MMDTABLE parent);
    bool Include(const CString& path, bool tableLevel, MMDTABLE table);
    // #define; table blocks turn the name to upper case.
    bool Define(CMatTextReader& reader, bool upperCase);
    CString FileArgument(CMatTextReader& reader);
    void Report(const CString& text);
    void TakeReaderMessages(CMatTextReader& reader);
    void DeleteAllTables();
    void StampDate();

    std::vector<CString> m_messages;
    std::vector<CString> m_folders;      // folder of each script being read, innermost last
    std::vector<CString> m_includeChain; // canonical paths of the files being read, outermost first
    std::vector<std::unordered_set<MMDHANDLE>> m_seenKeys; // keys read per open table block
    std::vector<const void*> m_hashSizeGiven;       // tables whose hash-table size a block gave
    int m_nDepth = 0;
    int m_nIncludes = 0;           // files included in this run, every time counted
    size_t m_nIncludedBytes = 0;   // and their bytes
    bool m_bEnd = false;   // "[Ende]" inside a conditional block ends the script after it
    bool m_bAbort = false; // a circle or a refused command stops every level
};

// [66]: asks for a script and runs it into the data set of the handle.
void MmdImportTextFile(MMDHANDLE dataSet);
