// INI files: reading and changing them line by line, keeping comments, order, encoding and line ends.
#include "win32/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

namespace {

// The encoding a file was read in, so that SaveIni writes it back the same way; a file without a
// byte order mark counts as cp1252.
enum class Encoding { Cp1252, Utf16, Utf8 };

// The whole file as lines without their line ends; eol is the single line end written after every
// line on save.
struct IniText
{
    Encoding encoding = Encoding::Cp1252;
    std::u16string eol = u"\r\n";
    std::vector<CString> lines;
};

bool IsSpace(char16_t c)
{
    // Only space and tab are blanks here; any other white space stays part of a key or value.
    return c == u' ' || c == u'\t';
}

CString Trimmed(const CString& s)
{
    int b = 0, e = s.GetLength();
    while (b < e && IsSpace(s[b]))
        ++b;
    // A '\r' left at the end, as from a line ending in "\r\r\n", is trimmed too.
    while (e > b && (IsSpace(s[e - 1]) || s[e - 1] == u'\r'))
        --e;
    return s.Mid(b, e - b);
}

bool SectionName(const CString& line, CString& name)
{
    CString t = Trimmed(line);
    if (t.IsEmpty() || t[0] != u'[')
        return false;
    int close = t.Find(u']');
    // A header without ']' still counts, taking the rest of the line as its name: "[Foo" gives
    // "Foo", and "[Foo] ; x" gives "Foo".
    name = Trimmed(close < 0 ? t.Mid(1) : t.Mid(1, close - 1));
    return true;
}

bool KeyLine(const CString& line, CString& key, CString& value)
{
    CString t = Trimmed(line);
    // Comment lines and headers are never keys, and a line without '=' is neither a key nor a
    // header.
    if (t.IsEmpty() || t[0] == u';' || t[0] == u'[')
        return false;
    int eq = t.Find(u'=');
    if (eq < 0)
        return false;
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
    key = Trimmed(t.Left(eq));
    value = Trimmed(t.Mid(eq + 1));
    // One pair of matching quotes is removed: "'x'" gives x, while "'x" and "'x\"" stay as they
    // are.
    if (value.GetLength() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value[value.GetLength() - 1] == value[0])
        value = value.Mid(1, value.GetLength() - 2);
    return true;
}

CString ResolveIniPath(const CString& fileName)
{
    CString mapped = MapWindowsPath(fileName);
    // A bare file name goes into the folder GetTenvaroHome gives, and the path is then matched
    // without regard to case.
    if (mapped.Find(u'/') < 0)
        mapped = PathJoin(GetTenvaroHome(), mapped);
    return ResolvePathNoCase(mapped);
}

bool ReadIni(const CString& path, IniText& ini)
{
    // Reset first, so a failed read leaves an empty cp1252 text with "\r\n" ends, which a change
    // then saves as a new file.
    ini = IniText{};
    std::string bytes;
    // Only a regular file: a pipe or a device named here would never end.
    if (AfxReadRegularFile(path.ToUtf8(), bytes, size_t(64) << 20) != 0)
        return false;
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        ini.encoding = Encoding::Utf16;
        // Little-endian units after the FF FE mark; an odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.encoding = Encoding::Utf8;
        text = AfxUtf8ToUtf16(std::string_view(bytes).substr(3));
    } else {
        // Every cp1252 byte has a character, so this branch never rejects a file.
        text = CodePageToString(1252, bytes).str();
    }
    size_t crlf = text.find(u"\r\n");
    size_t lf = text.find(u'\n');
    // The first line end decides: "a\nb\r\n" gives "\n", "a\r\nb\n" gives "\r\n", and a text
    // without any line end gets "\r\n".
    ini.eol = (lf != std::u16string::npos && (crlf == std::u16string::npos || crlf + 1 != lf)) ? u"\n" : u"\r\n";
    size_t start = 0;
    // A final line end makes no extra empty line, because the loop stops when start reaches the
    // size; "a\r\n" gives the single line "a".
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        ini.lines.push_back(CString(std::move(line)));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool SaveIni(const CString& path, IniText& ini)
{
    std::u16string text;
    for (const CString& line : ini.lines)
        text += line.str() + ini.eol;
    std::string bytes;
    if (ini.encoding == Encoding::Cp1252) {
        bool lossy = false;
        bytes = StringToCodePage(1252, CString(text), &lossy);
        // A cp1252 file that now holds a character cp1252 lacks is saved as UTF-16, so no
        // character is lost.
        if (lossy)
            ini.encoding = Encoding::Utf16;
    }
    if (ini.encoding == Encoding::Utf16) {
        bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    } else if (ini.encoding == Encoding::Utf8) {
        bytes = "\xEF\xBB\xBF" + AfxUtf16ToUtf8(text);
    }
    std::string target = path.ToUtf8();
    std::error_code ec;
    // A failure to make the folders is ignored; AfxReplaceFile's result decides.
    fs::create_directories(fs::path(target).parent_path(), ec);
    return AfxReplaceFile(target, bytes) == 0;
}

// Range of a section: the header line and the index behind its last line; false when there is none.
bool FindSection(const IniText& ini, const CString& section, size_t& header, size_t& end)
{
    CString name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        // Names are compared without regard to case after trimming; only the first section of a
        // name is found, and later ones with the same name are ignored.
        if (!SectionName(ini.lines[i], name) || name.CompareNoCase(Trimmed(section)) != 0)
            continue;
        header = i;
        end = i + 1;
        // The section ends at the next header or at the end of the file.
        while (end < ini.lines.size() && !SectionName(ini.lines[end], name))
            ++end;
        return true;
    }
    return false;
}

bool FindKey(const IniText& ini, size_t header, size_t end, const CString& key, size_t& line, CString& value)
{
    CString k;
    for (size_t i = header + 1; i < end; ++i) {
        // The first matching key of the section wins.
        if (KeyLine(ini.lines[i], k, value) && k.CompareNoCase(Trimmed(key)) == 0) {
            line = i;
            return true;
        }
    }
    return false;
}

// Read-change-write under a lock file beside the INI file, so two processes do not lose each other's change.
template <class F> bool ChangeIni(const CString& path, F change)
{
    std::string lockName = path.ToUtf8() + ".lock";
    std::error_code ec;
    fs::create_directories(fs::path(lockName).parent_path(), ec);
    // Never through a link at the lock file's name, as the registry's and the LV's lock files.
    int fd = AfxOpenNoFollow(lockName, O_RDWR | O_CREAT | O_NONBLOCK, 0644);
    struct stat st
    {
    };
    // Anything at the lock's name that is not a regular file is turned down; O_NONBLOCK keeps the
    // open from waiting on a FIFO placed there.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return false;
    // Waits for the exclusive lock, trying again when a signal interrupts.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    IniText ini;
    // The result is ignored: a missing file reads as empty, so the first write creates it.
    ReadIni(path, ini);
    bool ok = true;
    // The change returns false when nothing changed; then nothing is written and the result is
    // still true.
    if (change(ini))
        ok = SaveIni(path, ini);
    ::close(fd);
    return ok;
}

bool SetValue(IniText& ini, const CString& section, const CString& key, const CString& value)
{
    size_t header = 0, end = 0, line = 0;
    CString old;
    CString newLine = Trimmed(key) + u"=" + value;
    if (!FindSection(ini, section, header, end)) {
        // A new section goes at the end, after one blank line unless the file is empty or already
        // ends in a blank line.
        if (!ini.lines.empty() && !Trimmed(ini.lines.back()).IsEmpty())
            ini.lines.push_back(CString());
        ini.lines.push_back(u"[" + Trimmed(section) + u"]");
        ini.lines.push_back(newLine);
        return true;
    }
    if (FindKey(ini, header, end, key, line, old)) {
        CString k, v;
        KeyLine(ini.lines[line], k, v);
        CString replaced = k + u"=" + value;
        // The key keeps its spelling from the file but loses its blanks and quotes: "Name = 'x'"
        // set to "y" becomes "Name=y"; a line already equal to that is no change.
        if (ini.lines[line] == replaced)
            return false;
        ini.lines[line] = replaced;
        return true;
    }
    size_t at = end;
    // A new key goes after the section's last non-blank line, so the blank lines before the next
    // header stay in place.
    while (at > header + 1 && Trimmed(ini.lines[at - 1]).IsEmpty())
        --at;
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
    return true;
}

// Copies a list of terminated texts into buffer; Win32 result conventions.
DWORD CopyList(const std::vector<CString>& items, LPTSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // With room only for one terminator, an empty string is returned.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    DWORD pos = 0;
    for (const CString& item : items) {
        for (int i = 0; i < item.GetLength(); ++i) {
            // Two units stay free for the double terminator; on overflow the list is cut mid-item
            // and size - 2 is returned. With size 6 and items "abc" and "de", it writes "abc" and
            // three zeros and returns 4.
            if (pos + 2 >= size) {
                buffer[pos] = 0;
                buffer[pos + 1] = 0;
                return size - 2;
            }
            buffer[pos++] = item[i];
        }
        if (pos + 2 >= size) {
            buffer[pos] = 0;
            buffer[pos + 1] = 0;
            return size - 2;
        }
        buffer[pos++] = 0;
    }
    // The closing extra zero is not counted: "ab" and "c" in a large buffer give "ab\0c\0\0" and
    // return 5.
    buffer[pos] = 0;
    return pos;
}

DWORD CopyText(const CString& text, LPTSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // The text is cut to size - 1 units; the count excludes the terminator.
    DWORD n = std::min<DWORD>(static_cast<DWORD>(text.GetLength()), size - 1);
    std::memcpy(buffer, text.GetString(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

} // namespace

// --- CIniFile ----------------------------------------------------------------------------------------------------

CIniFile::CIniFile(const CString& fileName) : m_strPath(ResolveIniPath(fileName)) {}

bool CIniFile::Exists() const
{
    return PathExists(m_strPath) && !PathIsFolder(m_strPath);
}

bool CIniFile::GetString(const CString& section, const CString& key, CString& value) const
{
    IniText ini;
    size_t header = 0, end = 0, line = 0;
    // Every call reads the file anew; nothing is cached between calls.
    return ReadIni(m_strPath, ini) && FindSection(ini, section, header, end) &&
           FindKey(ini, header, end, key, line, value);
}

CString CIniFile::GetString(const CString& section, const CString& key, const CString& defaultValue) const
{
    CString value;
    return GetString(section, key, value) ? value : defaultValue;
}

int CIniFile::GetInt(const CString& section, const CString& key, int defaultValue) const
{
    CString value;
    if (!GetString(section, key, value))
        return defaultValue;
    int i = 0;
    bool negative = false;
    // Only an optional sign and the leading digits count: "12abc" gives 12 and "abc" gives 0, not
    // the default. The value wraps to 32 bits, so "4294967295" gives -1, and digits beyond that
    // bound are not read.
    if (i < value.GetLength() && (value[i] == u'-' || value[i] == u'+'))
        negative = value[i++] == u'-';
    long long n = 0;
    for (; i < value.GetLength() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        n = n * 10 + (value[i] - u'0');
        if (n > 0xFFFFFFFFLL)
            break;
    }
    return static_cast<int>(static_cast<unsigned int>(negative ? -n : n));
}

std::vector<CString> CIniFile::SectionNames() const
{
    std::vector<CString> names;
    IniText ini;
    if (!ReadIni(m_strPath, ini))
        return names;
    CString name;
    for (const CString& line : ini.lines) {
        if (!SectionName(line, name))
            continue;
        // Sections of the same name in another case are listed once, under their first spelling.
        bool seen = false;
        for (const CString& n : names)
            seen = seen || n.CompareNoCase(name) == 0;
        if (!seen)
            names.push_back(name);
    }
    return names;
}

std::vector<CString> CIniFile::KeyNames(const CString& section) const
{
    std::vector<CString> keys;
    IniText ini;
    size_t header = 0, end = 0;
    if (!ReadIni(m_strPath, ini) || !FindSection(ini, section, header, end))
        return keys;
    CString k, v;
    // A key that appears twice is listed twice.
    for (size_t i = header + 1; i < end; ++i)
        if (KeyLine(ini.lines[i], k, v))
            keys.push_back(k);
    return keys;
}

bool CIniFile::WriteString(const CString& section, const CString& key, const CString& value)
{
    // True also when the value was already there.
    return ChangeIni(m_strPath, [&](IniText& ini) { return SetValue(ini, section, key, value); });
}

bool CIniFile::DeleteKey(const CString& section, const CString& key)
{
    return ChangeIni(m_strPath, [&](IniText& ini) {
        size_t header = 0, end = 0, line = 0;
        CString value;
        if (!FindSection(ini, section, header, end) || !FindKey(ini, header, end, key, line, value))
            return false;
        // Only the first line of the key is removed; a repeated key stays.
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(line));
        return true;
    });
}

bool CIniFile::DeleteSection(const CString& section)
{
    return ChangeIni(m_strPath, [&](IniText& ini) {
        size_t header = 0, end = 0;
        if (!FindSection(ini, section, header, end))
            return false;
        // Removes the header and every line up to the next header, comments and blank lines
        // included.
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
}

// --- Win32 shapes ------------------------------------------------------------------------------------------------

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, DWORD size,
                              LPCTSTR fileName)
{
    if (!fileName)
        return 0;
    CIniFile ini(fileName);
    // A null section lists the section names, and a null key lists the keys of the section.
    if (!section)
        return CopyList(ini.SectionNames(), buffer, size);
    if (!key)
        return CopyList(ini.KeyNames(section), buffer, size);
    CString value;
    if (!ini.GetString(section, key, value)) {
        value = CString(defaultValue ? defaultValue : u"");
        // Only trailing spaces leave the default; tabs and leading spaces stay.
        value.TrimRight(u' ');
    }
    return CopyText(value, buffer, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName)
{
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(CIniFile(fileName).GetInt(section, key, defaultValue));
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName)
{
    if (!section || !fileName)
        return FALSE;
    CIniFile ini(fileName);
    // A null key deletes the section and a null value deletes the key.
    if (!key)
        return ini.DeleteSection(section) ? TRUE : FALSE;
    if (!value)
        return ini.DeleteKey(section, key) ? TRUE : FALSE;
    return ini.WriteString(section, key, value) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNames(LPTSTR buffer, DWORD size, LPCTSTR fileName)
{
    if (!fileName)
        return 0;
    return CopyList(CIniFile(fileName).SectionNames(), buffer, size);
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buffer, DWORD size, LPCTSTR fileName)
{
    if (!section || !fileName)
        return 0;
    IniText text;
    std::vector<CString> lines;
    size_t header = 0, end = 0;
    CIniFile ini(fileName);
    // Each line is given trimmed and as it stands ("key = 'v'" keeps its quotes); blank and
    // comment lines are left out, while lines without '=' are kept.
    if (ReadIni(ini.Path(), text) && FindSection(text, section, header, end)) {
        for (size_t i = header + 1; i < end; ++i) {
            CString t = Trimmed(text.lines[i]);
            if (!t.IsEmpty() && t[0] != u';')
                lines.push_back(t);
        }
    }
    return CopyList(lines, buffer, size);
}
