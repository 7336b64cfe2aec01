// CRabattString: the reference part of a surcharge position's text or of a rebate row ("Zuschlag auf Pos. 1.2.3,
// 1.2.5 bis 1.2.9"): cut out after its keyword, split at the separators, ranges expanded in LV order, every item
// resolved to a CPosReference; a surcharge may refer only to items before itself.
#pragma once

#include <vector>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "lv/data/PosReference.h"

class CDaoDatabase;

class CRabattString
{
public:
    // The base is the reference of the item that owns the text (relative items and the order check), or an empty
    // reference; the database is the base's unless given.
    CRabattString(const CString& text, const CPosReference& base, CDaoDatabase* db = nullptr);
    ~CRabattString();
    CRabattString(const CRabattString&) = delete;
    CRabattString& operator=(const CRabattString&) = delete;

    // The keyword tables in their translated form (built once; again after the translation changed).
    static void InitKeywords();
    static bool IsRangeSeparator(const CString& separator);

    // 1 when every item was resolved and added; else the error text says why.
    int Parse(int needPrefix);
    const CArray<CPosReference*>& GetReferences() const { return m_aRefs; }
    CString GetError() const { return m_strError; }
    // The reference part of a text (already upper case).
    CString ExtractReferenceText(const CString& text, int needPrefix) const;

private:
    int ParseList(const CString& text, CPosReference*& first, int guard);
    int ParseItem(const CString& text, CPosReference*& ref);
    // Appends a reference; one equal to a held reference is deleted, and ref then points to the held one.
    // Returns 1 when appended, 0 for a repetition.
    int AddReference(CPosReference*& ref);
    // No item owns the text (a rebate row): a bare number names a top node.
    bool NoBase() const;

    CString m_strText;
    CPosReference m_Base;
    CString m_strError;
    CArray<CPosReference*> m_aRefs;
};
