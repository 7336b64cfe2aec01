// The floor's copy of an LV as ours stands: the file ours works on, copied with what ours has done so far.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <sqlite3.h>

#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"
#include "lv/data/LVPersistanceManager.h"

// Ours commits what it holds, the committed file is copied to floorFile and ours goes on in a new transaction, as it
// works. The copy opened for writing, or nullptr when it could not be made.
inline sqlite3* OpenFloorCopy(CLVPersistanceManager& pm, const std::string& floorFile)
{
    sqlite3* oursDb = pm.GetDatabase()->Connection()->Db();
    std::error_code ec;
    std::filesystem::remove(floorFile, ec);
    pm.CommitTrans();
    const bool copied =
        sqlite3_exec(oursDb, ("VACUUM INTO '" + floorFile + "'").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    pm.BeginTrans();
    sqlite3* bare = nullptr;
    if (!copied || sqlite3_open_v2(floorFile.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(bare);
        return nullptr;
    }
    return bare;
}
