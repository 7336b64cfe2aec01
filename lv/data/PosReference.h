// CPosReference: one reference to a position or structure node by its numbers as the user sees them ("2.1.3":
// trade 2, title 1, position 3 in an LV with one level above the titles). Resolves the number parts against the
// LV database to the item's id and kind, and rebuilds the parts of a known item. A failed resolution leaves its
// message in the error text; the class shows nothing itself.
#pragma once

#include "afx/CArray.h"
#include "afx/CObject.h"
#include "afx/CString.h"

class CDaoDatabase;

class CPosReference : public CObject
{
public:
    CPosReference();
    // Copies the parts, id, kind, flag and database; the error starts empty.
    CPosReference(const CPosReference& other);
    CPosReference& operator=(const CPosReference& other);
    // A known item ("L", "G", "T" or "I" and its id): the parts are rebuilt from the database.
    CPosReference(const CString& kind, long id, CDaoDatabase* db);
    ~CPosReference() override;

    // The LV database the reference is resolved against.
    void SetDatabase(CDaoDatabase* db) { m_pDatabase = db; }
    CDaoDatabase* GetDatabase() const { return m_pDatabase; }

    // Sets one part, growing the parts as needed.
    void SetPart(int index, const CString& text);
    const CStringArray& GetParts() const { return m_astrParts; }
    int GetPartCount() const { return static_cast<int>(m_astrParts.GetSize()); }
    CString GetKind() const { return m_strKind; }
    long GetId() const { return m_lId; }
    void SetItem(const CString& kind, long id);
    CString GetError() const { return m_strError; }
    // The parts joined with "."; empty without parts.
    CString GetText() const;
    // The same item (by id and kind once this one is resolved), else the same parts.
    bool IsSame(const CPosReference& other) const;
    // 1 when the parts denote exactly one item (its id and kind are then set).
    int Resolve();
    // 1 when the parts were rebuilt from the id and kind (always from the orders, never from ST_Number).
    int BuildParts();

    // 1 for a reference the user wrote, 0 for one that a range produced.
    int m_nFlag = 1;

private:
    CStringArray m_astrParts;
    CString m_strKind;
    long m_lId = 0;
    CString m_strError;
    CDaoDatabase* m_pDatabase = nullptr;
};
