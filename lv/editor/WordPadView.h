// CWordPadView: the rich-edit view of a long-text field. It knows the two default formats (plain text in
// "Courier New", formatted text in the face and size of the settings "RtfFontName" and "RtfFontTwipSize"),
// streams the field's text in as RTF or plain text, hands it out as RTF only when it carries formatting, and
// answers the format bar and the ruler bar of the main frame while it is the active rich-text view.
#pragma once

#include <memory>

#include "afxui/CRichEditView.h"

class QPoint;

class CLVRtfEdit;

// Commands of the format bar and of the view.
inline constexpr UINT ID_PARA_BULLET = 32777;
inline constexpr UINT ID_COLOR_FIRST = 32782; // 16 palette colours, then 32798 "Automatic"
inline constexpr UINT ID_COLOR_AUTO = 32798;
inline constexpr UINT ID_CHAR_BOLD = 32799;
inline constexpr UINT ID_CHAR_ITALIC = 32800;
inline constexpr UINT ID_CHAR_COLOR = 32801;
inline constexpr UINT ID_CHAR_UNDERLINE = 32802;
inline constexpr UINT ID_PARA_LEFT = 32803;
inline constexpr UINT ID_PARA_CENTER = 32804;
inline constexpr UINT ID_PARA_RIGHT = 32805;
inline constexpr UINT ID_TEXTBOOK_TAKE = 1247;
inline constexpr UINT ID_TEXTBOOK_FILE = 10000;
inline constexpr UINT ID_FORMATBAR = 59396;
inline constexpr UINT ID_RULERBAR = 59397;

// Notifications of the format bar to the view (WM_NOTIFY from ID_FORMATBAR).
inline constexpr UINT FN_SETFORMAT = 0x1000;
inline constexpr UINT FN_GETFORMAT = 0x1001;

struct CHARHDR
{
    NMHDR hdr;
    CHARFORMAT2 cf;
};

class CWordPadView : public CRichEditView
{
    DECLARE_DYNCREATE(CWordPadView)
public:
    CWordPadView();
    ~CWordPadView() override;

    // Shows a stored value: RTF when it begins with "{\rtf", else plain text in the formatted-text format.
    void SetText(const CString& text);
    // The contents: empty when there is no text; RTF when bRtf (and the text carries formatting), else plain.
    CString GetText(BOOL bRtf = TRUE) const;
    void SetDefaultFormat(BOOL bTextMode);
    // The font for texts without formatting of their own, handed by the view that embeds this one (the GUI
    // manager's text font): the view's font, and the face and size that plain texts are shown and typed in.
    // A plain text shown now is shown in it again; a formatted one keeps its formats.
    void SetPlainTextFont(CFont* pFont);

    void SetRtfEdit(CLVRtfEdit* pEdit) { m_pRtfEdit = pEdit; }
    CLVRtfEdit* GetRtfEdit() const { return m_pRtfEdit; }
    BOOL IsChangePending() const { return m_bChangePending; }
    const CHARFORMAT2& GetTextFormat() const { return m_cfText; }
    const CHARFORMAT2& GetFormattedFormat() const { return m_cfFormatted; }

    // The rich-text view the format bar and the ruler bar act on (the last one that had the focus), or null.
    static CWordPadView* GetActive();
    // Tells the bars that the selection or the paragraph may have changed.
    void NotifyBars();
    // The bars no longer work on this view (it was an editor that closed); nothing when another view is active.
    void Deactivate();
    void ApplyTextRect();
    // The view files its text into the text book (command 10000) only where its form says so (the long-text
    // editors); elsewhere the command belongs to whoever else answers it (the positions grid).
    void SetFilesIntoTextBook(BOOL bFiles) { m_bFilesIntoTextBook = bFiles; }
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // "Suche in den Stammdaten": a text of the text book in place of the selection (undoable).
    void OnTextBook();
    // The text into the text book: the catalogue's insert dialog, its long text preset with this text.
    void OnTextBookFile();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    // Page margins in twips.
    CRect m_rectMargin = CRect(1800, 1440, 1800, 1440);

protected:
    DECLARE_MESSAGE_MAP()
    void OnChange();
    void OnColorPickCmd(UINT nID);
    void OnColorAuto();
    void OnGetCharFormat(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCharFormat(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBarSetFocus(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBarKillFocus(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBarReturn(NMHDR* pNMHDR, LRESULT* pResult);
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnUpdateTextBook(CCmdUI* pCmdUI);
    void OnUpdateTextBookFile(CCmdUI* pCmdUI);
    void ShowContextMenu(const QPoint& pos);
    // A command as a key would give it: only when its update handler enables it.
    void RunCommandIfEnabled(UINT nID);
    void RememberSetState(const CString& text);

    CHARFORMAT2 m_cfText;
    CHARFORMAT2 m_cfFormatted;
    // What the last SetText left in the view (see there).
    struct SetState;
    std::shared_ptr<SetState> m_pSetState;
    UINT_PTR m_uTimerID = 0;
    BOOL m_bChangePending = FALSE;
    BOOL m_bInFormatBar = FALSE;
    BOOL m_bFilesIntoTextBook = FALSE;
    CLVRtfEdit* m_pRtfEdit = nullptr;
};
