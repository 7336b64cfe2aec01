// CzanStdOut: the program-wide output view, a plain text view in which any module writes status and result
// lines through the static StdOut. It draws its lines itself, with its own scroll bars and a sheet tab strip
// carrying one tab, "Ausgabe"; a click on a line selects it.
#pragma once

#include <memory>

#include "afx/CList.h"
#include "afx/CString.h"
#include "afxui/CListBox.h"
#include "afxui/CView.h"

class CFont;

// Lines told by their number and made when they are drawn or asked for: a long output (the sums of a title with
// thousands of positions) costs the lines on screen, not the whole text.
class CzanStdOutLines
{
public:
    virtual ~CzanStdOutLines() = default;
    virtual int GetLineCount() const = 0;
    virtual CString GetLine(int nLine) const = 0;
};

class CzanStdOut : public CView
{
    DECLARE_DYNCREATE(CzanStdOut)
public:
    CzanStdOut();
    ~CzanStdOut() override;

    // The program-wide output. Replacing it deletes nothing: a view belongs to its window and goes with it.
    static void SetStdOut(CzanStdOut* pView);
    static CzanStdOut* GetStdOut();
    static void StdOut(const CString& text);
    static void SetStdFont(CFont* pFont);
    // Lines are drawn from the glyphs of the view's font where they can be (see zanStdOut.cpp), or each as a
    // text, which gives the same picture (the tests compare the two).
    static void UseLineGlyphs(bool bUse);
    // The line as drawn: the first hOffset characters cut off, each tab a blank and then blanks up to the next
    // column that is a multiple of 8.
    static CString ExpandLine(const CString& line, int hOffset);
    // The lines of a text: split at each line feed, a carriage return before it dropped; a final line feed
    // starts no further line.
    static void SplitLines(const CString& text, CStringList& lines);

    // The font of the lines; the line height is measured again, so that a larger font makes no lines overlap.
    void SetFont(CFont* pFont);
    // The lines of the tab shown. Lines given by SetLines are made into the list here, all at once.
    CStringList* CurList();
    int CommentText(const CString& text);
    // Replaces the output with lines that are made when shown (as CommentText replaces it with a text).
    void SetLines(std::unique_ptr<CzanStdOutLines> pLines);
    // The number of lines of the tab shown, and one of them ("" beyond the last), without making the others.
    int GetLineCount();
    CString GetLine(int nLine);
    void DoSelectTab(int nTab);
    int GetSelectedTab() const { return m_nTab; }
    void UpdateVScrollBar();
    LRESULT OnAusgabeText(int nKind, const CString& text);
    LRESULT OnSetErrorParms(DWORD dwNumber, const CString& text);
    LRESULT OnMessageCmd() { return 0; }
    virtual void ShowTreeSummen(void* pTreeItem);
    void OnAvmenuLschen();

    int GetSelectedLine() const { return m_nSelLine; }
    int GetHOffset() const { return m_nHOffset; }
    int GetVPos() const { return m_nVPos; }
    int GetLineHeight() const { return m_nLineHeight; }
    // How many characters of the width of a digit of the view's font the text area holds (0 before the view has a
    // window): lines that put an amount at their end fit themselves to it.
    int GetVisibleColumns() const;
    int GetMessageCount(int nKind) const { return nKind == 0 || nKind == 1 ? m_nCount[nKind] : 0; }
    void SetOutputEnabled(int bEnabled) { m_bEnabled = bEnabled; }
    CScrollBar& GetHBar() { return m_HBar; }
    CScrollBar& GetVBar() { return m_VBar; }
    CWnd& GetTabStrip() { return m_TabStrip; }
    void SetFurtherLists(CStringList* pList1, CStringList* pList2)
    {
        m_pList1 = pList1;
        m_pList2 = pList2;
    }

    // The library-wide error parameters of OnSetErrorParms.
    static CString GetErrorText();
    static DWORD GetErrorHigh();
    static DWORD GetErrorLow();

    CScrollBar* GetScrollBarCtrl(int nBar) const
    {
        return nBar == SB_HORZ ? const_cast<CScrollBar*>(&m_HBar) : const_cast<CScrollBar*>(&m_VBar);
    }
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT OnHScrollMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScrollMsg(WPARAM wParam, LPARAM lParam);
    // The text area: the client area less the vertical bar and the bottom strip.
    CRect TextArea() const;
    // Marks the text area for drawing. The scroll bars are windows of their own that draw themselves when they
    // change, so new text leaves them be.
    void InvalidateText();
    int Scroll(CScrollBar& bar, UINT nCode, int nTrack, int nCurrent, int nPage);
    // Whether the tab shown shows the first tab's lines (m_MainList or m_pLines).
    bool ShowsMainList() const;

    int m_nSelLine = -1;
    int m_nHOffset = 0;
    int m_nVPos = 0;
    int m_nLineHeight = 1;
    int m_nTabWidth = 202;
    int m_nTab = 0;
    CScrollBar m_HBar;
    CScrollBar m_VBar;
    CFont* m_pFont = nullptr;
    int m_nCount[2] = {0, 0};
    CWnd m_TabStrip;
    CStringList m_MainList;
    std::unique_ptr<CzanStdOutLines> m_pLines; // the first tab's lines while they are not in m_MainList
    CStringList* m_pList1 = nullptr;
    CStringList* m_pList2 = nullptr;
    int m_bEnabled = 1;
};
