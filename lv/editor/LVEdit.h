// CLVEdit: the multi-line text control of the LV's long-text editors: it breaks a line that grows past the wrap
// column, expands abbreviations marked with "#" and selects all with Ctrl+A. The two text operations are free
// functions, so that the positions grid's cell editor uses them on its own edit window.
#pragma once

#include "framework/GpGuiObject.h"

class CLVPersistanceManager;

// Selects start..end in the edit window and, unless bNoScroll, scrolls the caret into view.
void SetCaret(CWnd* pEdit, int nStart, int nEnd, BOOL bNoScroll = FALSE);
// Breaks the line that ends at the caret when it has just grown one past the wrap column: CR LF goes in after
// its last space (a word longer than a line is left alone). 1 when a break went in, else 0.
int WrapLineAtColumn(const CString& strText, int nColumn, CWnd* pEdit);
// The text of an edit control in the units of its selection: the window text of an edit control (a line end is
// CR LF), the text of a rich-edit control with one character per paragraph end, as its selection counts them.
CString EditUnitsText(CWnd* pEdit);
// Replaces "#" and a dictionary key just typed before the caret by the key's text. 1 when it did, else 0.
int ExpandAbbreviation(CWnd* pEdit, CLVPersistanceManager* pPM);

class CLVEdit : public CGpEdit
{
    DECLARE_DYNCREATE(CLVEdit)
public:
    CLVEdit();
    CLVEdit(const CString& field, UINT windowId, int contextLevel);
    ~CLVEdit() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The persistence manager whose options and dictionary the control follows; found through the parent
    // view's document at the first change unless set.
    void SetPM(CLVPersistanceManager* pPM) { m_pPM = pPM; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnChange();
    CLVPersistanceManager* PM();

    CLVPersistanceManager* m_pPM = nullptr;
};
