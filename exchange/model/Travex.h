// The exchange facade: imports, exports, StLb positions, position titles and the library's settings access.
#pragma once

#include "exchange/model/LvProject.h"
#include "exchange/model/ZanExchangePlainData.h"
#include "exchange/model/ZanExchangeParams.h"


// The host's exchange callback: for an export it creates the tree the page needs and stores it in *data;
// for an import *data is the tree the reader built (null for DATANORM) and the host takes it over.
// Non-zero when the host accepted. The library deletes the tree after the call.
using ZanExchangeFunc = int (*)(CzanExchangeParams* params, CzanExchangeData** data);
// The host's exchange-info callback: fills rows for a page; non-zero on success.
using ZanExchangeInfoFunc = int (*)(CzanExchangeParams* params, CzanExchangeInfoArray& rows);

// Readers and writers of the formats register themselves here by the run-time class of their page
// (for example from a static object in their source file):
//   reader: builds a new tree in *tree (owned by the caller afterwards), non-zero on success;
//   writer: writes the tree or table in data (owned by the caller), non-zero on success.
// A page whose format has no reader or writer registered is reported as not available.
using TravexReadFunc = int (*)(CzanExchangeParams* params, CLvProject** tree);
using TravexWriteFunc = int (*)(CzanExchangeParams* params, CzanExchangeData* data);
// The StLb selection: shows the books in the folder and fills unit and text of the chosen position;
// returns IDOK or IDCANCEL.
using TravexStLbFunc = int (*)(const CString& folder, CString& unit, CString& text);
// The window of a parameter page, registered by the window layer: shows the page's options for the user to
// change and returns IDOK or IDCANCEL. Without one a page takes its values from its choice dialog's answer.
using TravexPageWindowFunc = INT_PTR (*)(CzanExchangeParams* page);
// Where the progress of the readers and writers is shown: the host's status bar.
struct TravexProgressSink
{
    void (*start)(const CString& text, int lower, int upper, int step) = nullptr;
    void (*step)() = nullptr;
    void (*end)() = nullptr;
};

class CTravex
{
public:
    CTravex() = delete;

    static int Initialize(const CString& defaultFolder, const CString& programName, ZanExchangeFunc exchangeFunc,
                          ZanExchangeInfoFunc exchangeInfoFunc, const CString& settingsPath);
    static void InitLayoutParams();
    static void SetPosTitlesLV(char16_t kind, CString& wageTitle, CString& materialTitle, CString& unitPriceTitle,
                               CString& totalTitle, CString& kindText);
    // The text up to its lines-th line end, at most as many lines as the setting "ZeilenKurztext" allows (none
    // without it).
    static CString BuildKurzText(CString text, int lines);
    // The number of lines BuildKurzText keeps: the lesser of lines and the setting (read on each call, so that a
    // long run reads it once and cuts its texts with CutToLines).
    static int KurzTextLines(int lines);
    // The text up to its n-th CR or n-th LF, whichever comes first; the whole text when it has fewer.
    static CString CutToLines(const CString& text, int n);
    static CString GetFirstLines(CString text, int maxLines);

    // -1 cancelled, 0 failed, else the reader's or writer's result.
    static int Import(const CArray<long, const long&>& types);
    static int Export(const CArray<long, const long&>& types, const CString& fileName);
    static CItemExchange ReadStLb(const CString& folder);

    // Progress of the readers and writers, shown where the host registered (nothing without a sink).
    static void RegisterProgress(const TravexProgressSink& sink);
    static void StartProgress(const CString& text, int lower, int upper, int step);
    static void StepProgress();
    static void EndProgress();

    // Settings in the host's profile section "Settings". The reads return whether the text read is not empty;
    // ReadSettingsInt with a default writes the text read back, so that the value exists afterwards.
    static BOOL ReadSettingsInt(const CString& name, int& value);
    static BOOL ReadSettingsInt(const CString& name, int& value, int defaultValue);
    static BOOL ReadSettingsString(const CString& name, CString& text);
    static void WriteSettingsString(const CString& name, const CString& text);
    static void WriteSettingsInt(const CString& name, int value);
    static void ReadSettingsStringDefault(const CString& name, CString& text, const CString& defaultText);

    static void RegisterReader(CRuntimeClass* pageClass, TravexReadFunc reader);
    static void RegisterWriter(CRuntimeClass* pageClass, TravexWriteFunc writer);
    static void RegisterStLbSelection(TravexStLbFunc select);
    static void RegisterPageWindow(CRuntimeClass* pageClass, TravexPageWindowFunc show);
    static TravexPageWindowFunc FindPageWindow(const CzanExchangeParams* page);
    static BOOL IsAvailable(const CzanExchangeParams* params);

    // The exchange pages share one folder: the folder of a file the user chose, typed or exported into becomes the
    // default folder, where every exchange page proposes its file and starts its file dialog next, in this run
    // and the next (kept as the file dialogs' kind ExchangeDialogKind). A folder of the program's own is not kept.
    static void RememberFolder(const CString& folder);
    // Where the exchange pages propose their files and start their file dialogs: the folder last used for an
    // exchange, else the user's documents folder (with a trailing "/"; never a folder of the program's own).
    static CString ExchangeFolder();
    // The kind of the exchange pages' file dialogs (one for all of them), under which their folder is kept.
    static const CString& ExchangeDialogKind();

    // Library state.
    static CString DefaultFolder;
    static CString ProgramName;
    static ZanExchangeFunc ExchangeFunc;
    static ZanExchangeInfoFunc ExchangeInfoFunc;
    static CString SettingsPath;
    static CString StLbFolder;
    // Set by the choice dialogs when the host offers type id 7: a bidder is selected in the host.
    static int BidderFlag;
    // The name of the host's selected bidder (empty when none): the GAEB import names where a bid goes.
    static CString BidderName;
    // What the writer of the last export has to say beside its outcome (what it left out of the file); emptied
    // as an export starts, shown by the host with the outcome.
    static CString ExportNote;

    // Layout parameters (InitLayoutParams).
    static CString aktiv;
    static CString naktiv;
    static CString EPpfix;
    static CString GPpfix;
    static CString MATpfix;
    static CString LOHNpfix;
    static CString VTMaterial;
    static CString VTNormal;
    static CString VTStundenLohn;
    static CString VTTextPos;
    static CString VTZuAbschlag;
    static CString VTEventual;
    static CString VTAlternativ;
    static CString VTBedarfMit;
    static CString VTBedarfOhne;
    static CString VTBauseits;
};

// Where the progress of long reads and writes is shown: the host installs one (its status bar); the user may ask
// there to end the work, which the readers and writers learn through StatusProgressCancelled.
class ITravexProgress
{
public:
    virtual ~ITravexProgress() = default;
    virtual void Start(const CString& caption, int lower, int upper, int step) = 0;
    virtual void Step() = 0;
    virtual void End() = 0;
    // The user asked to end the work since the last Start.
    virtual bool Cancelled() = 0;
};
// Installs the host's progress (null: none); returns the one installed before.
ITravexProgress* SetTravexProgress(ITravexProgress* progress);

// Status-bar progress of the readers and writers; nothing happens where no progress is installed.
void ShowStatusProgress(const CString& caption, int start, int end, int step);
void StepStatusProgress();
void HideStatusProgress();
bool StatusProgressCancelled();
