// The offer evaluation dialog.
#include "lv/app/DlgOfferEvaluation.h"

#include "afxui/AfxWin.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "hollix/ui/RuntimeControls.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "lv/projects/OfferEvaluator.h"
#include "uiext/zanStdOut.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNAMIC(CDlgOfferEvaluation, CDialogExt)

namespace {

constexpr UINT IDD_OFFER_EVALUATION = 2023;
constexpr UINT IDC_OE_SOURCE = 1001;
constexpr UINT IDC_OE_SOURCE_BROWSE = 1002;
constexpr UINT IDC_OE_TARGET = 1003;
constexpr UINT IDC_OE_TARGET_BROWSE = 1004;

const char16_t* const kDefaultName = u"Angebotsauswertung.sqlite";

void RegisterTemplate()
{
    // The static flag means the template is built and registered once per program run.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The size is in dialog units, 300 by 92. Each path edit has its "..." button at x 273.
    CDialogTemplate tpl(AppText(u"Angebotsauswertung"), 300, 92);
    tpl.Static(AppText(u"&Quellverzeichnis"), IDC_STATIC, 7, 7, 200, 9)
        .Edit(IDC_OE_SOURCE, 7, 18, 262, 12)
        .Button(u"...", IDC_OE_SOURCE_BROWSE, 273, 18, 20, 12)
        .Static(AppText(u"&Zieldatei"), IDC_STATIC, 7, 37, 200, 9)
        .Edit(IDC_OE_TARGET, 7, 48, 262, 12)
        .Button(u"...", IDC_OE_TARGET_BROWSE, 273, 48, 20, 12)
        .Button(AppText(u"Starten"), IDOK, 177, 71, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(AppText(u"Abbrechen"), IDCANCEL, 237, 71, 56, 14);
    AfxRegisterDialogTemplate(IDD_OFFER_EVALUATION, tpl);
}

CString Normalized(const CString& path)
{
    // Trailing slashes are stripped but a lone "/" is kept, e.g. "/data/lv//" becomes "/data/lv".
    // This makes folder paths comparable with and without a final slash.
    CString p = MapWindowsPath(path);
    while (p.GetLength() > 1 && p.Right(1) == u"/")
        p = p.Left(p.GetLength() - 1);
    return p;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgOfferEvaluation, CDialogExt)
ON_BN_CLICKED(IDC_OE_SOURCE_BROWSE, &CDlgOfferEvaluation::OnBrowseSource)
ON_BN_CLICKED(IDC_OE_TARGET_BROWSE, &CDlgOfferEvaluation::OnBrowseTarget)
ON_EN_KILLFOCUS(IDC_OE_SOURCE, &CDlgOfferEvaluation::OnSourceLeft)
END_MESSAGE_MAP()

CDlgOfferEvaluation::CDlgOfferEvaluation(CWnd* parent) : CDialogExt(IDD_OFFER_EVALUATION, parent)
{
    RegisterTemplate();
}

CDlgOfferEvaluation::~CDlgOfferEvaluation() = default;

BOOL CDlgOfferEvaluation::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    CString lvFolder;
    // The source default comes from the project path setting, else from the shell's default
    // project folder. It is then made to end in "/", so a file name can be joined onto it.
    if (!ReadSettingsString(u"ProjektPath", lvFolder) || lvFolder.IsEmpty())
        lvFolder = LvShell().GetDefaultProjectFolder();
    if (!lvFolder.IsEmpty() && lvFolder.Right(1) != u"/")
        lvFolder += u"/";
    ReadSettingsStringDefault(u"OfferEvalSrcDir", m_strSource, lvFolder);
    // The default target is kDefaultName inside the source folder just read, whether that came
    // from settings or from the fallback.
    ReadSettingsStringDefault(u"OfferEvalFileName", m_strTarget, PathJoin(m_strSource, kDefaultName));
    ShowControls();
    return TRUE;
}

void CDlgOfferEvaluation::TakeControls()
{
    CString source;
    CString target;
    GetDlgItemText(IDC_OE_SOURCE, source);
    GetDlgItemText(IDC_OE_TARGET, target);
    source.Trim();
    target.Trim();
    // A source typed anew takes along a target that lay in the old one, unless the target was typed anew too.
    if (target == m_strTarget) {
        // m_strTarget still holds the old target here, and FollowSource compares it against the
        // old source folder.
        FollowSource(source);
    } else {
        m_strSource = source;
        m_strTarget = target;
    }
}

// A target that lay in the source folder moves with it into the new one.
void CDlgOfferEvaluation::FollowSource(const CString& source)
{
    // An empty source, or the same folder after normalizing (case ignored), only takes over the
    // new text; the target stays as it was.
    if (source.IsEmpty() || Normalized(source).CompareNoCase(Normalized(m_strSource)) == 0) {
        m_strSource = source;
        return;
    }
    // This must be computed before m_strSource is overwritten, because it compares the target's
    // folder with the old source.
    const bool moves = Normalized(PathFolderOf(m_strTarget)).CompareNoCase(Normalized(m_strSource)) == 0;
    m_strSource = source;
    if (moves)
        m_strTarget = PathJoin(Normalized(source) + u"/", PathFileNameOf(m_strTarget));
}

void CDlgOfferEvaluation::OnSourceLeft()
{
    TakeControls();
    // Leaving the source field shows a target that moved along right away; the source field itself
    // is not rewritten.
    SetDlgItemText(IDC_OE_TARGET, m_strTarget);
}

void CDlgOfferEvaluation::ShowControls()
{
    SetDlgItemText(IDC_OE_SOURCE, m_strSource);
    SetDlgItemText(IDC_OE_TARGET, m_strTarget);
}

void CDlgOfferEvaluation::OnBrowseSource()
{
    // The typed text is taken first, so the folder dialog starts from it and a moved target
    // follows the typed state.
    TakeControls();
    const CString chosen =
        CPromptService::Instance().FolderDialog(AppText(u"Quellverzeichnis für die Auswertung"), m_strSource);
    if (chosen.IsEmpty())
        return;
    // The chosen folder is normalized and given a trailing "/", then passes through FollowSource
    // just like a typed source.
    FollowSource(Normalized(chosen) + u"/");
    ShowControls();
}

void CDlgOfferEvaluation::OnBrowseTarget()
{
    TakeControls();
    CString filter;
    filter.Format(u"%s (*.sqlite)|*.sqlite|%s (*.*)|*.*||", AppText(u"SQLite-Datenbanken"), AppText(u"Alle Dateien"));
    const CString chosen = CPromptService::Instance().FileDialog(false, AppText(u"Angebotsauswertung exportieren"),
                                                                 kDefaultName, filter, u"sqlite", m_strSource);
    if (chosen.IsEmpty())
        return;
    m_strTarget = chosen;
    ShowControls();
}

void CDlgOfferEvaluation::OnOK()
{
    TakeControls();
    // With an empty target the dialog stays open and no setting is written.
    if (m_strTarget.IsEmpty())
        return;
    // Both settings are written before the run, so they are kept even when the evaluation fails.
    WriteSettingsString(u"OfferEvalSrcDir", m_strSource);
    WriteSettingsString(u"OfferEvalFileName", m_strTarget);
    bool ok = false;
    // The output view shows one text at a time: what the run has to tell, then its outcome.
    CString text;
    {
        // The block ends the wait cursor and destroys the evaluator before the output is written.
        CWaitCursor wait;
        COfferEvaluator evaluator;
        ok = evaluator.Run(m_strSource, m_strTarget);
        for (const CString& line : evaluator.GetLog())
            text += line + u"\n";
    }
    text += ok ? AppText(u"Angebotsauswertung erfolgreich.") : AppText(u"Angebotsauswertung fehlgeschlagen.");
    CzanStdOut::StdOut(text);
    // The dialog closes with IDOK on failure as well; the outcome is reported only in the output
    // view.
    EndDialog(IDOK);
}
