// The data-set file ".mmd": reading the header, names and table heads, reading entries and texts on first use,
// and writing the whole set beside the old file before it is renamed into place.
//
// All numbers are 32-bit little-endian words unless said otherwise; a handle is stored as its 24-bit serial.
// A string is a 16-bit length L and L bytes XORed with 0xA7 (UTF-8 in "MMD3", cp1252 in "MMD2").
//
//   offset  width  content
//   0       4      magic "MMD2" or "MMD3"
//   4       4      manufacturer ID, four ASCII characters
//   8       word   format version (2)
//   12      word   handle counter (low 24 bits the last serial)
//           string header text ("MMD3" only)
//           word   name count N, then N x (serial word, string)
//           4      "MMta", then the top-level table count T and T blocks
//           4      "chks", then the checksum word (sum of every string's scrambled bytes as words)
//
// "MMtb" block (every kind but 9): tag, name serial, parent serial, kind, values per key, flags, link serial,
// RegStr, text 2, text 3, text 4 ("MMD3" only), comment, structure (F then F field kinds, or one 0 word),
// sub-table count S, S blocks, entry count, entry length (bytes from that word to the end of the entries),
// entries: kind 8 raw words, kind 7 one string per element, other kinds per key the serial and its values
// (handles as serials, texts as strings, Integer/Float raw words, Struct a record count and its records,
// Void nothing, Bit nothing in "MMD2" and one word per value in "MMD3").
// "MMtm" block (kind 9): tag, block length (from that word to the block's end), name serial, flags, text
// ("MMD3": a string; "MMD2": a 16-bit count and that many unscrambled cp1252 bytes), S, S blocks.
#include "material/store/MatDatenSatz.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "material/store/MatLibrary.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace {

constexpr unsigned char kScramble = 0xA7;
constexpr UINT kAnsiCodePage = 1252;

struct MmdFormatError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::string LocalPath(const CString& path)
{
    return MapWindowsPath(path).ToUtf8();
}

// Sequential reader over a file descriptor with its own buffer; every read is checked against the file's end.
class CMmdIn
{
public:
    explicit CMmdIn(const CString& path)
    {
        // Only a regular file: a pipe or a device would never end.
        m_fd = AfxOpenRegularFile(LocalPath(path));
        if (m_fd < 0)
            throw MmdFormatError(std::string("cannot open: ") + std::strerror(errno));
        struct stat st
        {
        };
        ::fstat(m_fd, &st);
        m_size = static_cast<uint64_t>(st.st_size);
    }
    ~CMmdIn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }
    uint64_t Remaining() const { return m_pos >= m_size ? 0 : m_size - m_pos; }
    void Seek(uint64_t pos)
    {
        if (pos > m_size)
            throw MmdFormatError("position beyond the end of the file");
        m_pos = pos;
    }
    void Skip(uint64_t n) { Seek(m_pos + n); }
    void Read(void* dst, size_t n)
    {
        if (n > Remaining())
            throw MmdFormatError("the file ends too early");
        auto* out = static_cast<char*>(dst);
        while (n > 0) {
            if (m_pos < m_bufStart || m_pos >= m_bufStart + m_buf.size())
                Fill();
            size_t off = static_cast<size_t>(m_pos - m_bufStart);
            size_t take = std::min(n, m_buf.size() - off);
            std::memcpy(out, m_buf.data() + off, take);
            out += take;
            n -= take;
            m_pos += take;
        }
    }
    uint32_t U32()
    {
        unsigned char b[4];
        Read(b, 4);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    uint16_t U16()
    {
        unsigned char b[2];
        Read(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    std::string Tag()
    {
        std::string t(4, '\0');
        Read(t.data(), 4);
        return t;
    }
    std::u16string Str(bool mmd3)
    {
        uint16_t len = U16();
        std::string bytes(len, '\0');
        Read(bytes.data(), len);
        for (char& c : bytes)
            c = static_cast<char>(c ^ kScramble);
        return (mmd3 ? CString::FromUtf8(bytes) : CodePageToString(kAnsiCodePage, bytes)).str();
    }

private:
    void Fill()
    {
        m_buf.resize(65536);
        ssize_t got = ::pread(m_fd, m_buf.data(), m_buf.size(), static_cast<off_t>(m_pos));
        if (got <= 0)
            throw MmdFormatError("read error");
        m_buf.resize(static_cast<size_t>(got));
        m_bufStart = m_pos;
    }
    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    std::vector<char> m_buf;
    uint64_t m_bufStart = 0;
};

// The file in memory while it is written, with the running checksum of its strings.
class CMmdOut
{
public:
    CMmdOut(bool mmd3) : m_bMMD3(mmd3) {}
    void U32(uint32_t v)
    {
        char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        m_buf.append(b, 4);
    }
    void U16(uint16_t v)
    {
        char b[2] = {char(v), char(v >> 8)};
        m_buf.append(b, 2);
    }
    void Tag(const char* t) { m_buf.append(t, 4); }
    size_t Tell() const { return m_buf.size(); }
    void Patch(size_t pos, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_buf[pos + i] = static_cast<char>(v >> (8 * i));
    }
    // A string; false (with the reason) when it does not fit the 16-bit length.
    bool Str(std::u16string_view text, const char* what)
    {
        std::string bytes = m_bMMD3 ? CString(text).ToUtf8() : StringToCodePage(kAnsiCodePage, CString(text));
        if (bytes.size() > 0xFFFF) {
            m_strError.Format(u"Ein Text von %d Bytes (%s) ist länger als die Datei fassen kann (65535 Bytes).",
                              static_cast<int>(bytes.size()), CString(what));
            return false;
        }
        U16(static_cast<uint16_t>(bytes.size()));
        size_t start = m_buf.size();
        for (char c : bytes)
            m_buf.push_back(static_cast<char>(c ^ kScramble));
        for (size_t i = start; i < m_buf.size(); i += 4) {
            uint32_t w = 0;
            for (size_t k = 0; k < 4 && i + k < m_buf.size(); ++k)
                w |= static_cast<uint32_t>(static_cast<unsigned char>(m_buf[i + k])) << (8 * k);
            m_sum += w;
        }
        return true;
    }
    void Raw(const std::string& bytes) { m_buf += bytes; }
    bool m_bMMD3;
    std::string m_buf;
    uint32_t m_sum = 0;
    CString m_strError;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Reading

namespace {

struct CMmdLoadContext
{
    CMatDatenSatz* set;
    CMmdIn& in;
    bool mmd3;
    int version;
};

CMatTableBody* FindByName(std::vector<CMatTableBody*>& list, MMDHANDLE name, bool text)
{
    for (CMatTableBody* t : list)
        if (t->m_hName == name && t->IsTextTable() == text)
            return t;
    return nullptr;
}

void ReadBlock(CMmdLoadContext& c, const std::string& tag, CMatTableBody* parent, std::vector<CMatTableBody*>& list);

void ReadSubTables(CMmdLoadContext& c, CMatTableBody* table)
{
    uint32_t count = c.in.U32();
    if (count > c.in.Remaining() / 8)
        throw MmdFormatError("sub-table count beyond the file");
    for (uint32_t i = 0; i < count; ++i) {
        std::string tag = c.in.Tag();
        if (tag != "MMtb" && tag != "MMtm")
            throw MmdFormatError("a table block lacks its tag");
        ReadBlock(c, tag, table, table->m_subTables);
    }
}

void ReadBlock(CMmdLoadContext& c, const std::string& tag, CMatTableBody* parent, std::vector<CMatTableBody*>& list)
{
    CMatDatenSatz* set = c.set;
    if (tag == "MMtm") {
        uint64_t lenPos = c.in.Tell();
        uint32_t length = c.in.U32();
        MMDHANDLE name = MmdMakeHandle(set->m_nSlot, c.in.U32());
        if (length < 8 || length > c.in.Size() - lenPos)
            throw MmdFormatError("a text table's block length is wrong");
        CMatTableBody* t = FindByName(list, name, true);
        if (!t) {
            t = new CMatTableBody(set, MK_STRLINE, name);
            t->m_pParent = parent;
            list.push_back(t);
        } else {
            for (CMatTableBody* sub : t->m_subTables)
                delete sub;
            t->m_subTables.clear();
        }
        t->m_filePos = lenPos;
        c.in.Seek(lenPos + length);
        return;
    }
    MMDHANDLE name = MmdMakeHandle(set->m_nSlot, c.in.U32());
    c.in.U32(); // parent: nesting says it
    uint32_t kind = c.in.U32();
    uint32_t vpk = c.in.U32();
    if (kind > MK_LAST || kind == MK_STRLINE)
        throw MmdFormatError("a table has an unknown kind");
    if (vpk == 0 || vpk > 4096)
        throw MmdFormatError("a table has an impossible number of values per key");
    auto* t = static_cast<CMatTable*>(FindByName(list, name, false));
    if (t && t->m_nKind != static_cast<int>(kind))
        t = nullptr;
    if (!t) {
        t = new CMatTable(set, static_cast<int>(kind), name, static_cast<int>(vpk));
        t->m_pParent = parent;
        list.push_back(t);
    }
    t->ClearEntries();
    t->m_nValuesPerKey = static_cast<int>(vpk);
    t->m_dwFlags = c.in.U32();
    t->m_hLink = 0;
    if (c.version >= 2) {
        DWORD link = c.in.U32();
        t->m_hLink = link ? MmdMakeHandle(set->m_nSlot, link) : 0;
    }
    t->m_strRegStr = CString(c.in.Str(c.mmd3));
    t->m_bTextPresent = !t->m_strRegStr.IsEmpty();
    t->m_strText2 = CString(c.in.Str(c.mmd3));
    t->m_strText3 = CString(c.in.Str(c.mmd3));
    if (c.mmd3)
        t->m_strText4 = CString(c.in.Str(c.mmd3));
    t->m_strComment = CString(c.in.Str(c.mmd3));
    uint32_t fields = c.in.U32();
    if (fields > 1024)
        throw MmdFormatError("a structure definition is too long");
    std::vector<DWORD> def(1 + fields);
    def[0] = fields;
    for (uint32_t i = 0; i < fields; ++i)
        def[1 + i] = c.in.U32();
    t->SetStruct(def.data());
    if (LPCTSTR text = set->HandleName(name))
        t->m_strName = text;
    ReadSubTables(c, t);
    t->m_nFileKeyCount = static_cast<int>(c.in.U32());
    uint64_t lenPos = c.in.Tell();
    uint32_t length = c.in.U32();
    if (length < 4 || length > c.in.Size() - lenPos)
        throw MmdFormatError("a table's entry length is wrong");
    t->m_nFileEntryBytes = length;
    t->m_filePos = t->m_nFileKeyCount > 0 ? lenPos + 4 : 0;
    t->m_bEntriesLoaded = t->m_filePos == 0;
    if (t->m_filePos == 0)
        t->ChooseFormFor(0);
    c.in.Seek(lenPos + length);
}

CString FileError(const CString& path, const char* what)
{
    CString s;
    s.Format(u"Die Materialdatei %s kann nicht gelesen werden: %s", path, CString(what));
    return s;
}

} // namespace

void CMatDatenSatz::TakeFileStatus()
{
    struct stat st
    {
    };
    if (m_strPath.IsEmpty() || ::stat(LocalPath(m_strPath).c_str(), &st) != 0) {
        m_nFileSize = -1;
        m_nFileTime = 0;
        return;
    }
    m_nFileSize = st.st_size;
    m_nFileTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_bConflictReported = false;
}

bool CMatDatenSatz::LoadFile()
{
    m_bLoaded = true;
    if (m_strPath.IsEmpty())
        return true;
    try {
        CMmdIn in(m_strPath);
        std::string magic = in.Tag();
        if (magic != "MMD2" && magic != "MMD3")
            throw MmdFormatError("no material data-set file");
        bool mmd3 = magic == "MMD3";
        char id[4];
        in.Read(id, 4);
        std::memcpy(m_szID, id, 4);
        m_szID[4] = 0;
        TakeFileStatus();
        m_nFormatVersion = static_cast<int>(in.U32());
        DWORD counter = in.U32() & MMD_SERIAL_MASK;
        m_dwHandleCounter = std::max<DWORD>(MmdMakeHandle(m_nSlot, counter), m_dwHandleCounter);
        if (mmd3) {
            m_strHeaderText = CString(in.Str(true));
            m_bMMD3 = true;
        }
        uint32_t names = in.U32();
        if (names > in.Remaining() / 6)
            throw MmdFormatError("name count beyond the file");
        for (uint32_t i = 0; i < names; ++i) {
            DWORD serial = in.U32() & MMD_SERIAL_MASK;
            EnterName(serial, in.Str(mmd3));
            if (serial > (m_dwHandleCounter & MMD_SERIAL_MASK))
                m_dwHandleCounter = MmdMakeHandle(m_nSlot, serial);
        }
        CMmdLoadContext c{this, in, mmd3, m_nFormatVersion};
        std::string pending;
        while (in.Remaining() >= 4 || !pending.empty()) {
            std::string tag = pending.empty() ? in.Tag() : pending;
            pending.clear();
            if (tag == "MMta") {
                uint32_t count = in.U32();
                for (uint32_t i = 0; i < count; ++i) {
                    std::string t = in.Tag();
                    if (t != "MMtb" && t != "MMtm") {
                        pending = t;
                        break;
                    }
                    ReadBlock(c, t, nullptr, m_tables);
                }
            } else {
                // "chks" and unknown tags carry one word.
                if (in.Remaining() < 4)
                    break;
                in.U32();
            }
        }
    } catch (const MmdFormatError& e) {
        m_strError = FileError(m_strPath, e.what());
        return false;
    }
    if (!m_pArtikelSetGruppen)
        m_pArtikelSetGruppen = FindTopTable(CString(u"ArtikelSetGruppen"));
    ReleaseSpareMemory(); // the names and texts of a large file are read
    return true;
}

bool CMatDatenSatz::ReadEntries(CMatTable* t)
{
    if (t->m_filePos == 0)
        return true;
    uint64_t pos = t->m_filePos;
    t->m_filePos = 0;
    t->m_bEntriesLoaded = true;
    t->ClearEntries();
    const bool mmd3 = m_bMMD3;
    try {
        CMmdIn in(m_strPath);
        in.Seek(pos);
        const uint64_t end = pos - 4 + t->m_nFileEntryBytes;
        const uint32_t count = static_cast<uint32_t>(t->m_nFileKeyCount);
        const int vpk = t->m_nValuesPerKey;
        // Every entry takes at least a word (an element of a text array its length), so a count the rest of the
        // file cannot hold is refused before anything is reserved for it.
        if (uint64_t(count) * (t->m_nKind == MK_STRINGARRAY ? 2 : 4) > in.Remaining())
            throw MmdFormatError("a table holds more entries than the file");
        auto handle = [this](DWORD serial) { return serial ? MmdMakeHandle(m_nSlot, serial) : 0; };
        if (t->m_nKind == MK_DWORDARRAY) {
            t->m_dwElements.resize(count);
            for (uint32_t i = 0; i < count; ++i)
                t->m_dwElements[i] = in.U32();
        } else if (t->m_nKind == MK_STRINGARRAY) {
            t->m_strElements.resize(count);
            for (uint32_t i = 0; i < count; ++i)
                t->m_strElements[i] = in.Str(mmd3);
        } else {
            t->ChooseFormFor(count);
            // Bit values are present when the entries hold a word per value beside each key.
            const bool bitValues = t->m_nKind == MK_BIT && t->m_nFileEntryBytes - 4 == uint64_t(count) * 4 * (1 + vpk);
            for (uint32_t i = 0; i < count; ++i) {
                DWORD key = handle(in.U32() & MMD_SERIAL_MASK);
                DWORD value = 0;
                switch (t->m_nKind) {
                case MK_STRUCT: {
                    uint32_t records = in.U32();
                    const int f = t->FieldCount();
                    if (records > 0 && f > 0) {
                        if (uint64_t(records) * f > in.Remaining())
                            throw MmdFormatError("a structure cell is longer than the file");
                        value = AllocWords((1 + size_t(records) * f) * 4);
                        DWORD* block = ArenaWords(value);
                        block[0] = records;
                        for (uint32_t r = 0; r < records; ++r) {
                            for (int k = 0; k < f; ++k) {
                                DWORD& cell = block[1 + size_t(r) * f + k];
                                if (t->FieldKind(k) == MSF_STRING) {
                                    std::u16string s = in.Str(mmd3);
                                    cell = s.empty() ? 0 : AddPoolString(s);
                                } else if (t->FieldKind(k) == MSF_HANDLE) {
                                    cell = handle(in.U32() & MMD_SERIAL_MASK);
                                } else {
                                    cell = in.U32();
                                }
                            }
                        }
                    }
                    break;
                }
                case MK_VOID:
                    break;
                case MK_BIT:
                    if (!bitValues)
                        break;
                    [[fallthrough]];
                default: {
                    if (vpk > 1)
                        value = AllocWords(size_t(vpk) * 4);
                    DWORD* arr = vpk > 1 ? ArenaWords(value) : nullptr;
                    for (int v = 0; v < vpk; ++v) {
                        DWORD word;
                        if (MatKindIsText(t->m_nKind)) {
                            std::u16string s = in.Str(mmd3);
                            word = s.empty() ? 0 : AddPoolString(s);
                        } else if (t->m_nKind == MK_HANDLE) {
                            word = handle(in.U32() & MMD_SERIAL_MASK);
                        } else {
                            word = in.U32();
                        }
                        if (arr)
                            arr[v] = word;
                        else
                            value = word;
                    }
                    break;
                }
                }
                t->AppendPair(key, value);
            }
        }
        if (in.Tell() > end)
            throw MmdFormatError("a table's entries run beyond their length");
    } catch (const MmdFormatError& e) {
        // The table stays unread, so that a save refuses to replace the file with a part of it.
        t->ClearEntries();
        t->m_filePos = pos;
        t->m_bEntriesLoaded = false;
        m_strError = FileError(m_strPath, e.what());
        MatMessage(m_strError);
        return false;
    }
    ReleaseSpareMemory(); // the entries of a large table are read
    return true;
}

bool CMatDatenSatz::ReadText(CMatTableBody* t)
{
    if (t->m_filePos == 0)
        return true;
    uint64_t pos = t->m_filePos;
    t->m_filePos = 0;
    try {
        CMmdIn in(m_strPath);
        in.Seek(pos);
        in.U32(); // block length
        in.U32(); // name serial
        t->m_dwFlags = in.U32();
        if (m_bMMD3) {
            t->m_strText = CString(in.Str(true)).str();
        } else {
            uint16_t count = in.U16();
            std::string bytes(count, '\0');
            in.Read(bytes.data(), count);
            t->m_strText = CodePageToString(kAnsiCodePage, bytes).str();
        }
        CMmdLoadContext c{this, in, m_bMMD3, m_nFormatVersion};
        ReadSubTables(c, t);
    } catch (const MmdFormatError& e) {
        t->m_filePos = pos;
        m_strError = FileError(m_strPath, e.what());
        MatMessage(m_strError);
        return false;
    }
    return true;
}

bool CMatDatenSatz::CheckFileChange(bool force)
{
    if (m_strPath.IsEmpty() || m_nFileSize < 0 || !m_bLoaded || (m_bBulkWriting && !force))
        return true;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastChangeCheck < std::chrono::milliseconds(50))
        return true;
    m_lastChangeCheck = now;
    struct stat st
    {
    };
    if (::stat(LocalPath(m_strPath).c_str(), &st) != 0)
        return true;
    int64_t time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (st.st_size == m_nFileSize && time == m_nFileTime)
        return true;
    if (m_bModified) {
        // Reloading now would throw away what this process changed: say so once and keep our state.
        if (!m_bConflictReported) {
            m_bConflictReported = true;
            m_strError.Format(MatTr(u"Die Materialdatei %s wurde von einem anderen Programm gespeichert.\n"
                                    u"Ihre ungespeicherten Änderungen bleiben erhalten; die Datei wird nicht neu "
                                    u"geladen."),
                              m_strPath);
            MatMessage(m_strError);
        }
        return false;
    }
    // Every table still in the file is read again from the new file.
    return LoadFile();
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

namespace {

struct CMmdSaveContext
{
    CMatDatenSatz* set;
    CMmdOut& out;
};

bool WriteBlock(CMmdSaveContext& c, CMatTableBody* table);

bool WriteSubTables(CMmdSaveContext& c, CMatTableBody* table)
{
    c.out.U32(static_cast<uint32_t>(table->m_subTables.size()));
    for (CMatTableBody* sub : table->m_subTables)
        if (!WriteBlock(c, sub))
            return false;
    return true;
}

bool WriteBlock(CMmdSaveContext& c, CMatTableBody* table)
{
    CMmdOut& out = c.out;
    CMatDatenSatz* set = c.set;
    const std::string what = table->GetName().ToUtf8();
    if (table->IsTextTable()) {
        out.Tag("MMtm");
        size_t lenPos = out.Tell();
        out.U32(0);
        out.U32(MmdSerialOfHandle(table->m_hName));
        out.U32(table->m_dwFlags);
        const std::u16string& text = table->GetText();
        if (out.m_bMMD3) {
            if (!out.Str(text, what.c_str()))
                return false;
        } else {
            std::string bytes = StringToCodePage(kAnsiCodePage, CString(text));
            if (bytes.size() > 0xFFFF) {
                out.m_strError.Format(u"Der Text der Tabelle %s ist länger als die Datei fassen kann.",
                                      table->GetName());
                return false;
            }
            out.U16(static_cast<uint16_t>(bytes.size()));
            out.Raw(bytes);
        }
        if (!WriteSubTables(c, table))
            return false;
        out.Patch(lenPos, static_cast<uint32_t>(out.Tell() - lenPos));
        return true;
    }
    auto* t = static_cast<CMatTable*>(table);
    out.Tag("MMtb");
    out.U32(MmdSerialOfHandle(t->m_hName));
    out.U32(t->m_pParent ? MmdSerialOfHandle(t->m_pParent->m_hName) : 0);
    out.U32(static_cast<uint32_t>(t->m_nKind));
    out.U32(static_cast<uint32_t>(t->m_nValuesPerKey));
    out.U32(t->m_dwFlags);
    out.U32(MmdSerialOfHandle(t->m_hLink));
    if (!out.Str(t->m_strRegStr.View(), what.c_str()) || !out.Str(t->m_strText2.View(), what.c_str()) ||
        !out.Str(t->m_strText3.View(), what.c_str()))
        return false;
    if (out.m_bMMD3 && !out.Str(t->m_strText4.View(), what.c_str()))
        return false;
    if (!out.Str(t->m_strComment.View(), what.c_str()))
        return false;
    const std::vector<DWORD>& def = t->Struct();
    if (def.empty()) {
        out.U32(0);
    } else {
        for (DWORD w : def)
            out.U32(w);
    }
    if (!WriteSubTables(c, t))
        return false;
    out.U32(static_cast<uint32_t>(t->GetKeyCount()));
    size_t lenPos = out.Tell();
    out.U32(0);
    const int vpk = t->m_nValuesPerKey;
    std::u16string buffer;
    auto text = [set, &buffer](uintptr_t index) {
        CMatText s = set->PoolString(index);
        return s ? s.View(buffer) : std::u16string_view();
    };
    if (t->m_nKind == MK_DWORDARRAY) {
        for (DWORD w : t->m_dwElements)
            out.U32(w);
    } else if (t->m_nKind == MK_STRINGARRAY) {
        for (const std::u16string& s : t->m_strElements)
            if (!out.Str(s, what.c_str()))
                return false;
    } else {
        for (size_t i = 0; i < t->PairCount(); ++i) {
            const CMatTable::CValHolder& h = *t->At(i);
            out.U32(MmdSerialOfHandle(h.key));
            switch (t->m_nKind) {
            case MK_STRUCT: {
                const DWORD* block = t->Words(h);
                const int f = t->FieldCount();
                DWORD records = block && f > 0 ? block[0] : 0;
                out.U32(records);
                for (DWORD r = 0; r < records; ++r) {
                    for (int k = 0; k < f; ++k) {
                        DWORD cell = block[1 + size_t(r) * f + k];
                        if (t->FieldKind(k) == MSF_STRING) {
                            if (!out.Str(text(cell), what.c_str()))
                                return false;
                        } else if (t->FieldKind(k) == MSF_HANDLE) {
                            out.U32(MmdSerialOfHandle(cell));
                        } else {
                            out.U32(cell);
                        }
                    }
                }
                break;
            }
            case MK_VOID:
                break;
            case MK_BIT:
                if (!out.m_bMMD3) {
                    // "MMD2" has no room for bit values; they are never dropped without a word.
                    bool any = false;
                    for (int v = 0; v < vpk; ++v)
                        any = any || (vpk > 1 ? (h.value && t->Words(h)[v]) : h.value);
                    if (any) {
                        out.m_strError.Format(u"Die Bit-Tabelle %s enthält Werte, die eine MMD2-Datei nicht "
                                              u"speichern kann.",
                                              t->GetName());
                        return false;
                    }
                    break;
                }
                [[fallthrough]];
            default:
                for (int v = 0; v < vpk; ++v) {
                    DWORD word = vpk > 1 ? (h.value ? t->Words(h)[v] : 0) : h.value;
                    if (MatKindIsText(t->m_nKind)) {
                        if (!out.Str(text(word), what.c_str()))
                            return false;
                    } else if (t->m_nKind == MK_HANDLE) {
                        out.U32(MmdSerialOfHandle(word));
                    } else {
                        out.U32(word);
                    }
                }
                break;
            }
        }
    }
    out.Patch(lenPos, static_cast<uint32_t>(out.Tell() - lenPos));
    return true;
}

} // namespace

bool CMatDatenSatz::SaveFile(const CString& chosenPath)
{
    // Nothing may refer into the old file once it is replaced (or once the set lives in another file): deleted
    // tables too, since they may be put back after the save.
    std::vector<CMatTableBody*> all(m_tables);
    all.insert(all.end(), m_deleted.begin(), m_deleted.end());
    for (CMatTableBody* t : all) {
        if (!t->EnsureReadDeep()) {
            m_strError.Format(MatTr(u"Die Materialdatei %s konnte nicht vollständig gelesen werden; sie wird nicht "
                                    u"überschrieben."),
                              m_strPath);
            return false;
        }
    }
    const CString oldPath = m_strPath;
    if (!chosenPath.IsEmpty() && chosenPath != m_strPath) {
        // Saved under another name: the old file's lock is no longer ours to keep.
        ReleaseLock(true);
        m_strPath = chosenPath;
    }
    if (m_strPath.IsEmpty()) {
        m_strError = MatTr(u"Der Datensatz hat keinen Dateinamen.");
        return false;
    }
    m_strFolder = PathFolderOf(m_strPath);
    const std::string path = LocalPath(m_strPath);
    if (!CheckWriteProtect(true)) {
        if (!m_strLockProblem.IsEmpty())
            m_strError.Format(MatTr(u"Die Materialdatei %s wurde nicht gespeichert: %s"), m_strPath, m_strLockProblem);
        else
            m_strError.Format(MatTr(u"Die Materialdatei %s ist schreibgeschützt oder gesperrt%s."), m_strPath,
                              LockHolder().IsEmpty() ? CString() : CString(u" von ") + LockHolder());
        m_strPath = oldPath;
        m_strFolder = PathFolderOf(m_strPath);
        return false;
    }
    CMmdOut out(m_bMMD3);
    out.Tag(m_bMMD3 ? "MMD3" : "MMD2");
    char id[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && m_szID[i]; ++i)
        id[i] = m_szID[i];
    out.Raw(std::string(id, 4));
    out.U32(2);
    out.U32(m_dwHandleCounter);
    bool ok = !m_bMMD3 || out.Str(m_strHeaderText.View(), "header");
    if (ok) {
        // In the order of their serials.
        out.U32(static_cast<uint32_t>(Names().Count()));
        Names().ForEach([&](uint32_t serial, std::u16string_view name) {
            if (!ok)
                return;
            out.U32(serial);
            ok = out.Str(name, "name");
        });
    }
    if (ok) {
        out.Tag("MMta");
        out.U32(static_cast<uint32_t>(m_tables.size()));
        CMmdSaveContext c{this, out};
        for (CMatTableBody* t : m_tables)
            if (!(ok = WriteBlock(c, t)))
                break;
    }
    if (!ok) {
        m_strError.Format(MatTr(u"Die Materialdatei %s wurde nicht gespeichert: %s"), m_strPath, out.m_strError);
        if (!oldPath.IsEmpty()) {
            m_strPath = oldPath;
            m_strFolder = PathFolderOf(m_strPath);
        }
        return false;
    }
    out.Tag("chks");
    out.U32(out.m_sum);

    // Written beside the old file under a name of its own and renamed into place, with the old file's mode;
    // the old file is kept as the backup.
    const std::string backup = LocalPath(SideFilePath(m_strPath, u".bak"));
    if (const int err = AfxReplaceFile(path, out.m_buf, backup)) {
        // A link at the file's name or at its backup's (another user's, in a folder others may write) is named
        // with its owner and where it points: the missing right is only a consequence of it.
        struct stat entry
        {
        };
        const bool linkAtFile = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
        const bool linkAtBackup = !linkAtFile && ::lstat(backup.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
        m_strError.Format(MatTr(u"Die Materialdatei %s wurde nicht gespeichert: %s"), m_strPath,
                          linkAtFile     ? AfxPlantedLinkText(path)
                          : linkAtBackup ? AfxPlantedLinkText(backup)
                                         : AfxReplaceRefusalText(path, err));
        if (!oldPath.IsEmpty() && oldPath != m_strPath) {
            ReleaseLock(true); // the other name's lock; the set goes on without one, as before the save
            m_strPath = oldPath;
            m_strFolder = PathFolderOf(m_strPath);
        }
        return false;
    }
    m_nFormatVersion = 2;
    TakeFileStatus();
    m_bModified = false;
    m_bUnavailable = false;
    return true;
}
