// Pardell's library entry: the translation module through which it translates its user texts.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// The translated text of a German user text of this library.
CString PardellTranslate(LPCTSTR text);

// A message box of the managers: the application's (with its name as the caption) once the window library has
// installed it, else the prompt service's.
int PardellMessageBox(const CString& text, UINT type);
// Installed by the window library when it is loaded.
void PardellSetMessageBox(int (*messageBox)(const CString& text, UINT type));
