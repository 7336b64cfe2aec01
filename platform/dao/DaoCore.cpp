// Connection, schema tables and error mapping of the DAO layer.
//
// Storage rules (what a DAO type becomes in SQLite):
//   dbBoolean   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0  - always -1 or 0, a null becomes 0
//   dbByte/dbInteger/dbLong  TINYINT/SMALLINT/INTEGER; the auto-increment Long is the rowid
//               (INTEGER PRIMARY KEY AUTOINCREMENT: numbers are never reused)
//   dbSingle/dbDouble  FLOAT/DOUBLE;  dbCurrency CURRENCY (a double rounded to 4 decimals on write)
//   dbDate      DATETIME holding the OLE automation date (days since 30.12.1899) as a double
//   dbText(n)   VARCHAR(n) COLLATE NOCASE with a CHECK on the length; dbMemo LONGTEXT COLLATE NOCASE
//   "no zero-length string" is a CHECK (x <> ''); required is NOT NULL.
// CHECK constraints are named "tv<error>:<table>.<field>" so that a violation maps back to the
// DAO error. NOCASE is replaced on our connections by a collation that folds every letter.
#include "dao/DaoCore.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <type_traits>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "dao/CDaoException.h"
#include "dao/CDaoFileHold.h"
#include "dao/JetFunctions.h"
#include "dao/JetText.h"

namespace fs = std::filesystem;

namespace dao_detail {
namespace {

// How long a statement waits for a lock another connection holds.
constexpr int kBusyTimeoutMs = 3000;
// The key in "__tv_info" whose value a copy put into an existing database changes (see ContentReplaced).
constexpr const char* kContentMarkKey = "copy";

using jetsql::QuoteName;

CString Utf8(std::string_view s)
{
    return CString::FromUtf8(s);
}

const char* RawErrorText(long code)
{
    switch (code) {
    case 3001: return "Ungültiges Argument.";
    case 3010: return "Die Tabelle '%s' gibt es bereits.";
    case 3011: return "Das Objekt '%s' wurde in der Datenbank nicht gefunden. Prüfen Sie, ob es existiert und ob sein Name und der Pfad richtig geschrieben sind.";
    case 3020: return "Update oder CancelUpdate ohne vorheriges AddNew oder Edit.";
    case 3021: return "Kein aktueller Datensatz.";
    case 3022: return "Die Änderung wurde nicht gespeichert, weil sie im Index, im Primärschlüssel oder in der Beziehung doppelte Werte erzeugen würde. Ändern Sie die Daten in dem Feld oder den Feldern mit doppelten Werten und versuchen Sie es erneut.";
    case 3024: return "Die Datei '%s' wurde nicht gefunden.";
    case 3026: return "Der Datenträger ist voll.";
    case 3027: return "Die Änderung ist nicht möglich: Die Datenbank oder das Objekt ist schreibgeschützt.";
    case 3034: return "Eine Transaktion sollte abgeschlossen oder zurückgenommen werden, die nicht begonnen wurde.";
    case 3043: return "Fehler des Datenträgers oder des Netzwerks.";
    case 3044: return "Die Datei '%s' kann dort nicht angelegt oder geöffnet werden: Ihr Ordner existiert nicht oder ist nicht zugänglich.";
    case 3045: return "Die Datei '%s' wird gerade von einem anderen Programm verwendet.";
    case 3051: return "Die Datei '%s' kann nicht geöffnet werden: Es fehlt die Berechtigung, sie zu lesen oder zu schreiben.";
    case 3061: return "Zu wenige Parameter. Erwartet: 1.";
    case 3065: return "Eine Auswahlabfrage kann nicht ausgeführt werden.";
    case 3070: return "'%s' ist kein gültiger Feldname oder Ausdruck.";
    case 3075: return "Syntaxfehler im Abfrageausdruck '%s'.";
    case 3085: return "Undefinierte Funktion '%s' im Ausdruck.";
    case 3078: return "Die Tabelle oder Abfrage '%s' wurde nicht gefunden. Prüfen Sie, ob es sie gibt und ob ihr Name richtig geschrieben ist.";
    case 3079: return "Das Feld '%s' kann sich auf mehr als eine der Tabellen in der FROM-Klausel der SQL-Anweisung beziehen.";
    case 3159: return "Kein gültiges Lesezeichen.";
    case 3163: return "Das Feld ist zu klein für die Daten, die eingefügt werden sollten. Fügen Sie weniger Daten ein.";
    case 3164: return "Das Feld kann nicht geändert werden.";
    case 3167: return "Der Datensatz ist gelöscht.";
    case 3191: return "Ein Feld kann nicht mehrmals definiert werden.";
    case 3204: return "Die Datenbank gibt es bereits.";
    case 3218: return "Die Änderung ist nicht möglich: Die Daten sind zurzeit gesperrt.";
    case 3219: return "Unzulässige Operation.";
    case 3251: return "Die Operation wird für diese Art von Objekt nicht unterstützt.";
    case 3264: return "Kein Feld definiert: Die Tabelle oder der Index kann nicht angefügt werden.";
    case 3265: return "Das Element wurde in dieser Auflistung nicht gefunden.";
    case 3280: return "Ein Feld, das zu einem Index gehört oder vom System benötigt wird, kann nicht gelöscht werden.";
    case 3283: return "Einen Primärschlüssel gibt es bereits.";
    case 3284: return "Den Index gibt es bereits.";
    case 3314: return "Das Feld '%s' darf nicht leer sein, weil es eine Eingabe erfordert. Geben Sie einen Wert ein.";
    case 3315: return "Das Feld '%s' darf keine leere Zeichenfolge enthalten.";
    case 3343: return "Die Datei '%s' ist keine Datenbank dieses Programms oder ist beschädigt.";
    case 3349: return "Überlauf eines Zahlenfeldes: Der Wert ist zu groß für das Feld.";
    case 3420: return "Das Objekt ist ungültig oder nicht mehr gesetzt.";
    case 3421: return "Der Wert passt nicht zum Datentyp des Feldes.";
    default: return nullptr;
    }
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// A new file may be made at path: nothing is there yet (3204) and its folder exists (3044).
void RequireNewFilePlace(const std::string& path)
{
    if (Exists(path))
        Throw(kErrDatabaseExists);
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec))
        Throw(kErrInvalidPath, path);
}

// The folder of the installation the running program belongs to, resolved: $TENVARO_INSTALL_DIR, else the
// program's own folder, when it holds the installation's "machine" folder; empty for a program that runs from
// elsewhere (its build folder). Looked up at each open, as the environment of a test may change it.
std::string InstallationFolder()
{
    std::error_code ec;
    fs::path base;
    if (const char* env = std::getenv("TENVARO_INSTALL_DIR"); env && *env)
        base = env;
    else
        base = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || base.empty() || !fs::is_directory(base / "machine", ec))
        return std::string();
    const fs::path real = fs::canonical(base, ec);
    return ec ? std::string() : real.string();
}

// A file at or below the installation is only ever read, whoever runs the program (its owner, root, may write
// it): nothing is written into it and nothing is made beside it. Updates and setups replace such files by name.
bool BelowInstallation(const std::string& path)
{
    const std::string root = InstallationFolder();
    if (root.empty())
        return false;
    std::error_code ec;
    const std::string real = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (ec)
        return false;
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || real[root.size()] == '/');
}

// True when this process may write the file and create files beside it (the engine's journal).
// Read-only media answer no as well, and so does the installation (BelowInstallation).
bool PlaceWritable(const std::string& path)
{
    if (BelowInstallation(path))
        return false;
    const fs::path parent = fs::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    return access(path.c_str(), W_OK) == 0 && access(dir.c_str(), W_OK) == 0;
}

// The header of an SQLite file that was last written in write-ahead mode (bytes 18 and 19 are 2).
bool HeaderSaysWal(const std::string& path)
{
    unsigned char h[20] = {};
    return ReadFileHead(path, h, sizeof h) && std::memcmp(h, "SQLite format 3", 16) == 0 && h[18] == 2 && h[19] == 2;
}

// A link, a pipe, a folder or another user's file someone put at one of the engine's side files of path (see
// AfxIsPlantedSideFile), which the engine would refuse, wait on or read and write along with him, and so will not
// open the file past: "" when there is none. One at "-shm" matters only to a file in write-ahead mode, or to one that
// is to be written (its first write switches it to that mode).
std::string BlockingSideLink(const std::string& path, bool writing = false)
{
    for (const char* side : {"-wal", "-journal"})
        if (AfxIsPlantedSideFile(path + side, path))
            return path + side;
    if (AfxIsPlantedSideFile(path + "-shm", path) && (writing || HeaderSaysWal(path)))
        return path + "-shm";
    return std::string();
}

// Whether the file itself holds every commit while such a side file stands, and nobody can change it meanwhile: no
// log with frames (a log header alone is 32 bytes) and no log in use (its index beside it), no journal of a write
// that was cut off. Side files that are planted hold nothing of the owner's. Every new connection fails at the
// planted one, so the file is then read as an unchanging one.
bool ReadablePastSideLink(const std::string& path)
{
    const auto real = [&](const char* side, struct stat& st) {
        return ::lstat((path + side).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               !AfxIsPlantedSideFile(path + side, path);
    };
    struct stat wal
    {
    };
    struct stat shm
    {
    };
    struct stat journal
    {
    };
    if (real("-wal", wal) && (wal.st_size > 32 || real("-shm", shm)))
        return false;
    return !(real("-journal", journal) && journal.st_size > 0);
}

std::string FileUri(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Opens an existing file for reading so that nothing is written into it or left beside it.
// A file closed in write-ahead mode has no "-wal" beside it and holds every commit; a read-only
// connection would create "-wal" and "-shm" and leave them. Where the folder is writable it is
// opened for writing with writes refused, so the engine removes both again on close; where it is
// not, nobody can write it meanwhile and it is read as an unchanging file.
// alone: a brief read that holds the file for itself until it closes (see Connection). The engine then keeps the
// log's index in its own memory instead of a "-shm" beside the file; the lock is taken at once or not at all (a
// connection elsewhere has the file open), and then the file is opened as without alone.
int OpenForReading(const std::string& path, sqlite3** db, bool& queryOnly, bool alone)
{
    queryOnly = false;
    // Past a link at a side file (checked to be readable by the caller): the file alone, as it stands. So is a file
    // of the installation, which nobody changes while it is read and beside which the engine makes nothing then.
    if (!BlockingSideLink(path).empty() || BelowInstallation(path))
        return sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (HeaderSaysWal(path) && !Exists(path + "-wal")) {
        if (PlaceWritable(path)) {
            queryOnly = true;
            if (alone) {
                int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(*db,
                                      "PRAGMA locking_mode = EXCLUSIVE; PRAGMA query_only = 1;"
                                      " SELECT count(*) FROM sqlite_master",
                                      nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK)
                    return rc;
                sqlite3_close_v2(*db);
                *db = nullptr;
            }
            return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        }
        return sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
}

// Why an existing file could not be opened: no right to read it, or in use.
long CantOpenCode(const std::string& path)
{
    return access(path.c_str(), R_OK) != 0 ? kErrNoAccess : kErrFileInUse;
}

int NoteCommit(void* connection)
{
    // Asked under the write lock, which a copy of ours saved over the file waits for: a commit never goes into a
    // file replaced since this connection opened it (it becomes a rollback, told as the file replaced).
    auto* c = static_cast<Connection*>(connection);
    if (c->FileReplaced())
        return 1;
    // Nor into a file another program shows for editing: its window would keep showing, and then write over, what
    // this commit changed.
    if (c->RefusedAsHeld())
        return 1;
    c->NoteWrite();
    return 0;
}

void NoteRowChange(void* connection, int, const char*, const char* table, sqlite3_int64)
{
    static_cast<Connection*>(connection)->NoteRowChange(table);
}

void NoteRollback(void* connection)
{
    static_cast<Connection*>(connection)->NoteAllChanged();
}

int NoteTrace(unsigned type, void* connection, void* stmt, void* sql)
{
    if (type == SQLITE_TRACE_STMT)
        static_cast<Connection*>(connection)->NoteStatement(static_cast<sqlite3_stmt*>(stmt),
                                                            static_cast<const char*>(sql));
    return 0;
}

// The first word of a statement's text (after blanks and comments) is word, in any case.
bool FirstWordIs(const char* sql, std::string_view word)
{
    const char* p = sql;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '(')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    for (char c : word) {
        if ((*p | 0x20) != (c | 0x20))
            return false;
        ++p;
    }
    return !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_');
}

std::string TypeSql(int type)
{
    switch (type) {
    case jetsql::kBoolean: return "BOOLEAN";
    case jetsql::kByte: return "TINYINT";
    case jetsql::kInteger: return "SMALLINT";
    case jetsql::kLong: return "INTEGER";
    case jetsql::kCurrency: return "CURRENCY";
    case jetsql::kSingle: return "FLOAT";
    case jetsql::kDouble: return "DOUBLE";
    case jetsql::kDate: return "DATETIME";
    case jetsql::kMemo: return "LONGTEXT COLLATE NOCASE";
    case jetsql::kGUID: return "VARCHAR(38) COLLATE NOCASE";
    case jetsql::kBinary:
    case jetsql::kLongBinary: return "BLOB";
    default: return "VARCHAR COLLATE NOCASE";
    }
}

// The SQL literal of a Jet default value, or "" when it is an expression SQLite cannot hold.
std::string DefaultSql(const FieldDef& f)
{
    std::string v = f.defaultValue;
    while (!v.empty() && v.front() == ' ')
        v.erase(v.begin());
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    if (v.empty())
        return {};
    const std::string lower = LowerAscii(v);
    if (lower == "true" || lower == "yes" || lower == "on")
        return "-1";
    if (lower == "false" || lower == "no" || lower == "off")
        return "0";
    if ((v.front() == '"' || v.front() == '\'') && v.size() >= 2 && v.back() == v.front())
        return jetsql::QuoteText(v.substr(1, v.size() - 2));
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    if (end && *end == 0 && errno == 0 && v.find_first_not_of("0123456789+-.eE") == std::string::npos) {
        if (f.type == jetsql::kBoolean)
            return d != 0 ? "-1" : "0";
        return jetsql::FormatNumber(d);
    }
    if (f.type == jetsql::kText || f.type == jetsql::kMemo)
        return jetsql::QuoteText(v);
    return {};
}

int DerivedType(std::string decl, long& size)
{
    decl = LowerAscii(decl);
    size = 0;
    auto has = [&](const char* s) { return decl.find(s) != std::string::npos; };
    if (has("bool") || has("bit") || has("yesno"))
        return jetsql::kBoolean;
    if (has("tinyint") || has("byte"))
        return jetsql::kByte;
    if (has("smallint") || has("short"))
        return jetsql::kInteger;
    if (has("int") || has("long") || has("counter"))
        return jetsql::kLong;
    if (has("date") || has("time"))
        return jetsql::kDate;
    if (has("currency") || has("money"))
        return jetsql::kCurrency;
    if (has("float") && !has("double"))
        return jetsql::kSingle;
    if (has("real") || has("floa") || has("doub") || has("num") || has("dec"))
        return jetsql::kDouble;
    if (has("blob") || has("binary"))
        return jetsql::kLongBinary;
    if (has("char")) {
        const auto p = decl.find('(');
        size = p == std::string::npos ? 255 : std::atol(decl.c_str() + p + 1);
        if (size <= 0 || size > 255)
            size = 255;
        return jetsql::kText;
    }
    return jetsql::kMemo;
}

std::string EncodeIndexFields(const IndexDef& ix)
{
    std::string s;
    for (const auto& [name, desc] : ix.fields) {
        if (!s.empty())
            s += ';';
        s += desc ? '-' : '+';
        s += name;
    }
    return s;
}

std::vector<std::pair<std::string, bool>> DecodeIndexFields(const std::string& s)
{
    std::vector<std::pair<std::string, bool>> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find(';', i);
        if (j == std::string::npos)
            j = s.size();
        std::string part = s.substr(i, j - i);
        bool desc = false;
        if (!part.empty() && (part[0] == '-' || part[0] == '+')) {
            desc = part[0] == '-';
            part.erase(0, 1);
        }
        if (!part.empty())
            out.emplace_back(part, desc);
        i = j + 1;
    }
    return out;
}

std::string ColumnText(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// Finalizes a statement when it goes out of scope.
struct StmtGuard
{
    sqlite3_stmt* st;
    ~StmtGuard() { sqlite3_finalize(st); }
};

// The engine opens and writes its files (the database, its journal and log, copies) through the same test seam
// as our own file code, so that a test can make any of those steps fail.
using SysOpen = int (*)(const char*, int, int);
using SysClose = int (*)(int);
using SysWrite = ssize_t (*)(int, const void*, size_t);
using SysPwrite = ssize_t (*)(int, const void*, size_t, off_t);
SysOpen g_sysOpen = nullptr;
SysClose g_sysClose = nullptr;
SysWrite g_sysWrite = nullptr;
SysPwrite g_sysPwrite = nullptr;
SysPwrite g_sysPwrite64 = nullptr;

// The descriptors the engine has open, with the file each is of. The engine's locks are the process's: closing any
// other descriptor of such a file here would drop them, so a question about the file's locks is asked through one
// of these (see AskFileLock). A few: the files of the open connections and their side files.
struct EngineFile
{
    int fd;
    dev_t device;
    ino_t inode;
};
std::mutex g_engineFilesMutex;
std::vector<EngineFile>& EngineFiles()
{
    static std::vector<EngineFile> files;
    return files;
}

// The cause of the failure of the engine's last open for writing on this thread (0 when it succeeded): the engine
// opens such a file for reading instead and keeps no cause, and its later calls change errno before it reports a
// side file it could not make.
thread_local int t_lastWriteOpenErrno = 0;

int SeamOpen(const char* path, int flags, int mode)
{
    const int fd = AfxFileStepFails(AfxFileStep::Open) ? -1 : g_sysOpen(path, flags, mode);
    const int err = errno;
    if ((flags & O_ACCMODE) != O_RDONLY)
        t_lastWriteOpenErrno = fd < 0 ? err : 0;
    struct stat st
    {
    };
    if (fd >= 0 && g_sysClose != nullptr && ::fstat(fd, &st) == 0) {
        std::lock_guard<std::mutex> lock(g_engineFilesMutex);
        EngineFiles().push_back({fd, st.st_dev, st.st_ino});
    }
    errno = err;
    return fd;
}
// Forgotten before the close, under the same lock as a question: a question never reaches a number the system
// has meanwhile given to another file.
int SeamClose(int fd)
{
    std::lock_guard<std::mutex> lock(g_engineFilesMutex);
    auto& files = EngineFiles();
    files.erase(std::remove_if(files.begin(), files.end(), [fd](const EngineFile& f) { return f.fd == fd; }),
                files.end());
    return g_sysClose(fd);
}
// The cause of the engine's last failed write on this thread: a write it could not undo may end in a statement
// that reports success.
thread_local int t_lastWriteErrno = 0;

ssize_t Written(ssize_t n)
{
    if (n < 0)
        t_lastWriteErrno = errno;
    return n;
}
ssize_t SeamWrite(int fd, const void* data, size_t size)
{
    return Written(AfxFileStepFails(AfxFileStep::Write) ? -1 : g_sysWrite(fd, data, size));
}
ssize_t SeamPwrite(int fd, const void* data, size_t size, off_t at)
{
    return Written(AfxFileStepFails(AfxFileStep::Write) ? -1 : g_sysPwrite(fd, data, size, at));
}
ssize_t SeamPwrite64(int fd, const void* data, size_t size, off_t at)
{
    return Written(AfxFileStepFails(AfxFileStep::Write) ? -1 : g_sysPwrite64(fd, data, size, at));
}

void RouteEngineFilesThroughSeam()
{
    static const bool routed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr || vfs->xGetSystemCall == nullptr)
            return false;
        auto route = [&](const char* name, auto& real, auto seam) {
            if (sqlite3_syscall_ptr p = vfs->xGetSystemCall(vfs, name)) {
                real = reinterpret_cast<std::remove_reference_t<decltype(real)>>(p);
                vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(seam));
            }
        };
        // The close first: an open is noted only where its close is seen too.
        route("close", g_sysClose, &SeamClose);
        route("open", g_sysOpen, &SeamOpen);
        route("write", g_sysWrite, &SeamWrite);
        route("pwrite", g_sysPwrite, &SeamPwrite);
        route("pwrite64", g_sysPwrite64, &SeamPwrite64);
        return true;
    }();
    (void)routed;
}

}  // namespace

bool ReadFileHead(const std::string& path, unsigned char* head, int size)
{
    // Through the engine's own files: it keeps a descriptor open while this process holds a lock on the file, so
    // that the close here drops no lock of another connection (the system ties locks to the process, not the
    // descriptor, and another process closing the file would then take the log still written into for abandoned).
    RouteEngineFilesThroughSeam();
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr)
        return false;
    const sqlite3_filename name = sqlite3_create_filename(path.c_str(), "", "", 0, nullptr);
    const std::unique_ptr<const char, void (*)(const char*)> nameGuard(name, [](const char* n) { sqlite3_free_filename(n); });
    std::vector<unsigned char> storage(static_cast<std::size_t>(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
    int flags = 0;
    if (name == nullptr || vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
        if (file->pMethods != nullptr)
            file->pMethods->xClose(file);
        return false;
    }
    const bool whole = file->pMethods->xRead(file, head, size, 0) == SQLITE_OK;
    file->pMethods->xClose(file);
    return whole;
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

bool NamesEqual(std::string_view a, std::string_view b)
{
    return jettext::Compare(a, b) == 0;
}

long DefaultSize(int type)
{
    switch (type) {
    case jetsql::kBoolean: return 1;
    case jetsql::kByte: return 1;
    case jetsql::kInteger: return 2;
    case jetsql::kLong: return 4;
    case jetsql::kCurrency: return 8;
    case jetsql::kSingle: return 4;
    case jetsql::kDouble: return 8;
    case jetsql::kDate: return 8;
    case jetsql::kGUID: return 16;
    case jetsql::kText: return 255;
    default: return 0;
    }
}

const FieldDef* TableDef::Field(std::string_view fieldName) const
{
    for (const FieldDef& f : fields)
        if (NamesEqual(f.name, fieldName))
            return &f;
    return nullptr;
}

const IndexDef* TableDef::Index(std::string_view indexName) const
{
    for (const IndexDef& ix : indexes)
        if (NamesEqual(ix.name, indexName))
            return &ix;
    return nullptr;
}

CString ErrorText(long code, std::string_view object)
{
    const char* raw = RawErrorText(code);
    if (!raw)
        return CString::Formatted(u"Reservierter Fehler (%ld); zu diesem Fehler gibt es keine Meldung.", code);
    std::string s = raw;
    const auto p = s.find("%s");
    if (p != std::string::npos)
        s.replace(p, 2, std::string(object));
    return Utf8(s);
}

CString EngineFailureText(int engineCode)
{
    // The engine's own words are English and say nothing a user could act on; its number helps whoever looks
    // further.
    return CString::Formatted(u"Die Datenbank hat den Vorgang nicht ausgeführt (Fehler %d des Datenbankmoduls).",
                              engineCode);
}

void Throw(long code, std::string_view object)
{
    DaoThrowError(code, ErrorText(code, object));
}

void ThrowText(long code, const CString& text)
{
    DaoThrowError(code, text);
}

// The connections of this process to files, with the thread that uses each (a connection is used by one thread):
// a lock one of them holds reads, to the system, as this process's own, so it is looked for here.
static std::mutex g_openMutex;
static std::vector<std::pair<sqlite3*, std::thread::id>>& OpenConnections()
{
    static std::vector<std::pair<sqlite3*, std::thread::id>> open;
    return open;
}

static void NoteOpened(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    OpenConnections().emplace_back(db, std::this_thread::get_id());
}

static void NoteClosed(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    auto& open = OpenConnections();
    open.erase(std::remove_if(open.begin(), open.end(), [db](const auto& c) { return c.first == db; }), open.end());
}

// Whether another connection of this thread than self writes the file at path in a transaction it has not ended.
static bool WrittenHereBesides(const std::string& path, sqlite3* self)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    for (const auto& [db, thread] : OpenConnections()) {
        if (db == self || thread != std::this_thread::get_id())
            continue;
        const char* file = sqlite3_db_filename(db, "main");
        if (file != nullptr && path == file && sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE)
            return true;
    }
    return false;
}

// The user, the program and the process that pid is: "anna, Tenvaro Prozess 4711".
static std::string ProcessText(long pid)
{
    return AfxProcessText(pid);
}

// Whether the file at path lies on a share of another computer (its locks are then the file server's, and may be
// another computer's process).
static bool OnNetworkShare(const std::string& path)
{
    struct statfs info
    {
    };
    if (::statfs(path.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x564CUL:      // NCP
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x0BD00BD0UL:  // Lustre
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x65735546UL:  // FUSE: also the network ones (sshfs and others)
        return true;
    default:
        return false;
    }
}

// Whether process pid has the file of that device and inode open: 1 yes, 0 no (or there is no such process here),
// -1 where its descriptors cannot be looked at (another user's process).
static int ProcessHasFileOpen(long pid, std::uint64_t device, std::uint64_t inode)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) {
        struct stat st
        {
        };
        return errno == ENOENT || ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 ? 0 : -1;
    }
    int found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st
        {
        };
        if (entry->d_name[0] != '.' && ::stat((fds + "/" + entry->d_name).c_str(), &st) == 0 &&
            static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode) {
            found = 1;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string LockHolderText(const std::string& path, std::uint64_t device, std::uint64_t inode, long pid)
{
    if (pid <= 0)
        return std::string();
    const int open = ProcessHasFileOpen(pid, device, inode);
    if (open == 1)
        return ProcessText(pid);
    const std::string elsewhere = "Prozess " + std::to_string(pid) + " auf einem anderen Rechner";
    if (!OnNetworkShare(path))
        return open == -1 ? ProcessText(pid) : std::string();
    return open == -1 ? ProcessText(pid) + ", oder " + elsewhere : elsewhere;
}

bool AskFileLock(const std::string& path, std::uint64_t device, std::uint64_t inode, std::int64_t start,
                 std::int64_t length, short type, FileLockSeen& seen)
{
    seen = FileLockSeen();
    RouteEngineFilesThroughSeam();
    std::lock_guard<std::mutex> lock(g_engineFilesMutex);
    int fd = -1;
    for (const EngineFile& f : EngineFiles())
        if (static_cast<std::uint64_t>(f.device) == device && static_cast<std::uint64_t>(f.inode) == inode) {
            fd = f.fd;
            break;
        }
    bool own = false;
    if (fd < 0) {
        // None of the engine's: none of its locks either, which a close could drop. The file is reached by its
        // place first (nothing is opened that could answer an open, such as a device or a pipe), then opened
        // through that place for reading, which can only be that file.
        int place;
        do {
            place = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        } while (place < 0 && errno == EINTR);
        if (place < 0)
            return false;
        struct stat st
        {
        };
        if (::fstat(place, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != device ||
            static_cast<std::uint64_t>(st.st_ino) != inode) {
            ::close(place);
            return false;
        }
        do {
            fd = ::open(("/proc/self/fd/" + std::to_string(place)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        ::close(place);
        if (fd < 0)
            return false;
        own = true;
    }
    struct flock question
    {
    };
    question.l_type = type;
    question.l_whence = SEEK_SET;
    question.l_start = static_cast<off_t>(start);
    question.l_len = static_cast<off_t>(length);
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &question) == 0;
    if (own)
        ::close(fd);
    if (!asked)
        return false;
    if (question.l_type != F_UNLCK) {
        seen.held = true;
        seen.type = question.l_type;
        seen.start = question.l_start;
        seen.length = question.l_len;
        seen.pid = question.l_pid;
    }
    return true;
}

// Who holds a lock of the engine on a database file (or on the shared-memory file of its log) besides this
// process, asked of the two files themselves (see AskFileLock): a writer's lock is preferred to a reader's. "" when
// nobody is seen. Where this process holds a lock on the same bytes, another reader there may stay unseen.
static std::string LockHolderOf(const std::string& path)
{
    // The bytes the engine locks: of the database file the pending, reserved and shared bytes; of the shared-memory
    // file the log's write, checkpoint, recovery and reader locks and the byte that says it is in use.
    struct Bytes
    {
        const char* suffix;
        std::int64_t start;
        std::int64_t length;
    };
    static const Bytes kEngineBytes[] = {{"", 0x40000000, 1}, {"", 0x40000001, 1}, {"", 0x40000002, 510},
                                         {"-shm", 120, 1},    {"-shm", 121, 1},    {"-shm", 122, 1},
                                         {"-shm", 123, 1},    {"-shm", 124, 1},    {"-shm", 125, 1},
                                         {"-shm", 126, 1},    {"-shm", 127, 1},    {"-shm", 128, 1}};
    struct File
    {
        std::string name;
        struct stat st;
        bool there;
    };
    File files[2] = {{path, {}, false}, {path + "-shm", {}, false}};
    for (File& f : files)
        f.there = ::stat(f.name.c_str(), &f.st) == 0;
    const long self = static_cast<long>(::getpid());
    // A reading question meets only writers; a writing one anybody.
    for (const short type : {static_cast<short>(F_RDLCK), static_cast<short>(F_WRLCK)}) {
        for (const Bytes& b : kEngineBytes) {
            const File& f = files[*b.suffix ? 1 : 0];
            FileLockSeen seen;
            if (!f.there ||
                !AskFileLock(f.name, static_cast<std::uint64_t>(f.st.st_dev), static_cast<std::uint64_t>(f.st.st_ino),
                             b.start, b.length, type, seen) ||
                !seen.held || seen.pid <= 0 || seen.pid == self)
                continue;
            if (std::string holder = LockHolderText(f.name, static_cast<std::uint64_t>(f.st.st_dev),
                                                    static_cast<std::uint64_t>(f.st.st_ino), seen.pid);
                !holder.empty())
                return holder;
        }
    }
    return std::string();
}

// The holder last seen while this thread waited for a file's lock: a refusal after the wait still names him when
// he let go just before it was told.
static thread_local std::string t_waitedFor;
static thread_local std::string t_waitedHolder;

// Waits for a lock as the engine's own timeout does (the same steps, kBusyTimeoutMs in all), and looks now and then
// who holds it.
static int WaitWhileBusy(void* connection, int count)
{
    static const int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = static_cast<int>(sizeof delays / sizeof delays[0]);
    int waited = 0;
    for (int i = 0; i < count && i < steps; ++i)
        waited += delays[i];
    if (count > steps)
        waited += (count - steps) * delays[steps - 1];
    int delay = count < steps ? delays[count] : delays[steps - 1];
    if (waited + delay > kBusyTimeoutMs)
        delay = kBusyTimeoutMs - waited;
    if (delay <= 0)
        return 0;
    if (count % 8 == 0) {
        const char* file = sqlite3_db_filename(static_cast<sqlite3*>(connection), "main");
        if (count == 0)
            t_waitedFor.clear();
        if (file != nullptr && *file != 0)
            if (std::string holder = LockHolderOf(file); !holder.empty()) {
                t_waitedFor = file;
                t_waitedHolder = std::move(holder);
            }
    }
    sqlite3_sleep(delay);
    return 1;
}

static void WaitWhenBusy(sqlite3* db)
{
    sqlite3_busy_handler(db, WaitWhileBusy, db);
}

std::string HolderProcessText(long pid)
{
    return ProcessText(pid);
}

bool FileOpenHere(std::uint64_t device, std::uint64_t inode)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    for (const auto& [db, thread] : OpenConnections()) {
        const char* file = sqlite3_db_filename(db, "main");
        struct stat st
        {
        };
        if (file != nullptr && *file != 0 && ::stat(file, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode)
            return true;
    }
    return false;
}

// Why the last commit hook of this thread refused a commit into a file another program holds ("" for none).
static thread_local CString t_heldRefusal;

CString LockedFileText(const std::string& path, sqlite3* self)
{
    // A connection of this very program that writes the file holds it: it is named, never taken for another
    // program's (the system lists its locks as this process's own).
    const char* opened = self != nullptr ? sqlite3_db_filename(self, "main") : nullptr;
    const bool here = WrittenHereBesides(opened != nullptr && *opened != 0 ? std::string(opened) : path, self);
    std::string holder = here ? ProcessText(::getpid()) : LockHolderOf(path);
    if (holder.empty() && t_waitedFor == path)
        holder = t_waitedHolder;
    CString text;
    text.Format(u"Die Datei '%s' ist in Bearbeitung (%s).", Utf8(path),
                holder.empty() ? CString(u"von einem anderen Programm") : Utf8(holder));
    return text;
}

void ThrowReplaced(const std::string& path, bool saving)
{
    struct stat st
    {
    };
    CString text;
    if (::stat(path.c_str(), &st) != 0)
        text.Format(u"Die Datei '%s' wurde verschoben oder gelöscht, seit sie hier geöffnet wurde.", Utf8(path));
    else if (const std::string holder = LockHolderOf(path); !holder.empty())
        text.Format(u"Die Datei '%s' ist in Bearbeitung (%s): sie wurde durch eine andere ersetzt, seit sie hier "
                    u"geöffnet wurde.",
                    Utf8(path), Utf8(holder));
    else
        text.Format(u"Die Datei '%s' wurde durch eine andere ersetzt, seit sie hier geöffnet wurde.", Utf8(path));
    text += saving ? u" Die Änderungen wurden nicht gespeichert."
                   : u" Die Änderung wurde nicht gespeichert; bitte öffnen Sie die Datei neu.";
    ThrowText(kErrLocked, text);
}

void ThrowSqlite(sqlite3* db, int rc, std::string_view sql)
{
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    auto after = [&](const char* prefix) -> std::string {
        const auto p = msg.find(prefix);
        return p == std::string::npos ? std::string() : msg.substr(p + std::strlen(prefix));
    };
    switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: Throw(kErrDuplicate);
    // The engine's own check at the first write of a transaction in the rollback mode, and ours at every commit (the
    // only commit hook that refuses): the file was replaced under the connection.
    case SQLITE_READONLY_DBMOVED:
    case SQLITE_CONSTRAINT_COMMITHOOK:
        if (!t_heldRefusal.IsEmpty()) {
            const CString held = t_heldRefusal;
            t_heldRefusal.Empty();
            ThrowText(kErrLocked, held);
        }
        ThrowReplaced(db ? sqlite3_db_filename(db, "main") : "");
    case SQLITE_CONSTRAINT_NOTNULL: Throw(kErrRequired, after("failed: "));
    case SQLITE_CONSTRAINT_CHECK: {
        const std::string name = after("failed: ");
        if (name.rfind("tv", 0) == 0) {
            const long code = std::atol(name.c_str() + 2);
            const auto colon = name.find(':');
            const std::string field = colon == std::string::npos ? std::string() : name.substr(colon + 1);
            if (code == kErrFieldTooSmall || code == kErrNumericOverflow)
                ThrowText(code, ErrorText(code) + Utf8(" (" + field + ")"));
            Throw(code, field);
        }
        ThrowText(3317, Utf8("Ein oder mehrere Werte verletzen die Gültigkeitsregel des Feldes. (" + name + ")"));
    }
    default: break;
    }
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        if (file == nullptr || *file == 0)
            Throw(kErrLocked);
        // Nobody holds the file: it was saved from elsewhere after this connection's transaction first read it,
        // and that transaction cannot write over what it has not seen.
        if (ext == SQLITE_BUSY_SNAPSHOT)
            ThrowText(kErrLocked, CString::Formatted(u"Die Datei '%s' wurde inzwischen an anderer Stelle "
                                                     u"gespeichert. Diese Änderung kann erst nach dem nächsten "
                                                     u"Speichern übernommen werden.",
                                                     Utf8(file)));
        ThrowText(kErrLocked, LockedFileText(file, db));
    }
    case SQLITE_READONLY: {
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        ThrowReadOnly(file ? file : "");
    }
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: Throw(kErrUnrecognizedFormat, db ? sqlite3_db_filename(db, "main") : "");
    case SQLITE_CANTOPEN: {
        const std::string file = db ? sqlite3_db_filename(db, "main") : "";
        // The engine never follows a link planted at its side files: that is the cause, named with the link.
        if (!file.empty())
            if (const std::string link = AfxSideFileLink(file); !link.empty())
                ThrowSideLink(file, link);
        // A side file that could not be made for a cause other than its path or its rights (a full disk, too
        // many open files): that cause.
        switch (const int err = t_lastWriteOpenErrno ? t_lastWriteOpenErrno : db ? sqlite3_system_errno(db) : 0) {
        case 0:
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case ENAMETOOLONG:
        case EACCES:
        case EPERM:
        case EROFS: break;
        default: ThrowFileError(err, file);
        }
        Throw(kErrInvalidPath, file);
    }
    // The system's own cause, where the engine kept it, and the file it concerns.
    case SQLITE_FULL:
    case SQLITE_IOERR: {
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        const int err = (rc & 0xFF) == SQLITE_FULL ? ENOSPC : db ? sqlite3_system_errno(db) : 0;
        ThrowFileError(err ? err : EIO, file ? file : "");
    }
    case SQLITE_CONSTRAINT: Throw(kErrDuplicate);
    default: break;
    }
    if (msg.rfind("no such table: ", 0) == 0)
        Throw(kErrInputTableNotFound, after("no such table: "));
    if (msg.rfind("no such column: ", 0) == 0)
        ThrowText(kErrTooFewParameters, ErrorText(kErrTooFewParameters) + Utf8(" (unbekannter Name " + after("no such column: ") + ")"));
    if (msg.rfind("ambiguous column name: ", 0) == 0)
        Throw(3079, after("ambiguous column name: "));
    // SQLite's parser holds less nesting than the translator lets through (its stack is fixed when it is built).
    if (msg == "parser stack overflow")
        ThrowText(kErrSyntax, Utf8(jetsql::kNestedTooDeeply));
    if (!sql.empty())
        ThrowText(kErrSyntax, ErrorText(kErrSyntax, sql));
    ThrowText(3000, EngineFailureText(ext));
}

// ---- Connection ----

Connection::Connection(const std::string& path, bool create, bool readOnly, const std::string& locale, bool alone)
    : m_path(path), m_readOnly(readOnly && !create)
{
    RouteEngineFilesThroughSeam();
    bool made = false;
    if (create) {
        RequireNewFilePlace(path);
        // Made here as every new file of ours is, 0666 less the umask (a folder a group shares stays the group's):
        // the engine would make it 0644 whatever the umask. Where it cannot be made, the engine's open names why.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        made = fd >= 0;
        if (made)
            ::close(fd);
    } else {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            Throw(kErrFileNotFound, path);
        // An empty file would open as an empty database, and so would a device that reads as zeros
        // (/dev/zero) or a pipe: none of them is a database of ours.
        if (!S_ISREG(st.st_mode) || st.st_size == 0)
            Throw(kErrUnrecognizedFormat, path);
    }
    // Opening never writes: a file we may not write (or whose folder we may not write) is opened for
    // reading, and a writable one keeps the journal mode it has until something is written.
    if (!create && !m_readOnly && !PlaceWritable(path))
        m_readOnly = true;
    // A link someone put at a side file keeps every connection from the file; it is read past the link where the
    // file alone holds all that was saved, and otherwise the link is named with what to do.
    if (!create) {
        if (const std::string link = BlockingSideLink(path, !m_readOnly); !link.empty()) {
            if (!ReadablePastSideLink(path))
                ThrowSideLink(path, link);
            m_readOnly = true;
        }
    }
    bool queryOnly = false;
    int rc;
    if (m_readOnly) {
        rc = OpenForReading(path, &m_db, queryOnly, alone);
    } else {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (create)
            flags |= SQLITE_OPEN_CREATE;
        t_lastWriteOpenErrno = 0;
        rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        // A file this user may write that still could not be opened for writing (a full disk, too many open
        // files, an I/O error) is the failure of the open, named with its cause, not a file to read only.
        const int err = t_lastWriteOpenErrno;
        if (err != 0 && err != EACCES && err != EPERM && err != EROFS &&
            (rc != SQLITE_OK || sqlite3_db_readonly(m_db, "main") == 1)) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            if (made) {
                std::error_code ec;
                fs::remove(path, ec);
            }
            ThrowFileError(err, path);
        }
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (made) {
            std::error_code ec;
            fs::remove(path, ec);
        }
        if (rc == SQLITE_CANTOPEN)
            Throw(create ? kErrInvalidPath : CantOpenCode(path), path);
        ThrowSqlite(nullptr, rc);
    }
    // The file this connection writes, so that one put at its name meanwhile is told from it (see FileReplaced).
    if (!m_readOnly) {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0) {
            m_fileDevice = static_cast<std::uint64_t>(st.st_dev);
            m_fileInode = static_cast<std::uint64_t>(st.st_ino);
        }
    }
    try {
        Configure();
        if (queryOnly)
            Exec("PRAGMA query_only = 1");
        // Reading the schema tells a database from any other file.
        Exec("SELECT count(*) FROM sqlite_master");
        if (create) {
            SwitchToWal();
        } else if (!m_readOnly) {
            m_wal = JournalMode() == "wal";
            // Until the switch, a long transaction keeps its changes in memory instead of writing them
            // into the file early, which would lock readers out.
            if (!m_wal)
                Exec("PRAGMA cache_spill = OFF");
        }
        if (!m_readOnly)
            sqlite3_commit_hook(m_db, NoteCommit, this);
        if (create) {
            // The description tables and the file's own values in one transaction: one write to the log.
            Exec("BEGIN");
            EnsureMetaTables();
            sqlite3_stmt* st = Prepare("INSERT OR REPLACE INTO \"__tv_info\"(key, value) VALUES ('locale', ?1), ('format', '1')");
            StmtGuard g{st};
            sqlite3_bind_text(st, 1, locale.c_str(), -1, SQLITE_TRANSIENT);
            Run(st);
            Exec("COMMIT");
        } else {
            m_hasMeta = HasMetaTables();
            if (m_hasMeta && m_fileInode != 0)
                m_contentMark = ContentMark();
        }
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (create) {
            std::error_code ec;
            fs::remove(path, ec);
        }
        throw;
    }
    // From now on the search for a holder of a file in this process sees it.
    NoteOpened(m_db);
}

Connection::Connection(FromImage, const std::string& path, std::string_view image) : m_path(path)
{
    RouteEngineFilesThroughSeam();
    RequireNewFilePlace(path);
    std::error_code ec;
    // Written whole before the engine opens the file (it is nobody's yet: no lock of ours can be dropped).
    const int fd = AfxOpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        ThrowFileError(errno, path);
    const bool written = AfxWriteAll(fd, image.data(), image.size());
    const int err = errno;
    ::close(fd);
    if (!written) {
        fs::remove(path, ec);
        ThrowFileError(err ? err : EIO, path);
    }
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            ThrowSqlite(nullptr, rc);
        Configure();
        // Reading the schema tells a whole image from a broken one.
        Exec("SELECT count(*) FROM sqlite_master");
        m_wal = JournalMode() == "wal";
        if (!m_wal)
            SwitchToWal();
        m_hasMeta = HasMetaTables();
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(path + suffix, ec);
        throw;
    }
    // From now on the search for a holder of a file in this process sees it.
    NoteOpened(m_db);
}

bool Connection::FileReplaced() const
{
    if (m_fileInode == 0)
        return false;
    // The engine compares the inode its descriptor has with the one at the path; the device is compared here.
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0)
        return true;
    struct stat st
    {
    };
    return ::stat(m_path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != m_fileDevice ||
           static_cast<std::uint64_t>(st.st_ino) != m_fileInode;
}

std::string Connection::ContentMark()
{
    sqlite3_stmt* st = Prepare("SELECT value FROM \"__tv_info\" WHERE key = '" + std::string(kContentMarkKey) + "'");
    StmtGuard g{st};
    const unsigned char* text = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

bool Connection::ContentReplaced()
{
    return m_fileInode != 0 && m_hasMeta && ContentMark() != m_contentMark;
}

bool Connection::HasMetaTables()
{
    sqlite3_stmt* st = Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name='__tv_fields'");
    StmtGuard g{st};
    return sqlite3_step(st) == SQLITE_ROW;
}

void Connection::Configure()
{
    ShutOutSchemaCode(m_db);
    WatchChanges();
    sqlite3_extended_result_codes(m_db, 1);
    WaitWhenBusy(m_db);
    jetfunc::Register(m_db);
    Exec("PRAGMA cache_size = -65536");
}

std::string Connection::Image()
{
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(m_db, "main", &size, 0);
    if (bytes == nullptr)
        ThrowSqlite(m_db, SQLITE_NOMEM);
    std::string image(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    sqlite3_free(bytes);
    return image;
}

void Connection::CopyCurrentTo(const std::string& target)
{
    std::string image = Image();
    // Read in memory as a file of the rollback mode (the memory holds no log); the copy is put into the
    // write-ahead mode again.
    if (image.size() >= 20 && image[18] == 2 && image[19] == 2)
        image[18] = image[19] = 1;
    sqlite3* mem = nullptr;
    if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(mem);
        ThrowSqlite(nullptr, SQLITE_NOMEM);
    }
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    if (bytes == nullptr) {
        sqlite3_close_v2(mem);
        ThrowSqlite(nullptr, SQLITE_NOMEM);
    }
    std::memcpy(bytes, image.data(), image.size());
    const int rc = sqlite3_deserialize(mem, "main", bytes, static_cast<sqlite3_int64>(image.size()),
                                       static_cast<sqlite3_int64>(image.size()),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(mem);
        ThrowSqlite(nullptr, rc);
    }
    try {
        CopyDatabase(mem, target);
    } catch (...) {
        sqlite3_close_v2(mem);
        throw;
    }
    sqlite3_close_v2(mem);
}

bool Connection::Checkpoint()
{
    if (!m_wal || m_readOnly || m_inMemory)
        return true;
    // The log at the path is the replacing file's: its frames are no part of the file open here, and emptying it
    // would take what was committed to that file.
    if (FileReplaced())
        return true;
    // The log is emptied too: a log left beside a file that is later replaced must hold nothing the engine could
    // take for part of the new file. Without waiting: a reader elsewhere makes it fail.
    sqlite3_busy_timeout(m_db, 0);
    int logFrames = -1;
    int done = -1;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done);
    WaitWhenBusy(m_db);
    return rc == SQLITE_OK && logFrames == done;
}

bool Connection::RefusedAsHeld() const
{
    if (m_readOnly || m_inMemory || m_fileInode == 0)
        return false;
    t_heldRefusal = CDaoFileHold::HeldElsewhere(m_path, m_fileDevice, m_fileInode);
    return !t_heldRefusal.IsEmpty();
}

CString Connection::WriteHolder()
{
    if (m_readOnly || m_inMemory || m_txDepth != 0 || !sqlite3_get_autocommit(m_db))
        return CString();
    // Without waiting: the write lock is taken at once or not at all, and given back at once.
    sqlite3_busy_timeout(m_db, 0);
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    WaitWhenBusy(m_db);
    if (rc == SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return CString();
    }
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED ? LockedFileText(m_path, m_db) : CString();
}

void Connection::SetWorkingCopy()
{
    Exec("PRAGMA synchronous = OFF");
}

Connection::Connection(InMemory, const std::string& path) : m_path(path), m_inMemory(true)
{
    const int rc = sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        ThrowSqlite(nullptr, rc);
    }
    ShutOutSchemaCode(m_db);
    WatchChanges();
    sqlite3_extended_result_codes(m_db, 1);
    jetfunc::Register(m_db);
    EnsureMetaTables();
}

void Connection::WatchChanges()
{
    static std::atomic<std::uint64_t> serials{0};
    m_serial = ++serials;
    sqlite3_update_hook(m_db, dao_detail::NoteRowChange, this);
    sqlite3_rollback_hook(m_db, NoteRollback, this);
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, NoteTrace, this);
    m_totalReconciled = sqlite3_total_changes64(m_db);
}

const std::uint64_t* Connection::ChangeSlot(std::string_view table)
{
    return &m_tableStamps.try_emplace(LowerAscii(table), 0).first->second;
}

const std::uint64_t* Connection::ChangeSlot(std::u16string_view table)
{
    // Names of plain ASCII (all tables of ours) are lowered in place, without making a string for each look.
    m_slotName.clear();
    for (const char16_t c : table) {
        if (c >= 0x80)
            return ChangeSlot(AfxUtf16ToUtf8(table));
        m_slotName += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    if (const auto known = m_tableStamps.find(m_slotName); known != m_tableStamps.end())
        return &known->second;
    return &m_tableStamps.try_emplace(m_slotName, 0).first->second;
}

void Connection::NoteRowChange(const char* table)
{
    ++m_rowsHooked;
    const std::uint64_t stamp = ++m_changeClock;
    if (m_lastHookSlot == nullptr || m_lastHookTable != table) {
        m_lastHookTable = table;
        m_lastHookSlot = &m_tableStamps.try_emplace(LowerAscii(table), 0).first->second;
    }
    *m_lastHookSlot = stamp;
}

void Connection::NoteStatement(sqlite3_stmt* stmt, const char* sql)
{
    if (sql == nullptr)
        return NoteAllChanged();
    // Rows written by INSERT, UPDATE and DELETE reach the row hook; a rollback (also to a savepoint)
    // and any other statement that writes (schema, VACUUM, pragmas) may change any table.
    if (sqlite3_stmt_readonly(stmt)) {
        if (FirstWordIs(sql, "ROLLBACK"))
            NoteAllChanged();
        return;
    }
    for (std::string_view dml : {"INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"})
        if (FirstWordIs(sql, dml))
            return;
    NoteAllChanged();
}

void Connection::Reconcile()
{
    const std::int64_t total = sqlite3_total_changes64(m_db);
    if (static_cast<std::uint64_t>(total - m_totalReconciled) != m_rowsHooked - m_rowsReconciled)
        NoteAllChanged();
    m_totalReconciled = total;
    m_rowsReconciled = m_rowsHooked;
}

std::string Connection::JournalMode()
{
    sqlite3_stmt* st = Prepare("PRAGMA journal_mode");
    StmtGuard g{st};
    std::string mode;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    return mode;
}

void Connection::SwitchToWal()
{
    sqlite3_stmt* st = Prepare("PRAGMA journal_mode=WAL");
    StmtGuard g{st};
    m_wal = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) &&
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
    if (m_wal)
        sqlite3_exec(m_db, "PRAGMA cache_spill = ON", nullptr, nullptr, nullptr);
}

void Connection::SwitchToWalAfterWrite()
{
    // The write-ahead log comes with the first write that reached the file; outside a transaction only
    // (the engine cannot change its journal inside one). A switch that fails (another connection
    // reading) is tried again after the next write.
    if (!m_wal && m_wrote && !m_readOnly && !m_inMemory && m_txDepth == 0 && sqlite3_get_autocommit(m_db)) {
        m_wrote = false;
        SwitchToWal();
    }
}

void Connection::SealReadOnly()
{
    Exec("PRAGMA query_only = 1");
    m_readOnly = true;
}

Connection::~Connection()
{
    FinalizeCached();
    // Leases still out when the connection closes (their owner outlived the database) end here.
    for (auto& [st, epoch] : m_leased)
        sqlite3_finalize(st);
    m_leased.clear();
    if (m_db) {
        NoteClosed(m_db);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void Connection::Exec(const std::string& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        ThrowSqlite(m_db, rc, sql);
    SwitchToWalAfterWrite();
}

sqlite3_stmt* Connection::Prepare(std::string_view sql)
{
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        ThrowSqlite(m_db, rc, sql);
    }
    if (!st)
        Throw(kErrSyntax, sql);
    return st;
}

sqlite3_stmt* Connection::Acquire(const std::string& sql, bool fresh)
{
    sqlite3_stmt* st = nullptr;
    auto it = fresh ? m_stmtCache.end() : m_stmtCache.find(sql);
    if (it != m_stmtCache.end()) {
        st = it->second.stmt;
        m_stmtCache.erase(it);
    } else {
        st = Prepare(sql);
    }
    m_leased.emplace(st, m_schemaEpoch);
    return st;
}

void Connection::Return(std::string&& sql, sqlite3_stmt* st) noexcept
{
    auto lease = m_leased.find(st);
    if (lease == m_leased.end())
        return;  // finalized with the connection's end
    const bool current = lease->second == m_schemaEpoch;
    m_leased.erase(lease);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!current) {
        sqlite3_finalize(st);
        return;
    }
    try {
        // The text goes into the cache as the lease held it; a statement of the same text kept meanwhile stays.
        const auto [kept, inserted] = m_stmtCache.try_emplace(std::move(sql), CachedStmt{st, ++m_stmtClock});
        if (!inserted) {
            sqlite3_finalize(st);
            return;
        }
        if (m_stmtCache.size() > kCachedStatements) {
            auto oldest = m_stmtCache.end();
            for (auto i = m_stmtCache.begin(); i != m_stmtCache.end(); ++i)
                if (i != kept && (oldest == m_stmtCache.end() || i->second.lastUse < oldest->second.lastUse))
                    oldest = i;
            sqlite3_finalize(oldest->second.stmt);
            m_stmtCache.erase(oldest);
        }
    } catch (...) {
        sqlite3_finalize(st);
    }
}

void Connection::FinalizeCached() noexcept
{
    FinalizeMeta();
    for (auto& [sql, c] : m_stmtCache)
        sqlite3_finalize(c.stmt);
    m_stmtCache.clear();
}

Connection::ColumnSources Connection::ColumnSourcesOf(sqlite3_stmt* stmt)
{
    ColumnSources columns(static_cast<std::size_t>(sqlite3_column_count(stmt)));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        ColumnSource& c = columns[static_cast<std::size_t>(i)];
        const char* name = sqlite3_column_name(stmt, i);
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        const char* declared = sqlite3_column_decltype(stmt, i);
        c.name = name ? name : "";
        c.hasTable = table != nullptr && origin != nullptr;
        if (c.hasTable) {
            c.table = table;
            c.origin = origin;
        }
        c.hasDeclared = declared != nullptr;
        if (c.hasDeclared)
            c.declared = declared;
    }
    return columns;
}

std::int64_t Connection::SchemaVersion()
{
    // The version first: a change made between the two steps leaves the engine's schema newer than the version
    // told, which only makes the caller read the columns again next time.
    StmtLease version(*this, "PRAGMA schema_version");
    int rc = sqlite3_step(version);
    if (rc != SQLITE_ROW)
        ThrowSqlite(m_db, rc, version.Sql());
    const std::int64_t told = sqlite3_column_int64(version, 0);
    // A statement that reads a table has the engine check its schema against the file's (a pragma does not), and
    // read it again when another connection changed it.
    StmtLease check(*this, "SELECT 1 FROM sqlite_master LIMIT 0");
    rc = sqlite3_step(check);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        ThrowSqlite(m_db, rc, check.Sql());
    return told;
}

std::shared_ptr<const Connection::ColumnSources> Connection::QueryColumns(const std::string& sql)
{
    const std::int64_t version = SchemaVersion();
    if (auto kept = m_queryColumns.find(sql); kept != m_queryColumns.end()) {
        if (kept->second.epoch == m_schemaEpoch && kept->second.version == version)
            return kept->second.columns;
        m_queryColumns.erase(kept);
    }
    sqlite3_stmt* st = Prepare(sql);
    StmtGuard g{st};
    auto columns = std::make_shared<const ColumnSources>(ColumnSourcesOf(st));
    if (m_queryColumns.size() >= kCachedStatements)
        m_queryColumns.clear();
    m_queryColumns[sql] = KeptColumns{m_schemaEpoch, version, columns};
    return columns;
}

std::int64_t Connection::Run(sqlite3_stmt* stmt, std::string_view sqlForErrors)
{
    // Told at the first change of a transaction, before the user goes on editing what could never be saved (the
    // commit checks again, under the write lock).
    if (m_fileInode != 0 && !sqlite3_stmt_readonly(stmt) && sqlite3_txn_state(m_db, "main") != SQLITE_TXN_WRITE &&
        (FileReplaced() || ContentReplaced()))
        ThrowReplaced(m_path);
    int rc;
    for (bool again = true;; again = false) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            break;
        const int ext = sqlite3_extended_errcode(m_db);
        sqlite3_reset(stmt);
        if (!again || (ext != SQLITE_BUSY_SNAPSHOT && ext != SQLITE_BUSY) || !BeginAgainOnTheFileAsItIs(stmt, ext))
            ThrowSqlite(m_db, rc, sqlForErrors);
        // What was saved elsewhere meanwhile may be a whole new content, which no change made here may go into.
        if (ContentReplaced())
            ThrowReplaced(m_path);
    }
    sqlite3_reset(stmt);
    const std::int64_t changed = sqlite3_changes64(m_db);
    SwitchToWalAfterWrite();
    return changed;
}

std::uint64_t Connection::Generation() const
{
    return static_cast<std::uint64_t>(sqlite3_total_changes64(m_db)) + (m_epoch << 40);
}

bool Connection::BeginAgainOnTheFileAsItIs(sqlite3_stmt* stmt, int refusal)
{
    // Only a transaction that has written nothing (in any of its schemas) is given up, and only while no other
    // statement of this connection still reads in it.
    if (m_readOnly || m_inMemory || m_txDepth == 0 || sqlite3_get_autocommit(m_db) ||
        sqlite3_txn_state(m_db, nullptr) != SQLITE_TXN_READ)
        return false;
    for (sqlite3_stmt* other = sqlite3_next_stmt(m_db, nullptr); other != nullptr; other = sqlite3_next_stmt(m_db, other))
        if (other != stmt && sqlite3_stmt_busy(other))
            return false;
    if (refusal == SQLITE_BUSY) {
        // A window's hold lasts as long as the window: its write would be refused at the commit anyway.
        if (m_fileInode != 0)
            if (const CString held = CDaoFileHold::HeldElsewhere(m_path, m_fileDevice, m_fileInode); !held.IsEmpty())
                ThrowText(kErrLocked, held);
        // This thread's own writer would never let go while it waits.
        if (WrittenHereBesides(m_path, m_db))
            return false;
    }
    if (sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // What was read before may have changed under every table. The table definitions kept stay: the statement under
    // way uses them.
    BumpGeneration();
    // The same depth again: the caller's transaction and its savepoints still stand, on the file as it is now. With
    // the write lock, waited for as long as a write waits (another program's write is short); where it cannot be
    // had, the transaction stands again without it and the write is refused, naming the holder.
    const bool writing = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool begun = writing || sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int level = 1; begun && level < m_txDepth; ++level)
        begun = sqlite3_exec(m_db, ("SAVEPOINT tv_sp" + std::to_string(level)).c_str(), nullptr, nullptr, nullptr) ==
                SQLITE_OK;
    if (begun && !writing)
        ThrowText(kErrLocked, LockedFileText(m_path, m_db));
    return begun;
}

bool Connection::HoldsWriteLock() const
{
    return m_db != nullptr && sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
}

void Connection::Begin()
{
    if (m_txDepth == 0)
        Exec("BEGIN");
    else
        Exec("SAVEPOINT tv_sp" + std::to_string(m_txDepth));
    ++m_txDepth;
}

void Connection::Commit()
{
    if (m_txDepth == 0)
        Throw(kErrNoTransaction);
    if (m_txDepth == 1) {
        // SQLite ends a transaction by itself after some errors (disk full, I/O); then there is
        // nothing left to commit.
        m_commitRolledBack = false;
        if (!sqlite3_get_autocommit(m_db)) {
            // A commit the hook would refuse is refused before it, while the transaction still holds every change:
            // refused in the hook, the engine would roll them back. The hook still refuses what comes about in
            // between.
            if (m_fileInode != 0 && sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE) {
                if (FileReplaced())
                    ThrowReplaced(m_path, true);
                if (RefusedAsHeld()) {
                    const CString held = t_heldRefusal;
                    t_heldRefusal.Empty();
                    ThrowText(kErrLocked, held);
                }
            }
            try {
                Exec("COMMIT");
            } catch (...) {
                m_commitRolledBack = sqlite3_get_autocommit(m_db) != 0;
                // A COMMIT that SQLite answered by rolling back leaves no transaction: begin a new one,
                // so that the caller's transaction still holds and later edits do not reach the file
                // unasked.
                if (sqlite3_get_autocommit(m_db)) {
                    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
                    BumpGeneration();
                    InvalidateSchema();
                }
                throw;
            }
        }
    } else {
        Exec("RELEASE tv_sp" + std::to_string(m_txDepth - 1));
    }
    --m_txDepth;
    SwitchToWalAfterWrite();
}

void Connection::Rollback()
{
    if (m_txDepth == 0)
        Throw(kErrNoTransaction);
    if (m_txDepth == 1) {
        if (!sqlite3_get_autocommit(m_db))
            Exec("ROLLBACK");
    } else {
        const std::string sp = "tv_sp" + std::to_string(m_txDepth - 1);
        Exec("ROLLBACK TO " + sp);
        Exec("RELEASE " + sp);
    }
    --m_txDepth;
    BumpGeneration();
    InvalidateSchema();
}

void Connection::RollbackAll()
{
    if (m_txDepth > 0 && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_txDepth = 0;
    BumpGeneration();
    InvalidateSchema();
}

// ---- schema ----

void Connection::EnsureMetaTables()
{
    if (m_hasMeta)
        return;
    Exec("CREATE TABLE IF NOT EXISTS \"__tv_info\"(key TEXT PRIMARY KEY, value TEXT);"
         "CREATE TABLE IF NOT EXISTS \"__tv_fields\"(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
         " ordinal INTEGER NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL, attributes INTEGER NOT NULL,"
         " required INTEGER NOT NULL, allow_zero_length INTEGER NOT NULL, default_value TEXT, PRIMARY KEY(tbl, name));"
         "CREATE TABLE IF NOT EXISTS \"__tv_indexes\"(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
         " sql_name TEXT, fields TEXT NOT NULL, is_primary INTEGER NOT NULL, is_unique INTEGER NOT NULL,"
         " ignore_nulls INTEGER NOT NULL, required INTEGER NOT NULL, clustered INTEGER NOT NULL, PRIMARY KEY(tbl, name));");
    m_hasMeta = true;
}

void Connection::InvalidateSchema()
{
    m_tables.clear();
    m_translations.clear();
    m_queryColumns.clear();
    m_translationEpoch = NextTranslationEpoch();
    FinalizeCached();
    ++m_schemaEpoch;
    NoteAllChanged();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='__tv_fields'", -1, &st,
                           nullptr) == SQLITE_OK) {
        m_hasMeta = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
}

// The statements that read a table's definition, kept by the connection while its schema stays as it was: a file's
// tables are read one after another with the same texts.
namespace {
const char* const kMetaSql[] = {
    "SELECT name FROM sqlite_master WHERE type='table' AND name = ?1 COLLATE NOCASE",
    "SELECT name, ordinal, type, size, attributes, required, allow_zero_length, default_value"
    " FROM \"__tv_fields\" WHERE tbl = ?1",
    "SELECT * FROM pragma_table_info(?1)",
    "SELECT name, fields, is_primary, is_unique, ignore_nulls, required, clustered"
    " FROM \"__tv_indexes\" WHERE tbl = ?1 ORDER BY rowid",
    "SELECT * FROM pragma_index_list(?1)",
    "SELECT * FROM pragma_index_xinfo(?1)",
};
} // namespace

Connection::MetaStmt::MetaStmt(Connection& c, Meta which)
{
    sqlite3_stmt*& kept = c.m_metaStmts[static_cast<int>(which)];
    if (kept == nullptr)
        kept = c.Prepare(kMetaSql[static_cast<int>(which)]);
    st = kept;
}

Connection::MetaStmt::~MetaStmt()
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

void Connection::FinalizeMeta() noexcept
{
    for (sqlite3_stmt*& st : m_metaStmts) {
        sqlite3_finalize(st);
        st = nullptr;
    }
}

std::unique_ptr<TableDef> Connection::LoadTable(std::string_view name)
{
    std::string real;
    {
        MetaStmt st(*this, Meta::Table);
        sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_ROW)
            return nullptr;
        real = ColumnText(st, 0);
    }
    auto def = std::make_unique<TableDef>();
    def->name = real;

    std::map<std::string, FieldDef> meta;
    bool anyMeta = false;
    if (m_hasMeta) {
        MetaStmt st(*this, Meta::Fields);
        sqlite3_bind_text(st, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            FieldDef f;
            f.name = ColumnText(st, 0);
            f.ordinal = sqlite3_column_int(st, 1);
            f.type = sqlite3_column_int(st, 2);
            f.size = sqlite3_column_int(st, 3);
            f.attributes = sqlite3_column_int(st, 4);
            f.required = sqlite3_column_int(st, 5) != 0;
            f.allowZeroLength = sqlite3_column_int(st, 6) != 0;
            f.defaultValue = ColumnText(st, 7);
            meta[LowerAscii(f.name)] = f;
            anyMeta = true;
        }
    }
    std::string rowidColumn;
    {
        // The statements of this reading are kept by the connection: a file's tables are read with the same texts.
        MetaStmt st(*this, Meta::Columns);
        sqlite3_bind_text(st, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        int pkCount = 0;
        std::string pkName, pkType;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string col = ColumnText(st, 1);
            auto it = meta.find(LowerAscii(col));
            FieldDef f;
            if (it != meta.end()) {
                f = it->second;
                f.name = col;
            } else {
                f.name = col;
                f.type = DerivedType(ColumnText(st, 2), f.size);
                if (f.size == 0)
                    f.size = DefaultSize(f.type);
                f.required = sqlite3_column_int(st, 3) != 0;
                f.allowZeroLength = true;
                f.attributes = (f.type == jetsql::kText || f.type == jetsql::kMemo) ? 2 : 1;
                f.defaultValue = ColumnText(st, 4);
            }
            f.ordinal = static_cast<int>(def->fields.size());
            if (sqlite3_column_int(st, 5) > 0) {
                ++pkCount;
                pkName = col;
                pkType = LowerAscii(ColumnText(st, 2));
            }
            def->fields.push_back(f);
        }
        if (pkCount == 1 && pkType == "integer")
            rowidColumn = pkName;
    }
    if (m_hasMeta) {
        MetaStmt st(*this, Meta::Indexes);
        sqlite3_bind_text(st, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            IndexDef ix;
            ix.name = ColumnText(st, 0);
            ix.fields = DecodeIndexFields(ColumnText(st, 1));
            ix.primary = sqlite3_column_int(st, 2) != 0;
            ix.unique = sqlite3_column_int(st, 3) != 0;
            ix.ignoreNulls = sqlite3_column_int(st, 4) != 0;
            ix.required = sqlite3_column_int(st, 5) != 0;
            ix.clustered = sqlite3_column_int(st, 6) != 0;
            def->indexes.push_back(ix);
            anyMeta = true;
        }
    }
    if (!anyMeta) {
        // A file written by other tools: describe its indexes as SQLite has them.
        if (!rowidColumn.empty()) {
            IndexDef pk;
            pk.name = "PrimaryKey";
            pk.fields.emplace_back(rowidColumn, false);
            pk.primary = pk.unique = pk.required = true;
            def->indexes.push_back(pk);
        }
        MetaStmt st(*this, Meta::IndexList);
        sqlite3_bind_text(st, 1, real.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::pair<std::string, std::pair<bool, std::string>>> list;
        while (sqlite3_step(st) == SQLITE_ROW)
            list.push_back({ColumnText(st, 1), {sqlite3_column_int(st, 2) != 0, ColumnText(st, 3)}});
        for (const auto& [ixName, info] : list) {
            IndexDef ix;
            ix.name = ixName;
            ix.unique = info.first;
            ix.primary = info.second == "pk";
            if (ix.primary)
                ix.name = "PrimaryKey";
            MetaStmt si(*this, Meta::IndexColumns);
            sqlite3_bind_text(si, 1, ixName.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(si) == SQLITE_ROW) {
                if (sqlite3_column_int(si, 5) == 0)
                    continue;  // auxiliary column
                ix.fields.emplace_back(ColumnText(si, 2), sqlite3_column_int(si, 3) != 0);
            }
            def->indexes.push_back(ix);
        }
    }
    return def;
}

const TableDef* Connection::TableToChange(const std::string& table)
{
    if (m_readOnly)
        ThrowReadOnly(m_inMemory ? std::string() : m_path);
    const TableDef* def = FindTable(table);
    if (!def)
        Throw(kErrObjectNotFound, table);
    return def;
}

const TableDef* Connection::FindTable(std::string_view name)
{
    const std::string key = LowerAscii(name);
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return it->second.get();
    auto def = LoadTable(name);
    if (!def)
        return nullptr;
    const TableDef* p = def.get();
    m_tables[key] = std::move(def);
    return p;
}

std::vector<std::string> Connection::TableNames()
{
    std::vector<std::string> names;
    sqlite3_stmt* st = Prepare("SELECT name FROM sqlite_master WHERE type='table'");
    StmtGuard g{st};
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string n = ColumnText(st, 0);
        if (n.rfind("sqlite_", 0) == 0 || n.rfind("__tv_", 0) == 0)
            continue;
        names.push_back(n);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return jettext::Compare(a, b) < 0;
    });
    return names;
}

std::string Connection::ColumnSql(const std::string& table, const FieldDef& f, bool rowidKey, bool notNull) const
{
    const std::string q = QuoteName(f.name);
    std::string s = q + " ";
    if (rowidKey)
        return s + "INTEGER PRIMARY KEY AUTOINCREMENT";
    if (f.type == jetsql::kBoolean) {
        const std::string def = DefaultSql(f);
        return s + "BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT " + (def.empty() ? "0" : def);
    }
    if (f.type == jetsql::kText)
        s += "VARCHAR(" + std::to_string(f.size > 0 ? f.size : 255) + ") COLLATE NOCASE";
    else
        s += TypeSql(f.type);
    if (notNull)
        s += " NOT NULL";
    const std::string def = DefaultSql(f);
    if (!def.empty())
        s += " DEFAULT " + def;
    const std::string tag = table + "." + f.name;
    auto check = [&](long code, const std::string& expr) {
        s += " CONSTRAINT " + QuoteName("tv" + std::to_string(code) + ":" + tag) + " CHECK (" + expr + ")";
    };
    if (f.type == jetsql::kText)
        check(kErrFieldTooSmall, "length(" + q + ") <= " + std::to_string(f.size > 0 ? f.size : 255));
    if ((f.type == jetsql::kText || f.type == jetsql::kMemo) && !f.allowZeroLength)
        check(kErrZeroLength, q + " <> ''");
    if (f.type == jetsql::kByte)
        check(kErrNumericOverflow, q + " BETWEEN 0 AND 255");
    if (f.type == jetsql::kInteger)
        check(kErrNumericOverflow, q + " BETWEEN -32768 AND 32767");
    return s;
}

std::string Connection::IndexSqlName(const std::string& table, const std::string& index) const
{
    return table + "." + index;
}

constexpr const char* kFieldMetaSql =
    "INSERT OR REPLACE INTO \"__tv_fields\"(tbl, name, ordinal, type, size, attributes, required,"
    " allow_zero_length, default_value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

void Connection::WriteFieldMeta(const std::string& table, const FieldDef& f)
{
    StmtGuard g{Prepare(kFieldMetaSql)};
    WriteFieldMeta(g.st, table, f);
}

void Connection::WriteFieldMeta(sqlite3_stmt* st, const std::string& table, const FieldDef& f)
{
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, f.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, f.ordinal);
    sqlite3_bind_int(st, 4, f.type);
    sqlite3_bind_int64(st, 5, f.size);
    sqlite3_bind_int64(st, 6, f.attributes);
    sqlite3_bind_int(st, 7, f.required ? 1 : 0);
    sqlite3_bind_int(st, 8, f.allowZeroLength ? 1 : 0);
    if (f.defaultValue.empty())
        sqlite3_bind_null(st, 9);
    else
        sqlite3_bind_text(st, 9, f.defaultValue.c_str(), -1, SQLITE_TRANSIENT);
    Run(st);
}

void Connection::WriteIndexMeta(const std::string& table, const IndexDef& ix)
{
    sqlite3_stmt* st = Prepare("INSERT INTO \"__tv_indexes\"(tbl, name, sql_name, fields, is_primary, is_unique, ignore_nulls,"
                               " required, clustered) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    StmtGuard g{st};
    const std::string enc = EncodeIndexFields(ix);
    const std::string sqlName = IndexSqlName(table, ix.name);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, ix.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, sqlName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, enc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 5, ix.primary);
    sqlite3_bind_int(st, 6, ix.unique || ix.primary);
    sqlite3_bind_int(st, 7, ix.ignoreNulls);
    sqlite3_bind_int(st, 8, ix.required || ix.primary);
    sqlite3_bind_int(st, 9, ix.clustered);
    Run(st);
}

void Connection::CreateTable(const TableDef& def)
{
    if (m_readOnly)
        ThrowReadOnly(m_inMemory ? std::string() : m_path);
    if (def.name.empty())
        Throw(kErrInvalidArgument);
    if (FindTable(def.name))
        Throw(kErrTableExists, def.name);
    if (def.fields.empty())
        Throw(3264);
    for (std::size_t i = 0; i < def.fields.size(); ++i)
        for (std::size_t j = i + 1; j < def.fields.size(); ++j)
            if (NamesEqual(def.fields[i].name, def.fields[j].name))
                Throw(kErrFieldExists);
    EnsureMetaTables();
    const IndexDef* primary = nullptr;
    for (const IndexDef& ix : def.indexes)
        if (ix.primary)
            primary = &ix;
    bool rowidUsed = false;
    std::string sql = "CREATE TABLE " + QuoteName(def.name) + " (";
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        const bool rowidKey = !rowidUsed && (f.attributes & 16) && (f.type == jetsql::kLong);
        rowidUsed = rowidUsed || rowidKey;
        bool inPrimary = false;
        if (primary)
            for (const auto& pf : primary->fields)
                inPrimary = inPrimary || NamesEqual(pf.first, f.name);
        if (i)
            sql += ", ";
        sql += ColumnSql(def.name, f, rowidKey, f.required || inPrimary);
    }
    sql += ")";
    Exec(sql);
    // One statement for all the field rows of the table.
    StmtGuard meta{Prepare(kFieldMetaSql)};
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        FieldDef f = def.fields[i];
        f.ordinal = static_cast<int>(i);
        WriteFieldMeta(meta.st, def.name, f);
    }
    m_tables.erase(LowerAscii(def.name));
    m_translations.clear();
    m_translationEpoch = NextTranslationEpoch();
    // The indexes are checked against the definition at hand, not against the table read back after each.
    TableDef made = def;
    made.indexes.clear();
    for (std::size_t i = 0; i < made.fields.size(); ++i)
        made.fields[i].ordinal = static_cast<int>(i);
    for (const IndexDef& ix : def.indexes) {
        AddIndex(made, ix);
        made.indexes.push_back(ix);
    }
}

void Connection::AddField(const std::string& table, const FieldDef& field)
{
    const TableDef* def = TableToChange(table);
    if (def->Field(field.name))
        Throw(kErrFieldExists);
    if (field.attributes & 16)
        ThrowText(kErrNotSupported, ErrorText(kErrNotSupported) + u" (ein Autowert-Feld kann einer bestehenden Tabelle nicht hinzugefügt werden)");
    EnsureMetaTables();
    const std::string realTable = def->name;
    FieldDef f = field;
    f.ordinal = static_cast<int>(def->fields.size());
    std::string col = ColumnSql(realTable, f, false, false);
    if (f.required && f.type != jetsql::kBoolean)
        col += " CONSTRAINT " + QuoteName("tv3314:" + realTable + "." + f.name) + " CHECK (" + QuoteName(f.name) + " IS NOT NULL)";
    Exec("ALTER TABLE " + QuoteName(realTable) + " ADD COLUMN " + col);
    WriteFieldMeta(realTable, f);
    m_tables.erase(LowerAscii(table));
    m_translations.clear();
    m_translationEpoch = NextTranslationEpoch();
}

void Connection::DropField(const std::string& table, const std::string& field)
{
    const TableDef* def = TableToChange(table);
    const FieldDef* f = def->Field(field);
    if (!f)
        Throw(kErrItemNotFound);
    for (const IndexDef& ix : def->indexes)
        for (const auto& ixf : ix.fields)
            if (NamesEqual(ixf.first, field))
                Throw(kErrIndexedField);
    if (def->fields.size() == 1)
        Throw(kErrIndexedField);
    const std::string realTable = def->name, realField = f->name;
    try {
        Exec("ALTER TABLE " + QuoteName(realTable) + " DROP COLUMN " + QuoteName(realField));
    } catch (CDaoException* e) {
        e->Delete();
        Throw(kErrIndexedField);
    }
    if (m_hasMeta) {
        sqlite3_stmt* st = Prepare("DELETE FROM \"__tv_fields\" WHERE tbl = ?1 AND name = ?2");
        StmtGuard g{st};
        sqlite3_bind_text(st, 1, realTable.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, realField.c_str(), -1, SQLITE_TRANSIENT);
        Run(st);
        // Keep the ordinals dense.
        Exec("UPDATE \"__tv_fields\" SET ordinal = ordinal - 1 WHERE tbl = " + jetsql::QuoteText(realTable) +
             " AND ordinal > " + std::to_string(f->ordinal));
    }
    m_tables.erase(LowerAscii(table));
    m_translations.clear();
    m_translationEpoch = NextTranslationEpoch();
}

void Connection::CreateIndex(const std::string& table, const IndexDef& index)
{
    AddIndex(*TableToChange(table), index);
    m_tables.erase(LowerAscii(table));
}

void Connection::AddIndex(const TableDef& table, const IndexDef& index)
{
    if (m_readOnly)
        ThrowReadOnly(m_inMemory ? std::string() : m_path);
    const TableDef* def = &table;
    if (index.name.empty() || index.fields.empty())
        Throw(3264);
    if (def->Index(index.name))
        Throw(kErrIndexExists);
    if (index.primary)
        for (const IndexDef& ix : def->indexes)
            if (ix.primary)
                Throw(kErrPrimaryKeyExists);
    std::string cols;
    for (const auto& [name, desc] : index.fields) {
        const FieldDef* f = def->Field(name);
        if (!f)
            Throw(kErrItemNotFound);
        if (!cols.empty())
            cols += ", ";
        cols += QuoteName(f->name) + (desc ? " DESC" : " ASC");
    }
    EnsureMetaTables();
    const std::string realTable = def->name;
    // A primary index on the auto-increment key is the rowid itself.
    bool onRowid = false;
    if (index.fields.size() == 1) {
        const FieldDef* f = def->Field(index.fields[0].first);
        if (f && (f->attributes & 16) && f->type == jetsql::kLong) {
            sqlite3_stmt* st = Prepare("PRAGMA table_info(" + QuoteName(realTable) + ")");
            StmtGuard g{st};
            while (sqlite3_step(st) == SQLITE_ROW)
                if (sqlite3_column_int(st, 5) > 0 && NamesEqual(ColumnText(st, 1), f->name))
                    onRowid = true;
        }
    }
    if (!onRowid) {
        Exec(std::string("CREATE ") + ((index.unique || index.primary) ? "UNIQUE " : "") + "INDEX " +
             QuoteName(IndexSqlName(realTable, index.name)) + " ON " + QuoteName(realTable) + " (" + cols + ")");
    }
    WriteIndexMeta(realTable, index);
}

void Connection::DropIndex(const std::string& table, const std::string& index)
{
    const TableDef* def = TableToChange(table);
    const IndexDef* ix = def->Index(index);
    if (!ix)
        Throw(kErrItemNotFound);
    const std::string realTable = def->name, realIndex = ix->name;
    Exec("DROP INDEX IF EXISTS " + QuoteName(IndexSqlName(realTable, realIndex)));
    if (m_hasMeta) {
        sqlite3_stmt* st = Prepare("DELETE FROM \"__tv_indexes\" WHERE tbl = ?1 AND name = ?2");
        StmtGuard g{st};
        sqlite3_bind_text(st, 1, realTable.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, realIndex.c_str(), -1, SQLITE_TRANSIENT);
        Run(st);
    }
    m_tables.erase(LowerAscii(table));
}

void Connection::DropTable(const std::string& table)
{
    if (m_readOnly)
        ThrowReadOnly(m_inMemory ? std::string() : m_path);
    const TableDef* def = FindTable(table);
    if (!def)
        Throw(kErrItemNotFound);
    const std::string realTable = def->name;
    Exec("DROP TABLE " + QuoteName(realTable));
    if (m_hasMeta) {
        Exec("DELETE FROM \"__tv_fields\" WHERE tbl = " + jetsql::QuoteText(realTable) +
             "; DELETE FROM \"__tv_indexes\" WHERE tbl = " + jetsql::QuoteText(realTable));
    }
    InvalidateSchema();
}

int Connection::ColumnType(std::string_view table, std::string_view column) const
{
    const TableDef* def = const_cast<Connection*>(this)->FindTable(table);
    if (!def)
        return 0;
    const FieldDef* f = def->Field(column);
    return f ? f->type : 0;
}

bool Connection::TableColumns(std::string_view table, std::vector<std::string>& columns) const
{
    const TableDef* def = const_cast<Connection*>(this)->FindTable(table);
    if (!def)
        return false;
    for (const FieldDef& f : def->fields)
        columns.push_back(f.name);
    return true;
}

std::uint64_t Connection::NextTranslationEpoch()
{
    static std::atomic<std::uint64_t> epochs{0};
    return ++epochs;
}

const jetsql::Translation& Connection::Translate(const std::string& jetSql)
{
    auto it = m_translations.find(jetSql);
    if (it != m_translations.end())
        return it->second;
    if (m_translations.size() > 512)
        m_translations.clear();
    try {
        return m_translations.emplace(jetSql, jetsql::Translate(jetSql, this)).first->second;
    } catch (const jetsql::UndefinedFunction& e) {
        ThrowText(kErrUndefinedFunction, Utf8(e.what()));
    } catch (const jetsql::SyntaxError& e) {
        ThrowText(kErrSyntax, Utf8(e.what()));
    }
}

void Connection::CopyCommittedTo(const std::string& target, const std::string& modeOf, bool asNewFile,
                                 PendingCopy* pending)
{
    if (m_inMemory)
        CopyDatabase(m_db, target, modeOf, asNewFile, pending);
    else
        CopyDatabaseFile(m_path, target, modeOf, asNewFile, pending);
}

void CopyDatabaseFile(const std::string& source, const std::string& target, const std::string& modeOf,
                      bool asNewFile, PendingCopy* pending)
{
    std::error_code ec;
    if (!fs::exists(source, ec))
        Throw(kErrFileNotFound, source);
    if (const std::string link = BlockingSideLink(source); !link.empty() && !ReadablePastSideLink(source))
        ThrowSideLink(source, link);
    sqlite3* src = nullptr;
    bool queryOnly = false;
    const int rc = OpenForReading(source, &src, queryOnly, false);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(src);
        Throw(rc == SQLITE_CANTOPEN ? CantOpenCode(source) : kErrUnrecognizedFormat, source);
    }
    if (queryOnly)
        sqlite3_exec(src, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(src, 3000);
    try {
        CopyDatabase(src, target, modeOf, asNewFile, pending);
    } catch (...) {
        sqlite3_close_v2(src);
        throw;
    }
    sqlite3_close_v2(src);
}

// The write lock of the database file at path, for a copy that is to take its place (see CopyDatabase), taken as
// every connection of ours takes it, waiting as they wait; nullptr where there is no database to lock (no file,
// another kind of file, one this user cannot open for writing). Throws "ist in Bearbeitung" with the holder where
// another connection goes on changing the file.
static sqlite3* WriteLockForReplacing(const std::string& path)
{
    unsigned char head[20] = {};
    if (!ReadFileHead(path, head, sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0)
        return nullptr;
    // A file in the write-ahead mode without its log beside it is open nowhere (a connection keeps the log while it
    // has the file open): no change is pending there, and a lock taken would only make the log and its index
    // beside it, to remove them again.
    if (head[18] == 2 && head[19] == 2 && !Exists(path + "-wal"))
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    ShutOutSchemaCode(db);
    WaitWhenBusy(db);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return db;
    sqlite3_close_v2(db);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        ThrowText(kErrLocked, LockedFileText(path));
    return nullptr;
}

// The page size the header of a database file names; 0 where the file is no database.
static int PageSizeOfFile(const std::string& path)
{
    unsigned char head[20] = {};
    if (!ReadFileHead(path, head, sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0)
        return 0;
    const int size = (head[16] << 8) | head[17];
    return size == 1 ? 65536 : size;
}

// Puts the content of the whole, closed database file at from into the existing database at target through the
// engine's backup: one write transaction of the target's own journal, under its write lock, so that a kill leaves
// the old or the new content and every connection that has the target open reads one or the other. Throws "ist in
// Bearbeitung" with the holder where another connection goes on changing the target.
static void FillExistingDatabase(const std::string& from, const std::string& target)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto closeBoth = [&] {
        sqlite3_close_v2(src);
        sqlite3_close_v2(dst);
    };
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const int err = sqlite3_system_errno(src);
        closeBoth();
        ThrowFileError(err ? err : EIO, target);
    }
    if (sqlite3_open_v2(target.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const int err = sqlite3_system_errno(dst);
        closeBoth();
        ThrowFileError(err ? err : EACCES, target);
    }
    ShutOutSchemaCode(dst);
    sqlite3_extended_result_codes(dst, 1);
    sqlite3_busy_timeout(dst, kBusyTimeoutMs);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        const std::string msg = sqlite3_errmsg(dst);
        closeBoth();
        ThrowText(3000, Utf8(msg));
    }
    // All pages in one step: the engine waits for the target's write lock as every connection of ours waits.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    const int err = sqlite3_system_errno(dst);
    if (rc == SQLITE_DONE) {
        // Into the file itself where no reader keeps it from being done at once; the log holds it either way.
        sqlite3_busy_timeout(dst, 0);
        sqlite3_wal_checkpoint_v2(dst, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        closeBoth();
        return;
    }
    closeBoth();
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: ThrowText(kErrLocked, LockedFileText(target));
    case SQLITE_FULL: ThrowFileError(ENOSPC, target);
    case SQLITE_READONLY: ThrowFileError(err ? err : EACCES, target);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: ThrowFileError(err ? err : EIO, target);
    default: ThrowSqlite(nullptr, rc);
    }
}

// Removes a temporary of CopyDatabase with what the engine may have made beside it.
static void RemoveCopyTemp(const std::string& tmp)
{
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(tmp + suffix, ec);
}

// Renames the whole, synced copy at tmp (its descriptor fd still open) over target and closes fd; the temporary is
// removed when that fails (thrown).
static void RenameCopyIntoPlace(const std::string& tmp, int fd, const std::string& target)
{
    // A connection elsewhere with changes not yet committed would commit them into the file the rename takes away:
    // the copy takes the target's place under the target's write lock, and a file somebody is changing is named
    // with whoever holds it instead. A connection that had the target open finds it replaced at its next change.
    sqlite3* held = nullptr;
    try {
        held = WriteLockForReplacing(target);
    } catch (...) {
        RemoveCopyTemp(tmp);
        ::close(fd);
        throw;
    }
    const bool renamed = AfxRename(tmp, target);
    const int renameErr = errno;
    if (held != nullptr) {
        sqlite3_exec(held, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(held);
    }
    if (!renamed) {
        RemoveCopyTemp(tmp);
        ::close(fd);
        ThrowFileError(renameErr ? renameErr : EIO, target);
    }
    ::close(fd);
    AfxSyncFolderOf(target);
}

void DropPendingCopy(PendingCopy& copy)
{
    if (copy.fd < 0)
        return;
    RemoveCopyTemp(copy.temp);
    ::close(copy.fd);
    copy = PendingCopy();
}

void PutInPlace(PendingCopy& copy)
{
    if (copy.fd < 0)
        return;
    const PendingCopy taken = std::exchange(copy, PendingCopy());
    // What stands at the target may have changed while the copy waited: it is checked as a copy made now would be.
    const int refused = AfxCheckReplaceable(taken.target);
    const std::string link = refused == 0 ? BlockingSideLink(taken.target, true) : std::string();
    if (refused == 0 && link.empty()) {
        RenameCopyIntoPlace(taken.temp, taken.fd, taken.target);
        return;
    }
    RemoveCopyTemp(taken.temp);
    ::close(taken.fd);
    if (!link.empty())
        ThrowSideLink(taken.target, link);
    ThrowFileError(refused, taken.target);
}

void CopyDatabase(sqlite3* src, const std::string& target, const std::string& modeOf, bool asNewFile,
                  PendingCopy* pending)
{
    if (pending != nullptr)
        DropPendingCopy(*pending);
    RouteEngineFilesThroughSeam();
    std::error_code ec;
    const fs::path targetPath(target);
    if (!targetPath.parent_path().empty() && !fs::is_directory(targetPath.parent_path(), ec))
        Throw(kErrInvalidPath, target);
    // A file this user may not write is not replaced by a rename either; a folder or a device is no file.
    if (const int refused = AfxCheckReplaceable(target))
        ThrowFileError(refused, target);
    // Nor is a copy put where a link at a side file would keep everybody from opening it (the copy is in the
    // write-ahead mode, whatever mode the file it replaces was in).
    if (const std::string link = BlockingSideLink(target, true); !link.empty())
        ThrowSideLink(target, link);
    // Nor one that another program shows for editing: its window would write the old content back.
    if (const CString held = CDaoFileHold::HeldElsewhere(target); !held.IsEmpty())
        ThrowText(kErrLocked, held);
    // A database at the target may be open elsewhere: it is never renamed over (a connection that has it open would
    // go on in the file the rename took away, or beside a log that is not its file's); it gets the new content
    // through the engine. Its page size is kept: a target in the write-ahead mode takes no other.
    const int fillPageSize = asNewFile ? 0 : PageSizeOfFile(target);
    // The copy is made under a name of its own beside the target, so that two processes saving at once never
    // write into one temporary, and a link planted under a guessed name is never followed.
    t_lastWriteErrno = 0;
    std::string tmp;
    const int fd = AfxMakeTempBeside(target, tmp);
    if (fd < 0)
        ThrowFileError(errno, target);
    AfxTakeModeOf(fd, modeOf.empty() ? target : modeOf);
    // The descriptor stays open until the copy has taken the target's place: it marks the temporary as in use,
    // so that the clean-up of another save never takes it for the rest of a killed one.
    auto removeTemp = [&] { RemoveCopyTemp(tmp); };

    sqlite3* dst = nullptr;
    auto cleanup = [&] {
        sqlite3_close_v2(dst);
        removeTemp();
        ::close(fd);
    };
    int rc = sqlite3_open_v2(tmp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int err = sqlite3_system_errno(dst);
        cleanup();
        ThrowFileError(err ? err : EIO, target);
    }
    ShutOutSchemaCode(dst);
    // The temporary file is nobody's data until it is renamed into place: it needs no journal, so a
    // kill during the copy leaves no journal beside it.
    sqlite3_exec(dst, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        const int code = sqlite3_extended_errcode(dst);
        cleanup();
        ThrowText(3000, EngineFailureText(code));
    }
    for (int attempt = 0;; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        break;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const int code = rc;
        const int err = sqlite3_system_errno(dst);
        cleanup();
        if ((code & 0xFF) == SQLITE_FULL)
            ThrowFileError(ENOSPC, target);
        if ((code & 0xFF) == SQLITE_IOERR || (code & 0xFF) == SQLITE_CANTOPEN)
            ThrowFileError(err ? err : EIO, target);
        ThrowSqlite(nullptr, code);
    }
    if (fillPageSize != 0) {
        // A connection of ours that has the target open tells the new content by its mark.
        rc = sqlite3_exec(dst,
                          ("INSERT OR REPLACE INTO \"__tv_info\"(key, value) SELECT '" + std::string(kContentMarkKey) +
                           "', lower(hex(randomblob(8))) WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE type = "
                           "'table' AND name = '__tv_info')")
                              .c_str(),
                          nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        int pageSize = 0;
        if (rc == SQLITE_OK && sqlite3_prepare_v2(dst, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (rc == SQLITE_OK && pageSize != fillPageSize)
            rc = sqlite3_exec(dst, ("PRAGMA page_size = " + std::to_string(fillPageSize) + "; VACUUM").c_str(),
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const int err = sqlite3_system_errno(dst);
            cleanup();
            ThrowFileError((rc & 0xFF) == SQLITE_FULL ? ENOSPC : err ? err : EIO, target);
        }
    }
    // The copy is a file of its own: no journal left beside it. The copied header asks for a write-ahead log,
    // which the engine sets up (its two side files) before it can leave it: on a full disk that fails, and the
    // copy is no whole file then.
    std::string mode;
    {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(dst, "PRAGMA journal_mode=DELETE", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            mode = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
    }
    if (rc != SQLITE_OK || mode != "delete") {
        const int err = sqlite3_system_errno(dst);
        cleanup();
        ThrowFileError((rc & 0xFF) == SQLITE_FULL ? ENOSPC : err ? err : EIO, target);
    }
    // Whole and on its own, the copy is put into the write-ahead-log mode every database of ours has from its
    // start: only its header changes, and the log this opens goes again with the close. Where even that cannot be
    // written the copy stays whole in the rollback mode, and its first change switches it.
    sqlite3_exec(dst, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // A switch that could not write its header leaves a journal (or the log) behind: the copy is not whole.
    const int lastErr = sqlite3_system_errno(dst) ? sqlite3_system_errno(dst) : t_lastWriteErrno;
    rc = sqlite3_close_v2(dst);
    dst = nullptr;
    if (rc != SQLITE_OK) {
        cleanup();
        Throw(3043);
    }
    if (fs::exists(tmp + "-wal", ec) || fs::exists(tmp + "-journal", ec)) {
        cleanup();
        ThrowFileError(lastErr ? lastErr : EIO, target);
    }
    fs::remove(tmp + "-shm", ec);
    // Synced before it takes the target's place, so that a crash leaves the old file or the whole new one.
    const bool synced = AfxSync(fd);
    const int syncErr = errno;
    if (!synced) {
        cleanup();
        ThrowFileError(syncErr ? syncErr : EIO, target);
    }
    if (fillPageSize != 0) {
        try {
            FillExistingDatabase(tmp, target);
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
        return;
    }
    if (pending != nullptr && asNewFile) {
        *pending = PendingCopy{target, tmp, fd};
        return;
    }
    RenameCopyIntoPlace(tmp, fd, target);
}

void ShutOutSchemaCode(sqlite3* db)
{
    if (db == nullptr)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

void ThrowSideLink(const std::string& file, const std::string& link)
{
    CString text = AfxPlantedLinkText(link);
    if (!ReadablePastSideLink(file))
        text += u" " + CString::Formatted(u"Bis dahin kann die Datei '%s' auch nicht gelesen werden: Gespeichertes "
                                          u"steht noch in ihren Nebendateien.",
                                          Utf8(file));
    DaoThrowOsError(3043, text, ELOOP);
}

void ThrowReadOnly(const std::string& path)
{
    const std::string link = path.empty() ? std::string() : BlockingSideLink(path, true);
    if (link.empty())
        Throw(kErrReadOnly);
    DaoThrowOsError(kErrReadOnly,
                    CString::Formatted(u"Die Datei '%s' kann nicht geändert werden: %s", Utf8(path),
                                       AfxPlantedLinkText(link)),
                    ELOOP);
}

void ThrowFileError(int err, const std::string& path)
{
    long code = 3043;
    switch (err) {
    case ENOSPC:
    case EDQUOT: code = 3026; break;
    case EACCES:
    case EPERM:
    case EROFS: code = kErrNoAccess; break;
    case EBUSY:
    case ETXTBSY: code = kErrFileInUse; break;
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENODEV: code = kErrInvalidPath; break;
    default: break;
    }
    DaoThrowOsError(code, Utf8(path) + u": " + AfxFileErrorText(err), err);
}

}  // namespace dao_detail
