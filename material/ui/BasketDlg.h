// The goods basket: the articles of a caller's article list (an expanded article set) in a grid with quantity,
// number, text and the alternative mark; articles are added through the article search (CWarenkorbDlg) or from a
// catalogue pane inside the dialog (CWarenkorbDlgEx) and the added ones deleted again. The dialogs work on a
// copy and write it back into the caller's list only on OK.
#pragma once

#include "afxui/GridCtrl.h"
#include "material/store/ArtikelSet.h"
#include "material/ui/MatDialogs.h"

class CWarenkorbDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CWarenkorbDlg)
public:
    explicit CWarenkorbDlg(CWnd* pParent = nullptr, UINT nIDTemplate = IDD_TEMPLATE);
    ~CWarenkorbDlg() override;
    static constexpr UINT IDD_TEMPLATE = 2109;

    CString m_strTitle;
    CArtikelSetList* m_pList = nullptr;
    CMatArtikelSet m_Set; // the working copy

    BOOL OnInitDialog() override;
    void OnOK() override;
    CGridCtrl& Grid() { return m_Grid; }
    CzanImageWnd& Picture() { return m_Picture; }
    // The text a row shows in "Artikeltext": the line's short text, then for a group of several lines each
    // line's text after "|" (the choice list).
    virtual CString RowText(int row) const;

protected:
    DECLARE_MESSAGE_MAP()
    void OnGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult);
    virtual void OnAdd();
    void OnDelete();
    void AddArticle(MMDHANDLE article);
    void Refresh();
    void RowSelected(long row);

    // The grid's rows over the working copy; the set choice dialogs show other working forms.
    virtual void SetUpColumns();
    virtual void BuildWorkingCopy();
    virtual int Rows() const;
    virtual CMatArtikelSetItem* Line(int row);
    // A text chosen in "Artikeltext": the group's line with that short text becomes current.
    virtual void ChooseText(int row, const CString& text);
    virtual void SetDefault(int row, bool on);
    virtual bool RemoveLine(int row);
    virtual CMatArtikelSetItem* AddLine(MMDHANDLE article);
    // The short text of a line's article; "" or the text for an article without one.
    CString LineText(MMDHANDLE article) const;

    BOOL m_bExtended = FALSE;
    CString m_strNoShortText; // with %s for the number; empty: an article without short text shows nothing
    CGridCtrl m_Grid;
    CzanImageWnd m_Picture;
    CString m_strShown;
};

class CWarenkorbDlgEx : public CWarenkorbDlg
{
    DECLARE_DYNAMIC(CWarenkorbDlgEx)
public:
    explicit CWarenkorbDlgEx(CWnd* pParent = nullptr);
    ~CWarenkorbDlgEx() override;

    BOOL OnInitDialog() override;
    // Return in the pane's "Suchen nach:" searches there: it neither ends the basket nor loses its text.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL IsPaneOpen() const { return m_bPaneOpen; }
    void TogglePane();
    CMatArticleBrowser& Browser() { return m_Browser; }
    CComboBox& Catalogues() { return m_Catalogues; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnAdd() override;
    void OnPaneSelChange();
    void OnPaneTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnPaneSearch();
    void OnPaneOption();
    void OnCatalogueChange();

private:
    void ShowPane(BOOL bShow);
    // The window moved and sized as asked, kept inside the screen's work area.
    void MoveOnScreen(CRect rc);
    CComboBox m_Catalogues;
    BOOL m_bPresetDataSet = FALSE; // the basket names its data set: no choice of catalogue
    CRect m_rcClosed;              // where the dialog stood before the pane opened, and where it stands open
    CRect m_rcOpened;
    CMatArticleBrowser m_Browser;
    CzanImageWnd m_PanePicture;
    CString m_strPaneShown;
    BOOL m_bPaneOpen = FALSE;
    int m_nPaneWidth = 0;
};

// The search options of the basket's catalogue pane, kept apart from those of the search dialog.
CMatSearchOptions& MatBasketSearchOptions();

// --- Numbered entry functions
int MmdEditBasket(CArtikelSetList* list, LPCTSTR title);   // [114]
int MmdEditBasketEx(CArtikelSetList* list, LPCTSTR title); // [214]
