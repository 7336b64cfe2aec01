// The detailed target folders: the base folder, whether the products' folders lie below it, and one folder per
// product. An entry is absolute ("/opt/x") or relative to the base folder ("x", no leading "/").
#pragma once

#include <vector>

#include "afx/CString.h"
#include "setup/SetupData.h"

class CTargetDirsModel
{
public:
    // The ordered products with their own installer that are not installed and have a target folder.
    void Init(const SetupData& data);
    // Off: every relative entry becomes base + entry. On: every absolute entry becomes its part below the base
    // folder, or, when it does not lie below it, the product's relative target.
    void SetUseBase(bool on);
    // A new base folder while the base is not used moves every absolute entry below the old base below the new one;
    // other entries stay as they are.
    void ChangeBase(const CString& newBase);
    // Into the model: each product's target folder (absolute entry, else base + entry) and its relative target,
    // the base folder and the flag, and the folder for shared files (written with the run).
    void Apply(SetupData& data, const CString& sharedFolder) const;

    CString base;
    bool useBase = true;
    std::vector<int> products;
    std::vector<CString> entries;
    std::vector<CString> relativeTargets;

    static bool IsAbsolute(const CString& entry) { return !entry.IsEmpty() && entry[0] == u'/'; }
    // The part of path below folder ("" when it is the folder), or false when it does not lie below it.
    static bool PartBelow(const CString& path, const CString& folder, CString& part);
};
