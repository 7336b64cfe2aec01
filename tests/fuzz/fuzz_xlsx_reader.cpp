// Workbook reader: any bytes given as an .xlsx workbook are refused with a reason or read, and what is read is
// walked cell by cell; the same bytes then go through the article and table workbook imports of a data set.
#include <fstream>
#include <string>

#include "MatFuzzSupport.h"
#include "automation/XlWorkbook.h"
#include "material/store/MatWorkbook.h"

TV_FUZZ_TARGET(xlsx_reader)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CXlWorkbook book;
    CString error;
    if (!book.ReadXlsx(bytes, error))
        return 0;
    size_t texts = 0;
    for (const CXlSheet& sheet : book.sheets)
        for (const auto& row : sheet.rows)
            for (const CXlCell& cell : row)
                if (cell.type == CXlCell::Text)
                    texts += book.Text(cell.text).size();
    (void)texts;

    fuzz::MatLibraryRun run;
    const std::string path = fuzz::ScratchDir() + "/fuzz.xlsx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    MmdCreateDataSet(u"FUZZ", u"Fuzz", nullptr);
    CMatWorkbookImport import;
    import.ImportArticles(CString::FromUtf8(path));
    import.LoadTables(CString::FromUtf8(path));
    return 0;
}
