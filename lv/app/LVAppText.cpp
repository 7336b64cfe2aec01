// Translation of the program's texts.
#include "lv/app/LVAppText.h"

#include "hollix/Translation.h"
#include "win32/Module.h"

CString AppText(const char16_t* german)
{
    // Registered with the translation manager once, on the first call, for the executable's own
    // module handle.
    static CTranslationModule* module = CTranslationManager::GetInstance()->AddModule(GetModuleHandle(nullptr));
    return CString(module->TranslateText(german));
}
