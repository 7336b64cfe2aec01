// The frame's menu (resource 128) and the toolbar resources of the editions, built in code.
#pragma once

class CMenu;

void BuildMainMenu(CMenu& menu);
void RegisterToolBarResources();
