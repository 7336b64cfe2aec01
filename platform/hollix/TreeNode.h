// Tree of named nodes and leaves as the common runtime's tree files hold it: a node has leaves (a name with
// values) and child nodes, each list in file order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    // Walks the values one by one, each value split further at the separator (':' in the runtime's files):
    // pos starts at 0 and is advanced; false when no value is left.
    bool GetNextValue(int& pos, CString& value, char16_t separator = u':') const;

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

    // A tree file (docs/tree-files.md) holding one node at its top: that node, or null when the file cannot be
    // read or is no tree file.
    static std::unique_ptr<CNode> ReadFromFile(const CString& path);
    // Writes this node as the top of a tree file (beside the old one, then renamed); false when that fails.
    bool WriteToFile(const CString& path) const;

private:
    CString m_strName;
    std::vector<std::unique_ptr<CNode>> m_children;
    std::vector<std::unique_ptr<CLeaf>> m_leaves;
};

// The top-level nodes of a tree file.
namespace TreeItems {
// Reads every top-level node of the file; false when it cannot be read or is no tree file. Faults inside are
// named in problems ("Zeile 3: ...") and the rest is read.
bool ReadFromFile(const CString& path, std::vector<std::unique_ptr<CNode>>& nodes,
                  std::vector<CString>* problems = nullptr);
// The same from a tree file's text already read (and decoded) by the caller.
bool ReadFromText(const CString& text, std::vector<std::unique_ptr<CNode>>& nodes,
                  std::vector<CString>* problems = nullptr);
bool WriteToFile(const CString& path, const std::vector<std::unique_ptr<CNode>>& nodes);
} // namespace TreeItems

// The record lines shared by the runtime's text files of trees (tree files, ASD files): fields separated by TAB,
// "N" opens a node, "L" is a leaf with its values, "E" closes the node; backslash escapes in names and values.
namespace TreeText {
inline constexpr int MaxDepth = 32;
CString Escape(const CString& text);
// The same appended to out.
void AppendEscaped(std::u16string& out, std::u16string_view text);
CString Unescape(std::u16string_view field);
std::vector<std::u16string_view> SplitTabs(std::u16string_view line);
void WriteNode(const CNode& node, CString& out);
// The same as UTF-8, straight into a file's bytes.
void AppendEscapedUtf8(std::string& out, std::u16string_view text);
// The same at o, which holds three bytes a unit of the text (an escape takes two, a pair of units four); the end
// of what was written. Bytes after it, within that room, may have been written over.
char* PutEscapedUtf8(char* o, std::u16string_view text);
void WriteNode(const CNode& node, std::string& out);
// Reads the records of lines[first..] into top-level nodes. A record of another kind goes to other (which
// returns false for a kind it does not know either). Every fault is added to problems with its line.
void ReadNodes(const std::vector<CString>& lines, size_t first, std::vector<std::unique_ptr<CNode>>& nodes,
               std::vector<CString>& problems,
               const std::function<bool(size_t, const std::vector<std::u16string_view>&)>& other);
} // namespace TreeText
