// Downloads of whole files over HTTP and HTTPS as the common runtime offers them (over libcurl).
//
// Only http and https addresses are fetched (also after a redirect, and only https after one from https); the server's certificate and host name are
// checked against the system's certificate store (or a CA file set for an internal server). A file is written
// beside its target (a new file of an unpredictable name, never opened through a link) and renamed into place only
// when it came complete, so a failed or cancelled download leaves what was there before. Every transfer has its
// bounds: the bytes the caller expects at most, a least rate over a span of time, and a longest time in all.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class zanCurlManager
{
public:
    // Results of downloadFile and getFileTime.
    enum Result {
        DL_OK = 0,
        DL_FAILED = 1,         // no connection, refused address, certificate not trusted, broken transfer
        DL_SERVERERROR = 2,    // the server answered with an error status (404 and the like)
        DL_CANCELLED = 3,      // the progress callback answered kCancel
        DL_LOCALFILE = 4,      // the local file could not be written
        DL_TOOLARGE = 5,       // more bytes came (or were announced) than the caller allows
    };
    // What a download may bring at most unless the caller says otherwise.
    static constexpr uint64_t kMaxDownload = uint64_t{16} << 20;
    // What the progress callback answers to stop the transfer.
    static constexpr int kCancel = 42;
    // Called while a transfer runs: bytes expected (0 while unknown) and bytes received so far.
    using ProgressProc = std::function<int(uint64_t total, uint64_t received)>;

    zanCurlManager(const CString& proxyAddress = CString(), UINT proxyPort = 0, const CString& proxyUser = CString(),
                   const CString& proxyPassword = CString(), ProgressProc progress = nullptr);
    ~zanCurlManager();
    zanCurlManager(const zanCurlManager&) = delete;
    zanCurlManager& operator=(const zanCurlManager&) = delete;

    // Fetches the address into the local file. With overwrite cleared an existing local file is kept and the
    // result is DL_LOCALFILE. A transfer that announces or brings more than maxBytes is stopped there and what
    // it wrote removed (DL_TOOLARGE).
    int downloadFile(const CString& localPath, const CString& url, bool overwrite = true,
                     uint64_t maxBytes = kMaxDownload);
    // The modification time the server gives for the address: DL_OK when it was found (time then set).
    int getFileTime(const CString& url, time_t& time);

    // Sends the body by POST with the extra header lines and, when a user is given, basic authentication; the
    // server's answer (also for an error status) comes back in response and its status in GetLastStatus().
    // DL_OK for any answer the server gave, DL_FAILED when none came (the connection is then reopened by the
    // next request). The manager keeps its connection between requests. An answer longer than kMaxPostAnswer is
    // not read: DL_FAILED, with the limit named in GetLastError().
    static constexpr size_t kMaxPostAnswer = size_t{16} << 20;
    int postData(const CString& url, const std::string& body, const std::vector<std::string>& headers,
                 const std::string& user, const std::string& password, std::string& response);

    // A CA file to trust instead of the system's store (for a server with a certificate of its own authority).
    void SetCaFile(const CString& path) { m_strCaFile = path; }
    // Seconds a connection may take to be made, and seconds a transfer may stall before it is given up.
    void SetTimeouts(long connectSeconds, long stallSeconds);
    // The least a download and a file-time query must bring: bytesPerSecond on average over every span of
    // seconds (a server that trickles is given up); and the longest they may take in all (0: no such limit).
    void SetMinimumRate(long bytesPerSecond, long seconds);
    // A longer time in all is taken as this one (about 24 days, the most libcurl counts).
    static constexpr long kMaxTotalTimeout = 2147483;
    void SetTotalTimeout(long seconds);
    // The last failure's technical text (libcurl's own words, for a log).
    CString GetLastError() const { return m_strError; }
    // The last failure of downloadFile or getFileTime as one German sentence naming its cause.
    CString GetLastCause() const { return m_strCause; }
    // Why the last transfer failed: the server's certificate (or the secure connection) was refused, or the server
    // could not be reached at all.
    bool IsCertificateError() const;
    bool IsUnreachable() const;
    // Whether postData's last answer was longer than kMaxPostAnswer (and so not read).
    bool IsAnswerTooLarge() const { return m_bAnswerTooLarge; }
    long GetLastStatus() const { return m_nStatus; }

private:
    // The German sentence for a failed transfer: its result, libcurl's code, whether a connection was made, the
    // seconds it took and the byte limit it had.
    CString causeOf(int result, int curlCode, const CString& url, bool connected, double seconds,
                    uint64_t limit) const;

    CString m_strProxy;
    UINT m_nProxyPort = 0;
    CString m_strProxyUser;
    CString m_strProxyPassword;
    ProgressProc m_progress;
    CString m_strCaFile;
    long m_nConnectTimeout = 30;
    long m_nStallTimeout = 60;
    long m_nMinRate = 1;
    long m_nTotalTimeout = 0;
    CString m_strError;
    CString m_strCause;
    long m_nStatus = 0;
    int m_nCurlCode = 0;
    bool m_bAnswerTooLarge = false;
    void* m_pPostHandle = nullptr; // the connection postData keeps
};
