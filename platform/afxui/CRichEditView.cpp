// CRichEditView over a QTextEdit.
#include "afxui/CRichEditView.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CCmdTarget.h"
#include "afxui/RtfDocument.h"
#include "win32/QtString.h"

namespace {

// Null when the window's widget is not a QTextEdit, and RichEditProc then leaves every message to
// other handling.
QTextEdit* Edit(const AfxWndState& s)
{
    return qobject_cast<QTextEdit*>(s.pWidget);
}

// The line of the text position as an edit control counts lines: a paragraph's wrapped lines each count.
int LineStart(QTextEdit* e, int pos)
{
    const QTextBlock block = e->document()->findBlock(pos);
    if (!block.isValid())
        return 0;
    // QTextLayout works in positions within the paragraph, so the line's textStart is added back
    // to block.position(); with a paragraph at 40 and the caret at 55 on a wrapped line starting
    // 12 into it, the result is 52.
    const int inBlock = pos - block.position();
    if (QTextLayout* layout = block.layout(); layout != nullptr && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (line.isValid())
            return block.position() + line.textStart();
    }
    // Falls back to the paragraph start when the block has no laid-out lines yet.
    return block.position();
}

// What the rich-edit control answers beyond a multi-line edit.
bool RichEditProc(AfxWndState& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r)
{
    QTextEdit* e = Edit(s);
    if (e == nullptr)
        return false;
    switch (message) {
    case EM_LINEINDEX: {
        // Wrapped lines count as lines, as in the control.
        const auto line = static_cast<int>(static_cast<LONG>(wParam));
        // Only a negative index, the caret's line, is answered here; a real line number falls
        // through to AfxRichTextEditProc.
        if (line >= 0)
            break;
        r = LineStart(e, e->textCursor().position());
        return true;
    }
    case EM_POSFROMCHAR: {
        QTextCursor at(e->document());
        // characterCount() includes the final paragraph separator, so count - 1 is the last valid
        // position; an index of 500 in "abcdefghij" (count 11) lands on 10.
        at.setPosition(std::clamp(static_cast<int>(wParam), 0, e->document()->characterCount() - 1));
        const QRect rc = e->cursorRect(at);
        // The caret rectangle's left goes in the low word and its top in the high word.
        r = static_cast<LRESULT>(MAKELONG(rc.left(), rc.top()));
        return true;
    }
    // Accepted and ignored, with a result of 0.
    case EM_SETOPTIONS:
    case EM_SETRECT:
        r = 0;
        return true;
    // Claims every key, so Return and Tab reach the control instead of the dialog.
    case WM_GETDLGCODE:
        r = DLGC_WANTALLKEYS;
        return true;
    default:
        break;
    }
    // Everything not answered above goes to the shared rich-text edit handling.
    return AfxRichTextEditProc(s, e, message, wParam, lParam, r);
}

QWidget* MakeRichEdit(const CREATESTRUCT& cs, QWidget* parent)
{
    auto* e = new CAfxWidget<QTextEdit>(parent);
    e->setAcceptRichText(true);
    // Read-only follows the ES_READONLY style bit at creation.
    e->setReadOnly(static_cast<DWORD>(cs.style) & ES_READONLY);
    // Tab inserts a tab character instead of moving the focus.
    e->setTabChangesFocus(false);
    e->setLineWrapMode(QTextEdit::WidgetWidth);
    // Each textChanged signal is passed on to the parent as EN_CHANGE.
    QObject::connect(e, &QTextEdit::textChanged, e, [e]() { AfxNotifyParent(e, EN_CHANGE); });
    return e;
}

}  // namespace

void AfxRegisterRichEditClass()
{
    // The class is registered once; later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AfxWndClass cls;
    cls.strName = u"RichEdit20W";
    cls.create = MakeRichEdit;
    cls.defProc = RichEditProc;
    AfxRegisterWndClass(cls);
}

IMPLEMENT_DYNCREATE(CRichEditView, CView)

BEGIN_MESSAGE_MAP(CRichEditView, CView)
END_MESSAGE_MAP()

CRichEditView::CRichEditView()
{
    // The default defines every property in its mask: 200 twips is 10 points, in Arial, with
    // automatic colour.
    m_cfDefault.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE;
    m_cfDefault.dwEffects = CFE_AUTOCOLOR;
    m_cfDefault.yHeight = 200;
    m_cfDefault.szFaceName = u"Arial";
}

CRichEditView::~CRichEditView() = default;

BOOL CRichEditView::PreCreateWindow(CREATESTRUCT& cs)
{
    AfxRegisterRichEditClass();
    const BOOL ok = CView::PreCreateWindow(cs);
    // Set after CView::PreCreateWindow, so the window is created with this class whatever the base
    // put in cs.
    cs.lpszClass = u"RichEdit20W";
    return ok;
}

// The control paints itself.
void CRichEditView::OnPaint() { Default(); }

QTextEdit* CRichEditView::GetTextEdit() const
{
    // Null before the window exists or when its widget is not a QTextEdit; the methods below check
    // for it and then do nothing.
    return m_hWnd ? qobject_cast<QTextEdit*>(AfxWidgetFromHwnd(m_hWnd)) : nullptr;
}

QTextCharFormat CRichEditView::DefaultQtFormat() const
{
    CRtfCharFormat f;
    f.Face = std::u16string(m_cfDefault.szFaceName.GetString(), static_cast<size_t>(m_cfDefault.szFaceName.GetLength()));
    // Twips to half-points, rounded: 200 twips gives (200 + 5) / 10 = 20 half-points, which is 10
    // points.
    f.HalfPoints = static_cast<int>((m_cfDefault.yHeight + 5) / 10);
    f.Bold = (m_cfDefault.dwEffects & CFE_BOLD) != 0;
    f.Italic = (m_cfDefault.dwEffects & CFE_ITALIC) != 0;
    f.Underline = (m_cfDefault.dwEffects & CFE_UNDERLINE) != 0;
    f.Strike = (m_cfDefault.dwEffects & CFE_STRIKEOUT) != 0;
    // Automatic colour becomes RTF_COLOR_AUTO instead of the fixed crTextColor.
    f.Color = (m_cfDefault.dwEffects & CFE_AUTOCOLOR) ? RTF_COLOR_AUTO : m_cfDefault.crTextColor;
    // Built through the codec's own mapping, so the default and streamed text are converted by the
    // same rules.
    return RtfCharToQt(f, QTextCharFormat());
}

std::vector<CString> CRichEditView::StreamInRtf(const std::string& rtf)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return {};
    // The quiet scope lasts until the function returns, covering the whole replacement and the
    // caret move.
    AfxQuietScope quiet(*AfxGetWndState(m_hWnd));
    std::vector<CString> problems = ReadRtfInto(rtf, *e->document(), DefaultQtFormat());
    // The caret goes to the start so the view opens on the beginning of the loaded text.
    e->moveCursor(QTextCursor::Start);
    return problems;
}

void CRichEditView::StreamInText(const CString& text)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    AfxQuietScope quiet(*AfxGetWndState(m_hWnd));
    QTextDocument* doc = e->document();
    doc->clear();
    QTextCursor c(doc);
    const QTextCharFormat base = DefaultQtFormat();
    // The paragraph format carries the base too, so even an empty text gives the first paragraph
    // the default format.
    c.setBlockCharFormat(base);
    QString t = ToQString(text);
    // Line ends become \n in two passes, CRLF first and then any lone CR, so "a\r\nb\rc" becomes
    // "a\nb\nc" without a doubled break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    c.insertText(t, base);
    // Typing after loading continues in the default format.
    e->setCurrentCharFormat(base);
    e->moveCursor(QTextCursor::Start);
}

std::string CRichEditView::StreamOutRtf() const
{
    QTextEdit* e = GetTextEdit();
    return e ? WriteRtfFrom(*e->document(), DefaultQtFormat()) : std::string();
}

CString CRichEditView::GetPlainText() const
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return CString();
    // Plain text is taken from the RTF text model of the document rather than from the
    // QTextDocument directly.
    return CString(DocumentToRtfText(*e->document()).PlainText());
}

BOOL CRichEditView::IsEmpty() const
{
    QTextEdit* e = GetTextEdit();
    // A missing control counts as empty.
    return e == nullptr || e->document()->isEmpty();
}

BOOL CRichEditView::HasFormatting() const
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return FALSE;
    // The default goes to Qt and back, so it is compared in the same converted form as the
    // document's formats.
    CRtfCharFormat base = QtCharToRtf(DefaultQtFormat());
    return DocumentToRtfText(*e->document()).HasFormatting(base) ? TRUE : FALSE;
}

void CRichEditView::SetDefaultCharFormat(const CHARFORMAT2& cf)
{
    m_cfDefault = cf;
    if (QTextEdit* e = GetTextEdit()) {
        const QTextCharFormat q = DefaultQtFormat();
        // Only the font part (face, size, weight and styles) becomes the document's default;
        // colour is not part of a font.
        e->document()->setDefaultFont(q.font());
        // The typing format is replaced only in an empty document, so a caret inside existing text
        // keeps that text's format.
        if (e->document()->isEmpty())
            e->setCurrentCharFormat(q);
    }
}

void CRichEditView::GetSelectionCharFormat(CHARFORMAT2& cf) const
{
    // Starts from a cleared structure so nothing from the caller's value remains.
    cf = CHARFORMAT2();
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    const QTextCursor c = e->textCursor();
    std::vector<CRtfCharFormat> formats;
    // Without a selection the typing format at the caret is the only sample.
    if (!c.hasSelection())
        formats.push_back(QtCharToRtf(e->currentCharFormat()));
    else {
        // Every fragment the selection touches.
        const int a = c.selectionStart();
        const int b = c.selectionEnd();
        for (QTextBlock blk = e->document()->findBlock(a); blk.isValid() && blk.position() <= b; blk = blk.next())
            for (auto it = blk.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Fragments overlapping [a, b) are kept: with a selection from 5 to 8, a fragment
                // at 0 of length 5 ends at 5 and is skipped, one at 5 of length 5 is kept.
                if (f.position() + f.length() <= a || f.position() >= b)
                    continue;
                formats.push_back(QtCharToRtf(f.charFormat()));
            }
        // Makes sure formats.front() below has an element.
        if (formats.empty())
            formats.push_back(QtCharToRtf(c.charFormat()));
    }
    const CRtfCharFormat& first = formats.front();
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
    // A property stays in the mask only when every sample gives the same value as the first.
    auto agree = [&](auto get) {
        return std::all_of(formats.begin(), formats.end(), [&](const CRtfCharFormat& f) { return get(f) == get(first); });
    };
    if (!agree([](const CRtfCharFormat& f) { return f.Bold; }))
        cf.dwMask &= ~CFM_BOLD;
    if (!agree([](const CRtfCharFormat& f) { return f.Italic; }))
        cf.dwMask &= ~CFM_ITALIC;
    if (!agree([](const CRtfCharFormat& f) { return f.Underline; }))
        cf.dwMask &= ~CFM_UNDERLINE;
    if (!agree([](const CRtfCharFormat& f) { return f.Strike; }))
        cf.dwMask &= ~CFM_STRIKEOUT;
    if (!agree([](const CRtfCharFormat& f) { return f.HalfPoints; }))
        cf.dwMask &= ~CFM_SIZE;
    if (!agree([](const CRtfCharFormat& f) { return f.Color; }))
        cf.dwMask &= ~CFM_COLOR;
    // The face decides both CFM_FACE and CFM_CHARSET, so mixed faces clear both bits.
    if (!agree([](const CRtfCharFormat& f) { return f.Face; }))
        cf.dwMask &= ~(CFM_FACE | CFM_CHARSET);
    // Effects come from the first sample; where dwMask lacks a bit, its effect bit carries no
    // meaning.
    if (first.Bold)
        cf.dwEffects |= CFE_BOLD;
    if (first.Italic)
        cf.dwEffects |= CFE_ITALIC;
    if (first.Underline)
        cf.dwEffects |= CFE_UNDERLINE;
    if (first.Strike)
        cf.dwEffects |= CFE_STRIKEOUT;
    if (first.Color == RTF_COLOR_AUTO)
        cf.dwEffects |= CFE_AUTOCOLOR;
    else
        cf.crTextColor = first.Color;
    // Half-points back to twips, 20 giving 200; a size of 0 falls back to the default height.
    cf.yHeight = first.HalfPoints > 0 ? first.HalfPoints * 10 : m_cfDefault.yHeight;
    // An empty face reads as the default face.
    cf.szFaceName = first.Face.empty() ? m_cfDefault.szFaceName : CString(first.Face);
    cf.bCharSet = static_cast<BYTE>(first.Charset);
}

namespace {

// Builds a format holding only the properties named in dwMask, so merging it leaves the others
// alone; a zero height or an empty face is skipped, and colour is left to the caller.
QTextCharFormat ToQtDelta(const CHARFORMAT2& cf)
{
    QTextCharFormat q;
    if (cf.dwMask & CFM_BOLD)
        q.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC)
        q.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
    if (cf.dwMask & CFM_UNDERLINE)
        q.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
    if (cf.dwMask & CFM_STRIKEOUT)
        q.setFontStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
    // Twips to points: 200 / 20.0 = 10 points.
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        q.setFontPointSize(cf.yHeight / 20.0);
    if ((cf.dwMask & CFM_FACE) && !cf.szFaceName.IsEmpty())
        q.setFontFamilies({ToQString(cf.szFaceName)});
    return q;
}

}  // namespace

void CRichEditView::SetCharFormat(const CHARFORMAT2& cf)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    QTextCursor c = e->textCursor();
    QTextCharFormat q = ToQtDelta(cf);
    // Automatic colour counts only when CFM_COLOR is in the mask.
    const bool autoColor = (cf.dwMask & CFM_COLOR) && (cf.dwEffects & CFE_AUTOCOLOR);
    // A COLORREF keeps red in the low byte, then green, then blue.
    if ((cf.dwMask & CFM_COLOR) && !autoColor)
        q.setForeground(QColor(static_cast<int>(cf.crTextColor & 0xFF), static_cast<int>((cf.crTextColor >> 8) & 0xFF),
                               static_cast<int>((cf.crTextColor >> 16) & 0xFF)));
    if (!autoColor) {
        // Both the selected text and the caret's typing format take the change.
        c.mergeCharFormat(q);
        e->mergeCurrentCharFormat(q);
        return;
    }
    // Automatic colour takes the colour away: merging cannot clear a property, so each fragment is rewritten.
    auto clear = [&](QTextCharFormat f) {
        f.merge(q);
        f.clearForeground();
        return f;
    };
    // Without a selection only the typing format changes.
    if (!c.hasSelection()) {
        e->setCurrentCharFormat(clear(e->currentCharFormat()));
        return;
    }
    const int a = c.selectionStart();
    const int b = c.selectionEnd();
    // One edit block, so the rewrite below undoes in one step.
    c.beginEditBlock();
    // Each character is rewritten from its own format, so its other properties stay; a 3-character
    // selection from 10 is done as 10-11, 11-12 and 12-13.
    for (int pos = a; pos < b;) {
        QTextCursor at(e->document());
        at.setPosition(pos);
        at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        at.setCharFormat(clear(at.charFormat()));
        ++pos;
    }
    c.endEditBlock();
}

void CRichEditView::SetAllCharFormat(const CHARFORMAT2& cf)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    QTextCursor c(e->document());
    // The whole document takes the change whatever the selection is.
    c.select(QTextCursor::Document);
    c.mergeCharFormat(ToQtDelta(cf));
}

void CRichEditView::GetParaFormat(PARAFORMAT& pf) const
{
    pf = PARAFORMAT();
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    const QTextBlock b = e->textCursor().block();
    const QTextBlockFormat f = b.blockFormat();
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
    // Qt's left margin plus signed first-line indent become the control's first-line start plus
    // offset: left 720 and indent -360 give dxStartIndent 360 and dxOffset 360.
    const int left = DocUnitsToTwips(f.leftMargin());
    const int first = DocUnitsToTwips(f.textIndent());
    pf.dxStartIndent = left + first;
    pf.dxOffset = -first;
    pf.dxRightIndent = DocUnitsToTwips(f.rightMargin());
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    // Centre is tested first, right or trailing means right, and anything else, justified
    // included, reads as left.
    pf.wAlignment = (a & Qt::AlignHCenter) ? PFA_CENTER : (a & (Qt::AlignRight | Qt::AlignTrailing)) ? PFA_RIGHT : PFA_LEFT;
    // Any list, numbered or not, reads as a bullet.
    pf.wNumbering = b.textList() ? PFN_BULLET : 0;
    const auto tabs = f.tabPositions();
    // At most MAX_TAB_STOPS stops fit in rgxTabs; further ones are not reported.
    pf.cTabCount = static_cast<SHORT>(std::min<qsizetype>(tabs.size(), MAX_TAB_STOPS));
    for (int i = 0; i < pf.cTabCount; ++i)
        pf.rgxTabs[i] = DocUnitsToTwips(tabs[i].position);
}

void CRichEditView::SetParaFormat(const PARAFORMAT& pf)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    QTextCursor c = e->textCursor();
    QTextDocument* doc = e->document();
    // From the paragraph holding the selection's start through the one holding its end; with no
    // selection both are the caret's paragraph.
    const QTextBlock firstBlock = doc->findBlock(c.selectionStart());
    const QTextBlock lastBlock = doc->findBlock(c.selectionEnd());
    c.beginEditBlock();
    for (QTextBlock b = firstBlock; b.isValid(); b = b.next()) {
        QTextCursor bc(b);
        // The list first: a block's list is part of its format, which is read afresh below.
        if (pf.dwMask & PFM_NUMBERING) {
            QTextList* list = b.textList();
            if (pf.wNumbering == PFN_BULLET && list == nullptr) {
                QTextBlock prev = b.previous();
                // A new bullet after a list joins that list, so consecutive bullets share one
                // list; otherwise a new disc list at indent 1 starts.
                if (prev.isValid() && prev.textList() != nullptr)
                    prev.textList()->add(b);
                else {
                    QTextListFormat lf;
                    lf.setStyle(QTextListFormat::ListDisc);
                    lf.setIndent(1);
                    bc.createList(lf);
                }
            }
            else if (pf.wNumbering != PFN_BULLET && list != nullptr)
                list->remove(b);
        }
        QTextBlockFormat f = b.blockFormat();
        const int left = DocUnitsToTwips(f.leftMargin());
        const int first = DocUnitsToTwips(f.textIndent());
        // Properties not in the mask keep the paragraph's current values, derived as in
        // GetParaFormat.
        int start = left + first;
        int offset = -first;
        if (pf.dwMask & PFM_STARTINDENT)
            start = pf.dxStartIndent;
        if (pf.dwMask & PFM_OFFSET)
            offset = pf.dxOffset;
        int right = DocUnitsToTwips(f.rightMargin());
        if (pf.dwMask & PFM_RIGHTINDENT)
            right = pf.dxRightIndent;
        // Converted back as left margin start + offset and first-line indent -offset: start 360
        // and offset 360 give 720 and -360, the reverse of GetParaFormat.
        SetBlockIndentsTwips(f, start + offset, -offset, right);
        if (pf.dwMask & PFM_ALIGNMENT)
            f.setAlignment(pf.wAlignment == PFA_CENTER ? Qt::AlignHCenter
                           : pf.wAlignment == PFA_RIGHT ? Qt::AlignRight
                                                        : Qt::AlignLeft);
        if (pf.dwMask & PFM_TABSTOPS) {
            QList<QTextOption::Tab> tabs;
            // cTabCount is capped at MAX_TAB_STOPS, and every stop becomes a left tab replacing
            // the paragraph's old stops.
            for (int i = 0; i < std::min<int>(pf.cTabCount, MAX_TAB_STOPS); ++i)
                tabs.append(QTextOption::Tab(TwipsToDocUnits(pf.rgxTabs[i]), QTextOption::LeftTab));
            f.setTabPositions(tabs);
        }
        bc.setBlockFormat(f);
        // Stops after the selection's last paragraph; b.isValid() also ends the loop at the
        // document's end.
        if (b == lastBlock)
            break;
    }
    c.endEditBlock();
}

void CRichEditView::SelectAll()
{
    if (QTextEdit* e = GetTextEdit())
        e->selectAll();
}

void CRichEditView::SelectNone()
{
    if (QTextEdit* e = GetTextEdit()) {
        QTextCursor c = e->textCursor();
        c.clearSelection();
        // The edited copy has to be set back, because changing a QTextCursor copy does not move
        // the view's selection.
        e->setTextCursor(c);
    }
}

void CRichEditView::EmptyUndoBuffer()
{
    if (QTextEdit* e = GetTextEdit())
        e->document()->clearUndoRedoStacks();
}

BOOL CRichEditView::GetModify() const
{
    QTextEdit* e = GetTextEdit();
    // No control reads as unmodified.
    return e && e->document()->isModified() ? TRUE : FALSE;
}

void CRichEditView::SetModify(BOOL bModified)
{
    if (QTextEdit* e = GetTextEdit())
        e->document()->setModified(bModified != FALSE);
}

BOOL CRichEditView::IsReadOnly() const
{
    QTextEdit* e = GetTextEdit();
    return e && e->isReadOnly() ? TRUE : FALSE;
}

void CRichEditView::ToggleEffect(DWORD mask)
{
    if (IsReadOnly())
        return;
    CHARFORMAT2 cur;
    GetSelectionCharFormat(cur);
    CHARFORMAT2 cf;
    cf.dwMask = mask;
    // Set when not every character has it yet, as a word processor does.
    const bool all = (cur.dwMask & mask) && (cur.dwEffects & mask);
    cf.dwEffects = all ? 0 : mask;
    SetCharFormat(cf);
}

void CRichEditView::OnCharBold() { ToggleEffect(CFM_BOLD); }
void CRichEditView::OnCharItalic() { ToggleEffect(CFM_ITALIC); }
void CRichEditView::OnCharUnderline() { ToggleEffect(CFM_UNDERLINE); }

void CRichEditView::SetAlignment(WORD alignment)
{
    if (IsReadOnly())
        return;
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = alignment;
    SetParaFormat(pf);
}

void CRichEditView::OnParaLeft() { SetAlignment(PFA_LEFT); }
void CRichEditView::OnParaCenter() { SetAlignment(PFA_CENTER); }
void CRichEditView::OnParaRight() { SetAlignment(PFA_RIGHT); }

void CRichEditView::OnBullet()
{
    if (IsReadOnly())
        return;
    PARAFORMAT cur;
    GetParaFormat(cur);
    PARAFORMAT pf;
    pf.dwMask = PFM_NUMBERING;
    // Toggles on the caret paragraph's state, then applies the result to every paragraph of the
    // selection.
    pf.wNumbering = cur.wNumbering == PFN_BULLET ? 0 : PFN_BULLET;
    SetParaFormat(pf);
}

void CRichEditView::OnColorPick(COLORREF cr)
{
    if (IsReadOnly())
        return;
    CHARFORMAT2 cf;
    // With no CFE_AUTOCOLOR in dwEffects, SetCharFormat applies crTextColor.
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = cr;
    SetCharFormat(cf);
}

void CRichEditView::OnColorDefault()
{
    if (IsReadOnly())
        return;
    CHARFORMAT2 cf;
    cf.dwMask = CFM_COLOR;
    // Takes the path in SetCharFormat that removes the colour from the text.
    cf.dwEffects = CFE_AUTOCOLOR;
    SetCharFormat(cf);
}

namespace {

void CheckEffect(const CRichEditView* v, CCmdUI* pCmdUI, DWORD mask)
{
    CHARFORMAT2 cf;
    v->GetSelectionCharFormat(cf);
    pCmdUI->Enable(!v->IsReadOnly());
    // Check state 2 shows a mixed selection, 1 an effect on throughout, 0 an effect off
    // throughout.
    pCmdUI->SetCheck(!(cf.dwMask & mask) ? 2 : (cf.dwEffects & mask) ? 1 : 0);
}

void CheckAlign(const CRichEditView* v, CCmdUI* pCmdUI, WORD alignment)
{
    PARAFORMAT pf;
    v->GetParaFormat(pf);
    pCmdUI->Enable(!v->IsReadOnly());
    // Only an exact match is checked; a justified paragraph reads as left.
    pCmdUI->SetCheck(pf.wAlignment == alignment ? 1 : 0);
}

}  // namespace

void CRichEditView::OnUpdateCharBold(CCmdUI* pCmdUI) { CheckEffect(this, pCmdUI, CFM_BOLD); }
void CRichEditView::OnUpdateCharItalic(CCmdUI* pCmdUI) { CheckEffect(this, pCmdUI, CFM_ITALIC); }
void CRichEditView::OnUpdateCharUnderline(CCmdUI* pCmdUI) { CheckEffect(this, pCmdUI, CFM_UNDERLINE); }
void CRichEditView::OnUpdateParaLeft(CCmdUI* pCmdUI) { CheckAlign(this, pCmdUI, PFA_LEFT); }
void CRichEditView::OnUpdateParaCenter(CCmdUI* pCmdUI) { CheckAlign(this, pCmdUI, PFA_CENTER); }
void CRichEditView::OnUpdateParaRight(CCmdUI* pCmdUI) { CheckAlign(this, pCmdUI, PFA_RIGHT); }

void CRichEditView::OnUpdateBullet(CCmdUI* pCmdUI)
{
    PARAFORMAT pf;
    GetParaFormat(pf);
    pCmdUI->Enable(!IsReadOnly());
    pCmdUI->SetCheck(pf.wNumbering == PFN_BULLET ? 1 : 0);
}
