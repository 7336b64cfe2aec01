// The material library's dialogs for picking material: one article out of a table (CChooseMatDlg), one article
// searched through a data set's main goods groups (CGblArtSrchDlg) or out of a given list (CWarenSearchDlg).
// Each numbered entry function builds its dialog on the stack, runs it modally and returns the dialog result
// (IDOK 1, IDCANCEL 2).
#pragma once

#include <vector>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "afxui/CComboBox.h"
#include "afxui/CTabCtrl.h"
#include "hollix/ui/DialogExt.h"
#include "hollix/ui/zanImageWnd.h"
#include "material/store/MmdInterface.h"

// Shows an article's picture (function 55) in a picture window; the file is read again only when it differs
// from the one shown last. Returns the file shown.
CString MatShowArticlePicture(CzanImageWnd& wnd, MMDHANDLE article, const CString& lastFile);

class CChooseMatDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CChooseMatDlg)
public:
    explicit CChooseMatDlg(CWnd* pParent = nullptr);
    ~CChooseMatDlg() override;

    MMDTABLE m_pParentTable = nullptr;
    CString m_strTableName;
    MMDHANDLE m_hArticle = 0;
    CString m_strFirstEntry;
    CString m_strTitle;
    BOOL m_bKurzText = TRUE; // texts from table "KurzText", else from the table itself

    BOOL OnInitDialog() override;
    CDblListBox& List() { return m_List; }
    CzanImageWnd& Picture() { return m_Picture; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnSelChange();
    void ShowPicture(MMDHANDLE article);

private:
    CDblListBox m_List;
    CzanImageWnd m_Picture;
    CString m_strShown;
};

// The search options shared by every article search of the process.
struct CMatSearchOptions
{
    BOOL bWholeWord = FALSE;
    BOOL bMatchCase = FALSE;
    BOOL bDown = TRUE;
    BOOL bAllGroups = TRUE;
};
CMatSearchOptions& MatSearchOptions();

// The browsing and searching of a data set's articles by main goods group: tabs, list, options and search.
// The global search dialog holds one; the extended basket holds another for its catalogue pane.
class CMatArticleBrowser
{
public:
    // Binds the controls of the dialog (the tab control is created over its placeholder).
    void Attach(CWnd* pDlg, CMatSearchOptions* pOptions);
    // Makes the data set current and builds its tabs, selecting the goods group's tab (else the first).
    void SetDataSet(MMDHANDLE dataSet, MMDHANDLE goodsGroup);
    void FillTab(int nTab);
    // The walk of the search; TRUE when an article was found (it is then selected).
    BOOL Search();
    // The selected entry's article, 0 when none.
    MMDHANDLE GetSelectedArticle() const;
    void SelectArticle(MMDHANDLE article);
    void ReadOptions();
    void ShowOptions();
    // Whether the message is Return pressed in "Suchen nach:" (it searches there, and never ends the dialog).
    BOOL IsReturnInFindText(const MSG* pMsg) const;

    MMDHANDLE m_hArticle = 0;   // the current article
    MMDHANDLE m_hDataSet = 0;
    MMDTABLE m_pTabTable = nullptr;
    std::vector<MMDTABLE> m_tabTables;
    std::vector<MMDHANDLE> m_keys; // the current tab's keys in key order
    BOOL m_bListNumbers = FALSE;   // entries "Art-Nr. number\nshort text" instead of the short text alone
    CTabCtrl m_Tabs;
    CDblListBox m_List;

private:
    // What the search did not find, beside the options (empty: nothing to say), with a beep.
    void SayResult(const CString& text);
    CString EntryText(MMDHANDLE key) const;
    BOOL Matches(MMDHANDLE key, const CString& text) const;
    CWnd* m_pDlg = nullptr;
    CMatSearchOptions* m_pOptions = nullptr;
};

class CGblArtSrchDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CGblArtSrchDlg)
public:
    explicit CGblArtSrchDlg(CWnd* pParent = nullptr);
    ~CGblArtSrchDlg() override;

    MMDHANDLE m_hArticle = 0;    // in and out
    MMDTABLE m_pTable = nullptr; // the caller's table: its data set is searched
    MMDHANDLE m_hGoodsGroup = 0; // the current article's main goods group

    BOOL OnInitDialog() override;
    CMatArticleBrowser& Browser() { return m_Browser; }
    CzanImageWnd& Picture() { return m_Picture; }
    CComboBox& Catalogues() { return m_Catalogues; }

    // Return in "Suchen nach:" searches and keeps the dialog open.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnSelChange();
    void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSearch();
    void OnOptionClicked();
    void OnCatalogueChange();
    void Current(MMDHANDLE article);

private:
    CMatArticleBrowser m_Browser;
    CzanImageWnd m_Picture;
    CComboBox m_Catalogues;
    CString m_strShown;
};

class CWarenSearchDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CWarenSearchDlg)
public:
    explicit CWarenSearchDlg(CWnd* pParent = nullptr);
    ~CWarenSearchDlg() override;

    MMDTABLE m_pTable = nullptr; // its keys come first; the entry function sets none
    std::vector<MMDHANDLE> m_handles;
    MMDHANDLE m_hChosen = 0;

    BOOL OnInitDialog() override;
    CDblListBox& List() { return m_List; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnSelChange();

private:
    void Add(MMDHANDLE article);
    CDblListBox m_List;
    CzanImageWnd m_Picture;
    CString m_strShown;
};

// --- Numbered entry functions
// Constructs the choice dialog in the caller's memory [17].
void MmdConstructChooseMatDlg(CChooseMatDlg* pMemory, CWnd* pParent);
// One article of the table (tableName under parent) with its short text; the handle of the last selected entry
// is handed back whether the dialog ended with OK or not (0 for the first entry) [20].
int MmdChooseArticle(MMDHANDLE& article, MMDTABLE parent, LPCTSTR tableName, LPCTSTR title, LPCTSTR firstEntry);
// The global article search on the table's data set (else the article's); the last selected or found article
// is handed back whether the dialog ended with OK or not. The title is not used [21].
int MmdSearchArticle(MMDHANDLE& article, LPCTSTR title, MMDTABLE table);
// One article out of the list; the handle of the last selected entry, 0 when none [218].
MMDHANDLE MmdSearchGoods(void* unused, const CArray<MMDHANDLE, MMDHANDLE>& articles);
