// Step-wise runs of the VDI 3805 function language for the step debugger.
#include "material/vdi/VdiStepper.h"

#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiLexer.h"

namespace {

// The number of words of the word at pc with what belongs to it (texts, offsets, constant values); the
// operands of operators and calls are words of their own.
std::size_t WordSize(const std::vector<uint16_t>& code, std::size_t pc)
{
    const uint16_t w = code[pc];
    const uint16_t kind = w & VDIW_KIND_MASK;
    if (kind == VDIW_STRING || kind == VDIW_CALL)
        return 1 + (w & VDIW_ARG_MASK);
    switch (w) {
    case TK_LINE:
        // A marker cut off before its length word takes the rest of the code, so the walk in
        // ForEachMarker still stops at the end.
        return pc + 2 < code.size() ? 3 + code[pc + 2] : code.size() - pc;
    case TK_INTCONST:
    case TK_REALCONST:
        return 3;
    case TK_IF:
    case TK_JUMP:
        return 2;
    default:
        return 1;
    }
}

// Calls fn(position, line number, text) for every line marker of the code, in order.
template <class Fn> void ForEachMarker(const std::vector<uint16_t>& code, Fn fn)
{
    // The walk moves word by word with WordSize, so text, offset or constant words that happen to
    // equal TK_LINE are never taken for markers.
    for (std::size_t pc = 0; pc < code.size();) {
        if (code[pc] == TK_LINE && pc + 2 < code.size()) {
            const std::size_t len = code[pc + 2];
            std::u16string text;
            // A length running past the end of the code is clipped, so the text then holds only
            // the words that are there.
            for (std::size_t i = 0; i < len && pc + 3 + i < code.size(); ++i)
                text += static_cast<char16_t>(code[pc + 3 + i]);
            fn(pc, static_cast<int>(code[pc + 1]), text);
        }
        pc += WordSize(code, pc);
    }
}

// LOGICAL is shown as .TRUE. or .FALSE., REAL with six decimals, and DOUBLE with up to 15
// significant digits; any other type gives an empty text.
CString ValueText(const CVdiValue& v)
{
    switch (v.nType) {
    case VDI_CHARACTER:
        return CString(std::u16string_view(v.str));
    case VDI_LOGICAL:
        return v.nInt ? CString(u".TRUE.") : CString(u".FALSE.");
    case VDI_INTEGER:
        return CString::Formatted(u"%d", v.nInt);
    case VDI_REAL:
        return CString::Formatted(u"%f", static_cast<double>(v.fReal));
    case VDI_DOUBLE:
        return CString::Formatted(u"%.15g", v.dDouble);
    default:
        return CString();
    }
}

// Only ASCII letters, digits and '_' make up a watched name, so a name ends at the first other
// character.
bool IsNameChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

} // namespace

CVdiStepper::CVdiStepper(CvdiFunctionList* pList, const IVdiRecordSource* pRecords)
    : m_pList(pList), m_pRecords(pRecords)
{
    // The records and the list's owner record are given to the interpreter only here; Start does
    // not set them again.
    m_in.SetRecords(pRecords);
    if (pList && pList->m_ownerRec)
        m_in.SetOwnerRecord(pList->m_ownerRec);
}

void CVdiStepper::Start(CvdiFunction* pFunc, const VdiSelection& sel)
{
    // The frames of an earlier run are left before the new run is set up.
    m_in.Abandon();
    m_pStarted = pFunc;
    // Kept so that Restart can run another function with the same variant.
    m_sel = sel;
    // Without this flag Ended() would report true before any start, because the frames are empty
    // then too.
    m_bStarted = true;
    m_in.Start(pFunc, sel);
}

bool CVdiStepper::AtLineMarker() const
{
    const auto& frames = m_in.Frames();
    if (frames.empty())
        return false;
    const auto& code = frames.back().pFunc->m_code;
    return frames.back().nPc < code.size() && code[frames.back().nPc] == TK_LINE;
}

bool CVdiStepper::StepStatement()
{
    // Each marker is passed as a step of its own. The step after the markers then runs the
    // statement, unless the run already stopped while the markers were being passed.
    while (Active() && AtLineMarker())
        m_in.Step();
    if (Active())
        m_in.Step();
    return Active();
}

void CVdiStepper::Abort()
{
    if (!m_in.Frames().empty()) {
        // An error already raised stays the first message, and the abort message is not added
        // after it.
        if (!VdiErrorFlag())
            VdiError(CString(u"Abbruch im Einzelschrittmodus"));
        m_in.Abandon();
    }
}

CvdiFunction* CVdiStepper::CurrentFunction() const
{
    const auto& frames = m_in.Frames();
    // Once the frames are gone, the function that was started still counts as the current one.
    return frames.empty() ? m_pStarted : frames.back().pFunc;
}

int CVdiStepper::NextLine() const
{
    const auto& frames = m_in.Frames();
    if (frames.empty())
        return 0;
    // Markers of lines without a statement (comments, blank lines) stand before the statement's own: the line
    // shown is that of the marker right before the next statement word.
    const auto& code = frames.back().pFunc->m_code;
    std::size_t pc = frames.back().nPc;
    while (pc < code.size() && code[pc] == TK_LINE)
        pc += WordSize(code, pc);
    int line = 0;
    ForEachMarker(code, [&](std::size_t at, int number, const std::u16string&) {
        if (at <= pc)
            line = number;
    });
    return line;
}

CString CVdiStepper::LastAssignedName() const
{
    const CVdiVar* v = m_in.LastAssigned();
    if (!v)
        return CString();
    // For an element, the index is the one the interpreter recorded for the last assignment.
    return v->IsArray() ? CString::Formatted(u"%s(%d)", v->m_strName, m_in.LastAssignedIndex()) : v->m_strName;
}

bool CVdiStepper::Watch(const CvdiFunction* pFunc, const CString& nameText, CString& shownName, CString& value)
{
    value.Empty();
    shownName = nameText;
    if (!pFunc)
        return false;
    int i = 0;
    const int n = nameText.GetLength();
    // The text is parsed as blanks, a name, blanks, and an optional "(", an optional '-' and
    // digits. Nothing after the digits is read, not even a closing parenthesis.
    while (i < n && (nameText[i] == u' ' || nameText[i] == u'\t'))
        ++i;
    const int start = i;
    while (i < n && IsNameChar(nameText[i]))
        ++i;
    const CString name = nameText.Mid(start, i - start);
    if (name.IsEmpty())
        return false;
    while (i < n && nameText[i] == u' ')
        ++i;
    bool hasIndex = false;
    long index = 0;
    if (i < n && nameText[i] == u'(') {
        ++i;
        while (i < n && nameText[i] == u' ')
            ++i;
        bool negative = false;
        if (i < n && nameText[i] == u'-') {
            negative = true;
            ++i;
        }
        int digits = 0;
        // At most nine digits are read, so the index stays within the range of long.
        while (i < n && nameText[i] >= u'0' && nameText[i] <= u'9' && digits < 9) {
            index = index * 10 + (nameText[i] - u'0');
            ++i;
            ++digits;
        }
        if (digits == 0)
            return false;
        hasIndex = true;
        if (negative)
            index = -index;
    }

    const CVdiVar* var = nullptr;
    CString display = name;
    // The function's own name, in any case, stands for its result variable. Otherwise parameters
    // are searched before locals, so a parameter hides a local of the same name.
    if (name.CompareNoCase(pFunc->m_strName) == 0) {
        var = pFunc->m_pResult;
        display = pFunc->m_strName;
    } else {
        var = pFunc->FindParam(name);
        if (!var)
            var = pFunc->FindLocal(name);
        if (var)
            display = var->m_strName;
    }
    if (!var)
        return false;
    const CVdiVar* target = var;
    // Bound parameters are followed to the variable they are bound to, and the shown value is that
    // variable's.
    while (target->m_pBound && target->m_pBound != target)
        target = target->m_pBound;
    if (!target->IsArray()) {
        shownName = display;
        value = ValueText(target->Value(0));
        return true;
    }
    // The slot is the index less the lower bound: with bound 1, "A(3)" is slot 2 and "A(0)" is
    // slot -1, which is refused. An array given without an index is refused as well.
    const long slot = index - target->m_nLower;
    if (!hasIndex || slot < 0 || slot >= target->Elements())
        return false;
    // The shown name takes the declared spelling, so "a (3" becomes "A(3)" for a variable declared
    // as A.
    shownName = CString::Formatted(u"%s(%d)", display, static_cast<int>(index));
    value = ValueText(target->Value(static_cast<std::size_t>(slot)));
    return true;
}

std::vector<CVdiStepper::SourceLine> CVdiStepper::SourceOf(const CvdiFunction* pFunc)
{
    std::vector<SourceLine> lines;
    if (!pFunc)
        return lines;
    ForEachMarker(pFunc->m_code, [&](std::size_t, int number, const std::u16string& text) {
        lines.push_back({number, CString(std::u16string_view(text))});
    });
    return lines;
}

CString CVdiStepper::Title(const CvdiFunction* pFunc) const
{
    CString owner, above;
    // Without records, a list or an owner record, both names stay empty; the name above stays
    // empty when the owner record has no parent.
    if (m_pRecords && m_pList && m_pList->m_ownerRec) {
        owner = m_pRecords->Name(m_pList->m_ownerRec);
        if (const VdiRec parent = m_pRecords->Parent(m_pList->m_ownerRec))
            above = m_pRecords->Name(parent);
    }
    return CString::Formatted(u"%s [%s|%s]", pFunc ? pFunc->m_strName : CString(), above, owner);
}

// With visible 10, first 0 and index 8, 8 > 7, so the first line becomes 1. An index of 3 with
// first 5 moves the first line up to 3. A negative index leaves the view where it is.
int VdiDebugScroll(int firstVisible, int visible, int currentIndex)
{
    if (currentIndex < 0)
        return firstVisible;
    int first = firstVisible;
    // More than two lines above the bottom: index <= first + visible - 3.
    if (currentIndex > first + visible - 3)
        first = currentIndex - (visible - 3);
    if (currentIndex < first)
        first = currentIndex;
    // With fewer than three visible lines the computed first line can go negative; it is held at
    // 0.
    return first < 0 ? 0 : first;
}
