// Structure nodes of an LV tree.
#include "exchange/model/LvStructure.h"

#include <type_traits>

IMPLEMENT_DYNAMIC(CLvStructure, CzanExchangeData)

namespace {
// Nesting of the node being loaded; a crafted archive must not run the stack out.
thread_local int t_loadDepth = 0;

struct LoadDepthGuard
{
    LoadDepthGuard()
    {
        if (++t_loadDepth > CLvStructure::MaxLoadDepth) {
            // The count is undone here because a constructor that throws never runs its
            // destructor, so ~LoadDepthGuard would not decrement it.
            --t_loadDepth;
            AfxThrowArchiveException(CArchiveException::badIndex);
        }
    }
    ~LoadDepthGuard() { --t_loadDepth; }
    LoadDepthGuard(const LoadDepthGuard&) = delete;
    LoadDepthGuard& operator=(const LoadDepthGuard&) = delete;
};
} // namespace

CLvStructure::CLvStructure() : CzanExchangeData(ZAN_RT_STRUCTURE), Level(-1), Order(0), Net(0), Parent(nullptr)
{
    CLvStructure::Reset(1);
}

CLvStructure::CLvStructure(const CLvStructure& other) : CLvStructure()
{
    *this = other;
}

// The moved arrays keep their elements, whose Parent pointers still name other; AdoptChildren
// below repoints the direct children and items at this node.
CLvStructure::CLvStructure(CLvStructure&& other) noexcept
    : CzanExchangeData(std::move(other)), Level(other.Level), Order(other.Order), Name(std::move(other.Name)),
      Net(other.Net), PreText(std::move(other.PreText)), Text3(std::move(other.Text3)), Number(std::move(other.Number)),
      Children(std::move(other.Children)), Items(std::move(other.Items)), Parent(other.Parent),
      Offers(std::move(other.Offers))
{
    AdoptChildren();
}

CLvStructure::~CLvStructure() = default;

CLvStructure& CLvStructure::operator=(CLvStructure&& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(std::move(other));
    Level = other.Level;
    Order = other.Order;
    Name = std::move(other.Name);
    Net = other.Net;
    PreText = std::move(other.PreText);
    Text3 = std::move(other.Text3);
    Number = std::move(other.Number);
    // Parent is taken over as it stands, so this node names the same parent as other did.
    Parent = other.Parent;
    Children = std::move(other.Children);
    Items = std::move(other.Items);
    Offers = std::move(other.Offers);
    AdoptChildren();
    return *this;
}

void CLvStructure::AdoptChildren()
{
    for (CLvStructure& child : Children)
        child.Parent = this;
    for (CItemExchange& item : Items)
        item.Parent = this;
}

CLvStructure& CLvStructure::operator=(const CLvStructure& other)
{
    if (this == &other)
        return *this;
    CzanExchangeData::operator=(other);
    Level = other.Level;
    Order = other.Order;
    Name = other.Name;
    Net = other.Net;
    PreText = other.PreText;
    Text3 = other.Text3;
    Number = other.Number;
    Parent = other.Parent;
    // Slots first, then copies into them: the copies' children point at their final place.
    Children.RemoveAll();
    Children.SetSize(other.Children.GetSize());
    for (INT_PTR i = 0; i < other.Children.GetSize(); ++i) {
        Children[i] = other.Children[i];
        // The element's assignment copied the source child's Parent, which points at other; it is
        // set to this node here.
        Children[i].Parent = this;
    }
    Items.RemoveAll();
    Items.SetSize(other.Items.GetSize());
    for (INT_PTR i = 0; i < other.Items.GetSize(); ++i) {
        Items[i] = other.Items[i];
        Items[i].Parent = this;
    }
    Offers.RemoveAll();
    Offers.SetSize(other.Offers.GetSize());
    for (INT_PTR i = 0; i < other.Offers.GetSize(); ++i)
        Offers[i] = other.Offers[i];
    return *this;
}

void CLvStructure::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CzanExchangeData::Serialize(ar);
        // Level and Order are written as LONG so the stored width matches the LONG fields that the
        // load branch reads back directly.
        ar << static_cast<LONG>(Level) << static_cast<LONG>(Order) << Name << Net << PreText << Text3 << Number;
        travex_archive::StoreArray(ar, Children);
        travex_archive::StoreArray(ar, Items);
        return;
    }
    // The guard lives until this load returns, so each nested child load through LoadArray adds
    // one level; a tree nested 65 deep throws badIndex instead of recursing further.
    LoadDepthGuard guard;
    CzanExchangeData::Serialize(ar);
    // Parent is not read, so pointers in a loaded tree are set only once CheckStructure runs on
    // its root.
    ar >> Level >> Order >> Name >> Net >> PreText >> Text3 >> Number;
    travex_archive::LoadArray(ar, Children);
    travex_archive::LoadArray(ar, Items);
}

void CLvStructure::Reset(int full)
{
    CzanExchangeData::Reset(full);
    // A partial reset keeps the tree's shape and only passes the reset down to every child, item
    // and offer.
    if (PartialFlag) {
        for (INT_PTR i = 0; i < Children.GetSize(); ++i)
            Children[i].Reset(full);
        for (INT_PTR i = 0; i < Items.GetSize(); ++i)
            Items[i].Reset(full);
        for (INT_PTR i = 0; i < Offers.GetSize(); ++i)
            Offers[i].Reset(full);
        return;
    }
    // Offers and Parent stay.
    Level = -1;
    Order = 0;
    Name.Empty();
    PreText.Empty();
    Text3.Empty();
    Number.Empty();
    Net = 0;
    // A full reset drops the whole subtree below this node.
    Children.RemoveAll();
    Items.RemoveAll();
    Calc();
}

int CLvStructure::GetDataCount() const
{
    // Counts this node, every node below it and every item. For example, a node with one item and
    // two children that each hold three items gives 1 + (1 + 3) + (1 + 3) + 1 = 10.
    int count = 1;
    for (INT_PTR i = 0; i < Children.GetSize(); ++i)
        count += Children[i].GetDataCount();
    return count + static_cast<int>(Items.GetSize());
}

void CLvStructure::CheckStructure()
{
    for (INT_PTR i = 0; i < Children.GetSize(); ++i) {
        Children[i].Parent = this;
        // The recursion repairs the whole subtree, so one call on the root fixes every Parent
        // pointer after a load or a copy.
        Children[i].CheckStructure();
    }
    for (INT_PTR i = 0; i < Items.GetSize(); ++i)
        Items[i].Parent = this;
}

CString CLvStructure::Level2Type(int level)
{
    switch (level) {
    case 0:
        return CString(u"P");
    case 1:
        return CString(u"L");
    case 2:
        return CString(u"G");
    case 3:
        return CString(u"T");
    case 4:
        return CString(u"I");
    default:
        return CString();
    }
}

int CLvStructure::Type2Level(const CString& type)
{
    // "O" also maps to 0, so Level2Type(Type2Level("O")) gives "P" rather than "O".
    if (type == u"P" || type == u"O")
        return 0;
    if (type == u"L")
        return 1;
    if (type == u"G")
        return 2;
    if (type == u"T")
        return 3;
    if (type == u"I")
        return 4;
    return -1;
}

// Children move when their array grows (see ItemExchange.cpp).
static_assert(std::is_nothrow_move_constructible_v<CLvStructure>);
