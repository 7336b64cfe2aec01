// Archive forms of the exchange records, checked byte for byte against the record layouts.
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/ZanExchangePlainData.h"

namespace {

// Runs a load and names the framework exception it raised ("" when none).
std::string LoadFailure(const std::function<void()>& load)
{
    // Each catch takes the exception by pointer and calls Delete so the object is freed before the
    // name is returned. The two specific types must come before CException, their base, or the
    // base handler would take them first.
    try {
        load();
    } catch (CArchiveException* e) {
        e->Delete();
        return "CArchiveException";
    } catch (CNotSupportedException* e) {
        e->Delete();
        return "CNotSupportedException";
    } catch (CException* e) {
        // Any other framework exception is reported by its runtime class name, so a test expecting
        // one of the two named failures still fails and shows the real type.
        std::string name = e->ClassName();
        e->Delete();
        return name;
    }
    return "";
}

// Builds the expected bytes of a default-constructed item without the Bytes helper, so the layout
// is checked independently of it. The defaults are 1.0 for EkRebate, Rebate and both Additional
// factors, and zero or empty everywhere else.
ByteVector FreshItemBytes()
{
    // Written out by hand from the item layout: common part, 7 doubles, 12 texts, 2 ints, ... (see below).
    const BYTE d0[] = {0, 0, 0, 0, 0, 0, 0, 0};
    const BYTE d1[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const BYTE d2[] = {0, 0, 0, 0, 0, 0, 0, 0x40};
    // The four bytes an empty text takes in the archive, copied as given once for each empty text
    // field.
    const BYTE empty[] = {0xFF, 0xFE, 0xFF, 0x00};
    const BYTE i0[] = {0, 0, 0, 0};
    ByteVector v;
    // Appends the n bytes at p to the end of v in the order given.
    auto add = [&v](const BYTE* p, std::size_t n) { v.insert(v.end(), p, p + n); };
    // The common part is 14 bytes: an 8-byte version, a 4-byte partial flag and a 2-byte record
    // type, with the type written low byte first.
    add(d2, 8);        // version 2.0
    add(i0, 4);        // partial flag 0
    v.push_back(0x05); // record type 5
    v.push_back(0x00);
    for (int i = 0; i < 5; ++i) // Quantity, Fee, Material, EP, GP
        add(d0, 8);
    add(d1, 8);                  // EkRebate 1.0
    add(d0, 8);                  // Time
    for (int i = 0; i < 12; ++i) // Unit ... TextType, Action, Position
        add(empty, 4);
    add(i0, 4);    // Order
    add(i0, 4);    // Offered
    add(d0, 8);    // Other
    add(empty, 4); // FeeTypeName
    add(empty, 4); // OtherTypeName
    add(d0, 8);    // OtherAmount
    add(empty, 4); // CalcType
    add(i0, 4);    // FeeType
    add(i0, 4);    // OtherType
    add(d0, 8);    // ListEP
    add(d1, 8);    // Rebate
    add(d1, 8);    // MaterialAdditional
    add(d1, 8);    // FeeAdditional
    add(i0, 4);    // OverPositionId
    return v;
}

// Gives every archived field a distinct non-default value. LongText and one named value are also
// set; they are not in the archive form and must drop out when the item is stored.
CItemExchange FullItem()
{
    CItemExchange item;
    item.Quantity = 12.5;
    item.Fee = 3.25;
    item.Material = 7.75;
    item.EP = 11.0;
    item.GP = 137.5;
    item.EkRebate = 0.75;
    item.Time = 15;
    item.Unit = u"m";
    item.ItemGroup = u"PG1";
    item.Description = u"Rohr DN 20 verzinkt";
    item.Producer = u"Hersteller";
    item.ItemNo = u"A-100";
    item.CostType = u"412";
    item.SearchTerm = u"ROHR";
    item.RebateGroup = u"R7";
    item.CalcField = u"MR:10,00/25";
    item.TextType = u"K";
    item.Action = u"E";
    item.Position = u"01.02.0010";
    item.Order = 3;
    item.Offered = 1;
    item.Other = 0.5;
    item.FeeTypeName = u"Monteur";
    item.OtherTypeName = u"Kran";
    item.OtherAmount = 2;
    item.CalcType = u"Kalkulation";
    item.FeeType = 4;
    item.OtherType = -2;
    item.ListEP = 20;
    item.Rebate = 0.8;
    item.MaterialAdditional = 1.1;
    item.FeeAdditional = 1.2;
    item.OverPositionId = -1;
    item.LongText = u"not archived";
    // Stored as a long variant under POS_ID; the round trip below expects the named-value map to
    // come back empty.
    item.NamedValues.SetAt(u"POS_ID", COleVariant(static_cast<long>(17)));
    return item;
}

// Appends FullItem's archived fields after the common part, in archive order: seven doubles,
// twelve texts, Order and Offered, the fee and other-cost fields, the four price factors, then
// OverPositionId. LongText and NamedValues have no bytes.
void AddFullItemFields(Bytes& b)
{
    b.D(12.5).D(3.25).D(7.75).D(11.0).D(137.5).D(0.75).D(15);
    b.Str(u"m").Str(u"PG1").Str(u"Rohr DN 20 verzinkt").Str(u"Hersteller").Str(u"A-100").Str(u"412").Str(u"ROHR");
    b.Str(u"R7").Str(u"MR:10,00/25").Str(u"K");
    b.Str(u"E").Str(u"01.02.0010");
    b.I32(3).I32(1);
    b.D(0.5).Str(u"Monteur").Str(u"Kran").D(2).Str(u"Kalkulation");
    b.I32(4).I32(-2);
    b.D(20).D(0.8).D(1.1).D(1.2);
    b.I32(-1);
}

// Sets only Description and Quantity, so its stored form differs from a fresh item's in just those
// two fields.
CItemExchange SimpleItem(const char16_t* text, double quantity)
{
    CItemExchange item;
    item.Description = text;
    item.Quantity = quantity;
    return item;
}

// The bytes of SimpleItem: everything fresh except Quantity and Description.
void AddSimpleItem(Bytes& b, const char16_t* text, double quantity)
{
    // Quantity is the first double after the common part, the 1 after four zeros is EkRebate's
    // default, and Description is the third text.
    b.Common(5).D(quantity).D(0).D(0).D(0).D(0).D(1).D(0);
    b.Str(u"").Str(u"").Str(text);
    for (int i = 0; i < 9; ++i)
        b.Str(u"");
    // The tail matches FreshItemBytes: the three trailing D(1) are Rebate and the two Additional
    // factors, and the final int is OverPositionId.
    b.I32(0).I32(0).D(0).Str(u"").Str(u"").D(0).Str(u"").I32(0).I32(0).D(0).D(1).D(1).D(1).I32(0);
}

} // namespace

TEST(ArchiveForm, FreshItemWritesTheLayoutByHand)
{
    CItemExchange item;
    // Compares the stored default item with the hand-built bytes, so any change in field order,
    // width or default shows up here.
    EXPECT_EQ(StoreBytes(item), FreshItemBytes());
    // Summed field by field: 14 for the common part, 56 for the seven doubles, 48 for the twelve
    // empty texts and 80 for the rest, 198 bytes in all. A field added to or dropped from the
    // layout changes this count.
    EXPECT_EQ(FreshItemBytes().size(), 14u + 7 * 8 + 12 * 4 + 8 + 8 + 8 + 8 + 4 + 8 + 4 * 8 + 4);
}

TEST(ArchiveForm, FullyPopulatedItem)
{
    CItemExchange item = FullItem();
    Bytes expected;
    expected.Common(5);
    AddFullItemFields(expected);
    EXPECT_EQ(StoreBytes(item), expected.Get());

    // LongText is set first to show that loading does not merge into what the object already held.
    CItemExchange loaded;
    loaded.LongText = u"kept?";
    LoadBytes(loaded, expected);
    // Storing the loaded object again must give the same bytes, which shows every archived field
    // was read back into its own member.
    EXPECT_EQ(StoreBytes(loaded), expected.Get());
    EXPECT_EQ(loaded.Description, CString(u"Rohr DN 20 verzinkt"));
    EXPECT_EQ(loaded.OtherType, -2);
    EXPECT_EQ(loaded.OverPositionId, -1);
    EXPECT_DOUBLE_EQ(loaded.GP, 137.5);
    // Loading starts with a full reset: what the archive does not carry is at its default.
    EXPECT_TRUE(loaded.LongText.IsEmpty());
    EXPECT_EQ(loaded.NamedValues.GetCount(), 0);
}

TEST(ArchiveForm, CatalogueItemWritesOnlyTheItemPart)
{
    // A CItemWork built from a full item gets extra catalogue fields; ArticleHandle and Factor1
    // add no bytes, and the record type stays 5.
    CItemWork work(FullItem());
    work.ArticleHandle = 99;
    work.Factor1 = 10;
    Bytes expected;
    expected.Common(5);
    AddFullItemFields(expected);
    EXPECT_EQ(StoreBytes(work), expected.Get());
}

TEST(ArchiveForm, AddressWithEmployees)
{
    CAdressWork address;
    address.AddressId = 42; // not archived
    address.CustNo = u"1001";
    address.Name = u"Müller GmbH";
    address.City = u"Köln";
    address.Street = u"Hauptstr. 1";
    address.Pob = u"Postfach 12"; // not archived
    address.Zip = u"50667";
    address.Spare = u"x";
    // Three employees are added so that the employee count and the per-employee records follow the
    // address's own texts.
    const char16_t* names[] = {u"Anna", u"Bernd", u"Carla"};
    for (const char16_t* n : names) {
        CEmployeeExchange e;
        e.Name = n;
        e.Mail = CString(n) + u"@example.com";
        address.Employees.Add(e);
    }

    Bytes expected;
    expected.Common(1); // a CAdressWork is written as an address
    expected.Str(u"1001");
    for (int i = 0; i < 4; ++i) // Addition, Address, Branch, Category
        expected.Str(u"");
    expected.Str(u"Köln");
    for (int i = 0; i < 5; ++i) // Phone, Fax, Mobile, Mail, Http
        expected.Str(u"");
    expected.Str(u"Müller GmbH");
    for (int i = 0; i < 5; ++i) // Name2, Remark, Salutation, SearchTerm, State
        expected.Str(u"");
    expected.Str(u"Hauptstr. 1").Str(u"50667").Str(u"x");
    // The count follows the twenty address texts (CustNo first, City sixth, Name twelfth, Street,
    // Zip and Spare last). After it comes one type-2 record per employee: Name, three empty texts,
    // then Mail.
    expected.Count(3);
    for (const char16_t* n : names)
        expected.Common(2).Str(n).Str(u"").Str(u"").Str(u"").Str(std::u16string(n) + u"@example.com");
    EXPECT_EQ(StoreBytes(address), expected.Get());

    // Loaded into the exchange type, which shares record type 1 with CAdressWork. Pob is set
    // beforehand so the test can see whether loading touches it.
    CAdressExchange loaded;
    loaded.Pob = u"old";
    LoadBytes(loaded, expected);
    ASSERT_EQ(loaded.Employees.GetSize(), 3);
    EXPECT_EQ(loaded.Employees[0].Name, CString(u"Anna"));
    EXPECT_EQ(loaded.Employees[2].Name, CString(u"Carla"));
    EXPECT_EQ(loaded.Spare, CString(u"x"));
    // The post-office box is not part of the archive form, and a full reset keeps it.
    EXPECT_EQ(loaded.Pob, CString(u"old"));

    // Storing the exchange form and loading it into a CAdressWork shows that the two types read
    // each other's bytes.
    CAdressWork back;
    LoadBytes(back, StoreBytes(loaded));
    EXPECT_EQ(back.Name, CString(u"Müller GmbH"));
}

TEST(ArchiveForm, ProjectWithItsAddresses)
{
    CLvProject project;
    // The dates are given as raw day values, which the archive must carry unchanged.
    project.Date = COleDateTime(45000.0);
    project.Name = u"not archived";
    project.Cover = u"not archived";
    project.Pob = u"not archived";
    project.Mail = u"not archived";
    project.ProjectNo = u"P-7";
    project.BuildingProject = u"Schule";
    project.DeliveryDate = COleDateTime(45010.0);
    project.DeliveryTime = COleDateTime(0.5);
    project.DeliveryPlace = u"Rathaus";
    project.Currency = u"EUR";
    project.Contract = u"VOB";
    project.PreText = u"Vor";
    project.PostText = u"Nach";
    project.Vat = 0.19;
    project.Net = 1000;
    project.Referee = u"Frau M.";
    // Two addresses get one field each; Root's child and the tenderer are set to show that neither
    // is archived.
    project.Addresses.SetSize(2);
    project.Addresses[0].Name = u"Planer";
    project.Addresses[1].City = u"Bonn";
    project.Root.Level = 0;
    project.Root.Children.SetSize(1);
    CPsTenderer bidder;
    bidder.Name = u"Bieter";
    project.Tenderers.Add(bidder);

    // Writes an address record whose texts are all empty except City in the sixth slot and Name in
    // the twelfth. The loop covers the first 18 texts, the two further Str calls Zip and Spare,
    // and Count(0) the empty employee list.
    auto emptyAddress = [](Bytes& b, const char16_t* name, const char16_t* city) {
        b.Common(1);
        for (int i = 1; i <= 18; ++i)
            b.Str(i == 12 ? name : i == 6 ? city : u"");
        b.Str(u"").Str(u"").Count(0);
    };
    Bytes expected;
    // Date's first argument is the COleDateTime status (0, valid, here) and its second the day
    // value. After the common part come Date, ProjectNo, BuildingProject, DeliveryDate and
    // DeliveryTime.
    expected.Common(3).Date(0, 45000.0).Str(u"P-7").Str(u"Schule").Date(0, 45010.0).Date(0, 0.5);
    // Then DeliveryPlace, Currency, Contract, PreText, PostText, Vat, Net and Referee, followed by
    // the address count and the addresses.
    expected.Str(u"Rathaus").Str(u"EUR").Str(u"VOB").Str(u"Vor").Str(u"Nach").D(0.19).D(1000).Str(u"Frau M.");
    expected.Count(2);
    emptyAddress(expected, u"Planer", u"");
    emptyAddress(expected, u"", u"Bonn");
    EXPECT_EQ(StoreBytes(project), expected.Get());

    CLvProject loaded;
    LoadBytes(loaded, expected);
    EXPECT_EQ(StoreBytes(loaded), expected.Get());
    ASSERT_EQ(loaded.Addresses.GetSize(), 2);
    EXPECT_EQ(loaded.Addresses[1].City, CString(u"Bonn"));
    // Name, Cover, Pob and Mail were set on the stored project but have no bytes, so the loaded
    // project keeps the reset's empty values.
    EXPECT_TRUE(loaded.Name.IsEmpty());
    EXPECT_TRUE(loaded.Cover.IsEmpty());
    EXPECT_TRUE(loaded.Pob.IsEmpty());
    EXPECT_TRUE(loaded.Mail.IsEmpty());
    // Root's children and the tenderers come from the reset, not from the archive, which carries
    // neither.
    EXPECT_EQ(loaded.Root.Children.GetSize(), 0);
    EXPECT_EQ(loaded.Tenderers.GetSize(), 0);
    EXPECT_DOUBLE_EQ(loaded.VatAmount, 0.0); // computed values are not archived
}

TEST(ArchiveForm, NullDatesKeepTheirStatus)
{
    CLvProject project; // dates are null after the constructor's full reset
    ByteVector bytes = StoreBytes(project);
    Bytes head;
    // Status 2 is COleDateTime's null status: the stored bytes must begin with the common part
    // followed by a null date, not a valid zero date.
    head.Common(3).Date(2, 0.0);
    ASSERT_GE(bytes.size(), head.Get().size());
    // Only the head is compared; the rest of a fresh project's bytes is not pinned here.
    EXPECT_TRUE(std::equal(head.Get().begin(), head.Get().end(), bytes.begin()));
    CLvProject loaded;
    LoadBytes(loaded, bytes);
    EXPECT_EQ(loaded.Date.GetStatus(), COleDateTime::null);
    // A fresh project carries five addresses, and loading its stored bytes gives the same five.
    EXPECT_EQ(loaded.Addresses.GetSize(), 5);
}

TEST(ArchiveForm, TwoLevelSubtree)
{
    CLvStructure lot;
    // The lot is level 1 with two level-3 titles, the second holding two items; its one Offers
    // entry must not appear in the bytes.
    lot.Level = 1;
    lot.Order = 1;
    lot.Name = u"Los 1";
    lot.Net = 250;
    lot.Number = u"1";
    lot.Offers.SetSize(1); // not archived
    for (int t = 0; t < 2; ++t) {
        CLvStructure title;
        title.Level = 3;
        title.Order = t + 1;
        title.Name = t == 0 ? u"Heizung" : u"Lüftung";
        title.PreText = u"Vortext";
        title.Items.Add(SimpleItem(t == 0 ? u"Kessel" : u"Gerät", 1));
        if (t == 1)
            title.Items.Add(SimpleItem(u"Kanal", 30));
        lot.Children.Add(title);
    }
    lot.CheckStructure();

    Bytes expected;
    // A node record is the common part, Level, Order, Name, Net and three texts, then the child
    // count and each child in full, and last the node's own item count and items. For the lot the
    // third text is Number.
    expected.Common(4).I32(1).I32(1).Str(u"Los 1").D(250).Str(u"").Str(u"").Str(u"1");
    expected.Count(2);
    // Each title has no children (Count(0)), then its item count, with its items following
    // directly.
    expected.Common(4).I32(3).I32(1).Str(u"Heizung").D(0).Str(u"Vortext").Str(u"").Str(u"").Count(0).Count(1);
    AddSimpleItem(expected, u"Kessel", 1);
    expected.Common(4).I32(3).I32(2).Str(u"Lüftung").D(0).Str(u"Vortext").Str(u"").Str(u"").Count(0).Count(2);
    AddSimpleItem(expected, u"Gerät", 1);
    AddSimpleItem(expected, u"Kanal", 30);
    expected.Count(0); // the lot's own items
    EXPECT_EQ(StoreBytes(lot), expected.Get());

    CLvStructure loaded;
    LoadBytes(loaded, expected);
    ASSERT_EQ(loaded.Children.GetSize(), 2);
    ASSERT_EQ(loaded.Children[1].Items.GetSize(), 2);
    EXPECT_EQ(loaded.Children[1].Items[0].Description, CString(u"Gerät"));
    EXPECT_EQ(loaded.Children[1].Items[1].Description, CString(u"Kanal"));
    // Loading leaves Parent null on children and items; only CheckStructure sets it, so code that
    // needs parents after a load must call CheckStructure first.
    EXPECT_EQ(loaded.Children[0].Parent, nullptr);
    EXPECT_EQ(loaded.Children[1].Items[1].Parent, nullptr);
    loaded.CheckStructure();
    EXPECT_EQ(loaded.Children[0].Parent, &loaded);
    EXPECT_EQ(loaded.Children[1].Items[1].Parent, &loaded.Children[1]);
    // Linking parents adds nothing to the archive: the bytes are the same after CheckStructure.
    EXPECT_EQ(StoreBytes(loaded), expected.Get());
}

TEST(ArchiveForm, RecordsWithOnlyTheCommonPart)
{
    CPsTenderer bidder;
    bidder.Name = u"Bieter";
    bidder.Address.Name = u"Adresse";
    // A tenderer, an offer and a plain data table store only the 14-byte common part with their
    // own record type, whatever their fields hold.
    EXPECT_EQ(StoreBytes(bidder), Bytes().Common(6).Get());
    COffer offer;
    offer.Text2 = u"10,00";
    EXPECT_EQ(StoreBytes(offer), Bytes().Common(7).Get());
    CzanExchangePlainData table;
    table.Rows.SetSize(2);
    EXPECT_EQ(StoreBytes(table), Bytes().Common(0).Get());

    // Reset(0) on a type-6 record gives partial flag 1, which Common takes as its third argument
    // after version 2.0.
    CzanExchangeData partial(6);
    partial.Reset(0);
    EXPECT_EQ(StoreBytes(partial), Bytes().Common(6, 2.0, 1).Get());
}

TEST(ArchiveForm, VersionAndTypeChecks)
{
    struct Case
    {
        const char* name;
        double version;
        WORD type;
        const char* failure;
    };
    // Versions up to 2.0 load; anything above, including a tiny excess, NaN and infinity, is
    // refused. The type must equal 2 as a whole 16-bit value, so 5 and 0x0202 both fail.
    const Case cases[] = {
        {"version 2.0", 2.0, 2, ""},
        {"older version 1.0", 1.0, 2, ""},
        {"newer version 2.5", 2.5, 2, "CNotSupportedException"},
        {"barely newer", 2.0000001, 2, "CNotSupportedException"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 2, "CNotSupportedException"},
        {"infinite", std::numeric_limits<double>::infinity(), 2, "CNotSupportedException"},
        {"item type into an employee", 2.0, 5, "CNotSupportedException"},
        {"type 2 in the high byte", 2.0, 0x0202, "CNotSupportedException"},
    };
    for (const Case& c : cases) {
        Bytes b;
        // The same employee body (Name and four empty texts) follows every header, so a failure
        // can only come from the version or the type.
        b.Common(c.type, c.version).Str(u"Name").Str(u"").Str(u"").Str(u"").Str(u"");
        CEmployeeExchange e;
        EXPECT_EQ(LoadFailure([&] { LoadBytes(e, b); }), c.failure) << c.name;
    }

    CLvStructure node;
    CItemExchange item;
    // An item's bytes carry type 5, which the node loader refuses with the same exception as a
    // wrong employee type.
    EXPECT_EQ(LoadFailure([&] { LoadBytes(node, StoreBytes(item)); }), "CNotSupportedException");
}

TEST(ArchiveForm, CraftedAndTruncatedStreamsFailCleanly)
{
    // A complete node with no children and no items; every truncation below is a prefix of it.
    const ByteVector full =
        Bytes().Common(4).I32(1).I32(1).Str(u"Los").D(0).Str(u"").Str(u"").Str(u"").Count(0).Count(0);

    struct Case
    {
        const char* name;
        ByteVector bytes;
    };
    std::vector<Case> cases;
    // Every truncation of a valid node.
    for (std::size_t n = 0; n < full.size(); ++n)
        cases.push_back({"truncated", ByteVector(full.begin(), full.begin() + static_cast<long>(n))});
    // A child count of 4 billion with nothing behind it.
    cases.push_back(
        {"huge child count",
         Bytes().Common(4).I32(1).I32(1).Str(u"").D(0).Str(u"").Str(u"").Str(u"").U16(0xFFFF).U32(0xFFFFFFF0u)});
    // 60000 children promised, one given.
    Bytes some;
    // The root promises 60000 children but only one complete child follows, so the loader runs out
    // of bytes while reading the second.
    some.Common(4).I32(1).I32(1).Str(u"").D(0).Str(u"").Str(u"").Str(u"").Count(60000);
    some.Common(4).I32(2).I32(1).Str(u"").D(0).Str(u"").Str(u"").Str(u"").Count(0).Count(0);
    cases.push_back({"too few children", some});
    // A text that claims 65000 characters.
    cases.push_back(
        {"long text length", Bytes().Common(4).I32(1).I32(1).U8(0xFF).U16(0xFFFE).U8(0xFF).U16(65000).U16(u'a')});
    // A text that claims 4 billion characters.
    cases.push_back({"huge text length",
                     Bytes().Common(4).I32(1).I32(1).U8(0xFF).U16(0xFFFE).U8(0xFF).U16(0xFFFF).U32(0xFFFFFFF0u)});
    // Every malformed stream must end in CArchiveException and not in another exception. The
    // stream size is printed to show which truncation failed.
    for (const Case& c : cases) {
        CLvStructure node;
        EXPECT_EQ(LoadFailure([&] { LoadBytes(node, c.bytes); }), "CArchiveException")
            << c.name << " " << c.bytes.size();
    }

    // Addresses and employees of a project are counted the same way.
    Bytes project;
    // Reaches the project's address count with the fields in the order ProjectWithItsAddresses
    // uses. It then writes a count of 100000000, in the same form as the huge child count, with no
    // addresses behind it.
    project.Common(3).Date(0, 0).Str(u"").Str(u"").Date(0, 0).Date(0, 0);
    for (int i = 0; i < 5; ++i)
        project.Str(u"");
    project.D(0).D(0).Str(u"").U16(0xFFFF).U32(100000000u);
    CLvProject p;
    EXPECT_EQ(LoadFailure([&] { LoadBytes(p, project); }), "CArchiveException");
}

TEST(ArchiveForm, NestingBeyondAnyRealTreeIsRefused)
{
    // Each level is a node with one child; a real LV is at most five levels deep.
    auto nested = [](int depth) {
        // The first loop writes the node heads nested one inside the other, each with one child
        // except the innermost. The second loop writes the item counts that close the nodes,
        // innermost first.
        Bytes b;
        for (int i = 0; i < depth; ++i)
            b.Common(4).I32(i).I32(1).Str(u"").D(0).Str(u"").Str(u"").Str(u"").Count(i + 1 < depth ? 1 : 0);
        for (int i = 0; i < depth; ++i)
            b.Count(0);
        return ByteVector(b.Get());
    };
    CLvStructure ok;
    // Exactly MaxLoadDepth levels still load, while 100000 levels are refused with
    // CArchiveException.
    EXPECT_EQ(LoadFailure([&] { LoadBytes(ok, nested(CLvStructure::MaxLoadDepth)); }), "");
    CLvStructure tooDeep;
    EXPECT_EQ(LoadFailure([&] { LoadBytes(tooDeep, nested(100000)); }), "CArchiveException");
    // The depth count is released again after a failure.
    CLvStructure again;
    // A shallow tree loads normally after the refused one, so a failed load does not leave the
    // depth count raised.
    EXPECT_EQ(LoadFailure([&] { LoadBytes(again, nested(3)); }), "");
}

TEST(ArchiveForm, NarrowTextsAreRead)
{
    // Length without the wide marker and cp1252 bytes.
    Bytes b;
    // A type-2 header is followed by a length byte of 5 and five single-byte characters for Name,
    // then four zero length bytes that leave the other four texts empty.
    b.Common(2).U8(5).U8('M').U8(0xFC).U8('l').U8('l').U8('e').U8(0).U8(0).U8(0).U8(0);
    CEmployeeExchange e;
    LoadBytes(e, b);
    EXPECT_EQ(e.Name, CString(u"Mülle"));
}
