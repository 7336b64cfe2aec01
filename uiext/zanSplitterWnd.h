// CzanSplitterWnd: the splitter window of the main window, whose bars between the panes are drawn raised.
#pragma once

#include "afxui/CSplitterWnd.h"

class CDC;

class CzanSplitterWnd : public CSplitterWnd
{
    DECLARE_DYNCREATE(CzanSplitterWnd)
public:
    enum ESplitType { splitBox = 0, splitBar = 1, splitIntersection = 2, splitBorder = 3 };

    CzanSplitterWnd();
    ~CzanSplitterWnd() override;

    // Draws one element: the bars and the border of each bar get a raised frame.
    virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);
    void OnPaint() override;

protected:
    DECLARE_MESSAGE_MAP()
};
