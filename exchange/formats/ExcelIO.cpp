// Spreadsheet export: the LV as a tender form, the price comparison with its sums, and the plain position table.
// Every row is a copy of a formatted template row; the template rows are deleted in one step at the end.
#include "exchange/formats/ExcelIO.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "automation/StListExport.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/formats/ExcelHelpers.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "hollix/DllModule.h"
#include "hollix/Localizer.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

// The source name that every error report of this file is filed under.
const char16_t* const kSource = u"ExcelIO";

// The cell name for a column and row counted from 1, e.g. Cell(13, 9) is "M9"; every writer below
// addresses cells this way.
CString Cell(int column, int row)
{
    return GetExcelCellName(column, row);
}

// The letters of a column ("M" for 13).
CString ColumnLetters(int column)
{
    // The column's name in row 1, e.g. "M1" for 13 or "AA1" for 27; dropping its last character,
    // the single digit of the row, leaves only the letters.
    CString name = Cell(column, 1);
    return name.Left(name.GetLength() - 1);
}

CString FormatDate(const COleDateTime& date, const char16_t* format)
{
    // An invalid date and a date whose value is 0 both give an empty text, so an unset date leaves
    // its cell empty instead of showing the base date.
    if (date.GetStatus() != COleDateTime::valid || date.m_dt == 0.0)
        return CString();
    return date.Format(format);
}

CString JoinCells(const std::vector<CString>& cells)
{
    // The cells joined by commas into a formula's argument list: {"N9", "Q9"} gives "N9,Q9". No
    // cells give an empty text, which is why the callers check for an empty list before building
    // MIN or MAX.
    CString list;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            list += u",";
        list += cells[i];
    }
    return list;
}

// Failures of the automation calls end the export; the text says which call and why.
struct CExcelFailure
{
    CString text;
};

CString ExceptionText(CException* e)
{
    // A zeroed buffer of 512 characters: an exception that writes no message yields an empty text,
    // and a longer message is cut to fit the buffer.
    char16_t buffer[512] = {};
    e->GetErrorMessage(buffer, 512);
    return CString(buffer);
}

void ReportCommunicationError(int line, const CString& detail)
{
    // The general message, with the exception's detail on a second line only when there is one.
    CString text = TravexTranslate(u"Fehler bei der Kommunikation mit Excel.");
    if (!detail.IsEmpty())
        text += u"\n" + detail;
    ReportError(kSource, line, text, MB_ICONSTOP);
}

// The user ended the export at the status-bar progress: thrown from the node writers, caught by the export, which
// then saves nothing (an existing file stays as it was).
struct ExportCancelled
{
};

void StepProgress(int quiet)
{
    // A quiet export neither steps the progress nor checks it, so it cannot be cancelled.
    if (quiet)
        return;
    StepStatusProgress();
    // Thrown after the step has been counted; the export's handler turns it into -1.
    if (StatusProgressCancelled())
        throw ExportCancelled{};
}

// The export ended by the user: the application quit without saving, the progress ended; -1.
int CancelledExport(_Application& app)
{
    // A failure while quitting is swallowed, so the progress is always hidden and -1 is returned.
    try {
        QuitExcel(app);
    } catch (CException* e) {
        e->Delete();
    }
    HideStatusProgress();
    return -1;
}

// A failed automation call: the message, the application quit whatever else fails, the progress ended; 0.
int FailedExport(_Application& app, CException* e, int line, bool hideProgress)
{
    // The text and the error code are both taken before e->Delete, because the exception must not
    // be touched once deleted.
    const CString detail = ExceptionText(e);
    // A workbook that could not be written is a file problem, told with its file and cause alone.
    auto* dispatch = dynamic_cast<COleDispatchException*>(e);
    // Only a dispatch exception can carry the save-failed code; every other failure is told as a
    // communication error.
    const bool saveFailed = dispatch != nullptr && dispatch->m_scError == XL_E_SAVEFAILED;
    e->Delete();
    if (saveFailed)
        ReportError(kSource, line, detail, MB_ICONSTOP);
    else
        ReportCommunicationError(line, detail);
    // Quitting may fail again after the first failure; that second exception is deleted so the
    // caller still gets 0.
    try {
        QuitExcel(app);
    } catch (CException* again) {
        again->Delete();
    }
    if (hideProgress)
        HideStatusProgress();
    return 0;
}

// The existing target is replaced only once the new workbook is complete; here we learn early that it cannot be.
bool CheckTarget(const CString& target)
{
    // True when there is no file yet or when it can be replaced; only an existing file that cannot
    // be replaced stops the export, with a message naming it.
    if (!FileExists(target) || TravexCanReplaceFile(target))
        return true;
    CString text;
    text.Format(TravexTranslate(u"Die Datei\n'%s'\nkonnte nicht überschrieben werden."), target);
    ReportError(kSource, __LINE__, text, MB_ICONSTOP);
    return false;
}

// The named value as a number; a missing value and one that does not convert both give 0.
double NamedDouble(const CzanExchangeData& data, const char16_t* name)
{
    COleVariant value;
    double number = 0;
    if (data.NamedValues.Lookup(name, value) && AfxVariantToDouble(value, number))
        return number;
    return 0;
}

// Tells a missing or non-numeric named value apart from a stored 0, which NamedDouble cannot do.
bool HasNamedDouble(const CzanExchangeData& data, const char16_t* name)
{
    COleVariant value;
    double number = 0;
    return data.NamedValues.Lookup(name, value) && AfxVariantToDouble(value, number);
}

// True when the bidder left a title of the node open (no sum of his for a title with positions): every sum above
// it is open too, and is shown as such rather than as the sum of what he did price.
bool OpenForBidder(const CLvStructure& node, long bidderId)
{
    // A title without positions is never open. A title with positions is open when the bidder's
    // offer on it is marked not offered, and also when he has no offer on it at all.
    if (node.Level == 3) {
        if (node.Items.GetSize() == 0)
            return false;
        for (INT_PTR i = 0; i < node.Offers.GetSize(); ++i)
            if (node.Offers[i].TendererId == bidderId)
                return !node.Offers[i].Offered;
        return true;
    }
    // Above titles, a node is open as soon as one child is, searched depth first. A trade with
    // title A (priced) and title B (no offer of the bidder) is therefore open for him.
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        if (OpenForBidder(node.Children[i], bidderId))
            return true;
    return false;
}

// The text of a sum a bidder left open.
const char16_t* const kOpenSum = u"-";

} // namespace

// ---------------------------------------------------------------------------------------------------------------

std::map<char16_t, CString>& CExcelIO::KindCaptions()
{
    // Shared by every instance: the first constructor fills it, and later ones find it filled.
    static std::map<char16_t, CString> captions;
    return captions;
}

CExcelIO::CExcelIO()
{
    std::map<char16_t, CString>& captions = KindCaptions();
    // An instance that finds the map already filled leaves it as it is.
    if (!captions.empty())
        return;
    // One caption per position kind, the blank kind and the zero character included.
    // SetPosTitlesLV's other outputs are not kept here; WriteLvPosition asks for them per
    // position.
    for (char16_t kind : {u'X', u'A', u'E', u'D', u'C', u'%', u'H', u'M', u'F', u'U', u'B', u' ', u'\0'}) {
        CString wage, material, unitPrice, total, caption;
        CTravex::SetPosTitlesLV(kind, wage, material, unitPrice, total, caption);
        captions[kind] = caption;
    }
}

CString CExcelIO::GetExcelTemplateFolder()
{
    // A layouts path in the settings wins. It is mapped and given a trailing slash unless it
    // already ends with one, so file names can be appended directly.
    CString folder;
    CTravex::ReadSettingsString(u"PrintLayoutsPath", folder);
    if (!folder.IsEmpty())
        return MapWindowsPath(TravexJoinPath(folder, CString()) + (folder.Right(1) == u"/" ? u"" : u"/"));
    // Without that setting, the program's PrintLayouts folder serves, localised as a whole for one
    // named edition.
    const CString base = CDllModule().Get(DllModule::LayoutBase) + u"PrintLayouts/";
    const CString version = CLocalizer::GetVersionName();
    if (version == u"ZanvikLV")
        return CLocalizer::instance()->GetLocalizedFile(base, 0);
    // An edition's own layouts stand in a folder of its name; the shipped ones serve every other edition.
    if (!version.IsEmpty() && PathIsFolder(base + version))
        return base + version + u"/";
    return base;
}

// The page's run-time class chooses the export. A page or data of the wrong kind, or a choice
// other than 0 or 1, gives 0 without a message.
int CExcelIO::Export(CzanExchangeParams* params, CObject* data, int quiet)
{
    if (!params || !data)
        return 0;
    if (auto* page = DYNAMIC_DOWNCAST(CExcelExportDlg, params)) {
        auto* project = dynamic_cast<CLvProject*>(data);
        if (!project)
            return 0;
        if (page->Choice == 0)
            return ExportLvToExcel(page, project, quiet);
        if (page->Choice == 1)
            return ExportPriceComparisonToExcel(page, project, quiet);
        return 0;
    }
    if (auto* page = DYNAMIC_DOWNCAST(CExcelPlainExportDlg, params)) {
        // The plain table takes no quiet flag.
        auto* plain = dynamic_cast<CzanExchangePlainData*>(data);
        return plain ? ExportPlainToExcel(page, plain) : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Small steps

void CExcelIO::CopyTo(_Worksheet& sheet, const CString& from, const CString& to, const CString& target)
{
    // Contents and formats go through the clipboard: the range is copied, the target cell selected
    // and the clipboard pasted there, so the sheet's selection ends on the target.
    sheet.GetRange(COleVariant(from), COleVariant(to)).Copy();
    sheet.GetRange(COleVariant(target)).Select();
    sheet.Paste();
}

void CExcelIO::CopyRow(_Worksheet& sheet, int templateRow, int row)
{
    // A whole template row from column A to m_nLastColumn, which the price comparison sets to the
    // last column of its bidder blocks.
    CopyTo(sheet, Cell(1, templateRow), Cell(m_nLastColumn, templateRow), Cell(1, row));
}

void CExcelIO::SetText(_Worksheet& sheet, const CString& cell, const CString& text)
{
    // An empty text writes an empty variant, so the cell is cleared rather than holding an empty
    // string.
    sheet.GetRange(COleVariant(cell)).SetValue(text.IsEmpty() ? COleVariant() : COleVariant(text));
}

void CExcelIO::SetNumber(_Worksheet& sheet, const CString& cell, double value)
{
    sheet.GetRange(COleVariant(cell)).SetValue(COleVariant(value));
}

void CExcelIO::SetFormula(_Worksheet& sheet, const CString& cell, const CString& formula)
{
    // The text goes in as a formula in the sheet's own syntax, e.g. "=MAX(N9,Q9)".
    sheet.GetRange(COleVariant(cell)).SetFormula(formula);
}

const COffer* CExcelIO::FindOffer(const CArrayEx<COffer>& offers, long bidderId, const CString& name)
{
    for (INT_PTR i = 0; i < offers.GetSize(); ++i) {
        const COffer& offer = offers[i];
        // A real bidder (id other than -1) is matched by id alone. With -1, only computed bidders
        // (id -1) are searched, by name, so a real bidder sharing a computed bidder's name is
        // never taken for it.
        if (bidderId != -1 ? offer.TendererId == bidderId : offer.TendererId == -1 && offer.TendererName == name)
            return &offer;
    }
    // nullptr when no offer matches; the callers then leave the bidder's cell empty.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// LV

int CExcelIO::ExportLvToExcel(CExcelExportDlg* params, CLvProject* project, int quiet)
{
    _Application app;
    // Without the application there is no export: 0, with no message.
    if (!app.CreateDispatch(u"Excel.Application"))
        return 0;
    const CString target = MapWindowsPath(params->FilePath);
    bool progress = false;
    try {
        // Alerts are off from the start, so deleting sheets, closing and saving over an existing
        // file raise no prompts.
        app.SetDisplayAlerts(FALSE);
        // Checked before the template is opened; the application is quit on every early return.
        if (!CheckTarget(target)) {
            QuitExcel(app);
            return 0;
        }
        // The localised variant of LV.xlt in the template folder.
        const CString templatePath =
            CLocalizer::instance()->GetLocalizedFile(GetExcelTemplateFolder() + u"LV.xlt", 0);
        if (!FileExists(templatePath)) {
            PromptMessageBox(
                TravexTranslate(u"Die Dokumentvorlage für den Excel-Export konnte nicht gefunden werden."),
                MB_OK | MB_ICONSTOP);
            QuitExcel(app);
            return 0;
        }
        Workbooks books = app.GetWorkbooks();
        // A new workbook is based on the template, so the template file itself is never written.
        _Workbook book = books.Add(COleVariant(templatePath));
        Worksheets sheets = book.GetSheets();

        // Optional sheets: used when asked for, an error when asked for and missing, deleted when not asked for.
        auto optionalSheet = [&](const char16_t* name, bool wanted, _Worksheet& out) -> bool {
            // The sheet is looked up by its translated name; an index above 0 means it is there.
            const CString translated = TravexTranslate(name);
            const bool present = sheets.GetItemIdx(translated) > 0;
            if (wanted && !present) {
                CString text;
                text.Format(TravexTranslate(u"Das Sheet\n'%s'\nkonnte in der Vorlage nicht gefunden werden."),
                            CString(name));
                ReportError(kSource, __LINE__, text, MB_ICONSTOP);
                return false;
            }
            if (present) {
                _Worksheet sheet = sheets.GetItem(COleVariant(translated));
                // A wanted sheet is handed out; an unwanted one is deleted, so the saved workbook
                // carries only the parts asked for.
                if (wanted)
                    out = sheet;
                else
                    sheet.Delete();
            }
            return true;
        };
        _Worksheet cover, preText, contract, lv, postText, signature;
        // The checks run in sheet order and the first failure stops the rest. The LV sheet is
        // always wanted, so a template without it fails here.
        if (!optionalSheet(u"Deckblatt", params->WithCover != 0, cover) ||
            !optionalSheet(u"Vortext", params->WithTexts != 0, preText) ||
            !optionalSheet(u"Juristischer Vortext", params->Values[VAL_WITH_CONTRACT] != 0, contract) ||
            !optionalSheet(u"LV", true, lv) || !optionalSheet(u"Nachtext", params->WithTexts != 0, postText)) {
            QuitExcel(app);
            return 0;
        }
        // The signature sheet is never deleted: it is filled when the template has it and skipped
        // when not.
        if (sheets.GetItemIdx(TravexTranslate(u"Unterschrift")) > 0)
            signature = sheets.GetItem(COleVariant(TravexTranslate(u"Unterschrift")));

        if (!quiet) {
            // The range counts one step per structure node and per position, as the node writers
            // step it.
            ShowStatusProgress(TravexTranslate(u"Excel-Datei schreiben"), 0, project->Root.GetDataCount(), 1);
            progress = true;
        }

        // The date with a two-digit year, shared by the cover and the sheet headers.
        const CString date = FormatDate(project->Date, u"%d.%m.%y");
        if (cover.IsValid()) {
            SetText(cover, u"H3", project->ProjectNo);
            SetText(cover, u"H4", project->BuildingProject);
            SetText(cover, u"AK3", date);
            SetText(cover, u"H19", FormatDate(project->DeliveryDate, u"%d.%m.%y"));
            SetText(cover, u"N19", FormatDate(project->DeliveryTime, u"%H:%M"));
            SetText(cover, u"H20", project->DeliveryPlace);
            // Address n of the project at the rows given; a project with fewer addresses leaves them empty.
            const struct
            {
                int address;
                int row;
            } blocks[] = {{1, 7}, {2, 11}, {0, 15}};
            for (const auto& b : blocks) {
                // A project with two addresses fills the blocks for addresses 0 and 1 and leaves
                // the block at row 11 empty.
                if (b.address >= project->Addresses.GetSize())
                    continue;
                const CAdressExchange& a = project->Addresses[b.address];
                SetText(cover, Cell(8, b.row), a.Name);
                SetText(cover, Cell(8, b.row + 1), a.Street);
                SetText(cover, Cell(8, b.row + 2), a.Zip);
                SetText(cover, Cell(11, b.row + 2), a.City);
            }
        }
        const struct
        {
            _Worksheet* sheet;
            const CString* text;
        } textSheets[] = {{&contract, &project->Contract},
                          {&preText, &project->PreText},
                          {&postText, &project->PostText},
                          {&signature, nullptr}};
        // Every present text sheet gets the same header cells H1, H2 and AK1; the signature sheet,
        // which has no text, gets only those.
        for (const auto& t : textSheets) {
            if (!t.sheet->IsValid())
                continue;
            SetText(*t.sheet, u"H1", project->ProjectNo);
            SetText(*t.sheet, u"H2", project->BuildingProject);
            SetText(*t.sheet, u"AK1", date);
            if (!t.text)
                continue;
            CStringArray lines;
            SplitLines(*t.text, lines);
            // One cell per line in column A from row 5: a text of three lines fills A5, A6 and A7.
            for (INT_PTR j = 0; j < lines.GetSize(); ++j)
                SetText(*t.sheet, Cell(1, static_cast<int>(5 + j)), lines[j]);
        }
        SetText(lv, u"H1", project->ProjectNo);
        SetText(lv, u"H2", project->BuildingProject);
        SetText(lv, u"H3", date);
        SetText(lv, u"H5", project->Currency);

        // The numbers of each level are reset, so numbers from an earlier export cannot prefix
        // these positions.
        for (CString& number : m_strLevelNumber)
            number.Empty();
        // Rows 8 to 25 hold the template rows the writers copy from, so writing starts below them
        // at 26. Deleting rows 8 to 25 at the end moves this first written row up to 8.
        m_nRow = 26;
        // The cap on short-text lines that WriteLvPosition applies with the short-text-only
        // option.
        m_nShortTextLines = CTravex::KurzTextLines(INT_MAX);
        lv.Select();
        // The writers advance m_nRow as they go; each top node's whole subtree is written before
        // the next one starts.
        for (INT_PTR i = 0; i < project->Root.Children.GetSize(); ++i)
            WriteLvNode(lv, params, project->Root.Children[i], quiet);

        // The template's closing row 24 goes after the last node.
        CopyTo(lv, u"A24", u"AV24", Cell(1, m_nRow));
        // Deleting these 18 rows with shift up removes every template row in one step; the formats
        // already copied into the written rows stay.
        lv.GetRange(COleVariant(u"A8"), COleVariant(u"IV25")).Delete(xlShiftUp);
        lv.GetRange(COleVariant(u"A7")).Select();
        // The first present sheet of cover, contract, pre text and LV is the one active when the
        // file opens.
        for (_Worksheet* first : {&cover, &contract, &preText, &lv})
            if (first->IsValid()) {
                first->Activate();
                break;
            }
        // With alerts off, SaveAs replaces an existing file without asking.
        book.SaveAs(COleVariant(target));
        QuitExcel(app);
        if (progress)
            HideStatusProgress();
        return 1;
    } catch (ExportCancelled&) {
        return CancelledExport(app);
    } catch (CException* e) {
        // The report carries the line of this handler, not the line of the call that failed.
        return FailedExport(app, e, __LINE__, progress);
    }
}

int CExcelIO::WriteLvNode(_Worksheet& sheet, CExcelExportDlg* params, CLvStructure& node, int quiet)
{
    // Template rows per level: the heading range copied to the current row, the single cell copied
    // for each pre-text line, the closing range, and the number of rows to move on after the
    // closing row.
    struct LevelRows
    {
        const char16_t* headFrom;
        const char16_t* headTo;
        const char16_t* textLine;
        const char16_t* closeFrom;
        const char16_t* closeTo;
        int advance;
    };
    // Level 1 uses rows 8, 9 and 22 and moves on 4 rows; level 2 uses rows 10, 11 and 20; level 3
    // uses rows 12, 13 and 18. A title starting at row 30 with two text lines has its heading at
    // 30, its texts at 31 and 32, and its closing row after its positions.
    static const LevelRows rows[] = {{u"A8", u"C8", u"A9", u"A22", u"AV22", 4},
                                     {u"A10", u"D10", u"A11", u"A20", u"AV20", 3},
                                     {u"A12", u"E12", u"A13", u"A18", u"AV18", 3}};
    const int level = node.Level;
    // Nodes outside levels 1 to 3 write nothing, and their children are not visited.
    if (level < 1 || level > 3)
        return 1;
    const LevelRows& t = rows[level - 1];
    CopyTo(sheet, t.headFrom, t.headTo, Cell(1, m_nRow));
    // Kept by level: a title's number prefixes the number of each of its positions in
    // WriteLvPosition.
    m_strLevelNumber[level] = node.Number;
    // The heading cell holds the number and name, separated by one space.
    SetText(sheet, Cell(1, m_nRow), node.Number + u" " + node.Name);
    ++m_nRow;
    if (!node.PreText.IsEmpty()) {
        CStringArray lines;
        SplitLines(node.PreText, lines);
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
            CopyTo(sheet, t.textLine, t.textLine, Cell(1, m_nRow));
            SetText(sheet, Cell(1, m_nRow), lines[i]);
            ++m_nRow;
        }
    }
    // Trades and lots write their child nodes; titles write their positions.
    if (level < 3) {
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
            WriteLvNode(sheet, params, node.Children[i], quiet);
    } else {
        for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
            WriteLvPosition(sheet, params, node.Items[i], quiet);
    }
    CopyTo(sheet, t.closeFrom, t.closeTo, Cell(1, m_nRow));
    // The closing row names the node in column D.
    SetText(sheet, Cell(4, m_nRow), node.Name);
    m_nRow += t.advance;
    // One progress step per node, after its children, so a cancel can come between any two nodes.
    StepProgress(quiet);
    return 1;
}

void CExcelIO::WriteLvPosition(_Worksheet& sheet, CExcelExportDlg* params, const CItemExchange& item, int quiet)
{
    // The kind is the first character of the action. X positions get no number, quantity or unit,
    // only the text and the price row.
    const char16_t kind = GetFirstChar(item.Action);
    CopyTo(sheet, u"A14", u"AV14", Cell(1, m_nRow));
    if (kind != u'X') {
        // The title's number and the position joined by a dot: title "01.02" and position "0010"
        // give "01.02.0010".
        SetText(sheet, Cell(1, m_nRow), m_strLevelNumber[3] + u"." + item.Position);
        // The quantity stays a number, shown with two decimals by the template's format.
        if (kind == u'%')
            SetText(sheet, Cell(11, m_nRow), u"_____");
        else
            SetNumber(sheet, Cell(11, m_nRow), item.Quantity);
        SetText(sheet, Cell(12, m_nRow), item.Unit);
    }
    // Cell P14 is copied once and pasted under each text line below, so every line gets its
    // format; SetText leaves the clipboard as it is.
    sheet.GetRange(COleVariant(u"P14")).Copy();
    CString wage, material, unitPrice, total, caption;
    // Kind-dependent captions for the price row, plus a heading line above the text when the
    // caption is not empty.
    CTravex::SetPosTitlesLV(kind, wage, material, unitPrice, total, caption);
    CString text = RtfPlainText(item.Description);
    if (!caption.IsEmpty())
        text = caption + u"\r\n" + text;
    // With short text only, the text is cut to 4 lines, or 3 when a caption heads it, and never to
    // more than m_nShortTextLines. With a cap of 2, it is 2 either way.
    if (params->Values[VAL_SHORTTEXT_ONLY])
        text = CTravex::CutToLines(text, std::min(caption.IsEmpty() ? 4 : 3, m_nShortTextLines));
    CStringArray lines;
    SplitLines(text, lines);
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        sheet.GetRange(COleVariant(Cell(16, m_nRow))).Select();
        sheet.Paste();
        SetText(sheet, Cell(16, m_nRow), lines[i]);
        ++m_nRow;
    }
    // One empty row between the text and the price row.
    ++m_nRow;
    // The price row comes from template row 15: material in Q, wage in AA, unit price in AK and
    // total in AV, each the caption text the kind gives.
    CopyTo(sheet, u"A15", u"AV15", Cell(1, m_nRow));
    SetText(sheet, Cell(17, m_nRow), material);
    SetText(sheet, Cell(27, m_nRow), wage);
    SetText(sheet, Cell(37, m_nRow), unitPrice);
    SetText(sheet, Cell(48, m_nRow), total);
    // Moves past the price row and one empty row.
    m_nRow += 2;
    StepProgress(quiet);
}

// ---------------------------------------------------------------------------------------------------------------
// Price comparison

int CExcelIO::ExportPriceComparisonToExcel(CExcelExportDlg* params, CLvProject* project, int quiet)
{
    const CString target = MapWindowsPath(params->FilePath);
    // The target is checked before the template is looked up or the application is started.
    if (!CheckTarget(target))
        return 0;

    // The template's name is translated; a language variant of it comes first.
    const CString name = TravexTranslate(u"Preisspiegel.xlt");
    // Split at the last dot: "Preisspiegel.xlt" gives stem "Preisspiegel" and extension "xlt". A
    // name without a dot has no extension.
    const int dot = name.ReverseFind(u'.');
    const CString stem = dot >= 0 ? name.Left(dot) : name;
    const CString ext = dot >= 0 ? name.Mid(dot + 1) : CString();
    const CString folder = GetExcelTemplateFolder();
    CString templatePath;
    // Tried in order: stem_DE.ext, stem_de.ext, then stem.ext. The first that exists in the
    // template folder is taken.
    for (const CString& candidate : {CString::Formatted(u"%s_%s.%s", stem, CString(u"DE"), ext),
                                     CString::Formatted(u"%s_de.%s", stem, ext),
                                     CString::Formatted(u"%s.%s", stem, ext)})
        if (templatePath.IsEmpty() && FileExists(folder + candidate))
            templatePath = folder + candidate;
    // Without a template there is a message, and the application is never started.
    if (templatePath.IsEmpty()) {
        PromptMessageBox(
            TravexTranslate(u"Die Dokumentvorlage für den Excel-Export konnte nicht gefunden werden.\n"),
            MB_OK | MB_ICONSTOP);
        return 0;
    }

    _Application app;
    if (!app.CreateDispatch(u"Excel.Application"))
        return 0;
    try {
        app.SetDisplayAlerts(FALSE);
        Workbooks books = app.GetWorkbooks();
        _Workbook book = books.Add(COleVariant(templatePath));
        Worksheets sheets = book.GetSheets();
        // The comparison sheet is found by its translated name; a missing sheet ends in
        // FailedExport.
        _Worksheet sheet = sheets.GetItem(COleVariant(TravexTranslate(u"Preisspiegel")));
        // The header names the project on every printed page.
        CString header = project->ProjectNo;
        // The space goes in only when both parts are there.
        if (!project->BuildingProject.IsEmpty())
            header += (header.IsEmpty() ? u"" : u" ") + project->BuildingProject;
        sheet.GetPageSetup().SetLeftHeader(header);
        Windows windows = app.GetWindows();
        Window window = windows.GetItem(COleVariant(1L));
        // The first window is minimised while writing and given its state back before saving.
        const long windowState = window.GetWindowState();
        window.SetWindowState(xlMinimized);

        // An ideal or middle bidder the comparison is made without has no column: no figures, no heading (as
        // the print has no block of him).
        m_bWithIdeal = params->WithIdeal != 0;
        m_bWithMiddle = params->WithMiddle != 0;
        // The headings in row 2 are cleared: J for the ideal bidder, K and L for the middle
        // bidder.
        if (!m_bWithIdeal)
            SetText(sheet, Cell(10, 2), CString());
        if (!m_bWithMiddle) {
            SetText(sheet, Cell(11, 2), CString());
            SetText(sheet, Cell(12, 2), CString());
        }

        // One block of three columns per real bidder; the first uses the template's block M..O.
        m_arBidderColumns.RemoveAll();
        m_arBidderIds.RemoveAll();
        // 15 is the end of the template's first block M..O, and it stays so when no real bidder is
        // there.
        m_nLastColumn = 15;
        for (INT_PTR i = 0; i < project->Tenderers.GetSize(); ++i) {
            const CPsTenderer& bidder = project->Tenderers[i];
            // Computed bidders (id -1) get no block; they have the fixed columns J and L.
            if (bidder.Id == -1)
                continue;
            // Blocks in steps of three: bidder 1 at M (13), bidder 2 at P (16), bidder 3 at S
            // (19). Each block after the first is a copy of M1:O20.
            const int column = 13 + 3 * static_cast<int>(m_arBidderColumns.GetSize());
            if (column > 13)
                CopyTo(sheet, u"M1", u"O20", Cell(column, 1));
            SetText(sheet, Cell(column, 1), bidder.Name);
            // A bid that leaves positions open is marked under the name, as the LV's comparison marks it.
            if (bidder.NotOffered)
                SetText(sheet, Cell(column, 3), TravexTranslate(u"unvollständig"));
            // After three bidders, the last column is U (21).
            m_nLastColumn = column + 2;
            // Columns and ids are added in step, so index k of one array belongs to index k of the
            // other.
            m_arBidderColumns.Add(column);
            m_arBidderIds.Add(bidder.Id);
        }

        // Rows 4 to 8 are template rows; the first written row is 9, since the writers increment
        // m_nRow before writing.
        m_nRow = 8;
        // WriteComparisonNode returns 1 on every path, so the summary always follows the
        // comparison, one empty row below it.
        if (WriteComparisonNode(sheet, project->Root, quiet)) {
            ++m_nRow;
            CopyRow(sheet, 7, m_nRow);
            SetText(sheet, Cell(1, m_nRow), CString());
            SetText(sheet, Cell(4, m_nRow), TravexTranslate(u"Zusammenstellung"));
            WriteSummaryNode(sheet, project->Root, quiet);
        }
        // The totals start below the summary, from the root sum row that WriteSummaryNode leaves
        // in m_nSummaryRootRow.
        WriteTotals(sheet, params, project, m_nSummaryRootRow);

        // Template rows 4 to 8 are deleted across the used columns with shift up, so every written
        // row moves up by 5.
        sheet.GetRange(COleVariant(u"A4"), COleVariant(Cell(m_nLastColumn, 8))).Delete(xlShiftUp);
        sheet.GetRange(COleVariant(u"A1")).Select();
        // The print area spans whole columns from A to the last block's column, e.g. "$A:$U".
        sheet.GetPageSetup().SetPrintArea(u"$A:$" + ColumnLetters(m_nLastColumn));
        window.SetWindowState(windowState);
        book.SaveAs(COleVariant(target));
        QuitExcel(app);
        if (!quiet)
            HideStatusProgress();
        return 1;
    } catch (ExportCancelled&) {
        return CancelledExport(app);
    } catch (CException* e) {
        return FailedExport(app, e, __LINE__, !quiet);
    }
}

int CExcelIO::WriteComparisonNode(_Worksheet& sheet, CLvStructure& node, int quiet)
{
    const int level = node.Level;
    // Levels outside 0 to 3 are skipped together with their subtree.
    if (level < 0 || level > 3)
        return 1;
    // The root (level 0) has no heading row. Every other level gets one from template row 7, with
    // the number in A and the name in D.
    if (level >= 1) {
        ++m_nRow;
        CopyRow(sheet, 7, m_nRow);
        SetText(sheet, Cell(1, m_nRow), node.Number);
        SetText(sheet, Cell(4, m_nRow), node.Name);
    }
    if (level <= 2) {
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
            WriteComparisonNode(sheet, node.Children[i], quiet);
    } else {
        for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
            m_nOfferColumn = 13;
            WriteComparisonPosition(sheet, node.Items[i]);
            // One step per position; nodes above titles step once, after their children.
            StepProgress(quiet);
        }
        ++m_nRow;
        // The title's sum row, from template row 5.
        CopyRow(sheet, 5, m_nRow);
        SetText(sheet, Cell(1, m_nRow), node.Number);
        SetText(sheet, Cell(4, m_nRow), TravexTranslate(u"Summe"));
        // A title without positions gets no bidder sums and no computed sums, and 0 for max and
        // min.
        const bool hasPositions = node.Items.GetSize() > 0;
        // Every bidder who priced the whole title is compared, whatever he left open elsewhere: the rule of the
        // ideal bidder, the print's percentages and the LV's comparison.
        std::vector<CString> compared;
        for (INT_PTR i = 0; i < m_arBidderColumns.GetSize(); ++i) {
            // Each bidder's sum is found by its id, so a missing or reordered entry cannot shift the columns.
            const COffer* offer = FindOffer(node.Offers, m_arBidderIds[i], CString());
            // A bidder without an offer on the title leaves his cell empty.
            if (!hasPositions || !offer)
                continue;
            // The sum goes in the block's middle column, e.g. N (14) for the block at M.
            const CString cell = Cell(m_arBidderColumns[i] + 1, m_nRow);
            // A title the bidder left open has no sum, and says so as the summary does: an empty cell would read
            // as nothing due, a 0 as a price.
            if (!offer->Offered) {
                SetText(sheet, cell, kOpenSum);
                continue;
            }
            // Only priced sums enter max and min.
            SetNumber(sheet, cell, offer->GP);
            compared.push_back(cell);
        }
        // Max goes to G and min to H: sums in N20 and Q20 give "=MAX(N20,Q20)" and
        // "=MIN(N20,Q20)".
        if (compared.empty()) {
            SetNumber(sheet, Cell(7, m_nRow), 0);
            SetNumber(sheet, Cell(8, m_nRow), 0);
        } else {
            SetFormula(sheet, Cell(7, m_nRow), u"=MAX(" + JoinCells(compared) + u")");
            SetFormula(sheet, Cell(8, m_nRow), u"=MIN(" + JoinCells(compared) + u")");
        }
        if (hasPositions) {
            // A computed bidder without a sum here (the ideal one where some position has no price from anybody)
            // says so as the print does: a 0 would read as a price.
            const std::pair<const char16_t*, int> computed[] = {{u"Idealbieter", 10}, {u"Mittelbieter", 12}};
            for (const auto& [name, column] : computed) {
                // Computed bidders are found by translated name: the ideal bidder goes to J (10),
                // the middle bidder to L (12). One without an offer leaves his cell empty.
                const COffer* offer = FindOffer(node.Offers, -1, TravexTranslate(name));
                if (!offer)
                    continue;
                if (offer->Offered)
                    SetNumber(sheet, Cell(column, m_nRow), offer->GP);
                else
                    SetText(sheet, Cell(column, m_nRow), kOpenSum);
            }
        }
        // The sum row is stored on the node, so the summary can refer to it; a later run
        // overwrites it.
        node.NamedValues.SetAt(u"excel_row", COleVariant(static_cast<long>(m_nRow)));
        // Leaves an empty row after the title.
        ++m_nRow;
    }
    if (level < 3)
        StepProgress(quiet);
    return 1;
}

void CExcelIO::WriteComparisonPosition(_Worksheet& sheet, const CItemExchange& item)
{
    const char16_t kind = GetFirstChar(item.Action);
    // X positions get no row at all.
    if (kind == u'X')
        return;
    // Percent positions use template row 8, show no quantity and compare their totals; other
    // positions use row 4 and compare unit prices.
    const bool percent = kind == u'%';
    ++m_nRow;
    CopyRow(sheet, percent ? 8 : 4, m_nRow);
    CString text = RtfPlainText(item.Description);
    // The caption the constructor cached for this kind, on a first line of its own.
    const auto caption = KindCaptions().find(kind);
    if (caption != KindCaptions().end() && !caption->second.IsEmpty())
        text = caption->second + u"\n" + text;
    // Every line end becomes a single line feed, the line break inside a cell.
    text.Replace(u"\r\n", u"\n");
    SetText(sheet, Cell(1, m_nRow), item.Position);
    if (!percent)
        SetNumber(sheet, Cell(2, m_nRow), item.Quantity);
    SetText(sheet, Cell(3, m_nRow), item.Unit);
    SetText(sheet, Cell(4, m_nRow), text);
    // Min, Max and the middle price take every bidder who priced the position, an incomplete bid's prices too: the
    // ideal bidder, the print's percentages and the LV's comparison take them by the same rule.
    std::vector<CString> compared;
    for (INT_PTR i = 0; i < item.Offers.GetSize(); ++i) {
        const COffer& offer = item.Offers[i];
        // Computed bidders' offers have no block here.
        if (offer.TendererId == -1)
            continue;
        // The offer goes into its bidder's block; one of a bidder without a block is left out.
        int column = 0;
        // A linear search over the blocks by id; the first match wins.
        for (INT_PTR k = 0; k < m_arBidderIds.GetSize() && !column; ++k)
            if (m_arBidderIds[k] == offer.TendererId)
                column = m_arBidderColumns[k];
        if (!column)
            continue;
        m_nOfferColumn = column;
        // The prices as the LV holds them (a unit price of 0,015 is 0,015, whatever the sheet shows of it); a
        // position not offered has empty cells rather than a price of 0.
        if (offer.Offered) {
            // EP goes in the block's first column and GP in its second, e.g. M and N.
            SetNumber(sheet, Cell(m_nOfferColumn, m_nRow), offer.EP);
            SetNumber(sheet, Cell(m_nOfferColumn + 1, m_nRow), offer.GP);
            compared.push_back(Cell(percent ? m_nOfferColumn + 1 : m_nOfferColumn, m_nRow));
        }
        m_nOfferColumn += 3;
    }
    // The middle price only with the middle bidder.
    const int meanColumn = !m_bWithMiddle ? 0 : percent ? 12 : 11;
    // With no priced offer, H, G and the mean column all get 0.
    if (compared.empty()) {
        SetNumber(sheet, Cell(8, m_nRow), 0);
        SetNumber(sheet, Cell(7, m_nRow), 0);
        if (meanColumn)
            SetNumber(sheet, Cell(meanColumn, m_nRow), 0);
    } else {
        const CString list = JoinCells(compared);
        SetFormula(sheet, Cell(8, m_nRow), u"=MIN(" + list + u")");
        SetFormula(sheet, Cell(7, m_nRow), u"=MAX(" + list + u")");
        if (meanColumn)
            SetFormula(sheet, Cell(meanColumn, m_nRow),
                       CString::Formatted(u"=ROUND(SUM(%s)/%u,2)", list, static_cast<unsigned>(compared.size())));
    }
}

int CExcelIO::WriteSummaryNode(_Worksheet& sheet, CLvStructure& node, int quiet)
{
    const int level = node.Level;
    if (level < 0 || level > 3)
        return 1;
    // Trades and lots get heading rows; a node whose Order is not 1 gets an empty row before its
    // heading.
    if (level == 1 || level == 2) {
        if (node.Order != 1)
            ++m_nRow;
        ++m_nRow;
        CopyRow(sheet, 7, m_nRow);
        SetText(sheet, Cell(1, m_nRow), node.Number);
        SetText(sheet, Cell(4, m_nRow), node.Name);
    }
    // The columns that carry sums: each bidder's total, then the ideal (J) and middle (L) bidder where the comparison
    // has them.
    std::vector<int> sumColumns;
    // The sum columns: each block's middle column, then J and L as the options ask. Only the first
    // bidderCount entries belong to real bidders; only these enter max and min, and only these can
    // be open.
    for (INT_PTR i = 0; i < m_arBidderColumns.GetSize(); ++i)
        sumColumns.push_back(m_arBidderColumns[i] + 1);
    const size_t bidderCount = sumColumns.size();
    if (m_bWithIdeal)
        sumColumns.push_back(10);
    if (m_bWithMiddle)
        sumColumns.push_back(12);
    // Max goes to G and min to H of the given cells, with 0 in both when there are none.
    auto maxMin = [&](const std::vector<CString>& cells) {
        if (cells.empty()) {
            SetNumber(sheet, Cell(7, m_nRow), 0);
            SetNumber(sheet, Cell(8, m_nRow), 0);
            return;
        }
        SetFormula(sheet, Cell(7, m_nRow), u"=MAX(" + JoinCells(cells) + u")");
        SetFormula(sheet, Cell(8, m_nRow), u"=MIN(" + JoinCells(cells) + u")");
    };

    if (level <= 2) {
        // A lot's sum takes the range below this heading row.
        const int headingRow = m_nRow;
        std::vector<int> childRows;
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i) {
            WriteSummaryNode(sheet, node.Children[i], quiet);
            // For levels 0 and 1, m_nRow after each child is that child's sum row, which is
            // collected here.
            if (level <= 1)
                childRows.push_back(m_nRow);
        }
        // The root's sum row stands two rows below its last child; every other node's stands one
        // row below.
        if (level == 0)
            ++m_nRow;
        ++m_nRow;
        CopyRow(sheet, 5, m_nRow);
        SetText(sheet, Cell(1, m_nRow), CString());
        // The sum row shows "Summe" and the node's number in D, with column A empty.
        SetText(sheet, Cell(4, m_nRow), TravexTranslate(u"Summe") + u" " + node.Number);
        // A node without children gets a sum row with no sums.
        if (node.Children.GetSize() > 0) {
            std::vector<CString> bidderCells;
            for (size_t k = 0; k < sumColumns.size(); ++k) {
                const int column = sumColumns[k];
                CString formula;
                // Each title of a lot wrote exactly one row below the lot's heading, so those rows
                // form one range: heading at 30 and sum at 34 give "=SUM(N31:N33)".
                if (level == 2) {
                    formula = u"=SUM(" + Cell(column, headingRow + 1) + u":" + Cell(column, m_nRow - 1) + u")";
                } else {
                    // Higher up, a range would also take headings and the children's inner rows,
                    // so only the children's sum rows are listed, e.g. "=SUM(N34,N40)".
                    std::vector<CString> cells;
                    for (int row : childRows)
                        cells.push_back(Cell(column, row));
                    formula = u"=SUM(" + JoinCells(cells) + u")";
                }
                // A bidder open in any title below gets "-" instead of a sum, and stays out of max
                // and min.
                if (k < bidderCount && OpenForBidder(node, m_arBidderIds[static_cast<INT_PTR>(k)])) {
                    SetText(sheet, Cell(column, m_nRow), kOpenSum);
                    continue;
                }
                SetFormula(sheet, Cell(column, m_nRow), formula);
                if (k < bidderCount)
                    bidderCells.push_back(Cell(column, m_nRow));
            }
            maxMin(bidderCells);
            // The middle bidder of a trade, Los or the LV is the mean of the compared bidders' sums, rounded as
            // the LV rounds his net, not the sum of his rounded title values.
            if (m_bWithMiddle && !bidderCells.empty())
                SetFormula(sheet, Cell(12, m_nRow),
                           CString::Formatted(u"=ROUND(SUM(%s)/%u,2)", JoinCells(bidderCells),
                                              static_cast<unsigned>(bidderCells.size())));
        }
        // The root's sum row is the base that WriteTotals starts from.
        if (level == 0)
            m_nSummaryRootRow = m_nRow;
    } else {
        // A title in the summary is one row referring to its sum row in the comparison.
        ++m_nRow;
        CopyRow(sheet, 5, m_nRow);
        SetText(sheet, Cell(1, m_nRow), node.Number);
        SetText(sheet, Cell(4, m_nRow), node.Name);
        COleVariant sumRow;
        double row = 0;
        // Without a stored row, only the number and name are written.
        if (node.NamedValues.Lookup(u"excel_row", sumRow) && AfxVariantToDouble(sumRow, row)) {
            for (size_t k = 0; k < sumColumns.size(); ++k) {
                const int column = sumColumns[k];
                // A reference to an empty cell would read as 0.
                if (k < bidderCount && OpenForBidder(node, m_arBidderIds[static_cast<INT_PTR>(k)]))
                    SetText(sheet, Cell(column, m_nRow), kOpenSum);
                else
                    SetFormula(sheet, Cell(column, m_nRow), u"=" + Cell(column, static_cast<int>(row)));
            }
            // Max and min refer to the comparison's values rather than being computed again over
            // the references.
            SetFormula(sheet, Cell(7, m_nRow), u"=" + Cell(7, static_cast<int>(row)));
            SetFormula(sheet, Cell(8, m_nRow), u"=" + Cell(8, static_cast<int>(row)));
        }
    }
    StepProgress(quiet);
    return 1;
}

void CExcelIO::WriteTotals(_Worksheet& sheet, CExcelExportDlg* params, CLvProject* project, int rootSumRow)
{
    // The VAT rate as a percent with one decimal. Removing ",0" turns a whole rate written with a
    // decimal comma, such as "19,0", into "19"; "7,5" stays.
    CString rate = FormatNumber(project->Vat * 100.0, 1);
    rate.Replace(u",0", u"");
    struct Block
    {
        CString amountLabel;
        const char16_t* value;
        CString resultLabel;
        const char16_t* op;
        bool surcharges;
    };
    // Each block is an amount row then a result row: surcharges taken off the sum, VAT added, and
    // optionally the cash discount taken off. In op, the first %s is the previous result and the
    // second is the amount.
    std::vector<Block> blocks = {
        {CString(), u"CHARGES_ABSOLUT", TravexTranslate(u"Summe"), u"=%s - %s", true},
        {CString::Formatted(TravexTranslate(u"zzgl. %s%% Umsatzsteuer"), rate), u"MWST_ABSOLUT",
         TravexTranslate(u"Summe einschl. Umsatzsteuer"), u"=%s+%s", false}};
    if (params->WithSkonto)
        blocks.push_back({TravexTranslate(u"abzgl. Skonto"), u"SKONTO_ABSOLUT", TravexTranslate(u"Endbetrag"),
                          u"=%s - %s", false});
    // The first result refers to the root sum row; each later result refers to the result before
    // it.
    int previous = rootSumRow;
    for (const Block& block : blocks) {
        // The amount comes from template row 6, the result from row 5.
        const int amountRow = ++m_nRow;
        CopyRow(sheet, 6, amountRow);
        const int resultRow = ++m_nRow;
        CopyRow(sheet, 5, resultRow);
        SetText(sheet, Cell(1, resultRow), CString());
        SetText(sheet, Cell(4, resultRow), block.resultLabel);
        SetText(sheet, Cell(4, amountRow), block.amountLabel);
        std::vector<CString> compared;
        for (INT_PTR i = 0; i < project->Tenderers.GetSize(); ++i) {
            const CPsTenderer& bidder = project->Tenderers[i];
            int column = 0;
            // Computed bidders are placed by translated name, the middle bidder in L and the ideal
            // bidder in J; any other computed name has no column and is skipped.
            if (bidder.Id == -1) {
                if (bidder.Name == TravexTranslate(u"Mittelbieter"))
                    column = 12;
                else if (bidder.Name == TravexTranslate(u"Idealbieter"))
                    column = 10;
            } else {
                // Real bidders are found by id and placed in their block's middle column.
                for (INT_PTR k = 0; k < m_arBidderIds.GetSize() && !column; ++k)
                    if (m_arBidderIds[k] == bidder.Id)
                        column = m_arBidderColumns[k] + 1;
            }
            if (!column)
                continue;
            const CString amount = Cell(column, amountRow);
            const CString result = Cell(column, resultRow);
            // A bidder who left positions open has no totals (nor has a computed bidder without values): they say
            // so, rather than being taken for the sum of what was priced.
            if ((bidder.Id != -1 && bidder.NotOffered) || (bidder.Id == -1 && !HasNamedDouble(bidder, u"TD_NetPlusLess"))) {
                SetText(sheet, amount, kOpenSum);
                SetText(sheet, result, kOpenSum);
            } else {
                // The amount is written as a number to three decimals, as the spreadsheet would read "%.3f".
                SetNumber(sheet, amount, std::round(NamedDouble(bidder, block.value) * 1000.0) / 1000.0);
                // With previous row 40 and the amount in N41, the first block gives "=N40 - N41".
                // When there is no previous row above 0, the formula starts from "0".
                SetFormula(sheet, result,
                           CString::Formatted(block.op, previous > 0 ? Cell(column, previous) : CString(u"0"), amount));
            }
            // Computed bidders never enter max and min.
            if (bidder.Id == -1)
                continue;
            // A bidder who left positions open has no totals to compare.
            if (!bidder.NotOffered)
                compared.push_back(result);
            else if (block.surcharges)
                sheet.GetRange(COleVariant(Cell(column - 1, 1)), COleVariant(Cell(column + 1, resultRow)))
                    .GetFormatConditions()
                    .Delete();
        }
        // Max and min of the result row over real bidders with complete bids, or 0 when there are
        // none.
        if (compared.empty()) {
            SetNumber(sheet, Cell(7, resultRow), 0);
            SetNumber(sheet, Cell(8, resultRow), 0);
        } else {
            SetFormula(sheet, Cell(7, resultRow), u"=MAX(" + JoinCells(compared) + u")");
            SetFormula(sheet, Cell(8, resultRow), u"=MIN(" + JoinCells(compared) + u")");
        }
        // The next block builds on this result.
        previous = resultRow;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Plain table

int CExcelIO::ExportPlainToExcel(CExcelPlainExportDlg* params, CzanExchangePlainData* data)
{
    // The target is checked before any row is read.
    const CString target = MapWindowsPath(params->FilePath);
    if (!CheckTarget(target))
        return 0;
    const bool prices = params->Values[VAL_WITH_PRICES] != 0;
    std::vector<CArticle> articles;
    auto text = [](const CzanRowData& row, int column) {
        // A row shorter than the column gives an empty text; the number lambda gives 0 then, and
        // also when the value does not convert.
        return column < row.GetSize() ? AfxVariantToText(row[column]) : CString();
    };
    auto number = [](const CzanRowData& row, int column) {
        double value = 0;
        if (column < row.GetSize())
            AfxVariantToDouble(row[column], value);
        return value;
    };
    // Row 0 is skipped; each following row becomes an article, numbered from 0.
    for (INT_PTR i = 1; i < data->Rows.GetSize(); ++i) {
        const CzanRowData& row = data->Rows[i];
        CArticle article;
        article.Number = static_cast<long>(i - 1);
        // Quantity comes from column 8, unit from 9, item number from 11, text from 12 and price
        // from 14, counted from 0.
        article.Quantity = number(row, 8);
        article.Unit = text(row, 9);
        article.ItemNo = text(row, 11);
        article.Text = text(row, 12);
        // Without prices, every article's price is 0.
        article.Price = prices ? number(row, 14) : 0.0;
        articles.push_back(std::move(article));
    }
    const CString formatTemplate =
        CLocalizer::instance()->GetLocalizedFile(GetExcelTemplateFolder() + u"VorlageStuecklisteFormat.xlt", 0);
    // The empty template comes from the module folder, not from the layout folder.
    const CString emptyTemplate = CDllModule().Get(DllModule::ModuleFolder) + u"VorlageLeer.xlt";
    CString error;
    // CreateStList makes the whole workbook; its error text is shown as the detail of a
    // communication error.
    if (!CStListExport::CreateStList(articles, target, formatTemplate, emptyTemplate, prices, error)) {
        ReportCommunicationError(__LINE__, error);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The facade calls the writer by the run-time class of the page.

namespace {

int WriteExcel(CzanExchangeParams* params, CzanExchangeData* data)
{
    // A fresh instance per call, never quiet.
    CExcelIO io;
    return io.Export(params, data, 0);
}

// Runs during static initialisation: both page classes are registered with the same writer, and
// Export tells them apart by the page's class.
const bool g_registered = [] {
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelExportDlg), &WriteExcel);
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelPlainExportDlg), &WriteExcel);
    return true;
}();

} // namespace
