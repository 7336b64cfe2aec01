// The loaded data sets of the process (slots) and the current one; the library's translation module.
#include "material/store/MatLibrary.h"

#include "hollix/Translation.h"
#include "material/store/MatDatenSatz.h"
#include "win32/Module.h"
#include "win32/PromptService.h"

namespace {
// The address of this variable identifies the module that contains this code.
int s_moduleAnchor;

CTranslationModule* Module()
{
    // The module is registered once, on first use, and reused after that.
    static CTranslationModule* module =
        CTranslationManager::GetInstance()->AddModule(GetModuleHandleFromAddress(&s_moduleAnchor));
    return module;
}
} // namespace

CString MatLanguage()
{
    CString lang = CTranslationManager::GetInstance()->GetActualLanguage();
    lang.MakeUpper();
    return lang;
}

CString MatTr(const char16_t* text)
{
    return CString(Module()->TranslateText(text));
}

void MatMessage(const CString& text)
{
    PromptMessageBox(text, MB_OK);
}

CMatLibrary& CMatLibrary::Instance()
{
    static CMatLibrary library;
    return library;
}

CMatLibrary::~CMatLibrary()
{
    DestroyAll();
}

CMatDatenSatz* CMatLibrary::AddSlot()
{
    if (static_cast<int>(m_slots.size()) >= MMD_MAX_SLOTS)
        return nullptr;
    // A data set's slot number is its index in m_slots, and handles are mapped back to a set
    // through that number.
    auto* set = new CMatDatenSatz(static_cast<int>(m_slots.size()));
    m_slots.push_back(set);
    return set;
}

CMatDatenSatz* CMatLibrary::SetAt(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) ? m_slots[slot] : nullptr;
}

CMatDatenSatz* CMatLibrary::SetOfHandle(MMDHANDLE h) const
{
    // A handle no larger than MMD_SERIAL_MASK has no slot bits, so it belongs to no set.
    if (h <= MMD_SERIAL_MASK)
        return nullptr;
    return SetAt(MmdSlotOfHandle(h));
}

void CMatLibrary::MakeCurrent(CMatDatenSatz* set)
{
    m_pCurrent = set;
    // The set becomes current even if it is null. Its StringTable cache is filled only once; if
    // loading fails or no StringTable is found, the cache stays null and the next call tries
    // again.
    if (!set || set->m_pStringTable || !set->EnsureLoaded())
        return;
    CMatTableBody* table = set->FindTopTable(CString(u"StringTable"));
    if (table) {
        // The subtable for the user-interface language is preferred over the top table, for
        // example "DE".
        if (CMatTableBody* lang = table->FindSubTable(MatLanguage()))
            table = lang;
    }
    set->m_pStringTable = table;
}

CMatDatenSatz* CMatLibrary::SelectDataSetOfHandle(MMDHANDLE h)
{
    CMatDatenSatz* set = SetOfHandle(h);
    // MakeCurrent is called only when the current set actually changes.
    if (set && set != m_pCurrent)
        MakeCurrent(set);
    return set;
}

void CMatLibrary::DestroySlot(int slot)
{
    CMatDatenSatz* set = SetAt(slot);
    if (!set)
        return;
    // The current pointer is cleared so that it does not point to the deleted set.
    if (m_pCurrent == set)
        m_pCurrent = nullptr;
    // The slot is set to null rather than erased, so the slot numbers of the other sets, and the
    // handles that carry them, stay valid.
    m_slots[slot] = nullptr;
    delete set;
}

void CMatLibrary::DestroyAll()
{
    // Sets are deleted from the last slot to the first. Deleting an emptied null slot does
    // nothing.
    for (int i = static_cast<int>(m_slots.size()) - 1; i >= 0; --i)
        delete m_slots[i];
    m_slots.clear();
    m_pCurrent = nullptr;
}

bool CMatLibrary::AnyLoaded() const
{
    for (CMatDatenSatz* s : m_slots)
        if (s)
            return true;
    return false;
}
