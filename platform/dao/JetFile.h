// Jet 3 and Jet 4 database files, read-only: every user table is loaded into a private in-memory
// database with the DAO field information our own files carry, so that the rest of the layer works on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dao/DaoCore.h"

namespace dao_detail {

enum class JetKind {
    None, // not a Jet or Access file
    Jet3,
    Jet4,
    Access, // an Access 2007 or later file (".accdb"), which DAO cannot open
};

// What the first page of the file says it is; unreadable or short files are None.
JetKind JetFileKind(const std::string& path);

// Loads the Jet file into a sealed, read-only connection. A damaged, truncated or refused file
// raises error 3343 (unrecognized database format), a missing one 3024. Throws CDaoException*.
std::unique_ptr<Connection> OpenJetFile(const std::string& path);

// The same load into a connection the caller provides (unsealed), for tools and benchmarks.
void LoadJetFile(const std::string& path, Connection& target);

// Test seam: files for which isStandIn answers true are taken for Jet 4 files and opened as those are
// (in memory, sealed read-only), their SQLite content standing in for what libmdb would read. Jet
// files cannot be written here, so code above the layer proves its Jet path with such files. An
// empty function ends the seam.
void SetJetStandInForTests(std::function<bool(const std::string&)> isStandIn);

// The file is read in a child process whose memory is limited to kJetChildMemoryBase plus
// kJetChildMemoryPerByte times the file's size beyond what it inherits (none under AddressSanitizer,
// whose shadow memory such a limit would take): a damaged file cannot make it take the machine's.
inline constexpr std::uint64_t kJetChildMemoryBase = 256u << 20;
inline constexpr std::uint64_t kJetChildMemoryPerByte = 16;
// Test seam: called in the child before it reads (to prove the limit); an empty function ends the seam.
void SetJetChildHookForTests(std::function<void()> hook);

} // namespace dao_detail
