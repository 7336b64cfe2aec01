// lvdump: prints an LV file as stable text (schema with tables, fields and indexes, then every row), or creates
// a new LV file through the persistence manager.
//
//   lvdump FILE.zlv                          schema and rows, the file as it is (opened read-only; an LV
//                                            kept in a Jet database prints as one of ours does)
//   lvdump --schema FILE.zlv                 the schema only
//   lvdump --create FILE.zlv [--edition NAME] a new LV of the edition (version key or edition name)
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "afx/AfxFileName.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvDump.h"
#include "lv/data/LvShell.h"
#include "tools/common/ToolArgs.h"
#include "tools/common/ToolInput.h"
#include "win32/PathUtil.h"

namespace {

const std::string kLvdumpUsage =
    std::string("Aufruf: lvdump DATEI.zlv                            das Schema (Tabellen, Felder, Indizes), dann jede\n"
                "                                                    Zeile, als gleichbleibender Text (die Datei wird\n"
                "                                                    nur gelesen)\n"
                "        lvdump --schema DATEI.zlv                   nur das Schema\n"
                "        lvdump --create DATEI.zlv [--edition NAME]  eine neue, leere LV-Datei (der Edition NAME: ihr\n"
                "                                                    Versionsschlüssel oder Name, z. B. TormakViaLV);\n"
                "                                                    eine Datei, die es schon gibt, wird nicht ersetzt\n"
                "        lvdump --help                               diese Hilfe\n") +
    toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kLvdumpUsage.c_str(), asked);
}

int Dump(const std::string& file, bool schemaOnly)
{
    const std::string problem = tooltext::InputProblem(file, true);
    if (!problem.empty()) {
        std::fprintf(stderr, "lvdump: %s: %s\n", file.c_str(), problem.c_str());
        return 1;
    }
    bool opened = false;
    try {
        CDaoWorkspace ws;
        ws.Create(u"lvdump", u"", u"");
        CDaoDatabase db(&ws);
        db.Open(CString::FromUtf8(file), FALSE, TRUE);
        opened = true;
        CString text = LvDumpSchema(db);
        if (!schemaOnly)
            text += LvDumpRows(db);
        db.Close();
        ws.Close();
        const std::string utf8 = text.ToUtf8();
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        return 0;
    } catch (CException* e) {
        // The database layer's own words, after what they mean for the file.
        std::fprintf(stderr, opened ? "lvdump: %s: Die Datei kann nicht ganz gelesen werden (%s).\n"
                                    : "lvdump: %s: Die Datei lässt sich nicht als LV öffnen (%s).\n",
                     file.c_str(), e->GetErrorText().ToUtf8().c_str());
        e->Delete();
        return 1;
    }
}

int Create(const std::string& file, const std::string& edition)
{
    if (!edition.empty() && !LvPlainShell().SetEdition(CString::FromUtf8(edition))) {
        return toolargs::Refuse("lvdump", "unbekannte Edition '" + edition + "'", kLvdumpUsage.c_str());
    }
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::fprintf(stderr, "lvdump: %s: Die Datei existiert bereits und wird nicht ersetzt.\n", file.c_str());
        return 1;
    }
    // The side files of the program (default files, exchange folders) go into the user's folder.
    LvPlainShell().SetProgramFolder(GetUserDataFolder(u"lvdump"));
    // The tool writes the file it is named and nothing in the user's documents.
    LvPlainShell().SetMakesDefaultProjectFolder(false);
    const CString path = AfxFileNameToString(std::filesystem::absolute(file, ec).string());
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.NewWorkspace(nullptr) || !pm.SaveWorkspace(path)) {
        std::fprintf(stderr, "lvdump: %s: Das LV wurde nicht angelegt.\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {"--schema", "--create"}, {"--edition"}))
        return toolargs::Refuse("lvdump", toolargs::UnknownOption(unknown), kLvdumpUsage.c_str());
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0].rfind("--", 0) != 0)
        return Dump(args[0], false);
    if (args.size() == 2 && args[0] == "--schema")
        return Dump(args[1], true);
    if (!args.empty() && args[0] == "--create") {
        if (args.size() == 2)
            return Create(args[1], std::string());
        if (args.size() == 4 && args[2] == "--edition")
            return Create(args[1], args[3]);
    }
    const std::string what = args.empty()                    ? std::string("Es fehlt die Datei.")
                             : args[0].rfind("--", 0) == 0 ? toolargs::WrongArguments(args[0])
                                                           : std::string("falsche Zahl von Argumenten");
    return toolargs::Refuse("lvdump", what, kLvdumpUsage.c_str());
}
