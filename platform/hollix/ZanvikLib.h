// Loading the maker's libraries by name relative to a module.
#pragma once

#include "afx/AfxTypes.h"

// Loads the library named as on Windows ("Sovrel.dll"; mapped by win32/Module.h's rule) from the folder of the
// given module, then its "Tools" subfolder, then "../Tools"; a library already loaded under that name is taken
// as it is. Returns the handle, or null (silently) when it is in none of them.
HMODULE LoadZanvikLib(LPCTSTR name, HMODULE module);
