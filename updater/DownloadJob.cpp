/*
 * Formats byte counts, builds the progress line of the file being fetched, and runs the job's loop
 * over its files. CProgressText keeps the path, a call count and the start tick between calls, so
 * a new path restarts the clock and sets newFile for that call only.
 */
#include "updater/DownloadJob.h"

#include <cmath>
#include <cstdio>

#include "win32/PathUtil.h"

CString formatSize(double bytes)
{
    if (bytes < 0)
        bytes = 0;
    char buf[64];
    if (bytes >= 1073741824.0)
        std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1073741824.0);
    else if (bytes >= 1048576.0)
        std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1048576.0);
    else if (bytes >= 1024.0)
        std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%d Bytes", static_cast<int>(bytes));
    return CString::FromUtf8(buf);
}

CString CProgressText::update(const CString& localPath, double total, double done, uint64_t nowMs)
{
    m_newFile = false;
    // Returns before the path is looked at, so an unknown total neither starts a new file nor sets
    // newFile.
    if (total == 0)
        return CString();
    if (localPath != m_path) {
        m_path = localPath;
        m_calls = 0;
        m_newFile = true;
    }
    if (++m_calls == 1)
        m_start = nowMs;
    const double elapsed = static_cast<double>(nowMs - m_start);
    double remaining = 0;
    if (done > 0 && m_calls > 1)
        remaining = total * (elapsed / done) - elapsed;
    CString remainingText;
    double speed = 0;
    if (elapsed > 500) {
        const long s = static_cast<long>(std::ceil(remaining / 1000.0));
        remainingText = CString::Formatted(u"%d:%02d min", static_cast<int>(s / 60), static_cast<int>(s % 60));
        speed = done / elapsed * 1000.0;
    }
    return CString::Formatted(u"%s %s von %s @ %s/sec (%s)", PathFileNameOf(localPath), formatSize(done),
                              formatSize(total), formatSize(speed), remainingText);
}

void CDownloadJob::run()
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (stop.load())
            break;
        CString cause;
        const int result = download(files[i], cause);
        if (result == 0)
            continue;
        if (result == 3) {
            cancelled = true;
            break;
        }
        errors += files[i].url + u"\r\n";
        if (message)
            message(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s", files[i].url) +
                    (cause.IsEmpty() ? CString() : u"\n" + cause));
        // After the last file there is nothing left to stop, so the question is skipped.
        if (i + 1 == files.size())
            break;
        if (askStop && askStop(u"Soll der Vorgang abgebrochen werden?"))
            break;
    }
}
