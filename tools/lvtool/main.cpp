// lvtool: looks at and exchanges LV files from the command line.
//
//   lvtool tree FILE.zlv     the structure in LV order, one tab-separated line per node: number path, kind, name,
//                            positions below, their quantity sum, net (ST_Net); then the LV total
//   lvtool compare FILE.zlv [--rows]
//                            the price comparison: every bidder in the circle evaluated and ranked, then per bidder
//                            (middle and ideal bidder included) net, rebates, gross, percentage and rank (complete
//                            bids first), then per structure node each bidder's net, percentage and mark; with
//                            --rows the rows of the printed comparison as name=value lines
//   lvtool import FILE OUT.zlv [--windows] [--yes] [--levels 1|2|3] [--long]
//                            a GAEB file (D81, D83) or an ASD file (.asd) as a new LV saved as OUT.zlv, with one
//                            summary line and, for GAEB, a line with the character set it was read in (the DOS
//                            set, --windows the Windows set, unless the file's characters only make sense in the
//                            other); a GAEB file without a position is refused; an existing OUT.zlv is replaced
//                            only after yes (--yes) and kept as OUT.zlv.bak; an ASD file's lots, trades and titles
//                            from --levels on (3 titles only, the default), its texts as short texts or with --long
//                            as long texts
//   lvtool export FILE.zlv OUT [--phase 81|83|84] [--bidder NAME] [--windows] [--format gaeb|orderlist]
//                            the LV (or a bidder's offer) as a GAEB file, with long texts unless
//                            --page NurKurztext=1 (said on standard output when short texts only went out); the
//                            phase defaults to OUT's extension; with --format orderlist the order list as an ASD
//                            file
//   lvtool export FILE.zlv OUT --format xlsx|xlsx-comparison|xlsx-plain|itemlist|ugl|uniplus [--windows]
//                            the LV as a workbook (tender form, price comparison of the printed bidders, plain
//                            position list), item list, UGL or UniPlus V6 file
//                            Every export takes --page NAME=VALUE for each option of its format's page (by the
//                            names "lvtool export --help" lists: NurKurztext=0, MitPreisen=1, MitDeckblatt=1,
//                            KundenNr=..., Datum=2026-03-01, ...); a name the page does not know is refused; an
//                            option not given has the page's default, whatever the program's export last chose.
//                            An existing OUT is replaced only with --yes, otherwise the export is refused (exit 1).
//   lvtool ugl-listing FILE.ugl
//                            the control listing of a UGL file: every record's fields by name
//   lvtool import-offer FILE.zlv OFFER.d84 [--bidder NAME] [--new-bidder] [--windows]
//                            a bid into the offer of the named (or current) bidder; a name the LV does not have
//                            is refused, naming the LV's bidders; with --new-bidder a new bidder, named NAME or
//                            as the bid names its contractor (record 04); FILE.zlv is saved
//   lvtool positions FILE.zlv [NODE] [--articles]
//                            the positions of a node (number path, default the whole LV) in list order, one
//                            tab-separated line each: number, kind, quantity, unit, unit price, total, short text,
//                            the number of a sub-position's parent; with --articles also the producer and the
//                            item number
//   lvtool print FILE.zlv --mask NAME (--pdf OUT.pdf | --text OUT.txt) [--option NAME=VALUE ...]
//                                    [--catalogue ID]  (the article list: every article of that catalogue)
//                            the LV through a print mask of the print-layouts folder (NAME as the print dialog
//                            lists it, or a mask file) into a PDF or a text file; --option sets an option of the
//                            print dialog by its stored name (MitDeckblatt=1, NurKurztext=0, StartSeite=3, ...;
//                            "lvtool print --help" lists them)
//   lvtool print --catalogue ID (--pdf OUT.pdf | --text OUT.txt) [--mask NAME] [--option NAME=VALUE ...]
//                            the article list of a catalogue (the mask "Artikelliste" unless named) without an LV
//   lvtool sap-update FILE.zlv --logon ID --user U --password-stdin [--language L]
//                            the project's SAP update: logs in to the SAP system of the logon list's entry ID (the
//                            password is read from the first line of standard input), refreshes the project's
//                            addresses and every position's prices and rebate levels, prints the log and saves
//                            FILE.zlv when anything was refreshed; exits 1 when the login failed, the customer
//                            number or price date is invalid or the run stopped
//   lvtool set FILE.zlv POSITION FIELD VALUE [--no]
//                            edits one field of a position as the positions grid does and saves FILE.zlv; its
//                            questions are answered yes (no with --no); a value that is no number for a number
//                            field, or an edit refused that changes nothing, exits 1 without saving, a value the
//                            field already holds exits 0 without saving; the text type
//                            (POS_TextType K or L) fetches the text of the article that the position's producer
//                            and item number name from the user's catalogues
//   lvtool search DIR [--project TEXT] [--builder TEXT] [--net AMOUNT] [--subfolders] [--index FOLDER]
//                            the LV files under DIR (with --subfolders also in its subfolders) whose project name
//                            or builder contains the text and whose net total is at least the amount ("1.000,50"
//                            or "1000.5"), one full path a line: first those the project index knows, then those
//                            the walk found; the index "index.mdb" lies in FOLDER, else in the folder of the
//                            setting "ProjektPath", else in DIR
//
// Names of --page and --option values are matched without regard to case. Exit status: 0 done, 1 a problem with the
// files or their content, 2 wrong arguments.
//
// Every command takes --edition NAME (ZanvikLV, TormakViaLV, ...): the settings of that edition of the program
// (short-text lines, VAT default, ...) instead of the tool's own.
//
// Imports and exports go through the exchange facade as the program's menu commands do: its choice dialog is
// answered from the arguments. Questions are answered with their default button, or yes with --yes. "tree",
// "positions" and "compare" never save: what the tool computes stays in memory.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/AfxGermanNumber.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/formats/AsdIO.h"
#include "lv/projects/ProjectSearchIndex.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/UglExport.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/Travex.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/PMStructure.h"
#include "lv/data/LvComparisonText.h"
#include "lv/data/LvKalk.h"
#include "lv/data/LvPositionText.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvTreeText.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"
#include "lv/sap/LVSapQuery.h"
#include "lv/data/LvSchema.h"
#include "tools/common/ToolArgs.h"
#include "tools/common/ToolInput.h"
#ifdef LVTOOL_PRINT
#include "PrintCommand.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#endif

namespace {

// The usage; asked for with --help it goes to standard output and the call succeeds, after a wrong call it goes to
// standard error with exit code 2.
int Usage(std::FILE* out = stderr)
{
    std::fputs("Aufruf: lvtool tree DATEI.zlv\n"
               "        lvtool compare DATEI.zlv [--rows]\n"
               "        lvtool import DATEI ZIEL.zlv [--windows] [--yes] [--levels 1|2|3] [--long]\n"
               "        lvtool export DATEI.zlv ZIEL [--phase 81|83|84] [--bidder NAME] [--windows] [--yes]\n"
               "               [--format gaeb|orderlist] [--page NAME=WERT ...]\n"
               "        lvtool export DATEI.zlv ZIEL --format xlsx|xlsx-comparison|xlsx-plain|itemlist|ugl|uniplus\n"
               "               [--windows] [--yes] [--page NAME=WERT ...]\n"
               "        lvtool ugl-listing DATEI.ugl\n"
               "        lvtool import-offer DATEI.zlv ANGEBOT.d84 [--bidder NAME] [--new-bidder] [--windows] [--yes]\n"
               "        lvtool positions DATEI.zlv [KNOTEN] [--articles]\n"
               "        lvtool print DATEI.zlv --mask NAME (--pdf ZIEL.pdf | --text ZIEL.txt) [--option NAME=WERT ...]\n"
               "                     [--catalogue ID]\n"
               "        lvtool print --catalogue ID (--pdf ZIEL.pdf | --text ZIEL.txt) [--mask NAME]\n"
               "                     [--option NAME=WERT ...]\n"
               "        lvtool set DATEI.zlv POSITION FELD WERT [--no]\n"
               "        lvtool sap-update DATEI.zlv --logon ID --user BENUTZER --password-stdin [--language SPRACHE]\n"
               "        lvtool search ORDNER [--project TEXT] [--builder TEXT] [--net BETRAG] [--subfolders]\n"
               "               [--index ORDNER]\n"
               "Jeder Befehl nimmt auch --edition NAME (die Einstellungen dieser Edition des Programms).\n"
               "lvtool --help zeigt diese Hilfe, lvtool export --help die Optionen jedes Exportformats (--page),\n"
               "lvtool print --help die Druckoptionen (--option), lvtool set --help die Felder einer Position.\n"
               "Die Namen der Optionen und ihre Werte gelten gleich, ob groß oder klein geschrieben.\n",
               out);
    std::fputs(toolargs::kExitStatus, out);
    return out == stdout ? 0 : 2;
}

// Answers the facade's choice dialog with the prepared page values; message boxes go to standard error and get
// their default button (or yes/OK with --yes).
class CToolPrompts : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        if (request.kind == PromptKind::Custom && (request.strId == u"CImportDlg" || request.strId == u"CExportDlg")) {
            CPromptAnswer answer;
            if (m_bAnswered)
                return answer; // a second round means the page refused the values
            m_bAnswered = true;
            answer.nResult = IDOK;
            answer.strPath = m_strPage;
            return answer;
        }
        if (request.kind == PromptKind::MessageBox) {
            CString text = request.strText;
            text.Replace(u"\r\n", u" ");
            text.Replace(u"\n", u" ");
            const unsigned int icon = request.nStyle & 0xF0;
            if (icon == MB_ICONERROR || icon == MB_ICONEXCLAMATION)
                ++m_nErrors;
            const unsigned int buttons = request.nStyle & 0xF;
            const bool question = buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
            CPromptAnswer answer = DefaultPromptAnswer(request);
            if (m_bYes || m_bNo)
                answer.nResult = question ? (m_bNo ? IDNO : IDYES) : IDOK;
            // Nobody is asked: a question is told with the answer it got and where that answer came from.
            std::string told = text.ToUtf8();
            if (question)
                told += std::string(" - Antwort: ") + (answer.nResult == IDYES ? "ja" : "nein") +
                        (m_bYes || m_bNo ? " (" + m_strAnsweredBy + ")"
                                         : std::string(" (die Voreinstellung; --yes antwortet ja)"));
            std::fprintf(stderr, "lvtool: %s\n", told.c_str());
            m_told.push_back(told);
            return answer;
        }
        return DefaultPromptAnswer(request);
    }
    CString m_strPage;
    bool m_bAnswered = false;
    bool m_bYes = false;
    bool m_bNo = false;
    std::string m_strAnsweredBy = "--yes"; // what gave the answer of m_bYes or m_bNo
    int m_nErrors = 0; // error and warning messages shown: a command that only reads then fails
    std::vector<std::string> m_told; // the messages shown, as told
};

// Type ids the host offers in the facade's choice dialogs: GAEB, and a bidder chosen in the host.
constexpr long kTypeGaeb = 1;
constexpr long kTypeBidder = 7;
constexpr long kTypeOrderList = 14;
constexpr long kTypeAsd = 15;

CToolPrompts g_prompts;
CLVPersistanceManager* g_pm = nullptr;
bool g_shortTextOnly = false; // the last export wrote short texts only
long g_exportTenderer = 0;
bool g_exportOrderList = false;
CString g_newBidder; // import-offer: the name of a bidder to make

// The host side of the facade: an import tree goes into the LV, an export takes the LV (or a bidder's offer).
int ToolExchange(CzanExchangeParams* params, CzanExchangeData** data)
{
    if (g_pm == nullptr || params == nullptr || data == nullptr)
        return 0;
    if (params->Direction == 1) {
        auto* tree = *data != nullptr && (*data)->IsKindOf(RUNTIME_CLASS(CLvProject)) ? static_cast<CLvProject*>(*data)
                                                                                      : nullptr;
        if (tree != nullptr && !g_newBidder.IsEmpty()) {
            // The new bidder is named on the command line.
            if (tree->Addresses.GetSize() < 4)
                tree->Addresses.SetSize(4);
            tree->Addresses[3].Name = g_newBidder;
        }
        return tree != nullptr ? g_pm->ImportTendererOffer(params, *tree) : 0;
    }
    for (const CPageOption& option : params->GetOptions())
        if (option.Index == VAL_SHORTTEXT_ONLY)
            g_shortTextOnly = params->Values[VAL_SHORTTEXT_ONLY] != 0;
    // "Summen neu berechnen", as the program's export does it: the sums go out computed anew from the positions.
    // The LV file stays as it was; the tool saves nothing after an export.
    if (params->Values[VAL_RECALC_SUMS] && !g_pm->CalcStructureSums(1))
        return 0;
    // The further formats' data comes from the LV layer; GAEB (with a bidder's offer) is built here.
    const int built = g_pm->BuildExportData(params, data);
    if (built != -1)
        return built;
    auto project = std::make_unique<CLvProject>();
    if (!g_pm->GetProjectExchange(*project))
        return 0;
    if (g_exportOrderList) {
        if (!g_pm->ExportOrderList(project->Root))
            return 0;
        *data = project.release();
        return 1;
    }
    // A bidder's bid as the program's bidder view exports it.
    if (g_exportTenderer > 0) {
        project = std::make_unique<CLvProject>();
        if (!g_pm->ExportTendererOffer(*project, g_exportTenderer))
            return 0;
    } else if (!g_pm->ExportLvStructure(project->Root, 0)) {
        return 0;
    }
    *data = project.release();
    return 1;
}

struct ToolOptions
{
    std::vector<std::string> args;
    std::string phase;
    std::string bidder;
    std::string format;
    std::string levels;
    std::string page; // "Name=value" lines for the format's page
    bool help = false;
    std::string wrong; // an option the tool does not know, or one without its value
    int oem = 1;
    bool longText = false;
    bool yes = false;
    bool no = false;
    bool rows = false;
    bool articles = false;
    bool newBidder = false;
    std::string logon;
    std::string user;
    std::string language = "DE";
    bool passwordStdin = false;
    bool subfolders = false;
    std::string project;
    std::string catalogue; // print: the manufacturer whose catalogue articles make the article list
    std::string builder;
    std::string net;
    std::string index;
    std::string mask;
    std::string pdf;
    std::string text;
    std::vector<std::string> printOptions;
};

bool ParseOptions(int argc, char** argv, ToolOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--windows") {
            options.oem = 0;
        } else if (a == "--yes") {
            options.yes = true;
        } else if (a == "--no") {
            options.no = true;
        } else if (a == "--rows") {
            options.rows = true;
        } else if (a == "--articles") {
            options.articles = true;
        } else if (a == "--new-bidder") {
            options.newBidder = true;
        } else if (a == "--long") {
            options.longText = true;
        } else if ((a == "--phase" || a == "--bidder") && i + 1 < argc) {
            (a == "--phase" ? options.phase : options.bidder) = argv[++i];
        } else if ((a == "--format" || a == "--levels") && i + 1 < argc) {
            (a == "--format" ? options.format : options.levels) = argv[++i];
        } else if ((a == "--logon" || a == "--user" || a == "--language") && i + 1 < argc) {
            (a == "--logon" ? options.logon : a == "--user" ? options.user : options.language) = argv[++i];
        } else if (a == "--password-stdin") {
            options.passwordStdin = true;
        } else if (a == "--subfolders") {
            options.subfolders = true;
        } else if ((a == "--project" || a == "--builder" || a == "--net" || a == "--index") && i + 1 < argc) {
            (a == "--project" ? options.project
                              : a == "--builder" ? options.builder : a == "--net" ? options.net : options.index) =
                argv[++i];
        } else if ((a == "--mask" || a == "--pdf" || a == "--text") && i + 1 < argc) {
            (a == "--mask" ? options.mask : a == "--pdf" ? options.pdf : options.text) = argv[++i];
        } else if (a == "--option" && i + 1 < argc) {
            options.printOptions.push_back(argv[++i]);
        } else if (a == "--catalogue" && i + 1 < argc) {
            options.catalogue = argv[++i];
        } else if (a == "--page" && i + 1 < argc) {
            options.page += std::string(argv[++i]) + "\n";
        } else if (a == "--edition" && i + 1 < argc) {
            // The settings of that edition of the program instead of the tool's own.
            CLvEditionInfo edition;
            if (!LvLookupEdition(CString::FromUtf8(argv[++i]), edition)) {
                options.wrong = std::string("unbekannte Edition '") + argv[i] + "'";
                return false;
            }
            SetProfileRegistryKey(edition.Company, edition.Product);
            // The edition's rules too (its position kinds, its columns), as the program of that edition has them.
            LvPlainShell().SetEdition(CString::FromUtf8(argv[i]));
        } else if (a.rfind("--", 0) == 0) {
            options.wrong = toolargs::UnknownOption(a) + (i + 1 < argc ? "" : ", oder es fehlt ihr Wert");
            return false;
        } else {
            options.args.push_back(a);
        }
    }
    return true;
}

CString AbsolutePath(const std::string& file)
{
    std::error_code ec;
    return AfxFileNameToString(std::filesystem::absolute(file, ec).string());
}

int Fail(const std::string& file, const char* cause)
{
    std::fprintf(stderr, "lvtool: %s: %s\n", file.c_str(), cause);
    return 1;
}

// Saves the LV; a save that fails is said, with the message the save showed before as its cause where it showed
// one.
int SaveOrFail(CLVPersistanceManager& pm, const std::string& file)
{
    const int errorsBefore = g_prompts.m_nErrors;
    if (pm.SaveWorkspace(AbsolutePath(file)))
        return 0;
    return Fail(file, g_prompts.m_nErrors != errorsBefore ? "Das LV wurde deshalb nicht gespeichert."
                                                          : "Das LV wurde nicht gespeichert.");
}

// A saved LV's entry in the project index is brought up to date, so that a search by its values finds what was
// saved; where the program keeps no index, none is made.
void SavedToIndex(CLVPersistanceManager& pm)
{
    CString folder;
    if (!ReadSettingsString(u"ProjektPath", folder) || folder.IsEmpty() ||
        !PathExists(PathJoin(MapWindowsPath(folder), u"index.mdb")))
        return;
    CProjectSearchIndex::GetInstance().UpdateFromPM(&pm);
    CProjectSearchIndex::GetInstance().Close();
}

// The bidder of that name (compared as the LV compares texts); 0 when there is none.
long FindTenderer(CLVPersistanceManager& pm, const std::string& name)
{
    const CString wanted = CString::FromUtf8(name);
    long found = 0;
    CDaoRecordset rs(pm.GetDatabase());
    rs.Open(dbOpenSnapshot, u"SELECT TD_ID, TD_Name FROM Tenderer", dbForwardOnly);
    for (; !rs.IsEOF() && found == 0; rs.MoveNext())
        if (LvSameText(LvVarText(rs.GetFieldValue(u"TD_Name")), wanted))
            found = LvVarLong(rs.GetFieldValue(u"TD_ID"));
    rs.Close();
    return found;
}

// The names of the LV's bidders (the ideal bidder left out), quoted and joined by ", ".
std::string TendererNames(CLVPersistanceManager& pm)
{
    std::string names;
    CDaoRecordset rs(pm.GetDatabase());
    rs.Open(dbOpenSnapshot, u"SELECT TD_Name FROM Tenderer ORDER BY TD_ID", dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const CString name = LvVarText(rs.GetFieldValue(u"TD_Name"));
        if (name == LV_IDEAL_TENDERER)
            continue;
        names += (names.empty() ? "'" : ", '") + name.ToUtf8() + "'";
    }
    rs.Close();
    return names;
}

void PrepareFacade()
{
    LvPlainShell().SetProgramFolder(GetUserDataFolder(u"lvtool"));
    // The tool writes the files it is named and nothing in the user's documents.
    LvPlainShell().SetMakesDefaultProjectFolder(false);
    // Most commands calculate nothing: the calculation data is opened when a calculation first asks for it.
    LvKalkOpenOnDemand();
    CPromptService::Instance().SetHandler(&g_prompts);
}

// Opens the LV; a command that only looks at it opens it for reading, so that it never locks the file against
// somebody's save.
int OpenLv(CLVPersistanceManager& pm, const std::string& file, bool reading = false)
{
    std::error_code ec;
    if (const std::string problem = tooltext::InputProblem(file, true); !problem.empty())
        return Fail(file, problem.c_str());
    // A command that only reads opens the file for reading before the manager starts, so that it checks no more
    // of the file than it reads: a damaged page it meets is reported as the failure of the command.
    pm.SetOpenForReading(reading);
    pm.Init(nullptr);
    const int errorsBefore = g_prompts.m_nErrors;
    if (!pm.OpenWorkspace(AbsolutePath(file)))
        return Fail(file, g_prompts.m_nErrors != errorsBefore ? "Die Datei wurde deshalb nicht als LV geöffnet."
                                                              : "Die Datei lässt sich nicht als LV öffnen.");
    return 0;
}

// The refusal line of an import: with the reader's first error (German, with its line) where there is one.
std::string NotImported(bool asd)
{
    const CString why = asd ? CString() : CGaebIO::GetLastReadRefusal();
    return why.IsEmpty() ? std::string("Die Datei wurde nicht eingelesen.")
                          : "Die Datei wurde nicht eingelesen: " + why.ToUtf8();
}

// What an import brought: its structure nodes, positions and text positions, and the file's messages.
CString ImportSummary(CLVPersistanceManager& pm)
{
    CDaoDatabase* db = pm.GetDatabase();
    auto nodes = [&](LPCTSTR type) {
        return DaoCount(db, u"ST_ID", u"Structure", CString::Formatted(u"ST_Type = '%s'", type));
    };
    const long texts = DaoCount(db, u"POS_ID", u"Position", u"POS_Action LIKE 'X*'");
    const long positions = DaoCount(db, u"POS_ID", u"Position", u"") - texts;
    return CString::Formatted(u"eingelesen: %ld Lose, %ld Gewerke, %ld Titel, %ld Positionen, %ld Textpositionen, "
                              u"%ld Meldungen\n",
                              nodes(u"L"), nodes(u"G"), nodes(u"T"), positions, texts,
                              static_cast<long>(CGaebIO::GetLastReadProblems().size()));
}

// What a caught exception says, on one line; the exception is deleted.
CString CauseOf(CException* e)
{
    char16_t text[512] = {0};
    e->GetErrorMessage(text, 512);
    e->Delete();
    CString cause(text);
    cause.Replace(u"\n", u" ");
    return cause;
}

// The LV's last committed state (with what another program has committed into its log, not yet into the file) is
// made whole beside its backup, with the LV's mode, and takes the former backup's place only once the LV is replaced
// (aside.PutInPlace): an import refused keeps the backup of the state before the last save. False, said, when it
// cannot be written; the LV is then not replaced.
bool BackUpCommittedState(const std::string& lv, CDaoPendingCopy& aside)
{
    const std::string backup = lv + ".bak";
    // Never through a link, never over a file that is not this user's former backup.
    struct stat st
    {
    };
    int err = 0;
    if (::lstat(backup.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            err = ELOOP;
        else if (S_ISDIR(st.st_mode))
            err = EISDIR;
        else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            err = EEXIST;
    }
    CString cause;
    if (err == 0) {
        try {
            DaoCopyDatabase(AbsolutePath(lv), AbsolutePath(backup), AbsolutePath(lv), true, &aside);
            return true;
        } catch (CException* e) {
            cause = CauseOf(e);
        }
    } else {
        cause = AfxFileErrorText(err);
    }
    Fail(backup, ("Die Sicherungskopie kann nicht geschrieben werden (" + cause.ToUtf8() +
                  "); das LV wurde deshalb nicht ersetzt.")
                     .c_str());
    return false;
}

int Import(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    const std::string& out = options.args[2];
    std::error_code ec;
    if (const std::string problem = tooltext::InputProblem(file, true); !problem.empty())
        return Fail(file, problem.c_str());
    const CString ext = PathExtensionOf(AfxFileNameToString(file));
    int choice = -1;
    if (ext.CompareNoCase(u".D81") == 0)
        choice = 0;
    else if (ext.CompareNoCase(u".D83") == 0)
        choice = 1;
    const bool asd = ext.CompareNoCase(u".asd") == 0;
    if (choice < 0 && !asd)
        return Fail(file, ext.CompareNoCase(u".D84") == 0
                              ? "Die Datei wird nicht eingelesen, weil der Import nur D81, D83 und ASD liest; ein "
                                "Angebot (D84) liest import-offer zu einem Bieter eines LVs."
                              : "Die Datei wird nicht eingelesen, weil der Import nur D81, D83 und ASD liest.");
    // The ASD page's structure radio: 0 titles, 1 trades and titles, 2 lots, trades and titles.
    const int levels = options.levels.empty() ? 3 : std::atoi(options.levels.c_str());
    if (asd && (levels < 1 || levels > 3))
        return Fail(options.levels, "Das ist keine oberste Stufe des neuen LVs, weil nur 1, 2 und 3 gelten.");
    PrepareFacade();
    g_prompts.m_bYes = options.yes;
    // A folder, a device or a file this user may not replace is named at once, before any work.
    if (const int refused = AfxCheckReplaceable(AbsolutePath(out).ToUtf8()))
        return Fail(out, AfxWriteErrorText(AbsolutePath(out).ToUtf8(), refused).ToUtf8().c_str());
    // An LV already there is replaced only when the user says so; its last state stays beside it.
    const bool replacing = std::filesystem::exists(out, ec);
    if (replacing) {
        const int answer = PromptMessageBox(
            CString::Formatted(u"Die Datei '%s' existiert bereits.\nSoll sie ersetzt werden?", AbsolutePath(out)),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDYES)
            return Fail(out, "Die Datei existiert bereits und wurde nicht ersetzt.");
    }
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.NewWorkspace(nullptr))
        return Fail(out, "Es konnte kein neues LV angelegt werden.");
    g_pm = &pm;
    g_prompts.m_strPage =
        asd ? CString::Formatted(u"Typ=ASD\nFilePath=%s\nStructure=%d\nTextMode=%d\n", AbsolutePath(file), 3 - levels,
                                 options.longText ? 1 : 0)
            : CString::Formatted(u"Typ=GAEB\nFilePath=%s\nChoice=%d\nFlag=%d\nOption=0\n", AbsolutePath(file),
                                 choice, options.oem);
    // Set here: making an LV initialises the facade with the program's own host.
    CTravex::ExchangeFunc = ToolExchange;
    CArray<long, const long&> types;
    types.Add(asd ? kTypeAsd : kTypeGaeb);
    const int imported = CTravex::Import(types);
    g_pm = nullptr;
    if (imported != 1)
        return Fail(file, NotImported(asd).c_str());
    const std::string summary = ImportSummary(pm).ToUtf8();
    CDaoPendingCopy backup;
    if (replacing && !BackUpCommittedState(out, backup))
        return 1;
    if (const int notSaved = SaveOrFail(pm, out))
        return notSaved;
    int status = 0;
    if (backup.IsMade()) {
        try {
            backup.PutInPlace();
        } catch (CException* e) {
            status = Fail(out + ".bak", ("Die neue Sicherungskopie kann nicht an ihren Platz gestellt werden (" +
                                         CauseOf(e).ToUtf8() +
                                         "); das LV wurde ersetzt, die bisherige Sicherungskopie bleibt, wie sie war.")
                                            .c_str());
        }
    }
    SavedToIndex(pm);
    pm.CloseWorkspace();
    std::fputs(summary.c_str(), stdout);
    if (!asd && !CGaebIO::GetLastReadCharset().IsEmpty())
        std::printf("%s\n", CGaebIO::GetLastReadCharset().ToUtf8().c_str());
    if (asd) {
        for (const CString& problem : AsdIO::LastProblems())
            std::fprintf(stderr, "lvtool: %s: %s\n", file.c_str(), problem.ToUtf8().c_str());
        return status;
    }
    for (const CGaebProblem& problem : CGaebIO::GetLastReadProblems()) {
        const std::string message = GaebProblemMessage(problem).ToUtf8();
        if (problem.Line > 0) {
            std::fprintf(stderr, "lvtool: %s:%d: %s\n", file.c_str(), problem.Line, message.c_str());
            continue;
        }
        // A word on the whole file (its character set) that a message has just said is not said twice.
        bool told = false;
        for (const std::string& t : g_prompts.m_told)
            told = told || (message.size() >= t.size() && message.compare(message.size() - t.size(), t.size(), t) == 0);
        if (!told)
            std::fprintf(stderr, "lvtool: %s: %s\n", file.c_str(), message.c_str());
    }
    return status;
}

// The export formats: the name on the command line, the type key of the export choice's page and what it writes.
struct ExportFormatInfo
{
    const char* name;
    const char16_t* key;
    const char* what;
};
const ExportFormatInfo kExportFormats[] = {
    {"gaeb", u"GAEB", "GAEB-90-Datei (D81, D83, D84; --phase, --bidder, --windows)"},
    {"orderlist", u"OrderList", "Bestellungsliste als ASD-Datei"},
    {"xlsx", u"Excel", "Arbeitsmappe des LVs"},
    {"xlsx-comparison", u"Excel", "Arbeitsmappe des Preisspiegels"},
    {"xlsx-plain", u"ExcelPlan", "einfache Positionsliste als Arbeitsmappe (\"Excel Liste\")"},
    {"itemlist", u"ItemList", "Stückliste (--windows)"},
    {"ugl", u"UGL", "UGL-Datei"},
    {"uniplus", u"UniPlus", "UniPlus-V6-Datei (--windows)"},
};

// The names the page of an export format takes from --page, with what each means.
std::vector<std::pair<CString, CString>> PageNames(const char16_t* key)
{
    CExportDlg dlg(nullptr);
    const CzanExchangeParams* page = dlg.GetPage(key);
    return page != nullptr ? page->GetUserValueNames() : std::vector<std::pair<CString, CString>>();
}

// The fields "lvtool set" edits: the columns of the table Position, as a new LV file has them.
int SetHelp()
{
    std::fputs("Aufruf: lvtool set DATEI.zlv POSITION FELD WERT [--no] [--edition NAME]\n"
               "Ändert ein Feld einer Position, wie es die Positionsliste tut, und speichert DATEI.zlv; ihre Fragen\n"
               "werden mit Ja beantwortet (mit --no mit Nein). Hat das Feld den Wert schon, bleibt die Datei, wie sie\n"
               "ist, und der Status ist 0. Ist der Wert eines Zahlenfelds keine Zahl oder lehnt die Positionsliste die\n"
               "Änderung ab, wird nichts gespeichert und der Status ist 1.\n"
               "POSITION: der Nummernpfad der Position, wie ihn \"lvtool positions DATEI.zlv\" ausgibt (z. B. 01.0010).\n"
               "FELD: eine Spalte der Tabelle Position der LV-Datei, mit ihrem Namen (\"lvdump --schema DATEI.zlv\"\n"
               "nennt sie unter \"TABLE Position\"): POS_Action ist die Art (die Positionsliste ändert sie ebenso),\n"
               "POS_TextType K oder L holt den Text des Artikels, den POS_Producer und POS_ItemNo nennen, aus den\n"
               "Katalogen des Benutzers.\n"
               "WERT: wie ihn die Positionsliste nimmt (eine Zahl mit Dezimalkomma, Punkte zwischen Tausendern: 1.234,5;\n"
               "ohne Komma ist ein Punkt, der keine Tausender trennt, das Dezimalzeichen: 12.5; 1/0 für Ja/Nein;\n"
               "ein Text, wie er ist). Die Felder:\n",
               stdout);
    for (const LvTableDef& table : LvNewTables(false)) {
        if (CString(table.name) != u"Position")
            continue;
        for (const LvColumnDef& column : table.columns) {
            const char* kind = column.type == dbText || column.type == dbMemo ? "Text"
                               : column.type == dbBoolean                     ? "Ja/Nein"
                               : column.type == dbDate                        ? "Datum"
                                                                              : "Zahl";
            std::printf("  %-24s %s\n", CString(column.name).ToUtf8().c_str(), kind);
        }
    }
    std::fputs(toolargs::kExitStatus, stdout);
    return 0;
}

int ExportHelp()
{
    std::fputs("Aufruf: lvtool export DATEI.zlv ZIEL [--format FORMAT] [--yes] [--page NAME=WERT ...]\n"
               "Ein ZIEL, das es schon gibt, wird nur mit --yes ersetzt. Die Optionen der Seite jedes Formats (--page;\n"
               "Namen und aufgezählte Werte gleich, ob groß oder klein geschrieben; ein Wert, den die Option nicht\n"
               "nimmt, wird abgelehnt):\n",
               stdout);
    for (const ExportFormatInfo& format : kExportFormats) {
        std::printf("  %s: %s\n", format.name, format.what);
        const auto names = PageNames(format.key);
        if (names.empty())
            std::fputs("      (keine weiteren Optionen)\n", stdout);
        for (const auto& [name, meaning] : names)
            std::printf("      %-28s %s\n", (name + u"=").ToUtf8().c_str(), meaning.ToUtf8().c_str());
    }
    std::fputs(toolargs::kExitStatus, stdout);
    return 0;
}

// The page's options as the page starts without stored choices ("NurKurztext=0\n..."): what the tool writes
// depends on its arguments alone, not on what the program's export last chose.
CString PageDefaults(const char16_t* key)
{
    CExportDlg dlg(nullptr);
    CzanExchangeParams* page = dlg.GetPage(key);
    CString lines;
    if (page == nullptr)
        return lines;
    page->OnInitPage();
    for (const CPageOption& option : page->GetOptions())
        lines.AppendFormat(u"%s=%d\n", option.Name, page->Values[option.Index]);
    return lines;
}

// Whether value is one the option takes, by the values its meaning begins with ("0|1: ...", "TB|AN|BE: ...",
// "JJJJ-MM-TT: ...", "Text von höchstens 10 Zeichen: ..."); a value of a list comes back as the list
// spells it. What it takes, when not.
bool PageValueTaken(const CString& meaning, CString& value, std::string& takes)
{
    const int colon = meaning.Find(u':');
    const CString form = colon < 0 ? CString() : meaning.Left(colon);
    if (form.Find(u'|') >= 0) {
        std::vector<CString> choices;
        for (int start = 0;;) {
            const int bar = form.Find(u'|', start);
            choices.push_back(form.Mid(start, bar < 0 ? form.GetLength() - start : bar - start));
            if (bar < 0)
                break;
            start = bar + 1;
        }
        for (const CString& choice : choices)
            if (choice.CompareNoCase(value) == 0) {
                value = choice;
                return true;
            }
        for (size_t i = 0; i < choices.size(); ++i)
            takes += (i == 0 ? "" : i + 1 == choices.size() ? " oder " : ", ") + choices[i].ToUtf8();
        return false;
    }
    // A text as long as its field in the file: a longer one would go out cut.
    const CString upTo = u"Text von höchstens ";
    if (form.Left(upTo.GetLength()) == upTo) {
        const int width = std::atoi(form.Mid(upTo.GetLength()).ToUtf8().c_str());
        if (value.GetLength() <= width)
            return true;
        takes = "einen Text von höchstens " + std::to_string(width) + " Zeichen (" +
                std::to_string(value.GetLength()) + " angegeben)";
        return false;
    }
    if (form == u"JJJJ-MM-TT") {
        const std::string v = value.ToUtf8();
        bool shape = v.size() == 10 && v[4] == '-' && v[7] == '-';
        for (size_t i = 0; shape && i < v.size(); ++i)
            shape = i == 4 || i == 7 || (v[i] >= '0' && v[i] <= '9');
        if (shape && COleDateTime(std::atoi(v.c_str()), std::atoi(v.c_str() + 5), std::atoi(v.c_str() + 8), 0, 0, 0)
                             .GetStatus() == COleDateTime::valid)
            return true;
        takes = "ein Datum der Form JJJJ-MM-TT";
        return false;
    }
    return true;
}

// Every --page name must be one the format's page knows (in any case), with a value it takes; an unknown name is
// refused with the names it knows, a value with the values it takes. The lines come back with the names (and
// listed values) as the page spells them.
bool PageNamesKnown(const ExportFormatInfo& format, std::string& lines)
{
    const auto names = PageNames(format.key);
    std::string known;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        const size_t eq = line.find('=');
        const std::pair<CString, CString>* entry = nullptr;
        if (eq != std::string::npos)
            for (const auto& candidate : names)
                if (toolargs::SameName(candidate.first.ToUtf8(), line.substr(0, eq)))
                    entry = &candidate;
        if (entry == nullptr) {
            std::string list;
            for (const auto& candidate : names)
                list += (list.empty() ? "" : ", ") + candidate.first.ToUtf8();
            std::fprintf(stderr, "lvtool: --page %s: Die Seite %s %s.\n", line.c_str(), format.name,
                         eq == std::string::npos ? "erwartet NAME=WERT"
                         : list.empty()          ? "hat keine Optionen, die sich setzen lassen"
                                                 : ("kennt nur " + list).c_str());
            return false;
        }
        CString value = CString::FromUtf8(line.substr(eq + 1));
        std::string takes;
        if (!PageValueTaken(entry->second, value, takes)) {
            std::fprintf(stderr, "lvtool: --page %s: %s nimmt nur %s.\n", line.c_str(), entry->first.ToUtf8().c_str(),
                         takes.c_str());
            return false;
        }
        known += entry->first.ToUtf8() + "=" + value.ToUtf8() + "\n";
        at = end + 1;
    }
    lines = known;
    return true;
}

// One rule for every format: a file already at OUT is replaced only with --yes.
int RefusedTarget(const ToolOptions& options, const std::string& out)
{
    std::error_code ec;
    if (!options.yes && std::filesystem::exists(out, ec))
        return Fail(out, "Die Datei existiert bereits und wurde nicht ersetzt (--yes ersetzt sie).");
    return 0;
}

// What went out, said where a reader of the output would miss it: short texts only where the writer cut them to
// the short text; the price comparison and the order list write each position's whole text whatever the page's
// choice (the comparison's page even fixes it to short texts).
void ReportShortTexts(const std::string& out, const std::string& format)
{
    if (!g_shortTextOnly)
        return;
    if (format == "xlsx-comparison" || format == "orderlist")
        std::printf("%s: Der ganze Text jeder Position wurde geschrieben, weil %s keine Wahl der Kurztexte kennt.\n",
                    out.c_str(), format == "orderlist" ? "die Bestellliste" : "der Preisspiegel");
    else
        std::printf("%s: Nur Kurztexte (NurKurztext=1): Langtexte wurden nicht geschrieben.\n", out.c_str());
}

// The LV's order list (articles with their effective quantities) as an ASD file.
int ExportOrderList(CLVPersistanceManager& pm, const std::string& out, const std::string& page)
{
    g_prompts.m_strPage = u"Typ=OrderList\n" + PageDefaults(u"OrderList") +
                          CString::Formatted(u"FilePath=%s\n", AbsolutePath(out)) + CString::FromUtf8(page);
    g_pm = &pm;
    g_shortTextOnly = false;
    g_exportOrderList = true;
    CTravex::ExchangeFunc = ToolExchange;
    CArray<long, const long&> types;
    types.Add(kTypeOrderList);
    const int written = CTravex::Export(types, AbsolutePath(out));
    g_exportOrderList = false;
    g_pm = nullptr;
    pm.CloseWorkspace();
    if (written != 1)
        return Fail(out, "Die Datei wurde nicht geschrieben.");
    ReportShortTexts(out, "orderlist");
    return 0;
}

// The further export formats: the choice dialog's type key, the type ids the host offers, the page's values.
int ExportFormat(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    const std::string& out = options.args[2];
    struct Format
    {
        const char* name;
        const char16_t* page;
        long typeId;
    };
    static const Format formats[] = {{"xlsx", u"Choice=0\n", 6},
                                     {"xlsx-comparison", u"Choice=1\n", 6},
                                     {"xlsx-plain", u"", 11},
                                     {"itemlist", u"", 12},
                                     {"ugl", u"", 3},
                                     {"uniplus", u"", 9}};
    const Format* format = nullptr;
    for (const Format& f : formats)
        if (options.format == f.name)
            format = &f;
    if (!format)
        return Fail(options.format, "Das Format wird nicht geschrieben, weil der Export nur gaeb, orderlist, xlsx, "
                                    "xlsx-comparison, xlsx-plain, itemlist, ugl und uniplus kennt.");
    const ExportFormatInfo* info = nullptr;
    for (const ExportFormatInfo& f : kExportFormats)
        if (options.format == f.name)
            info = &f;
    std::string page = options.page;
    if (info == nullptr || !PageNamesKnown(*info, page))
        return 2;
    if (const int refused = RefusedTarget(options, out))
        return refused;
    PrepareFacade();
    g_prompts.m_bYes = true; // its questions are answered yes; OUT was allowed to be replaced above
    g_prompts.m_strAnsweredBy = options.yes ? "--yes" : "der Export antwortet ja";
    g_shortTextOnly = false;
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file))
        return failed;
    const bool comparison = options.format == "xlsx-comparison";
    if (comparison && !pm.HasCurrentTenderer())
        return Fail(file, "Das LV hat keine Bieter, die verglichen werden könnten.");
    // The page's defaults first, so that the kind chosen after them fixes what it fixes.
    g_prompts.m_strPage = u"Typ=" + CString(info->key) + u"\n" + PageDefaults(info->key) + CString(format->page) +
                          CString::Formatted(u"FilePath=%s\nFlag=%d\n", AbsolutePath(out), options.oem) +
                          CString::FromUtf8(page);
    g_pm = &pm;
    // Set here: opening an LV initialises the facade with the program's own host and settings.
    CTravex::ExchangeFunc = ToolExchange;
    int lines = 0;
    CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 2);
    CArray<long, const long&> types;
    types.Add(format->typeId);
    if (comparison)
        types.Add(kTypeBidder); // the price comparison is offered while a bidder is chosen
    const int written = CTravex::Export(types, AbsolutePath(out));
    g_pm = nullptr;
    pm.CloseWorkspace();
    if (written != 1)
        return Fail(out, "Die Datei wurde nicht geschrieben.");
    ReportShortTexts(out, options.format);
    // What the writer left out of the file, as the program's output view says it.
    if (!CTravex::ExportNote.IsEmpty())
        std::printf("%s: %s\n", out.c_str(), CTravex::ExportNote.ToUtf8().c_str());
    return 0;
}

int UglListing(const std::string& file)
{
    CString listing;
    CString error;
    if (!BuildUglControlListing(AbsolutePath(file), listing, error))
        return Fail(file, error.ToUtf8().c_str());
    const std::string text = listing.ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Export(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    const std::string& out = options.args[2];
    if (!options.format.empty() && options.format != "orderlist" && options.format != "gaeb")
        return ExportFormat(options);
    std::string page = options.page;
    if (!PageNamesKnown(kExportFormats[options.format == "orderlist" ? 1 : 0], page))
        return 2;
    if (const int refused = RefusedTarget(options, out))
        return refused;
    PrepareFacade();
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file))
        return failed;
    if (options.format == "orderlist") {
        g_prompts.m_bYes = true; // its questions are answered yes; OUT was allowed to be replaced above
        g_prompts.m_strAnsweredBy = options.yes ? "--yes" : "der Export antwortet ja";
        return ExportOrderList(pm, out, page);
    }
    int phase = 0;
    if (!options.phase.empty()) {
        phase = std::atoi(options.phase.c_str());
    } else {
        const CString ext = PathExtensionOf(AfxFileNameToString(out));
        phase = ext.CompareNoCase(u".D81") == 0 ? 81 : ext.CompareNoCase(u".D84") == 0 ? 84 : 83;
    }
    if (phase != 81 && phase != 83 && phase != 84)
        return Fail(options.phase, "Die Phase wird nicht geschrieben, weil der Export nur 81, 83 und 84 kennt.");
    g_exportTenderer = 0;
    if (!options.bidder.empty()) {
        g_exportTenderer = FindTenderer(pm, options.bidder);
        if (g_exportTenderer <= 0)
            return Fail(options.bidder, "Das LV hat keinen Bieter dieses Namens.");
    }
    const int choice = phase == 81 ? 0 : phase == 83 ? 1 : 2;
    const int withPrices = phase == 84 ? 1 : 0;
    // The tool's own defaults, whatever the program's export last chose: long texts and the contract terms go
    // out, prices only in a bid; --page sets any option of the page after them.
    g_prompts.m_strPage =
        CString::Formatted(u"Typ=GAEB\nFilePath=%s\nChoice=%d\nPhase=%d\nFlag=%d\nNurKurztext=0\n"
                           u"MitVertraglichenRegelungen=1\nMitPreisen=%d\nNeuberechnung=0\n",
                           AbsolutePath(out), choice, phase, options.oem, withPrices) +
        CString::FromUtf8(page);
    g_prompts.m_bYes = options.yes;
    g_shortTextOnly = false;
    g_pm = &pm;
    // Set here: opening an LV initialises the facade with the program's own host and settings.
    CTravex::ExchangeFunc = ToolExchange;
    // Short texts of positions that came without one are the first lines of their text: the program's setting
    // and its default.
    int lines = 0;
    CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 2);
    CArray<long, const long&> types;
    types.Add(kTypeGaeb);
    const int written = CTravex::Export(types, AbsolutePath(out));
    g_pm = nullptr;
    pm.CloseWorkspace();
    if (written != 1)
        return Fail(out, "Die Datei wurde nicht geschrieben.");
    ReportShortTexts(out, "gaeb");
    return 0;
}

int ImportOffer(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    const std::string& offer = options.args[2];
    std::error_code ec;
    if (const std::string problem = tooltext::InputProblem(offer, true); !problem.empty())
        return Fail(offer, problem.c_str());
    PrepareFacade();
    g_prompts.m_bYes = options.yes;
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file))
        return failed;
    int newBidder = 0;
    if (!options.bidder.empty() && !options.newBidder) {
        // A name the LV does not have is a slip of the pen, not a new bidder: that takes --new-bidder.
        const long id = FindTenderer(pm, options.bidder);
        if (id <= 0) {
            const std::string names = TendererNames(pm);
            pm.CloseWorkspace();
            const std::string cause =
                "Das LV hat keinen Bieter dieses Namens; " +
                (names.empty() ? std::string("es hat keine Bieter.")
                               : "seine Bieter: " + names + ".") +
                " Einen neuen Bieter legt --new-bidder an.";
            return Fail(options.bidder, cause.c_str());
        }
        pm.SetCurrentTenderer(id);
    } else if (!options.bidder.empty()) {
        // A new bidder of that name; one the LV has already gets the bid, as the import page does it.
        const long id = FindTenderer(pm, options.bidder);
        if (id > 0)
            pm.SetCurrentTenderer(id);
        else
            newBidder = 1;
    }
    CString contractor;
    if (options.newBidder && options.bidder.empty()) {
        // As the import page does: the bid's own contractor names the new bidder.
        CGaebImportDlg probe;
        probe.Flag = options.oem;
        probe.ShowPreview(AbsolutePath(offer));
        contractor = probe.Contractor;
        if (contractor.IsEmpty())
            return Fail(offer, "Das Angebot nennt keinen Bieter (Satz 04), der als neuer Bieter angelegt werden könnte.");
        newBidder = 1;
    }
    if (!newBidder && !pm.HasCurrentTenderer())
        return Fail(file, "Das LV hat keinen aktuellen Bieter; --bidder nennt einen.");
    if (newBidder && !options.bidder.empty())
        contractor = g_newBidder = CString::FromUtf8(options.bidder);
    g_prompts.m_strPage = CString::Formatted(
        u"Typ=GAEB\nFilePath=%s\nChoice=2\nFlag=%d\nOption=1\nBidderRadio=%d\nValues%d=%d\nContractor=%s\n",
        AbsolutePath(offer), options.oem, newBidder ? 0 : 1, VAL_NEW_BIDDER, newBidder, contractor);
    g_pm = &pm;
    // Set here: opening an LV initialises the facade with the program's own host.
    CTravex::ExchangeFunc = ToolExchange;
    CArray<long, const long&> types;
    types.Add(kTypeGaeb);
    types.Add(kTypeBidder); // a bidder is chosen: the page offers the bid
    const int imported = CTravex::Import(types);
    g_pm = nullptr;
    if (imported != 1)
        return Fail(offer, NotImported(false).c_str());
    if (const int notSaved = SaveOrFail(pm, file))
        return notSaved;
    SavedToIndex(pm);
    pm.CloseWorkspace();
    return 0;
}

int Show(const std::string& file, bool compare, bool rows = false)
{
    // The side files of the program (default files, exchange folders) go into the user's folder, and the
    // messages of a damaged file are counted, so that the command fails after them.
    PrepareFacade();
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file, true))
        return failed;
    if (compare && !pm.HasCurrentTenderer()) {
        std::fprintf(stderr, "lvtool: %s: Das LV hat keine Bieter, die verglichen werden könnten.\n", file.c_str());
        pm.CloseWorkspace();
        return 1;
    }
    const std::string text = (compare ? LvPriceComparisonText(pm, rows) : LvStructureTreeText(pm)).ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    pm.CloseWorkspace();
    return g_prompts.m_nErrors ? Fail(file, "Die Datei wurde nicht ganz gelesen, aus dem oben genannten Grund.") : 0;
}

// A value as a user types it, for a column of the given DAO type: numbers with a decimal comma or point. A text
// that is no number for a number column gives false.
bool ParseValue(const CString& text, short type, COleVariant& value)
{
    value = COleVariant();
    if (text.IsEmpty() && type != dbText && type != dbMemo)
        return true; // null
    std::string s = text.ToUtf8();
    // The whole text must be the number: "12abc" is no 12.
    auto whole = [&](const char* end) { return end != s.c_str() && *end == '\0'; };
    switch (type) {
    case dbBoolean: {
        const bool yes = s == "1" || s == "-1" || s == "ja" || s == "Ja" || s == "true" || s == "True" || s == "yes";
        value = COleVariant(static_cast<short>(yes ? -1 : 0), VT_BOOL);
        return true;
    }
    case dbByte:
    case dbInteger:
    case dbLong: {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(s.c_str(), &end, 10);
        if (!whole(end) || errno == ERANGE)
            return false;
        value = COleVariant(number);
        return true;
    }
    case dbSingle:
    case dbDouble:
    case dbCurrency: {
        // Read as the positions list reads what is typed into it: "1.234" is a thousand and more there, "12.5"
        // twelve and a half; what it refuses ("1e3", "0x10", more digits than the field keeps) is no number here
        // either.
        double number = 0;
        if (!AfxParseGermanNumber(text, number) || !std::isfinite(number))
            return false;
        value = COleVariant(number);
        return true;
    }
    default:
        value = COleVariant(text);
        return true;
    }
}

// Every column of a position's row as text: an edit that leaves it as it was changed nothing.
CString PositionRowText(CLVPersistanceManager& pm, long id)
{
    CDaoRecordset rs(pm.GetDatabase());
    rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", id), dbForwardOnly);
    CString text;
    if (!rs.IsEOF())
        for (short i = 0; i < rs.GetFieldCount(); ++i)
            text += LvVarText(rs.GetFieldValue(i)) + u"\x1f";
    rs.Close();
    return text;
}

// One column of a position's row as text, as the database holds it.
CString PositionFieldText(CDaoDatabase* db, long id, const std::string& field)
{
    CDaoRecordset rs(db);
    rs.Open(dbOpenSnapshot,
            CString::Formatted(u"SELECT %s FROM Position WHERE POS_ID = %ld", CString::FromUtf8(field), id),
            dbForwardOnly);
    const CString text = rs.IsEOF() ? CString(u"\x1f") : LvVarText(rs.GetFieldValue(static_cast<short>(0)));
    rs.Close();
    return text;
}

// Whether the file, read anew, holds what this run's connection holds in that column of the position: the value
// a save reported is the one in the file, or why tells that it is not. A file that cannot be read anew counts as
// not holding it.
bool FileHoldsField(CLVPersistanceManager& pm, const std::string& file, long id, const std::string& field,
                    std::string& why)
{
    CString mine;
    try {
        mine = PositionFieldText(pm.GetDatabase(), id, field);
    } catch (CException* e) {
        e->Delete();
        return true; // a column of the list that is not the position's own: the save's word stands
    }
    try {
        CDaoDatabase db;
        db.Open(AbsolutePath(file), FALSE, TRUE, u"");
        const CString inFile = PositionFieldText(&db, id, field);
        db.Close();
        if (inFile == mine)
            return true;
        why = "Der Wert steht nach dem Speichern nicht in der Datei (sie hält '" + inFile.ToUtf8() +
              "'): ein anderes Programm hat die Position inzwischen geändert.";
    } catch (CException* e) {
        char16_t text[512] = {0};
        e->GetErrorMessage(text, 512);
        e->Delete();
        why = "Die Datei ließ sich nach dem Speichern nicht lesen, um den Wert zu prüfen: " + CString(text).ToUtf8();
    }
    return false;
}

int Positions(const std::string& file, const std::string& node, bool articles)
{
    PrepareFacade();
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file, true))
        return failed;
    CString text;
    CString error;
    if (!LvPositionRowsText(pm, CString::FromUtf8(node), text, error, articles))
        return Fail(node, error.ToUtf8().c_str());
    const std::string out = text.ToUtf8();
    std::fwrite(out.data(), 1, out.size(), stdout);
    pm.CloseWorkspace();
    return g_prompts.m_nErrors ? Fail(file, "Die Datei wurde nicht ganz gelesen, aus dem oben genannten Grund.") : 0;
}

#ifdef LVTOOL_PRINT
// The manufacturer catalogues of the user, read-only, for the articles a position names.
class CToolCatalogue : public CLvOutsideServices
{
public:
    ~CToolCatalogue() override
    {
        if (m_nStarted > 0)
            CzanKatalog::Close();
    }
    int IsCatalogueAvailable() override
    {
        if (m_nStarted < 0)
            m_nStarted = CzanKatalog::InitializeWithoutGui(1, nullptr, false);
        return m_nStarted > 0 ? 1 : 0;
    }
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override
    {
        return IsCatalogueAvailable() && CzanKatalog::GetArtikel(item, producer, itemNo) ? 1 : 0;
    }

private:
    int m_nStarted = -1;
};
#endif

// An edit that changed nothing: done when the position already holds the value (the file then holds what was
// asked for), else refused.
int AlreadyOrFail(CLVPersistanceManager& pm, const std::string& position, long id, const std::string& field,
                  const COleVariant& value)
{
    CString now;
    try {
        now = PositionFieldText(pm.GetDatabase(), id, field);
    } catch (CException* e) {
        e->Delete();
        return Fail(position, "Die Position wurde nicht geändert.");
    }
    const CString wanted = LvVarText(value);
    if (now != wanted)
        return Fail(position, "Die Position wurde nicht geändert.");
    std::fprintf(stdout, "%s: %s hat schon den Wert '%s'; die Datei bleibt, wie sie ist.\n", position.c_str(),
                 field.c_str(), wanted.ToUtf8().c_str());
    pm.CloseWorkspace();
    return 0;
}

int Set(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    const std::string& position = options.args[2];
    const std::string& field = options.args[3];
    PrepareFacade();
    g_prompts.m_bYes = !options.no;
    g_prompts.m_bNo = options.no;
    g_prompts.m_strAnsweredBy = options.no ? "--no" : "lvtool set antwortet ja, außer mit --no";
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file))
        return failed;
    // A step of the edit that fails (a write, the journal's open) is told where it happens; what the other steps
    // did is then not saved, so that the file stays as it was rather than half edited.
    const int errorsBefore = g_prompts.m_nErrors;
    CString error;
    const long id = LvFindPositionByAddress(pm, CString::FromUtf8(position), error);
    if (id <= 0)
        return Fail(position, error.ToUtf8().c_str());
    // The list of the position's title, opened as the editor opens it for that title.
    const CGpContext full = CPMStructure::GetPositionCtxPath(pm.GetDatabase(), id);
    CGpContext title;
    for (INT_PTR i = 0; i + 1 < full.m_Names.GetSize(); ++i)
        title.Add(full.m_Names[i], full.m_IDs[i]);
    if (!pm.OpenPositionList(title) || !pm.GetPositionList()->FindFirst(CString::Formatted(u"POS_ID = %ld", id)))
        return Fail(position, "Die Positionsliste ihres Titels ließ sich nicht öffnen.");
    CDaoRecordset* list = pm.GetPositionList();
    const long row = list->GetAbsolutePosition();
    CDaoFieldInfo info;
    try {
        list->GetFieldInfo(CString::FromUtf8(field), info);
    } catch (CDaoException* e) {
        e->Delete();
        return Fail(field, "Das ist keine Spalte der Positionsliste.");
    }
    COleVariant value;
    if (!ParseValue(CString::FromUtf8(options.args[4]), info.m_nType, value)) {
        CString why;
        double typed = 0;
        if (!AfxParseGermanNumber(CString::FromUtf8(options.args[4]), typed, &why) && !why.IsEmpty())
            std::fprintf(stderr, "lvtool: %s: '%s': %s\n", field.c_str(), options.args[4].c_str(),
                         why.ToUtf8().c_str());
        else
            std::fprintf(stderr, "lvtool: %s: '%s' ist keine Zahl.\n", field.c_str(), options.args[4].c_str());
        return 1;
    }
    // A number the grid would refuse for this field (too large, more decimals than it holds, a total beyond the
    // cent) is refused here alike.
    if (value.vt == VT_R8) {
        const CString why = CLVPersistanceManager::TypedNumberRefusal(CString::FromUtf8(field), value.dblVal,
                                                                      LvVarDouble(list->GetFieldValue(u"POS_Quantity")),
                                                                      LvVarDouble(list->GetFieldValue(u"POS_EP")));
        if (!why.IsEmpty()) {
            std::fprintf(stderr, "lvtool: %s: '%s': %s\n", field.c_str(), options.args[4].c_str(),
                         why.ToUtf8().c_str());
            return 1;
        }
    }
#ifdef LVTOOL_PRINT
    // The text type fetches the article's text from the catalogues (here, beside the print engine).
    CToolCatalogue catalogue;
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    struct Restore
    {
        CLvOutsideServices* services;
        ~Restore() { SetLvOutside(services); }
    } restore{previous};
#endif
    const CString before = PositionRowText(pm, id);
    if (field == "POS_Action") {
        // A kind changes as in the positions grid: a sub-position gets its parent and loses its number, a
        // parent keeps its kind family, and what the grid refuses is refused with its message.
        CString text = LvVarText(value);
        text.Trim();
        text.MakeUpper();
        const char16_t letter = text.IsEmpty() || text[0] == u' ' ? 0 : text[0];
        CString refusal;
        if (!pm.PrepareKindChange(row, letter, refusal)) {
            if (!refusal.IsEmpty())
                return Fail(position, refusal.ToUtf8().c_str());
            if (letter == u'U' && !IsBrandEdition())
                return Fail(position, "Unterpositionen (U) gibt es nur in einer Edition; --edition wählt sie.");
            return AlreadyOrFail(pm, position, id, field, COleVariant(letter == 0 ? CString() : CString(letter)));
        }
        value = COleVariant(letter == 0 ? CString() : CString(letter));
        pm.ListDataSetFieldValue(value, row, CString::FromUtf8(field)); // no change left after a conversion to 0
        if (PositionRowText(pm, id) == before)
            return AlreadyOrFail(pm, position, id, field, value);
    } else if (pm.ListDataSetFieldValue(value, row, CString::FromUtf8(field)) == 0) {
        return Fail(position, "Die Position wurde nicht geändert.");
    } else if (PositionRowText(pm, id) == before) {
        return AlreadyOrFail(pm, position, id, field, value);
    }
    pm.CalcStructureSums(0);
    if (g_prompts.m_nErrors != errorsBefore)
        return Fail(file, "Das LV wurde nicht gespeichert, weil ein Schritt der Änderung scheiterte (siehe oben); die Datei ist unverändert.");
    if (const int notSaved = SaveOrFail(pm, file))
        return notSaved;
    if (std::string why; !FileHoldsField(pm, file, id, field, why))
        return Fail(position, why.c_str());
    SavedToIndex(pm);
    pm.CloseWorkspace();
    return 0;
}

int SapUpdate(const ToolOptions& options)
{
    const std::string& file = options.args[1];
    if (options.logon.empty() || options.user.empty() || !options.passwordStdin)
        return Usage();
    std::string password;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        password += static_cast<char>(c);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    PrepareFacade();
    LvSapInstall();
    // The login dialog's values come from the command line, once: a refused login is not tried again.
    bool asked = false;
    CLVSapQuery::SetLoginPrompt([&](CSapLogonValues& values) {
        if (asked)
            return IDCANCEL;
        asked = true;
        values.strLogonId = CString::FromUtf8(options.logon);
        values.strUser = CString::FromUtf8(options.user);
        values.strPassword = CString::FromUtf8(password);
        values.strLanguage = CString::FromUtf8(options.language);
        return IDOK;
    });
    SetLvSapOutput([](const CString& text) { std::fputs(text.ToUtf8().c_str(), stdout); std::fputs("\n", stdout); });
    CLVPersistanceManager pm;
    if (const int failed = OpenLv(pm, file))
        return failed;
    const int done = LvSapUpdateProject(pm);
    CLVSapQuery::SetLoginPrompt(nullptr);
    std::fill(password.begin(), password.end(), '\0');
    if (done < 0) {
        pm.CloseWorkspace();
        return Fail(file, "Das LV wurde nicht aus SAP aktualisiert.");
    }
    const CLVSapQuery* sap = LvSapQueryOf(&pm);
    const CString cause = sap ? sap->GetLastCause() : CString();
    const bool changed = !pm.GetSapPositionMap().empty() || (sap && sap->GetRefreshedAddressCount() > 0);
    if (changed) {
        pm.CalcStructureSums(0);
        if (const int notSaved = SaveOrFail(pm, file))
            return notSaved;
        SavedToIndex(pm);
    }
    pm.SapLogout();
    pm.CloseWorkspace();
    if (!done) {
        // The last line says why.
        std::string why = changed ? "Das LV wurde nur zum Teil aus SAP aktualisiert (siehe Protokoll)"
                                   : "Das LV wurde nicht aus SAP aktualisiert";
        why += cause.IsEmpty() ? std::string(".") : ": " + cause.ToUtf8();
        return Fail(file, why.c_str());
    }
    return 0;
}

// The search of the project manager, without its window.
int Search(const ToolOptions& options)
{
    const std::string& dir = options.args[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return Fail(dir, std::filesystem::exists(dir, ec) ? "Das ist kein Ordner." : "Der Ordner existiert nicht.");
    double net = 0;
    const CString netText = CString::FromUtf8(options.net);
    if (!options.net.empty() && !AfxParseGermanNumber(netText, net)) {
        char* end = nullptr;
        net = std::strtod(options.net.c_str(), &end);
        if (end == nullptr || *end != 0)
            return Fail(options.net, "Das ist kein Betrag.");
    }
    PrepareFacade();
    // The index of --index, else of the setting, else one in the folder searched; a folder given here is this
    // search's alone: the program's setting stays as it is.
    CString indexFolder = AfxFileNameToString(options.index);
    if (indexFolder.IsEmpty()) {
        CString setting;
        if (!ReadSettingsString(u"ProjektPath", setting) || setting.IsEmpty())
            indexFolder = AbsolutePath(dir);
    }
    {
        // The index lives in a folder of its own choosing; a file or a missing folder there would leave the search
        // without its index, behind a database error.
        CString used = indexFolder;
        if (used.IsEmpty())
            ReadSettingsString(u"ProjektPath", used);
        const std::string folder = MapWindowsPath(used).ToUtf8();
        if (!std::filesystem::is_directory(folder, ec))
            return Fail(folder, std::filesystem::exists(folder, ec)
                                    ? "Das ist kein Ordner, und der Projektindex (index.mdb) liegt in einem Ordner."
                                    : "Der Ordner existiert nicht, und der Projektindex (index.mdb) liegt in einem "
                                      "bestehenden Ordner.");
        const std::string index = folder + "/index.mdb";
        if (std::filesystem::exists(std::filesystem::symlink_status(index, ec)) &&
            !std::filesystem::is_regular_file(index, ec))
            return Fail(index, "Der Projektindex kann nicht gelesen werden, weil er keine Datei ist.");
    }
    CProjectSearchIndex::SetOutputLine([](const CString& line) { std::fprintf(stderr, "%s\n", line.ToUtf8().c_str()); });
    CProjectSearchIndex& search = CProjectSearchIndex::GetInstance();
    if (!indexFolder.IsEmpty())
        search.SetIndexFolder(AbsolutePath(indexFolder.ToUtf8()));
    search.m_nSubfolders = options.subfolders ? 1 : 0;
    search.m_Criteria.FileName = u"*.zlv";
    search.m_Criteria.Path = AbsolutePath(dir);
    search.m_Criteria.Project.Name = CString::FromUtf8(options.project);
    search.m_Criteria.NetText = netText;
    GetSearchAddress(search.m_Criteria).SearchTerm = CString::FromUtf8(options.builder);
    search.m_Results.RemoveAll();
    search.StartSearch();
    for (INT_PTR i = 0; i < search.m_Results.GetSize(); ++i)
        std::printf("%s\n", PathJoin(search.m_Results[i].Path, search.m_Results[i].FileName).ToUtf8().c_str());
    search.Close();
    return 0;
}

#ifdef LVTOOL_PRINT
// The LV through a print mask; the file is opened for reading and never saved.
int Print(const ToolOptions& options)
{
    // Without an LV (a catalogue's article list) the print runs over a new, empty one that is never saved.
    const bool withoutLv = options.args.size() == 1;
    const std::string file = withoutLv ? std::string() : options.args[1];
    PrepareFacade();
    CLVPersistanceManager pm;
    g_pm = &pm;
    if (withoutLv) {
        pm.Init(nullptr);
        if (!pm.NewWorkspace(nullptr))
            return Fail("lvtool print", "Der Druck ließ sich nicht vorbereiten, weil kein neues LV angelegt werden konnte.");
    } else if (const int failed = OpenLv(pm, file, true)) {
        return failed;
    }
    // Print masks show the wage types of the calculation data.
    LvKalkEnsure();
    // The article list prints the catalogue's current list: here every article of the manufacturer named.
    std::unique_ptr<CGuiManager> gui;
    if (!options.catalogue.empty()) {
        if (!CGuiManager::IsActiv())
            gui = std::make_unique<CGuiManager>();
        CzanKatalog::Initialize(nullptr, 1, nullptr);
        CMmdPM* catalogue = CzanKatalog::GetManager();
        if (!catalogue || !catalogue->BuildSearchSet(CString::FromUtf8(options.catalogue), true) ||
            catalogue->CurrentId().CompareNoCase(CString::FromUtf8(options.catalogue)) != 0)
            return Fail(options.catalogue, ("Einen Katalog " + options.catalogue + " gibt es nicht.").c_str());
        catalogue->ApplyFilter(CMmdFilter());
    }
    PrintRequest request;
    request.mask = withoutLv && options.mask.empty() ? std::string("Artikelliste") : options.mask;
    request.pdf = options.pdf;
    request.text = options.text;
    request.options = options.printOptions;
    const int result = PrintLv(pm, withoutLv ? CString() : AbsolutePath(file), request);
    pm.CloseWorkspace();
    if (!options.catalogue.empty())
        CzanKatalog::Close();
    g_pm = nullptr;
    return result != 0 ? result : (g_prompts.m_nErrors ? 1 : 0);
}
#endif

#ifndef LVTOOL_PRINT
// Printing needs the print engine, the catalogues and Qt's GUI part, which no other command loads: the tool's
// print library (this program with printing and the catalogues, built as a library beside it) runs the command,
// and the text type of a position, which fetches an article's text from the catalogues.
int RunPrintLibrary(int argc, char** argv)
{
    const CString path = PathJoin(PathFolderOf(GetModulePath(nullptr)), u"lvtool-print.so");
    HMODULE library = LoadLibrary(path);
    if (library == nullptr)
        return Fail(path.ToUtf8(), ("Die Bibliothek lässt sich nicht laden: " + GetLoadLibraryError().ToUtf8() + ".").c_str());
    using PrintMain = int (*)(int, char**);
    auto entry = ProcCast<PrintMain>(GetProcAddress(library, "LvToolPrintMain"));
    if (entry == nullptr)
        return Fail(path.ToUtf8(), "Das ist keine Druckbibliothek von lvtool.");
    return entry(argc, argv);
}
#endif

} // namespace

static int Run(const ToolOptions& options);

#ifdef LVTOOL_PRINT
// The print library's entry: lvtool hands it its command line when it prints.
extern "C" TV_EXPORT int LvToolPrintMain(int argc, char** argv)
#else
int main(int argc, char** argv)
#endif
{
    std::setlocale(LC_NUMERIC, "C");
    ToolOptions options;
    if (!ParseOptions(argc, argv, options)) {
        if (!options.wrong.empty())
            std::fprintf(stderr, "lvtool: %s\n", options.wrong.c_str());
        return Usage();
    }
    if (options.help) {
        const std::string command = options.args.empty() ? std::string() : options.args[0];
        if (command == "export")
            return ExportHelp();
        if (command == "set")
            return SetHelp();
        if (command == "print")
#ifdef LVTOOL_PRINT
            return PrintHelp();
#else
            return RunPrintLibrary(argc, argv); // the print options are the print engine's
#endif
        return Usage(stdout);
    }
    // Whatever a damaged file makes the layers below throw ends here, named with the file.
    const std::string file = options.args.size() > 1 ? options.args[1] : std::string("lvtool");
#ifndef LVTOOL_PRINT
    if ((!options.args.empty() && options.args.size() <= 2 && options.args[0] == "print") ||
        (options.args.size() == 5 && options.args[0] == "set" && options.args[3] == "POS_TextType"))
        return RunPrintLibrary(argc, argv);
#endif
    try {
        return Run(options);
    } catch (CException* e) {
        const CString text = CauseOf(e);
        return Fail(file, text.IsEmpty() ? "Die Datei kann nicht gelesen werden." : text.ToUtf8().c_str());
    } catch (const std::exception& e) {
        return Fail(file, e.what());
    }
}

static int Run(const ToolOptions& options)
{
    const std::vector<std::string>& args = options.args;
    if (args.size() == 2 && args[0] == "tree")
        return Show(args[1], false);
    if (args.size() == 2 && args[0] == "compare")
        return Show(args[1], true, options.rows);
    if (args.size() == 3 && args[0] == "import")
        return Import(options);
    if (args.size() == 3 && args[0] == "export")
        return Export(options);
    if (args.size() == 2 && args[0] == "ugl-listing")
        return UglListing(args[1]);
    if (args.size() == 3 && args[0] == "import-offer")
        return ImportOffer(options);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "positions")
        return Positions(args[1], args.size() == 3 ? args[2] : std::string(), options.articles);
    if (args.size() == 5 && args[0] == "set")
        return Set(options);
    if (args.size() == 2 && args[0] == "sap-update")
        return SapUpdate(options);
    if (args.size() == 2 && args[0] == "search")
        return Search(options);
#ifdef LVTOOL_PRINT
    if (args.size() == 2 && args[0] == "print")
        return Print(options);
    if (args.size() == 1 && args[0] == "print" && !options.catalogue.empty())
        return Print(options); // a catalogue's article list needs no LV
#endif
    bool known = false;
    for (const char* command : {"tree", "compare", "import", "export", "ugl-listing", "import-offer", "positions",
                                "set", "sap-update", "search", "print"})
        known = known || (!args.empty() && args[0] == command);
    std::fprintf(stderr, "lvtool: %s\n",
                 (known ? toolargs::WrongArguments(args[0]) : toolargs::UnknownCommand(args.empty() ? "" : args[0]))
                     .c_str());
    return Usage();
}
