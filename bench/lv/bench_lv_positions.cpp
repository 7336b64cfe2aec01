// Position benchmarks on LVs of the test generator: editing the quantity of one position while a surcharge position
// refers to the whole LV of 20,000 positions (the dependency climb, the surcharge and the sums); editing a quantity
// in a title of 2,000 and of 20,000 positions with the generator's surcharge positions on the title (one every 14,
// each recomputed from the title's net); inserting 1,000 positions into a title of the 20,000-position LV and into
// those titles; each beside plain SQLite doing the bare writes on a copy of the same file, checked to store what ours
// stores, both timed step by step in one loop (CPU time); the ratios follow the report, and the time per position
// of the title at both sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvBenchHome.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/lv/FloorCopy.h"
#include "bench/lv/SqliteRows.h"
#include "bench/lv/TitleEditFloor.h"
#include "LvFixture.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/DaoCore.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& Home()
{
    return LvBenchHome("tenvaro-posbench");
}

// The generated LV.
const CString& LargeFile()
{
    static const CString path = [] {
        const CString file = CString::FromUtf8(Home() + "/gross.zlv");
        LvFixtureCounts counts;
        if (!LvFixtureCreate(file, LvFixtureForPositions(20000), &counts) || counts.positions < 20000)
            std::abort();
        benchinput::Say("every benchmark", benchinput::LvFile(file.ToUtf8(), counts.positions));
        return file;
    }();
    return path;
}

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// An LV of one title of the given number of positions (with the generator's surcharge positions on it).
const CString& TitleFile(int positions)
{
    static std::map<int, CString> files;
    auto found = files.find(positions);
    if (found != files.end())
        return found->second;
    const CString file = CString::FromUtf8(Home() + "/titel-" + std::to_string(positions) + ".zlv");
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.positionsPerTitle = positions;
    spec.tenderers = 0;
    if (!LvFixtureCreate(file, spec))
        std::abort();
    benchinput::Say("the benchmarks at " + benchinput::Count(positions) + " in one title",
                    benchinput::LvFile(file.ToUtf8(), positions, "in one title"));
    return files.emplace(positions, file).first->second;
}

CGpContext TitleContext(CLVPersistanceManager& pm, long title)
{
    const CGpContext full = CPMStructure::GetPositionCtxPath(
        pm.GetDatabase(), LvVarLong(pm.Lookup(u"POS_ID", u"Position", CString::Formatted(u"POS_ST_ID = %ld", title))));
    CGpContext ctx;
    for (INT_PTR i = 0; i + 1 < full.m_Names.GetSize(); ++i)
        ctx.Add(full.m_Names[i], full.m_IDs[i]);
    return ctx;
}

// The edit's floor: plain SQLite doing what the edit of one quantity must store, and nothing else. It knows the
// fixture's shape (which rows depend on the edited position) from a look at the file before the timing, and works
// out every value from the rows each time: the position's and its offers' totals; the title sums of the edited
// title and of the surcharge's title, for the LV and for each bidder, with the sums of the nodes above them; the
// surcharge as its percentage of the Lose it refers to, less its own total, for the LV and for each bidder; the
// project total; the bidders' rebates on the changed nodes. As the edit leaves them, the bidder sums of the
// surcharge's title and its parents hold the surcharge offer's previous total and stay marked for the next sum.
class EditFloor
{
public:
    EditFloor(sqlite3* db, long position, long surcharge) : m_db(db), m_position(position), m_surcharge(surcharge)
    {
        m_editedChain = Chain(ParentOf("SELECT POS_ST_ID FROM Position WHERE POS_ID = ?1", position));
        m_surchargeChain = Chain(ParentOf("SELECT POS_ST_ID FROM Position WHERE POS_ID = ?1", surcharge));
        sqlite3_stmt* st = Look("SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = ?1 AND DP_SRC_TYPE <> 'I'");
        sqlite3_bind_int64(st, 1, surcharge);
        while (sqlite3_step(st) == SQLITE_ROW)
            m_surchargeNodes.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        st = Look("SELECT OF_TD_ID FROM Offer WHERE OF_POS_ID = ?1 ORDER BY OF_TD_ID");
        sqlite3_bind_int64(st, 1, position);
        while (sqlite3_step(st) == SQLITE_ROW)
            m_bidders.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        // The rebates on a node whose sum the edit moves (a rebate text names a node by its numbers from the top).
        st = Look("SELECT RB_ID, RB_TD_ID, RB_Position, RB_Rebate FROM Rebate");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            const sqlite3_int64 node = NodeByNumbers(text ? text : "");
            if (node > 0 && (Contains(m_editedChain, node) || Contains(m_surchargeChain, node)))
                m_rebates.push_back(
                    {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), node, sqlite3_column_double(st, 3)});
        }
        sqlite3_finalize(st);

        const char* counting = " AND (POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> "
                               "'E' AND POS_Action <> 'X' AND POS_Action <> 'D' AND POS_Action <> 'B'))";
        m_readPosition = Prepare("SELECT POS_EP, POS_GP, POS_Quantity FROM Position WHERE POS_ID = ?1");
        m_writePosition = Prepare("UPDATE Position SET POS_Quantity = ?2, POS_GP = ?3 WHERE POS_ID = ?1");
        m_writeSurcharge = Prepare("UPDATE Position SET POS_EP = ?2, POS_GP = ?3 WHERE POS_ID = ?1");
        m_titleSum = Prepare((std::string("SELECT SUM(POS_GP) FROM Position WHERE POS_ST_ID = ?1 AND "
                                          "POS_OverPosition_ID <= 0") +
                              counting)
                                 .c_str());
        m_childSum = Prepare("SELECT SUM(ST_Net) FROM Structure WHERE ST_Parent = ?1");
        m_writeNode = Prepare("UPDATE Structure SET ST_Net = ?2 WHERE ST_ID = ?1");
        m_writeProject = Prepare("UPDATE Project SET PRJ_Net = ?1");
        m_readOffer =
            Prepare("SELECT OF_ID, OF_EP, OF_GP, OF_Quantity FROM Offer WHERE OF_POS_ID = ?1 AND OF_TD_ID = ?2");
        m_writeOffer = Prepare("UPDATE Offer SET OF_Quantity = ?2, OF_GP = ?3 WHERE OF_ID = ?1");
        m_writeOfferPrice = Prepare("UPDATE Offer SET OF_EP = ?2, OF_GP = ?3 WHERE OF_ID = ?1");
        m_bidderTitleSum = Prepare((std::string("SELECT SUM(CASE WHEN OF_Offered = 0 THEN 0 ELSE OF_GP END) FROM "
                                                "Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE POS_ST_ID = ?1 "
                                                "AND +OF_TD_ID = ?2 AND POS_OverPosition_ID <= 0") +
                                    counting)
                                       .c_str());
        m_bidderChildSum = Prepare("SELECT SUM(TS_Net) FROM TendererStructure INNER JOIN Structure ON TS_ST_ID = ST_ID "
                                   "WHERE ST_Parent = ?1 AND TS_TD_ID = ?2");
        m_writeBidderNode = Prepare(
            "UPDATE TendererStructure SET TS_Net = ?3, TS_MustCalcSum = ?4 WHERE TS_ST_ID = ?1 AND TS_TD_ID = ?2");
        m_nodeNet = Prepare("SELECT ST_Net FROM Structure WHERE ST_ID = ?1");
        m_bidderNodeNet = Prepare("SELECT TS_Net FROM TendererStructure WHERE TS_ST_ID = ?1 AND TS_TD_ID = ?2");
        m_writeRebate = Prepare("UPDATE Rebate SET RB_EP = ?2, RB_GP = ?3 WHERE RB_ID = ?1");
    }
    ~EditFloor()
    {
        for (sqlite3_stmt* st : m_statements)
            sqlite3_finalize(st);
    }
    EditFloor(const EditFloor&) = delete;
    EditFloor& operator=(const EditFloor&) = delete;

    bool Ready() const
    {
        return m_ok && !m_editedChain.empty() && !m_surchargeChain.empty() && !m_bidders.empty() &&
               !m_surchargeNodes.empty();
    }

    void Edit(double quantity)
    {
        // The LV: the position, its title and the nodes above it; the surcharge from the Lose it names (their sums
        // hold its own total, which is taken off), then its title and the nodes above, and the project.
        Row(m_readPosition, m_position);
        const double ep = sqlite3_column_double(m_readPosition, 0);
        sqlite3_reset(m_readPosition);
        Write(m_writePosition, m_position, quantity, RoundMoney(ep * quantity));
        SumUp(m_editedChain, 0, -1);
        Row(m_readPosition, m_surcharge);
        const double ownGp = sqlite3_column_double(m_readPosition, 1);
        const double percent = sqlite3_column_double(m_readPosition, 2);
        sqlite3_reset(m_readPosition);
        double base = 0.0;
        for (sqlite3_int64 node : m_surchargeNodes)
            base += Value(m_nodeNet, 0, node);
        base = RoundMoney(base - ownGp);
        Write(m_writeSurcharge, m_surcharge, base, RoundMoney(percent * base / 100.0));
        SumUp(m_surchargeChain, 0, -1);
        sqlite3_bind_double(m_writeProject, 1, RoundMoney(Value(m_childSum, 0, 0)));
        Step(m_writeProject);

        for (sqlite3_int64 bidder : m_bidders) {
            Offer(m_position, bidder);
            const sqlite3_int64 offer = sqlite3_column_int64(m_readOffer, 0);
            const double offerEp = sqlite3_column_double(m_readOffer, 1);
            sqlite3_reset(m_readOffer);
            Write(m_writeOffer, offer, quantity, RoundMoney(offerEp * quantity));
            SumUp(m_editedChain, bidder, 0);
            SumUp(m_surchargeChain, bidder, -1);
            double offerBase = 0.0;
            for (sqlite3_int64 node : m_surchargeNodes)
                offerBase += Value(m_bidderNodeNet, bidder, node);
            Offer(m_surcharge, bidder);
            const sqlite3_int64 surchargeOffer = sqlite3_column_int64(m_readOffer, 0);
            const double offerGp = sqlite3_column_double(m_readOffer, 2);
            const double offerPercent = sqlite3_column_double(m_readOffer, 3);
            sqlite3_reset(m_readOffer);
            offerBase = RoundMoney(offerBase - offerGp);
            Write(m_writeOfferPrice, surchargeOffer, offerBase, RoundMoney(offerPercent * offerBase / 100.0));
        }
        for (const RebateRow& rebate : m_rebates) {
            const double rebateBase = Value(m_bidderNodeNet, rebate.bidder, rebate.node);
            Write(m_writeRebate, rebate.id, rebateBase, RoundMoney(rebate.percent * rebateBase / 100.0));
        }
    }

private:
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s: %s\n", sqlite3_errmsg(m_db), sql);
            m_ok = false;
        }
        m_statements.push_back(st);
        return st;
    }
    // A statement of the look at the file before the timing; the caller finalizes it.
    sqlite3_stmt* Look(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            m_ok = false;
        return st;
    }
    void Step(sqlite3_stmt* st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            m_ok = false;
        sqlite3_reset(st);
    }
    void Row(sqlite3_stmt* st, sqlite3_int64 id)
    {
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) != SQLITE_ROW)
            m_ok = false;
    }
    void Offer(sqlite3_int64 position, sqlite3_int64 bidder)
    {
        sqlite3_bind_int64(m_readOffer, 1, position);
        sqlite3_bind_int64(m_readOffer, 2, bidder);
        if (sqlite3_step(m_readOffer) != SQLITE_ROW)
            m_ok = false;
    }
    void Write(sqlite3_stmt* st, sqlite3_int64 id, double a, double b)
    {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_double(st, 2, a);
        sqlite3_bind_double(st, 3, b);
        Step(st);
    }
    // One value of a node (for a bidder, or for the LV with bidder 0).
    double Value(sqlite3_stmt* st, sqlite3_int64 bidder, sqlite3_int64 node)
    {
        sqlite3_bind_int64(st, 1, node);
        if (bidder > 0)
            sqlite3_bind_int64(st, 2, bidder);
        double v = 0.0;
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_double(st, 0);
        else
            m_ok = false;
        sqlite3_reset(st);
        return v;
    }
    // The title at the chain's start from its rows, each node above from its children; for the LV (bidder 0)
    // or one bidder, whose rows get the given mark. Gives the top node's sum.
    double SumUp(const std::vector<sqlite3_int64>& chain, sqlite3_int64 bidder, int mark)
    {
        double net = 0.0;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const sqlite3_int64 node = chain[i];
            if (bidder == 0) {
                net = RoundMoney(i == 0 ? Value(m_titleSum, 0, node) : Value(m_childSum, 0, node));
                sqlite3_bind_int64(m_writeNode, 1, node);
                sqlite3_bind_double(m_writeNode, 2, net);
                Step(m_writeNode);
            } else {
                net =
                    RoundMoney(i == 0 ? Value(m_bidderTitleSum, bidder, node) : Value(m_bidderChildSum, bidder, node));
                sqlite3_bind_int64(m_writeBidderNode, 1, node);
                sqlite3_bind_int64(m_writeBidderNode, 2, bidder);
                sqlite3_bind_double(m_writeBidderNode, 3, net);
                sqlite3_bind_int(m_writeBidderNode, 4, mark);
                Step(m_writeBidderNode);
            }
        }
        return net;
    }
    sqlite3_int64 ParentOf(const char* sql, sqlite3_int64 id)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        const sqlite3_int64 parent = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return parent;
    }
    // The node and the nodes above it, bottom up.
    std::vector<sqlite3_int64> Chain(sqlite3_int64 node)
    {
        std::vector<sqlite3_int64> chain;
        for (int depth = 0; node > 0 && depth < 64; ++depth) {
            chain.push_back(node);
            node = ParentOf("SELECT ST_Parent FROM Structure WHERE ST_ID = ?1", node);
        }
        return chain;
    }
    sqlite3_int64 NodeByNumbers(const std::string& text)
    {
        sqlite3_int64 node = 0;
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t dot = std::min(text.find('.', at), text.size());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(m_db, "SELECT ST_ID FROM Structure WHERE ST_Parent = ?1 AND ST_Number = ?2", -1, &st,
                               nullptr);
            sqlite3_bind_int64(st, 1, node);
            const std::string number = text.substr(at, dot - at);
            sqlite3_bind_text(st, 2, number.c_str(), -1, SQLITE_TRANSIENT);
            node = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
            sqlite3_finalize(st);
            if (node == 0)
                return 0;
            at = dot + 1;
        }
        return node;
    }
    static bool Contains(const std::vector<sqlite3_int64>& v, sqlite3_int64 x)
    {
        return std::find(v.begin(), v.end(), x) != v.end();
    }

    struct RebateRow
    {
        sqlite3_int64 id, bidder, node;
        double percent;
    };

    sqlite3* m_db;
    sqlite3_int64 m_position;
    sqlite3_int64 m_surcharge;
    bool m_ok = true;
    std::vector<sqlite3_stmt*> m_statements;
    std::vector<sqlite3_int64> m_editedChain, m_surchargeChain, m_surchargeNodes, m_bidders;
    std::vector<RebateRow> m_rebates;
    sqlite3_stmt *m_readPosition, *m_writePosition, *m_writeSurcharge, *m_titleSum, *m_childSum, *m_writeNode,
        *m_writeProject, *m_readOffer, *m_writeOffer, *m_writeOfferPrice, *m_bidderTitleSum, *m_bidderChildSum,
        *m_writeBidderNode, *m_nodeNet, *m_bidderNodeNet, *m_writeRebate;
};

// The tables an edit can write.
const std::vector<std::string> kEditedTables = {"Position", "Offer",   "Structure", "TendererStructure",
                                                "Tenderer", "Rebate", "Project",   "Dependency"};

void BM_EditQuantityWithLvWideSurcharge(benchmark::State& state)
{
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(LargeFile())) {
        state.SkipWithError("open failed");
        return;
    }
    CDaoDatabase* db = pm.GetDatabase();
    // The last surcharge position of the LV refers to both Lose, the whole LV (its Dependency rows are written
    // as the reference check writes them: a text names nodes relative to the position's own title). The generator's
    // other surcharge positions (one every 14 positions, each on its own title) become positions of kind F, so
    // that the edit reaches exactly one surcharge.
    long surcharge = 0;
    {
        CDaoRecordset last(db);
        last.Open(dbOpenSnapshot, u"SELECT MAX(POS_ID) AS LastId FROM Position WHERE POS_Action = '%'");
        surcharge = LvVarLong(last.GetFieldValue(u"LastId"));
    }
    db->Execute(CString::Formatted(u"UPDATE Position SET POS_Action = 'F' WHERE POS_Action = '%%' AND POS_ID <> %ld",
                                   surcharge),
                dbFailOnError);
    db->Execute(u"DELETE FROM Dependency", dbFailOnError);
    db->Execute(CString::Formatted(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) SELECT %ld, ST_ID, "
                                   u"ST_Type FROM Structure WHERE ST_Parent = 0",
                                   surcharge),
                dbFailOnError);
    pm.CalcStructureSums(1);
    if (!pm.OpenPositionList(TitleContext(pm, 3))) {
        state.SkipWithError("list failed");
        return;
    }
    // One edit first: the bidders' title sums are made then (the file holds none yet), and from the second edit on
    // each edit does the same work. The floor gets a copy of the file as it stands after it.
    double quantity = 1.125;
    {
        COleVariant value(quantity);
        pm.ListDataSetFieldValue(value, 0, u"POS_Quantity");
        pm.CalcStructureSums(0);
    }
    sqlite3* oursDb = db->Connection()->Db();
    sqlite3* bare = OpenFloorCopy(pm, Home() + "/edit-floor.zlv");
    if (bare == nullptr) {
        state.SkipWithError("the floor's copy of the file failed");
        return;
    }
    // Like ours, the floor writes into one open transaction for the whole run.
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    const long edited = LvVarLong(pm.Lookup(u"POS_ID", u"Position", u"POS_ST_ID = 3 ORDER BY POS_Order"));
    {
        EditFloor floor(bare, edited, surcharge);
        // Both sides edit once more; the tables the edit writes must then hold the same rows on both.
        quantity += 0.125;
        COleVariant value(quantity);
        pm.ListDataSetFieldValue(value, 0, u"POS_Quantity");
        pm.CalcStructureSums(0);
        if (floor.Ready())
            floor.Edit(quantity);
        if (!floor.Ready()) {
            state.SkipWithError("the floor could not be prepared on the copy");
        } else if (const std::string why = sqliterows::Difference(oursDb, bare, kEditedTables); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            state.SkipWithError("the floor does not store what the edit stores");
        }
        benchratio::InLoop loop;
        for (auto _ : state) {
            if (state.error_occurred())
                break;
            quantity += 0.125;
            COleVariant next(quantity);
            const auto t0 = Clock::now();
            loop.Ours([&] {
                pm.ListDataSetFieldValue(next, 0, u"POS_Quantity");
                pm.CalcStructureSums(0);
            });
            const auto t1 = Clock::now();
            loop.Floor([&] { floor.Edit(quantity); });
            state.SetIterationTime(Ms(t0, t1) / 1000.0);
        }
        loop.Report(state);
    }
    sqlite3_exec(bare, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(bare);
    state.counters["surcharge_ep"] =
        LvVarDouble(pm.Lookup(u"POS_EP", u"Position", CString::Formatted(u"POS_ID = %ld", surcharge)));
}
BENCHMARK(BM_EditQuantityWithLvWideSurcharge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_EditQuantityInTitle(benchmark::State& state)
{
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(TitleFile(static_cast<int>(state.range(0))))) {
        state.SkipWithError("open failed");
        return;
    }
    LvBenchSurchargePercent(*pm.GetDatabase());
    pm.CalcStructureSums(1);
    if (!pm.OpenPositionList(TitleContext(pm, 3))) {
        state.SkipWithError("list failed");
        return;
    }
    double quantity = 1.125;
    auto ours = [&] {
        COleVariant value(quantity);
        pm.ListDataSetFieldValue(value, 0, u"POS_Quantity");
        pm.CalcStructureSums(0);
    };
    // The floor starts from a copy of the file as ours stands before its first edit, and writes into one open
    // transaction for the whole run, as ours does.
    sqlite3* oursDb = pm.GetDatabase()->Connection()->Db();
    sqlite3* bare = OpenFloorCopy(pm, Home() + "/title-edit-floor.zlv");
    if (bare == nullptr) {
        state.SkipWithError("the floor's copy of the file failed");
        return;
    }
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    const long edited = LvVarLong(pm.Lookup(u"POS_ID", u"Position", u"POS_ST_ID = 3 ORDER BY POS_Order"));
    MeasureTitleEdit(state, oursDb, bare, edited, TitleEditFloor::Field::Quantity, quantity, 0.125, ours);
}
BENCHMARK(BM_EditQuantityInTitle)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// Into title 3 of the 20,000-position LV (0), or into the one title of an LV of that many positions.
void BM_Insert1000Positions(benchmark::State& state)
{
    const std::string floorFile = Home() + "/insert-floor.zlv";
    const int inTitle = static_cast<int>(state.range(0));
    benchratio::InLoop loop;
    for (auto _ : state) {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.OpenWorkspace(inTitle > 0 ? TitleFile(inTitle) : LargeFile())) {
            state.SkipWithError("open failed");
            return;
        }
        pm.UpdateProjectFlags(0); // the bidders lock the structure; positions may still be inserted here
        // The floor gets a copy of the file as it stands now.
        sqlite3* oursDb = pm.GetDatabase()->Connection()->Db();
        sqlite3* bare = OpenFloorCopy(pm, floorFile);
        if (bare == nullptr) {
            state.SkipWithError("the floor's copy of the file failed");
            return;
        }
        if (!pm.OpenPositionList(TitleContext(pm, 3))) {
            sqlite3_close(bare);
            state.SkipWithError("list failed");
            return;
        }
        const auto before = sqliterows::LastRowids(oursDb);
        const auto t0 = Clock::now();
        const bool inserted = loop.Ours([&] {
            for (int i = 0; i < 1000; ++i)
                if (!pm.ListDataInsert(pm.ListDataGetRowCount()))
                    return false;
            return true;
        });
        const auto t1 = Clock::now();
        // The floor: the rows the insert added (the positions and their bidders' offers), written by plain SQLite
        // into the copy in one transaction.
        const std::unique_ptr<sqliterows::Rows> rows = sqliterows::Added(oursDb, before);
        sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
        // And the path of the title marked for its next sum, as the insert marks it.
        sqlite3_stmt* mark = nullptr;
        sqlite3_prepare_v2(bare,
                           "WITH RECURSIVE path(id) AS (SELECT 3 UNION ALL SELECT ST_Parent FROM Structure, path WHERE "
                           "ST_ID = path.id AND ST_Parent > 0) UPDATE Structure SET ST_MustCalcSum = -1 WHERE ST_ID IN "
                           "(SELECT id FROM path)",
                           -1, &mark, nullptr);
        const long floorInserted = rows ? loop.Floor([&] {
            const long written = sqliterows::Insert(bare, *rows);
            return sqlite3_step(mark) == SQLITE_DONE ? written : -1;
        })
                                        : -1;
        sqlite3_finalize(mark);
        // Both files must now hold the same rows.
        const std::string why = inserted && floorInserted >= 1000 ? sqliterows::Difference(oursDb, bare)
                                                                  : std::string("an insert failed");
        sqlite3_exec(bare, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(bare);
        pm.CloseWorkspace();
        if (!why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            state.SkipWithError("the floor does not store what the insert stores");
            return;
        }
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
        state.counters["rows"] = static_cast<double>(floorInserted);
    }
    loop.Report(state);
}
BENCHMARK(BM_Insert1000Positions)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const auto inLoop = [](const std::string& name) { return std::make_pair(name, benchratio::InLoopFloor(name)); };
    const std::string edit = "BM_EditQuantityInTitle/%d/iterations:20/manual_time";
    const std::string insert = "BM_Insert1000Positions/%d/iterations:1/manual_time";
    const auto at = [](const std::string& name, int size) {
        return name.substr(0, name.find("%d")) + std::to_string(size) + name.substr(name.find("%d") + 2);
    };
    return benchratio::RunWithRatiosBySize(
        argc, argv,
        {inLoop("BM_EditQuantityWithLvWideSurcharge/iterations:20/manual_time"), inLoop(at(edit, 2000)),
         inLoop(at(edit, 20000)), inLoop(at(insert, 0)), inLoop(at(insert, 2000)), inLoop(at(insert, 20000))},
        {{at(edit, 2000), at(edit, 20000), 2000, 20000}, {at(insert, 2000), at(insert, 20000), 2000, 20000}});
}
