// cattool: the manufacturers' catalogues (text books) from the command line.
//
//   cattool import-datanorm ID NAME FILE [--dos|--windows]
//                                                  makes the catalogue ID (display name NAME) from a DATANORM
//                                                  delivery: its folder below "CommonLib" with "desktop.info" and
//                                                  its data set; the delivery's texts are read in the code page its
//                                                  umlauts show unless one is chosen (--dos: 850, --windows: 1252);
//                                                  prints the data set's file, then "Der Katalog ID hat N Artikel."
//   cattool article ID NUMBER                      the article's short text and list price, tab-separated (the
//                                                  lines of the short text joined by "; ")
//   cattool list                                   one line per manufacturer: ID, name, "geschützt" or "beschreibbar";
//                                                  an info file that cannot be read is named (exit 1)
//   cattool groups ID                              the catalogue's goods groups ("W", text) and rebate groups ("R",
//                                                  name, value, "factor" or "percent"), one a line, tab-separated,
//                                                  each kind sorted by text
//
// Nothing here calculates: the calculation data are not opened. Exit codes: 0 done, 1 a problem (told as "cattool: ...: cause" on standard error), 2 wrong arguments. Messages the
// catalogue would show in a box go to standard error; questions are answered No.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ToolArgs.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "tarnel/CatalogManager.h"
#include "material/store/MmdInterface.h"
#include "win32/PromptService.h"

namespace {

int g_told = 0; // messages written so far

class CErrorPrompts : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        CString text = request.strText;
        text.Replace(u"\n", u" ");
        std::fprintf(stderr, "cattool: %s\n", text.ToUtf8().c_str());
        ++g_told;
        CPromptAnswer answer = DefaultPromptAnswer(request);
        if ((request.nStyle & MB_TYPEMASK) == MB_YESNO || (request.nStyle & MB_TYPEMASK) == MB_YESNOCANCEL)
            answer.nResult = IDNO;
        return answer;
    }
};

const std::string kCattoolUsage =
    std::string("Aufruf: cattool import-datanorm ID NAME DATEI [--dos|--windows]\n"
                "        cattool article ID NUMMER\n"
                "        cattool list\n"
                "        cattool groups ID\n"
                "        cattool --help\n"
                "import-datanorm legt den Katalog ID (mit dem angezeigten Namen NAME) aus einer DATANORM-Lieferung an\n"
                "(ihre Texte in der Codepage, die ihre Umlaute zeigen, außer mit --dos (850) oder --windows (1252));\n"
                "article gibt den Kurztext und den Listenpreis eines Artikels aus, list die Hersteller, groups die\n"
                "Waren- und Rabattgruppen eines Katalogs.\n") +
    toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kCattoolUsage.c_str(), asked);
}

int WrongArguments(const char* command)
{
    return toolargs::Refuse("cattool", toolargs::WrongArguments(command), kCattoolUsage.c_str());
}

std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

int ImportDatanorm(const std::vector<std::string>& args)
{
    std::vector<std::string> plain;
    CzanKatalog::ECharset charset = CzanKatalog::ECharset::Auto;
    for (const std::string& a : args) {
        if (a == "--dos")
            charset = CzanKatalog::ECharset::Dos;
        else if (a == "--windows")
            charset = CzanKatalog::ECharset::Windows;
        else
            plain.push_back(a);
    }
    if (plain.size() != 3)
        return WrongArguments("import-datanorm");
    const std::string problem = tooltext::InputProblem(plain[2], true);
    if (!problem.empty()) {
        std::fprintf(stderr, "cattool: %s: %s\n", plain[2].c_str(), problem.c_str());
        return 1;
    }
    const CString id = CString::FromUtf8(plain[0]);
    const CString name = CString::FromUtf8(plain[1]);
    CzanKatalog::InitializeWithoutGui(0, nullptr, false);
    const int toldBefore = g_told;
    if (!CzanKatalog::Import_Datanorm(id, name, AfxFileNameToString(plain[2]), charset)) {
        // Its cause is the message the import wrote just before, where it wrote one.
        std::fprintf(stderr, "cattool: %s: Der Katalog %s wurde %snicht angelegt.\n", plain[2].c_str(),
                     plain[0].c_str(), g_told > toldBefore ? "deshalb " : "");
        return 1;
    }
    CMmdPM* pm = CzanKatalog::GetManager();
    std::printf("%s\n", Utf8(pm ? pm->GetDataSetPath(id) : CString()).c_str());
    // What the delivery brought, so that a delivery read as empty is seen at once.
    const size_t articles = pm && pm->BuildSearchSet(id, true) ? pm->FullSet().size() : 0;
    std::printf("Der Katalog %s hat %zu Artikel.\n", plain[0].c_str(), articles);
    return 0;
}

int NoCatalogue(const std::string& id)
{
    std::fprintf(stderr, "cattool: %s: Einen Katalog %s gibt es nicht.\n", id.c_str(), id.c_str());
    return 1;
}

int Article(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return WrongArguments("article");
    CzanKatalog::InitializeWithoutGui(1, nullptr, false);
    CItemWork item;
    if (!CzanKatalog::GetArtikel(item, CString::FromUtf8(args[0]), CString::FromUtf8(args[1]))) {
        CMmdPM* pm = CzanKatalog::GetManager();
        if (!pm || pm->FindHersteller(CString::FromUtf8(args[0])) < 0)
            return NoCatalogue(args[0]);
        std::fprintf(stderr, "cattool: %s: Der Katalog hat keinen Artikel %s.\n", args[0].c_str(), args[1].c_str());
        return 1;
    }
    CString text = item.Description;
    text.Replace(u"\r\n", u"; ");
    text.Replace(u"\n", u"; ");
    std::printf("%s\t%.2f\n", Utf8(text).c_str(), item.ListEP);
    return 0;
}

int List(const std::vector<std::string>& args)
{
    if (!args.empty())
        return WrongArguments("list");
    CzanKatalog::InitializeWithoutGui(0, nullptr, false);
    const CArray<CHersteller>& list = CzanKatalog::GetHerstellerList();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        std::printf("%s\t%s\t%s\n", Utf8(list[i].m_strID).c_str(), Utf8(list[i].m_strName).c_str(),
                    list[i].m_bProtected ? "geschützt" : "beschreibbar");
    // A catalogue whose info file cannot be read is missing from the list: said, and the list is not whole.
    const std::vector<CString> problems = zanCatalogManager::getProblems();
    for (const CString& problem : problems)
        std::fprintf(stderr, "cattool: %s\n", Utf8(problem).c_str());
    return problems.empty() ? 0 : 1;
}

int Groups(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return WrongArguments("groups");
    CzanKatalog::InitializeWithoutGui(1, nullptr, false);
    CMmdPM* pm = CzanKatalog::GetManager();
    const CString id = CString::FromUtf8(args[0]);
    if (!pm || pm->FindHersteller(id) < 0 || !pm->SelectHersteller(id))
        return NoCatalogue(args[0]);
    CArray<DWORD> keys;
    CStringArray texts;
    pm->GoodsGroups(keys, texts);
    for (INT_PTR i = 0; i < texts.GetSize(); ++i)
        std::printf("W\t%s\n", Utf8(texts[i]).c_str());
    CArray<CRabGruppe> rebates;
    pm->GetRabattGruppen(id, rebates, 1);
    for (INT_PTR i = 0; i < rebates.GetSize(); ++i)
        std::printf("R\t%s\t%.2f\t%s\n", Utf8(rebates[i].m_strName).c_str(), rebates[i].m_dValue,
                    rebates[i].m_bMulti ? "factor" : "percent");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {"--dos", "--windows"}))
        return toolargs::Refuse("cattool", toolargs::UnknownOption(unknown), kCattoolUsage.c_str());
    if (argc < 2)
        return toolargs::Refuse("cattool", toolargs::UnknownCommand(""), kCattoolUsage.c_str());
    const std::vector<std::string> args(argv + 2, argv + argc);
    CErrorPrompts prompts;
    CPromptService::Instance().SetHandler(&prompts);
    int rc = 2;
    try {
        if (std::strcmp(argv[1], "import-datanorm") == 0)
            rc = ImportDatanorm(args);
        else if (std::strcmp(argv[1], "article") == 0)
            rc = Article(args);
        else if (std::strcmp(argv[1], "list") == 0)
            rc = List(args);
        else if (std::strcmp(argv[1], "groups") == 0)
            rc = Groups(args);
        else
            rc = toolargs::Refuse("cattool", toolargs::UnknownCommand(argv[1]), kCattoolUsage.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cattool: %s\n", e.what());
        rc = 1;
    } catch (...) {
        std::fprintf(stderr, "cattool: unexpected error\n");
        rc = 1;
    }
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
    CPromptService::Instance().SetHandler(nullptr);
    return rc;
}
