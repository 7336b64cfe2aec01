// Filing text books and DATANORM deliveries from the program's import into a material data set.
#include "lv/app/LVTextBookImport.h"

#include "catalogue/zanKatalog.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/model/Travex.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "material/textbook/TextBookFiler.h"
#include "win32/FileDialogFolders.h"
#include "win32/PathUtil.h"
#include "win32/PromptFileFlags.h"
#include "win32/PromptService.h"

namespace {

bool g_bCancelled = false;
CString g_strReport;

// Problems of single records are listed up to this many; the rest are counted.
constexpr size_t kListedProblems = 20;

// The kind of file of the target dialog: a new data set is proposed where the last one was put.
const char16_t* const kDataSetKind = u"mmd";

// A file name made of the abbreviation: what the book's data brings never leads into another folder.
CString FileNameOf(const CString& id)
{
    CString name;
    for (int i = 0; i < id.GetLength(); ++i) {
        const char16_t c = id[i];
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c > 0x7f;
        name += plain ? c : u'_';
    }
    if (name.IsEmpty())
        name = u"Texthandbuch";
    return name + u".mmd";
}

// The output view shows one message at a time: the lines are gathered and shown with the import's outcome.
void Report(const CString& text)
{
    if (!g_strReport.IsEmpty())
        g_strReport += u"\n";
    g_strReport += text;
}

} // namespace

bool IsTextBookImport(const CzanExchangeParams* params)
{
    return params != nullptr &&
           (params->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg)) || params->IsKindOf(RUNTIME_CLASS(CThb15ImportDlg)) ||
            params->IsKindOf(RUNTIME_CLASS(CTormakTxtImportDlg)));
}

bool TakeTextBookImportCancelled()
{
    const bool cancelled = g_bCancelled;
    g_bCancelled = false;
    return cancelled;
}

CString TakeTextBookImportReport()
{
    CString report = g_strReport;
    g_strReport.Empty();
    return report;
}

int ListTextBookManufacturers(CzanExchangeInfoArray& rows)
{
    rows.RemoveAll();
    for (const CString& path : MmdReadDataSetList()) {
        CString id, name;
        if (!CTextBookFiler::ReadManufacturer(path, id, name))
            continue;
        CzanExchangeInfoData row;
        row.First = name;
        row.Second = id;
        rows.Add(row);
    }
    return 1;
}

CString ProposeTextBookTarget(const CString& id)
{
    for (const CString& path : MmdReadDataSetList()) {
        CString fileId, name;
        if (CTextBookFiler::ReadManufacturer(path, fileId, name) && fileId.CompareNoCase(id) == 0)
            return path;
    }
    return PathJoin(FileDialogFolder(kDataSetKind), FileNameOf(id));
}

int ImportIntoTextBook(CzanExchangeParams* params, CzanExchangeData* data)
{
    g_bCancelled = false;
    g_strReport.Empty();
    auto* page = dynamic_cast<CTextBookImportPage*>(params);
    if (page == nullptr || !IsTextBookImport(params))
        return 0;
    const bool datanorm = params->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg));
    auto* project = data != nullptr && data->IsKindOf(RUNTIME_CLASS(CLvProject)) ? static_cast<CLvProject*>(data)
                                                                                 : nullptr;
    if (!datanorm && project == nullptr)
        return 0;

    // The target: an existing data set of the manufacturer or a new file.
    const CString proposed = ProposeTextBookTarget(page->m_strManufacturerId);
    CPromptRequest request;
    request.kind = PromptKind::FileSave;
    request.strCaption = AppText(u"Ziel-Datensatz wählen");
    request.strFilter = AppText(u"Materialdatensatz (*.mmd)|*.mmd|Alle Dateien (*.*)|*.*||");
    request.strDefExt = u"mmd";
    request.strId = kDataSetKind;
    request.strInitialDir = PathFolderOf(proposed);
    request.strFileName = PathFileNameOf(proposed);
    request.nStyle = PROMPT_FILE_KEEP_EXISTING;
    const CPromptAnswer answer = CPromptService::Instance().Ask(request);
    if (answer.nResult != IDOK || answer.strPath.IsEmpty()) {
        g_bCancelled = true;
        Report(AppText(u"Import abgebrochen: kein Ziel-Datensatz gewählt."));
        return 0;
    }
    const CString target = answer.strPath;

    CTextBookFiler::Result result;
    bool done = false;
    LvShell().ProgressStart(AppText(datanorm ? u"DATANORM-Datei einlesen" : u"Texte im Datensatz ablegen"), 0, 1, 1);
    if (datanorm)
        done = CTextBookFiler::FileDatanorm(target, page->m_strManufacturerId, page->m_strManufacturerName,
                                            params->FilePath,
                                            params->Flag == 2   ? MMD_DATANORM_DETECT
                                            : params->Flag == 1 ? MMD_DATANORM_DOS
                                                                : 0,
                                            result);
    else
        done = CTextBookFiler::FileItems(target, page->m_strManufacturerId, page->m_strManufacturerName,
                                         project->Root.Items, result);
    LvShell().ProgressEnd();

    for (size_t i = 0; i < result.problems.size() && i < kListedProblems; ++i)
        Report(result.problems[i]);
    if (result.problems.size() > kListedProblems)
        Report(CString::Formatted(AppText(u"... und %d weitere Meldungen"),
                                  static_cast<int>(result.problems.size() - kListedProblems)));
    if (!done) {
        Report(result.error);
        // What the reader could not take it has named in its box already; a delivery read whole that filed
        // nothing is said in the output view, with the outcome.
        if (!result.nothingFiled)
            PromptMessageBox(result.error, MB_OK | MB_ICONERROR);
        return 0;
    }
    MmdAddRegisteredPath(target);
    RememberFileDialogFolder(kDataSetKind, PathFolderOf(target));
    // Offered at once where the program offers its data sets (Extras › Materialdaten), not after a restart, and
    // asked by the text book's look-ups (the text type "L", the article search) before its tab was ever shown.
    MmdActivateDataSets(nullptr);
    CzanKatalog::FollowDataSets();
    if (datanorm)
        Report(CString::Formatted(AppText(u"%d Artikel der DATANORM-Datei unter %s (%s) in %s abgelegt."), result.filed,
                                  page->m_strManufacturerId, page->m_strManufacturerName, target) +
               (result.unapplied > 0
                    ? CString::Formatted(AppText(u" %d Änderungs- oder Löschsätze nicht übernommen."), result.unapplied)
                    : CString()));
    else
        Report(CString::Formatted(AppText(u"%d Artikel unter %s (%s) in %s abgelegt, %d ohne Artikelnummer ausgelassen."),
                                  result.filed, page->m_strManufacturerId, page->m_strManufacturerName, target,
                                  result.skipped));
    return 1;
}
