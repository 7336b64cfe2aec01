// CDaoRecordset over SQLite.
//
// Rows are read once at Open into a compact cache (a type byte and an 8-byte value per cell, texts
// in one arena). A dynaset also keeps the rowid of each base table of its FROM clause per row. A
// clone of a snapshot shares its source's cache (it never changes after the read) and has a cursor
// of its own.
// Freshness: a dynaset remembers the change stamp of its base tables at which its cached rows were
// valid; when the stamp moves for a reason other than this recordset's own write (a write to one of
// those tables, a rollback), every row is stale and is read again from its base tables when it is
// next visited. Writes to other tables leave the rows as read. Own writes mark only the rows they
// touched stale. After a write through a dynaset over a join, the row's keys in the
// other tables are looked up again (row fix-up), so joined fields follow a changed join column.
//
// Position states: BOF (cur = -1), on a row (0 <= cur < rows), EOF (cur = rows); an empty
// recordset is BOF and EOF at once. Rows deleted through the recordset stay in the cache, flagged.
#include "dao/CDaoRecordset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "dao/CDaoQueryDef.h"
#include "dao/CDaoTableDef.h"
#include "dao/DaoCore.h"
#include "dao/JetSql.h"
#include "dao/JetText.h"

using dao_detail::Connection;
using dao_detail::FieldDef;
using dao_detail::Throw;

namespace {

constexpr std::int64_t kNoKey = INT64_MIN;

union Val
{
    std::int64_t i;
    double d;
    struct
    {
        std::uint32_t off;
        std::uint32_t len;
    } s;
};

// The cells of the rows: a type byte and an 8-byte value per cell, in blocks of rows so that the
// store grows without copying (a dynaset of 100,000 rows holds millions of cells). The first block
// holds a few rows and each next one twice as many, up to kMaxRows: a set of one row costs no more
// than it holds. Cells are written before they are read, so blocks are not cleared. A copy shares
// the blocks (a snapshot's clone); Reset gives the store blocks of its own again.
class RowStore
{
public:
    void Reset(std::size_t cols)
    {
        m_cols = cols;
        m_blocks = std::make_shared<std::vector<Block>>();
        m_rows = 0;
        m_capacity = 0;
    }
    std::size_t AddRow()
    {
        if (m_rows == m_capacity) {
            const std::size_t rows = BlockRows(m_blocks->size());
            Block b;
            b.types = std::make_unique_for_overwrite<std::uint8_t[]>((rows * m_cols) | 1);
            b.vals = std::make_unique_for_overwrite<Val[]>((rows * m_cols) | 1);
            m_blocks->push_back(std::move(b));
            m_capacity += rows;
        }
        return m_rows++;
    }
    std::uint8_t* Types(std::size_t row)
    {
        const auto [b, r] = Locate(row);
        return &(*m_blocks)[b].types[r * m_cols];
    }
    Val* Vals(std::size_t row)
    {
        const auto [b, r] = Locate(row);
        return &(*m_blocks)[b].vals[r * m_cols];
    }
    const std::uint8_t* Types(std::size_t row) const
    {
        const auto [b, r] = Locate(row);
        return &(*m_blocks)[b].types[r * m_cols];
    }
    const Val* Vals(std::size_t row) const
    {
        const auto [b, r] = Locate(row);
        return &(*m_blocks)[b].vals[r * m_cols];
    }

private:
    struct Block
    {
        std::unique_ptr<std::uint8_t[]> types;
        std::unique_ptr<Val[]> vals;
    };
    static constexpr std::size_t kFirstShift = 4;  // 16 rows
    static constexpr std::size_t kMaxShift = 12;   // 4,096 rows
    static constexpr std::size_t kGrowing = kMaxShift - kFirstShift;  // blocks before the full-sized ones
    static constexpr std::size_t kGrowingRows = ((std::size_t(1) << kGrowing) - 1) << kFirstShift;

    static std::size_t BlockRows(std::size_t block)
    {
        return std::size_t(1) << (block < kGrowing ? kFirstShift + block : kMaxShift);
    }
    // Block and row within it: block k < kGrowing starts at 16 * (2^k - 1).
    static std::pair<std::size_t, std::size_t> Locate(std::size_t row)
    {
        if (row < kGrowingRows) {
            const std::size_t k = static_cast<std::size_t>(std::bit_width((row >> kFirstShift) + 1)) - 1;
            return {k, row - (((std::size_t(1) << k) - 1) << kFirstShift)};
        }
        const std::size_t rest = row - kGrowingRows;
        return {kGrowing + (rest >> kMaxShift), rest & ((std::size_t(1) << kMaxShift) - 1)};
    }

    std::shared_ptr<std::vector<Block>> m_blocks = std::make_shared<std::vector<Block>>();
    std::size_t m_cols = 0;
    std::size_t m_rows = 0;
    std::size_t m_capacity = 0;
};

// Field names by their lower-case form: FNV-1a over the folded name, open addressing.
class NameIndex
{
public:
    void Clear()
    {
        m_slots.assign(16, Slot{});
        m_count = 0;
    }
    void Add(std::u16string lower, int index)
    {
        if ((m_count + 1) * 2 > m_slots.size()) {
            std::vector<Slot> old = std::move(m_slots);
            m_slots.assign(old.size() * 2, Slot{});
            m_count = 0;
            for (Slot& o : old)
                if (o.index >= 0)
                    Add(std::move(o.name), o.index);
        }
        std::size_t i = Hash(lower) & (m_slots.size() - 1);
        while (m_slots[i].index >= 0) {
            if (m_slots[i].name == lower)
                return;  // the first field of a name wins
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i].name = std::move(lower);
        m_slots[i].index = index;
        ++m_count;
    }
    // -1 when the (already lower-case) name is unknown.
    int Find(std::u16string_view lower, std::size_t hash) const
    {
        if (m_slots.empty())
            return -1;
        std::size_t i = hash & (m_slots.size() - 1);
        while (m_slots[i].index >= 0) {
            const std::u16string& n = m_slots[i].name;
            if (n.size() == lower.size() && std::char_traits<char16_t>::compare(n.data(), lower.data(), n.size()) == 0)
                return m_slots[i].index;
            i = (i + 1) & (m_slots.size() - 1);
        }
        return -1;
    }
    static constexpr std::size_t kSeed = 1469598103934665603ull;
    static std::size_t Step(std::size_t h, char16_t c) { return (h ^ c) * 1099511628211ull; }
    static std::size_t Hash(std::u16string_view s)
    {
        std::size_t h = kSeed;
        for (char16_t c : s)
            h = Step(h, c);
        return h;
    }

private:
    struct Slot
    {
        std::u16string name;
        int index = -1;
    };
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

struct Column
{
    std::string name;
    CString wname;
    std::string table;   // base table (real name) or empty for an expression
    std::string column;  // base column
    int key = -1;        // index of the base row's key, -1 when not known
    bool hasDef = false;
    FieldDef def;
    bool updatable = false;
    char affinity = 0;   // of the base column as declared ('I', 'T', 'B', 'R', 'N'), 0 when not known
    bool date = false;   // an expression Jet gives as a date (Now(), Max of a date column)
    // A hash of the base column's name with its letters in lower case, 0 unless the name is plain ASCII: two
    // such names name the same column only when they match letter for letter but for case.
    std::size_t columnFold = 0;
};

std::size_t AsciiFoldHash(std::string_view name)
{
    std::size_t hash = 14695981039346656037ull;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            return 0;
        hash = (hash ^ ((c >= 'A' && c <= 'Z') ? c + 32u : c)) * 1099511628211ull;
    }
    return name.empty() || hash == 0 ? 0 : hash;
}

// Whether two fields of a set show the same base column (named alike as the engine compares names).
bool SameColumn(const Column& a, const Column& b)
{
    if (a.columnFold != 0 && b.columnFold != 0 && a.columnFold != b.columnFold)
        return false;
    return dao_detail::NamesEqual(a.column, b.column);
}

// The engine's column affinity of a declared type.
char AffinityOf(const char* declared)
{
    if (declared == nullptr)
        return 0;
    const std::string t = dao_detail::LowerAscii(declared);
    if (t.find("int") != std::string::npos)
        return 'I';
    if (t.find("char") != std::string::npos || t.find("clob") != std::string::npos || t.find("text") != std::string::npos)
        return 'T';
    if (t.empty() || t.find("blob") != std::string::npos)
        return 'B';
    if (t.find("real") != std::string::npos || t.find("floa") != std::string::npos || t.find("doub") != std::string::npos)
        return 'R';
    return 'N';
}

// A value as it is bound to a statement.
struct BoundValue
{
    int type = SQLITE_NULL;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_TEXT
    std::int64_t i = 0;
    double d = 0.0;
    std::string s;
};

// How the engine stores a bound value in a column of the affinity, as a read of the column gives it back; false
// where that is not certain (the column's affinity not known, a conversion between text and numbers, an
// integral real too large for the usual rule).
bool StoredAs(char affinity, const BoundValue& v, int& type, std::int64_t& i, double& d)
{
    switch (v.type) {
    case SQLITE_NULL:
        return false; // a column that takes no NULL may store its default instead
    case SQLITE_INTEGER:
        if (affinity == 'I' || affinity == 'N' || affinity == 'B') {
            type = SQLITE_INTEGER;
            i = v.i;
            return true;
        }
        if (affinity == 'R' && v.i > -(std::int64_t(1) << 51) && v.i < (std::int64_t(1) << 51)) {
            type = SQLITE_FLOAT;
            d = static_cast<double>(v.i);
            return true;
        }
        return false;
    case SQLITE_FLOAT:
        if (std::isnan(v.d))
            return false; // bound as NULL
        if (affinity == 'B') {
            type = SQLITE_FLOAT;
            d = v.d;
            return true;
        }
        if (affinity == 'I' || affinity == 'N' || affinity == 'R') {
            // An integral real is stored as an integer (-0 as 0); a column of real affinity reads it as a real again.
            if (v.d != std::trunc(v.d)) {
                type = SQLITE_FLOAT;
                d = v.d;
                return true;
            }
            if (std::fabs(v.d) < 2251799813685248.0) {
                i = static_cast<std::int64_t>(v.d);
                type = affinity == 'R' ? SQLITE_FLOAT : SQLITE_INTEGER;
                d = static_cast<double>(i);
                return true;
            }
        }
        return false;
    case SQLITE_TEXT:
        if (affinity == 'T' || affinity == 'B') {
            type = SQLITE_TEXT;
            return true;
        }
        return false;
    default:
        return false;
    }
}

std::string ToUtf8(LPCTSTR s)
{
    return s ? AfxUtf16ToUtf8(std::u16string_view(s)) : std::string();
}

void SetBstr(COleVariant& out, std::string_view utf8)
{
    out.Clear();
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
        for (std::size_t i = 0; i < utf8.size(); ++i)
            b[i] = static_cast<char16_t>(utf8[i]);
        out.bstrVal = b;
    } else {
        const std::u16string w = AfxUtf8ToUtf16(utf8);
        out.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
    out.vt = VT_BSTR;
}

// A cell's value as a field gives it: by the column's type; texts from the arena they were read into.
void CellValue(const Column& c, int t, const Val& v, const std::string& arena, COleVariant& out)
{
    out.Clear();
    if (t == SQLITE_NULL) {
        out.vt = VT_NULL;
        return;
    }
    const bool num = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
    const double d = t == SQLITE_INTEGER ? static_cast<double>(v.i) : v.d;
    if (!c.hasDef && c.date && num) {
        out.vt = VT_DATE;
        out.date = d;
        return;
    }
    if (c.hasDef && num) {
        // A number another program stored beyond the column's type is handed on as it is
        // (below) instead of being cut to the type.
        long long n = 0;
        switch (c.def.type) {
        case dbBoolean:
            out.vt = VT_BOOL;
            out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        case dbByte:
            if (!AfxRoundToInteger(d, 0, 255, n))
                break;
            out.vt = VT_UI1;
            out.bVal = static_cast<BYTE>(n);
            return;
        case dbInteger:
            if (!AfxRoundToInteger(d, INT16_MIN, INT16_MAX, n))
                break;
            out.vt = VT_I2;
            out.iVal = static_cast<SHORT>(n);
            return;
        case dbLong:
            if (t == SQLITE_INTEGER ? (v.i < INT32_MIN || v.i > INT32_MAX)
                                    : !AfxRoundToInteger(d, INT32_MIN, INT32_MAX, n))
                break;
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(t == SQLITE_INTEGER ? v.i : n);
            return;
        case dbSingle:
            out.vt = VT_R4;
            out.fltVal = static_cast<float>(d);
            return;
        case dbDouble:
            out.vt = VT_R8;
            out.dblVal = d;
            return;
        case dbCurrency:
            if (!AfxRoundToInteger(d * 10000.0, INT64_MIN, INT64_MAX, n))
                break;
            out.vt = VT_CY;
            out.cyVal.int64 = n;
            return;
        case dbDate:
            out.vt = VT_DATE;
            out.date = d;
            return;
        default:
            break;
        }
    }
    if (t == SQLITE_TEXT || t == SQLITE_BLOB) {
        SetBstr(out, std::string_view(arena).substr(v.s.off, v.s.len));
        return;
    }
    if (c.hasDef && (c.def.type == dbText || c.def.type == dbMemo)) {
        SetBstr(out, t == SQLITE_INTEGER ? std::to_string(v.i) : jetsql::FormatNumber(v.d));
        return;
    }
    if (t == SQLITE_INTEGER) {
        if (v.i >= INT32_MIN && v.i <= INT32_MAX) {
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(v.i);
        } else {
            out.vt = VT_R8;
            out.dblVal = static_cast<double>(v.i);
        }
        return;
    }
    out.vt = VT_R8;
    out.dblVal = v.d;
}

bool IsSelectText(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '('))
        ++i;
    const std::string head = dao_detail::LowerAscii(s.substr(i, 10));
    return head.rfind("select", 0) == 0 || head.rfind("transform", 0) == 0 || head.rfind("parameters", 0) == 0;
}

// A set that cannot be changed: on a file read past a link at a side file, that link is the cause.
[[noreturn]] void RefuseChange(const dao_detail::Connection* conn)
{
    if (conn != nullptr && conn->ReadOnly() && !conn->IsInMemory())
        dao_detail::ThrowReadOnly(conn->Path());
    dao_detail::Throw(dao_detail::kErrReadOnly);
}

}  // namespace

struct CDaoRecordset::Impl
{
    CDaoDatabase* db = nullptr;
    Connection* conn = nullptr;
    int type = dbOpenDynaset;
    int options = 0;
    std::string jetSql;
    CString sqlText;
    bool open = false;
    bool dynamic = false;     // rows are refreshed from their base tables
    bool updatable = false;
    bool forwardOnly = false;
    bool appendOnly = false;
    bool onDemand = false;  // asked for: read only the keys at the open when every field can be read back
    bool lazy = false;      // the open read only the keys
    std::vector<std::string> withKeysAsked;  // fields to read along with the keys (lazy)
    std::vector<std::uint8_t> withKeys;      // per column: read along with the keys at the open
    std::uint64_t openGen = 0;               // the connection's generation at the open

    std::vector<Column> cols;
    std::vector<jetsql::FromTable> from;
    std::string keyedSql;  // the query with the key columns, kept for the row fix-up of a join
    // Opened on a query definition: its placeholders put into the translated text, and its values bound.
    std::function<std::string(const std::string&)> rewrite;
    std::function<void(sqlite3_stmt*)> bind;
    NameIndex byName;  // lower-case ASCII

    // cache
    std::size_t nRows = 0;
    std::size_t initialRows = 0;
    RowStore cells;
    std::vector<std::int64_t> keys;
    std::vector<std::uint32_t> epoch;
    std::vector<std::uint8_t> deleted;
    std::shared_ptr<std::string> arena = std::make_shared<std::string>();  // shared with a snapshot's clones
    std::uint32_t validEpoch = 1;
    std::uint64_t validGen = 0;                      // the base tables' change stamp the rows are valid at
    std::vector<const std::uint64_t*> stampSlots;    // the connection's change slots of the base tables
    std::vector<dao_detail::StmtLease> refetch;      // per key
    std::vector<std::vector<int>> refetchCols;       // per key: column indexes read

    // position
    long cur = 0;
    bool bof = true, eof = true;
    long maxVisited = -1;
    std::size_t deletedCount = 0;

    // edit
    short editMode = dbEditNone;
    std::vector<COleVariant> buf;
    std::vector<std::uint8_t> dirty;
    long lastModified = -1;
    // The row the last Update of a set over one table added, not read since: as long as nothing else wrote the
    // table (its stamp addedGen), the row is there as written and its counter is its key, so that moving to it
    // and reading its counter need no read of the row.
    long addedUnread = -1;
    std::uint64_t addedGen = 0;
    std::int64_t reservedCounter = kNoKey;
    // The statements Update wrote, by their shape (insert or update, table, columns): rows written alike take
    // the text made for the first.
    std::map<std::vector<int>, std::string> writeSql;

    // Find
    std::string findCriteria;
    dao_detail::StmtLease findStmt;
    std::vector<int> findCols;
    bool findSimple = false;
    std::vector<jetsql::SimpleTerm> findTerms;
    std::vector<int> findTermCols;

    ~Impl() { Release(); }

    void Release()
    {
        refetch.clear();
        refetchCols.clear();
        findStmt.Reset();
        findCriteria.clear();
    }

    std::size_t NCols() const { return cols.size(); }
    std::size_t NKeys() const { return from.size(); }

    // ---- loading ----

    // The statement of a shape, made by build the first time.
    template <class Build> const std::string& WriteSql(std::vector<int> shape, Build build)
    {
        auto it = writeSql.find(shape);
        if (it != writeSql.end())
            return it->second;
        if (writeSql.size() >= 64)
            writeSql.clear();
        return writeSql.emplace(std::move(shape), build()).first->second;
    }

    void Load()
    {
        writeSql.clear();
        addedUnread = -1;
        const jetsql::Translation& tr = conn->Translate(jetSql);
        if (tr.kind != jetsql::Kind::Select)
            Throw(dao_detail::kErrInvalidOperation);
        const bool keyed = dynamic && tr.keyable;
        from.clear();
        if (keyed) {
            for (const auto& f : tr.from) {
                const dao_detail::TableDef* def = conn->FindTable(f.table);
                from.push_back({def ? def->name : f.table, f.alias});
            }
        }
        std::string sql = keyed ? jetsql::AddKeyColumns(tr) : tr.sql;
        if (rewrite)
            sql = rewrite(sql);
        keyedSql = keyed ? sql : std::string();
        // A statement kept from an earlier open may predate a schema change of another connection:
        // its columns are read after the first step, which prepares it again when it must (a set
        // that adds rows only, or one that reads its rows on demand, is never stepped: the
        // connection tells its columns, kept while the schema stays as it was).
        const bool tryLazy = onDemand && keyed && !appendOnly && !tr.from.empty();
        const bool unstepped = appendOnly || tryLazy;
        dao_detail::StmtLease st;
        int rc = SQLITE_DONE;
        std::shared_ptr<const dao_detail::Connection::ColumnSources> sources;
        if (unstepped) {
            sources = conn->QueryColumns(sql);
        } else {
            st = dao_detail::StmtLease(*conn, sql);
            if (bind)
                bind(st);
            rc = sqlite3_step(st);
        }
        // A column's name, table, base column and declared type (null where the engine has none).
        struct Source
        {
            const char* name;
            const char* tbl;
            const char* origin;
            const char* declared;
        };
        const auto sourceOf = [&](int i) {
            if (!sources) {
                return Source{sqlite3_column_name(st, i), sqlite3_column_table_name(st, i),
                              sqlite3_column_origin_name(st, i), sqlite3_column_decltype(st, i)};
            }
            const dao_detail::Connection::ColumnSource& c = (*sources)[static_cast<std::size_t>(i)];
            return Source{c.name.c_str(), c.hasTable ? c.table.c_str() : nullptr,
                          c.hasTable ? c.origin.c_str() : nullptr, c.hasDeclared ? c.declared.c_str() : nullptr};
        };

        const int total = sources ? static_cast<int>(sources->size()) : sqlite3_column_count(st);
        const int nk = static_cast<int>(from.size());
        const int nc = total - nk;
        cols.assign(static_cast<std::size_t>(nc), Column{});
        byName.Clear();
        for (int i = 0; i < nc; ++i) {
            Column& c = cols[static_cast<std::size_t>(i)];
            const Source source = sourceOf(i);
            const char* tbl = source.tbl;
            const char* origin = source.origin;
            c.affinity = tbl && origin ? AffinityOf(source.declared) : 0;
            c.name = source.name ? source.name : "";
            if (!c.name.empty() && c.name.front() == '(' && origin)
                c.name = origin;
            c.wname = CString::FromUtf8(c.name);
            if (tbl && origin) {
                const dao_detail::TableDef* def = conn->FindTable(tbl);
                if (def) {
                    c.table = def->name;
                    if (const FieldDef* f = def->Field(origin)) {
                        c.column = f->name;
                        c.def = *f;
                        c.hasDef = true;
                    } else {
                        c.column = origin;
                    }
                    c.columnFold = AsciiFoldHash(c.column);
                }
                int found = -1, count = 0;
                for (int k = 0; k < nk; ++k) {
                    if (dao_detail::NamesEqual(from[static_cast<std::size_t>(k)].table, c.table)) {
                        found = k;
                        ++count;
                    }
                }
                if (count == 1)
                    c.key = found;
            }
            c.date = !c.hasDef && static_cast<std::size_t>(i) < tr.dateItems.size() &&
                     tr.dateItems[static_cast<std::size_t>(i)];
            c.updatable = keyed && c.key >= 0 && c.hasDef && !(c.def.attributes & dbAutoIncrField) &&
                          !(options & dbReadOnly) && !conn->ReadOnly();
            std::u16string lower = c.wname.str();
            for (auto& ch : lower)
                if (ch >= u'A' && ch <= u'Z')
                    ch = static_cast<char16_t>(ch + 32);
            byName.Add(std::move(lower), i);
        }
        updatable = keyed && !(options & dbReadOnly) && !conn->ReadOnly() && !from.empty();
        lazy = tryLazy && std::all_of(cols.begin(), cols.end(),
                                      [](const Column& c) { return c.key >= 0 && !c.column.empty(); });
        if (tryLazy && !lazy) {
            // A field that cannot be read back by its key: the set is read whole after all.
            st = dao_detail::StmtLease(*conn, sql);
            if (bind)
                bind(st);
            rc = sqlite3_step(st);
        }

        cells.Reset(cols.size());
        withKeys.assign(cols.size(), 0);
        keys.clear();
        epoch.clear();
        deleted.clear();
        arena = std::make_shared<std::string>();
        nRows = 0;
        if (lazy) {
            // The keys in the query's order; the fields come with each row's first visit.
            st.Reset();
            std::string keySql = "SELECT ";
            for (int k = 0; k < nk; ++k)
                keySql += (k ? ", \"__k" : "\"__k") + std::to_string(k) + "\"";
            std::vector<int> along;
            for (const std::string& name : withKeysAsked)
                for (int i = 0; i < nc; ++i)
                    if (!withKeys[static_cast<std::size_t>(i)] &&
                        dao_detail::NamesEqual(cols[static_cast<std::size_t>(i)].name, name)) {
                        withKeys[static_cast<std::size_t>(i)] = 1;
                        along.push_back(i);
                        keySql += ", " + jetsql::QuoteName(cols[static_cast<std::size_t>(i)].name);
                        break;
                    }
            keySql += " FROM (" + sql + ")";
            dao_detail::StmtLease ks(*conn, keySql);
            if (bind)
                bind(ks);
            for (rc = sqlite3_step(ks); rc == SQLITE_ROW; rc = sqlite3_step(ks)) {
                const std::size_t row = cells.AddRow();
                for (int k = 0; k < nk; ++k)
                    keys.push_back(sqlite3_column_type(ks, k) == SQLITE_NULL ? kNoKey : sqlite3_column_int64(ks, k));
                for (std::size_t j = 0; j < along.size(); ++j)
                    SetCell(row, along[j], ks, nk + static_cast<int>(j));
                ++nRows;
            }
            if (rc != SQLITE_DONE)
                dao_detail::ThrowSqlite(conn->Db(), rc, keySql);
        } else if (!appendOnly) {
            for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
                const std::size_t row = cells.AddRow();
                std::uint8_t* types = cells.Types(row);
                Val* vals = cells.Vals(row);
                for (int i = 0; i < nc; ++i)
                    ReadCell(st, i, types[i], vals[i]);
                for (int k = 0; k < nk; ++k) {
                    const int ci = nc + k;
                    keys.push_back(sqlite3_column_type(st, ci) == SQLITE_NULL ? kNoKey : sqlite3_column_int64(st, ci));
                }
                ++nRows;
            }
            if (rc != SQLITE_DONE)
                dao_detail::ThrowSqlite(conn->Db(), rc, sql);
        }
        // Epoch 0 is never valid: rows read on demand are read at their first visit.
        epoch.assign(nRows, lazy ? 0 : validEpoch);
        openGen = conn->Generation();
        deleted.assign(nRows, 0);
        initialRows = nRows;
        stampSlots.clear();
        for (const auto& f : from)
            stampSlots.push_back(conn->ChangeSlot(f.table));
        validGen = Stamp();
        deletedCount = 0;
        lastModified = -1;
        editMode = dbEditNone;
        buf.assign(cols.size(), COleVariant());
        dirty.assign(cols.size(), 0);

        st.Reset();
        refetch.clear();
        refetch.resize(from.size());
        refetchCols.assign(from.size(), {});
        for (int i = 0; i < nc; ++i)
            if (cols[static_cast<std::size_t>(i)].key >= 0 && !cols[static_cast<std::size_t>(i)].column.empty())
                refetchCols[static_cast<std::size_t>(cols[static_cast<std::size_t>(i)].key)].push_back(i);

        if (nRows > 0) {
            cur = 0;
            bof = eof = false;
            maxVisited = 0;
        } else {
            cur = 0;
            bof = eof = true;
            maxVisited = -1;
        }
    }

    // A clone of a set that is not refreshed from its tables: the source's rows and fields as they were read,
    // shared, with a cursor of its own on the first row and the rows visited so far counted as the source's.
    void ShareRows(const Impl& src)
    {
        db = src.db;
        conn = src.conn;
        type = src.type;
        options = src.options;
        jetSql = src.jetSql;
        sqlText = src.sqlText;
        forwardOnly = src.forwardOnly;
        rewrite = src.rewrite;
        bind = src.bind;
        cols = src.cols;
        byName = src.byName;
        nRows = src.nRows;
        initialRows = src.initialRows;
        cells = src.cells;
        arena = src.arena;
        keys = src.keys;
        epoch = src.epoch;
        deleted = src.deleted;
        deletedCount = src.deletedCount;
        validEpoch = src.validEpoch;
        validGen = src.validGen;
        stampSlots = src.stampSlots;
        buf.assign(cols.size(), COleVariant());
        dirty.assign(cols.size(), 0);
        cur = 0;
        bof = eof = nRows == 0;
        maxVisited = nRows == 0 ? -1 : std::max(src.maxVisited, 0L);
    }

    void ReadCell(sqlite3_stmt* st, int i, std::uint8_t& type, Val& v)
    {
        const int t = sqlite3_column_type(st, i);
        v.i = 0;
        switch (t) {
        case SQLITE_INTEGER: v.i = sqlite3_column_int64(st, i); break;
        case SQLITE_FLOAT: v.d = sqlite3_column_double(st, i); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* p = t == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, i)) : sqlite3_column_blob(st, i);
            const int n = sqlite3_column_bytes(st, i);
            v.s.off = static_cast<std::uint32_t>(arena->size());
            v.s.len = static_cast<std::uint32_t>(n);
            if (n > 0)
                arena->append(static_cast<const char*>(p), static_cast<std::size_t>(n));
            break;
        }
        default: break;
        }
        type = static_cast<std::uint8_t>(t);
    }

    void SetCell(std::size_t row, int col, sqlite3_stmt* st, int i)
    {
        ReadCell(st, i, cells.Types(row)[col], cells.Vals(row)[col]);
    }

    int Type(std::size_t row, int col) const { return cells.Types(row)[col]; }
    const Val& Value(std::size_t row, int col) const { return cells.Vals(row)[col]; }
    std::string_view Text(std::size_t row, int col) const
    {
        const Val& v = Value(row, col);
        return std::string_view(*arena).substr(v.s.off, v.s.len);
    }

    // ---- freshness ----

    // The change stamp of the base tables (of the whole database for a set without them).
    std::uint64_t Stamp() const
    {
        if (stampSlots.empty())
            return conn->Generation();
        std::uint64_t stamp = 0;
        for (const std::uint64_t* slot : stampSlots)
            stamp = std::max(stamp, conn->ChangeStamp(slot));
        return stamp;
    }

    void CheckGeneration()
    {
        const std::uint64_t gen = Stamp();
        if (gen != validGen) {
            ++validEpoch;
            validGen = gen;
        }
    }

    bool AddedAndUnchanged(std::size_t row) const
    {
        return static_cast<long>(row) == addedUnread && row < nRows && !deleted[row] && epoch[row] != validEpoch &&
               Stamp() == addedGen;
    }

    // The counter of the set's table, which is the key of each of its rows.
    bool IsCounter(int col) const
    {
        const Column& c = cols[static_cast<std::size_t>(col)];
        return NKeys() == 1 && c.key == 0 && c.hasDef && (c.def.attributes & dbAutoIncrField);
    }

    void EnsureFresh(std::size_t row)
    {
        if (!dynamic || from.empty())
            return;
        CheckGeneration();
        if (epoch[row] == validEpoch)
            return;
        Refetch(row);
        epoch[row] = validEpoch;
    }

    void Refetch(std::size_t row)
    {
        for (std::size_t k = 0; k < NKeys(); ++k) {
            const std::int64_t key = keys[row * NKeys() + k];
            if (key == kNoKey) {
                // No row of this table belongs to the row (an outer join without a match).
                for (int c : refetchCols[k]) {
                    cells.Types(row)[c] = SQLITE_NULL;
                    cells.Vals(row)[c].i = 0;
                }
                continue;
            }
            if (!refetch[k]) {
                std::string sql = "SELECT ";
                if (refetchCols[k].empty())
                    sql += "1";
                for (std::size_t j = 0; j < refetchCols[k].size(); ++j) {
                    if (j)
                        sql += ", ";
                    sql += jetsql::QuoteName(cols[static_cast<std::size_t>(refetchCols[k][j])].column);
                }
                sql += " FROM " + jetsql::QuoteName(from[k].table) + " WHERE rowid = ?1";
                refetch[k] = dao_detail::StmtLease(*conn, sql);
            }
            sqlite3_stmt* st = refetch[k].get();
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, key);
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                for (std::size_t j = 0; j < refetchCols[k].size(); ++j)
                    SetCell(row, refetchCols[k][j], st, static_cast<int>(j));
            } else if (rc == SQLITE_DONE) {
                if (k == 0 && !deleted[row]) {
                    // The row went away under us (a DELETE statement): it reads as deleted.
                    deleted[row] = 1;
                    ++deletedCount;
                }
            } else {
                sqlite3_reset(st);
                dao_detail::ThrowSqlite(conn->Db(), rc);
            }
            sqlite3_reset(st);
        }
    }

    // After a statement of our own: if nothing else changed the file in between, the other rows
    // stay valid.
    void AfterOwnWrite(std::uint64_t genBefore)
    {
        if (genBefore == validGen)
            validGen = Stamp();
    }

    // Row fix-up after a write through a dynaset over several tables: the row's keys in the other
    // tables are looked up again through the query, anchored on the key of a written table, so that
    // the fields of a table joined on a changed column show the row that column now refers to (a new
    // fee type id shows the new fee type's name). When the query no longer gives the row, it keeps
    // its keys. Of several candidate rows, the one that shares most keys with the old row wins.
    void FixUpKeys(std::size_t row, std::size_t anchor)
    {
        const std::size_t nk = NKeys();
        if (nk < 2 || keyedSql.empty() || keys[row * nk + anchor] == kNoKey)
            return;
        std::string sql = "SELECT ";
        for (std::size_t k = 0; k < nk; ++k)
            sql += (k ? ", \"__k" : "\"__k") + std::to_string(k) + "\"";
        sql += " FROM (" + keyedSql + ") WHERE \"__k" + std::to_string(anchor) + "\" = :tvanchor";
        dao_detail::StmtLease st;
        try {
            st = dao_detail::StmtLease(*conn, sql);
        } catch (CDaoException* e) {
            // The write has been made; a query that cannot be narrowed leaves the keys as they were.
            e->Delete();
            return;
        }
        if (bind)
            bind(st);
        sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":tvanchor"), keys[row * nk + anchor]);
        std::vector<std::int64_t> best, candidate(nk);
        std::size_t bestShared = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::size_t shared = 0;
            for (std::size_t k = 0; k < nk; ++k) {
                const int ki = static_cast<int>(k);
                candidate[k] = sqlite3_column_type(st, ki) == SQLITE_NULL ? kNoKey : sqlite3_column_int64(st, ki);
                if (candidate[k] == keys[row * nk + k])
                    ++shared;
            }
            if (best.empty() || shared > bestShared) {
                best = candidate;
                bestShared = shared;
            }
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            dao_detail::ThrowSqlite(conn->Db(), rc, sql);
        if (best.empty())
            return;
        std::copy(best.begin(), best.end(), keys.begin() + static_cast<std::ptrdiff_t>(row * nk));
        epoch[row] = 0;
    }

    void MarkStale(std::size_t row, int keyIndex)
    {
        epoch[row] = 0;
        if (NKeys() <= 1 || keyIndex < 0)
            return;
        // Other rows of a join can show the same base row.
        const std::int64_t key = keys[row * NKeys() + static_cast<std::size_t>(keyIndex)];
        const std::string& table = from[static_cast<std::size_t>(keyIndex)].table;
        for (std::size_t r = 0; r < nRows; ++r)
            for (std::size_t k = 0; k < NKeys(); ++k)
                if (keys[r * NKeys() + k] == key && dao_detail::NamesEqual(from[k].table, table))
                    epoch[r] = 0;
    }

    // ---- values ----

    void CellToVariant(std::size_t row, int col, COleVariant& out) const
    {
        CellValue(cols[static_cast<std::size_t>(col)], Type(row, col), Value(row, col), *arena, out);
    }

    // The value as it is bound for a write into column c.
    void Bind(sqlite3_stmt* st, int idx, const Column& c, const COleVariant& v) const { Bind(st, idx, Convert(c, v)); }
    static void Bind(sqlite3_stmt* st, int idx, const BoundValue& b)
    {
        switch (b.type) {
        case SQLITE_INTEGER: sqlite3_bind_int64(st, idx, b.i); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, idx, b.d); break;
        case SQLITE_TEXT: sqlite3_bind_text(st, idx, b.s.data(), static_cast<int>(b.s.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_null(st, idx); break;
        }
    }

    // The value a field's value is bound as.
    BoundValue Convert(const Column& c, const COleVariant& v) const
    {
        BoundValue b;
        if (v.vt == VT_EMPTY || v.vt == VT_NULL)
            return b;
        auto integer = [&](std::int64_t n) {
            b.type = SQLITE_INTEGER;
            b.i = n;
            return b;
        };
        auto real = [&](double d) {
            b.type = SQLITE_FLOAT;
            b.d = d;
            return b;
        };
        auto change = [&](VARTYPE vt, VARIANT& dst) {
            VariantInit(&dst);
            const HRESULT hr = VariantChangeType(&dst, &v, 0, vt);
            if (hr == DISP_E_OVERFLOW)
                Throw(dao_detail::kErrNumericOverflow);
            if (FAILED(hr))
                Throw(dao_detail::kErrConversion);
        };
        VARIANT x;
        switch (c.def.type) {
        case dbBoolean:
            change(VT_BOOL, x);
            return integer(x.boolVal ? -1 : 0);
        case dbByte:
        case dbInteger:
        case dbLong: {
            change(VT_I4, x);
            const long n = x.lVal;
            if ((c.def.type == dbByte && (n < 0 || n > 255)) || (c.def.type == dbInteger && (n < -32768 || n > 32767)))
                Throw(dao_detail::kErrNumericOverflow);
            return integer(n);
        }
        case dbSingle:
            change(VT_R8, x);
            return real(static_cast<double>(static_cast<float>(x.dblVal)));
        case dbDouble:
            change(VT_R8, x);
            return real(x.dblVal);
        case dbCurrency: {
            if (v.vt == VT_CY)
                return real(static_cast<double>(v.cyVal.int64) / 10000.0);
            change(VT_R8, x);
            return real(std::round(x.dblVal * 10000.0) / 10000.0);
        }
        case dbDate:
            change(VT_DATE, x);
            return real(x.date);
        default: {
            b.type = SQLITE_TEXT;
            if (v.vt == VT_BSTR) {
                b.s = AfxUtf16ToUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0));
            } else {
                change(VT_BSTR, x);
                b.s = AfxUtf16ToUtf8(std::u16string_view(x.bstrVal ? x.bstrVal : u"", x.bstrVal ? SysStringLen(x.bstrVal) : 0));
                VariantClear(&x);
            }
            return b;
        }
        }
    }

    // ---- lookup ----

    int FieldIndex(LPCTSTR name) const
    {
        char16_t buf[128];
        std::size_t len = 0;
        std::size_t hash = NameIndex::kSeed;
        const char16_t* q = name ? name : u"";
        for (; *q && len < 128; ++q) {
            const char16_t c = (*q >= u'A' && *q <= u'Z') ? static_cast<char16_t>(*q + 32) : *q;
            buf[len++] = c;
            hash = NameIndex::Step(hash, c);
        }
        if (!*q) {
            const int i = byName.Find(std::u16string_view(buf, len), hash);
            if (i >= 0)
                return i;
        }
        const std::string n = ToUtf8(name);
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (dao_detail::NamesEqual(cols[i].name, n))
                return static_cast<int>(i);
        // "Table.Field"
        const auto dot = n.rfind('.');
        if (dot != std::string::npos) {
            const std::string t = n.substr(0, dot), f = n.substr(dot + 1);
            for (std::size_t i = 0; i < cols.size(); ++i) {
                if (!dao_detail::NamesEqual(cols[i].name, f) && !dao_detail::NamesEqual(cols[i].column, f))
                    continue;
                if (dao_detail::NamesEqual(cols[i].table, t))
                    return static_cast<int>(i);
                if (cols[i].key >= 0 && dao_detail::NamesEqual(from[static_cast<std::size_t>(cols[i].key)].alias, t))
                    return static_cast<int>(i);
            }
        }
        Throw(dao_detail::kErrItemNotFound);
    }

    void CheckIndex(int i) const
    {
        if (i < 0 || i >= static_cast<int>(cols.size()))
            Throw(dao_detail::kErrItemNotFound);
    }

    // ---- navigation ----

    bool OnRow() const { return !bof && !eof && cur >= 0 && cur < static_cast<long>(nRows); }

    void RequireCurrent()
    {
        if (!OnRow())
            Throw(dao_detail::kErrNoCurrentRecord);
        EnsureFresh(static_cast<std::size_t>(cur));
        if (deleted[static_cast<std::size_t>(cur)])
            Throw(dao_detail::kErrRecordDeleted);
    }

    void SetRow(long r)
    {
        cur = r;
        bof = eof = false;
        if (r < static_cast<long>(initialRows))
            maxVisited = std::max(maxVisited, r);
    }

    long NextLive(long start, int dir)
    {
        for (long r = start; r >= 0 && r < static_cast<long>(nRows); r += dir) {
            if (!deleted[static_cast<std::size_t>(r)]) {
                if (dynamic && !from.empty()) {
                    EnsureFresh(static_cast<std::size_t>(r));
                    if (deleted[static_cast<std::size_t>(r)])
                        continue;
                }
                return r;
            }
        }
        return -1;
    }

    bool AnyLive()
    {
        return deletedCount < nRows;
    }

    void EndEdit()
    {
        if (editMode != dbEditNone) {
            editMode = dbEditNone;
            // Only a field given a value holds one in the buffer.
            for (std::size_t i = 0; i < dirty.size(); ++i) {
                if (dirty[i]) {
                    buf[i].Clear();
                    dirty[i] = 0;
                }
            }
            reservedCounter = kNoKey;
        }
    }

    long LiveIndex(long row) const
    {
        if (deletedCount == 0)
            return row;
        long n = 0;
        for (long r = 0; r < row; ++r)
            if (!deleted[static_cast<std::size_t>(r)])
                ++n;
        return n;
    }

    long LiveCount() const { return static_cast<long>(nRows - deletedCount); }
};

IMPLEMENT_DYNAMIC(CDaoRecordset, CObject)

CDaoRecordset::CDaoRecordset(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase), m_p(std::make_unique<Impl>()) {}

CDaoRecordset::~CDaoRecordset()
{
    if (IsOpen())
        Close();
}

CString CDaoRecordset::GetDefaultSQL()
{
    return CString();
}

CString CDaoRecordset::GetDefaultDBName()
{
    return CString();
}

void CDaoRecordset::Open(int nOpenType, LPCTSTR lpszSQL, int nOptions)
{
    if (IsOpen())
        Close();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    Impl& p = *m_p;
    p.db = m_pDatabase;
    p.conn = &m_pDatabase->RequireConnection();
    if (nOpenType == AFX_DAO_USE_DEFAULT_TYPE)
        nOpenType = m_nDefaultType;
    if (nOpenType != dbOpenDynaset && nOpenType != dbOpenSnapshot && nOpenType != dbOpenTable &&
        nOpenType != dbOpenForwardOnly && nOpenType != dbOpenDynamic)
        Throw(dao_detail::kErrInvalidArgument);
    CString sql = (lpszSQL && *lpszSQL) ? CString(lpszSQL) : GetDefaultSQL();
    sql.Trim();
    if (sql.IsEmpty())
        Throw(dao_detail::kErrInvalidArgument);
    std::string text = sql.ToUtf8();
    if (!IsSelectText(text)) {
        std::string name = text;
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        text = "SELECT * FROM " + std::string("[") + name + "]";
        sql = CString::FromUtf8(text);
    }
    p.type = nOpenType;
    p.options = nOptions;
    p.jetSql = text;
    p.sqlText = sql;
    p.forwardOnly = nOpenType == dbOpenForwardOnly || (nOptions & dbForwardOnly);
    p.dynamic = (nOpenType == dbOpenDynaset || nOpenType == dbOpenTable || nOpenType == dbOpenDynamic) && !p.forwardOnly;
    p.appendOnly = p.dynamic && (nOptions & dbAppendOnly);
    p.onDemand = p.dynamic && m_bRowsOnDemand;
    p.withKeysAsked.clear();
    for (INT_PTR i = 0; i < m_FieldsWithKeys.GetSize(); ++i)
        p.withKeysAsked.push_back(m_FieldsWithKeys[i].ToUtf8());
    p.Load();
    p.open = true;
    m_pDatabase->Register(this);
}

void CDaoRecordset::Open(CDaoTableDef* pTableDef, int nOpenType, int nOptions)
{
    if (!pTableDef || !pTableDef->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    if (!m_pDatabase)
        m_pDatabase = pTableDef->m_pDatabase;
    const CString name = pTableDef->GetName();
    Open(nOpenType, CString(u"[") + name + u"]", nOptions);
}

void CDaoRecordset::Open(CDaoQueryDef* pQueryDef, int nOpenType, int nOptions)
{
    if (!pQueryDef || !pQueryDef->IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    if (!m_pDatabase)
        m_pDatabase = pQueryDef->m_pDatabase;
    Open(OpenedQuery{pQueryDef->Prepare(), nOpenType, nOptions});
}

void CDaoRecordset::Open(const OpenedQuery& opened)
{
    if (IsOpen())
        Close();
    m_p->rewrite = opened.query.rewrite;
    m_p->bind = opened.query.bind;
    try {
        Open(opened.nOpenType, CString::FromUtf8(opened.query.jetSql), opened.nOptions);
    } catch (...) {
        m_p->rewrite = nullptr;
        m_p->bind = nullptr;
        throw;
    }
}

CDaoRecordset::OpenedQuery CDaoRecordset::GetOpenedQuery() const
{
    const Impl& p = OpenImpl();
    return OpenedQuery{CDaoQueryDef::Bound{p.jetSql, p.rewrite, p.bind}, p.type, p.options};
}

void CDaoRecordset::OpenClone(CDaoRecordset* pSource)
{
    if (!pSource || !pSource->IsOpen() || pSource == this)
        Throw(dao_detail::kErrObjectInvalid);
    if (!m_pDatabase)
        m_pDatabase = pSource->m_pDatabase;
    if (m_pDatabase != pSource->m_pDatabase)
        Throw(dao_detail::kErrInvalidArgument);
    const Impl& src = *pSource->m_p;
    if (IsOpen())
        Close();
    if (src.dynamic) {
        // Rows that follow their tables are read from them anyway: the clone runs the same query.
        m_p->rewrite = src.rewrite;
        m_p->bind = src.bind;
        try {
            Open(src.type, src.sqlText, src.options);
        } catch (...) {
            m_p->rewrite = nullptr;
            m_p->bind = nullptr;
            throw;
        }
        return;
    }
    m_p->ShareRows(src);
    m_p->open = true;
    m_pDatabase->Register(this);
}

void CDaoRecordset::Close()
{
    if (!m_p->open)
        return;
    CDaoDatabase* db = m_p->db;
    m_p->Release();
    m_p = std::make_unique<Impl>();
    if (db)
        db->Unregister(this);
}

void CDaoRecordset::Requery()
{
    Impl& p = OpenImpl();
    p.EndEdit();
    p.Load();
}

BOOL CDaoRecordset::IsLoadedWhole() const
{
    return !OpenImpl().lazy;
}

struct CDaoFieldValues::Data
{
    Column col;
    std::vector<std::uint8_t> types;
    std::vector<Val> vals;
    std::shared_ptr<std::string> arena; // only ever appended to: the texts read stay where they are
};

INT_PTR CDaoFieldValues::GetSize() const
{
    return m_p ? static_cast<INT_PTR>(m_p->types.size()) : 0;
}

void CDaoFieldValues::GetValue(INT_PTR nRow, COleVariant& value) const
{
    if (nRow < 0 || nRow >= GetSize()) {
        value.Clear();
        return;
    }
    const auto r = static_cast<std::size_t>(nRow);
    CellValue(m_p->col, m_p->types[r], m_p->vals[r], *m_p->arena, value);
}

BOOL CDaoRecordset::GetOpeningValues(LPCTSTR lpszName, CDaoFieldValues& values)
{
    values.m_p.reset();
    Impl& p = OpenImpl();
    const int col = p.FieldIndex(lpszName);
    if (p.conn->Generation() != p.openGen || (p.lazy && !p.withKeys[static_cast<std::size_t>(col)]))
        return FALSE;
    // Nothing was written since the open: rows visited since were read again with the same values, and no row
    // was added or taken away.
    auto data = std::make_shared<CDaoFieldValues::Data>();
    data->col = p.cols[static_cast<std::size_t>(col)];
    data->types.resize(p.nRows);
    data->vals.resize(p.nRows);
    for (std::size_t r = 0; r < p.nRows; ++r) {
        data->types[r] = static_cast<std::uint8_t>(p.Type(r, col));
        data->vals[r] = p.Value(r, col);
    }
    data->arena = p.arena;
    values.m_p = std::move(data);
    return TRUE;
}

BOOL CDaoRecordset::GetOpeningValues(LPCTSTR lpszName, CArray<COleVariant>& values)
{
    values.RemoveAll();
    CDaoFieldValues read;
    if (!GetOpeningValues(lpszName, read))
        return FALSE;
    values.SetSize(read.GetSize());
    for (INT_PTR r = 0; r < read.GetSize(); ++r)
        read.GetValue(r, values[r]);
    return TRUE;
}

BOOL CDaoRecordset::IsOpen() const
{
    return m_p->open;
}

CDaoRecordset::Impl& CDaoRecordset::OpenImpl() const
{
    if (!IsOpen())
        Throw(dao_detail::kErrObjectInvalid);
    return *m_p;
}

BOOL CDaoRecordset::IsBOF() const
{
    return OpenImpl().bof;
}

BOOL CDaoRecordset::IsEOF() const
{
    return OpenImpl().eof;
}

BOOL CDaoRecordset::IsDeleted() const
{
    return IsOpen() && m_p->OnRow() && m_p->deleted[static_cast<std::size_t>(m_p->cur)];
}

BOOL CDaoRecordset::CanAppend() const
{
    return IsOpen() && m_p->updatable;
}

BOOL CDaoRecordset::CanUpdate() const
{
    return IsOpen() && m_p->updatable;
}

BOOL CDaoRecordset::CanBookmark() const
{
    return IsOpen() && !m_p->forwardOnly;
}

BOOL CDaoRecordset::CanScroll() const
{
    return IsOpen() && !m_p->forwardOnly;
}

short CDaoRecordset::GetType() const
{
    return static_cast<short>(m_p->type);
}

CString CDaoRecordset::GetName() const
{
    return m_p->sqlText;
}

CString CDaoRecordset::GetSQL() const
{
    return m_p->sqlText;
}

short CDaoRecordset::GetEditMode() const
{
    return m_p->editMode;
}

long CDaoRecordset::GetRecordCount()
{
    Impl& p = OpenImpl();
    if (p.type == dbOpenTable)
        return p.LiveCount();
    const long visitedEnd = std::min<long>(p.maxVisited + 1, static_cast<long>(p.initialRows));
    // Without deleted rows the count needs no walk (a list that grows row by row asks for it after every row).
    if (p.deletedCount == 0)
        return visitedEnd + static_cast<long>(p.nRows - p.initialRows);
    long n = 0;
    for (long r = 0; r < visitedEnd; ++r)
        if (!p.deleted[static_cast<std::size_t>(r)] || p.deletedCount == 0)
            ++n;
    for (std::size_t r = p.initialRows; r < p.nRows; ++r)
        if (!p.deleted[r])
            ++n;
    return n;
}

long CDaoRecordset::GetAbsolutePosition()
{
    Impl& p = OpenImpl();
    if (!p.OnRow() || p.deleted[static_cast<std::size_t>(p.cur)])
        return -1;
    return p.LiveIndex(p.cur);
}

void CDaoRecordset::SetAbsolutePosition(long lPosition)
{
    Impl& p = OpenImpl();
    if (p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    if (lPosition < 0 || lPosition >= p.LiveCount())
        Throw(dao_detail::kErrInvalidArgument);
    p.EndEdit();
    long r = lPosition;
    if (p.deletedCount) {
        long n = -1;
        for (r = 0; r < static_cast<long>(p.nRows); ++r)
            if (!p.deleted[static_cast<std::size_t>(r)] && ++n == lPosition)
                break;
    }
    p.SetRow(r);
    p.EnsureFresh(static_cast<std::size_t>(r));
}

float CDaoRecordset::GetPercentPosition()
{
    const long n = m_p->LiveCount();
    const long pos = GetAbsolutePosition();
    return (n <= 0 || pos < 0) ? 0.0f : 100.0f * static_cast<float>(pos) / static_cast<float>(n);
}

void CDaoRecordset::SetPercentPosition(float fPosition)
{
    const long n = m_p->LiveCount();
    if (n <= 0)
        Throw(dao_detail::kErrNoCurrentRecord);
    long long pos = 0;
    AfxRoundToInteger(std::trunc(std::clamp(static_cast<double>(fPosition), 0.0, 100.0) / 100.0 * n), 0, n, pos);
    SetAbsolutePosition(std::clamp(static_cast<long>(pos), 0L, n - 1));
}

COleVariant CDaoRecordset::GetBookmark()
{
    Impl& p = OpenImpl();
    if (p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    if (!p.OnRow())
        Throw(dao_detail::kErrNoCurrentRecord);
    return COleVariant(static_cast<long>(p.cur + 1));
}

void CDaoRecordset::SetBookmark(COleVariant varBookmark)
{
    Impl& p = OpenImpl();
    if (p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    if (varBookmark.vt != VT_I4 || varBookmark.lVal < 1 || varBookmark.lVal > static_cast<long>(p.nRows))
        Throw(dao_detail::kErrBadBookmark);
    const long r = varBookmark.lVal - 1;
    p.EndEdit();
    if (p.AddedAndUnchanged(static_cast<std::size_t>(r))) {
        // Read when one of its fields other than the counter is asked for.
        p.SetRow(r);
        return;
    }
    p.EnsureFresh(static_cast<std::size_t>(r));
    if (p.deleted[static_cast<std::size_t>(r)])
        Throw(dao_detail::kErrRecordDeleted);
    p.SetRow(r);
}

COleVariant CDaoRecordset::GetLastModifiedBookmark()
{
    Impl& p = OpenImpl();
    if (p.lastModified < 0)
        Throw(dao_detail::kErrNoCurrentRecord);
    return COleVariant(static_cast<long>(p.lastModified + 1));
}

void CDaoRecordset::MoveNext()
{
    Impl& p = OpenImpl();
    if (p.eof)
        Throw(dao_detail::kErrNoCurrentRecord);
    p.EndEdit();
    const long r = p.NextLive(p.bof ? 0 : p.cur + 1, +1);
    if (r < 0) {
        p.cur = static_cast<long>(p.nRows);
        p.eof = true;
        p.bof = !p.AnyLive();
        p.maxVisited = static_cast<long>(p.initialRows) - 1;
        return;
    }
    p.SetRow(r);
}

void CDaoRecordset::MovePrev()
{
    Impl& p = OpenImpl();
    if (p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    if (p.bof)
        Throw(dao_detail::kErrNoCurrentRecord);
    p.EndEdit();
    const long r = p.NextLive((p.eof ? static_cast<long>(p.nRows) : p.cur) - 1, -1);
    if (r < 0) {
        p.cur = -1;
        p.bof = true;
        p.eof = !p.AnyLive();
        return;
    }
    p.SetRow(r);
}

void CDaoRecordset::MoveFirst()
{
    Impl& p = OpenImpl();
    const long r = p.NextLive(0, +1);
    if (r < 0)
        Throw(dao_detail::kErrNoCurrentRecord);
    if (p.forwardOnly && (p.eof || (!p.bof && p.cur > r)))
        Throw(dao_detail::kErrNotSupported);
    p.EndEdit();
    p.SetRow(r);
}

void CDaoRecordset::MoveLast()
{
    Impl& p = OpenImpl();
    const long r = p.NextLive(static_cast<long>(p.nRows) - 1, -1);
    if (r < 0)
        Throw(dao_detail::kErrNoCurrentRecord);
    p.EndEdit();
    p.SetRow(r);
    p.maxVisited = static_cast<long>(p.initialRows) - 1;
}

void CDaoRecordset::Move(long lRows)
{
    Impl& p = OpenImpl();
    if (lRows == 0) {
        p.RequireCurrent();
        p.EndEdit();
        return;
    }
    if ((lRows > 0 && p.eof) || (lRows < 0 && p.bof))
        Throw(dao_detail::kErrNoCurrentRecord);
    if (lRows < 0 && p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    for (long i = 0; i < std::labs(lRows); ++i) {
        if (lRows > 0) {
            if (p.eof)
                break;
            MoveNext();
        } else {
            if (p.bof)
                break;
            MovePrev();
        }
    }
}

BOOL CDaoRecordset::Find(long lFindType, LPCTSTR lpszFilter)
{
    Impl& p = OpenImpl();
    if (p.forwardOnly)
        Throw(dao_detail::kErrNotSupported);
    const std::string criteria = ToUtf8(lpszFilter);
    if (criteria != p.findCriteria || (!p.findSimple && !p.findStmt)) {
        p.findStmt.Reset();
        p.findCols.clear();
        p.findTerms.clear();
        p.findTermCols.clear();
        p.findSimple = jetsql::ParseSimpleCriteria(criteria, p.findTerms);
        if (p.findSimple) {
            for (const auto& t : p.findTerms) {
                int idx = -1;
                for (std::size_t i = 0; i < p.cols.size() && idx < 0; ++i)
                    if (dao_detail::NamesEqual(p.cols[i].name, t.name))
                        idx = static_cast<int>(i);
                if (idx < 0) {
                    p.findSimple = false;
                    break;
                }
                p.findTermCols.push_back(idx);
            }
        }
        if (!p.findSimple) {
            std::string expr;
            try {
                expr = jetsql::TranslateExpression(criteria, true);
            } catch (const jetsql::UndefinedFunction& e) {
                dao_detail::ThrowText(dao_detail::kErrUndefinedFunction, CString::FromUtf8(e.what()));
            } catch (const jetsql::SyntaxError& e) {
                dao_detail::ThrowText(dao_detail::kErrSyntax, CString::FromUtf8(e.what()));
            }
            std::string source;
            for (const std::string& n : jetsql::ReferencedNames(criteria)) {
                for (std::size_t i = 0; i < p.cols.size(); ++i) {
                    if (!dao_detail::NamesEqual(p.cols[i].name, n))
                        continue;
                    if (std::find(p.findCols.begin(), p.findCols.end(), static_cast<int>(i)) != p.findCols.end())
                        break;
                    p.findCols.push_back(static_cast<int>(i));
                    source += (source.empty() ? "" : ", ") + std::string("?") + std::to_string(p.findCols.size()) +
                              " AS " + jetsql::QuoteName(p.cols[i].name);
                    break;
                }
            }
            const std::string sql = "SELECT (" + expr + ")" + (source.empty() ? "" : " FROM (SELECT " + source + ")");
            try {
                p.findStmt = dao_detail::StmtLease(*p.conn, sql);
            } catch (CDaoException* e) {
                const long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
                e->Delete();
                if (code == dao_detail::kErrTooFewParameters)
                    Throw(dao_detail::kErrBadFieldName, criteria);
                Throw(dao_detail::kErrSyntax, criteria);
            }
        }
        p.findCriteria = criteria;
    }

    auto matches = [&](std::size_t row) -> bool {
        if (p.findSimple) {
            for (std::size_t t = 0; t < p.findTerms.size(); ++t) {
                const int col = p.findTermCols[t];
                const int ct = p.Type(row, col);
                const auto& term = p.findTerms[t];
                if (term.isText) {
                    if (ct != SQLITE_TEXT || jettext::Compare(p.Text(row, col), term.text) != 0)
                        return false;
                } else {
                    if (ct == SQLITE_INTEGER) {
                        if (static_cast<double>(p.Value(row, col).i) != term.number)
                            return false;
                    } else if (ct == SQLITE_FLOAT) {
                        if (p.Value(row, col).d != term.number)
                            return false;
                    } else {
                        return false;
                    }
                }
            }
            return true;
        }
        sqlite3_stmt* st = p.findStmt;
        sqlite3_reset(st);
        for (std::size_t j = 0; j < p.findCols.size(); ++j) {
            const int col = p.findCols[j];
            const int idx = static_cast<int>(j + 1);
            switch (p.Type(row, col)) {
            case SQLITE_INTEGER: sqlite3_bind_int64(st, idx, p.Value(row, col).i); break;
            case SQLITE_FLOAT: sqlite3_bind_double(st, idx, p.Value(row, col).d); break;
            case SQLITE_TEXT: {
                const auto t = p.Text(row, col);
                sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case SQLITE_BLOB: {
                const auto t = p.Text(row, col);
                sqlite3_bind_blob(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: sqlite3_bind_null(st, idx); break;
            }
        }
        const int rc = sqlite3_step(st);
        bool hit = false;
        if (rc == SQLITE_ROW)
            hit = sqlite3_column_type(st, 0) != SQLITE_NULL && sqlite3_column_double(st, 0) != 0;
        else if (rc != SQLITE_DONE) {
            sqlite3_reset(st);
            dao_detail::ThrowSqlite(p.conn->Db(), rc);
        }
        sqlite3_reset(st);
        return hit;
    };

    long start;
    int dir;
    if (lFindType == AFX_DAO_FIRST) {
        start = 0;
        dir = +1;
    } else if (lFindType == AFX_DAO_LAST) {
        start = static_cast<long>(p.nRows) - 1;
        dir = -1;
    } else if (lFindType == AFX_DAO_NEXT) {
        if (p.eof)
            return FALSE;
        start = p.bof ? 0 : p.cur + 1;
        dir = +1;
    } else if (lFindType == AFX_DAO_PREV) {
        if (p.bof)
            return FALSE;
        start = (p.eof ? static_cast<long>(p.nRows) : p.cur) - 1;
        dir = -1;
    } else {
        Throw(dao_detail::kErrInvalidArgument);
    }
    for (long r = start; r >= 0 && r < static_cast<long>(p.nRows); r += dir) {
        const auto row = static_cast<std::size_t>(r);
        if (p.deleted[row])
            continue;
        p.EnsureFresh(row);
        if (p.deleted[row])
            continue;
        if (matches(row)) {
            p.EndEdit();
            p.SetRow(r);
            return TRUE;
        }
    }
    return FALSE;
}

void CDaoRecordset::AddNew()
{
    Impl& p = OpenImpl();
    if (!p.updatable)
        RefuseChange(p.conn);
    p.EndEdit();
    p.editMode = dbEditAdd;
}

void CDaoRecordset::Edit()
{
    Impl& p = OpenImpl();
    if (!p.updatable)
        RefuseChange(p.conn);
    p.EndEdit();
    p.RequireCurrent();
    p.editMode = dbEditInProgress;
}

void CDaoRecordset::CancelUpdate()
{
    Impl& p = OpenImpl();
    if (p.editMode == dbEditNone)
        Throw(dao_detail::kErrUpdateWithoutEdit);
    p.EndEdit();
}

void CDaoRecordset::Update()
{
    Impl& p = OpenImpl();
    if (p.editMode == dbEditNone)
        Throw(dao_detail::kErrUpdateWithoutEdit);
    const std::size_t nk = p.NKeys();
    // An edit of a dynaset over one table keeps its row current where the engine is certain to store each value
    // as it was bound (the column's affinity takes it unchanged): the row is not read again after the write.
    const bool keepRow = p.editMode == dbEditInProgress && p.dynamic && nk == 1;
    if (keepRow)
        p.CheckGeneration(); // rows made stale by others' writes are known as such before ours
    bool rowKept = keepRow && p.epoch[static_cast<std::size_t>(p.cur)] == p.validEpoch;
    const std::uint64_t rowsBefore = p.conn->RowsChanged();
    const std::uint64_t genBefore = p.Stamp();
    long addedRow = -1;

    if (p.editMode == dbEditInProgress) {
        const auto row = static_cast<std::size_t>(p.cur);
        std::vector<std::pair<int, BoundValue>> written;
        std::size_t anchor = nk;
        for (std::size_t k = 0; k < nk; ++k) {
            std::vector<int> cs;
            for (std::size_t i = 0; i < p.cols.size(); ++i)
                if (p.dirty[i] && p.cols[i].key == static_cast<int>(k))
                    cs.push_back(static_cast<int>(i));
            if (cs.empty())
                continue;
            const std::int64_t key = p.keys[row * nk + k];
            if (key == kNoKey)
                Throw(dao_detail::kErrFieldNotUpdatable);
            std::vector<int> shape{0, static_cast<int>(k)};
            shape.insert(shape.end(), cs.begin(), cs.end());
            const std::string& sql = p.WriteSql(std::move(shape), [&] {
                std::string text = "UPDATE " + jetsql::QuoteName(p.from[k].table) + " SET ";
                for (std::size_t j = 0; j < cs.size(); ++j)
                    text += (j ? ", " : "") + jetsql::QuoteName(p.cols[static_cast<std::size_t>(cs[j])].column) +
                            " = ?" + std::to_string(j + 1);
                text += " WHERE rowid = ?" + std::to_string(cs.size() + 1);
                return text;
            });
            dao_detail::StmtLease st(*p.conn, sql);
            for (std::size_t j = 0; j < cs.size(); ++j) {
                const Column& c = p.cols[static_cast<std::size_t>(cs[j])];
                if (rowKept) {
                    written.emplace_back(cs[j], p.Convert(c, p.buf[static_cast<std::size_t>(cs[j])]));
                    p.Bind(st, static_cast<int>(j + 1), written.back().second);
                } else {
                    p.Bind(st, static_cast<int>(j + 1), c, p.buf[static_cast<std::size_t>(cs[j])]);
                }
            }
            sqlite3_bind_int64(st, static_cast<int>(cs.size() + 1), key);
            const std::int64_t changed = p.conn->Run(st, sql);
            if (changed == 0) {
                p.deleted[row] = 1;
                ++p.deletedCount;
                p.EndEdit();
                Throw(dao_detail::kErrRecordDeleted);
            }
            p.MarkStale(row, static_cast<int>(k));
            if (anchor == nk)
                anchor = k;
        }
        if (anchor < nk)
            p.FixUpKeys(row, anchor);
        p.epoch[row] = 0;
        p.lastModified = p.cur;
        // Only this row was written (no trigger wrote more), every value is stored as bound, and no field of the
        // set that was not written shows a column that was.
        rowKept = rowKept && p.conn->RowsChanged() - rowsBefore == 1;
        for (std::size_t i = 0; rowKept && i < p.cols.size(); ++i)
            if (!p.dirty[i])
                for (const auto& w : written)
                    if (SameColumn(p.cols[i], p.cols[static_cast<std::size_t>(w.first)]))
                        rowKept = false;
        for (const auto& [c, value] : written) {
            int type = SQLITE_NULL;
            std::int64_t i = 0;
            double d = 0.0;
            if (!rowKept || !StoredAs(p.cols[static_cast<std::size_t>(c)].affinity, value, type, i, d)) {
                rowKept = false;
                break;
            }
        }
        if (rowKept) {
            for (const auto& [c, value] : written) {
                int type = SQLITE_NULL;
                Val v{};
                std::int64_t i = 0;
                double d = 0.0;
                StoredAs(p.cols[static_cast<std::size_t>(c)].affinity, value, type, i, d);
                if (type == SQLITE_INTEGER) {
                    v.i = i;
                } else if (type == SQLITE_FLOAT) {
                    v.d = d;
                } else if (type == SQLITE_TEXT) {
                    v.s.off = static_cast<std::uint32_t>(p.arena->size());
                    v.s.len = static_cast<std::uint32_t>(value.s.size());
                    p.arena->append(value.s);
                }
                p.cells.Types(row)[c] = static_cast<std::uint8_t>(type);
                p.cells.Vals(row)[c] = v;
            }
        }
    } else {
        std::vector<std::int64_t> newKeys(nk, kNoKey);
        std::vector<std::vector<int>> perKey(nk);
        bool anyDirty = p.reservedCounter != kNoKey;
        for (std::size_t i = 0; i < p.cols.size(); ++i) {
            if (p.dirty[i] && p.cols[i].key >= 0) {
                perKey[static_cast<std::size_t>(p.cols[i].key)].push_back(static_cast<int>(i));
                anyDirty = true;
            }
        }
        for (std::size_t k = 0; k < nk; ++k) {
            const std::vector<int>& cs = perKey[k];
            const bool counterHere = p.reservedCounter != kNoKey && k == 0;
            // Tables without a value are left alone, except that a row without any value still
            // goes into the first table.
            if (cs.empty() && !counterHere && (anyDirty || k > 0))
                continue;
            std::vector<int> shape{1, static_cast<int>(k), counterHere ? 1 : 0};
            shape.insert(shape.end(), cs.begin(), cs.end());
            const std::string& sql = p.WriteSql(std::move(shape), [&] {
                std::string text = "INSERT INTO " + jetsql::QuoteName(p.from[k].table);
                if (cs.empty() && !counterHere) {
                    text += " DEFAULT VALUES";
                } else {
                    std::string names, params;
                    int n = 0;
                    if (counterHere) {
                        names = "rowid";
                        params = "?" + std::to_string(++n);
                    }
                    for (int c : cs) {
                        names += (names.empty() ? "" : ", ") +
                                 jetsql::QuoteName(p.cols[static_cast<std::size_t>(c)].column);
                        params += (params.empty() ? "" : ", ") + std::string("?") + std::to_string(++n);
                    }
                    text += " (" + names + ") VALUES (" + params + ")";
                }
                return text;
            });
            dao_detail::StmtLease st(*p.conn, sql);
            int n = 0;
            if (counterHere)
                sqlite3_bind_int64(st, ++n, p.reservedCounter);
            for (int c : cs) {
                ++n;
                p.Bind(st, n, p.cols[static_cast<std::size_t>(c)], p.buf[static_cast<std::size_t>(c)]);
            }
            p.conn->Run(st, sql);
            newKeys[k] = sqlite3_last_insert_rowid(p.conn->Db());
        }
        // The new row goes to the end of the cache; it is read from its tables when visited.
        const std::size_t row = p.nRows;
        const std::size_t added = p.cells.AddRow();
        for (std::size_t i = 0; i < p.cols.size(); ++i) {
            p.cells.Types(added)[i] = SQLITE_NULL;
            p.cells.Vals(added)[i] = Val{};
        }
        for (std::size_t k = 0; k < nk; ++k)
            p.keys.push_back(newKeys[k]);
        p.epoch.push_back(0);
        p.deleted.push_back(0);
        ++p.nRows;
        for (std::size_t k = 0; k < nk; ++k) {
            if (newKeys[k] != kNoKey) {
                p.FixUpKeys(row, k);
                break;
            }
        }
        p.lastModified = static_cast<long>(row);
        if (p.bof && p.eof && p.cur >= 0)
            p.cur = static_cast<long>(p.nRows);  // still past the end
        // One row written by one statement (no trigger wrote more): it is there as written.
        if (nk == 1 && p.dynamic && newKeys[0] != kNoKey && p.conn->RowsChanged() - rowsBefore == 1)
            addedRow = static_cast<long>(row);
    }
    p.AfterOwnWrite(genBefore);
    p.addedUnread = addedRow;
    p.addedGen = p.Stamp();
    // The row kept is as the file holds it, as long as nothing but this write changed the table meanwhile.
    if (rowKept && p.validGen == p.Stamp())
        p.epoch[static_cast<std::size_t>(p.cur)] = p.validEpoch;
    p.EndEdit();
}

void CDaoRecordset::Delete()
{
    Impl& p = OpenImpl();
    if (!p.updatable)
        RefuseChange(p.conn);
    p.EndEdit();
    p.RequireCurrent();
    const auto row = static_cast<std::size_t>(p.cur);
    const std::size_t nk = p.NKeys();
    std::size_t k = 0;
    while (k < nk && p.keys[row * nk + k] == kNoKey)
        ++k;
    if (k == nk)
        Throw(dao_detail::kErrFieldNotUpdatable);
    const std::uint64_t genBefore = p.Stamp();
    const std::string sql = "DELETE FROM " + jetsql::QuoteName(p.from[k].table) + " WHERE rowid = ?1";
    dao_detail::StmtLease st(*p.conn, sql);
    sqlite3_bind_int64(st, 1, p.keys[row * nk + k]);
    p.conn->Run(st, sql);
    p.MarkStale(row, static_cast<int>(k));
    p.deleted[row] = 1;
    ++p.deletedCount;
    p.AfterOwnWrite(genBefore);
}

COleVariant CDaoRecordset::GetFieldValue(LPCTSTR lpszName)
{
    COleVariant v;
    GetFieldValue(lpszName, v);
    return v;
}

COleVariant CDaoRecordset::GetFieldValue(int nIndex)
{
    COleVariant v;
    GetFieldValue(nIndex, v);
    return v;
}

void CDaoRecordset::GetFieldValue(LPCTSTR lpszName, COleVariant& varValue)
{
    GetFieldValue(OpenImpl().FieldIndex(lpszName), varValue);
}

void CDaoRecordset::GetFieldValue(int nIndex, COleVariant& varValue)
{
    Impl& p = OpenImpl();
    p.CheckIndex(nIndex);
    const auto i = static_cast<std::size_t>(nIndex);
    if (p.editMode != dbEditNone && p.dirty[i]) {
        varValue = p.buf[i];
        return;
    }
    if (p.editMode == dbEditAdd) {
        const Column& c = p.cols[i];
        varValue.Clear();
        varValue.vt = VT_NULL;
        if (c.hasDef && (c.def.attributes & dbAutoIncrField) && c.key == 0) {
            // The new counter value is known before Update, as in Jet 4: reserve it.
            if (p.reservedCounter == kNoKey) {
                const std::string& t = p.from[0].table;
                dao_detail::StmtLease st(*p.conn, 
                    "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0),"
                    " coalesce((SELECT max(rowid) FROM " + jetsql::QuoteName(t) + "), 0)) + 1");
                sqlite3_bind_text(st, 1, t.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW)
                    p.reservedCounter = sqlite3_column_int64(st, 0);
                sqlite3_reset(st);
            }
            varValue = COleVariant(static_cast<long>(p.reservedCounter));
        } else if (c.hasDef && c.def.type == dbBoolean) {
            varValue = COleVariant(static_cast<short>(c.def.defaultValue.empty() ? 0 : -1), VT_BOOL);
            const std::string d = dao_detail::LowerAscii(c.def.defaultValue);
            if (d.empty() || d == "0" || d == "false" || d == "no" || d == "off")
                varValue.boolVal = VARIANT_FALSE;
        }
        return;
    }
    if (p.OnRow() && p.IsCounter(nIndex) && p.AddedAndUnchanged(static_cast<std::size_t>(p.cur))) {
        Val key{};
        key.i = p.keys[static_cast<std::size_t>(p.cur)];
        CellValue(p.cols[i], SQLITE_INTEGER, key, *p.arena, varValue);
        return;
    }
    p.RequireCurrent();
    p.CellToVariant(static_cast<std::size_t>(p.cur), nIndex, varValue);
}

void CDaoRecordset::SetFieldValue(LPCTSTR lpszName, const COleVariant& varValue)
{
    SetFieldValue(OpenImpl().FieldIndex(lpszName), varValue);
}

void CDaoRecordset::SetFieldValue(int nIndex, const COleVariant& varValue)
{
    Impl& p = OpenImpl();
    p.CheckIndex(nIndex);
    if (p.editMode == dbEditNone)
        Throw(dao_detail::kErrUpdateWithoutEdit);
    const Column& c = p.cols[static_cast<std::size_t>(nIndex)];
    if (!c.updatable)
        Throw(dao_detail::kErrFieldNotUpdatable);
    // Jet refuses a text longer than the field at the assignment.
    if (c.def.type == dbText && c.def.size > 0 && varValue.vt == VT_BSTR && varValue.bstrVal &&
        static_cast<long>(SysStringLen(varValue.bstrVal)) > c.def.size)
        Throw(dao_detail::kErrFieldTooSmall);
    p.buf[static_cast<std::size_t>(nIndex)] = varValue;
    p.dirty[static_cast<std::size_t>(nIndex)] = 1;
}

void CDaoRecordset::SetFieldValue(LPCTSTR lpszName, LPCTSTR lpszValue)
{
    SetFieldValue(lpszName, COleVariant(lpszValue));
}

void CDaoRecordset::SetFieldValue(int nIndex, LPCTSTR lpszValue)
{
    SetFieldValue(nIndex, COleVariant(lpszValue));
}

void CDaoRecordset::SetFieldValueNull(LPCTSTR lpszName)
{
    COleVariant v;
    v.vt = VT_NULL;
    SetFieldValue(lpszName, v);
}

void CDaoRecordset::SetFieldValueNull(int nIndex)
{
    COleVariant v;
    v.vt = VT_NULL;
    SetFieldValue(nIndex, v);
}

short CDaoRecordset::GetFieldCount()
{
    return static_cast<short>(OpenImpl().cols.size());
}

void CDaoRecordset::GetFieldInfo(int nIndex, CDaoFieldInfo& info, DWORD)
{
    Impl& p = OpenImpl();
    p.CheckIndex(nIndex);
    const Column& c = p.cols[static_cast<std::size_t>(nIndex)];
    info = CDaoFieldInfo{};
    info.m_strName = c.wname;
    info.m_nOrdinalPosition = static_cast<short>(nIndex);
    info.m_strSourceTable = CString::FromUtf8(c.table);
    info.m_strSourceField = CString::FromUtf8(c.column);
    if (c.hasDef) {
        info.m_nType = static_cast<short>(c.def.type);
        info.m_lSize = c.def.type == dbText ? c.def.size : dao_detail::DefaultSize(c.def.type);
        info.m_lAttributes = c.def.attributes;
        info.m_bRequired = c.def.required;
        info.m_bAllowZeroLength = c.def.allowZeroLength;
        info.m_strDefaultValue = CString::FromUtf8(c.def.defaultValue);
    } else {
        // An expression: its type follows the first value.
        int t = SQLITE_NULL;
        for (std::size_t r = 0; r < p.nRows && t == SQLITE_NULL; ++r)
            t = p.Type(r, nIndex);
        info.m_nType = t == SQLITE_INTEGER ? dbLong : (t == SQLITE_FLOAT ? dbDouble : (t == SQLITE_BLOB ? dbLongBinary : dbText));
        info.m_lSize = dao_detail::DefaultSize(info.m_nType);
        info.m_bAllowZeroLength = TRUE;
    }
    if (c.updatable)
        info.m_lAttributes |= dbUpdatableField;
}

void CDaoRecordset::GetFieldInfo(LPCTSTR lpszName, CDaoFieldInfo& info, DWORD dwInfoOptions)
{
    GetFieldInfo(OpenImpl().FieldIndex(lpszName), info, dwInfoOptions);
}
