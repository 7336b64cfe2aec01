// kalktool: makes a new calculation database with its base values, the one an installation ships for every user to
// start from.
//
//   kalktool --create FILE     a new calculation database; an existing file is not replaced
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "afx/AfxFileName.h"
#include "exchange/calc/Kalk.h"
#include "tools/common/ToolArgs.h"
#include "tools/common/ToolInput.h"

namespace {

const std::string kKalktoolUsage =
    std::string("Aufruf: kalktool --create DATEI  eine neue Kalkulationsdatenbank mit ihren Grundwerten (eine\n"
                "                                 Datei, die es schon gibt, wird nicht ersetzt)\n"
                "        kalktool --help          diese Hilfe\n") +
    toolargs::kExitStatus;

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (toolargs::AsksForHelp(argc, argv))
        return toolargs::Usage(kKalktoolUsage.c_str(), true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {"--create"}))
        return toolargs::Refuse("kalktool", toolargs::UnknownOption(unknown), kKalktoolUsage.c_str());
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return toolargs::Refuse("kalktool", toolargs::UnknownCommand(std::string()), kKalktoolUsage.c_str());
    if (args[0] != "--create")
        return toolargs::Refuse("kalktool", toolargs::UnknownCommand(args[0]), kKalktoolUsage.c_str());
    if (args.size() != 2)
        return toolargs::Refuse("kalktool", toolargs::WrongArguments(args[0]), kKalktoolUsage.c_str());
    std::error_code ec;
    const std::string file = std::filesystem::absolute(args[1], ec).string();
    if (const auto there = std::filesystem::symlink_status(file, ec); std::filesystem::exists(there)) {
        std::fprintf(stderr, "kalktool: %s: %s\n", file.c_str(),
                     std::filesystem::is_directory(there) ? "Das ist ein Ordner, keine Datei."
                                                          : "Die Datei gibt es bereits; sie wird nicht ersetzt.");
        return 1;
    }
    // The folder is checked first: the database is made under a temporary name beside the file, which the user
    // never gave and would not recognise in a message.
    if (const std::string problem = tooltext::OutputProblem(file); !problem.empty()) {
        std::fprintf(stderr, "kalktool: %s: %s\n", file.c_str(), problem.c_str());
        return 1;
    }
    if (!CzanKalk::CreateDatabase(AfxFileNameToString(file))) {
        std::fprintf(stderr, "kalktool: %s: Die Kalkulationsdatenbank wurde nicht angelegt.\n", file.c_str());
        return 1;
    }
    return 0;
}
