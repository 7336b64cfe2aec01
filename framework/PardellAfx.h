// Pardell's library entry: the translation module through which it translates its user texts.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// The translated text of a German user text of this library.
CString PardellTranslate(LPCTSTR text);
