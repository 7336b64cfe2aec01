// Downloads over libcurl.
#include "hollix/CurlManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <mutex>

#include "afx/AfxFileSafe.h"
#include "win32/LazyLibrary.h"

namespace fs = std::filesystem;

namespace {

// libcurl, and what it loads in turn (TLS, Kerberos, LDAP, SSH, ...), is loaded at the first transfer rather than
// with every program that uses this library: most runs of the tools and of the program never download anything.
// Without it every call fails as curl does when it cannot start.
namespace Curl {

// Table of libcurl entry points, filled by the binder in Lib() at the first use; every pointer
// stays null until then, so the wrappers below call through it only after Loaded() says yes.
struct Api
{
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

// The function-local static makes the library load once, at the first call of any wrapper, and C++
// makes that first initialisation happen once even with several threads. curl_global_init runs
// only when the binder reports every symbol as taken (take.Ok()), so it never runs with a
// half-filled table.
const CLazyLibrary<Api>& Lib()
{
    static const CLazyLibrary<Api> lib("libcurl.so.4", [](CLazyBinder& take, Api& a) {
        take(a.global_init, "curl_global_init");
        take(a.easy_init, "curl_easy_init");
        take(a.easy_setopt, "curl_easy_setopt");
        take(a.easy_perform, "curl_easy_perform");
        take(a.easy_getinfo, "curl_easy_getinfo");
        take(a.easy_cleanup, "curl_easy_cleanup");
        take(a.easy_reset, "curl_easy_reset");
        take(a.easy_strerror, "curl_easy_strerror");
        take(a.slist_append, "curl_slist_append");
        take(a.slist_free_all, "curl_slist_free_all");
        if (take.Ok())
            a.global_init(CURL_GLOBAL_DEFAULT);
    });
    return lib;
}

// Each wrapper below tests this first, so a missing libcurl turns into CURLE_FAILED_INIT, a null
// handle or an unchanged list instead of a call through a null pointer.
bool Loaded()
{
    return Lib().Loaded();
}

// A null result is passed on to the other wrappers, which treat a null handle like a missing
// library: setopt, perform and getinfo give CURLE_FAILED_INIT, and cleanup and reset do nothing.
CURL* easy_init()
{
    return Loaded() ? Lib()->easy_init() : nullptr;
}

// The value goes through libcurl's variadic parameter with the type the caller gives, so it must
// be the type the option expects: long literals such as 1L, char pointers, callback pointers,
// curl_off_t for the _LARGE options.
template <class T>
CURLcode easy_setopt(CURL* curl, CURLoption option, T value)
{
    return Loaded() && curl ? Lib()->easy_setopt(curl, option, value) : CURLE_FAILED_INIT;
}

CURLcode easy_perform(CURL* curl)
{
    return Loaded() && curl ? Lib()->easy_perform(curl) : CURLE_FAILED_INIT;
}

// value must point to the type libcurl writes for info: long for CURLINFO_RESPONSE_CODE, double
// for the *_TIME values, curl_off_t for CURLINFO_FILETIME_T.
template <class T>
CURLcode easy_getinfo(CURL* curl, CURLINFO info, T* value)
{
    return Loaded() && curl ? Lib()->easy_getinfo(curl, info, value) : CURLE_FAILED_INIT;
}

void easy_cleanup(CURL* curl)
{
    if (Loaded() && curl)
        Lib()->easy_cleanup(curl);
}

void easy_reset(CURL* curl)
{
    if (Loaded() && curl)
        Lib()->easy_reset(curl);
}

// Without the library the text is a fixed German message, so callers can pass the result to
// CString::FromUtf8 in every case.
const char* easy_strerror(CURLcode rc)
{
    return Loaded() ? Lib()->easy_strerror(rc) : "libcurl kann nicht geladen werden";
}

// Without the library the list comes back unchanged, so a list that began as nullptr stays nullptr
// and slist_free_all has nothing to free.
curl_slist* slist_append(curl_slist* list, const char* text)
{
    return Loaded() ? Lib()->slist_append(list, text) : list;
}

void slist_free_all(curl_slist* list)
{
    if (Loaded() && list)
        Lib()->slist_free_all(list);
}

} // namespace Curl

// State shared between downloadFile and the WriteData and Progress callbacks; libcurl hands its
// address back to them through WRITEDATA and XFERINFODATA, so it must outlive easy_perform, which
// it does on downloadFile's stack.
struct Transfer
{
    int fd = -1;
    bool writeFailed = false;
    const zanCurlManager::ProgressProc* progress = nullptr;
    bool cancelled = false;
    uint64_t limit = 0;   // bytes the caller allows at most
    // Bytes accepted so far; WriteData keeps it at or below limit.
    uint64_t written = 0;
    bool tooLarge = false;
};

// The test is written as n > limit - written rather than written + n > limit, so nothing wraps:
// written never exceeds limit, so the subtraction stays non-negative. With limit 1000, written 900
// and a chunk of 200, 200 > 100 sets tooLarge and nothing of the chunk is written. With limit 0
// any non-empty chunk is refused.
size_t WriteData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Not a byte beyond the limit goes to disk: a server that sends without end fills nothing.
    if (n > t->limit - t->written) {
        t->tooLarge = true;
        // Returning fewer bytes than were handed over makes libcurl end the transfer with
        // CURLE_WRITE_ERROR; tooLarge then tells downloadFile why.
        return 0; // ends the transfer
    }
    t->written += n;
    if (!AfxWriteAll(t->fd, data, n)) {
        t->writeFailed = true;
        // Same ending as for the limit; writeFailed tells this case apart, because libcurl reports
        // both as CURLE_WRITE_ERROR.
        return 0;
    }
    return n;
}

// libcurl's transfer-info callback: total is the expected download size (0 while unknown) and now
// the bytes received; the two upload counts are ignored. A non-zero return makes libcurl stop with
// CURLE_ABORTED_BY_CALLBACK, and cancelled records that this callback asked for it.
int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // Both the pointer and the callable itself are tested, so a manager built without a progress
    // procedure never calls one.
    if (t->progress && *t->progress &&
        (*t->progress)(static_cast<uint64_t>(total), static_cast<uint64_t>(now)) == zanCurlManager::kCancel) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// Backslashes become slashes, so a path written with either separator names the same file here.
fs::path ToPath(const CString& s)
{
    CString t = s;
    t.Replace(u'\\', u'/');
    return fs::path(t.ToUtf8());
}

} // namespace

// The settings are only stored; each request hands them to libcurl afresh through Prepare.
zanCurlManager::zanCurlManager(const CString& proxyAddress, UINT proxyPort, const CString& proxyUser,
                               const CString& proxyPassword, ProgressProc progress)
    : m_strProxy(proxyAddress), m_nProxyPort(proxyPort), m_strProxyUser(proxyUser),
      m_strProxyPassword(proxyPassword), m_progress(std::move(progress))
{
}

// Only the post handle lives across calls; downloadFile and getFileTime clean up their own handles
// before they return.
zanCurlManager::~zanCurlManager()
{
    if (m_pPostHandle)
        Curl::easy_cleanup(static_cast<CURL*>(m_pPostHandle));
}

// Takes effect at the next request. stallSeconds is the LOW_SPEED_TIME window, which
// SetMinimumRate also sets; whichever of the two is called last wins.
void zanCurlManager::SetTimeouts(long connectSeconds, long stallSeconds)
{
    m_nConnectTimeout = connectSeconds;
    m_nStallTimeout = stallSeconds;
}

// Both values are raised to at least 1, because a zero in either turns libcurl's low-speed check
// off. For example, SetMinimumRate(0, 30) ends a transfer that averages under 1 byte per second
// for 30 seconds.
void zanCurlManager::SetMinimumRate(long bytesPerSecond, long seconds)
{
    m_nMinRate = std::max(1L, bytesPerSecond);
    m_nStallTimeout = std::max(1L, seconds);
}

// 0 means no total limit: the requests set CURLOPT_TIMEOUT only for a positive value, and a
// negative one is clamped to 0.
void zanCurlManager::SetTotalTimeout(long seconds)
{
    // libcurl refuses a longest time it cannot count in milliseconds, and the transfer would then have none.
    m_nTotalTimeout = std::clamp(seconds, 0L, kMaxTotalTimeout);
}

namespace {

// The options every request shares: http(s) only, certificates checked, the proxy, the time limits.
void Prepare(CURL* curl, const std::string& url, const std::string& proxy, long proxyPort, const std::string& user,
             const std::string& password, const std::string& caFile, long connectTimeout, long stallTimeout,
             long minRate, char* errorBuffer)
{
    Curl::easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The first request may only use http or https; any other scheme fails with
    // CURLE_UNSUPPORTED_PROTOCOL.
    Curl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // What began over https stays on https: a redirect to plain http would hand the transfer to anyone between.
    const bool secure = url.size() >= 8 && std::equal(url.begin(), url.begin() + 8, "https://", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    Curl::easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    Curl::easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Five redirects at most; the sixth ends with CURLE_TOO_MANY_REDIRECTS, whose message in
    // causeOf names this number.
    Curl::easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    Curl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl require that the certificate names the host being contacted.
    Curl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file given, libcurl keeps its built-in certificate store.
    if (!caFile.empty())
        Curl::easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // A status of 400 or above ends the request with CURLE_HTTP_RETURNED_ERROR, so an error page
    // is never written as the file; postData switches this off again.
    Curl::easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // libcurl then uses no signals for its timeouts, which a program with several threads needs.
    Curl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    Curl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, minRate);
    Curl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallTimeout);
    // libcurl writes its message here during easy_perform, so every caller keeps a zeroed buffer
    // of CURL_ERROR_SIZE alive until it has read it.
    Curl::easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!proxy.empty()) {
        Curl::easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        // A port of 0 leaves the port to the proxy address or to libcurl's default.
        if (proxyPort > 0)
            Curl::easy_setopt(curl, CURLOPT_PROXYPORT, proxyPort);
        if (!user.empty()) {
            Curl::easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
            Curl::easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
        }
    } else {
        Curl::easy_setopt(curl, CURLOPT_PROXY, ""); // no proxy from the environment either
    }
}

} // namespace

namespace {

// "scheme://host[:port]" of an address, as a message names the server.
CString ServerOf(const CString& url)
{
    const int scheme = url.Find(u"://");
    if (scheme < 0)
        return url;
    const int slash = url.Find(u'/', scheme + 3);
    return slash < 0 ? url : url.Left(slash);
}

// "3 Sekunden", "35 Minuten", "28 Stunden": whole units not above the time, as "länger als" reads them.
CString DurationText(long seconds)
{
    // Units are rounded down: 119 gives "119 Sekunden", 150 gives "2 Minuten", 7199 gives "119
    // Minuten", 7200 gives "2 Stunden".
    if (seconds < 120)
        return CString::Formatted(u"%ld Sekunden", seconds);
    if (seconds < 2 * 3600)
        return CString::Formatted(u"%ld Minuten", seconds / 60);
    return CString::Formatted(u"%ld Stunden", seconds / 3600);
}

CString ByteText(uint64_t bytes)
{
    // Only exact multiples of 2^20 are shown in MB: 64 << 20 gives "64 MB", while 1500000 gives
    // "1500000 Bytes".
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0)
        return CString::Formatted(u"%s MB", CString::FromUtf8(std::to_string(bytes >> 20)));
    return CString::Formatted(u"%s Bytes", CString::FromUtf8(std::to_string(bytes)));
}

} // namespace

// Turns a DL_ result into a German sentence for the user. The result decides first; only DL_FAILED
// and unknown results go on to the certificate test and the libcurl code. The certificate test
// reads m_nCurlCode rather than curlCode, so callers pass m_nCurlCode as curlCode. m_nStatus, the
// time limits and m_strError must already hold the values of the request being described.
CString zanCurlManager::causeOf(int result, int curlCode, const CString& url, bool connected, double seconds,
                                uint64_t limit) const
{
    const CString server = ServerOf(url);
    switch (result) {
    case DL_OK:
        return CString();
    case DL_CANCELLED:
        return u"Die Übertragung wurde abgebrochen.";
    case DL_LOCALFILE:
        // The local-file message was composed by the caller, so m_strError must be set before this
        // call.
        return m_strError;
    case DL_TOOLARGE:
        return CString::Formatted(u"Der Server %s sendet mehr als die erwarteten %s; die Übertragung wurde "
                                  u"abgebrochen und nichts davon gespeichert.",
                                  server, ByteText(limit));
    case DL_SERVERERROR:
        // m_nStatus is the HTTP status read with CURLINFO_RESPONSE_CODE after the transfer.
        if (m_nStatus == 404 || m_nStatus == 410)
            return CString::Formatted(u"Der Server %s hat die Datei nicht (Fehler %ld).", server, m_nStatus);
        if (m_nStatus == 401 || m_nStatus == 403 || m_nStatus == 407)
            return CString::Formatted(u"Der Server %s verweigert den Zugriff (Fehler %ld).", server, m_nStatus);
        return CString::Formatted(u"Der Server %s meldet einen Fehler (%ld).", server, m_nStatus);
    default:
        break;
    }
    if (IsCertificateError())
        return CString::Formatted(u"Das Zertifikat des Servers %s wird nicht anerkannt.", server);
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return CString::Formatted(u"Der Server %s leitet auf eine Adresse um, die nicht verwendet wird (nach https "
                                  u"nur https, sonst nur http und https).",
                                  server);
    case CURLE_TOO_MANY_REDIRECTS:
        return CString::Formatted(u"Der Server %s leitet zu oft weiter (mehr als 5 Umleitungen).", server);
    // Three limits end in the same code, so the case is worked out from what happened. With no
    // connection it was the connect limit. Otherwise, if the elapsed time reaches the total limit
    // within half a second, it was the total limit: with 600 set, 599.6 seconds gives 600.1 >=
    // 600. Everything else is taken as the low-speed limit.
    case CURLE_OPERATION_TIMEDOUT:
        if (!connected)
            return CString::Formatted(u"Der Server %s ist nicht erreichbar (keine Verbindung in %ld Sekunden).",
                                      server, m_nConnectTimeout);
        if (m_nTotalTimeout > 0 && seconds + 0.5 >= static_cast<double>(m_nTotalTimeout))
            return CString::Formatted(u"Die Übertragung vom Server %s hat länger als %s gedauert und wurde "
                                      u"abgebrochen.",
                                      server, DurationText(m_nTotalTimeout));
        return CString::Formatted(u"Der Server %s sendet zu langsam (weniger als %ld Bytes je Sekunde in %ld "
                                  u"Sekunden); die Übertragung wurde abgebrochen.",
                                  server, m_nMinRate, m_nStallTimeout);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return CString::Formatted(u"Der Server %s ist nicht erreichbar.", server);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return CString::Formatted(u"Die Verbindung zum Server %s ist unterbrochen worden.", server);
    // Comes from the wrappers when libcurl is not loaded or easy_init gave no handle.
    case CURLE_FAILED_INIT:
        return u"Die Übertragung kann nicht beginnen (die Bibliothek libcurl fehlt oder kann nicht geladen werden).";
    default:
        return CString::Formatted(u"Die Übertragung vom Server %s ist fehlgeschlagen (Fehler %d der "
                                  u"Übertragungsbibliothek).",
                                  server, curlCode);
    }
}

// Resets the results of the last request, checks the target and the library before any file is
// made, downloads into a temporary file and renames that file over the target only on DL_OK. The
// result is one of the DL_ codes; m_strError holds a short text and m_strCause the sentence from
// causeOf.
int zanCurlManager::downloadFile(const CString& localPath, const CString& url, bool overwrite, uint64_t maxBytes)
{
    m_strError.Empty();
    m_strCause.Empty();
    m_nStatus = 0;
    m_nCurlCode = 0;
    const fs::path target = ToPath(localPath);
    std::error_code ec;
    // If the existence check itself fails, ec swallows the error and the target is treated as
    // absent.
    if (!overwrite && fs::exists(target, ec)) {
        m_strError = m_strCause = CString(u"Die Datei ist schon vorhanden: ") + localPath;
        return DL_LOCALFILE;
    }
    if (!Curl::Loaded()) {
        m_strError = u"Die Bibliothek libcurl kann nicht geladen werden";
        m_nCurlCode = CURLE_FAILED_INIT;
        m_strCause = causeOf(DL_FAILED, m_nCurlCode, url, false, 0, maxBytes);
        return DL_FAILED;
    }
    // The transfer goes into a new file of an unpredictable name beside the target, made exclusively and never
    // through a link, and is renamed into place only when it came complete.
    std::string temp;
    Transfer t;
    t.limit = maxBytes;
    // The temporary file sits in the target's folder, so the later rename stays within one file
    // system and the target is replaced in a single step.
    t.fd = AfxMakeTempBeside(target.string(), temp);
    if (t.fd < 0) {
        m_strError = m_strCause = CString(u"Die Datei kann nicht geschrieben werden: ") + localPath + u" (" +
                                  AfxFileErrorText(errno) + u")";
        return DL_LOCALFILE;
    }
    t.progress = &m_progress;
    // Even with the library loaded this can give null; every call below then yields
    // CURLE_FAILED_INIT, and the download ends as DL_FAILED with the temporary file given up.
    CURL* curl = Curl::easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, m_nMinRate,
            errorBuffer);
    // A length announced beyond the limit ends the transfer before its first byte.
    Curl::easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                      static_cast<curl_off_t>(std::min<uint64_t>(maxBytes, INT64_MAX)));
    if (m_nTotalTimeout > 0)
        Curl::easy_setopt(curl, CURLOPT_TIMEOUT, m_nTotalTimeout);
    Curl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteData);
    Curl::easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    Curl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    Curl::easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this libcurl never calls the Progress callback.
    Curl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = Curl::easy_perform(curl);
    m_nCurlCode = static_cast<int>(rc);
    // The status and the times are read before easy_cleanup, while the handle is still valid.
    Curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_nStatus);
    double connectTime = 0, totalTime = 0;
    Curl::easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connectTime);
    Curl::easy_getinfo(curl, CURLINFO_TOTAL_TIME, &totalTime);
    Curl::easy_cleanup(curl);

    // The order of the tests matters. WriteData's refusal shows up as CURLE_WRITE_ERROR both for
    // the size limit and for a failed write, so its flags are tested before any libcurl code, and
    // a callback abort counts as cancelled only when the user asked for it.
    int result = DL_OK;
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.cancelled) {
        result = DL_CANCELLED;
        m_strError = u"Abgebrochen";
    } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        result = DL_TOOLARGE;
        m_strError = CString::Formatted(u"more than %s bytes (%s)", CString::FromUtf8(std::to_string(maxBytes)),
                                        CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc)));
    } else if (t.writeFailed) {
        result = DL_LOCALFILE;
        m_strError = CString(u"Die Datei kann nicht geschrieben werden: ") + localPath;
    } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
        result = DL_SERVERERROR;
        m_strError = CString::Formatted(u"Der Server meldet %ld", m_nStatus);
    } else if (rc != CURLE_OK) {
        result = DL_FAILED;
        m_strError = CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc));
    }
    if (result == DL_OK) {
        // A downloaded file is a new file readable by all and written by its user only: neither the temporary's
        // mode nor that of whatever stood under its name (a link there is replaced, never followed).
        ::fchmod(t.fd, 0644);
        int err = 0;
        // If the sync or the rename fails without setting errno, EIO stands in, so the message
        // always has an error text.
        if (!AfxSync(t.fd) || !AfxRename(temp, target.string()))
            err = errno ? errno : EIO;
        if (err != 0)
            AfxAbandonTemp(t.fd, temp);
        else {
            ::close(t.fd);
            // Syncing the folder writes the rename itself to disk, not only the file's bytes.
            AfxSyncFolderOf(target.string());
        }
        if (err != 0) {
            result = DL_LOCALFILE;
            m_strError = CString(u"Die Datei kann nicht ersetzt werden: ") + localPath + u" (" + AfxFileErrorText(err) +
                         u")";
        }
    } else {
        AfxAbandonTemp(t.fd, temp);
    }
    // Any connect time above zero counts as connected, which causeOf uses to tell a connect
    // timeout from the others.
    m_strCause = causeOf(result, m_nCurlCode, url, connectTime > 0, totalTime, maxBytes);
    return result;
}

// Groups the TLS failures of the last request, including CURLE_SSL_CONNECT_ERROR, which also
// covers a failed handshake.
bool zanCurlManager::IsCertificateError() const
{
    switch (static_cast<CURLcode>(m_nCurlCode)) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
        return true;
    default:
        return false;
    }
}

// Network-level failures of the last request; unlike causeOf's grouping, this set includes every
// timeout and leaves out CURLE_PARTIAL_FILE.
bool zanCurlManager::IsUnreachable() const
{
    switch (static_cast<CURLcode>(m_nCurlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return true;
    default:
        return false;
    }
}

// Asks only for the headers (NOBODY) and has libcurl read the file's modification time from them;
// time is written only on DL_OK, as seconds since the epoch. No size limit applies, so causeOf
// gets 0 as its limit.
int zanCurlManager::getFileTime(const CString& url, time_t& time)
{
    m_strError.Empty();
    m_strCause.Empty();
    m_nStatus = 0;
    CURL* curl = Curl::easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, m_nMinRate,
            errorBuffer);
    if (m_nTotalTimeout > 0)
        Curl::easy_setopt(curl, CURLOPT_TIMEOUT, m_nTotalTimeout);
    Curl::easy_setopt(curl, CURLOPT_NOBODY, 1L);
    Curl::easy_setopt(curl, CURLOPT_FILETIME, 1L);
    const CURLcode rc = Curl::easy_perform(curl);
    m_nCurlCode = static_cast<int>(rc);
    Curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_nStatus);
    curl_off_t filetime = -1;
    Curl::easy_getinfo(curl, CURLINFO_FILETIME_T, &filetime);
    double connectTime = 0, totalTime = 0;
    Curl::easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connectTime);
    Curl::easy_getinfo(curl, CURLINFO_TOTAL_TIME, &totalTime);
    Curl::easy_cleanup(curl);
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        m_strError = CString::Formatted(u"Der Server meldet %ld", m_nStatus);
        // A status from the server means a connection was made, so connected is passed as true.
        m_strCause = causeOf(DL_SERVERERROR, m_nCurlCode, url, true, totalTime, 0);
        return DL_SERVERERROR;
    }
    if (rc != CURLE_OK) {
        m_strError = CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc));
        m_strCause = causeOf(DL_FAILED, m_nCurlCode, url, connectTime > 0, totalTime, 0);
        return DL_FAILED;
    }
    // libcurl leaves -1 when the server named no modification time, and the request still
    // succeeds; that case becomes DL_FAILED with a cause of its own.
    if (filetime < 0) {
        m_strError = u"Der Server nennt keine Zeit";
        m_strCause = CString::Formatted(u"Der Server %s nennt keine Zeit der Datei.", ServerOf(url));
        return DL_FAILED;
    }
    time = static_cast<time_t>(filetime);
    return DL_OK;
}

namespace {

// An answer is read up to a limit: a server that sends without end must not take the memory of the machine.
struct LimitedAnswer
{
    // Points to the caller's response string, which collects the answer directly.
    std::string* text;
    size_t limit;
    bool over = false;
};

size_t AppendLimited(char* data, size_t size, size_t count, void* user)
{
    auto* answer = static_cast<LimitedAnswer*>(user);
    const size_t n = size * count;
    // A chunk that would take the answer past the limit is dropped whole: with 900 bytes held, a
    // chunk of 200 and a limit of 1000, over is set and nothing is appended.
    if (answer->text->size() + n > answer->limit) {
        answer->over = true;
        return 0; // ends the transfer
    }
    answer->text->append(data, n);
    return n;
}

} // namespace

// Sends body as a POST and returns the answer in response, whatever the HTTP status; the caller
// reads m_nStatus to tell success from a fault. The handle is kept between calls, so the
// connection can be reused.
int zanCurlManager::postData(const CString& url, const std::string& body, const std::vector<std::string>& headers,
                             const std::string& user, const std::string& password, std::string& response)
{
    m_strError.Empty();
    m_nStatus = 0;
    m_nCurlCode = 0;
    response.clear();
    // The handle is made at the first post; if easy_init fails, the member stays null and the next
    // call tries again.
    if (!m_pPostHandle)
        m_pPostHandle = Curl::easy_init();
    CURL* curl = static_cast<CURL*>(m_pPostHandle);
    Curl::easy_reset(curl); // keeps the open connection, forgets the last request's options
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, m_nMinRate,
            errorBuffer);
    // An error status carries an answer of its own (a fault), so it is read like any other.
    Curl::easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
    // Credentials go only to the host they were meant for.
    Curl::easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl::easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must stay alive until easy_perform returns; the
    // explicit size lets the body contain zero bytes.
    Curl::easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    Curl::easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = Curl::slist_append(list, h.c_str());
    // An empty Expect header removes the "Expect: 100-continue" libcurl would otherwise add, so
    // the body is sent without waiting for the server's go-ahead.
    list = Curl::slist_append(list, "Expect:");
    // The header list must stay alive until easy_perform has run; it is freed right after.
    Curl::easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (!user.empty()) {
        Curl::easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        Curl::easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        Curl::easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    // kMaxPostAnswer is the most the response may hold; m_bAnswerTooLarge reports only on this
    // call.
    LimitedAnswer answer{&response, kMaxPostAnswer};
    m_bAnswerTooLarge = false;
    Curl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendLimited);
    Curl::easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = Curl::easy_perform(curl);
    m_nCurlCode = static_cast<int>(rc);
    Curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_nStatus);
    Curl::slist_free_all(list);
    // No credentials stay behind in the handle between requests.
    Curl::easy_setopt(curl, CURLOPT_USERNAME, "");
    Curl::easy_setopt(curl, CURLOPT_PASSWORD, "");
    // Tested before rc, because a refused chunk also ends the transfer with CURLE_WRITE_ERROR;
    // shrink_to_fit gives back the memory the partial answer took.
    if (answer.over) {
        m_bAnswerTooLarge = true;
        m_strError = CString::Formatted(u"Die Antwort des Servers ist größer als %d MB und wurde nicht gelesen.",
                                        static_cast<int>(kMaxPostAnswer >> 20));
        response.clear();
        response.shrink_to_fit();
        return DL_FAILED;
    }
    // With FAILONERROR off, an HTTP error status still ends in CURLE_OK, so this branch covers
    // only transfer failures.
    if (rc != CURLE_OK) {
        m_strError = CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc));
        response.clear();
        return DL_FAILED;
    }
    return DL_OK;
}
