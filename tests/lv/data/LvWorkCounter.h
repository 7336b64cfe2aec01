// The work the database does for a piece of the LV data layer, for tests that check how it grows with an LV.
#pragma once

#include <sqlite3.h>

#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"

// Counts the engine's steps (in thousands of its instructions) on a database's connection while it lives: the work
// the database does, whatever else runs on the machine.
class LvWorkCounter
{
public:
    explicit LvWorkCounter(CDaoDatabase& db) : m_db(db.Connection()->Db())
    {
        sqlite3_progress_handler(m_db, 1000, &LvWorkCounter::Step, this);
    }
    ~LvWorkCounter() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    LvWorkCounter(const LvWorkCounter&) = delete;
    LvWorkCounter& operator=(const LvWorkCounter&) = delete;
    long long Steps() const { return m_steps; }

private:
    static int Step(void* self)
    {
        ++static_cast<LvWorkCounter*>(self)->m_steps;
        return 0;
    }
    sqlite3* m_db;
    long long m_steps = 0;
};
