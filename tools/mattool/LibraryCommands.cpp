// mattool's library commands: "build", "mmtb", "import-bdh", "radiator" and "ordinals".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MatToolCommands.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "material/store/BdhRadiator.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatScript.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmtbText.h"
#include "win32/Module.h"

namespace {

// Writes the set to out and calls ReleaseLock(true) only after a successful write; on failure the
// set's m_strError goes to stderr after the path, and ReleaseLock is not called.
bool Save(CMatDatenSatz* set, const std::string& out)
{
    if (!set->SaveFile(AfxFileNameToString(out))) {
        std::fprintf(stderr, "mattool: %s: %s\n", out.c_str(), set->m_strError.ToUtf8().c_str());
        return false;
    }
    set->ReleaseLock(true);
    return true;
}

// The input must be a readable regular file and the output a place a file can be written to.
bool CheckFiles(const std::string& in, const std::string& out)
{
    std::string problem = tooltext::InputProblem(in, true);
    // The path to name is chosen before the output is checked: an input problem names in, and out
    // is checked and named only when the input is fine, so at most one problem is reported.
    const std::string& named = problem.empty() ? out : in;
    if (problem.empty())
        problem = tooltext::OutputProblem(out);
    if (!problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", named.c_str(), problem.c_str());
        return false;
    }
    return true;
}

// The two files may stand anywhere among --id and --name, each of which takes the next argument as
// its value; for "S.txt out.mmd --id AB" files holds both paths and id is AB.
int Build(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    CString id, name;
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing --id with no value after it falls to the else branch and counts as a file, so
        // three files are seen and the call is refused.
        if ((args[i] == "--id" || args[i] == "--name") && i + 1 < args.size()) {
            (args[i] == "--id" ? id : name) = CString::FromUtf8(args[i + 1]);
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2)
        return MatToolRefuseCall("build");
    if (!CheckFiles(files[0], files[1]))
        return 1;
    // Without --id the set takes the ID that the script's "HerstellerID=" names.
    if (!MmdCreateDataSet(id, name, nullptr)) {
        std::fprintf(stderr, "mattool: %s: Der Datensatz lässt sich nicht anlegen.\n", files[1].c_str());
        return 1;
    }
    // The set that is saved at the end is taken as current right after its creation, before the
    // script runs.
    CMatDatenSatz* set = MmdCurrentSet();
    CMatScriptRun run;
    // Messages are not shown during the run but read from Messages() afterwards, and printed
    // whether or not the script succeeded.
    run.m_bShowMessages = false;
    const bool ok = run.RunFile(AfxFileNameToString(files[0]));
    for (const CString& m : run.Messages()) {
        CString line = m;
        // CRLF is replaced before a lone LF so a Windows line break becomes one space without a
        // stray CR, and each message fills one stderr line.
        line.Replace(u"\r\n", u" ");
        line.Replace(u"\n", u" ");
        std::fprintf(stderr, "mattool: %s: %s\n", files[0].c_str(), line.ToUtf8().c_str());
    }
    if (!ok) {
        std::fprintf(stderr, "mattool: %s: Das Skript wurde abgebrochen; %s wurde deshalb nicht geschrieben.\n", files[0].c_str(),
                     files[1].c_str());
        return 1;
    }
    return Save(set, files[1]) ? 0 : 1;
}

int Mmtb(const std::vector<std::string>& args)
{
    if (!MatToolOpenDataSet(args[0]))
        return 1;
    MMDTABLE table = nullptr;
    // A status other than MMD_OK and a null handle both count as a missing table.
    if (MmdOpenTable(table, nullptr, CString::FromUtf8(args[1])) != MMD_OK || !table) {
        std::fprintf(stderr, "mattool: %s: Der Datensatz hat keine Tabelle %s.\n", args[0].c_str(), args[1].c_str());
        return 1;
    }
    CStringArray lines;
    MatWriteTableText(table, lines);
    for (INT_PTR i = 0; i < lines.GetSize(); ++i)
        std::printf("%s\n", lines[i].ToUtf8().c_str());
    return 0;
}

// The paths are checked before a fresh empty set is made current, so a bad path fails before any
// set is created.
int ImportBdh(const std::vector<std::string>& args)
{
    if (!CheckFiles(args[0], args[1]))
        return 1;
    MatToolNewDataSet();
    CMatDatenSatz* set = MmdCurrentSet();
    CString error;
    std::vector<CString> messages;
    const bool ok = BdhImportFile(AfxFileNameToString(args[0]), error, &messages);
    // The importer's messages are printed before its result is looked at, so warnings also appear
    // on success.
    for (const CString& m : messages)
        std::fprintf(stderr, "mattool: %s: %s\n", args[0].c_str(), m.ToUtf8().c_str());
    if (!ok) {
        std::fprintf(stderr, "mattool: %s: %s\n", args[0].c_str(), error.ToUtf8().c_str());
        return 1;
    }
    // The series list is loaded from the new set's handle to count the model series for the
    // summary line.
    GetHeizkKatalog()->LoadSeriesList(set->DataSetHandle());
    std::printf("BDH-2: %d Modellreihen eingelesen.\n", static_cast<int>(GetHeizkKatalog()->m_series.size()));
    return Save(set, args[1]) ? 0 : 1;
}

// Accepts text only when strtod consumed all of it: "600" gives 600, "600mm" stops at m and fails,
// and empty text fails through the emptiness check.
bool Number(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && !text.empty();
}

int Radiator(const std::vector<std::string>& args)
{
    double length = 0, supply = 0, ret = 0, room = 0;
    // All four numbers are checked before the file is opened, so a malformed number is a wrong
    // call with status 2 and the data set is not read.
    if (!Number(args[3], length) || !Number(args[4], supply) || !Number(args[5], ret) || !Number(args[6], room))
        return MatToolRefuseCall("radiator", "LÄNGE, TV, TR und TI sind Zahlen (in mm und °C).");
    if (!MatToolOpenDataSet(args[0]))
        return 1;
    CMatDatenSatz* set = MmdCurrentSet();
    CHeizkKatalog* katalog = GetHeizkKatalog();
    katalog->LoadSeriesList(set->DataSetHandle());
    const CString seriesName = CString::FromUtf8(args[1]);
    MMDTABLE seriesTable = nullptr;
    // Names match ignoring case, and the loop does not stop at a match, so when several series
    // match the last one is used.
    for (const CHeizkBaureihe* s : katalog->m_series)
        if (s->m_strName.CompareNoCase(seriesName) == 0)
            seriesTable = s->m_pTable;
    if (!seriesTable) {
        std::fprintf(stderr, "mattool: %s: Der Datensatz hat keine Modellreihe %s.\n", args[0].c_str(), args[1].c_str());
        return 1;
    }
    // Clearing first leaves m_radiators holding only the chosen series' radiators.
    katalog->ClearRadiators();
    katalog->LoadSeries(seriesTable);
    const CString type = CString::FromUtf8(args[2]);
    for (CzanHeizkoerper* r : katalog->m_radiators) {
        // The length is truncated to int before comparing, so 600.9 looks for 600 mm; the first
        // radiator matching type (ignoring case) and length is reported and the command ends
        // there.
        if (r->m_strType.CompareNoCase(type) != 0 || r->m_nLength != static_cast<int>(length))
            continue;
        std::printf("%s, %d mm\nBestellnummer: %s (%s)\nNormwärmeleistung: %g W\n", r->GetDisplayName().ToUtf8().c_str(),
                    r->m_nLength, r->m_strOrder.ToUtf8().c_str(),
                    r->m_hArticle ? "ein Artikel des Datensatzes" : "kein Artikel des Datensatzes", r->BaseOutput());
        // On failure the rating lines are already printed, yet status is 1 with the radiator's
        // m_strError.
        if (!r->CalcOutputAt(supply, ret, room)) {
            std::fprintf(stderr, "mattool: %s: %s\n", args[0].c_str(), r->m_strError.ToUtf8().c_str());
            return 1;
        }
        std::printf("bei %g/%g/%g °C: Wärmeleistung %d W, Massenstrom %.2f kg/h\n", supply, ret, room, r->m_nHeatOutput,
                    r->m_dMassFlow);
        return 0;
    }
    std::fprintf(stderr, "mattool: %s: Die Reihe %s hat keinen Heizkörper %s mit %g mm Länge.\n", args[0].c_str(), args[1].c_str(),
                 args[2].c_str(), length);
    return 1;
}

int Ordinals(const std::vector<std::string>&)
{
    // The dialogs' ordinals are bound by the window library when it is loaded, as in the program; its loading
    // creates no window, so the listing needs no display.
    if (!LoadLibrary(u"QuellisUi"))
        std::fprintf(stderr,
                     "mattool: Die Fensterbibliothek QuellisUi lässt sich nicht laden (%s); ihre Dialoge sind "
                     "deshalb als nicht verfügbar aufgeführt.\n",
                     GetLoadLibraryError().ToUtf8().c_str());
    // The ordinal is right-aligned in three places and the name padded to 40 columns, so the
    // availability column lines up.
    for (const MmdOrdinalEntry& e : MmdOrdinalTable()) {
        const bool serves = MmdIsAvailable(e.ordinal);
        std::printf("%3d  %-40s  %s\n", e.ordinal, e.name, serves ? "verfügbar" : "nicht verfügbar");
    }
    return 0;
}

} // namespace

// build allows 2 to 6 arguments, the two files plus up to two options with their values; radiator
// needs exactly seven.
std::vector<MatToolCommand> LibraryCommands()
{
    return {
        {"build", "SKRIPT ZIEL.mmd [--id KÜRZEL] [--name NAME]",
         "führt ein Skript zum Aufbau eines Datensatzes (\"[MMD1]\") in einen neuen Datensatz aus, geschrieben als "
         "ZIEL.mmd",
         2, 6, Build},
        {"mmtb", "DATEI.mmd TABELLE",
         "gibt eine Tabelle des Datensatzes (ihr Pfad mit \".\" zwischen den Namen) als MMTB-Tabellentext aus",
         2, 2, Mmtb},
        {"import-bdh", "HK.DAT ZIEL.mmd",
         "liest eine BDH-2-Heizkörperdatei in einen neuen Datensatz",
         2, 2, ImportBdh},
        {"radiator", "DATEI.mmd SERIE TYP LÄNGE TV TR TI",
         "die Bestellnummer und Normleistung eines Heizkörpers, und seine Wärmeleistung und sein Massenstrom bei "
         "Vorlauf- (TV), Rücklauf- (TR) und Raumtemperatur (TI) in °C; LÄNGE in mm",
         7, 7, Radiator},
        {"ordinals", "",
         "jede nummerierte Funktion der Materialbibliothek mit ihrem Namen und ob sie verfügbar ist",
         0, 0, Ordinals},
    };
}
