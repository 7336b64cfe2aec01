// The standard text book dialog.
#include "exchange/ui/StlbdlgDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "afx/AfxFileName.h"
#include "afxui/AfxWin.h"
#include "afxui/CEdit.h"
#include "afxui/CListBox.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

// Everything below builds and drives one modal dialog, and runs nothing until RunStLbSelection
// constructs it; the facade reaches that function through the registration at the end of the file.
IMPLEMENT_DYNAMIC(CStlbdlgDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CStlbdlgDlg, CDialogExt)
ON_EN_CHANGE(IDC_STLB_NUMBER, &CStlbdlgDlg::OnNumberChange)
ON_CONTROL(LBN_DBLCLK, IDC_STLB_BOOKS, &CStlbdlgDlg::OnBookDblClk)
ON_CONTROL(LBN_DBLCLK, IDC_STLB_NUMBERS, &CStlbdlgDlg::OnNumbersDblClk)
ON_CONTROL(LBN_SELCHANGE, IDC_STLB_NUMBERS, &CStlbdlgDlg::OnNumbersSelChange)
END_MESSAGE_MAP()

namespace {

// Builds the dialog's layout in dialog units and registers it under IDD_STLB, so CDialogExt can
// create the dialog from that id without a resource.
void RegisterTemplate()
{
    // A process-wide flag lets each later construction skip the building and registering.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(TravexTranslate(u"Standard Leistungsbuch"), 420, 262);
    constexpr DWORD list = WS_BORDER | WS_VSCROLL | WS_TABSTOP;
    // The numbers list and its group box overlap the entry texts. OnInitDialog hides them at once,
    // and ShowPopup moves them beside the typed number when they are shown.
    tpl.Static(TravexTranslate(u"Leistungsbücher"), IDC_STATIC, 5, 5, 80, 9)
        .Control(u"ListBox", CString(), IDC_STLB_BOOKS, list, 5, 15, 80, 110)
        .Static(TravexTranslate(u"StLb-Nummer"), IDC_STATIC, 92, 5, 100, 9)
        .Edit(IDC_STLB_NUMBER, 92, 15, 150, 12)
        .Static(TravexTranslate(u"Texte des Eintrags"), IDC_STATIC, 92, 31, 200, 9)
        .Control(u"ListBox", CString(), IDC_STLB_TEXTS, WS_BORDER | WS_VSCROLL, 92, 41, 323, 84)
        .Static(TravexTranslate(u"Positionstext"), IDC_STATIC, 5, 131, 100, 9)
        .Control(u"ListBox", CString(), IDC_STLB_POSITION, WS_BORDER | WS_VSCROLL, 5, 141, 410, 96)
        .Button(TravexTranslate(u"OK"), IDOK, 311, 243, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(TravexTranslate(u"Abbrechen"), IDCANCEL, 365, 243, 50, 14)
        // The pop-up list of the next level's numbers, hidden until asked for (Right).
        .Button(CString(), IDC_STLB_FRAME, 150, 24, 62, 74, BS_GROUPBOX)
        .Control(u"ListBox", CString(), IDC_STLB_NUMBERS, list, 153, 27, 56, 64);
    AfxRegisterDialogTemplate(IDD_STLB, tpl);
}

} // namespace

CStlbdlgDlg::CStlbdlgDlg(const CString& folder, CWnd* parent) : CDialogExt(IDD_STLB, parent), m_strFolder(folder)
{
    RegisterTemplate();
}

CStlbdlgDlg::~CStlbdlgDlg() = default;

// A folder that is missing or cannot be read leaves the error in ec. The loop then runs zero times
// and the list is empty, which OnInitDialog reports as no books found.
std::vector<CString> CStlbdlgDlg::ListBooks(const CString& folder)
{
    std::vector<CString> books;
    std::error_code ec;
    const std::filesystem::path dir(MapWindowsPath(folder).ToUtf8());
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const CString name = AfxFileNameToString(entry.path().filename().string());
        // "B" and seven characters, without an extension.
        if (name.GetLength() != 8 || (name[0] != u'B' && name[0] != u'b') || name.Find(u'.') >= 0 ||
            !entry.is_regular_file(ec))
            continue;
        // For example, a file named "B1234567" is listed as "123 45.67". OpenSelectedBook turns
        // that text back into the file name.
        books.push_back(CString::Formatted(u"%c%c%c %c%c.%c%c", name[1], name[2], name[3], name[4], name[5], name[6],
                                           name[7]));
    }
    std::sort(books.begin(), books.end());
    return books;
}

CListBox* CStlbdlgDlg::List(UINT id)
{
    // The id must name one of the template's list boxes, because callers use the pointer without a
    // check.
    return static_cast<CListBox*>(GetDlgItem(static_cast<int>(id)));
}

BOOL CStlbdlgDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The number list stays hidden until Right asks for it.
    ShowPopup(false);
    m_books = ListBooks(m_strFolder);
    if (m_books.empty()) {
        PromptMessageBox(TravexTranslate(u"Es wurden keine Standardleistungsbücher gefunden."), MB_OK | MB_ICONINFORMATION);
        // With no books, the dialog ends as cancelled, so RunStLbSelection returns IDCANCEL.
        EndDialog(IDCANCEL);
        return FALSE;
    }
    for (const CString& b : m_books)
        List(IDC_STLB_BOOKS)->AddString(b);
    List(IDC_STLB_BOOKS)->SetCurSel(0);
    OpenSelectedBook();
    return FALSE;
}

// Every call drops the former reader, even when the new selection has no book behind it.
void CStlbdlgDlg::OpenSelectedBook()
{
    CListBox* books = List(IDC_STLB_BOOKS);
    const int sel = books ? books->GetCurSel() : -1;
    CString text;
    if (sel >= 0)
        books->GetText(sel, text);
    SetWindowText(text.IsEmpty() ? TravexTranslate(u"Standard Leistungsbuch")
                                 : CString::Formatted(TravexTranslate(u"Standard Leistungsbuch (%s)"), text));
    m_pReader.reset();
    // Text shorter than "123 45.67" (nine characters), such as an empty selection, leaves the
    // dialog without a reader. ListLevel then disables both lists and the position text stays
    // empty.
    if (text.GetLength() < 9)
        return;
    // The inverse of ListBooks: "123 45.67" gives Mid(0,3) "123", Mid(4,2) "45" and Mid(7,2) "67",
    // so the file is "B1234567".
    const CString file = CString::Formatted(u"B%s%s%s", text.Mid(0, 3), text.Mid(4, 2), text.Mid(7, 2));
    m_pReader = std::make_unique<CReadStLb>(TravexJoinPath(m_strFolder, file));
    // The counter makes OnNumberChange ignore the EN_CHANGE that SetDlgItemText sends. Without it,
    // that handler would list the level and rebuild the text a second time.
    ++m_nUpdating;
    // The typed number starts as the book's first three characters, for example "123".
    SetDlgItemText(IDC_STLB_NUMBER, text.Left(3));
    --m_nUpdating;
    ListLevel(-1);
    RebuildPositionText();
    CaretToEnd();
}

CString CStlbdlgDlg::TypedNumber()
{
    CString typed;
    GetDlgItemText(IDC_STLB_NUMBER, typed);
    return typed;
}

void CStlbdlgDlg::CaretToEnd()
{
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_STLB_NUMBER))) {
        const int n = TypedNumber().GetLength();
        // For the number "12345", SetSel(5, 5) puts the caret after the last character.
        edit->SetSel(n, n);
    }
}

void CStlbdlgDlg::ListLevel(int wanted)
{
    CListBox* numbers = List(IDC_STLB_NUMBERS);
    CListBox* texts = List(IDC_STLB_TEXTS);
    std::vector<CString> numberList, textList;
    // When there is no reader or the reader lists nothing, both lists end empty and disabled. A
    // wanted index of -1 leaves the number list without a selection.
    const bool enabled = m_pReader && m_pReader->ListLevel(wanted, numberList, textList);
    numbers->ResetContent();
    texts->ResetContent();
    numbers->EnableWindow(enabled);
    texts->EnableWindow(enabled);
    for (const CString& n : numberList)
        numbers->AddString(n);
    for (const CString& t : textList)
        texts->AddString(t);
    if (wanted >= 0)
        numbers->SetCurSel(wanted);
}

void CStlbdlgDlg::RebuildPositionText()
{
    CListBox* position = List(IDC_STLB_POSITION);
    position->ResetContent();
    if (!m_pReader)
        return;
    // The reader assembles the text from whatever number is typed, complete or not. The list then
    // shows the reader's lines afresh.
    m_pReader->BuildPositionText(TypedNumber());
    for (const CString& line : m_pReader->GetPositionLines())
        position->AddString(line);
}

void CStlbdlgDlg::ShowPopup(bool show)
{
    m_bPopup = show;
    if (show) {
        // Right of the typed number, at the dialog font's average character width, below the edit's top.
        CRect edit;
        GetDlgItem(IDC_STLB_NUMBER)->GetWindowRect(&edit);
        ScreenToClient(&edit);
        // For the number "12345", the list lands 4*5+4 = 24 dialog units right of the edit's left
        // edge and 3 units below its top. AfxMapDialogRect turns both values into pixels.
        CRect step(0, 0, 4 * TypedNumber().GetLength() + 4, 3);
        AfxMapDialogRect(this, &step);
        CRect list;
        GetDlgItem(IDC_STLB_NUMBERS)->GetWindowRect(&list);
        ScreenToClient(&list);
        const int x = edit.left + step.right;
        const int y = edit.top + step.bottom;
        GetDlgItem(IDC_STLB_NUMBERS)->MoveWindow(x, y, list.Width(), list.Height());
        // The group box surrounds the list, with a border of step.bottom pixels on each side.
        GetDlgItem(IDC_STLB_FRAME)->MoveWindow(x - step.bottom, y - step.bottom, list.Width() + 2 * step.bottom,
                                               list.Height() + 2 * step.bottom);
    }
    GetDlgItem(IDC_STLB_NUMBERS)->ShowWindow(show ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_STLB_FRAME)->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CStlbdlgDlg::OnNumberChange()
{
    if (m_nUpdating)
        return;
    ShowPopup(false);
    RebuildPositionText();
    ListLevel(-1);
    // The book list stays enabled only while the number has at most three characters, that is,
    // while no position inside the book has been typed.
    List(IDC_STLB_BOOKS)->EnableWindow(TypedNumber().GetLength() <= 3);
}

void CStlbdlgDlg::TakeNumber(int index)
{
    CListBox* numbers = List(IDC_STLB_NUMBERS);
    // A negative index, such as GetCurSel on a list with no selection, takes nothing.
    if (!m_pReader || index < 0 || index >= numbers->GetCount())
        return;
    CString chosen;
    numbers->GetText(index, chosen);
    // The first GetLevel() characters of the typed number are kept and the chosen entry is
    // appended. For example, level 3, typed "12345" and chosen "07" give "12307".
    const CString typed = TypedNumber().Left(m_pReader->GetLevel()) + chosen;
    // The entry is selected in the reader before the position text and the next level are rebuilt
    // from it.
    m_pReader->SelectEntry(index);
    ++m_nUpdating;
    SetDlgItemText(IDC_STLB_NUMBER, typed);
    --m_nUpdating;
    RebuildPositionText();
    ListLevel(-1);
    CaretToEnd();
    List(IDC_STLB_BOOKS)->EnableWindow(typed.GetLength() <= 3);
}

void CStlbdlgDlg::OnBookDblClk()
{
    OpenSelectedBook();
}

void CStlbdlgDlg::OnNumbersDblClk()
{
    ShowPopup(false);
    TakeNumber(List(IDC_STLB_NUMBERS)->GetCurSel());
}

void CStlbdlgDlg::OnNumbersSelChange()
{
    CListBox* texts = List(IDC_STLB_TEXTS);
    texts->ResetContent();
    if (!m_pReader)
        return;
    // GetCurSel may return -1, and EntryTexts receives it unchanged.
    for (const CString& t : m_pReader->EntryTexts(List(IDC_STLB_NUMBERS)->GetCurSel()))
        texts->AddString(t);
}

BOOL CStlbdlgDlg::PreTranslateMessage(MSG* pMsg)
{
    // The keys act when pressed: the window layer hands only pressed keys to the dialog before the control.
    // Backspace needs nothing here: the changed number enables the book list again (OnNumberChange).
    if (pMsg->message != WM_KEYDOWN)
        return CDialogExt::PreTranslateMessage(pMsg);
    const bool shortNumber = TypedNumber().GetLength() <= 3;
    CListBox* books = List(IDC_STLB_BOOKS);
    switch (pMsg->wParam) {
    case VK_RETURN:
        if (m_bPopup) {
            ShowPopup(false);
            TakeNumber(List(IDC_STLB_NUMBERS)->GetCurSel());
            GetDlgItem(IDC_STLB_NUMBER)->SetFocus();
            CaretToEnd();
        } else {
            OpenSelectedBook();
        }
        // Returning TRUE keeps the key from the focused control, so Return neither closes the
        // dialog nor reaches the edit.
        return TRUE;
    case VK_LEFT:
        ShowPopup(false);
        GetDlgItem(IDC_STLB_NUMBER)->SetFocus();
        CaretToEnd();
        if (shortNumber)
            books->EnableWindow(TRUE);
        return TRUE;
    case VK_UP:
    case VK_DOWN:
        if (shortNumber && !m_bPopup && books->GetCount() > 0) {
            const int n = books->GetCount();
            // Adding n-1 modulo n steps back by one and wraps around. With four books and the
            // first one selected, Up gives (0+3)%4 = 3, the last book.
            const int step = pMsg->wParam == VK_UP ? n - 1 : 1;
            // A list without a selection counts as being on its first entry.
            books->SetCurSel((std::max(0, books->GetCurSel()) + step) % n);
            OpenSelectedBook();
            return TRUE;
        }
        // While the number is longer or the list is shown, Up and Down reach the focused control
        // unchanged.
        break;
    case VK_RIGHT:
        // With nothing typed, Right moves into the book list instead of opening an empty level.
        if (TypedNumber().IsEmpty()) {
            books->SetFocus();
            return TRUE;
        }
        ShowPopup(true);
        if (List(IDC_STLB_NUMBERS)->GetCurSel() < 0 && List(IDC_STLB_NUMBERS)->GetCount() > 0)
            List(IDC_STLB_NUMBERS)->SetCurSel(0);
        GetDlgItem(IDC_STLB_NUMBERS)->SetFocus();
        return TRUE;
    default:
        break;
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

void CStlbdlgDlg::OnOK()
{
    // Without an opened book, OK leaves both results as they were: empty on a new dialog.
    if (m_pReader) {
        m_strText = m_pReader->GetResultText();
        m_strUnit = m_pReader->GetUnit();
    }
    EndDialog(IDOK);
}

int RunStLbSelection(const CString& folder, CString& unit, CString& text)
{
    CStlbdlgDlg dlg(folder);
    const INT_PTR result = dlg.DoModal();
    // Any ending but OK, including the end in OnInitDialog when there are no books, leaves unit
    // and text untouched.
    if (result != IDOK)
        return IDCANCEL;
    unit = dlg.m_strUnit;
    text = dlg.m_strText;
    return IDOK;
}

namespace {
// The lambda runs once during this file's static initialization. It hands RunStLbSelection to
// CTravex before any selection can be asked for.
const bool g_registered = [] {
    CTravex::RegisterStLbSelection(&RunStLbSelection);
    return true;
}();
} // namespace
