// mattool's store commands: "import-datanorm" and "dump".
#include <cstdio>
#include <cstring>

#include "MatToolCommands.h"
#include "ToolArgs.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatDump.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"

namespace {

// fwrite writes the whole UTF-8 byte string, so the text is never read as a format, and no newline
// is added.
void Print(const CString& text)
{
    std::string utf8 = text.ToUtf8();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

// Options may stand anywhere among the files; of several --dos and --windows the last one decides.
int ImportDatanorm(const std::vector<std::string>& args)
{
    // The code page its umlauts show unless one is chosen.
    CDnImportReader::ECodePage codePage = CDnImportReader::ECodePage::Auto;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--dos")
            codePage = CDnImportReader::ECodePage::Dos;
        else if (a == "--windows")
            codePage = CDnImportReader::ECodePage::Windows;
        else
            files.push_back(a);
    }
    if (files.size() != 2)
        return MatToolRefuseCall("import-datanorm");
    // Only a regular file is read: a folder or a device is named, not read.
    std::string problem = tooltext::InputProblem(files[0], true);
    // An input problem is reported first; the output is checked and named only when the input is
    // fine.
    const std::string& named = problem.empty() ? files[1] : files[0];
    if (problem.empty())
        problem = tooltext::OutputProblem(files[1]);
    if (!problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", named.c_str(), problem.c_str());
        return 1;
    }
    MatToolNewDataSet();
    CMatDatenSatz* set = MmdCurrentSet();
    CDnImportReader reader;
    bool ok = reader.ImportDelivery(AfxFileNameToString(files[0]), codePage);
    // Each message carries the path of the delivery file it concerns, which need not be the path
    // given.
    for (const CDnImportReader::Message& m : reader.FileMessages())
        std::fprintf(stderr, "mattool: %s: %s\n", m.path.ToUtf8().c_str(), m.text.ToUtf8().c_str());
    // A refused delivery is said once, on standard error: no counts of nothing beside it.
    if (!ok) {
        // The general message is printed only when the reader gave no message of its own.
        if (reader.FileMessages().empty())
            std::fprintf(stderr, "mattool: %s: Die Lieferung wurde nicht gelesen.\n", files[0].c_str());
        return 1;
    }
    const CDnImportReader::Counts& c = reader.GetCounts();
    std::printf("%s", reader.CountsText().ToUtf8().c_str());
    if (!c.otherTypes.empty()) {
        std::string types;
        // Each other record type is listed as count then type letter, so 3 records of type X and 1
        // of type Y give "3 X, 1 Y".
        for (const auto& [type, n] : c.otherTypes)
            types += (types.empty() ? "" : ", ") + std::to_string(n) + " " + CString(std::u16string(1, type)).ToUtf8();
        std::printf("; Sätze anderer Art nicht übernommen: %s", types.c_str());
    }
    // Closes the summary line whether or not other types were listed.
    std::printf(".\n");
    if (!set->SaveFile(AfxFileNameToString(files[1]))) {
        std::fprintf(stderr, "mattool: %s: %s\n", files[1].c_str(), set->m_strError.ToUtf8().c_str());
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
    // Two arguments dump one named table; one argument dumps the header line, all tables, a blank
    // line and the articles.
    if (args.size() == 2) {
        bool found = false;
        CString text = MatDumpTable(set, CString(args[1]), &found);
        if (!found) {
            std::fprintf(stderr, "mattool: %s: Der Datensatz hat keine Tabelle %s.\n", args[0].c_str(), args[1].c_str());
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
        {"import-datanorm", "DATEI ZIEL.mmd [--dos|--windows]",
         "liest eine DATANORM-Lieferung (mit ihren Dateien \"WRG\" und \"RAB\") in einen neuen Datensatz, in der "
         "Codepage, die ihre Umlaute zeigen, außer mit --dos (850) oder --windows (1252)",
         2, 3, ImportDatanorm},
        {"dump", "DATEI.mmd [TABELLE]",
         "gibt die Tabellen und eine Zeile je Artikel aus, oder eine Tabelle",
         1, 2, Dump},
    };
}
