// Tree of named nodes and leaves as the common runtime's tree files hold it: a node has leaves (a name with
// values) and child nodes, each list in file order.
#pragma once

#include <memory>
#include <vector>

#include "afx/CString.h"

class CLeaf
{
public:
    explicit CLeaf(const CString& name = CString()) : m_strName(name) {}

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    // The first value, empty when there is none.
    CString GetOnlyValue() const { return m_values.empty() ? CString() : m_values.front(); }
    const std::vector<CString>& GetValues() const { return m_values; }
    std::vector<CString>& Values() { return m_values; }
    void SetValue(const CString& value) { m_values.assign(1, value); }
    void AddValue(const CString& value) { m_values.push_back(value); }

private:
    CString m_strName;
    std::vector<CString> m_values;
};

class CNode
{
public:
    explicit CNode(const CString& name = CString()) : m_strName(name) {}
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }

    // Appends a child node or a leaf; the node owns it.
    CNode* AddChild(const CString& name);
    CLeaf* AddLeaf(const CString& name);
    CLeaf* AddLeaf(const CString& name, const CString& value);

    // The first child or leaf of that name after the given one (null: from the start); null when none.
    CNode* FindChild(const CString& name, const CNode* after = nullptr) const;
    CLeaf* FindLeaf(const CString& name, const CLeaf* after = nullptr) const;

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    int GetLeafCount() const { return static_cast<int>(m_leaves.size()); }
    CNode* GetChild(int i) const { return m_children[static_cast<size_t>(i)].get(); }
    CLeaf* GetLeaf(int i) const { return m_leaves[static_cast<size_t>(i)].get(); }

private:
    CString m_strName;
    std::vector<std::unique_ptr<CNode>> m_children;
    std::vector<std::unique_ptr<CLeaf>> m_leaves;
};
