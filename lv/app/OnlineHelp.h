// The program's online help: one help file per edition and language in the "Help" folder beside the program,
// shown in the program's help window; the alias files of the help folder give the topics of help ids.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CCHMView;
class CWnd;

class COnlineHelp
{
public:
    static COnlineHelp* GetInstance();
    // Builds the help file path from the program folder; each alias file of the help folder is found with its own
    // path, the folder itself stays as it is.
    // The help view is made as an invisible child of the main window (when there is one and no view yet).
    void Init(const CString& programFolder, CWnd* pMainWnd = nullptr);
    // The help file: the compiled help file "<edition>.chm" of the help folder; where there is none, the start
    // page of the edition's own pages ("<edition>/index.html") when they are installed.
    CString GetHelpFile() const { return m_strHelpFile; }
    CString GetHelpFolder() const { return m_strHelpFolder; }
    const std::vector<CString>& GetAliasFiles() const { return m_aliasFiles; }
    // Opens the help file in the help window; says that none is installed, or which file cannot be read and
    // why. Returns whether it was opened.
    bool Open();
    // F1: the topic of the help id where an alias file names one (the id of the focused control, or its
    // dialog's), else the whole help as Open.
    bool OpenForHelpId(DWORD helpId);
    // Shows the topic of a help id (from the alias files); false, with a message, when there is none.
    bool ShowContext(DWORD helpId);
    CCHMView* GetView() const { return m_pView; }

private:
    COnlineHelp() = default;
    CString FindHelpFile() const;
    // The help view of the main window, or one of its own while there is none.
    CCHMView* ShowingView();
    CString m_strHelpFolder;
    CString m_strEditionName;
    CString m_strHelpFile;
    std::vector<CString> m_aliasFiles;
    CCHMView* m_pView = nullptr; // deletes itself with its window, and clears this first
};
