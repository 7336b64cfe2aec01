// The GAEB 90 exchange object: files, log, messages and progress around the reader and writer cores, and the
// registration of both with the exchange facade.
#include "exchange/formats/GaebIO.h"

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>

#include "afx/AfxException.h"
#include "afx/AfxFileSafe.h"
#include "afx/CStdioFile.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/GaebWriter.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace {

// The largest file an import reads: the setting (megabytes) where there is one, else the reader's default.
unsigned long long GaebReadLimit()
{
    DWORD mb = 0;
    if (CRegistry::ReadDword(HKEY_CURRENT_USER, CGaebIO::kLimitKey, CGaebIO::kLimitValue, mb) && mb > 0)
        return static_cast<unsigned long long>(mb) * 1024 * 1024;
    return kGaebMaxBytes;
}

// The file's line ends, for the progress of its read; false when the file cannot be read.
bool CountLineEnds(const CString& path, unsigned long long limit, int& lines)
{
    lines = 0;
    // A stream (a pipe) can be read once only: the read gets it whole, and its progress goes without a count.
    // What the reader refuses (a device, a file above the limit) is not read here either.
    std::error_code ec;
    const std::filesystem::path file(path.ToUtf8());
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return true;
    if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(file, ec) > limit)
        return true;
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    if (!in)
        return false;
    std::vector<char> block(64 * 1024);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        lines += static_cast<int>(std::count(block.data(), block.data() + in.gcount(), '\n'));
    }
    return !in.bad();
}

GaebPromptFunc PromptOf(int silent)
{
    if (silent)
        return nullptr;
    return [](const CString& text, unsigned int style) { return PromptMessageBox(text, style); };
}

void WriteLog(const CString& text, bool append = false)
{
    // The log is this user's own: in the user's folder beside the settings, readable by nobody else, and a link
    // planted at its name is never followed. It is a help, not part of the exchange: failing to write it fails
    // nothing.
    const int fd = AfxOpenNoFollow(CGaebIO::GetLogPath().ToUtf8(),
                                   O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd, 0600);
        const std::string bytes = text.ToUtf8();
        AfxWriteAll(fd, bytes.data(), bytes.size());
    }
    ::close(fd);
}

void OpenWithShell(const CString& path)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQString(path)});
}

} // namespace

int GaebPhaseOf(int phase, int fileType)
{
    if (phase == 81 || phase == 83 || phase == 84)
        return phase;
    return fileType == 1 ? 83 : fileType == 2 ? 84 : 81;
}

CGaebIO::CGaebIO() = default;
CGaebIO::~CGaebIO() = default;

CString CGaebIO::GetLogPath()
{
    return PathJoin(GetTenvaroHome(), u"gaeb.log");
}

void CGaebIO::AppendToLog(const CString& text)
{
    CString lines = text;
    lines.Replace(u"\r\n", u"\n");
    lines.Replace(u"\n", u"\r\n");
    if (lines.Right(2) != u"\r\n")
        lines += u"\r\n";
    WriteLog(lines, true);
}

namespace {

std::vector<CGaebProblem>& LastReadProblems()
{
    static std::vector<CGaebProblem> problems;
    return problems;
}

CString& LastReadRefusal()
{
    static CString refusal;
    return refusal;
}

CString& LastReadCharset()
{
    static CString charset;
    return charset;
}

} // namespace

const std::vector<CGaebProblem>& CGaebIO::GetLastReadProblems()
{
    return LastReadProblems();
}

CString CGaebIO::GetLastReadRefusal()
{
    return LastReadRefusal();
}

CString CGaebIO::GetLastReadCharset()
{
    return LastReadCharset();
}

int CGaebIO::ReadGaebFile(CGaebImportDlg* params, CLvProject** project, int silent)
{
    LastReadProblems().clear();
    LastReadRefusal().Empty();
    LastReadCharset().Empty();
    *project = nullptr;
    m_strLog.Empty();
    m_problems.clear();
    m_messages.clear();
    const CString path = MapWindowsPath(params->FilePath);
    CString cause;
    auto unreadable = [&] {
        *project = new CLvProject;
        CString text;
        text.Format(TravexTranslate(u"Datei\n\n'%s'\n\nkonnte nicht geöffnet werden."), params->FilePath);
        if (!cause.IsEmpty())
            text += u"\n\n" + cause;
        m_messages.push_back(text);
        LastReadRefusal() = text;
        LastReadRefusal().Replace(u"\n\n", u" ");
        LastReadRefusal().Replace(u"\n", u" ");
        if (!silent)
            PromptMessageBox(text, MB_OK | MB_ICONSTOP);
        return 0;
    };
    const unsigned long long limit = GaebReadLimit();
    int lines = 0;
    if (!silent && !CountLineEnds(path, limit, lines))
        return unreadable();

    CGaebReadOptions options;
    options.Oem = params->Flag;
    options.Phase = GaebPhaseOf(params->Phase, params->Choice);
    options.TextMode = params->TextMode;
    options.BidderSelected = CTravex::BidderFlag;
    options.FileName = params->FilePath;
    options.Prompt = PromptOf(silent);
    options.MaxBytes = limit;
    if (!silent) {
        ShowStatusProgress(TravexTranslate(u"GAEB-Datei lesen"), 0, lines, 1);
        options.Step = [] { StepStatusProgress(); };
        options.Cancelled = [] { return StatusProgressCancelled(); };
    }

    CGaebReadResult result = GaebReadFile(path, options);
    if (result.Cancelled) {
        // Ended by the user: nothing of the file goes anywhere.
        HideStatusProgress();
        *project = new CLvProject;
        return -1;
    }
    if (result.ReadFailed) {
        if (!silent)
            HideStatusProgress();
        m_messages = std::move(result.Messages);
        cause = result.FailureText;
        return unreadable();
    }
    // Why it was refused, before the problems and messages go to this object.
    const CString refusal = result.Result ? CString() : GaebRefusalText(result);
    *project = result.Project.release();
    m_strLog = result.Log;
    m_problems = std::move(result.Problems);
    m_messages = std::move(result.Messages);
    LastReadProblems() = m_problems;
    LastReadCharset() = result.CharsetText;
    if (!silent)
        HideStatusProgress();
    // A file read in another character set than the one chosen, or one whose characters would read in the other
    // too, is said at once: the texts would otherwise come in garbled without a word.
    if (result.Result && !result.CharsetWarning.IsEmpty()) {
        m_messages.push_back(result.CharsetWarning);
        if (!silent)
            PromptMessageBox(result.CharsetWarning, MB_OK | MB_ICONINFORMATION);
    }
    if (result.Prescanned) {
        WriteLog(m_strLog);
        if (params->Values[VAL_SHOW_LOG])
            OpenWithShell(GetLogPath());
    }
    if (!result.Result) {
        // A refused file says why in its box, not only in the log (which opens only when the user asked for it):
        // its first error with its line, unless a message of the reader has just said so.
        LastReadRefusal() = refusal;
        int errors = 0;
        for (const CGaebProblem& p : m_problems)
            errors += p.Kind == EGaebProblemKind::Error ? 1 : 0;
        if (!silent && errors > 0 && !result.RefusalShown) {
            CString text = CString::Formatted(TravexTranslate(u"Die Datei '%s' wurde nicht importiert:\n%s"),
                                              params->FilePath, LastReadRefusal());
            text += u"\n\n";
            if (errors > 2)
                text += CString::Formatted(TravexTranslate(u"Die %d weiteren Fehler und alle Hinweise stehen in der "
                                                           u"Protokolldatei '%s'."),
                                           errors - 1, GetLogPath());
            else if (errors == 2)
                text += CString::Formatted(TravexTranslate(u"Der weitere Fehler und alle Hinweise stehen in der "
                                                           u"Protokolldatei '%s'."),
                                           GetLogPath());
            else
                text += CString::Formatted(TravexTranslate(u"Alle Hinweise stehen in der Protokolldatei '%s'."),
                                           GetLogPath());
            m_messages.push_back(text);
            PromptMessageBox(text, MB_OK | MB_ICONSTOP);
        }
    }
    return result.Result;
}

int CGaebIO::ReadHeaderTexts(CGaebImportDlg* params)
{
    m_strLog.Empty();
    m_problems.clear();
    m_messages.clear();
    CGaebReadOptions options;
    options.Oem = params->Flag;
    options.FileName = params->FilePath;
    options.MaxBytes = GaebReadLimit();
    CGaebReadResult result = GaebReadFileHeader(MapWindowsPath(params->FilePath), options);
    if (result.ReadFailed) {
        CString text;
        text.Format(TravexTranslate(u"Datei\n\n'%s'\n\nkonnte nicht geöffnet werden."), params->FilePath);
        if (!result.FailureText.IsEmpty())
            text += u"\n\n" + result.FailureText;
        m_messages.push_back(text);
        return 0;
    }
    // Nothing is shown here, but the caller learns why the header could not be read.
    m_problems = std::move(result.Problems);
    m_messages = std::move(result.Messages);
    if (!result.Result)
        return 0;
    m_strContractor = result.Header.Contractor;
    m_strClient = result.Header.Client;
    m_strLv = result.Header.Lv;
    m_strProject = result.Header.Project;
    m_strCharset = result.CharsetText;
    m_strCharsetWarning = result.CharsetWarning;
    m_nPhase = result.Header.Phase;
    m_nLevels = result.Header.Levels;
    return 1;
}

int CGaebIO::WriteGaebFile(CGaebExportDlg* params, CLvProject* project, int silent)
{
    m_strLog.Empty();
    m_problems.clear();
    m_messages.clear();
    // Kept for a silent caller too, which tells the cause itself.
    const auto tell = [this, silent](const CString& text, unsigned int style) {
        m_messages.push_back(text);
        if (!silent)
            PromptMessageBox(text, style);
    };
    if (project->Root.Children.GetSize() == 0) {
        tell(TravexTranslate(u"Das LV hat noch keine Daten zum exportieren."), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    // Only the folder is checked here; the target itself is not touched before the new text is complete.
    const CString target = MapWindowsPath(params->FilePath);
    CString folder = PathFolderOf(target);
    if (folder.IsEmpty())
        folder = u".";
    if (!PathIsFolder(folder) || access(folder.ToUtf8().c_str(), W_OK) != 0) {
        tell(TravexTranslate(u"Der Versuch die Datei zu schreiben ist nicht zulässig!\nDer gewünschte Pfad ist "
                             u"schreibgeschützt."),
             MB_OK | MB_ICONSTOP);
        return 0;
    }

    CGaebWriteOptions options;
    options.Phase = GaebPhaseOf(params->Phase, params->Choice);
    options.Oem = params->Flag;
    options.ShortTextOnly = params->Values[VAL_SHORTTEXT_ONLY];
    options.WithContract = params->Values[VAL_WITH_CONTRACT];
    options.WithPrices = params->Values[VAL_WITH_PRICES];
    if (!silent) {
        // Lots, trades, titles and positions (the root takes none) in about 256 steps: the status bar moves on
        // and Escape is seen many times a second, and a position of a large LV costs no call to them.
        const int units = project->Root.GetDataCount() - 1;
        options.StepEvery = std::max(1, units / 256);
        ShowStatusProgress(TravexTranslate(u"GAEB-Datei schreiben"), 0, units, options.StepEvery);
        options.Step = [] { StepStatusProgress(); };
        options.Cancelled = [] { return StatusProgressCancelled(); };
    }

    CGaebWriteResult result = GaebWriteProject(*project, options);
    if (result.Cancelled) {
        // Ended by the user: the file stays as it was.
        HideStatusProgress();
        return -1;
    }
    int ok = result.Result;
    if (ok) {
        // Beside the target under a name of its own, renamed into place with the old file's mode; a file the
        // user may not write is not replaced.
        if (const int err = AfxReplaceFile(target.ToUtf8(), result.Bytes)) {
            ok = 0;
            CString text;
            text.Format(TravexTranslate(u"Die Datei '%s' konnte nicht geschrieben werden: %s"), params->FilePath,
                        AfxWriteErrorText(target.ToUtf8(), err));
            tell(text, MB_OK | MB_ICONSTOP);
        }
    } else if (!result.Message.IsEmpty()) {
        tell(result.Message, MB_OK | MB_ICONSTOP);
    }
    if (!silent)
        HideStatusProgress();

    // What was changed on the way (characters the code page lacks) or what stopped the export goes to the log.
    m_problems = std::move(result.Problems);
    if (!m_problems.empty()) {
        m_strLog.Format(TravexTranslate(u"Datei: %s\r\n"), params->FilePath);
        for (const CGaebProblem& p : m_problems) {
            const char16_t* kind = p.Kind == EGaebProblemKind::Error ? u"Fehler: %d\t%s\r\n" : u"Notiz: %d\t%s\r\n";
            m_strLog.AppendFormat(TravexTranslate(kind), p.Line, p.Text);
        }
        WriteLog(m_strLog);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// The facade finds the reader and writer by the run-time class of the page.

namespace {

int ReadGaeb(CzanExchangeParams* params, CLvProject** tree)
{
    CGaebImportDlg* page = DYNAMIC_DOWNCAST(CGaebImportDlg, params);
    if (!page)
        return 0;
    CGaebIO io;
    return io.ReadGaebFile(page, tree, 0);
}

int WriteGaeb(CzanExchangeParams* params, CzanExchangeData* data)
{
    CGaebExportDlg* page = DYNAMIC_DOWNCAST(CGaebExportDlg, params);
    CLvProject* project = dynamic_cast<CLvProject*>(data);
    if (!page || !project)
        return 0;
    CGaebIO io;
    return io.WriteGaebFile(page, project, 0);
}

const bool g_registered = [] {
    CTravex::RegisterReader(RUNTIME_CLASS(CGaebImportDlg), &ReadGaeb);
    CTravex::RegisterWriter(RUNTIME_CLASS(CGaebExportDlg), &WriteGaeb);
    return true;
}();

} // namespace
