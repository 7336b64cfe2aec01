// The frame's menu (resource 128) and the toolbar resources of the editions, built in code.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CMenu;

// One accelerator of the main window: the key as Qt names it ("Ctrl+S", "F4") and its command.
struct AppAccelerator
{
    const char* key;
    UINT nID;
};
// The main window's accelerators: the frame's standard keys, the clipboard keys and the function keys.
const std::vector<AppAccelerator>& MainAccelerators();

void BuildMainMenu(CMenu& menu);
void RegisterToolBarResources();
