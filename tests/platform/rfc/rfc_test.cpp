// The remote function calls against the test SAP system on loopback: logon (accepted, refused, unknown logon id,
// addresses that may not carry a password), the parameters as the server receives them, the import fields as the
// program gets them, exceptions and faults, a broken answer and a dropped connection; packed decimals.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SapTestServer.h"
#include "TestHome.h"
#include "afx/CString.h"
#include "rfc/RfcLibrary.h"
#include "rfc/RfcLogonList.h"

namespace {

// Reads up to the first zero byte; the 512-character result expected below shows that the buffer
// from RfcAllocString(512) ends in a zero after the blank padding.
std::string Field(const char* buffer)
{
    return std::string(buffer);
}

// Counts calls of the error handler installed through RfcEnvironment; the dropped-connection test
// sets it to 0 before it relies on it.
int g_handlerCalls = 0;
std::string g_handlerOperation;

void CountingHandler(const char* operation)
{
    ++g_handlerCalls;
    // A null operation is stored as an empty string, so the later comparison never reads a null
    // pointer.
    g_handlerOperation = operation ? operation : "";
}

// nlen is the name's length without its terminator, leng the byte size of the buffer at addr; the
// type defaults to character.
RfcParameter Param(const char* name, void* addr, unsigned length, unsigned type = RFC_TYPE_CHAR)
{
    RfcParameter p;
    p.name = name;
    p.nlen = static_cast<unsigned>(std::strlen(name));
    p.type = type;
    p.leng = length;
    p.addr = addr;
    return p;
}

class RfcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        // Logon entry TST carries client 100, which is expected to override the CLIENT=2 in the
        // connection string.
        server.WriteLogonEntry("TST", "100");
        // Both the user name and the password contain a blank, so the connection string must pass
        // them whole.
        server.SetUser("Hans Meier", "ge heim");
    }
    void TearDown() override
    {
        // Closing with the null handle and clearing the environment keep the error handler of one
        // test from reaching the next.
        RfcClose(kRfcHandleNull);
        RfcEnvironment(nullptr);
    }
    RfcHandle Open(const char* password = "ge heim")
    {
        // The user and the password are written unquoted, each followed by a blank and the next
        // key.
        const std::string cs = std::string("SAPLOGON_ID=\"TST\" CLIENT=2 USER=Hans Meier PASSWD=") + password +
                               " LANG=DE";
        RfcErrorInfo info;
        // Returns kRfcHandleNull when the logon fails; tests that need the error details call
        // RfcOpenEx themselves.
        return RfcOpenEx(cs.c_str(), &info);
    }
    testsupport::SapTestServer server;
};

} // namespace

TEST(RfcBcd, PacksDecimalTextsWithTheirSign)
{
    struct Case
    {
        const char* text;
        int decimals;
        unsigned length;
        RfcRc rc;
        // Bytes are compared only for RFC_OK, so the failing cases leave them empty.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"3.000", 3, 7, RFC_OK, {0, 0, 0, 0, 0x03, 0x00, 0x0C}},
        {"2.2", 3, 7, RFC_OK, {0, 0, 0, 0, 0x02, 0x20, 0x0C}},
        {"-12.5", 3, 4, RFC_OK, {0x00, 0x12, 0x50, 0x0D}},
        {"0.0005", 3, 2, RFC_OK, {0x00, 0x1C}},  // rounded half up to three decimals
        {"9999", 3, 3, RFC_FAILURE, {}},         // needs seven digits, three bytes hold five
        {"12,5", 3, 7, RFC_FAILURE, {}},         // a comma is no decimal point of this interface
        {"", 3, 7, RFC_FAILURE, {}},
    };
    for (const Case& c : cases) {
        // out is larger than the longest length of 7, and only its first length bytes are
        // compared.
        unsigned char out[8] = {};
        // decimals goes in by pointer, so each case hands over its own copy.
        int decimals = c.decimals;
        // The length is passed explicitly, so the empty text arrives with length 0 and is expected
        // to fail.
        EXPECT_EQ(RfcConvertCharToBcd(c.text, static_cast<unsigned>(std::strlen(c.text)), &decimals, out, c.length),
                  c.rc)
            << c.text;
        if (c.rc == RFC_OK) {
            EXPECT_EQ(std::vector<unsigned char>(out, out + c.length), c.bytes) << c.text;
        }
    }
}

TEST(RfcLogon, OnlyHttpsOrThisMachineMayCarryAPassword)
{
    EXPECT_TRUE(IsSapAddressAllowed(u"https://sap.example.com:44300/sap/bc/soap/rfc"));
    EXPECT_TRUE(IsSapAddressAllowed(u"http://127.0.0.1:8000/sap/bc/soap/rfc"));
    EXPECT_TRUE(IsSapAddressAllowed(u"http://localhost/sap/bc/soap/rfc"));
    EXPECT_FALSE(IsSapAddressAllowed(u"http://sap.example.com/sap/bc/soap/rfc"));
    EXPECT_FALSE(IsSapAddressAllowed(u"ftp://127.0.0.1/x"));
    EXPECT_FALSE(IsSapAddressAllowed(u"not an address"));
}

TEST_F(RfcTest, LogsOnWithTheListsClientAndRefusesWrongPasswordsAndUnknownIds)
{
    // Opening sends one RFC_PING, which the server's journal records with the user, client and
    // language it received.
    const RfcHandle h = Open();
    ASSERT_NE(h, kRfcHandleNull);
    auto journal = server.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].function, "RFC_PING");
    EXPECT_EQ(journal[0].user, "Hans Meier"); // a user with a blank passes whole
    EXPECT_EQ(journal[0].client, "100");      // the logon list's client wins over the string's
    EXPECT_EQ(journal[0].language, "DE");
    // On an open connection with nothing to read, RfcListen is expected to answer RFC_RETRY.
    EXPECT_EQ(RfcListen(h), RFC_RETRY);

    RfcErrorInfo info;
    EXPECT_EQ(RfcOpenEx("SAPLOGON_ID=\"TST\" CLIENT=2 USER=Hans Meier PASSWD=Irrtum99 LANG=DE", &info),
              kRfcHandleNull);
    EXPECT_STREQ(info.key, "RFC_ERROR_LOGON_FAILURE");
    // The message may describe the failure but must not contain the password that was sent.
    EXPECT_EQ(std::string(info.message).find("Irrtum99"), std::string::npos); // no password in any error text

    EXPECT_EQ(RfcOpenEx("SAPLOGON_ID=\"NIX\" CLIENT=2 USER=a PASSWD=b LANG=DE", &info), kRfcHandleNull);
    // An unknown logon id is expected to be named in the error message.
    EXPECT_NE(std::string(info.message).find("NIX"), std::string::npos);

    // An entry whose address is plain http to another machine is refused before anything is sent.
    {
        // Appending the section FERN to saplogon.ini in the test home makes that entry available
        // to the next open.
        std::FILE* f = std::fopen((testsupport::TestHome() + "/saplogon.ini").c_str(), "a");
        std::fputs("[FERN]\nUrl=http://sap.example.com/sap/bc/soap/rfc\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(RfcOpenEx("SAPLOGON_ID=\"FERN\" CLIENT=2 USER=a PASSWD=b LANG=DE", &info), kRfcHandleNull);
    // The refusal is expected to mention https.
    EXPECT_NE(std::string(info.message).find("https"), std::string::npos);

    // With the server refusing, even the right password fails with the same key as a wrong one.
    server.SetRefuseLogon(true);
    EXPECT_EQ(RfcOpenEx("SAPLOGON_ID=\"TST\" CLIENT=2 USER=Hans Meier PASSWD=ge heim LANG=DE", &info),
              kRfcHandleNull);
    EXPECT_STREQ(info.key, "RFC_ERROR_LOGON_FAILURE");
}

TEST_F(RfcTest, SendsExportsAndFillsImportsPaddedWithBlanks)
{
    // The price answer gives R1 for KONDM and a 26-character text for KONDI.
    server.SetPrice("4000001000123", "R1", "10;x;125.400;135;x;12.500-");
    server.SetAddress("0000004711", {{"NAME1", "Müller & Söhne"}, {"ORT01", "Köln"}});
    const RfcHandle h = Open();
    ASSERT_NE(h, kRfcHandleNull);

    // Each array holds one byte more than the field length given to Param, for the literal's
    // terminator; only the field length is sent.
    char kunnr[11] = "0000004711", ean[14] = "4000001000123", datum[9] = "20260301";
    unsigned char menge[7] = {};
    int decimals = 3;
    // 3.000 with three decimals is packed into the 7 bytes of MENGE, and the server is expected to
    // receive it back as the text 3.000.
    ASSERT_EQ(RfcConvertCharToBcd("3.000", 5, &decimals, menge, 7), RFC_OK);
    char* kondm = RfcAllocString(2);
    char* kondi = RfcAllocString(512);
    // Each parameter and table array here is one entry longer than the entries filled, leaving a
    // default entry after them.
    RfcParameter exporting[5] = {Param("KUNNR", kunnr, 10), Param("EAN11", ean, 13),
                                 Param("MENGE", menge, 7, RFC_TYPE_BCD), Param("DATUM", datum, 8)};
    // With decimals set to 3, the packed MENGE is sent as 3.000.
    exporting[2].decimals = 3;
    RfcParameter importing[3] = {Param("KONDM", kondm, 2), Param("KONDI", kondi, 512)};
    RfcTable tables[3];
    tables[0].name = "MESSAGETABLE";
    // nlen is the length of the table name: 12 for MESSAGETABLE and 18 for order_condition_ex.
    tables[0].nlen = 12;
    tables[0].leng = 552;
    // The lower-case name is expected to reach the server as ORDER_CONDITION_EX.
    tables[1].name = "order_condition_ex";
    tables[1].nlen = 18;
    tables[1].leng = 1024;
    char* exception = nullptr;
    ASSERT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, tables, &exception), RFC_OK);
    EXPECT_EQ(Field(kondm), "R1");
    const std::string conditions = Field(kondi);
    // KONDI comes back filled with blanks to its full 512 characters behind the 26 characters of
    // the answer.
    EXPECT_EQ(conditions.size(), 512u); // SAP pads character fields
    EXPECT_EQ(conditions.substr(0, 26), "10;x;125.400;135;x;12.500-");
    EXPECT_EQ(conditions.find_first_not_of(' ', 26), std::string::npos);

    const auto journal = server.Journal();
    // Entry 0 is the RFC_PING from the logon, entry 1 this call.
    ASSERT_EQ(journal.size(), 2u);
    const auto& call = journal[1];
    EXPECT_EQ(call.function, "Z_SD_ZANVIK_PREISINFO");
    // The SOAPAction value is compared together with its surrounding double quotes.
    EXPECT_EQ(call.soapAction, "\"urn:sap-com:document:sap:rfc:functions:Z_SD_ZANVIK_PREISINFO\"");
    EXPECT_EQ(call.params.at("KUNNR"), "0000004711");
    EXPECT_EQ(call.params.at("EAN11"), "4000001000123");
    EXPECT_EQ(call.params.at("MENGE"), "3.000");
    EXPECT_EQ(call.params.at("DATUM"), "20260301");
    EXPECT_EQ(call.params.count("MESSAGETABLE"), 1u);
    EXPECT_EQ(call.params.count("ORDER_CONDITION_EX"), 1u);

    // Texts cross the interface as Windows-1252.
    char* name1 = RfcAllocString(35);
    char* ort = RfcAllocString(35);
    RfcParameter addrExport[2] = {Param("KUNNR", kunnr, 10)};
    RfcParameter addrImport[3] = {Param("NAME1", name1, 35), Param("ORT01", ort, 35)};
    ASSERT_EQ(RfcCallReceiveEx(h, "Z_SD_ZANVIK_ADRESSINFO", addrExport, addrImport, nullptr, nullptr, &exception),
              RFC_OK);
    // Only the length of the text is compared, because the rest of the 35 characters is blank
    // padding.
    EXPECT_EQ(std::string(name1).substr(0, 14), "M\xFCller & S\xF6hne");
    EXPECT_EQ(std::string(ort).substr(0, 4), "K\xF6ln");

    // addrExport points at kunnr, so overwriting its 10 characters changes what the next call
    // sends.
    std::memcpy(kunnr, "0000000815", 10);
    EXPECT_EQ(RfcCallReceiveEx(h, "Z_SD_ZANVIK_ADRESSINFO", addrExport, addrImport, nullptr, nullptr, &exception),
              RFC_EXCEPTION);
    ASSERT_NE(exception, nullptr);
    // exception points to the module's exception name as the server sent it.
    EXPECT_STREQ(exception, "KUNNR_NICHT_VORHANDEN");

    // A fault without an exception of the module is a system exception; something that is no SOAP a failure.
    server.FailPriceCall(2);
    // The first price call has already been made above, so the next call is the second price call
    // and the one after it the third.
    server.BreakPriceCall(3);
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, tables, &exception),
              RFC_SYS_EXCEPTION);
    RfcErrorInfo info;
    // RfcLastErrorEx reports the details of the system exception just returned.
    RfcLastErrorEx(&info);
    EXPECT_STREQ(info.message, "SYSTEM_FAILURE");
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, tables, &exception), RFC_FAILURE);
    // A name that could change the envelope is refused before anything is sent.
    const size_t before = server.Journal().size();
    // The name contains angle brackets; the journal size is compared afterwards to show that
    // nothing reached the server.
    RfcParameter bad[2] = {Param("KUNNR><X", kunnr, 10)};
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", bad, importing, nullptr, &exception), RFC_FAILURE);
    EXPECT_EQ(server.Journal().size(), before);

    // Strings from RfcAllocString are returned through RfcFreeString.
    RfcFreeString(kondm);
    RfcFreeString(kondi);
    RfcFreeString(name1);
    RfcFreeString(ort);
}

TEST_F(RfcTest, ADroppedConnectionIsClosedAndCallsTheErrorHandler)
{
    RfcEnv env;
    env.errorhandler = CountingHandler;
    // The handler is installed before the open, so it already applies to this connection.
    RfcEnvironment(&env);
    g_handlerCalls = 0;
    // After one price call the server drops the connection: the first call succeeds and the second
    // finds the connection closed.
    server.DropAfterPriceCalls(1);
    const RfcHandle h = Open();
    ASSERT_NE(h, kRfcHandleNull);
    char ean[14] = "4000001000123";
    char* kondi = RfcAllocString(512);
    RfcParameter exporting[2] = {Param("EAN11", ean, 13)};
    RfcParameter importing[2] = {Param("KONDI", kondi, 512)};
    char* exception = nullptr;
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, nullptr, &exception), RFC_OK);
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, nullptr, &exception), RFC_CLOSED);
    // The handler runs once for the drop, with the function name passed as the operation.
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(g_handlerOperation, "Z_SD_ZANVIK_PREISINFO");
    // Once the connection is closed, RfcListen fails instead of answering RFC_RETRY, and every
    // later call answers RFC_CLOSED, including one made after RfcClose.
    EXPECT_EQ(RfcListen(h), RFC_FAILURE);
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, nullptr, &exception), RFC_CLOSED);
    RfcClose(h);
    EXPECT_EQ(RfcCallReceive(h, "Z_SD_ZANVIK_PREISINFO", exporting, importing, nullptr, &exception), RFC_CLOSED);
    RfcFreeString(kondi);
}
