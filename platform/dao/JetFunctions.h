// The functions and the collation every connection of ours installs, so that SQL behaves as Jet:
// NOCASE folds case for all letters, LIKE takes Jet wildcards, ROUND rounds half to even, Now() and
// the Jet text and conversion functions (Nz, Val, Int, Fix, CLng, CDbl, Len, Left, Right, Mid, ...).
#pragma once

struct sqlite3;

namespace jetfunc {

void Register(sqlite3* db);

// ROUND as Jet computes it: half to even on the decimal digit ("0.125" gives 0.12, "0.135" 0.14).
double Round(double value, int decimals);
// Banker's rounding to an integer, as CLng and CInt do.
double RoundToEven(double value);
// The local date and time as an OLE automation date.
double Now();

}  // namespace jetfunc
