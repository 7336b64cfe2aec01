// The floor of an edit of one position's price or quantity in a title whose surcharge positions refer to it (the
// test generator's title, a surcharge on the title every 14 positions): what the edit must store, in plain SQLite,
// and no more. Every value is rounded to the cent as the LV rounds money.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/BenchRatio.h"
#include "bench/lv/SqliteRows.h"

#include "dao/CDaoDatabase.h"
#include "lv/data/LvMoney.h"

// The generator's surcharge positions each add 1 % of their title, whose net holds the others: with a surcharge every
// 14 positions the title's net grows fourfold each edit at 2,000 positions, and some millionfold at 20,000,
// soon beyond what a double holds to the cent. At 0.01 % each their sum stays a part of the net, and every edit
// still moves every one of them.
inline void LvBenchSurchargePercent(CDaoDatabase& db)
{
    db.Execute(u"UPDATE Position SET POS_Quantity = 0.01 WHERE POS_Action = '%'", dbFailOnError);
}

class TitleEditFloor
{
public:
    enum class Field
    {
        Price,   // a typed unit price: the position's price becomes a typed one (calculation kind P)
        Quantity // a quantity
    };

    TitleEditFloor(sqlite3* db, sqlite3_int64 position, Field field) : m_db(db), m_position(position), m_field(field)
    {
        m_readPosition = Prepare("SELECT POS_EP, POS_GP, POS_Quantity, POS_ST_ID FROM Position WHERE POS_ID = ?1");
        m_writePosition =
            Prepare(field == Field::Price
                        ? "UPDATE Position SET POS_EP = ?2, POS_GP = ?3, POS_CalcType = 'P' WHERE POS_ID = ?1"
                        : "UPDATE Position SET POS_Quantity = ?2, POS_GP = ?3 WHERE POS_ID = ?1");
        m_writeSurcharge = Prepare("UPDATE Position SET POS_EP = ?2, POS_GP = ?3 WHERE POS_ID = ?1");
        const std::string counting = "(POS_Action IS NULL OR POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> "
                                     "'E' AND POS_Action <> 'X' AND POS_Action <> 'D' AND POS_Action <> 'B'))";
        m_titleSum =
            Prepare(("SELECT SUM(POS_GP) FROM Position WHERE POS_ST_ID = ?1 AND POS_OverPosition_ID <= 0 AND " + counting)
                        .c_str());
        m_sourceSum = Prepare(("SELECT SUM(POS_GP) FROM Position WHERE POS_ID = ?1 AND " + counting).c_str());
        m_childSum = Prepare("SELECT SUM(ST_Net) FROM Structure WHERE ST_Parent = ?1");
        m_writeNode = Prepare("UPDATE Structure SET ST_Net = ?2 WHERE ST_ID = ?1");
        m_writeProject = Prepare("UPDATE Project SET PRJ_Net = ?1");

        // The title of the edited position and the nodes above it, bottom up.
        Row(m_readPosition, position);
        sqlite3_int64 node = sqlite3_column_int64(m_readPosition, 3);
        sqlite3_reset(m_readPosition);
        sqlite3_stmt* parent = Look("SELECT ST_Parent FROM Structure WHERE ST_ID = ?1");
        for (int depth = 0; node > 0 && depth < 64; ++depth) {
            m_chain.push_back(node);
            sqlite3_bind_int64(parent, 1, node);
            node = sqlite3_step(parent) == SQLITE_ROW ? sqlite3_column_int64(parent, 0) : 0;
            sqlite3_reset(parent);
        }
        sqlite3_finalize(parent);
        if (m_chain.empty()) {
            m_ok = false;
            return;
        }
        // The surcharges on the title in the order of their references, each with the positions it also names. The
        // floor knows this title's shape: every one of them sits in the title and names no other node, none names
        // the edited position or another surcharge (which would change the order they are recomputed in).
        sqlite3_stmt* onTitle = Look("SELECT DP_POS_ID FROM Dependency WHERE DP_SRC_TYPE = 'T' AND DP_SRC_ID = ?1 "
                                     "ORDER BY DP_ID");
        sqlite3_bind_int64(onTitle, 1, m_chain.front());
        while (sqlite3_step(onTitle) == SQLITE_ROW)
            m_surcharges.push_back({sqlite3_column_int64(onTitle, 0), {}});
        sqlite3_finalize(onTitle);
        sqlite3_stmt* names = Look("SELECT DP_SRC_ID, DP_SRC_TYPE FROM Dependency WHERE DP_POS_ID = ?1");
        sqlite3_stmt* where = Look("SELECT POS_ST_ID, POS_Action FROM Position WHERE POS_ID = ?1");
        for (Surcharge& s : m_surcharges) {
            sqlite3_bind_int64(names, 1, s.id);
            while (sqlite3_step(names) == SQLITE_ROW) {
                const sqlite3_int64 source = sqlite3_column_int64(names, 0);
                const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(names, 1));
                if (type == "I")
                    s.positions.push_back(source);
                else if (type != "T" || source != m_chain.front())
                    m_ok = false;
            }
            sqlite3_reset(names);
            for (sqlite3_int64 source : s.positions) {
                sqlite3_bind_int64(where, 1, source);
                m_ok = m_ok && source != position && sqlite3_step(where) == SQLITE_ROW &&
                       std::string(reinterpret_cast<const char*>(sqlite3_column_text(where, 1))) != "%";
                sqlite3_reset(where);
            }
            sqlite3_bind_int64(where, 1, s.id);
            m_ok = m_ok && sqlite3_step(where) == SQLITE_ROW && sqlite3_column_int64(where, 0) == m_chain.front();
            sqlite3_reset(where);
        }
        sqlite3_finalize(names);
        sqlite3_finalize(where);
    }
    ~TitleEditFloor()
    {
        for (sqlite3_stmt* st : m_statements)
            sqlite3_finalize(st);
    }
    TitleEditFloor(const TitleEditFloor&) = delete;
    TitleEditFloor& operator=(const TitleEditFloor&) = delete;

    bool Ready() const { return m_ok && !m_surcharges.empty(); }
    std::size_t Surcharges() const { return m_surcharges.size(); }

    void Edit(double value)
    {
        // The changed row.
        Row(m_readPosition, m_position);
        const double price = m_field == Field::Price ? value : sqlite3_column_double(m_readPosition, 0);
        const double quantity = m_field == Field::Quantity ? value : sqlite3_column_double(m_readPosition, 2);
        sqlite3_reset(m_readPosition);
        Write(m_writePosition, m_position, value, RoundMoney(price * quantity));

        // The title's sum, once; each surcharge from the title's net as it stands when its turn comes (with the
        // surcharges before it), less its own total, and the sum moved by what its total moved.
        double sum = Value(m_titleSum, m_chain.front());
        for (const Surcharge& s : m_surcharges) {
            double positions = 0.0;
            for (sqlite3_int64 source : s.positions)
                positions += Value(m_sourceSum, source);
            Row(m_readPosition, s.id);
            const double own = sqlite3_column_double(m_readPosition, 1);
            const double percent = sqlite3_column_double(m_readPosition, 2);
            sqlite3_reset(m_readPosition);
            const double base = RoundMoney(positions + (RoundMoney(sum) - own));
            const double total = RoundMoney(base * percent / 100.0);
            Write(m_writeSurcharge, s.id, base, total);
            sum += total - own;
        }

        // The nets of the title and the nodes above it, and the project's.
        for (std::size_t i = 0; i < m_chain.size(); ++i) {
            sqlite3_bind_int64(m_writeNode, 1, m_chain[i]);
            sqlite3_bind_double(m_writeNode, 2, RoundMoney(i == 0 ? sum : Value(m_childSum, m_chain[i])));
            Step(m_writeNode);
        }
        sqlite3_bind_double(m_writeProject, 1, RoundMoney(Value(m_childSum, 0)));
        Step(m_writeProject);
    }

private:
    struct Surcharge
    {
        sqlite3_int64 id;
        std::vector<sqlite3_int64> positions;
    };

    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = Look(sql);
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
    void Row(sqlite3_stmt* st, sqlite3_int64 id)
    {
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) != SQLITE_ROW)
            m_ok = false;
    }
    void Step(sqlite3_stmt* st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            m_ok = false;
        sqlite3_reset(st);
    }
    void Write(sqlite3_stmt* st, sqlite3_int64 id, double a, double b)
    {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_double(st, 2, a);
        sqlite3_bind_double(st, 3, b);
        Step(st);
    }
    // The first column of a statement of one row over one id (0 for a sum of no rows).
    double Value(sqlite3_stmt* st, sqlite3_int64 id)
    {
        Row(st, id);
        const double v = sqlite3_column_double(st, 0);
        sqlite3_reset(st);
        return v;
    }

    sqlite3* m_db;
    sqlite3_int64 m_position;
    Field m_field;
    bool m_ok = true;
    std::vector<sqlite3_stmt*> m_statements;
    std::vector<sqlite3_int64> m_chain;
    std::vector<Surcharge> m_surcharges;
    sqlite3_stmt *m_readPosition = nullptr, *m_writePosition = nullptr, *m_writeSurcharge = nullptr,
                 *m_titleSum = nullptr, *m_sourceSum = nullptr, *m_childSum = nullptr, *m_writeNode = nullptr,
                 *m_writeProject = nullptr;
};

// Ours and the floor edit the same position of `bare`, a copy of ours in an open transaction: both edit twice first and
// must then hold the same rows; then each round edits on both, ours timed. `value` is the edited value, moved by `step`
// each edit. The copy's transaction is rolled back and the copy closed at the end.
template <class Ours>
void MeasureTitleEdit(benchmark::State& state, sqlite3* oursDb, sqlite3* bare, sqlite3_int64 edited,
                      TitleEditFloor::Field field, double& value, double step, Ours ours)
{
    {
        TitleEditFloor floor(bare, edited, field);
        for (int i = 0; i < 2 && floor.Ready(); ++i) {
            value += step;
            ours();
            floor.Edit(value);
        }
        const std::string why = floor.Ready() ? sqliterows::Difference(oursDb, bare) : "it could not be prepared";
        if (!why.empty())
            state.SkipWithError(("the floor does not store what the edit stores: " + why).c_str());
        benchratio::InLoop loop;
        for (auto _ : state) {
            if (state.error_occurred())
                break;
            value += step;
            const auto t0 = std::chrono::steady_clock::now();
            loop.Ours(ours);
            const auto t1 = std::chrono::steady_clock::now();
            loop.Floor([&] { floor.Edit(value); });
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        }
        loop.Report(state);
        state.counters["surcharges"] = static_cast<double>(floor.Surcharges());
    }
    sqlite3_exec(bare, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(bare);
}
