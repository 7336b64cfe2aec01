// The statements that write, as our code ran them: every statement of a connection of our data layer that changes
// the database (no reads, no transaction control, no settings) is kept with its bound values while a Capture
// lives. A floor that must store what our code stores runs them again through plain SQLite; what they leave is
// checked against what ours left, so that the floor is known to give the same result. It defines SQLite's
// sqlite3_trace_v2 for the program (below): include it in one source of a program only.
#pragma once

#include <dlfcn.h>

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace sqlcapture {

inline std::vector<std::string>& Kept()
{
    static std::vector<std::string> kept;
    return kept;
}

inline bool& Capturing()
{
    static bool on = false;
    return on;
}

// Whether a statement's text begins with one of the words that do not write the database's content.
inline bool Control(std::string_view sql)
{
    std::size_t at = 0;
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        ++at;
    std::string word;
    for (; at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at])); ++at)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at])));
    for (const char* c : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "PRAGMA", "ANALYZE"})
        if (word == c)
            return true;
    return false;
}

// The statement as a writing one to keep, when a Capture lives.
inline void Note(sqlite3_stmt* st, const char* text)
{
    // Statements of triggers come as comments; the statement that fired the trigger is kept already.
    if (!Capturing() || (text != nullptr && text[0] == '-' && text[1] == '-'))
        return;
    if (sqlite3_stmt_readonly(st) || Control(sqlite3_sql(st)))
        return;
    if (char* expanded = sqlite3_expanded_sql(st)) {
        Kept().emplace_back(expanded);
        sqlite3_free(expanded);
    }
}

// The trace callbacks the connections' owners set (our data layer watches its statements through one), by
// connection: the trace this program sets in their place notes each statement and hands it on.
struct Hook
{
    unsigned mask = 0;
    int (*callback)(unsigned, void*, void*, void*) = nullptr;
    void* context = nullptr;
};

inline std::unordered_map<sqlite3*, Hook>& Hooks()
{
    static std::unordered_map<sqlite3*, Hook> hooks;
    return hooks;
}

inline int Forward(unsigned type, void* connection, void* p, void* x)
{
    if (type == SQLITE_TRACE_STMT)
        Note(static_cast<sqlite3_stmt*>(p), static_cast<const char*>(x));
    const auto it = Hooks().find(static_cast<sqlite3*>(connection));
    if (it != Hooks().end() && it->second.callback != nullptr && (it->second.mask & type) != 0)
        return it->second.callback(type, it->second.context, p, x);
    return 0;
}

// The writing statements run while it lives.
class Capture
{
public:
    Capture()
    {
        Kept().clear();
        Capturing() = true;
    }
    ~Capture() { Capturing() = false; }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<std::string> Statements() const { return Kept(); }
};

// Runs the statements on a connection; the first that failed with its error, empty when all ran.
inline std::string Run(sqlite3* db, const std::vector<std::string>& statements)
{
    for (const std::string& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = sql.substr(0, 200) + ": " + (error ? error : "failed");
            sqlite3_free(error);
            return why;
        }
    }
    return std::string();
}

} // namespace sqlcapture

// SQLite's own function, in this program's place: a connection's owner that sets its trace gets it as it asked, and
// the statements of that connection are noted besides (a connection has one trace, and our data layer sets its
// own). The function SQLite provides is found as the next of that name.
extern "C" int sqlite3_trace_v2(sqlite3* db, unsigned mask, int (*callback)(unsigned, void*, void*, void*),
                                void* context)
{
    using Real = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sqlite3_trace_v2"));
    if (real == nullptr)
        return SQLITE_ERROR;
    sqlcapture::Hooks()[db] = {mask, callback, context};
    return real(db, mask | SQLITE_TRACE_STMT, sqlcapture::Forward, db);
}
