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

namespace {

const std::string kKalktoolUsage =
    std::string("usage: kalktool --create FILE   a new calculation database with its base values (an existing file\n"
                "                                is not replaced)\n"
                "       kalktool --help          this usage\n") +
    toolargs::kExitStatus;

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (toolargs::AsksForHelp(argc, argv))
        return toolargs::Usage(kKalktoolUsage.c_str(), true);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2 || args[0] != "--create")
        return toolargs::Usage(kKalktoolUsage.c_str(), false);
    std::error_code ec;
    const std::string file = std::filesystem::absolute(args[1], ec).string();
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        std::fprintf(stderr, "kalktool: %s exists already\n", file.c_str());
        return 1;
    }
    if (!CzanKalk::CreateDatabase(AfxFileNameToString(file))) {
        std::fprintf(stderr, "kalktool: %s could not be created\n", file.c_str());
        return 1;
    }
    return 0;
}
