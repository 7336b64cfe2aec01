// The name of a package given from outside an index (a hotfix file), read back into product and versions; and
// the same name written the one way the signature of a hotfix covers it.
#pragma once

#include "afx/CString.h"

struct HotfixName
{
    CString productName;
    double minVersion = 0;
    double newVersion = 0;
    bool fourDecimals = false;
};
// Reads a hotfix file's name (a folder in front is dropped, copy marks such as "[1]" or "(2)" too); false when it
// is no hotfix name.
bool parseHotfixName(const CString& fileName, HotfixName& name);
// The name the versions give ("V2_<product>_M_<new>_<min>" or "<product>_<min>_<new>", without ".pivrel"): two
// file names that say the same product and versions give the same text.
CString hotfixCanonicalName(const HotfixName& name);
// A product name that can stand as one part of a path and a settings key: not empty, no separator ('/', '\\'),
// no control character, not "." or "..".
bool isSafeProductName(const CString& name);
