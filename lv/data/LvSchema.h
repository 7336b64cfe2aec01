// The tables, columns and indexes of an LV file of version "3.00.00", as data: the creation of a new file, the
// version step that brings older files up, the column repair and the schema dump all read these lists.
#pragma once

#include <vector>

#include "afx/CString.h"

class CDaoDatabase;
class CDaoTableDef;

// The file version this program writes and the newest it can open.
inline constexpr const char16_t* LV_FILE_VERSION = u"3.00.00";
inline constexpr const char16_t* LV_CREATOR = u"Zanvik LV";
inline constexpr const char16_t* LV_FILE_TYPE = u"LV";

// Compares a file version text ("2.00.00 BA", "3.00.00") with this program's by its leading numbers. A text
// without a leading number counts as older. Returns -1, 0 or 1.
int LvCompareFileVersion(const CString& version);
// Whether the file was written by a newer program than this one.
bool LvIsNewerFileVersion(const CString& version);

// How a column is created:
//   Counter  dbLong key with dbAutoIncrField;
//   Short    name, type, size and no attributes (no zero-length strings);
//   Fixed    the short form with dbFixedField;
//   Zl       a full field description with dbVariableField that allows zero-length strings.
enum class LvColumnForm { Counter, Short, Fixed, Zl };

struct LvColumnDef
{
    const char16_t* name;
    short type; // DAO type (dbText, dbLong, ...)
    long size;  // 0 where the schema gives none
    LvColumnForm form;
};

struct LvIndexDef
{
    const char16_t* name;
    std::vector<const char16_t*> fields;
    bool primary;
    bool unique;
};

struct LvTableDef
{
    const char16_t* name;
    std::vector<LvColumnDef> columns;
    std::vector<LvIndexDef> indexes;
};

// The tables of a new file in creation order, without the columns and the table added by the 3.00 step. The
// edition group of Project depends on tormak (the "TormakViaLV" edition).
std::vector<LvTableDef> LvBaseTables(bool tormak);
// The tables of a new file in their current shape: the base tables with the columns of the 3.00 step appended,
// in the order the step appends them, so that the step finds nothing to add (its table Additional it still makes).
std::vector<LvTableDef> LvNewTables(bool tormak);
// The columns the 3.00 step adds, per table (Project, then Position), and its new table Additional.
std::vector<LvColumnDef> LvStepColumns(const CString& table);
LvTableDef LvAdditionalTable();

// One column that the column repair adds when it is missing. Each is checked by itself, so a file that lacks
// only part of a group of columns gets exactly the missing ones.
struct LvRepairColumn
{
    const char16_t* table;
    const char16_t* name;
    short type;
    long size;
    bool zl;     // full description (dbVariableField, zero-length strings allowed); else the short form
    int edition; // 0 every edition, 1 only "TormakViaLV", -1 every edition but "TormakViaLV"
};
const std::vector<LvRepairColumn>& LvRepairColumns();

// The index of the sub-positions by their parent. Files from before it are given it when they are opened.
LvIndexDef LvOverPositionIndex();

// The tables every LV file has; a database without them is not an LV file.
const std::vector<const char16_t*>& LvCoreTables();

// Creation through the DAO layer. The table definition is created, its columns and indexes added in order,
// appended and closed. Throws CDaoException.
void LvCreateTable(CDaoDatabase& db, const LvTableDef& table);
// Adds one index to an open table definition (of a new table or of one already in the file).
void LvCreateIndex(CDaoTableDef& td, const LvIndexDef& index);
// Whether the open table definition has an index whose first field is that column.
bool LvHasIndexOn(CDaoTableDef& td, const CString& column);
// Adds one column to an open table definition.
void LvAddColumn(CDaoTableDef& td, const LvColumnDef& column);
// Whether the open table definition has a column of that name.
bool LvHasColumn(CDaoTableDef& td, const CString& name);
// Whether the database has a table of that name.
bool LvHasTable(CDaoDatabase& db, const CString& name);
