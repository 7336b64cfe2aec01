// The list of manuals.
#include "lv/app/DlgManuals.h"

#include <algorithm>

#include "afxui/CListBox.h"
#include "afxui/DialogTemplate.h"
#include "hollix/Localizer.h"
#include "hollix/ProcessUtil.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/data/LvShell.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/ShellOpen.h"

namespace {

constexpr UINT IDD_MANUALS = 2024;
constexpr UINT IDC_MANUALS_LIST = 1148;

void RegisterManualsTemplate()
{
    // A template already registered under this id is kept, so every later construction reuses it.
    if (AfxHasOwnDialogTemplate(IDD_MANUALS))
        return;
    // The size is in dialog units, 260 by 150. The list fills the left side and the two buttons
    // are stacked at x 203.
    CDialogTemplate tpl(AppText(u"Handbücher"), 260, 150);
    // LBS_NOTIFY makes the list send the double click that the message map routes to OnDblClk.
    tpl.Control(u"ListBox", CString(), IDC_MANUALS_LIST, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE,
                7, 7, 190, 136)
        .Button(AppText(u"Öffnen"), IDOK, 203, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(AppText(u"Schließen"), IDCANCEL, 203, 25, 50, 14);
    AfxRegisterDialogTemplate(IDD_MANUALS, tpl);
}

} // namespace

IMPLEMENT_DYNAMIC(CDlgManuals, CDialogExt)

BEGIN_MESSAGE_MAP(CDlgManuals, CDialogExt)
ON_CONTROL(LBN_DBLCLK, IDC_MANUALS_LIST, &CDlgManuals::OnDblClk)
END_MESSAGE_MAP()

CDlgManuals::CDlgManuals(CWnd* parent) : CDialogExt(IDD_MANUALS, parent)
{
    RegisterManualsTemplate();
    // The window position is stored under the edition's settings key plus "\Dialogs", in the value
    // "Manuals_WndPos".
    SetRegistryPath(GetEditionInfo().m_strSettingsKey + u"\\Dialogs", u"Manuals_WndPos");
}

CDlgManuals::~CDlgManuals() = default;

CString CDlgManuals::ManualsFolder()
{
    // The program folder gets "Doc/" appended, and the localizer picks the current language's
    // version of that folder.
    return CLocalizer::instance()->GetLocalizedFile(LvShell().GetProgramFolder() + u"Doc/", 0);
}

std::vector<CString> CDlgManuals::FindManuals(const CString& folder)
{
    std::vector<CString> files = CFindFiles(folder, u"*.pdf").Files();
    // Only the file names are compared, with case ignored, so "a.pdf" comes before "B.pdf".
    std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) {
        return PathFileNameOf(a).CompareNoCase(PathFileNameOf(b)) < 0;
    });
    return files;
}

BOOL CDlgManuals::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    m_files = FindManuals(ManualsFolder());
    CWnd* list = GetDlgItem(IDC_MANUALS_LIST);
    // Strings are added only when the list control exists.
    const auto add = [&](const CString& text) {
        if (list)
            list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    };
    for (const CString& file : m_files)
        add(PathFileNameOf(file));
    // With no PDFs, one hint line is shown and both Open and the list are disabled. The hint's
    // index 0 also lies beyond m_files, so OnOK would ignore it.
    if (m_files.empty()) {
        add(AppText(u"Es ist kein Handbuch installiert."));
        if (CWnd* open = GetDlgItem(IDOK))
            open->EnableWindow(FALSE);
        if (list)
            list->EnableWindow(FALSE);
    } else if (list) {
        // The first manual is selected, so Open works without a click into the list.
        list->SendMessage(LB_SETCURSEL, 0);
    }
    return TRUE;
}

void CDlgManuals::OnDblClk()
{
    // A double click behaves exactly like the Open button.
    OnOK();
}

void CDlgManuals::OnOK()
{
    CWnd* list = GetDlgItem(IDC_MANUALS_LIST);
    const int sel = list ? static_cast<int>(list->SendMessage(LB_GETCURSEL)) : -1;
    // The list rows and m_files are filled in the same order, so a row index is a file index. No
    // selection (-1) or an index past the files does nothing.
    if (sel < 0 || sel >= static_cast<int>(m_files.size()))
        return;
    CString why;
    // If opening fails, the dialog stays open and shows the reason. Only success closes it with
    // IDOK.
    if (!ShellOpen::Open(m_files[static_cast<std::size_t>(sel)], &why)) {
        PromptMessageBox(CString::Formatted(AppText(u"Das Handbuch %s kann nicht geöffnet werden.\n%s"),
                                            PathFileNameOf(m_files[static_cast<std::size_t>(sel)]), why),
                         MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}
