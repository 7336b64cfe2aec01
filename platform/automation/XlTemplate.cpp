// Reader of our workbook templates: one command a line (docs/workbook-templates.md).
#include "automation/XlWorkbook.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Limits far above any real template, so that a broken file cannot make the workbook huge.
constexpr int kMaxTemplateRow = 10000;
// Checked by ParseArea, ParseColumns and the height and cell commands, which reject any row or
// column index at or past these bounds.
constexpr int kMaxTemplateCol = 1000;
// A budget for all style commands of one load together, counted in cells across every sheet; going
// past it stops the whole load at once instead of skipping the line, because each styled area is
// written cell by cell.
constexpr long kMaxStyledCells = 2000000;

// Strips blanks, tabs and carriage returns at both ends, so lines ending in CRLF read like LF
// lines; other whitespace stays, and an all-blank string gives an empty one.
std::string Trim(const std::string& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// The first word and the rest of the line after the blanks that follow it.
std::string NextWord(std::string& rest)
{
    rest = Trim(rest);
    size_t i = 0;
    while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t')
        ++i;
    // Example: rest "  style A1:C3  head" gives "style" and leaves "A1:C3  head"; a blank rest
    // gives an empty word and stays empty, which callers read as a missing argument.
    std::string word = rest.substr(0, i);
    rest = Trim(rest.substr(i));
    return word;
}

// "\n" and "\\" in texts.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Backslash plus n or t gives a newline or tab, and backslash plus any other character
        // gives that character, so "\\" becomes one backslash and "\q" becomes "q"; a backslash at
        // the very end is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// True only when the whole string is one number: the eof test rejects trailing text, so "12abc"
// and "1,5" fail while "12", "-3.5" and "1e3" pass; callers pass trimmed text because a trailing
// blank would fail too.
bool ParseNumber(const std::string& s, double& value)
{
    if (s.empty())
        return false;
    // strtod follows LC_NUMERIC; the templates always use a decimal point.
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail() && in.eof();
}

// Takes one cell or two cells around a colon and orders the corners, so "C3:A1" and "A1:C3" both
// give rows 0 to 2 and columns 0 to 2, and "B2" gives a one-cell area; only the upper corners need
// the bound checks, as XlParseCell never yields a negative index, and area.sheet is left
// untouched.
bool ParseArea(const std::string& s, CXlArea& area)
{
    const size_t colon = s.find(':');
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (colon == std::string::npos) {
        if (!XlParseCell(s, c1, r1))
            return false;
        c2 = c1;
        r2 = r1;
    } else if (!XlParseCell(s.substr(0, colon), c1, r1) || !XlParseCell(s.substr(colon + 1), c2, r2)) {
        return false;
    }
    area.r1 = std::min(r1, r2);
    area.r2 = std::max(r1, r2);
    area.c1 = std::min(c1, c2);
    area.c2 = std::max(c1, c2);
    return area.r2 < kMaxTemplateRow && area.c2 < kMaxTemplateCol;
}

// "A" or "A:AV" to 0-based columns.
bool ParseColumns(const std::string& s, int& first, int& last)
{
    const size_t colon = s.find(':');
    int row = 0;
    // Appending row "1" lets XlParseCell read a bare column: "AV" becomes "AV1", column 47; a
    // reversed pair such as "C:A" is swapped below.
    if (!XlParseCell((colon == std::string::npos ? s : s.substr(0, colon)) + "1", first, row))
        return false;
    last = first;
    if (colon != std::string::npos && !XlParseCell(s.substr(colon + 1) + "1", last, row))
        return false;
    if (last < first)
        std::swap(first, last);
    return last < kMaxTemplateCol;
}

// Reports through ok whether the name was known; an unknown name yields 0, so the value means
// nothing unless ok is true.
uint8_t BorderStyle(const std::string& s, bool& ok)
{
    static const std::map<std::string, uint8_t> styles = {
        {"none", 0}, {"thin", 1}, {"medium", 2}, {"dashed", 3}, {"dotted", 4}, {"thick", 5}, {"double", 6},
        {"hair", 7}};
    const auto it = styles.find(s);
    ok = it != styles.end();
    return ok ? it->second : 0;
}

// Accepts only "#" and six characters, all of which strtoul must consume as hex: "#FF8000" gives
// 0xFF8000, while "#FF80GZ" stops at G and fails.
bool ParseColor(const std::string& s, uint32_t& color)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end != 0)
        return false;
    color = static_cast<uint32_t>(v);
    return true;
}

// The "key=value" pairs of a format line; a value may stand in quotation marks.
bool ParseFormat(std::string rest, CXlFormat& f, std::string& error)
{
    // Each round takes one key and an optional "=value" and drops them from rest; a key without
    // "=" gets an empty value, so a bare "bold" sets bold because only "0" turns a flag off. Later
    // keys override earlier ones, as in "border=thin border-top=thick", and the first bad pair
    // ends parsing with error set.
    while (!(rest = Trim(rest)).empty()) {
        size_t i = 0;
        while (i < rest.size() && rest[i] != '=' && rest[i] != ' ' && rest[i] != '\t')
            ++i;
        const std::string key = rest.substr(0, i);
        std::string value;
        if (i < rest.size() && rest[i] == '=') {
            ++i;
            // A quoted value runs to the next quotation mark and may hold blanks, as in font="Some
            // Font"; there are no escapes, so it cannot contain a quotation mark.
            if (i < rest.size() && rest[i] == '"') {
                const size_t close = rest.find('"', i + 1);
                if (close == std::string::npos) {
                    error = "missing closing quotation mark";
                    return false;
                }
                value = rest.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t start = i;
                while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t')
                    ++i;
                value = rest.substr(start, i - start);
            }
        }
        rest = rest.substr(i);
        // ok stays true for keys that take any value; checked keys overwrite it and BorderStyle
        // sets it through its reference. For align and valign the result 0 is accepted only when
        // spelled "general" or "bottom", and size must lie strictly between 0 and 410.
        bool ok = true;
        if (key == "bold")
            f.bold = value != "0";
        else if (key == "italic")
            f.italic = value != "0";
        else if (key == "wrap")
            f.wrap = value != "0";
        else if (key == "size")
            ok = ParseNumber(value, f.fontSize) && f.fontSize > 0 && f.fontSize < 410;
        else if (key == "font")
            f.fontName = value;
        else if (key == "color")
            ok = ParseColor(value, f.fontColor);
        else if (key == "fill")
            ok = ParseColor(value, f.fill);
        else if (key == "num")
            f.numFormat = value;
        else if (key == "border")
            f.borderTop = f.borderBottom = f.borderLeft = f.borderRight = BorderStyle(value, ok);
        else if (key == "border-top")
            f.borderTop = BorderStyle(value, ok);
        else if (key == "border-bottom")
            f.borderBottom = BorderStyle(value, ok);
        else if (key == "border-left")
            f.borderLeft = BorderStyle(value, ok);
        else if (key == "border-right")
            f.borderRight = BorderStyle(value, ok);
        else if (key == "align")
            ok = (f.align = value == "left" ? 1 : value == "center" ? 2 : value == "right" ? 3 : 0) != 0 ||
                 value == "general";
        else if (key == "valign")
            ok = (f.valign = value == "top" ? 1 : value == "center" ? 2 : 0) != 0 || value == "bottom";
        else {
            error = "unknown format property '" + key + "'";
            return false;
        }
        // f may be partly filled by then, but LoadTemplate adds no format when this returns false.
        if (!ok) {
            error = "bad value '" + value + "' of '" + key + "'";
            return false;
        }
    }
    return true;
}

} // namespace

// Reads the template line by line into this workbook, recording a problem for each bad line and
// going on with the next, so one load reports every problem it can; only too many styled cells
// stops it early. Sheets, formats and cells added before a problem stay in the workbook even when
// false is returned.
bool CXlWorkbook::LoadTemplate(const std::string& bytes, std::vector<CXlTemplateProblem>& problems)
{
    // Format names map to format indexes for this load only; a style line can use a name only
    // after its format line, a later format line of the same name replaces the mapping, and equal
    // formats share one index through AddFormat.
    std::map<std::string, uint32_t> named;
    long styled = 0;
    int lineNo = 0;
    size_t start = 0;
    // Records the problem with the number of the line being read, counted from 1.
    auto problem = [&](const std::string& text) { problems.push_back({lineNo, CString::FromUtf8(text)}); };
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string rest = bytes.substr(start, end - start);
        // A last line without a newline is still read, and a trailing newline ends the loop
        // without an extra empty line.
        start = end + 1;
        ++lineNo;
        // A UTF-8 byte order mark is dropped from the first line only, so a template saved with
        // one still starts with a command.
        if (lineNo == 1 && rest.compare(0, 3, "\xEF\xBB\xBF") == 0)
            rest.erase(0, 3);
        rest = Trim(rest);
        // Blank lines and lines starting with # are skipped but still counted, so line numbers in
        // problems match the file.
        if (rest.empty() || rest[0] == '#')
            continue;
        const std::string command = NextWord(rest);
        if (command == "sheet") {
            // The limit counts bytes of the raw text before Unescape, so a name with escapes or
            // non-ASCII characters reaches it sooner.
            if (rest.empty() || rest.size() > 31) {
                problem("a sheet needs a name of 1 to 31 characters");
                continue;
            }
            const CString name = CString::FromUtf8(Unescape(rest));
            // FindSheet ignores case, so "DATA" after "Data" is a duplicate too.
            if (FindSheet(name) >= 0) {
                problem("sheet '" + rest + "' is there twice");
                continue;
            }
            AddSheet(name);
            continue;
        }
        // Format lines are workbook-wide, so they may come before the first sheet.
        if (command == "format") {
            const std::string name = NextWord(rest);
            CXlFormat f;
            std::string error;
            if (name.empty())
                problem("a format needs a name");
            else if (!ParseFormat(rest, f, error))
                problem(error);
            else
                named[name] = AddFormat(f);
            continue;
        }
        // Every command from here on needs a sheet and writes to the last one added.
        if (sheets.empty()) {
            problem("'" + command + "' before the first sheet");
            continue;
        }
        CXlSheet& sheet = sheets.back();
        if (command == "width") {
            int first = 0, last = 0;
            double width = 0;
            const std::string cols = NextWord(rest);
            if (!ParseColumns(cols, first, last) || !ParseNumber(rest, width) || width < 0 || width > 255) {
                problem("width needs columns and a width from 0 to 255");
                continue;
            }
            // Columns past the current end are added with width 0, which reads as the default
            // width.
            if (static_cast<int>(sheet.columnWidths.size()) <= last)
                sheet.columnWidths.resize(static_cast<size_t>(last) + 1, 0.0);
            for (int c = first; c <= last; ++c)
                sheet.columnWidths[static_cast<size_t>(c)] = width;
        } else if (command == "height") {
            const std::string rowText = NextWord(rest);
            double height = 0;
            int col = 0, row = 0;
            // Prefixing column "A" lets XlParseCell read a bare row number: "height 3 20" reads
            // "A3", row 2, with height 20.
            if (!XlParseCell("A" + rowText, col, row) || row >= kMaxTemplateRow || !ParseNumber(rest, height) ||
                height < 0 || height > 409) {
                problem("height needs a row and a height from 0 to 409");
                continue;
            }
            if (static_cast<int>(sheet.rowHeights.size()) <= row)
                sheet.rowHeights.resize(static_cast<size_t>(row) + 1, 0.0);
            sheet.rowHeights[static_cast<size_t>(row)] = height;
        } else if (command == "style") {
            CXlArea area;
            const std::string range = NextWord(rest);
            // The whole rest of the line is the format name, so any word after the name makes the
            // lookup fail.
            const auto it = named.find(rest);
            if (!ParseArea(range, area)) {
                problem("bad range '" + range + "'");
            } else if (it == named.end()) {
                problem("unknown format '" + rest + "'");
            } else {
                // The area's cell count joins the budget before any cell is written, as a long
                // product: A1:J200 adds 200 rows times 10 columns, 2000.
                styled += static_cast<long>(area.r2 - area.r1 + 1) * (area.c2 - area.c1 + 1);
                if (styled > kMaxStyledCells) {
                    problem("too many styled cells");
                    return false;
                }
                // Every cell of the area is created if missing, even without a value, so styling a
                // range grows the sheet to cover it.
                for (int r = area.r1; r <= area.r2; ++r)
                    for (int c = area.c1; c <= area.c2; ++c)
                        sheet.At(r, c).format = it->second;
            }
        } else if (command == "text" || command == "number" || command == "formula") {
            int col = 0, row = 0;
            const std::string ref = NextWord(rest);
            // A single cell is checked against both bounds here, since it does not pass through
            // ParseArea.
            if (!XlParseCell(ref, col, row) || row >= kMaxTemplateRow || col >= kMaxTemplateCol) {
                problem("bad cell '" + ref + "'");
                continue;
            }
            CXlCell& cell = sheet.At(row, col);
            if (command == "text") {
                cell.type = CXlCell::Text;
                // Texts are unescaped before they go to the pool, so "\n" becomes a line break
                // inside the cell.
                cell.text = AddText(Unescape(rest));
            } else if (command == "number") {
                double value = 0;
                if (!ParseNumber(rest, value)) {
                    problem("bad number '" + rest + "'");
                    continue;
                }
                cell.type = CXlCell::Number;
                cell.number = value;
            } else {
                // A formula is stored as written, leading = included, with no unescaping.
                if (rest.empty() || rest[0] != '=') {
                    problem("a formula starts with '='");
                    continue;
                }
                cell.type = CXlCell::Formula;
                cell.text = AddText(rest);
            }
        } else if (command == "header") {
            // The text is unescaped like cell texts and goes to the left part of the header.
            sheet.leftHeader = CString::FromUtf8(Unescape(rest));
        } else if (command == "landscape") {
            // Anything after landscape on the line is ignored.
            sheet.landscape = true;
        } else {
            problem("unknown command '" + command + "'");
        }
    }
    // A template with no sheet fails even without other problems; when there are others, they are
    // reported instead, and this problem carries the number of the last line read.
    if (sheets.empty() && problems.empty())
        problems.push_back({lineNo, CString(u"the template has no sheet")});
    // The result tests the whole vector, so a vector handed in with entries already makes the load
    // report failure.
    return problems.empty();
}
