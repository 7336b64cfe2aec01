// CStlbdlgDlg: choosing a standard position text from a standard text book (StLb): the books of the
// StLb folder, the StLb number typed or picked level by level, the entries of the next level with their
// texts, and the assembled position text with its unit.
#pragma once

#include <memory>
#include <vector>

#include "exchange/formats/ReadStLb.h"
#include "hollix/ui/DialogExt.h"

class CListBox;

class CStlbdlgDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CStlbdlgDlg)
public:
    explicit CStlbdlgDlg(const CString& folder, CWnd* parent = nullptr);
    ~CStlbdlgDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CString GetPromptId() const override { return u"CStlbdlgDlg"; }

    // Book files "B*." of the folder as the list shows them ("123 45.67"), sorted.
    static std::vector<CString> ListBooks(const CString& folder);

    // The result after OK.
    CString m_strText;
    CString m_strUnit;

    // For tests and the keys: the state of the dialog.
    CReadStLb* GetReader() const { return m_pReader.get(); }
    bool IsPoppedUp() const { return m_bPopup; }
    void OpenSelectedBook();

protected:
    DECLARE_MESSAGE_MAP()
    void OnNumberChange();
    void OnBookDblClk();
    void OnNumbersDblClk();
    void OnNumbersSelChange();
    void ListLevel(int wanted);
    void RebuildPositionText();
    void TakeNumber(int index);
    void ShowPopup(bool show);
    void CaretToEnd();
    CString TypedNumber();
    CListBox* List(UINT id);

    CString m_strFolder;
    std::vector<CString> m_books;
    std::unique_ptr<CReadStLb> m_pReader;
    bool m_bPopup = false;
    int m_nUpdating = 0;
};

// The selection of the facade: runs the dialog over the folder's books; IDOK or IDCANCEL.
int RunStLbSelection(const CString& folder, CString& unit, CString& text);
