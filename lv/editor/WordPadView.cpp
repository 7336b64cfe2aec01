// CWordPadView: the long-text field's rich-edit view.
#include "lv/editor/WordPadView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include "afxui/AfxWidget.h"
#include "afxui/CFont.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "framework/GpDocument.h"
#include "lv/data/LVPersistanceManager.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVRtfEdit.h"
#include "lv/editor/RulerBar.h"
#include "win32/QtString.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/RtfText.h"

namespace {

// The view that last took focus or activation. The bars sync to it, and it is cleared on destroy
// or Deactivate.
CWordPadView* g_pActive = nullptr;

// Timer id that OnChange starts and OnTimer ends.
constexpr UINT_PTR kChangeTimer = 1;

}  // namespace

// In the message map, the colour range stops one before ID_COLOR_AUTO, which has its own handler.
// The format bar's notifications reach this view through its control id.
IMPLEMENT_DYNCREATE(CWordPadView, CRichEditView)

BEGIN_MESSAGE_MAP(CWordPadView, CRichEditView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_COMMAND(ID_CHAR_BOLD, &CRichEditView::OnCharBold)
    ON_UPDATE_COMMAND_UI(ID_CHAR_BOLD, &CRichEditView::OnUpdateCharBold)
    ON_COMMAND(ID_CHAR_ITALIC, &CRichEditView::OnCharItalic)
    ON_UPDATE_COMMAND_UI(ID_CHAR_ITALIC, &CRichEditView::OnUpdateCharItalic)
    ON_COMMAND(ID_CHAR_UNDERLINE, &CRichEditView::OnCharUnderline)
    ON_UPDATE_COMMAND_UI(ID_CHAR_UNDERLINE, &CRichEditView::OnUpdateCharUnderline)
    ON_COMMAND(ID_PARA_LEFT, &CRichEditView::OnParaLeft)
    ON_UPDATE_COMMAND_UI(ID_PARA_LEFT, &CRichEditView::OnUpdateParaLeft)
    ON_COMMAND(ID_PARA_CENTER, &CRichEditView::OnParaCenter)
    ON_UPDATE_COMMAND_UI(ID_PARA_CENTER, &CRichEditView::OnUpdateParaCenter)
    ON_COMMAND(ID_PARA_RIGHT, &CRichEditView::OnParaRight)
    ON_UPDATE_COMMAND_UI(ID_PARA_RIGHT, &CRichEditView::OnUpdateParaRight)
    ON_COMMAND(ID_PARA_BULLET, &CRichEditView::OnBullet)
    ON_UPDATE_COMMAND_UI(ID_PARA_BULLET, &CRichEditView::OnUpdateBullet)
    ON_COMMAND(ID_COLOR_AUTO, &CWordPadView::OnColorAuto)
    ON_COMMAND_RANGE(ID_COLOR_FIRST, ID_COLOR_AUTO - 1, &CWordPadView::OnColorPickCmd)
    ON_EN_CHANGE_REFLECT(&CWordPadView::OnChange)
    ON_NOTIFY(FN_GETFORMAT, ID_FORMATBAR, &CWordPadView::OnGetCharFormat)
    ON_NOTIFY(FN_SETFORMAT, ID_FORMATBAR, &CWordPadView::OnSetCharFormat)
    ON_NOTIFY(NM_SETFOCUS, ID_FORMATBAR, &CWordPadView::OnBarSetFocus)
    ON_NOTIFY(NM_KILLFOCUS, ID_FORMATBAR, &CWordPadView::OnBarKillFocus)
    ON_NOTIFY(NM_RETURN, ID_FORMATBAR, &CWordPadView::OnBarReturn)
    ON_COMMAND(ID_EDIT_UNDO, &CWordPadView::OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CWordPadView::OnUpdateEditUndo)
    ON_COMMAND(ID_TEXTBOOK_TAKE, &CWordPadView::OnTextBook)
    ON_UPDATE_COMMAND_UI(ID_TEXTBOOK_TAKE, &CWordPadView::OnUpdateTextBook)
    ON_COMMAND(ID_TEXTBOOK_FILE, &CWordPadView::OnTextBookFile)
    ON_UPDATE_COMMAND_UI(ID_TEXTBOOK_FILE, &CWordPadView::OnUpdateTextBookFile)
END_MESSAGE_MAP()

CWordPadView::CWordPadView() = default;

// Keeps g_pActive from naming a deleted view.
CWordPadView::~CWordPadView()
{
    if (g_pActive == this)
        g_pActive = nullptr;
}

CWordPadView* CWordPadView::GetActive() { return g_pActive; }

// The base result is returned, but the edit styles are added to cs whatever it was.
BOOL CWordPadView::PreCreateWindow(CREATESTRUCT& cs)
{
    const BOOL ok = CRichEditView::PreCreateWindow(cs);
    cs.style |= static_cast<LONG>(ES_SELECTIONBAR | WS_VSCROLL | WS_HSCROLL | ES_WANTRETURN | ES_NOHIDESEL |
                                  ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE);
    return ok;
}

// m_cfText is Courier New at 200 twips (10 points). m_cfFormatted takes its face and size from the
// settings, using Arial and 200 twips when the setting is missing or the size is outside 20 to
// 32760.
int CWordPadView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CRichEditView::OnCreate(lpcs) == -1)
        return -1;
    SendMessage(EM_SETOPTIONS, 0, ECO_AUTOWORDSELECTION);
    const DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_SIZE | CFM_COLOR |
                       CFM_FACE | CFM_CHARSET;
    m_cfText.dwMask = mask;
    m_cfText.dwEffects = CFE_AUTOCOLOR;
    m_cfText.yHeight = 200;
    m_cfText.szFaceName = u"Courier New";
    m_cfFormatted.dwMask = mask;
    m_cfFormatted.dwEffects = CFE_AUTOCOLOR;
    CString face;
    if (!ReadSettingsString(u"RtfFontName", face) || face.IsEmpty())
        face = u"Arial";
    m_cfFormatted.szFaceName = face;
    int twips = 200;
    ReadSettingsInt(u"RtfFontTwipSize", twips, u"200");
    m_cfFormatted.yHeight = twips >= 20 && twips <= 32760 ? twips : 200;
    SetDefaultFormat(FALSE);
    // Caret moves re-sync the format bar and ruler to the new selection.
    if (QTextEdit* e = GetTextEdit()) {
        QObject::connect(e, &QTextEdit::cursorPositionChanged, e, [this]() { NotifyBars(); });
        // The rich-edit control's own shortcuts: bold, italic, underline, left, centred, right.
        static const struct
        {
            int key;
            UINT cmd;
        } keys[] = {{Qt::Key_B, ID_CHAR_BOLD},   {Qt::Key_I, ID_CHAR_ITALIC}, {Qt::Key_U, ID_CHAR_UNDERLINE},
                    {Qt::Key_L, ID_PARA_LEFT},   {Qt::Key_E, ID_PARA_CENTER}, {Qt::Key_R, ID_PARA_RIGHT}};
        for (const auto& k : keys) {
            // WidgetShortcut makes each key act only while the edit has focus. Sending WM_COMMAND
            // runs the same message-map handler as the menu.
            auto* sc = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(k.key)), e);
            sc->setContext(Qt::WidgetShortcut);
            const UINT cmd = k.cmd;
            QObject::connect(sc, &QShortcut::activated, e, [this, cmd]() { SendMessage(WM_COMMAND, cmd, 0); });
        }
        // Ctrl+F searches the master data, as it does in the positions grid.
        auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), e);
        search->setContext(Qt::WidgetShortcut);
        // Goes through RunCommandIfEnabled, so Ctrl+F does nothing while the command is disabled
        // (locked or read-only).
        QObject::connect(search, &QShortcut::activated, e, [this]() { RunCommandIfEnabled(ID_TEXTBOOK_TAKE); });
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(e, &QWidget::customContextMenuRequested, e, [this](const QPoint& pos) { ShowContextMenu(pos); });
    }
    return 0;
}

// The rich-text edit is told first and then forgotten, so no later callback reaches it from a view
// being torn down.
void CWordPadView::OnDestroy()
{
    if (m_pRtfEdit != nullptr)
        m_pRtfEdit->OnViewDestroyed();
    m_pRtfEdit = nullptr;
    CRichEditView::OnDestroy();
    if (m_uTimerID != 0)
        KillTimer(m_uTimerID);
    m_uTimerID = 0;
    // The bars are synced with no active view, so they stop showing this view's format.
    if (g_pActive == this) {
        g_pActive = nullptr;
        NotifyBars();
    }
}

// Selecting all makes the formats cover the whole text. Clearing the modified mark and the undo
// buffer keeps this setup from counting as an edit.
void CWordPadView::SetDefaultFormat(BOOL bTextMode)
{
    const CHARFORMAT2& cf = bTextMode ? m_cfText : m_cfFormatted;
    SelectAll();
    SetDefaultCharFormat(cf);
    SetAllCharFormat(cf);
    PARAFORMAT pf;
    pf.dwMask = PFM_ALIGNMENT | PFM_NUMBERING;
    SetParaFormat(pf);
    SelectNone();
    SetModify(FALSE);
    EmptyUndoBuffer();
}

void CWordPadView::SetPlainTextFont(CFont* pFont)
{
    if (pFont == nullptr || pFont->GetSafeHandle() == nullptr)
        return;
    SetFont(pFont, TRUE);
    const QFont& font = pFont->GetQFont();
    const CString face = FromQString(font.family());
    // Twips from the point size; a font made in pixels is taken at 96 pixels per inch.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    const LONG twips = static_cast<LONG>(points * 20.0 + 0.5);
    // The same range OnCreate accepts; a font outside it leaves both formats unchanged.
    if (face.IsEmpty() || twips < 20 || twips > 32760)
        return;
    for (CHARFORMAT2* cf : {&m_cfText, &m_cfFormatted}) {
        cf->szFaceName = face;
        cf->yHeight = twips;
    }
    QTextEdit* edit = GetTextEdit();
    if (edit == nullptr)
        return;
    // What the view shows now is shown again in the new font where it is plain text; the marks (modified,
    // undo) stay as they were.
    const BOOL modified = GetModify();
    // Plain or empty text is streamed in again so it takes the new font, with the earlier modified
    // mark put back. Formatted text keeps its formats, and only the default for new text changes.
    if (edit->document()->isEmpty() || !HasFormatting()) {
        const CString text = GetText(FALSE);
        SetText(text);
        SetModify(modified);
    } else {
        SetDefaultCharFormat(m_cfFormatted);
    }
}

// A form shows a record's long texts again and again, mostly the same (often empty) ones. The view as SetText
// left it: the text given, the formats it was streamed in with, the caret; any change of the document since
// (text or format, by the user or by a command) makes it void.
struct CWordPadView::SetState
{
    // Cleared by the document's contentsChanged handler, which RememberSetState connects.
    bool valid = false;
    CString text;
    CHARFORMAT2 formatted{};
    CHARFORMAT2 defaults{};
    QTextDocument* document = nullptr;
    QFont font;
    QTextCharFormat caretFormat;
    int position = -1;
    int anchor = -1;

    // Compares only these fields. Other CHARFORMAT2 fields do not affect the fast path in SetText.
    static bool SameFormat(const CHARFORMAT2& a, const CHARFORMAT2& b)
    {
        return a.dwMask == b.dwMask && a.dwEffects == b.dwEffects && a.yHeight == b.yHeight &&
               a.crTextColor == b.crTextColor && a.bCharSet == b.bCharSet && a.szFaceName == b.szFaceName;
    }
};

void CWordPadView::SetText(const CString& text)
{
    QTextEdit* edit = GetTextEdit();
    SetState* last = m_pSetState.get();
    // Every part must match: same text, document, formats, default font, caret format, position
    // and anchor. Only then is the document known to be what streaming would produce again.
    const bool unchanged =
        edit != nullptr && last != nullptr && last->valid && last->text == text && last->document == edit->document() &&
        last->SameFormat(last->formatted, m_cfFormatted) && last->SameFormat(last->defaults, GetDefaultCharFormat()) &&
        last->font == edit->document()->defaultFont() && last->caretFormat == edit->currentCharFormat() &&
        last->position == edit->textCursor().position() && last->anchor == edit->textCursor().anchor();
    if (unchanged) {
        // Streaming the same text in again would give the same document: only the marks are reset.
        ApplyTextRect();
        EmptyUndoBuffer();
        SetModify(FALSE);
        NotifyBars();
        return;
    }
    if (IsRtfText(text)) {
        // Stored RTF is 7-bit text; a unit above 8 bits (written by another program) stays a character.
        std::string bytes;
        bytes.reserve(static_cast<size_t>(text.GetLength()));
        for (int i = 0; i < text.GetLength(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80)
                bytes += static_cast<char>(c);
            else
                bytes += "\\u" + std::to_string(static_cast<int>(static_cast<int16_t>(c))) + "?";
        }
        StreamInRtf(bytes);
    }
    else {
        // The default format is set before streaming so the plain text comes in with the formatted
        // face and size.
        SetDefaultCharFormat(m_cfFormatted);
        StreamInText(text);
    }
    ApplyTextRect();
    EmptyUndoBuffer();
    SetModify(FALSE);
    Invalidate();
    NotifyBars();
    // Recorded last, after every change SetText makes itself, so those changes cannot void the
    // state.
    RememberSetState(text);
}

void CWordPadView::RememberSetState(const CString& text)
{
    QTextEdit* edit = GetTextEdit();
    if (edit == nullptr)
        return;
    // A new state object comes with a new document, because the handler is tied to one document.
    if (!m_pSetState || m_pSetState->document != edit->document()) {
        m_pSetState = std::make_shared<SetState>();
        // The document tells every change of its text or formats; the state lives as long as either side.
        std::weak_ptr<SetState> state = m_pSetState;
        // The weak pointer keeps the handler from holding the state alive. Using the edit as
        // context ends the connection when the edit is destroyed.
        QObject::connect(edit->document(), &QTextDocument::contentsChanged, edit, [state] {
            if (auto s = state.lock())
                s->valid = false;
        });
    }
    SetState& s = *m_pSetState;
    s.text = text;
    s.formatted = m_cfFormatted;
    s.defaults = GetDefaultCharFormat();
    s.document = edit->document();
    s.font = edit->document()->defaultFont();
    s.caretFormat = edit->currentCharFormat();
    s.position = edit->textCursor().position();
    s.anchor = edit->textCursor().anchor();
    s.valid = true;
}

// An empty view gives an empty string. RTF is produced only when asked for and formatting exists,
// so bRtf TRUE on unformatted text still gives plain text.
CString CWordPadView::GetText(BOOL bRtf) const
{
    if (IsEmpty())
        return CString();
    if (bRtf && HasFormatting())
        return CString(StreamOutRtf().c_str());
    return GetPlainText();
}

// Each change restarts a one-second timer, so m_bChangePending stays TRUE until one second passes
// with no further change.
void CWordPadView::OnChange()
{
    if (m_uTimerID != 0)
        KillTimer(m_uTimerID);
    m_uTimerID = SetTimer(kChangeTimer, 1000);
    m_bChangePending = TRUE;
    // The GUI manager learns of the edit at once, so that saving commits it.
    if (m_pRtfEdit != nullptr)
        m_pRtfEdit->OnDataChange();
}

void CWordPadView::OnTimer(UINT_PTR nIDEvent)
{
    // Timers other than the change timer go to the base class.
    if (nIDEvent != m_uTimerID || m_uTimerID == 0) {
        CRichEditView::OnTimer(nIDEvent);
        return;
    }
    KillTimer(m_uTimerID);
    m_uTimerID = 0;
    m_bChangePending = FALSE;
}

void CWordPadView::OnSize(UINT nType, int cx, int cy)
{
    CRichEditView::OnSize(nType, cx, cy);
    // The rectangle's 15 and 5 pixels are the same values ApplyTextRect sets as margins.
    CRect rc(15, 5, cx, cy);
    SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    ApplyTextRect();
}

// The formatting rectangle starts 15 pixels from the left and 5 from the top: the root frame's margins, which
// clearing the document resets.
void CWordPadView::ApplyTextRect()
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    QTextFrameFormat root = e->document()->rootFrame()->frameFormat();
    // Returns when the margins are already set, so an unchanged document is not touched.
    if (root.leftMargin() == 15 && root.topMargin() == 5 && root.rightMargin() == 5 && root.bottomMargin() == 5)
        return;
    root.setMargin(5);
    root.setLeftMargin(15);
    e->document()->rootFrame()->setFrameFormat(root);
}

void CWordPadView::OnSetFocus(CWnd* pOldWnd)
{
    CRichEditView::OnSetFocus(pOldWnd);
    // The view becomes active before NotifyBars, so the bars sync to it.
    g_pActive = this;
    if (m_pRtfEdit != nullptr)
        m_pRtfEdit->OnViewActivated(TRUE);
    NotifyBars();
}

void CWordPadView::OnKillFocus(CWnd* pNewWnd)
{
    CRichEditView::OnKillFocus(pNewWnd);
    // Focus that goes to the format bar or the ruler stays with this view's text.
    if (m_bInFormatBar || CFormatBar::OwnsWindow(pNewWnd) || CRulerBar::OwnsWindow(pNewWnd))
        return;
    if (m_pRtfEdit != nullptr)
        m_pRtfEdit->OnViewActivated(FALSE);
}

void CWordPadView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CRichEditView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // Activation also makes this view the one the bars follow, even before it has focus.
    if (bActivate && pActivateView == this)
        g_pActive = this;
}

void CWordPadView::NotifyBars()
{
    // The bars stand on the main frame from the first time a rich-text view is used in it.
    if (g_pActive != nullptr && (CFormatBar::GetExisting() == nullptr || CRulerBar::GetExisting() == nullptr)) {
        // The bars are created only with an active view and a main frame that has a window. GetBar
        // returns the existing bar when there is one.
        if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); frame != nullptr && frame->m_hWnd != nullptr) {
            CFormatBar::GetBar(frame);
            CRulerBar::GetBar(frame);
        }
    }
    // g_pActive may be null here, which makes each bar show no view.
    if (CFormatBar* bar = CFormatBar::GetExisting())
        bar->SyncToView(g_pActive);
    if (CRulerBar* ruler = CRulerBar::GetExisting())
        ruler->SyncToView(g_pActive);
}

// Only the active view can give up the bars; a call from any other view does nothing.
void CWordPadView::Deactivate()
{
    if (g_pActive != this)
        return;
    g_pActive = nullptr;
    NotifyBars();
}

void CWordPadView::OnColorPickCmd(UINT nID)
{
    OnColorPick(CColorMenu::GetColor(nID));
    // The format bar is re-synced so it shows the colour just applied.
    NotifyBars();
}

void CWordPadView::OnColorAuto()
{
    OnColorDefault();
    NotifyBars();
}

// The format bar reads the selection's character format through the header's cf.
void CWordPadView::OnGetCharFormat(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<CHARHDR*>(pNMHDR);
    GetSelectionCharFormat(hdr->cf);
    *pResult = 1;
}

void CWordPadView::OnSetCharFormat(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<CHARHDR*>(pNMHDR);
    // In a read-only view the format bar's change is ignored, though the notification is still
    // answered with 1.
    if (!IsReadOnly())
        SetCharFormat(hdr->cf);
    *pResult = 1;
}

void CWordPadView::OnBarSetFocus(NMHDR*, LRESULT* pResult)
{
    // OnKillFocus reads this flag to keep the view's text active while the format bar has focus.
    m_bInFormatBar = TRUE;
    *pResult = 0;
}

void CWordPadView::OnBarKillFocus(NMHDR*, LRESULT* pResult)
{
    m_bInFormatBar = FALSE;
    *pResult = 0;
}

void CWordPadView::OnBarReturn(NMHDR*, LRESULT* pResult)
{
    // Return in the format bar hands focus back to the text.
    SetFocus();
    *pResult = 0;
}

namespace {

// Null when the document is not a CGpDocument or its persistence manager is not a
// CLVPersistanceManager. Callers then fall back to the settings.
CLVPersistanceManager* WordPadPM(CView* view)
{
    auto* pDoc = dynamic_cast<CGpDocument*>(view->GetDocument());
    return pDoc != nullptr ? dynamic_cast<CLVPersistanceManager*>(pDoc->GetPM()) : nullptr;
}

} // namespace

BOOL CWordPadView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Returning FALSE lets the command route on past this view.
    if (nID == ID_TEXTBOOK_FILE && !m_bFilesIntoTextBook)
        return FALSE;
    // Nothing typed here to take back: the view around it may have something (the positions grid its catalogue
    // text).
    if (nID == ID_EDIT_UNDO && SendMessage(EM_CANUNDO) == 0)
        return FALSE;
    return CRichEditView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// DoUpdate runs the command's update handler; the command is sent only if that handler enabled it.
void CWordPadView::RunCommandIfEnabled(UINT nID)
{
    CCmdUI state;
    state.m_nID = nID;
    state.DoUpdate(this, TRUE);
    if (state.m_bEnabled)
        SendMessage(WM_COMMAND, nID, 0);
}

void CWordPadView::OnTextBook()
{
    CLVPersistanceManager* pm = WordPadPM(this);
    if (IsReadOnly() || (pm != nullptr && pm->IsLvLocked()))
        return;
    // The text book last taken from: the document's, else the one the settings remember.
    CString remembered;
    if (pm != nullptr)
        remembered = pm->GetThbShort();
    else
        ReadSettingsString(u"THBshort", remembered);
    CString text, producer;
    const int chosen = LvOutside().SelectArticleText(remembered, text, producer);
    // A negative result means the catalogue is unavailable, and 0 means nothing was chosen.
    if (chosen < 0) {
        PromptMessageBox(LvTranslate(u"Der Herstellerkatalog ist nicht verfügbar."), MB_ICONINFORMATION);
        return;
    }
    if (chosen == 0)
        return;
    // The chosen text takes the selection's place as a typed one would, so that Undo takes it back.
    SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.GetString()));
    if (pm != nullptr)
        pm->SetThbShort(producer);
    // The producer is stored both in the document and in the settings, and the next search starts
    // from it.
    WriteSettingsString(u"THBshort", producer);
}

void CWordPadView::OnTextBookFile()
{
    CItemWork item;
    // Files the view's text as plain text; formatting is not passed on.
    item.LongText = GetText(FALSE);
    if (LvOutside().FileArticle(item) < 0)
        PromptMessageBox(LvTranslate(u"Der Herstellerkatalog ist nicht verfügbar."), MB_ICONINFORMATION);
}

void CWordPadView::OnUpdateTextBook(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = WordPadPM(this);
    // Without a persistence manager, the view counts as unlocked.
    const BOOL locked = pm != nullptr && pm->IsLvLocked() ? TRUE : FALSE;
    pCmdUI->Enable(!locked && !IsReadOnly());
}

void CWordPadView::OnEditUndo()
{
    SendMessage(EM_UNDO);
}

void CWordPadView::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    // Enabled only when the view is editable and the control has something to undo.
    pCmdUI->Enable(!IsReadOnly() && SendMessage(EM_CANUNDO) != 0);
}

void CWordPadView::OnUpdateTextBookFile(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_bFilesIntoTextBook);
}

void CWordPadView::ShowContextMenu(const QPoint& pos)
{
    QTextEdit* e = GetTextEdit();
    if (e == nullptr)
        return;
    // The edit control's own menu, then the text-book commands as far as they are enabled here.
    std::unique_ptr<QMenu> menu(e->createStandardContextMenu(pos));
    menu->addSeparator();
    // Each item's enabled state is read from its update handler when the menu opens, and choosing
    // the item sends the command as the menu bar would.
    auto add = [&](UINT nID, const char16_t* text) {
        CCmdUI state;
        state.m_nID = nID;
        state.DoUpdate(this, TRUE);
        QAction* action = menu->addAction(ToQString(LvTranslate(text)));
        action->setEnabled(state.m_bEnabled);
        QObject::connect(action, &QAction::triggered, e, [this, nID]() { SendMessage(WM_COMMAND, nID, 0); });
    };
    add(ID_TEXTBOOK_TAKE, u"Suche in den Stammdaten\tStrg+F");
    if (m_bFilesIntoTextBook)
        add(ID_TEXTBOOK_FILE, u"In das Texthandbuch einfügen");
    menu->exec(e->viewport()->mapToGlobal(pos));
}
