// The project management's interface over project files.
#include "hollix/ProjektSchnittstelle.h"

#include <filesystem>

#include "afx/AfxFileName.h"
#include "hollix/TreeNode.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

// Searches the children in insertion order and returns the first whose name matches regardless of
// case, so when two children share a name only the earlier one can be found here.
CProNodeBase* CProNodeBase::findChild(const CString& name) const
{
    for (const auto& child : m_children)
        if (child->m_strName.CompareNoCase(name) == 0)
            return child.get();
    return nullptr;
}

// Always appends, even when a child of that name exists already. The returned pointer stays valid
// as the vector grows, because only the owning unique_ptr moves.
CProNodeBase* CProNodeBase::addChild(const CString& name)
{
    m_children.push_back(std::make_unique<CProNodeBase>(name));
    return m_children.back().get();
}

// value is only written on a match, so on false it keeps whatever the caller passed in.
bool CProNodeBase::getAttribute(const CString& name, CString& value) const
{
    for (const auto& [key, text] : m_attributes)
        if (key.CompareNoCase(name) == 0) {
            value = text;
            return true;
        }
    return false;
}

// An existing attribute keeps its place and its original key spelling and only gets the new text.
// A new name goes to the end, which keeps the file order.
void CProNodeBase::setAttribute(const CString& name, const CString& value)
{
    for (auto& [key, text] : m_attributes)
        if (key.CompareNoCase(name) == 0) {
            text = value;
            return;
        }
    m_attributes.emplace_back(name, value);
}

CString CProjektSchnittstelle::getProjPath(const CString& documentPath, int searchUp)
{
    if (documentPath.IsEmpty())
        return CString();
    std::error_code ec;
    // Takes the document's own folder: made absolute, "." and ".." folded, last part dropped. For
    // example "/p/a/../b/lv.x" gives "/p/b".
    fs::path folder = fs::absolute(fs::path(MapWindowsPath(documentPath).ToUtf8()), ec).lexically_normal().parent_path();
    for (;;) {
        // The project file is looked for regardless of case. The folder is returned with a "/"
        // added.
        if (!FindFileNoCase(AfxFileNameToString(folder.string()), kProjectFile).IsEmpty())
            return AfxFileNameToString(folder.string()) + u"/";
        // Stops when upward search is off, or at the top: the parent of "/" is "/" itself, so the
        // loop ends there.
        if (searchUp == 0 || !folder.has_parent_path() || folder.parent_path() == folder)
            return CString();
        folder = folder.parent_path();
    }
}

namespace {

// Leaves become attributes holding their only value, and child nodes are copied recursively in
// order. Two leaves of the same name collapse into one attribute holding the later value.
void CopyNode(const CNode& from, CProNodeBase& to)
{
    for (int i = 0; i < from.GetLeafCount(); ++i)
        to.setAttribute(from.GetLeaf(i)->GetName(), from.GetLeaf(i)->GetOnlyValue());
    for (int i = 0; i < from.GetChildCount(); ++i)
        CopyNode(*from.GetChild(i), *to.addChild(from.GetChild(i)->GetName()));
}

} // namespace

std::unique_ptr<CProNodeBase> CProjektSchnittstelle::getAdressDaten(const CString& projectFolder)
{
    // Matches "Projekt.prj" regardless of case in the mapped folder. No such file gives null
    // before any reading.
    const CString file = FindFileNoCase(MapWindowsPath(projectFolder), kProjectFile);
    if (file.IsEmpty())
        return nullptr;
    std::unique_ptr<CNode> top = CNode::ReadFromFile(file);
    if (!top)
        return nullptr;
    auto root = std::make_unique<CProNodeBase>(top->GetName());
    CopyNode(*top, *root);
    return root;
}
