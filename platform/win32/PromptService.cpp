// The prompt service: one handler shows every box and dialog; the headless one writes to stderr, scripts answer tests.
#include "win32/PromptService.h"

#include <cerrno>
#include <cstdio>

#include "win32/FileDialogFolders.h"

namespace {

// Gives the tag the headless line prints in brackets; the final return covers a value none of the
// cases names.
const char* KindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::MessageBox:
        return "message";
    case PromptKind::FileOpen:
        return "open file";
    case PromptKind::FileSave:
        return "save file";
    case PromptKind::Folder:
        return "folder";
    case PromptKind::Custom:
        return "dialog";
    }
    return "prompt";
}

// Without a window layer nobody can answer: say what would have been shown and take the default.
class CHeadlessPromptHandler : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        // Taken before anything is printed: the headless handler always answers with the box's
        // default button, or cancels a dialog.
        CPromptAnswer answer = DefaultPromptAnswer(request);
        // One line as the program's own lines are: its name first, once; a box's title only where its text does not
        // say it already and it is more than the name of a program (a box's default title, the suite's name, would
        // name a program twice or another one), the kind only for what is no box.
        const std::string program = program_invocation_short_name;
        std::string line = program + ": ";
        if (request.kind != PromptKind::MessageBox)
            line += std::string("[") + KindName(request.kind) + "] ";
        if (!request.strId.IsEmpty())
            line += request.strId.ToUtf8() + ": ";
        // Example: program "tvedit", caption "Tenvaro", text "Save changes?" prints "tvedit: Save
        // changes?"; caption "Export" with text "Export failed" also drops the caption, because
        // the text contains it.
        const bool captionIsAName = request.strCaption.CompareNoCase(CString::FromUtf8(program)) == 0 ||
                                    request.strCaption.CompareNoCase(u"Tenvaro") == 0;
        if (!request.strCaption.IsEmpty() && !captionIsAName && request.strText.Find(request.strCaption) < 0)
            line += request.strCaption.ToUtf8() + ": ";
        line += PromptTextOnOneLine(request.strText).ToUtf8();
        std::fprintf(stderr, "%s\n", line.c_str());
        return answer;
    }
};

// A function-local static, built on first use and shared by every Ask made while no handler is
// installed.
CHeadlessPromptHandler& Headless()
{
    static CHeadlessPromptHandler handler;
    return handler;
}

bool IsFileKind(PromptKind kind)
{
    // These three kinds get a starting folder in Ask, and an AnswerPath step matches any of them.
    return kind == PromptKind::FileOpen || kind == PromptKind::FileSave || kind == PromptKind::Folder;
}

} // namespace

CString PromptTextOnOneLine(const CString& text)
{
    // Example: "Line one  \r\n\r\nLine two\n" becomes "Line one Line two": the blanks before the
    // break are trimmed, "\n\r\n" is skipped, one space is added, and the final break adds
    // nothing.
    CString line;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c != u'\n' && c != u'\r') {
            line += c;
            continue;
        }
        // The break goes, and with it the blanks at the end of the line before it and the start of the next.
        line.TrimRight();
        while (i + 1 < text.GetLength() && (text[i + 1] == u'\n' || text[i + 1] == u'\r' || text[i + 1] == u' '))
            ++i;
        // No space while nothing has been written yet or when the break ends the text, so the line
        // neither starts nor ends with a blank.
        if (!line.IsEmpty() && i + 1 < text.GetLength())
            line += u' ';
    }
    return line;
}

CPromptAnswer DefaultPromptAnswer(const CPromptRequest& request)
{
    CPromptAnswer answer;
    // Every kind but a message box is cancelled, so without a handler FileDialog and FolderDialog
    // return an empty path.
    if (request.kind != PromptKind::MessageBox) {
        answer.nResult = IDCANCEL;
        return answer;
    }
    int button = 0;
    // The default-button flag picks a column: MB_DEFBUTTON2 gives 1, MB_DEFBUTTON3 gives 2, and
    // anything else gives 0.
    switch (request.nStyle & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        button = 1;
        break;
    case MB_DEFBUTTON3:
        button = 2;
        break;
    default:
        break;
    }
    // Rows follow the MB_ type values 0 to 5. On two-button boxes the third column repeats the
    // second button, so MB_DEFBUTTON3 still yields one of the box's own buttons; for example,
    // MB_YESNOCANCEL | MB_DEFBUTTON2 gives IDNO.
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},            // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL}, // MB_RETRYCANCEL
    };
    unsigned int type = request.nStyle & MB_TYPEMASK;
    // A type outside the table's six rows answers IDOK.
    answer.nResult = type < 6 ? kButtons[type][button] : IDOK;
    return answer;
}

// Until SetAppTitle runs, boxes without a caption get "Tenvaro", which the headless line leaves
// out as a program name.
CPromptService::CPromptService() : m_strAppTitle(u"Tenvaro") {}

CPromptService& CPromptService::Instance()
{
    static CPromptService service;
    return service;
}

IPromptHandler* CPromptService::SetHandler(IPromptHandler* handler)
{
    // The lock covers only the pointer swap; the handler is not owned, so whoever installs it must
    // keep it alive until it is replaced.
    std::lock_guard<std::mutex> lock(m_mutex);
    IPromptHandler* previous = m_pHandler;
    m_pHandler = handler;
    return previous;
}

IPromptHandler* CPromptService::GetHandler() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pHandler;
}

void CPromptService::SetAppTitle(const CString& title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strAppTitle = title;
}

CString CPromptService::GetAppTitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strAppTitle;
}

CPromptAnswer CPromptService::Ask(const CPromptRequest& request)
{
    // The handler is read under the lock but called without it, so a handler may call back into
    // the service without deadlocking on m_mutex.
    IPromptHandler* handler = GetHandler();
    if (!IsFileKind(request.kind))
        return (handler ? handler : &Headless())->Prompt(request);
    // File and folder dialogs start where the user works with that kind of file, never in the program's own
    // folders, and remember where the user went.
    CPromptRequest shown = request;
    PrepareFileDialogStart(shown);
    const CPromptAnswer answer = (handler ? handler : &Headless())->Prompt(shown);
    RememberFileDialogAnswer(shown, answer);
    return answer;
}

int CPromptService::MessageBox(const CString& text, const CString& caption, unsigned int style)
{
    CPromptRequest request;
    request.kind = PromptKind::MessageBox;
    request.strText = text;
    // The title is taken at call time, so a later SetAppTitle affects only later boxes.
    request.strCaption = caption.IsEmpty() ? GetAppTitle() : caption;
    request.nStyle = style;
    return Ask(request).nResult;
}

CString CPromptService::FileDialog(bool open, const CString& title, const CString& fileName, const CString& filter,
                                   const CString& defExt, const CString& initialDir, const CString& fileKind)
{
    CPromptRequest request;
    // The file kind travels as strId: the headless line prints it, and a script step with an id
    // matches on it.
    request.strId = fileKind;
    request.kind = open ? PromptKind::FileOpen : PromptKind::FileSave;
    request.strCaption = title;
    request.strFileName = fileName;
    request.strFilter = filter;
    request.strDefExt = defExt;
    request.strInitialDir = initialDir;
    CPromptAnswer answer = Ask(request);
    // Only IDOK yields a path; every other result gives an empty string, and with several files
    // chosen only the first is returned.
    return answer.nResult == IDOK ? answer.strPath : CString();
}

CString CPromptService::FolderDialog(const CString& title, const CString& initialDir)
{
    CPromptRequest request;
    request.kind = PromptKind::Folder;
    request.strCaption = title;
    request.strInitialDir = initialDir;
    CPromptAnswer answer = Ask(request);
    return answer.nResult == IDOK ? answer.strPath : CString();
}

int PromptMessageBox(const CString& text, unsigned int type, unsigned int /*helpId*/)
{
    return CPromptService::Instance().MessageBox(text, CString(), type);
}

// --- CPromptScript ---------------------------------------------------------------------------------------------

CPromptScript::CPromptScript()
{
    // Installing here and restoring the previous handler in the destructor lets scripts nest: when
    // an inner script ends, the outer one answers again.
    m_pPrevious = CPromptService::Instance().SetHandler(this);
}

CPromptScript::~CPromptScript()
{
    CPromptService::Instance().SetHandler(m_pPrevious);
}

CPromptScript& CPromptScript::Answer(int result, const CString& textContains)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A message-box step without an id; an empty textContains matches any text.
    Step step{PromptKind::MessageBox, false, CString(), textContains, CPromptAnswer{}};
    step.answer.nResult = result;
    m_steps.push_back(step);
    return *this;
}

CPromptScript& CPromptScript::AnswerPath(const CString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Step step{PromptKind::FileOpen, true, CString(), CString(), CPromptAnswer{}};
    // The stored FileOpen kind is not used for matching, because anyFileKind lets the step answer
    // any file or folder dialog.
    step.answer.nResult = path.IsEmpty() ? IDCANCEL : IDOK;
    step.answer.strPath = path;
    if (!path.IsEmpty())
        step.answer.paths.push_back(path);
    m_steps.push_back(step);
    return *this;
}

CPromptScript& CPromptScript::AnswerWith(PromptKind kind, const CPromptAnswer& answer, const CString& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.push_back(Step{kind, false, id, CString(), answer});
    return *this;
}

CPromptAnswer CPromptScript::Prompt(const CPromptRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every request is logged before matching, so Shown also lists the unexpected ones.
    m_shown.push_back(request);
    if (!m_steps.empty()) {
        // Only the front step is tried, and a mismatch leaves it queued; for example, after
        // Answer(IDYES, "Delete"), a box saying "Save?" is answered with its default and the step
        // waits for the next request.
        const Step& step = m_steps.front();
        bool kindMatches = step.anyFileKind ? IsFileKind(request.kind) : step.kind == request.kind;
        bool idMatches = step.strId.IsEmpty() || step.strId == request.strId;
        bool textMatches = step.strTextContains.IsEmpty() || request.strText.Find(step.strTextContains) >= 0;
        if (kindMatches && idMatches && textMatches) {
            CPromptAnswer answer = step.answer;
            m_steps.pop_front();
            return answer;
        }
    }
    m_unexpected.push_back(request);
    return DefaultPromptAnswer(request);
}

std::vector<CPromptRequest> CPromptScript::Shown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<CString> CPromptScript::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CString> texts;
    for (const CPromptRequest& r : m_shown)
        if (r.kind == PromptKind::MessageBox)
            texts.push_back(r.strText);
    return texts;
}

size_t CPromptScript::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

std::vector<CPromptRequest> CPromptScript::Unexpected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unexpected;
}

size_t CPromptScript::Pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_steps.size();
}

void CPromptScript::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empties the queue and the logs but keeps this script installed as the handler.
    m_steps.clear();
    m_shown.clear();
    m_unexpected.clear();
}
