// Item list and UniPlus V6 exports.
#include "exchange/formats/TextExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "afx/AfxGermanNumber.h"
#include "exchange/formats/ExportBytes.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

void CollectNode(const CLvStructure& node, CArray<const CItemExchange*>& items)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
        items.Add(&node.Items[i]);
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        CollectNode(node.Children[i], items);
}

// A node the walk enters below a parent of the given level (the project's root counts as 0).
bool WalkFitsBelow(const CLvStructure& node, LONG parentLevel)
{
    return node.Level > std::max<LONG>(parentLevel, 0) && node.Level <= 3;
}

// The walk over children whose first one is checked against firstLevel and the others against siblingLevel (the
// walker checks a first child against its parent, a next one against the parent its climb came back to); false
// where the walk ends.
bool WalkRuns(const CArrayEx<CLvStructure>& children, LONG firstLevel, LONG siblingLevel,
              std::vector<std::span<const CItemExchange>>& runs)
{
    for (INT_PTR i = 0; i < children.GetSize(); ++i) {
        const CLvStructure& node = children[i];
        if (!WalkFitsBelow(node, i == 0 ? firstLevel : siblingLevel))
            return false;
        if (node.Children.GetSize() > 0) {
            if (!WalkRuns(node.Children, node.Level, node.Level, runs))
                return false;
        } else if (node.Items.GetSize() > 0) {
            runs.emplace_back(node.Items.GetData(), static_cast<size_t>(node.Items.GetSize()));
        }
    }
    return true;
}

} // namespace

std::vector<std::span<const CItemExchange>> ExchangeItemRuns(CLvProject& project)
{
    // The walker's order from the nodes alone: a first top-level node is checked against level 0, the next ones
    // against the root's own level, and the climb back to the root ends the walk.
    std::vector<std::span<const CItemExchange>> runs;
    WalkRuns(project.Root.Children, 0, project.Root.Level, runs);
    return runs;
}

void CollectExchangeItems(CzanExchangeData* data, CArray<const CItemExchange*>& items)
{
    items.RemoveAll();
    if (auto* project = dynamic_cast<CLvProject*>(data)) {
        const std::vector<std::span<const CItemExchange>> runs = ExchangeItemRuns(*project);
        size_t count = 0;
        for (const auto& run : runs)
            count += run.size();
        items.SetSize(static_cast<INT_PTR>(count));
        const CItemExchange** to = items.GetData();
        for (const auto& run : runs)
            for (const CItemExchange& item : run)
                *to++ = &item;
    } else if (auto* node = dynamic_cast<CLvStructure*>(data)) {
        CollectNode(*node, items);
    } else if (auto* item = dynamic_cast<CItemExchange*>(data)) {
        items.Add(item);
    }
}

bool WriteExportFile(const CString& path, const std::string& bytes, int silent)
{
    // Replaced, never written through: a link planted at the name is replaced like any file, and a failed step
    // (a full disk, a failed sync) leaves the former file whole.
    const int err = AfxReplaceFile(MapWindowsPath(path).ToUtf8(), bytes);
    if (err && !silent) {
        CString text;
        text.Format(TravexTranslate(u"Die Datei \n%s\nkonnte nicht angelegt werden."), path);
        text += u"\n" + AfxWriteErrorText(MapWindowsPath(path).ToUtf8(), err);
        PromptMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    errno = err;
    return err == 0;
}

namespace {

// The description as the lists give it: a formatted (RTF) one by its words, held in plain.
std::u16string_view PlainDescription(const CItemExchange& item, CString& plain)
{
    const std::u16string_view stored = item.Description.View();
    if (stored.substr(0, 5) != std::u16string_view(u"{\\rtf"))
        return stored;
    plain = RtfPlainText(item.Description);
    return plain.View();
}

// The cache lines from first to last (inclusive) asked for ahead of their use: the items of a large LV lie far
// apart, and a line of output takes longer to write than its item's lines take to arrive when asked early.
void PrefetchSpan(const void* first, const void* last)
{
    const char* p = static_cast<const char*>(first);
    const char* const end = static_cast<const char*>(last);
    for (; p < end; p += 64)
        __builtin_prefetch(p);
    __builtin_prefetch(end);
}

// The start of a text's units, asked for ahead of their use.
void PrefetchText(const CString& text, size_t lines)
{
    const char* p = reinterpret_cast<const char*>(text.View().data());
    for (size_t i = 0; i < lines; ++i)
        __builtin_prefetch(p + 64 * i);
}

// How far ahead the lists ask for an item's fields, and for the texts those point to (known once the fields are
// there); UniPlus spends less time on an item and looks further.
constexpr size_t kFieldsAhead = 8;
constexpr size_t kTextsAhead = 4;
constexpr size_t kUniPlusFieldsAhead = 16;
constexpr size_t kUniPlusTextsAhead = 8;

char* PutQuoted(char* o, std::u16string_view value, const short* table)
{
    *o++ = '"';
    o = exportbytes::PutText(o, value, table);
    *o++ = '"';
    *o++ = '\t';
    return o;
}

// The UniPlus lines of the items of a project: the bytes of the file, or its text before any code page.
struct CUniPlusBytes
{
    exportbytes::CBytes bytes;
    const short* table;
    void Line(size_t pad, std::u16string_view producer, std::u16string_view itemNo, double quantity, size_t done,
              size_t total)
    {
        char* o = bytes.Room(3 + producer.size() + 1 + itemNo.size() + 2 + kAfxGermanNumberMax + 2, done, total);
        std::memset(o, ' ', 3);
        o = exportbytes::PutText(o + pad, producer, table);
        *o++ = '/';
        o = exportbytes::PutText(o, itemNo, table);
        o = exportbytes::PutAscii(o, "\r\n");
        o += AfxFixedChars(quantity, 3, o);
        o = exportbytes::PutAscii(o, "\r\n");
        bytes.Done(o);
    }
};

struct CUniPlusText
{
    std::u16string& out;
    void Line(size_t pad, std::u16string_view producer, std::u16string_view itemNo, double quantity, size_t, size_t)
    {
        char chars[kAfxGermanNumberMax];
        const size_t length = AfxFixedChars(quantity, 3, chars);
        out.append(pad, u' ');
        out += producer;
        out += u'/';
        out += itemNo;
        out += u"\r\n";
        out.append(chars, chars + length);
        out += u"\r\n";
    }
};

// Whether a text holds nothing but blanks.
bool IsBlank(std::u16string_view text)
{
    for (char16_t c : text)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Whether the units at i are a pair (one character outside the basic plane).
bool IsSurrogatePair(std::u16string_view text, size_t i)
{
    return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
           text[i + 1] <= 0xDFFF;
}

// Writes the article lines; returns the positions left out for want of an article number (an ordering program
// reads a line as an article to order, and a line without a number orders nothing it could name).
template <class Out>
int UniPlus(CLvProject& project, Out&& out)
{
    int leftOut = 0;
    const std::vector<std::span<const CItemExchange>> runs = ExchangeItemRuns(project);
    size_t total = 0;
    for (const auto& run : runs)
        total += run.size();
    size_t done = 0;
    for (const auto& run : runs) {
        for (size_t i = 0; i < run.size(); ++i, ++done) {
            if (i + kUniPlusFieldsAhead < run.size()) {
                const CItemExchange& ahead = run[i + kUniPlusFieldsAhead];
                __builtin_prefetch(&ahead.Quantity);
                __builtin_prefetch(&ahead.Producer);
                __builtin_prefetch(&ahead.ItemNo + 1);
            }
            if (i + kUniPlusTextsAhead < run.size()) {
                PrefetchText(run[i + kUniPlusTextsAhead].Producer, 1);
                PrefetchText(run[i + kUniPlusTextsAhead].ItemNo, 1);
            }
            const CItemExchange& item = run[i];
            if (IsBlank(item.ItemNo.View())) {
                // A text position is no article and no position anyone orders: not worth a word.
                if (item.Action.IsEmpty() || item.Action[0] != u'X')
                    ++leftOut;
                continue;
            }
            // The producer's first three characters right-aligned in three columns (a pair of units is one
            // character, and one byte in the file); the quantity with three decimals and a point, as %0.3f gives
            // it in the C locale.
            const std::u16string_view stored = item.Producer.View();
            size_t units = std::min<size_t>(stored.size(), 3);
            size_t characters = units;
            bool surrogates = false;
            for (size_t k = 0; k < units; ++k)
                surrogates |= (stored[k] & 0xF800) == 0xD800;
            if (surrogates)
                for (units = 0, characters = 0; characters < 3 && units < stored.size(); ++characters)
                    units += IsSurrogatePair(stored, units) ? 2 : 1;
            out.Line(3 - characters, stored.substr(0, units), item.ItemNo.View(), item.Quantity, done, total);
        }
    }
    return leftOut;
}

} // namespace

std::string BuildItemListBytes(const CString& currency, const CArray<const CItemExchange*>& items, UINT codePage)
{
    std::string bytes;
    const short* const table = exportbytes::ExportTable(codePage);
    const size_t total = static_cast<size_t>(items.GetSize());
    const CString header =
        TravexTranslate(u"Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/") + currency;
    exportbytes::CBytes out(bytes, static_cast<size_t>(header.GetLength()) + 2 + total * 128);
    char* o = out.Room(static_cast<size_t>(header.GetLength()) + 2, 0, total);
    o = exportbytes::PutText(o, header.View(), table);
    out.Done(exportbytes::PutAscii(o, "\r\n"));
    // Quantity TAB "Unit" TAB "Producer" TAB "ItemNo" TAB "Description" TAB "CostType" TAB EP, the description's
    // CR LF as LF; one pass over the items.
    CString plain;
    for (size_t i = 0; i < total; ++i) {
        if (i + kFieldsAhead < total) {
            const CItemExchange& ahead = *items[static_cast<INT_PTR>(i + kFieldsAhead)];
            PrefetchSpan(&ahead.Quantity, &ahead.CostType + 1);
        }
        if (i + kTextsAhead < total) {
            const CItemExchange& ahead = *items[static_cast<INT_PTR>(i + kTextsAhead)];
            PrefetchText(ahead.Description, 3);
            PrefetchText(ahead.Producer, 1);
            PrefetchText(ahead.ItemNo, 1);
        }
        const CItemExchange& item = *items[static_cast<INT_PTR>(i)];
        const std::u16string_view description = PlainDescription(item, plain);
        const std::u16string_view unit = item.Unit.View();
        const std::u16string_view producer = item.Producer.View();
        const std::u16string_view itemNo = item.ItemNo.View();
        const std::u16string_view costType = item.CostType.View();
        o = out.Room(2 * kAfxGermanNumberMax + unit.size() + producer.size() + itemNo.size() + description.size() +
                         costType.size() + 16,
                     i, total);
        o += AfxGermanNumberChars(item.Quantity, 2, o);
        *o++ = '\t';
        o = PutQuoted(o, unit, table);
        o = PutQuoted(o, producer, table);
        o = PutQuoted(o, itemNo, table);
        *o++ = '"';
        o = exportbytes::PutTextLf(o, description, table);
        o = exportbytes::PutAscii(o, "\"\t");
        o = PutQuoted(o, costType, table);
        o += AfxGermanNumberChars(item.EP, 2, o);
        out.Done(exportbytes::PutAscii(o, "\r\n"));
    }
    return bytes;
}

bool WriteItemListText(CItemListExportDlg* params, CzanExchangeData* items, int silent)
{
    CArray<const CItemExchange*> list;
    CollectExchangeItems(items, list);
    return WriteExportFile(params->FilePath, BuildItemListBytes(params->Text5, list, ExportCodePage(params->Flag)),
                           silent);
}

CString BuildUniPlusText(CLvProject& project, int* leftOut)
{
    CString text;
    const int n = UniPlus(project, CUniPlusText{text.str()});
    if (leftOut != nullptr)
        *leftOut = n;
    return text;
}

std::string BuildUniPlusBytes(CLvProject& project, UINT codePage, int* leftOut)
{
    std::string bytes;
    const int n = UniPlus(project, CUniPlusBytes{exportbytes::CBytes(bytes, 0), exportbytes::ExportTable(codePage)});
    if (leftOut != nullptr)
        *leftOut = n;
    return bytes;
}

CString UniPlusLeftOutNote(int leftOut)
{
    if (leftOut <= 0)
        return CString();
    return leftOut == 1 ? TravexTranslate(u"Eine Position ohne Artikelnummer wurde nicht in die UniPlus-Datei "
                                          u"geschrieben.")
                        : CString::Formatted(TravexTranslate(u"%d Positionen ohne Artikelnummer wurden nicht in die "
                                                             u"UniPlus-Datei geschrieben."),
                                             leftOut);
}

bool WriteUniPlusFile(CUniPlusExportDlg* params, CLvProject* project, int silent)
{
    project->Root.CheckStructure();
    int leftOut = 0;
    const std::string bytes = BuildUniPlusBytes(*project, ExportCodePage(params->Flag), &leftOut);
    if (bytes.empty()) {
        // A file without an article orders nothing: none is written, and the user learns why.
        if (!silent)
            PromptMessageBox(TravexTranslate(u"Keine Position des LV hat eine Artikelnummer: Die UniPlus-Datei "
                                             u"wurde nicht geschrieben."),
                             MB_OK | MB_ICONWARNING);
        return false;
    }
    const bool written = WriteExportFile(params->FilePath, bytes, silent);
    if (written)
        CTravex::ExportNote = UniPlusLeftOutNote(leftOut);
    return written;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

int WriteItemList(CzanExchangeParams* params, CzanExchangeData* data)
{
    auto* page = DYNAMIC_DOWNCAST(CItemListExportDlg, params);
    return page && WriteItemListText(page, data, 0) ? 1 : 0;
}

int WriteUniPlus(CzanExchangeParams* params, CzanExchangeData* data)
{
    auto* page = DYNAMIC_DOWNCAST(CUniPlusExportDlg, params);
    auto* project = dynamic_cast<CLvProject*>(data);
    return page && project && WriteUniPlusFile(page, project, 0) ? 1 : 0;
}

const bool g_registered = [] {
    CTravex::RegisterWriter(RUNTIME_CLASS(CItemListExportDlg), &WriteItemList);
    CTravex::RegisterWriter(RUNTIME_CLASS(CUniPlusExportDlg), &WriteUniPlus);
    return true;
}();

} // namespace
