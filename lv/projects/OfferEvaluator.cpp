// The offer evaluation over a folder of LV files.
#include "lv/projects/OfferEvaluator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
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

const FixedColumn kFixed[] = {{u"Angebotsdatum", dbDate, 8},    {u"Preisdatum", dbDate, 8},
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

} // namespace

COfferEvaluator::COfferEvaluator() = default;
COfferEvaluator::~COfferEvaluator() = default;

void COfferEvaluator::ResetWarnings()
{
    g_warnedMissingGroup = false;
}

CString COfferEvaluator::WorkbookPathOf(const CString& targetFile)
{
    const CString ext = PathExtensionOf(targetFile);
    return targetFile.Left(targetFile.GetLength() - ext.GetLength()) + u".xlsx";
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
            CString ext = PathExtensionOf(CString::FromUtf8(name));
            if (ext.CompareNoCase(u".zlv") == 0)
                own.push_back(name);
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    std::sort(own.begin(), own.end());
    for (const std::string& sub : subfolders)
        CollectFiles(PathJoin(folder, CString::FromUtf8(sub)), files);
    for (const std::string& name : own)
        files.push_back(PathJoin(folder, CString::FromUtf8(name)));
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
        td.Append();
        td.Close();

        ws.BeginTrans();
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Evaluation");
        for (const Row& row : m_Rows) {
            rs.AddNew();
            if (row.offerDate.GetStatus() == COleDateTime::valid)
                rs.SetFieldValue(u"Angebotsdatum", COleVariant(row.offerDate));
            if (row.priceDate.GetStatus() == COleDateTime::valid)
                rs.SetFieldValue(u"Preisdatum", COleVariant(row.priceDate));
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
            rs.Update();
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

bool COfferEvaluator::WriteWorkbook(const CString& path)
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
        ++r;
    }
    CString error;
    if (!book.SaveXlsx(path.ToUtf8(), error)) {
        CString msg;
        msg.Format(LvTranslate(u"Die Arbeitsmappe '%s' konnte nicht geschrieben werden:\n%s"), path, error);
        LvReportText(kSource, __LINE__, msg);
        return false;
    }
    return true;
}

bool COfferEvaluator::Run(const CString& sourceFolder, const CString& targetFile)
{
    const CString csv = PathJoin(LvShell().GetProgramFolder(), u"Rabattgruppen.csv");
    if (!LoadRebateGroups(csv)) {
        m_Groups.clear();
        m_Columns.clear();
        m_SecondKey.clear();
        PromptMessageBox(LvTranslate(u"Rabattliste konnte nicht geladen werden."), MB_OK | MB_ICONERROR);
    }
    const CString target = MapWindowsPath(targetFile);
    const std::string targetUtf8 = target.ToUtf8();
    if (const int err = AfxCheckReplaceable(targetUtf8); err != 0) {
        CString msg;
        msg.Format(LvTranslate(u"Die Datei '%s' kann nicht geschrieben werden:\n%s"), target,
                   CString::FromUtf8(std::strerror(err)));
        LvReportText(kSource, __LINE__, msg);
        return false;
    }
    std::vector<CString> files;
    CollectFiles(MapWindowsPath(sourceFolder), files);
    m_Rows.clear();
    std::set<CString> missing;
    for (const CString& file : files) {
        Row row;
        if (!EvaluateFile(file, row))
            continue;
        for (const auto& [group, sum] : row.sums)
            if (ColumnOf(group).IsEmpty())
                missing.insert(group);
        m_Rows.push_back(std::move(row));
    }
    if (!missing.empty() && !g_warnedMissingGroup) {
        g_warnedMissingGroup = true;
        CString msg;
        msg.Format(LvTranslate(u"Rabattgruppe %s muss in der Datei Rabattgruppen.csv ergänzt werden."),
                   *missing.begin());
        PromptMessageBox(msg, MB_OK | MB_ICONWARNING);
    }

    // The new database is made in a private folder beside the target and renamed over it when it is whole.
    const std::filesystem::path targetPath = FsPath(target);
    std::string pattern =
        (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    if (targetPath.parent_path().empty())
        pattern = "." + targetPath.filename().string() + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        CString msg;
        msg.Format(LvTranslate(u"Die Datei '%s' kann nicht geschrieben werden:\n%s"), target,
                   CString::FromUtf8(std::strerror(errno)));
        LvReportText(kSource, __LINE__, msg);
        return false;
    }
    const std::string tempDir = pattern;
    const std::string tempDb = tempDir + "/" + targetPath.filename().string();
    bool ok = WriteDatabase(CString::FromUtf8(tempDb));
    std::error_code ec;
    for (const char* side : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(tempDb + side, ec);
    if (ok) {
        const int fd = AfxOpenNoFollow(tempDb, O_RDONLY);
        if (fd < 0) {
            ok = false;
        } else {
            AfxTakeModeOf(fd, targetUtf8);
            ok = AfxSync(fd);
            ::close(fd);
        }
        if (ok && !AfxRename(tempDb, targetUtf8)) {
            ok = false;
            CString msg;
            msg.Format(LvTranslate(u"Die Datei '%s' kann nicht geschrieben werden:\n%s"), target,
                       CString::FromUtf8(std::strerror(errno)));
            LvReportText(kSource, __LINE__, msg);
        }
        if (ok)
            AfxSyncFolderOf(targetUtf8);
    }
    std::filesystem::remove_all(tempDir, ec);
    if (!ok)
        return false;
    WriteWorkbook(WorkbookPathOf(target));
    return true;
}
