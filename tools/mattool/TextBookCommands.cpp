// mattool's text-book commands: a THB 1.5 book or a tender-text database filed into a data set under its
// manufacturer.
#include <cstdio>

#include "MatToolCommands.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "exchange/formats/TextBookIO.h"
#include "exchange/model/TextImportPages.h"
#include "material/textbook/TextBookFiler.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// The parsed call: the two files, an optional manufacturer ID and name, and --dem, which Parse
// sets only when asked to accept a currency.
struct Options
{
    std::vector<std::string> files;
    CString id;
    CString name;
    bool dem = false;
};

// Options may stand anywhere. Any other argument starting with "--" fails the parse, including
// --dem when currency is false and a trailing --id or --name with no value. Success needs exactly
// two files.
bool Parse(const std::vector<std::string>& args, Options& o, bool currency)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "--id" || a == "--name") && i + 1 < args.size())
            (a == "--id" ? o.id : o.name) = CString::FromUtf8(args[++i]);
        else if (currency && a == "--dem")
            o.dem = true;
        else if (a.rfind("--", 0) == 0)
            return false;
        else
            o.files.push_back(a);
    }
    return o.files.size() == 2;
}

// The file name of the data set without folder and extension.
CString OutTitle(const std::string& path)
{
    // Only '/' separates folders; with none, npos + 1 wraps to 0 and the whole path is kept.
    // "lib/Acme.mmd" gives "Acme", while ".mmd" stays whole because the dot must lie past position
    // 0.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return CString::FromUtf8(name);
}

// What the readers' boxes said in this run: a reader that also lists the same cause among its problems is told once.
std::vector<CString>& TextBookToldTexts()
{
    // A function-local static, so the texts collect for the whole process and are shared by the
    // prompt handler and File.
    static std::vector<CString> told;
    return told;
}

bool TextBookTold(const CString& text)
{
    for (const CString& t : TextBookToldTexts())
        if (t == text)
            return true;
    return false;
}

// Messages of the readers go to standard error instead of a box.
class CErrorPrompts : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        CString text = request.strText;
        text.Replace(u"\n", u" ");
        // Each distinct text is printed once, compared after line breaks became spaces, the same
        // form in which File compares its problems.
        if (!TextBookTold(text)) {
            std::fprintf(stderr, "mattool: %s\n", text.ToUtf8().c_str());
            TextBookToldTexts().push_back(text);
        }
        // No user is asked; every request gets DefaultPromptAnswer.
        return DefaultPromptAnswer(request);
    }
};

int File(const Options& o, CTextBookImportPage& page, CLvStructure* structure)
{
    // Takes ownership of the reader's structure, so it is deleted on every return of this
    // function.
    std::unique_ptr<CLvStructure> owned(structure);
    for (const CString& p : TextBookReadProblems()) {
        CString line = p;
        line.Replace(u"\n", u" ");
        // Problems the prompt handler already printed are skipped.
        if (!TextBookTold(line))
            std::fprintf(stderr, "mattool: %s: %s\n", o.files[0].c_str(), line.ToUtf8().c_str());
    }
    if (!owned) {
        std::fprintf(stderr, "mattool: %s: Aus der Datei wurde nichts gelesen.\n", o.files[0].c_str());
        return 1;
    }
    CTextBookFiler::Result result;
    // Items are filed into the output data set under the page's manufacturer ID and name; the
    // filer's problems are printed even when filing succeeds.
    const bool done = CTextBookFiler::FileItems(AfxFileNameToString(o.files[1]), page.m_strManufacturerId,
                                                page.m_strManufacturerName, owned->Items, result);
    for (const CString& p : result.problems)
        std::fprintf(stderr, "mattool: %s: %s\n", o.files[0].c_str(), p.ToUtf8().c_str());
    if (!done) {
        std::fprintf(stderr, "mattool: %s: %s\n", o.files[1].c_str(), result.error.ToUtf8().c_str());
        return 1;
    }
    std::printf("%s %s: %d Artikel abgelegt, %d ohne Artikelnummer ausgelassen.\n",
                page.m_strManufacturerId.ToUtf8().c_str(), page.m_strManufacturerName.ToUtf8().c_str(),
                result.filed, result.skipped);
    return 0;
}

int ImportThb(const std::vector<std::string>& args)
{
    Options o;
    if (!Parse(args, o, true))
        return MatToolRefuseCall("import-thb");
    CErrorPrompts prompts;
    // The handler is installed before reading so the reader's prompts reach stderr; it is removed
    // once File returns.
    CPromptService::Instance().SetHandler(&prompts);
    CThb15ImportDlg page;
    page.FilePath = AfxFileNameToString(o.files[0]);
    if (const std::string problem = tooltext::InputProblem(o.files[0], true); !problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", o.files[0].c_str(), problem.c_str());
        return 1;
    }
    // What the book suggests, as the page does when the file is chosen; the arguments go before it.
    page.SuggestManufacturer(page.FilePath);
    // Given arguments override the suggestion: the ID passes through NormaliseAbbreviation, the
    // name is taken as given.
    if (!o.id.IsEmpty())
        page.m_strManufacturerId = CTextBookImportPage::NormaliseAbbreviation(o.id);
    if (!o.name.IsEmpty())
        page.m_strManufacturerName = o.name;
    // A book that names no manufacturer is filed under the data set's file name.
    if (page.m_strManufacturerId.IsEmpty())
        page.m_strManufacturerId = CTextBookImportPage::NormaliseAbbreviation(OutTitle(o.files[1]));
    if (page.m_strManufacturerName.IsEmpty())
        page.m_strManufacturerName = OutTitle(o.files[1]);
    // Currency 1 is chosen by --dem, 0 otherwise.
    page.m_nCurrency = o.dem ? 1 : 0;
    CLvStructure* structure = nullptr;
    ReadThb15File(&page, &structure, 1);
    const int rc = File(o, page, structure);
    CPromptService::Instance().SetHandler(nullptr);
    return rc;
}

int ImportTenderTexts(const std::vector<std::string>& args)
{
    Options o;
    if (!Parse(args, o, false))
        return MatToolRefuseCall("import-tender-texts");
    // The database names no manufacturer: without the arguments the data set's file name stands for it.
    const CString title = OutTitle(o.files[1]);
    // For example, ZIEL "out/Heiz.mmd" without options files under ID and name "Heiz", with the ID
    // still normalised below.
    if (o.id.IsEmpty())
        o.id = title;
    if (o.name.IsEmpty())
        o.name = title;
    CErrorPrompts prompts;
    CPromptService::Instance().SetHandler(&prompts);
    CTormakTxtImportDlg page;
    page.FilePath = AfxFileNameToString(o.files[0]);
    if (const std::string problem = tooltext::InputProblem(o.files[0], true); !problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", o.files[0].c_str(), problem.c_str());
        return 1;
    }
    page.m_strManufacturerId = CTextBookImportPage::NormaliseAbbreviation(o.id);
    page.m_strManufacturerName = o.name;
    CLvStructure* structure = nullptr;
    ReadTenderTextDatabase(&page, &structure, 1);
    const int rc = File(o, page, structure);
    CPromptService::Instance().SetHandler(nullptr);
    return rc;
}

} // namespace

// import-thb allows up to seven arguments: two files, two options with their values, and --dem.
std::vector<MatToolCommand> TextBookCommands()
{
    return {
        {"import-thb", "DATEI ZIEL.mmd [--id KÜRZEL] [--name NAME] [--dem]",
         "legt ein THB-1.5-Buch unter seinem Hersteller ab (Kürzel und Name aus dem Buch, wenn nicht genannt; --dem: "
         "Preise in DM)",
         2, 7, ImportThb},
        {"import-tender-texts", "DATEI ZIEL.mmd [--id KÜRZEL] [--name NAME]",
         "legt eine Ausschreibungstext-Datenbank unter dem Hersteller ab (beide aus dem Dateinamen von ZIEL, wenn "
         "nicht genannt)",
         2, 6, ImportTenderTexts},
    };
}
