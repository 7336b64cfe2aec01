// Interpreter of the VDI 3805 function language: runs a compiled function for a product variant, reading the
// product's records through a record source. Every run has a step budget and a call-depth limit, so a function
// can neither hang nor exhaust the stack.
#pragma once
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>
#include "material/vdi/VdiFunction.h"
#include "material/vdi/VdiRecords.h"

class CVdiInterpreter
{
public:
    struct Frame
    {
        CvdiFunction* pFunc = nullptr;
        std::size_t nPc = 0;
        CVdiVar* pReceive = nullptr;                              // gets the result when the function ends
        std::vector<std::pair<CVdiVar*, CVdiVar*>> savedBindings; // parameter, its binding before the call
    };

    static constexpr long kDefaultStepBudget = 20000000;
    static constexpr int kMaxDepth = 200;

    // The records the VDI built-ins read; none means every record look-up fails.
    void SetRecords(const IVdiRecordSource* pRecords) { m_pRecords = pRecords; }
    // The product record whose function list is run (the owner of the functions' texts).
    void SetOwnerRecord(VdiRec rec) { m_ownerRec = rec; }
    void SetStepBudget(long nSteps) { m_nStepBudget = nSteps; }
    // Where ZAN_DEBUG writes; by default standard error.
    void SetDebugOutput(std::function<void(const CString&)> sink) { m_debugSink = std::move(sink); }

    // Clears the error flag, sets up the run and executes statements until the function has ended or an error
    // stopped it. True when it ended without error; the result is in pFunc->m_pResult.
    bool Run(CvdiFunction* pFunc, const VdiSelection& sel);

    // Single steps, for a caller that drives the run itself: Start sets up, Step executes one statement.
    void Start(CvdiFunction* pFunc, const VdiSelection& sel);
    bool Step(); // false when the run has ended or stopped
    // Leaves every frame without a result: the parameters that calls bound are released, so a run stopped by an
    // error or broken off leaves no variable bound to another function's.
    void Abandon();
    bool Running() const { return !m_frames.empty() && !VdiErrorFlagSet(); }
    int CurrentLine() const { return m_nLine; }
    const std::vector<Frame>& Frames() const { return m_frames; }
    const CVdiVar* LastAssigned() const { return m_pLastVar; }
    int LastAssignedIndex() const { return m_nLastIndex; }
    int ProductPart() const { return m_nPart; }
    VdiRec Slot(uint32_t typeCode) const;

private:
    using Words = std::vector<uint16_t>;
    static bool VdiErrorFlagSet();

    void Setup(CvdiFunction* pFunc, CVdiVar* pReceive, std::vector<std::pair<CVdiVar*, CVdiVar*>> bindings);
    void SetupRecords();
    void EndFrame();
    void ExecAssign(uint16_t w);
    bool CallFrom(const Words& code, std::size_t& pc, CvdiFunction* pCaller, CVdiVar* pReceive, bool bNested,
                  CVdiValue* pResult);

    CVdiValue Eval(const Words& code, std::size_t& pc);
    CVdiValue EvalBinary(uint16_t op, const CVdiValue& a, const CVdiValue& b);
    CVdiValue EvalBuiltin(uint16_t op, const Words& code, std::size_t& pc);
    CVdiValue ReadVar(CVdiVar& v, const CVdiValue* pIndex);
    std::size_t SkipExpr(const Words& code, std::size_t pc) const;
    // Argument list at pc (word 33): start positions of the arguments; pc moves behind the 34.
    std::vector<std::size_t> Args(const Words& code, std::size_t& pc) const;
    CVdiVar* VarOf(uint16_t w) const;
    bool Store(CVdiVar& target, int nIndex, const CVdiValue& value, bool bElement);

    // Record navigation of the built-ins.
    VdiRec Navigate(const std::vector<CVdiValue>& args, std::size_t nPairs, const char* pszName);
    VdiRec FindUnder(VdiRec parent, std::u16string_view type, int n) const;
    uint32_t ParentType(uint32_t code) const;
    CVdiValue Picture(const std::vector<CVdiValue>& args);

    // The records do not change during a run: their children are indexed once per run by type and number.
    struct ChildIndex
    {
        std::vector<std::pair<uint64_t, VdiRec>> list; // (type << 32 | number, record) in stored order
        std::unordered_map<uint64_t, VdiRec> byKey;
    };
    const ChildIndex& Index(VdiRec parent) const;
    mutable std::unordered_map<VdiRec, ChildIndex> m_childIndex;

    const IVdiRecordSource* m_pRecords = nullptr;
    VdiRec m_ownerRec = 0;
    VdiSelection m_sel;
    std::vector<Frame> m_frames;
    std::map<uint32_t, VdiRec> m_slots;
    std::map<uint32_t, uint32_t> m_parentMap;
    int m_nPart = 0;
    int m_nLine = 0;
    long m_nStepBudget = kDefaultStepBudget;
    long m_nSteps = 0;
    CVdiVar* m_pLastVar = nullptr;
    int m_nLastIndex = 0;
    std::function<void(const CString&)> m_debugSink;
};

// The texts of VDISTRING pictures and VDICSTRING pieces, usable on their own.
std::u16string VdiCString(const std::u16string& text, int nSkip, int nFrom, int nTo);
