// The help view: an invisible child window that keeps the help modules and shows help files in a help window.
//
// A help file here is a zip archive of HTML pages and their pictures (see docs/help-files.md). The help window is
// a text browser of its own; the pages are unpacked into the user's help cache first (nothing leaves that folder).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "afxui/CWnd.h"
#include "hollix/HelpModule.h"

class QTextBrowser;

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

    // Shows a page of a help file (its start page when none is named) in the help window. FALSE when the file
    // is no help file or lacks the page; the window is then left as it was.
    BOOL ShowHelp(const CString& helpFile, const CString& page = CString());
    // Shows the topic of a help id from the first module that knows it, in the module's own help file or else
    // in the default help file. FALSE when no module knows the id.
    BOOL ShowContext(DWORD helpId, const CString& defaultHelpFile);

    // The help window (null before the first page was shown) and the page it shows.
    QTextBrowser* GetHelpWindow() const { return m_pBrowser; }
    CString GetShownPage() const { return m_strShown; }
    CString GetLastError() const { return m_strError; }

protected:
    void PostNcDestroy() override;

private:
    std::vector<std::unique_ptr<CHelpModule>> m_modules;
    std::function<void()> m_destroyed;
    QTextBrowser* m_pBrowser = nullptr;
    CString m_strShown;
    CString m_strError;
    CString m_strUnpacked; // the help file (and its time) that the cache holds
};
