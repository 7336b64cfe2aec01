// The help view: an invisible child window that keeps the help modules and shows help files in the program's own
// help window (CHelpWindow, see docs/help-files.md).
//
// A help file is a page of HTML pages in a folder (shown as it stands), a compiled HTML help file (".chm") or a
// zip archive of pages; the last two are unpacked into the user's help cache first (nothing leaves that folder)
// and the page is opened there.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "afxui/CWnd.h"
#include "hollix/HelpModule.h"

class CCHMView : public CWnd
{
    DECLARE_DYNAMIC(CCHMView)
public:
    CCHMView();
    ~CCHMView() override;

    BOOL Create(CWnd* pParentWnd, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, UINT nID = 0);
    // Called when the view's window goes away (the view then deletes itself: make it with new).
    void SetDestroyedCallback(std::function<void()> callback) { m_destroyed = std::move(callback); }
    // The view keeps the module from now on.
    void InsertModule(CHelpModule* pModule);
    int GetModuleCount() const { return static_cast<int>(m_modules.size()); }

    // Shows a page of a help file (its start page when none is named; "page#part" for a part of a page) in the
    // help window. FALSE when the file is missing, cannot be read, lacks the page, or no window can be shown;
    // GetLastError then names the file and why.
    BOOL ShowHelp(const CString& helpFile, const CString& page = CString());
    // The topic of a help id from the first module that knows it; an id no module knows falls back to its
    // dialog's help base (the id with the lower 16 bits cleared). The help file is the module's own where the
    // alias names one, else the default. false when no module knows the id.
    bool FindTopic(DWORD helpId, const CString& defaultHelpFile, CString& helpFile, CString& page) const;
    // Shows the topic of a help id (FindTopic). FALSE when no module knows the id or ShowHelp fails.
    BOOL ShowContext(DWORD helpId, const CString& defaultHelpFile);

    // What was last shown in the help window: the page's path, or its file URL with the part behind "#".
    CString GetShownPage() const { return m_strShown; }
    CString GetLastError() const { return m_strError; }

protected:
    void PostNcDestroy() override;

private:
    // The page of a packed help file (compiled or zip) in the help cache, unpacked there when the cache does not
    // hold this file as it is now; empty with m_strError when it cannot be. The file is read in a child process
    // (UnpackedPageHere there): a file that crashes the reading is refused, naming it.
    CString UnpackedPage(const CString& file, const CString& page);
    CString UnpackedPageHere(const CString& file, const CString& page);

    std::vector<std::unique_ptr<CHelpModule>> m_modules;
    std::function<void()> m_destroyed;
    CString m_strShown;
    CString m_strError;
};
