// The loaded data sets of the process (slots) and the current one; the library's translation module.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "material/store/MatTypes.h"

class CMatDatenSatz;
class CMatTableBody;

class CMatLibrary
{
public:
    static CMatLibrary& Instance();

    // Appends a new data set; null (and nothing changed) when the 255 slots are used up.
    CMatDatenSatz* AddSlot();
    // The data set of a handle's slot, or null.
    CMatDatenSatz* SetOfHandle(MMDHANDLE h) const;
    CMatDatenSatz* SetAt(int slot) const;
    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    // Makes the handle's data set current (and fills its StringTable cache); nothing for a handle without one.
    CMatDatenSatz* SelectDataSetOfHandle(MMDHANDLE h);
    void MakeCurrent(CMatDatenSatz* set);
    CMatDatenSatz* Current() const { return m_pCurrent; }
    // Empties a slot and destroys its data set.
    void DestroySlot(int slot);
    void DestroyAll();
    bool AnyLoaded() const;

private:
    CMatLibrary() = default;
    ~CMatLibrary();
    std::vector<CMatDatenSatz*> m_slots; // emptied slots stay null: slots are never reused
    CMatDatenSatz* m_pCurrent = nullptr;
};

// The user-interface language in upper case ("DE").
CString MatLanguage();
// A German user text through the library's translation module.
CString MatTr(const char16_t* text);
// Shows a message through the prompt service (OK button).
void MatMessage(const CString& text);
