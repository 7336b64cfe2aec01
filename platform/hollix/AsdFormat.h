// ASD exchange files (article and offer lists): header fields by index and a tree of nodes whose leaves hold
// position records. The file syntax is described in docs/asd-format.md.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"
#include "hollix/TreeNode.h"

// One position record of a leaf, in the order the file holds it.
struct tAsdItem
{
    CString strPosition;
    double dQuantity = 0.0;
    CString strProducer;
    CString strItemNo;
    int nAlternative = 0;
    CString strText;
    CString strUnit;
    CString strMarker; // "U": a sub-position
};

class CAsdFormat
{
public:
    // Header indices above this are refused; nodes nest at most this deep.
    static constexpr int MaxHeaderIndex = 999;
    static constexpr int MaxDepth = 32;

    CAsdFormat() = default;
    CAsdFormat(const CAsdFormat&) = delete;
    CAsdFormat& operator=(const CAsdFormat&) = delete;

    // Reads a file; false when it cannot be read or is no ASD file. What could not be taken from an otherwise
    // readable file is listed in GetProblems, each with its line.
    bool ReadFromFile(const CString& path);
    bool ReadFromBytes(std::string_view bytes);
    // Writes the file beside the target and renames it into place; false when it could not be written.
    bool WriteToFile(const CString& path) const;
    std::string WriteToBytes() const;

    // A header field; empty for an index that is not set.
    CString GetHeaderField(int index) const;
    void SetHeaderField(int index, const CString& value);
    int GetHeaderCount() const { return static_cast<int>(m_header.size()); }

    const std::vector<std::unique_ptr<CNode>>& GetBatchNodes() const { return m_nodes; }
    // Takes the nodes over.
    void SetBatchNodes(std::vector<std::unique_ptr<CNode>> nodes);

    // "Zeile %d: ..." texts of the last read.
    const std::vector<CString>& GetProblems() const { return m_problems; }
    void Clear();

private:
    std::vector<CString> m_header;
    std::vector<bool> m_headerSet;
    std::vector<std::unique_ptr<CNode>> m_nodes;
    std::vector<CString> m_problems;
};

namespace Asd {
// The value of the node's leaf "Name"; empty when it has none.
CString GetName(const CNode* node);
// Fills the record from a position leaf; false (record unchanged) when the leaf holds no position record.
bool GetItem(const CLeaf* leaf, tAsdItem& item);
// Writes the record into the leaf's values.
void SetItem(CLeaf* leaf, const tAsdItem& item);
} // namespace Asd
