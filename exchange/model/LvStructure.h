// Structure node of an LV tree: the project root, a Los, a trade or a title, with its children and items.
#pragma once

#include "exchange/model/ItemExchange.h"

// Archive form after the common part (Offers and Parent are not archived; CheckStructure restores parents):
//   1   Level                 int32
//   2   Order                 int32
//   3   Name                  text
//   4   Net                   double
//   5   PreText               text
//   6   Text3                 text
//   7   Number                text
//   8   count of Children     count
//   9   each child            this form, recursively
//   10  count of Items        count
//   11  each item             item form
class CLvStructure : public CzanExchangeData
{
    DECLARE_DYNAMIC(CLvStructure)

public:
    // Deepest nesting of nodes that a load accepts; real trees are at most five levels deep.
    static constexpr int MaxLoadDepth = 64;

    CLvStructure();
    CLvStructure(const CLvStructure& other);
    // Takes the children, items and offers over; they name this node as their parent.
    CLvStructure(CLvStructure&& other) noexcept;
    ~CLvStructure() override;
    // Copies the base part, the node's fields and Parent; children and items become copies whose parent
    // is this node.
    CLvStructure& operator=(const CLvStructure& other);
    CLvStructure& operator=(CLvStructure&& other);

    void Serialize(CArchive& ar) override;
    void Reset(int full) override;
    // 1 + nodes and items below this node.
    int GetDataCount() const override;

    // Sets the parent pointer of every child node and item below this node.
    void CheckStructure();

    // Level 0..4 to "P", "L", "G", "T", "I"; any other level gives an empty text.
    static CString Level2Type(int level);
    // "P" or "O" 0, "L" 1, "G" 2, "T" 3, "I" 4 (exact comparison); anything else -1.
    static int Type2Level(const CString& type);

    LONG Level; // 0 root, 1 Los, 2 trade, 3 title; -1 after a full reset
    LONG Order; // running number among its siblings, from 1
    CString Name;
    double Net;
    CString PreText;
    CString Text3;
    CString Number;
    CArrayEx<CLvStructure> Children;
    CArrayEx<CItemExchange> Items;
    CLvStructure* Parent; // not owned; null for a root
    CArrayEx<COffer> Offers;

private:
    // Points the parent of the direct children and items at this node.
    void AdoptChildren();
};
