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
//
// libmdb trusts what it reads: a badly damaged file can make it crash or loop. So the reading runs in
// a child process that sends the tables and rows through a pipe; this process builds the database
// from them. A child that dies, or sends nothing for a while, means a damaged file.
//
// What the child sends, one record after another (numbers little-endian, texts as length + bytes):
//   'T' table: name, field count, per field name, type, size, attributes, required, allow zero length, default
//   'R' row: per field a kind (0 null, 1 integer, 2 double, 3 text, 4 bytes) and the value
//   'I' index: name, primary, unique, ignore nulls, required, field count, per field name and descending
//   'X' the file is refused: a text saying why
//   'D' done
#include "dao/JetFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// One value of a row as the reader hands it on.
struct JetValue
{
    enum Kind : char { Null, Int, Real, Text, Blob };
    Kind kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

// Receives a file's tables: a table's fields, then its rows, then its indexes.
class JetSink
{
public:
    virtual ~JetSink() = default;
    virtual void Table(const TableDef& def) = 0;
    virtual void Row(const std::vector<JetValue>& values) = 0;
    virtual void Index(const IndexDef& ix) = 0;
};

class JetReader
{
public:
    explicit JetReader(const std::string& path) : m_path(path)
    {
        m_mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (!m_mdb)
            throw JetDamage("die Datei lässt sich nicht als Jet-Datenbank lesen");
        m_jet4 = m_mdb->f->jet_version == MDB_VER_JET4;
        if (m_mdb->f->jet_version != MDB_VER_JET3 && !m_jet4)
            throw JetDamage("Dateien von Access 2007 und später werden nicht gelesen");
        m_pageSize = static_cast<std::size_t>(m_mdb->fmt->pg_size);
        // Jet 3 texts are in the code page the header names; Western files (1252) are decoded by our
        // own table, others through iconv (a code page iconv does not know falls back to 1252).
        const unsigned codePage = m_mdb->f->code_page;
        if (!m_jet4 && codePage != 0 && codePage != 1252)
            m_iconv = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    }
    ~JetReader()
    {
        if (m_iconv != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_iconv);
        if (m_mdb)
            mdb_close(m_mdb);
    }
    JetReader(const JetReader&) = delete;
    JetReader& operator=(const JetReader&) = delete;

    void Read(JetSink& sink)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(m_path, ec);
        // A file cut short loses pages at its end; libmdb would read them as "no more rows".
        if (ec || size % m_pageSize != 0)
            throw JetDamage("die Datei ist abgeschnitten");
        if (!mdb_read_catalog(m_mdb, MDB_TABLE))
            throw JetDamage("das Verzeichnis der Tabellen ist nicht lesbar");
        std::vector<MdbCatalogEntry*> tables;
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
                tables.push_back(entry);
        }
        for (MdbCatalogEntry* entry : tables)
            ReadTable(sink, entry);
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
        if (m_iconv == reinterpret_cast<iconv_t>(-1))
            return AfxUtf16ToUtf8(AfxCp1252Decode(std::string_view(reinterpret_cast<const char*>(p), n)));
        std::string out(n * 4, '\0');
        char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
        char* to = out.data();
        std::size_t inLeft = n, outLeft = out.size();
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0 && iconv(m_iconv, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG || outLeft < 3)
                break;
            // A byte the code page leaves undefined becomes a replacement character.
            ++in;
            --inLeft;
            std::memcpy(to, "\xEF\xBF\xBD", 3);
            to += 3;
            outLeft -= 3;
        }
        out.resize(out.size() - outLeft);
        return out;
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
            throw JetDamage("ein langer Wert hat eine unbekannte Form");
        std::set<std::uint32_t> seen;
        while (pgRow) {
            if (!seen.insert(pgRow).second)
                throw JetDamage("die Seiten eines langen Werts verweisen im Kreis aufeinander");
            const auto [p, n] = LongValueRow(pgRow);
            if (n < 4)
                throw JetDamage("eine Seite eines langen Werts ist beschädigt");
            out.append(reinterpret_cast<const char*>(p + 4), n - 4);
            if (out.size() > length)
                throw JetDamage("ein langer Wert ist länger als angegeben");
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
            throw JetDamage("ein langer Wert verweist aus der Datei hinaus");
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
            throw JetDamage("eine Spalte hat einen unbekannten Typ");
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

    void ReadTable(JetSink& sink, MdbCatalogEntry* entry)
    {
        Table t;
        t.def = mdb_read_table(entry);
        // mdb_read_indices answers null also when it has read the indexes; they are in the table.
        if (!t.def || !mdb_read_columns(t.def) || (mdb_read_indices(t.def), !t.def->indices))
            throw JetDamage(std::string("die Tabelle '") + entry->object_name + "' ist nicht lesbar");
        MdbTableDef* table = t.def;
        const unsigned nCols = table->num_cols;
        if (nCols == 0)
            throw JetDamage(std::string("die Tabelle '") + entry->object_name + "' hat keine Spalten");

        TableDef def;
        def.name = table->name;
        std::vector<int> types(nCols);
        for (unsigned i = 0; i < nCols; ++i) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
            def.fields.push_back(Field(col, m_jet4));
            types[i] = col->col_type;
        }
        sink.Table(def);

        std::vector<MdbField> fields(nCols);
        std::vector<JetValue> values(nCols);
        unsigned rows = 0;
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            int rowStart = 0;
            std::size_t rowSize = 0;
            if (mdb_find_row(m_mdb, static_cast<int>(table->cur_row) - 1, &rowStart, &rowSize) != 0)
                throw JetDamage("eine Zeile ist nicht wiederzufinden");
            rowStart &= 0x1FFF;
            const int n = mdb_crack_row(table, rowStart, rowSize, fields.data());
            if (n < 0)
                throw JetDamage("eine Zeile ist beschädigt");
            for (unsigned i = 0; i < nCols; ++i) {
                const MdbField& fld = fields[i];
                const int idx = fld.colnum;
                if (idx < 0 || static_cast<unsigned>(idx) >= nCols)
                    throw JetDamage("eine Zeile nennt eine unbekannte Spalte");
                Value(values[static_cast<std::size_t>(idx)], types[static_cast<std::size_t>(idx)], fld);
            }
            sink.Row(values);
            ++rows;
        }
        // The row count in the table definition is kept by Jet; fewer rows read means pages were lost.
        if (rows < table->num_rows)
            throw JetDamage(std::string("Zeilen der Tabelle '") + def.name + "' sind nicht lesbar");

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
            def.indexes.push_back(ix);
            sink.Index(ix);
        }
    }

    void Value(JetValue& v, int type, const MdbField& fld)
    {
        const unsigned char* p = m_mdb->pg_buf + fld.start;
        const bool fits = fld.start >= 0 && fld.siz >= 0 && static_cast<std::size_t>(fld.start + fld.siz) <= m_pageSize;
        auto integer = [&v](std::int64_t i) {
            v.kind = JetValue::Int;
            v.i = i;
        };
        auto real = [&v](double d) {
            v.kind = JetValue::Real;
            v.d = d;
        };
        if (type == MDB_BOOL) {
            // A Boolean is the null bit itself: set means true.
            integer(fld.is_null ? 0 : -1);
            return;
        }
        v.kind = JetValue::Null;
        if (fld.is_null)
            return;
        if (!fits)
            throw JetDamage("ein Wert liegt außerhalb seiner Seite");
        auto need = [&](int bytes) {
            if (fld.siz < bytes)
                throw JetDamage("ein Wert ist zu kurz für seinen Typ");
        };
        switch (type) {
        case MDB_BYTE:
            need(1);
            integer(p[0]);
            return;
        case MDB_INT:
            need(2);
            integer(Raw<std::int16_t>(p));
            return;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            need(4);
            integer(Raw<std::int32_t>(p));
            return;
        case MDB_MONEY:
            need(8);
            real(static_cast<double>(Le64(p)) / 10000.0);
            return;
        case MDB_FLOAT:
            need(4);
            real(static_cast<double>(Raw<float>(p)));
            return;
        case MDB_DOUBLE:
        case MDB_DATETIME:
            need(8);
            real(Raw<double>(p));
            return;
        case MDB_NUMERIC: {
            need(17);
            gchar* s = mdb_numeric_to_string(m_mdb, fld.start, 0, 0);
            real(s ? std::strtod(s, nullptr) : 0.0);
            g_free(s);
            return;
        }
        case MDB_REPID: {
            need(16);
            gchar* s = mdb_uuid_to_string(m_mdb->pg_buf, fld.start);
            v.kind = JetValue::Text;
            v.s = s ? s : "";
            g_free(s);
            return;
        }
        case MDB_TEXT:
            v.kind = JetValue::Text;
            v.s = Text(p, static_cast<std::size_t>(fld.siz));
            return;
        case MDB_BINARY:
            v.kind = JetValue::Blob;
            v.s.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(fld.siz));
            return;
        case MDB_MEMO: {
            const std::string raw = LongValue(fld.start, fld.siz);
            v.kind = JetValue::Text;
            v.s = Text(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
            return;
        }
        case MDB_OLE:
            v.kind = JetValue::Blob;
            v.s = LongValue(fld.start, fld.siz);
            return;
        default:
            return;
        }
    }

    std::string m_path;
    MdbHandle* m_mdb = nullptr;
    bool m_jet4 = false;
    std::size_t m_pageSize = 4096;
    iconv_t m_iconv = reinterpret_cast<iconv_t>(-1);
};

// Builds the tables in a connection, inside one transaction.
class ConnectionSink : public JetSink
{
public:
    explicit ConnectionSink(Connection& c) : m_c(c)
    {
        // Jet checked the rows when it wrote them; our checks could read some of them differently
        // (text lengths counted apart, rows older than a validation rule), and no row may be lost.
        m_c.Exec("PRAGMA ignore_check_constraints = 1");
        m_c.Exec("BEGIN");
    }
    ~ConnectionSink() override
    {
        sqlite3_finalize(m_insert);
        if (!m_done) {
            sqlite3_exec(m_c.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(m_c.Db(), "PRAGMA ignore_check_constraints = 0", nullptr, nullptr, nullptr);
        }
    }
    ConnectionSink(const ConnectionSink&) = delete;
    ConnectionSink& operator=(const ConnectionSink&) = delete;

    void Commit()
    {
        m_c.Exec("COMMIT");
        m_c.Exec("PRAGMA ignore_check_constraints = 0");
        m_done = true;
        m_c.InvalidateSchema();
    }

    void Table(const TableDef& given) override
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        TableDef def = given;
        // Jet keeps rows written before a field became required; the field information still says
        // required, but the column takes the nulls of those rows.
        std::vector<std::string> required;
        for (FieldDef& f : def.fields)
            if (f.required && f.type != jetsql::kBoolean) {
                required.push_back(f.name);
                f.required = false;
            }
        m_c.CreateTable(def);
        for (const std::string& name : required) {
            sqlite3_stmt* mark = m_c.Prepare("UPDATE \"__tv_fields\" SET required = 1 WHERE tbl = ?1 AND name = ?2");
            sqlite3_bind_text(mark, 1, def.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(mark, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            try {
                m_c.Run(mark);
            } catch (...) {
                sqlite3_finalize(mark);
                throw;
            }
            sqlite3_finalize(mark);
        }
        std::string sql = "INSERT INTO " + jetsql::QuoteName(def.name) + " VALUES (";
        for (std::size_t i = 0; i < def.fields.size(); ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
        m_insert = m_c.Prepare(sql);
        m_table = def.name;
        m_columns = def.fields.size();
    }

    void Row(const std::vector<JetValue>& values) override
    {
        if (!m_insert || values.size() != m_columns)
            throw JetDamage("eine Zeile passt nicht zu ihrer Tabelle");
        for (std::size_t i = 0; i < values.size(); ++i) {
            const JetValue& v = values[i];
            const int param = static_cast<int>(i + 1);
            switch (v.kind) {
            case JetValue::Int:
                sqlite3_bind_int64(m_insert, param, v.i);
                break;
            case JetValue::Real:
                sqlite3_bind_double(m_insert, param, v.d);
                break;
            case JetValue::Text:
                sqlite3_bind_text(m_insert, param, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
                break;
            case JetValue::Blob:
                sqlite3_bind_blob(m_insert, param, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(m_insert, param);
                break;
            }
        }
        m_c.Run(m_insert);
    }

    // Jet's order and ours can differ in rare cases (characters that fold alike here), so a unique
    // index that our data contradicts is kept as a plain one.
    void Index(const IndexDef& given) override
    {
        IndexDef ix = given;
        m_c.Exec("SAVEPOINT tv_jet_index");
        try {
            m_c.CreateIndex(m_table, ix);
            m_c.Exec("RELEASE tv_jet_index");
            return;
        } catch (CDaoException* e) {
            e->Delete();
            m_c.Exec("ROLLBACK TO tv_jet_index");
            m_c.Exec("RELEASE tv_jet_index");
            m_c.InvalidateSchema();
        }
        if (!ix.unique)
            return;
        ix.unique = ix.primary = ix.required = false;
        m_c.CreateIndex(m_table, ix);
    }

private:
    Connection& m_c;
    sqlite3_stmt* m_insert = nullptr;
    std::string m_table;
    std::size_t m_columns = 0;
    bool m_done = false;
};

// The child's end of the pipe: records, written in large pieces.
class PipeWriter : public JetSink
{
public:
    explicit PipeWriter(int fd) : m_fd(fd) {}

    void Table(const TableDef& def) override
    {
        Put('T');
        Text(def.name);
        Number(def.fields.size());
        for (const FieldDef& f : def.fields) {
            Text(f.name);
            Number(static_cast<std::uint64_t>(f.type));
            Number(static_cast<std::uint64_t>(f.size));
            Number(static_cast<std::uint64_t>(f.attributes));
            Put(f.required ? 1 : 0);
            Put(f.allowZeroLength ? 1 : 0);
            Text(f.defaultValue);
        }
    }
    void Row(const std::vector<JetValue>& values) override
    {
        Put('R');
        for (const JetValue& v : values) {
            Put(v.kind);
            if (v.kind == JetValue::Int)
                Number(static_cast<std::uint64_t>(v.i));
            else if (v.kind == JetValue::Real) {
                std::uint64_t bits;
                std::memcpy(&bits, &v.d, sizeof bits);
                Number(bits);
            } else if (v.kind == JetValue::Text || v.kind == JetValue::Blob)
                Text(v.s);
        }
        if (m_buffer.size() > (1u << 16))
            Flush();
    }
    void Index(const IndexDef& ix) override
    {
        Put('I');
        Text(ix.name);
        Put(ix.primary ? 1 : 0);
        Put(ix.unique ? 1 : 0);
        Put(ix.ignoreNulls ? 1 : 0);
        Put(ix.required ? 1 : 0);
        Number(ix.fields.size());
        for (const auto& [name, desc] : ix.fields) {
            Text(name);
            Put(desc ? 1 : 0);
        }
    }
    void End(char tag, const std::string& why = {})
    {
        Put(tag);
        if (tag == 'X')
            Text(why);
        Flush();
    }

private:
    void Put(char c) { m_buffer += c; }
    void Number(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_buffer += static_cast<char>(v >> (8 * i));
    }
    void Text(const std::string& s)
    {
        Number(s.size());
        m_buffer += s;
    }
    void Flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3); // the parent is gone
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }

    int m_fd;
    std::string m_buffer;
};

// The parent's end: reads the records, waiting at most kStallMs for the next bytes.
class PipeReader
{
public:
    static constexpr int kStallMs = 10000;

    explicit PipeReader(int fd) : m_fd(fd) {}

    // Feeds the records to sink; returns when the child said done. Throws JetDamage.
    void Run(JetSink& sink)
    {
        std::vector<JetValue> row;
        for (;;) {
            const char tag = Get();
            switch (tag) {
            case 'T': {
                TableDef def;
                def.name = Text();
                const std::uint64_t n = Count();
                for (std::uint64_t i = 0; i < n; ++i) {
                    FieldDef f;
                    f.name = Text();
                    f.type = static_cast<int>(Number());
                    f.size = static_cast<long>(Number());
                    f.attributes = static_cast<long>(Number());
                    f.required = Get() != 0;
                    f.allowZeroLength = Get() != 0;
                    f.defaultValue = Text();
                    def.fields.push_back(f);
                }
                row.assign(def.fields.size(), JetValue{});
                sink.Table(def);
                break;
            }
            case 'R':
                for (JetValue& v : row) {
                    v.kind = static_cast<JetValue::Kind>(Get());
                    if (v.kind == JetValue::Int)
                        v.i = static_cast<std::int64_t>(Number());
                    else if (v.kind == JetValue::Real) {
                        const std::uint64_t bits = Number();
                        std::memcpy(&v.d, &bits, sizeof bits);
                    } else if (v.kind == JetValue::Text || v.kind == JetValue::Blob)
                        v.s = Text();
                    else if (v.kind != JetValue::Null)
                        throw JetDamage("das Lesen lieferte einen unbekannten Wert");
                }
                sink.Row(row);
                break;
            case 'I': {
                IndexDef ix;
                ix.name = Text();
                ix.primary = Get() != 0;
                ix.unique = Get() != 0;
                ix.ignoreNulls = Get() != 0;
                ix.required = Get() != 0;
                const std::uint64_t n = Count();
                for (std::uint64_t i = 0; i < n; ++i) {
                    std::string name = Text();
                    ix.fields.emplace_back(std::move(name), Get() != 0);
                }
                sink.Index(ix);
                break;
            }
            case 'X':
                throw JetDamage(Text());
            case 'D':
                return;
            default:
                throw JetDamage("das Lesen lieferte einen unbekannten Eintrag");
            }
        }
    }

private:
    void Fill()
    {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
        for (;;) {
            pollfd pfd{m_fd, POLLIN, 0};
            const int ready = poll(&pfd, 1, kStallMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                throw JetDamage("das Lesen der Datei kommt nicht voran");
            char chunk[1 << 16];
            const ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw JetDamage("das Lesen brach an beschädigten Daten ab");
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            return;
        }
    }
    void Need(std::size_t n)
    {
        while (m_buffer.size() - m_pos < n)
            Fill();
    }
    char Get()
    {
        Need(1);
        return m_buffer[m_pos++];
    }
    std::uint64_t Number()
    {
        Need(8);
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(m_buffer[m_pos + static_cast<std::size_t>(i)]);
        m_pos += 8;
        return v;
    }
    std::uint64_t Count()
    {
        const std::uint64_t n = Number();
        if (n > (1u << 16))
            throw JetDamage("das Lesen lieferte zu viele Einträge");
        return n;
    }
    std::string Text()
    {
        const std::uint64_t n = Number();
        if (n > (std::uint64_t(1) << 31))
            throw JetDamage("das Lesen lieferte einen zu langen Wert");
        std::string s;
        s.reserve(static_cast<std::size_t>(n));
        while (s.size() < n) {
            if (m_pos == m_buffer.size())
                Fill();
            const std::size_t take = std::min<std::size_t>(n - s.size(), m_buffer.size() - m_pos);
            s.append(m_buffer, m_pos, take);
            m_pos += take;
        }
        return s;
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;
};

std::uint64_t InheritedData();

void LimitChildMemoryTo(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return;
    const std::uint64_t limit =
        InheritedData() + kJetChildMemoryBase + kJetChildMemoryPerByte * static_cast<std::uint64_t>(st.st_size);
    const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_DATA, &r);
}

std::function<void()>& ChildHook()
{
    static std::function<void()> hook;
    return hook;
}

// The child's data segment (heap and private mappings) in bytes, as it came from the parent; 0 when unknown.
// Read without allocating: the child of a threaded parent should not need the allocator's locks for it.
std::uint64_t InheritedData()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[8192];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = 0;
    const char* line = std::strstr(text, "VmData:");
    return line ? std::strtoull(line + 7, nullptr, 10) * 1024 : 0;
}

// A damaged file can make libmdb allocate without end; the child may take what a file of this size could
// ever need, and no more: an allocation beyond fails, and the child ends with the file reported as damaged.
void LimitChildMemory(const std::string& path)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)path;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    (void)path;
#else
    LimitChildMemoryTo(path);
#endif
#else
    LimitChildMemoryTo(path);
#endif
}

// Reads the file in a child process and feeds what it sends to sink. Throws JetDamage.
void ReadInChild(const std::string& path, JetSink& sink)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw JetDamage("für das Lesen fehlt eine Pipe");
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw JetDamage("das Lesen kann nicht gestartet werden");
    }
    if (pid == 0) {
        // The child: libmdb's own messages about damage go nowhere; the parent reports.
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        PipeWriter writer(fds[1]);
        LimitChildMemory(path);
        try {
            if (ChildHook())
                ChildHook()();
            JetReader reader(path);
            reader.Read(writer);
            writer.End('D');
        } catch (const JetDamage& e) {
            writer.End('X', e.what());
        } catch (const std::bad_alloc&) {
            writer.End('X', "ein Wert ist zu groß");
        } catch (...) {
            writer.End('X', "die Datei ist nicht lesbar");
        }
        _exit(0);
    }
    close(fds[1]);
    struct Child
    {
        pid_t pid;
        int fd;
        ~Child()
        {
            close(fd);
            kill(pid, SIGKILL);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    } child{pid, fds[0]};
    PipeReader(child.fd).Run(sink);
}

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
    if (rc == SQLITE_OK)
        ShutOutSchemaCode(src);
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

void SetJetChildHookForTests(std::function<void()> hook)
{
    ChildHook() = std::move(hook);
}

JetKind JetFileKind(const std::string& path)
{
    if (IsStandIn(path))
        return JetKind::Jet4;
    // Read as the engine reads: the file may be a database of ours that a connection of this process has open.
    unsigned char head[0x15] = {};
    if (!ReadFileHead(path, head, sizeof head))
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
        Refuse(path, "Dateien von Access 2007 und später werden nicht gelesen");
    default:
        break;
    }
    try {
        ConnectionSink sink(target);
        ReadInChild(path, sink);
        sink.Commit();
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
