// cattool: the manufacturers' catalogues (text books) from the command line.
//
//   cattool import-datanorm ID NAME FILE [--dos|--windows]
//                                                  makes the catalogue ID (display name NAME) from a DATANORM
//                                                  delivery: its folder below "CommonLib" with "desktop.info" and
//                                                  its data set; the delivery's texts are read in the code page its
//                                                  umlauts show unless one is chosen (--dos: 850, --windows: 1252);
//                                                  prints the data set's file, then "N articles filed"
//   cattool article ID NUMBER                      the article's short text and list price, tab-separated (the
//                                                  lines of the short text joined by "; ")
//   cattool list                                   one line per manufacturer: ID, name, "protected" or "writable"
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
#include "material/store/MmdInterface.h"
#include "win32/PromptService.h"

namespace {

class CErrorPrompts : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        CString text = request.strText;
        text.Replace(u"\n", u" ");
        std::fprintf(stderr, "cattool: %s\n", text.ToUtf8().c_str());
        CPromptAnswer answer = DefaultPromptAnswer(request);
        if ((request.nStyle & MB_TYPEMASK) == MB_YESNO || (request.nStyle & MB_TYPEMASK) == MB_YESNOCANCEL)
            answer.nResult = IDNO;
        return answer;
    }
};

// Asked for with --help the usage goes to standard output and the call succeeds; after a wrong call it goes to
// standard error with exit code 2.
int Usage(std::FILE* out = stderr)
{
    std::fputs("usage:\n"
               "  cattool import-datanorm ID NAME FILE [--dos|--windows]\n"
               "  cattool article ID NUMBER\n"
               "  cattool list\n"
               "  cattool groups ID\n"
               "  cattool --help\n"
               "import-datanorm makes the catalogue ID (display name NAME) from a DATANORM delivery (its texts in the\n"
               "code page its umlauts show unless --dos (850) or --windows (1252) is given); article prints an\n"
               "article's short text and list price, list the manufacturers, groups a catalogue's goods and rebate\n"
               "groups.\n",
               out);
    std::fputs(toolargs::kExitStatus, out);
    return out == stdout ? 0 : 2;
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
        else if (a.rfind("--", 0) == 0)
            return Usage();
        else
            plain.push_back(a);
    }
    if (plain.size() != 3)
        return Usage();
    const std::string problem = tooltext::InputProblem(plain[2], true);
    if (!problem.empty()) {
        std::fprintf(stderr, "cattool: %s: %s\n", plain[2].c_str(), problem.c_str());
        return 1;
    }
    const CString id = CString::FromUtf8(plain[0]);
    const CString name = CString::FromUtf8(plain[1]);
    CzanKatalog::InitializeWithoutGui(0, nullptr, false);
    if (!CzanKatalog::Import_Datanorm(id, name, AfxFileNameToString(plain[2]), charset)) {
        std::fprintf(stderr, "cattool: %s: the catalogue %s was not made\n", plain[2].c_str(), plain[0].c_str());
        return 1;
    }
    CMmdPM* pm = CzanKatalog::GetManager();
    std::printf("%s\n", Utf8(pm ? pm->GetDataSetPath(id) : CString()).c_str());
    // What the delivery brought, so that a delivery read as empty is seen at once.
    const size_t articles = pm && pm->BuildSearchSet(id, true) ? pm->FullSet().size() : 0;
    std::printf("%zu %s filed\n", articles, articles == 1 ? "article" : "articles");
    return 0;
}

int Article(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return Usage();
    CzanKatalog::InitializeWithoutGui(1, nullptr, false);
    CItemWork item;
    if (!CzanKatalog::GetArtikel(item, CString::FromUtf8(args[0]), CString::FromUtf8(args[1]))) {
        std::fprintf(stderr, "cattool: %s: no article %s\n", args[0].c_str(), args[1].c_str());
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
        return Usage();
    CzanKatalog::InitializeWithoutGui(0, nullptr, false);
    const CArray<CHersteller>& list = CzanKatalog::GetHerstellerList();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        std::printf("%s\t%s\t%s\n", Utf8(list[i].m_strID).c_str(), Utf8(list[i].m_strName).c_str(),
                    list[i].m_bProtected ? "protected" : "writable");
    return 0;
}

int Groups(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Usage();
    CzanKatalog::InitializeWithoutGui(1, nullptr, false);
    CMmdPM* pm = CzanKatalog::GetManager();
    const CString id = CString::FromUtf8(args[0]);
    if (!pm || pm->FindHersteller(id) < 0 || !pm->SelectHersteller(id)) {
        std::fprintf(stderr, "cattool: %s: no such catalogue\n", args[0].c_str());
        return 1;
    }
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
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(stdout);
    if (argc < 2)
        return Usage();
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
            rc = Usage();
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
