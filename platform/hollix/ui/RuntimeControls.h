// Windows of the common runtime beyond the dialog base: the modeless dialog, the combo box whose list is as wide
// as its entries, the folder dialog, the message box with the caller's buttons, the wait message and the
// property page with help ids (the picture window and the list of entries of several lines: zanImageWnd.h).
#pragma once

#include <initializer_list>
#include <memory>

#include "afx/CString.h"
#include "afxui/CComboBox.h"
#include "afxui/CPropertySheet.h"
#include "hollix/ui/DialogExt.h"


// A dialog that lives beside its owner (Create instead of DoModal): OK and Cancel take the values or not and
// hide it; it is destroyed with its owner or by DestroyWindow.
class CModelessDialog : public CDialogExt
{
    DECLARE_DYNAMIC(CModelessDialog)
public:
    CModelessDialog();
    explicit CModelessDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CModelessDialog() override;

    // Creates the dialog as a child of the parent (embedded, as in a pane) or, without WS_CHILD in the
    // template, as its own window.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    BOOL Create(CWnd* pParentWnd = nullptr) { return Create(m_nIDTemplate, pParentWnd); }
    void OnOK() override;
    void OnCancel() override;
};

// A combo box whose dropped list is as wide as its widest entry (at least as wide as the box).
class CWideComboBox : public CComboBox
{
    DECLARE_DYNAMIC(CWideComboBox)
public:
    CWideComboBox();
    ~CWideComboBox() override;
    // Widens the list to the entries now in the box.
    void AdjustDroppedWidth();
    int GetDroppedWidth() const;
};

// Chooses a folder (through the prompt service).
class CFolderDialog
{
public:
    explicit CFolderDialog(const CString& title = CString(), const CString& initialFolder = CString(),
                           CWnd* pParentWnd = nullptr);
    INT_PTR DoModal();
    CString GetFolderPath() const { return m_strFolder; }

private:
    CString m_strTitle;
    CString m_strFolder;
};

// A message box with the caller's buttons, their captions in one text separated by ";". Returns the index of
// the pressed button (from 0); closing the box counts as the last button.
int advMessageBox(CWnd* pParent, const CString& text, const CString& caption, const CString& buttons,
                  UINT style = 0);

// Enables or disables the parent's controls of the ids given (ids without a control are passed over).
void EnableWindows(CWnd* pParent, std::initializer_list<UINT> ids, BOOL bEnable);

// A small window with a text shown while long work runs, with the wait cursor; gone when the object ends. With a
// range it is a progress window: a bar from 0 to the range under the text, which SetPos moves. Every change
// repaints it (the work runs on the window's thread); keys and clicks wait until the work is done.
class CWaitMessage
{
public:
    explicit CWaitMessage(const CString& text, CWnd* pParent = nullptr, int range = 0);
    ~CWaitMessage();
    CWaitMessage(const CWaitMessage&) = delete;
    CWaitMessage& operator=(const CWaitMessage&) = delete;
    void SetText(const CString& text);
    CString GetText() const { return m_strText; }
    // The bar's position, kept within 0 and the range (nothing without a range).
    void SetPos(int pos);
    int GetPos() const;

private:
    CString m_strText;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// A property page whose texts pass through a translation module and whose controls get help ids (base +
// control id) when it is made.
class CHelpPropertyPage : public CPropertyPage
{
    DECLARE_DYNAMIC(CHelpPropertyPage)
public:
    explicit CHelpPropertyPage(UINT nIDTemplate, const CString& caption = CString(), DWORD dwHelpBase = 0,
                               CTranslationModule* pModule = nullptr);
    ~CHelpPropertyPage() override;
    BOOL OnInitDialog() override;

protected:
    DWORD m_dwHelpBase;
    CTranslationModule* m_pModule;
};
