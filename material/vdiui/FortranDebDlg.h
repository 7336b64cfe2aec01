// The step debugger of the VDI 3805 function language: the source lines of the function that runs, the line
// that runs next highlighted, one statement per "step" (or F10), up to four watched variables, and the
// functions of the list to look at.
#pragma once

#include <vector>

#include "afxui/CButton.h"
#include "afxui/CFont.h"
#include "hollix/ui/DialogExt.h"
#include "material/vdi/VdiStepper.h"

// The source view in the place of control 2020: lines from the first visible one down, the current line in
// its own colours.
class CForDebSrcView : public CStatic
{
    DECLARE_DYNAMIC(CForDebSrcView)
public:
    CForDebSrcView();
    ~CForDebSrcView() override;

    void SetLines(const std::vector<CVdiStepper::SourceLine>& lines) { m_lines = lines; }
    const std::vector<CVdiStepper::SourceLine>& Lines() const { return m_lines; }
    void SetCurrentLine(int number) { m_nCurrent = number; }
    void SetFirstVisible(int index) { m_nFirstVisible = index; }
    int FirstVisible() const { return m_nFirstVisible; }
    // Lines that fit the view.
    int VisibleLines();
    // The index of the line of that number, -1 when none.
    int IndexOf(int number) const;

    void OnPaint() override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    int LineHeight(CDC& dc);
    std::vector<CVdiStepper::SourceLine> m_lines;
    int m_nCurrent = 0;
    int m_nFirstVisible = 0;
    CFont m_font;
};

class CFortranDebDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CFortranDebDlg)
public:
    explicit CFortranDebDlg(CVdiStepper& stepper, CWnd* parent = nullptr);
    ~CFortranDebDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // One statement, as the button and F10 do.
    void Step();
    // Refreshes the watch row 0..3 from its name field.
    void RefreshWatch(int row);
    CvdiFunction* ShownFunction() const { return m_pShown; }
    CForDebSrcView& SourceView() { return m_view; }
    CVdiStepper& Stepper() { return m_stepper; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnFunctionChange();
    void OnStepClicked();
    void OnWatchKillFocus1();
    void OnWatchKillFocus2();
    void OnWatchKillFocus3();
    void OnWatchKillFocus4();
    void LoadSource(CvdiFunction* pFunc);
    void SelectInCombo(CvdiFunction* pFunc);
    void ShowCurrentLine();

    CVdiStepper& m_stepper;
    CvdiFunction* m_pShown = nullptr;
    CForDebSrcView m_view;
};

// Runs the stepper's run in the debugger (the library's debugger window).
int RunFortranDebugger(CVdiStepper& stepper);
