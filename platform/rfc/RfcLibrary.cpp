// The remote function calls over SAP's SOAP service: connection strings, the logon list, the SOAP envelopes in
// both directions and the mapping of HTTP answers and faults to the call results.
#include "rfc/RfcLibrary.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QXmlStreamReader>

#include "afx/AfxCp1252.h"
#include "afx/CString.h"
#include "hollix/CurlManager.h"
#include "rfc/RfcLogonList.h"

namespace {

// Per-handle state, owned by g_connections: the service URL, the credentials in UTF-8, a transport
// of its own, the last exception key handed to callers and the broken flag that ends the handle's
// use.
struct Connection
{
    CString url;         // with the client and language as query parameters
    std::string user;
    std::string password;
    zanCurlManager http;
    // Callers receive a pointer into this string through the exception argument; it stays valid
    // until the next call on this handle clears it or RfcClose erases the connection.
    std::string exception;
    // Set after a lost post or a failed RfcListen ping and never reset, so every later call on the
    // handle returns RFC_CLOSED or RFC_FAILURE without sending.
    bool broken = false;
};

// Guards the connection map, the handle counter, the environment and the last error; network posts
// run without it.
std::mutex g_mutex;
std::map<RfcHandle, std::unique_ptr<Connection>> g_connections;
// Handles are given out counting up from 1.
RfcHandle g_nextHandle = 1;
RfcEnv g_env;
RfcErrorInfo g_lastError;

// Copies at most size - 1 bytes and always terminates, so size must be at least 1; with size 4,
// "ABCDE" becomes "ABC".
void CopyText(char* target, size_t size, const std::string& text)
{
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

// The error is stored as the library-wide last error under the lock, and also copied to info when
// the caller passed one.
void SetError(int group, const std::string& key, RfcCause cause, const std::string& message,
              RfcErrorInfo* info = nullptr)
{
    RfcErrorInfo e;
    e.group = group;
    e.cause = cause;
    CopyText(e.key, sizeof e.key, key);
    CopyText(e.message, sizeof e.message, message);
    {
        std::lock_guard lock(g_mutex);
        g_lastError = e;
    }
    if (info)
        *info = e;
}

std::string Utf8From8Bit(std::string_view text)
{
    return AfxUtf16ToUtf8(AfxCp1252Decode(text));
}

std::string EightBitFromUtf8(const std::string& utf8)
{
    return AfxCp1252Encode(CString::FromUtf8(utf8).GetString());
}

// Escapes the five XML special characters, so "a<b" becomes "a&lt;b". Bytes of 0x80 and above pass
// through because of the unsigned cast, which keeps UTF-8 sequences whole.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters other than tab and line ends cannot stand in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += c;
        }
    }
    return out;
}

// Names of function modules, parameters and tables: letters, digits, "_" and the namespace slash.
bool IsName(const char* name, unsigned length)
{
    // Up to 64 characters; a null pointer or an empty name is refused.
    if (name == nullptr || length == 0 || length > 64)
        return false;
    for (unsigned i = 0; i < length; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/'))
            return false;
    }
    return true;
}

// Uppercases ASCII letters only; digits, "_" and "/" are kept, so "z_fm" becomes "Z_FM".
std::string UpperName(const char* name, unsigned length)
{
    std::string s(name, length);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An nlen of 0 means the name is a terminated string.
unsigned NameLength(const char* name, unsigned nlen)
{
    return nlen ? nlen : static_cast<unsigned>(std::strlen(name));
}

// A packed decimal field as decimal text with its decimals.
std::string BcdToText(const unsigned char* bcd, unsigned length, unsigned decimals)
{
    std::string digits;
    for (unsigned i = 0; i < length; ++i) {
        digits += static_cast<char>('0' + (bcd[i] >> 4));
        if (i + 1 < length)
            digits += static_cast<char>('0' + (bcd[i] & 0x0F));
    }
    const bool negative = length > 0 && (bcd[length - 1] & 0x0F) == 0x0D;
    // Pads with zeros so at least one digit precedes the decimals: one byte 0x5C with 2 decimals
    // gives "5", then "005", then "0.05".
    while (digits.size() < decimals + 1)
        digits.insert(digits.begin(), '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    while (whole.size() > 1 && whole[0] == '0')
        whole.erase(whole.begin());
    std::string text = (negative ? "-" : "") + whole;
    if (decimals > 0)
        text += "." + digits.substr(digits.size() - decimals);
    return text;
}

// The value of an export or changing parameter as it goes into the envelope.
bool ParameterText(const RfcParameter& p, std::string& text)
{
    // A parameter without a buffer makes the whole call invalid in AppendParameters.
    if (p.addr == nullptr)
        return false;
    if (p.type == RFC_TYPE_BCD) {
        text = BcdToText(static_cast<const unsigned char*>(p.addr), p.leng, p.decimals);
        return true;
    }
    const char* s = static_cast<const char*>(p.addr);
    size_t n = 0;
    // A character field is read up to its length or its first NUL, with trailing blanks dropped,
    // then turned from 8-bit into UTF-8.
    while (n < p.leng && s[n] != 0)
        ++n;
    while (n > 0 && s[n - 1] == ' ')
        --n;
    text = Utf8From8Bit(std::string_view(s, n));
    return true;
}

bool AppendParameters(std::string& body, const RfcParameter* list)
{
    // The list ends at the first entry with a null name, and a null list adds nothing. An invalid
    // name or a missing buffer fails the whole list.
    for (const RfcParameter* p = list; p && p->name; ++p) {
        const unsigned n = NameLength(p->name, p->nlen);
        if (!IsName(p->name, n))
            return false;
        std::string value;
        if (!ParameterText(*p, value))
            return false;
        const std::string name = UpperName(p->name, n);
        // Element names are uppercased and values escaped, so the envelope stays well-formed for
        // any field contents.
        body += "<" + name + ">" + XmlEscape(value) + "</" + name + ">";
    }
    return true;
}

// Filled by ParseAnswer; a fault and a response element may both be recorded, and RfcCallReceiveEx
// checks fault first.
struct Answer
{
    bool fault = false;
    bool found = false;                      // the response element of the function was there
    std::map<std::string, std::string> values; // parameters of the response (UTF-8)
    std::string faultString;
    std::string exceptionName;               // a fault's exception raised by the module
    std::string exceptionText;
};

// Reads a response or fault envelope; false when it is no XML or no SOAP.
bool ParseAnswer(const std::string& xml, const std::string& function, Answer& answer)
{
    // fromRawData does not copy, so the reader works on xml directly, which outlives it.
    QXmlStreamReader r(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    const QString response = QString::fromStdString(function) + QStringLiteral(".Response");
    const QString exception = QString::fromStdString(function) + QStringLiteral(".Exception");
    bool envelope = false;
    int depth = 0;
    int responseDepth = -1;
    int exceptionDepth = -1;
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            const QString name = r.name().toString();
            // Only the root decides envelope, and it is matched by local name, so any namespace
            // prefix passes.
            if (depth == 1)
                envelope = name == QStringLiteral("Envelope");
            // Only the first response element is taken; a second one is read as an ordinary
            // element.
            if (name == response && responseDepth < 0) {
                responseDepth = depth;
                answer.found = true;
            } else if (responseDepth > 0 && depth == responseDepth + 1) {
                current = name;
                // A table's lines are read past; only fields are answered.
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
                answer.values[current.toStdString()] = text.toStdString();
                --depth;
            } else if (name == QStringLiteral("Fault")) {
                answer.fault = true;
            } else if (answer.fault && name == QStringLiteral("faultstring")) {
                answer.faultString = r.readElementText().toStdString();
                --depth;
            } else if (answer.fault && name == exception) {
                exceptionDepth = depth;
            } else if (exceptionDepth > 0 && name == QStringLiteral("Name")) {
                answer.exceptionName = r.readElementText().trimmed().toStdString();
                --depth;
            } else if (exceptionDepth > 0 && name == QStringLiteral("Text")) {
                answer.exceptionText = r.readElementText().toStdString();
                --depth;
            }
        } else if (r.isEndElement()) {
            if (depth == exceptionDepth)
                exceptionDepth = -1;
            if (depth == responseDepth)
                responseDepth = -1;
            --depth;
        }
    }
    // False on malformed XML or a root other than Envelope; found and fault may still have been
    // set before that.
    return !r.hasError() && envelope;
}

// Fills an import or changing parameter from the answer: 8-bit, padded with blanks (a packed field is left as it
// is; the program reads none).
void FillParameter(RfcParameter& p, const Answer& answer)
{
    // Only character parameters with a buffer are written, and their buffers are never terminated.
    if (p.addr == nullptr || p.type != RFC_TYPE_CHAR)
        return;
    const auto it = answer.values.find(UpperName(p.name, NameLength(p.name, p.nlen)));
    // A value missing from the answer leaves the field all blanks. With leng 5, "AB" becomes "AB
    // ", and "ABCDEFG" is cut to "ABCDE" after conversion to 8-bit.
    std::string value = it == answer.values.end() ? std::string() : EightBitFromUtf8(it->second);
    if (value.size() > p.leng)
        value.resize(p.leng);
    char* target = static_cast<char*>(p.addr);
    std::memcpy(target, value.data(), value.size());
    std::memset(target + value.size(), ' ', p.leng - value.size());
}

// The lock covers only the lookup; the returned pointer stays usable until RfcClose erases the
// entry.
Connection* Find(RfcHandle handle)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_connections.find(handle);
    return it == g_connections.end() ? nullptr : it->second.get();
}

// Answered covers every HTTP status except 401 and 403, including errors; Lost means the transport
// itself failed.
enum class Post { Answered, Refused, Lost };

// Sends one envelope for the function; the answer's status and text come back.
Post Send(Connection& c, const std::string& function, const std::string& parameters, long& status,
          std::string& text)
{
    // The function name goes into the envelope unescaped; both callers pass either a constant or a
    // name already checked by IsName. The parameters arrive already escaped.
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<SOAP-ENV:Body><rfc:" + function + " xmlns:rfc=\"urn:sap-com:document:sap:rfc:functions\">" +
                       parameters + "</rfc:" + function + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::vector<std::string> headers = {
        "Content-Type: text/xml; charset=utf-8",
        "SOAPAction: \"urn:sap-com:document:sap:rfc:functions:" + function + "\"",
    };
    if (c.http.postData(c.url, body, headers, c.user, c.password, text) != zanCurlManager::DL_OK)
        return Post::Lost;
    status = c.http.GetLastStatus();
    // 401 and 403 are reported as refused logons, so callers never try to parse them as SOAP.
    return status == 401 || status == 403 ? Post::Refused : Post::Answered;
}

// Why no answer came: the secure connection refused, no server reached, or something else on the way (an answer
// broken off or too large).
static_assert(RFC_MAX_ANSWER == zanCurlManager::kMaxPostAnswer, "the limit the errors name is the transport's");

// Checked in this order: certificate, oversized answer, unreachable server; anything else yields
// RFC_CAUSE_NONE.
RfcCause LostCause(const zanCurlManager& http)
{
    if (http.IsCertificateError())
        return RFC_CAUSE_CERTIFICATE;
    if (http.IsAnswerTooLarge())
        return RFC_CAUSE_TOO_LARGE;
    return http.IsUnreachable() ? RFC_CAUSE_UNREACHABLE : RFC_CAUSE_NONE;
}

std::string LogonRefusedText()
{
    return AfxCp1252Encode(u"Benutzername oder Kennwort ist falsch (Anmeldung wiederholen).");
}

// Reads one "KEY=value" of the connection string; a quoted value ends at its closing quote, any other at the
// blank before the next known key (so a user or language may hold blanks).
std::string ConnectValue(const std::string& s, const std::string& key)
{
    static const char* keys[] = {"SAPLOGON_ID=", "CLIENT=", "USER=", "PASSWD=", "LANG="};
    size_t pos = std::string::npos;
    // A key counts only at the start or after a blank, so "LANG" is not found inside another word
    // ending in "LANG".
    for (size_t at = s.find(key + "="); at != std::string::npos; at = s.find(key + "=", at + 1))
        if (at == 0 || s[at - 1] == ' ') {
            pos = at + key.size() + 1;
            break;
        }
    if (pos == std::string::npos)
        return std::string();
    // A quoted value ends at the next quote, or takes the rest of the string if that quote is
    // missing.
    if (pos < s.size() && s[pos] == '"') {
        const size_t end = s.find('"', pos + 1);
        return s.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    }
    size_t end = s.size();
    // An unquoted value ends at the nearest " KEY=" of any known key after it. For "SAPLOGON_ID=My
    // System USER=ab cd PASSWD=x", SAPLOGON_ID gives "My System" and USER gives "ab cd".
    for (const char* k : keys)
        for (size_t at = s.find(std::string(" ") + k, pos); at != std::string::npos;
             at = s.find(std::string(" ") + k, at + 1))
            if (at < end) {
                end = at;
                break;
            }
    return s.substr(pos, end - pos);
}

// The handler is copied under the lock but called after releasing it, so it can call
// RfcLastErrorEx without deadlocking on the non-recursive mutex.
void CallErrorHandler(const char* operation)
{
    void (*handler)(const char*) = nullptr;
    {
        std::lock_guard lock(g_mutex);
        handler = g_env.errorhandler;
    }
    if (handler)
        handler(operation);
}

} // namespace

void RfcEnvironment(const RfcEnv* env)
{
    std::lock_guard lock(g_mutex);
    // A null env resets the environment, dropping any error handler.
    g_env = env ? *env : RfcEnv();
}

// Looks up the logon entry named by SAPLOGON_ID and builds the URL and credentials. It then pings
// RFC_PING and registers the connection only when HTTP 200 carries the response element. Each
// failure sets the error (group 1 logon, 2 communication, 3 protocol) and returns kRfcHandleNull.
RfcHandle RfcOpenEx(const char* connectString, RfcErrorInfo* errorInfo)
{
    const std::string s = connectString ? connectString : "";
    const CString id = CString(AfxCp1252Decode(ConnectValue(s, "SAPLOGON_ID")).c_str());
    CSapLogonEntry entry;
    CString why;
    if (!FindSapLogonEntry(id, entry, why)) {
        SetError(1, "RFC_ERROR_PROGRAM", RFC_CAUSE_LOGON_ENTRY, AfxCp1252Encode(why.GetString()), errorInfo);
        return kRfcHandleNull;
    }
    auto c = std::make_unique<Connection>();
    // The client from the logon entry overrides the connection string's CLIENT.
    CString client = entry.strClient;
    if (client.IsEmpty())
        client = CString(AfxCp1252Decode(ConnectValue(s, "CLIENT")).c_str());
    const CString language = CString(AfxCp1252Decode(ConnectValue(s, "LANG")).c_str());
    // Appends with "&" when the URL already has a query, so ".../rfc?x=1" becomes
    // ".../rfc?x=1&sap-client=100".
    c->url = entry.strUrl + (entry.strUrl.Find(u'?') >= 0 ? u"&" : u"?") + u"sap-client=" + client;
    if (!language.IsEmpty())
        c->url += CString(u"&sap-language=") + language;
    c->user = Utf8From8Bit(ConnectValue(s, "USER"));
    c->password = Utf8From8Bit(ConnectValue(s, "PASSWD"));
    if (!entry.strCaFile.IsEmpty())
        c->http.SetCaFile(entry.strCaFile);
    c->http.SetTimeouts(15, 60);

    long status = 0;
    std::string text;
    switch (Send(*c, "RFC_PING", std::string(), status, text)) {
    case Post::Lost:
        SetError(2, "RFC_ERROR_COMMUNICATION", LostCause(c->http), AfxCp1252Encode(c->http.GetLastError().GetString()),
                 errorInfo);
        return kRfcHandleNull;
    case Post::Refused:
        SetError(1, "RFC_ERROR_LOGON_FAILURE", RFC_CAUSE_LOGON_REFUSED, LogonRefusedText(), errorInfo);
        return kRfcHandleNull;
    case Post::Answered:
        break;
    }
    Answer answer;
    if (status != 200 || !ParseAnswer(text, "RFC_PING", answer) || !answer.found) {
        SetError(3, "RFC_ERROR_PROTOCOL", RFC_CAUSE_NOT_SAP,
                 "Der Server antwortet nicht als SAP-System (HTTP " + std::to_string(status) + ").", errorInfo);
        return kRfcHandleNull;
    }
    // Locked only for registration, so a slow ping does not block calls on other handles.
    std::lock_guard lock(g_mutex);
    const RfcHandle handle = g_nextHandle++;
    g_connections[handle] = std::move(c);
    return handle;
}

// A successful ping returns RFC_RETRY; any failed ping marks the handle broken for good.
RfcRc RfcListen(RfcHandle handle)
{
    Connection* c = Find(handle);
    if (c == nullptr || c->broken)
        return RFC_FAILURE;
    long status = 0;
    std::string text;
    Answer answer;
    if (Send(*c, "RFC_PING", std::string(), status, text) != Post::Answered || status != 200 ||
        !ParseAnswer(text, "RFC_PING", answer) || !answer.found) {
        c->broken = true;
        return RFC_FAILURE;
    }
    return RFC_RETRY;
}

void RfcClose(RfcHandle handle)
{
    std::lock_guard lock(g_mutex);
    // kRfcHandleNull closes every connection. Erasing destroys the connection, and any exception
    // pointer handed out for it becomes invalid.
    if (handle == kRfcHandleNull)
        g_connections.clear();
    else
        g_connections.erase(handle);
}

int RfcLastErrorEx(RfcErrorInfo* errorInfo)
{
    std::lock_guard lock(g_mutex);
    if (errorInfo)
        *errorInfo = g_lastError;
    // The last error is shared by all handles and threads, so it reflects whichever call failed
    // most recently.
    return g_lastError.group;
}

RfcRc RfcCallReceiveEx(RfcHandle handle, const char* function, RfcParameter* exporting, RfcParameter* importing,
                       RfcParameter* changing, RfcTable* tables, char** exception)
{
    // Cleared first so every return path except the exception ones leaves the caller's pointer
    // null.
    if (exception)
        *exception = nullptr;
    Connection* c = Find(handle);
    if (c == nullptr || c->broken) {
        SetError(2, "RFC_ERROR_COMMUNICATION", RFC_CAUSE_CLOSED, "Die Verbindung ist geschlossen.");
        return RFC_CLOSED;
    }
    c->exception.clear();
    const unsigned fnLength = function ? static_cast<unsigned>(std::strlen(function)) : 0;
    std::string parameters;
    // Every name and value is checked before anything is sent, so an invalid call costs no round
    // trip.
    bool valid = IsName(function, fnLength) && AppendParameters(parameters, exporting) &&
                 AppendParameters(parameters, changing);
    // Tables go out as empty elements; their lines are neither sent nor read back.
    for (const RfcTable* t = tables; valid && t && t->name; ++t) {
        const unsigned n = NameLength(t->name, t->nlen);
        valid = IsName(t->name, n);
        if (valid)
            parameters += "<" + UpperName(t->name, n) + "/>";
    }
    if (!valid) {
        SetError(5, "RFC_ERROR_PROGRAM", RFC_CAUSE_PROGRAM, "Ungültiger Aufruf.");
        return RFC_FAILURE;
    }
    const std::string fn(function, fnLength);
    long status = 0;
    std::string text;
    switch (Send(*c, fn, parameters, status, text)) {
    case Post::Lost:
        // A lost post breaks the handle; the error is stored before the handler runs, so the
        // handler can read it.
        c->broken = true;
        SetError(2, "RFC_ERROR_COMMUNICATION", LostCause(c->http), AfxCp1252Encode(c->http.GetLastError().GetString()));
        CallErrorHandler(fn.c_str());
        return RFC_CLOSED;
    // A refused logon leaves the handle usable and reports itself as a system exception named
    // RFC_ERROR_LOGON_FAILURE.
    case Post::Refused:
        c->exception = "RFC_ERROR_LOGON_FAILURE";
        SetError(1, "RFC_ERROR_LOGON_FAILURE", RFC_CAUSE_LOGON_REFUSED, LogonRefusedText());
        if (exception)
            *exception = c->exception.data();
        return RFC_SYS_EXCEPTION;
    case Post::Answered:
        break;
    }
    Answer answer;
    const bool parsed = ParseAnswer(text, fn, answer);
    // Fault elements are checked before the HTTP status because a SOAP fault usually arrives with
    // a status other than 200 and must still be reported as an exception.
    if (parsed && answer.fault) {
        if (!answer.exceptionName.empty()) {
            c->exception = EightBitFromUtf8(answer.exceptionName);
            SetError(4, "RFC_ERROR_APPLICATION_EXCEPTION", RFC_CAUSE_APPLICATION, EightBitFromUtf8(answer.exceptionText));
            if (exception)
                *exception = c->exception.data();
            return RFC_EXCEPTION;
        }
        // A Fault element without an exception name becomes a system exception named by its fault
        // string, or "SYSTEM_FAILURE" when that string is empty.
        c->exception = EightBitFromUtf8(answer.faultString.empty() ? "SYSTEM_FAILURE" : answer.faultString);
        SetError(5, "RFC_ERROR_SYSTEM_FAILURE", RFC_CAUSE_SYSTEM, c->exception);
        if (exception)
            *exception = c->exception.data();
        return RFC_SYS_EXCEPTION;
    }
    if (status != 200 || !parsed || !answer.found) {
        // What the answer lacked, in the words the log shows (8-bit, as every error text of the library).
        const std::string what = !parsed ? AfxCp1252Encode(u"sie ist kein SOAP-Umschlag")
                                         : AfxCp1252Encode(u"sie enthält kein Ergebnis des Aufrufs ") + fn;
        SetError(3, "RFC_ERROR_PROTOCOL", RFC_CAUSE_NOT_SAP,
                 "Die Antwort des SAP-Systems ist nicht lesbar: " + what + " (HTTP " + std::to_string(status) + ").");
        return RFC_FAILURE;
    }
    // Importing parameters are filled first, then changing ones, both from the same answer values.
    for (RfcParameter* p = importing; p && p->name; ++p)
        FillParameter(*p, answer);
    for (RfcParameter* p = changing; p && p->name; ++p)
        FillParameter(*p, answer);
    return RFC_OK;
}

RfcRc RfcCallReceive(RfcHandle handle, const char* function, RfcParameter* exporting, RfcParameter* importing,
                     RfcTable* tables, char** exception)
{
    // The same as RfcCallReceiveEx with no changing parameters.
    return RfcCallReceiveEx(handle, function, exporting, importing, nullptr, tables, exception);
}

char* RfcAllocString(unsigned length)
{
    // Zero-filled with one extra byte, so the text is terminated for any length; it is released
    // with RfcFreeString.
    return static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
}

void RfcFreeString(char* text)
{
    std::free(text);
}

RfcRc RfcConvertCharToBcd(const char* text, unsigned textLength, int* decimals, unsigned char* out,
                          unsigned outLength)
{
    if (text == nullptr || out == nullptr || outLength == 0)
        return RFC_FAILURE;
    // Reads up to textLength bytes or the first NUL, then trims blanks on both sides; a sign may
    // only come first.
    std::string s(text, strnlen(text, textLength));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(s.begin());
    }
    std::string whole, fraction;
    bool point = false;
    // Only one decimal point is accepted; any other character, including a second point, fails.
    for (char ch : s) {
        if (ch == '.' && !point)
            point = true;
        else if (ch >= '0' && ch <= '9')
            (point ? fraction : whole) += ch;
        else
            return RFC_FAILURE;
    }
    if (whole.empty() && fraction.empty())
        return RFC_FAILURE;
    // A null or negative *decimals takes the scale from the text, and the scale used is written
    // back. For "-12.345" with *decimals 2 and outLength 3, the digits "1234" round up to "1235"
    // and are padded to "01235", giving bytes 0x01 0x23 0x5D.
    const int want = decimals && *decimals >= 0 ? *decimals : static_cast<int>(fraction.size());
    if (decimals)
        *decimals = want;
    // Rounded half away from zero to the wanted decimals.
    bool roundUp = static_cast<int>(fraction.size()) > want && fraction[want] >= '5';
    fraction.resize(want, '0');
    std::string digits = whole + fraction;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // A carry out of the top digit adds a new leading 1: "9.96" at 1 decimal rounds "99" to
        // "100", that is 10.0.
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    while (digits.size() > 1 && digits[0] == '0')
        digits.erase(digits.begin());
    // Each byte holds two digits except the last, which gives up one nibble to the sign, so 3
    // bytes hold 5 digits. Too many digits fail before out is written.
    const size_t capacity = static_cast<size_t>(outLength) * 2 - 1;
    if (digits.size() > capacity)
        return RFC_FAILURE;
    digits.insert(digits.begin(), capacity - digits.size(), '0');
    for (unsigned i = 0; i < outLength; ++i) {
        const int hi = digits[i * 2] - '0';
        const int lo = i + 1 < outLength ? digits[i * 2 + 1] - '0' : (negative ? 0x0D : 0x0C);
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    return RFC_OK;
}
