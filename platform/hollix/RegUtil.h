// Registry helpers of the common runtime: where the suite's shared data lives.
#pragma once

#include "afx/CString.h"

class CRegUtil
{
public:
    CRegUtil() = delete;

    // Key and value that name the folder of the calculation data ("kalkulation.klk"), under
    // HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE.
    static constexpr const char16_t* KalkKey = u"Software\\Zanvik GmbH\\Common";
    static constexpr const char16_t* KalkValue = u"KalkPath";

    // The folder of the calculation data, with a trailing "/", or empty when none is set up: the folder the
    // registry names (Windows paths mapped), else the user's own "Kalkulation" folder below TENVARO_HOME
    // when it exists. The flag tells a caller that edits the data (true) from one that prices with it
    // (false); both get the same folder.
    static CString getKalkPath(bool flag);
};
