// mattool's store commands: "import-datanorm" and "dump".
#include <cstdio>
#include <cstring>

#include "MatToolCommands.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"

namespace {

void Print(const CString& text)
{
    std::string utf8 = text.ToUtf8();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int ImportDatanorm(const std::vector<std::string>& args)
{
    bool dos = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--dos")
            dos = true;
        else
            files.push_back(a);
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: mattool import-datanorm FILE OUT.mmd [--dos]\n");
        return 2;
    }
    MatToolNewDataSet();
    CMatDatenSatz* set = MmdCurrentSet();
    CDnImportReader reader;
    bool ok = reader.ImportDelivery(CString(files[0]), dos);
    for (const CString& m : reader.Messages())
        std::fprintf(stderr, "%s\n", m.ToUtf8().c_str());
    const CDnImportReader::Counts& c = reader.GetCounts();
    std::printf("DATANORM %d: %d articles, %d prices, %d texts, %d goods groups, %d rebate groups, %d work times, "
                "%d pictures, %d change records left unapplied\n",
                reader.Version(), c.articles, c.prices, c.texts, c.groups, c.rebates, c.workTimes, c.pictures,
                c.skippedChanges);
    if (!ok)
        return 1;
    if (!set->SaveFile(CString(files[1]))) {
        std::fprintf(stderr, "%s\n", set->m_strError.ToUtf8().c_str());
        return 1;
    }
    set->ReleaseLock(true);
    return 0;
}

int Dump(const std::vector<std::string>& args)
{
    if (!MatToolOpenDataSet(args[0]))
        return 1;
    CMatDatenSatz* set = MmdCurrentSet();
    if (args.size() == 2) {
        bool found = false;
        CString text = MatDumpTable(set, CString(args[1]), &found);
        if (!found) {
            std::fprintf(stderr, "%s: no table %s\n", args[0].c_str(), args[1].c_str());
            return 1;
        }
        Print(text);
        return 0;
    }
    Print(CString::Formatted(u"ID %s, %s\n", CString(set->m_szID), CString(set->m_bMMD3 ? u"MMD3" : u"MMD2")));
    Print(MatDumpTables(set));
    Print(CString(u"\n"));
    Print(MatDumpArticles(set));
    return 0;
}

} // namespace

std::vector<MatToolCommand> StoreCommands()
{
    return {
        {"import-datanorm", "FILE OUT.mmd [--dos]", 2, 3, ImportDatanorm},
        {"dump", "FILE.mmd [TABLE]", 1, 2, Dump},
    };
}
