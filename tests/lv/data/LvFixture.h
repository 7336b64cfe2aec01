// Generator of populated LV files for tests and benchmarks: Lose, trades and titles, every position kind, parent
// and sub-positions, surcharge positions with their dependencies, surcharge-table rows, bidders with offers and
// rebates. The content is written through the DAO layer along the schema, so it also fits files of older
// schemas (columns a file lacks are left out).
#pragma once

#include <functional>
#include <vector>

#include "afx/CString.h"

class CDaoDatabase;

struct LvFixtureSpec
{
    int lose = 2;
    int tradesPerLos = 2;
    int titlesPerTrade = 2;
    int positionsPerTitle = 14; // one full round of the position kinds
    int tenderers = 3;
    int additionals = 2;
};

// A spec with about `positions` positions in 2 Lose x 2 trades x 2 titles.
LvFixtureSpec LvFixtureForPositions(int positions);

// What the generator wrote, for checks.
struct LvFixtureCounts
{
    long structures = 0;
    long positions = 0;
    long tenderers = 0;
    long offers = 0;
    long dependencies = 0;
    long rebates = 0;
    long additionals = 0;
};

// Fills a freshly created LV (no structure, positions or bidders yet). Throws CDaoException*.
LvFixtureCounts LvFixtureFill(CDaoDatabase& db, const LvFixtureSpec& spec);

// A new LV of the current schema made by the persistence manager, saved at path and then filled. The plain
// services must point at a writable program folder (LvPlainShell().SetProgramFolder). true on success.
bool LvFixtureCreate(const CString& path, const LvFixtureSpec& spec, LvFixtureCounts* counts = nullptr);

// A file of an older schema: the tables of a new file without the columns and the table of the 3.00 step (unless
// withStepColumns), without the further columns named, with the first addressRows of the five addresses, the
// given version text, then filled.
struct LvLegacySpec
{
    CString version = CString(u"2.00.00 BA");
    bool withStepColumns = false;
    std::vector<CString> omitColumns;
    int addressRows = 5;
    bool fill = true;
};
bool LvFixtureCreateLegacy(const CString& path, const LvLegacySpec& legacy, const LvFixtureSpec& spec,
                           LvFixtureCounts* counts = nullptr);
// An LV of the first generation (German tables, a Version table without the file version column), as the program
// converts it after its question: empty but for its version row. true on success.
bool LvFixtureCreateFirstGeneration(const CString& path);

// What another program does that holds an LV with a change it has not saved: it opens the file, begins a
// transaction and renames the project, and keeps all that until its process ends (for HeldInAnotherProcess, in the
// child). true when it holds.
std::function<bool()> LvHoldWithUnsavedChange(const CString& path);
