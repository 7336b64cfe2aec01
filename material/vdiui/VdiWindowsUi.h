// Registers the VDI windows (step debugger, main-group and variants dialogs) with the material library.
#pragma once

void RegisterVdiWindows();
