// The print data tree: nodes with named text values that a mask's fields refer to by name, a link to another node
// whose values are read as well, and an enabled flag that leaves the node's sections out of the print.
#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_set>
#include <vector>

#include "afx/CString.h"

class CDataNode
{
public:
    CDataNode() = default;
    explicit CDataNode(std::pmr::memory_resource* pPool) : m_values(pPool) {}
    CDataNode(const CDataNode&) = delete;
    CDataNode& operator=(const CDataNode&) = delete;

    CDataNode* GetParent() const { return m_pParent; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CDataNode* GetChild(int i) const { return m_children[static_cast<std::size_t>(i)].get(); }

    // The node whose values the mask reads after this node's own; null for none.
    CDataNode* GetLink() const { return m_pLink; }
    void SetLink(CDataNode* pLink) { m_pLink = pLink; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }

    // This node's own value of that name (exact), or null. A name given twice keeps its first value.
    const CString* FindOwnValue(const CString& name) const;
    // The value a field of a section printed for this node shows: the node's own, else its link's (a value the
    // node lacks is not taken from its parents: a text position must not show its title's number); null when
    // neither has one.
    const CString* FindValue(const CString& name) const;

    int GetValueCount() const { return static_cast<int>(m_values.size()); }
    const CString& GetValueName(int i) const { return *m_values[static_cast<std::size_t>(i)].first; }
    const CString& GetValueText(int i) const { return m_values[static_cast<std::size_t>(i)].second; }

private:
    friend class CDataTree;
    CDataNode* m_pParent = nullptr;
    CDataNode* m_pLink = nullptr;
    bool m_bEnabled = true;
    std::vector<std::unique_ptr<CDataNode>> m_children;
    // The names are the tree's: a large tree holds a few dozen names many thousand times.
    std::pmr::vector<std::pair<const CString*, CString>> m_values;
};

class CDataTree
{
public:
    CDataTree();
    ~CDataTree();
    CDataTree(const CDataTree&) = delete;
    CDataTree& operator=(const CDataTree&) = delete;

    CDataNode* GetRoot() const { return m_pRoot.get(); }

    // A new node as the last child of the parent (the root when null).
    CDataNode* AddChild(CDataNode* pParent);
    void AddValue(CDataNode* pNode, const CString& name, const CString& text);
    void AddValue(CDataNode* pNode, const CString& name, CString&& text);
    void AddValue(CDataNode* pNode, const CString& name, int value);
    // Room for that many more values in the node (a record about to be added whole).
    static void ReserveValues(CDataNode* pNode, int count);
    // The tree's own copy of a value name, the same for every value of that name; and a value added under it.
    const CString* InternName(const CString& name) { return &*m_names.insert(name).first; }
    void AddValue(CDataNode* pNode, const CString* pInternedName, CString&& text);
    // A number of this tree that no other tree of the process has.
    unsigned long long GetSerial() const { return m_nSerial; }
    // Takes the value of that name out of the node (all of them); whether one was there.
    static bool RemoveValue(CDataNode* pNode, const CString& name);

    // The tree as stable text, for tests: one line per node ("node 0.2", "[off]" when disabled, "-> 0" for its
    // link by path) and one indented "NAME=value" line per value; line ends in values shown as "\n".
    std::string Dump() const;
    static CString PathOf(const CDataNode* pNode);

    int GetNodeCount() const { return m_nNodes; }

private:
    // The nodes' value arrays come from the tree's pool and go with the tree at once (many thousand small arrays
    // would otherwise each be a block of the heap of their own).
    std::unique_ptr<std::pmr::monotonic_buffer_resource> m_pPool;
    std::unique_ptr<CDataNode> m_pRoot;
    std::unordered_set<CString> m_names;
    int m_nNodes = 1;
    unsigned long long m_nSerial = 0;
};
