// A function of the VDI 3805 function language run one statement at a time, for the step debugger: the source
// lines of a function as its word code carries them, the line that runs next, the watch of a variable by name,
// and the end of a run that the user breaks off.
#pragma once
#include <vector>
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterpreter.h"

class CVdiStepper
{
public:
    struct SourceLine
    {
        int nNumber = 0; // line number of the function's text
        CString strText;
    };

    // The functions of list (may be null: then only the function started is known) over the records.
    CVdiStepper(CvdiFunctionList* pList, const IVdiRecordSource* pRecords);

    // Sets up a run of the function for the variant: the error flag is cleared, nothing runs yet.
    void Start(CvdiFunction* pFunc, const VdiSelection& sel);
    // Sets up a run of another function with the variant of the last start.
    void Restart(CvdiFunction* pFunc) { Start(pFunc, m_sel); }
    // A run is set up and neither ended nor stopped by an error.
    bool Active() const { return m_in.Running(); }
    // The run has ended: no frame is left and no error stopped it.
    bool Ended() const { return m_bStarted && m_in.Frames().empty() && !VdiErrorFlag(); }
    // One step: passes line markers, then runs exactly one statement. False when the run is over afterwards
    // (ended, or stopped by an error).
    bool StepStatement();
    // Breaks the run off: the frames are left (the parameters bound by calls are released) and the error flag
    // is set, so the caller sees a run that did not end.
    void Abort();

    // The function of the innermost frame, else the one started.
    CvdiFunction* CurrentFunction() const;
    // The source line of the statement that runs next in the innermost frame (0 when there is none).
    int NextLine() const;
    // The last variable a statement assigned, as "name" or "name(i)" for an element; empty when none.
    CString LastAssignedName() const;
    // A watch row of the function: the name field's text ("NAME" or "NAME(i)") gives the name to show and the
    // value text; false (and an empty value) for an unknown name or an index out of bounds.
    static bool Watch(const CvdiFunction* pFunc, const CString& nameText, CString& shownName, CString& value);
    // The lines the function's word code carries, in order.
    static std::vector<SourceLine> SourceOf(const CvdiFunction* pFunc);
    // "%s [%s|%s]": the function's name, the name of the record above the list's record and that record's name.
    CString Title(const CvdiFunction* pFunc) const;

    CvdiFunctionList* List() const { return m_pList; }
    CVdiInterpreter& Interpreter() { return m_in; }

private:
    bool AtLineMarker() const;

    CvdiFunctionList* m_pList;
    const IVdiRecordSource* m_pRecords;
    CVdiInterpreter m_in;
    CvdiFunction* m_pStarted = nullptr;
    VdiSelection m_sel;
    bool m_bStarted = false;
};

// The first visible line after a step, for a view of visible lines: moved down until the current line lies more
// than two lines above the bottom, and up to the current line when that lies above the top.
int VdiDebugScroll(int firstVisible, int visible, int currentIndex);
