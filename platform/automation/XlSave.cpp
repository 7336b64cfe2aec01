// Saving the in-memory workbook as .xlsx through libxlsxwriter, beside the target and renamed into place.
#include "automation/XlWorkbook.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "automation/XlsxLib.h"

#include "afx/AfxFileSafe.h"

namespace {

// The spreadsheet holds at most this many characters in a cell.
constexpr size_t kMaxCellChars = 32767;

// XML cannot carry most control characters; a cell longer than the spreadsheet allows is cut at a character.
std::string CellText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x20 && ch != '\t' && ch != '\n')
            continue;
        if ((ch & 0xC0) != 0x80 && ++chars > kMaxCellChars)
            break;
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

lxw_format* MakeFormat(lxw_workbook* wb, const CXlFormat& f)
{
    lxw_format* format = lazyxlsx::workbook_add_format(wb);
    if (f.bold)
        lazyxlsx::format_set_bold(format);
    if (f.italic)
        lazyxlsx::format_set_italic(format);
    if (f.wrap)
        lazyxlsx::format_set_text_wrap(format);
    if (f.fontSize > 0)
        lazyxlsx::format_set_font_size(format, f.fontSize);
    if (!f.fontName.empty())
        lazyxlsx::format_set_font_name(format, f.fontName.c_str());
    if (f.fontColor)
        lazyxlsx::format_set_font_color(format, f.fontColor);
    if (f.fill) {
        lazyxlsx::format_set_pattern(format, LXW_PATTERN_SOLID);
        lazyxlsx::format_set_bg_color(format, f.fill);
    }
    if (f.borderTop)
        lazyxlsx::format_set_top(format, f.borderTop);
    if (f.borderBottom)
        lazyxlsx::format_set_bottom(format, f.borderBottom);
    if (f.borderLeft)
        lazyxlsx::format_set_left(format, f.borderLeft);
    if (f.borderRight)
        lazyxlsx::format_set_right(format, f.borderRight);
    static const uint8_t aligns[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
    if (f.align > 0 && f.align < 4)
        lazyxlsx::format_set_align(format, aligns[f.align]);
    if (f.valign == 1)
        lazyxlsx::format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    else if (f.valign == 2)
        lazyxlsx::format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    if (!f.numFormat.empty())
        lazyxlsx::format_set_num_format(format, f.numFormat.c_str());
    return format;
}

std::function<void(const CXlWorkbook&)>& SaveObserver()
{
    static std::function<void(const CXlWorkbook&)> observer;
    return observer;
}

} // namespace

void CXlWorkbook::SetSaveObserver(std::function<void(const CXlWorkbook&)> observer)
{
    SaveObserver() = std::move(observer);
}

bool CXlWorkbook::SaveXlsx(const std::string& path, CString& error) const
{
    if (SaveObserver())
        SaveObserver()(*this);
    // The workbook goes into a temporary of our own beside the target (made exclusively under a name nobody can
    // guess, no link followed), which the writer reaches through our descriptor.
    std::string temp;
    const int fd = AfxBeginReplace(path, temp);
    if (fd < 0) {
        error = AfxWriteErrorText(path, errno);
        return false;
    }
    const std::string written = "/proc/self/fd/" + std::to_string(fd);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out in order, so only one row is held at a time
    options.tmpdir = nullptr;
    lxw_workbook* wb = lazyxlsx::workbook_new_opt(written.c_str(), &options);
    if (!wb) {
        error = lazyxlsx::Loaded() ? AfxFileErrorText(errno ? errno : ENOMEM)
                                   : CString(u"libxlsxwriter.so.4 kann nicht geladen werden");
        AfxAbandonTemp(fd, temp);
        return false;
    }
    std::vector<lxw_format*> lxwFormats(formats.size(), nullptr);
    for (size_t i = 1; i < formats.size(); ++i)
        lxwFormats[i] = MakeFormat(wb, formats[i]);

    lxw_error status = LXW_NO_ERROR;
    for (size_t s = 0; s < sheets.size() && status == LXW_NO_ERROR; ++s) {
        const CXlSheet& sheet = sheets[s];
        lxw_worksheet* ws = lazyxlsx::workbook_add_worksheet(wb, sheet.name.ToUtf8().c_str());
        if (!ws) {
            error = u"Das Tabellenblatt '" + sheet.name + u"' konnte nicht angelegt werden.";
            lazyxlsx::workbook_close(wb);
            AfxAbandonTemp(fd, temp);
            return false;
        }
        for (size_t c = 0; c < sheet.columnWidths.size(); ++c)
            if (sheet.columnWidths[c] > 0)
                lazyxlsx::worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                               sheet.columnWidths[c], nullptr);
        if (!sheet.leftHeader.IsEmpty())
            lazyxlsx::worksheet_set_header(ws, ("&L" + sheet.leftHeader.ToUtf8()).c_str());
        if (sheet.printFirstCol >= 0)
            lazyxlsx::worksheet_print_area(ws, 0, static_cast<lxw_col_t>(sheet.printFirstCol), LXW_ROW_MAX - 1,
                                           static_cast<lxw_col_t>(sheet.printLastCol));
        if (sheet.landscape)
            lazyxlsx::worksheet_set_landscape(ws);
        if (static_cast<int>(s) == activeSheet)
            lazyxlsx::worksheet_activate(ws);

        // Results saved with the formulas, for readers that do not recalculate on opening.
        const std::vector<std::vector<std::pair<bool, double>>> results = XlFormulaResults(*this, sheet);
        const size_t rowCount = std::max(sheet.rows.size(), sheet.rowHeights.size());
        for (size_t r = 0; r < rowCount && status == LXW_NO_ERROR; ++r) {
            const lxw_row_t row = static_cast<lxw_row_t>(r);
            if (r < sheet.rowHeights.size() && sheet.rowHeights[r] > 0)
                lazyxlsx::worksheet_set_row(ws, row, sheet.rowHeights[r], nullptr);
            if (r >= sheet.rows.size())
                continue;
            const std::vector<CXlCell>& cells = sheet.rows[r];
            for (size_t c = 0; c < cells.size() && status == LXW_NO_ERROR; ++c) {
                const CXlCell& cell = cells[c];
                lxw_format* format = lxwFormats[cell.format];
                const lxw_col_t col = static_cast<lxw_col_t>(c);
                switch (cell.type) {
                case CXlCell::Number:
                    status = lazyxlsx::worksheet_write_number(ws, row, col, cell.number, format);
                    break;
                case CXlCell::Text:
                    if (pool[cell.text].empty())
                        status = format ? lazyxlsx::worksheet_write_blank(ws, row, col, format) : LXW_NO_ERROR;
                    else
                        status =
                            lazyxlsx::worksheet_write_string(ws, row, col, CellText(pool[cell.text]).c_str(), format);
                    break;
                case CXlCell::Formula:
                    if (c < results[r].size() && results[r][c].first)
                        status = lazyxlsx::worksheet_write_formula_num(ws, row, col, pool[cell.text].c_str(), format,
                                                                       results[r][c].second);
                    else
                        status = lazyxlsx::worksheet_write_formula(ws, row, col, pool[cell.text].c_str(), format);
                    break;
                default:
                    if (format)
                        status = lazyxlsx::worksheet_write_blank(ws, row, col, format);
                    break;
                }
            }
        }
    }
    errno = 0;
    const lxw_error closed = lazyxlsx::workbook_close(wb);
    const int closeErr = errno;
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        // The writer's own texts are English and name no cause; a failed write of the file has one.
        if (closed != LXW_NO_ERROR && closeErr != 0)
            error = AfxFileErrorText(closeErr);
        else if (status == LXW_ERROR_CREATING_XLSX_FILE || status == LXW_ERROR_CREATING_TMPFILE ||
                 status == LXW_ERROR_ZIP_FILE_OPERATION || status == LXW_ERROR_ZIP_CLOSE)
            error = AfxFileErrorText(EIO);
        else
            error = u"Die Arbeitsmappe konnte nicht geschrieben werden: " +
                    CString::FromUtf8(lazyxlsx::lxw_strerror(status));
        AfxAbandonTemp(fd, temp);
        return false;
    }
    if (const int err = AfxCommitTemp(fd, temp, path)) {
        error = AfxWriteErrorText(path, err);
        return false;
    }
    return true;
}
