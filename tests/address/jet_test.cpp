// An address file written by the Jet engine: read once into a file of our own, and never changed.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AdrTestBase.h"
#include "TestHome.h"

#include "comm/Utils/DaoUtils.h"

#include "dao/CDaoTableDef.h"
#include "dao/JetFile.h"
#include "hollix/RegUtil.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "address/AdrDatabase.h"

namespace adrtest {

namespace {

// Reads the whole file, so the before and after bytes can be compared exactly. A missing file
// gives an empty string.
std::string Bytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

class AddressJetTest : public AddressTest
{
protected:
    void SetUp() override
    {
        // The base SetUp leaves the module running on a fresh own file. It is shut down and that
        // file removed, so the next Initialize finds only the shared file.
        AddressTest::SetUp();
        CzanAdress::Shutdown();
        std::remove(AdrDatabasePath().ToUtf8().c_str());
        // An older address file (no post-office box yet) in a shared folder named in the settings.
        m_folder = CString::FromUtf8(testsupport::MakeTempDir("jet"));
        m_jet = PathJoin(m_folder, u"Adress20.adr");
        {
            CDaoDatabase db;
            db.Create(m_jet);
            // The file gets the current layout and then loses ADR_POB, which makes it an older
            // file.
            AdrCreateSchema(&db);
            CDaoTableDef td(&db);
            td.Open(u"Address");
            td.DeleteField(u"ADR_POB");
            td.Close();
            // Heizung is deleted, so only Lüftung and Sanitär remain, and the test later expects
            // BR_ID 2 to read back as Lüftung. The employee with EE_ADR_ID 99 has no address.
            // Address 1's employees are inserted in reverse of their EE_Order.
            for (
                const char16_t* sql :
                {u"insert into Branch (BR_Name) values ('Heizung')", u"insert into Branch (BR_Name) values ('Lüftung')",
                 u"delete from Branch where BR_Name = 'Heizung'", u"insert into Branch (BR_Name) values ('Sanitär')",
                 u"insert into Address (ADR_CustNo, ADR_SearchTerm, ADR_Name, ADR_BR_ID, ADR_Remark) values (7, "
                 u"'KALT', 'Kalt & Co', 2, 'Notiz\r\nzwei Zeilen')",
                 u"insert into Address (ADR_CustNo, ADR_SearchTerm, ADR_Name, ADR_BR_ID) values (9, 'WARM', 'Warm', 3)",
                 u"insert into Address (ADR_CustNo, ADR_SearchTerm, ADR_Name) values (11, 'OHNE', 'Ohne Branche')",
                 u"insert into Employee (EE_ADR_ID, EE_Order, EE_Name) values (1, 2, 'Zweiter')",
                 u"insert into Employee (EE_ADR_ID, EE_Order, EE_Name) values (1, 1, 'Erster')",
                 u"insert into Employee (EE_ADR_ID, EE_Order, EE_Name) values (99, 1, 'Waise')"})
                db.Execute(sql);
            db.Close();
        }
        // The settings value names the shared folder in which the module looks for the address
        // file.
        CRegistry::WriteString(HKEY_CURRENT_USER, CRegUtil::KalkKey, CRegUtil::AdrValue, m_folder);
        const std::string jet = m_jet.ToUtf8();
        // The predicate matches only this test's file path; TearDown clears it again with nullptr.
        dao_detail::SetJetStandInForTests([jet](const std::string& p) { return p == jet; });
        // The bytes are kept to prove that the shared file is never written.
        m_before = Bytes(m_jet);
    }
    void TearDown() override
    {
        // The predicate and the settings value are removed before the base TearDown shuts
        // everything else down.
        dao_detail::SetJetStandInForTests(nullptr);
        CRegistry::DeleteValue(HKEY_CURRENT_USER, CRegUtil::KalkKey, CRegUtil::AdrValue);
        AddressTest::TearDown();
    }

    CString m_folder;
    CString m_jet;
    std::string m_before;
};

TEST_F(AddressJetTest, AJetAddressFileIsTakenIntoOurOwnFileOnceAndLeftAsItWas)
{
    ASSERT_TRUE(AdrIsJetFile(m_jet));
    // The message containing "wird nicht verändert" is answered once; Pending() of 0 afterwards
    // proves it was shown.
    m_prompts->Answer(IDOK, u"wird nicht verändert");
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    EXPECT_EQ(m_prompts->Pending(), 0u) << "the user is told where the addresses went";
    const CString own = PM()->GetFullPath();
    EXPECT_NE(own, m_jet);
    EXPECT_FALSE(AdrIsJetFile(own));

    // Three addresses and two branches come over. The employee of address 99 is not taken, so two
    // employees remain.
    EXPECT_EQ(Count(u"Address"), 3);
    EXPECT_EQ(Count(u"Branch"), 2);
    EXPECT_EQ(Count(u"Employee"), 2) << "the orphan stays behind";
    CAdressWork kalt;
    kalt.AddressId = ToLong(Value(u"select ADR_ID from Address where ADR_Name = 'Kalt & Co'", u"ADR_ID"));
    ASSERT_EQ(PM()->ReadAddress(kalt), 1);
    // Branch ids in the new file may differ, yet Kalt & Co still resolves to Lüftung.
    EXPECT_EQ(kalt.Branch, u"Lüftung") << "branch links follow the new ids";
    EXPECT_EQ(kalt.CustNo, u"7");
    EXPECT_EQ(kalt.Remark, u"Notiz\r\nzwei Zeilen");
    // The older file had no ADR_POB, so the box reads empty.
    EXPECT_EQ(kalt.Pob, u"");
    ASSERT_EQ(kalt.Employees.GetSize(), 2);
    // Employees come back in EE_Order, so Erster (order 1) is first although it was inserted
    // second.
    EXPECT_EQ(kalt.Employees[0].Name, u"Erster");
    // An address with no branch keeps a null link, which reads as "".
    EXPECT_EQ(Value(u"select * from Address where ADR_Name = 'Ohne Branche'", u"ADR_BR_ID"), u"");
    // New addresses go into our file.
    Add(u"Neu");
    EXPECT_EQ(Bytes(m_jet), m_before) << "the Jet file is unchanged";

    // The next start uses our file and does not take the addresses a second time.
    CzanAdress::Shutdown();
    ASSERT_EQ(CzanAdress::Initialize(), 1);
    EXPECT_EQ(PM()->GetFullPath(), own);
    // Four rows is the three taken over plus "Neu", so the second start took nothing a second
    // time.
    EXPECT_EQ(Count(u"Address"), 4);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    EXPECT_EQ(Bytes(m_jet), m_before);
}

TEST_F(AddressJetTest, AJetFileThatHoldsNoAddressesIsRefusedAndNothingIsLeftBehind)
{
    const std::string outside = testsupport::OutsideFixtures();
    if (outside.empty())
        GTEST_SKIP() << "no outside fixtures";
    // The predicate is cleared, so a real Jet file of another kind must be recognised on its own.
    dao_detail::SetJetStandInForTests(nullptr);
    // A real Jet file of another kind, under the address file's name in the shared folder.
    std::filesystem::copy_file(outside + "/jet/nwind.mdb", m_jet.ToUtf8(),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = Bytes(m_jet);
    ASSERT_TRUE(AdrIsJetFile(m_jet));
    m_prompts->Answer(IDOK);
    // Initialize fails with 0, and AdrOwnPathFor's path must not exist, so no partly filled file
    // of our own remains.
    EXPECT_EQ(CzanAdress::Initialize(), 0);
    EXPECT_EQ(m_prompts->Pending(), 0u) << "the failure is reported";
    EXPECT_FALSE(PathExists(AdrOwnPathFor(m_jet))) << "no half-filled file of ours";
    EXPECT_EQ(Bytes(m_jet), before);
}

} // namespace adrtest
