// Loading Jet 3 and Jet 4 files through libmdb into a private in-memory database.
//
// libmdb finds the tables, columns, indexes and rows; the values are decoded here from the row
// bytes, because libmdb's own text forms lose what DAO gives: dates outside 1900..2100, memos longer
// than its bind buffer, the difference between a null and an empty text.
//
// First page of a Jet file (the part read to recognise it):
//   offset  length  meaning
//   0       4       00 01 00 00
//   4       16      "Standard Jet DB\0" (Jet 3, Jet 4) or "Standard ACE DB\0" (Access 2007 and later)
//   0x14    1       version: 0 Jet 3, 1 Jet 4, 2 and more Access 2007 and later
//
// Long values (memo, OLE object) in a row: a 12-byte head
//   0       4       length in bytes, flags in the top two bits: 0x80 inline, 0x40 one page, 0 a chain
//   4       4       page and row of the (first) long-value row: page << 8 | row
//   12      ...     the value itself when inline
// In a chain each long-value row starts with the page and row of the next one (0 at the end).
#include "dao/JetFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "afx/AfxCp1252.h"
#include "afx/CString.h"
#include "dao/CDaoException.h"

// libmdb's header pulls in glib, whose TRUE and FALSE agree with ours.
#include <mdbtools.h>

namespace dao_detail {
namespace {

// A failure inside the load: the file is damaged or uses what this reader cannot take.
struct JetDamage : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t Le64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return static_cast<std::int64_t>(v);
}

template <class T> T Raw(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v); // Jet stores little-endian, as this machine does
    return v;
}

// Jet 4 text: UTF-16LE, or with the head FF FE the "compressed" form, where a zero byte switches
// between one byte per character (the low byte) and two.
std::u16string DecodeJet4(const unsigned char* p, std::size_t n)
{
    std::u16string out;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        p += 2;
        n -= 2;
        out.reserve(n);
        bool compressed = true;
        while (n) {
            if (*p == 0) {
                compressed = !compressed;
                ++p;
                --n;
            } else if (compressed) {
                out += static_cast<char16_t>(*p++);
                --n;
            } else if (n >= 2) {
                out += static_cast<char16_t>(p[0] | p[1] << 8);
                p += 2;
                n -= 2;
            } else {
                break;
            }
        }
        return out;
    }
    out.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2)
        out += static_cast<char16_t>(p[i] | p[i + 1] << 8);
    return out;
}

class JetReader
{
public:
    explicit JetReader(const std::string& path) : m_path(path)
    {
        m_mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (!m_mdb)
            throw JetDamage("the file cannot be read as a Jet database");
        m_jet4 = m_mdb->f->jet_version == MDB_VER_JET4;
        if (m_mdb->f->jet_version != MDB_VER_JET3 && !m_jet4)
            throw JetDamage("Access 2007 and later files are not supported");
        m_pageSize = static_cast<std::size_t>(m_mdb->fmt->pg_size);
    }
    ~JetReader()
    {
        if (m_mdb)
            mdb_close(m_mdb);
    }
    JetReader(const JetReader&) = delete;
    JetReader& operator=(const JetReader&) = delete;

    void LoadInto(Connection& c)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(m_path, ec);
        // A file cut short loses pages at its end; libmdb would read them as "no more rows".
        if (ec || size % m_pageSize != 0)
            throw JetDamage("the file is truncated");
        if (!mdb_read_catalog(m_mdb, MDB_TABLE))
            throw JetDamage("the table catalogue cannot be read");
        std::vector<MdbCatalogEntry*> tables;
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
                tables.push_back(entry);
        }
        // Jet checked the rows when it wrote them; our checks could read some of them differently
        // (text lengths counted apart, rows older than a validation rule), and no row may be lost.
        c.Exec("PRAGMA ignore_check_constraints = 1");
        c.Exec("BEGIN");
        try {
            for (MdbCatalogEntry* entry : tables)
                LoadTable(c, entry);
            c.Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(c.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(c.Db(), "PRAGMA ignore_check_constraints = 0", nullptr, nullptr, nullptr);
            throw;
        }
        c.Exec("PRAGMA ignore_check_constraints = 0");
        c.InvalidateSchema();
    }

private:
    struct Table
    {
        MdbTableDef* def = nullptr;
        ~Table()
        {
            if (def)
                mdb_free_tabledef(def);
        }
    };

    std::string Text(const unsigned char* p, std::size_t n) const
    {
        if (m_jet4)
            return AfxUtf16ToUtf8(DecodeJet4(p, n));
        return AfxUtf16ToUtf8(AfxCp1252Decode(std::string_view(reinterpret_cast<const char*>(p), n)));
    }

    // The bytes of a memo or OLE value whose head starts at start in the current row page.
    std::string LongValue(int start, int size)
    {
        std::string out;
        if (size < MDB_MEMO_OVERHEAD)
            return out;
        const unsigned char* head = m_mdb->pg_buf + start;
        const std::uint32_t word = Le32(head);
        const std::uint32_t length = word & 0x3FFFFFFF;
        if (word & 0x80000000) {
            out.assign(reinterpret_cast<const char*>(head + MDB_MEMO_OVERHEAD),
                       static_cast<std::size_t>(size - MDB_MEMO_OVERHEAD));
            return out;
        }
        std::uint32_t pgRow = Le32(head + 4);
        if (word & 0x40000000) {
            const auto [p, n] = LongValueRow(pgRow);
            out.assign(reinterpret_cast<const char*>(p), n);
            return out;
        }
        if (word & 0xC0000000)
            throw JetDamage("a long value has an unknown form");
        std::set<std::uint32_t> seen;
        while (pgRow) {
            if (!seen.insert(pgRow).second)
                throw JetDamage("a long value's pages run in a circle");
            const auto [p, n] = LongValueRow(pgRow);
            if (n < 4)
                throw JetDamage("a long value's page is broken");
            out.append(reinterpret_cast<const char*>(p + 4), n - 4);
            if (out.size() > length)
                throw JetDamage("a long value is longer than its length says");
            pgRow = Le32(p);
        }
        return out;
    }

    std::pair<const unsigned char*, std::size_t> LongValueRow(std::uint32_t pgRow)
    {
        void* buf = nullptr;
        int offset = 0;
        std::size_t len = 0;
        if (mdb_find_pg_row(m_mdb, static_cast<int>(pgRow), &buf, &offset, &len) != 0 || !buf ||
            static_cast<std::size_t>(offset) + len > m_pageSize)
            throw JetDamage("a long value points outside the file");
        return {static_cast<const unsigned char*>(buf) + offset, len};
    }

    static FieldDef Field(const MdbColumn* col, bool jet4)
    {
        FieldDef f;
        f.name = col->name;
        switch (col->col_type) {
        case MDB_BOOL:
            f.type = jetsql::kBoolean;
            break;
        case MDB_BYTE:
            f.type = jetsql::kByte;
            break;
        case MDB_INT:
            f.type = jetsql::kInteger;
            break;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            f.type = jetsql::kLong;
            break;
        case MDB_MONEY:
            f.type = jetsql::kCurrency;
            break;
        case MDB_FLOAT:
            f.type = jetsql::kSingle;
            break;
        case MDB_DOUBLE:
        case MDB_NUMERIC:
            f.type = jetsql::kDouble;
            break;
        case MDB_DATETIME:
            f.type = jetsql::kDate;
            break;
        case MDB_BINARY:
            f.type = jetsql::kBinary;
            break;
        case MDB_TEXT:
            f.type = jetsql::kText;
            break;
        case MDB_OLE:
            f.type = jetsql::kLongBinary;
            break;
        case MDB_MEMO:
            f.type = jetsql::kMemo;
            break;
        case MDB_REPID:
            f.type = jetsql::kGUID;
            break;
        default:
            throw JetDamage("a column has an unknown type");
        }
        f.size = DefaultSize(f.type);
        if (f.type == jetsql::kText)
            f.size = jet4 ? col->col_size / 2 : col->col_size; // Jet 4 counts the bytes of UTF-16
        if (f.type == jetsql::kBinary)
            f.size = col->col_size;
        if (f.size <= 0 && f.type == jetsql::kText)
            f.size = 255;
        const bool variable = f.type == jetsql::kText || f.type == jetsql::kMemo || f.type == jetsql::kBinary ||
                              f.type == jetsql::kLongBinary;
        f.attributes = variable ? 2 : 1;
        if (col->is_long_auto)
            f.attributes |= 16;
        const auto yes = [col](const char* key) {
            const char* v = mdb_col_get_prop(col, key);
            return v && (std::strcmp(v, "yes") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0);
        };
        f.required = yes("Required");
        f.allowZeroLength = (f.type == jetsql::kText || f.type == jetsql::kMemo) && yes("AllowZeroLength");
        if (const char* d = mdb_col_get_prop(col, "DefaultValue"))
            f.defaultValue = d;
        return f;
    }

    void LoadTable(Connection& c, MdbCatalogEntry* entry)
    {
        Table t;
        t.def = mdb_read_table(entry);
        // mdb_read_indices answers null also when it has read the indexes; they are in the table.
        if (!t.def || !mdb_read_columns(t.def) || (mdb_read_indices(t.def), !t.def->indices))
            throw JetDamage(std::string("the table '") + entry->object_name + "' cannot be read");
        MdbTableDef* table = t.def;
        const unsigned nCols = table->num_cols;
        if (nCols == 0)
            throw JetDamage(std::string("the table '") + entry->object_name + "' has no columns");

        TableDef def;
        def.name = table->name;
        std::vector<int> types(nCols);
        for (unsigned i = 0; i < nCols; ++i) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
            def.fields.push_back(Field(col, m_jet4));
            types[i] = col->col_type;
        }
        // Jet keeps rows written before a field became required; the field information still says
        // required, but the column takes the nulls of those rows.
        std::vector<std::string> required;
        for (FieldDef& f : def.fields)
            if (f.required && f.type != jetsql::kBoolean) {
                required.push_back(f.name);
                f.required = false;
            }
        c.CreateTable(def);
        for (const std::string& name : required) {
            sqlite3_stmt* mark = c.Prepare("UPDATE \"__tv_fields\" SET required = 1 WHERE tbl = ?1 AND name = ?2");
            sqlite3_bind_text(mark, 1, def.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(mark, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            try {
                c.Run(mark);
            } catch (...) {
                sqlite3_finalize(mark);
                throw;
            }
            sqlite3_finalize(mark);
        }

        std::string sql = "INSERT INTO " + jetsql::QuoteName(def.name) + " VALUES (";
        for (unsigned i = 0; i < nCols; ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* st = c.Prepare(sql);
        struct Guard
        {
            sqlite3_stmt* s;
            ~Guard() { sqlite3_finalize(s); }
        } guard{st};

        std::vector<MdbField> fields(nCols);
        unsigned rows = 0;
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            int rowStart = 0;
            std::size_t rowSize = 0;
            if (mdb_find_row(m_mdb, static_cast<int>(table->cur_row) - 1, &rowStart, &rowSize) != 0)
                throw JetDamage("a row cannot be found again");
            rowStart &= 0x1FFF;
            const int n = mdb_crack_row(table, rowStart, rowSize, fields.data());
            if (n < 0)
                throw JetDamage("a row is broken");
            for (unsigned i = 0; i < nCols; ++i) {
                const MdbField& fld = fields[i];
                const int idx = fld.colnum;
                if (idx < 0 || static_cast<unsigned>(idx) >= nCols)
                    throw JetDamage("a row names an unknown column");
                Bind(st, idx + 1, types[static_cast<std::size_t>(idx)], fld);
            }
            c.Run(st);
            ++rows;
        }
        // The row count in the table definition is kept by Jet; fewer rows read means pages were lost.
        if (rows < table->num_rows)
            throw JetDamage(std::string("rows of the table '") + def.name + "' cannot be read");

        for (unsigned i = 0; i < table->num_idxs; ++i) {
            const auto* idx = static_cast<const MdbIndex*>(g_ptr_array_index(table->indices, i));
            if (idx->index_type == 2 || idx->num_keys == 0)
                continue; // the far side of a relationship, not an index of this table
            IndexDef ix;
            ix.name = idx->name;
            ix.primary = idx->index_type == 1;
            ix.unique = ix.primary || (idx->flags & MDB_IDX_UNIQUE);
            ix.ignoreNulls = idx->flags & MDB_IDX_IGNORENULLS;
            ix.required = ix.primary || (idx->flags & MDB_IDX_REQUIRED);
            bool valid = true;
            for (unsigned k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                const int colNum = idx->key_col_num[k] - 1;
                if (colNum < 0 || static_cast<unsigned>(colNum) >= nCols) {
                    valid = false;
                    break;
                }
                ix.fields.emplace_back(def.fields[static_cast<std::size_t>(colNum)].name,
                                       idx->key_col_order[k] == MDB_DESC);
            }
            if (!valid || def.Index(ix.name))
                continue;
            AddIndex(c, def.name, ix);
            def.indexes.push_back(ix);
        }
    }

    // Jet's order and ours can differ in rare cases (characters that fold alike here), so a unique
    // index that our data contradicts is kept as a plain one.
    static void AddIndex(Connection& c, const std::string& table, IndexDef& ix)
    {
        c.Exec("SAVEPOINT tv_jet_index");
        try {
            c.CreateIndex(table, ix);
            c.Exec("RELEASE tv_jet_index");
            return;
        } catch (CDaoException* e) {
            e->Delete();
            c.Exec("ROLLBACK TO tv_jet_index");
            c.Exec("RELEASE tv_jet_index");
            c.InvalidateSchema();
        }
        if (!ix.unique)
            return;
        ix.unique = ix.primary = ix.required = false;
        c.CreateIndex(table, ix);
    }

    void Bind(sqlite3_stmt* st, int param, int type, const MdbField& fld)
    {
        const unsigned char* p = m_mdb->pg_buf + fld.start;
        const bool fits = fld.start >= 0 && fld.siz >= 0 && static_cast<std::size_t>(fld.start + fld.siz) <= m_pageSize;
        if (type == MDB_BOOL) {
            // A Boolean is the null bit itself: set means true.
            sqlite3_bind_int(st, param, fld.is_null ? 0 : -1);
            return;
        }
        if (fld.is_null) {
            sqlite3_bind_null(st, param);
            return;
        }
        if (!fits)
            throw JetDamage("a value lies outside its page");
        auto need = [&](int bytes) {
            if (fld.siz < bytes)
                throw JetDamage("a value is too short for its type");
        };
        switch (type) {
        case MDB_BYTE:
            need(1);
            sqlite3_bind_int(st, param, p[0]);
            return;
        case MDB_INT:
            need(2);
            sqlite3_bind_int(st, param, Raw<std::int16_t>(p));
            return;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            need(4);
            sqlite3_bind_int64(st, param, Raw<std::int32_t>(p));
            return;
        case MDB_MONEY:
            need(8);
            sqlite3_bind_double(st, param, static_cast<double>(Le64(p)) / 10000.0);
            return;
        case MDB_FLOAT:
            need(4);
            sqlite3_bind_double(st, param, static_cast<double>(Raw<float>(p)));
            return;
        case MDB_DOUBLE:
        case MDB_DATETIME:
            need(8);
            sqlite3_bind_double(st, param, Raw<double>(p));
            return;
        case MDB_NUMERIC: {
            need(17);
            gchar* s = mdb_numeric_to_string(m_mdb, fld.start, 0, 0);
            const double d = s ? std::strtod(s, nullptr) : 0.0;
            g_free(s);
            sqlite3_bind_double(st, param, d);
            return;
        }
        case MDB_REPID: {
            need(16);
            gchar* s = mdb_uuid_to_string(m_mdb->pg_buf, fld.start);
            sqlite3_bind_text(st, param, s, -1, SQLITE_TRANSIENT);
            g_free(s);
            return;
        }
        case MDB_TEXT: {
            const std::string s = Text(p, static_cast<std::size_t>(fld.siz));
            sqlite3_bind_text(st, param, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case MDB_BINARY:
            sqlite3_bind_blob(st, param, p, fld.siz, SQLITE_TRANSIENT);
            return;
        case MDB_MEMO: {
            const std::string raw = LongValue(fld.start, fld.siz);
            const std::string s = Text(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
            sqlite3_bind_text(st, param, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case MDB_OLE: {
            const std::string raw = LongValue(fld.start, fld.siz);
            sqlite3_bind_blob(st, param, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
            return;
        }
        default:
            sqlite3_bind_null(st, param);
            return;
        }
    }

    std::string m_path;
    MdbHandle* m_mdb = nullptr;
    bool m_jet4 = false;
    std::size_t m_pageSize = 4096;
};

std::function<bool(const std::string&)>& StandIn()
{
    static std::function<bool(const std::string&)> isStandIn;
    return isStandIn;
}

bool IsStandIn(const std::string& path)
{
    return StandIn() && StandIn()(path);
}

// A stand-in's SQLite content, copied into the in-memory database as a whole.
void LoadStandIn(const std::string& path, Connection& target)
{
    // Opened as immutable: a reader of a file in WAL mode would otherwise leave its index file beside it.
    sqlite3* src = nullptr;
    const std::string uri = "file:" + path + "?immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_backup* b = rc == SQLITE_OK ? sqlite3_backup_init(target.Db(), "main", src, "main") : nullptr;
    if (b) {
        rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    sqlite3_close_v2(src);
    if (!b || rc != SQLITE_DONE)
        Throw(kErrUnrecognizedFormat, path);
    target.InvalidateSchema();
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    ThrowText(kErrUnrecognizedFormat, ErrorText(kErrUnrecognizedFormat, path) + CString::FromUtf8(" (" + why + ")"));
}

} // namespace

void SetJetStandInForTests(std::function<bool(const std::string&)> isStandIn)
{
    StandIn() = std::move(isStandIn);
}

JetKind JetFileKind(const std::string& path)
{
    if (IsStandIn(path))
        return JetKind::Jet4;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[0x15] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return JetKind::None;
    if (head[0] != 0 || head[1] != 1 || head[2] != 0 || head[3] != 0)
        return JetKind::None;
    const char* sig = reinterpret_cast<const char*>(head + 4);
    if (std::memcmp(sig, "Standard ACE DB", 15) == 0)
        return JetKind::Access;
    if (std::memcmp(sig, "Standard Jet DB", 15) != 0)
        return JetKind::None;
    switch (head[0x14]) {
    case 0:
        return JetKind::Jet3;
    case 1:
        return JetKind::Jet4;
    default:
        return JetKind::Access;
    }
}

void LoadJetFile(const std::string& path, Connection& target)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        Throw(kErrFileNotFound, path);
    if (IsStandIn(path)) {
        LoadStandIn(path, target);
        return;
    }
    switch (JetFileKind(path)) {
    case JetKind::None:
        Refuse(path, "no Jet database");
    case JetKind::Access:
        Refuse(path, "Access 2007 and later files are not supported");
    default:
        break;
    }
    try {
        JetReader reader(path);
        reader.LoadInto(target);
    } catch (const JetDamage& e) {
        Refuse(path, e.what());
    } catch (const std::bad_alloc&) {
        Refuse(path, "a value is too large");
    }
}

std::unique_ptr<Connection> OpenJetFile(const std::string& path)
{
    auto c = std::make_unique<Connection>(Connection::InMemory{}, path);
    LoadJetFile(path, *c);
    c->SealReadOnly();
    return c;
}

} // namespace dao_detail
