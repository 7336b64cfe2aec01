// The library's entry: its module and translation module, registered with the translation manager when the
// library is loaded; the single function-key bar goes when the library is unloaded.
#pragma once

#include "afx/AfxTypes.h"

class CTranslationModule;

HMODULE WenmarModule();
// The library's translation module ("Ausgabe" and the library's other texts pass through it).
CTranslationModule* WenmarTranslation();
