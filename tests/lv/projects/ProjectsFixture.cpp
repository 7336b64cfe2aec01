// LV files for the project-tool tests.
#include "ProjectsFixture.h"

#include <filesystem>
#include <stdexcept>

#include <sqlite3.h>

#include "LvFixture.h"

// Builds the template only when the file is missing; a file already at the path is returned as it
// is, without any check.
std::string LvTemplate(const std::string& folder)
{
    const std::string path = folder + "/template.lv";
    if (!std::filesystem::exists(path)) {
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 14;
        // No tenderers and no additional data, keeping the template to one title of 14 plain
        // positions.
        spec.tenderers = 0;
        spec.additionals = 0;
        if (!LvFixtureCreate(CString::FromUtf8(path), spec))
            throw std::runtime_error("no template LV");
        // Leaves the file in rollback-journal mode, so the single file that MakeLv copies holds
        // all its data.
        SqlOn(path, "PRAGMA journal_mode=DELETE");
    }
    return path;
}

// Uses sqlite3_exec, so sql may hold several statements separated by semicolons. The error text is
// copied before it is freed and the connection is closed before the throw.
void SqlOn(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(msg + ": " + sql);
}

// Opens read-only and returns the first column of the first row. A failed prepare, an empty result
// and a NULL all give an empty string.
std::string SqlValue(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Overwrites any file at path. All updates run in one transaction on a connection of its own.
void MakeLv(const std::string& templ, const std::string& path, const LvProjectData& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(templ, path, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_stmt* st = nullptr;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The date is stored as days since 1899-12-30: julianday('1899-12-30') is 2415018.5, so
    // '2024-03-12' becomes 45363. An empty text stores NULL.
    sqlite3_prepare_v2(db,
                       "UPDATE Project SET PRJ_Name = ?1, PRJ_Net = ?2, PRJ_ProjectNo = ?3, "
                       "PRJ_Date = CASE WHEN ?4 = '' THEN NULL ELSE julianday(?4) - 2415018.5 END",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, data.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 2, data.net);
    sqlite3_bind_text(st, 3, data.projectNo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, data.date.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    // The builder address ('BH') is set only when the project update succeeded; rc then holds its
    // result.
    if (rc == SQLITE_DONE) {
        sqlite3_prepare_v2(db, "UPDATE Address SET ADR_SearchTerm = ?1 WHERE ADR_ID = 'BH'", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, data.builder.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        sqlite3_finalize(st);
    }
    // An offerNr of -1 leaves the column alone. The ALTER result is ignored, so a column that
    // already exists does not stop the update.
    if (rc == SQLITE_DONE && data.offerNr >= 0) {
        // Files of the plain edition have no offer number: the column as the brand edition's files have it.
        sqlite3_exec(db, "ALTER TABLE Project ADD COLUMN PRJ_OfferNr INTEGER", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "UPDATE Project SET PRJ_OfferNr = ?1", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, data.offerNr);
        rc = sqlite3_step(st);
        sqlite3_finalize(st);
    }
    // COMMIT runs whatever rc is; a failed step is reported by the throw after the connection is
    // closed.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("cannot set the project of " + path);
}
