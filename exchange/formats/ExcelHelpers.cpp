// Cell references, line splitting and ending the spreadsheet application for the spreadsheet export.
#include "exchange/formats/ExcelHelpers.h"

#include "automation/Application.h"

CString GetExcelCellName(int column, int row)
{
    CString name;
    if (column <= 26) {
        name.Format(u"%c%d", static_cast<char16_t>(65 + (column - 1)), row);
    } else {
        name.Format(u"%c%c%d", static_cast<char16_t>(64 + (column - 1) / 26),
                    static_cast<char16_t>(65 + (column - 1) % 26), row);
    }
    return name;
}

void SplitLines(const CString& text, CStringArray& lines)
{
    lines.RemoveAll();
    int start = 0;
    for (;;) {
        const int lf = text.Find(u'\n', start);
        if (lf < 0)
            break;
        // Drop the CR of a CR LF line end, and only when it is there.
        int end = lf;
        if (end > start && text[end - 1] == u'\r')
            --end;
        lines.Add(text.Mid(start, end - start));
        start = lf + 1;
    }
    lines.Add(text.Mid(start));
}

void QuitExcel(_Application& application)
{
    application.SetDisplayAlerts(FALSE);
    application.Quit();
    application.ReleaseDispatch();
}
