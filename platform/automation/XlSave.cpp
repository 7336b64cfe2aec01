// Saving the in-memory workbook as .xlsx through libxlsxwriter, beside the target and renamed into place.
#include "automation/XlWorkbook.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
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

// libxlsxwriter writes lines of its own to standard error ("[ERROR][./src/packager.c:1541]: Error in closing
// member in the zipfile"), in English and with no way to turn them off; what the user reads is the cause its
// status and the system's error give. While it works, standard error goes into a buffer in memory (a full disk
// is no place for it either); what anybody else in the process wrote there meanwhile is passed on afterwards.
class CXlsxWriterLog
{
public:
    CXlsxWriterLog()
    {
        m_buffer = ::memfd_create("xlsxwriter-log", MFD_CLOEXEC);
        if (m_buffer < 0)
            return;
        std::fflush(stderr);
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_saved < 0 || ::dup2(m_buffer, STDERR_FILENO) < 0) {
            if (m_saved >= 0)
                ::close(m_saved);
            m_saved = -1;
        }
    }
    ~CXlsxWriterLog()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            PassOnOthers();
        }
        if (m_buffer >= 0)
            ::close(m_buffer);
    }
    CXlsxWriterLog(const CXlsxWriterLog&) = delete;
    CXlsxWriterLog& operator=(const CXlsxWriterLog&) = delete;

private:
    void PassOnOthers() const
    {
        constexpr size_t kMostKept = 1 << 20;
        std::string text(kMostKept, '\0');
        size_t got = 0;
        while (got < kMostKept) {
            const ssize_t n = ::pread(m_buffer, text.data() + got, kMostKept - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.rfind("[ERROR]", 0) != 0 && line.rfind("[WARNING]", 0) != 0)
                (void)!::write(STDERR_FILENO, line.data(), line.size());
            at = end;
        }
    }
    int m_buffer = -1;
    int m_saved = -1;
};

// Why the writer stopped, in the user's words; err is the system's error where the writer met one.
CString XlsxWriterFailureText(lxw_error status, int err)
{
    if (err != 0)
        return AfxFileErrorText(err);
    switch (status) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return AfxFileErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return AfxFileErrorText(EIO);
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return u"Der Name eines Tabellenblatts ist in einer Arbeitsmappe nicht möglich.";
    case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return u"Ein Text ist für eine Arbeitsmappe zu lang.";
    default:
        return CString::Formatted(u"Die Arbeitsmappe konnte nicht geschrieben werden (Fehler %d beim Schreiben der "
                                  u"Arbeitsmappe).",
                                  static_cast<int>(status));
    }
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
    const CXlsxWriterLog writerLog;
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
        error = XlsxWriterFailureText(status, closed != LXW_NO_ERROR ? closeErr : 0);
        AfxAbandonTemp(fd, temp);
        return false;
    }
    if (const int err = AfxCommitTemp(fd, temp, path)) {
        error = AfxWriteErrorText(path, err);
        return false;
    }
    return true;
}
