// The VDI windows as the material library's windows.
#include "material/vdiui/VdiWindowsUi.h"

#include "material/vdiui/FortranDebDlg.h"
#include "material/vdiui/VdiDialogs.h"

void RegisterVdiWindows()
{
    VdiWindowRunners runners;
    runners.debugger = &RunFortranDebugger;
    runners.chooseProduct = &RunVdiMainGroupDialog;
    runners.editAccessories = &RunVdiVariantsDialog;
    VdiRegisterWindows(runners);
}
