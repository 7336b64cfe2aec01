// Reference strings of surcharges and rebates, and the rebate amounts computed from them.
#include "lv/data/RabattString.h"

#include <memory>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/PMStructure.h"
#include "win32/PromptService.h"

namespace {

// Source name that ParseList passes to LvReported.
constexpr const char16_t* kSource = u"RabattString";

// Translated, upper-cased keyword tables shared by every parser; they stay empty until
// InitKeywords fills them.
struct Keywords
{
    std::vector<CString> prefixes;
    std::vector<CString> separators;
    CString range;
};

Keywords& Tables()
{
    // As a function-local static, it is created on the first call and then shared by all callers.
    static Keywords keywords;
    return keywords;
}

// The first occurrence of one of the texts at or after start and before end, case-insensitively; of two at the
// same place the earlier in the table. -1 when none.
int FindFirstOf(const CString& text, const std::vector<CString>& table, int start, int end, int& which)
{
    // Only the text is upper-cased here; the table entries are already upper case after
    // InitKeywords, which makes the search case-insensitive.
    CString upper = text;
    upper.MakeUpper();
    int best = -1;
    which = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        const int at = upper.Find(table[i], start);
        // A match that would run past end is skipped, so only separators lying wholly inside the
        // range count.
        if (at < 0 || at + table[i].GetLength() > end)
            continue;
        if (best < 0 || at < best) {
            best = at;
            which = static_cast<int>(i);
        }
    }
    return best;
}

int ItemEnd(const CString& text, int from)
{
    // Finds the end of one word: the first blank, tab or line break at or after from, else the
    // text length.
    for (int i = from; i < text.GetLength(); ++i)
        if (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')
            return i;
    return text.GetLength();
}

} // namespace

void CRabattString::InitKeywords()
{
    Keywords& k = Tables();
    k.prefixes = {LvTranslate(u"POSITION "), LvTranslate(u"POS. "), LvTranslate(u"POS ")};
    // The word separators carry their blanks, so "UND" or "BIS" inside a word never splits an
    // item, while ",", "+" and "-" need none.
    k.separators = {CString(u","), CString(u"+"), u" " + LvTranslate(u"UND") + u" ", CString(u"-"),
                    u" " + LvTranslate(u"BIS") + u" "};
    // The range word is also kept on its own, for IsRangeSeparator.
    k.range = u" " + LvTranslate(u"BIS") + u" ";
    for (CString& s : k.prefixes)
        s.MakeUpper();
    for (CString& s : k.separators)
        s.MakeUpper();
    k.range.MakeUpper();
}

bool CRabattString::IsRangeSeparator(const CString& separator)
{
    if (Tables().separators.empty())
        InitKeywords();
    // Only "-" and the range word open a range; ",", "+" and the "UND" word list single items.
    return separator == u"-" || separator == Tables().range;
}

CRabattString::CRabattString(const CString& text, const CPosReference& base, CDaoDatabase* db)
    : m_strText(text), m_Base(base)
{
    // The text is upper-cased once so that the keyword tables match it directly.
    m_strText.MakeUpper();
    if (db)
        m_Base.SetDatabase(db);
    if (Tables().separators.empty())
        InitKeywords();
}

CRabattString::~CRabattString()
{
    // The parser owns every held reference, including range items, and deletes them here.
    for (INT_PTR i = 0; i < m_aRefs.GetSize(); ++i)
        delete m_aRefs[i];
}

CString CRabattString::ExtractReferenceText(const CString& text, int needPrefix) const
{
    const Keywords& k = Tables();
    int start = 0;
    if (needPrefix) {
        start = -1;
        // The prefixes in table order: the first one that occurs anywhere fixes the start.
        CString upper = text;
        upper.MakeUpper();
        for (const CString& prefix : k.prefixes) {
            const int at = upper.Find(prefix);
            if (at >= 0) {
                start = at + prefix.GetLength();
                break;
            }
        }
        if (start < 0)
            return CString();
    }
    // The reference ends at the first carriage return after the start, else at the first line
    // feed, else at the end of the text.
    int lineEnd = text.Find(u'\r', start);
    if (lineEnd < 0)
        lineEnd = text.Find(u'\n', start);
    if (lineEnd < 0)
        lineEnd = text.GetLength();
    int pos = start;
    // Each pass jumps behind the next separator before the line end, so pos ends at the start of
    // the last item.
    for (;;) {
        int which = -1;
        const int at = FindFirstOf(text, k.separators, pos, lineEnd, which);
        if (at < 0)
            break;
        pos = at + k.separators[which].GetLength();
    }
    int itemStart = pos;
    while (itemStart < lineEnd && (text[itemStart] == u' ' || text[itemStart] == u'\t'))
        ++itemStart;
    const int end = ItemEnd(text, itemStart);
    // Everything from the start to the end of the last item's word is kept, and text behind it is
    // dropped. With the untranslated tables, "ZUSCHLAG AUF POS. 1.2.3, 1.2.5 BIS 1.2.9 NETTO"
    // gives "1.2.3, 1.2.5 BIS 1.2.9".
    return text.Mid(start, end - start);
}

int CRabattString::Parse(int needPrefix)
{
    // An empty text returns 0 without an error text.
    if (m_strText.IsEmpty())
        return 0;
    m_strError.Empty();
    const CString part = ExtractReferenceText(m_strText, needPrefix);
    // Without needPrefix, an empty part is passed on, and ParseList accepts it with 1.
    if (needPrefix && part.IsEmpty()) {
        m_strError = LvTranslate(u"Zu-/Abschlagspositionen müssen einen Verweis auf die Positionen enthalten,\nder "
                                 u"mit 'Pos.' oder 'Position' beginnt.");
        return 0;
    }
    CPosReference* first = nullptr;
    return ParseList(part, first, 0);
}

int CRabattString::ParseList(const CString& input, CPosReference*& first, int guard)
{
    first = nullptr;
    CString text = input;
    text.Trim();
    // An empty list succeeds, which also ends the recursion after the last item.
    if (text.IsEmpty())
        return 1;
    // The guard counts recursion levels, one per separator, and gives up beyond 1000.
    if (guard > 1000)
        return 0;
    const Keywords& k = Tables();
    int which = -1;
    // The earliest separator splits the text into the head item and the rest; without a separator
    // only the first word is taken.
    const int at = FindFirstOf(text, k.separators, 0, text.GetLength(), which);
    CString head;
    CString rest;
    if (at >= 0) {
        head = text.Left(at);
        rest = text.Mid(at + k.separators[which].GetLength());
        head.Trim();
        rest.Trim();
    } else {
        head = text.Left(ItemEnd(text, 0));
    }
    CPosReference* ref = nullptr;
    if (!ParseItem(head, ref))
        return 0;
    first = ref;
    return LvReported(kSource, __LINE__, [&]() -> int {
        // A repetition returned by AddReference points to an already held reference, which is
        // resolved, so it is not looked up again.
        if (ref->GetId() < 1 || ref->GetKind().IsEmpty()) {
            if (!ref->Resolve()) {
                // Without an item of its own a bare number can only name a top node; when there is none, it was
                // meant relative.
                m_strError = head.Find(u'.') < 0 && NoBase()
                                 ? LvTranslate(u"Relative Verweise sind an dieser Stelle nicht zulässig.")
                                 : ref->GetError();
                return 0;
            }
        }
        CDaoDatabase* db = m_Base.GetDatabase();
        // With a base item, the new item's node path must compare as -1 against the base's path.
        if (m_Base.GetId() > 0) {
            CArray<long> idsNew, idsBase;
            CStringArray typesNew, typesBase;
            CPMStructure::GetNodePath(db, ref->GetId(), ref->GetKind() == u"I", &idsNew, nullptr, &typesNew);
            CPMStructure::GetNodePath(db, m_Base.GetId(), m_Base.GetKind() == u"I", &idsBase, nullptr, &typesBase);
            if (CPMStructure::CompareNodeOrder(db, idsNew, typesNew, idsBase, typesBase) != -1) {
                m_strError = LvTranslate(u"Zu-/Abschlagspositionen können nur auf Positionen verweisen, die davor "
                                         u"liegen.");
                return 0;
            }
        }
        if (rest.IsEmpty())
            return 1;
        CPosReference* second = nullptr;
        // The rest is parsed first; second is its first item, which is the other end of a range.
        if (!ParseList(rest, second, guard + 1))
            return 0;
        if (!second)
            return 0;
        // For example, "1, 2 BIS 4, 6" holds 1, 2, 4 and 6 before the range between 2 and 4 is
        // expanded, so the range's inner items follow at the end.
        if (at >= 0 && IsRangeSeparator(k.separators[which])) {
            // Both ends must have the same number of parts and the same kind, so a node and a
            // position cannot open and close one range.
            if (ref->GetPartCount() != second->GetPartCount() || ref->GetKind() != second->GetKind()) {
                m_strError = LvTranslate(u"Die Tiefen der Referenzierung in dem Verweis sind unterschiedlich.");
                return 0;
            }
            CArray<long> ids;
            CStringArray types;
            CPMStructure::CollectRange(db, ref->GetId(), ref->GetKind() == u"I", second->GetId(),
                                       second->GetKind() == u"I", ids, types);
            for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
                // Each range item copies the base for its database, is flagged as produced by a
                // range, and gets its parts rebuilt; AddReference deletes the ones equal to the
                // ends already held.
                auto item = std::make_unique<CPosReference>(m_Base);
                item->m_nFlag = 0;
                item->SetItem(types[i], ids[i]);
                item->BuildParts();
                CPosReference* added = item.release();
                AddReference(added);
            }
        }
        return 1;
    });
}

int CRabattString::ParseItem(const CString& text, CPosReference*& ref)
{
    ref = nullptr;
    auto item = std::make_unique<CPosReference>();
    // Without a dot and with a base, the text is relative: base parts "2", "1", "3" and text "5"
    // give "2", "1", "5".
    if (text.Find(u'.') < 0 && !NoBase()) {
        *item = m_Base;
        // The copy names another item: it is resolved from its parts, not taken for the base.
        item->SetItem(CString(), 0);
        item->SetPart(std::max(0, m_Base.GetPartCount() - 1), text);
    } else {
        item->SetDatabase(m_Base.GetDatabase());
        const int maxParts = CPMStructure::GetStructureDepth(m_Base.GetDatabase()) + 1;
        int start = 0;
        int index = 0;
        while (index < maxParts) {
            const int dot = text.Find(u'.', start);
            if (dot < 0)
                break;
            CString part = text.Mid(start, dot - start);
            part.Trim();
            item->SetPart(index++, part);
            start = dot + 1;
        }
        CString last = text.Mid(start);
        last.TrimLeft();
        last = last.Left(ItemEnd(last, 0));
        if (!last.IsEmpty())
            item->SetPart(index, last);
    }
    ref = item.release();
    // After AddReference, ref may point to an equal reference already held, and the new one is
    // deleted.
    AddReference(ref);
    return 1;
}

bool CRabattString::NoBase() const
{
    // All three must be empty, so a base with parts but no id still counts as a base.
    return m_Base.GetId() == 0 && m_Base.GetKind().IsEmpty() && m_Base.GetPartCount() == 0;
}

int CRabattString::AddReference(CPosReference*& ref)
{
    for (INT_PTR i = 0; i < m_aRefs.GetSize(); ++i) {
        // Both directions are checked because IsSame compares by id only when its left side is
        // resolved.
        if (m_aRefs[i]->IsSame(*ref) || ref->IsSame(*m_aRefs[i])) {
            // A repetition is skipped; the rest of the list goes on.
            delete ref;
            ref = m_aRefs[i];
            return 0;
        }
    }
    m_aRefs.Add(ref);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Rebate amounts

int CPMStructure::CalcRebateAmounts(CDaoDatabase* db, CDaoRecordset* rebates, CPMCalculator* calculator,
                                    long tendererId, int allRows, int quiet)
{
    if (!rebates || !db || !db->IsOpen())
        return 0;
    auto oneRow = [&]() -> int {
        // Each call needs a current record; an open recordset positioned before the first or after
        // the last row returns 0.
        if (!rebates->IsOpen() || rebates->IsEOF() || rebates->IsBOF())
            return 0;
        const CString text = LvVarText(rebates->GetFieldValue(u"RB_Position"));
        // A row without position text counts as done and is left unchanged.
        if (text.IsEmpty())
            return 1;
        // The empty base allows no relative items and skips the order check, and Parse(0) needs no
        // prefix keyword.
        CPosReference empty;
        CRabattString parser(text, empty, db);
        if (!parser.Parse(0)) {
            if (!quiet) {
                // A relative item is what the rebate message is about; any other failure says what it is.
                const CString relative = LvTranslate(u"Relative Verweise sind an dieser Stelle nicht zulässig.");
                const CString error = parser.GetError();
                PromptMessageBox(error.IsEmpty() || error == relative
                                     ? LvTranslate(u"Rabatte dürfen nur absolute Verweise auf Positionen enthalten.")
                                     : error,
                                 MB_OK | MB_ICONSTOP);
            }
            return 0;
        }
        const CArray<CPosReference*>& refs = parser.GetReferences();
        if (refs.GetSize() == 0) {
            if (!quiet)
                PromptMessageBox(LvTranslate(u"Rabatte müssen auf Positionen verweisen."), MB_OK | MB_ICONSTOP);
            return 0;
        }
        double base = 0.0;
        for (INT_PTR i = 0; i < refs.GetSize(); ++i) {
            const CPosReference& ref = *refs[i];
            // A position adds its OF_GP for the tenderer. A node first has its sums recalculated
            // when a calculator is given, then adds its TS_Net.
            if (ref.GetKind() == u"I") {
                base += LvVarDouble(
                    DaoLookup(db, u"OF_GP", u"Offer",
                              CString::Formatted(u"OF_TD_ID = %ld and OF_POS_ID = %ld", tendererId, ref.GetId())));
            } else {
                if (calculator)
                    calculator->CalcTendererStructureSums(db, ref.GetId(), tendererId, ref.GetKind(), 0, 1);
                base += LvVarDouble(
                    DaoLookup(db, u"TS_Net", u"TendererStructure",
                              CString::Formatted(u"TS_TD_ID = %ld and TS_ST_ID = %ld", tendererId, ref.GetId())));
            }
        }
        rebates->Edit();
        rebates->SetFieldValue(u"RB_EP", COleVariant(base));
        // RB_EP holds the base and RB_GP the RB_Rebate percentage of it, rounded: a rebate of 3 on
        // a base of 1000 gives 30.
        rebates->SetFieldValue(
            u"RB_GP", COleVariant(RoundMoney(LvVarDouble(rebates->GetFieldValue(u"RB_Rebate")) * base / 100.0)));
        rebates->Update();
        return 1;
    };
    return LvReported(LV_SRC_STRUCTURE, __LINE__, [&]() -> int {
        // With allRows 0, only the current row is processed and its result is returned.
        if (!allRows)
            return oneRow();
        if (!rebates->IsOpen())
            rebates->Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Rebate WHERE RB_TD_ID = %ld", tendererId),
                          0);
        // A recordset without rows returns 1.
        if (rebates->IsEOF() && rebates->IsBOF())
            return 1;
        // Every row is processed; a failing row, reported unless quiet, neither stops the loop nor
        // turns the result into 0.
        for (rebates->MoveFirst(); !rebates->IsEOF(); rebates->MoveNext())
            oneRow();
        return 1;
    });
}
