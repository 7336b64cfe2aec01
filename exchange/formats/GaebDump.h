// A text dump of an exchange-record tree as the GAEB reader builds it, for tools and tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"
#include "exchange/model/LvProject.h"

// One line per entry, in tree (file) order, fields separated by tabs, lines ending in "\n":
//   PROJECT  name  phase
//   NODE     OZ  level  name                                   (for every lot, trade and title)
//   ITEM     OZ  kind  quantity  unit  unit price  total  short text
// OZ is the dotted path of trade, title and position numbers without leading zeros ("1.2.10"; a lot shows its
// own number); numbers have a decimal point and no trailing zeros; prices are empty for an item without price;
// the short text is the first line of the item's text.
CString GaebDumpTree(const CLvProject& project, int phase);
// The same lines handed one by one to write, for dumps too large to hold twice.
void GaebDumpTree(const CLvProject& project, int phase, const std::function<void(const CString&)>& write);
// The dump of a file whose items the reader handed over as it read them (CGaebReadOptions::TakeItem) instead of
// keeping them in the tree: each item's line is made as the item comes, so that the items of a large file are
// never all held. Write gives the lines GaebDumpTree gives for the whole tree, in UTF-8.
class CGaebDumpLines
{
public:
    // The item's line, kept for its node (a node of the tree being read).
    void Add(const CLvStructure& node, const CItemExchange& item);
    // The project's lines in their order, the items' lines handed over in the places of their nodes, in pieces.
    void Write(const CLvProject& project, int phase, const std::function<void(std::string_view utf8)>& write) const;

private:
    void WriteNode(const CLvStructure& node, const CString& above, std::vector<INT_PTR>& path,
                   const std::function<void(std::string_view utf8)>& write) const;

    // The lines of each node's items, by where the node stands in the tree (its index among its siblings, from
    // the root down).
    std::map<std::vector<INT_PTR>, std::string> m_lines;
    // The node of the last item: where it stands (from the node up), its lines and the OZ it hands down.
    std::vector<INT_PTR> m_path;
    std::vector<INT_PTR> m_lastPath;
    std::string* m_pLast = nullptr;
    CString m_below;
    std::u16string m_text;
};

// The number without leading zeros: "0010" gives "10", "000" gives "0".
CString GaebStripZeros(const CString& number);
// A number with up to three decimals, trailing zeros and point dropped ("2.5", "1", "4.953").
CString GaebDumpNumber(double value);
