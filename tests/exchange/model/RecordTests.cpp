// Exchange records: construction, resets, assignment, project calculation, text form and identity of items.
#include <gtest/gtest.h>

#include <type_traits>

#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/ZanExchangePlainData.h"

namespace {

// Every record class, freshly constructed, in one list.
template <class F> void ForEachFreshRecord(F&& check)
{
    // All eleven records are constructed before any check runs, and the number passed with each is
    // the RecordType the caller should expect. CAdressWork and CItemWork share the numbers of
    // CAdressExchange and CItemExchange, and the plain table and the bare base class both expect
    // 0. The callback takes each record as a CzanExchangeData reference, so every listed class has
    // to derive from it or this template stops compiling.
    CAdressExchange a;
    CAdressWork aw;
    CEmployeeExchange e;
    CLvProject p;
    CLvStructure s;
    CItemExchange i;
    CItemWork iw;
    CPsTenderer t;
    COffer o;
    CzanExchangePlainData pd;
    CzanExchangeData base;
    check(a, 1);
    check(aw, 1);
    check(e, 2);
    check(p, 3);
    check(s, 4);
    check(i, 5);
    check(iw, 5);
    check(t, 6);
    check(o, 7);
    check(pd, 0);
    check(base, 0);
}

} // namespace

TEST(ExchangeRecord, FreshRecordsAreFullyReset)
{
    // Besides its own RecordType, every fresh record must show Version 2.0, PartialFlag 0, no
    // named values and a data count of 1, so a lone record counts only itself. The runtime class
    // name is streamed into the message so that a failure names the class that broke.
    ForEachFreshRecord([](CzanExchangeData& r, int type) {
        EXPECT_EQ(r.RecordType, type) << r.GetRuntimeClass()->m_lpszClassName;
        EXPECT_DOUBLE_EQ(r.Version, 2.0);
        EXPECT_EQ(r.PartialFlag, 0);
        EXPECT_EQ(r.NamedValues.GetCount(), 0);
        EXPECT_EQ(r.GetDataCount(), 1);
    });
}

TEST(ExchangeRecord, RunTimeClassesFollowTheClassTree)
{
    CItemWork work;
    CAdressWork address;
    // CItemWork must report both its direct base and the root base through IsKindOf. It must not
    // report the unrelated CLvStructure, so a derivation change would show up here.
    EXPECT_TRUE(work.IsKindOf(RUNTIME_CLASS(CItemExchange)));
    EXPECT_TRUE(work.IsKindOf(RUNTIME_CLASS(CzanExchangeData)));
    EXPECT_FALSE(work.IsKindOf(RUNTIME_CLASS(CLvStructure)));
    EXPECT_TRUE(address.IsKindOf(RUNTIME_CLASS(CAdressExchange)));
    // No creation by name.
    EXPECT_EQ(RUNTIME_CLASS(CLvProject)->m_pfnCreateObject, nullptr);
}

TEST(ExchangeRecord, AssignmentMergesNamedValues)
{
    CItemExchange item;
    item.NamedValues.SetAt(u"POS_ID", COleVariant(17));
    CItemExchange target;
    target.NamedValues.SetAt(u"ST_ID", COleVariant(4));
    target.NamedValues.SetAt(u"POS_ID", COleVariant(1));
    // Assignment merges the named values instead of replacing them. Keys from the source overwrite
    // and keys found only in the target stay. Worked example: target {ST_ID:4, POS_ID:1} assigned
    // from {POS_ID:17} gives {ST_ID:4, POS_ID:17}, so the count is 2, not 1.
    target = item;
    COleVariant v;
    ASSERT_TRUE(target.NamedValues.Lookup(u"POS_ID", v));
    EXPECT_EQ(v.lVal, 17);
    EXPECT_TRUE(target.NamedValues.Lookup(u"ST_ID", v));
    EXPECT_EQ(target.NamedValues.GetCount(), 2);

    // The base assignment also copies the record type.
    CzanExchangeData base;
    base = item;
    EXPECT_EQ(base.RecordType, 5);
}

TEST(ExchangeRecord, PartialResetKeepsOwnFieldsFullResetRestoresDefaults)
{
    CItemExchange item;
    item.Quantity = 3;
    item.EkRebate = 0.5;
    item.Rebate = 0.7;
    item.MaterialAdditional = 1.3;
    item.FeeAdditional = 1.4;
    item.Description = u"Text";
    item.Producer = u"P";
    item.ItemNo = u"N";
    item.LongText = u"Lang";
    item.Offers.SetSize(2);
    item.Offers[0].TendererId = 5;
    item.Offers[0].Text2 = u"1,00";
    CLvStructure node;
    // Parent points at a node on the stack, and neither kind of Reset may clear it; a later check
    // relies on the same address.
    item.Parent = &node;
    item.NamedValues.SetAt(u"POS_ID", COleVariant(1));

    // Reset(0) is the partial reset. It sets PartialFlag to 1 and drops the named values, but it
    // keeps the item's own numbers and texts. It also passes the partial flag down into each offer
    // while leaving the offer data in place.
    item.Reset(0);
    EXPECT_EQ(item.PartialFlag, 1);
    EXPECT_EQ(item.NamedValues.GetCount(), 0);
    EXPECT_DOUBLE_EQ(item.Quantity, 3);
    EXPECT_EQ(item.Description, CString(u"Text"));
    EXPECT_EQ(item.Offers[0].TendererId, 5);
    EXPECT_EQ(item.Offers[0].PartialFlag, 1);

    // Reset(1) is the full reset. PartialFlag goes back to 0, Quantity goes to 0, and the four
    // rebate and surcharge factors return to 1.0 rather than 0. Description and LongText are
    // emptied, while Producer, ItemNo and Parent survive. The offers array keeps its two entries,
    // but each entry is fully reset.
    item.Reset(1);
    EXPECT_EQ(item.PartialFlag, 0);
    EXPECT_DOUBLE_EQ(item.Quantity, 0);
    EXPECT_DOUBLE_EQ(item.EkRebate, 1.0);
    EXPECT_DOUBLE_EQ(item.Rebate, 1.0);
    EXPECT_DOUBLE_EQ(item.MaterialAdditional, 1.0);
    EXPECT_DOUBLE_EQ(item.FeeAdditional, 1.0);
    EXPECT_TRUE(item.Description.IsEmpty());
    EXPECT_TRUE(item.LongText.IsEmpty());
    EXPECT_EQ(item.Producer, CString(u"P"));
    EXPECT_EQ(item.ItemNo, CString(u"N"));
    EXPECT_EQ(item.Parent, &node);
    ASSERT_EQ(item.Offers.GetSize(), 2); // entries stay, each reset
    EXPECT_EQ(item.Offers[0].TendererId, 0);
    EXPECT_TRUE(item.Offers[0].Text2.IsEmpty());
}

TEST(ExchangeRecord, ProjectResets)
{
    CLvProject project;
    // A fresh project starts with five address slots and no tenderers, and its Root is at Level
    // -1, the same level that a full structure reset produces.
    EXPECT_EQ(project.Addresses.GetSize(), 5);
    EXPECT_EQ(project.Tenderers.GetSize(), 0);
    EXPECT_DOUBLE_EQ(project.Vat, 0);
    EXPECT_DOUBLE_EQ(project.Gross, 0);
    EXPECT_EQ(project.Root.Level, -1);

    project.Name = u"Name";
    project.Cover = u"Deckblatt";
    project.ProjectNo = u"P1";
    project.Vat = 0.19;
    project.Net = 100;
    project.Date = COleDateTime(45000.0);
    // DeliveryDate is deliberately made null so the test can see that the partial reset gives it
    // back a valid status.
    project.DeliveryDate.SetStatus(COleDateTime::null);
    project.Addresses[0].Name = u"Planer";
    project.Tenderers.SetSize(1);
    project.Tenderers[0].Name = u"Bieter";
    project.Root.Level = 0;
    project.Root.Children.SetSize(1);

    // The partial reset keeps ProjectNo and the address texts. It marks each address, each
    // tenderer and the root as partial, leaves the root's children in place, and turns the null
    // DeliveryDate valid.
    project.Reset(0);
    EXPECT_EQ(project.ProjectNo, CString(u"P1"));
    EXPECT_EQ(project.Addresses[0].Name, CString(u"Planer"));
    EXPECT_EQ(project.Addresses[0].PartialFlag, 1);
    EXPECT_EQ(project.Tenderers[0].PartialFlag, 1);
    EXPECT_EQ(project.DeliveryDate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(project.Root.PartialFlag, 1);
    EXPECT_EQ(project.Root.Children.GetSize(), 1);

    // The full reset empties the addresses array down to 0 entries, unlike a fresh project's five.
    // It also sets Date null, zeroes Vat and VatAmount, and returns the root to no children and
    // Level -1.
    project.Reset(1);
    EXPECT_TRUE(project.ProjectNo.IsEmpty());
    EXPECT_EQ(project.Addresses.GetSize(), 0);
    EXPECT_EQ(project.Date.GetStatus(), COleDateTime::null);
    EXPECT_DOUBLE_EQ(project.Vat, 0);
    EXPECT_DOUBLE_EQ(project.VatAmount, 0);
    EXPECT_EQ(project.Root.Children.GetSize(), 0);
    EXPECT_EQ(project.Root.Level, -1);
    // A full reset leaves these as they are.
    EXPECT_EQ(project.Name, CString(u"Name"));
    EXPECT_EQ(project.Cover, CString(u"Deckblatt"));
    EXPECT_EQ(project.Tenderers.GetSize(), 1);
    EXPECT_EQ(project.Tenderers[0].Name, CString(u"Bieter"));
}

TEST(ExchangeRecord, ProjectCalcRoundsTheVatToCents)
{
    struct Case
    {
        double vat, net, percent, amount, gross;
    };
    // Calc sets VatPercent to Vat times 100 and VatAmount to Net times Vat rounded to cents. Gross
    // is Net plus that rounded amount, and Net itself stays unrounded. Worked example: 1000.005 ×
    // 0.19 = 190.00095, which rounds to 190.00, giving a Gross of 1190.005. Likewise -1.125 × 1
    // rounds away from zero to -1.13, giving a Gross of -2.255.
    const Case cases[] = {
        {0.19, 1000.005, 19, 190.0, 1190.005},
        {1, -1.125, 100, -1.13, -2.255},
        {0.19, 100, 19, 19, 119},
        {0.07, 0.5, 7, 0.04, 0.54}, // 0.035 goes up
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CLvProject p;
        p.Vat = c.vat;
        p.Net = c.net;
        p.Calc();
        EXPECT_DOUBLE_EQ(p.VatPercent, c.percent) << c.net;
        EXPECT_DOUBLE_EQ(p.VatAmount, c.amount) << c.net;
        EXPECT_DOUBLE_EQ(p.Gross, c.gross) << c.net;
    }
}

TEST(ExchangeRecord, RoundToCents)
{
    // Halves round away from zero in both directions, so 10.005 becomes 10.01 and -10.005 becomes
    // -10.01. A value such as 2.675, which a double stores slightly below the half, must still go
    // up to 2.68. Below a half nothing moves: 0.0049 becomes 0, while -0.0051 becomes -0.01.
    const double cases[][2] = {{10.004, 10.0}, {10.005, 10.01},  {-10.005, -10.01},      {2.675, 2.68},
                               {0.0049, 0.0},  {-0.0051, -0.01}, {123456.785, 123456.79}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToCents(c[0]), c[1]) << c[0];
}

TEST(ExchangeRecord, StructureTypeLetters)
{
    // Type2Level accepts exactly one uppercase letter. Both O and P map to 0, and lowercase, two
    // letters or an empty string give -1.
    EXPECT_EQ(CLvStructure::Type2Level(u"O"), 0);
    EXPECT_EQ(CLvStructure::Type2Level(u"P"), 0);
    EXPECT_EQ(CLvStructure::Type2Level(u"L"), 1);
    EXPECT_EQ(CLvStructure::Type2Level(u"G"), 2);
    EXPECT_EQ(CLvStructure::Type2Level(u"T"), 3);
    EXPECT_EQ(CLvStructure::Type2Level(u"I"), 4);
    EXPECT_EQ(CLvStructure::Type2Level(u"t"), -1);
    EXPECT_EQ(CLvStructure::Type2Level(u"TT"), -1);
    EXPECT_EQ(CLvStructure::Type2Level(u""), -1);
    // The round trip only holds starting from a level. Level2Type(0) yields P, so converting O to
    // a level and back gives P. Levels outside 0 to 4 yield an empty string.
    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ(CLvStructure::Type2Level(CLvStructure::Level2Type(level)), level);
    EXPECT_EQ(CLvStructure::Level2Type(0), CString(u"P"));
    EXPECT_TRUE(CLvStructure::Level2Type(5).IsEmpty());
    EXPECT_TRUE(CLvStructure::Level2Type(-1).IsEmpty());
}

TEST(ExchangeRecord, StructureCopiesPointAtThemselves)
{
    CLvStructure source;
    source.Level = 2;
    source.Name = u"Gewerk";
    CLvStructure outer;
    source.Parent = &outer;
    source.Children.SetSize(2);
    source.Children[0].Level = 3;
    source.Children[0].Items.SetSize(3);
    source.Offers.SetSize(1);
    source.Offers[0].TendererName = u"B";
    // CheckStructure is what points the source's children and items at their owners; the final
    // check on the source depends on this call.
    source.CheckStructure();

    // Copy construction keeps the source's own Parent pointer, but it re-points every copied
    // child, and each item below that child, at its new owner. The source tree keeps pointing at
    // itself.
    CLvStructure copy(source);
    EXPECT_EQ(copy.Parent, &outer); // the copy keeps the source's parent
    ASSERT_EQ(copy.Children.GetSize(), 2);
    EXPECT_EQ(copy.Children[0].Parent, &copy);
    EXPECT_EQ(copy.Children[0].Items[2].Parent, &copy.Children[0]);
    EXPECT_EQ(copy.Offers[0].TendererName, CString(u"B"));
    EXPECT_EQ(source.Children[0].Parent, &source);

    CLvStructure assigned;
    // Copy assignment must do the same re-pointing as the copy constructor, otherwise the children
    // would still name the source.
    assigned = source;
    EXPECT_EQ(assigned.Children[1].Parent, &assigned);
}

// Arrays of records regrow by moving their elements; a move that could throw would make them copy.
static_assert(std::is_nothrow_move_constructible_v<CItemExchange>);
static_assert(std::is_nothrow_move_constructible_v<CItemWork>);
static_assert(std::is_nothrow_move_constructible_v<COffer>);
static_assert(std::is_nothrow_move_constructible_v<CLvStructure>);
static_assert(std::is_nothrow_move_constructible_v<CAdressExchange>);
static_assert(std::is_nothrow_move_constructible_v<CEmployeeExchange>);
static_assert(std::is_nothrow_move_constructible_v<CPsTenderer>);
// CLvProject is stored in a growing CArray by a later test, so it needs a noexcept move just as
// the element types do.
static_assert(std::is_nothrow_move_constructible_v<CLvProject>);

TEST(ExchangeRecord, MovedAddressesTakeWhatACopyTakes)
{
    // Spare belongs to the receiving record, moved or copied; everything else comes along.
    CAdressExchange source;
    source.Name = u"Müller Haustechnik";
    source.Spare = u"eigen";
    source.Employees.SetSize(2);
    source.Employees[1].Name = u"Frau Kurz";
    const CAdressExchange copy(source);
    CAdressExchange moved(std::move(source));
    EXPECT_EQ(moved.Name, copy.Name);
    EXPECT_EQ(moved.Spare, copy.Spare);
    // Comparing with the copy alone would also pass if both carried the source's Spare. The
    // emptiness check pins Spare to the receiving record's default in both cases.
    EXPECT_TRUE(moved.Spare.IsEmpty());
    ASSERT_EQ(moved.Employees.GetSize(), 2);
    EXPECT_EQ(moved.Employees[1].Name, CString(u"Frau Kurz"));
    CAdressExchange assigned;
    assigned.Spare = u"bleibt";
    // Move assignment keeps the target's own Spare text, matching what copy assignment does.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Name, CString(u"Müller Haustechnik"));
    EXPECT_EQ(assigned.Spare, CString(u"bleibt"));
}

TEST(ExchangeRecord, MovedStructuresKeepTheirTreeWhole)
{
    // A node's texts and subtree move with it, and its children and items name the node at its new place,
    // also when the array holding the nodes regrows.
    CLvStructure lot;
    lot.Level = 1;
    lot.NamedValues.SetAt(u"Key", COleVariant(7L));
    CLvStructure* firstAddress = nullptr;
    // A hundred children are added one by one so that the CArray regrows several times. The
    // address of element 0 is kept to prove afterwards that the elements really did move.
    for (int i = 0; i < 100; ++i) {
        CLvStructure title;
        title.Level = 3;
        title.Number.Format(u"%02d", i);
        title.Items.SetSize(2);
        title.Items[1].Description = u"Text";
        title.Children.SetSize(1);
        title.CheckStructure();
        lot.Children.Add(std::move(title));
        // After the move the local title's Items are empty, which shows the elements were moved
        // rather than copied.
        EXPECT_TRUE(title.Items.IsEmpty());
        if (i == 0)
            firstAddress = &lot.Children[0];
    }
    EXPECT_NE(&lot.Children[0], firstAddress); // the array did regrow
    // Each child moved during regrowth must have its items and its own children naming the child's
    // current address, not where it was built or first stored.
    for (INT_PTR i = 0; i < lot.Children.GetSize(); ++i) {
        const CLvStructure& title = lot.Children[i];
        ASSERT_EQ(title.Items.GetSize(), 2);
        EXPECT_EQ(title.Items[0].Parent, &title);
        EXPECT_EQ(title.Children[0].Parent, &title);
        EXPECT_EQ(title.Items[1].Description, CString(u"Text"));
        EXPECT_EQ(title.Number, CString::Formatted(u"%02d", static_cast<int>(i)));
    }

    // Moving the whole node re-points its direct children at the new object and carries the named
    // values along.
    CLvStructure moved(std::move(lot));
    EXPECT_EQ(moved.Children.GetSize(), 100);
    EXPECT_EQ(moved.Children[5].Parent, &moved);
    COleVariant value;
    EXPECT_TRUE(moved.NamedValues.Lookup(u"Key", value));
    CLvStructure assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Children[99].Parent, &assigned);
    // After the move assignment, items two levels down must also name their parent at that
    // parent's new place, so the re-pointing has to reach below the direct children.
    EXPECT_EQ(assigned.Children[99].Items[0].Parent, &assigned.Children[99]);
}

TEST(ExchangeRecord, ProjectsInAGrowingArrayKeepEverything)
{
    // An array of projects (search results) moves them when it regrows: each keeps its texts, dates, named values,
    // addresses, bidders and tree, and the tree's nodes name the root at its new place.
    CArray<CLvProject> projects;
    const CLvProject* firstAddress = nullptr;
    // Forty projects force several regrowths. The day 1 + i % 28 stays valid for March for every
    // i.
    for (int i = 0; i < 40; ++i) {
        CLvProject p;
        p.Name.Format(u"Schule %d", i);
        p.Date = COleDateTime(2024, 3, 1 + i % 28, 0, 0, 0);
        p.Net = 1000.5 + i;
        p.NamedValues.SetAt(u"PRJ_OfferNr", COleVariant(static_cast<long>(i)));
        p.Addresses[1].City = u"Halle";
        p.Tenderers.SetSize(1);
        p.Tenderers[0].Name = u"Bieter";
        p.Root.Children.SetSize(2);
        p.Root.CheckStructure();
        projects.Add(std::move(p));
        if (i == 0)
            firstAddress = &projects[0];
    }
    EXPECT_NE(&projects[0], firstAddress); // the array did regrow
    for (INT_PTR i = 0; i < projects.GetSize(); ++i) {
        const CLvProject& p = projects[i];
        EXPECT_EQ(p.Name, CString::Formatted(u"Schule %d", static_cast<int>(i)));
        EXPECT_EQ(p.Date.GetDay(), 1 + static_cast<int>(i) % 28);
        EXPECT_EQ(p.Net, 1000.5 + static_cast<double>(i));
        COleVariant nr;
        ASSERT_TRUE(p.NamedValues.Lookup(u"PRJ_OfferNr", nr));
        EXPECT_EQ(nr.lVal, static_cast<long>(i));
        // The moved project keeps its default number of address slots, including the City set in
        // slot 1.
        ASSERT_EQ(p.Addresses.GetSize(), CLvProject::DefaultAddressCount);
        EXPECT_EQ(p.Addresses[1].City, CString(u"Halle"));
        ASSERT_EQ(p.Tenderers.GetSize(), 1);
        EXPECT_EQ(p.Tenderers[0].Name, CString(u"Bieter"));
        ASSERT_EQ(p.Root.Children.GetSize(), 2);
        EXPECT_EQ(p.Root.Children[1].Parent, &p.Root);
    }
}

TEST(ExchangeRecord, DataCountOfSubtrees)
{
    CLvStructure title;
    title.Level = 3;
    title.Items.SetSize(3);
    // The data count is the node itself plus its items: 1 + 3 = 4.
    EXPECT_EQ(title.GetDataCount(), 4);
    CLvStructure lot;
    lot.Level = 1;
    lot.Children.Add(title);
    lot.Children.Add(title);
    // Children.Add copies the title twice, so the lot counts 1 + 4 + 4 = 9, which shows the count
    // recurses through the children.
    EXPECT_EQ(lot.GetDataCount(), 9);
}

TEST(ExchangeRecord, StructureResetKeepsOffersAndParent)
{
    CLvStructure parent;
    CLvStructure node;
    node.Level = 3;
    node.Name = u"T";
    node.Parent = &parent;
    node.Offers.SetSize(2);
    node.Offers[1].Text3 = u"5,00";
    node.Items.SetSize(1);
    node.Items[0].Quantity = 2;
    // A partial structure reset keeps the node's Name and its items' values, and it flags each
    // item partial.
    node.Reset(0);
    EXPECT_EQ(node.Name, CString(u"T"));
    EXPECT_DOUBLE_EQ(node.Items[0].Quantity, 2);
    EXPECT_EQ(node.Items[0].PartialFlag, 1);
    // The full reset returns Level to -1, empties Name and drops the items. Parent stays, and so
    // do both offers with their texts.
    node.Reset(1);
    EXPECT_EQ(node.Level, -1);
    EXPECT_TRUE(node.Name.IsEmpty());
    EXPECT_EQ(node.Items.GetSize(), 0);
    EXPECT_EQ(node.Parent, &parent);
    ASSERT_EQ(node.Offers.GetSize(), 2);
    EXPECT_EQ(node.Offers[1].Text3, CString(u"5,00"));
}

TEST(ExchangeRecord, AddressAssignmentResetAndSpare)
{
    CAdressExchange source;
    source.Name = u"Firma";
    source.Pob = u"PF 1";
    source.Spare = u"spare";
    source.Employees.SetSize(2);
    source.Employees[1].Name = u"Zweite";

    CAdressExchange target;
    target.Spare = u"own";
    // Address assignment copies Pob and the employees, but the target keeps its own Spare.
    target = source;
    EXPECT_EQ(target.Pob, CString(u"PF 1"));
    EXPECT_EQ(target.Spare, CString(u"own"));
    ASSERT_EQ(target.Employees.GetSize(), 2);
    EXPECT_EQ(target.Employees[1].Name, CString(u"Zweite"));

    // Assigning a fresh address empties the employees array rather than keeping the old entries.
    target = CAdressExchange();
    EXPECT_EQ(target.Employees.GetSize(), 0);

    // A partial address reset keeps the employees and marks each of them partial.
    source.Reset(0);
    EXPECT_EQ(source.Name, CString(u"Firma"));
    EXPECT_EQ(source.Employees.GetSize(), 2);
    EXPECT_EQ(source.Employees[0].PartialFlag, 1);
    // A full reset clears Name and the employees but leaves Pob and Spare untouched.
    source.Reset(1);
    EXPECT_TRUE(source.Name.IsEmpty());
    EXPECT_EQ(source.Employees.GetSize(), 0);
    EXPECT_EQ(source.Pob, CString(u"PF 1"));
    EXPECT_EQ(source.Spare, CString(u"spare"));

    CAdressWork work;
    work.AddressId = 3;
    work.BranchId = 4;
    CAdressWork workCopy(work);
    // CAdressWork copies carry BranchId. Its partial reset keeps AddressId, and its full reset
    // zeroes both ids.
    EXPECT_EQ(workCopy.BranchId, 4);
    work.Reset(0);
    EXPECT_EQ(work.AddressId, 3);
    work.Reset(1);
    EXPECT_EQ(work.AddressId, 0);
    EXPECT_EQ(work.BranchId, 0);
}

TEST(ExchangeRecord, PlainTableCopiesItsRowsDeeply)
{
    CzanExchangePlainData source;
    source.NamedValues.SetAt(u"x", COleVariant(1));
    for (int r = 0; r < 3; ++r) {
        CzanRowData row;
        row.Add(COleVariant(r));
        row.Add(COleVariant(u"Zelle"));
        source.Rows.Add(row);
    }
    CzanExchangePlainData target;
    // Assigning the plain table copies only the rows, so the target's named values stay empty. The
    // rows are copied deeply.
    target = source;
    ASSERT_EQ(target.Rows.GetSize(), 3);
    EXPECT_EQ(target.Rows[2].GetSize(), 2);
    EXPECT_EQ(target.Rows[2][0].lVal, 2);
    EXPECT_EQ(target.NamedValues.GetCount(), 0); // only the rows are copied
    // Changing a target cell must leave the source cell as it was; a shallow row copy would fail
    // here.
    target.Rows[0][1] = COleVariant(u"geändert");
    EXPECT_EQ(CString(source.Rows[0][1].bstrVal), CString(u"Zelle"));
}

// ---------------------------------------------------------------------------------------------------------------
// Items

TEST(ItemRecord, TextFormOfAFreshItem)
{
    CItemExchange item;
    // The text form starts with the separator character and ends each field with another.
    // Thirty-one separators therefore mean thirty fields. Doubles print with six decimals,
    // integers print plainly, and empty strings leave adjacent separators. Four fields show
    // 1.000000, matching the four factors that default to 1.0.
    const CString text = item.ToString();
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_EQ(text[0], u'\x02');
    int separators = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        separators += text[i] == u'\x02';
    EXPECT_EQ(separators, 31);
    const CString expected(u"\x02"
                           u"0.000000\x02"
                           u"0.000000\x02"
                           u"0.000000\x02"
                           u"0.000000\x02"
                           u"1.000000\x02"
                           u"0.000000\x02"
                           u"\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02"
                           u"0\x02"
                           u"0.000000\x02\x02\x02"
                           u"0.000000\x02\x02"
                           u"0\x02"
                           u"0\x02"
                           u"0.000000\x02"
                           u"1.000000\x02"
                           u"1.000000\x02"
                           u"1.000000\x02"
                           u"0\x02");
    EXPECT_EQ(text, expected);
}

TEST(ItemRecord, TextFormRoundTripsAndConsumesItsText)
{
    CItemExchange a;
    a.Quantity = 2.5;
    a.EP = -1234.125;
    a.EkRebate = 0.85;
    a.Unit = u"Stck";
    a.Description = u"Ventil ½\" mit Ümlaut";
    a.Producer = u"Herst";
    a.ItemNo = u"4711";
    a.Action = u"%";
    a.Offered = 1;
    a.FeeType = 7;
    a.OtherType = -3;
    a.OverPositionId = 12;
    a.Rebate = 0.9;
    a.GP = 99;
    a.LongText = u"lang";
    a.Position = u"1.2";
    a.Order = 4;
    CItemExchange b;
    b.Description = u"Zweites";

    // FromString reads one record from the front of the text, removes what it read and returns 1.
    // Two records plus a trailing "17" can therefore be read one after the other.
    CString text = a.ToString() + b.ToString() + u"17"; // the grid appends the position id
    CItemExchange ra;
    ASSERT_EQ(ra.FromString(text), 1);
    EXPECT_EQ(ra.ToString(), a.ToString());
    EXPECT_DOUBLE_EQ(ra.EP, -1234.125);
    EXPECT_EQ(ra.OtherType, -3);
    // GP, LongText, Position and Order are not part of the text form, so they stay at their
    // defaults after reading.
    EXPECT_DOUBLE_EQ(ra.GP, 0); // not in the text form
    EXPECT_TRUE(ra.LongText.IsEmpty());
    EXPECT_TRUE(ra.Position.IsEmpty());
    EXPECT_EQ(ra.Order, 0);
    CItemExchange rb;
    ASSERT_EQ(rb.FromString(text), 1);
    EXPECT_EQ(rb.Description, CString(u"Zweites"));
    EXPECT_EQ(text, CString(u"17"));
    CItemExchange rc;
    // Once only "17" is left, the text no longer starts with the separator. FromString returns 0
    // and the text stays as it was, and an empty text also gives 0.
    EXPECT_EQ(rc.FromString(text), 0);
    EXPECT_EQ(text, CString(u"17"));
    CString empty;
    EXPECT_EQ(rc.FromString(empty), 0);
}

TEST(ItemRecord, TextFormEdgeCases)
{
    // A text not starting with the separator is left alone.
    CString other(u"1\x02"
                  u"2\x02");
    CItemExchange item;
    EXPECT_EQ(item.FromString(other), 0);
    EXPECT_EQ(other, CString(u"1\x02"
                             u"2\x02"));

    // A truncated text keeps the values read so far and leaves the rest.
    CString truncated(u"\x02"
                      u"3.5\x02"
                      u"4\x02"
                      u"rest");
    CItemExchange partial;
    partial.Unit = u"m";
    // Quantity 3.5 and Fee 4 are taken because each is followed by a separator. "rest" has none,
    // so reading stops with 0, Unit keeps "m" and "rest" stays in the text.
    EXPECT_EQ(partial.FromString(truncated), 0);
    EXPECT_DOUBLE_EQ(partial.Quantity, 3.5);
    EXPECT_DOUBLE_EQ(partial.Fee, 4);
    EXPECT_EQ(partial.Unit, CString(u"m"));
    EXPECT_EQ(truncated, CString(u"rest"));

    // A separator inside a value splits it: every later value moves by one.
    CItemExchange split;
    // ToString does not escape the separator, so on reading "a" lands in Unit and "b" in the next
    // field, ItemGroup. The read still returns 1.
    split.Unit = u"a\x02"
                 u"b";
    CString text = split.ToString();
    CItemExchange back;
    EXPECT_EQ(back.FromString(text), 1);
    EXPECT_EQ(back.Unit, CString(u"a"));
    EXPECT_EQ(back.ItemGroup, CString(u"b"));

    // Numbers are read like the C library reads them: leading blanks, trailing garbage, nothing at all.
    CItemExchange numbers;
    CString n(CString(u"\x02") + u"  7.25xyz\x02" + u"abc\x02");
    // The return value is ignored because only two fields are given. The values read before
    // stopping still stick.
    numbers.FromString(n);
    EXPECT_DOUBLE_EQ(numbers.Quantity, 7.25);
    EXPECT_DOUBLE_EQ(numbers.Fee, 0);
}

TEST(ItemRecord, IsSameItem)
{
    CItemExchange a;
    a.Producer = u"P";
    a.ItemNo = u"1";
    a.Action = u"";
    a.EP = 10.004;
    a.EkRebate = 0.9;
    a.Unit = u"m";
    a.CostType = u"410";
    a.Description = u"Rohr";
    a.ItemGroup = u"G";
    // EP is compared after rounding to cents, so 10.004 and 10.001 both count as 10.00, while
    // Quantity is not compared at all.
    CItemExchange b(a);
    b.EP = 10.001;
    b.Quantity = 99; // not compared
    EXPECT_EQ(a.IsSameItem(b), 1);

    struct Case
    {
        const char* name;
        void (*change)(CItemExchange&);
    };
    const Case cases[] = {
        {"action", [](CItemExchange& x) { x.Action = u"E"; }},
        {"producer", [](CItemExchange& x) { x.Producer = u"p"; }},
        {"item number", [](CItemExchange& x) { x.ItemNo = u"2"; }},
        {"rebate by 0.0001", [](CItemExchange& x) { x.EkRebate += 0.0001; }},
        {"price by a cent", [](CItemExchange& x) { x.EP = 10.005; }},
        {"unit", [](CItemExchange& x) { x.Unit = u"M"; }},
        {"cost group", [](CItemExchange& x) { x.CostType = u"420"; }},
        {"text", [](CItemExchange& x) { x.Description = u"Rohr "; }},
        {"group", [](CItemExchange& x) { x.ItemGroup = u"H"; }},
    };
    // Each case changes one field of a copy. Strings must match exactly, including case and
    // trailing blanks. EkRebate must match even at 0.0001, and EP 10.005 rounds to 10.01 and so
    // differs from 10.00.
    for (const Case& c : cases) {
        CItemExchange changed(a);
        c.change(changed);
        EXPECT_EQ(a.IsSameItem(changed), 0) << c.name;
    }
}

TEST(ItemRecord, CatalogueItemFromAnItem)
{
    CItemExchange item;
    item.Description = u"Kurz";
    // Building a work item from an item with no LongText fills LongText from Description.
    // TextChoice starts at TT_NONE and Factor1 at 1.0.
    CItemWork work(item);
    EXPECT_EQ(work.LongText, CString(u"Kurz"));
    EXPECT_EQ(work.TextChoice, CItemWork::TT_NONE);
    EXPECT_DOUBLE_EQ(work.Factor1, 1.0);

    item.LongText = u"Lang";
    work.ArticleHandle = 5;
    // Assigning an item to a work item resets the work item first, so ArticleHandle drops to 0,
    // and the item's own LongText is used when it is set.
    work = item;
    EXPECT_EQ(work.LongText, CString(u"Lang"));
    EXPECT_EQ(work.ArticleHandle, 0); // the work item was reset first

    CItemWork other;
    other.ArticleHandle = 8;
    other.Factor2 = 50;
    other.TextChoice = CItemWork::TT_LONG;
    CItemWork copy(other);
    EXPECT_EQ(copy.ArticleHandle, 8);
    EXPECT_DOUBLE_EQ(copy.Factor2, 50);
    // The partial reset keeps TextChoice. The full reset returns it to TT_NONE and returns Factor2
    // to 1.0.
    copy.Reset(0);
    EXPECT_EQ(copy.TextChoice, CItemWork::TT_LONG);
    copy.Reset(1);
    EXPECT_EQ(copy.TextChoice, CItemWork::TT_NONE);
    EXPECT_DOUBLE_EQ(copy.Factor2, 1.0);
}

TEST(ItemRecord, TextTypes)
{
    // Display texts whose first letter is the abbreviation.
    ASSERT_FALSE(GetTextTypeAbbr(0).IsEmpty());
    ASSERT_FALSE(GetTextTypeAbbr(1).IsEmpty());
    EXPECT_EQ(GetTextTypeAbbr(0)[0], u'K');
    EXPECT_EQ(GetTextTypeAbbr(1)[0], u'L');
    EXPECT_TRUE(GetTextTypeAbbr(-1).IsEmpty());
    EXPECT_TRUE(GetTextTypeAbbr(2).IsEmpty());
    // ConvTextType looks only at the first letter and ignores case, so "l" and "Langtext" both
    // give 1. An unknown letter, an empty string or a null pointer gives -1, and GetTextTypeAbbr
    // likewise knows only 0 and 1.
    EXPECT_EQ(ConvTextType(u"l"), 1);
    EXPECT_EQ(ConvTextType(u"Langtext"), 1);
    EXPECT_EQ(ConvTextType(u"K"), 0);
    EXPECT_EQ(ConvTextType(u"k"), 0);
    EXPECT_EQ(ConvTextType(u"X"), -1);
    EXPECT_EQ(ConvTextType(u""), -1);
    EXPECT_EQ(ConvTextType(nullptr), -1);
}
