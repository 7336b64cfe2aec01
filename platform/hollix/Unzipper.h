// Archives as the common runtime offers them: zip archives (CUnzipper) and cabinet files (CCabDecompression).
//
// Names inside an archive are compared regardless of case, with "\" and "/" alike. Nothing an archive holds may
// land outside the folder it is unpacked into: an entry whose name is absolute, carries a drive or a ".." part,
// or that is a symbolic or hard link, makes the whole unpacking fail before anything is written (GetLastError
// names the entry). Files are written beside their target and renamed into place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Sent to the notification window while unpacking: wParam carries the bytes written since the last message.
inline constexpr UINT UZM_BYTESWRITTEN = 0x8003;

struct UZ_FileInfo
{
    CString strName; // as stored, with "\" between folders
    uint64_t nUncompressedSize = 0;
    uint64_t nCompressedSize = 0;
    bool bFolder = false;
};

// One archive read through libarchive; the listing is taken when it is opened.
class CArchiveReaderBase
{
public:
    // The receiver of UZM_BYTESWRITTEN (a window's message handler; its answer is not needed).
    using NotifyProc = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    virtual ~CArchiveReaderBase() = default;
    void SetNotifyWindow(NotifyProc notify) { m_notify = std::move(notify); }
    const std::vector<UZ_FileInfo>& GetFileList() const { return m_entries; }
    int GetFileCount() const { return static_cast<int>(m_entries.size()); }
    uint64_t GetTotalUncompressedSize() const;
    CString GetLastError() const { return m_strError; }
    bool IsOpen() const { return !m_strPath.IsEmpty(); }
    // Bounds of what the archive may hold (0: no bound), set before it is opened: its entries, the bytes of one
    // entry unpacked and of all together. An archive beyond them is refused before anything is written where its
    // listing says so, and while it is unpacked where the listing understates it (what was written then goes).
    void SetLimits(size_t maxEntries, uint64_t maxEntryBytes, uint64_t maxTotalBytes)
    {
        m_maxEntries = maxEntries;
        m_maxEntryBytes = maxEntryBytes;
        m_maxTotalBytes = maxTotalBytes;
    }

protected:
    enum class Format { Zip, Cab };
    bool OpenArchive(const CString& path, Format format);
    void CloseArchive();
    // The index of the entry of that name (no case, "\" or "/"), -1 when there is none.
    int FindEntry(const CString& name) const;
    // Unpacks the chosen entries: each to target folder + its name with `strip` leading characters cut off.
    // With check set nothing is written; every existing target that cannot be replaced goes into locked.
    bool Extract(const std::vector<int>& entries, int strip, const CString& targetFolder, bool check,
                 std::vector<CString>* locked);

    CString m_strPath;
    Format m_format = Format::Zip;
    std::vector<UZ_FileInfo> m_entries;
    std::vector<bool> m_unsafe; // per entry: a link, or a name that leaves the folder
    CString m_strError;
    NotifyProc m_notify;
    size_t m_maxEntries = 0;
    uint64_t m_maxEntryBytes = 0;
    uint64_t m_maxTotalBytes = 0;
};

class CUnzipper : public CArchiveReaderBase
{
public:
    CUnzipper() = default;
    explicit CUnzipper(const CString& path) { OpenZip(path); }

    bool OpenZip(const CString& path);
    void CloseZip()
    {
        CloseArchive();
        m_nCurrent = -1;
        m_strFolder.Empty();
    }
    // Makes the entry of that name current (a folder may be named with or without its final separator).
    bool GotoFile(const CString& name);
    bool GotoFirstFile();
    bool GotoNextFile();
    bool GetFileInfo(UZ_FileInfo& info) const;
    // Unpacks the current entry into the folder: a file by its own name, a folder with everything below it
    // (relative to the folder). With check set it writes nothing and lists the targets that cannot be replaced.
    bool UnzipTo(const CString& targetFolder, bool check = false, std::vector<CString>* locked = nullptr);
    // Unpacks every entry into the folder with its full name.
    bool Unzip(const CString& targetFolder, bool check = false, std::vector<CString>* locked = nullptr);

private:
    int m_nCurrent = -1;
    CString m_strFolder; // the current folder when it has no entry of its own ("a\\b\\")
};

class CCabDecompression : public CArchiveReaderBase
{
public:
    bool Open(const CString& path) { return OpenArchive(path, Format::Cab); }
    void Close() { CloseArchive(); }
    // Writes the file of that name into the folder under its name (its folders below the target folder).
    bool ExtractFile(const CString& name, const CString& targetFolder);
};
