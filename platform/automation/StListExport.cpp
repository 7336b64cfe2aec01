// The parts-list export: rows copied from the template's article row, a sum row, the template rows removed.
#include "automation/StListExport.h"

#include <filesystem>

#include "automation/Application.h"

namespace {

// Rows of the format template (1-based): the article row, the sum row; the list starts below them.
constexpr int kArticleRow = 5;
constexpr int kSumRow = 6;
constexpr int kFirstRow = 8;
constexpr int kLastColumn = 7; // A number, B quantity, C unit, D item number, E text, F price, G total

CString Cell(int column, int row)
{
    CString name;
    name.Format(u"%c%d", static_cast<char16_t>(u'A' + column - 1), row);
    return name;
}

bool Exists(const CString& path)
{
    std::error_code ec;
    return !path.IsEmpty() && std::filesystem::is_regular_file(path.ToUtf8(), ec);
}

} // namespace

bool CStListExport::CreateStList(const std::vector<CArticle>& articles, const CString& target,
                                 const CString& formatTemplate, const CString& emptyTemplate, bool withPrices,
                                 CString& error)
{
    const bool formatted = Exists(formatTemplate);
    if (!formatted && !Exists(emptyTemplate)) {
        error = u"No template for the parts list: '" + formatTemplate + u"'";
        return false;
    }
    _Application app;
    if (!app.CreateDispatch(u"Excel.Application")) {
        error = u"No spreadsheet application";
        return false;
    }
    try {
        app.SetDisplayAlerts(FALSE);
        Workbooks books = app.GetWorkbooks();
        _Workbook book = books.Add(COleVariant(formatted ? formatTemplate : emptyTemplate));
        Worksheets sheets = book.GetSheets();
        _Worksheet sheet = sheets.GetItem(COleVariant(1L));
        auto set = [&](int column, int row, const COleVariant& value) {
            sheet.GetRange(COleVariant(Cell(column, row))).SetValue(value);
        };
        int row = kFirstRow;
        for (const CArticle& a : articles) {
            if (formatted) {
                sheet.GetRange(COleVariant(Cell(1, kArticleRow)), COleVariant(Cell(kLastColumn, kArticleRow))).Copy();
                sheet.GetRange(COleVariant(Cell(1, row))).Select();
                sheet.Paste();
            }
            set(1, row, COleVariant(static_cast<long>(a.Number + 1)));
            set(2, row, COleVariant(a.Quantity));
            set(3, row, a.Unit.IsEmpty() ? COleVariant() : COleVariant(a.Unit));
            set(4, row, a.ItemNo.IsEmpty() ? COleVariant() : COleVariant(a.ItemNo));
            set(5, row, a.Text.IsEmpty() ? COleVariant() : COleVariant(a.Text));
            if (withPrices) {
                set(6, row, COleVariant(a.Price));
                // A row's total is rounded to the cent, as a position's total is: the list's sum is the sum of
                // the totals it shows.
                sheet.GetRange(COleVariant(Cell(7, row)))
                    .SetFormula(u"=ROUND(" + Cell(2, row) + u"*" + Cell(6, row) + u",2)");
            }
            ++row;
        }
        if (formatted) {
            sheet.GetRange(COleVariant(Cell(1, kSumRow)), COleVariant(Cell(kLastColumn, kSumRow))).Copy();
            sheet.GetRange(COleVariant(Cell(1, row))).Select();
            sheet.Paste();
        }
        if (withPrices && !articles.empty())
            sheet.GetRange(COleVariant(Cell(7, row)))
                .SetFormula(u"=SUM(" + Cell(7, kFirstRow) + u":" + Cell(7, row - 1) + u")");
        if (formatted)
            sheet.GetRange(COleVariant(Cell(1, kArticleRow)), COleVariant(u"IV7")).Delete(xlShiftUp);
        book.SaveAs(COleVariant(target));
        app.SetDisplayAlerts(FALSE);
        app.Quit();
        return true;
    } catch (CException* e) {
        char16_t buffer[512] = {};
        e->GetErrorMessage(buffer, 512);
        error = buffer;
        e->Delete();
    }
    app.Quit();
    return false;
}
