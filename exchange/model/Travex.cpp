// The exchange facade: state, layout parameters, text helpers, imports, exports and the StLb selection.
#include "exchange/model/Travex.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/ShortText.h"
#include "exchange/model/TravexSettings.h"
#include "win32/FileDialogFolders.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

// Library state shared by every static member of CTravex. Initialize sets the first five. Import,
// Export and ReadStLb read it.
CString CTravex::DefaultFolder;
CString CTravex::ProgramName;
ZanExchangeFunc CTravex::ExchangeFunc = nullptr;
ZanExchangeInfoFunc CTravex::ExchangeInfoFunc = nullptr;
CString CTravex::SettingsPath;
CString CTravex::StLbFolder;
int CTravex::BidderFlag = 0;
CString CTravex::BidderName;
CString CTravex::ExportNote;

// Layout parameters. They stay empty until InitLayoutParams reads them from the settings.
// SetPosTitlesLV builds its titles from them.
CString CTravex::aktiv;
CString CTravex::naktiv;
CString CTravex::EPpfix;
CString CTravex::GPpfix;
CString CTravex::MATpfix;
CString CTravex::LOHNpfix;
CString CTravex::VTMaterial;
CString CTravex::VTNormal;
CString CTravex::VTStundenLohn;
CString CTravex::VTTextPos;
CString CTravex::VTZuAbschlag;
CString CTravex::VTEventual;
CString CTravex::VTAlternativ;
CString CTravex::VTBedarfMit;
CString CTravex::VTBedarfOhne;
CString CTravex::VTBauseits;

namespace {

// The formats in the order the facade tries them; readers and writers fill in their functions.
struct FormatSlot
{
    // Matched with IsKindOf, so a page derived from a listed class also finds this slot. The first
    // match in vector order wins.
    CRuntimeClass* pClass;
    const char16_t* pszName; // shown when the format is not available
    // Null until RegisterReader or RegisterWriter fills it. A slot whose function is still null
    // makes the format "not available".
    TravexReadFunc reader;
    TravexWriteFunc writer;
};

// A function-local static is built on first use. Readers that register from static objects in
// other source files therefore find the table ready, whatever the order of static initialisation.
std::vector<FormatSlot>& ImportSlots()
{
    static std::vector<FormatSlot> slots = {
        {RUNTIME_CLASS(CGaebImportDlg), u"GAEB", nullptr, nullptr},
        {RUNTIME_CLASS(CDatanormImportDlg), u"Datanorm", nullptr, nullptr},
        {RUNTIME_CLASS(CThb15ImportDlg), u"THB 1.5", nullptr, nullptr},
        {RUNTIME_CLASS(CAsdImportDlg), u"ASD", nullptr, nullptr},
        {RUNTIME_CLASS(CTormakTxtImportDlg), u"Tormak Texte", nullptr, nullptr},
    };
    return slots;
}

std::vector<FormatSlot>& ExportSlots()
{
    static std::vector<FormatSlot> slots = {
        {RUNTIME_CLASS(CGaebExportDlg), u"GAEB", nullptr, nullptr},
        {RUNTIME_CLASS(CExcelExportDlg), u"Excel", nullptr, nullptr},
        {RUNTIME_CLASS(CUglExportDlg), u"UGL", nullptr, nullptr},
        {RUNTIME_CLASS(CUniPlusExportDlg), u"UniPlus V6", nullptr, nullptr},
        {RUNTIME_CLASS(CExcelPlainExportDlg), u"Excel Liste", nullptr, nullptr},
        {RUNTIME_CLASS(CItemListExportDlg), u"Stückliste", nullptr, nullptr},
        {RUNTIME_CLASS(COrderListExportDlg), u"Bestellungsliste", nullptr, nullptr},
    };
    return slots;
}

// Held the same way as the slot tables. Null until RegisterStLbSelection; ReadStLb then falls back
// to its folder scan.
TravexStLbFunc& StLbSelection()
{
    static TravexStLbFunc select = nullptr;
    return select;
}

// Returns the first slot whose class the page is kind of, or null when none matches. params must
// not be null, since it is dereferenced.
const FormatSlot* FindSlot(const std::vector<FormatSlot>& slots, const CzanExchangeParams* params)
{
    for (const FormatSlot& slot : slots)
        if (params->IsKindOf(slot.pClass))
            return &slot;
    return nullptr;
}

// A null slot, from a page class in neither table, is named "?" in the message.
void ReportNotAvailable(const FormatSlot* slot, bool import)
{
    CString text;
    const CString name = slot ? CString(slot->pszName) : CString(u"?");
    if (import)
        text.Format(TravexTranslate(u"Der Import im Format '%s' ist in dieser Version nicht verfügbar."), name);
    else
        text.Format(TravexTranslate(u"Der Export im Format '%s' ist in dieser Version nicht verfügbar."), name);
    PromptMessageBox(text, MB_OK | MB_ICONSTOP);
}

// Exceptions never leave the library: a reader, writer or host callback that throws has failed.
template <class F> int Guarded(F&& call)
{
    // The call's own result passes through unchanged. Any MFC exception or std::exception is
    // reported to the user and turns into 0, the "failed" result of Import and Export.
    try {
        return call();
    } catch (CException* e) {
        e->ReportError();
        // MFC exceptions are thrown by pointer, so the caught object must be freed with Delete
        // after it is reported.
        e->Delete();
    } catch (const std::exception& e) {
        PromptMessageBox(CString::FromUtf8(e.what()), MB_OK | MB_ICONSTOP);
    }
    return 0;
}

// The host callback may replace the tree it was handed. Both trees are freed, and a pointer that
// is the same for both is deleted only once.
void DeleteTree(CzanExchangeData* tree, CzanExchangeData* other = nullptr)
{
    if (other && other != tree)
        delete other;
    delete tree;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// State and layout

int CTravex::Initialize(const CString& defaultFolder, const CString& programName, ZanExchangeFunc exchangeFunc,
                        ZanExchangeInfoFunc exchangeInfoFunc, const CString& settingsPath)
{
    DefaultFolder = defaultFolder;
    ProgramName = programName;
    ExchangeFunc = exchangeFunc;
    ExchangeInfoFunc = exchangeInfoFunc;
    // The trailing backslash lets Import and Export append a subkey name such as "ImportDlg"
    // directly.
    SettingsPath = settingsPath + u"\\";
    // Runs after the state is set. Each layout value that is missing from the settings is written
    // there with its default.
    InitLayoutParams();
    return 1;
}

void CTravex::InitLayoutParams()
{
    // Each default is written back when the setting is empty. Later runs therefore read the stored
    // text, even if the translation changes.
    ReadSettingsStringDefault(u"aktiv", aktiv, u"..........");
    ReadSettingsStringDefault(u"naktiv", naktiv, u"//////////");
    ReadSettingsStringDefault(u"EPpfix", EPpfix, TravexTranslate(u"EP"));
    ReadSettingsStringDefault(u"GPpfix", GPpfix, TravexTranslate(u"GP"));
    ReadSettingsStringDefault(u"MATpfix", MATpfix, TravexTranslate(u"Mat"));
    ReadSettingsStringDefault(u"LOHNpfix", LOHNpfix, TravexTranslate(u"Lohn"));
    ReadSettingsStringDefault(u"VTMaterial", VTMaterial, CString());
    ReadSettingsStringDefault(u"VTNormal", VTNormal, CString());
    ReadSettingsStringDefault(u"VTStundenLohn", VTStundenLohn, CString());
    ReadSettingsStringDefault(u"VTTextPos", VTTextPos, CString());
    ReadSettingsStringDefault(u"VTZuAbschlag", VTZuAbschlag, CString());
    ReadSettingsStringDefault(u"VTEventual", VTEventual, TravexTranslate(u"Eventual-Position"));
    ReadSettingsStringDefault(u"VTAlternativ", VTAlternativ, TravexTranslate(u"Alternativ-Position"));
    ReadSettingsStringDefault(u"VTBedarfMit", VTBedarfMit, TravexTranslate(u"Bedarfs-Position mit GP"));
    ReadSettingsStringDefault(u"VTBedarfOhne", VTBedarfOhne, TravexTranslate(u"Bedarfs-Position ohne GP"));
    ReadSettingsStringDefault(u"VTBauseits", VTBauseits, TravexTranslate(u"Bauseits-Position"));
}

void CTravex::SetPosTitlesLV(char16_t kind, CString& wageTitle, CString& materialTitle, CString& unitPriceTitle,
                             CString& totalTitle, CString& kindText)
{
    // Kinds not listed below, including a plain blank, use VTNormal.
    const CString* kindParam = &VTNormal;
    switch (kind) {
    case u'%':
        kindParam = &VTZuAbschlag;
        break;
    case u'A':
        kindParam = &VTAlternativ;
        break;
    case u'B':
        kindParam = &VTBauseits;
        break;
    case u'C':
        kindParam = &VTBedarfMit;
        break;
    case u'D':
        kindParam = &VTBedarfOhne;
        break;
    case u'E':
        kindParam = &VTEventual;
        break;
    case u'H':
        kindParam = &VTStundenLohn;
        break;
    case u'M':
        kindParam = &VTMaterial;
        break;
    case u'X':
        kindParam = &VTTextPos;
        break;
    default:
        break;
    }
    kindText.Empty();
    // An empty kind parameter leaves kindText empty. No underline is added then.
    if (!kindParam->IsEmpty())
        kindText = *kindParam;

    // Per column: 'a' counts, 'n' does not, '-' no title at all.
    const char* pattern = "aaaa";
    switch (kind) {
    case u'%':
        pattern = "--aa";
        break;
    case u'A':
    case u'B':
    case u'D':
    case u'E':
        pattern = "aaan";
        break;
    case u'H':
        pattern = "anaa";
        break;
    case u'M':
        pattern = "naaa";
        break;
    case u'X':
        pattern = "----";
        break;
    default:
        break;
    }
    // Example with the untranslated defaults: kind 'H' gives pattern "anaa". The wage title is
    // "Lohn" plus ten dots, the material title "Mat" plus ten slashes, and the EP and GP titles
    // get dots. Kind 'X' leaves all four titles empty.
    auto title = [&](char code, const CString& prefix) -> CString {
        if (code == '-')
            return CString();
        return prefix + (code == 'a' ? aktiv : naktiv);
    };
    wageTitle = title(pattern[0], LOHNpfix);
    materialTitle = title(pattern[1], MATpfix);
    unitPriceTitle = title(pattern[2], EPpfix);
    totalTitle = title(pattern[3], GPpfix);

    // The kind text is underlined with one dash per character. For example, "Eventual-Position"
    // (17 characters) becomes that text, CRLF, and 17 dashes.
    if (!kindText.IsEmpty()) {
        const int length = kindText.GetLength();
        kindText += u"\r\n";
        kindText += CString(u'-', length);
    }
}

CString CTravex::BuildKurzText(CString text, int lines)
{
    // Without the setting "ZeilenKurztext", KurzTextLines gives at most 0. A non-empty text then
    // comes back empty.
    return CutToLines(text, KurzTextLines(lines));
}

int CTravex::KurzTextLines(int lines)
{
    int setting = 0;
    // A missing or empty setting counts as 0, so the result is never above 0 then.
    if (!ReadSettingsInt(u"ZeilenKurztext", setting))
        setting = 0;
    return std::min(lines, setting);
}

// Each call counts CRs and LFs separately and cuts just before the n-th of either. Example:
// "a\r\nb\r\nc" with n 2 reaches the second CR at index 4 and gives "a\r\nb". n 0 gives an empty
// text for any non-empty input. A negative n never reaches zero and keeps the whole text.
std::u16string_view CutToLinesView(std::u16string_view text, int n)
{
    int crLeft = n;
    int lfLeft = n;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r')
            --crLeft;
        else if (c == u'\n')
            --lfLeft;
        if (crLeft == 0 || lfLeft == 0)
            return text.substr(0, i);
    }
    return text;
}

CString CTravex::CutToLines(const CString& text, int n)
{
    const std::u16string_view cut = CutToLinesView(text.View(), n);
    // When nothing was cut, the original CString is returned instead of building a new one from
    // the view.
    return cut.size() == text.View().size() ? text : CString(cut);
}

// Splits only at LF. Example: "a\r\nb\r\nc" with maxLines 2 collects "a\r\nb\r\n" and then drops
// the final CRLF, giving "a\r\nb". With fewer lines than maxLines, the rest is appended with
// nothing stripped. maxLines 0 gives an empty text, and a negative value returns everything.
CString CTravex::GetFirstLines(CString text, int maxLines)
{
    CString result;
    int count = 0;
    int pos = 0;
    for (;;) {
        if (count == maxLines) {
            // Drop the line end of the last line taken: its LF and a CR before it, as far as they are there.
            int length = result.GetLength();
            if (length > 0 && result[length - 1] == u'\n')
                --length;
            if (length > 0 && result[length - 1] == u'\r')
                --length;
            return result.Left(length);
        }
        const int lf = text.Find(u'\n', pos);
        if (lf < 0) {
            result += text.Mid(pos);
            return result;
        }
        result += text.Mid(pos, lf - pos + 1);
        ++count;
        pos = lf + 1;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Progress: shown by the host's progress where one is installed.

namespace {
ITravexProgress*& InstalledProgress()
{
    // One pointer for the whole library, which is not owned: installing another or null never
    // deletes the old one.
    static ITravexProgress* progress = nullptr;
    return progress;
}
} // namespace

ITravexProgress* SetTravexProgress(ITravexProgress* progress)
{
    // The previous progress is handed back so that the caller can restore it after its work.
    ITravexProgress* previous = InstalledProgress();
    InstalledProgress() = progress;
    return previous;
}

// A host may also follow the progress through plain callbacks.
namespace {
TravexProgressSink& ProgressSink()
{
    // Copied in by RegisterProgress. Any of its three callbacks may stay null and is then skipped.
    static TravexProgressSink sink;
    return sink;
}
} // namespace

void CTravex::RegisterProgress(const TravexProgressSink& sink)
{
    ProgressSink() = sink;
}

void CTravex::StartProgress(const CString& text, int lower, int upper, int step)
{
    ShowStatusProgress(text, lower, upper, step);
}
void CTravex::StepProgress() { StepStatusProgress(); }
void CTravex::EndProgress() { HideStatusProgress(); }

// Each progress call goes first to the sink, then to the installed progress. Either, both or
// neither may be present.
void ShowStatusProgress(const CString& caption, int start, int end, int step)
{
    if (ProgressSink().start)
        ProgressSink().start(caption, start, end, step);
    if (ITravexProgress* progress = InstalledProgress())
        progress->Start(caption, start, end, step);
}
void StepStatusProgress()
{
    if (ProgressSink().step)
        ProgressSink().step();
    if (ITravexProgress* progress = InstalledProgress())
        progress->Step();
}
void HideStatusProgress()
{
    if (ProgressSink().end)
        ProgressSink().end();
    if (ITravexProgress* progress = InstalledProgress())
        progress->End();
}
// Only an installed ITravexProgress can report a cancel. The plain callback sink has no way to.
bool StatusProgressCancelled()
{
    ITravexProgress* progress = InstalledProgress();
    return progress != nullptr && progress->Cancelled();
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

BOOL CTravex::ReadSettingsInt(const CString& name, int& value)
{
    CString text;
    TravexSettingsRead(name, text);
    // value is assigned from the text even when nothing was read. Callers that need to tell the
    // two apart must check the result.
    value = TravexTextToInt(text);
    return text.IsEmpty() ? FALSE : TRUE;
}

BOOL CTravex::ReadSettingsInt(const CString& name, int& value, int defaultValue)
{
    CString text;
    CString defaultText;
    defaultText.Format(u"%d", defaultValue);
    TravexSettingsRead(name, text, &defaultText);
    // The text read, or the default when the setting was missing, is written back. The setting
    // therefore exists after the first call.
    TravexSettingsWrite(name, text); // so that the value exists afterwards
    value = TravexTextToInt(text);
    return text.IsEmpty() ? FALSE : TRUE;
}

void CTravex::RememberFolder(const CString& folder)
{
    // An empty folder leaves both the default folder and the file dialogs' remembered folder
    // unchanged.
    if (folder.IsEmpty())
        return;
    DefaultFolder = folder;
    RememberFileDialogFolder(ExchangeDialogKind(), folder);
}

CString CTravex::ExchangeFolder()
{
    return FileDialogFolder(ExchangeDialogKind());
}

const CString& CTravex::ExchangeDialogKind()
{
    static const CString kind(u"Austausch");
    return kind;
}

BOOL CTravex::ReadSettingsString(const CString& name, CString& text)
{
    TravexSettingsRead(name, text);
    return text.IsEmpty() ? FALSE : TRUE;
}

void CTravex::WriteSettingsString(const CString& name, const CString& text)
{
    TravexSettingsWrite(name, text);
}

void CTravex::WriteSettingsInt(const CString& name, int value)
{
    CString text;
    text.Format(u"%d", value);
    TravexSettingsWrite(name, text);
}

void CTravex::ReadSettingsStringDefault(const CString& name, CString& text, const CString& defaultText)
{
    TravexSettingsRead(name, text);
    // Only an empty read uses the default. When the write fails, the settings are read once more,
    // so text ends up as whatever is stored now.
    if (text.IsEmpty()) {
        // Written, the value is the default; not written, whatever the settings hold now.
        if (TravexSettingsWrite(name, defaultText))
            text = defaultText;
        else
            TravexSettingsRead(name, text);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Formats

void CTravex::RegisterReader(CRuntimeClass* pageClass, TravexReadFunc reader)
{
    // Matches the exact class, not IsKindOf. A class in no slot is ignored without notice, and a
    // second registration replaces the first.
    for (FormatSlot& slot : ImportSlots())
        if (slot.pClass == pageClass)
            slot.reader = reader;
}

void CTravex::RegisterWriter(CRuntimeClass* pageClass, TravexWriteFunc writer)
{
    for (FormatSlot& slot : ExportSlots())
        if (slot.pClass == pageClass)
            slot.writer = writer;
}

void CTravex::RegisterStLbSelection(TravexStLbFunc select)
{
    StLbSelection() = select;
}

namespace {
std::vector<std::pair<CRuntimeClass*, TravexPageWindowFunc>>& PageWindows()
{
    static std::vector<std::pair<CRuntimeClass*, TravexPageWindowFunc>> windows;
    return windows;
}
} // namespace

// One entry per class: registering again replaces its function, while a new class is appended.
void CTravex::RegisterPageWindow(CRuntimeClass* pageClass, TravexPageWindowFunc show)
{
    for (auto& entry : PageWindows())
        if (entry.first == pageClass) {
            entry.second = show;
            return;
        }
    PageWindows().emplace_back(pageClass, show);
}

TravexPageWindowFunc CTravex::FindPageWindow(const CzanExchangeParams* page)
{
    if (!page)
        return nullptr;
    // Entries are searched in registration order with IsKindOf, skipping null functions. A window
    // registered for a base class therefore also serves derived pages that have none of their own.
    for (const auto& entry : PageWindows())
        if (entry.second && page->IsKindOf(entry.first))
            return entry.second;
    return nullptr;
}

BOOL CTravex::IsAvailable(const CzanExchangeParams* params)
{
    if (!params)
        return FALSE;
    if (params->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg)))
        return TRUE; // the host reads DATANORM itself
    // Direction 1 means import; every other value is treated as an export.
    const FormatSlot* slot = FindSlot(params->Direction == 1 ? ImportSlots() : ExportSlots(), params);
    if (!slot)
        return FALSE;
    return (params->Direction == 1 ? slot->reader != nullptr : slot->writer != nullptr) ? TRUE : FALSE;
}

int CTravex::Import(const CArray<long, const long&>& types)
{
    CImportDlg dlg(nullptr);
    dlg.SetRegistryPath(SettingsPath + u"ImportDlg", u"ImportDlg_WndPos");
    for (INT_PTR i = 0; i < types.GetSize(); ++i)
        dlg.m_arTypes.Add(types[i]);
    // -1 tells the caller that the user cancelled the choice dialog.
    if (dlg.DoModal() != IDOK)
        return -1;

    // The page is owned here from now on, and every path below ends with its DestroyWindow.
    std::unique_ptr<CzanExchangeParams> params(dlg.DetachParams());
    if (!params)
        return 0;

    CLvProject* tree = nullptr;
    int result = 0;
    bool callHost = false;
    // The DATANORM slot's reader is never consulted. The host reads the file itself and is called
    // with a null tree.
    if (params->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg))) {
        result = 1;
        callHost = true;
    } else {
        const FormatSlot* slot = FindSlot(ImportSlots(), params.get());
        if (!slot || !slot->reader) {
            ReportNotAvailable(slot, true);
        } else {
            result = Guarded([&] { return slot->reader(params.get(), &tree); });
            // A reader that stopped early may have left its progress standing.
            EndProgress();
            // A read the user ended (-1) gives the host nothing.
            callHost = result > 0 && tree != nullptr;
            // A positive result with a tree goes on to the host, and -1 stays -1. Everything else
            // becomes 0; for example, a reader that returns 2 with no tree gives 0.
            if (!callHost && result != -1)
                result = 0;
        }
    }

    if (callHost) {
        CzanExchangeData* data = tree;
        // Without a host callback the import counts as rejected, so result becomes 0.
        const int accepted = ExchangeFunc ? Guarded([&] { return ExchangeFunc(params.get(), &data); }) : 0;
        if (!accepted)
            result = 0;
        // The host may have swapped the tree in data. DeleteTree frees the reader's tree and any
        // replacement.
        DeleteTree(tree, data);
        tree = nullptr;
    }
    // Frees a tree the reader built but the host never received, for example after a read ended
    // with -1.
    delete tree;
    // Gives the page its DestroyWindow on every path where the choice dialog handed out a page.
    params->DestroyWindow();
    return result;
}

int CTravex::Export(const CArray<long, const long&>& types, const CString& fileName)
{
    CExportDlg dlg(nullptr);
    dlg.SetRegistryPath(SettingsPath + u"ExportDlg", u"ExportDlg_WndPos");
    dlg.m_strFileName = fileName;
    for (INT_PTR i = 0; i < types.GetSize(); ++i)
        dlg.m_arTypes.Add(types[i]);
    if (dlg.DoModal() != IDOK)
        return -1;

    std::unique_ptr<CzanExchangeParams> params(dlg.DetachParams());
    if (!params)
        return 0;

    // Ask the host for data only when there is a writer for it.
    const FormatSlot* slot = FindSlot(ExportSlots(), params.get());
    if (!slot || !slot->writer) {
        ReportNotAvailable(slot, false);
        params->DestroyWindow();
        return 0;
    }

    // Emptied before the host and writer run, so a note left by an earlier export is never shown
    // with this outcome.
    ExportNote.Empty();
    CzanExchangeData* data = nullptr;
    const int accepted = ExchangeFunc ? Guarded([&] { return ExchangeFunc(params.get(), &data); }) : 0;
    // The host may have stored a tree even when it rejected the export, so data is freed here too.
    if (!accepted || !data) {
        delete data;
        params->DestroyWindow();
        return 0;
    }
    // The writer's result is returned unchanged; an exception gives 0.
    const int result = Guarded([&] { return slot->writer(params.get(), data); });
    EndProgress();
    delete data;
    params->DestroyWindow();
    return result;
}

CItemExchange CTravex::ReadStLb(const CString& folder)
{
    // Kept in StLbFolder, which the selection callback receives, for use after the call.
    StLbFolder = folder;
    CItemExchange item;
    CString unit;
    CString text;
    int answer = IDCANCEL;
    if (TravexStLbFunc select = StLbSelection()) {
        answer = Guarded([&] { return select(StLbFolder, unit, text); });
    } else {
        // Without the selection dialog: tell whether there are books at all, and that they cannot be read here.
        bool found = false;
        std::error_code ec;
        // Any error opening or reading the folder ends the loop silently. A missing folder is then
        // reported as holding no books.
        const std::filesystem::path dir(MapWindowsPath(StLbFolder).ToUtf8());
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            // Book entries are names that begin with B or b and contain no dot.
            if (!name.empty() && (name[0] == 'B' || name[0] == 'b') && name.find('.') == std::string::npos) {
                found = true;
                break;
            }
        }
        if (!found)
            PromptMessageBox(TravexTranslate(u"Es wurden keine Standardleistungsbücher gefunden."),
                             MB_OK | MB_ICONINFORMATION);
        else
            PromptMessageBox(
                TravexTranslate(u"Die Auswahl aus Standardleistungsbüchern ist in dieser Version nicht verfügbar."),
                MB_OK | MB_ICONSTOP);
    }
    // Only a confirmed choice fills the item. On cancel, or without a selection callback, the
    // default-constructed item comes back.
    if (answer == IDOK) {
        item.Reset(0);
        item.Unit = unit;
        item.Description = text;
    }
    return item;
}
