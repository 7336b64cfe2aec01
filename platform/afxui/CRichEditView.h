// CRichEditView: a view that is a rich-edit control (window class "RichEdit20W" over a QTextEdit). It streams
// its contents in and out as RTF or plain text (the codec of afxui/RtfDocument.h), reads and sets the character
// format of the selection and the paragraph format, and has the character and paragraph commands of a word
// processor's view. The control's own messages (EM_...) work on it as on an edit control.
#pragma once

#include <string>
#include <vector>

#include "afx/CString.h"
#include "afxui/CEdit.h"
#include "afxui/CView.h"
#include "afxui/WinMsg.h"

class QTextEdit;
class QTextCharFormat;

// Masks and effects of a character format (as the rich-edit control has them).
inline constexpr DWORD CFM_BOLD = 0x00000001;
inline constexpr DWORD CFM_ITALIC = 0x00000002;
inline constexpr DWORD CFM_UNDERLINE = 0x00000004;
inline constexpr DWORD CFM_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFM_PROTECTED = 0x00000010;
inline constexpr DWORD CFM_SIZE = 0x80000000;
inline constexpr DWORD CFM_COLOR = 0x40000000;
inline constexpr DWORD CFM_FACE = 0x20000000;
inline constexpr DWORD CFM_CHARSET = 0x08000000;
inline constexpr DWORD CFE_BOLD = CFM_BOLD;
inline constexpr DWORD CFE_ITALIC = CFM_ITALIC;
inline constexpr DWORD CFE_UNDERLINE = CFM_UNDERLINE;
inline constexpr DWORD CFE_STRIKEOUT = CFM_STRIKEOUT;
inline constexpr DWORD CFE_PROTECTED = CFM_PROTECTED;
inline constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;

// Paragraph format masks.
inline constexpr DWORD PFM_STARTINDENT = 0x00000001;
inline constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
inline constexpr DWORD PFM_OFFSET = 0x00000004;
inline constexpr DWORD PFM_ALIGNMENT = 0x00000008;
inline constexpr DWORD PFM_TABSTOPS = 0x00000010;
inline constexpr DWORD PFM_NUMBERING = 0x00000020;
inline constexpr WORD PFA_LEFT = 1;
inline constexpr WORD PFA_RIGHT = 2;
inline constexpr WORD PFA_CENTER = 3;
inline constexpr WORD PFN_BULLET = 1;
inline constexpr int MAX_TAB_STOPS = 32;

// Rich-edit messages and options used here.
inline constexpr UINT EM_SETOPTIONS = 0x044D;
inline constexpr UINT EM_SETRECT = 0x00B3;
inline constexpr UINT ECO_AUTOWORDSELECTION = 0x00000001;
inline constexpr DWORD ES_SELECTIONBAR = 0x01000000;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;

struct CHARFORMAT2
{
    UINT cbSize = sizeof(CHARFORMAT2);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0; // twips
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    CString szFaceName;
};

struct PARAFORMAT
{
    UINT cbSize = sizeof(PARAFORMAT);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    LONG dxStartIndent = 0; // first line, twips
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;      // further lines relative to the first
    WORD wAlignment = PFA_LEFT;
    SHORT cTabCount = 0;
    LONG rgxTabs[MAX_TAB_STOPS] = {};
};

class CRichEditView : public CView
{
    DECLARE_DYNCREATE(CRichEditView)
public:
    CRichEditView();
    ~CRichEditView() override;

    QTextEdit* GetTextEdit() const;

    // Streaming. RTF bytes in (what the reader could not take is returned) and out; plain text in and out.
    std::vector<CString> StreamInRtf(const std::string& rtf);
    void StreamInText(const CString& text);
    std::string StreamOutRtf() const;
    CString GetPlainText() const;
    // Whether some text or paragraph carries a format other than the default character format.
    BOOL HasFormatting() const;
    BOOL IsEmpty() const;

    // The format that new and unformatted text gets.
    void SetDefaultCharFormat(const CHARFORMAT2& cf);
    const CHARFORMAT2& GetDefaultCharFormat() const { return m_cfDefault; }
    // The selection's character format: a property in dwMask only where the whole selection agrees.
    void GetSelectionCharFormat(CHARFORMAT2& cf) const;
    void SetCharFormat(const CHARFORMAT2& cf); // to the selection (or the caret's typing format)
    void SetAllCharFormat(const CHARFORMAT2& cf);
    void GetParaFormat(PARAFORMAT& pf) const;   // of the paragraph with the caret
    void SetParaFormat(const PARAFORMAT& pf);   // to every paragraph of the selection
    void SelectAll();
    void SelectNone();
    void EmptyUndoBuffer();
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    BOOL IsReadOnly() const;

    // The view's character and paragraph commands.
    void OnCharBold();
    void OnCharItalic();
    void OnCharUnderline();
    void OnParaLeft();
    void OnParaCenter();
    void OnParaRight();
    void OnBullet();
    void OnColorPick(COLORREF cr);
    void OnColorDefault();
    void OnUpdateCharBold(CCmdUI* pCmdUI);
    void OnUpdateCharItalic(CCmdUI* pCmdUI);
    void OnUpdateCharUnderline(CCmdUI* pCmdUI);
    void OnUpdateParaLeft(CCmdUI* pCmdUI);
    void OnUpdateParaCenter(CCmdUI* pCmdUI);
    void OnUpdateParaRight(CCmdUI* pCmdUI);
    void OnUpdateBullet(CCmdUI* pCmdUI);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint() override;

protected:
    DECLARE_MESSAGE_MAP()
    void ToggleEffect(DWORD mask);
    void SetAlignment(WORD alignment);
    QTextCharFormat DefaultQtFormat() const;

    CHARFORMAT2 m_cfDefault;
};

// The window class of the control, registered on first use.
void AfxRegisterRichEditClass();
