// Readers of THB 1.5 text books and tender-text databases.
#include "exchange/formats/TextBookIO.h"

#include <cmath>
#include <memory>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/model/Travex.h"
#include "win32/WinUser.h"

namespace {

// Only Double and Long values are checked for being numbers; Text values never are.
enum class EValue { Text, Double, Long };

// One column of a book and where its value goes.
struct Column
{
    const char16_t* name;
    EValue kind;
    // Stores the converted value in its item field; every column's take goes through Number, Whole
    // or Text.
    void (*take)(CItemExchange& item, const COleVariant& value);
};

// A value that does not convert, or converts to NaN or an infinity, gives 0.
double Number(const COleVariant& v)
{
    double d = 0;
    return AfxVariantToDouble(v, d) && std::isfinite(d) ? d : 0.0;
}

CString Text(const COleVariant& v)
{
    return v.IsEmptyOrNull() ? CString() : AfxVariantToText(v);
}

// Whole numbers as the book's integer columns hold them; a fraction is rounded half away from zero.
double Whole(const COleVariant& v)
{
    // A value outside the 32-bit signed range gives 0. For example, 2.5 gives trunc(3.0) = 3, -2.5
    // gives -3, and 2.4 gives trunc(2.9) = 2.
    const double d = Number(v);
    if (d > 2147483647.0 || d < -2147483648.0)
        return 0;
    return std::trunc(d + (d < 0 ? -0.5 : 0.5));
}

const Column kThbColumns[] = {
    {u"Lohn", EValue::Double, [](CItemExchange& i, const COleVariant& v) { i.Fee = Number(v); }},
    {u"Material", EValue::Double, [](CItemExchange& i, const COleVariant& v) { i.Material = Number(v); }},
    {u"EP", EValue::Double, [](CItemExchange& i, const COleVariant& v) { i.EP = Number(v); }},
    {u"Zeit", EValue::Double, [](CItemExchange& i, const COleVariant& v) { i.Time = Number(v); }},
    {u"Einheit", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.Unit = Text(v); }},
    {u"Warengruppe", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.ItemGroup = Text(v); }},
    {u"KurzText", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.Description = Text(v); }},
    {u"LangText", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.LongText = Text(v); }},
    {u"ArtikelNr", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.ItemNo = Text(v); }},
    {u"Kostengruppe", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.CostType = Text(v); }},
    {u"Suchbegriff", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.SearchTerm = Text(v); }},
};

// The EP is read as a whole number and also becomes the list price.
const Column kTenderTextColumns[] = {
    {u"EP", EValue::Long,
     [](CItemExchange& i, const COleVariant& v) {
         i.EP = Whole(v);
         i.ListEP = i.EP;
     }},
    {u"Montagezeit", EValue::Long, [](CItemExchange& i, const COleVariant& v) { i.Time = Whole(v); }},
    {u"Einheit", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.Unit = Text(v); }},
    {u"WG", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.ItemGroup = Text(v); }},
    {u"KurzText", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.Description = Text(v); }},
    {u"LangText", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.LongText = Text(v); }},
    {u"ArtNr", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.ItemNo = Text(v); }},
    {u"Kostengruppe", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.CostType = Text(v); }},
    {u"Suchbegriff", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.SearchTerm = Text(v); }},
    {u"Rabattgruppe", EValue::Text, [](CItemExchange& i, const COleVariant& v) { i.RebateGroup = Text(v); }},
};

struct BookKind
{
    // HasTable looks for this name without regard to case before the select is run.
    const char16_t* table;  // as the file names it
    const char16_t* select; // the statement that reads it
    const char16_t* source; // source name of the error reports
    const char16_t* progress;
    const Column* columns;
    size_t columnCount;
};

const BookKind kThb = {u"TextHB", u"select * from TextHB", u"Thb15IO", u"THB-Datei lesen", kThbColumns,
                       std::size(kThbColumns)};
// The brackets are needed in Jet SQL because the table name contains a hyphen.
const BookKind kTenderTexts = {u"Tormak_LV-Texte", u"select * from [Tormak_LV-Texte]", u"TormakTextIO",
                               u"TormakText-Datei lesen", kTenderTextColumns, std::size(kTenderTextColumns)};

// The text is always recorded, so a silent read still leaves its error in TextBookReadProblems;
// only a read that is not silent shows it.
void Report(const BookKind& kind, long line, const CString& text, int silent)
{
    TextBookReadProblems().push_back(text);
    if (!silent)
        ReportError(kind.source, line, text, MB_ICONSTOP);
}

bool HasTable(CDaoDatabase& db, const CString& name)
{
    const short count = db.GetTableDefCount();
    for (short i = 0; i < count; ++i) {
        CDaoTableDefInfo info;
        db.GetTableDefInfo(i, info);
        if (info.m_strName.CompareNoCase(name) == 0)
            return true;
    }
    return false;
}

// Returns 1 with a new structure in *out, -1 when cancelled, and 0 on failure; the problem list is
// cleared first. The unique_ptr frees a partly built structure on every early return and on
// exceptions.
int ReadBook(const BookKind& kind, CzanExchangeParams* params, const CString& manufacturer, bool dem,
             CLvStructure** out, int silent)
{
    TextBookReadProblems().clear();
    *out = nullptr;
    if (!params)
        return 0;
    CDaoDatabase db;
    std::unique_ptr<CLvStructure> structure;
    bool progress = false;
    try {
        // The book is another program's file: it is read, never written.
        db.Open(params->FilePath, FALSE, TRUE, u"");
        if (!HasTable(db, kind.table)) {
            CString text;
            text.Format(TravexTranslate(u"Die Datei '%s' ist kein Texthandbuch: die Tabelle '%s' fehlt."),
                        params->FilePath, CString(kind.table));
            Report(kind, __LINE__, text, silent);
            db.Close();
            return 0;
        }
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, kind.select, 0);
        // An empty table returns 0 and records no problem.
        if (rs.IsEOF()) {
            rs.Close();
            db.Close();
            return 0;
        }
        // Columns the book lacks stay empty in every item; they are named once.
        std::vector<bool> present(kind.columnCount, false);
        const short fields = rs.GetFieldCount();
        for (short f = 0; f < fields; ++f) {
            CDaoFieldInfo info;
            rs.GetFieldInfo(f, info);
            for (size_t c = 0; c < kind.columnCount; ++c)
                if (info.m_strName.CompareNoCase(kind.columns[c].name) == 0)
                    present[c] = true;
        }
        for (size_t c = 0; c < kind.columnCount; ++c)
            if (!present[c])
                TextBookReadProblems().push_back(
                    CString::Formatted(u"Spalte '%s' fehlt in '%s'", CString(kind.columns[c].name), CString(kind.table)));

        // A DAO snapshot's record count is complete only after moving to the last record;
        // MoveFirst then returns to the start.
        rs.MoveLast();
        const long count = rs.GetRecordCount();
        structure = std::make_unique<CLvStructure>();
        if (!silent) {
            ShowStatusProgress(TravexTranslate(kind.progress), 0, static_cast<int>(count), 1);
            progress = true;
        }
        rs.MoveFirst();
        long record = 0;
        while (!rs.IsEOF()) {
            ++record;
            CItemExchange item;
            for (size_t c = 0; c < kind.columnCount; ++c) {
                if (!present[c])
                    continue;
                const COleVariant value = rs.GetFieldValue(kind.columns[c].name);
                double probe = 0;
                // A bad value is named with its 1-based record number, but it is still taken, and
                // Number stores 0 for it.
                if (kind.columns[c].kind != EValue::Text && !value.IsEmptyOrNull() && !AfxVariantToDouble(value, probe))
                    TextBookReadProblems().push_back(CString::Formatted(
                        u"Datensatz %ld: '%s' ist keine Zahl", record, CString(kind.columns[c].name)));
                kind.columns[c].take(item, value);
            }
            // Only EP is converted, after all columns are taken.
            if (dem)
                item.EP = DemToEuro(item.EP);
            // A book item carries no quantity, total or purchase rebate.
            item.Quantity = 0;
            item.GP = 0;
            item.EkRebate = 0;
            item.Producer = manufacturer;
            structure->Items.Add(std::move(item));
            rs.MoveNext();
            if (progress) {
                StepStatusProgress();
                // On cancel, *out stays null and the structure read so far is freed.
                if (StatusProgressCancelled()) {
                    // Ended by the user: nothing read reaches the caller.
                    rs.Close();
                    db.Close();
                    HideStatusProgress();
                    return -1;
                }
            }
        }
        rs.Close();
        db.Close();
    } catch (CDaoException* e) {
        // The exception must be freed with Delete; a missing error info gives an empty message.
        const CString text = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString();
        Report(kind, __LINE__, text, silent);
        e->Delete();
        if (progress)
            HideStatusProgress();
        return 0;
    } catch (CException* e) {
        // The buffer holds at most 511 characters plus the terminator.
        char16_t buffer[512] = {0};
        e->GetErrorMessage(buffer, 512);
        Report(kind, __LINE__, CString(buffer), silent);
        e->Delete();
        if (progress)
            HideStatusProgress();
        return 0;
    }
    if (progress)
        HideStatusProgress();
    // Ownership passes to the caller only after the structure has been checked.
    structure->CheckStructure();
    *out = structure.release();
    return 1;
}

// The facade hands a project to the host: the book's structure is its root.
template <class Page, int (*Read)(Page*, CLvStructure**, int)> int ReadForFacade(CzanExchangeParams* params, CLvProject** tree)
{
    CLvStructure* structure = nullptr;
    const int done = Read(static_cast<Page*>(params), &structure, 0);
    if (done == -1)
        return -1; // ended by the user
    if (!done || !structure)
        return 0;
    auto project = std::make_unique<CLvProject>();
    project->Root = std::move(*structure);
    delete structure;
    project->Root.CheckStructure();
    *tree = project.release();
    return done;
}

// Registration runs during static initialization, before any read through the host.
const bool g_registered = [] {
    CTravex::RegisterReader(RUNTIME_CLASS(CThb15ImportDlg), &ReadForFacade<CThb15ImportDlg, &ReadThb15File>);
    CTravex::RegisterReader(RUNTIME_CLASS(CTormakTxtImportDlg),
                            &ReadForFacade<CTormakTxtImportDlg, &ReadTenderTextDatabase>);
    return true;
}();

} // namespace

// One list is shared by both readers and created on first use; each read replaces its contents.
std::vector<CString>& TextBookReadProblems()
{
    static std::vector<CString> problems;
    return problems;
}

// 1.95583 DEM make one euro. For example, 100 DEM gives 51.129..., which rounds to 51.13.
double DemToEuro(double price)
{
    return RoundToCents(price / 1.95583);
}

int ReadThb15File(CThb15ImportDlg* params, CLvStructure** out, int silent)
{
    // Currency 1 marks DEM prices. A null params is passed on, and ReadBook returns 0 for it.
    return ReadBook(kThb, params, params ? params->m_strManufacturerId : CString(),
                    params && params->m_nCurrency == 1, out, silent);
}

int ReadTenderTextDatabase(CTormakTxtImportDlg* params, CLvStructure** out, int silent)
{
    // Tender-text prices are never converted.
    return ReadBook(kTenderTexts, params, params ? params->m_strManufacturerId : CString(), false, out, silent);
}
