// The in-memory workbook: cells, references in formulas, copies and deletions as the spreadsheet makes them.
#include "automation/XlWorkbook.h"

#include <algorithm>
#include <cctype>

// Grows the outer vector to reach row and that row to reach col, filling with empty cells, so a
// row is only as long as its furthest cell ever asked for; row and col must not be negative, and
// growing a row can move its cells, so pointers from Find into it may not stay valid.
CXlCell& CXlSheet::At(int row, int col)
{
    if (row >= static_cast<int>(rows.size()))
        rows.resize(static_cast<size_t>(row) + 1);
    std::vector<CXlCell>& r = rows[static_cast<size_t>(row)];
    if (col >= static_cast<int>(r.size()))
        r.resize(static_cast<size_t>(col) + 1);
    return r[static_cast<size_t>(col)];
}

// Unlike At it never creates a cell: anything outside the stored rows, negative indexes included,
// gives null, which callers treat as an empty unformatted cell.
const CXlCell* CXlSheet::Find(int row, int col) const
{
    if (row < 0 || col < 0 || row >= static_cast<int>(rows.size()))
        return nullptr;
    const std::vector<CXlCell>& r = rows[static_cast<size_t>(row)];
    return col < static_cast<int>(r.size()) ? &r[static_cast<size_t>(col)] : nullptr;
}

// A linear search that returns the first sheet whose name matches without regard to case.
int CXlWorkbook::FindSheet(const CString& name) const
{
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].name.CompareNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Ids come from nextSheetId, which only counts up, so no two sheets of this workbook get the same
// id and an id stays a handle while indexes shift after DeleteSheet.
int CXlWorkbook::IndexOfId(int id) const
{
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int CXlWorkbook::AddSheet(const CString& name)
{
    CXlSheet sheet;
    sheet.id = nextSheetId++;
    sheet.name = name;
    sheets.push_back(std::move(sheet));
    return static_cast<int>(sheets.size()) - 1;
}

// Always appends, even for a text already in the pool, and never removes, so a returned index
// stays valid; index 0 is the empty string the pool starts with.
uint32_t CXlWorkbook::AddText(std::string text)
{
    pool.push_back(std::move(text));
    return static_cast<uint32_t>(pool.size() - 1);
}

// Returns the index of an equal format when there is one, comparing every field, so identical
// styles share one entry; otherwise appends. Index 0 is the plain format the table starts with.
uint32_t CXlWorkbook::AddFormat(const CXlFormat& format)
{
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == format)
            return static_cast<uint32_t>(i);
    formats.push_back(format);
    return static_cast<uint32_t>(formats.size() - 1);
}

void CXlWorkbook::Paste(int sheet, int row, int col)
{
    // An invalid clipboard (sheet -1) or a sheet index out of range makes Paste do nothing.
    if (!clipboard.IsValid() || sheet < 0 || sheet >= static_cast<int>(sheets.size()) ||
        clipboard.sheet >= static_cast<int>(sheets.size()))
        return;
    const CXlArea src = clipboard;
    // The offsets between target and source top-left: a block copied from B2 to E5 gets dRow 3 and
    // dCol 3, so a formula "=A1+$A$1" in it becomes "=D4+$A$1".
    const int dRow = row - src.r1;
    const int dCol = col - src.c1;
    const CXlSheet& from = sheets[static_cast<size_t>(src.sheet)];
    // Read the source first: source and target may overlap.
    std::vector<CXlCell> block;
    const int height = src.r2 - src.r1 + 1;
    const int width = src.c2 - src.c1 + 1;
    // block holds the source row by row, height times width cells, with missing cells as empty
    // ones; k walks it in the same order below.
    block.reserve(static_cast<size_t>(height) * static_cast<size_t>(width));
    for (int r = src.r1; r <= src.r2; ++r)
        for (int c = src.c1; c <= src.c2; ++c) {
            const CXlCell* cell = from.Find(r, c);
            block.push_back(cell ? *cell : CXlCell());
        }
    CXlSheet& to = sheets[static_cast<size_t>(sheet)];
    size_t k = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c, ++k) {
            CXlCell cell = block[k];
            const CXlCell* old = to.Find(row + r, col + c);
            // Skipping these keeps an empty source from growing the target sheet; where a target
            // cell exists, the empty source still overwrites it.
            if (cell.type == CXlCell::Empty && cell.format == 0 && !old)
                continue; // nothing to copy and nothing to clear
            // Only formulas moved by a nonzero offset get a new pool entry; an unmoved one shares
            // the source's text index. Absolute parts (ca, ra) keep their value, and a reference
            // pushed left of column A or above row 1 becomes #REF!.
            if (cell.type == CXlCell::Formula && (dRow != 0 || dCol != 0))
                cell.text = AddText(XlRewriteReferences(pool[cell.text], [&](int& cc, int& rr, bool ca, bool ra) {
                    if (!ca)
                        cc += dCol;
                    if (!ra)
                        rr += dRow;
                }));
            to.At(row + r, col + c) = cell;
        }
}

void CXlWorkbook::DeleteCells(const CXlArea& area, bool shiftUp)
{
    if (area.sheet < 0 || area.sheet >= static_cast<int>(sheets.size()))
        return;
    CXlSheet& sheet = sheets[static_cast<size_t>(area.sheet)];
    const int rowCount = area.r2 - area.r1 + 1;
    const int colCount = area.c2 - area.c1 + 1;
    int widest = 0;
    for (const auto& r : sheet.rows)
        widest = std::max(widest, static_cast<int>(r.size()));
    // The deletion counts as whole rows when shifting up over columns from 0 to at least the
    // widest stored row: with rows up to 5 cells wide, A2:E3 qualifies, and then rows and their
    // heights are erased outright instead of moving cells one by one.
    const bool wholeRows = shiftUp && area.c1 == 0 && area.c2 >= widest - 1;

    if (shiftUp) {
        if (wholeRows) {
            // Both erase ranges are clipped to what is stored, as the area may reach past the last
            // stored row or height.
            if (area.r1 < sheet.RowCount())
                sheet.rows.erase(sheet.rows.begin() + area.r1,
                                 sheet.rows.begin() + std::min(area.r2 + 1, sheet.RowCount()));
            if (area.r1 < static_cast<int>(sheet.rowHeights.size()))
                sheet.rowHeights.erase(sheet.rowHeights.begin() + area.r1,
                                       sheet.rowHeights.begin() +
                                           std::min(area.r2 + 1, static_cast<int>(sheet.rowHeights.size())));
        } else {
            // Each cell takes the one rowCount rows below it, going top down so a source is read
            // before it is overwritten; the last rows take empty cells, and cells outside the
            // area's columns stay put. Deleting B2:B3 moves B4 to B2 and B5 to B3.
            for (int r = area.r1; r < sheet.RowCount(); ++r)
                for (int c = area.c1; c <= area.c2; ++c) {
                    const CXlCell* below = sheet.Find(r + rowCount, c);
                    const CXlCell moved = below ? *below : CXlCell();
                    // A cell is written only when it receives something or already exists, so the
                    // move creates no empty cells.
                    if (moved.type != CXlCell::Empty || moved.format != 0 || sheet.Find(r, c))
                        sheet.At(r, c) = moved;
                }
        }
    } else {
        // Shifting left erases the area's cells from each of its rows, so later cells of those
        // rows slide left by themselves.
        for (int r = area.r1; r <= area.r2 && r < sheet.RowCount(); ++r) {
            std::vector<CXlCell>& row = sheet.rows[static_cast<size_t>(r)];
            if (area.c1 < static_cast<int>(row.size()))
                row.erase(row.begin() + area.c1, row.begin() + std::min(area.c2 + 1, static_cast<int>(row.size())));
        }
    }

    // Formulas follow the cells that moved; a reference into the deleted cells keeps pointing at the place.
    for (auto& row : sheet.rows)
        for (CXlCell& cell : row) {
            if (cell.type != CXlCell::Formula)
                continue;
            // Absolute and relative references move alike, and only those past the area along the
            // shift and within its span: after deleting B2:B3 upwards, B5 becomes B3 while B1, B2
            // and C5 stay. Each formula gets a new pool entry, even when nothing changed.
            cell.text = AddText(XlRewriteReferences(pool[cell.text], [&](int& c, int& r, bool, bool) {
                if (shiftUp) {
                    if (r > area.r2 && c >= area.c1 && c <= area.c2)
                        r -= rowCount;
                } else if (c > area.c2 && r >= area.r1 && r <= area.r2) {
                    c -= colCount;
                }
            }));
        }
}

void CXlWorkbook::DeleteSheet(int sheet)
{
    if (sheet < 0 || sheet >= static_cast<int>(sheets.size()))
        return;
    sheets.erase(sheets.begin() + sheet);
    // When the active sheet itself goes, the sheet that takes its index becomes active, or the new
    // last one if it was last, or 0 when none is left; a sheet before it going moves the index
    // down by one.
    if (activeSheet >= static_cast<int>(sheets.size()))
        activeSheet = sheets.empty() ? 0 : static_cast<int>(sheets.size()) - 1;
    else if (activeSheet > sheet)
        --activeSheet;
    // Areas on the deleted sheet become invalid (sheet -1), so Paste then does nothing; areas on
    // later sheets follow their sheet's new index.
    auto forget = [&](CXlArea& a) {
        if (a.sheet == sheet)
            a = CXlArea();
        else if (a.sheet > sheet)
            --a.sheet;
    };
    forget(selection);
    forget(clipboard);
}

// ---------------------------------------------------------------------------------------------------------------
// References

bool XlParseCell(const std::string& ref, int& col, int& row)
{
    size_t i = 0;
    // A $ before the letters and another before the digits are skipped here; XlRewriteReferences
    // reads what they mean.
    if (i < ref.size() && ref[i] == '$')
        ++i;
    int c = 0;
    size_t letters = 0;
    // Letters read as a base-26 number without a zero digit, A=1 to Z=26, in either case: "AA"
    // gives 27, column 26; at most three letters are allowed.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        ++i;
        ++letters;
    }
    if (letters == 0 || letters > 3)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    long r = 0;
    size_t digits = 0;
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i]))) {
        r = r * 10 + (ref[i] - '0');
        ++i;
        // More than seven digits fail at once, so r cannot overflow; the row has no other upper
        // bound here.
        if (++digits > 7)
            return false;
    }
    // Anything after the digits, a row 0 or a column past 16384 fails, so "A0", "B7x" and "XFE1"
    // are rejected.
    if (digits == 0 || i != ref.size() || r < 1 || c > 16384)
        return false;
    col = c - 1;
    row = static_cast<int>(r - 1);
    return true;
}

std::string XlColumnName(int col)
{
    std::string name;
    // Each step takes the last letter from (n - 1) % 26 and drops it by (n - 1) / 26: for col 27,
    // n is 28, giving "B", then n is 1, giving "A", so "AB".
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

std::string XlRewriteReferences(const std::string& formula,
                                const std::function<void(int& col, int& row, bool colAbs, bool rowAbs)>& move)
{
    auto isWord = [](char ch) {
        // Dots and $ count as word characters, so a word with a dot in it, such as "A1.B", stays
        // one word that XlParseCell rejects as a whole.
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '$';
    };
    std::string out;
    out.reserve(formula.size() + 8);
    size_t i = 0;
    const size_t n = formula.size();
    while (i < n) {
        const char ch = formula[i];
        if (ch == '"' || ch == '\'') {
            // A text or a quoted sheet name, with its doubled quotation marks.
            size_t j = i + 1;
            while (j < n) {
                // A doubled quotation mark inside the quotes stays part of the text, so "say
                // ""A1""" is copied unchanged; an unclosed quote copies the rest of the formula.
                if (formula[j] == ch) {
                    if (j + 1 < n && formula[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out.append(formula, i, j - i);
            i = j;
            continue;
        }
        if (!isWord(ch) || (i > 0 && isWord(formula[i - 1]))) {
            out.push_back(ch);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && isWord(formula[j]))
            ++j;
        const std::string word = formula.substr(i, j - i);
        int col = 0;
        int row = 0;
        // A name followed by "(" is a function, even when it looks like a cell ("LOG10(").
        const bool call = j < n && formula[j] == '(';
        if (!call && XlParseCell(word, col, row)) {
            // A $ first marks an absolute column and a $ anywhere after it an absolute row, as in
            // "A$1" or "$A$1".
            const bool colAbs = word[0] == '$';
            const bool rowAbs = word.find('$', 1) != std::string::npos;
            move(col, row, colAbs, rowAbs);
            // A move below 0 in either index turns the whole reference into #REF!, dropping its $
            // signs.
            if (col < 0 || row < 0) {
                out += "#REF!";
            } else {
                if (colAbs)
                    out.push_back('$');
                out += XlColumnName(col);
                if (rowAbs)
                    out.push_back('$');
                out += std::to_string(row + 1);
            }
        } else {
            out += word;
        }
        i = j;
    }
    return out;
}
