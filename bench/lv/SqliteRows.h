// What the floors of the LV benchmarks need of a saved LV file through the plain SQLite C API: its schema and rows
// read once (to be written again by a floor), written into a new file in one transaction, and two files or
// connections compared table by table, row by row, so that a floor is checked to give what ours gives.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace sqliterows {

// The schema and rows of a file, table by table.
struct Rows
{
    std::vector<std::string> schema; // tables first, then indexes and the rest, in the file's order
    struct Table
    {
        std::string name;
        std::string insert;
        std::vector<std::vector<sqlite3_value*>> rows;
    };
    std::vector<Table> tables;

    Rows() = default;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    ~Rows()
    {
        for (Table& t : tables)
            for (auto& row : t.rows)
                for (sqlite3_value* v : row)
                    sqlite3_value_free(v);
    }
    std::size_t Count() const
    {
        std::size_t n = 0;
        for (const Table& t : tables)
            n += t.rows.size();
        return n;
    }
};

inline std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

// The names of the tables of a connection, in the file's order (SQLite's own tables left out).
inline std::vector<std::string> TableNames(sqlite3* db)
{
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       "ORDER BY rowid",
                       -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

// The schema and rows of a saved file; null when it cannot be read.
inline std::unique_ptr<Rows> Read(const std::string& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    auto out = std::make_unique<Rows>();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       "ORDER BY type <> 'table', rowid",
                       -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        out->schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& name : TableNames(db)) {
        Rows::Table table;
        table.name = name;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + Quote(name) + " ORDER BY rowid").c_str(), -1, &st, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        const int n = sqlite3_column_count(st);
        table.insert = "INSERT INTO " + Quote(name) + " VALUES (";
        for (int i = 0; i < n; ++i)
            table.insert += i ? ",?" : "?";
        table.insert += ")";
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        out->tables.push_back(std::move(table));
    }
    sqlite3_close(db);
    return out;
}

// The rows written into the tables of an open connection (no transaction of its own); the number written, or -1
// when a statement failed.
inline long Insert(sqlite3* db, const Rows& rows)
{
    long written = 0;
    for (const Rows::Table& table : rows.tables) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, table.insert.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return -1;
        for (const auto& row : table.rows) {
            for (std::size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_value(st, static_cast<int>(i + 1), row[i]);
            const bool ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
            if (!ok) {
                sqlite3_finalize(st);
                return -1;
            }
            ++written;
        }
        sqlite3_finalize(st);
    }
    return written;
}

// The schema and the rows written into an open, empty connection in one transaction; the number of rows
// written, or -1 when a statement failed.
inline long Write(sqlite3* db, const Rows& rows)
{
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& sql : rows.schema)
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const long written = ok ? Insert(db, rows) : -1;
    ok = ok && written >= 0;
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    return ok ? written : -1;
}

// The highest row id of each table of a connection, to find the rows added after.
inline std::vector<std::pair<std::string, sqlite3_int64>> LastRowids(sqlite3* db)
{
    std::vector<std::pair<std::string, sqlite3_int64>> last;
    for (const std::string& name : TableNames(db)) {
        sqlite3_stmt* st = nullptr;
        sqlite3_int64 id = 0;
        if (sqlite3_prepare_v2(db, ("SELECT MAX(rowid) FROM " + Quote(name)).c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            id = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        last.emplace_back(name, id);
    }
    return last;
}

// The rows added to each table after the row ids given, as the connection holds them.
inline std::unique_ptr<Rows> Added(sqlite3* db, const std::vector<std::pair<std::string, sqlite3_int64>>& after)
{
    auto out = std::make_unique<Rows>();
    for (const auto& [name, last] : after) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + Quote(name) + " WHERE rowid > ?1 ORDER BY rowid").c_str(), -1,
                               &st, nullptr) != SQLITE_OK)
            return nullptr;
        sqlite3_bind_int64(st, 1, last);
        Rows::Table table;
        table.name = name;
        const int n = sqlite3_column_count(st);
        table.insert = "INSERT INTO " + Quote(name) + " VALUES (";
        for (int i = 0; i < n; ++i)
            table.insert += i ? ",?" : "?";
        table.insert += ")";
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int i = 0; i < n; ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (!table.rows.empty())
            out->tables.push_back(std::move(table));
    }
    return out;
}

// Where two connections differ in the named tables (all tables of the first when none are named): empty when
// every table holds the same rows in the same order, column by column (numbers by value, texts and blobs by
// their bytes), else the first difference.
inline std::string Difference(sqlite3* a, sqlite3* b, std::vector<std::string> tables = {})
{
    if (tables.empty()) {
        tables = TableNames(a);
        if (tables != TableNames(b))
            return "the files hold other tables";
    }
    for (const std::string& table : tables) {
        const std::string sql = "SELECT * FROM " + Quote(table) + " ORDER BY rowid";
        sqlite3_stmt* sa = nullptr;
        sqlite3_stmt* sb = nullptr;
        std::string why;
        if (sqlite3_prepare_v2(a, sql.c_str(), -1, &sa, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(b, sql.c_str(), -1, &sb, nullptr) != SQLITE_OK)
            why = table + ": cannot be read";
        else if (sqlite3_column_count(sa) != sqlite3_column_count(sb))
            why = table + ": other columns";
        for (long row = 1; why.empty(); ++row) {
            const int ra = sqlite3_step(sa);
            const int rb = sqlite3_step(sb);
            if (ra != rb) {
                why = table + ": another number of rows";
                break;
            }
            if (ra != SQLITE_ROW)
                break;
            for (int c = 0; why.empty() && c < sqlite3_column_count(sa); ++c) {
                sqlite3_value* va = sqlite3_column_value(sa, c);
                sqlite3_value* vb = sqlite3_column_value(sb, c);
                const int type = sqlite3_value_type(va);
                const bool same =
                    type == sqlite3_value_type(vb) &&
                    (type == SQLITE_FLOAT     ? sqlite3_value_double(va) == sqlite3_value_double(vb)
                     : type == SQLITE_INTEGER ? sqlite3_value_int64(va) == sqlite3_value_int64(vb)
                     : type == SQLITE_NULL    ? true
                                              : sqlite3_value_bytes(va) == sqlite3_value_bytes(vb) &&
                                                 std::memcmp(sqlite3_value_blob(va), sqlite3_value_blob(vb),
                                                             static_cast<std::size_t>(sqlite3_value_bytes(va))) == 0);
                if (!same) {
                    const char* ta = reinterpret_cast<const char*>(sqlite3_value_text(va));
                    const char* tb = reinterpret_cast<const char*>(sqlite3_value_text(vb));
                    why = table + " row " + std::to_string(row) + ", " + sqlite3_column_name(sa, c) + ": " +
                          (ta ? ta : "NULL") + " against " + (tb ? tb : "NULL");
                }
            }
        }
        sqlite3_finalize(sa);
        sqlite3_finalize(sb);
        if (!why.empty())
            return why;
    }
    return std::string();
}

// The schema of a connection as its statements, by kind and name; to compare the schemas two ways made.
inline std::vector<std::string> Schema(sqlite3* db)
{
    std::vector<std::string> schema;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_master WHERE name NOT LIKE "
                       "'sqlite\\_%' ESCAPE '\\' ORDER BY type, name",
                       -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return schema;
}

// The same for two files.
inline std::string FileDifference(const std::string& a, const std::string& b)
{
    sqlite3* da = nullptr;
    sqlite3* db = nullptr;
    std::string why;
    if (sqlite3_open_v2(a.c_str(), &da, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(b.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        why = "a file cannot be opened";
    else if (Schema(da) != Schema(db))
        why = "the files have another schema";
    else
        why = Difference(da, db);
    sqlite3_close(da);
    sqlite3_close(db);
    return why;
}

} // namespace sqliterows
