// The print data tree.
#include "hollix/print/DataTree.h"

#include <algorithm>
#include <atomic>

const CString* CDataNode::FindOwnValue(const CString& name) const
{
    for (const auto& [n, v] : m_values) {
        if (*n == name)
            return &v;
    }
    return nullptr;
}

const CString* CDataNode::FindValue(const CString& name) const
{
    if (const CString* v = FindOwnValue(name))
        return v;
    // The link is followed one step only: just the linked node's own values are searched, not its
    // link in turn. A node linked to itself adds nothing.
    return m_pLink && m_pLink != this ? m_pLink->FindOwnValue(name) : nullptr;
}

CDataTree::CDataTree()
    : m_pPool(std::make_unique<std::pmr::monotonic_buffer_resource>(64 * 1024)),
      m_pRoot(std::make_unique<CDataNode>(m_pPool.get()))
{
    static std::atomic<unsigned long long> serial{0};
    // The counter is shared by every tree and is atomic, so trees built on different threads still
    // get distinct serials.
    m_nSerial = ++serial;
}

CDataTree::~CDataTree()
{
    // Deep trees are taken down from the bottom without recursion.
    std::vector<std::unique_ptr<CDataNode>> pending;
    // Each popped node dies at the end of its iteration, after its children have been moved onto
    // the stack. No node is ever destroyed while it still owns children, so depth never becomes
    // recursion depth.
    pending.push_back(std::move(m_pRoot));
    while (!pending.empty()) {
        std::unique_ptr<CDataNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
    }
}

CDataNode* CDataTree::AddChild(CDataNode* pParent)
{
    // A null parent adds the child under the root. m_nNodes counts each node added this way.
    if (!pParent)
        pParent = m_pRoot.get();
    auto child = std::make_unique<CDataNode>(m_pPool.get());
    child->m_pParent = pParent;
    pParent->m_children.push_back(std::move(child));
    ++m_nNodes;
    return pParent->m_children.back().get();
}

void CDataTree::AddValue(CDataNode* pNode, const CString& name, const CString& text)
{
    if (pNode)
        pNode->m_values.emplace_back(&*m_names.insert(name).first, text);
}

void CDataTree::ReserveValues(CDataNode* pNode, int count)
{
    if (!pNode || count <= 0)
        return;
    auto& values = pNode->m_values;
    const std::size_t wanted = values.size() + static_cast<std::size_t>(count);
    // Growth is at least double the capacity, so a run of small reservations does not reallocate
    // each time. Example: capacity 4, size 3, count 2 gives wanted 5 and a reserve of 8.
    if (values.capacity() < wanted)
        values.reserve(std::max(wanted, values.capacity() * 2));
}

void CDataTree::AddValue(CDataNode* pNode, const CString& name, CString&& text)
{
    if (pNode)
        pNode->m_values.emplace_back(&*m_names.insert(name).first, std::move(text));
}

void CDataTree::AddValue(CDataNode* pNode, const CString* pInternedName, CString&& text)
{
    // A null name pointer adds nothing, just like a null node.
    if (pNode && pInternedName)
        pNode->m_values.emplace_back(pInternedName, std::move(text));
}

void CDataTree::AddValue(CDataNode* pNode, const CString& name, int value)
{
    AddValue(pNode, name, CString::Formatted(u"%d", value));
}

bool CDataTree::RemoveValue(CDataNode* pNode, const CString& name)
{
    if (!pNode)
        return false;
    auto& values = pNode->m_values;
    // Every value of that name is removed, not only the first. The result tells whether any was.
    const auto end = std::remove_if(values.begin(), values.end(), [&](const auto& v) { return *v.first == name; });
    const bool removed = end != values.end();
    values.erase(end, values.end());
    return removed;
}

CString CDataTree::PathOf(const CDataNode* pNode)
{
    CString path;
    // Each step finds the node's index among its parent's children by a linear search and prepends
    // it. A node that is the third child of the root's first child gets "0.2".
    for (const CDataNode* node = pNode; node && node->GetParent(); node = node->GetParent()) {
        const CDataNode* parent = node->GetParent();
        int index = 0;
        while (parent->GetChild(index) != node)
            ++index;
        path = CString::Formatted(u"%d", index) + (path.IsEmpty() ? CString() : u"." + path);
    }
    return path.IsEmpty() ? CString(u"root") : path;
}

std::string CDataTree::Dump() const
{
    std::string out;
    std::vector<std::pair<const CDataNode*, int>> stack{{m_pRoot.get(), 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        out += indent + "node " + PathOf(node).ToUtf8();
        if (!node->IsEnabled())
            out += " [off]";
        if (node->GetLink())
            out += " -> " + PathOf(node->GetLink()).ToUtf8();
        out += '\n';
        for (int i = 0; i < node->GetValueCount(); ++i) {
            CString text = node->GetValueText(i);
            text.Replace(u"\r\n", u"\\n");
            text.Replace(u"\n", u"\\n");
            out += indent + "  " + node->GetValueName(i).ToUtf8() + "=" + text.ToUtf8() + '\n';
        }
        // Children are pushed in reverse so they come off the stack, and are printed, in their
        // stored order.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->GetChild(i), depth + 1);
    }
    return out;
}
