// Jet files opened through the DAO layer, on two public files: a Jet 3 file (nine tables, an umlaut
// in a table name, memos, pictures) and a Jet 4 file (dates from the year 632 to 9999, line breaks).
// Also what must never happen to them: a write, and a damaged copy that loads as if it were whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>

#include "DaoTestSchema.h"
#include "TestHome.h"
#include "dao/DaoCore.h"
#include "dao/JetFile.h"

namespace fs = std::filesystem;

namespace {

using daotest::DaoError;
using daotest::Scalar;

std::string JetFixture(const char* name)
{
    const std::string dir = testsupport::OutsideFixtures();
    if (dir.empty())
        return {};
    const fs::path p = fs::path(dir) / "jet" / name;
    return fs::exists(p) ? p.string() : std::string();
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nwind = JetFixture("nwind.mdb");
        dates = JetFixture("DateTestDatabase.mdb");
        if (nwind.empty() || dates.empty())
            GTEST_SKIP() << "outside Jet fixtures absent";
    }
    // Opens a file and hands back the database (closed by the fixture's end).
    CDaoDatabase& Open(const std::string& path)
    {
        daotest::Checked([&] { db.Open(CString::FromUtf8(path)); });
        return db;
    }
    // The first column of the first row of a query, as text.
    std::string Value(const char* sql) { return Scalar(db, CString::FromUtf8(sql)).ToUtf8(); }

    std::string nwind, dates;
    CDaoDatabase db;
};

TEST_F(JetFileTest, ListsEveryUserTableWithItsRowCount)
{
    Open(nwind);
    const std::vector<std::pair<std::string, long>> expected = {
        {"Categories", 8}, {"Customers", 91}, {"Employees", 9},  {"Order Details", 2155}, {"Orders", 830},
        {"Products", 77},  {"Shippers", 3},   {"Suppliers", 29}, {"Umsätze", 830},
    };
    ASSERT_EQ(db.GetTableDefCount(), static_cast<short>(expected.size()));
    for (int i = 0; i < db.GetTableDefCount(); ++i) {
        CDaoTableDefInfo info;
        db.GetTableDefInfo(i, info, AFX_DAO_SECONDARY_INFO);
        EXPECT_EQ(info.m_strName.ToUtf8(), expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(info.m_lRecordCount, expected[static_cast<std::size_t>(i)].second) << info.m_strName.ToUtf8();
        EXPECT_FALSE(info.m_bUpdatable);
    }
    db.Close();
    Open(dates);
    EXPECT_EQ(db.GetTableDefCount(), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM DateTest"), "6");
}

TEST_F(JetFileTest, FieldsAndIndexesCarryTheirDaoInformation)
{
    struct Case
    {
        const char* file;
        const char* table;
        const char* field;
        short type;
        long size;
        bool autoIncrement;
        bool required;
    };
    const Case cases[] = {
        {"nwind", "Orders", "OrderID", dbLong, 4, true, false},
        {"nwind", "Orders", "OrderDate", dbDate, 8, false, false},
        {"nwind", "Orders", "Freight", dbCurrency, 8, false, false},
        {"nwind", "Orders", "ShipName", dbText, 40, false, false},
        {"nwind", "Order Details", "Quantity", dbInteger, 2, false, true},
        {"nwind", "Order Details", "Discount", dbSingle, 4, false, true},
        {"nwind", "Products", "Discontinued", dbBoolean, 1, false, false},
        {"nwind", "Employees", "Notes", dbMemo, 0, false, false},
        {"nwind", "Employees", "Photo", dbLongBinary, 0, false, false},
        {"nwind", "Umsätze", "CustomerID", dbText, 5, false, false},
        {"dates", "DateTest", "ShortTextCol", dbText, 255, false, false}, // Jet 4 counts bytes of UTF-16
        {"dates", "DateTest", "LongTextCol", dbMemo, 0, false, false},
        {"dates", "DateTest", "IDCol", dbLong, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field);
        daotest::Checked([&] {
            CDaoDatabase d;
            d.Open(CString::FromUtf8(std::string(c.file) == "nwind" ? nwind : dates));
            CDaoTableDef td(&d);
            td.Open(CString::FromUtf8(c.table));
            CDaoFieldInfo fi;
            td.GetFieldInfo(CString::FromUtf8(c.field), fi, AFX_DAO_ALL_INFO);
            EXPECT_EQ(fi.m_nType, c.type);
            EXPECT_EQ(fi.m_lSize, c.size);
            EXPECT_EQ((fi.m_lAttributes & dbAutoIncrField) != 0, c.autoIncrement);
            EXPECT_EQ(fi.m_bRequired != FALSE, c.required);
        });
    }
    Open(nwind);
    CDaoTableDef td(&db);
    td.Open(u"Order Details");
    CDaoIndexInfo ix;
    td.GetIndexInfo(u"PrimaryKey", ix);
    EXPECT_TRUE(ix.m_bPrimary);
    ASSERT_EQ(ix.m_nFields, 2);
    EXPECT_EQ(ix.m_pFieldInfos[0].m_strName, u"OrderID");
    EXPECT_EQ(ix.m_pFieldInfos[1].m_strName, u"ProductID");
    CDaoTableDef cat(&db);
    cat.Open(u"Categories");
    cat.GetIndexInfo(u"CategoryName", ix);
    EXPECT_TRUE(ix.m_bUnique);
    EXPECT_FALSE(ix.m_bPrimary);
}

TEST_F(JetFileTest, ValuesComeAsDaoGivesThem)
{
    Open(nwind);
    // Jet 3 text in its code page, accents and umlauts; an umlaut in a table name.
    EXPECT_EQ(Value("SELECT CompanyName FROM Customers WHERE CustomerID = 'OCEAN'"), "Océano Atlántico Ltda.");
    EXPECT_EQ(Value("SELECT CompanyName FROM Customers WHERE CustomerID = 'KOENE'"), "Königlich Essen");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM [Umsätze] WHERE CustomerID = 'KOENE'"), "14");
    // Text with CR LF inside, a null, a currency, a Single, a Boolean (true is -1).
    EXPECT_EQ(Value("SELECT Address FROM Customers WHERE CustomerID = 'ISLAT'"), "Garden House\r\nCrowther Way");
    EXPECT_EQ(Value("SELECT Region FROM Customers WHERE CustomerID = 'ALFKI'"), "<null>");
    // (Scalar shows numbers as a German user sees them.)
    EXPECT_EQ(Value("SELECT Freight FROM Orders WHERE OrderID = 10330"), "12,75");
    EXPECT_EQ(Value("SELECT Discount FROM [Order Details] WHERE OrderID = 10258 AND ProductID = 2"), "0,2");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM Products WHERE Discontinued = True"), "8");
    EXPECT_EQ(Value("SELECT MIN(Discontinued) FROM Products"), "-1");
    {
        CDaoRecordset rs(&db);
        rs.Open(
            dbOpenSnapshot,
            u"SELECT Discontinued, UnitPrice, OrderDate FROM Products, Orders WHERE ProductID = 5 AND OrderID = 10330");
        const COleVariant b = rs.GetFieldValue(0);
        ASSERT_EQ(b.vt, VT_BOOL);
        EXPECT_EQ(b.boolVal, -1);
        const COleVariant cy = rs.GetFieldValue(1);
        ASSERT_EQ(cy.vt, VT_CY);
        EXPECT_EQ(cy.cyVal.int64, 213500);
        const COleVariant d = rs.GetFieldValue(2);
        ASSERT_EQ(d.vt, VT_DATE);
        EXPECT_EQ(d.date, COleDateTime(1994, 11, 16, 0, 0, 0).m_dt);
    }
    // Memos and pictures whole, byte for byte (a picture is longer than one page).
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.RequireConnection().Db(),
                                 "SELECT length(Notes), substr(Notes, 1, 19), length(Photo), hex(substr(Photo, 1, 2)) "
                                 "FROM Employees WHERE EmployeeID = 1",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 175);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "Education includes ");
    EXPECT_EQ(sqlite3_column_int(st, 2), 21626);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), "151C"); // an OLE object's head
    sqlite3_finalize(st);
    db.Close();

    // Jet 4: dates as OLE doubles, also where a text form would break, and memos with CR LF.
    Open(dates);
    struct DateCase
    {
        int id;
        const char* column;
        int year;
    };
    const DateCase dateCases[] = {
        {1, "DateTimeCol", 2021}, {2, "DateTimeCol", 9999}, {3, "DateTimeCol", 1898},
        {3, "TimeCol", 1900},     {4, "DateTimeCol", 632},  {4, "DateCol", 633},
    };
    for (const DateCase& c : dateCases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.column);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, CString::FromUtf8(std::string("SELECT ") + c.column +
                                                  " FROM DateTest WHERE IDCol = " + std::to_string(c.id)));
        const COleVariant v = rs.GetFieldValue(0);
        ASSERT_EQ(v.vt, VT_DATE);
        const COleDateTime expected =
            c.year == 2021 ? COleDateTime(2021, 12, 2, 0, 0, 0) : COleDateTime(c.year, 1, 1, 0, 0, 0);
        EXPECT_EQ(v.date, expected.m_dt);
    }
    EXPECT_EQ(Value("SELECT LongTextCol FROM DateTest WHERE IDCol = 6"), "New line\r\nin field");
    EXPECT_EQ(Value("SELECT ShortTextCol FROM DateTest WHERE IDCol = 2"), "Year 1999");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM DateTest WHERE DateTimeCol < #1/1/1900#"), "2");
}

TEST_F(JetFileTest, Jet3TextFollowsTheCodePageTheHeaderNames)
{
    // The header is stored masked by a fixed key stream, so flipping bits of the stored bytes flips
    // the same bits of the value: 1252 (E4 04) becomes 1250 (E2 04).
    std::string bytes = Bytes(nwind);
    bytes[0x3C] = static_cast<char>(bytes[0x3C] ^ 0x06);
    const std::string path = testsupport::MakeTempDir("jetcp") + "/cp1250.mdb";
    std::ofstream(path, std::ios::binary) << bytes;
    Open(path);
    // 0xE3 is "ã" in 1252 and "ă" in 1250; 0xE9 is "é" in both.
    EXPECT_EQ(Value("SELECT City FROM Customers WHERE CustomerID = 'COMMI'"), "Săo Paulo");
    EXPECT_EQ(Value("SELECT CompanyName FROM Customers WHERE CustomerID = 'COMMI'"), "Comércio Mineiro");
    db.Close();
    Open(nwind);
    EXPECT_EQ(Value("SELECT City FROM Customers WHERE CustomerID = 'COMMI'"), "São Paulo");
}

TEST_F(JetFileTest, JetSqlRunsOverTheLoadedTables)
{
    Open(nwind);
    // A join with a LIKE on Jet wildcards, ordered by text (umlauts fold as Jet folds them).
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT c.CompanyName, COUNT(o.OrderID) AS N FROM Customers AS c INNER JOIN Orders AS o "
                            u"ON c.CustomerID = o.CustomerID WHERE c.Country = 'Germany' AND c.CompanyName LIKE 'K*' "
                            u"GROUP BY c.CompanyName ORDER BY c.CompanyName");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldValue(0).GetString(), u"Königlich Essen");
    EXPECT_EQ(rs.GetFieldValue(1).lVal, 14);
    rs.Close();
    EXPECT_EQ(Value("SELECT TOP 1 CompanyName FROM Customers WHERE CompanyName LIKE 'königl*' ORDER BY CompanyName"),
              "Königlich Essen");
    EXPECT_EQ(Value("SELECT TOP 1 ProductName FROM Products ORDER BY ProductName DESC"), "Zaanse koeken");
    EXPECT_EQ(Value("SELECT SUM(Quantity) FROM [Order Details] WHERE OrderID = 10248"), "27");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM Orders WHERE ShippedDate IS NULL"), "21");
    // Find and a table-type recordset work as on our own files.
    CDaoRecordset find(&db);
    find.Open(dbOpenDynaset, u"SELECT * FROM Customers ORDER BY CustomerID");
    ASSERT_TRUE(find.FindFirst(u"City = 'México D.F.'"));
    EXPECT_EQ(find.GetFieldValue(u"CustomerID").GetString(), u"ANATR");
}

TEST_F(JetFileTest, WritesAreRefusedWithTheReadOnlyError)
{
    // A copy, so that a fault here cannot touch the shared fixture; its bytes must not change.
    const std::string copy = testsupport::MakeTempDir("jet") + "/nwind.mdb";
    fs::copy_file(nwind, copy);
    const std::string before = Bytes(copy);
    Open(copy);
    EXPECT_TRUE(db.IsForeignFile());
    EXPECT_FALSE(db.CanUpdate());
    EXPECT_EQ(DaoError([&] { db.Execute(u"UPDATE Orders SET Freight = 1"); }), 3027);
    EXPECT_EQ(DaoError([&] { db.Execute(u"DELETE FROM Shippers"); }), 3027);
    EXPECT_EQ(DaoError([&] { db.Execute(u"CREATE TABLE Neu (A TEXT(5))"); }), 3027);
    EXPECT_EQ(DaoError([&] { db.Execute(u"DROP TABLE Shippers"); }), 3027);
    EXPECT_EQ(DaoError([&] { db.DeleteTableDef(u"Shippers"); }), 3027);
    // Table definitions: a new table, a new field of an existing one.
    EXPECT_EQ(DaoError([&] {
                  CDaoTableDef td(&db);
                  td.Create(u"Neu");
                  td.CreateField(u"A", dbText, 10);
                  td.Append();
              }),
              3027);
    EXPECT_EQ(DaoError([&] {
                  CDaoTableDef td(&db);
                  td.Open(u"Shippers");
                  td.CreateField(u"Extra", dbLong, 4);
              }),
              3027);
    EXPECT_EQ(DaoError([&] {
                  CDaoRecordset rs(&db);
                  rs.Open(dbOpenDynaset, u"SELECT * FROM Shippers");
                  rs.Edit();
              }),
              3027);
    EXPECT_EQ(DaoError([&] {
                  CDaoRecordset rs(&db);
                  rs.Open(dbOpenTable, u"Shippers");
                  rs.AddNew();
              }),
              3027);
    // Also SQL sent past the layer's own checks reaches no row.
    EXPECT_NE(sqlite3_exec(db.RequireConnection().Db(), "DELETE FROM Shippers", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM Shippers"), "3");
    // A workspace transaction changes nothing either.
    CDaoWorkspace* ws = db.m_pWorkspace;
    ws->BeginTrans();
    EXPECT_EQ(DaoError([&] { db.Execute(u"UPDATE Orders SET Freight = 1"); }), 3027);
    ws->CommitTrans();
    db.Close();
    EXPECT_TRUE(Bytes(copy) == before);
    EXPECT_EQ(fs::directory_iterator(fs::path(copy).parent_path())->path(), fs::path(copy)); // no journal beside it
}

TEST_F(JetFileTest, CopiesOfTheLoadedFileAreOurOwnFormat)
{
    Open(nwind);
    const std::string target = testsupport::MakeTempDir("jet") + "/nwind.zlv";
    daotest::Checked([&] { db.CopyCommittedState(CString::FromUtf8(target)); });
    // The Jet file itself cannot be the target.
    EXPECT_EQ(DaoError([&] { db.CopyCommittedState(CString::FromUtf8(nwind)); }), 3045);
    db.Close();
    EXPECT_EQ(dao_detail::JetFileKind(target), dao_detail::JetKind::None);
    Open(target);
    EXPECT_TRUE(db.CanUpdate());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM [Umsätze]"), "830");
    daotest::Checked([&] { db.Execute(u"UPDATE Shippers SET Phone = '1' WHERE ShipperID = 1"); });
    CDaoTableDef td(&db);
    td.Open(u"Orders");
    CDaoFieldInfo fi;
    td.GetFieldInfo(u"OrderID", fi);
    EXPECT_TRUE(fi.m_lAttributes & dbAutoIncrField);
}

// The reader's child may take memory in proportion to the file and no more: a damaged file that makes it ask for
// gigabytes is refused as damaged, while what a file of this size can need is there.
TEST_F(JetFileTest, TheReaderChildsMemoryIsLimitedInProportionToTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no memory limit under AddressSanitizer";
#endif
    const std::uint64_t allowed =
        dao_detail::kJetChildMemoryBase + dao_detail::kJetChildMemoryPerByte * fs::file_size(nwind);
    for (const std::uint64_t asked : {allowed / 2, allowed * 4}) {
        SCOPED_TRACE(asked);
        // Asked for, not touched: without a limit the system grants it without using it.
        dao_detail::SetJetChildHookForTests([asked] {
            void* volatile block = std::malloc(static_cast<std::size_t>(asked));
            if (block == nullptr)
                throw std::bad_alloc();
            std::free(block);
        });
        const CString text = daotest::DaoErrorText([&] { db.Open(CString::FromUtf8(nwind)); });
        dao_detail::SetJetChildHookForTests(nullptr);
        if (asked < allowed) {
            EXPECT_TRUE(db.IsOpen()) << text.ToUtf8();
            db.Close();
        } else {
            EXPECT_FALSE(db.IsOpen());
            EXPECT_NE(text.Find(u"ist keine Datenbank dieses Programms oder ist beschädigt"), -1) << text.ToUtf8();
        }
    }
}

// Damaged copies of the public files, made at test time in a temporary folder.
TEST_F(JetFileTest, DamagedTruncatedAndForeignFilesAreRefusedCleanly)
{
    const std::string dir = testsupport::MakeTempDir("jetbad");
    const std::string jet3 = Bytes(nwind), jet4 = Bytes(dates);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;
    };
    std::string catalogue = jet3;
    for (std::size_t i = 2 * 2048; i < 3 * 2048; ++i)
        catalogue[i] = static_cast<char>(i * 7);
    std::string accdb = jet4;
    accdb.replace(4, 15, "Standard ACE DB");
    accdb[0x14] = 2;
    std::string lostPages = jet3;
    for (std::size_t i = jet3.size() / 2; i < jet3.size() / 2 + 64 * 2048; ++i)
        lostPages[i] = 0;
    const std::vector<Case> cases = {
        {"half.mdb", jet3.substr(0, jet3.size() / 2), "nicht lesbar"},
        {"cut.mdb", jet3.substr(0, jet3.size() - 100), "abgeschnitten"},
        {"page1.mdb", jet3.substr(0, 2048), "Verzeichnis der Tabellen"},
        {"head.mdb", jet3.substr(0, 40), "abgeschnitten"},
        {"catalogue.mdb", catalogue, "Verzeichnis der Tabellen"},
        {"zeroed.mdb", lostPages, "nicht lesbar"},
        {"new.accdb", accdb, "Access 2007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        const CString text = daotest::DaoErrorText([&] { db.Open(CString::FromUtf8(path)); });
        EXPECT_NE(text.Find(u"ist keine Datenbank dieses Programms oder ist beschädigt"), -1) << text.ToUtf8();
        EXPECT_NE(text.ToUtf8().find(c.why), std::string::npos) << text.ToUtf8();
        EXPECT_FALSE(db.IsOpen());
        EXPECT_TRUE(Bytes(path) == c.bytes);
    }
}

} // namespace
