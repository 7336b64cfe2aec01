// The registry's files: text form, parsing, and writing under a lock file beside the store with a rename.
#include "win32/RegistryStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"

namespace fs = std::filesystem;

namespace regstore {

namespace {

// First line of every serialized file; Parse skips it like any other line starting with ';'.
const char kHeader[] = "; Tenvaro registry, format 1";
const char kHex[] = "0123456789abcdef";

// High surrogate range; IsLow below is the low one.
bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Four lowercase hex digits, most significant first: 0x1F gives "001f".
void AppendHex4(std::string& out, unsigned v)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(v >> shift) & 0xF];
}

// Appends the text as UTF-8; units that need it go through escape(unit).
template <class Escape> void AppendText(std::string& out, const std::u16string& s, Escape escape)
{
    // A valid surrogate pair is converted as one code point. A lone surrogate goes to escape,
    // which both callers turn into an escape, so the UTF-8 output stays valid.
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
            out += AfxUtf16ToUtf8(s.substr(i, 2));
            ++i;
        } else if (!escape(out, c)) {
            out += AfxUtf16ToUtf8(std::u16string(1, c));
        }
    }
}

std::string Quote(const CString& text)
{
    std::string out = "\"";
    AppendText(out, text.str(), [](std::string& o, char16_t c) {
        switch (c) {
        case u'\\':
            o += "\\\\";
            return true;
        case u'"':
            o += "\\\"";
            return true;
        case u'\n':
            o += "\\n";
            return true;
        case u'\r':
            o += "\\r";
            return true;
        case u'\t':
            o += "\\t";
            return true;
        default:
            if (c < 0x20 || c == 0x7F || IsHigh(c) || IsLow(c)) {
                o += "\\u";
                AppendHex4(o, c);
                return true;
            }
            return false;
        }
    });
    return out + "\"";
}

// '%', control units and lone surrogates become '%' plus four hex digits: "50%" becomes "50%0025".
// ']' needs no escape because Parse takes the line's last ']'.
std::string KeyPart(const CString& name)
{
    std::string out;
    AppendText(out, name.str(), [](std::string& o, char16_t c) {
        if (c == u'%' || c < 0x20 || c == 0x7F || IsHigh(c) || IsLow(c)) {
            o += '%';
            AppendHex4(o, c);
            return true;
        }
        return false;
    });
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Needs exactly digits characters, all hex: "00ff" with 4 gives 255, while "ff" with 4 fails.
bool ParseHex(std::string_view s, unsigned long long& v, size_t digits)
{
    if (s.size() != digits)
        return false;
    v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends behind the closing quote.
bool Unquote(std::string_view s, size_t& pos, std::u16string& out, std::string& error)
{
    if (pos >= s.size() || s[pos] != '"') {
        error = "Text in Anführungszeichen erwartet";
        return false;
    }
    ++pos;
    // Raw UTF-8 bytes collect in pending and are converted in one piece at each escape or the
    // closing quote, so a multi-byte sequence is never split.
    std::string pending;
    auto flush = [&] {
        out += AfxUtf8ToUtf16(pending);
        pending.clear();
    };
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') {
            flush();
            return true;
        }
        if (c != '\\') {
            pending += c;
            continue;
        }
        // A backslash at the very end falls out of the loop to the missing-quote error.
        if (pos >= s.size())
            break;
        char e = s[pos++];
        flush();
        switch (e) {
        case '\\':
            out += u'\\';
            break;
        case '"':
            out += u'"';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        // Exactly four hex digits as one UTF-16 unit, which restores lone surrogates and control
        // units written by Quote.
        case 'u': {
            unsigned long long v;
            if (pos + 4 > s.size() || !ParseHex(s.substr(pos, 4), v, 4)) {
                error = "ungültige Zeichenangabe \\u";
                return false;
            }
            out += static_cast<char16_t>(v);
            pos += 4;
            break;
        }
        default:
            error = "unbekannte Zeichenfolge nach \\";
            return false;
        }
    }
    error = "Text ohne schließendes Anführungszeichen";
    return false;
}

// The inverse of KeyPart: "50%0025" gives "50%". A '%' not followed by four hex digits makes the
// part invalid.
bool UnescapeKeyPart(std::string_view s, CString& name)
{
    std::u16string out;
    std::string pending;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            pending += s[i];
            continue;
        }
        unsigned long long v;
        if (i + 5 > s.size() || !ParseHex(s.substr(i + 1, 4), v, 4))
            return false;
        out += AfxUtf8ToUtf16(pending);
        pending.clear();
        out += static_cast<char16_t>(v);
        i += 4;
    }
    out += AfxUtf8ToUtf16(pending);
    name = CString(std::move(out));
    return true;
}

// The same layout as BytesOf: little-endian units plus a two-byte terminator.
std::vector<BYTE> TextBytes(const std::u16string& text)
{
    std::vector<BYTE> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// The text of string data written the way it is normally stored: whole units ending in one terminator.
bool TextOfBytes(const std::vector<BYTE>& data, std::u16string& text)
{
    // Needs even length and a final zero unit: 41 00 00 00 gives "A". 41 00 fails, so ValueText
    // writes it as hex(1):41,00 and it reads back byte for byte.
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
        return false;
    text.clear();
    for (size_t i = 0; i + 2 < data.size(); i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return true;
}

// The default value (empty name) is written as @. Types 1, 2, 4 and 11 are REG_SZ, REG_EXPAND_SZ,
// REG_DWORD and REG_QWORD as Registry.h defines them. REG_DWORD 513 (01 02 00 00) gives
// =dword:00000201.
std::string ValueText(const Value& v)
{
    std::string out = v.name.IsEmpty() ? std::string("@") : Quote(v.name);
    out += '=';
    std::u16string text;
    if ((v.type == 1 || v.type == 2) && TextOfBytes(v.data, text)) {
        out += v.type == 1 ? "sz:" : "expand_sz:";
        out += Quote(CString(text));
        return out;
    }
    // A DWORD of any other length falls through to hex(4), so its bytes are kept.
    if (v.type == 4 && v.data.size() == 4) {
        unsigned long long d = 0;
        for (int i = 3; i >= 0; --i)
            d = (d << 8) | v.data[static_cast<size_t>(i)];
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08llx", d);
        return out + buf;
    }
    if (v.type == 11 && v.data.size() == 8) {
        unsigned long long d = 0;
        for (int i = 7; i >= 0; --i)
            d = (d << 8) | v.data[static_cast<size_t>(i)];
        char buf[32];
        std::snprintf(buf, sizeof buf, "qword:%016llx", d);
        return out + buf;
    }
    // Anything else, including a string or number of the wrong shape, is written as bytes:
    // REG_BINARY as hex:, other types as hex(type):, e.g. hex(7):61,00.
    out += v.type == 3 ? std::string("hex:") : "hex(" + std::to_string(v.type) + "):";
    for (size_t i = 0; i < v.data.size(); ++i) {
        if (i)
            out += ',';
        out += kHex[v.data[i] >> 4];
        out += kHex[v.data[i] & 0xF];
    }
    return out;
}

// A key gets a [path] section when it has values or no sub-keys; a key with only sub-keys comes
// back through their sections. The top (empty path) never gets a section, so its values are not
// written.
void SerializeKey(const Key& key, const std::string& path, std::string& out)
{
    if (!path.empty() && (!key.values.empty() || key.keys.empty())) {
        out += "\n[" + path + "]\n";
        for (const Value& v : key.values)
            out += ValueText(v) + "\n";
    }
    for (const auto& sub : key.keys)
        SerializeKey(*sub, path.empty() ? KeyPart(sub->name) : path + "\\" + KeyPart(sub->name), out);
}

bool ParseValue(std::string_view line, Value& v, std::string& error)
{
    size_t pos = 0;
    // line is never empty here, since Parse skips empty lines.
    if (line[0] == '@') {
        pos = 1;
    } else {
        std::u16string name;
        if (!Unquote(line, pos, name, error))
            return false;
        v.name = CString(std::move(name));
    }
    if (pos >= line.size() || line[pos] != '=') {
        error = "'=' erwartet";
        return false;
    }
    std::string_view data = line.substr(pos + 1);
    auto starts = [&](std::string_view p) { return data.substr(0, p.size()) == p; };
    if (starts("sz:") || starts("expand_sz:")) {
        v.type = starts("sz:") ? 1 : 2;
        // q points just past the type's colon; the rest must be exactly one quoted text.
        size_t q = data.find(':') + 1;
        std::u16string text;
        if (!Unquote(data, q, text, error))
            return false;
        if (q != data.size()) {
            error = "Text nach dem Wert";
            return false;
        }
        v.data = TextBytes(text);
        return true;
    }
    if (starts("dword:") || starts("qword:")) {
        bool dword = starts("dword:");
        unsigned long long d;
        // Exactly 8 or 16 hex digits, so "dword:201" fails. The number is stored little-endian.
        if (!ParseHex(data.substr(6), d, dword ? 8 : 16)) {
            error = "ungültige Zahl";
            return false;
        }
        v.type = dword ? 4 : 11;
        v.data.clear();
        for (int i = 0; i < (dword ? 4 : 8); ++i)
            v.data.push_back(static_cast<BYTE>((d >> (8 * i)) & 0xFF));
        return true;
    }
    if (starts("hex")) {
        size_t colon = data.find(':');
        if (colon == std::string_view::npos) {
            error = "':' erwartet";
            return false;
        }
        // What lies between "hex" and ':' is empty for REG_BINARY and "(7)" for type 7. At most 9
        // digits keep stoul within a DWORD.
        std::string_view kind = data.substr(3, colon - 3);
        if (kind.empty()) {
            v.type = 3;
        } else {
            if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') {
                error = "ungültiger Typ";
                return false;
            }
            std::string digits(kind.substr(1, kind.size() - 2));
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
                error = "ungültiger Typ";
                return false;
            }
            v.type = static_cast<DWORD>(std::stoul(digits));
        }
        // Two hex digits per byte, separated by commas; nothing after ':' gives empty data.
        std::string_view bytes = data.substr(colon + 1);
        v.data.clear();
        for (size_t i = 0; i < bytes.size();) {
            unsigned long long b;
            if (i + 2 > bytes.size() || !ParseHex(bytes.substr(i, 2), b, 2)) {
                error = "ungültiges Byte";
                return false;
            }
            v.data.push_back(static_cast<BYTE>(b));
            i += 2;
            if (i < bytes.size()) {
                if (bytes[i] != ',') {
                    error = "',' erwartet";
                    return false;
                }
                ++i;
            }
        }
        return true;
    }
    error = "unbekannter Typ des Werts";
    return false;
}

// Inode, size and modification time of the file, or "absent" if stat fails. A complete file
// renamed into place normally has a new inode, so a change by another process shows without
// reading the file.
std::string Signature(const std::string& file)
{
    struct stat st
    {
    };
    if (::stat(file.c_str(), &st) != 0)
        return "absent";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

// An exclusive lock on the store's lock file, shared by every process that uses the store. The lock file is
// opened as the LV's are, never through a link (one at its name, dangling or not, would make or lock a file
// wherever it points): such a store is not written, and the link is named.
class FileLock
{
public:
    // O_NONBLOCK affects only the open. flock then waits until the lock is free, retrying after
    // EINTR.
    explicit FileLock(const std::string& file)
    {
        const std::string name = file + ".lock";
        m_fd = AfxOpenNoFollow(name, O_RDWR | O_CREAT | O_NONBLOCK, 0644);
        struct stat st
        {
        };
        // Anything at the name that is not a regular file is refused with ENODEV, so it is
        // reported below.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            errno = ENODEV;
        }
        if (m_fd < 0) {
            // What somebody put at the name is said; a store this user may not write (the machine's, for most
            // users) fails as it always has, without a word.
            const int err = errno;
            // Only ELOOP (a link at the name) and ENODEV are printed; errors such as EACCES fail
            // silently.
            if (err == ELOOP || err == ENODEV)
                std::fprintf(stderr, "Einstellungen %s: %s\n", name.c_str(),
                             (err == ELOOP ? AfxPlantedLinkText(name) : AfxFileErrorText(err)).ToUtf8().c_str());
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    bool Ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether two names are the same regardless of case: names of ASCII letters (nearly all) compared here, any other
// by the text's own rule.
std::atomic<long long> g_nameComparisons{0};

// Counts every call for NameComparisons. "Run" and "RUN" match through the ASCII fold; if either
// side has a unit of 0x80 or more, CompareNoCase decides, even for different lengths.
bool SameName(const CString& a, const CString& b)
{
    g_nameComparisons.fetch_add(1, std::memory_order_relaxed);
    const std::u16string& x = a.str();
    const std::u16string& y = b.str();
    bool ascii = true;
    for (char16_t c : x)
        ascii = ascii && c < 0x80;
    for (char16_t c : y)
        ascii = ascii && c < 0x80;
    if (!ascii)
        return a.CompareNoCase(b) == 0;
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char16_t p = x[i];
        char16_t q = y[i];
        if (p >= u'A' && p <= u'Z')
            p = static_cast<char16_t>(p + 32);
        if (q >= u'A' && q <= u'Z')
            q = static_cast<char16_t>(q + 32);
        if (p != q)
            return false;
    }
    return true;
}

} // namespace

// --- Key ---------------------------------------------------------------------------------------------------------

Key* Key::FindKey(const CString& n) const
{
    // A linear scan with SameName; the first match wins.
    for (const auto& k : keys)
        if (SameName(k->name, n))
            return k.get();
    return nullptr;
}

// Returns an existing key of the same name. Otherwise inserts before the first key that compares
// greater with CompareNoCase, keeping name order: adding "b" to a, c gives a, b, c.
Key* Key::AddKey(const CString& n)
{
    if (Key* existing = FindKey(n))
        return existing;
    auto key = std::make_unique<Key>();
    key->name = n;
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k->name.CompareNoCase(n) > 0; });
    return keys.insert(at, std::move(key))->get();
}

// Removes the first key whose name compares equal with CompareNoCase; its owning pointer frees the
// subtree.
bool Key::RemoveKey(const CString& n)
{
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k->name.CompareNoCase(n) == 0; });
    if (it == keys.end())
        return false;
    keys.erase(it);
    return true;
}

Value* Key::FindValue(const CString& n)
{
    for (Value& v : values)
        if (SameName(v.name, n))
            return &v;
    return nullptr;
}

// An existing value keeps its place and the case of its name. A new value is appended, which gives
// creation order.
void Key::SetValue(const CString& n, DWORD type, std::vector<BYTE> data)
{
    if (Value* v = FindValue(n)) {
        v->type = type;
        v->data = std::move(data);
        return;
    }
    values.push_back(Value{n, type, std::move(data)});
}

bool Key::RemoveValue(const CString& n)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.name.CompareNoCase(n) == 0; });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

// Empty parts are dropped: "\A\\B\" gives A and B, and an empty path gives none.
std::vector<CString> SplitPath(const CString& path)
{
    std::vector<CString> parts;
    int start = 0;
    while (start <= path.GetLength()) {
        int sep = path.Find(u'\\', start);
        CString part = sep < 0 ? path.Mid(start) : path.Mid(start, sep - start);
        if (!part.IsEmpty())
            parts.push_back(part);
        if (sep < 0)
            break;
        start = sep + 1;
    }
    return parts;
}

std::string Serialize(const Key& root)
{
    std::string out = std::string(kHeader) + "\n";
    SerializeKey(root, std::string(), out);
    return out;
}

// Total SameName calls in this process, read without ordering.
long long NameComparisons()
{
    return g_nameComparisons.load(std::memory_order_relaxed);
}

namespace {

// The name as a look-up key for names of ASCII letters (nearly all), compared as SameName compares them; false
// for any other name, which is then looked for by SameName.
bool AsciiFolded(const CString& name, std::u16string& folded)
{
    // Folds A-Z to lowercase and gives up at the first unit of 0x80 or more, the same split
    // SameName makes.
    folded = name.str();
    for (char16_t& c : folded) {
        if (c >= 0x80)
            return false;
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return true;
}

// A parse's look-ups of keys and values by name, so that a text of n entries is read in about n steps: a key's
// subkeys and values by their folded names. Subkeys are appended while parsing and put in name order at the end.
class ParseIndex
{
public:
    // Indexes are kept per parent pointer. Keys are owned by unique_ptr, so the pointers stay
    // valid while parent.keys grows. New keys are appended and sorted only at the end of Parse.
    Key* AddKey(Key& parent, const CString& name)
    {
        std::u16string folded;
        const bool ascii = AsciiFolded(name, folded);
        auto& index = m_keys[&parent];
        if (ascii) {
            if (const auto it = index.find(folded); it != index.end())
                return it->second;
        } else {
            for (const auto& k : parent.keys)
                if (SameName(k->name, name))
                    return k.get();
        }
        auto key = std::make_unique<Key>();
        key->name = name;
        Key* made = key.get();
        parent.keys.push_back(std::move(key));
        if (ascii)
            index.emplace(std::move(folded), made);
        return made;
    }
    // The index stores a position in key.values, not a pointer, because push_back may move the
    // Values. A repeated name replaces the first value's type and data, as Key::SetValue does.
    void SetValue(Key& key, Value&& value)
    {
        std::u16string folded;
        const bool ascii = AsciiFolded(value.name, folded);
        auto& index = m_values[&key];
        Value* existing = nullptr;
        if (ascii) {
            if (const auto it = index.find(folded); it != index.end())
                existing = &key.values[it->second];
        } else {
            existing = key.FindValue(value.name);
        }
        if (existing != nullptr) {
            existing->type = value.type;
            existing->data = std::move(value.data);
            return;
        }
        if (ascii)
            index.emplace(std::move(folded), key.values.size());
        key.values.push_back(std::move(value));
    }
    // The subkeys in name order, as Key::AddKey keeps them (names that compare equal in the order they came).
    static void SortKeys(Key& key)
    {
        // A stable sort, so names that compare equal keep the order in which they came.
        std::stable_sort(key.keys.begin(), key.keys.end(),
                         [](const auto& a, const auto& b) { return a->name.CompareNoCase(b->name) < 0; });
        for (auto& sub : key.keys)
            SortKeys(*sub);
    }

private:
    std::unordered_map<const Key*, std::unordered_map<std::u16string, Key*>> m_keys;
    std::unordered_map<const Key*, std::unordered_map<std::u16string, std::size_t>> m_values;
};

} // namespace

// Rebuilds root from the text. A bad line is reported as "Zeile n: ..." and skipped. Sections that
// repeat a path add to the same key.
void Parse(const std::string& text, Key& root, std::vector<std::string>& problems)
{
    root.keys.clear();
    root.values.clear();
    ParseIndex index;
    Key* current = nullptr;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // CRLF endings are trimmed. Lines starting with ';' or '#' are comments, the header among
        // them.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        std::string error;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            // Cleared before the checks, so values after a bad header are reported instead of
            // going into the previous key.
            current = nullptr;
            if (close == std::string::npos || close + 1 != line.size()) {
                problems.push_back("Zeile " + std::to_string(number) + ": ']' erwartet");
                continue;
            }
            std::string path = line.substr(1, close - 1);
            Key* key = &root;
            bool ok = true;
            size_t start = 0;
            while (ok && start <= path.size()) {
                size_t sep = path.find('\\', start);
                std::string part = path.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
                CString name;
                if (part.empty() || !UnescapeKeyPart(part, name))
                    ok = false;
                else
                    key = index.AddKey(*key, name);
                if (sep == std::string::npos)
                    break;
                start = sep + 1;
            }
            // key is still root for "[]", which names no key.
            if (!ok || key == &root) {
                problems.push_back("Zeile " + std::to_string(number) + ": ungültiger Schlüsselname");
                continue;
            }
            current = key;
            continue;
        }
        if (!current) {
            problems.push_back("Zeile " + std::to_string(number) + ": Wert außerhalb eines Schlüssels");
            continue;
        }
        Value v;
        if (!ParseValue(line, v, error)) {
            problems.push_back("Zeile " + std::to_string(number) + ": " + error);
            continue;
        }
        index.SetValue(*current, std::move(v));
    }
    ParseIndex::SortKeys(root);
}

// --- Hive --------------------------------------------------------------------------------------------------------

Hive::Hive(std::string file) : m_file(std::move(file)) {}

// Write calls it holding m_mutex and the file lock. The file is reread only when its signature
// changed. After a read error the old tree and signature stay, so the next call tries again.
void Hive::RefreshLocked()
{
    std::string sig = Signature(m_file);
    if (sig == m_signature)
        return;
    std::string text;
    // An absent file parses as empty text, which gives an empty tree.
    if (sig != "absent") {
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream buf;
        buf << in.rdbuf();
        text = buf.str();
        if (!in.good() && !in.eof())
            return; // keep what we have; the next call tries again
    }
    std::vector<std::string> problems;
    Parse(text, m_root, problems);
    // Remembers skipped lines until the next save copies the file aside.
    m_bDamaged = !problems.empty();
    for (const std::string& p : problems)
        std::fprintf(stderr, "Einstellungen %s: %s (Zeile übergangen)\n", m_file.c_str(), p.c_str());
    m_signature = sig;
}

// A damaged file is first kept as file + ".damaged", replacing any earlier copy, and then the tree
// is written. The new signature lets the next RefreshLocked skip rereading this process's own
// write.
bool Hive::SaveLocked()
{
    std::error_code ec;
    fs::create_directories(fs::path(m_file).parent_path(), ec);
    if (m_bDamaged && fs::exists(m_file, ec)) {
        // Lines we could not read would be lost by the rewrite: keep the file as it was beside the store.
        std::string damaged;
        {
            std::ifstream in(m_file, std::ios::binary);
            std::ostringstream buf;
            buf << in.rdbuf();
            if (!in.good() && !in.eof())
                return false;
            damaged = buf.str();
        }
        if (AfxReplaceFile(m_file + ".damaged", damaged) != 0)
            return false;
        m_bDamaged = false;
    }
    if (AfxReplaceFile(m_file, Serialize(m_root)) != 0)
        return false;
    m_signature = Signature(m_file);
    return true;
}

// Order: process mutex, folders, file lock, refresh from the file to pick up other processes'
// changes, f, save. The file lock is held from the refresh to the save, so no other process can
// write in between.
bool Hive::Write(const std::function<void(Key& root, bool& changed)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::error_code ec;
    fs::create_directories(fs::path(m_file).parent_path(), ec);
    FileLock fileLock(m_file);
    if (!fileLock.Ok())
        return false;
    RefreshLocked();
    bool changed = false;
    f(m_root, changed);
    // An unchanged tree returns true without touching the file.
    if (!changed)
        return true;
    if (SaveLocked())
        return true;
    m_signature.clear(); // drop the change from memory: the next read takes the file again
    RefreshLocked();
    return false;
}

// One Hive per file name for the rest of the process, made on first use; the mutex guards only the
// map. Names are compared as strings, so two spellings of one path get two Hives.
Hive& HiveFor(const std::string& file)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Hive>> hives;
    std::lock_guard<std::mutex> lock(mutex);
    auto& hive = hives[file];
    if (!hive)
        hive = std::make_unique<Hive>(file);
    return *hive;
}

} // namespace regstore
