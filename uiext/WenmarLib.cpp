// Library entry of Wenmar.
#include "uiext/WenmarLib.h"

#include "hollix/Translation.h"
#include "uiext/zanFKeyBar.h"
#include "win32/Module.h"

namespace {

struct CWenmarEntry
{
    HMODULE hModule = nullptr;
    CTranslationModule* pTranslation = nullptr;
    CWenmarEntry()
    {
        // Taking the address of WenmarModule finds the module that holds this library's own code.
        hModule = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&WenmarModule));
        pTranslation = CTranslationManager::GetInstance()->AddModule(hModule);
    }
    ~CWenmarEntry() { CzanFKeyBar::DeleteBar(); }
};

// A function-local static, so the entry is made on the first call from any caller and destroyed
// once, when the library or program ends.
CWenmarEntry& Entry()
{
    static CWenmarEntry entry;
    return entry;
}

// Runs the entry at load, as the library's attach does.
[[maybe_unused]] const bool g_attached = (Entry(), true);

} // namespace

HMODULE WenmarModule()
{
    return Entry().hModule;
}
CTranslationModule* WenmarTranslation()
{
    return Entry().pTranslation;
}
