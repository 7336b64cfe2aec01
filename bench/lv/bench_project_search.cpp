// The project search over 1,000 LV files in ten folders: with an empty index (every file examined and indexed)
// beside a loop that opens each file read-only through SQLite, runs the same two queries and inserts the index
// rows in one transaction; and with every file indexed beside one query of the index with a stat per row and a
// listing of the folders.
// The offer evaluation of 1,000 LVs of 200 positions beside the same queries through SQLite, the sums in a map and
// one insert per LV in one transaction.
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include "LvBenchHome.h"
#include "LvFixture.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "lv/data/LvShell.h"
#include "lv/projects/OfferEvaluator.h"
#include "lv/projects/ProjectSearchIndex.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

struct Tree
{
    std::string root;
    std::string indexFolder;
    std::vector<std::string> files;
};

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

const Tree& TheTree()
{
    static const Tree tree = [] {
        Tree t;
        const std::string home = LvBenchHome("bench-project-search");
        t.root = home + "/projekte";
        t.indexFolder = home + "/index";
        fs::create_directories(t.indexFolder);
        fs::create_directories(home + "/program");
        const std::string templ = home + "/template.zlv";
        LvFixtureSpec spec;
        spec.lose = spec.tradesPerLos = spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 200;
        spec.tenderers = 0;
        if (!LvFixtureCreate(CString::FromUtf8(templ), spec))
            std::abort();
        for (int i = 0; i < kFiles; ++i) {
            const std::string dir = t.root + "/ordner" + std::to_string(i % 10);
            fs::create_directories(dir);
            const std::string path = dir + "/lv" + std::to_string(i) + ".zlv";
            fs::copy_file(templ, path, fs::copy_options::overwrite_existing);
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            const std::string sql = "UPDATE Project SET PRJ_Name = 'Projekt " + std::to_string(i) +
                                    "', PRJ_Net = " + std::to_string(i) + ";";
            Exec(db, sql.c_str());
            sqlite3_close(db);
            t.files.push_back(path);
        }
        WriteSettingsString(u"ProjektPath", CString::FromUtf8(t.indexFolder));
        std::error_code ec;
        benchinput::Say("every benchmark", benchinput::Count(kFiles) + " LV files in ten folders, each a copy of " +
                                               benchinput::LvFile(templ, 200) + " (" +
                                               benchinput::Bytes(kFiles * fs::file_size(templ, ec)) + " in all)");
        return t;
    }();
    return tree;
}

// A reader that opens an LV read-only through SQLite leaves its log and shared-memory files beside it; our
// database layer removes them when it closes the file. Every run over the LVs starts without them, so that no run
// profits from what an earlier one left in the tree.
void RemoveSidecars()
{
    std::error_code ec;
    for (const std::string& path : TheTree().files)
        for (const char* side : {"-wal", "-shm"})
            fs::remove(path + side, ec);
}

long Search()
{
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    s.m_nSubfolders = 1;
    s.m_Criteria = tSearchData();
    s.m_Criteria.FileName = u"*.zlv";
    s.m_Criteria.Path = CString::FromUtf8(TheTree().root);
    s.m_Results.RemoveAll();
    s.StartSearch();
    return static_cast<long>(s.m_Results.GetSize());
}

void RemoveIndex()
{
    CProjectSearchIndex::GetInstance().Close();
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm"})
        fs::remove(TheTree().indexFolder + "/index.mdb" + side, ec);
}

void BM_SearchEmptyIndex(benchmark::State& state)
{
    TheTree();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveIndex();
        RemoveSidecars();
        state.ResumeTiming();
        if (Search() != kFiles) {
            state.SkipWithError("not every file was found");
            break;
        }
    }
}
BENCHMARK(BM_SearchEmptyIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// The least work with the same result: every file opened read-only, its project row and its builder read, and
// one row per file into a new index table in one transaction.
void BM_SearchEmptyIndexFloor(benchmark::State& state)
{
    const Tree& t = TheTree();
    const std::string floorIndex = t.indexFolder + "/floor.db";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(floorIndex);
        RemoveSidecars();
        state.ResumeTiming();
        sqlite3* index = nullptr;
        sqlite3_open(floorIndex.c_str(), &index);
        Exec(index, "CREATE TABLE \"Index\" (IND_ID INTEGER PRIMARY KEY, IND_FileName TEXT, IND_Path TEXT, "
                    "IND_PRJ_Name TEXT, IND_PRJ_ProjectNo TEXT, IND_PRJ_Date REAL, IND_PRJ_Net REAL, IND_PRJ_Referee "
                    "TEXT, IND_PRJ_PreText TEXT, IND_PRJ_PostText TEXT, IND_PRJ_Contract TEXT, IND_ADR_CustNo "
                    "INTEGER, IND_ADR_SearchTerm TEXT, IND_ADR_ZIP TEXT, IND_ADR_City TEXT); BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(index,
                           "INSERT INTO \"Index\" (IND_FileName, IND_Path, IND_PRJ_Name, IND_PRJ_ProjectNo, "
                           "IND_PRJ_Date, IND_PRJ_Net, IND_PRJ_Referee, IND_PRJ_PreText, IND_PRJ_PostText, "
                           "IND_PRJ_Contract, IND_ADR_CustNo, IND_ADR_SearchTerm, IND_ADR_ZIP, IND_ADR_City) VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                           -1, &insert, nullptr);
        long rows = 0;
        for (const std::string& path : t.files) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                continue;
            sqlite3_stmt* project = nullptr;
            sqlite3_stmt* address = nullptr;
            sqlite3_prepare_v2(db, "SELECT * FROM Project", -1, &project, nullptr);
            sqlite3_prepare_v2(db, "SELECT * FROM Address WHERE ADR_ID = 'BH'", -1, &address, nullptr);
            if (sqlite3_step(project) == SQLITE_ROW) {
                const fs::path p(path);
                sqlite3_bind_text(insert, 1, p.filename().c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, p.parent_path().c_str(), -1, SQLITE_TRANSIENT);
                for (int i = 0; i < sqlite3_column_count(project); ++i) {
                    const std::string name = sqlite3_column_name(project, i);
                    const int at = name == "PRJ_Name" ? 3 : name == "PRJ_ProjectNo" ? 4 : name == "PRJ_Date" ? 5
                                   : name == "PRJ_Net" ? 6 : name == "PRJ_Referee" ? 7 : name == "PRJ_PreText" ? 8
                                   : name == "PRJ_PostText" ? 9 : name == "PRJ_Contract" ? 10 : 0;
                    if (at > 0)
                        sqlite3_bind_value(insert, at, sqlite3_column_value(project, i));
                }
                if (sqlite3_step(address) == SQLITE_ROW) {
                    for (int i = 0; i < sqlite3_column_count(address); ++i) {
                        const std::string name = sqlite3_column_name(address, i);
                        const int at = name == "ADR_CustNo" ? 11 : name == "ADR_SearchTerm" ? 12 : name == "ADR_ZIP"
                                       ? 13 : name == "ADR_City" ? 14 : 0;
                        if (at > 0)
                            sqlite3_bind_value(insert, at, sqlite3_column_value(address, i));
                    }
                }
                sqlite3_step(insert);
                sqlite3_reset(insert);
                sqlite3_clear_bindings(insert);
                ++rows;
            }
            sqlite3_finalize(project);
            sqlite3_finalize(address);
            sqlite3_close(db);
        }
        sqlite3_finalize(insert);
        Exec(index, "COMMIT");
        sqlite3_close(index);
        if (rows != kFiles) {
            state.SkipWithError("not every file was read");
            break;
        }
    }
}
BENCHMARK(BM_SearchEmptyIndexFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchIndexed(benchmark::State& state)
{
    TheTree();
    RemoveIndex();
    Search(); // every file into the index
    for (auto _ : state)
        if (Search() != kFiles)
            state.SkipWithError("not every file was found");
}
BENCHMARK(BM_SearchIndexed)->Unit(benchmark::kMillisecond)->Iterations(5);

// One query of the index with the same filters, the fields a result shows read from each row, and a stat per row.
// Returns the rows whose file is there, their paths in known.
long QueryIndexFloor(std::unordered_set<std::string>* known)
{
    const Tree& t = TheTree();
    const std::string index = t.indexFolder + "/index.mdb";
    sqlite3* db = nullptr;
    sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM \"Index\" WHERE IND_FileName LIKE ?1 AND (IND_Path LIKE ?2 OR IND_Path "
                       "LIKE ?3)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "%.zlv%", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, t.root.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, (t.root + "/%").c_str(), -1, SQLITE_TRANSIENT);
    long rows = 0;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string path = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))) + "/" +
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        for (int i = 3; i < sqlite3_column_count(st); ++i)
            sum += sqlite3_column_bytes(st, i) + sqlite3_column_double(st, i);
        struct stat sb;
        if (::stat(path.c_str(), &sb) == 0) {
            ++rows;
            if (known)
                known->insert(std::move(path));
        }
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The files of a folder tree that are not in known (opendir/readdir; the kind of an entry from the listing).
long UnknownFiles(const std::string& folder, const std::unordered_set<std::string>& known)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    long unknown = 0;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR)
            subfolders.push_back(folder + "/" + name);
        else if (e->d_type == DT_REG && name.size() > 4 && name.compare(name.size() - 4, 4, ".zlv") == 0)
            unknown += known.count(folder + "/" + name) == 0;
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders)
        unknown += UnknownFiles(sub, known);
    return unknown;
}

// The least work with the same result: the index query as above, and the folders listed, since only the listing
// tells that the index lacks no file of the tree (the search must walk them for that).
// As the search leaves the index: without the log and shared-memory files a read-only open leaves beside it.
void RemoveIndexSidecars()
{
    std::error_code ec;
    for (const char* side : {"-wal", "-shm"})
        fs::remove(TheTree().indexFolder + "/index.mdb" + side, ec);
}

// The floors read the index as a search leaves it: made here when they run before any search of this run.
void EnsureIndex()
{
    TheTree();
    if (!fs::exists(TheTree().indexFolder + "/index.mdb"))
        Search();
}

void BM_SearchIndexedFloor(benchmark::State& state)
{
    EnsureIndex();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveIndexSidecars();
        state.ResumeTiming();
        std::unordered_set<std::string> known;
        const long rows = QueryIndexFloor(&known);
        if (rows != kFiles || UnknownFiles(TheTree().root, known) != 0) {
            state.SkipWithError("not every row was found");
            break;
        }
    }
}
BENCHMARK(BM_SearchIndexedFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// The index query alone, without the listing of the folders: less than a search must do, shown for comparison.
void BM_SearchIndexedQueryOnly(benchmark::State& state)
{
    EnsureIndex();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveIndexSidecars();
        state.ResumeTiming();
        if (QueryIndexFloor(nullptr) != kFiles) {
            state.SkipWithError("not every row was found");
            break;
        }
    }
}
BENCHMARK(BM_SearchIndexedQueryOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

const std::string& EvalCsv()
{
    static const std::string path = [] {
        const std::string p = LvBenchHome("bench-project-search") + "/program/Rabattgruppen.csv";
        std::ofstream(p) << "RG0;Rohr\r\nRG1;Armatur\r\nRG2;Pumpe\r\nRG3;Kessel\r\nRG4;Rest\r\nA9;Sonstiges\r\n";
        return p;
    }();
    return path;
}

void BM_OfferEvaluation(benchmark::State& state)
{
    const Tree& t = TheTree();
    EvalCsv();
    const std::string target = t.indexFolder + "/Angebotsauswertung.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveSidecars();
        state.ResumeTiming();
        COfferEvaluator ev;
        if (!ev.Run(CString::FromUtf8(t.root), CString::FromUtf8(target)) ||
            static_cast<int>(ev.GetRows().size()) != kFiles) {
            state.SkipWithError("not every LV was evaluated");
            break;
        }
    }
}
BENCHMARK(BM_OfferEvaluation)->Unit(benchmark::kMillisecond)->Iterations(3);

// The least work with the same rows: each LV opened read-only, its project, address and the two position queries,
// the sums in a map, and one insert per LV into a new table in one transaction.
void BM_OfferEvaluationFloor(benchmark::State& state)
{
    const Tree& t = TheTree();
    const std::string target = t.indexFolder + "/floor-eval.db";
    const char* actions = "(POS_Action IS NULL OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' AND "
                          "POS_Action <> 'D' AND POS_Action <> 'B'))";
    const std::string topSql = std::string("SELECT POS_ID, POS_Quantity FROM Position WHERE POS_OverPosition_ID < 0 "
                                           "AND ") + actions;
    const std::string subSql = std::string("SELECT POS_RebateGroup, POS_OverPosition_ID, POS_GP FROM Position WHERE "
                                           "POS_OverPosition_ID >= 0 AND ") + actions;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        RemoveSidecars();
        state.ResumeTiming();
        sqlite3* out = nullptr;
        sqlite3_open(target.c_str(), &out);
        Exec(out, "CREATE TABLE Evaluation (IND_ID INTEGER PRIMARY KEY, Angebotsdatum REAL, Preisdatum REAL, "
                  "Kundennummer INTEGER, Prefix TEXT, Angebotsnummer INTEGER, Projektnummer TEXT, Projektname TEXT, "
                  "RRG0_Rohr REAL, RRG1_Armatur REAL, RRG2_Pumpe REAL, RRG3_Kessel REAL, RRG4_Rest REAL, "
                  "RA9_Sonstiges REAL); BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(out, "INSERT INTO Evaluation (Angebotsdatum, Preisdatum, Kundennummer, Projektnummer, "
                                "Projektname, RRG0_Rohr, RRG1_Armatur, RRG2_Pumpe, RRG3_Kessel, RRG4_Rest, "
                                "RA9_Sonstiges) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                           -1, &insert, nullptr);
        long rows = 0;
        for (const std::string& path : t.files) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                continue;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT PRJ_Date, PRJ_DeliveryDate, PRJ_ProjectNo, PRJ_Name FROM Project", -1, &st,
                               nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) {
                sqlite3_bind_value(insert, 1, sqlite3_column_value(st, 0));
                sqlite3_bind_value(insert, 2, sqlite3_column_value(st, 1));
                sqlite3_bind_value(insert, 4, sqlite3_column_value(st, 2));
                sqlite3_bind_value(insert, 5, sqlite3_column_value(st, 3));
            }
            sqlite3_finalize(st);
            sqlite3_prepare_v2(db, "SELECT ADR_CustNo FROM Address WHERE ADR_ID = 'FH'", -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                sqlite3_bind_value(insert, 3, sqlite3_column_value(st, 0));
            sqlite3_finalize(st);
            std::map<long, double> quantities;
            sqlite3_prepare_v2(db, topSql.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                quantities[sqlite3_column_int(st, 0)] = sqlite3_column_double(st, 1);
            sqlite3_finalize(st);
            std::map<std::string, double> sums;
            sqlite3_prepare_v2(db, subSql.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* g = sqlite3_column_text(st, 0);
                std::string group = g ? reinterpret_cast<const char*>(g) : "";
                if (group.size() > 3 || group.empty())
                    group = "A9";
                const long over = sqlite3_column_int(st, 1);
                double amount = sqlite3_column_double(st, 2);
                if (over > 0) {
                    const auto q = quantities.find(over);
                    amount = q == quantities.end() ? 0.0 : q->second * amount;
                }
                sums[group] += amount;
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
            const char* groups[] = {"RG0", "RG1", "RG2", "RG3", "RG4", "A9"};
            for (int i = 0; i < 6; ++i) {
                const auto it = sums.find(groups[i]);
                if (it != sums.end())
                    sqlite3_bind_double(insert, 6 + i, it->second);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);
            ++rows;
        }
        sqlite3_finalize(insert);
        Exec(out, "COMMIT");
        sqlite3_close(out);
        if (rows != kFiles) {
            state.SkipWithError("not every LV was read");
            break;
        }
    }
}
BENCHMARK(BM_OfferEvaluationFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_SearchEmptyIndex/iterations:3", "BM_SearchEmptyIndexFloor/iterations:3"},
                                      {"BM_SearchIndexed/iterations:5", "BM_SearchIndexedFloor/iterations:5"},
                                      {"BM_SearchIndexed/iterations:5", "BM_SearchIndexedQueryOnly/iterations:5"},
                                      {"BM_OfferEvaluation/iterations:3", "BM_OfferEvaluationFloor/iterations:3"}});
}
