// Module information of the common runtime.
#include "hollix/DllModule.h"

#include "win32/Module.h"
#include "win32/PathUtil.h"

// With no module set, the program's own path stands in, so a default-constructed CDllModule
// answers for the program; ModuleFolder takes the folder of that same path.
CString CDllModule::Get(DllModule::EGetType kind) const
{
    switch (kind) {
    case DllModule::FileName:
        return m_hModule ? GetModulePath(m_hModule) : GetProgramPath();
    case DllModule::BaseFolder:
    case DllModule::ProgramPath:
    case DllModule::LayoutBase:
        return GetInstallBase();
    case DllModule::ModuleFolder:
        return PathFolderOf(m_hModule ? GetModulePath(m_hModule) : GetProgramPath());
    }
    return CString();
}
