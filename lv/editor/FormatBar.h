// The format bar of the main frame: font and size boxes, bold, italic, underline, the colour menu, the three
// alignments and bullets. It acts on the active rich-text view (CWordPadView::GetActive): it asks the view for
// the selection's character format and hands a changed one back (notifications 0x1001 and 0x1000), and sends
// the buttons' commands to the view.
#pragma once

#include <vector>

#include "afxui/CComboBox.h"
#include "afxui/CControlBar.h"
#include "afxui/CRichEditView.h"

class CWordPadView;
class CFrameWnd;
class QComboBox;
class QToolButton;

// One entry of the font list.
struct CFontEntry
{
    CString m_strName;
    CString m_strScript;
    BYTE m_nCharSet = 0;
    BYTE m_nPitchAndFamily = 0;
    int m_dwFlags = 0x300; // 0x100 plain, 0x300 TrueType, 0x500 device font
};

class CLocalComboBox : public CComboBox
{
public:
    std::vector<CFontEntry> m_arrayFontDesc;
};

class CFontComboBox : public CLocalComboBox
{
public:
    // The faces of the screen, without vertical ("@") faces, one entry per face, sorted by collation.
    void EnumFontFamiliesEx();
};

class CSizeComboBox : public CLocalComboBox
{
public:
    static const int s_nSizes[16];
    // The text shown for a height in twips: "10" for 200, "10.5" for 210.
    static CString TwipsToText(int twips);
    // Reads a typed size: 1 with twips set, 0 for an empty text (nothing to change), -1 not a number,
    // -2 outside 1 ... 1638 points. Numbers are read with a point or a comma.
    static int TextToTwips(const CString& text, int& twips);
};

// The colour menu: 16 palette colours and "Automatic" (commands 32782 ... 32798).
class CColorMenu
{
public:
    static COLORREF GetColor(UINT nID);
    static CString GetName(UINT nID);
};

class CFormatBar : public CToolBar
{
    DECLARE_DYNAMIC(CFormatBar)
public:
    CFormatBar();
    ~CFormatBar() override;

    // The bar of the frame; the first call creates it (on the main window when no frame is given).
    static CFormatBar* GetBar(CFrameWnd* pFrame = nullptr);
    static CFormatBar* GetExisting();
    static BOOL OwnsWindow(const CWnd* pWnd);

    BOOL Create(CFrameWnd* pFrame);
    // Shows the view's selection (font, size, effects, alignment); without a view the bar is disabled.
    void SyncToView(CWordPadView* pView);
    // What the user does in the boxes: a face or a size typed or chosen (size text as typed).
    void OnFaceChosen(const CString& face);
    void OnSizeEntered(const CString& text);
    // The command of a button (bold, ..., a colour of the menu) to the active view.
    void SendCommand(UINT nID);

    QComboBox* GetFontBox() const { return m_pFontBox; }
    QComboBox* GetSizeBox() const { return m_pSizeBox; }
    QToolButton* GetButton(UINT nID) const;
    const CHARFORMAT2& GetShownFormat() const { return m_cfShown; }
    void PostNcDestroy() override;

protected:
    void Notify(UINT code, CHARFORMAT2* pcf);
    CFontComboBox m_comboFontName;
    CSizeComboBox m_comboFontSize;
    QComboBox* m_pFontBox = nullptr;
    QComboBox* m_pSizeBox = nullptr;
    std::vector<std::pair<UINT, QToolButton*>> m_buttons;
    CHARFORMAT2 m_cfShown;
    int m_nSyncing = 0;
};
