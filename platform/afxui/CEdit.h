// CEdit: an edit control (single-line, or multi-line with ES_MULTILINE): text, selection, undo, read-only.
#pragma once

#include "afxui/CWnd.h"

// The character index of a line's start (wParam: the line, -1 the caret's line).
inline constexpr UINT EM_LINEINDEX = 0x00BB;

class CEdit : public CWnd
{
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit();
    ~CEdit() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    DWORD GetSel() const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    // Undoes the last edit (a run of typing counts as one); setting the text empties the undo buffer.
    BOOL Undo();
    BOOL CanUndo() const;
    void EmptyUndoBuffer();
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void SetLimitText(UINT nMax);
    void LimitText(int nChars = 0) { SetLimitText(static_cast<UINT>(nChars)); }
    UINT GetLimitText() const;
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    int GetLineCount() const;
    void Clear();
    void Copy();
    void Cut();
    void Paste();
};

// Whether setting the text of an edit to this text and then its selection to nStart..nEnd (as WM_SETTEXT and
// EM_SETSEL do) would leave the edit as it is: the same text, unmodified, nothing to undo or redo, no selection and
// the caret where it would be put. Callers that show a value again skip both messages then, and with them a
// repaint. Only single-line edits answer true.
bool AfxEditShowsAsSet(HWND hWnd, const CString& text, int nStart, int nEnd);
