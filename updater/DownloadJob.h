// The download job of the update manager: the packages of the chosen updates fetched one after another, with the
// progress text of the file under way, a question whether to stop after a failed file, and a cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "afx/CString.h"

// "1023 Bytes", "1.0 KB", "1.5 MB", "2.0 GB"; a negative count counts as 0.
CString formatSize(double bytes);

// The progress text of the file being fetched: "<file> <done> von <total> @ <speed>/sec (<m:ss min>)". The speed
// and the remaining time are given once the file has run more than half a second.
class CProgressText
{
public:
    // Empty while the total is unknown. nowMs is a tick count in milliseconds.
    CString update(const CString& localPath, double total, double done, uint64_t nowMs);
    // Set when a new file began with this call (the progress range is then set anew).
    bool newFile() const { return m_newFile; }

private:
    CString m_path;
    int m_calls = 0;
    uint64_t m_start = 0;
    bool m_newFile = false;
};

struct tFiles
{
    CString url;
    CString local;
    uint64_t maxBytes = 0; // the package's size as its signed index gives it: the transfer stops beyond it
};

class CDownloadJob
{
public:
    std::vector<tFiles> files;
    std::atomic<int> stop{0};
    bool cancelled = false;
    CString errors; // the addresses that failed, one a line

    // Fetches one file: the download class's result (0 done, 3 cancelled, else failed, then cause says why in a
    // sentence).
    std::function<int(const tFiles& file, CString& cause)> download;
    // Shows "Fehler beim Herunterladen der Datei:\n<url>" and the cause on the next line.
    std::function<void(const CString& text)> message;
    // "Soll der Vorgang abgebrochen werden?": true for Yes.
    std::function<bool(const CString& text)> askStop;

    // The worker: every file in order until the end, a stop, a cancelled transfer, or Yes to the question.
    void run();
};
