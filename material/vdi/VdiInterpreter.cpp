// Interpreter of the VDI 3805 function language.
#include "material/vdi/VdiInterpreter.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"

namespace {

// Orders the numeric types INTEGER < REAL < DOUBLE so that mixed arithmetic uses the wider one; 0
// marks a type that is not a number.
int Rank(int type)
{
    switch (type) {
    case VDI_INTEGER:
        return 1;
    case VDI_REAL:
        return 2;
    case VDI_DOUBLE:
        return 3;
    default:
        return 0;
    }
}

// Only called with the rank of a number: 1 and 2 map to their own type, and any other rank maps to
// DOUBLE.
int TypeOfRank(int rank)
{
    return rank == 1 ? VDI_INTEGER : rank == 2 ? VDI_REAL : VDI_DOUBLE;
}

// Saturates instead of overflowing: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN and NaN gives 0,
// while 2.9 and -2.9 give 2 and -2.
int32_t ClampToInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return int32_t(d); // truncates toward zero
}

// Converts a value to a target type: numbers into one another (a fraction is cut toward zero), every other type
// only to itself.
bool Convert(const CVdiValue& v, int type, CVdiValue& out)
{
    // Equal types are copied unchanged, which is the only way a CHARACTER or LOGICAL value passes.
    if (v.nType == type) {
        out = v;
        return true;
    }
    if (!v.IsNumber() || Rank(type) == 0)
        return false;
    switch (type) {
    case VDI_INTEGER:
        out = CVdiValue::Integer(ClampToInt(v.AsDouble()));
        return true;
    case VDI_REAL:
        out = CVdiValue::Real(float(v.AsDouble()));
        return true;
    default:
        out = CVdiValue::Double(v.AsDouble());
        return true;
    }
}

// On a failed conversion the result is a default value; callers use Widen only after checking that
// both values are numbers.
CVdiValue Widen(const CVdiValue& v, int type)
{
    CVdiValue out;
    Convert(v, type, out);
    return out;
}

// A field's text as a number: blanks around it are ignored, a decimal comma is read as a point, text after the
// number is ignored; no number reads as 0.
double ParseNumber(const std::u16string& text)
{
    std::string s;
    for (char16_t c : text)
        s += c == u',' ? '.' : (c < 128 ? char(c) : ' ');
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return 0;
    const char* first = s.data() + b;
    // std::from_chars rejects a leading '+', so it is skipped here: "+3" reads as 3.
    if (*first == '+')
        ++first;
    double d = 0;
    std::from_chars(first, s.data() + s.size(), d);
    return d;
}

// Widens each byte to one UTF-16 unit; used for ASCII text such as numbers printed by snprintf.
std::u16string Ascii(const char* psz)
{
    std::u16string s;
    for (; *psz; ++psz)
        s += char16_t(static_cast<unsigned char>(*psz));
    return s;
}

CString Fmt1(const char* fmt, const CString& a)
{
    CString s;
    s.Format(CString(fmt), a);
    return s;
}

} // namespace

bool CVdiInterpreter::VdiErrorFlagSet()
{
    return VdiErrorFlag();
}

// The current record of a type for this run, or 0 when none was set up or found.
VdiRec CVdiInterpreter::Slot(uint32_t typeCode) const
{
    auto it = m_slots.find(typeCode);
    return it == m_slots.end() ? 0 : it->second;
}

// Runs a function to its end by stepping until Step reports that the last frame ended or an error
// is set. Abandon then restores the parameter bindings of any frames left open by an error or by
// the step budget.
bool CVdiInterpreter::Run(CvdiFunction* pFunc, const VdiSelection& sel)
{
    Start(pFunc, sel);
    while (Step()) {
    }
    Abandon();
    return !VdiErrorFlag();
}

void CVdiInterpreter::Abandon()
{
    // Bindings are restored frame by frame from the innermost, each in reverse order of saving, so
    // every variable ends with the binding it had before the run.
    while (!m_frames.empty()) {
        Frame& fr = m_frames.back();
        for (auto it = fr.savedBindings.rbegin(); it != fr.savedBindings.rend(); ++it)
            it->first->m_pBound = it->second;
        m_frames.pop_back();
    }
}

void CVdiInterpreter::Start(CvdiFunction* pFunc, const VdiSelection& sel)
{
    // Every run starts with no errors, no frames and no cached child indexes, so records changed
    // between runs are read afresh.
    CVdiErrors::Instance().Clear();
    m_frames.clear();
    m_childIndex.clear();
    m_sel = sel;
    m_nSteps = 0;
    m_pLastVar = nullptr;
    m_nLastIndex = 0;
    if (!pFunc || !pFunc->m_bCompiled) {
        VdiError(CString(u"Function has no code"));
        return;
    }
    // The owner record comes from the function's list; when the list has none, the owner of the
    // previous run stays.
    if (pFunc->m_pList && pFunc->m_pList->m_ownerRec)
        m_ownerRec = pFunc->m_pList->m_ownerRec;
    Setup(pFunc, nullptr, {});
}

void CVdiInterpreter::Setup(CvdiFunction* pFunc, CVdiVar* pReceive, std::vector<std::pair<CVdiVar*, CVdiVar*>> bindings)
{
    Frame fr;
    fr.pFunc = pFunc;
    fr.pReceive = pReceive;
    fr.savedBindings = std::move(bindings);
    const Words& code = pFunc->m_code;
    // Leading line markers are consumed here so that an error in the first statement reports its
    // line. Each marker is TK_LINE, the line number, a length n and then n further words.
    while (fr.nPc + 2 < code.size() && code[fr.nPc] == TK_LINE) {
        m_nLine = code[fr.nPc + 1];
        fr.nPc += 3 + code[fr.nPc + 2];
    }
    CVdiErrors::Instance().SetLine(m_nLine);
    pFunc->m_pResult->Reset();
    for (CVdiVar* v : pFunc->m_locals)
        v->Reset();
    m_frames.push_back(std::move(fr));
    // Record slots and parent rules are rebuilt for every frame, nested calls included, from the
    // owner record and the selection.
    SetupRecords();
}

// Gives the parent type of a record type, with types in the upper 16 bits read as hex digits as
// VdiRecordId builds them. Any type that none of the rules below covers falls back to 110.
uint32_t CVdiInterpreter::ParentType(uint32_t code) const
{
    const uint32_t type = code >> 16;
    if (code == VdiCode(110))
        return VdiCode(100);
    if (code == VdiCode(100))
        return 0; // the product part table
    // Example: 350 has type 0x350. Its low byte 0x50 selects this case, and 0x350 & 0xF00 is
    // 0x300, so the parent is 300. Only main records of 250 to 560, with sub-number 0, take this
    // path.
    if ((code & 0xFFFF) == 0 && type >= 0x200 && type <= 0x599 && ((type & 0xFF) == 0x50 || (type & 0xFF) == 0x60))
        return (type & 0xF00) << 16; // x50, x60 under x00
    auto it = m_parentMap.find(code);
    if (it != m_parentMap.end())
        return it->second;
    return VdiCode(110);
}

void CVdiInterpreter::SetupRecords()
{
    m_parentMap.clear();
    m_slots.clear();
    // Default chain: 110 under 100; the main records under 110; and 710, its sub-numbers 1 to 13,
    // 730 and 760 under 700.
    m_parentMap[VdiCode(110)] = VdiCode(100);
    for (int t : {160, 200, 300, 400, 500, 600, 700, 800, 850})
        m_parentMap[VdiCode(t)] = VdiCode(110);
    m_parentMap[VdiCode(710)] = VdiCode(700);
    for (int s = 1; s <= 13; ++s)
        m_parentMap[VdiCode(710, s)] = VdiCode(700);
    m_parentMap[VdiCode(730)] = VdiCode(700);
    m_parentMap[VdiCode(760)] = VdiCode(700);

    m_nPart = 0;
    VdiRec parent = 0, partTable = 0;
    if (m_pRecords && m_ownerRec) {
        parent = m_pRecords->Parent(m_ownerRec);
        partTable = parent ? m_pRecords->Parent(parent) : 0;
    }
    if (partTable) {
        // The part number is read from the first value field of the part table. A 0 or unreadable
        // value falls back to the number in the table's name.
        m_nPart = int(ParseNumber(VdiValueField(m_pRecords->Values(partTable).View(), 1)));
        if (m_nPart == 0)
            m_nPart = VdiPartOfTableName(m_pRecords->Name(partTable));
    }
    // Some parts nest 710 sub-records under another 710 record: for part 8, 710.31 hangs under
    // 710.03 and 710.51 under 710.05.
    auto sub = [&](int from, int to) { m_parentMap[VdiCode(710, from)] = VdiCode(710, to); };
    switch (m_nPart) {
    case 3:
        sub(11, 1);
        break;
    case 6:
        sub(11, 1), sub(12, 1);
        break;
    case 8:
        sub(31, 3), sub(51, 5);
        break;
    case 17:
        sub(71, 7);
        break;
    case 18:
        sub(11, 1), sub(31, 3), sub(51, 5), sub(61, 6);
        break;
    case 19:
        sub(2, 1), sub(3, 1);
        break;
    case 20:
        sub(21, 2);
        break;
    case 32:
        sub(11, 1), sub(12, 1), sub(21, 2), sub(22, 2), sub(41, 4), sub(51, 5);
        for (int s = 31; s <= 35; ++s)
            sub(s, 3);
        break;
    default:
        break;
    }
    if (!m_pRecords || !m_ownerRec)
        return;
    uint32_t code = 0;
    int number = 0;
    // The owner record and its parent fill the slots of their own types, so a function of a 200
    // record sees that 200 and its 110.
    if (VdiParseRecordName(m_pRecords->Name(m_ownerRec), code, number))
        m_slots[code] = m_ownerRec;
    if (parent && VdiParseRecordName(m_pRecords->Name(parent), code, number))
        m_slots[code] = parent;
    // Selection entry 15, the position of 700 in VDIINDEX's type list, picks the 700 under the
    // owner; without a 700 no 710 slot is filled.
    VdiRec rec700 = FindUnder(m_ownerRec, u"700", m_sel.n[15]);
    m_slots[VdiCode(700)] = rec700;
    if (!rec700)
        return;
    std::vector<uint32_t> types = VdiPart710Records(m_nPart);
    // Up to seven 710 types of the part are filled, picked by selection entries 17 onward. Each is
    // searched under the slot of its parent type first, then directly under the 700.
    for (std::size_t k = 0; k < types.size() && k < 7; ++k) {
        VdiRec under = Slot(ParentType(types[k]));
        const CString type = VdiTypeKey(types[k]);
        VdiRec r = FindUnder(under, type.View(), m_sel.n[17 + k]);
        m_slots[types[k]] = r ? r : FindUnder(rec700, type.View(), m_sel.n[17 + k]);
    }
}

// Executes one statement of the innermost frame. It returns false when no frame is left, when an
// error is set, or when the step budget is used up; the budget also counts steps of nested calls.
bool CVdiInterpreter::Step()
{
    if (m_frames.empty() || VdiErrorFlag())
        return false;
    if (++m_nSteps > m_nStepBudget) {
        CString s;
        s.Format(u"Function runs too long: more than %ld steps", m_nStepBudget);
        VdiError(s);
        return false;
    }
    const std::size_t idx = m_frames.size() - 1;
    CvdiFunction* f = m_frames[idx].pFunc;
    const Words& code = f->m_code;
    std::size_t pc = m_frames[idx].nPc;
    // Running off the end of the code ends the frame just as END does.
    if (pc >= code.size()) {
        EndFrame();
        return !m_frames.empty() && !VdiErrorFlag();
    }
    const uint16_t w = code[pc++];
    const uint16_t kind = w & VDIW_KIND_MASK;
    if (kind == VDIW_ASSIGN || kind == VDIW_ASSIGN_ELEM || kind == VDIW_ASSIGN_RANGE) {
        // The frame's pc is set back onto the assignment word, because ExecAssign decodes the
        // whole statement from there.
        m_frames[idx].nPc = pc - 1;
        ExecAssign(w);
    } else if (w == TK_LINE && pc + 1 < code.size()) {
        m_nLine = code[pc];
        CVdiErrors::Instance().SetLine(m_nLine);
        // Skips the marker's n words, so the frame continues at pc + 2 + n.
        m_frames[idx].nPc = pc + 2 + code[pc + 1];
    } else if (w == TK_IF && pc < code.size()) {
        // off is the absolute code position where execution continues when the condition is false.
        const uint16_t off = code[pc++];
        CVdiValue cond = Eval(code, pc);
        // Only a nonzero LOGICAL or INTEGER counts as true. A REAL condition, or one whose
        // evaluation failed, takes the jump.
        bool truth = (cond.nType == VDI_LOGICAL || cond.nType == VDI_INTEGER) && cond.nInt != 0;
        // The frame is addressed by index and its existence checked, since evaluating the
        // condition may run nested calls that push and pop frames.
        if (m_frames.size() > idx)
            m_frames[idx].nPc = truth ? pc : off;
    } else if (w == TK_JUMP && pc < code.size()) {
        m_frames[idx].nPc = code[pc];
    } else if (w == TK_END) {
        EndFrame();
    } else if (w == TK_ZAN_DEBUG) {
        std::vector<CVdiValue> values;
        // Debug output takes its arguments as VDISTRING does, a picture followed by values. It
        // writes the formatted line to the sink or, when none is set, to stderr.
        for (std::size_t start : Args(code, pc)) {
            std::size_t p = start;
            values.push_back(Eval(code, p));
        }
        if (m_frames.size() > idx)
            m_frames[idx].nPc = pc;
        if (!VdiErrorFlag()) {
            CVdiValue text = Picture(values);
            CString line(std::u16string_view(text.str));
            if (m_debugSink)
                m_debugSink(line);
            else
                std::fprintf(stderr, "%s\n", AfxUtf16ToUtf8(line.View()).c_str());
        }
    } else {
        VdiError(CString(u"Syntax"));
    }
    return !m_frames.empty() && !VdiErrorFlag();
}

// Pops the frame and restores its parameters' bindings before storing the result. The receiving
// variable belongs to the caller, so it must resolve through the caller's bindings, which matters
// when a function calls itself.
void CVdiInterpreter::EndFrame()
{
    Frame fr = std::move(m_frames.back());
    m_frames.pop_back();
    for (auto it = fr.savedBindings.rbegin(); it != fr.savedBindings.rend(); ++it)
        it->first->m_pBound = it->second;
    if (fr.pReceive) {
        Store(fr.pReceive->Target(), 0, fr.pFunc->m_pResult->Value(), false);
    }
}

// The variable number sits in the low bits of the word and is looked up in the innermost frame's
// function; an unknown number is a syntax error.
CVdiVar* CVdiInterpreter::VarOf(uint16_t w) const
{
    CVdiVar* v = m_frames.empty() ? nullptr : m_frames.back().pFunc->VarByNumber(w & VDIW_ARG_MASK);
    if (!v)
        VdiError(CString(u"Syntax"));
    return v;
}

// Handles the scalar, element and range forms of assignment, and leaves the frame's pc after the
// statement.
void CVdiInterpreter::ExecAssign(uint16_t w)
{
    const std::size_t idx = m_frames.size() - 1;
    const Words& code = m_frames[idx].pFunc->m_code;
    std::size_t pc = m_frames[idx].nPc + 1;
    CVdiVar* v = VarOf(w);
    if (!v)
        return;
    const uint16_t kind = w & VDIW_KIND_MASK;
    if (kind == VDIW_ASSIGN) {
        // A call on the right of a scalar assignment runs as a new frame instead of a nested
        // evaluation. The caller's pc is first moved past the call so that it resumes there, and
        // EndFrame later stores the result into v.
        if (pc < code.size() && (code[pc] & VDIW_KIND_MASK) == VDIW_CALL && !v->Target().IsArray()) {
            // v = F(...): the callee's frame receives v; the value arrives when it ends.
            m_frames[idx].nPc = SkipExpr(code, pc);
            CallFrom(code, pc, m_frames[idx].pFunc, v, false, nullptr);
            return;
        }
        CVdiValue value = Eval(code, pc);
        m_frames[idx].nPc = pc;
        if (!VdiErrorFlag())
            Store(v->Target(), 0, value, false);
        return;
    }
    if (kind == VDIW_ASSIGN_ELEM) {
        // In the element form, the index expression comes before the value expression.
        CVdiValue index = Eval(code, pc);
        CVdiValue value = Eval(code, pc);
        m_frames[idx].nPc = pc;
        if (VdiErrorFlag())
            return;
        if (index.nType != VDI_INTEGER) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return;
        }
        Store(v->Target(), index.nInt, value, true);
        return;
    }
    // v(i:j) = (/ x1, ..., xk /)
    CVdiVar& t = v->Target();
    CVdiValue first = Eval(code, pc);
    CVdiValue last = Eval(code, pc);
    m_frames[idx].nPc = SkipExpr(code, pc);
    if (VdiErrorFlag())
        return;
    if (first.nType != VDI_INTEGER || last.nType != VDI_INTEGER) {
        VdiError(CString(u"INTEGER Vaue missing"));
        return;
    }
    // hi is the last valid index: with lower bound 1 and 5 elements, indices 1 to 5 are accepted.
    const int hi = t.m_nLower + t.Elements() - 1;
    if (first.nInt < t.m_nLower || first.nInt > hi) {
        VdiError(CString(u"Index #1 to big"));
        return;
    }
    if (last.nInt < t.m_nLower || last.nInt > hi) {
        VdiError(CString(u"Index #2 to big"));
        return;
    }
    if (pc >= code.size() || code[pc] != TK_INIT_OPEN) {
        VdiError(CString(u"Init. list missing"));
        return;
    }
    ++pc;
    // One list item is stored per index from first to last: v(2:4) = (/ a, b, c /) stores a, b and
    // c into elements 2, 3 and 4. Too few or too many items are errors.
    for (int i = first.nInt; i <= last.nInt; ++i) {
        if (pc >= code.size() || code[pc] == TK_INIT_CLOSE) {
            VdiError(CString(u"Init. list to short"));
            return;
        }
        CVdiValue item = Eval(code, pc);
        if (VdiErrorFlag() || !Store(t, i, item, true))
            return;
    }
    if (pc >= code.size() || code[pc] != TK_INIT_CLOSE)
        VdiError(CString(u"Init. list to long"));
}

// Writes a value into a scalar (bElement false, nIndex unused) or into an array element,
// converting it to the variable's type. It also records the variable and index as the last stored.
bool CVdiInterpreter::Store(CVdiVar& t, int nIndex, const CVdiValue& value, bool bElement)
{
    // A value without a type comes from a failed evaluation. The error is only raised when none is
    // set yet, so the first message stays.
    if (value.nType == VDI_NONE) {
        if (!VdiErrorFlag())
            VdiError(CString(u"Different data types"));
        return false;
    }
    int slot = 0;
    if (bElement) {
        if (!t.IsArray()) {
            VdiError(CString(u"Bad argument"));
            return false;
        }
        slot = nIndex - t.m_nLower;
        if (slot < 0 || slot >= t.Elements()) {
            VdiError(CString(u"Index to big"));
            return false;
        }
    } else if (t.IsArray()) {
        VdiError(CString(u"Bad argument"));
        return false;
    }
    if (t.m_nType == VDI_NONE) // a parameter that no declaration typed takes what it is given
        t.SetType(value.nType, value.nType == VDI_CHARACTER ? int(value.str.size()) : 0);
    CVdiValue conv;
    if (!Convert(value, t.m_nType, conv)) {
        VdiError(CString(u"Different data types"));
        return false;
    }
    if (t.m_nType == VDI_CHARACTER) {
        // CHARACTER array elements lose their backslashes and are cut to the declared length. A
        // scalar string instead grows its length to fit: a length-4 scalar given "abcdef" becomes
        // length 6.
        if (bElement) {
            std::u16string s;
            for (char16_t c : conv.str)
                if (c != u'\\')
                    s += c;
            if (int(s.size()) > t.m_nCharLen)
                s.resize(t.m_nCharLen);
            conv.str = s;
        } else if (int(conv.str.size()) > t.m_nCharLen) {
            t.m_nCharLen = int(conv.str.size());
        }
    }
    t.m_values[slot] = conv;
    m_pLastVar = &t;
    m_nLastIndex = bElement ? nIndex : 0;
    return true;
}

// An array needs an INTEGER index inside its bounds, and a scalar must have no index. Either
// mismatch is an error and yields an empty value.
CVdiValue CVdiInterpreter::ReadVar(CVdiVar& v, const CVdiValue* pIndex)
{
    int slot = 0;
    if (pIndex) {
        if (pIndex->nType != VDI_INTEGER) {
            VdiError(CString(u"INTEGER value missing as index"));
            return {};
        }
        if (!v.IsArray()) {
            VdiError(CString(u"Bad argument"));
            return {};
        }
        slot = pIndex->nInt - v.m_nLower;
        if (slot < 0 || slot >= v.Elements()) {
            VdiError(CString(u"Index to big"));
            return {};
        }
    } else if (v.IsArray()) {
        VdiError(CString(u"INTEGER value missing as index"));
        return {};
    }
    return v.Value(std::size_t(slot));
}

// The call word carries the name's length, and the name's UTF-16 units follow it inline. With
// bNested false the callee's frame is only pushed and Step runs it; with bNested true the callee
// runs here to its end and its result goes to *pResult.
bool CVdiInterpreter::CallFrom(const Words& code, std::size_t& pc, CvdiFunction* pCaller, CVdiVar* pReceive,
                               bool bNested, CVdiValue* pResult)
{
    const uint16_t w = code[pc++];
    const std::size_t n = w & VDIW_ARG_MASK;
    std::u16string name(code.begin() + long(pc), code.begin() + long(std::min(pc + n, code.size())));
    pc += n;
    // The callee is looked up by name only in the caller's function list.
    CvdiFunction* callee = pCaller->m_pList ? pCaller->m_pList->Find(CString(std::u16string_view(name))) : nullptr;
    if (!callee || !callee->m_bCompiled) {
        VdiError(Fmt1("Function %s not found", CString(std::u16string_view(name))));
        return false;
    }
    if (pc >= code.size() || code[pc] != TK_LPAREN) {
        VdiError(CString(u"Missing '('"));
        return false;
    }
    ++pc;
    // Evaluate every argument in the caller's context first, then bind: a later argument may name a variable that
    // a binding would redirect when a function calls itself.
    std::vector<std::pair<CVdiVar*, CVdiVar*>> refs;
    std::vector<std::pair<CVdiVar*, CVdiValue>> copies;
    // Each parameter takes exactly one argument. A bare variable is passed by reference to its
    // current target; anything else is evaluated and copied.
    for (CVdiVar* p : callee->m_params) {
        if (pc >= code.size() || code[pc] == TK_RPAREN) {
            VdiError(CString(u"Missing function parameter"));
            return false;
        }
        if ((code[pc] & VDIW_KIND_MASK) == VDIW_VAR) {
            CVdiVar* v = VarOf(code[pc++]);
            if (!v)
                return false;
            refs.emplace_back(p, &v->Target());
        } else {
            CVdiValue value = Eval(code, pc);
            if (VdiErrorFlag())
                return false;
            copies.emplace_back(p, value);
        }
    }
    if (pc >= code.size() || code[pc] != TK_RPAREN) {
        VdiError(CString(u"Missing ')'"));
        return false;
    }
    ++pc;
    // The depth limit is checked after the arguments, whose nested calls may already have pushed
    // and popped frames of their own.
    if (int(m_frames.size()) >= kMaxDepth) {
        CString s;
        s.Format(u"Calls nested too deeply (more than %d)", kMaxDepth);
        VdiError(s);
        return false;
    }
    std::vector<std::pair<CVdiVar*, CVdiVar*>> saved;
    for (auto& [p, target] : refs) {
        saved.emplace_back(p, p->m_pBound);
        // Passing a parameter's own target back to it would bind the parameter to itself, so it is
        // left unbound instead.
        p->m_pBound = target == p ? nullptr : target; // a function passing its own parameter to itself
    }
    // A copied argument unbinds its parameter and is stored in the parameter's own slot. If the
    // value does not fit the parameter's type, every binding made so far is undone and no frame is
    // pushed.
    for (auto& [p, value] : copies) {
        saved.emplace_back(p, p->m_pBound);
        p->m_pBound = nullptr;
        if (!Store(*p, 0, value, false)) {
            for (auto it = saved.rbegin(); it != saved.rend(); ++it)
                it->first->m_pBound = it->second;
            return false;
        }
    }
    const std::size_t depth = m_frames.size();
    Setup(callee, pReceive, std::move(saved));
    if (!bNested)
        return true;
    // This loop ends when the callee's frame and any frames above it have ended, or at an error or
    // the step budget.
    while (m_frames.size() > depth && Step()) {
    }
    if (VdiErrorFlag())
        return false;
    *pResult = callee->m_pResult->Value();
    return true;
}

// Returns the start of each argument of a parenthesised list and leaves pc past the ')'. Without a
// '(' it returns nothing and leaves pc unchanged.
std::vector<std::size_t> CVdiInterpreter::Args(const Words& code, std::size_t& pc) const
{
    std::vector<std::size_t> starts;
    if (pc >= code.size() || code[pc] != TK_LPAREN)
        return starts;
    ++pc;
    while (pc < code.size() && code[pc] != TK_RPAREN) {
        starts.push_back(pc);
        pc = SkipExpr(code, pc);
    }
    ++pc;
    return starts;
}

// Returns the position after the expression at pc without evaluating it, following the same prefix
// layout Eval reads. It is used to find argument starts and the position where a caller resumes.
std::size_t CVdiInterpreter::SkipExpr(const Words& code, std::size_t pc) const
{
    // Past the end it still advances by one, so that callers' scanning loops always make progress.
    if (pc >= code.size())
        return pc + 1;
    const uint16_t w = code[pc++];
    switch (w & VDIW_KIND_MASK) {
    case VDIW_STRING:
        return pc + (w & VDIW_ARG_MASK);
    case VDIW_VAR:
        return pc;
    case VDIW_ELEM:
        return SkipExpr(code, pc);
    case VDIW_CALL:
        pc += w & VDIW_ARG_MASK;
        Args(code, pc);
        return pc;
    default:
        break;
    }
    switch (w) {
    case TK_INTCONST:
    case TK_REALCONST:
        // A numeric constant holds 32 bits in the two words after its token.
        return pc + 2;
    case TK_TRUE:
    case TK_FALSE:
    case TK_PI:
        return pc;
    case TK_NOT:
    case TK_SIN:
    case TK_COS:
    case TK_TAN:
    case TK_SQRT:
    case TK_LOG10:
    case TK_LOG:
        return SkipExpr(code, pc);
    case TK_INIT_OPEN:
        while (pc < code.size() && code[pc] != TK_INIT_CLOSE)
            pc = SkipExpr(code, pc);
        return pc + 1;
    default:
        break;
    }
    // Operators are in prefix form: the token, then the left operand, then the right operand.
    if ((w >= TK_PLUS && w <= TK_POW) || (w >= TK_EQ && w <= TK_NEQV))
        return SkipExpr(code, SkipExpr(code, pc));
    if ((w >= TK_VDICWERT && w <= TK_VDIRSTRING) || w == TK_MIN || w == TK_MAX)
        Args(code, pc);
    return pc;
}

// Evaluates the prefix-coded expression at pc and leaves pc after it. On error it returns a value
// of no type, which Store and the operators reject.
CVdiValue CVdiInterpreter::Eval(const Words& code, std::size_t& pc)
{
    if (pc >= code.size()) {
        VdiError(CString(u"Syntax"));
        return {};
    }
    const uint16_t w = code[pc++];
    switch (w & VDIW_KIND_MASK) {
    case VDIW_STRING: {
        // A string literal's length is in its word and its UTF-16 units follow; the length is
        // clamped to the end of the code.
        std::size_t n = std::min<std::size_t>(w & VDIW_ARG_MASK, code.size() - pc);
        CVdiValue v = CVdiValue::Text(std::u16string(code.begin() + long(pc), code.begin() + long(pc + n)));
        pc += n;
        return v;
    }
    case VDIW_VAR: {
        CVdiVar* v = VarOf(w);
        return v ? ReadVar(v->Target(), nullptr) : CVdiValue();
    }
    case VDIW_ELEM: {
        // The element form keeps the variable number in the word and the index expression after
        // it.
        CVdiValue index = Eval(code, pc);
        CVdiVar* v = VarOf(w);
        if (!v || VdiErrorFlag())
            return {};
        return ReadVar(v->Target(), &index);
    }
    case VDIW_CALL: {
        CVdiValue result;
        // pc is moved back onto the call word because CallFrom decodes the call from there.
        --pc;
        CvdiFunction* caller = m_frames.back().pFunc;
        if (!CallFrom(code, pc, caller, nullptr, true, &result))
            return {};
        return result;
    }
    default:
        break;
    }
    auto read32 = [&]() {
        // The low word comes first: words 0x0005 and 0x0001 give 0x00010005, which is 65541.
        // Missing words read as 0.
        uint32_t bits = pc + 1 < code.size() ? uint32_t(code[pc]) | (uint32_t(code[pc + 1]) << 16) : 0;
        pc += 2;
        return bits;
    };
    switch (w) {
    case TK_INTCONST:
        return CVdiValue::Integer(int32_t(read32()));
    case TK_REALCONST: {
        uint32_t bits = read32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return CVdiValue::Real(f);
    }
    case TK_TRUE:
        return CVdiValue::Logical(true);
    case TK_FALSE:
        return CVdiValue::Logical(false);
    case TK_PI:
        // PI is a REAL, so it carries only float precision.
        return CVdiValue::Real(float(M_PI));
    case TK_NOT: {
        CVdiValue a = Eval(code, pc);
        // NOT yields a LOGICAL, and INTEGER 0 counts as false, so .NOT. 0 is true.
        if (a.nType == VDI_LOGICAL || a.nType == VDI_INTEGER)
            return CVdiValue::Logical(a.nInt == 0);
        if (!VdiErrorFlag())
            VdiError(CString(u"Bad argument"));
        return {};
    }
    case TK_SIN:
    case TK_COS:
    case TK_TAN:
    case TK_SQRT:
    case TK_LOG10:
    case TK_LOG: {
        CVdiValue a = Eval(code, pc);
        if (!a.IsNumber()) {
            if (!VdiErrorFlag())
                VdiError(CString(u"Bad argument"));
            return {};
        }
        double x = a.AsDouble(), r = 0;
        switch (w) {
        case TK_SIN:
            r = std::sin(x);
            break;
        case TK_COS:
            r = std::cos(x);
            break;
        case TK_TAN:
            r = std::tan(x);
            break;
        case TK_SQRT:
            r = std::sqrt(x);
            break;
        case TK_LOG10:
            r = std::log10(x);
            break;
        default:
            r = std::log(x);
            break;
        }
        // The result is DOUBLE for a DOUBLE argument and REAL for an INTEGER or REAL argument:
        // SQRT(4) gives REAL 2.0.
        return a.nType == VDI_DOUBLE ? CVdiValue::Double(r) : CVdiValue::Real(float(r));
    }
    // An initialiser list is only taken as the right side of a range assignment, never as a value
    // of its own.
    case TK_INIT_OPEN:
        VdiError(CString(u"Bad argument"));
        return {};
    default:
        break;
    }
    if ((w >= TK_PLUS && w <= TK_POW) || (w >= TK_EQ && w <= TK_NEQV)) {
        CVdiValue a = Eval(code, pc);
        CVdiValue b = Eval(code, pc);
        if (VdiErrorFlag())
            return {};
        return EvalBinary(w, a, b);
    }
    if ((w >= TK_VDICWERT && w <= TK_VDIRSTRING) || w == TK_MIN || w == TK_MAX)
        return EvalBuiltin(w, code, pc);
    VdiError(CString(u"Syntax"));
    return {};
}

CVdiValue CVdiInterpreter::EvalBinary(uint16_t op, const CVdiValue& a, const CVdiValue& b)
{
    // The logical operators accept LOGICAL values and numbers alike, a number being true when
    // nonzero: 2 .AND. .TRUE. is true.
    if (op >= TK_AND && op <= TK_NEQV) {
        auto truth = [&](const CVdiValue& v, bool& ok) {
            ok = v.nType == VDI_LOGICAL || v.IsNumber();
            return ok && v.AsDouble() != 0;
        };
        bool okA, okB;
        bool x = truth(a, okA), y = truth(b, okB);
        if (!okA || !okB) {
            VdiError(CString(u"Bad argument"));
            return {};
        }
        switch (op) {
        case TK_AND:
            return CVdiValue::Logical(x && y);
        case TK_OR:
            return CVdiValue::Logical(x || y);
        case TK_EQV:
            return CVdiValue::Logical(x == y);
        default:
            return CVdiValue::Logical(x != y);
        }
    }
    if (op >= TK_EQ && op <= TK_NE) {
        int cmp = 0;
        if (a.nType == VDI_CHARACTER && b.nType == VDI_CHARACTER) {
            // Strings compare by UTF-16 code units with no trimming of blanks, so "A" and "A "
            // differ.
            cmp = a.str.compare(b.str);
        } else if (a.nType == VDI_LOGICAL && b.nType == VDI_LOGICAL) {
            cmp = int(a.nInt != 0) - int(b.nInt != 0);
        } else if (a.IsNumber() && b.IsNumber()) {
            // Mixed numbers compare in the wider type: INTEGER 1 and REAL 1.0 are both widened to
            // REAL and are equal.
            int type = TypeOfRank(std::max(Rank(a.nType), Rank(b.nType)));
            double x = Widen(a, type).AsDouble(), y = Widen(b, type).AsDouble();
            cmp = x < y ? -1 : x > y ? 1 : 0;
        } else {
            VdiError(CString(u"Different data types"));
            return {};
        }
        switch (op) {
        case TK_EQ:
            return CVdiValue::Logical(cmp == 0);
        case TK_GE:
            return CVdiValue::Logical(cmp >= 0);
        case TK_GT:
            return CVdiValue::Logical(cmp > 0);
        case TK_LE:
            return CVdiValue::Logical(cmp <= 0);
        case TK_LT:
            return CVdiValue::Logical(cmp < 0);
        default:
            return CVdiValue::Logical(cmp != 0);
        }
    }
    if (!a.IsNumber() || !b.IsNumber()) {
        VdiError(CString(u"Different data types"));
        return {};
    }
    const int type = TypeOfRank(std::max(Rank(a.nType), Rank(b.nType)));
    // A power is never INTEGER: 2**3 gives REAL 8.0, and the result is DOUBLE only when an operand
    // is DOUBLE.
    if (op == TK_POW) {
        double r = std::pow(a.AsDouble(), b.AsDouble());
        return type == VDI_DOUBLE ? CVdiValue::Double(r) : CVdiValue::Real(float(r));
    }
    if (type == VDI_INTEGER) {
        const int64_t x = a.nInt, y = b.nInt;
        switch (op) {
        case TK_PLUS:
            // Sums and differences wrap around in 32 bits: 2147483647 + 1 gives -2147483648.
            return CVdiValue::Integer(int32_t(uint32_t(x + y)));
        case TK_MINUS:
            return CVdiValue::Integer(int32_t(uint32_t(x - y)));
        case TK_MUL: {
            // A product outside the int range becomes REAL instead: 100000 * 100000 gives 1e10.
            const int64_t p = x * y;
            if (p >= INT32_MIN && p <= INT32_MAX)
                return CVdiValue::Integer(int32_t(p));
            return CVdiValue::Real(float(p));
        }
        default:
            if (y == 0) {
                VdiError(CString(u"Division by zero"));
                return {};
            }
            // The quotient leaves the int range only for INT32_MIN / -1, which yields REAL
            // 2147483648.
            if (x / y > INT32_MAX)
                return CVdiValue::Real(float(x / y));
            // Legacy lists turn a quotient truncated to 0 into a fraction: 1/2 gives REAL 0.5
            // there and INTEGER 0 otherwise. 5/2 gives 2 in both.
            if (x / y == 0 && x != 0 && !m_frames.empty() && m_frames.back().pFunc->m_pList &&
                m_frames.back().pFunc->m_pList->m_bLegacy)
                return CVdiValue::Real(float(x) / float(y));
            return CVdiValue::Integer(int32_t(x / y));
        }
    }
    if (type == VDI_REAL) {
        // A REAL mix is computed in float, so dividing by 0.0 gives infinity or NaN rather than an
        // error.
        const float x = Widen(a, type).fReal, y = Widen(b, type).fReal;
        switch (op) {
        case TK_PLUS:
            return CVdiValue::Real(x + y);
        case TK_MINUS:
            return CVdiValue::Real(x - y);
        case TK_MUL:
            return CVdiValue::Real(x * y);
        default:
            return CVdiValue::Real(x / y);
        }
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    switch (op) {
    case TK_PLUS:
        return CVdiValue::Double(x + y);
    case TK_MINUS:
        return CVdiValue::Double(x - y);
    case TK_MUL:
        return CVdiValue::Double(x * y);
    default:
        return CVdiValue::Double(x / y);
    }
}

// Indexes the children of a parent whose names parse as records, by type code and running number.
// The index is built on first use and cached until the next Start.
const CVdiInterpreter::ChildIndex& CVdiInterpreter::Index(VdiRec parent) const
{
    auto it = m_childIndex.find(parent);
    if (it != m_childIndex.end())
        return it->second;
    ChildIndex& index = m_childIndex[parent];
    if (m_pRecords)
        for (VdiRec c : m_pRecords->Children(parent)) {
            uint32_t code = 0;
            int number = 0;
            if (!VdiParseRecordName(m_pRecords->Name(c), code, number))
                continue;
            // The type code goes in the upper 32 bits and the running number in the lower: type
            // 0x02500000 with number 3 gives 0x0250000000000003.
            const uint64_t key = uint64_t(code) << 32 | uint32_t(number);
            index.list.emplace_back(key, c);
            index.byKey.emplace(key, c); // the first of a key wins, as a look-up by name finds it
        }
    return index;
}

// Finds the child of parent with the given type text and running number. It returns 0 when parent
// is 0, when the type text does not parse, or when no such child exists.
VdiRec CVdiInterpreter::FindUnder(VdiRec parent, std::u16string_view type, int n) const
{
    if (!m_pRecords || !parent)
        return 0;
    const uint32_t code = VdiTypeCode(type);
    if (!code)
        return 0;
    const ChildIndex& index = Index(parent);
    auto it = index.byKey.find(uint64_t(code) << 32 | uint32_t(n));
    return it == index.byKey.end() ? 0 : it->second;
}

// Follows (type, number) pairs from the owner record, one level down per pair, and returns the
// last record reached. A number of 0 takes the current slot of that type, whatever the path so
// far.
VdiRec CVdiInterpreter::Navigate(const std::vector<CVdiValue>& args, std::size_t nPairs, const char* pszName)
{
    VdiRec cur = m_ownerRec;
    for (std::size_t p = 0; p < nPairs; ++p) {
        const CVdiValue& t = args[2 * p];
        const CVdiValue& n = args[2 * p + 1];
        if (t.nType != VDI_CHARACTER) {
            VdiError(CString(u"CHARACTER Parameter missing"));
            return 0;
        }
        if (n.nType != VDI_INTEGER) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return 0;
        }
        const uint32_t code = VdiTypeCode(t.str);
        VdiRec next = 0;
        if (n.nInt == 0) {
            next = Slot(code);
        } else {
            next = FindUnder(cur, t.str, n.nInt);
            if (!next)
                next = FindUnder(Slot(ParentType(code)), t.str, n.nInt);
        }
        if (!next) {
            CString key = VdiRecordKey(t.str, n.nInt), s;
            // The wording of the message depends on which built-in called.
            const std::string name = pszName;
            if (name == "VDICWERT")
                s.Format(u"VDICWERT: Record not found <%s> in Table\r\n%s", key,
                         m_pRecords && cur ? m_pRecords->Name(cur) : CString());
            else if (name == "VDIIWERT")
                s.Format(u"VDIIWERT: Record not found <%s.%d>", CString(std::u16string_view(t.str)), n.nInt);
            else if (name == "VDIRWERT")
                s.Format(u"VDIRWERT: Record not found <%s>", key);
            else
                s.Format(CString(name.c_str()) + CString(u": Record <%s> not found"), key);
            VdiError(s);
            return 0;
        }
        cur = next;
    }
    return cur;
}

// Evaluates the built-in functions; each reads its arguments from a parenthesised list. On a wrong
// argument count or type it raises an error and returns a value of no type.
CVdiValue CVdiInterpreter::EvalBuiltin(uint16_t op, const Words& code, std::size_t& pc)
{
    std::vector<std::size_t> starts = Args(code, pc);
    std::vector<CVdiValue> args;
    CVdiVar* pLenVar = nullptr;
    const bool isWert = op == TK_VDICWERT || op == TK_VDIIWERT || op == TK_VDIRWERT;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t p = starts[i];
        // VDIxWERT: a variable after the field number receives the text's length.
        if (isWert && starts.size() % 2 == 0 && i + 1 == starts.size()) {
            if ((code[p] & VDIW_KIND_MASK) != VDIW_VAR) {
                VdiError(CString(u"Bad argument"));
                return {};
            }
            pLenVar = VarOf(code[p]);
            continue;
        }
        args.push_back(Eval(code, p));
        if (VdiErrorFlag())
            return {};
    }
    auto isInt = [](const CVdiValue& v) { return v.nType == VDI_INTEGER; };
    switch (op) {
    case TK_MIN:
    case TK_MAX: {
        if (args.empty()) {
            VdiError(CString(u"Bad argument"));
            return {};
        }
        bool dbl = false;
        double r = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!args[i].IsNumber()) {
                VdiError(CString(u"Bad argument"));
                return {};
            }
            dbl = dbl || args[i].nType == VDI_DOUBLE;
            double x = args[i].AsDouble();
            // MIN and MAX compare as doubles and return REAL, or DOUBLE when any argument is
            // DOUBLE: MAX(1, 3) gives REAL 3.0.
            if (i == 0 || (op == TK_MIN ? x < r : x > r))
                r = x;
        }
        return dbl ? CVdiValue::Double(r) : CVdiValue::Real(float(r));
    }
    case TK_VDIINDEX: {
        if (args.size() != 1 || args[0].nType != VDI_CHARACTER) {
            VdiError(CString(u"VDIINDEX: Parameter not CHAR()"));
            return {};
        }
        // A type's position in this list is its entry in the selection: VDIINDEX('250') gives
        // selection entry 4. Only the first three characters count, and an unlisted type gives 0.
        static const int kTypes[] = {100, 110, 160, 200, 250, 260, 300, 350, 360,
                                     400, 450, 460, 500, 550, 560, 700, 760, 710};
        std::u16string head = args[0].str.substr(0, 3);
        for (int i = 0; i < 18; ++i)
            if (head == Ascii(std::to_string(kTypes[i]).c_str()))
                return CVdiValue::Integer(m_sel.n[i]);
        return CVdiValue::Integer(0);
    }
    case TK_VDIAKTUELL: {
        if (args.size() != 2 || args[0].nType != VDI_CHARACTER) {
            VdiError(CString(u"VDIAKTUELL...CHARACTER Parameter missing"));
            return {};
        }
        if (!isInt(args[1])) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return {};
        }
        const uint32_t code = VdiTypeCode(args[0].str);
        const uint32_t parentType = ParentType(code);
        VdiRec parent = 0;
        // A type whose parent is the part table, that is 100, is searched under the part table
        // above the current 100 record.
        if (parentType == 0) {
            VdiRec rec100 = Slot(VdiCode(100));
            parent = m_pRecords && rec100 ? m_pRecords->Parent(rec100) : 0;
        } else {
            parent = Slot(parentType);
        }
        VdiRec rec = FindUnder(parent, args[0].str, args[1].nInt);
        // A found record becomes the current one of its type, both for later pairs with number 0
        // and for the FindUnder fallback in Navigate. The LOGICAL result tells whether the record
        // was found.
        if (rec)
            m_slots[code] = rec;
        return CVdiValue::Logical(rec != 0);
    }
    case TK_VDICWERT:
    case TK_VDIIWERT:
    case TK_VDIRWERT: {
        const char* name = op == TK_VDICWERT ? "VDICWERT" : op == TK_VDIIWERT ? "VDIIWERT" : "VDIRWERT";
        if (args.empty() || !isInt(args.back())) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return {};
        }
        // The arguments are (type, number) pairs followed by the field number: VDICWERT('200', 1,
        // 4) reads field 4 of 200 number 1.
        VdiRec rec = Navigate(args, (args.size() - 1) / 2, name);
        if (!rec)
            return {};
        const int field = args.back().nInt;
        std::u16string text;
        uint32_t type = 0;
        int number = 0;
        const CString recName = m_pRecords->Name(rec);
        // Field 1 is the type part of the record's name and field 2 its running number. A field k
        // from 3 on is value field k - 2, so field 3 reads the first value field.
        if (field == 2) {
            if (VdiParseRecordName(recName, type, number))
                text = Ascii(std::to_string(number).c_str());
        } else if (field == 1) {
            text = recName.View().substr(0, recName.View().find(u'-'));
        } else {
            text = VdiValueField(m_pRecords->Values(rec).View(), field - 2);
        }
        // The length variable receives the length of the text before any conversion to a number.
        if (pLenVar)
            Store(pLenVar->Target(), 0, CVdiValue::Integer(int32_t(text.size())), false);
        if (op == TK_VDICWERT)
            return CVdiValue::Text(text);
        if (op == TK_VDIIWERT)
            return CVdiValue::Integer(ClampToInt(ParseNumber(text)));
        return CVdiValue::Real(float(ParseNumber(text)));
    }
    case TK_VDIERSTER:
    case TK_VDILETZTER:
    case TK_VDIFOLGE:
    case TK_VDIVORHER: {
        const bool withNumber = op == TK_VDIFOLGE || op == TK_VDIVORHER;
        const char* name = op == TK_VDIERSTER    ? "VDIERSTER"
                           : op == TK_VDILETZTER ? "VDILETZTER"
                           : op == TK_VDIFOLGE   ? "VDIFOLGE"
                                                 : "VDIVORHER";
        const std::size_t tail = withNumber ? 2 : 1;
        if (args.size() < tail || (args.size() - tail) % 2 != 0 || args[args.size() - tail].nType != VDI_CHARACTER) {
            CString s;
            s.Format(u"%s...CHARACTER Parameter missing", CString(name));
            VdiError(s);
            return {};
        }
        if (withNumber && !isInt(args.back())) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return {};
        }
        VdiRec rec = Navigate(args, (args.size() - tail) / 2, name);
        if (!rec)
            return {};
        const uint32_t want = VdiTypeCode(args[args.size() - tail].str);
        const int n = withNumber ? args.back().nInt : 0;
        int found = 0;
        bool any = false;
        // Children are walked in the store's order. ERSTER returns the first match, FOLGE the
        // first number above n, LETZTER the last, and VORHER the last number below n; with no
        // match the result is 0.
        for (const auto& [key, child] : Index(rec).list) {
            if (uint32_t(key >> 32) != want)
                continue;
            const int number = int(int32_t(uint32_t(key)));
            if (op == TK_VDIERSTER)
                return CVdiValue::Integer(number);
            if (op == TK_VDIFOLGE && number > n)
                return CVdiValue::Integer(number);
            if (op == TK_VDILETZTER || (op == TK_VDIVORHER && number < n)) {
                found = number;
                any = true;
            }
        }
        return CVdiValue::Integer(any ? found : 0);
    }
    case TK_VDISTRING:
        return Picture(args);
    case TK_VDICSTRING:
    case TK_VDIISTRING:
    case TK_VDIRSTRING: {
        if (args.size() != 4 || args[0].nType != VDI_CHARACTER) {
            VdiError(CString(u"CHARACTER Parameter missing"));
            return {};
        }
        if (!isInt(args[1]) || !isInt(args[2]) || !isInt(args[3])) {
            VdiError(CString(u"INTEGER Vaue missing"));
            return {};
        }
        // Example: the text "a;bcde;f" with skip 1, from 2 and to 3 gives "cd".
        std::u16string piece = VdiCString(args[0].str, args[1].nInt, args[2].nInt, args[3].nInt);
        if (op == TK_VDICSTRING)
            return CVdiValue::Text(piece);
        if (op == TK_VDIISTRING)
            return CVdiValue::Integer(ClampToInt(ParseNumber(piece)));
        return CVdiValue::Real(float(ParseNumber(piece)));
    }
    default:
        VdiError(CString(u"Syntax"));
        return {};
    }
}

// Formats values by a picture string, taking one value for each numeric or text field in order.
// The result is a CHARACTER value of at most 255 characters.
CVdiValue CVdiInterpreter::Picture(const std::vector<CVdiValue>& args)
{
    if (args.empty() || args[0].nType != VDI_CHARACTER) {
        VdiError(CString(u"VDISTRING... Formatstring is missing"));
        return {};
    }
    const std::u16string& pic = args[0].str;
    std::u16string out;
    std::size_t next = 1;
    for (std::size_t i = 0; i < pic.size(); ++i) {
        const char16_t c = pic[i];
        // A run of '#' with at most one '.' takes one number, and a leading '~' pads it with zeros
        // instead of blanks. A '~' that is not followed by '#' is copied as it is.
        if (c == u'#' || (c == u'~' && i + 1 < pic.size() && pic[i + 1] == u'#')) {
            const bool zeros = c == u'~';
            if (zeros)
                ++i;
            int hashes = 0, decimals = 0;
            bool dot = false;
            while (i < pic.size() && (pic[i] == u'#' || (pic[i] == u'.' && !dot))) {
                if (pic[i] == u'.')
                    dot = true;
                else {
                    ++hashes;
                    if (dot)
                        ++decimals;
                }
                ++i;
            }
            // A '+' right after the field prints the absolute value followed by its sign.
            const bool sign = i < pic.size() && pic[i] == u'+';
            // Steps back so that the loop's increment lands on the first character after the
            // field; when a '+' was found, the increment skips it.
            if (!sign)
                --i;
            if (next >= args.size())
                continue; // no value left: the field is dropped
            const CVdiValue& v = args[next++];
            if (!v.IsNumber()) {
                VdiError(CString(u"INTEGER or REAL missing"));
                return {};
            }
            const double x = v.AsDouble();
            const double shown = sign ? std::fabs(x) : x;
            char buf[96];
            if (dot) {
                // The width is the number of '#' plus one for the point: "###.##" with 3.14159
                // gives "  3.14".
                std::snprintf(buf, sizeof buf, "%*.*f", std::min(hashes + 1, 60), std::min(decimals, 30), shown);
            } else {
                // Without a point the value is rounded to a whole number: "~###" with 7.6 gives
                // "008", and "###" with 7 gives "  7".
                long long r = std::llround(shown);
                std::snprintf(buf, sizeof buf, zeros ? "%0*lld" : "%*lld", std::min(hashes, 60), r);
            }
            out += Ascii(buf);
            if (sign)
                out += x < 0 ? u'-' : u'+';
        } else if (c == u'$') {
            std::size_t run = 0;
            while (i < pic.size() && pic[i] == u'$') {
                ++run;
                ++i;
            }
            --i;
            if (next >= args.size())
                continue;
            const CVdiValue& v = args[next++];
            if (v.nType != VDI_CHARACTER) {
                VdiError(CString(u"CHARACTER Parameter missing"));
                return {};
            }
            out += v.str.substr(0, run);
        } else if (c == u'&') {
            if (next >= args.size() || args[next].nType != VDI_CHARACTER) {
                VdiError(CString(u"CHARACTER Parameter missing"));
                return {};
            }
            out += args[next++].str;
        } else if (c == u'\\') {
            if (i + 1 < pic.size())
                out += pic[++i];
        } else if (c != u'|') {
            out += c;
        }
    }
    if (out.size() > 255)
        out.resize(255);
    return CVdiValue::Text(out);
}

// Skips nSkip ';'-separated fields, then returns characters nFrom to nTo, 1-based and inclusive,
// of the rest of the text, which may run into later fields. The result is empty when there are too
// few fields or the range is empty.
std::u16string VdiCString(const std::u16string& text, int nSkip, int nFrom, int nTo)
{
    std::size_t start = 0;
    for (int k = 0; k < nSkip; ++k) {
        std::size_t p = text.find(u';', start);
        if (p == std::u16string::npos)
            return {};
        start = p + 1;
    }
    std::u16string rest = text.substr(start);
    // An nFrom below 2 starts at the first character. An nTo of 0 or less runs to the end of the
    // text, and a larger nTo stops there.
    const std::size_t from = std::size_t(nFrom < 2 ? 1 : nFrom);
    if (from > rest.size())
        return {};
    const std::size_t to = nTo <= 0 ? rest.size() : std::min<std::size_t>(std::size_t(nTo), rest.size());
    if (to < from)
        return {};
    return rest.substr(from - 1, to - from + 1);
}
