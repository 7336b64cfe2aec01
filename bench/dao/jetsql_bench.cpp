// The Jet SQL translator beside SQLite's own compile of the translated text: a wide statement of many
// parenthesised terms (time should grow with the length only), one nested as deep as the translator allows
// beside a plain scan of its bytes, and the refusal of a statement nested 32,000 deep.
#include <string>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "dao/JetSql.h"

namespace {

// Builds the statement by joining `terms` copies of `((a = i) AND (b LIKE 'x*'))` with " OR ",
// where the first term has no " OR " before it; for 2 terms the condition reads `((a = 0) AND (b
// LIKE 'x*')) OR ((a = 1) AND (b LIKE 'x*'))`.
std::string Wide(int terms)
{
    std::string sql = "SELECT a, b FROM t WHERE ";
    for (int i = 0; i < terms; ++i)
        sql += (i ? " OR " : "") + std::string("((a = ") + std::to_string(i) + ") AND (b LIKE 'x*'))";
    benchinput::Say("the wide runs of " + std::to_string(terms), "a statement of " + benchinput::Count(terms) +
                                                                     " terms, " + benchinput::Bytes(sql.size()));
    return sql;
}

// Wraps `a = 1` in `depth` pairs of parentheses, so Nested(3) gives `SELECT a FROM t WHERE (((a =
// 1)))`.
std::string Nested(int depth)
{
    std::string sql = "SELECT a FROM t WHERE " + std::string(depth, '(') + "a = 1" + std::string(depth, ')');
    benchinput::Say("the nested runs of " + std::to_string(depth),
                    "a statement nested " + benchinput::Count(depth) + " deep, " + benchinput::Bytes(sql.size()));
    return sql;
}

void BM_Translate_Wide(benchmark::State& state)
{
    // The statement is built once, outside the timed loop, so only the translation is measured.
    const std::string sql = Wide(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(jetsql::Translate(sql, nullptr));
    // Throughput counts the bytes of the Jet text given to the translator on each iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}

void BM_SqlitePrepare_Wide(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The table must exist before any statement is compiled, because SQLite refuses to prepare a
    // statement that names an unknown table.
    sqlite3_exec(db, "CREATE TABLE t (a INTEGER, b TEXT)", nullptr, nullptr, nullptr);
    // The SQLite side compiles the translator's output rather than the Jet text, so both
    // benchmarks see the same query.
    const std::string sql = jetsql::Translate(Wide(static_cast<int>(state.range(0))), nullptr).sql;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        // Each compiled statement is finalized inside the loop, so memory does not build up over
        // the iterations.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}

void BM_Translate_Nested256(benchmark::State& state)
{
    const std::string sql = Nested(256);
    for (auto _ : state)
        benchmark::DoNotOptimize(jetsql::Translate(sql, nullptr));
}

void BM_ScanBytes_Nested256(benchmark::State& state)
{
    const std::string sql = Nested(256);
    for (auto _ : state) {
        int depth = 0, deepest = 0;
        for (char c : sql) {
            // Tracks the running depth of the parentheses: `(` adds one and `)` takes one away, so
            // `((a))` reaches a deepest value of 2.
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            deepest = depth > deepest ? depth : deepest;
        }
        benchmark::DoNotOptimize(deepest);
    }
}

void BM_Refuse_Nested32000(benchmark::State& state)
{
    const std::string sql = Nested(32000);
    for (auto _ : state) {
        // Each iteration times the path to the refusal; the catch swallows the SyntaxError so that
        // the next iteration can run.
        try {
            jetsql::Translate(sql, nullptr);
        } catch (const jetsql::SyntaxError&) {
        }
    }
}

BENCHMARK(BM_Translate_Wide)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// SQLite refuses expressions deeper than 1000, and an OR chain of 10,000 terms is that deep.
BENCHMARK(BM_SqlitePrepare_Wide)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Translate_Nested256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanBytes_Nested256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refuse_Nested32000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Each pair names a run and the run it is set against. Wide/10000 has no pair because the
    // SQLite run stops at 1000.
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_Translate_Wide/100", "BM_SqlitePrepare_Wide/100"},
                                      {"BM_Translate_Wide/1000", "BM_SqlitePrepare_Wide/1000"},
                                      {"BM_Translate_Nested256", "BM_ScanBytes_Nested256"}});
}
