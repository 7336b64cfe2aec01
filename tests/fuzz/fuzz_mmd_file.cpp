// Data-set file: any bytes written as a ".mmd" file are refused or read; what is read is read all the way
// (every table's entries and texts, at any depth) and dumped.
#include <fstream>
#include <string>

#include "MatFuzzSupport.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"

namespace {

void ReadAll(CMatDatenSatz* set, MMDTABLE parent, int depth)
{
    if (depth > 16)
        return;
    MMDPOSITION pos = MmdGetFirstTablePosition(parent);
    while (pos) {
        MMDTABLE table = MmdGetNextTable(pos, parent);
        if (!table)
            break;
        CString path;
        if (MmdGetTablePath(path, table) == MMD_OK)
            MatDumpTable(set, path);
        ReadAll(set, table, depth + 1);
    }
}

} // namespace

TV_FUZZ_TARGET(mmd_file)
{
    fuzz::MatLibraryRun run;
    const std::string path = fuzz::ScratchDir() + "/fuzz.mmd";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (!MmdAddDataSetFile(CString(path)))
        return 0;
    CMatLibrary& lib = CMatLibrary::Instance();
    CMatDatenSatz* set = lib.SetAt(lib.SlotCount() - 1);
    lib.MakeCurrent(set);
    MatDumpTables(set);
    ReadAll(set, nullptr, 0);
    MatDumpArticles(set);
    return 0;
}
