// Tree of named nodes and leaves.
#include "hollix/TreeNode.h"

CNode* CNode::AddChild(const CString& name)
{
    m_children.push_back(std::make_unique<CNode>(name));
    return m_children.back().get();
}

CLeaf* CNode::AddLeaf(const CString& name)
{
    m_leaves.push_back(std::make_unique<CLeaf>(name));
    return m_leaves.back().get();
}

CLeaf* CNode::AddLeaf(const CString& name, const CString& value)
{
    CLeaf* leaf = AddLeaf(name);
    leaf->SetValue(value);
    return leaf;
}

CNode* CNode::FindChild(const CString& name, const CNode* after) const
{
    bool passed = after == nullptr;
    for (const auto& child : m_children) {
        if (!passed) {
            passed = child.get() == after;
            continue;
        }
        if (child->GetName() == name)
            return child.get();
    }
    return nullptr;
}

CLeaf* CNode::FindLeaf(const CString& name, const CLeaf* after) const
{
    bool passed = after == nullptr;
    for (const auto& leaf : m_leaves) {
        if (!passed) {
            passed = leaf.get() == after;
            continue;
        }
        if (leaf->GetName() == name)
            return leaf.get();
    }
    return nullptr;
}
