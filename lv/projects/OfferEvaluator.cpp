// The offer evaluation over a folder of LV files.
#include "lv/projects/OfferEvaluator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/AfxGermanNumber.h"
#include "automation/XlWorkbook.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "hollix/ZanStrUtil.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

const char16_t* const kSource = u"OfferEvaluation";
bool g_warnedMissingGroup = false;
void (*g_stepObserver)(COfferEvaluator::Step) = nullptr;

void Reached(COfferEvaluator::Step step)
{
    if (g_stepObserver)
        g_stepObserver(step);
}

std::filesystem::path FsPath(const CString& path)
{
    return std::filesystem::path(path.ToUtf8());
}

struct FixedColumn
{
    const char16_t* name;
    short type;
    long size;
};

// The dates are stored as date texts ("2024-03-12", with the time where there is one), which every reader of the
// file takes for dates, rather than as the day numbers of the LV.
const FixedColumn kFixed[] = {{u"Angebotsdatum", dbText, 19},   {u"Preisdatum", dbText, 19},
                              {u"Kundennummer", dbLong, 4},     {u"Prefix", dbText, 16},
                              {u"Angebotsnummer", dbLong, 4},   {u"Projektnummer", dbText, 25},
                              {u"Projektname", dbText, 100}};

// A field of the current row, empty when the file's table has no such column (an older LV).
COleVariant FieldOrEmpty(CDaoRecordset& rs, const char16_t* name)
{
    try {
        return rs.GetFieldValue(name);
    } catch (CDaoException* e) {
        e->Delete();
        return COleVariant();
    }
}

double DateOf(const COleVariant& v, bool& valid)
{
    valid = !LvVarIsNull(v) && !(v.vt == VT_BSTR && LvVarText(v).IsEmpty());
    return valid ? LvVarDouble(v) : 0.0;
}

CString IsoDateText(const COleDateTime& d)
{
    CString text;
    if (d.GetHour() != 0 || d.GetMinute() != 0 || d.GetSecond() != 0)
        text.Format(u"%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(),
                    d.GetMinute(), d.GetSecond());
    else
        text.Format(u"%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay());
    return text;
}

// The lock of a target's runs: a file beside the target ("." name ".lock"), locked while a run works and removed
// when it ends. The lock goes with the process however it ends; a file left by a killed run is taken over.
class COfferRunLock
{
public:
    COfferRunLock() = default;
    COfferRunLock(const COfferRunLock&) = delete;
    COfferRunLock& operator=(const COfferRunLock&) = delete;
    ~COfferRunLock() { Release(); }

    // 0 when this run holds the lock; EWOULDBLOCK when another run holds it; else the cause.
    int Take(const std::string& path)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Read access is enough for the lock, so that the runs of every user who may write the folder share it.
            const int fd = AfxOpenNoFollow(path, O_RDONLY | O_CREAT | O_NONBLOCK, 0644);
            if (fd < 0)
                return errno;
            struct stat own
            {
            };
            if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
                ::close(fd);
                return ENODEV;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                return err == EWOULDBLOCK || err == EAGAIN ? EWOULDBLOCK : err;
            }
            // A run that ended just now removed the file it held: a lock on it would keep out nobody.
            struct stat now
            {
            };
            if (::lstat(path.c_str(), &now) == 0 && now.st_dev == own.st_dev && now.st_ino == own.st_ino) {
                m_fd = fd;
                m_path = path;
                return 0;
            }
            ::close(fd);
        }
        return EWOULDBLOCK;
    }
    void Release()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.c_str()); // while still held: no later run can lock a file that is on its way out
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// Why path is no folder whose entries can be read: 0 when it is one, else an error number (ENOTDIR for a file,
// ENODEV for a device, a pipe or a socket).
int SourceFolderProblem(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return S_ISREG(st.st_mode) ? ENOTDIR : ENODEV;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return errno;
    ::closedir(dir);
    return 0;
}

// The cause of a source folder's error number in the user's words.
CString SourceFolderCause(int err)
{
    switch (err) {
    case ENOENT:
        return LvTranslate(u"Den Ordner gibt es nicht, oder sein Datenträger ist nicht eingehängt.");
    case ENOTDIR:
        return LvTranslate(u"Das ist eine Datei, kein Ordner.");
    case ENODEV:
        return LvTranslate(u"Das ist kein Ordner, sondern ein Gerät, eine Pipe oder ein Socket.");
    case EACCES:
    case EPERM:
        return LvTranslate(u"Es fehlt die Berechtigung, den Ordner zu lesen.");
    case ELOOP:
        return LvTranslate(u"Der Pfad führt über zu viele symbolische Links (eine Schleife).");
    default:
        return AfxFileErrorText(err);
    }
}

// The technical text of an error number, for the log.
CString SystemText(int err)
{
    return CString::Formatted(u"%s (errno %d)", AfxFileErrorText(err), err);
}

// Removes the private folders that killed runs left beside the target (".<name>.XXXXXX"); called with the lock
// held, when no other run can be working in one.
void RemoveDeadRunFolders(const std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        struct stat st
        {
        };
        // Only folders of this user, never a link.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::error_code rec;
        fs::remove_all(it->path(), rec);
    }
}

} // namespace

const char16_t* const COfferEvaluator::kOtherColumn = u"Andere_Rabattgruppen";
const char16_t* const COfferEvaluator::kOtherNamesColumn = u"Andere_Rabattgruppen_Namen";

COfferEvaluator::COfferEvaluator() = default;
COfferEvaluator::~COfferEvaluator() = default;

void COfferEvaluator::ResetWarnings()
{
    g_warnedMissingGroup = false;
}

void COfferEvaluator::SetStepObserver(void (*observer)(Step))
{
    g_stepObserver = observer;
}

CString COfferEvaluator::LockPathOf(const CString& targetFile)
{
    const CString target = MapWindowsPath(targetFile);
    return PathJoin(PathFolderOf(target), u"." + PathFileNameOf(target) + u".lock");
}

CString COfferEvaluator::WorkbookPathOf(const CString& targetFile)
{
    const CString ext = PathExtensionOf(targetFile);
    return targetFile.Left(targetFile.GetLength() - ext.GetLength()) + u".xlsx";
}

CString COfferEvaluator::UserListPath()
{
    return PathJoin(GetTenvaroHomePath(), u"Rabattgruppen.csv");
}

CString COfferEvaluator::ShippedListPath()
{
    return PathJoin(LvShell().GetProgramFolder(), u"Rabattgruppen.csv");
}

CString COfferEvaluator::ColumnOf(const CString& group) const
{
    const auto it = m_Columns.find(group);
    return it == m_Columns.end() ? CString() : it->second;
}

bool COfferEvaluator::LoadRebateGroups(const CString& csvPath)
{
    std::vector<CString> lines;
    if (!zanStrUtil::readStringlistFromFile(csvPath, lines, 1252))
        return false;
    m_Groups.clear();
    m_Columns.clear();
    m_SecondKey.clear();
    for (const CString& line : lines) {
        if (line.Find(u';') < 0)
            continue;
        CString group = zanStrUtil::GetSubStr(line, 0, u';');
        CString second = zanStrUtil::GetSubStr(line, 1, u';');
        group.Trim();
        second.Trim();
        if (group.IsEmpty())
            continue;
        // Points and blanks are left out of the column name, and so is every character a column name cannot
        // hold in the databases that read the file.
        CString column;
        column.Format(u"R%s_%s", group, second);
        CString clean;
        for (int i = 0; i < column.GetLength(); ++i) {
            const char16_t c = column[i];
            if (c != u'.' && c != u' ' && c != u'!' && c != u'`' && c != u'[' && c != u']' && c != u'"' &&
                c != u'\'' && c >= 0x20)
                clean += c;
        }
        m_Columns[group] = clean;
        m_SecondKey[second] = group;
        // A group on two lines has one column; the later line's name and key hold.
        if (std::find(m_Groups.begin(), m_Groups.end(), group) == m_Groups.end())
            m_Groups.push_back(group);
    }
    return true;
}

void COfferEvaluator::CollectFiles(const CString& folder, std::vector<CString>& files)
{
    namespace fs = std::filesystem;
    std::vector<std::string> subfolders, own;
    std::error_code ec;
    for (fs::directory_iterator it(FsPath(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec); // links are not followed
        if (sec)
            continue;
        const std::string name = it->path().filename().string();
        if (fs::is_directory(st)) {
            subfolders.push_back(name);
        } else if (fs::is_regular_file(st)) {
            CString ext = PathExtensionOf(AfxFileNameToString(name));
            if (ext.CompareNoCase(u".zlv") == 0)
                own.push_back(name);
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    std::sort(own.begin(), own.end());
    for (const std::string& sub : subfolders)
        CollectFiles(PathJoin(folder, AfxFileNameToString(sub)), files);
    for (const std::string& name : own)
        files.push_back(PathJoin(folder, AfxFileNameToString(name)));
}

bool COfferEvaluator::EvaluateFile(const CString& path, Row& row)
{
    CDaoDatabase db;
    try {
        // A brief read that holds the file alone: nothing is left beside it.
        db.Open(path, TRUE, TRUE);
        row.file = path;
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Project", dbForwardOnly);
            if (rs.IsEOF()) {
                rs.Close();
                db.Close();
                return false;
            }
            bool valid = false;
            row.offerDate = COleDateTime(DateOf(rs.GetFieldValue(u"PRJ_Date"), valid));
            if (!valid)
                row.offerDate.SetStatus(COleDateTime::null);
            row.priceDate = COleDateTime(DateOf(FieldOrEmpty(rs, u"PRJ_DeliveryDate"), valid));
            if (!valid)
                row.priceDate.SetStatus(COleDateTime::null);
            row.prefix = FieldOrEmpty(rs, u"PRJ_OfferNrPrefix");
            row.offerNr = FieldOrEmpty(rs, u"PRJ_OfferNr");
            row.projectNo = rs.GetFieldValue(u"PRJ_ProjectNo");
            row.projectName = rs.GetFieldValue(u"PRJ_Name");
            rs.Close();
        }
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot, u"SELECT * FROM Address WHERE ADR_ID = 'FH'", dbForwardOnly);
            if (!rs.IsEOF())
                row.custNo = rs.GetFieldValue(u"ADR_CustNo");
            rs.Close();
        }
        // Positions that are removed, alternatives, eventual, texts or blanket (A, E, X, D, B) count nothing; a
        // position without an action is an ordinary one.
        const CString actions = u"(POS_Action IS NULL OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> "
                                u"'X' AND POS_Action <> 'D' AND POS_Action <> 'B'))";
        std::map<long, double> quantities;
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot,
                    u"SELECT POS_ID, POS_Quantity FROM Position WHERE (POS_OverPosition_ID < 0) AND " + actions,
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                quantities[LvVarLong(rs.GetFieldValue(0))] = LvVarDouble(rs.GetFieldValue(1));
            rs.Close();
        }
        {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot,
                    u"SELECT POS_RebateGroup, POS_OverPosition_ID, POS_GP FROM Position WHERE (POS_OverPosition_ID "
                    u">= 0) AND " + actions,
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                CString group = VariantToString(rs.GetFieldValue(0));
                if (group.GetLength() > 3) {
                    const auto it = m_SecondKey.find(group);
                    group = it == m_SecondKey.end() ? CString() : it->second;
                }
                if (group.IsEmpty())
                    group = u"A9";
                const long over = LvVarLong(rs.GetFieldValue(1));
                double amount = LvVarDouble(rs.GetFieldValue(2));
                if (over > 0) {
                    const auto q = quantities.find(over);
                    amount = q == quantities.end() ? 0.0 : q->second * amount;
                }
                row.sums[group] += amount;
            }
            rs.Close();
        }
        db.Close();
        return true;
    } catch (CException* e) {
        // A file that is no LV (or a damaged one) is left out.
        e->Delete();
        return false;
    }
}

bool COfferEvaluator::WriteDatabase(const CString& path)
{
    CDaoWorkspace ws;
    ws.Create(u"OfferEval", u"admin", u"");
    CDaoDatabase db(&ws);
    try {
        db.Create(path, dbLangGeneral, dbVersion40);
        CDaoTableDef td(&db);
        td.Create(u"Evaluation");
        td.CreateField(u"IND_ID", dbLong, 4, dbAutoIncrField);
        CDaoIndexFieldInfo key;
        key.m_strName = u"IND_ID";
        CDaoIndexInfo pk;
        pk.m_strName = u"Index_PK";
        pk.m_pFieldInfos = &key;
        pk.m_nFields = 1;
        pk.m_bPrimary = pk.m_bUnique = TRUE;
        td.CreateIndex(pk);
        for (const FixedColumn& c : kFixed) {
            CDaoFieldInfo fi;
            fi.m_strName = c.name;
            fi.m_nType = c.type;
            fi.m_lSize = c.size;
            fi.m_lAttributes = c.type == dbText ? dbVariableField : dbFixedField;
            fi.m_bAllowZeroLength = c.type == dbText;
            td.CreateField(fi);
        }
        for (const CString& group : m_Groups)
            td.CreateField(ColumnOf(group), dbDouble, 8);
        td.CreateField(kOtherColumn, dbDouble, 8);
        {
            CDaoFieldInfo fi;
            fi.m_strName = kOtherNamesColumn;
            fi.m_nType = dbText;
            fi.m_lSize = 255;
            fi.m_lAttributes = dbVariableField;
            fi.m_bAllowZeroLength = TRUE;
            td.CreateField(fi);
        }
        td.Append();
        td.Close();

        ws.BeginTrans();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Evaluation");
        for (const Row& row : m_Rows) {
            rs.AddNew();
            if (row.offerDate.GetStatus() == COleDateTime::valid)
                rs.SetFieldValue(u"Angebotsdatum", COleVariant(IsoDateText(row.offerDate)));
            if (row.priceDate.GetStatus() == COleDateTime::valid)
                rs.SetFieldValue(u"Preisdatum", COleVariant(IsoDateText(row.priceDate)));
            if (!LvVarIsNull(row.custNo))
                rs.SetFieldValue(u"Kundennummer", COleVariant(LvVarLong(row.custNo)));
            if (!LvVarIsNull(row.prefix))
                rs.SetFieldValue(u"Prefix", COleVariant(TruncateString(LvVarText(row.prefix), 16)));
            if (!LvVarIsNull(row.offerNr))
                rs.SetFieldValue(u"Angebotsnummer", COleVariant(LvVarLong(row.offerNr)));
            rs.SetFieldValue(u"Projektnummer", COleVariant(TruncateString(LvVarText(row.projectNo), 25)));
            rs.SetFieldValue(u"Projektname", COleVariant(TruncateString(LvVarText(row.projectName), 100)));
            for (const auto& [group, sum] : row.sums) {
                const CString column = ColumnOf(group);
                if (!column.IsEmpty())
                    rs.SetFieldValue(column, COleVariant(sum));
            }
            if (!row.otherNames.IsEmpty()) {
                rs.SetFieldValue(kOtherColumn, COleVariant(row.otherSum));
                rs.SetFieldValue(kOtherNamesColumn, COleVariant(TruncateString(row.otherNames, 255)));
            }
            rs.Update();
            Reached(Step::RowWritten);
        }
        rs.Close();
        ws.CommitTrans();
        db.Close();
        return true;
    } catch (CDaoException* e) {
        CString text;
        text.Format(u"Descr: %s\nCode: %u", LvDaoText(e), static_cast<unsigned>(LvDaoCode(e)));
        e->Delete();
        LvReportText(kSource, __LINE__, text);
    } catch (CException* e) {
        LvReportException(kSource, __LINE__, e);
    }
    try {
        if (db.IsOpen())
            db.Close();
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

bool COfferEvaluator::WriteWorkbook(const CString& path, const CString& shownPath)
{
    CXlWorkbook book;
    const int sheet = book.AddSheet(u"Evaluation");
    CXlSheet& s = book.sheets[static_cast<std::size_t>(sheet)];
    CXlFormat dateFormat;
    dateFormat.numFormat = "dd.mm.yyyy";
    const uint32_t dateStyle = book.AddFormat(dateFormat);
    CXlFormat bold;
    bold.bold = true;
    const uint32_t boldStyle = book.AddFormat(bold);
    auto text = [&](int r, int c, const CString& value, uint32_t style = 0) {
        CXlCell& cell = s.At(r, c);
        cell.type = CXlCell::Text;
        cell.text = book.AddText(value.ToUtf8());
        cell.format = style;
    };
    auto number = [&](int r, int c, double value, uint32_t style = 0) {
        CXlCell& cell = s.At(r, c);
        cell.type = CXlCell::Number;
        cell.number = value;
        cell.format = style;
    };
    int c = 0;
    text(0, c++, u"IND_ID", boldStyle);
    for (const FixedColumn& f : kFixed)
        text(0, c++, f.name, boldStyle);
    for (const CString& group : m_Groups)
        text(0, c++, ColumnOf(group), boldStyle);
    text(0, c++, kOtherColumn, boldStyle);
    text(0, c++, kOtherNamesColumn, boldStyle);
    int r = 1;
    for (const Row& row : m_Rows) {
        c = 0;
        number(r, c++, r);
        if (row.offerDate.GetStatus() == COleDateTime::valid)
            number(r, c, row.offerDate.m_dt, dateStyle);
        ++c;
        if (row.priceDate.GetStatus() == COleDateTime::valid)
            number(r, c, row.priceDate.m_dt, dateStyle);
        ++c;
        if (!LvVarIsNull(row.custNo))
            number(r, c, LvVarLong(row.custNo));
        ++c;
        text(r, c++, LvVarText(row.prefix));
        if (!LvVarIsNull(row.offerNr))
            number(r, c, LvVarLong(row.offerNr));
        ++c;
        text(r, c++, LvVarText(row.projectNo));
        text(r, c++, LvVarText(row.projectName));
        for (const CString& group : m_Groups) {
            const auto it = row.sums.find(group);
            if (it != row.sums.end())
                number(r, c, it->second);
            ++c;
        }
        if (!row.otherNames.IsEmpty()) {
            number(r, c, row.otherSum);
            text(r, c + 1, row.otherNames);
        }
        c += 2;
        ++r;
    }
    CString error;
    if (!book.SaveXlsx(path.ToUtf8(), error)) {
        CString msg;
        msg.Format(LvTranslate(u"Die Arbeitsmappe '%s' konnte nicht geschrieben werden:\n%s"), shownPath, error);
        LvReportText(kSource, __LINE__, msg);
        return false;
    }
    return true;
}

bool COfferEvaluator::Run(const CString& sourceFolder, const CString& targetFile)
{
    m_Log.clear();
    m_Rows.clear();
    // A source that is not a readable folder (mistyped, a file, a pipe, a drive not mounted) is refused before
    // anything is written: the previous evaluation stays.
    const CString source = MapWindowsPath(sourceFolder);
    {
        const int err = source.IsEmpty() ? ENOENT : SourceFolderProblem(source.ToUtf8());
        if (err != 0) {
            m_Log.push_back(CString::Formatted(u"Angebotsauswertung: %s: %s", source, SystemText(err)));
            PromptMessageBox(CString::Formatted(LvTranslate(u"Das Quellverzeichnis '%s' kann nicht ausgewertet "
                                                            u"werden: %s Die bisherige Auswertung bleibt "
                                                            u"unverändert."),
                                                source, SourceFolderCause(err)),
                             MB_OK | MB_ICONERROR);
            return false;
        }
    }
    std::vector<CString> files;
    CollectFiles(source, files);
    if (files.empty()) {
        PromptMessageBox(CString::Formatted(LvTranslate(u"Im Quellverzeichnis '%s' und seinen Unterordnern liegt "
                                                        u"kein LV (*.zlv). Die bisherige Auswertung bleibt "
                                                        u"unverändert."),
                                            source),
                         MB_OK | MB_ICONERROR);
        return false;
    }

    // The user's own list where there is one, else the shipped one.
    const CString userList = UserListPath();
    const CString list = PathExists(userList) ? userList : ShippedListPath();
    if (!LoadRebateGroups(list)) {
        m_Groups.clear();
        m_Columns.clear();
        m_SecondKey.clear();
        PromptMessageBox(CString::Formatted(LvTranslate(u"Rabattliste konnte nicht geladen werden: %s"), list),
                         MB_OK | MB_ICONERROR);
    }
    const CString target = MapWindowsPath(targetFile);
    const CString book = WorkbookPathOf(target);
    const std::string targetUtf8 = target.ToUtf8();
    const std::string bookUtf8 = book.ToUtf8();
    // One sentence in German for the user; the system's own text goes to the log. A link at the file's name (which
    // is never written through) is the cause whatever the error says: whose it is and who may remove it.
    auto cannotWrite = [&](const CString& file, int err) {
        m_Log.push_back(CString::Formatted(u"Angebotsauswertung: %s: %s", file, SystemText(err)));
        const CString cause = AfxWriteErrorText(file.ToUtf8(), err);
        PromptMessageBox(CString::Formatted(LvTranslate(u"Die Datei '%s' kann nicht geschrieben werden: %s"), file,
                                            cause),
                         MB_OK | MB_ICONERROR);
        return false;
    };
    if (const int err = AfxCheckReplaceable(targetUtf8); err != 0)
        return cannotWrite(target, err);
    if (const int err = AfxCheckReplaceable(bookUtf8); err != 0)
        return cannotWrite(book, err);
    COfferRunLock lock;
    if (const int err = lock.Take(LockPathOf(target).ToUtf8()); err != 0) {
        if (err != EWOULDBLOCK)
            return cannotWrite(LockPathOf(target), err);
        CString msg;
        msg.Format(LvTranslate(u"Eine Angebotsauswertung in die Datei '%s' läuft bereits. Bitte warten Sie, bis sie "
                               u"beendet ist, und starten Sie die Auswertung dann erneut."),
                   target);
        PromptMessageBox(msg, MB_OK | MB_ICONWARNING);
        return false;
    }
    Reached(Step::Locked);
    const std::filesystem::path targetPath = FsPath(target);
    RemoveDeadRunFolders(targetPath);

    // Positions of groups the list does not name are summed in a column of their own, and the groups named.
    std::map<CString, std::pair<double, int>> unknown; // group -> sum, LVs
    for (const CString& file : files) {
        Row row;
        if (!EvaluateFile(file, row))
            continue;
        for (const auto& [group, sum] : row.sums) {
            if (!ColumnOf(group).IsEmpty())
                continue;
            row.otherSum += sum;
            row.otherNames += (row.otherNames.IsEmpty() ? CString() : CString(u", ")) + group;
            auto& seen = unknown[group];
            seen.first += sum;
            ++seen.second;
        }
        m_Rows.push_back(std::move(row));
    }
    for (const auto& [group, seen] : unknown)
        m_Log.push_back(CString::Formatted(LvTranslate(u"Rabattgruppe %s steht nicht in der Rabattliste %s: %s aus %d "
                                                       u"LV in der Spalte \"%s\" gezählt."),
                                           group, list, AfxFormatGermanNumber(seen.first, 2), seen.second,
                                           CString(kOtherColumn)));
    if (!unknown.empty() && !g_warnedMissingGroup) {
        g_warnedMissingGroup = true;
        CString names;
        for (const auto& entry : unknown)
            names += (names.IsEmpty() ? CString() : CString(u", ")) + entry.first;
        const CString where = list == userList ? LvTranslate(u"Ergänzen Sie sie dort.")
                                               : CString::Formatted(LvTranslate(u"Eigene Rabattgruppen tragen Sie "
                                                                                u"in die Liste %s ein (eine Kopie "
                                                                                u"der Liste %s), die ein Update "
                                                                                u"nicht ersetzt."),
                                                                    userList, list);
        PromptMessageBox(
            CString::Formatted(LvTranslate(unknown.size() == 1 ? u"Die Rabattgruppe %s steht nicht in der Rabattliste "
                                                                 u"%s. Ihre Positionen sind in der Spalte \"%s\" "
                                                                 u"gezählt. %s"
                                                               : u"Die Rabattgruppen %s stehen nicht in der "
                                                                 u"Rabattliste %s. Ihre Positionen sind in der Spalte "
                                                                 u"\"%s\" gezählt. %s"),
                               names, list, CString(kOtherColumn), where),
            MB_OK | MB_ICONWARNING);
    }

    // Both files are made whole in a private folder beside the target before either takes its place.
    std::string pattern =
        (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    if (targetPath.parent_path().empty())
        pattern = "." + targetPath.filename().string() + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return cannotWrite(target, errno);
    const std::string tempDir = pattern;
    const std::string tempDb = tempDir + "/" + targetPath.filename().string();
    const std::string tempBook = tempDir + "/" + FsPath(book).filename().string();
    bool ok = WriteDatabase(CString::FromUtf8(tempDb));
    std::error_code ec;
    for (const char* side : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(tempDb + side, ec);
    if (ok) {
        const int fd = AfxOpenNoFollow(tempDb, O_RDONLY);
        if (fd < 0) {
            ok = cannotWrite(target, errno);
        } else {
            AfxTakeModeOf(fd, targetUtf8);
            if (!AfxSync(fd))
                ok = cannotWrite(target, errno);
            ::close(fd);
        }
    }
    // The workbook is written through the safe replace, synced and with the mode of the one it replaces.
    ok = ok && WriteWorkbook(CString::FromUtf8(tempBook), book);
    if (ok) {
        // The mode of the workbook it replaces (it was made where there was none).
        const int fd = AfxOpenNoFollow(tempBook, O_RDONLY);
        if (fd >= 0) {
            AfxTakeModeOf(fd, bookUtf8);
            ::close(fd);
        }
    }
    if (ok) {
        Reached(Step::FilesMade);
        // The old workbook goes first: from here on a run that ends early leaves no workbook beside the database
        // that is not its own.
        if (::unlink(bookUtf8.c_str()) != 0 && errno != ENOENT)
            ok = cannotWrite(book, errno);
        else
            AfxSyncFolderOf(bookUtf8);
    }
    if (ok) {
        Reached(Step::OldWorkbookRemoved);
        if (!AfxRename(tempDb, targetUtf8))
            ok = cannotWrite(target, errno);
    }
    if (ok) {
        Reached(Step::DatabaseRenamed);
        if (!AfxRename(tempBook, bookUtf8))
            ok = cannotWrite(book, errno);
        AfxSyncFolderOf(targetUtf8);
    }
    if (ok)
        Reached(Step::WorkbookRenamed);
    std::filesystem::remove_all(tempDir, ec);
    return ok;
}
