// mattool's VDI 3805 commands: import a file into a data set, compile the products' functions, call a function.
#include <cstdio>
#include <algorithm>
#include <map>
#include "MatToolCommands.h"
#include "ToolInput.h"
#include "afx/AfxFileName.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/vdi/VdiAccess.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"
#include "material/vdi/VdiMmdStore.h"

namespace {

// Writes the text to stdout as UTF-8 bytes and adds no newline, so each caller puts its own "\n"
// into the text.
void Out(const CString& s)
{
    const std::string text = s.ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int ImportVdi(const std::vector<std::string>& args)
{
    // There are exactly two arguments here, because the command table gives import-vdi a minimum
    // and a maximum of two.
    const std::string& file = args[0];
    const std::string& out = args[1];
    // Only a regular file is read: a folder or a device is named, not read.
    std::string problem = tooltext::InputProblem(file, true);
    // This is chosen before the output check runs. If the input check failed, the message names
    // the input file; otherwise any later problem can only be about the output path.
    const std::string& named = problem.empty() ? out : file;
    if (problem.empty())
        problem = tooltext::OutputProblem(out);
    if (!problem.empty()) {
        std::fprintf(stderr, "mattool: %s: %s\n", named.c_str(), problem.c_str());
        return 1;
    }
    // A new data set is made current before the import, and the save below writes whatever set is
    // current at that point.
    MatToolNewDataSet();
    CVdiMmdStore store;
    CVdiImport import(store);
    const bool clean = import.ImportFile(AfxFileNameToString(file));
    // Every message names the file, the first 50 of them; then how many more there are.
    const std::vector<CString>& messages = import.Messages();
    for (std::size_t i = 0; i < messages.size() && i < 50; ++i)
        std::fprintf(stderr, "mattool: %s: %s\n", file.c_str(), messages[i].ToUtf8().c_str());
    // For example, 73 messages print the first 50 and then "... und 23 weitere Meldungen".
    if (messages.size() > 50)
        std::fprintf(stderr, "mattool: %s: ... und %d weitere Meldungen\n", file.c_str(), int(messages.size() - 50));
    // If nothing was stored, nothing is saved, even when there were no messages.
    if (!import.Stored()) {
        std::fprintf(stderr, "mattool: %s: Aus der Datei wurde nichts eingelesen.\n", file.c_str());
        return 1;
    }
    CMatDatenSatz* set = CMatLibrary::Instance().Current();
    if (!set->SaveFile(AfxFileNameToString(out))) {
        std::fprintf(stderr, "mattool: %s: %s\n", out.c_str(), set->m_strError.ToUtf8().c_str());
        return 1;
    }
    CString line;
    line.Format(u"%s: Produktteil %d, %d Datensätze\n", VdiPartTableName(import.Part()), import.Part(), import.Records());
    Out(line);
    // An import that produced messages still writes the data set and prints the summary, but the
    // exit code becomes 1.
    return clean ? 0 : 1;
}

// Every product record (110) of every product part table, with its path.
std::vector<std::pair<CString, VdiRec>> Products(const CVdiMmdStore& store)
{
    // Walks three levels below the root (record 0): the part tables, their children whose name
    // parses to the 100 code, and the 110 children of those. The path joins the three names with
    // "/".
    std::vector<std::pair<CString, VdiRec>> out;
    for (VdiRec part : store.Children(0))
        for (VdiRec r100 : store.Children(part)) {
            uint32_t code = 0;
            int n = 0;
            if (!VdiParseRecordName(store.Name(r100), code, n) || code != 0x01000000)
                continue;
            for (VdiRec r110 : store.Children(r100))
                if (VdiParseRecordName(store.Name(r110), code, n) && code == 0x01100000)
                    out.emplace_back(store.Name(part) + u"/" + store.Name(r100) + u"/" + store.Name(r110), r110);
        }
    return out;
}

// A leading "--earlier-rules" compiles with the earlier expression rules; false when the arguments are wrong.
bool TakeRulesOption(std::vector<std::string>& args, std::size_t minRest)
{
    // The option is recognised only in first position. It switches the legacy expression setting
    // on for the rest of the run, and nothing here switches it back.
    if (!args.empty() && args[0] == "--earlier-rules") {
        VdiSetLegacyExpressions(true);
        args.erase(args.begin());
    }
    // Example for vdi-call (minRest 3): "--earlier-rules a.mmd V F" leaves three arguments and
    // passes, while "--dos a.mmd V F" fails because an argument starting with "--" is still first.
    return args.size() >= minRest && (args.empty() || args[0].rfind("--", 0) != 0);
}

int VdiCompile(const std::vector<std::string>& givenArgs)
{
    std::vector<std::string> args = givenArgs;
    // The table allows one or two arguments, so after the option is taken exactly one path must
    // remain.
    if (!TakeRulesOption(args, 1) || args.size() != 1)
        return MatToolRefuseCall("vdi-compile");
    if (!MatToolOpenDataSet(args[0]))
        return 1;
    CVdiMmdStore store;
    int failures = 0, functions = 0;
    // Each product gets its own function list and compiler, so the functions of one product are
    // never compiled against another's.
    for (const auto& [path, product] : Products(store)) {
        // Compiled 600 record by 600 record, so that each message is told with the function it belongs to.
        CvdiFunctionList list;
        CVdiCompiler compiler;
        // The error collector is one shared instance, and it is cleared before each compile step
        // so that its messages belong only to that step.
        CVdiErrors& errors = CVdiErrors::Instance();
        errors.Clear();
        for (VdiRec r600 : store.Children(product)) {
            uint32_t code = 0;
            int n = 0;
            if (!VdiParseRecordName(store.Name(r600), code, n) || code != 0x06000000)
                continue;
            // Each 600 record's interface is compiled into the list before its function text.
            // Every interface message is printed with the record name and counts as one failure.
            compiler.CompileInterface(list, store.Values(r600).str());
            for (const CVdiMessage& m : errors.Messages()) {
                CString line;
                line.Format(u"%s\t(interface %s)\t%s (line %d)\n", path, store.Name(r600), m.strText, m.nLine);
                Out(line);
                ++failures;
            }
            errors.Clear();
            const CVdiFunctionSource source = VdiFunctionSource(store, r600);
            if (source.firstLines.empty())
                continue;
            // Notes which functions were already compiled, so that only the functions this text
            // newly compiles are matched to its messages.
            std::map<const CvdiFunction*, bool> before;
            for (const auto& f : list.Functions())
                before[f.get()] = f->m_bCompiled;
            compiler.CompileFunctions(list, source.text);
            // The functions of this text by their first line; a message belongs to the last one starting before it.
            std::vector<std::pair<int, const CvdiFunction*>> compiled;
            for (const auto& f : list.Functions())
                if (f->m_bCompiled && !before[f.get()])
                    compiled.emplace_back(f->m_code.size() > 1 && f->m_code[0] == TK_LINE ? int(f->m_code[1]) : 0,
                                          f.get());
            // A stable sort keeps functions that share a start line in list order.
            std::stable_sort(compiled.begin(), compiled.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            std::map<const CvdiFunction*, const CVdiMessage*> firstMessage;
            std::vector<const CVdiMessage*> outside;
            for (const CVdiMessage& m : errors.Messages()) {
                const CvdiFunction* owner = nullptr;
                for (const auto& [start, f] : compiled)
                    if (start <= m.nLine)
                        owner = f;
                if (!owner)
                    outside.push_back(&m);
                else if (!firstMessage.count(owner))
                    firstMessage[owner] = &m;
            }
            // Maps a line of the joined source text to the record that holds it and the line
            // within that record. When no record is found, the 600 record's name is used instead.
            auto where = [&](const CVdiMessage& m) {
                int inRecord = 0;
                const VdiRec rec = source.RecordOfLine(m.nLine, &inRecord);
                CString text;
                text.Format(u"%s (%s line %d)", m.strText, rec ? store.Name(rec) : store.Name(r600), inRecord);
                return text;
            };
            for (const CVdiMessage* m : outside) {
                Out(CString::Formatted(u"%s\t(%s)\t%s\n", path, store.Name(r600), where(*m)));
                ++failures;
            }
            // Prints one line per newly compiled function, either OK or its first message; each
            // function with a message adds one failure.
            for (const auto& [start, f] : compiled) {
                ++functions;
                auto it = firstMessage.find(f);
                if (it == firstMessage.end()) {
                    Out(CString::Formatted(u"%s\t%s\tOK\n", path, f->m_strName));
                } else {
                    Out(CString::Formatted(u"%s\t%s\t%s\n", path, f->m_strName, where(*it->second)));
                    ++failures;
                }
            }
            errors.Clear();
        }
    }
    // Finding no functions only adds a note on stderr; the exit code still depends only on the
    // failures.
    if (functions == 0)
        std::fprintf(stderr, "mattool: %s: Kein Produkt des Datensatzes hat Funktionen.\n", args[0].c_str());
    return failures ? 1 : 0;
}

// An argument's text as a value of the parameter's type; false when it is none.
bool SetArgument(CVdiVar* p, const std::string& text)
{
    if (p->IsArray() || p->m_values.empty()) // arrays and parameters no declaration typed take no argument
        return false;
    // Only the first value is set, because a scalar parameter holds its value at index 0.
    CVdiValue& v = p->m_values[0];
    char* end = nullptr;
    switch (p->m_nType) {
    case VDI_INTEGER: {
        long n = std::strtol(text.c_str(), &end, 10);
        // Parsing is base 10. An empty text, trailing characters or a value outside 32 bits is
        // rejected: "12" passes, but "12a" and "1.5" do not.
        if (text.empty() || *end || n < INT32_MIN || n > INT32_MAX)
            return false;
        v.nInt = int32_t(n);
        return true;
    }
    case VDI_REAL:
    case VDI_DOUBLE: {
        double d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end)
            return false;
        // Both the float and the double field are filled, so a REAL and a DOUBLE parameter read
        // the same argument.
        v.fReal = float(d);
        v.dDouble = d;
        return true;
    }
    case VDI_LOGICAL:
        // Matches are exact and case-sensitive, so "true" or ".true." is rejected.
        if (text == ".TRUE." || text == "T" || text == "1")
            v.nInt = 1;
        else if (text == ".FALSE." || text == "F" || text == "0")
            v.nInt = 0;
        else
            return false;
        return true;
    case VDI_CHARACTER:
        v.str = CString::FromUtf8(text).str();
        // The declared length grows to fit a longer argument, so the text is never cut; a shorter
        // argument leaves the declared length as it was.
        if (int(v.str.size()) > p->m_nCharLen)
            p->m_nCharLen = int(v.str.size());
        return true;
    default:
        return false;
    }
}

// A scalar prints as its single value; an array prints as "(/ 1, 2, 3 /)".
CString ValueText(const CVdiVar* v)
{
    if (!v->IsArray())
        return v->Value().ToString();
    CString s(u"(/ ");
    for (std::size_t i = 0; i < v->m_values.size(); ++i)
        s += (i ? CString(u", ") : CString()) + v->Value(i).ToString();
    return s + CString(u" /)");
}

int VdiCall(const std::vector<std::string>& givenArgs)
{
    std::vector<std::string> args = givenArgs;
    if (!TakeRulesOption(args, 3))
        return MatToolRefuseCall("vdi-call");
    if (!MatToolOpenDataSet(args[0]))
        return 1;
    const CString variant = CString::FromUtf8(args[1]);
    VdiSelection sel;
    // The first two numbers parsed from the variant pick the product by the numbers of its 100 and
    // 110 records.
    VdiKeyParse(sel.n, variant);
    CVdiMmdStore store;
    VdiRec product = 0;
    for (const auto& [path, rec] : Products(store)) {
        uint32_t code = 0;
        int n100 = 0, n110 = 0;
        // The parse results go unchecked here because Products returns only records whose names
        // parsed, and the parent is the 100 record they came through.
        VdiParseRecordName(store.Name(store.Parent(rec)), code, n100);
        VdiParseRecordName(store.Name(rec), code, n110);
        if (n100 == sel.n[0] && n110 == sel.n[1]) {
            product = rec;
            break;
        }
    }
    if (!product) {
        std::fprintf(stderr, "mattool: %s: Der Datensatz hat kein Produkt 100-%d/110-%d.\n", args[0].c_str(), sel.n[0], sel.n[1]);
        return 1;
    }
    // The whole product is compiled here. A null list means compilation failed, and the first
    // message in the shared errors is reported.
    std::unique_ptr<CvdiFunctionList> list = VdiBuildFunctions(store, product);
    if (!list) {
        std::fprintf(stderr, "mattool: Die Funktionen des Produkts lassen sich nicht übersetzen: %s\n",
                     CVdiErrors::Instance().FirstMessage().ToUtf8().c_str());
        return 1;
    }
    CvdiFunction* f = list->Find(CString::FromUtf8(args[2]));
    if (!f) {
        std::fprintf(stderr, "mattool: Das Produkt hat keine Funktion %s.\n", args[2].c_str());
        return 1;
    }
    // A wrong argument count is a call error with exit code 2, not a file problem. Arguments after
    // the first three map to parameters in order.
    if (args.size() - 3 != f->m_params.size()) {
        std::fprintf(stderr, "mattool: %s nimmt %d Argumente.\n", args[2].c_str(), int(f->m_params.size()));
        return 2;
    }
    // The arguments are written into the parameters themselves, so the lines printed after the run
    // show the values the function left in them.
    for (std::size_t i = 0; i < f->m_params.size(); ++i)
        if (!SetArgument(f->m_params[i], args[3 + i])) {
            std::fprintf(stderr, "mattool: Das Argument %d (%s) passt nicht zum Parameter %s.\n", int(i + 1),
                         args[3 + i].c_str(), f->m_params[i]->m_strName.ToUtf8().c_str());
            return 2;
        }
    CVdiInterpreter in;
    in.SetRecords(&store);
    if (!in.Run(f, sel)) {
        std::fprintf(stderr, "mattool: %s wurde abgebrochen: %s\n", args[2].c_str(),
                     CVdiErrors::Instance().FirstMessage().ToUtf8().c_str());
        return 1;
    }
    Out(CString(u"result = ") + ValueText(f->m_pResult) + u"\n");
    for (const CVdiVar* p : f->m_params)
        Out(p->m_strName + u" = " + ValueText(p) + u"\n");
    return 0;
}

} // namespace

// Each entry holds the name, usage, description, minimum and maximum argument count, and handler.
// A maximum of -1 means no limit, and the counts include a leading --earlier-rules.
std::vector<MatToolCommand> VdiCommands()
{
    return {
        {"import-vdi", "DATEI ZIEL.mmd",
         "liest eine VDI-3805-Datei in einen neuen Datensatz",
         2, 2, &ImportVdi},
        {"vdi-compile", "[--earlier-rules] DATEI.mmd",
         "übersetzt die Funktionen jedes Produkts: eine Zeile je Funktion (--earlier-rules: mit den früheren Regeln "
         "für Ausdrücke, um alte Ergebnisse nachzurechnen)",
         1, 2, &VdiCompile},
        {"vdi-call", "[--earlier-rules] DATEI.mmd VARIANTE FUNKTION ARGUMENT...",
         "führt eine Funktion des Produkts der Variante aus, gibt ihr Ergebnis und danach ihre Parameter aus",
         3, -1, &VdiCall},
    };
}
