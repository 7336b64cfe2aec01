// Display names of the runtime's language and region codes, and the codes back from the names.
#pragma once

#include "afx/CString.h"

namespace LocalizedNames {
// "Deutsch" for "DE"; with flags 1 in the language itself where it differs ("English"); the code itself when
// unknown.
CString GetLanguageName(const CString& code, int flags = 0);
// The code of a name that GetLanguageName gives with the same flags (regardless of case); empty when none.
CString GetLanguageAbbr(const CString& name, int flags = 0);
// "Deutschland" for "DEU"; the code itself when unknown.
CString GetRegionName(const CString& code);
CString GetRegionAbbr(const CString& name);
} // namespace LocalizedNames
