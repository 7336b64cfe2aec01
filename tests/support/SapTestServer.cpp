// The test SAP system: one thread accepts, one thread serves each connection (HTTP/1.1 with keep-alive).
#include "SapTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace testsupport {

namespace {

// Escapes only &, < and >, which is enough for element text. Quotes are left as they are.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Wraps the content in a SOAP 1.1 envelope and body.
std::string Envelope(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
           inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The reply element is named after the function with ".Response" in the rfc namespace; for
// example, RFC_PING gives rfc:RFC_PING.Response.
std::string Response(const std::string& function, const std::string& fields)
{
    return Envelope("<rfc:" + function + ".Response xmlns:rfc=\"urn:sap-com:document:sap:rfc:functions\">" + fields +
                    "</rfc:" + function + ".Response>");
}

// Faultcode is Client or Server. With an exception name, faultstring is that name and a detail
// element repeats it as Name and Text; without one, faultstring is SYSTEM_FAILURE and there is no
// detail.
std::string Fault(const std::string& function, const std::string& code, const std::string& exception)
{
    std::string detail;
    if (!exception.empty())
        detail = "<detail><rfc:" + function + ".Exception xmlns:rfc=\"urn:sap-com:document:sap:rfc:functions\">"
                 "<Name>" + exception + "</Name><Text>" + exception + "</Text></rfc:" + function +
                 ".Exception></detail>";
    return Envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:" + code + "</faultcode><faultstring>" +
                    (exception.empty() ? std::string("SYSTEM_FAILURE") : exception) + "</faultstring>" + detail +
                    "</SOAP-ENV:Fault>");
}

// bits starts at -8, so a byte is emitted only once eight bits have gathered; each character adds
// six. For "YQ==": 'Y' (24) leaves bits at -2; 'Q' (16) makes val 1552 and bits 4, emitting
// 1552>>4 = 97, 'a'. Decoding stops at the first character outside the alphabet, such as '='.
std::string Base64Decode(const std::string& in)
{
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -8;
    for (char c : in) {
        const size_t p = chars.find(c);
        if (p == std::string::npos)
            break;
        val = (val << 6) + static_cast<int>(p);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((val >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Returns the raw value of the first parameter whose text starts with "key=", with no
// percent-decoding, or "" when there is no query or no such parameter. For example,
// "/sap/bc/soap/rfc?sap-client=100" with "sap-client" gives "100".
std::string QueryValue(const std::string& target, const std::string& key)
{
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return std::string();
    std::stringstream ss(target.substr(q + 1));
    std::string part;
    while (std::getline(ss, part, '&'))
        if (part.rfind(key + "=", 0) == 0)
            return part.substr(key.size() + 1);
    return std::string();
}

// Header names are compared in ASCII lower case, so "Content-Length" and "content-length" match
// alike.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

SapTestServer::SapTestServer() = default;

SapTestServer::~SapTestServer()
{
    Stop();
}

// Binds to the loopback address with port 0 so the system picks a free port, which getsockname
// then reads back. On any failure the socket is closed and m_listen reset to -1, so Stop does
// nothing.
bool SapTestServer::Start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    // The accept thread starts only after m_port is known, so Url() is right as soon as Start
    // returns true.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Stop sets the flag, then shuts the listening socket down to wake a blocked accept. It joins the
// accept thread so that no new workers appear. Then it shuts down every client socket to wake
// workers blocked in recv. A second call, as from the destructor, returns at once.
void SapTestServer::Stop()
{
    if (m_listen < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listen);
    m_listen = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        // Workers are joined outside the lock because each Serve takes m_mutex as it ends; joining
        // under the lock would deadlock.
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
}

std::string SapTestServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/sap/bc/soap/rfc";
}

void SapTestServer::SetUser(const std::string& user, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_user = user;
    m_password = password;
}

// Reads lines such as "PRICE ean|kondm|kondi" (kondi optional) and "ADDRESS
// kunnr|NAME1=x|ORT01=y". Blank lines, lines starting with '#', unknown kinds and lines without a
// blank are skipped. It returns false only when the file cannot be opened.
bool SapTestServer::LoadFixture(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string kind = line.substr(0, blank);
        std::vector<std::string> parts;
        std::stringstream ss(line.substr(blank + 1));
        std::string part;
        while (std::getline(ss, part, '|'))
            parts.push_back(part);
        if (kind == "PRICE" && parts.size() >= 2) {
            SetPrice(parts[0], parts[1], parts.size() > 2 ? parts[2] : std::string());
        } else if (kind == "ADDRESS" && !parts.empty()) {
            std::map<std::string, std::string> fields;
            for (size_t i = 1; i < parts.size(); ++i) {
                const size_t eq = parts[i].find('=');
                if (eq != std::string::npos)
                    fields[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
            }
            SetAddress(parts[0], fields);
        }
    }
    return true;
}

void SapTestServer::SetPrice(const std::string& ean, const std::string& kondm, const std::string& kondi)
{
    std::lock_guard lock(m_mutex);
    // A later price for the same EAN replaces the earlier one.
    m_prices[ean] = {kondm, kondi};
}

void SapTestServer::SetAddress(const std::string& kunnr, const std::map<std::string, std::string>& fields)
{
    std::lock_guard lock(m_mutex);
    m_addresses[kunnr] = fields;
}

std::vector<SapTestServer::Call> SapTestServer::Journal() const
{
    std::lock_guard lock(m_mutex);
    return m_journal;
}

void SapTestServer::ClearJournal()
{
    std::lock_guard lock(m_mutex);
    m_journal.clear();
}

// Copies saplogon.ini from TENVARO_HOME (or the current folder), dropping section [id] and its
// lines. It then appends a fresh section with this server's URL and client. Lines before the first
// header are kept.
void SapTestServer::WriteLogonEntry(const std::string& id, const std::string& client) const
{
    const char* home = std::getenv("TENVARO_HOME");
    const std::string path = std::string(home ? home : ".") + "/saplogon.ini";
    // An entry of the same id from an earlier server goes.
    std::string kept, line;
    {
        std::ifstream in(path);
        bool skipping = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                skipping = line == "[" + id + "]";
            if (!skipping)
                kept += line + "\n";
        }
    }
    std::ofstream out(path, std::ios::trunc);
    out << kept << "[" << id << "]\nUrl=" << Url() << "\nClient=" << client << "\n";
}

void SapTestServer::AcceptLoop()
{
    // An accept failure after Stop ends the loop; other failures are retried.
    while (!m_stopping) {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            if (m_stopping)
                return;
            continue;
        }
        std::lock_guard lock(m_mutex);
        // Connections that arrive once the server is down or stopping are closed at once. The rest
        // are registered so that Stop and the drop path can shut them down.
        if (m_down || m_stopping) {
            ::close(fd);
            continue;
        }
        m_clients.push_back(fd);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

// Each pass of the loop handles one request of a keep-alive connection. Bytes received beyond the
// current request stay in buffer for the next pass.
void SapTestServer::Serve(int fd)
{
    std::string buffer;
    char chunk[16384];
    bool open = true;
    while (open && !m_stopping) {
        size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
        if (!open)
            break;
        const std::string head = buffer.substr(0, headerEnd);
        size_t length = 0;
        std::string auth, soapAction, target;
        {
            std::stringstream ss(head);
            std::string line;
            std::getline(ss, line);
            const size_t a = line.find(' '), b = line.rfind(' ');
            // The target lies between the first and the last space, such as
            // "/sap/bc/soap/rfc?sap-client=100" in "POST /sap/bc/soap/rfc?sap-client=100
            // HTTP/1.1".
            if (a != std::string::npos && b > a)
                target = line.substr(a + 1, b - a - 1);
            while (std::getline(ss, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                const std::string name = Lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value[0] == ' ')
                    value.erase(value.begin());
                if (name == "content-length")
                    length = static_cast<size_t>(std::strtoul(value.c_str(), nullptr, 10));
                else if (name == "authorization")
                    auth = value;
                else if (name == "soapaction")
                    soapAction = value;
            }
        }
        // Without a Content-Length header, length stays 0 and the body is empty.
        while (buffer.size() < headerEnd + 4 + length) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
        if (!open)
            break;
        // With the blank line found at offset 100 and a length of 50, the body is bytes 104..153,
        // and 154 bytes are removed from the buffer.
        const std::string body = buffer.substr(headerEnd + 4, length);
        buffer.erase(0, headerEnd + 4 + length);
        int status = 200;
        bool drop = false;
        const std::string answer = Answer(body, auth, target, soapAction, status, drop);
        // A drop closes the connection without any reply, as if the link had broken.
        if (drop)
            break;
        // Only 200 and 401 have their own reason phrases; every other status is sent as "Internal
        // Server Error".
        std::string reply = "HTTP/1.1 " + std::to_string(status) +
                            (status == 200 ? " OK" : status == 401 ? " Unauthorized" : " Internal Server Error") +
                            "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                            std::to_string(answer.size()) + "\r\n";
        if (status == 401)
            reply += "WWW-Authenticate: Basic realm=\"SAP\"\r\n";
        reply += "\r\n" + answer;
        size_t sent = 0;
        while (sent < reply.size()) {
            // MSG_NOSIGNAL makes a peer that has gone away an error return here instead of a
            // SIGPIPE to the test process.
            const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                open = false;
                break;
            }
            sent += static_cast<size_t>(n);
        }
    }
    // The descriptor is removed from m_clients under the lock before it is closed, so Stop and the
    // drop path never shut down a closed descriptor.
    std::lock_guard lock(m_mutex);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if (*it == fd) {
            m_clients.erase(it);
            break;
        }
    ::close(fd);
}

std::string SapTestServer::Answer(const std::string& body, const std::string& auth, const std::string& target,
                                  const std::string& soapAction, int& status, bool& drop)
{
    Call call;
    call.soapAction = soapAction;
    call.client = QueryValue(target, "sap-client");
    call.language = QueryValue(target, "sap-language");
    // Only Basic credentials are accepted; a missing header or another scheme gets 401. A refused
    // call is not journaled.
    if (auth.rfind("Basic ", 0) == 0) {
        const std::string pair = Base64Decode(auth.substr(6));
        const size_t colon = pair.find(':');
        call.user = pair.substr(0, colon);
        const std::string password = colon == std::string::npos ? std::string() : pair.substr(colon + 1);
        std::lock_guard lock(m_mutex);
        // m_refuse turns away even correct credentials.
        if (m_refuse || call.user != m_user || password != m_password) {
            status = 401;
            return "Anmeldung fehlgeschlagen";
        }
    } else {
        status = 401;
        return "Anmeldung fehlgeschlagen";
    }

    // The function module and its parameters: the first element of the body and its children.
    QXmlStreamReader r(QByteArray::fromStdString(body));
    // depth counts open elements. After Body, the first start element is the function, and its
    // direct children are the parameters. For Envelope, Body, rfc:RFC_PING, X, the depths are 1,
    // 2, 3, 4, so X becomes a parameter.
    int depth = 0;
    bool inBody = false;
    int functionDepth = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            const QString name = r.name().toString();
            if (name == QStringLiteral("Body")) {
                inBody = true;
            } else if (inBody && functionDepth < 0) {
                functionDepth = depth;
                call.function = name.toStdString();
            } else if (functionDepth > 0 && depth == functionDepth + 1) {
                call.params[name.toStdString()] = r.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
                // readElementText consumes the parameter's end element, so no end event will lower
                // depth for it; this does instead.
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // A body that does not parse, or one with no function element, gets a Client fault with status
    // 500.
    if (r.hasError() || call.function.empty()) {
        status = 500;
        return Fault("", "Client", std::string());
    }

    std::lock_guard lock(m_mutex);
    // Once the server is down, every request is dropped.
    if (m_down) {
        drop = true;
        return std::string();
    }
    const std::string fn = call.function;
    if (fn == "Z_SD_ZANVIK_PREISINFO") {
        // With m_dropAfter 2, the first two price calls are answered and the third brings the
        // server down. That call shuts down every connection, including its own, and is neither
        // journaled nor counted.
        if (m_dropAfter >= 0 && m_priceCalls >= m_dropAfter) {
            m_down = true;
            for (int c : m_clients)
                ::shutdown(c, SHUT_RDWR);
            drop = true;
            return std::string();
        }
        m_journal.push_back(call);
        // The 1-based number of this price call selects the scripted failures below.
        const int number = ++m_priceCalls;
        // Padding comes first: status 200 with m_pad spaces and then "<html/>" instead of SOAP.
        if (m_pad > 0)
            return std::string(m_pad, ' ') + "<html/>";
        // Call m_breakAt, or every call when m_breakAll is set, gets status 200 with an HTML page
        // in place of a SOAP reply.
        if (number == m_breakAt || m_breakAll) {
            return "<html><body>Service unavailable</body>";
        }
        // Call m_failAt gets a Server fault with no exception, so its faultstring is
        // SYSTEM_FAILURE.
        if (number == m_failAt) {
            status = 500;
            return Fault(fn, "Server", std::string());
        }
        // A customer the customer master does not have (when it has any) is refused as the address module does.
        if (!m_addresses.empty() && !m_addresses.count(call.params["KUNNR"])) {
            status = 500;
            return Fault(fn, "Client", "KUNNR_NICHT_VORHANDEN");
        }
        // An EAN with no price gives empty KONDI and KONDM elements rather than a fault.
        const auto it = m_prices.find(call.params["EAN11"]);
        const std::string kondm = it == m_prices.end() ? std::string() : it->second.first;
        const std::string kondi = it == m_prices.end() ? std::string() : it->second.second;
        return Response(fn, "<KONDI>" + Escape(kondi) + "</KONDI><KONDM>" + Escape(kondm) +
                                "</KONDM><MESSAGETABLE/><ORDER_CONDITION_EX/>");
    }
    // Every other function is journaled before it is dispatched, unknown ones included.
    m_journal.push_back(call);
    if (fn == "RFC_PING")
        return Response(fn, std::string());
    if (fn == "Z_SD_ZANVIK_ADRESSINFO") {
        const auto it = m_addresses.find(call.params["KUNNR"]);
        if (it == m_addresses.end()) {
            status = 500;
            return Fault(fn, "Client", "KUNNR_NICHT_VORHANDEN");
        }
        std::string fields;
        // The fields are written in this fixed order, and a field the customer lacks is written as
        // an empty element.
        for (const char* name : {"NAME1", "NAME2", "PSTLZ", "ORT01", "STRAS", "LAND1", "NAME3", "NAME4", "ORT02",
                                 "PFACH", "PSTL2", "TELEF", "FAXNR"}) {
            const auto f = it->second.find(name);
            fields += std::string("<") + name + ">" + Escape(f == it->second.end() ? std::string() : f->second) +
                      "</" + name + ">";
        }
        return Response(fn, fields);
    }
    // Any other function is refused with FUNCTION_NOT_FOUND.
    status = 500;
    return Fault(fn, "Client", "FUNCTION_NOT_FOUND");
}

} // namespace testsupport
