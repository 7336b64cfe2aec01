// daosql FILE "SQL" ...: runs each statement through the DAO layer (the file is created when it is
// missing; Jet files are read-only) and prints the rows of a SELECT as tab-separated text. Jet DDL (CREATE TABLE with TEXT(n),
// MEMO, LONG, INTEGER, SHORT, DOUBLE, YESNO, DATETIME, COUNTER, ...; CREATE INDEX; ALTER TABLE; DROP)
// goes through the table-definition path, so the tool sees the semantics the system gets.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dao/AfxDao.h"
#include "dao/DaoCore.h"
#include "tools/common/ToolArgs.h"
#include "tools/common/ToolInput.h"

namespace {

// The usage text ends with the shared exit-status lines; it goes to standard output with status 0
// on --help and to standard error with status 2 after a refused call.
const std::string kDaosqlUsage = std::string(
        "Aufruf: daosql [-H] [-t] DATEI SQL ...\n"
        "  Führt jede SQL-Anweisung auf DATEI aus (die angelegt wird, wenn es sie nicht gibt; eine Datei von\n"
        "  Jet 3 oder Jet 4 wird gelesen, nie geschrieben) und gibt die Zeilen eines SELECT als Text mit\n"
        "  Tabulatoren aus (Null als leere Zelle, Ja/Nein als True/False, Daten als yyyy-mm-dd hh:mm:ss).\n"
        "  -H      die Namen der Spalten vor den Zeilen jedes SELECT\n"
        "  -t      der SQLite-Text, in den jede Anweisung übersetzt wird, statt sie auszuführen\n"
        "  .schema als Anweisung gibt die Tabellendefinitionen aus (die Felder mit ihren DAO-Typen und\n"
        "          Größen, die Indizes)\n"
        "  --help  diese Hilfe\n"
        "  Ein Fehler wird als \"daosql: DATEI: Fehler N: Text\" mit seiner DAO-Nummer genannt; die Anweisungen\n"
        "  danach werden nicht ausgeführt. Eine Datei, die sich nicht öffnen lässt, wird als \"daosql: DATEI:\n"
        "  Die Datei lässt sich nicht als Datenbank öffnen (Fehler N: Text).\" genannt.\n") + toolargs::kExitStatus;

int Usage(bool asked = false)
{
    return toolargs::Usage(kDaosqlUsage.c_str(), asked);
}

// Renders one field value as a cell: empty and Null become an empty string, Yes/No becomes True or
// False, and any type not listed here goes through AfxVariantToText.
std::string Text(const COleVariant& v)
{
    char buf[64];
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_R8: std::snprintf(buf, sizeof buf, "%.15g", v.dblVal); return buf;
    case VT_R4: std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v.fltVal)); return buf;
    // Currency is held as an integer scaled by 10000, so 123450 prints as 12.3450.
    case VT_CY: std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v.cyVal.int64) / 10000.0); return buf;
    case VT_DATE: {
        afx_dates::Parts p{};
        // A date that cannot be split into parts prints as a marker instead of a wrong timestamp.
        if (!afx_dates::ToParts(v.date, p))
            return "#invalid date#";
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
        return buf;
    }
    case VT_BSTR: return v.GetString().ToUtf8();
    default: return AfxVariantToText(v).ToUtf8();
    }
}

void Schema(CDaoDatabase& db)
{
    // Indexed by the field's DAO type number: 1 prints YESNO and 12 prints MEMO. Indexes 0, 13 and
    // 14 print an empty name, and a type outside 0..15 prints "?".
    static const char* const types[] = {"", "YESNO", "BYTE", "SHORT", "LONG", "CURRENCY", "SINGLE", "DOUBLE",
                                        "DATETIME", "BINARY", "TEXT", "LONGBINARY", "MEMO", "", "", "GUID"};
    // Each table definition is opened by its name from the info, and its fields are printed before
    // its indexes.
    for (short t = 0; t < db.GetTableDefCount(); ++t) {
        CDaoTableDefInfo ti;
        db.GetTableDefInfo(t, ti);
        CDaoTableDef td(&db);
        td.Open(ti.m_strName);
        std::printf("TABLE %s\n", ti.m_strName.ToUtf8().c_str());
        for (short f = 0; f < td.GetFieldCount(); ++f) {
            CDaoFieldInfo fi;
            td.GetFieldInfo(f, fi, AFX_DAO_ALL_INFO);
            const char* type = fi.m_nType >= 0 && fi.m_nType < 16 ? types[fi.m_nType] : "?";
            // The attribute word is printed raw, with COUNTER, REQUIRED, ALLOWZEROLENGTH and
            // DEFAULT spelled out after it when present.
            std::printf("  %s\t%s(%ld)\tattributes=%ld%s%s%s%s\n", fi.m_strName.ToUtf8().c_str(), type, fi.m_lSize,
                        fi.m_lAttributes, (fi.m_lAttributes & dbAutoIncrField) ? " COUNTER" : "",
                        fi.m_bRequired ? " REQUIRED" : "", fi.m_bAllowZeroLength ? " ALLOWZEROLENGTH" : "",
                        fi.m_strDefaultValue.IsEmpty() ? "" : (" DEFAULT " + fi.m_strDefaultValue.ToUtf8()).c_str());
        }
        for (short i = 0; i < td.GetIndexCount(); ++i) {
            CDaoIndexInfo ii;
            td.GetIndexInfo(i, ii, AFX_DAO_ALL_INFO);
            std::string fields;
            // The index's fields are joined by ", ", and each descending field carries " DESC".
            for (short k = 0; k < ii.m_nFields; ++k)
                fields += (k ? ", " : "") + ii.m_pFieldInfos[k].m_strName.ToUtf8() + (ii.m_pFieldInfos[k].m_bDescending ? " DESC" : "");
            std::printf("  INDEX %s (%s)%s%s%s\n", ii.m_strName.ToUtf8().c_str(), fields.c_str(), ii.m_bPrimary ? " PRIMARY" : "",
                        ii.m_bUnique ? " UNIQUE" : "", ii.m_bIgnoreNulls ? " IGNORE NULL" : "");
        }
    }
}

bool IsQuery(const std::string& sql)
{
    // Leading whitespace and opening parentheses are skipped, so "  (select a from t)" counts as a
    // query. Only the spellings SELECT, select and Select are recognised, and any other statement
    // goes to Execute.
    std::size_t i = sql.find_first_not_of(" \t\r\n(");
    return i != std::string::npos && (sql.compare(i, 6, "SELECT") == 0 || sql.compare(i, 6, "select") == 0 ||
                                       sql.compare(i, 6, "Select") == 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (toolargs::AsksForHelp(argc, argv))
        return Usage(true);
    bool header = false, translate = false;
    int i = 1;
    // Options are read only up to the first word not starting with '-'. A lone "-" also stops the
    // loop and is taken as the file name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        if (std::strcmp(argv[i], "-H") == 0)
            header = true;
        else if (std::strcmp(argv[i], "-t") == 0)
            translate = true;
        else
            return toolargs::Refuse("daosql", toolargs::UnknownOption(argv[i]), kDaosqlUsage.c_str());
    }
    if (i >= argc)
        return toolargs::Refuse("daosql", "Es fehlt die Datei.", kDaosqlUsage.c_str());
    // A call that would run nothing, or an option after the file, is refused before the file is made or opened.
    if (i + 1 >= argc)
        return toolargs::Refuse("daosql", "Es fehlt eine SQL-Anweisung.", kDaosqlUsage.c_str());
    // A word that looks like an option after the file is refused with status 2. A word such as
    // "-5" is not an option and passes through as SQL.
    for (int k = i + 1; k < argc; ++k)
        if (toolargs::LooksLikeOption(argv[k]))
            return toolargs::Refuse("daosql", toolargs::UnknownOption(argv[k]), kDaosqlUsage.c_str());
    // The post-increment leaves i at the first statement.
    const CString file = CString::FromUtf8(argv[i++]);
    CDaoDatabase db;
    try {
        std::error_code ec;
        // A dangling symlink counts as existing here, so InputProblem reports it instead of a new
        // database being created at that name. Filesystem errors in this check are ignored through
        // ec.
        if (std::filesystem::exists(file.ToUtf8(), ec) || std::filesystem::is_symlink(file.ToUtf8(), ec)) {
            const std::string problem = tooltext::InputProblem(file.ToUtf8(), true);
            if (!problem.empty()) {
                std::fprintf(stderr, "daosql: %s: %s\n", file.ToUtf8().c_str(), problem.c_str());
                return 1;
            }
            db.Open(file);
        } else {
            // Creation is attempted only after OutputProblem finds the folder present and
            // writable.
            const std::string problem = tooltext::OutputProblem(file.ToUtf8());
            if (!problem.empty()) {
                std::fprintf(stderr, "daosql: %s: %s\n", file.ToUtf8().c_str(), problem.c_str());
                return 1;
            }
            // A missing file is created as a new database before any statement runs.
            db.Create(file, dbLangGeneral, dbVersion40);
        }
        for (; i < argc; ++i) {
            const std::string sql = argv[i];
            // ".schema" is checked before -t, so it prints the definitions even when translating.
            if (sql == ".schema") {
                Schema(db);
                continue;
            }
            if (translate) {
                // Under -t nothing is executed. A statement with no SQLite text, such as Jet DDL,
                // prints a placeholder instead of an empty line.
                const jetsql::Translation& t = db.RequireConnection().Translate(sql);
                std::printf("%s\n", t.sql.empty() ? "(definition statement)" : t.sql.c_str());
                continue;
            }
            if (!IsQuery(sql)) {
                // With dbFailOnError, a failing statement throws and lands in the catch below,
                // which ends the run.
                db.Execute(CString::FromUtf8(sql), dbFailOnError | dbSeeChanges);
                continue;
            }
            CDaoRecordset rs(&db);
            // The rows come from a snapshot recordset. The column names for -H come from its field
            // info, not from the SQL text.
            rs.Open(dbOpenSnapshot, CString::FromUtf8(sql));
            const short n = rs.GetFieldCount();
            if (header) {
                for (short c = 0; c < n; ++c) {
                    CDaoFieldInfo fi;
                    rs.GetFieldInfo(c, fi);
                    std::printf("%s%s", c ? "\t" : "", fi.m_strName.ToUtf8().c_str());
                }
                std::printf("\n");
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // Each row is one line of tab-separated cells, with a tab before every cell except
                // the first.
                for (short c = 0; c < n; ++c)
                    std::printf("%s%s", c ? "\t" : "", Text(rs.GetFieldValue(c)).c_str());
                std::printf("\n");
            }
        }
        // The database is closed explicitly only when every statement has succeeded.
        db.Close();
    } catch (CException* e) {
        // The message is copied into a fixed buffer of 1024 UTF-16 units. The code is the DAO
        // error number when error info is present, and 0 otherwise.
        char16_t buf[1024];
        e->GetErrorMessage(buf, 1024);
        long code = 0;
        if (auto* d = dynamic_cast<CDaoException*>(e); d && d->m_pErrorInfo)
            code = d->m_pErrorInfo->m_lErrorCode;
        // A file that does not open is the file's problem, said as such; a statement's error is the database's.
        if (!db.IsOpen())
            std::fprintf(stderr, "daosql: %s: Die Datei lässt sich nicht als Datenbank öffnen (Fehler %ld: %s).\n",
                         file.ToUtf8().c_str(), code, CString(buf).ToUtf8().c_str());
        else
            std::fprintf(stderr, "daosql: %s: Fehler %ld: %s\n", file.ToUtf8().c_str(), code,
                         CString(buf).ToUtf8().c_str());
        // The exception is released through Delete, and the run ends with status 1.
        e->Delete();
        return 1;
    }
    return 0;
}
