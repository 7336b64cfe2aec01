// gaebtool: prints the exchange tree a GAEB 90 file gives, or reads a file and writes it again.
//   gaebtool dump FILE [--windows]
//   gaebtool roundtrip FILE OUT [--windows]
// --windows reads (and writes) the Windows character set; the default is DOS (code page 850).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "exchange/formats/GaebDump.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "tools/common/ToolArgs.h"
#include "tools/common/ToolInput.h"
#include "win32/PathUtil.h"

namespace {

const std::string kGaebtoolUsage =
    std::string("Aufruf: gaebtool dump DATEI [--windows]            der Austauschbaum, den die GAEB-90-Datei (D81,\n"
                "                                                    D83, D84) ergibt: eine Zeile je Knoten oder\n"
                "                                                    Position, dann das Protokoll des Lesens\n"
                "                                                    (LOG-Zeilen); seine Meldungen auf der\n"
                "                                                    Standardfehlerausgabe\n"
                "        gaebtool roundtrip DATEI ZIEL [--windows]  liest DATEI und schreibt sie wieder als ZIEL (die\n"
                "                                                    Kurztexte nach der Einstellung ZeilenKurztext,\n"
                "                                                    9 Zeilen)\n"
                "        gaebtool --help                            diese Hilfe\n"
                "--windows liest (und schreibt) den Windows-Zeichensatz (1252); ohne es gilt DOS (850).\n") +
    toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kGaebtoolUsage.c_str(), asked);
}

// The phase the file's name asks for (".D84" allows reading a bid without a bidder selected).
int PhaseOfName(const CString& path)
{
    const CString ext = PathExtensionOf(path);
    if (ext.CompareNoCase(u".D84") == 0)
        return 84;
    if (ext.CompareNoCase(u".D83") == 0)
        return 83;
    return 81;
}

// GAEB files are small; a device or pipe that goes on is not read to its end.
constexpr std::size_t kMaxInput = 64u * 1024 * 1024;

int Fail(const std::string& file, const std::string& cause)
{
    std::fprintf(stderr, "gaebtool: %s: %s\n", file.c_str(), cause.c_str());
    return 1;
}

std::string OneLine(const CString& text)
{
    CString line = text;
    line.Replace(u"\r\n", u" ");
    line.Replace(u"\n", u" ");
    return line.ToUtf8();
}

// Whether the file is empty and has a start record (type 00 in the first two columns of a line), read in blocks up
// to its first start record rather than whole: the reader then reads the file itself, in blocks, and the bytes are
// never held at once.
bool ScanFile(const std::string& path, bool& empty, bool& hasStart, std::string& problem)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = AfxFileErrorText(errno, AfxFileAccess::Read).ToUtf8();
        return false;
    }
    empty = true;
    hasStart = false;
    char block[65536];
    int state = 0; // 0 at a line's start, 1 after a '0' there, 2 within a line
    for (std::size_t n; !hasStart && (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        empty = false;
        for (std::size_t i = 0; i < n && !hasStart; ++i) {
            const char c = block[i];
            hasStart = state == 1 && c == '0';
            state = c == '\n' ? 0 : (state == 0 && c == '0') ? 1 : 2;
        }
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed)
        problem = AfxFileErrorText(err, AfxFileAccess::Read).ToUtf8();
    return !failed;
}

void Print(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    std::vector<std::string> args;
    int oem = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--windows")
            oem = 0;
        else if (a.rfind("--", 0) == 0)
            return toolargs::Refuse("gaebtool", toolargs::UnknownOption(a), kGaebtoolUsage.c_str());
        else
            args.push_back(a);
    }
    if (args.empty() || (args[0] != "dump" && args[0] != "roundtrip"))
        return toolargs::Refuse("gaebtool", toolargs::UnknownCommand(args.empty() ? "" : args[0]),
                                kGaebtoolUsage.c_str());
    if (args.size() != (args[0] == "roundtrip" ? 3u : 2u))
        return toolargs::Refuse("gaebtool", toolargs::WrongArguments(args[0]), kGaebtoolUsage.c_str());
    const std::string& command = args[0];
    const CString file = CString::FromUtf8(args[1]);

    // Only a regular file is read, as the import reads it: a pipe or a device may never end, or never begin.
    std::string problem = tooltext::InputProblem(args[1], true);
    if (!problem.empty())
        return Fail(args[1], problem);
    struct stat info {};
    if (stat(args[1].c_str(), &info) == 0 && static_cast<unsigned long long>(info.st_size) > kMaxInput)
        return Fail(args[1], tooltext::TooLarge(kMaxInput));
    bool empty = false;
    bool hasStart = false;
    if (!ScanFile(args[1], empty, hasStart, problem))
        return Fail(args[1], problem);
    if (empty)
        return Fail(args[1], "Die Datei ist leer.");
    if (!hasStart)
        return Fail(args[1], "Das ist keine GAEB-90-Datei: Sie hat keinen Satz der Art 00.");
    if (command == "roundtrip" && args.size() >= 3) {
        problem = tooltext::OutputProblem(args[2]);
        if (!problem.empty())
            return Fail(args[2], problem);
    }

    CGaebReadOptions options;
    options.Oem = oem;
    options.Phase = PhaseOfName(file);
    options.FileName = file;
    options.MaxBytes = kMaxInput;
    // The dump takes each item's line as the item is read: the items are never all held.
    CGaebDumpLines dump;
    if (command == "dump")
        options.TakeItem = [&dump](const CLvStructure& node, const CItemExchange& item) { dump.Add(node, item); };
    const CGaebReadResult result = GaebReadFile(file, options);
    if (result.ReadFailed)
        return Fail(args[1], result.FailureText.IsEmpty() ? std::string("Die Datei kann nicht gelesen werden.")
                                                          : OneLine(result.FailureText));

    if (command == "dump") {
        if (result.Result) {
            // Written in pieces of some size as they come.
            std::string pending;
            dump.Write(*result.Project, result.Header.Phase, [&pending](std::string_view utf8) {
                if (pending.size() + utf8.size() < 65536) {
                    pending.append(utf8);
                    return;
                }
                std::fwrite(pending.data(), 1, pending.size(), stdout);
                pending.clear();
                std::fwrite(utf8.data(), 1, utf8.size(), stdout);
            });
            std::fwrite(pending.data(), 1, pending.size(), stdout);
        }
        // Message boxes the import would show go to standard error; a refusal no message said is said there too
        // (the log on standard output is no place for the reason alone).
        for (const CString& message : result.Messages)
            std::fprintf(stderr, "gaebtool: %s: %s\n", args[1].c_str(), OneLine(message).c_str());
        if (!result.Result && result.Messages.empty()) {
            const std::string refusal = OneLine(GaebRefusalText(result));
            Fail(args[1], refusal.empty() ? std::string("Die Datei wurde nicht ohne Fehler gelesen; die LOG-Zeilen "
                                                        "sagen, was fehlte.")
                                          : "Die Datei wurde nicht gelesen: " + refusal);
        }
        CString log = result.Log;
        log.Replace(u"\r\n", u"\n");
        int start = 0;
        while (start < log.GetLength()) {
            int end = log.Find(u'\n', start);
            if (end < 0)
                end = log.GetLength();
            Print(CString::Formatted(u"LOG\t%s\n", log.Mid(start, end - start)));
            start = end + 1;
        }
        return result.Result ? 0 : 1;
    }

    if (command == "roundtrip" && args.size() >= 3) {
        if (!result.Result) {
            for (const CString& message : result.Messages)
                std::fprintf(stderr, "gaebtool: %s: %s\n", args[1].c_str(), OneLine(message).c_str());
            const CString why = GaebRefusalText(result);
            return Fail(args[1], "Die Datei wurde nicht ohne Fehler gelesen" +
                                     (why.IsEmpty() ? std::string() : ": " + OneLine(why)) +
                                     "; gaebtool dump zeigt, was fehlte.");
        }
        // The short texts are built from the first lines of an item's text: the tool's own setting, 9 unless set.
        int lines = 0;
        CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);

        CGaebExportDlg page;
        page.FilePath = CString::FromUtf8(args[2]);
        page.Phase = result.Header.Phase;
        page.Flag = oem;
        page.Values[VAL_WITH_CONTRACT] = 1;
        page.Values[VAL_WITH_PRICES] = result.Header.WithPrices || result.Header.Phase == 84;
        page.Values[VAL_SHORTTEXT_ONLY] = result.Header.ShortTextOnly;
        CGaebIO io;
        const int ok = io.WriteGaebFile(&page, result.Project.get(), 1);
        if (!io.m_strLog.IsEmpty())
            Print(io.m_strLog);
        if (!ok) {
            // A link at the name (which is never written through) is the cause whatever else is said.
            struct stat st
            {
            };
            if (::lstat(args[2].c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                return Fail(args[2], AfxPlantedLinkText(args[2]).ToUtf8());
            problem = tooltext::OutputProblem(args[2]);
            if (!problem.empty())
                return Fail(args[2], problem);
            // What the export would have shown names the file and the cause (a full disk, ...).
            if (!io.m_messages.empty()) {
                std::fprintf(stderr, "gaebtool: %s\n", OneLine(io.m_messages.back()).c_str());
                return 1;
            }
            return Fail(args[2], "Die Datei wurde nicht geschrieben.");
        }
        return 0;
    }
    return Usage();
}
