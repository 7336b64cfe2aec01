// The standard window classes: plain windows, edit controls, combo boxes, buttons, static texts and
// date-time pickers, each a widget plus the control messages it answers and the notifications it sends.
#include <algorithm>
#include <type_traits>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include "afx/COleDateTime.h"
#include "afxui/AfxWidget.h"
#include "afxui/CButton.h"
#include "afxui/CComboBox.h"
#include "afxui/CDateTimeCtrl.h"
#include "afxui/CEdit.h"
#include "afxui/AfxWndPriv.h"
#include "win32/QtString.h"

namespace {

// Reads the text argument of a message: lParam is taken as a pointer to a zero-ended string, and a
// zero lParam gives an empty string instead of being read.
CString TextArg(LPARAM l)
{
    return l ? CString(reinterpret_cast<LPCTSTR>(l)) : CString();
}

// Copies a text into a caller's buffer the way WM_GETTEXT does: nMax is the buffer size in
// characters including the ending zero, and the result is the number of characters copied without
// that zero.
LRESULT CopyText(const CString& t, WPARAM nMax, LPARAM buffer)
{
    auto* buf = reinterpret_cast<LPTSTR>(buffer);
    int n = static_cast<int>(nMax);
    // No buffer or a size of zero or less copies nothing and answers 0, so nothing is written and
    // the buffer is not zero-ended.
    if (buf == nullptr || n <= 0)
        return 0;
    // One place stays for the zero. For example "Hello" with nMax 4 copies "Hel", writes the zero
    // at index 3 and returns 3.
    int len = t.GetLength() < n - 1 ? t.GetLength() : n - 1;
    for (int i = 0; i < len; ++i)
        buf[i] = t[i];
    buf[len] = 0;
    return len;
}

// Messages about a text that every text-showing class answers the same way.
bool TextMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r, const std::function<QString()>& get,
                 const std::function<void(const QString&)>& set)
{
    // Returns true only for the three text messages, having set r. Any other message returns false
    // with r untouched, so the caller can go on to its own switch.
    switch (message) {
    case WM_SETTEXT:
        set(ToQString(TextArg(lParam)));
        // WM_SETTEXT always answers TRUE, whatever the setter does with the text.
        r = TRUE;
        return true;
    case WM_GETTEXT:
        r = CopyText(FromQString(get()), wParam, lParam);
        return true;
    case WM_GETTEXTLENGTH:
        // The length is counted on the converted CString, so it is in the same units that
        // WM_GETTEXT copies.
        r = FromQString(get()).GetLength();
        return true;
    default:
        return false;
    }
}

QWidget* MakePlain(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* w = new CAfxWidget<QWidget>(parent);
    // A widget with no parent, or one made without WS_CHILD, becomes a top-level window; a child
    // style with a parent stays embedded in it.
    if (parent == nullptr || !(static_cast<DWORD>(cs.style) & WS_CHILD))
        w->setWindowFlag(Qt::Window, true);
    return w;
}

// ---- Edit ----

// EM_GETSEL: the selection into the DWORDs that wParam and lParam point to (when given), and as the result.
LRESULT AnswerGetSel(int start, int end, WPARAM wParam, LPARAM lParam)
{
    // Each out pointer is written only when it is non-zero, so callers may pass only the one they
    // need.
    if (wParam)
        *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
    if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
    // The result packs start into the low word and end into the high word; only the two DWORDs
    // carry the full positions.
    return MAKELRESULT(start, end);
}

// EM_SETSEL: the range that wParam and lParam ask for in a text of len characters; false for a start of -1, which
// clears the selection.
bool SelRange(WPARAM wParam, LPARAM lParam, int len, int& start, int& end)
{
    // Both values are read as signed LONGs, so a WPARAM or LPARAM of all ones counts as -1.
    start = static_cast<int>(static_cast<LONG>(wParam));
    end = static_cast<int>(static_cast<LONG>(lParam));
    if (start == -1)
        return false;
    // An end below zero or past the text means the end of the text. For example (0, -1) on a
    // 5-character text selects 0..5, and (7, 9) gives start 5 and end 5.
    if (end < 0 || end > len)
        end = len;
    if (start > len)
        start = len;
    return true;
}

// A read-only edit shows the dialog's face behind its text, as on the desktop, so that it is not taken for a field
// that takes typing; an editable one the ordinary field colour.
void ShowEditReadOnly(QWidget* e, bool readOnly)
{
    // The application palette for this widget's class gives the standard colours. Only the Base
    // role of the Active and Inactive groups is changed, so the Disabled look stays as the style
    // draws it.
    const QPalette standard = QApplication::palette(e);
    QPalette palette = e->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base,
                         standard.color(group, readOnly ? QPalette::Window : QPalette::Base));
    e->setPalette(palette);
}

// Messages that single-line and multi-line edits answer alike.
template <class Edit> bool CommonEditProc(AfxWndState& s, Edit* e, UINT message, WPARAM wParam, LRESULT& r)
{
    switch (message) {
    case EM_SETREADONLY:
        e->setReadOnly(wParam != 0);
        ShowEditReadOnly(e, wParam != 0);
        // The window's style bits are kept in step with the widget, so code that reads the style
        // sees ES_READONLY as the control now is.
        s.dwStyle = wParam ? (s.dwStyle | ES_READONLY) : (s.dwStyle & ~ES_READONLY);
        r = TRUE;
        return true;
    case WM_CUT:
        e->cut();
        r = 0;
        return true;
    case WM_COPY:
        e->copy();
        r = 0;
        return true;
    case WM_PASTE:
        e->paste();
        r = 0;
        return true;
    default:
        return false;
    }
}

bool LineEditProc(AfxWndState& s, QLineEdit* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    // Text messages are tried first, then the messages shared with multi-line edits, then the
    // single-line ones below; the first handler that claims the message ends the search.
    if (TextMessage(
            message, wParam, lParam, r, [e]() { return e->text(); },
            [e](const QString& t) {
                e->setText(t);
                // A field that only shows a value shows its beginning.
                if (e->isReadOnly())
                    e->setCursorPosition(0);
            }))
        return true;
    if (CommonEditProc(s, e, message, wParam, r))
        return true;
    switch (message) {
    case EM_GETSEL: {
        // Without a selection both ends are the caret, so EM_GETSEL reports an empty range at the
        // caret.
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int end = e->hasSelectedText() ? e->selectionEnd() : e->cursorPosition();
        r = AnswerGetSel(start, end, wParam, lParam);
        return true;
    }
    case EM_SETSEL: {
        int start = 0;
        int end = 0;
        // For a single-line edit, widget positions and message positions are the same, so the
        // length of the QString is used directly.
        if (SelRange(wParam, lParam, static_cast<int>(e->text().size()), start, end))
            e->setSelection(start, end - start);
        else
            e->deselect();
        r = 0;
        return true;
    }
    case EM_REPLACESEL:
        // insert replaces the current selection, or inserts at the caret when nothing is selected.
        e->insert(ToQString(TextArg(lParam)));
        r = 0;
        return true;
    case EM_UNDO:
    case WM_UNDO:
        // The answer tells whether an undo step was there before undo() runs, because after the
        // call it may be gone.
        r = e->isUndoAvailable() ? TRUE : FALSE;
        e->undo();
        return true;
    case EM_CANUNDO:
        r = e->isUndoAvailable() ? TRUE : FALSE;
        return true;
    case EM_EMPTYUNDOBUFFER: {
        // Caret and modified flag are saved, because setText moves the caret to the end and clears
        // the modified flag.
        int pos = e->cursorPosition();
        bool mod = e->isModified();
        {
            // Setting the text to itself clears the undo history of a QLineEdit. The quiet scope
            // and the signal blocker keep this from reaching the parent as EN_CHANGE.
            AfxQuietScope quiet(s);
            QSignalBlocker block(e);
            e->setText(e->text());
        }
        e->setCursorPosition(pos);
        e->setModified(mod);
        r = 0;
        return true;
    }
    case EM_LIMITTEXT:
        // A limit of 0 sets 32767 characters instead of leaving the edit without a limit.
        e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        r = 0;
        return true;
    case EM_GETLIMITTEXT:
        r = e->maxLength();
        return true;
    case EM_SETMODIFY:
        e->setModified(wParam != 0);
        r = 0;
        return true;
    case EM_GETMODIFY:
        r = e->isModified() ? TRUE : FALSE;
        return true;
    // A single-line edit is not scrolled here; the message only answers TRUE.
    case EM_SCROLLCARET:
        r = TRUE;
        return true;
    case EM_GETLINECOUNT:
        r = 1;
        return true;
    case EM_LINEINDEX:
        r = static_cast<LONG>(wParam) <= 0 ? 0 : -1;
        return true;
    case WM_CLEAR:
        // del removes the selected text, or the character after the caret when nothing is
        // selected.
        e->del();
        r = 0;
        return true;
    default:
        return false;
    }
}

// Multi-line edits keep CR LF line ends in their text, as the callers expect.
QString ToCrLf(const QString& t)
{
    QString r = t;
    // Every "\n" of the widget's text becomes "\r\n" in the text handed out.
    r.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return r;
}

QString FromCrLf(const QString& t)
{
    QString r = t;
    // Only CR LF pairs are turned into "\n"; a lone CR is left in the text.
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return r;
}

// A position in the widget's text (line ends "\n") as a position in the text with CR LF line ends, and back (a
// position between CR and LF counts as before the line end).
int CrLfPosition(const QString& plain, int pos)
{
    // Each line end before pos adds one character. For "ab\ncd" and pos 4, the text before it
    // holds one "\n", so the CR LF position is 5.
    pos = std::clamp(pos, 0, static_cast<int>(plain.size()));
    return pos + static_cast<int>(QStringView(plain).left(pos).count(u'\n'));
}

// Walks the text adding 2 for each "\n" and 1 for any other character, and stops at the first
// character that would pass crlfPos. For "ab\ncd", 5 gives 4, and 3 (between CR and LF) gives 2,
// just before the line end.
int LfPosition(const QString& plain, int crlfPos)
{
    int crlf = 0;
    int i = 0;
    for (; i < plain.size(); ++i) {
        const int width = plain[i] == u'\n' ? 2 : 1;
        if (crlf + width > crlfPos)
            break;
        crlf += width;
    }
    return i;
}

// Positions of the plain multi-line edit count a line end as its two characters CR LF, as in the text it hands
// out (an edit control's units); the rich-edit control counts a paragraph end as one character, as its model does.
template <class E> int OutPosition(E* e, int pos)
{
    // Only the plain multi-line edit converts; this is chosen at compile time, so QTextEdit
    // positions pass through unchanged.
    if constexpr (std::is_same_v<E, QPlainTextEdit>)
        return CrLfPosition(e->toPlainText(), pos);
    return pos;
}

template <class E> int InPosition(E* e, int pos)
{
    if constexpr (std::is_same_v<E, QPlainTextEdit>)
        return LfPosition(e->toPlainText(), pos);
    return pos;
}

template <class E> int TextLength(E* e)
{
    // The length in message units. For "ab\ncd" in a plain edit it is 6, in a rich-edit control 5.
    return OutPosition(e, static_cast<int>(e->toPlainText().size()));
}

// Multi-line edits: the plain one (QPlainTextEdit) and the rich-edit control (QTextEdit) answer alike.
template <class E> bool TextEditProc(AfxWndState& s, E* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    // Text goes out with CR LF line ends and comes back in with "\n". setPlainText replaces the
    // whole document, which also clears its undo history.
    if (TextMessage(
            message, wParam, lParam, r, [e]() { return ToCrLf(e->toPlainText()); },
            [e](const QString& t) { e->setPlainText(FromCrLf(t)); }))
        return true;
    if (CommonEditProc(s, e, message, wParam, r))
        return true;
    // A copy of the widget's cursor. Changes to the selection only show once it is passed back
    // with setTextCursor, as EM_SETSEL does.
    QTextCursor c = e->textCursor();
    switch (message) {
    case EM_GETSEL:
        r = AnswerGetSel(OutPosition(e, c.selectionStart()), OutPosition(e, c.selectionEnd()), wParam, lParam);
        return true;
    case EM_SETSEL: {
        int start = 0;
        int end = 0;
        // The selection range is checked against the length in message units, and each end is
        // turned back into a widget position before the cursor is moved; the second move keeps the
        // anchor so the range is selected.
        if (SelRange(wParam, lParam, TextLength(e), start, end)) {
            c.setPosition(InPosition(e, start));
            c.setPosition(InPosition(e, end), QTextCursor::KeepAnchor);
        } else {
            c.clearSelection();
        }
        e->setTextCursor(c);
        r = 0;
        return true;
    }
    case EM_REPLACESEL:
        // Inserted text gets "\n" line ends and replaces whatever the cursor copy has selected,
        // which is the widget's selection at the time of the message.
        c.insertText(FromCrLf(ToQString(TextArg(lParam))));
        r = 0;
        return true;
    case EM_UNDO:
    case WM_UNDO:
        r = e->document()->isUndoAvailable() ? TRUE : FALSE;
        e->undo();
        return true;
    case EM_CANUNDO:
        r = e->document()->isUndoAvailable() ? TRUE : FALSE;
        return true;
    case EM_EMPTYUNDOBUFFER:
        // Unlike the single-line edit, the document's undo and redo stacks are cleared directly,
        // so text, caret and modified flag are not touched.
        e->document()->clearUndoRedoStacks();
        r = 0;
        return true;
    case EM_SETMODIFY:
        e->document()->setModified(wParam != 0);
        r = 0;
        return true;
    case EM_GETMODIFY:
        r = e->document()->isModified() ? TRUE : FALSE;
        return true;
    case EM_SCROLLCARET:
        e->ensureCursorVisible();
        r = TRUE;
        return true;
    case EM_GETLINECOUNT:
        // Each text block is one line, so the count is of paragraphs, not of wrapped screen lines.
        r = e->document()->blockCount();
        return true;
    case EM_LINEINDEX: {
        // The start of the line (wParam, -1 the caret's line) in the units of EM_GETSEL.
        const auto line = static_cast<int>(static_cast<LONG>(wParam));
        const QTextBlock b = line < 0 ? c.block() : e->document()->findBlockByNumber(line);
        // A line past the last block gives -1. A valid block's start is given in CR LF units for
        // the plain edit.
        r = b.isValid() ? OutPosition(e, b.position()) : -1;
        return true;
    }
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
        // Multi-line edits apply no limit: setting one is ignored, and the limit is answered as 0.
        r = 0;
        return true;
    case WM_CLEAR:
        // Unlike the single-line edit, only a selection is removed; with none, nothing changes.
        c.removeSelectedText();
        r = 0;
        return true;
    default:
        return false;
    }
}

// ES_UPPERCASE: what is typed or pasted appears in upper case.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Every input is accepted after being turned into upper case, so nothing typed or pasted is
    // refused.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

QWidget* MakeEdit(const CREATESTRUCT& cs, QWidget* parent)
{
    auto style = static_cast<DWORD>(cs.style);
    // A multi-line edit takes only the read-only style; password, upper-case and alignment styles
    // are applied to single-line edits only.
    if (style & ES_MULTILINE) {
        auto* e = new CAfxWidget<QPlainTextEdit>(parent);
        e->setReadOnly(style & ES_READONLY);
        if (style & ES_READONLY)
            ShowEditReadOnly(e, true);
        // Tab moves on to the next control, as in every other control of a form.
        e->setTabChangesFocus(true);
        // textChanged also fires when code sets the text, so EN_CHANGE reaches the parent for
        // WM_SETTEXT as well as for typing.
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [e]() { AfxNotifyParent(e, EN_CHANGE); });
        return e;
    }
    auto* e = new CAfxWidget<QLineEdit>(parent);
    e->setReadOnly(style & ES_READONLY);
    if (style & ES_READONLY)
        ShowEditReadOnly(e, true);
    if (style & ES_PASSWORD)
        e->setEchoMode(QLineEdit::Password);
    if (style & ES_UPPERCASE)
        e->setValidator(new UpperCaseValidator(e));
    // ES_RIGHT wins over ES_CENTER when both are set; with neither, Qt's default left alignment
    // stays.
    if (style & ES_RIGHT)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (style & ES_CENTER)
        e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QObject::connect(e, &QLineEdit::textChanged, e, [e]() { AfxNotifyParent(e, EN_CHANGE); });
    return e;
}

bool EditProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    // The handler is chosen by the widget's actual type. A QTextEdit is not matched here; it is
    // answered through AfxRichTextEditProc.
    if (auto* e = qobject_cast<QLineEdit*>(s.pWidget))
        return LineEditProc(s, e, message, wParam, lParam, r);
    if (auto* t = qobject_cast<QPlainTextEdit*>(s.pWidget))
        return TextEditProc(s, t, message, wParam, lParam, r);
    return false;
}

// ---- ComboBox ----

bool IsEditable(DWORD style)
{
    // The low two style bits hold the combo type. Simple and drop-down combos have an edit field;
    // a drop-down list (both bits set) has none.
    return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_SIMPLE;
}

QWidget* MakeCombo(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* c = new CAfxWidget<QComboBox>(parent);
    auto style = static_cast<DWORD>(cs.style);
    c->setEditable(IsEditable(style));
    // NoInsert keeps Enter in the edit field from adding the typed text as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    // A drop-down combo box's height in a template is the height of its dropped list; the box itself keeps the
    // height of one line.
    if ((style & 3) != CBS_SIMPLE)
        c->setMaximumHeight(c->sizeHint().height());
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [c](int) {
        // Selection changes made by the layer run inside an AfxQuietScope, so only those made by
        // the user reach the parent as CBN_SELCHANGE.
        AfxWndState* s = AfxGetWndState(c);
        if (s && s->nQuiet == 0)
            AfxNotifyParent(c, CBN_SELCHANGE);
    });
    if (c->lineEdit()) {
        // textEdited fires only for typing, not for setEditText, so text changes made by code send
        // no CBN_EDITCHANGE.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c](const QString&) {
            AfxWndState* s = AfxGetWndState(c);
            if (s && s->nQuiet == 0)
                AfxNotifyParent(c, CBN_EDITCHANGE);
        });
    }
    return c;
}

int FindString(QComboBox* c, int start, const QString& text, bool exact)
{
    int n = c->count();
    if (n == 0)
        return CB_ERR;
    // The search starts after start and wraps around, so every item is checked once. For example,
    // with 5 items and start 3 the order is 4, 0, 1, 2, 3; a start of -1 or one out of range
    // begins at item 0.
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const QString item = c->itemText(i);
        // Both matches ignore case. The prefix match takes any item that begins with the text, so
        // an empty text matches the first item checked.
        bool hit = exact ? item.compare(text, Qt::CaseInsensitive) == 0 : item.startsWith(text, Qt::CaseInsensitive);
        if (hit)
            return i;
    }
    return CB_ERR;
}

void SetComboIndex(AfxWndState& s, QComboBox* c, int index)
{
    // The quiet scope keeps the layer's own change from being sent as CBN_SELCHANGE.
    AfxQuietScope quiet(s);
    c->setCurrentIndex(index);
    // With no selection, an editable combo also clears its field instead of keeping the last
    // item's text.
    if (index < 0 && c->isEditable())
        c->setEditText(QString());
}

int InsertComboItem(AfxWndState& s, QComboBox* c, int index, const QString& text)
{
    AfxQuietScope quiet(s);
    int before = c->currentIndex();
    QString editText = c->isEditable() ? c->currentText() : QString();
    // QComboBox makes the first item inserted into an empty box current. The old state is put back
    // below, so that an insertion never changes the selection.
    c->insertItem(index, text);
    // Adding an item selects nothing by itself.
    if (before < 0) {
        c->setCurrentIndex(-1);
        if (c->isEditable())
            c->setEditText(editText);
    }
    return index;
}

bool ComboProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* c = qobject_cast<QComboBox*>(s.pWidget);
    if (c == nullptr)
        return false;
    switch (message) {
    case WM_SETTEXT: {
        QString t = ToQString(TextArg(lParam));
        if (c->isEditable()) {
            AfxQuietScope quiet(s);
            c->setEditText(t);
            r = TRUE;
        } else {
            // A combo without an edit field can only show an item, so the text is looked up as an
            // exact item. If none matches, the selection stays and CB_ERR is answered.
            int i = FindString(c, -1, t, true);
            if (i != CB_ERR)
                SetComboIndex(s, c, i);
            r = i == CB_ERR ? CB_ERR : TRUE;
        }
        return true;
    }
    case WM_GETTEXT:
        r = CopyText(FromQString(c->currentText()), wParam, lParam);
        return true;
    case WM_GETTEXTLENGTH:
        r = FromQString(c->currentText()).GetLength();
        return true;
    case CB_ADDSTRING: {
        QString t = ToQString(TextArg(lParam));
        int index = c->count();
        if (s.dwStyle & CBS_SORT) {
            // A sorted combo inserts after every item that compares less than or equal, ignoring
            // case, so equal texts keep the order they were added in. For example, adding "Banana"
            // to "apple" and "cherry" gives index 1.
            index = 0;
            while (index < c->count() && QString::localeAwareCompare(c->itemText(index).toLower(), t.toLower()) <= 0)
                ++index;
        }
        r = InsertComboItem(s, c, index, t);
        return true;
    }
    case CB_INSERTSTRING: {
        int index = static_cast<int>(static_cast<LONG>(wParam));
        // A negative or too large index appends the item, so -1 adds it at the end.
        if (index < 0 || index > c->count())
            index = c->count();
        r = InsertComboItem(s, c, index, ToQString(TextArg(lParam)));
        return true;
    }
    case CB_DELETESTRING: {
        // wParam is taken as an unsigned index here, and any index out of range answers CB_ERR
        // without change.
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= c->count()) {
            r = CB_ERR;
            return true;
        }
        AfxQuietScope quiet(s);
        bool wasCurrent = c->currentIndex() == index;
        c->removeItem(index);
        // Removing the current item leaves no selection instead of the item that Qt would make
        // current.
        if (wasCurrent)
            c->setCurrentIndex(-1);
        // The answer is the number of items left.
        r = c->count();
        return true;
    }
    case CB_RESETCONTENT: {
        AfxQuietScope quiet(s);
        c->clear();
        if (c->isEditable())
            c->setEditText(QString());
        r = CB_OKAY;
        return true;
    }
    case CB_GETCOUNT:
        r = c->count();
        return true;
    case CB_GETCURSEL:
        // Qt's -1 for no selection is answered as CB_ERR.
        r = c->currentIndex() < 0 ? CB_ERR : c->currentIndex();
        return true;
    case CB_SETCURSEL: {
        int index = static_cast<int>(static_cast<LONG>(wParam));
        if (index < 0 || index >= c->count()) {
            // An index out of range clears the selection and answers CB_ERR, so -1 is the way to
            // select nothing.
            SetComboIndex(s, c, -1);
            r = CB_ERR;
        } else {
            SetComboIndex(s, c, index);
            r = index;
        }
        return true;
    }
    case CB_GETLBTEXT: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= c->count()) {
            r = CB_ERR;
            return true;
        }
        CString t = FromQString(c->itemText(index));
        // The caller's buffer is taken to hold the whole text plus its zero, so the caller must
        // size it from CB_GETLBTEXTLEN plus one.
        r = CopyText(t, static_cast<WPARAM>(t.GetLength() + 1), lParam);
        return true;
    }
    case CB_GETLBTEXTLEN: {
        int index = static_cast<int>(wParam);
        r = (index < 0 || index >= c->count()) ? CB_ERR : FromQString(c->itemText(index)).GetLength();
        return true;
    }
    case CB_SETITEMDATA: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= c->count()) {
            r = CB_ERR;
            return true;
        }
        // The value is stored as an unsigned 64-bit number under the item's default user role, and
        // read back the same way by CB_GETITEMDATA.
        c->setItemData(index, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
        r = CB_OKAY;
        return true;
    }
    case CB_GETITEMDATA: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= c->count()) {
            r = CB_ERR;
            return true;
        }
        r = static_cast<LRESULT>(c->itemData(index).toULongLong());
        return true;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        r = FindString(c, static_cast<int>(static_cast<LONG>(wParam)), ToQString(TextArg(lParam)),
                       message == CB_FINDSTRINGEXACT);
        return true;
    case CB_SELECTSTRING: {
        // The prefix search starts after wParam. On a miss the selection stays and CB_ERR is
        // answered.
        int i = FindString(c, static_cast<int>(static_cast<LONG>(wParam)), ToQString(TextArg(lParam)), false);
        if (i != CB_ERR)
            SetComboIndex(s, c, i);
        r = i;
        return true;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            c->showPopup();
        else
            c->hidePopup();
        r = TRUE;
        return true;
    case CB_GETDROPPEDSTATE:
        // The combo counts as dropped while its list view is visible.
        r = c->view() && c->view()->isVisible() ? TRUE : FALSE;
        return true;
    case CB_LIMITTEXT:
        // Combos without an edit field ignore the limit but still answer TRUE.
        if (c->lineEdit())
            c->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        r = TRUE;
        return true;
    case WM_CLEAR:
        if (c->lineEdit())
            c->lineEdit()->del();
        r = 0;
        return true;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        if (c->lineEdit()) {
            if (message == WM_CUT)
                c->lineEdit()->cut();
            else if (message == WM_COPY)
                c->lineEdit()->copy();
            else
                c->lineEdit()->paste();
        }
        r = 0;
        return true;
    default:
        return false;
    }
}

// ---- Button ----

// Checks the radio button and clears the others of its group.
void CheckRadioInGroup(QRadioButton* button)
{
    button->setChecked(true);
    QWidget* parent = button->parentWidget();
    if (parent == nullptr)
        return;
    std::vector<QRadioButton*> run;
    bool found = false;
    // Children are walked in the parent's order. A run of radio buttons is ended by any other
    // widget, or by a radio button marked as a group start once the run already has members;
    // non-widget children are skipped.
    for (QObject* child : parent->children()) {
        auto* rb = qobject_cast<QRadioButton*>(child);
        if (!child->isWidgetType())
            continue;
        if (rb == nullptr || (rb->property("afxRadioGroupStart").toBool() && !run.empty())) {
            // Once the run holding the button has ended, the walk stops, so the run kept is the
            // button's own group.
            if (found)
                break;
            run.clear();
            if (rb == nullptr)
                continue;
        }
        run.push_back(rb);
        found = found || rb == button;
    }
    // Only the other buttons of the button's run are cleared. For example, with children R1 (group
    // start), R2, an edit, R3 (group start) and R4, checking R4 clears R3 only.
    if (!found)
        return;
    for (QRadioButton* rb : run)
        if (rb != button)
            rb->setChecked(false);
}

QWidget* MakeButton(const CREATESTRUCT& cs, QWidget* parent)
{
    auto style = static_cast<DWORD>(cs.style);
    DWORD type = style & BS_TYPEMASK;
    QAbstractButton* b = nullptr;
    // A group box is returned at once: it sends no BN_CLICKED and gets none of the settings below.
    if (type == BS_GROUPBOX)
        return new CAfxWidget<QGroupBox>(parent);
    // Both the plain and the automatic check-box styles make a QCheckBox; only the two 3-state
    // styles allow the partly checked state.
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
        auto* cb = new CAfxWidget<QCheckBox>(parent);
        cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        b = cb;
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto* rb = new CAfxWidget<QRadioButton>(parent);
        // Radio buttons exclude each other within their group only, as in a dialog: the run of radio buttons
        // from one with WS_GROUP up to the next control that starts a group or is no radio button.
        rb->setAutoExclusive(false);
        rb->setProperty("afxRadioGroupStart", (style & WS_GROUP) != 0);
        rb->setProperty("afxAutoRadio", type == BS_AUTORADIOBUTTON);
        b = rb;
    } else {
        // Every other type, the default push button included, becomes a QPushButton. Only
        // BS_DEFPUSHBUTTON makes it the default, and autoDefault stays off so focus does not make
        // a button the default.
        auto* pb = new CAfxWidget<QPushButton>(parent);
        pb->setAutoDefault(false);
        pb->setDefault(type == BS_DEFPUSHBUTTON);
        b = pb;
    }
    QObject::connect(b, &QAbstractButton::clicked, b, [b]() {
        // An automatic radio button updates its group before the parent hears of the click, so the
        // parent already sees the new checks.
        if (b->property("afxAutoRadio").toBool())
            CheckRadioInGroup(static_cast<QRadioButton*>(b));
        AfxNotifyParent(b, BN_CLICKED);
    });
    return b;
}

bool ButtonProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    // A group box answers only the text messages, mapped to its title.
    if (auto* g = qobject_cast<QGroupBox*>(s.pWidget))
        return TextMessage(
            message, wParam, lParam, r, [g]() { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
    auto* b = qobject_cast<QAbstractButton*>(s.pWidget);
    if (b == nullptr)
        return false;
    if (TextMessage(
            message, wParam, lParam, r, [b]() { return b->text(); }, [b](const QString& t) { b->setText(t); }))
        return true;
    switch (message) {
    case BM_GETCHECK:
        // A check box has three states; other buttons have only checked and unchecked.
        if (auto* cb = qobject_cast<QCheckBox*>(b))
            r = cb->checkState() == Qt::Checked
                    ? BST_CHECKED
                    : (cb->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED);
        else
            r = b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        return true;
    case BM_SETCHECK:
        // Any value other than BST_CHECKED and BST_INDETERMINATE unchecks. For radio and push
        // buttons, BST_INDETERMINATE unchecks too.
        if (auto* cb = qobject_cast<QCheckBox*>(b))
            cb->setCheckState(wParam == BST_CHECKED
                                  ? Qt::Checked
                                  : (wParam == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked));
        else
            b->setChecked(wParam == BST_CHECKED);
        r = 0;
        return true;
    case BM_CLICK:
        // click() emits clicked, so BM_CLICK sends BN_CLICKED and updates an automatic radio group
        // just as a user click does.
        b->click();
        r = 0;
        return true;
    default:
        return false;
    }
}

// ---- Static ----

QWidget* MakeStatic(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* l = new CAfxWidget<QLabel>(parent);
    auto style = static_cast<DWORD>(cs.style);
    // The low two bits give the alignment: SS_CENTER centres, SS_RIGHT aligns right, and the
    // default SS_LEFT keeps Qt's left alignment.
    if ((style & 3) == SS_RIGHT)
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else if ((style & 3) == SS_CENTER)
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Text statics break their lines at word ends, as they do on Windows: a text longer than the control's
    // width goes on in the next line instead of being cut off.
    if ((style & 0x1F) <= SS_RIGHT)
        l->setWordWrap(true);
    return l;
}

bool StaticProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* l = qobject_cast<QLabel*>(s.pWidget);
    if (l == nullptr)
        return false;
    return TextMessage(
        message, wParam, lParam, r, [l]() { return l->text(); }, [l](const QString& t) { l->setText(t); });
}

// ---- Date-time picker ----

bool DateFromSystemTime(const SYSTEMTIME& st, double& dt)
{
    // Milliseconds and the day of the week are ignored. A date that COleDateTime does not take as
    // valid returns false and leaves dt as it was.
    COleDateTime d(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    if (d.GetStatus() != COleDateTime::valid)
        return false;
    dt = d.m_dt;
    return true;
}

void SystemTimeFromDate(double dt, SYSTEMTIME& st)
{
    COleDateTime d(dt);
    st.wYear = static_cast<WORD>(d.GetYear());
    st.wMonth = static_cast<WORD>(d.GetMonth());
    st.wDay = static_cast<WORD>(d.GetDay());
    st.wHour = static_cast<WORD>(d.GetHour());
    st.wMinute = static_cast<WORD>(d.GetMinute());
    st.wSecond = static_cast<WORD>(d.GetSecond());
    // COleDateTime counts Sunday as 1, SYSTEMTIME as 0, hence the minus one.
    st.wDayOfWeek = static_cast<WORD>(d.GetDayOfWeek() - 1);
    st.wMilliseconds = 0;
}

QDateTime QtFromDate(double dt)
{
    COleDateTime d(dt);
    // Only whole seconds are carried over to the Qt value.
    return QDateTime(QDate(d.GetYear(), d.GetMonth(), d.GetDay()), QTime(d.GetHour(), d.GetMinute(), d.GetSecond()));
}

bool IsTimeFormat(DWORD style)
{
    // The time format is recognized only when all of DTS_TIMEFORMAT's bits are set, so a style
    // that has only some of them counts as a date format.
    return (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

// A picker that was never set holds what its widget shows (the day it was made).
void EnsureDateValue(AfxWndState& s, const QDateTimeEdit* e)
{
    // Once set, the stored value counts. Before that, the widget's current value is taken and
    // marked valid, so later reads give the same value.
    if (s.dtStatus >= 0)
        return;
    QDateTime v = e->dateTime();
    COleDateTime d(v.date().year(), v.date().month(), v.date().day(), v.time().hour(), v.time().minute(),
                   v.time().second());
    s.dtValue = d.m_dt;
    s.dtStatus = 0;
}

// A picker that Tab leaves at once; the arrow keys move between its day, month and year.
class DateTimeWidget : public CAfxWidget<QDateTimeEdit>
{
public:
    using CAfxWidget<QDateTimeEdit>::CAfxWidget;

protected:
    // QDateTimeEdit uses Tab to step between its sections; calling QWidget's version instead lets
    // Tab move the focus on to the next control.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QWidget* MakeDateTime(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* e = new DateTimeWidget(parent);
    auto style = static_cast<DWORD>(cs.style);
    e->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    e->setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    if (IsTimeFormat(style)) {
        // A time-format picker shows only the time; the date part of its value lives in the window
        // state.
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    } else {
        e->setDisplayFormat((style & DTS_LONGDATEFORMAT) ? QStringLiteral("dddd, d. MMMM yyyy")
                                                         : QStringLiteral("dd.MM.yyyy"));
        // A date picker drops a calendar unless the up-down style asks for arrows.
        e->setCalendarPopup(!(style & DTS_UPDOWN));
    }
    COleDateTime now = COleDateTime::GetCurrentTime();
    {
        // The first value is set with signals blocked, so no DTN_DATETIMECHANGE is sent and
        // dtStatus stays -1 until code or the user sets a value.
        QSignalBlocker block(e);
        e->setDateTime(QtFromDate(now.m_dt));
    }
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [e](const QDateTime& v) {
        AfxWndState* s = AfxGetWndState(e);
        // Changes made by the layer run inside a quiet scope, so only user changes reach the
        // parent.
        if (s == nullptr || s->nQuiet != 0)
            return;
        if (s->dtStatus < 0) {
            // Never set in code: the value is all that the widget shows.
            s->dtStatus = 0;
            s->dtValue = COleDateTime(v.date().year(), v.date().month(), v.date().day(), v.time().hour(),
                                      v.time().minute(), v.time().second())
                             .m_dt;
        }
        // The picker shows one part; the other part of the value stays as it was.
        COleDateTime old(s->dtValue);
        // The shown part is taken from the widget and the other part from the stored value. For
        // example, a time picker changed to 10:30:00 keeps the stored date and takes only the new
        // time.
        COleDateTime d = IsTimeFormat(s->dwStyle) ? COleDateTime(old.GetYear(), old.GetMonth(), old.GetDay(),
                                                                 v.time().hour(), v.time().minute(), v.time().second())
                                                  : COleDateTime(v.date().year(), v.date().month(), v.date().day(),
                                                                 old.GetHour(), old.GetMinute(), old.GetSecond());
        // An invalid combination leaves the old value, yet the parent is still notified with it.
        if (d.GetStatus() == COleDateTime::valid) {
            s->dtValue = d.m_dt;
            s->dtStatus = 0;
        }
        NMDATETIMECHANGE change;
        SystemTimeFromDate(s->dtValue, change.st);
        // The notification always says the value is valid; the header is filled in by
        // AfxNotifyParent.
        change.dwFlags = GDT_VALID;
        AfxNotifyParent(e, &change.nmhdr, DTN_DATETIMECHANGE);
    });
    return e;
}

bool DateTimeProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    auto* e = qobject_cast<QDateTimeEdit*>(s.pWidget);
    if (e == nullptr)
        return false;
    switch (message) {
    case DTM_GETSYSTEMTIME: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (st == nullptr) {
            // Without an out structure nothing is written and GDT_ERROR is answered.
            r = GDT_ERROR;
            return true;
        }
        EnsureDateValue(s, e);
        SystemTimeFromDate(s.dtValue, *st);
        r = GDT_VALID;
        return true;
    }
    case DTM_SETSYSTEMTIME: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
        double dt = 0;
        // Only GDT_VALID with a date COleDateTime accepts sets a value; any other flag, a null
        // pointer or an invalid date answers FALSE and changes nothing.
        if (wParam != static_cast<WPARAM>(GDT_VALID) || st == nullptr || !DateFromSystemTime(*st, dt)) {
            r = FALSE;
            return true;
        }
        // The state is updated before the widget, and the widget is set inside a quiet scope, so
        // the change handler neither rewrites the value nor sends DTN_DATETIMECHANGE.
        s.dtValue = dt;
        s.dtStatus = 0;
        AfxQuietScope quiet(s);
        e->setDateTime(QtFromDate(dt));
        r = TRUE;
        return true;
    }
    case DTM_SETFORMAT: {
        QString f = ToQString(TextArg(lParam));
        // An empty or null format keeps the current display format but still answers TRUE.
        if (!f.isEmpty())
            e->setDisplayFormat(f);
        r = TRUE;
        return true;
    }
    default:
        // Text can be read but not set: WM_SETTEXT is accepted and answers TRUE without changing
        // the picker.
        return TextMessage(
            message, wParam, lParam, r, [e]() { return e->text(); }, [](const QString&) {});
    }
}

} // namespace

void AfxEnsureStandardClasses()
{
    // The flag makes every call after the first return at once, so the classes are registered only
    // once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The plain window class has no message handler and no factory for temporary objects.
    AfxRegisterWndClass({u"AfxWnd", MakePlain, nullptr});
    AfxRegisterWndClass({u"Edit", MakeEdit, EditProc, [] { return static_cast<CWnd*>(new CEdit); }});
    AfxRegisterWndClass({u"ComboBox", MakeCombo, ComboProc, [] { return static_cast<CWnd*>(new CComboBox); }});
    AfxRegisterWndClass({u"Button", MakeButton, ButtonProc, [] { return static_cast<CWnd*>(new CButton); }});
    AfxRegisterWndClass({u"Static", MakeStatic, StaticProc, [] { return static_cast<CWnd*>(new CStatic); }});
    AfxRegisterWndClass(
        {u"SysDateTimePick32", MakeDateTime, DateTimeProc, [] { return static_cast<CWnd*>(new CDateTimeCtrl); }});
    // The list, scroll and spin classes are registered after the standard ones, so a registration
    // of theirs under a standard name would replace it.
    AfxRegisterListAndScrollClasses();
    AfxRegisterSpinClass();
}

bool AfxRichTextEditProc(AfxWndState& s, QTextEdit* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    // Answers rich-edit messages with the multi-line edit code. For a QTextEdit, positions count
    // each paragraph end as one character and are not converted.
    return TextEditProc(s, e, message, wParam, lParam, r);
}

bool AfxEditShowsAsSet(HWND hWnd, const CString& text, int nStart, int nEnd)
{
    // Only a single-line edit with normal echo can match. An edit that was typed in, has undo or
    // redo steps, shows a selection or holds another text does not.
    auto* e = qobject_cast<QLineEdit*>(AfxWidgetFromHwnd(hWnd));
    if (e == nullptr || e->echoMode() != QLineEdit::Normal || e->isModified() || e->isUndoAvailable() ||
        e->isRedoAvailable() || e->hasSelectedText() || FromQString(e->text()) != text)
        return false;
    // The caret as the two messages leave it: setting the text puts it at the end, a start of -1 keeps it there.
    const int len = static_cast<int>(e->text().size());
    int start = len;
    int end = len;
    // The range is rebuilt as EM_SETSEL would set it. A range that would leave a selection cannot
    // match, because the edit has none. For example, on "abc", (0, -1) fails, (0, 0) needs the
    // caret at 0, and a start of -1 needs it at 3.
    if (SelRange(static_cast<WPARAM>(static_cast<LONG>(nStart)), nEnd, len, start, end) && start != end)
        return false;
    // SelRange has set start to -1 for the keep-the-caret case, so that case compares with the
    // text's end.
    return e->cursorPosition() == (start == -1 ? len : start);
}
