// Placeholder bodies of the catalogue's windows until they are built.
#include "catalogue/KatDialogs.h"

#include "win32/WinUser.h"

int RunNewElementDialog(CGpContext&, CNewElementInput&) { return IDCANCEL; }
int RunPropertiesDialog(const CString&, const CString&, const CString&, int&, bool) { return IDCANCEL; }
void RunRebateDialog(CMmdPM&) {}
