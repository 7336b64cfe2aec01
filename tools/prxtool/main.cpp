// prxtool: print masks between their plain text (UTF-8, as kept in the repository) and the scrambled ".prx" files
// of the print-layouts folder.
//
//   prxtool scramble MASK.txt OUT.prx   checks the mask and writes it scrambled (code page 1252)
//   prxtool plain FILE.prx              the mask's lines as plain text (UTF-8) on standard output (a file that
//                                       is no mask is refused as check refuses it)
//   prxtool check FILE                  reads the mask (".prx" scrambled, else plain) and says what is wrong
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileSafe.h"
#include "hollix/print/PrintMask.h"
#include "tools/common/ToolArgs.h"

namespace {

const std::string kPrxtoolUsage =
    std::string("Aufruf: prxtool scramble MASKE.txt ZIEL.prx  prüft die Maske im Klartext (UTF-8) und schreibt sie\n"
                "                                              verschlüsselt (Codepage 1252) als ZIEL.prx\n"
                "        prxtool plain DATEI.prx               die Zeilen der Maske als Klartext (UTF-8) auf der\n"
                "                                              Standardausgabe\n"
                "        prxtool check DATEI                   liest die Maske (\".prx\" verschlüsselt, sonst\n"
                "                                              Klartext) und sagt, was falsch ist, oder ihre Art\n"
                "                                              und Seiten\n"
                "        prxtool --help                        diese Hilfe\n") +
    toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kPrxtoolUsage.c_str(), asked);
}

int ReadUtf8Lines(const std::string& path, std::vector<CString>& lines)
{
    std::string bytes;
    if (const int err = AfxReadRegularFile(path, bytes, size_t(64) << 20))
        return err;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(CString::FromUtf8(line));
    }
    return 0;
}

int Scramble(const std::string& source, const std::string& target)
{
    std::vector<CString> lines;
    if (const int err = ReadUtf8Lines(source, lines)) {
        std::fprintf(stderr, "prxtool: %s: %s\n", source.c_str(),
                     AfxFileErrorText(err, AfxFileAccess::Read).ToUtf8().c_str());
        return 1;
    }
    CPrintMask mask;
    CString error;
    if (!ReadPrintMask(lines, mask, error)) {
        std::fprintf(stderr, "prxtool: %s: %s\n", source.c_str(), error.ToUtf8().c_str());
        return 1;
    }
    std::string bytes;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        CString line = lines[n];
        line.Replace(u"\t", u"    ");
        const CString scrambled = ScrambleText(line, true);
        // Every scrambled character needs a byte of the code page, and none may end the line.
        for (int i = 0; i < scrambled.GetLength(); ++i) {
            const char16_t ch = scrambled[i];
            if (AfxUnicodeToCp1252(ch) < 0 || ch == u'\n' || ch == u'\r') {
                std::fprintf(stderr, "prxtool: %s:%zu: Das Zeichen U+%04X kann in einer .prx-Datei nicht stehen.\n", source.c_str(),
                             n + 1, static_cast<unsigned>(line[i]));
                return 1;
            }
        }
        bytes += AfxCp1252Encode(scrambled.View());
        bytes += "\r\n";
    }
    const int err = AfxReplaceFile(target, bytes);
    if (err != 0) {
        std::fprintf(stderr, "prxtool: %s: %s\n", target.c_str(), AfxFileErrorText(err).ToUtf8().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {}))
        return toolargs::Refuse("prxtool", toolargs::UnknownOption(unknown), kPrxtoolUsage.c_str());
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "scramble" && argc == 4)
        return Scramble(argv[2], argv[3]);
    if ((command == "plain" || command == "check") && argc == 3) {
        std::vector<CString> lines;
        CString error;
        const CString path = CString::FromUtf8(argv[2]);
        if (!ReadPrintMaskLines(path, lines, error)) {
            std::fprintf(stderr, "prxtool: %s\n", error.ToUtf8().c_str());
            return 1;
        }
        // A file that is no mask is refused by both: its plain text would be noise.
        CPrintMask mask;
        if (!ReadPrintMask(lines, mask, error)) {
            std::fprintf(stderr, "prxtool: %s: %s\n", argv[2], error.ToUtf8().c_str());
            return 1;
        }
        if (command == "plain") {
            for (const CString& line : lines)
                std::printf("%s\n", line.ToUtf8().c_str());
            return 0;
        }
        std::printf("%s: Art %s, %zu %s\n", argv[2], mask.strKind.ToUtf8().c_str(), mask.pages.size(),
                    mask.pages.size() == 1 ? "Seite" : "Seiten");
        return 0;
    }
    if (command == "scramble" || command == "plain" || command == "check")
        return toolargs::Refuse("prxtool", toolargs::WrongArguments(command), kPrxtoolUsage.c_str());
    return toolargs::Refuse("prxtool", toolargs::UnknownCommand(command), kPrxtoolUsage.c_str());
}
