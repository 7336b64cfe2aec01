// lvtool print: an LV through a print mask into a PDF or a text file, without a screen.
#include "PrintCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>

#include "afx/AfxFileName.h"
#include "afxui/RuntimeFolderHold.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintJob.h"
#include "lv/print/LVPrintOptions.h"
#include "tools/common/ToolArgs.h"
#include "win32/PathUtil.h"

namespace {

// Print host that hands the print job the persistence manager and document path it was given; it
// keeps the raw manager pointer, so the manager must outlive the host and any job built on it.
class CToolPrintHost : public CLVPrintHost
{
public:
    explicit CToolPrintHost(CLVPersistanceManager* pm, const CString& document) : m_pm(pm), m_strDocument(document) {}
    CLVPersistanceManager* GetPM() override { return m_pm; }
    CString GetDocumentPath() override { return m_strDocument; }

private:
    CLVPersistanceManager* m_pm;
    CString m_strDocument;
};

// Fonts and PDF pages need Qt's GUI part; the tool never shows a window.
std::unique_ptr<QGuiApplication> EnsureGuiApplication()
{
    // An application that already exists is kept: the caller gets null and nothing is torn down
    // when it goes out of scope.
    if (QGuiApplication::instance())
        return nullptr;
    // A platform the caller set in the environment wins; only an unset one becomes offscreen, so
    // no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "lvtool";
    static char* argv[] = {name, nullptr};
    auto runtime = std::make_unique<CRuntimeFolderHold>();
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    runtime.reset();
    // Constructing the application can set the C locale from the environment; this puts the
    // decimal point back to '.' for printf and strtod.
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

} // namespace

int PrintHelp()
{
    std::fputs("Aufruf: lvtool print DATEI.zlv --mask NAME (--pdf ZIEL.pdf | --text ZIEL.txt) [--option NAME=WERT ...]\n"
               "                     [--catalogue ID]\n"
               "        lvtool print --catalogue ID (--pdf ZIEL.pdf | --text ZIEL.txt) [--mask NAME]\n"
               "                     [--option NAME=WERT ...]\n"
               "Druckt das LV durch eine Druckmaske in eine PDF- oder eine Textdatei; DATEI.zlv wird nur gelesen. NAME\n"
               "ist eine Maske, wie sie der Druckdialog aufzählt (eine \".prx\"-Datei des Ordners der Druckvorlagen:\n"
               "Leistungsverzeichnis, Angebot, Artikelliste, ...), oder der Pfad einer Maskendatei. --catalogue ID\n"
               "druckt die Artikelliste des Katalogs ID (jeden seiner Artikel; \"cattool list\" nennt die Kataloge);\n"
               "ohne LV druckt es durch die Maske Artikelliste, wenn keine andere genannt ist.\n"
               "Die Druckoptionen (--option NAME=WERT, wie sie der Druckdialog speichert; Namen gleich, ob groß oder\n"
               "klein geschrieben; eine nicht genannte Option hat ihre Voreinstellung):\n",
               stdout);
    // Each option is listed as "Name=" padded to 20 columns, followed by its meaning.
    for (const auto& [name, meaning] : CLVPrintOptions::OptionNames())
        std::printf("  %-20s %s\n", (name + u"=").ToUtf8().c_str(), meaning.ToUtf8().c_str());
    std::fputs(toolargs::kExitStatus, stdout);
    return 0;
}

int PrintLv(CLVPersistanceManager& pm, const CString& document, const PrintRequest& request)
{
    // The equality is true when both targets are empty or both are given, so exactly one of --pdf
    // and --text passes.
    if (request.mask.empty() || (request.pdf.empty() == request.text.empty())) {
        std::fputs("lvtool print: Es fehlt --mask NAME oder genau eines von --pdf ZIEL.pdf und --text ZIEL.txt.\n",
                   stderr);
        return 2;
    }
    // Held until PrintLv returns, so the application lives through both layout and writing.
    const auto app = EnsureGuiApplication();
    CToolPrintHost host(&pm, document);
    CLVPrintOptions options;
    // The first assignment refused stops the print with status 2, before any file is written.
    for (const std::string& assignment : request.options) {
        CString error;
        if (!options.SetFromText(CString::FromUtf8(assignment), error)) {
            std::fprintf(stderr, "lvtool print: %s\n", error.ToUtf8().c_str());
            return 2;
        }
    }
    // A mask is named as the print dialog lists it, or given as a file.
    CString mask = CString::FromUtf8(request.mask);
    // A name without '/' that is no existing path is looked up among the layouts: "Angebot"
    // becomes Angebot.prx in the print-layouts folder, while "masks/a.prx" or an existing file is
    // used as given.
    if (mask.Find(u'/') < 0 && !PathExists(mask))
        mask = PathJoin(host.GetPrintLayoutsPath(), mask + u".prx");
    options.m_strDruckMaske = mask;
    if (!request.text.empty())
        options.m_nPrintToFile = 1;
    CLVPrintJob job(&host);
    if (!job.PrepareLayout(options))
        return 1;
    // WriteTextFile and WritePdf both return nonzero when written, which this function maps to
    // status 0.
    const int written = request.pdf.empty() ? job.WriteTextFile(AfxFileNameToString(request.text))
                                            : job.WritePdf(AfxFileNameToString(request.pdf));
    return written ? 0 : 1;
}
