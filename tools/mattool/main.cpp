// mattool: works on material data sets from the command line.
//
//   mattool import-datanorm FILE OUT.mmd [--dos|--windows]
//                                                   reads a DATANORM delivery (with its "WRG" and "RAB" files)
//                                                   into a new data set and writes it, in the code page its
//                                                   umlauts show unless one is chosen
//   mattool dump FILE.mmd [TABLE]                   prints the tables and one line per article, or one table
//   mattool import-thb FILE OUT.mmd [--id ABBR] [--name NAME] [--dem]
//                                                   files a THB 1.5 book under its manufacturer (abbreviation and
//                                                   name from the book unless given; --dem: prices in DEM)
//   mattool import-tender-texts FILE OUT.mmd [--id ABBR] [--name NAME]
//                                                   files a tender-text database under the manufacturer (both
//                                                   from OUT's file name unless given)
//   mattool import-vdi FILE OUT.mmd                 reads a VDI 3805 file into a new data set and writes it
//   mattool vdi-compile FILE.mmd                    compiles the functions of every product: one line per function
//   mattool vdi-call FILE.mmd VARIANT FUNCTION ARG...
//                                                   runs a function of the variant's product, prints its result and
//                                                   its parameters afterwards
//   mattool build SCRIPT OUT.mmd [--id ABCD] [--name NAME]
//                                                   runs a data-set build script ("[MMD1]") into a new data set
//   mattool mmtb FILE.mmd TABLE                     prints a table (path with ".") as MMTB table text
//   mattool import-bdh HK.DAT OUT.mmd               reads a BDH-2 radiator file into a new data set
//   mattool radiator FILE.mmd SERIES TYPE LENGTH TV TR TI
//                                                   one radiator's order number, heat output and mass flow at
//                                                   supply, return and room temperature (°C)
//   mattool ordinals                                every numbered function with its name and whether it serves
//   --earlier-rules before FILE.mmd compiles with the earlier expression rules (to reproduce old results).
//
// Exit codes: 0 done, 1 a problem with the files or their content, 2 wrong arguments. Every problem is told as
// "mattool: FILE: cause". import-datanorm skips records it cannot read, names them and still writes the data set
// (exit 0); it exits 1 when a file of the delivery is refused.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include "MatToolCommands.h"
#include "ToolArgs.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"

void MatToolNewDataSet()
{
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    CMatLibrary::Instance().MakeCurrent(set);
}

bool MatToolOpenDataSet(const std::string& path)
{
    const std::string problem = tooltext::InputProblem(path, true);
    if (!problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    // A look at a file: it is not added to the user's list of data sets.
    if (!MmdLoadDataSetFile(AfxFileNameToString(path))) {
        std::fprintf(stderr, "mattool: %s: Die Datei ist kein lesbarer Datensatz.\n", path.c_str());
        return false;
    }
    CMatLibrary& lib = CMatLibrary::Instance();
    lib.MakeCurrent(lib.SetAt(lib.SlotCount() - 1));
    return true;
}

namespace {

std::vector<MatToolCommand> Commands()
{
    std::vector<MatToolCommand> all = StoreCommands();
    for (const MatToolCommand& c : VdiCommands())
        all.push_back(c);
    for (const MatToolCommand& c : TextBookCommands())
        all.push_back(c);
    for (const MatToolCommand& c : LibraryCommands())
        all.push_back(c);
    return all;
}

std::string CommandLine(const MatToolCommand& c)
{
    return std::string("mattool ") + c.name + (*c.usage ? " " : "") + c.usage;
}

// What a command does, in lines of at most 110 characters below its call.
std::string Described(const char* what)
{
    std::string text;
    std::string line;
    const std::string words = what;
    for (size_t at = 0; at < words.size();) {
        const size_t space = std::min(words.find(' ', at), words.size());
        const std::string word = words.substr(at, space - at);
        if (!line.empty() && line.size() + 1 + word.size() > 104) {
            text += "      " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = space + 1;
    }
    return text + "      " + line + "\n";
}

std::string UsageText()
{
    std::string text = "Aufruf:\n";
    for (const MatToolCommand& c : Commands())
        text += "  " + CommandLine(c) + "\n" + Described(c.what);
    return text + "  mattool --help\n      diese Hilfe\n" + toolargs::kExitStatus;
}

int Usage(bool asked = false)
{
    return toolargs::Usage(UsageText().c_str(), asked);
}

int Refuse(const std::string& what)
{
    return toolargs::Refuse("mattool", what, UsageText().c_str());
}

} // namespace

int MatToolRefuseCall(const char* name, const std::string& what)
{
    std::fprintf(stderr, "mattool: %s\n", (what.empty() ? toolargs::WrongArguments(name) : what).c_str());
    for (const MatToolCommand& c : Commands())
        if (std::strcmp(c.name, name) == 0)
            std::fprintf(stderr, "Aufruf: %s\n", CommandLine(c).c_str());
    std::fputs(toolargs::kExitStatus, stderr);
    return 2;
}

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {"--dos", "--windows", "--dem", "--earlier-rules"},
                                                        {"--id", "--name"}))
        return Refuse(toolargs::UnknownOption(unknown));
    if (argc < 2)
        return Refuse(toolargs::UnknownCommand(""));
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const MatToolCommand& c : Commands()) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        if (int(args.size()) < c.minArgs || (c.maxArgs >= 0 && int(args.size()) > c.maxArgs))
            return Refuse(toolargs::WrongArguments(c.name));
        // Whatever goes wrong inside is told as a problem with the file the command was given, never as an abort.
        std::string file;
        for (const std::string& a : args)
            if (file.empty() && a.rfind("--", 0) != 0)
                file = a;
        int rc = 1;
        try {
            rc = c.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mattool: %s: %s\n", file.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "mattool: %s: Ein unerwarteter Fehler ist aufgetreten.\n", file.c_str());
        }
        try {
            MmdUnloadAllDataSets();
        } catch (...) {
            rc = 1;
        }
        return rc;
    }
    return Refuse(toolargs::UnknownCommand(argv[1]));
}
