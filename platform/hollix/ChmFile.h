// A compiled HTML help file (".chm": pages, pictures and style sheets in one ITSF container), read through chmlib
// and unpacked into a folder where a browser can show it.
#pragma once

#include <string>
#include <vector>

#include "afx/CString.h"

struct chmFile;

class CChmFile
{
public:
    CChmFile() = default;
    ~CChmFile();
    CChmFile(const CChmFile&) = delete;
    CChmFile& operator=(const CChmFile&) = delete;

    // Whether the bytes begin as a compiled help file does.
    static bool HasSignature(const std::string& firstBytes);

    // Opens the file and lists what it holds; false (GetLastError says why) when it is no compiled help file,
    // names a file that would leave the folder it is unpacked into, or is beyond the limits below.
    bool Open(const CString& path);
    void Close();
    // The files it holds for showing, by their names in the file without the leading "/" ("index.htm",
    // "bilder/a.png"); the file's own records ("#SYSTEM", "$WWKeywordLinks/...", "::DataSpace/...") are not among
    // them.
    const std::vector<CString>& GetFiles() const { return m_files; }
    // The start page the file names (its default topic), without a leading "/"; empty when it names none.
    CString GetDefaultTopic() const { return m_strDefaultTopic; }
    // Writes every file below folder, under its name; false (GetLastError) when one cannot be read or written.
    bool Extract(const CString& folder);
    CString GetLastError() const { return m_strError; }

    // Limits: a help file holds some thousands of pages and pictures.
    static constexpr unsigned long long kMaxFileBytes = 1ull << 30;
    static constexpr size_t kMaxEntries = 100000;
    static constexpr unsigned long long kMaxEntryBytes = 64ull << 20;
    static constexpr unsigned long long kMaxTotalBytes = 1ull << 30;

private:
    bool ReadObject(const std::string& name, std::string& bytes, unsigned long long maxBytes);

    chmFile* m_handle = nullptr;
    std::vector<CString> m_files;
    std::vector<std::string> m_names; // as stored ("/index.htm"), beside m_files
    CString m_strDefaultTopic;
    CString m_strError;
};
