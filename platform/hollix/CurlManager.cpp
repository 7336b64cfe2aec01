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

bool Loaded()
{
    return Lib().Loaded();
}

CURL* easy_init()
{
    return Loaded() ? Lib()->easy_init() : nullptr;
}

template <class T>
CURLcode easy_setopt(CURL* curl, CURLoption option, T value)
{
    return Loaded() && curl ? Lib()->easy_setopt(curl, option, value) : CURLE_FAILED_INIT;
}

CURLcode easy_perform(CURL* curl)
{
    return Loaded() && curl ? Lib()->easy_perform(curl) : CURLE_FAILED_INIT;
}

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

const char* easy_strerror(CURLcode rc)
{
    return Loaded() ? Lib()->easy_strerror(rc) : "libcurl kann nicht geladen werden";
}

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

struct Transfer
{
    int fd = -1;
    bool writeFailed = false;
    const zanCurlManager::ProgressProc* progress = nullptr;
    bool cancelled = false;
};

size_t WriteData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!AfxWriteAll(t->fd, data, n)) {
        t->writeFailed = true;
        return 0;
    }
    return n;
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->progress && *t->progress &&
        (*t->progress)(static_cast<uint64_t>(total), static_cast<uint64_t>(now)) == zanCurlManager::kCancel) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

fs::path ToPath(const CString& s)
{
    CString t = s;
    t.Replace(u'\\', u'/');
    return fs::path(t.ToUtf8());
}

} // namespace

zanCurlManager::zanCurlManager(const CString& proxyAddress, UINT proxyPort, const CString& proxyUser,
                               const CString& proxyPassword, ProgressProc progress)
    : m_strProxy(proxyAddress), m_nProxyPort(proxyPort), m_strProxyUser(proxyUser),
      m_strProxyPassword(proxyPassword), m_progress(std::move(progress))
{
}

zanCurlManager::~zanCurlManager()
{
    if (m_pPostHandle)
        Curl::easy_cleanup(static_cast<CURL*>(m_pPostHandle));
}

void zanCurlManager::SetTimeouts(long connectSeconds, long stallSeconds)
{
    m_nConnectTimeout = connectSeconds;
    m_nStallTimeout = stallSeconds;
}

namespace {

// The options every request shares: http(s) only, certificates checked, the proxy, the time limits.
void Prepare(CURL* curl, const std::string& url, const std::string& proxy, long proxyPort, const std::string& user,
             const std::string& password, const std::string& caFile, long connectTimeout, long stallTimeout,
             char* errorBuffer)
{
    Curl::easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // What began over https stays on https: a redirect to plain http would hand the transfer to anyone between.
    const bool secure = url.size() >= 8 && std::equal(url.begin(), url.begin() + 8, "https://", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    Curl::easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    Curl::easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl::easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    Curl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        Curl::easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    Curl::easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    Curl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    Curl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallTimeout);
    Curl::easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!proxy.empty()) {
        Curl::easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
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

int zanCurlManager::downloadFile(const CString& localPath, const CString& url, bool overwrite)
{
    m_strError.Empty();
    m_nStatus = 0;
    m_nCurlCode = 0;
    const fs::path target = ToPath(localPath);
    std::error_code ec;
    if (!overwrite && fs::exists(target, ec)) {
        m_strError = CString(u"Die Datei ist schon vorhanden: ") + localPath;
        return DL_LOCALFILE;
    }
    if (!Curl::Loaded()) {
        m_strError = u"Die Bibliothek libcurl kann nicht geladen werden";
        return DL_FAILED;
    }
    // The transfer goes into a new file of an unpredictable name beside the target, made exclusively and never
    // through a link, and is renamed into place only when it came complete.
    std::string temp;
    Transfer t;
    t.fd = AfxMakeTempBeside(target.string(), temp);
    if (t.fd < 0) {
        m_strError = CString(u"Die Datei kann nicht geschrieben werden: ") + localPath + u" (" + AfxFileErrorText(errno) +
                     u")";
        return DL_LOCALFILE;
    }
    t.progress = &m_progress;
    CURL* curl = Curl::easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, errorBuffer);
    Curl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteData);
    Curl::easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    Curl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    Curl::easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    Curl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = Curl::easy_perform(curl);
    m_nCurlCode = static_cast<int>(rc);
    Curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_nStatus);
    Curl::easy_cleanup(curl);

    int result = DL_OK;
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.cancelled) {
        result = DL_CANCELLED;
        m_strError = u"Abgebrochen";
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
        if (!AfxSync(t.fd) || !AfxRename(temp, target.string()))
            err = errno ? errno : EIO;
        if (err != 0)
            AfxAbandonTemp(t.fd, temp);
        else {
            ::close(t.fd);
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
    return result;
}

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

int zanCurlManager::getFileTime(const CString& url, time_t& time)
{
    m_strError.Empty();
    m_nStatus = 0;
    CURL* curl = Curl::easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, errorBuffer);
    Curl::easy_setopt(curl, CURLOPT_NOBODY, 1L);
    Curl::easy_setopt(curl, CURLOPT_FILETIME, 1L);
    const CURLcode rc = Curl::easy_perform(curl);
    m_nCurlCode = static_cast<int>(rc);
    Curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_nStatus);
    curl_off_t filetime = -1;
    Curl::easy_getinfo(curl, CURLINFO_FILETIME_T, &filetime);
    Curl::easy_cleanup(curl);
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        m_strError = CString::Formatted(u"Der Server meldet %ld", m_nStatus);
        return DL_SERVERERROR;
    }
    if (rc != CURLE_OK) {
        m_strError = CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc));
        return DL_FAILED;
    }
    if (filetime < 0) {
        m_strError = u"Der Server nennt keine Zeit";
        return DL_FAILED;
    }
    time = static_cast<time_t>(filetime);
    return DL_OK;
}

namespace {

// An answer is read up to a limit: a server that sends without end must not take the memory of the machine.
struct LimitedAnswer
{
    std::string* text;
    size_t limit;
    bool over = false;
};

size_t AppendLimited(char* data, size_t size, size_t count, void* user)
{
    auto* answer = static_cast<LimitedAnswer*>(user);
    const size_t n = size * count;
    if (answer->text->size() + n > answer->limit) {
        answer->over = true;
        return 0; // ends the transfer
    }
    answer->text->append(data, n);
    return n;
}

} // namespace

int zanCurlManager::postData(const CString& url, const std::string& body, const std::vector<std::string>& headers,
                             const std::string& user, const std::string& password, std::string& response)
{
    m_strError.Empty();
    m_nStatus = 0;
    m_nCurlCode = 0;
    response.clear();
    if (!m_pPostHandle)
        m_pPostHandle = Curl::easy_init();
    CURL* curl = static_cast<CURL*>(m_pPostHandle);
    Curl::easy_reset(curl); // keeps the open connection, forgets the last request's options
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Prepare(curl, url.ToUtf8(), m_strProxy.ToUtf8(), static_cast<long>(m_nProxyPort), m_strProxyUser.ToUtf8(),
            m_strProxyPassword.ToUtf8(), m_strCaFile.ToUtf8(), m_nConnectTimeout, m_nStallTimeout, errorBuffer);
    // An error status carries an answer of its own (a fault), so it is read like any other.
    Curl::easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
    // Credentials go only to the host they were meant for.
    Curl::easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl::easy_setopt(curl, CURLOPT_POST, 1L);
    Curl::easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    Curl::easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = Curl::slist_append(list, h.c_str());
    list = Curl::slist_append(list, "Expect:");
    Curl::easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (!user.empty()) {
        Curl::easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        Curl::easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        Curl::easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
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
    if (answer.over) {
        m_bAnswerTooLarge = true;
        m_strError = CString::Formatted(u"Die Antwort des Servers ist größer als %d MB und wurde nicht gelesen.",
                                        static_cast<int>(kMaxPostAnswer >> 20));
        response.clear();
        response.shrink_to_fit();
        return DL_FAILED;
    }
    if (rc != CURLE_OK) {
        m_strError = CString::FromUtf8(errorBuffer[0] ? errorBuffer : Curl::easy_strerror(rc));
        response.clear();
        return DL_FAILED;
    }
    return DL_OK;
}
