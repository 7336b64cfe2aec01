// Wrappers of the spreadsheet's objects over the in-memory workbook.
#include "automation/Excel.h"

#include <fstream>
#include <sstream>

#include "afx/AfxFileSafe.h"
#include "automation/Application.h"

namespace {

// Raises the error the way the spreadsheet's automation does. The exception is allocated on the
// heap and thrown by pointer, so the catcher must Delete it. Its error code is the constructor's
// default.
[[noreturn]] void Fail(const CString& text)
{
    throw new COleDispatchException(text);
}

// Gives a queued test failure for this call's name its chance to fire. Unlike Record, it adds no
// entry to the call log, which keeps the log short for calls made per cell.
void Check(const char16_t* call)
{
    CAutomationLog::MayFail(call);
}

// Returns the workbook when there is one. A null pointer, such as after _Workbook::Close, raises
// an error that names the call instead of being dereferenced.
std::shared_ptr<CXlWorkbook> Need(const std::shared_ptr<CXlWorkbook>& book, const char16_t* call)
{
    if (!book)
        Fail(CString(u"No workbook for ") + call);
    return book;
}

// A cell name of a variant ("B7", "$B$7").
void ParseCellArg(const COleVariant& v, int& col, int& row)
{
    // Only a VT_BSTR is read. Any other variant is parsed as an empty text, and on failure the
    // message shows the text that was tried.
    const CString text = v.vt == VT_BSTR ? v.GetString() : CString();
    if (!XlParseCell(text.ToUtf8(), col, row))
        Fail(u"Invalid cell reference '" + text + u"'");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

void FormatConditions::Delete()
{
    // Only gives a queued test failure its chance; the workbook is not changed.
    Check(u"FormatConditions.Delete");
}

// Orders the corners so that r1 <= r2 and c1 <= c2 hold for every range, whatever order the cells
// came in. Row 5 column 3 and row 2 column 7 become rows 2..5 and columns 3..7. Every loop over
// the range relies on this.
Range::Range(std::shared_ptr<CXlWorkbook> book, int sheetId, int r1, int c1, int r2, int c2)
    : m_pBook(std::move(book)), m_nSheetId(sheetId), m_r1(std::min(r1, r2)), m_c1(std::min(c1, c2)),
      m_r2(std::max(r1, r2)), m_c2(std::max(c1, c2))
{
}

// Turns the stable sheet id into the sheet's current position in the book, since positions shift
// when a sheet is deleted. Each Range method calls it first, so a queued failure, a closed book or
// a deleted sheet raises before anything changes.
int Range::SheetIndex(const char16_t* call) const
{
    Check(call);
    const int index = Need(m_pBook, call)->IndexOfId(m_nSheetId);
    if (index < 0)
        Fail(CString(u"The sheet of the range is gone: ") + call);
    return index;
}

void Range::SetValue(const COleVariant& value)
{
    CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Range.SetValue"))];
    // Stays as constructed for an empty or null variant; the loop below treats that as clearing
    // the cells.
    CXlCell filled;
    if (value.vt == VT_BSTR) {
        filled.type = CXlCell::Text;
        // The text goes into the book's text table once, and the cell keeps the returned index. It
        // is stored unparsed, so "=A1" stays a text.
        filled.text = m_pBook->AddText(value.GetString().ToUtf8());
    } else if (!value.IsEmptyOrNull()) {
        double number = 0;
        // A variant that is neither text nor convertible by AfxVariantToDouble raises before any
        // cell is touched.
        if (!AfxVariantToDouble(value, number))
            Fail(u"Range.SetValue: the value is no number and no text");
        filled.type = CXlCell::Number;
        filled.number = number;
    }
    for (int r = m_r1; r <= m_r2; ++r)
        for (int c = m_c1; c <= m_c2; ++c) {
            // Clearing only touches cells that are already present, so emptying a large range adds
            // no cells.
            if (filled.type == CXlCell::Empty && !sheet.Find(r, c))
                continue;
            CXlCell& cell = sheet.At(r, c);
            // The cell's format is saved around the assignment, so writing a value keeps the
            // template's formatting.
            const uint32_t format = cell.format;
            cell = filled;
            cell.format = format;
        }
}

void Range::SetFormula(const CString& formula)
{
    CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Range.SetFormula"))];
    std::string text = formula.ToUtf8();
    // A missing leading "=" is added: "SUM(A1:A3)" is stored as "=SUM(A1:A3)", and an empty
    // formula becomes "=".
    if (text.empty() || text[0] != '=')
        text.insert(text.begin(), '=');
    // One text entry serves the whole range, so every cell gets the same formula text, with
    // references not shifted per cell.
    const uint32_t index = m_pBook->AddText(std::move(text));
    for (int r = m_r1; r <= m_r2; ++r)
        for (int c = m_c1; c <= m_c2; ++c) {
            // Only type and text change; the cell's format is left alone.
            CXlCell& cell = sheet.At(r, c);
            cell.type = CXlCell::Formula;
            cell.text = index;
        }
}

void Range::SetNumberFormat(const CString& format)
{
    CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Range.SetNumberFormat"))];
    for (int r = m_r1; r <= m_r2; ++r)
        for (int c = m_c1; c <= m_c2; ++c) {
            CXlCell& cell = sheet.At(r, c);
            // A copy of the cell's current format is changed, and AddFormat gives the index to
            // store. The entry at the old index is never modified, so other cells that use it keep
            // their number format.
            CXlFormat f = m_pBook->formats[cell.format];
            f.numFormat = format.ToUtf8();
            cell.format = m_pBook->AddFormat(f);
        }
}

COleVariant Range::GetValue() const
{
    const CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Range.GetValue"))];
    // Only the top-left cell is read, whatever the size of the range.
    const CXlCell* cell = sheet.Find(m_r1, m_c1);
    if (!cell || cell->type == CXlCell::Empty)
        return COleVariant();
    if (cell->type == CXlCell::Number)
        return COleVariant(cell->number);
    // Text and formula cells both keep a text index, so a formula cell returns its formula text,
    // not a computed result.
    return COleVariant(CString::FromUtf8(m_pBook->Text(cell->text)));
}

CString Range::GetFormula() const
{
    const CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Range.GetFormula"))];
    const CXlCell* cell = sheet.Find(m_r1, m_c1);
    // Number, text and absent cells all give an empty string.
    return cell && cell->type == CXlCell::Formula ? CString::FromUtf8(m_pBook->Text(cell->text)) : CString();
}

void Range::Copy()
{
    // Records the area on the book for _Worksheet::Paste; no cell is read here.
    const int sheet = SheetIndex(u"Range.Copy");
    m_pBook->clipboard = CXlArea{sheet, m_r1, m_c1, m_r2, m_c2};
}

void Range::Select()
{
    const int sheet = SheetIndex(u"Range.Select");
    // The book keeps one selection for all its sheets, and _Worksheet::Paste requires it to lie on
    // the pasting sheet.
    m_pBook->selection = CXlArea{sheet, m_r1, m_c1, m_r2, m_c2};
}

void Range::Delete(long shift)
{
    const int sheet = SheetIndex(u"Range.Delete");
    // Any other enumeration value raises before the book changes. The bool passed below tells
    // DeleteCells which of the two shifts was asked for.
    if (shift != xlShiftUp && shift != xlShiftToLeft)
        Fail(u"Range.Delete: unknown shift");
    m_pBook->DeleteCells(CXlArea{sheet, m_r1, m_c1, m_r2, m_c2}, shift == xlShiftUp);
}

FormatConditions Range::GetFormatConditions()
{
    // Called only for its checks. The returned object carries the book but no sheet or area.
    SheetIndex(u"Range.GetFormatConditions");
    FormatConditions conditions;
    conditions.m_pBook = m_pBook;
    return conditions;
}

// ---------------------------------------------------------------------------------------------------------------

void PageSetup::SetLeftHeader(const CString& text)
{
    Check(u"PageSetup.SetLeftHeader");
    // The same lookup Range::SheetIndex does: an id whose sheet was deleted raises instead of
    // writing a header.
    const int index = Need(m_pBook, u"PageSetup.SetLeftHeader")->IndexOfId(m_nSheetId);
    if (index < 0)
        Fail(u"PageSetup.SetLeftHeader: the sheet is gone");
    m_pBook->sheets[static_cast<size_t>(index)].leftHeader = text;
}

void PageSetup::SetPrintArea(const CString& area)
{
    Check(u"PageSetup.SetPrintArea");
    // A queued failure, a closed book or a deleted sheet raises before the area is parsed.
    const int index = Need(m_pBook, u"PageSetup.SetPrintArea")->IndexOfId(m_nSheetId);
    if (index < 0)
        Fail(u"PageSetup.SetPrintArea: the sheet is gone");
    // "$A:$X" or "A:X": whole columns.
    std::string text = area.ToUtf8();
    // Dollar signs are dropped so that "$A:$X" and "A:X" parse alike.
    std::erase(text, '$');
    const size_t colon = text.find(':');
    int first = 0, last = 0, row = 0;
    // A row "1" is appended to each side so the cell parser accepts it, and the row is discarded.
    // "A" becomes "A1", giving column 0, and "X" becomes "X1", giving column 23. A text without a
    // colon raises.
    if (colon == std::string::npos || !XlParseCell(text.substr(0, colon) + "1", first, row) ||
        !XlParseCell(text.substr(colon + 1) + "1", last, row))
        Fail(u"Invalid print area '" + area + u"'");
    CXlSheet& sheet = m_pBook->sheets[static_cast<size_t>(index)];
    // Reversed columns such as "X:A" are stored in order.
    sheet.printFirstCol = std::min(first, last);
    sheet.printLastCol = std::max(first, last);
}

// ---------------------------------------------------------------------------------------------------------------

int _Worksheet::SheetIndex(const char16_t* call) const
{
    // Same rules as Range::SheetIndex, with its own message.
    Check(call);
    const int index = Need(m_pBook, call)->IndexOfId(m_nSheetId);
    if (index < 0)
        Fail(CString(u"The sheet is gone: ") + call);
    return index;
}

BOOL _Worksheet::IsValid() const
{
    // Makes no Check and raises nothing: a closed workbook or a deleted sheet just gives FALSE.
    return m_pBook && m_pBook->IndexOfId(m_nSheetId) >= 0;
}

Range _Worksheet::GetRange(const COleVariant& cell1)
{
    // The sheet is checked before the argument, so a deleted sheet is reported instead of a cell
    // error.
    SheetIndex(u"Worksheet.GetRange");
    int col = 0, row = 0;
    ParseCellArg(cell1, col, row);
    // A one-cell range: both corners are the same cell.
    return Range(m_pBook, m_nSheetId, row, col, row, col);
}

Range _Worksheet::GetRange(const COleVariant& cell1, const COleVariant& cell2)
{
    SheetIndex(u"Worksheet.GetRange");
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    ParseCellArg(cell1, c1, r1);
    ParseCellArg(cell2, c2, r2);
    // The Range constructor orders the corners, so "C9","A2" gives the same range as "A2","C9".
    return Range(m_pBook, m_nSheetId, r1, c1, r2, c2);
}

void _Worksheet::Paste()
{
    const int index = SheetIndex(u"Worksheet.Paste");
    const CXlArea& at = m_pBook->selection;
    // Both checks raise before the book changes: when nothing was copied, or when the selection is
    // on another sheet.
    if (!m_pBook->clipboard.IsValid())
        Fail(u"Worksheet.Paste: nothing was copied");
    if (at.sheet != index)
        Fail(u"Worksheet.Paste: nothing is selected on the sheet");
    // Pastes at the selection's top-left cell, whatever the selection's size.
    m_pBook->Paste(index, at.r1, at.c1);
}

void _Worksheet::Select()
{
    // Select and Activate do the same here: each makes this sheet the active one.
    m_pBook->activeSheet = SheetIndex(u"Worksheet.Select");
}

void _Worksheet::Activate()
{
    m_pBook->activeSheet = SheetIndex(u"Worksheet.Activate");
}

void _Worksheet::Delete()
{
    const int index = SheetIndex(u"Worksheet.Delete");
    // The name is read for the log while the sheet still exists. Record may raise a queued
    // failure, which leaves the sheet in place.
    CAutomationLog::Record(u"Worksheet.Delete(" + m_pBook->sheets[static_cast<size_t>(index)].name + u")");
    // Afterwards this wrapper's id no longer resolves, so its later calls raise "The sheet is
    // gone".
    m_pBook->DeleteSheet(index);
}

CString _Worksheet::GetName() const
{
    return m_pBook->sheets[static_cast<size_t>(SheetIndex(u"Worksheet.GetName"))].name;
}

PageSetup _Worksheet::GetPageSetup()
{
    // Only the check runs here. The setup keeps the sheet's id rather than its position, so it
    // stays on this sheet when others are deleted.
    SheetIndex(u"Worksheet.GetPageSetup");
    PageSetup setup;
    setup.m_pBook = m_pBook;
    setup.m_nSheetId = m_nSheetId;
    return setup;
}

// ---------------------------------------------------------------------------------------------------------------

long Worksheets::GetCount() const
{
    Check(u"Worksheets.GetCount");
    return static_cast<long>(Need(m_pBook, u"Worksheets.GetCount")->sheets.size());
}

_Worksheet Worksheets::GetItem(const COleVariant& index)
{
    Check(u"Worksheets.GetItem");
    Need(m_pBook, u"Worksheets.GetItem");
    int i = -1;
    // A text is looked up as a sheet name, and anything else as a 1-based number. 1 gives position
    // 0, and the cast truncates, so 2.7 picks the second sheet. A variant that cannot be converted
    // keeps -1 and fails below.
    if (index.vt == VT_BSTR) {
        i = m_pBook->FindSheet(index.GetString());
    } else {
        double number = 0;
        if (AfxVariantToDouble(index, number))
            i = static_cast<int>(number) - 1;
    }
    if (i < 0 || i >= static_cast<int>(m_pBook->sheets.size()))
        Fail(u"Worksheets.GetItem: no such sheet");
    // The wrapper keeps the sheet's id, not its position, so it still refers to the same sheet
    // after others are deleted.
    return _Worksheet(m_pBook, m_pBook->sheets[static_cast<size_t>(i)].id);
}

long Worksheets::GetItemIdx(const CString& name) const
{
    Check(u"Worksheets.GetItemIdx");
    const int i = Need(m_pBook, u"Worksheets.GetItemIdx")->FindSheet(name);
    // FindSheet's 0-based position is shown 1-based, matching GetItem's numbering; not found stays
    // -1.
    return i < 0 ? -1 : i + 1;
}

// ---------------------------------------------------------------------------------------------------------------

Worksheets _Workbook::GetSheets()
{
    Check(u"Workbook.GetSheets");
    Worksheets sheets;
    // A queued failure fires first, then a closed workbook raises.
    sheets.m_pBook = Need(m_pBook, u"Workbook.GetSheets");
    return sheets;
}

Worksheets _Workbook::GetWorksheets()
{
    // The same as GetSheets, including its check and log name.
    return GetSheets();
}

void _Workbook::SaveAs(const COleVariant& fileName)
{
    const CString path = fileName.vt == VT_BSTR ? fileName.GetString() : CString();
    // Logged before any check, so the attempt appears in the log even when it fails. A queued
    // failure raises here, before any file is written.
    CAutomationLog::Record(u"Workbook.SaveAs(" + path + u")");
    Need(m_pBook, u"Workbook.SaveAs");
    if (path.IsEmpty())
        Fail(u"Workbook.SaveAs: no file name");
    CString error;
    // A write failure carries XL_E_SAVEFAILED instead of the default code, and its description
    // names the path and the cause.
    if (!m_pBook->SaveXlsx(path.ToUtf8(), error))
        throw new COleDispatchException(CString::Formatted(u"Die Datei '%s' konnte nicht gespeichert werden.\n%s",
                                                           path, error),
                                        XL_E_SAVEFAILED);
}

void _Workbook::Close()
{
    CAutomationLog::Record(u"Workbook.Close()");
    // Drops only this wrapper's reference. The CXlWorkbook lives on while the application state or
    // any sheet, range or other wrapper still shares it. Later calls through this wrapper that use
    // Need raise "No workbook for".
    m_pBook.reset();
}

// ---------------------------------------------------------------------------------------------------------------

_Workbook Workbooks::Add(const COleVariant& templatePath)
{
    const CString path = templatePath.vt == VT_BSTR ? templatePath.GetString() : CString();
    // Logged first, so the request is recorded even when it then fails.
    CAutomationLog::Record(u"Workbooks.Add(" + path + u")");
    if (!m_pState)
        Fail(u"Workbooks.Add: no application");
    auto book = std::make_shared<CXlWorkbook>();
    if (path.IsEmpty()) {
        // Without a template path, the new book gets one empty sheet.
        book->AddSheet(u"Tabelle1");
    } else {
        std::string bytes;
        // Any nonzero result counts as failure. 64 << 20 = 67108864 is passed as the size
        // argument.
        if (AfxReadRegularFile(path.ToUtf8(), bytes, size_t(64) << 20) != 0)
            Fail(u"The template '" + path + u"' could not be opened.");
        std::vector<CXlTemplateProblem> problems;
        // All reported template problems are put into one message, one line each with its line
        // number.
        if (!book->LoadTemplate(bytes, problems)) {
            CString text = u"The template '" + path + u"' cannot be used:";
            for (const CXlTemplateProblem& p : problems)
                text.AppendFormat(u"\nline %d: %s", p.line, p.text);
            Fail(text);
        }
    }
    // The book is added to the application state only after it loaded, so a failed Add leaves
    // GetCount unchanged.
    m_pState->workbooks.push_back(book);
    _Workbook workbook;
    workbook.m_pBook = book;
    return workbook;
}

long Workbooks::GetCount() const
{
    // Without an application state, the count is zero.
    return m_pState ? static_cast<long>(m_pState->workbooks.size()) : 0;
}

long Window::GetWindowState() const
{
    Check(u"Window.GetWindowState");
    // Without a state, the normal window state is reported, and SetWindowState does nothing.
    return m_pState ? m_pState->windowState : xlNormal;
}

void Window::SetWindowState(long state)
{
    Check(u"Window.SetWindowState");
    if (m_pState)
        m_pState->windowState = state;
}

// The index is ignored: every item is a window over the same application state.
Window Windows::GetItem(const COleVariant&)
{
    Check(u"Windows.GetItem");
    Window window;
    window.m_pState = m_pState;
    return window;
}
