// The detailed target folders.
#include "setup/TargetDirs.h"

#include "hollix/ProcessUtil.h"

namespace {
// Trailing slashes are stripped, but a lone "/" is kept: "/opt/x//" becomes "/opt/x", and "/"
// stays "/".
CString Trimmed(CString folder)
{
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}
} // namespace

bool CTargetDirsModel::PartBelow(const CString& path, const CString& folder, CString& part)
{
    const CString p = CPath::Normalized(path);
    const CString f = CPath::Normalized(folder);
    // A path equal to the folder lies below it with an empty part.
    if (p.Compare(f) == 0) {
        part.Empty();
        return true;
    }
    // The root already ends in "/", so no "//" is built. With folder "/opt", "/opt/x/y" gives
    // "x/y", while "/optx" fails because the prefix is "/opt/".
    const CString prefix = f == u"/" ? f : f + u"/";
    if (p.Left(prefix.GetLength()).Compare(prefix) != 0)
        return false;
    part = p.Mid(prefix.GetLength());
    return true;
}

void CTargetDirsModel::Init(const SetupData& data)
{
    base = Trimmed(data.baseFolder);
    useBase = data.useBaseFolder;
    products.clear();
    entries.clear();
    relativeTargets.clear();
    for (int index : data.installOrder) {
        const tProductInfo& p = data.products[index];
        // The three vectors are filled together, so index i names the same product in each.
        if (!p.ownInstaller || p.installed || p.targetDir.IsEmpty())
            continue;
        CString relative = p.relativeTarget;
        relative.Replace(u'\\', u'/');
        products.push_back(index);
        relativeTargets.push_back(relative);
        entries.push_back(useBase ? relative : p.targetDir);
    }
}

void CTargetDirsModel::SetUseBase(bool on)
{
    if (on == useBase)
        return;
    useBase = on;
    for (size_t i = 0; i < entries.size(); ++i) {
        CString& e = entries[i];
        if (!on) {
            // An empty relative entry stands for the base folder itself.
            if (!IsAbsolute(e))
                e = e.IsEmpty() ? base : base + u"/" + e;
        } else if (IsAbsolute(e)) {
            CString part;
            // An absolute entry outside the base falls back to the product's stored relative
            // target.
            e = PartBelow(e, base, part) ? part : relativeTargets[i];
        }
    }
}

void CTargetDirsModel::ChangeBase(const CString& newBase)
{
    const CString next = Trimmed(newBase);
    // While the base is used, relative entries follow the new base on their own. With base "/opt"
    // off and the new base "/srv", "/opt/a" becomes "/srv/a".
    if (!useBase) {
        for (CString& e : entries) {
            CString part;
            if (IsAbsolute(e) && PartBelow(e, base, part))
                e = part.IsEmpty() ? next : next + u"/" + part;
        }
    }
    base = next;
}

void CTargetDirsModel::Apply(SetupData& data, const CString& sharedFolder) const
{
    for (size_t i = 0; i < products.size(); ++i) {
        tProductInfo& p = data.products[products[i]];
        const CString& e = entries[i];
        p.targetDir = IsAbsolute(e) ? Trimmed(e) : (e.IsEmpty() ? base : base + u"/" + e);
        CString part;
        // An absolute entry outside the base keeps the product's previous relative target.
        if (!IsAbsolute(e))
            p.relativeTarget = e;
        else if (PartBelow(p.targetDir, base, part))
            p.relativeTarget = part;
    }
    data.baseFolder = base;
    data.useBaseFolder = useBase;
    // An empty shared folder leaves the stored one unchanged.
    if (!sharedFolder.IsEmpty())
        data.commonFiles = sharedFolder;
}
