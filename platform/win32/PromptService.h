// The one way to show a message box, a question, a file or folder dialog or any other dialog that waits for the user.
// Code below the windows asks here; the window layer installs a handler that shows real dialogs, tests script it.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "afx/CString.h"
#include "win32/WinUser.h"

// What is asked of the user.
enum class PromptKind {
    MessageBox, // text, caption, MB_ style; answer IDOK/IDCANCEL/IDYES/IDNO/...
    FileOpen,   // choose an existing file; answer IDOK with path(s) or IDCANCEL
    FileSave,   // choose a file name to write; answer IDOK with path or IDCANCEL
    Folder,     // choose a folder; answer IDOK with path or IDCANCEL
    Custom      // any further dialog, told apart by its id; answer and text as that dialog defines
};

// One request, as it is shown and as it is logged.
struct CPromptRequest
{
    PromptKind kind = PromptKind::MessageBox;
    CString strId;             // Custom: the dialog's name ("CLVNewNode", ...); file and folder dialogs: the kind
                               // of file, whose last folder is where the dialog starts (optional)
    CString strCaption;        // caption of the box or title of the dialog
    CString strText;           // message text; Custom: the payload handed to the dialog
    unsigned int nStyle = 0;   // MB_ flags for message boxes; dialog flags otherwise
    CString strFileName;       // file dialogs: preset file name
    CString strFilter;         // file dialogs: "Text (*.txt)|*.txt|All (*.*)|*.*||"
    CString strDefExt;         // file dialogs: default extension without the dot
    CString strInitialDir;     // file and folder dialogs: folder to start in
    bool bMultiSelect = false; // FileOpen: several files may be chosen
};

// The user's answer.
struct CPromptAnswer
{
    int nResult = IDCANCEL;     // IDOK, IDCANCEL, IDYES, IDNO, ...
    CString strPath;            // chosen file or folder (first one); Custom: the text the dialog returns
    std::vector<CString> paths; // FileOpen with bMultiSelect: every chosen file
};

// Shows requests to the user. The window layer implements one over Qt; the default one writes to stderr.
class IPromptHandler
{
public:
    virtual ~IPromptHandler() = default;
    virtual CPromptAnswer Prompt(const CPromptRequest& request) = 0;
};

// The answer a box gives when nobody is there to choose: its default button (MB_DEFBUTTON1..3 of its buttons);
// dialogs other than message boxes are cancelled.
CPromptAnswer DefaultPromptAnswer(const CPromptRequest& request);

// A box's text as one line of a program's output (a box without a screen, a silent run): its line breaks, and the
// blank lines between its paragraphs, as one space each, so that every line the program writes is a whole message
// that begins with the program's name.
CString PromptTextOnOneLine(const CString& text);

// Process-wide service. Calls may come from any thread; the handler is called with no lock held.
class CPromptService
{
public:
    static CPromptService& Instance();

    // Installs a handler (not owned); null restores the headless handler. Returns the previous one.
    IPromptHandler* SetHandler(IPromptHandler* handler);
    IPromptHandler* GetHandler() const;

    // Caption of boxes shown without one (the application's title).
    void SetAppTitle(const CString& title);
    CString GetAppTitle() const;

    // Returns IDOK, IDCANCEL, IDYES, IDNO, ... An empty caption takes the application's title.
    int MessageBox(const CString& text, const CString& caption = CString(), unsigned int style = MB_OK);

    // Returns the chosen path, or empty when cancelled. The filter has the form "Name (*.x)|*.x|...||". The
    // dialog starts in the folder named (initialDir, or the folder of an absolute fileName), else in the folder
    // last used for its kind of file (fileKind, else as its filter tells), else in the user's documents folder
    // (win32/FileDialogFolders.h); every file and folder dialog asked for through Ask does.
    CString FileDialog(bool open, const CString& title, const CString& fileName, const CString& filter,
                       const CString& defExt = CString(), const CString& initialDir = CString(),
                       const CString& fileKind = CString());
    CString FolderDialog(const CString& title, const CString& initialDir = CString());

    // The general form every other dialog goes through.
    CPromptAnswer Ask(const CPromptRequest& request);

private:
    CPromptService();
    mutable std::mutex m_mutex;
    IPromptHandler* m_pHandler = nullptr;
    CString m_strAppTitle;
};

// Message box for code without windows, shaped like the framework's AfxMessageBox (caption: application title).
int PromptMessageBox(const CString& text, unsigned int type = MB_OK, unsigned int helpId = 0);

// A script of answers for tests. While it lives it is the service's handler; it answers from its queue in order,
// logs every request and records requests that came when no answer was queued (or that did not match the
// expected kind or text) as unexpected; those are answered with their default button.
class CPromptScript : public IPromptHandler
{
public:
    CPromptScript();
    ~CPromptScript() override;
    CPromptScript(const CPromptScript&) = delete;
    CPromptScript& operator=(const CPromptScript&) = delete;

    // Queue the answer of the next message box (IDYES, ...); with a text, the box's text must contain it.
    CPromptScript& Answer(int result, const CString& textContains = CString());
    // Queue the answer of the next file or folder dialog: a path means IDOK, an empty path IDCANCEL.
    CPromptScript& AnswerPath(const CString& path);
    // Queue any answer for the next request of the given kind (and id for Custom, when not empty).
    CPromptScript& AnswerWith(PromptKind kind, const CPromptAnswer& answer, const CString& id = CString());

    // Everything shown so far, in order.
    std::vector<CPromptRequest> Shown() const;
    // Texts of the message boxes shown so far.
    std::vector<CString> Texts() const;
    size_t Count() const;
    // Requests that had no matching answer queued.
    std::vector<CPromptRequest> Unexpected() const;
    // Answers queued but not used.
    size_t Pending() const;
    void Clear();

    CPromptAnswer Prompt(const CPromptRequest& request) override;

private:
    struct Step
    {
        PromptKind kind;
        bool anyFileKind; // AnswerPath: any of FileOpen, FileSave, Folder
        CString strId;
        CString strTextContains;
        CPromptAnswer answer;
    };
    mutable std::mutex m_mutex;
    std::deque<Step> m_steps;
    std::vector<CPromptRequest> m_shown;
    std::vector<CPromptRequest> m_unexpected;
    IPromptHandler* m_pPrevious = nullptr;
};
