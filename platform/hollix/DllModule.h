// Module information of the common runtime: folders and names that belong to a loaded program or library.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

namespace DllModule {
// What CDllModule::Get answers. Folders end with "/".
enum EGetType {
    FileName = 0,     // full path of the module's file
    ProgramPath = 2,  // the path the localizer and the revision texts start from: the installation's base folder
    BaseFolder = 4,   // the installation's base folder ($TENVARO_INSTALL_DIR, else the program's folder)
    ModuleFolder = 6, // the folder of the module's file
    LayoutBase = 7,   // the base folder of the print layouts: the installation's base folder
};
} // namespace DllModule

class CDllModule
{
public:
    CDllModule() = default;
    // The module of a loaded program or library (null: the program).
    explicit CDllModule(HMODULE module) : m_hModule(module) {}
    void Init(HMODULE module) { m_hModule = module; }

    // The item of the kind; empty for a kind not listed above.
    CString Get(DllModule::EGetType kind) const;

private:
    HMODULE m_hModule = nullptr;
};
