// prxtool: print masks between their plain text (UTF-8, as kept in the repository) and the scrambled ".prx" files
// of the print-layouts folder.
//
//   prxtool scramble MASK.txt OUT.prx   checks the mask and writes it scrambled (code page 1252)
//   prxtool plain FILE.prx              the mask's lines as plain text (UTF-8) on standard output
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
    std::string("usage: prxtool scramble MASK.txt OUT.prx  checks the plain mask (UTF-8) and writes it scrambled\n"
                "                                           (code page 1252) as OUT.prx\n"
                "       prxtool plain FILE.prx             the mask's lines as plain text (UTF-8) on standard output\n"
                "       prxtool check FILE                 reads the mask (\".prx\" scrambled, else plain) and says\n"
                "                                           what is wrong, or its kind and pages\n"
                "       prxtool --help                     this usage\n") +
    toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kPrxtoolUsage.c_str(), asked);
}

bool ReadUtf8Lines(const std::string& path, std::vector<CString>& lines)
{
    std::string bytes;
    if (AfxReadRegularFile(path, bytes, size_t(64) << 20) != 0)
        return false;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(CString::FromUtf8(line));
    }
    return !in.bad();
}

int Scramble(const std::string& source, const std::string& target)
{
    std::vector<CString> lines;
    if (!ReadUtf8Lines(source, lines)) {
        std::fprintf(stderr, "prxtool: %s cannot be read\n", source.c_str());
        return 1;
    }
    CPrintMask mask;
    CString error;
    if (!ReadPrintMask(lines, mask, error)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.ToUtf8().c_str());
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
                std::fprintf(stderr, "%s:%zu: the character U+%04X cannot be stored in a .prx file\n", source.c_str(),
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
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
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
        if (command == "plain") {
            for (const CString& line : lines)
                std::printf("%s\n", line.ToUtf8().c_str());
            return 0;
        }
        CPrintMask mask;
        if (!ReadPrintMask(lines, mask, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.ToUtf8().c_str());
            return 1;
        }
        std::printf("%s: kind %s, %zu pages\n", argv[2], mask.strKind.ToUtf8().c_str(), mask.pages.size());
        return 0;
    }
    return Usage();
}
