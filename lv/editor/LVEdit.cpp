// The LV edit control and its two text operations (line wrap at a column, "#" abbreviations).
#include "lv/editor/LVEdit.h"

#include <algorithm>

#include <QTextDocument>
#include <QTextEdit>

#include "afxui/AfxWidget.h"
#include "afxui/CView.h"
#include "win32/QtString.h"
#include "framework/GpDocument.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/TextAbbreviations.h"

IMPLEMENT_DYNCREATE(CLVEdit, CGpEdit)

BEGIN_MESSAGE_MAP(CLVEdit, CGpEdit)
ON_CONTROL_REFLECT(EN_CHANGE, &CLVEdit::OnChange)
END_MESSAGE_MAP()

namespace {

int SelectionStart(CWnd* pEdit)
{
    DWORD start = 0;
    DWORD end = 0;
    pEdit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
}

bool IsLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

QTextEdit* RichEdit(CWnd* pEdit)
{
    return pEdit != nullptr && pEdit->m_hWnd != nullptr ? qobject_cast<QTextEdit*>(AfxWidgetFromHwnd(pEdit->m_hWnd))
                                                        : nullptr;
}

// Replaces the characters from start to end (units of the selection) by text, keeping the formats of the rest of
// the text, and puts the caret at caret, moved by what the replacement added before it. Returns the added length.
int ReplaceRange(CWnd* pEdit, int start, int end, const CString& text)
{
    pEdit->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    pEdit->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.GetString()));
    DWORD after = 0;
    DWORD afterEnd = 0;
    pEdit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&after), reinterpret_cast<LPARAM>(&afterEnd));
    return static_cast<int>(after) - start;
}

} // namespace

void SetCaret(CWnd* pEdit, int nStart, int nEnd, BOOL bNoScroll)
{
    pEdit->SendMessage(EM_SETSEL, static_cast<WPARAM>(nStart), static_cast<LPARAM>(nEnd));
    if (!bNoScroll)
        pEdit->SendMessage(EM_SCROLLCARET);
}

int WrapLineAtColumn(const CString& strText, int nColumn, CWnd* pEdit)
{
    if (pEdit == nullptr || nColumn <= 0)
        return 0;
    const int p = SelectionStart(pEdit);
    const int w = nColumn;
    if (p < w || p > strText.GetLength())
        return 0;
    // Only a line that is exactly one character longer than the column is broken: the one just typed.
    if (p != w + 1) {
        if (p - w - 2 < 0 || !IsLineEnd(strText[p - w - 2]) || IsLineEnd(strText[p - w - 1]))
            return 0;
    }
    const int pair = strText.Find(u"\r\n", p - w);
    if (pair >= 0 && pair <= p - 1)
        return 0;
    // A rich-edit control ends a paragraph with one character: such a line end there is a line shorter than the
    // column too (and the break just made, seen again).
    for (int i = p - w; i <= p - 1; ++i) {
        const bool lone = (strText[i] == u'\n' && (i == 0 || strText[i - 1] != u'\r')) ||
                          (strText[i] == u'\r' && (i + 1 >= strText.GetLength() || strText[i + 1] != u'\n'));
        if (lone)
            return 0;
    }
    const int space = strText.Left(p).ReverseFind(u' ');
    if (space < 0 || p - space >= w)
        return 0;
    // Only the line break goes in: the text around it keeps its formats.
    const int added = ReplaceRange(pEdit, space + 1, space + 1, u"\r\n");
    SetCaret(pEdit, p + added, p + added);
    pEdit->SendMessage(EM_SETMODIFY, TRUE);
    return 1;
}

int ExpandAbbreviation(CWnd* pEdit, CLVPersistanceManager* pPM)
{
    CTextAbbreviations* dict = pPM ? pPM->GetAbbreviations() : nullptr;
    if (pEdit == nullptr || dict == nullptr || dict->GetCount() == 0)
        return 0;
    const CString text = EditUnitsText(pEdit);
    const int p = SelectionStart(pEdit);
    const int minLen = dict->GetMinLength();
    const int maxLen = dict->GetMaxLength();
    if (p <= minLen || p > text.GetLength())
        return 0;
    if (!dict->IsEndChar(text[p - 1]))
        return 0;
    const int n = std::min(maxLen, p - 1);
    if (n < minLen)
        return 0;
    int marker = -1;
    for (int i = p - n - 1; i <= p - minLen - 1; ++i) {
        if (text[i] == u'#') {
            marker = i;
            break;
        }
    }
    if (marker < 0)
        return 0;
    const CString key = text.Mid(marker + 1, p - marker - 1);
    CString expansion;
    if (!dict->Lookup(key, expansion))
        return 0;
    const int added = ReplaceRange(pEdit, marker, p, expansion);
    pEdit->SendMessage(EM_SETMODIFY, TRUE);
    SetCaret(pEdit, marker + added, marker + added);
    return 1;
}

CString EditUnitsText(CWnd* pEdit)
{
    if (QTextEdit* rich = RichEdit(pEdit))
        return FromQString(rich->document()->toPlainText());
    CString text;
    if (pEdit != nullptr)
        pEdit->GetWindowText(text);
    return text;
}

CLVEdit::CLVEdit() = default;

CLVEdit::CLVEdit(const CString& field, UINT windowId, int contextLevel) : CGpEdit(field, windowId, contextLevel) {}

CLVEdit::~CLVEdit() = default;

CLVPersistanceManager* CLVEdit::PM()
{
    if (m_pPM == nullptr) {
        for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent()) {
            if (auto* view = dynamic_cast<CView*>(w)) {
                if (auto* doc = dynamic_cast<CGpDocument*>(view->GetDocument()))
                    m_pPM = dynamic_cast<CLVPersistanceManager*>(doc->GetPM());
                break;
            }
        }
    }
    return m_pPM;
}

BOOL CLVEdit::PreTranslateMessage(MSG* pMsg)
{
    // Character code 1 is what Ctrl+A types.
    if (pMsg->message == WM_CHAR && pMsg->wParam == 1) {
        SetCaret(this, 0, -1);
    }
    return CGpEdit::PreTranslateMessage(pMsg);
}

void CLVEdit::OnChange()
{
    OnEditChange();
    CLVPersistanceManager* pm = PM();
    if (pm != nullptr) {
        int wrap = 1;
        int column = 76;
        int wrap2 = 1;
        int column2 = 40;
        pm->GetWrap(wrap, column, wrap2, column2);
        if (wrap) {
            CString text;
            GetWindowText(text);
            if (WrapLineAtColumn(text, column, this))
                OnEditChange();
        }
        if (pm->AreAbbreviationsEnabled() && ExpandAbbreviation(this, pm))
            OnEditChange();
        pm->SetModified(1);
    }
}
