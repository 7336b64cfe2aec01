// CzanImageWnd: a window that shows one picture file (BMP, PNG, JPEG), centred and scaled down to fit,
// and CDblListBox: a list box whose entries are all a fixed number of text lines high.
#pragma once

#include "afx/CString.h"
#include "afxui/CListBox.h"
#include "afxui/CWnd.h"

class CzanImageWnd : public CWnd
{
    DECLARE_DYNAMIC(CzanImageWnd)
public:
    CzanImageWnd();
    ~CzanImageWnd() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Creates the window in place of the parent's control nID, taking its place and size.
    BOOL CreateOver(CWnd* pParentWnd, UINT nID);
    // Shows the picture of the file; an empty path or a file that cannot be read leaves the window empty and
    // gives FALSE.
    BOOL Load(const CString& path);
    const CString& GetFileName() const { return m_strFile; }
    BOOL HasPicture() const;
    // 8: centred; erase mode 2 or 3: the background is the dialog face; stretch mode 4: scaled to fit, keeping
    // the picture's proportions (never enlarged).
    void SetAlignment(int nAlignment) { m_nAlignment = nAlignment; }
    void SetEraseMode(int nMode) { m_nEraseMode = nMode; }
    void SetStretchMode(int nMode) { m_nStretchMode = nMode; }
    int GetStretchMode() const { return m_nStretchMode; }

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;

private:
    CString m_strFile;
    int m_nAlignment = 8;
    int m_nEraseMode = 2;
    int m_nStretchMode = 4;
};

class CDblListBox : public CListBox
{
    DECLARE_DYNAMIC(CDblListBox)
public:
    CDblListBox();
    ~CDblListBox() override;
    // Every entry becomes nLines text lines high; entries hold their lines separated by "\n".
    void SetFixedHight(int nLines);
    int GetFixedHight() const { return m_nLines; }

private:
    int m_nLines = 1;
};
