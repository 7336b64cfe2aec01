// What a user is told when the SAP system cannot be had: every error of the RFC layer becomes one German sentence
// naming the cause, and group, key and the transport's own message go to the SAP output (the log) only. Through
// the login against the test SAP system on loopback (password refused, nothing listening, a certificate of no
// known authority, no SAP system at the address, an id not in the logon list) and through the queries (a system
// fault, a server gone during a call).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "afx/AfxCp1252.h"
#include "LvTestEnv.h"
#include "SapTestServer.h"
#include "TestHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/sap/LVSapQuery.h"
#include "lv/sap/SapErrorText.h"

namespace fs = std::filesystem;

namespace {

// An error as the RFC layer gives it: its texts 8-bit (Windows-1252).
RfcErrorInfo Info(int group, const char* key, int cause, const char* message)
{
    RfcErrorInfo info;
    info.group = group;
    std::snprintf(info.key, sizeof info.key, "%s", key);
    std::snprintf(info.message, sizeof info.message, "%s", AfxCp1252Encode(CString::FromUtf8(message).GetString()).c_str());
    info.cause = cause;
    return info;
}

std::string Utf8(const char* eightBit)
{
    return CString(AfxCp1252Decode(eightBit).c_str()).ToUtf8();
}

// Words of the technical line that a sentence must never carry.
void ExpectNoTechnicalWords(const std::string& sentence)
{
    for (const char* word : {"RFC_", "Error group", "Key", "Message", "Couldn't", "SSL", "HTTP", "curl"})
        EXPECT_EQ(sentence.find(word), std::string::npos) << word << " in: " << sentence;
}

} // namespace

TEST(SapErrorText, EachTechnicalErrorBecomesAGermanSentenceNamingItsCause)
{
    const struct
    {
        RfcErrorInfo info;
        const char* exception;
        const char* sentence;
    } cases[] = {
        {Info(1, "RFC_ERROR_LOGON_FAILURE", RFC_CAUSE_LOGON_REFUSED,
              "Benutzername oder Kennwort ist falsch (Anmeldung wiederholen)."),
         "", "Das SAP-System „TST“ hat die Anmeldung abgelehnt: Benutzername oder Kennwort ist falsch."},
        {Info(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_UNREACHABLE,
              "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"),
         "",
         "Das SAP-System „TST“ ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste antwortet kein Server. "
         "Bitte prüfen Sie die Netzwerkverbindung und die Adresse."},
        {Info(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_UNREACHABLE, "Could not resolve host: sap.example.com"), "",
         "Das SAP-System „TST“ ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste antwortet kein Server. "
         "Bitte prüfen Sie die Netzwerkverbindung und die Adresse."},
        {Info(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_CERTIFICATE,
              "SSL certificate problem: self-signed certificate"),
         "",
         "Die Verbindung zum SAP-System „TST“ wurde nicht aufgebaut: das Zertifikat des Servers wird nicht "
         "anerkannt."},
        {Info(1, "RFC_ERROR_PROGRAM", RFC_CAUSE_LOGON_ENTRY,
              "Die SAP Bezeichnung 'TST' steht nicht in der Anmeldeliste /home/u/.tenvaro/saplogon.ini."),
         "", "Die SAP Bezeichnung 'TST' steht nicht in der Anmeldeliste /home/u/.tenvaro/saplogon.ini."},
        {Info(1, "RFC_ERROR_PROGRAM", RFC_CAUSE_LOGON_ENTRY, ""), "",
         "Das SAP-System „TST“ steht nicht in der Anmeldeliste."},
        {Info(3, "RFC_ERROR_PROTOCOL", RFC_CAUSE_NOT_SAP, "Der Server antwortet nicht als SAP-System (HTTP 404)."),
         "", "Unter der Adresse des SAP-Systems „TST“ antwortet kein SAP-System, oder seine Antwort ist nicht lesbar."},
        {Info(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_CLOSED, "Die Verbindung ist geschlossen."), "",
         "Die Verbindung zum SAP-System „TST“ ist geschlossen. Bitte melden Sie sich neu an."},
        {Info(4, "RFC_ERROR_APPLICATION_EXCEPTION", RFC_CAUSE_APPLICATION, "Material ist gesperrt"), "GESPERRT",
         "Das SAP-System „TST“ hat die Anfrage abgelehnt: Material ist gesperrt"},
        {Info(4, "RFC_ERROR_APPLICATION_EXCEPTION", RFC_CAUSE_APPLICATION, ""), "NOT_FOUND",
         "Das SAP-System „TST“ hat die Anfrage abgelehnt: NOT_FOUND"},
        {Info(5, "RFC_ERROR_SYSTEM_FAILURE", RFC_CAUSE_SYSTEM, "SYSTEM_FAILURE"), "SYSTEM_FAILURE",
         "Das SAP-System „TST“ hat die Anfrage wegen eines Systemfehlers abgebrochen."},
        {Info(5, "RFC_ERROR_PROGRAM", RFC_CAUSE_PROGRAM, "Ungültiger Aufruf."), "",
         "Das Programm hat eine ungültige Anfrage an das SAP-System „TST“ gestellt."},
        // A transfer broken off on the way, and an error of no known cause.
        {Info(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_NONE, "Failure when receiving data from the peer"), "",
         "Die Verbindung zum SAP-System „TST“ ist unterbrochen worden."},
        {Info(3, "RFC_ERROR_SOMETHING", RFC_CAUSE_NONE, "whatever"), "",
         "Bei der Verbindung mit dem SAP-System „TST“ ist ein Fehler aufgetreten."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.info.message));
        const std::string sentence =
            LvSapErrorSentence(c.info, u"TST", CString::FromUtf8(c.exception)).ToUtf8();
        EXPECT_EQ(sentence, c.sentence);
        if (c.info.cause != RFC_CAUSE_APPLICATION)
            ExpectNoTechnicalWords(sentence);
        // The technical line keeps everything the sentence leaves out.
        const std::string line = LvSapErrorLine(u"RfcOpenEx TST", c.info).ToUtf8();
        EXPECT_EQ(line, "SAP RfcOpenEx TST: Error group " + std::to_string(c.info.group) + ", Key " + c.info.key +
                            ", Message " + Utf8(c.info.message));
    }
    // Without a logon id the sentence speaks of the SAP system.
    EXPECT_EQ(LvSapErrorSentence(cases[1].info, CString()).ToUtf8(),
              "Das SAP-System ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste antwortet kein Server. "
              "Bitte prüfen Sie die Netzwerkverbindung und die Adresse.");
}

namespace {

const char* kSapErrPassword = "Ge-heim 7";

// A port of this machine on which nothing listens.
int DeadPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

void AddLogonEntry(const std::string& id, const std::string& url)
{
    std::ofstream(testsupport::TestHome() + "/saplogon.ini", std::ios::app) << "[" << id << "]\nUrl=" << url
                                                                            << "\nClient=100\n";
}

// A web server of ours serving an empty folder (over HTTPS with the certificate and key when given): it answers,
// but as no SAP system, and over HTTPS with a certificate of no known authority.
class WebServer : public testsupport::ScriptServer
{
public:
    explicit WebServer(const std::string& root, const std::string& cert = std::string(),
                       const std::string& key = std::string())
        : ScriptServer(cert.empty() ? std::vector<std::string>{Script(), root}
                                    : std::vector<std::string>{Script(), root, cert, key})
    {
    }

private:
    static std::string Script() { return testsupport::SourceDir() + "/tests/platform/hollix/fixtures/serve.py"; }
};

class SapErrors : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        SetEdition(u"TormakViaLV");
        LvSapInstall();
        ASSERT_TRUE(server.Start());
        server.SetUser("tester", kSapErrPassword);
        server.WriteLogonEntry("TST");
        SetLvSapOutput([this](const CString& text) { log += text.ToUtf8() + "\n"; });
    }
    void TearDown() override
    {
        CLVSapQuery::SetLoginPrompt(nullptr);
        SetLvSapOutput(nullptr);
        server.Stop();
        LvTest::TearDown();
    }
    // One login with these values, the dialog then cancelled: 1 when it was logged in.
    int LoginOnce(CLVSapQuery& sap, const char* id, const char* password)
    {
        int shown = 0;
        CLVSapQuery::SetLoginPrompt([&](CSapLogonValues& v) {
            if (++shown > 1)
                return IDCANCEL;
            v.strLogonId = CString::FromUtf8(id);
            v.strUser = u"tester";
            v.strPassword = CString::FromUtf8(password);
            v.strLanguage = u"DE";
            return IDOK;
        });
        return sap.EnsureLogin();
    }

    testsupport::SapTestServer server;
    std::string log;
};

} // namespace

TEST_F(SapErrors, AFailedLoginShowsTheCauseInASentenceAndLogsTheTechnicalLine)
{
    const fs::path dir = testsupport::MakeTempDir("saperr");
    fs::create_directories(dir / "site");
    WebServer web((dir / "site").string());
    ASSERT_NE(web.Port(), 0) << "python3 cannot serve here";
    AddLogonEntry("WEB", "http://127.0.0.1:" + std::to_string(web.Port()) + "/sap/bc/soap/rfc");
    const int dead = DeadPort();
    ASSERT_NE(dead, 0);
    AddLogonEntry("TOT", "http://127.0.0.1:" + std::to_string(dead) + "/sap/bc/soap/rfc");

    // A certificate of no known authority, when openssl can make one.
    std::string made;
    const bool tls = testsupport::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                             "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                                 (dir / "key.pem").string() + "' -out '" +
                                                 (dir / "cert.pem").string() + "' 2>&1",
                                             made) == 0;
    std::unique_ptr<WebServer> secure;
    if (tls) {
        secure = std::make_unique<WebServer>((dir / "site").string(), (dir / "cert.pem").string(),
                                             (dir / "key.pem").string());
        ASSERT_NE(secure->Port(), 0);
        AddLogonEntry("TLS", "https://127.0.0.1:" + std::to_string(secure->Port()) + "/sap/bc/soap/rfc");
    }

    const struct
    {
        const char* id;
        const char* password;
        const char* sentence;
        const char* logged;    // in the technical line
        const char* transport; // the transport's own words there
    } cases[] = {
        {"TST", "falsch-123", "Das SAP-System „TST“ hat die Anmeldung abgelehnt: Benutzername oder Kennwort ist falsch.",
         "Error group 1, Key RFC_ERROR_LOGON_FAILURE", ""},
        {"TOT", kSapErrPassword,
         "Das SAP-System „TOT“ ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste antwortet kein Server. "
         "Bitte prüfen Sie die Netzwerkverbindung und die Adresse.",
         "Error group 2, Key RFC_ERROR_COMMUNICATION, Message ", "connect"},
        {"TLS", kSapErrPassword,
         "Die Verbindung zum SAP-System „TLS“ wurde nicht aufgebaut: das Zertifikat des Servers wird nicht "
         "anerkannt.",
         "Error group 2, Key RFC_ERROR_COMMUNICATION, Message ", "certificate"},
        {"WEB", kSapErrPassword,
         "Unter der Adresse des SAP-Systems „WEB“ antwortet kein SAP-System, oder seine Antwort ist nicht lesbar.",
         "Error group 3, Key RFC_ERROR_PROTOCOL", "HTTP 501"},
        {"NIX", kSapErrPassword, "Die SAP Bezeichnung 'NIX' steht nicht in der Anmeldeliste ",
         "Error group 1, Key RFC_ERROR_PROGRAM", "saplogon.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (std::string(c.id) == "TLS" && !tls) {
            std::printf("no openssl to make a certificate, the certificate case is left out: %s\n", made.c_str());
            continue;
        }
        m_prompts->Clear();
        log.clear();
        CLVSapQuery sap;
        EXPECT_EQ(LoginOnce(sap, c.id, c.password), 0);
        // One box, saying the cause in words; nothing technical in it.
        ASSERT_EQ(m_prompts->Texts().size(), 1u) << Messages();
        const std::string shown = Messages();
        EXPECT_EQ(shown.rfind(c.sentence, 0), 0u) << shown;
        ExpectNoTechnicalWords(shown);
        // The log has the technical line, and no password anywhere.
        EXPECT_NE(log.find(std::string("SAP RfcOpenEx ") + c.id + ": " + c.logged), std::string::npos) << log;
        EXPECT_NE(log.find(c.transport), std::string::npos) << log;
        EXPECT_EQ(log.find(c.password), std::string::npos) << log;
        EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
    }
    EXPECT_FALSE(CLVSapQuery::IsLoggedIn());
}

TEST_F(SapErrors, AFailedQueryShowsTheCauseInASentenceAndLogsTheTechnicalLine)
{
    const CString lv = PathOf("sap.zlv");
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.tenderers = 0;
    spec.additionals = 0;
    ASSERT_TRUE(LvFixtureCreate(lv, spec));
    ExecuteOn(lv, {u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '12345', POS_Quantity = 2"});
    server.SetPrice("4006501012345", "R1", "10;x;125.400;135;x;12.500-");
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.Init(nullptr), 1);
    ASSERT_EQ(pm.OpenWorkspace(lv), 1);
    CLVSapQuery* sap = LvSapQueryOf(&pm);
    ASSERT_NE(sap, nullptr);
    ASSERT_EQ(LoginOnce(*sap, "TST", kSapErrPassword), 1) << Messages();
    sap->SetCustomer(u"0000004711", u"20260301");

    // The system aborts the call: a sentence, the fault in the log; the connection is given up.
    server.FailPriceCall(1);
    m_prompts->Clear();
    log.clear();
    CString levels;
    EXPECT_EQ(sap->QueryPrice(1, levels), 0);
    EXPECT_EQ(Messages(), "Das SAP-System „TST“ hat die Anfrage wegen eines Systemfehlers abgebrochen.");
    EXPECT_NE(log.find("SAP Z_SD_ZANVIK_PREISINFO: Error group 5, Key RFC_ERROR_SYSTEM_FAILURE"), std::string::npos)
        << log;
    EXPECT_FALSE(CLVSapQuery::IsLoggedIn());

    // Logged in again, the server goes away during the next call.
    ASSERT_EQ(LoginOnce(*sap, "TST", kSapErrPassword), 1) << Messages();
    server.Stop();
    m_prompts->Clear();
    log.clear();
    EXPECT_EQ(sap->QueryPrice(1, levels), 0);
    EXPECT_EQ(Messages(), "Das SAP-System „TST“ ist nicht erreichbar: unter seiner Adresse in der Anmeldeliste "
                          "antwortet kein Server. Bitte prüfen Sie die Netzwerkverbindung und die Adresse.");
    EXPECT_NE(log.find("SAP Z_SD_ZANVIK_PREISINFO -> RfcClose: Error group 2, Key RFC_ERROR_COMMUNICATION"),
              std::string::npos)
        << log;
    sap->Logout();
}
