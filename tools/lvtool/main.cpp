// lvtool: looks at an LV file from the command line.
//
//   lvtool tree FILE.zlv     the structure in LV order, one tab-separated line per node: number path, kind, name,
//                            positions below, their quantity sum, net (ST_Net); then the LV total
//
// The file is opened through the LV persistence manager and never saved: what the tool computes stays in memory.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvTreeText.h"
#include "win32/PathUtil.h"

namespace {

int Usage()
{
    std::fputs("usage: lvtool tree FILE.zlv\n", stderr);
    return 2;
}

int Tree(const std::string& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "lvtool: %s: no such file\n", file.c_str());
        return 1;
    }
    // The side files of the program (default files, exchange folders) go into the user's folder.
    LvPlainShell().SetProgramFolder(GetUserDataFolder(u"lvtool"));
    const CString path = CString::FromUtf8(std::filesystem::absolute(file, ec).string());
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(path)) {
        std::fprintf(stderr, "lvtool: %s could not be opened as an LV file\n", file.c_str());
        return 1;
    }
    const std::string text = LvStructureTreeText(pm).ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    pm.CloseWorkspace();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "tree")
        return Tree(args[1]);
    return Usage();
}
