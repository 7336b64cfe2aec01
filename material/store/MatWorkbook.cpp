// Spreadsheet workbooks of material data: CMSExcelFile over the stand-in's workbook, the table workbook load and
// the article workbook import.
#include "material/store/MatWorkbook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "automation/Application.h"
#include "automation/MSExcel2k.h"
#include "automation/XlWorkbook.h"
#include "hollix/NumString.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmtbText.h"
#include "win32/PromptService.h"

namespace {

// Converts a path to the UTF-8 form used by access, std::filesystem and the workbook loader and
// saver.
std::string Local(const CString& path)
{
    return path.ToUtf8();
}

CString NumberText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return CString::FromUtf8(buf);
}

// Returns the existing handle of the name, or creates one; an empty name yields 0, which the
// importers treat as no value, for example ReadTableRows skips such key rows.
MMDHANDLE FindOrCreate(const CString& name)
{
    if (name.IsEmpty())
        return 0;
    MMDHANDLE h = MmdFindHandle(name);
    return h ? h : MmdCreateHandle(name);
}

} // namespace

// --- CMSExcelFile

CMSExcelFile::CMSExcelFile() = default;

CMSExcelFile::~CMSExcelFile()
{
    // Close writes the book back only when it was changed, so an import that only reads leaves the
    // file on disk as it was.
    Close();
}

void CMSExcelFile::Report(const CString& text)
{
    // Only the last message is kept; callers such as LoadTables copy m_strError after a failed
    // call.
    m_strError = text;
}

// An empty path answers whether the file existed when Open ran, read from F_EXISTED; otherwise the
// file must be readable and a regular file.
bool CMSExcelFile::FileExists(const CString& path) const
{
    if (path.IsEmpty())
        return (m_dwFlags & F_EXISTED) != 0;
    return ::access(Local(path).c_str(), R_OK) == 0 && std::filesystem::is_regular_file(Local(path));
}

// Flag 0x1 accepts a missing file (ENOENT) and starts a new book; on an existing file 0x1 with
// 0x10 loads it, 0x1 alone replaces it, and 0x10 or 0x100 without 0x1 loads it. An existing file
// with none of these bits gets a fresh book, and because F_EXISTED is set, Close later saves over
// the file.
bool CMSExcelFile::Open(const CString& path, DWORD openFlags, const CString& templatePath, CString& error)
{
    // Reset clears the flags, paths and any previous book without saving it, so a caller who wants
    // earlier changes kept must call Close before opening again.
    Reset();
    const bool exists = FileExists(path);
    if (!exists) {
        // The errno here is the one left by the failed access check; any other error, or ENOENT
        // without flag 0x1, fails with the text of that error.
        if (!(errno == ENOENT && (openFlags & 0x1))) {
            error.Format(MatTr(u"Kann die Datei nicht öffnen\n%s"),
                         AfxFileErrorText(errno ? errno : ENOENT, AfxFileAccess::Read));
            return false;
        }
    } else {
        m_dwFlags |= F_EXISTED;
        if (openFlags & 0x1)
            m_dwFlags |= (openFlags & 0x10) ? F_OPENEXISTING : F_REPLACE;
        else if (openFlags & (0x100 | 0x10))
            m_dwFlags |= F_OPENEXISTING;
    }
    m_pBook = std::make_unique<CXlWorkbook>();
    if (m_dwFlags & F_OPENEXISTING) {
        CString why;
        // On a failed load the message also goes into m_strError and the book is dropped, so the
        // object stays without F_OPEN.
        if (!m_pBook->LoadXlsx(Local(path), why)) {
            error.Format(MatTr(u"Datei \"%s\" konnte nicht geöffnet werden...\n%s"), path, why);
            Report(error);
            m_pBook.reset();
            return false;
        }
        m_dwFlags |= F_LOADED;
    } else if (!templatePath.IsEmpty()) {
        // F_LOADED is not yet set here, so NewFromTemplate does not prompt; on failure its message
        // is taken from m_strError.
        if (!NewFromTemplate(templatePath)) {
            error = m_strError;
            return false;
        }
    } else {
        // With no file to load and no template, the book starts with one sheet named "Tabelle1"
        // and counts as modified, so Close writes it.
        m_pBook->AddSheet(CString(u"Tabelle1"));
        m_dwFlags |= F_LOADED;
        m_bModified = true;
    }
    m_strPath = path;
    // Splits at the last '/', e.g. "/data/a.xlsx" gives folder "/data" and name "a.xlsx"; a path
    // without '/' has an empty folder and the whole path as name.
    const int slash = path.ReverseFind(u'/');
    m_strFolder = slash >= 0 ? path.Left(slash) : CString();
    m_strFileName = slash >= 0 ? path.Mid(slash + 1) : path;
    // Replacing removes the file at once; the new content reaches disk only through Save, which
    // Close calls because m_bModified is set.
    if (m_dwFlags & F_REPLACE) {
        std::error_code ec;
        std::filesystem::remove(Local(path), ec);
        m_bModified = true;
    }
    m_dwFlags |= F_OPEN;
    return true;
}

// Replaces an already loaded book only after a yes from the user; the old book and its file are
// discarded before the template is tried, and the new book starts as modified so Close saves it.
bool CMSExcelFile::NewFromTemplate(const CString& templatePath)
{
    if (m_pBook && (m_dwFlags & F_LOADED)) {
        CString question;
        question.Format(MatTr(u"Soll die bisher geöffnete Datei \"%s\" verworfen\nund anhand der Vorlage \"%s\" eine "
                              u"neue angelegt werden?"),
                        m_strPath, templatePath);
        // Any answer but yes keeps the current book and still returns true.
        if (PromptMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return true;
        m_pBook.reset();
        m_bModified = false;
        DeleteFile();
    }
    auto book = std::make_unique<CXlWorkbook>();
    CString why;
    if (!book->LoadXlsx(Local(templatePath), why)) {
        CString msg;
        msg.Format(MatTr(u"Vorlage \"%s\" konnte nicht geladen werden...\n%s"), templatePath, why);
        Report(msg);
        return false;
    }
    // The template is loaded into a local book first, so m_pBook changes only after a successful
    // load.
    m_pBook = std::move(book);
    m_strTemplate = templatePath;
    // Clearing F_EXISTED makes Close take the SaveAs branch; a successful Save sets it again.
    m_dwFlags &= ~F_EXISTED;
    m_dwFlags |= F_OPENEXISTING | F_LOADED;
    m_bModified = true;
    return true;
}

bool CMSExcelFile::Save()
{
    if (!m_pBook)
        return false;
    CString why;
    if (!m_pBook->SaveXlsx(Local(m_strPath), why)) {
        CString msg;
        msg.Format(MatTr(u"Datei \"%s\" konnte nicht gespeichert werden...\n%s"), m_strPath, why);
        Report(msg);
        return false;
    }
    m_bModified = false;
    m_dwFlags |= F_EXISTED;
    return true;
}

// SaveAs writes to the same m_strPath as Save.
bool CMSExcelFile::SaveAs()
{
    return Save();
}

bool CMSExcelFile::Close()
{
    // An object that is closed or was never opened returns true, so repeated Close calls,
    // including the destructor's, do nothing.
    if (IsClosed() || !(m_dwFlags & F_OPEN))
        return true;
    bool ok = true;
    // A workbook that was only read is not written again: our writer keeps values, not every format of a
    // workbook made elsewhere.
    if (m_pBook && (m_dwFlags & F_LOADED) && m_bModified)
        ok = (m_dwFlags & F_EXISTED) ? Save() : SaveAs();
    // The book is dropped even when saving failed; only the result tells the caller.
    m_pBook.reset();
    m_nSheet = -1;
    m_dwFlags |= F_CLOSED;
    m_dwFlags &= ~(F_OPEN | F_SHEET);
    return ok;
}

bool CMSExcelFile::DeleteFile()
{
    std::error_code ec;
    // remove with an error_code reports problems instead of throwing; false for an empty path, a
    // missing file or any error.
    return !m_strPath.IsEmpty() && std::filesystem::remove(Local(m_strPath), ec);
}

// Sheets are numbered from 1 here and kept zero-based in m_nSheet, e.g. SelectSheet(2) sets
// m_nSheet to 1.
bool CMSExcelFile::SelectSheet(int number)
{
    if (!m_pBook || number < 1 || number > static_cast<int>(m_pBook->sheets.size())) {
        Report(MatTr(u"Tabelle existiert nicht..."));
        return false;
    }
    m_nSheet = number - 1;
    m_dwFlags |= F_SHEET;
    return true;
}

bool CMSExcelFile::SelectSheetByName(const CString& name)
{
    // FindSheet's index is zero-based, hence the +1 before SelectSheet.
    const int index = m_pBook ? m_pBook->FindSheet(name) : -1;
    if (index < 0) {
        CString msg;
        msg.Format(MatTr(u"Eine Tabelle namens \"%s\" existiert nicht!"), name);
        Report(msg);
        return false;
    }
    return SelectSheet(index + 1);
}

int CMSExcelFile::SheetCount() const
{
    return m_pBook ? static_cast<int>(m_pBook->sheets.size()) : 0;
}

// Returns the 1-based number of the new sheet, or 0 without a book.
int CMSExcelFile::AddSheet(const CString& name)
{
    if (!m_pBook)
        return 0;
    m_bModified = true;
    return m_pBook->AddSheet(name) + 1;
}

// Cells are addressed column first, row second, both zero-based, while the sheet's Find takes row
// first; value is left untouched when false, so callers preset their default, as LoadTables does
// with 1.
bool CMSExcelFile::GetNumber(double& value, int col, int row) const
{
    if (!m_pBook || m_nSheet < 0)
        return false;
    const CXlCell* c = m_pBook->sheets[m_nSheet].Find(row, col);
    if (!c || c->type != CXlCell::Number)
        return false;
    value = c->number;
    return true;
}

// A number comes back through NumberText, text and formula cells as their stored text, and any
// other cell as empty text.
CString CMSExcelFile::CellText(int col, int row) const
{
    if (!m_pBook || m_nSheet < 0)
        return CString();
    const CXlCell* c = m_pBook->sheets[m_nSheet].Find(row, col);
    if (!c)
        return CString();
    if (c->type == CXlCell::Number)
        return NumberText(c->number);
    if (c->type == CXlCell::Text || c->type == CXlCell::Formula)
        return CString::FromUtf8(m_pBook->Text(c->text));
    return CString();
}

// Unlike CellText, numbers use "%g" with six significant digits (1234567 gives "1.23457e+06"), a
// missing or empty cell yields empty text with true, and each lone '\n' becomes "\r\n" while an
// existing "\r\n" stays; false only without a book or sheet.
bool CMSExcelFile::GetCellString(CString& text, int col, int row) const
{
    text.Empty();
    if (!m_pBook || m_nSheet < 0)
        return false;
    const CXlCell* c = m_pBook->sheets[m_nSheet].Find(row, col);
    if (!c || c->type == CXlCell::Empty)
        return true;
    if (c->type == CXlCell::Number) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", c->number);
        text = CString::FromUtf8(buf);
        return true;
    }
    const CString raw = CString::FromUtf8(m_pBook->Text(c->text));
    for (int i = 0; i < raw.GetLength(); ++i) {
        if (raw[i] == u'\n' && (i == 0 || raw[i - 1] != u'\r'))
            text.AppendChar(u'\r');
        text.AppendChar(raw[i]);
    }
    return true;
}

// An empty text turns the cell into an Empty cell with text index 0 instead of storing an empty
// string.
bool CMSExcelFile::SetValue(const CString& text, int col, int row)
{
    if (!m_pBook || m_nSheet < 0 || col < 0 || row < 0) {
        Report(MatTr(u"Kommunikation mit Excel fehlgeschlagen;\nWert konnte nicht gesetzt werden..."));
        return false;
    }
    CXlCell& c = m_pBook->sheets[m_nSheet].At(row, col);
    c.type = text.IsEmpty() ? CXlCell::Empty : CXlCell::Text;
    c.text = text.IsEmpty() ? 0 : m_pBook->AddText(text.ToUtf8());
    m_bModified = true;
    return true;
}

bool CMSExcelFile::SetNumber(double value, int col, int row)
{
    if (!m_pBook || m_nSheet < 0 || col < 0 || row < 0) {
        Report(MatTr(u"Kommunikation mit Excel fehlgeschlagen;\nWert konnte nicht gesetzt werden..."));
        return false;
    }
    CXlCell& c = m_pBook->sheets[m_nSheet].At(row, col);
    c.type = CXlCell::Number;
    c.number = value;
    m_bModified = true;
    return true;
}

// Counts rows from row 0 down to the first cell whose CellText is empty; a numeric 0 counts, since
// it reads "0".
int CMSExcelFile::CountRows(int col) const
{
    int rows = 0;
    while (!CellText(col, rows).IsEmpty())
        ++rows;
    return rows;
}

bool CMSExcelFile::SetColumnWidths(int firstCol, int lastCol, double width)
{
    if (!m_pBook || m_nSheet < 0 || firstCol < 0 || lastCol < firstCol) {
        Report(MatTr(u"Kommunikation mit Excel fehlgeschlagen;\nSpaltenbreite konnte nicht modifiziert werden..."));
        return false;
    }
    std::vector<double>& widths = m_pBook->sheets[m_nSheet].columnWidths;
    // The width list grows to lastCol + 1 with zeros for unset columns, e.g. columns 2 to 4 on an
    // empty list give {0, 0, w, w, w}.
    if (widths.size() <= static_cast<size_t>(lastCol))
        widths.resize(static_cast<size_t>(lastCol) + 1);
    for (int c = firstCol; c <= lastCol; ++c)
        widths[static_cast<size_t>(c)] = width;
    m_bModified = true;
    return true;
}

bool CMSExcelFile::Quit()
{
    // Only sets F_QUIT.
    m_dwFlags |= F_QUIT;
    return true;
}

void CMSExcelFile::Reset()
{
    m_dwFlags = 0;
    m_strPath.Empty();
    m_strFolder.Empty();
    m_strFileName.Empty();
    m_strTemplate.Empty();
    m_strError.Empty();
    m_pBook.reset();
    m_nSheet = -1;
    m_bModified = false;
}

// One letter below column 26, two letters above, e.g. col 27, row 0: 27 / 26 = 1 gives 'A', 27 %
// 26 = 1 gives 'B', so "AB1".
CString CMSExcelFile::CellName(int col, int row)
{
    CString name;
    if (col < 26)
        name.Format(u"%c%d", char16_t(u'A' + col), row + 1);
    else
        name.Format(u"%c%c%d", char16_t(col / 26 + 64), char16_t(col % 26 + 65), row + 1);
    return name;
}

// Counts characters between '\n' marks, so a '\r' counts as one; "ab\r\ncd" gives 3.
int CMSExcelFile::LongestLine(const CString& text)
{
    int longest = 0, current = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'\n') {
            current = 0;
            continue;
        }
        longest = std::max(longest, ++current);
    }
    return longest;
}

// --- table workbook (function 194)

bool CMatWorkbookImport::Start(CMSExcelFile& book, const CString& path)
{
    // Both importers pass through here, so every run begins with no messages and no error and
    // needs a loaded data set.
    m_messages.clear();
    m_strError.Empty();
    if (!MmdCurrentSet()) {
        m_strError = MatTr(u"Es ist kein Datensatz geladen.");
        return false;
    }
    CString error;
    // Flag 0x100 loads an existing file; a missing one fails instead of starting a new book.
    if (!book.Open(path, 0x100, CString(), error)) {
        m_strError = error;
        return false;
    }
    return true;
}

bool CMatWorkbookImport::LoadTables(const CString& path)
{
    // Start fails without a current set, so set is non-null wherever it is used below.
    CMatDatenSatz* set = MmdCurrentSet();
    CMSExcelFile book;
    if (!Start(book, path))
        return false;
    if (!book.SelectSheet(1)) {
        m_strError = book.m_strError;
        return false;
    }
    // Row 1 may carry "HerstellerID" with the ID in column 1; table rows then start at row 2,
    // otherwise at row 1, and row 0 is never read.
    int row = 1;
    if (book.CellText(0, 1).CompareNoCase(CString(u"HerstellerID")) == 0) {
        const CString id = book.CellText(1, 1);
        if (!set->IdMatches(id)) {
            CString detail, msg;
            detail.Format(u"MMD=%s, Excel=%s", set->IdText(), id);
            msg.Format(MatTr(u"Hersteller ID passt nicht mit aktuellen Satz.\n%s\nDas Laden wird nicht forgesetzt"),
                       detail);
            m_strError = msg;
            return false;
        }
        row = 2;
    }
    // 1048576 is the row count of an xlsx sheet.
    const int last = 1048576;
    int empty = 0;
    for (; row < last; ++row) {
        const CString word = book.CellText(0, row);
        if (word.IsEmpty()) {
            // The sheet ends where nothing follows any more.
            if (++empty > 1000)
                break;
            continue;
        }
        empty = 0;
        if (word.CompareNoCase(CString(u"Ende")) == 0)
            break;
        // Only "MMTB" rows open a top table, compared case-sensitively unlike "Ende"; other words
        // between tables are skipped.
        if (word != u"MMTB")
            continue;
        const CString name = book.CellText(1, row);
        // Column 2 names the kind and column 3 the values per key: 5 gives 5, 0 or a missing
        // number gives 1, and 2500 is capped at 1000.
        const int kind = MatTypeCodeOfName(book.CellText(2, row));
        double n = 1;
        book.GetNumber(n, 3, row);
        // An existing top table is reused with its own kind and size; a nameless row leaves table
        // null, and ReadTableRows then passes over its rows up to the end marker.
        MMDTABLE table = set->FindTopTable(name, false);
        if (!table && !name.IsEmpty())
            table = MmdCreateTable(nullptr, name, kind, n > 1 ? static_cast<int>(std::min(n, 1000.0)) : 1);
        // ReadTableRows advances row by reference and returns with it on the end line, so the
        // ++row of this loop steps past that line.
        ++row;
        // False means the sheet ran out without an end marker; loading stops, yet the set is still
        // marked modified and true is returned.
        if (!ReadTableRows(book, table, row, 0))
            break;
    }
    set->SetModified();
    return true;
}

// Returns true on "Ende_MMTB" or "Ende", with row left on that line; false when more than 1000
// blank or ';' lines follow one another, or a sub-table fails.
bool CMatWorkbookImport::ReadTableRows(CMSExcelFile& book, MMDTABLE table, int& row, int depth)
{
    // With a null t, nested MMTB rows and end markers are still followed, so the table's block is
    // consumed even though nothing is stored.
    CMatTable* t = MmdKeyed(table);
    const CString tableName = table ? table->GetName() : CString();
    // Keys seen in this table only; a key read twice is reported and its later row ignored.
    std::vector<MMDHANDLE> seen;
    int empty = 0;
    for (; row < 1048576; ++row) {
        const CString word = book.CellText(0, row);
        const CString arg = book.CellText(1, row);
        // Lines empty in columns 0 and 1, or starting with ';', count towards the limit of 1000.
        if ((word.IsEmpty() && arg.IsEmpty()) || word.Left(1) == u";") {
            if (++empty > 1000) {
                CString msg;
                msg.Format(MatTr(u"Tabelle <%s> ist nicht mit Ende_MMTB abgeschlossen"), tableName);
                Message(msg);
                return false;
            }
            continue;
        }
        empty = 0;
        // Returning true here lets the enclosing level step past this line and go on reading, so
        // "Ende" ends only the current table.
        if (word.CompareNoCase(CString(u"Ende")) == 0) {
            CString msg;
            msg.Format(MatTr(u"Tabelle <%s> ist nicht mit Ende_MMTB abgeschlossen"), tableName);
            Message(msg);
            return true;
        }
        if (word.CompareNoCase(CString(u"Ende_MMTB")) == 0) {
            // When m_hLink is set but is not among the table's keys, a message names that handle.
            if (t && t->m_hLink && !t->HasKey(t->m_hLink)) {
                CString msg;
                msg.Format(MatTr(u"Tabelle <%s> hat den defaultitem %s nicht"), tableName,
                           CString(MmdGetHandleName(t->m_hLink)));
                Message(msg);
            }
            return true;
        }
        if (word.CompareNoCase(CString(u"MMTB")) == 0) {
            const int kind = MatTypeCodeOfName(book.CellText(2, row));
            double n = 1;
            book.GetNumber(n, 3, row);
            MMDTABLE sub = table ? table->FindSubTable(arg, false) : nullptr;
            if (!sub && table && !arg.IsEmpty())
                sub = MmdCreateTable(table, arg, kind, n > 1 ? static_cast<int>(std::min(n, 1000.0)) : 1);
            ++row;
            // Nesting past depth 32 stops without entering the sub-table; row has already moved
            // past the MMTB line.
            if (depth > 32 || !ReadTableRows(book, sub, row, depth + 1))
                return false;
            continue;
        }
        if (!t)
            continue;
        // These header words are accepted and ignored.
        if (word.CompareNoCase(CString(u"RegStr")) == 0 || word.CompareNoCase(CString(u"HashTableSize")) == 0 ||
            word.CompareNoCase(CString(u"Defaultitem")) == 0 || word.CompareNoCase(CString(u"include")) == 0 ||
            word.CompareNoCase(CString(u"define")) == 0)
            continue;
        if (word.CompareNoCase(CString(u"Comment")) == 0) {
            t->m_strComment = arg;
            continue;
        }
        if (word.CompareNoCase(CString(u"StrucDef")) == 0) {
            if (t->m_nKind != MK_STRUCT)
                continue;
            // def[0] holds the field count, followed by one kind code per column from column 2 to
            // the first empty cell, at most 64; "Handle", "Float" gives {2, code of Handle, code
            // of Float}.
            std::vector<DWORD> def{0};
            for (int c = 2; c < 66; ++c) {
                const CString type = book.CellText(c, row);
                if (type.IsEmpty())
                    break;
                def.push_back(static_cast<DWORD>(MatTypeCodeOfName(type)));
            }
            def[0] = static_cast<DWORD>(def.size() - 1);
            // A struct that already has fields keeps its definition; a different StrucDef only
            // adds a message with the 1-based sheet line.
            if (t->FieldCount() > 0) {
                if (t->Struct() != def) {
                    CString msg;
                    msg.Format(MatTr(u"%s: Zeile:%d Tabelle mit dem Typ Strukt. Unterschiedliche strukturdefinition"),
                               tableName, row + 1);
                    Message(msg);
                }
            } else if (def[0] > 0) {
                // An empty definition leaves the table without fields, so its key rows later
                // report the missing StrucDef.
                MmdSetTableStruct(table, def.data());
            }
            continue;
        }
        // A key row.
        const MMDHANDLE key = FindOrCreate(arg);
        if (!key)
            continue;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            CString msg;
            msg.Format(MatTr(u"In der Tabelle (*%s*) wird der Handle:(*%s*) mehrfach eingelesen (Zeile #%d)"), tableName,
                       arg, row + 1);
            Message(msg);
            continue;
        }
        seen.push_back(key);
        // n values per key are read from columns 2 onward.
        const int n = t->m_nValuesPerKey > 1 ? t->m_nValuesPerKey : 1;
        // Numeric cells are used directly and truncated for integers (3.7 gives 3, -3.7 gives -3);
        // other cells are parsed as text by CNumString, given the 1-based sheet line.
        auto number = [&](int col, int r, bool integer) -> double {
            double v = 0;
            if (book.GetNumber(v, col, r))
                return integer ? std::trunc(v) : v;
            CNumString expr(book.CellText(col, r));
            expr.SetCurZeile(r + 1);
            return integer ? expr.Int() : expr.Float();
        };
        switch (t->m_nKind) {
        case MK_HANDLE:
            // Each value cell names a handle; an empty cell stores 0.
            for (int k = 0; k < n; ++k)
                MmdSetValue(FindOrCreate(book.CellText(2 + k, row)), table, key, k, 0);
            break;
        case MK_STRING:
        case MK_UNISTRING:
            for (int k = 0; k < n; ++k) {
                CString text;
                book.GetCellString(text, 2 + k, row);
                MmdSetString(text, table, key, k, 0);
            }
            break;
        case MK_INTEGER:
            for (int k = 0; k < n; ++k)
                MmdSetInt(static_cast<int>(number(2 + k, row, true)), table, key, k, 0);
            break;
        case MK_FLOAT:
            for (int k = 0; k < n; ++k)
                MmdSetFloat(number(2 + k, row, false), table, key, k, 0);
            break;
        case MK_STRUCT: {
            if (t->FieldCount() == 0) {
                CString msg;
                msg.Format(MatTr(u"Zeile:%d Tabelle (%s) mit dem Typ Strukt. <StrucDef...> ist aber nicht angegeben."),
                           row + 1, tableName);
                Message(msg);
                break;
            }
            int r = 0;
            // The key row and each following line with empty column 0 and something in column 1 or
            // 2 fill records 0, 1, 2 and so on; a key at row 10 with continuations on 11 and 12
            // leaves row at 12, so the loop resumes at 13.
            for (int at = row;; ++at, ++r) {
                if (at > row) {
                    if (!book.CellText(0, at).IsEmpty() ||
                        (book.CellText(1, at).IsEmpty() && book.CellText(2, at).IsEmpty()))
                        break;
                }
                for (int f = 0; f < t->FieldCount(); ++f) {
                    const int col = 2 + f;
                    // Handle, text and float fields use their own setters; any other kind is
                    // stored as an integer.
                    switch (t->FieldKind(f)) {
                    case MK_HANDLE:
                        MmdSetValue(FindOrCreate(book.CellText(col, at)), table, key, r, f);
                        break;
                    case MK_STRING:
                    case MK_UNISTRING: {
                        CString text;
                        book.GetCellString(text, col, at);
                        MmdSetString(text, table, key, r, f);
                        break;
                    }
                    case MK_FLOAT:
                        MmdSetFloat(number(col, at, false), table, key, r, f);
                        break;
                    default:
                        MmdSetInt(static_cast<int>(number(col, at, true)), table, key, r, f);
                        break;
                    }
                }
                row = at;
            }
            break;
        }
        case MK_VOID:
            // Void tables hold keys only; the value columns are not read.
            MmdAddKey(table, key);
            break;
        default:
            break;
        }
    }
    // Reached only when the sheet's row limit passes without an end marker.
    return false;
}

// --- article workbook (function 219)

namespace {

// The row with "data" in column 0 among the first ten; -1 when there is none.
int HeaderRow(const CMSExcelFile& book)
{
    for (int r = 0; r < 10; ++r)
        if (book.CellText(0, r).CompareNoCase(CString(u"data")) == 0)
            return r;
    return -1;
}

// The article number of a cell: a text as it stands, a number without decimals.
CString KeyText(const CMSExcelFile& book, int col, int row)
{
    // Numbers become whole-number text through "%.0f", so 4711.0 reads "4711" and 12.6 reads "13";
    // text is trimmed.
    double v = 0;
    if (book.GetNumber(v, col, row)) {
        CString s;
        s.Format(u"%.0f", v);
        return s;
    }
    CString text = book.CellText(col, row);
    return text.Trim();
}

// Needs a loaded set; an existing table keeps its own kind, a new one gets one value per key.
MMDTABLE TopTable(const char16_t* name, int kind)
{
    CMatDatenSatz* set = MmdCurrentSet();
    MMDTABLE t = set->FindTopTable(CString(name), false);
    return t ? t : MmdCreateTable(nullptr, name, kind, 1);
}

MMDTABLE SubOf(MMDTABLE parent, const CString& name, int kind)
{
    // Falls back to the parent itself when there is no parent or no name, so callers keep writing
    // to the top table.
    if (!parent || name.IsEmpty())
        return parent;
    MMDTABLE t = parent->FindSubTable(name, false);
    return t ? t : MmdCreateTable(parent, name, kind, 1);
}

// Walks the data rows under the header until ten empty key cells follow one another.
template <class Fn>
void ForEachDataRow(const CMSExcelFile& book, int header, Fn fn)
{
    int empty = 0;
    // Data rows begin right under the header; fn receives the row and the KeyText of column 0.
    for (int r = header + 1; r < 1048576 && empty < 10; ++r) {
        const CString key = KeyText(book, 0, r);
        if (key.IsEmpty()) {
            ++empty;
            continue;
        }
        empty = 0;
        fn(r, key);
    }
}

CString FullText(const CString& raw)
{
    CString out;
    for (int i = 0; i < raw.GetLength(); ++i) {
        if (raw[i] == u'\n' && (i == 0 || raw[i - 1] != u'\r'))
            out.AppendChar(u'\r');
        out.AppendChar(raw[i]);
    }
    // Beyond GetCellString's line-end handling, "<br>" tags turn into line breaks as well.
    out.Replace(u"<br>", u"\r\n");
    return out;
}

} // namespace

bool CMatWorkbookImport::ImportArticles(const CString& path, const CString& language)
{
    CMatDatenSatz* set = MmdCurrentSet();
    _Application excel;
    // Excel must start here, otherwise the import ends before the workbook is opened; the cells
    // themselves are read through CMSExcelFile.
    if (!CMSExcel2k::RunMSExcel(excel)) {
        m_messages.clear();
        m_strError = MatTr(u"Excel konnte nicht gestartet werden!");
        return false;
    }
    CMSExcelFile book;
    if (!Start(book, path))
        return false;
    // A set that fails CheckWriteProtect(true) is left without any new table.
    if (!set->CheckWriteProtect(true)) {
        m_strError = MatTr(u"Aktueller Datensatz ist Schreibgeschützt");
        return false;
    }
    MmdCreateStandardTables();
    MMDTABLE info1 = TopTable(u"ArtikelInfo1", MK_STRUCT), info2 = TopTable(u"ArtikelInfo2", MK_STRUCT);
    MMDTABLE alternative = TopTable(u"AlternativNr", MK_HANDLE), price = TopTable(u"Preis", MK_FLOAT);
    MMDTABLE strings = TopTable(u"StringTable", MK_STRING), rebates = TopTable(u"Rabattgruppen", MK_STRUCT);
    MMDTABLE shortText = TopTable(u"KurzText", MK_STRING), fullText = TopTable(u"GesammtText", MK_STRING);
    MMDTABLE mainGroups = TopTable(u"HauptWarenGruppen", MK_VOID);
    // If any of these tables can be neither found nor created, nothing is imported.
    if (!info1 || !info2 || !alternative || !price || !strings || !rebates || !shortText || !fullText || !mainGroups) {
        m_strError = MatTr(u"Die Tabellen des Datensatzes können nicht angelegt werden.");
        return false;
    }
    // A language argument sends all short and full texts of the first block into sub-tables named
    // after it.
    if (!language.IsEmpty()) {
        shortText = SubOf(shortText, language, MK_STRING);
        fullText = SubOf(fullText, language, MK_STRING);
    }

    // The group sheets: one language per header cell from column 1 on.
    auto groupSheet = [&](int number, const char16_t* prefix, const char16_t* missing, bool rebate) {
        // A missing sheet is skipped without a message.
        if (!book.SelectSheet(number))
            return;
        const int header = HeaderRow(book);
        if (header < 0) {
            Message(MatTr(missing));
            return;
        }
        std::vector<MMDTABLE> tables;
        for (int c = 1; c < 256; ++c) {
            const CString name = book.CellText(c, header);
            if (name.IsEmpty())
                break;
            tables.push_back(name.Left(7).CompareNoCase(CString(u"DEFAULT")) == 0 ? strings
                                                                                  : SubOf(strings, name, MK_STRING));
        }
        ForEachDataRow(book, header, [&](int r, const CString& key) {
            // Key "12" gives handle "HWG_12" on sheet 2, "WG_12" on sheet 3 and "12" on sheet 4.
            const MMDHANDLE h = FindOrCreate(CString(prefix) + key);
            CString last;
            for (size_t i = 0; i < tables.size(); ++i) {
                CString text;
                book.GetCellString(text, static_cast<int>(i) + 1, r);
                if (text.IsEmpty())
                    continue;
                MmdSetString(text, tables[i], h, 0, 0);
                last = text;
            }
            // Rebate groups also get a record: field 0 the integer 2, field 1 the factor 1.0,
            // field 2 the row's last non-empty language text, empty when there is none.
            if (rebate) {
                MmdSetInt(2, rebates, h, 0, 0);
                MmdSetFloat(1.0, rebates, h, 0, 1);
                MmdSetString(last, rebates, h, 0, 2);
            }
        });
    };
    groupSheet(2, u"HWG_", u"Eine Zeile mit Spalte(0) = 'data' wurde nicht gefunden in der Hauptwarengruppentabelle!",
               false);
    groupSheet(3, u"WG_", u"Eine Zeile mit Spalte(0) = 'data' wurde nicht gefunden in der Warengruppentabelle!", false);
    groupSheet(4, u"", u"Eine Zeile mit Spalte(0) = 'data' wurde nicht gefunden in der Rabattgruppentabelle!", true);

    // Sheet 1 holds the articles and must exist; the group sheets are already written at this
    // point.
    if (!book.SelectSheet(1)) {
        m_strError = book.m_strError;
        return false;
    }
    const int header = HeaderRow(book);
    // Without a header the group data stays, the set is marked modified and the import counts as
    // successful.
    if (header < 0) {
        Message(MatTr(u"Eine Zeile mit Spalte(0) = 'data' wurde nicht gefunden!"));
        set->SetModified();
        return true;
    }
    // Header column 5 holds the currency text, stored in StringTable under WAEHRUNG.
    const CString currency = book.CellText(5, header);
    if (!currency.IsEmpty())
        MmdSetString(currency, strings, FindOrCreate(CString(u"WAEHRUNG")), 0, 0);
    // Header column 13 names the language of the first text block, columns 13 to 15; a non-DEFAULT
    // name routes those texts to sub-tables only when no language argument was given.
    const CString firstLanguage = book.CellText(13, header);
    MMDTABLE firstShort = shortText, firstFull = fullText;
    if (!firstLanguage.IsEmpty() && firstLanguage.Left(7).CompareNoCase(CString(u"DEFAULT")) != 0 && language.IsEmpty()) {
        firstShort = SubOf(shortText, firstLanguage, MK_STRING);
        firstFull = SubOf(fullText, firstLanguage, MK_STRING);
    }
    struct Block
    {
        int col;
        MMDTABLE shortText, fullText;
    };
    std::vector<Block> blocks;
    // Further blocks of three columns start at 16, 19, 22 and so on while the header names a
    // language; each goes to a sub-table of the top KurzText and GesammtText, whatever the
    // language argument.
    for (int c = 16; c < 16384; c += 3) {
        const CString name = book.CellText(c, header);
        if (name.IsEmpty())
            break;
        blocks.push_back({c, SubOf(TopTable(u"KurzText", MK_STRING), name, MK_STRING),
                          SubOf(TopTable(u"GesammtText", MK_STRING), name, MK_STRING)});
    }
    // Columns col and col + 1 are two short-text lines joined by "\r\n", col + 2 the full text;
    // empty results are not written, so existing values stay.
    auto writeTexts = [&](MMDHANDLE article, int col, int r, MMDTABLE shortTable, MMDTABLE fullTable) {
        CString line1, line2, full;
        book.GetCellString(line1, col, r);
        book.GetCellString(line2, col + 1, r);
        book.GetCellString(full, col + 2, r);
        CString text = line1;
        if (!line2.IsEmpty())
            text += CString(u"\r\n") + line2;
        if (!text.IsEmpty())
            MmdSetString(text, shortTable, article, 0, 0);
        if (!full.IsEmpty())
            MmdSetString(FullText(full), fullTable, article, 0, 0);
    };
    int articles = 0;
    ForEachDataRow(book, header, [&](int r, const CString& number) {
        const MMDHANDLE article = FindOrCreate(number);
        if (!article)
            return;
        ++articles;
        // Article columns: 1 alternative number, 2 price kind, 3 integer, 4 handle, 5 list price,
        // 6 rebate group, 7 main group, 8 group, 9 handle, 10 integer, 11 text.
        const CString alt = book.CellText(1, r);
        MmdSetValue(alt.IsEmpty() ? 0 : FindOrCreate(alt), alternative, article, 0, 0);
        double v = 0;
        // Numeric cells are truncated by the cast, text is parsed by CNumString; a price kind of 0
        // is stored as 1.
        int priceKind = book.GetNumber(v, 2, r) ? static_cast<int>(v) : CNumString(book.CellText(2, r)).Int();
        MmdSetInt(priceKind == 0 ? 1 : priceKind, info1, article, 0, 0);
        MmdSetInt(book.GetNumber(v, 3, r) ? static_cast<int>(v) : CNumString(book.CellText(3, r)).Int(), info1,
                  article, 0, 1);
        MmdSetValue(FindOrCreate(book.CellText(4, r)), info1, article, 0, 2);
        double listPrice = 0;
        // Text prices with a decimal comma are read too, e.g. "12,50" becomes 12.5.
        if (!book.GetNumber(listPrice, 5, r)) {
            CString text = book.CellText(5, r);
            text.Replace(u',', u'.');
            listPrice = CNumString(text).Float();
        }
        MmdSetFloat(listPrice, price, article, 0, 0);
        const CString rebate = book.CellText(6, r);
        if (!rebate.IsEmpty())
            MmdSetValue(FindOrCreate(rebate), info1, article, 0, 3);
        const CString main = KeyText(book, 7, r), group = KeyText(book, 8, r);
        // A group prefers the handle made on the group sheets ("HWG_" or "WG_" plus key); when
        // none exists, a handle named by the bare key is found or created.
        auto groupHandle = [](const CString& prefix, const CString& key) -> MMDHANDLE {
            if (key.IsEmpty())
                return 0;
            MMDHANDLE h = MmdFindHandle(prefix + key);
            return h ? h : FindOrCreate(key);
        };
        MmdSetValue(groupHandle(CString(u"HWG_"), main), info2, article, 0, 1);
        MmdSetValue(groupHandle(CString(u"WG_"), group), info2, article, 0, 4);
        MmdSetValue(FindOrCreate(book.CellText(9, r)), info2, article, 0, 3);
        MmdSetInt(book.GetNumber(v, 10, r) ? static_cast<int>(v) : CNumString(book.CellText(10, r)).Int(), info1,
                  article, 0, 5);
        MmdSetString(book.CellText(11, r), info2, article, 0, 5);
        writeTexts(article, 13, r, firstShort, firstFull);
        for (const Block& b : blocks)
            writeTexts(article, b.col, r, b.shortText, b.fullText);
        // The main group becomes a void sub-table "HWG_<key>" of HauptWarenGruppen listing the
        // article, and the group a sub-table "WG_<key>" beneath it; a group without a main group
        // is not listed.
        if (!main.IsEmpty()) {
            MMDTABLE mainTable = SubOf(mainGroups, CString(u"HWG_") + main, MK_VOID);
            MmdAddKey(mainTable, article);
            if (!group.IsEmpty())
                MmdAddKey(SubOf(mainTable, CString(u"WG_") + group, MK_VOID), article);
        }
    });
    set->SetModified();
    return true;
}

namespace {

// Shows the error on failure followed by all collected messages, one per line, in a single box;
// nothing is shown when both are empty; returns 1 on success, 0 on failure.
int ShowOutcome(const CMatWorkbookImport& import, bool ok)
{
    CString text = ok ? CString() : import.m_strError;
    for (const CString& m : import.m_messages)
        text += (text.IsEmpty() ? CString() : CString(u"\n")) + m;
    if (!text.IsEmpty())
        PromptMessageBox(text, ok ? MB_ICONINFORMATION : MB_ICONERROR);
    return ok ? 1 : 0;
}

} // namespace

int MmdLoadTableWorkbook(LPCTSTR path)
{
    CMatWorkbookImport import;
    // A null path becomes empty text, which the open step then rejects as a missing file.
    return ShowOutcome(import, import.LoadTables(CString(path ? path : u"")));
}

int MmdImportExcelWorkbook(LPCTSTR path)
{
    CMatWorkbookImport import;
    // Called with the default language argument, so texts follow the languages named in the
    // sheet's headers.
    return ShowOutcome(import, import.ImportArticles(CString(path ? path : u"")));
}

// Registers the two entry points under ordinals 194 and 219.
MMD_REGISTER_ORDINAL(194, MmdLoadTableWorkbook);
MMD_REGISTER_ORDINAL(219, MmdImportExcelWorkbook);
