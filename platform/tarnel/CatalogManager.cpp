// The catalogue manager over the catalogue folders below "CommonLib".
#include "tarnel/CatalogManager.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/CArray.h"
#include "hollix/RegUtil.h"
#include "win32/PathUtil.h"

namespace {

// Process-wide state shared by every static member of zanCatalogManager. init refills catalogs and
// problems, and release empties them. The loader is set only by setLoader and survives release.
struct State
{
    std::vector<zanCatalogInfoPtr> catalogs;
    std::vector<CString> problems;
    zanCatalogManager::Loader loader;
};

State& Global()
{
    static State state;
    return state;
}

// A relative path that stays inside its folder: no absolute path, no "..", no NUL.
bool StaysInside(const CString& relative)
{
    // Rejects an empty path, a leading "/", an embedded NUL and a drive prefix such as "C:".
    // Backslashes must already be turned into "/", as getFiles does.
    if (relative.IsEmpty() || relative[0] == u'/' || relative.Find(u'\0') >= 0)
        return false;
    if (relative.GetLength() > 1 && relative[1] == u':')
        return false;
    int start = 0;
    // Walks the segments between slashes, including the last one. For "x/..", the segment "x"
    // passes, then start is 2, no slash is found, the segment ".." is taken and the path is
    // refused. "a..b/c" passes, because only a whole segment of ".." counts.
    while (start <= relative.GetLength()) {
        int slash = relative.Find(u'/', start);
        if (slash < 0)
            slash = relative.GetLength();
        if (relative.Mid(start, slash - start) == u"..")
            return false;
        start = slash + 1;
    }
    return true;
}

// Depth first: the node's own matching leaves come before those of its children, names are
// compared regardless of case, and every value of each matching leaf is taken in order.
void CollectLeaves(const CNode& node, const CString& leaf, std::vector<CString>& out)
{
    for (int i = 0; i < node.GetLeafCount(); ++i)
        if (node.GetLeaf(i)->GetName().CompareNoCase(leaf) == 0)
            for (const CString& v : node.GetLeaf(i)->GetValues())
                out.push_back(v);
    for (int i = 0; i < node.GetChildCount(); ++i)
        CollectLeaves(*node.GetChild(i), leaf, out);
}

} // namespace

zanCatalogInfo::zanCatalogInfo(const CString& rootPath, const CString& infoFile, std::unique_ptr<CNode> info)
    : m_strRootPath(rootPath), m_strInfoFile(infoFile), m_pInfo(std::move(info))
{
    // A missing tree is replaced by an empty top node, so getInfoNode and getValue never meet
    // null.
    if (!m_pInfo)
        m_pInfo = std::make_unique<CNode>(u"ZanvikInfoFile");
    // Trailing slashes are stripped but a lone "/" is kept, e.g. "/data/cat//" becomes
    // "/data/cat".
    while (m_strRootPath.GetLength() > 1 && m_strRootPath.Right(1) == u"/")
        m_strRootPath = m_strRootPath.Left(m_strRootPath.GetLength() - 1);
}

// Looks only at the top node's direct leaves, not deeper ones. The first leaf whose name matches
// regardless of case gives its only value.
CString zanCatalogInfo::getValue(const CString& leaf) const
{
    for (int i = 0; i < m_pInfo->GetLeafCount(); ++i)
        if (m_pInfo->GetLeaf(i)->GetName().CompareNoCase(leaf) == 0)
            return m_pInfo->GetLeaf(i)->GetOnlyValue();
    return CString();
}

// For example, the value " mmd\\steel.mmd " becomes "<root>/mmd/steel.mmd", while "..\\x" is
// dropped. Whether the file exists is not checked here.
std::vector<CString> zanCatalogInfo::getFiles(const CString& leaf) const
{
    std::vector<CString> values, files;
    CollectLeaves(*m_pInfo, leaf, values);
    for (CString v : values) {
        v.Trim();
        v.Replace(u'\\', u'/');
        if (!StaysInside(v))
            continue;
        files.push_back(PathJoin(m_strRootPath, v));
    }
    return files;
}

CString zanCatalogManager::getCommonLibFolder(bool* set)
{
    // The machine-wide setting counts as set only when it is non-empty after trimming. Its value
    // is mapped to a local path and stripped of trailing slashes.
    CString value = CRegUtil::GetProfileStringLMachine(CRegUtil::getEnvKeyName(false), CommonLibValue);
    value.Trim();
    if (set)
        *set = !value.IsEmpty();
    if (!value.IsEmpty()) {
        CString path = MapWindowsPath(value);
        while (path.GetLength() > 1 && path.Right(1) == u"/")
            path = path.Left(path.GetLength() - 1);
        return path;
    }
    return PathJoin(GetTenvaroHomePath(), u"CommonLib");
}

zanCatalogInfoPtr zanCatalogManager::readCatalog(const CString& folder, const CString& infoFileName, CString* cause)
{
    // The info file name is matched regardless of case. A folder bearing that name counts as
    // missing.
    const CString file = FindFileNoCase(folder, infoFileName);
    if (file.IsEmpty() || PathIsFolder(file)) {
        if (cause)
            *cause = u"keine Datei " + infoFileName;
        return nullptr;
    }
    std::unique_ptr<CNode> node = CNode::ReadFromFile(file);
    if (!node) {
        if (cause)
            *cause = file + u": keine lesbare Beschreibung eines Katalogs";
        return nullptr;
    }
    // The top node's name is compared regardless of case. cause is written only on failure.
    if (node->GetName().CompareNoCase(u"ZanvikInfoFile") != 0) {
        if (cause)
            *cause = file + u": der oberste Knoten ist nicht \"ZanvikInfoFile\"";
        return nullptr;
    }
    return std::make_shared<zanCatalogInfo>(folder, file, std::move(node));
}

bool zanCatalogManager::init(const CString& infoFileName, const CString& contentType, const CStringArray& extraFolders)
{
    // Every catalogue is read whatever its content; getCatalogList picks by content.
    (void)contentType;
    // The earlier results are cleared first, so after a failed search no old catalogues remain.
    State& s = Global();
    s.catalogs.clear();
    s.problems.clear();
    std::vector<CString> folders;
    const CString root = getCommonLibFolder();
    bool searched = true;
    std::error_code ec;
    const std::filesystem::path rootPath(root.ToUtf8());
    // An error while checking the root counts as no folder, which gives no catalogues and still
    // returns true.
    if (std::filesystem::is_directory(rootPath, ec)) {
        std::filesystem::directory_iterator it(rootPath, ec), end;
        // Only failing to open the root folder makes the result false; its message is recorded as
        // a problem.
        if (ec) {
            s.problems.push_back(root + u": " + CString::FromUtf8(ec.message()));
            searched = false;
        }
        // The folder is read to its end; an entry that cannot be examined is passed over.
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            // A catalogue being made (or the rest of one whose making was killed) is no catalogue.
            if (it->is_directory(kind) && !AfxIsTempFolderName(it->path().filename().string()))
                folders.push_back(AfxFileNameToString(it->path().string()));
        }
    }
    // Sorted by the last path component, ignoring case, so getCatalogList yields folder-name
    // order. Extra folders are appended after the sort, in the order given.
    std::sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) {
        return PathFileNameOf(a).CompareNoCase(PathFileNameOf(b)) < 0;
    });
    for (INT_PTR i = 0; i < extraFolders.GetSize(); ++i)
        folders.push_back(MapWindowsPath(extraFolders[i]));
    for (const CString& folder : folders) {
        // A folder without an info file is skipped silently; only an info file that exists but
        // cannot be used becomes a problem.
        if (FindFileNoCase(folder, infoFileName).IsEmpty())
            continue;
        CString cause;
        zanCatalogInfoPtr info = readCatalog(folder, infoFileName, &cause);
        if (!info) {
            s.problems.push_back(cause);
            continue;
        }
        s.catalogs.push_back(std::move(info));
    }
    return searched;
}

// Copies the shared pointers, so the infos returned stay valid after release.
std::vector<zanCatalogInfoPtr> zanCatalogManager::getCatalogList(const CString& content)
{
    std::vector<zanCatalogInfoPtr> out;
    for (const zanCatalogInfoPtr& info : Global().catalogs)
        if (content.IsEmpty() || info->getContent().CompareNoCase(content) == 0)
            out.push_back(info);
    return out;
}

// The leaf name is built from the content, e.g. "Steel" gives "Steel_MmdFile". Each path is
// resolved regardless of case. Every existing non-folder file goes to the loader, even after one
// fails. The result is true when any file was accepted.
bool zanCatalogManager::ensureMMDLoaded(const zanCatalogInfo& info, const CString& content)
{
    State& s = Global();
    if (!s.loader)
        return false;
    bool any = false;
    for (const CString& file : info.getFiles(content + u"_MmdFile")) {
        const CString found = ResolvePathNoCase(file);
        if (PathExists(found) && !PathIsFolder(found) && s.loader(found))
            any = true;
    }
    return any;
}

void zanCatalogManager::release()
{
    // The loader is left in place, so a later init does not need setLoader again.
    Global().catalogs.clear();
    Global().problems.clear();
}

std::vector<CString> zanCatalogManager::getProblems()
{
    return Global().problems;
}

void zanCatalogManager::setLoader(Loader loader)
{
    Global().loader = std::move(loader);
}
