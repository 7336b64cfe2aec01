// The installer utility library: feature files read into nodes of attributes, answered by type, name and key.
#include "korvane/Korvane.h"

#include <cstdio>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "afx/CString.h"
#include "win32/Module.h"

namespace {

// A feature file is a few kilobytes; anything far larger is no feature file.
constexpr std::streamoff kMaxFileSize = 1 << 20;
// A longer line is reported and skipped, and reading goes on.
constexpr size_t kMaxLineLength = 16384;

// One section of the file: "[type name]" and the key=value lines that follow it.
struct Node
{
    CString type;
    CString name;
    std::vector<std::pair<CString, CString>> attributes; // keys keep their spelling; looked up regardless of case
};

struct ParsedFile
{
    std::vector<Node> nodes;
};

// Shared by every parsed file and guarded by g_mutex: the language suffix set by IUInitLanguage
// and the variables set by IUSetEnvVar, which each lookup reads.
std::mutex g_mutex;
CString g_language;
std::map<CString, CString> g_vars; // upper-case name -> value

CString Trimmed(const std::string& s)
{
    CString t = CString::FromUtf8(s);
    t.Trim();
    return t;
}

// The type is compared without regard to case and the name with it. A null or empty name matches
// the first node of that type, and among duplicate sections the first one wins.
const Node* FindNode(const ParsedFile* file, const char16_t* type, const char16_t* name)
{
    if (!file || !type)
        return nullptr;
    const CString wantedType(type);
    const bool anyName = !name || !*name;
    for (const Node& node : file->nodes) {
        if (node.type.CompareNoCase(wantedType) != 0)
            continue;
        if (anyName || node.name.Compare(CString(name)) == 0)
            return &node;
    }
    return nullptr;
}

const CString* FindKey(const Node& node, const CString& key)
{
    for (const auto& [k, v] : node.attributes) {
        if (k.CompareNoCase(key) == 0)
            return &v;
    }
    return nullptr;
}

// Each "<NAME>" is replaced in the map's sorted order. With DIR set to "/opt/x", "<DIR>/a" becomes
// "/opt/x/a". A value that holds a "<NAME>" sorting later is replaced in turn.
CString Expanded(CString text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [name, value] : g_vars)
        text.Replace(u"<" + name + u">", value);
    return text;
}

// The text is cut to size - 1 characters and always terminated: "abcdef" with size 4 gives "abc".
// The result is still 1 when the text is cut, and 0 only when there is no buffer.
int CopyOut(const CString& text, char16_t* out, int size)
{
    if (!out || size <= 0)
        return 0;
    const int n = std::min(text.GetLength(), size - 1);
    for (int i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
    return 1;
}

// The value of a key, the localised one ("Key[DE]") first.
const CString* FindLocalised(const Node& node, const CString& key)
{
    // The language is copied under the lock and the lock is released before searching. With "DE"
    // and key "Title", "Title[DE]" is tried first and then "Title".
    CString language;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        language = g_language;
    }
    if (!language.IsEmpty()) {
        if (const CString* v = FindKey(node, key + u"[" + language + u"]"))
            return v;
    }
    return FindKey(node, key);
}

} // namespace

extern "C" {

TV_EXPORT void IUGetFileVersion(UINT* major, UINT* minor, UINT* build, UINT* revision)
{
    if (major)
        *major = 2;
    if (minor)
        *minor = 1;
    if (build)
        *build = 0;
    if (revision)
        *revision = 0;
}

// Returns a heap object that the caller must free with IUDestroyParsedInfo, or null when the file
// cannot be read. A missing file is not reported, while other read errors are.
TV_EXPORT void* IUParseFile(const char16_t* path)
{
    if (!path)
        return nullptr;
    const std::string native = CString(path).ToUtf8();
    std::string bytes;
    if (const int err = AfxReadRegularFile(native, bytes, static_cast<size_t>(kMaxFileSize))) {
        if (err == EFBIG)
            std::fprintf(stderr, "%s: zu groß für eine Feature-Datei; sie wird nicht gelesen.\n", native.c_str());
        else if (err != ENOENT)
            std::fprintf(stderr, "%s: %s\n", native.c_str(),
                         AfxFileErrorText(err, AfxFileAccess::Read).ToUtf8().c_str());
        return nullptr;
    }
    std::istringstream in(bytes);
    auto* file = new ParsedFile;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A UTF-8 byte order mark is stripped from the first line only.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxLineLength) {
            std::fprintf(stderr, "%s:%d: Zeile zu lang, übergangen.\n", native.c_str(), number);
            continue;
        }
        // Blank lines and lines starting with ';' or '#' after leading blanks are comments.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#')
            continue;
        if (line[start] == '[') {
            size_t end = line.find(']', start);
            if (end == std::string::npos) {
                std::fprintf(stderr, "%s:%d: Abschnitt ohne \"]\", übergangen.\n", native.c_str(), number);
                continue;
            }
            // "[File readme.txt]" gives type "File" and name "readme.txt", and "[Setup]" gives an
            // empty name. Anything after the ']' is ignored.
            std::string header = line.substr(start + 1, end - start - 1);
            size_t blank = header.find_first_of(" \t");
            Node node;
            node.type = Trimmed(header.substr(0, blank));
            if (blank != std::string::npos)
                node.name = Trimmed(header.substr(blank + 1));
            if (node.type.IsEmpty()) {
                std::fprintf(stderr, "%s:%d: Abschnitt ohne Typ, übergangen.\n", native.c_str(), number);
                continue;
            }
            file->nodes.push_back(std::move(node));
            continue;
        }
        // The line is split at the first '=', so a value may itself contain '='. Lines before the
        // first section or without '=' are skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos || file->nodes.empty()) {
            std::fprintf(stderr, "%s:%d: %s, übergangen.\n", native.c_str(), number,
                         file->nodes.empty() ? "Eintrag vor dem ersten Abschnitt" : "kein \"=\" in der Zeile");
            continue;
        }
        CString key = Trimmed(line.substr(0, eq));
        if (key.IsEmpty()) {
            std::fprintf(stderr, "%s:%d: Eintrag ohne Namen, übergangen.\n", native.c_str(), number);
            continue;
        }
        // Duplicate keys are all kept, but lookups return the first.
        file->nodes.back().attributes.emplace_back(key, Trimmed(line.substr(eq + 1)));
    }
    return file;
}

TV_EXPORT int IUWriteToFile(void* parsed, const char16_t* path)
{
    auto* file = static_cast<ParsedFile*>(parsed);
    if (!file || !path)
        return 0;
    // Comments, blank lines and the source's spacing are lost on writing, while the order of
    // sections and keys is kept.
    std::string text = "; feature file\n";
    for (const Node& node : file->nodes) {
        text += "\n[" + node.type.ToUtf8() + (node.name.IsEmpty() ? "" : " " + node.name.ToUtf8()) + "]\n";
        for (const auto& [k, v] : node.attributes)
            text += k.ToUtf8() + "=" + v.ToUtf8() + "\n";
    }
    // A result of 0 from AfxReplaceFile means success and is returned as 1.
    return AfxReplaceFile(CString(path).ToUtf8(), text) == 0 ? 1 : 0;
}

TV_EXPORT void IUDestroyParsedInfo(void* parsed)
{
    delete static_cast<ParsedFile*>(parsed);
}

TV_EXPORT void IUInitLanguage(const char16_t* language)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_language = language ? CString(language) : CString();
    // A null language clears it, so lookups use only the plain keys.
    g_language.MakeUpper();
}

TV_EXPORT void IUSetEnvVar(const char16_t* name, const char16_t* value)
{
    // Names are stored in upper case, so "dir" and "DIR" are the same variable. A null value
    // removes the variable.
    if (!name || !*name)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    CString key(name);
    key.MakeUpper();
    if (value)
        g_vars[key] = CString(value);
    else
        g_vars.erase(key);
}

TV_EXPORT int IUGetAttribute(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                             const char16_t* attribute, char16_t* out, int size)
{
    // The buffer is emptied first, so every failure leaves an empty string in it.
    CopyOut(CString(), out, size);
    const Node* node = FindNode(static_cast<ParsedFile*>(parsed), nodeType, nodeName);
    if (!node || !attribute)
        return 0;
    const CString* value = FindLocalised(*node, CString(attribute));
    // The localised value is taken first, and its variables are expanded before it is copied out.
    return value ? CopyOut(Expanded(*value), out, size) : 0;
}

TV_EXPORT int IUGetAttributeEx(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                               const char16_t* sub, const char16_t* attribute, char16_t* out, int size)
{
    // The output is emptied and 0 returned; otherwise sub "Icon" and attribute "Path" look up the
    // key "Icon.Path".
    if (!sub || !attribute)
        return CopyOut(CString(), out, size) * 0;
    const CString key = CString(sub) + u"." + CString(attribute);
    return IUGetAttribute(parsed, nodeType, nodeName, key.GetString(), out, size);
}

TV_EXPORT int IUGetNodeAttributes(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                                  const char16_t* index, char16_t* source, char16_t* target, char16_t* extra1,
                                  char16_t* extra2, char16_t* extra3, char16_t* mask, int size)
{
    // The three extra buffers are only emptied here; nothing fills them afterwards.
    for (char16_t* buffer : {source, target, extra1, extra2, extra3, mask})
        CopyOut(CString(), buffer, size);
    const Node* node = FindNode(static_cast<ParsedFile*>(parsed), nodeType, nodeName);
    if (!node || !index)
        return 0;
    const CString* entry = FindKey(*node, CString(index));
    if (!entry)
        return 0;
    // "<source>|<target>|<mask>"
    CString parts[3];
    int pos = 0;
    // The entry is split at the first two '|'. "a|b" gives mask "", "a" fills only the source, and
    // "a|b|c|d" gives "a", "b" and "c|d".
    for (int i = 0; i < 3; ++i) {
        int bar = i < 2 ? entry->Find(u'|', pos) : -1;
        parts[i] = bar < 0 ? entry->Mid(pos) : entry->Mid(pos, bar - pos);
        if (bar < 0) {
            pos = entry->GetLength();
            if (i < 2)
                break;
        } else {
            pos = bar + 1;
        }
    }
    CopyOut(Expanded(parts[0]), source, size);
    CopyOut(Expanded(parts[1]), target, size);
    // Unlike source and target, the mask is copied without variable expansion.
    CopyOut(parts[2], mask, size);
    return 1;
}

TV_EXPORT int IUSetAttribute(void* parsed, const char16_t* nodeType, const char16_t* nodeName,
                             const char16_t* attribute, const char16_t* value)
{
    auto* file = static_cast<ParsedFile*>(parsed);
    if (!file || !nodeType || !attribute)
        return 0;
    // A missing node is appended, with an empty name when the name is null. The pointer to it
    // stays valid only until the next node is appended.
    Node* node = const_cast<Node*>(FindNode(file, nodeType, nodeName));
    if (!node) {
        file->nodes.push_back(Node{CString(nodeType), nodeName ? CString(nodeName) : CString(), {}});
        node = &file->nodes.back();
    }
    const CString key(attribute);
    // An existing key, found without regard to case, keeps its spelling and gets the new value; a
    // null value stores an empty one.
    for (auto& [k, v] : node->attributes) {
        if (k.CompareNoCase(key) == 0) {
            v = value ? CString(value) : CString();
            return 1;
        }
    }
    node->attributes.emplace_back(key, value ? CString(value) : CString());
    return 1;
}

} // extern "C"
