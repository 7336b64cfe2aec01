// Conversion of LV files of the first generation (file version "1.5": German tables, one position table per title,
// each bidder in a file of its own beside the LV) into a new LV of the current schema. A failed step leaves the
// old file under its name and nothing of the new one.
#include "afx/AfxFileName.h"
#include "lv/data/LVPersistanceManager.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include <stdlib.h>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExec = dbFailOnError | dbSeeChanges;

fs::path Fs(const CString& s)
{
    return fs::path(MapWindowsPath(s).ToUtf8());
}

bool Exists(const CString& path)
{
    std::error_code ec;
    return fs::exists(Fs(path), ec);
}

// Table names of an old file come from its own rows: only names of tables the file really has are read.
std::set<CString> TableNames(CDaoDatabase& db)
{
    std::set<CString> names;
    // The loop reads each table definition by index up to GetTableDefCount, so the set holds
    // exactly the tables the opened file defines. The callers look up title tables in it before
    // they query them.
    for (short i = 0; i < db.GetTableDefCount(); ++i) {
        CDaoTableDefInfo info;
        db.GetTableDefInfo(i, info);
        names.insert(info.m_strName);
    }
    return names;
}

// A linear scan instead of set::find: set lookup would compare names exactly, while this matches a
// wanted name by LvSameText. Each table check in this file goes through it, title tables included.
bool HasTable(const std::set<CString>& tables, const CString& name)
{
    for (const CString& table : tables)
        if (LvSameText(table, name))
            return true;
    return false;
}

// Table names come from tree titles and may contain spaces. The brackets let such a name stand in
// the FROM clause of the SELECT statements built below.
CString Bracketed(const CString& name)
{
    return u"[" + name + u"]";
}

// A value counts as empty exactly when its LvVarText is empty. The tree's level columns are tested
// this way, so any value whose text is empty reads as an unused level.
bool IsEmptyText(const COleVariant& v)
{
    return LvVarText(v).IsEmpty();
}

// A date or time of an old row: dates as they are, texts read in the user's locale (a time loses " Uhr").
bool OldDate(const COleVariant& v, bool time, COleDateTime& out)
{
    // A stored date is taken as it is and accepted only when COleDateTime reports it valid. No
    // text parsing happens on this path.
    if (v.vt == VT_DATE) {
        out = COleDateTime(v.date);
        return out.GetStatus() == COleDateTime::valid;
    }
    CString text = LvVarText(v);
    // Only for a time: "14:30 Uhr" becomes "14:30" before parsing. A date text is never changed
    // here.
    if (time)
        text.Replace(u" Uhr", u"");
    text.Trim();
    if (text.IsEmpty())
        return false;
    // Dates parse with VAR_DATEVALUEONLY and times with VAR_TIMEVALUEONLY. On false the caller
    // skips SetFieldValue, so the new column keeps the value it already had.
    return out.ParseDateTime(text, time ? VAR_TIMEVALUEONLY : VAR_DATEVALUEONLY) &&
           out.GetStatus() == COleDateTime::valid;
}

// The variant goes across unchanged, with no conversion or check. Both column names must exist in
// their recordsets.
void CopyField(CDaoRecordset& from, const char16_t* oldColumn, CDaoRecordset& to, const char16_t* newColumn)
{
    to.SetFieldValue(newColumn, from.GetFieldValue(oldColumn));
}

// The bidder files of an old LV: its path without the extension, then three characters in parentheses, ".lps".
std::vector<CString> BidderFiles(const CString& lvPath)
{
    std::vector<CString> files;
    // MapWindowsPath runs through Fs, so the directory scan below works on the same mapped form as
    // every other file call here.
    const fs::path path = Fs(lvPath);
    // The last four characters of the file name are cut off as the extension. Example: "Bau.lv" (6
    // characters) gives the stem "Bau". A name shorter than four characters gives an empty stem.
    const std::string stem = path.filename().string().substr(
        0, path.filename().string().size() >= 4 ? path.filename().string().size() - 4 : 0);
    std::error_code ec;
    // With the error_code overload, an unreadable folder yields no entries, and so no bidder
    // files, instead of an exception.
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // The length check is stem plus nine, for "(xxx).lps". Example: for stem "Bau",
        // "Bau(A01).lps" has 12 characters and passes. Only ".lps" and ".LPS" are accepted, so
        // ".Lps" is skipped.
        if (name.size() != stem.size() + 9 || name.compare(0, stem.size(), stem) != 0)
            continue;
        const std::string tail = name.substr(stem.size());
        if (tail[0] == '(' && tail[4] == ')' && (tail.substr(5) == ".lps" || tail.substr(5) == ".LPS"))
            files.push_back(AfxFileNameToString(entry.path().string()));
    }
    // directory_iterator gives no fixed order. The sort by Compare makes bidders import in the
    // same order on every run.
    std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    return files;
}

} // namespace

void CLVPersistanceManager::FormatOldPositionNumber(int n, CString& text)
{
    // The old number packs the position in the high part and a suffix in the low byte. Example:
    // 1283 = 5*256+3 gives "5c", 1280 gives "5", and 1345 = 5*256+65 gives "5A". Values 27 to 255
    // are used as the character code itself. Any n below 256 gives empty text.
    const int number = n / 256;
    const int suffix = n % 256;
    if (number == 0)
        text.Empty();
    else if (suffix == 0)
        text.Format(u"%d", number);
    else if (suffix >= 1 && suffix <= 26)
        text.Format(u"%d%c", number, static_cast<char16_t>(u'a' + suffix - 1));
    else
        text.Format(u"%d%c", number, static_cast<char16_t>(suffix));
}

int CLVPersistanceManager::ClassifyTreeRow(CDaoRecordset& rs)
{
    // A row without Level2 returns -1 and is never imported as a node. The project sums query
    // later reads its Netto and Brutto from the first such row.
    if (IsEmptyText(rs.GetFieldValue(u"Level2")))
        return -1;
    const bool unnamed = LvVarText(rs.GetFieldValue(u"Level1")) == u"<unbenannt>";
    // Under the root "<unbenannt>", a level-1 row is skipped when GetStructureDepth is below 2,
    // and a level-2 row when it is below 1. Every other row with Level2 set gets 1, 2 or 3, by how
    // many levels are filled.
    const int depth = GetStructureDepth();
    if (IsEmptyText(rs.GetFieldValue(u"Level3")))
        return unnamed && depth < 2 ? -1 : 1;
    if (IsEmptyText(rs.GetFieldValue(u"Level4")))
        return unnamed && depth < 1 ? -1 : 2;
    return 3;
}

int CLVPersistanceManager::ComputeOldChecksum(CDaoDatabase& db)
{
    const std::set<CString> tables = TableNames(db);
    // The checksum must equal the PruefSumme of a bidder file for that bidder to be imported, so
    // every term counts.
    long sum = 0;
    std::vector<CString> titles;
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT * FROM Tree ORDER BY lfdnr", dbForwardOnly);
    // i counts every tree row from 1, skipped ones too, because the increment sits in the for
    // header.
    for (long i = 1; !rs.IsEOF(); rs.MoveNext(), ++i) {
        if (IsEmptyText(rs.GetFieldValue(u"Level1")))
            continue;
        // Each filled level adds i times its level number, so a row with all four levels adds
        // 10*i. Example: rows "A", "A,B" and "A,B,C,D" add 1, 6 and 30.
        sum += i;
        if (IsEmptyText(rs.GetFieldValue(u"Level2")))
            continue;
        sum += 2 * i;
        if (IsEmptyText(rs.GetFieldValue(u"Level3")))
            continue;
        sum += 3 * i;
        if (IsEmptyText(rs.GetFieldValue(u"Level4")))
            continue;
        sum += 4 * i;
        // Titles here are the rows with Level4 set, in tree order. This is decided independently
        // of ClassifyTreeRow.
        titles.push_back(LvVarText(rs.GetFieldValue(u"NodeName")));
    }
    rs.Close();
    for (size_t k = 0; k < titles.size(); ++k) {
        long count = 0;
        if (HasTable(tables, titles[k])) {
            CDaoRecordset t(&db);
            t.Open(dbOpenSnapshot, u"SELECT COUNT(*) AS n FROM " + Bracketed(titles[k]), dbForwardOnly);
            count = LvVarLong(t.GetFieldValue(u"n"));
            t.Close();
        }
        // A title whose table is empty or missing adds its index k. Otherwise it adds (k+1)*rows.
        // Example: the first title (k=0) with 5 rows adds 5, so the three rows above total
        // 1+6+30+5 = 42.
        sum += count == 0 ? static_cast<long>(k) : static_cast<long>(k + 1) * count;
    }
    // The long sum is cast to int for the comparison with the bidder's stored value.
    return static_cast<int>(sum);
}

int CLVPersistanceManager::IsValidOldTenderer(CDaoDatabase& db, int checksum)
{
    CDaoRecordset rs(&db);
    // Only the first Bieter row is read. An empty table leaves valid at 0.
    rs.Open(dbOpenSnapshot, u"SELECT * FROM Bieter", dbForwardOnly);
    int valid = 0;
    if (!rs.IsEOF())
        valid =
            LvVarLong(rs.GetFieldValue(u"PruefSumme")) == checksum && (LvVarLong(rs.GetFieldValue(u"Flags")) & 4) == 0;
    rs.Close();
    return valid;
}

int CLVPersistanceManager::ConvertOldFile(CString creator, CString version, const CString& path, CString& target)
{
    (void)creator;
    // The source is named once: the old file moved aside, or (for a file taken over from another database
    // format) a copy of the taken-over content, since closing the document removes its temporary file.
    const bool inPlace = target.IsEmpty();
    // Conversion in place is chosen when target is empty: the old file becomes path plus ".old".
    // Otherwise target names the file whose content is copied into a temporary folder.
    const CString oldPath = path + u".old";
    CString source;
    CString sourceFolder;
    std::error_code ec;
    if (inPlace) {
        // The current workspace is closed before the old file is checked for and renamed.
        CloseWorkspace();
        // An existing backup is never overwritten. The user is told, and nothing is changed.
        if (Exists(oldPath)) {
            CString text;
            text.Format(LvTranslate(u"Es existiert bereits eine Sicherungskopie namens\n'%s'\nDiese muss erst "
                                    u"gelöscht werden.\nWiederholen Sie anschliessend den Vorgang."),
                        oldPath);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
        // If the rename fails, the original file keeps its name and the conversion returns 0
        // before anything new exists.
        fs::rename(Fs(path), Fs(oldPath), ec);
        if (ec) {
            CString text;
            text.Format(LvTranslate(u"Die Datei '%s' konnte nicht in '%s' umbenannt werden.\nSie bleibt unverändert."),
                        path, oldPath);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
        source = oldPath;
    } else {
        // A folder of our own: closing the document removes its temporary file.
        std::string folder = (fs::temp_directory_path(ec) / "tenvaro-old-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer in place, so folder holds the created
        // directory's name afterwards.
        if (ec || mkdtemp(folder.data()) == nullptr) {
            LvReportText(LV_SRC_PM, __LINE__, LvTranslate(u"Es konnte keine temporäre Datei angelegt werden."));
            return 0;
        }
        sourceFolder = CString::FromUtf8(folder);
        source = sourceFolder + u"/old.lv";
        // If the copy fails, the just-created folder is removed before returning, so no temporary
        // folder is left behind.
        fs::copy_file(Fs(target), Fs(source), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove_all(Fs(sourceFolder), ec);
            LvReportText(LV_SRC_PM, __LINE__, LvTranslate(u"Es konnte keine temporäre Datei angelegt werden."));
            return 0;
        }
    }
    // The bidder files lie beside the LV file the user opened.
    m_strOldLvPath = path;
    // Kept in a local so it can be set again after NewWorkspace at the restore line below.
    const CString foreign = m_strForeignSource;

    // Undoes everything: the new file goes, the old one is back under its name.
    auto fail = [&] {
        CloseWorkspace();
        if (inPlace) {
            // In place, the half-written new file and its ".bak" are removed first. Only then is
            // the ".old" file renamed back to path.
            fs::remove(Fs(path), ec);
            fs::remove(Fs(path + u".bak"), ec);
            fs::rename(Fs(oldPath), Fs(path), ec);
        } else {
            fs::remove_all(Fs(sourceFolder), ec);
        }
        m_strOldLvPath.Empty();
        return 0;
    };

    if (inPlace) {
        // In place, the new empty LV is saved under path before the import, so the file exists
        // there. A failure in this step is undone by fail.
        if (!NewWorkspace(nullptr) || !SaveWorkspace(path))
            return fail();
    } else {
        CloseWorkspace();
        // Otherwise the new workspace stays unnamed and is not saved here.
        if (!NewWorkspace(nullptr))
            return fail();
        // The content stays a new, unnamed LV; the other database's file is never written.
        m_strForeignSource = foreign;
    }
    // The import reads the moved-aside or copied file. Bidder files are found through
    // m_strOldLvPath.
    if (!ImportOldFormat(source, version))
        return fail();
    if (inPlace) {
        // The converted content is what the file holds from now on: the old one is kept beside it.
        if (!SaveWorkspace(nullptr))
            return fail();
    } else {
        // After a successful import from the copy, the temporary folder is deleted.
        fs::remove_all(Fs(sourceFolder), ec);
    }
    m_strOldLvPath.Empty();
    // The offer number advances by its step only on success and only for that version. The new
    // value is written to the setting at once.
    if (IsVersion(u"TormakViaLV")) {
        m_nOfferNumber += m_nOfferNumberStep;
        WriteSettingsInt(u"OfferNrStartWert", m_nOfferNumber);
    }
    return 1;
}

int CLVPersistanceManager::ImportOldFormat(CString oldPath, CString version)
{
    CDaoDatabase old;
    // The whole import runs inside LvReported, and done takes its result. Every early return 0
    // inside the lambda leads to fail() in ConvertOldFile.
    const int done = LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        // The old file is opened non-exclusive and read-only, so the conversion never writes into
        // it.
        old.Open(oldPath, FALSE, TRUE);
        const std::set<CString> tables = TableNames(old);
        // Any missing required table is reported and ends the import before the new database is
        // touched.
        for (const char16_t* needed : {u"Projekt", u"Adressen", u"Tree"})
            if (!HasTable(tables, needed)) {
                CString text;
                text.Format(LvTranslate(u"Der Datei '%s' fehlt die Tabelle '%s'."), oldPath, CString(needed));
                LvReportText(LV_SRC_PM, __LINE__, text);
                return 0;
            }
        long treeRows = 0;
        {
            CDaoRecordset count(&old);
            count.Open(dbOpenSnapshot, u"SELECT COUNT(*) AS n FROM Tree", dbForwardOnly);
            treeRows = LvVarLong(count.GetFieldValue(u"n"));
            count.Close();
        }
        // The progress range is the tree's row count, advanced by one step for each tree row in
        // the structure loop.
        LvShell().ProgressStart(LvTranslate(u"Import LV"), 0, treeRows, 1);

        if (version == u"1.5" && HasTable(tables, u"Version")) {
            CDaoRecordset v(&old);
            v.Open(dbOpenSnapshot, u"SELECT * FROM Version", dbForwardOnly);
            CString oldCreator = v.IsEOF() ? CString() : LvVarText(v.GetFieldValue(u"Creator"));
            v.Close();
            // The creator is cut just after its first "LV". Example: "X LV 2.0" becomes "X LV". A
            // text without "LV" stays whole. An empty Version table gives an empty creator, which
            // differs from the fixed text and is written too.
            const int lv = oldCreator.Find(u"LV");
            if (lv >= 0)
                oldCreator = oldCreator.Left(lv + 2);
            if (oldCreator != u"Zanvik LV") {
                CDaoRecordset nv(m_pDatabase);
                nv.Open(dbOpenDynaset, u"SELECT VER_Creator FROM Version", 0);
                if (!nv.IsEOF()) {
                    nv.Edit();
                    nv.SetFieldValue(u"VER_Creator", COleVariant(oldCreator));
                    nv.Update();
                }
                nv.Close();
            }
        }

        // Project row.
        long refId = 0;
        {
            CDaoRecordset p(&old);
            p.Open(dbOpenSnapshot, u"SELECT * FROM Projekt", dbForwardOnly);
            CDaoRecordset n(m_pDatabase);
            n.Open(dbOpenDynaset, u"SELECT * FROM Project", 0);
            // Only the first row of each project table is used. Nothing is set when either table
            // is empty.
            if (!p.IsEOF() && !n.IsEOF()) {
                n.Edit();
                CopyField(p, u"Projekt", n, u"PRJ_Name");
                CopyField(p, u"BelegNr", n, u"PRJ_ProjectNo");
                COleDateTime date;
                // A date that cannot be read leaves the new project's date as it was.
                if (OldDate(p.GetFieldValue(u"Datum"), false, date))
                    n.SetFieldValue(u"PRJ_Date", COleVariant(date));
                CopyField(p, u"MwSt", n, u"PRJ_VAT");
                // The currency is cut to five characters, the same cut as m_strCurrency gets
                // below.
                n.SetFieldValue(u"PRJ_Currency", COleVariant(LvVarText(p.GetFieldValue(u"Waehrung")).Left(5)));
                const std::pair<const char16_t*, const char16_t*> same[] = {{u"Strasse", u"PRJ_Street"},
                                                                            {u"Plz", u"PRJ_ZIP"},
                                                                            {u"Ort", u"PRJ_City"},
                                                                            {u"Land", u"PRJ_State"},
                                                                            {u"Telefon", u"PRJ_Phone"},
                                                                            {u"Telefax", u"PRJ_Fax"},
                                                                            {u"Bauvorhaben", u"PRJ_BuildingProject"},
                                                                            {u"Vortext", u"PRJ_PreText"},
                                                                            {u"Nachtext", u"PRJ_PostText"},
                                                                            {u"Vertrag", u"PRJ_Contract"},
                                                                            {u"AbgabeOrt", u"PRJ_DeliveryPlace"}};
                for (const auto& [from, to] : same)
                    CopyField(p, from, n, to);
                if (OldDate(p.GetFieldValue(u"AbgabeDatum"), false, date))
                    n.SetFieldValue(u"PRJ_DeliveryDate", COleVariant(date));
                if (OldDate(p.GetFieldValue(u"AbgabeZeit"), true, date))
                    n.SetFieldValue(u"PRJ_DeliveryTime", COleVariant(date));
                // Both flag values are kept in members. The project flags decide the structure
                // depth used at the Build call.
                m_lProjectFlags = LvVarLong(p.GetFieldValue(u"flags"));
                m_lPsInputFlags = LvVarLong(p.GetFieldValue(u"AnzahlBieter"));
                n.SetFieldValue(u"PRJ_Flags", COleVariant(m_lProjectFlags));
                n.SetFieldValue(u"PRJ_PsInputFlags", COleVariant(m_lPsInputFlags));
                refId = LvVarLong(p.GetFieldValue(u"refID"));
                // The manager writes these back on every save: they are the converted file's from now on.
                m_strCurrency = LvVarText(p.GetFieldValue(u"Waehrung")).Left(5);
                m_dProjectVAT = LvVarDouble(p.GetFieldValue(u"MwSt"));
                CDaoRecordset sums(&old);
                // The row without Level2, which ClassifyTreeRow skips, holds the totals of the
                // whole project.
                sums.Open(dbOpenSnapshot, u"SELECT Netto, Brutto FROM Tree WHERE Level2 is null or Level2 = ''",
                          dbForwardOnly);
                if (!sums.IsEOF()) {
                    CopyField(sums, u"Netto", n, u"PRJ_Net");
                    CopyField(sums, u"Brutto", n, u"PRJ_Gross");
                }
                sums.Close();
                n.Update();
            }
            n.Close();
            p.Close();
        }
        // Built after the project row, so the context names follow the depth taken from the
        // converted file's flags.
        m_CtxNames.Build(CPMStructure::DepthFromFlags(m_lProjectFlags));

        // Addresses: the first four rows of the old table, in their order.
        {
            CDaoRecordset a(&old);
            a.Open(dbOpenSnapshot, u"SELECT * FROM Adressen", dbForwardOnly);
            // Old rows map to keys by position: the first row fills PL, the second BH, the third
            // AT, the fourth AN. Fewer rows leave the later keys untouched.
            for (const char16_t* key : {u"PL", u"BH", u"AT", u"AN"}) {
                if (a.IsEOF())
                    break;
                CDaoRecordset n(m_pDatabase);
                n.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Address WHERE ADR_ID = '%s'", key), 0);
                if (!n.IsEOF()) {
                    n.Edit();
                    const std::pair<const char16_t*, const char16_t*> map[] = {{u"Suchbegriff", u"ADR_SearchTerm"},
                                                                               {u"Anschrift", u"ADR_Address"},
                                                                               {u"Name", u"ADR_Name"},
                                                                               {u"Strasse", u"ADR_Street"},
                                                                               {u"Plz", u"ADR_ZIP"},
                                                                               {u"Ort", u"ADR_City"},
                                                                               {u"Land", u"ADR_State"},
                                                                               {u"Telefon", u"ADR_Phone"},
                                                                               {u"Telefax", u"ADR_Fax"},
                                                                               {u"eMail", u"ADR_Mail"},
                                                                               {u"Memo", u"ADR_Remark"},
                                                                               {u"KundenNr", u"ADR_CustNo"}};
                    for (const auto& [from, to] : map)
                        CopyField(a, from, n, to);
                    n.Update();
                }
                n.Close();
                // The old cursor advances even when the key has no new row, so a missing key never
                // shifts the later mapping.
                a.MoveNext();
            }
            a.Close();
        }

        // Structure: each row of the tree under the node of the level above.
        std::vector<std::pair<long, CString>> titles; // new ST_ID, old table name
        {
            // parents[l] holds the ST_ID of the last node at level l. Index 0 stays 0 and stands
            // for the root.
            long parents[4] = {0, 0, 0, 0};
            std::map<long, long> order; // children so far per parent
            CDaoRecordset t(&old);
            t.Open(dbOpenSnapshot, u"SELECT * FROM Tree ORDER BY lfdnr", dbForwardOnly);
            CDaoRecordset st(m_pDatabase);
            st.Open(dbOpenDynaset, u"SELECT * FROM Structure", 0);
            for (; !t.IsEOF(); t.MoveNext()) {
                LvShell().ProgressStep();
                const int level = ClassifyTreeRow(t);
                if (level < 1)
                    continue;
                long parent = 0;
                // The nearest filled level above is the parent. Example: a title after a level-1
                // node with no level-2 node between them hangs directly under that level-1 node.
                // Level 1 gets 0.
                for (int l = level - 1; l >= 1 && parent == 0; --l)
                    parent = parents[l];
                st.AddNew();
                st.SetFieldValue(u"ST_Name", COleVariant(LvVarText(t.GetFieldValue(u"NodeName"))));
                st.SetFieldValue(u"ST_Type", COleVariant(CString(level == 1 ? u"L" : level == 2 ? u"G" : u"T")));
                CopyField(t, u"Netto", st, u"ST_Net");
                CopyField(t, u"Brutto", st, u"ST_Gross");
                CopyField(t, u"Vortext", st, u"ST_PreText");
                CopyField(t, u"Nachtext", st, u"ST_PostText");
                // The order counts from 1 per parent, in the tree's lfdnr order.
                st.SetFieldValue(u"ST_Order", COleVariant(++order[parent]));
                st.SetFieldValue(u"ST_Parent", COleVariant(parent));
                st.Update();
                // Moving to the last modified record is what makes ST_ID readable after Update.
                st.SetBookmark(st.GetLastModifiedBookmark());
                const long id = LvVarLong(st.GetFieldValue(u"ST_ID"));
                parents[level] = id;
                // Deeper levels are cleared, so a later node cannot attach to a child of an
                // earlier branch.
                for (int l = level + 1; l <= 3; ++l)
                    parents[l] = 0;
                // Only level-3 nodes keep their old name, which is also the name of the table
                // holding their positions.
                if (level == 3)
                    titles.emplace_back(id, LvVarText(t.GetFieldValue(u"NodeName")));
            }
            st.Close();
            t.Close();
        }

        // Positions of each title from the title's own table.
        {
            CDaoRecordset pos(m_pDatabase);
            pos.Open(dbOpenDynaset, u"SELECT * FROM Position", 0);
            for (const auto& [titleId, table] : titles) {
                if (!HasTable(tables, table))
                    continue; // a title without positions
                CDaoRecordset o(&old);
                o.Open(dbOpenSnapshot, u"SELECT * FROM " + Bracketed(table), dbForwardOnly);
                // row starts at 1 and becomes POS_Order. ImportOldTenderer later matches bidder
                // rows to positions by this order.
                for (long row = 1; !o.IsEOF(); o.MoveNext(), ++row) {
                    pos.AddNew();
                    CString number;
                    FormatOldPositionNumber(static_cast<int>(LvVarLong(o.GetFieldValue(u"Position"))), number);
                    pos.SetFieldValue(u"POS_Position", COleVariant(number));
                    pos.SetFieldValue(u"POS_ST_ID", COleVariant(titleId));
                    pos.SetFieldValue(u"POS_Order", COleVariant(row));
                    const std::pair<const char16_t*, const char16_t*> map[] = {{u"Aktion", u"POS_Action"},
                                                                               {u"Hersteller", u"POS_Producer"},
                                                                               {u"ArtikelNr", u"POS_ItemNo"},
                                                                               {u"Warengruppe", u"POS_ItemGroup"},
                                                                               {u"KostenGruppe", u"POS_CostType"},
                                                                               {u"Menge", u"POS_Quantity"},
                                                                               {u"Lohn", u"POS_Fee"},
                                                                               {u"Material", u"POS_Material"},
                                                                               {u"EP", u"POS_EP"},
                                                                               {u"GP", u"POS_GP"},
                                                                               {u"Zeit", u"POS_Time"},
                                                                               {u"LangText", u"POS_Description"},
                                                                               {u"Einheit", u"POS_Unit"}};
                    for (const auto& [from, to] : map)
                        CopyField(o, from, pos, to);
                    // Kinds of service and time units are numbers; an empty old value is none.
                    pos.SetFieldValue(u"POS_ServiceType", COleVariant(LvVarLong(o.GetFieldValue(u"Leistungsart"))));
                    pos.SetFieldValue(u"POS_TimeUnit", COleVariant(LvVarLong(o.GetFieldValue(u"Zeiteinheit"))));
                    // Bit value 8 of Rabatt marks a position as not offered (0). Otherwise it is
                    // stored as -1, the VT_BOOL true value.
                    pos.SetFieldValue(
                        u"POS_Offered",
                        COleVariant(static_cast<short>((LvVarLong(o.GetFieldValue(u"Rabatt")) & 8) ? 0 : -1), VT_BOOL));
                    pos.Update();
                }
                o.Close();
            }
            pos.Close();
        }

        // Bidders, each from its own file beside the LV.
        const CString lvPath = !m_strOldLvPath.IsEmpty()     ? m_strOldLvPath
                               : oldPath.Right(4) == u".old" ? oldPath.Left(oldPath.GetLength() - 4)
                                                             : oldPath;
        // A project with refID 0 is imported without any bidder files.
        const std::vector<CString> files = refId != 0 ? BidderFiles(lvPath) : std::vector<CString>();
        if (!files.empty()) {
            // The checksum is computed once and shared by every bidder file.
            const int checksum = ComputeOldChecksum(old);
            // Three progress steps per file match the three ProgressStep calls in
            // ImportOldTenderer.
            LvShell().ProgressStart(LvTranslate(u"Import PS"), 0, static_cast<int>(files.size()) * 3, 1);
            for (const CString& file : files) {
                if (!ImportOldTenderer(file, checksum, titles))
                    return 0; // a bidder that cannot be read fails the conversion
            }
        }
        // Children and sums are recounted once, after structure, positions and bidders are all
        // written.
        CPMStructure::RecountChildren(m_pDatabase, -1);
        m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 1, 1);
        LvShell().ProgressEnd();
        return 1;
    });
    // The old database is closed in a call of its own, so closing runs whether done is 1 or 0.
    LvReported(LV_SRC_PM, __LINE__, [&] {
        if (old.IsOpen())
            old.Close();
    });
    // On success the lambda has already ended the progress. Only a failed import ends it here.
    if (!done)
        LvShell().ProgressEnd();
    return done;
}

int CLVPersistanceManager::ImportOldTenderer(const CString& file, int checksum,
                                             const std::vector<std::pair<long, CString>>& titles)
{
    CDaoDatabase bidder;
    // The bidder file is opened non-exclusive and read-only, like the old LV.
    bidder.Open(file, FALSE, TRUE);
    LvShell().ProgressStep();
    // A file with a different checksum, or with flag value 4 set, writes nothing and still counts
    // as success.
    if (!IsValidOldTenderer(bidder, checksum)) {
        bidder.Close();
        return 1; // not a bidder of this LV: left out, the others are converted
    }
    const std::set<CString> tables = TableNames(bidder);
    long tenderer = 0;
    {
        CDaoRecordset b(&bidder);
        b.Open(dbOpenSnapshot, u"SELECT * FROM Bieter", dbForwardOnly);
        CDaoRecordset td(m_pDatabase);
        td.Open(dbOpenDynaset, u"SELECT * FROM Tenderer", 0);
        td.AddNew();
        CopyField(b, u"BieterName", td, u"TD_Name");
        const long flags = LvVarLong(b.GetFieldValue(u"Flags"));
        // Flag value 1 becomes TD_Print and value 2 becomes TD_InCircle, each stored as VT_BOOL -1
        // or 0.
        td.SetFieldValue(u"TD_Print", COleVariant(static_cast<short>((flags & 1) ? -1 : 0), VT_BOOL));
        td.SetFieldValue(u"TD_InCircle", COleVariant(static_cast<short>((flags & 2) ? -1 : 0), VT_BOOL));
        CopyField(b, u"PruefSumme", td, u"TD_CheckSum");
        // An empty date is left out, so TD_Date keeps its default.
        if (!IsEmptyText(b.GetFieldValue(u"Datum")))
            CopyField(b, u"Datum", td, u"TD_Date");
        CopyField(b, u"Rabatt", td, u"TD_Rebate");
        CopyField(b, u"Skonto", td, u"TD_Discount");
        CopyField(b, u"ZuAb", td, u"TD_PlusLess");
        CopyField(b, u"Suchbegriff", td, u"TD_SearchTerm");
        CopyField(b, u"BriefAnrede", td, u"TD_Salutation");
        CDaoQueryDef address(&bidder);
        // The unnamed query finds the bidder's own address by refID. Only the first matching row
        // is copied.
        address.Create(nullptr, u"PARAMETERS pId Long; SELECT * FROM Adressen WHERE autoID = pId");
        address.SetParamValue(u"pId", b.GetFieldValue(u"refID"));
        CDaoRecordset a(&bidder);
        a.Open(&address, dbOpenSnapshot, dbForwardOnly);
        if (!a.IsEOF()) {
            const std::pair<const char16_t*, const char16_t*> map[] = {
                {u"Strasse", u"TD_Street"}, {u"Plz", u"TD_ZIP"},       {u"Ort", u"TD_City"},
                {u"Land", u"TD_State"},     {u"Telefon", u"TD_Phone"}, {u"Telefax", u"TD_Fax"},
                {u"eMail", u"TD_Mail"},     {u"Memo", u"TD_Remark"},   {u"KundenNr", u"TD_CustNo"}};
            for (const auto& [from, to] : map)
                CopyField(a, from, td, to);
        }
        a.Close();
        address.Close();
        td.Update();
        // The bookmark move makes the autonumber TD_ID readable after Update.
        td.SetBookmark(td.GetLastModifiedBookmark());
        tenderer = LvVarLong(td.GetFieldValue(u"TD_ID"));
        td.Close();
        b.Close();
    }
    // Every project row gets this tenderer, so after the loop the last imported bidder is the one
    // stored.
    ExecuteSql(CString::Formatted(u"UPDATE Project SET PRJ_TD_ID = %ld", tenderer));
    // One TendererStructure row is added for each Structure row, all pointing to this tenderer.
    ExecuteSql(CString::Formatted(
        u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID) SELECT %ld as TD_ID, ST_ID FROM Structure", tenderer));
    LvShell().ProgressStep();
    // The k-th row of a title's table is the offer for the k-th position of that title.
    CDaoRecordset offer(m_pDatabase);
    offer.Open(dbOpenDynaset, u"SELECT * FROM Offer", 0);
    for (const auto& [titleId, table] : titles) {
        if (!HasTable(tables, table))
            continue;
        CDaoRecordset positions(m_pDatabase);
        positions.Open(
            dbOpenSnapshot,
            CString::Formatted(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order", titleId),
            dbForwardOnly);
        CDaoRecordset o(&bidder);
        o.Open(dbOpenSnapshot, u"SELECT * FROM " + Bracketed(table), dbForwardOnly);
        // Offers pair up by order, and the loop stops at the shorter side. Example: a title with 5
        // positions and a bidder table of 4 rows gives 4 offers, and the fifth position has none.
        for (; !o.IsEOF() && !positions.IsEOF(); o.MoveNext(), positions.MoveNext()) {
            offer.AddNew();
            offer.SetFieldValue(u"OF_TD_ID", COleVariant(tenderer));
            offer.SetFieldValue(u"OF_POS_ID", positions.GetFieldValue(u"POS_ID"));
            CopyField(o, u"Material", offer, u"OF_Material");
            CopyField(o, u"Lohn", offer, u"OF_Fee");
            CopyField(o, u"EP", offer, u"OF_EP");
            CopyField(o, u"GP", offer, u"OF_GP");
            CopyField(o, u"Bemerkung", offer, u"OF_Remark");
            CopyField(o, u"Menge", offer, u"OF_Quantity");
            // Bit value 8 of the row's Flags stores the offer as not offered. Any other value
            // stores it as offered.
            offer.SetFieldValue(
                u"OF_Offered",
                COleVariant(static_cast<short>((LvVarLong(o.GetFieldValue(u"Flags")) & 8) ? 0 : -1), VT_BOOL));
            offer.Update();
        }
        o.Close();
        positions.Close();
    }
    offer.Close();
    // A bidder that cannot be evaluated now is evaluated by the next price comparison.
    if (!m_pCalculator->CalcTenderer(m_pDatabase, tenderer, 1, 1))
        ExecuteSql(u"UPDATE Project SET PRJ_MustRecalc = True");
    // The comparison runs after each bidder, so it always covers every bidder imported so far.
    m_pCalculator->CalcComparable(m_pDatabase, -1);
    // The Rabatt table is optional. Its rows are copied unchanged, tagged with this tenderer.
    if (HasTable(tables, u"Rabatt")) {
        CDaoRecordset r(&bidder);
        r.Open(dbOpenSnapshot, u"SELECT * FROM Rabatt", dbForwardOnly);
        CDaoRecordset rb(m_pDatabase);
        rb.Open(dbOpenDynaset, u"SELECT * FROM Rebate", 0);
        for (; !r.IsEOF(); r.MoveNext()) {
            rb.AddNew();
            rb.SetFieldValue(u"RB_TD_ID", COleVariant(tenderer));
            CopyField(r, u"Position", rb, u"RB_Position");
            CopyField(r, u"Rabatt", rb, u"RB_Rebate");
            CopyField(r, u"EP", rb, u"RB_EP");
            CopyField(r, u"GP", rb, u"RB_GP");
            rb.Update();
        }
        rb.Close();
        r.Close();
    }
    LvShell().ProgressStep();
    bidder.Close();
    return 1;
}
